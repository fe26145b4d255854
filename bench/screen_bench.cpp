// Substructure screens of one screen type over the 50,000 ZINC records of
// ../shared/bench-data/zinc50k_2d.sdf.gz (or $KX_BENCH_DATA), one thread.
//
//   kx_screen_bench [type] [--limit N] [--speed-only] [--soundness-only] [--unchecked] [--examples K]
//                   [--fragments N] [--digest] [--dump FILE] [--molecules FILE]... [--queries FILE]
//                   [--ring-queries STRIDE] [--no-patterns] [--hydrogen-atoms]
//
// The type is a screen-type id (1, 2, 3) or name ("Molecule SubSearch
// Screen", or the first word of one, case-insensitive), looked up through the
// screen registry; 1 by default. --limit keeps the first N records.
//
// Speed: every record copied, prepared and screened (KxMakeMoleculeScreenOf),
// and the screens of the prepared molecules made again alone; molecules per
// second, best of three passes (one pass over more than 5,000 records).
//
// Digest (--digest, alone): one 64-bit FNV-1a hash of every record's
// molecule screen (made as in the speed pass, from the raw record) and one of
// the query screens of every query the soundness pass uses. Any change to
// any bit of any screen changes a hash, so two builds that print the same
// digests make the same screens. --dump also writes each record's screen as
// one hexadecimal line, to find the records that differ, and FILE.bits the
// feature of each bit.
//
// Soundness: queries are the SMARTS of tests/data/smarts/patterns.txt (or of
// --queries FILE, first field of each line; --no-patterns leaves them out),
// the generalised ring queries of screen_soundness.h when --ring-queries
// STRIDE is given (every STRIDE-th of them), and the ring systems and
// heteroatom groups of the first 100 (--fragments) prepared records made
// into queries with BuildExpressions. --hydrogen-atoms turns every
// record's implicit hydrogens into atoms first (as a 3D file with hydrogens
// holds them). --molecules FILE (repeatable; any
// format the read dispatch knows) replaces the ZINC records. A query the
// creator refuses has no screen and passes every molecule; --unchecked
// screens every query anyway. Every molecule gets the screen a caller gets
// (KxMakeMoleculeScreenOf of the record as read), and for every accepted
// query the substructure search is run on the record as read (hydrogens
// still atoms) and on its prepared copy; a match whose query screen holds a
// bit the molecule screen lacks is a false negative, counted per query bit
// (with the feature text and a few query/record examples to trace it).
// Power: the fraction of non-matching pairs whose screens already tell them
// apart.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_fragment_queries.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/molecule/query_mol.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "chem/query/build_exprs.h"
#include "chem/query/sub_search.h"
#include "chem/screens/screen_creator.h"
#include "chem/screens/screen_soundness.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

using namespace KxChem;

