// Screens of large polycyclic and dense graphs: their ring searches and
// pattern counts meet a work budget, so every screen is made in bounded
// time; a molecule screen cut short has every bit, a query screen none.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chem/query/sub_search.h"
#include "chem/screens/screen_creator.h"
#include "chem/screens/screens_test_util.h"
#include "test_support.h"

namespace KxChem {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

#ifdef NDEBUG
constexpr bool kOptimised = !kSanitized;
#else
constexpr bool kOptimised = false;
#endif

// One second per screen in an optimised build; unoptimised and sanitised
// builds on a loaded machine run many times slower, and there the step
// count (checked too) is what bounds the work.
constexpr double kSecondsPerScreen = kOptimised ? 1.0 : 30.0;

struct Graph {
  std::string name;
  std::string smiles;
};

std::vector<Graph> Graphs() {
  std::vector<Graph> out;
  for (const char* file : {"flakes.smi", "hexflake15.smi", "K14.smi", "cubic5x5x5.smi"}) {
    std::ifstream in(kxtest::DataPath(std::string("screen_graphs/") + file));
    EXPECT_TRUE(in) << file;
    for (std::string line; std::getline(in, line);) {
      const size_t space = line.rfind(' ');
      if (space != std::string::npos) out.push_back({line.substr(space + 1), line.substr(0, space)});
    }
  }
  return out;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

uint32_t SetBits(const KxSubSearchScreen& s) {
  uint32_t n = 0;
  for (uint32_t b = 0; b < s.GetSize(); ++b) n += s.IsSet(b);
  return n;
}

// Every graph of the review set, as a molecule and as a query (its SMILES
// read as SMARTS), with every screen type: made in bounded time and bounded
// search work. A screen cut short by the budget says so once, and errs on
// the safe side: all bits for the molecule, none for the query.
TEST(ScreenBudget, LargePolycyclicAndDenseGraphsAreScreenedInBoundedTime) {
  const std::vector<Graph> graphs = Graphs();
  ASSERT_EQ(graphs.size(), 8u);
  uint32_t cutShort = 0;
  for (const Graph& g : graphs) {
    const std::unique_ptr<KxMolBase> mol = kxtest_screens::Smiles(g.smiles);
    const KxQMolHolder query = kxtest_screens::Smarts(g.smiles);
    ASSERT_GT(mol->NumAtoms(), 0u) << g.name;
    for (uint32_t type : {1u, 2u, 3u}) {
      const KxSubSearchScreenCreatorBase* c = KxSubSearchScreenRegistry::Instance().FindCreator(type);
      ASSERT_NE(c, nullptr);
      for (const bool moleculeSide : {true, false}) {
        const std::string what = g.name + " type " + std::to_string(type) + (moleculeSide ? " molecule" : " query");
        KxSubSearchScreen screen;
        kxtest::StderrCapture err;
        KxSubSearchBudget outer(UINT64_MAX);
        const auto start = std::chrono::steady_clock::now();
        const bool made = moleculeSide ? KxMakeMoleculeScreenOf(*c, screen, *mol)
                                       : KxMakeQueryScreenOf(*c, screen, *query, nullptr);
        EXPECT_LT(Seconds(start), kSecondsPerScreen) << what;
        const uint64_t limit = kKxScreenBudgetBase + kKxScreenBudgetPerAtom * mol->NumAtoms();
        // The budget stops the searches at its limit, passing it by one
        // charge at most (a unique match compared with all earlier ones).
        EXPECT_LE(outer.Spent(), limit + kKxScreenPatternMaxMatches) << what;
        const int warnings = err.CountStartingWith("Warning: " + c->GetScreenType().GetName() +
                                                   ": the screen's searches ran out of their work budget");
        EXPECT_LE(warnings, 1) << what;
        if (!made) continue;
        if (warnings == 1) {
          ++cutShort;
          EXPECT_EQ(SetBits(screen), moleculeSide ? c->GetScreenType().GetBitCount() : 0u) << what;
        }
      }
    }
  }
  // K14, the cubic lattice and the largest flakes cannot be searched out.
  EXPECT_GT(cutShort, 0u);
}

// Ordinary molecules never meet the budget: their screens keep every bit
// they had (the ZINC digest of the screen benchmark checks that in bulk).
TEST(ScreenBudget, OrdinaryMoleculesStayWellWithinIt) {
  for (const auto& m : kxtest_screens::ZincRecords(100)) {
    for (uint32_t type : {1u, 2u, 3u}) {
      const KxSubSearchScreenCreatorBase* c = KxSubSearchScreenRegistry::Instance().FindCreator(type);
      KxSubSearchBudget outer(UINT64_MAX);
      KxSubSearchScreen screen;
      ASSERT_TRUE(KxMakeMoleculeScreenOf(*c, screen, *m));
      EXPECT_LT(outer.Spent() * 10, kKxScreenBudgetBase) << m->GetTitle() << " type " << type;
    }
  }
}

// Long chains are within reach of the SMARTS screens' counting shortcuts
// (types 2 and 3): their molecule screens come out exact, with no warning,
// where the general searches alone would run out of the budget and set
// every bit.
TEST(ScreenBudget, LongChainsAreScreenedExactlyByTheShortcuts) {
  std::string peptide = "N";
  for (int i = 0; i < 1000; ++i) peptide += "C(C)C(=O)N";
  peptide += "CC(=O)O";
  for (const std::string& smiles : {std::string(5000, 'C'), peptide}) {
    const std::unique_ptr<KxMolBase> mol = kxtest_screens::Smiles(smiles);
    for (uint32_t type : {2u, 3u}) {
      const KxSubSearchScreenCreatorBase* c = KxSubSearchScreenRegistry::Instance().FindCreator(type);
      const std::string what = std::to_string(mol->NumAtoms()) + " atoms, type " + std::to_string(type);
      KxSubSearchScreen screen;
      kxtest::StderrCapture err;
      ASSERT_TRUE(KxMakeMoleculeScreenOf(*c, screen, *mol)) << what;
      EXPECT_EQ(err.CountStartingWith("Warning: " + c->GetScreenType().GetName() +
                                      ": the screen's searches ran out of their work budget"),
                0)
          << what;
      EXPECT_LT(SetBits(screen), c->GetScreenType().GetBitCount()) << what;
    }
  }
}

}  // namespace
}  // namespace KxChem
