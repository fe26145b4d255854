// The MDL screen over the 50,000 ZINC records ($KX_BENCH_DATA or the
// shared bench data, zinc50k_2d.sdf.gz) and the SMARTS table of the tests
// (tests/data/smarts/patterns.txt): screening rates, the soundness of the
// screen (a query screen bit missing from a molecule the query matches is a
// false negative, listed by feature description) and its power (the share
// of the non-matching pairs that the screens turn away), over all queries
// and over those that CheckQuery accepts (--rate-only: the molecule
// screens alone). Single thread.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"
#include "chem/molecule/query_mol.h"
#include "chem/perception/canonical_rank_test_util.h"
#include "chem/perception/rings.h"
#include "chem/query/sub_search.h"
#include "chem/screens/mdl_screen_creator.h"
#include "system/error_handler.h"

using namespace KxChem;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Tally {
  size_t pairs = 0, matches = 0, misses = 0, rejected = 0, falseNegatives = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // --rate-only: the molecule screens alone.
  const bool rateOnly = argc > 1 && std::string(argv[1]) == "--rate-only";
  KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  const KxMDLSubSearchScreenCreator creator;
  std::map<uint32_t, std::string> names;
  for (const auto& [text, bit] : creator.GetBitTable().GetDescriptions()) names[bit] = text;

  auto mols = kxtest::ReadV2000Records(kxbench::ReadBenchDataGz("zinc50k_2d.sdf.gz"));
  if (mols.empty()) {
    std::fprintf(stderr, "no molecules: set KX_BENCH_DATA to the folder of zinc50k_2d.sdf.gz\n");
    return 2;
  }
  for (auto& m : mols) creator.PrepareMolecule(*m);
  std::vector<KxSubSearchScreen> screens(mols.size());
  auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < mols.size(); ++i) creator.MakeMoleculeScreen(screens[i], *mols[i]);
  const double moleculeTime = Seconds(start);
  if (rateOnly) {
    std::printf("molecules %zu: molecule screens %.0f per second\n", mols.size(), mols.size() / moleculeTime);
    return 0;
  }

  std::ifstream table(KX_SMARTS_TABLE);
  Tally all, checked;
  std::map<std::string, size_t> missing;
  size_t queries = 0, accepted = 0;
  double queryTime = 0;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::string smarts = line.substr(0, line.find('\t'));
    KxQMolHolder query;
    KxMakeQMol(query, 1);
    if (!KxParseSmarts(*query, smarts.c_str(), 3)) continue;
    KxSubSearch search(*query);
    if (search.IsFailed()) continue;
    const bool ok = creator.CheckQuery(*query, nullptr);
    creator.PrepareQuery(*query);
    KxSubSearchScreen q;
    start = std::chrono::steady_clock::now();
    creator.MakeQueryScreen(q, *query);
    queryTime += Seconds(start);
    ++queries;
    accepted += ok ? 1 : 0;
    for (size_t i = 0; i < mols.size(); ++i) {
      bool held = true;
      std::string firstMissing;
      for (uint32_t b = 0; b < 896 && held; ++b)
        if (q.IsSet(b) && !screens[i].IsSet(b)) {
          held = false;
          firstMissing = names[b];
        }
      const bool matches = search.SingleMatch(*mols[i]);
      for (Tally* t : {&all, ok ? &checked : nullptr}) {
        if (!t) continue;
        ++t->pairs;
        t->matches += matches ? 1 : 0;
        t->misses += matches ? 0 : 1;
        t->rejected += !matches && !held ? 1 : 0;
        t->falseNegatives += matches && !held ? 1 : 0;
      }
      if (matches && !held) ++missing[firstMissing + " <- " + smarts];
    }
  }
  std::printf("molecules %zu: molecule screens %.0f per second\n", mols.size(), mols.size() / moleculeTime);
  std::printf("queries %zu (%zu accepted by CheckQuery): query screens %.0f per second\n", queries, accepted,
              queries / queryTime);
  for (const auto& [name, t] : {std::pair<const char*, const Tally&>{"all queries", all}, {"accepted queries", checked}})
    std::printf("%s: pairs %zu, matching %zu, false negatives %zu, non-matching %zu, turned away %zu (%.1f%%)\n", name,
                t.pairs, t.matches, t.falseNegatives, t.misses, t.rejected,
                t.misses ? 100.0 * static_cast<double>(t.rejected) / static_cast<double>(t.misses) : 0.0);
  for (const auto& [what, n] : missing) std::printf("  false negative x%zu: %s\n", n, what.c_str());
  return all.falseNegatives == 0 ? 0 : 1;
}