namespace {

struct Options {
  std::string type = "1";
  size_t limit = SIZE_MAX;
  bool speed = true;
  bool soundness = true;
  size_t examples = 3;
  bool unchecked = false;
  size_t fragmentRecords = 100;
  bool digest = false;
  std::string dump;
  std::vector<std::string> molecules;
  std::string queries;
  size_t ringStride = 0;
  bool patterns = true;
  bool hydrogenAtoms = false;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const KxSubSearchScreenCreatorBase* FindCreator(const std::string& type) {
  const KxSubSearchScreenRegistry& registry = KxSubSearchScreenRegistry::Instance();
  char* end = nullptr;
  const unsigned long id = std::strtoul(type.c_str(), &end, 10);
  if (!type.empty() && *end == '\0') return registry.FindCreator(static_cast<uint32_t>(id));
  const std::string wanted = Lower(type);
  for (const auto& c : registry.GetCreators()) {
    const std::string name = Lower(c->GetScreenType().GetName());
    if (name == wanted || name.substr(0, name.find(' ')) == wanted) return c.get();
  }
  return nullptr;
}

void ReadAll(kxmolistream& in, size_t limit, std::vector<std::unique_ptr<KxMolBase>>& mols) {
  while (mols.size() < limit) {
    std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
    if (!KxReadMolecule(in, *mol)) break;
    mols.push_back(std::move(mol));
  }
}

std::vector<std::unique_ptr<KxMolBase>> ReadRecords(size_t limit, const std::vector<std::string>& files) {
  std::vector<std::unique_ptr<KxMolBase>> mols;
  for (const std::string& f : files) {
    kxmolistream in;
    if (!in.open(f.c_str())) {
      std::fprintf(stderr, "cannot read %s\n", f.c_str());
      continue;
    }
    ReadAll(in, limit, mols);
  }
  if (!files.empty()) return mols;
  const std::string sd = kxbench::ReadBenchDataGz("zinc50k_2d.sdf.gz");
  kxmolistream in;
  in.openstring(sd);
  in.SetFormat(KxFormat::SDF);
  ReadAll(in, limit, mols);
  return mols;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Query {
  std::string text;  // SMARTS, or a description of the fragment
  std::unique_ptr<KxQMolBase> query;
};

void AddSmarts(std::vector<Query>& out, const std::string& smarts) {
  KxQMolHolder holder;
  KxMakeQMol(holder, 1);
  if (!KxParseSmarts(*holder, smarts.c_str(), 3)) return;
  out.push_back({smarts, std::unique_ptr<KxQMolBase>(holder->CreateCopy())});
}

std::vector<Query> PatternQueries(const Options& opt) {
  std::vector<Query> out;
  if (opt.patterns) {
    std::ifstream in(opt.queries.empty() ? std::string(KX_SCREEN_PATTERNS) : opt.queries);
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      AddSmarts(out, line.substr(0, line.find('\t')));
    }
  }
  if (opt.ringStride)
    for (const std::string& s : screen_soundness::RingQueries(opt.ringStride)) AddSmarts(out, s);
  return out;
}

std::vector<uint32_t> SetBits(const KxSubSearchScreen& s) {
  std::vector<uint32_t> bits;
  for (uint32_t b = 0; b < s.GetSize(); ++b)
    if (s.IsSet(b)) bits.push_back(b);
  return bits;
}

struct Digest {
  uint64_t h = 1469598103934665603ull;
  void Add(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xff;
      h *= 1099511628211ull;
    }
  }
  // Whether the screen was made, its size and every storage word.
  void Add(bool made, const KxSubSearchScreen& s) {
    Add(made);
    Add(s.GetSize());
    for (size_t w = 0; w < s.WordCount(); ++w) Add(s.Words()[w]);
  }
};

std::string HexWords(const KxSubSearchScreen& s) {
  std::string out;
  char buf[16];
  for (size_t w = 0; w < s.WordCount(); ++w) {
    std::snprintf(buf, sizeof buf, "%08x", s.Words()[w]);
    out += buf;
  }
  return out;
}

int Digests(const KxSubSearchScreenCreatorBase& creator, const std::vector<std::unique_ptr<KxMolBase>>& raw,
            const std::vector<std::unique_ptr<KxMolBase>>& prepared, const Options& opt) {
  const size_t fragmentRecords = opt.fragmentRecords;
  const std::string& dumpPath = opt.dump;
  std::FILE* dump = nullptr;
  if (!dumpPath.empty() && !(dump = std::fopen(dumpPath.c_str(), "w"))) {
    std::fprintf(stderr, "cannot write %s\n", dumpPath.c_str());
    return 1;
  }
  Digest mols;
  for (size_t i = 0; i < raw.size(); ++i) {
    KxSubSearchScreen s;
    const bool made = KxMakeMoleculeScreenOf(creator, s, *raw[i]);
    mols.Add(made, s);
    if (dump) std::fprintf(dump, "%zu %d %s\n", i + 1, made ? 1 : 0, HexWords(s).c_str());
  }
  if (dump) {
    std::fclose(dump);
    // The features of the bits, to name the bits that differ between dumps.
    if (std::FILE* names = std::fopen((dumpPath + ".bits").c_str(), "w")) {
      for (const auto& [text, bit] : creator.GetBitTable().GetDescriptions())
        std::fprintf(names, "%u\t%s\n", bit, text.c_str());
      std::fclose(names);
    }
  }
  std::vector<Query> queries = PatternQueries(opt);
  for (auto& [what, q] : kxbench::FragmentQueries(prepared, fragmentRecords)) queries.push_back({what, std::move(q)});
  Digest qs;
  for (const Query& q : queries) {
    KxSubSearchScreen s;
    qs.Add(KxMakeQueryScreenOf(creator, s, *q.query, nullptr), s);
  }
  std::printf("digest: %zu molecule screens %016llx; %zu query screens %016llx\n", raw.size(),
              static_cast<unsigned long long>(mols.h), queries.size(), static_cast<unsigned long long>(qs.h));
  return 0;
}

void Speed(const KxSubSearchScreenCreatorBase& creator, const std::vector<std::unique_ptr<KxMolBase>>& raw,
           const std::vector<std::unique_ptr<KxMolBase>>& prepared) {
  double bestFull = 1e300, bestMake = 1e300;
  size_t setBits = 0;
  const int passes = raw.size() > 5000 ? 1 : 3;
  for (int pass = 0; pass < passes; ++pass) {
    auto start = std::chrono::steady_clock::now();
    for (const auto& m : raw) {
      KxSubSearchScreen s;
      KxMakeMoleculeScreenOf(creator, s, *m);
    }
    bestFull = std::min(bestFull, Seconds(start));
    start = std::chrono::steady_clock::now();
    setBits = 0;
    for (const auto& m : prepared) {
      KxSubSearchScreen s;
      creator.MakeMoleculeScreen(s, *m);
      setBits += SetBits(s).size();
    }
    bestMake = std::min(bestMake, Seconds(start));
  }
  const double n = static_cast<double>(raw.size());
  std::printf("speed: %zu records; copy, prepare and screen %.0f molecules/s; screen alone %.0f molecules/s; "
              "%.1f bits set per screen\n",
              raw.size(), n / bestFull, n / bestMake, static_cast<double>(setBits) / n);
}

// The query screen as a search would make it: refused queries get none. With
// `unchecked` every query gets one (copied and prepared, CheckQuery
// skipped), so soundness is tried on queries the creator would refuse too.
bool QueryScreen(const KxSubSearchScreenCreatorBase& creator, KxSubSearchScreen& screen, const KxQMolBase& query,
                 bool unchecked) {
  if (!unchecked) return KxMakeQueryScreenOf(creator, screen, query, nullptr);
  std::unique_ptr<KxQMolBase> copy(query.CreateCopy());
  creator.PrepareQuery(*copy);
  return creator.MakeQueryScreen(screen, *copy);
}

void Soundness(const KxSubSearchScreenCreatorBase& creator, const std::vector<std::unique_ptr<KxMolBase>>& raw,
               const std::vector<std::unique_ptr<KxMolBase>>& prepared, const Options& opt) {
  // The screen a caller gets of the record as read.
  std::vector<KxSubSearchScreen> screens(raw.size());
  size_t unscreened = 0;
  for (size_t i = 0; i < raw.size(); ++i) unscreened += !KxMakeMoleculeScreenOf(creator, screens[i], *raw[i]);
  if (unscreened) std::printf("  %zu records got no molecule screen\n", unscreened);

  std::vector<Query> queries = PatternQueries(opt);
  const size_t patternCount = queries.size();
  for (auto& [what, q] : kxbench::FragmentQueries(prepared, opt.fragmentRecords))
    queries.push_back({what, std::move(q)});

  std::map<uint32_t, std::string> descriptions;
  for (const auto& [text, bit] : creator.GetBitTable().GetDescriptions()) descriptions[bit] = text;

  struct Miss {
    size_t pairs = 0;
    std::vector<std::string> examples;
  };
  std::map<uint32_t, Miss> missesByBit;
  size_t accepted[2] = {0, 0}, matches[2] = {0, 0}, falsePairs[2] = {0, 0}, nonMatches = 0, rejected = 0;
  std::set<size_t> queriesWithMisses;
  const char* formNames[2] = {"as read", "prepared"};
  const auto start = std::chrono::steady_clock::now();
  for (size_t qi = 0; qi < queries.size(); ++qi) {
    const Query& q = queries[qi];
    KxSubSearchScreen qs;
    if (!QueryScreen(creator, qs, *q.query, opt.unchecked)) continue;
    ++accepted[qi < patternCount ? 0 : 1];
    const std::vector<uint32_t> bits = SetBits(qs);
    const KxSubSearch search(*q.query);
    for (size_t mi = 0; mi < raw.size(); ++mi) {
      const KxSubSearchScreen& ms = screens[mi];
      const bool contained =
          std::all_of(bits.begin(), bits.end(), [&](uint32_t b) { return ms.IsSet(b); });
      const KxMolBase* forms[2] = {raw[mi].get(), prepared[mi].get()};
      for (int f = 0; f < 2; ++f) {
        if (!search.SingleMatch(*forms[f])) {
          // Power is judged on the prepared form, as before.
          if (f == 1) {
            ++nonMatches;
            rejected += !contained;
          }
          continue;
        }
        ++matches[f];
        if (contained) continue;
        ++falsePairs[f];
        queriesWithMisses.insert(qi);
        for (uint32_t b : bits) {
          if (ms.IsSet(b)) continue;
          Miss& miss = missesByBit[b];
          ++miss.pairs;
          if (miss.examples.size() < opt.examples)
            miss.examples.push_back(q.text + "  vs record " + std::to_string(mi + 1) + " (" +
                                    prepared[mi]->GetTitle() + ", " + formNames[f] + ")");
        }
      }
    }
  }
  std::printf("soundness: %zu records; %zu of %zu pattern queries and %zu of %zu fragment queries accepted "
              "(%.1f s)\n",
              raw.size(), accepted[0], patternCount, accepted[1], queries.size() - patternCount, Seconds(start));
  for (int f = 0; f < 2; ++f)
    std::printf("  searched %s: matching pairs %zu, false negatives %zu\n", formNames[f], matches[f], falsePairs[f]);
  std::printf("  false negatives in %zu queries\n", queriesWithMisses.size());
  std::printf("  non-matching pairs %zu, rejected by the screens %zu: power %.4f\n", nonMatches, rejected,
              nonMatches ? static_cast<double>(rejected) / static_cast<double>(nonMatches) : 0.0);
  for (const auto& [bit, miss] : missesByBit) {
    std::printf("  bit %u \"%s\": %zu pairs\n", bit, descriptions[bit].c_str(), miss.pairs);
    for (const std::string& e : miss.examples) std::printf("      %s\n", e.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--limit" && i + 1 < argc) {
      opt.limit = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--examples" && i + 1 < argc) {
      opt.examples = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--fragments" && i + 1 < argc) {
      opt.fragmentRecords = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--speed-only") {
      opt.soundness = false;
    } else if (a == "--soundness-only") {
      opt.speed = false;
    } else if (a == "--unchecked") {
      opt.unchecked = true;
    } else if (a == "--digest") {
      opt.digest = true;
    } else if (a == "--dump" && i + 1 < argc) {
      opt.digest = true;
      opt.dump = argv[++i];
    } else if (a == "--molecules" && i + 1 < argc) {
      opt.molecules.push_back(argv[++i]);
    } else if (a == "--queries" && i + 1 < argc) {
      opt.queries = argv[++i];
    } else if (a == "--ring-queries" && i + 1 < argc) {
      opt.ringStride = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--hydrogen-atoms") {
      opt.hydrogenAtoms = true;
    } else if (a == "--no-patterns") {
      opt.patterns = false;
    } else if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr,
                   "usage: %s [type] [--limit N] [--speed-only] [--soundness-only] [--unchecked] [--examples K] "
                   "[--fragments N] [--digest] [--dump FILE] [--molecules FILE]... [--queries FILE] "
                   "[--ring-queries STRIDE] [--no-patterns] [--hydrogen-atoms]\n",
                   argv[0]);
      return 2;
    } else {
      opt.type = a;
    }
  }
  const KxSubSearchScreenCreatorBase* creator = FindCreator(opt.type);
  if (!creator) {
    std::fprintf(stderr, "no screen type '%s'\n", opt.type.c_str());
    return 2;
  }
  std::printf("screen type %u \"%s\", %u bits\n", creator->GetScreenType().GetType(),
              creator->GetScreenType().GetName().c_str(), creator->GetScreenType().GetBitCount());
  // Per-record readiness warnings of the searches would drown the report.
  KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);

  std::vector<std::unique_ptr<KxMolBase>> raw = ReadRecords(opt.limit, opt.molecules);
  if (opt.hydrogenAtoms)
    for (auto& m : raw) KxAddExplicitHydrogens(*m, false, false, false);
  if (raw.empty()) {
    std::fprintf(stderr, "no records read (set KX_BENCH_DATA to the bench-data folder, or give --molecules)\n");
    return 1;
  }
  std::vector<std::unique_ptr<KxMolBase>> prepared;
  // The digest screens raw records; it prepares only those its fragment queries come from.
  const size_t preparedCount = opt.digest ? std::min(raw.size(), opt.fragmentRecords) : raw.size();
  prepared.reserve(preparedCount);
  for (size_t i = 0; i < preparedCount; ++i) {
    prepared.emplace_back(raw[i]->CreateMolCopy());
    creator->PrepareMolecule(*prepared.back());
  }
  if (opt.digest) return Digests(*creator, raw, prepared, opt);
  if (opt.speed) Speed(*creator, raw, prepared);
  if (opt.soundness) Soundness(*creator, raw, prepared, opt);
  return 0;
}
