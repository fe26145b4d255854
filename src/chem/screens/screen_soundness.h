#pragma once
// The soundness sweep of the screens, shared by the screen tests and
// kx_screen_bench: generalised ring queries, and a check that no query
// screen holds a bit the screen of a matching molecule lacks, with the
// molecule searched as the caller holds it (hydrogens as atoms, as read) and
// as prepared. Header-only: nothing in the library uses it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "chem/molecule/query_mol.h"
#include "chem/query/sub_search.h"
#include "chem/screens/screen.h"
#include "chem/screens/screen_creator.h"

namespace KxChem::screen_soundness {

// Ring queries of every size from 3 to 8 whose first atom is N, O, S or P
// (aromatic, aliphatic or by atomic number) and whose other atoms are `a`,
// `*`, `A`, a single element or a list that may or may not hold that element:
// all other atoms alike, or one of them the open form and the rest plain,
// with default or `~` ring bonds, bare or with a substituent on the
// first or the second atom. `stride` keeps every stride-th query (1: all).
inline std::vector<std::string> RingQueries(size_t stride = 1) {
  struct Head {
    const char* atom;
    bool aromatic;
  };
  static const Head heads[] = {{"n", true},   {"o", true},    {"s", true},    {"p", true},    {"[nH]", true},
                               {"N", false},  {"O", false},   {"S", false},   {"P", false},   {"[#7]", true},
                               {"[#8]", true}, {"[#16]", true}, {"[#15]", false}, {"[#7]", false}};
  static const char* aromaticOthers[] = {"a", "*", "[c,n]", "[n,c]", "[c,o]", "[c,s]", "[c,p]", "[#6,#7]", "[n,o,s]", "c"};
  static const char* aliphaticOthers[] = {"A", "*", "[C,N]", "[N,C]", "[C,O]", "[C,S]", "[C,P]", "[#6,#7]", "C"};
  std::vector<std::string> out;
  size_t n = 0;
  const auto add = [&](std::string s) {
    if (n++ % stride == 0) out.push_back(std::move(s));
  };
  for (const Head& head : heads) {
    const char* const* others = head.aromatic ? aromaticOthers : aliphaticOthers;
    const size_t otherCount = head.aromatic ? std::size(aromaticOthers) : std::size(aliphaticOthers);
    const std::string plain = head.aromatic ? "c" : "C";
    const char* bonds[] = {"", "~"};
    for (uint32_t size = 3; size <= 8; ++size) {
      for (size_t o = 0; o < otherCount; ++o) {
        for (int mixed = 0; mixed < 2; ++mixed) {
          if (mixed && others[o] == plain) continue;
          for (const char* bond : bonds) {
            for (int sub = 0; sub < 3; ++sub) {
              std::string s = sub == 1 ? std::string("C") + bond : std::string();
              s += head.atom;
              s += "1";
              for (uint32_t i = 1; i < size; ++i) {
                s += bond;
                s += (mixed && i > 1) ? plain : std::string(others[o]);
                if (i == 1 && sub == 2) s += "(C)";
              }
              s += bond;
              s += "1";
              add(std::move(s));
            }
          }
        }
      }
    }
  }
  return out;
}

struct Outcome {
  size_t accepted = 0;        // queries the creator screens
  size_t matches = 0;         // matching (query, molecule, form) triples
  size_t falseNegatives = 0;  // of those, the molecule screen lacks a query bit
  size_t nonMatches = 0;
  size_t rejected = 0;  // non-matching pairs the screens tell apart
  std::vector<std::string> examples;
};

// A molecule as the caller holds it and its prepared copy.
struct Molecule {
  std::unique_ptr<KxMolBase> held;
  std::unique_ptr<KxMolBase> prepared;
  KxSubSearchScreen screen;
};

inline std::vector<Molecule> Screened(const KxSubSearchScreenCreatorBase& creator,
                                      const std::vector<const KxMolBase*>& mols) {
  std::vector<Molecule> out;
  out.reserve(mols.size());
  for (const KxMolBase* m : mols) {
    Molecule x;
    x.held.reset(m->CreateMolCopy());
    x.prepared.reset(m->CreateMolCopy());
    creator.PrepareMolecule(*x.prepared);
    KxMakeMoleculeScreenOf(creator, x.screen, *m);
    out.push_back(std::move(x));
  }
  return out;
}

// Every query (accepted by the creator) against every molecule, searched as
// held and as prepared. `labels` name the queries in the examples.
inline Outcome Check(const KxSubSearchScreenCreatorBase& creator, const std::vector<Molecule>& mols,
                     const std::vector<const KxQMolBase*>& queries, const std::vector<std::string>& labels,
                     size_t maxExamples = 5) {
  Outcome o;
  for (size_t qi = 0; qi < queries.size(); ++qi) {
    KxSubSearchScreen qs;
    if (!KxMakeQueryScreenOf(creator, qs, *queries[qi], nullptr)) continue;
    ++o.accepted;
    std::vector<uint32_t> bits;
    for (uint32_t b = 0; b < qs.GetSize(); ++b)
      if (qs.IsSet(b)) bits.push_back(b);
    const KxSubSearch search(*queries[qi]);
    for (size_t mi = 0; mi < mols.size(); ++mi) {
      const Molecule& m = mols[mi];
      uint32_t missing = UINT32_MAX;
      for (uint32_t b : bits)
        if (!m.screen.IsSet(b)) {
          missing = b;
          break;
        }
      const KxMolBase* forms[] = {m.held.get(), m.prepared.get()};
      for (int f = 0; f < 2; ++f) {
        if (!search.SingleMatch(*forms[f])) {
          ++o.nonMatches;
          o.rejected += missing != UINT32_MAX;
          continue;
        }
        ++o.matches;
        if (missing == UINT32_MAX) continue;
        ++o.falseNegatives;
        if (o.examples.size() < maxExamples)
          o.examples.push_back(labels[qi] + " vs molecule " + std::to_string(mi + 1) + " (" + forms[f]->GetTitle() +
                               (f == 0 ? ", as held" : ", prepared") + "): bit " + std::to_string(missing));
      }
    }
  }
  return o;
}

}  // namespace KxChem::screen_soundness
