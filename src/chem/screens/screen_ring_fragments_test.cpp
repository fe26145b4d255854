// Ring fragments between branch atoms of ring systems of one ring size.
#include "chem/screens/screen_ring_fragments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chem/query/sub_search.h"
#include "chem/screens/screen_prepare.h"
#include "chem/screens/screen_rings.h"
#include "chem/screens/screens_test_util.h"
#include "test_support.h"

namespace {

using namespace KxChem;
using kxtest_screens::Smarts;
using kxtest_screens::Smiles;

// Labels produced for one ring size: count is the number of systems, and atoms and bonds map each
// atom or bond index to its system, 1..count, or 0 when it belongs to none.
struct Parts {
  uint32_t count = 0;
  std::vector<uint32_t> atoms, bonds;
};

// Fills both label vectors and takes the system count from the same call, so the three fields
// always describe one labelling.
Parts SystemsOf(const KxMolBase& mol, uint32_t size) {
  Parts p;
  p.count = KxScreenLabelRingSystemsOfSize(mol, size, p.atoms, p.bonds);
  return p;
}

// Counts the branch-atom pairs joined by a fragment of n bonds in the systems of rings of `size`
// atoms; the default size is 6.
uint32_t Walk(const std::string& smiles, uint32_t n, uint32_t size = 6) {
  auto mol = Smiles(smiles);
  const Parts p = SystemsOf(*mol, size);
  return KxScreenRingFragmentWalk(*mol, n, size, p.count, p.atoms, p.bonds);
}

// Each naphthalene has two fusion atoms bonded to each other, so n=1 gives one pair. Going round
// either ring from one to the other is 5 bonds, so n=5 also gives one. Toluene has a single branch
// atom and so no pair. m-Xylene's ends are 2 bonds apart one way and 6-2=4 the other. p-Xylene's
// ends are 3 bonds apart both ways, which still counts as one pair.
TEST(ScreenRingFragments, WalkCountsBranchPairsAtTheirDistance) {
  struct Case {
    const char* smiles;
    uint32_t n, size, fragments;
  } cases[] = {
      {"c1ccc2ccccc2c1", 1, 6, 1},  {"c1ccc2ccccc2c1", 2, 6, 0}, {"c1ccc2ccccc2c1", 3, 6, 0},
      {"c1ccc2ccccc2c1", 5, 6, 1},  // the way round either ring
      {"Cc1ccccc1", 1, 6, 0},       {"Cc1ccccc1", 3, 6, 0},
      {"Cc1cccc(C)c1", 2, 6, 1},    {"Cc1cccc(C)c1", 3, 6, 0},   {"Cc1cccc(C)c1", 4, 6, 1},
      {"Cc1ccc(C)cc1", 3, 6, 1},    {"Cc1ccc(C)cc1", 2, 6, 0},   {"Cc1ccc(C)cc1", 4, 6, 0},
      // Five-membered rings never take the second, bond-disjoint path.
      {"CC1CC(C)CC1", 2, 5, 1},     {"CC1CC(C)CC1", 3, 5, 0},
  };
  // The message names the SMILES and n, so a failing row can be found in the table.
  for (const Case& c : cases) EXPECT_EQ(Walk(c.smiles, c.n, c.size), c.fragments) << c.smiles << " n=" << c.n;
}

// A sheet of six-rings in `rows` rows of `columns` atoms, as a brick wall:
// each row a chain, an atom bonded down when its row and column add up
// even (the row ends carry the chain on to the next row, written back).
std::string BrickSheet(int rows, int columns) {
  // The sheet is one snaking chain of carbons, with the bonds between rows written as ring
  // closures.
  std::string smiles;
  // Zero means no closure is waiting for this column in the next row.
  std::vector<int> open(columns, 0);  // the ring label down from each column
  std::vector<int> free;
  // A stack of free closure labels with 1 on top, so small labels are reused first. Labels go back
  // on it as soon as they close, so at most `columns` labels are open at once. That is 48 for the
  // large sheet, within the 99 available.
  for (int label = 99; label >= 1; --label) free.push_back(label);
  // Closure numbers of 10 or more need a '%' prefix in SMILES.
  const auto label = [](int n) { return n < 10 ? std::to_string(n) : "%" + std::to_string(n); };
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < columns; ++k) {
      // Even rows run left to right and odd rows right to left, so each row's last atom sits above
      // the next row's first atom and the chain itself forms that bond.
      const int c = r % 2 == 0 ? k : columns - 1 - k;
      smiles += "C";
      // Closes the bond opened from the atom above in this column and frees its label.
      if (open[c] != 0) {
        smiles += label(open[c]);
        free.push_back(open[c]);
        open[c] = 0;
      }
      const bool end = k == columns - 1;  // the chain goes down from here
      // A row end gets no closure, because the chain already bonds it to the atom below it; a
      // closure would duplicate that bond.
      if ((r + c) % 2 == 0 && r + 1 < rows && !end) {
        open[c] = free.back();
        free.pop_back();
        smiles += label(open[c]);
      }
    }
  return smiles;
}

// The kept pair tests of a part cost a byte per branch pair: a part of
// thousands of branch atoms keeps none, and a walk the budget stops early
// holds no more memory for that.
TEST(ScreenRingFragments, LargeSheetKeepsNoTableOfEveryBranchPair) {
  // 48 rows of 48 atoms; the assert checks that every written atom became one atom of the
  // molecule.
  auto mol = Smiles(BrickSheet(48, 48));
  ASSERT_EQ(mol->NumAtoms(), 48u * 48u);
  // The scope is where answers are kept between calls, so the walks below run with keeping
  // enabled.
  const KxScreenMoleculeScope scope(*mol);
  const Parts p = SystemsOf(*mol, 6);
  std::vector<uint32_t> partSize(p.count + 1, 0);
  // Counts the labelled atoms of each part. Part 0 adds nothing, and any label above count is
  // clamped into the last slot so it cannot index past the end.
  for (uint32_t part : p.atoms) partSize[std::min<size_t>(part, p.count)] += part != 0;
  // A part of over 2,000 atoms makes a table of every branch pair large enough for the heap check
  // to catch.
  ASSERT_GT(*std::max_element(partSize.begin(), partSize.end()), 2000u);
  // Allows about 50 steps per atom, which the two walks are expected to use up.
  KxSubSearchBudget budget(50 * 48 * 48);
  const size_t before = kxtest::HeapInUse();
  KxScreenRingFragmentWalk(*mol, 3, 6, p.count, p.atoms, p.bonds);
  KxScreenRingFragmentWalk(*mol, 4, 6, p.count, p.atoms, p.bonds);
  // Some 2,000 branch atoms in one part: a table of every pair would be
  // 2 MB a walk.
  EXPECT_LT(kxtest::HeapInUse() - before, size_t{1} << 20);
  // Shows the walks really were cut short by the budget, so the memory bound holds for an
  // interrupted walk as well.
  EXPECT_TRUE(budget.Exhausted());
}

// With every label 0 and a part count of 0, each function must find nothing, even though the
// molecule has branch atoms and a nitrogen.
TEST(ScreenRingFragments, NoPartsNothingFound) {
  auto mol = Smiles("Cc1ccncc1C");
  const std::vector<uint32_t> none(mol->GetMaxAtomIdx(), 0), noBonds(mol->GetMaxBondIdx(), 0);
  EXPECT_EQ(KxScreenRingFragmentWalk(*mol, 1, 6, 0, none, noBonds), 0u);
  EXPECT_FALSE(KxScreenRingFragmentWalkEntry(*mol, 1, 6, 0, none, noBonds));
  EXPECT_FALSE(KxScreenRingFragmentElementTest(*mol, 1, 6, 7, 6, 0, none, noBonds));
  EXPECT_FALSE(KxScreenRingFragmentHeteroTest(*mol, 1, 6, 0, none, noBonds));
  EXPECT_FALSE(KxScreenRingFragmentElementPairTest(*mol, 1, 6, 6, 6, 0, none, noBonds));
}

TEST(ScreenRingFragments, ElementConditions) {
  auto picoline = Smiles("Cc1ccccn1");
  Parts p = SystemsOf(*picoline, 6);
  // The methyl-bearing ring carbon is a branch atom with a carbon substituent, and it is bonded to
  // the ring nitrogen, so the fragment has 1 bond; at 2 bonds there is none.
  EXPECT_TRUE(KxScreenRingFragmentElementTest(*picoline, 1, 6, 7, 6, p.count, p.atoms, p.bonds));
  EXPECT_FALSE(KxScreenRingFragmentElementTest(*picoline, 2, 6, 7, 6, p.count, p.atoms, p.bonds));
  auto pyridine = Smiles("c1ccncc1");
  p = SystemsOf(*pyridine, 6);
  // Pyridine has no branch atom, so no fragment can end at one.
  EXPECT_FALSE(KxScreenRingFragmentElementTest(*pyridine, 1, 6, 7, 6, p.count, p.atoms, p.bonds));

  // meta nitro and hydroxy: the pair (7, 8) either way round, (7, 7) not.
  auto mol = Smiles("Oc1cccc(N(=O)=O)c1");
  p = SystemsOf(*mol, 6);
  EXPECT_TRUE(KxScreenRingFragmentElementPairTest(*mol, 2, 6, 7, 8, p.count, p.atoms, p.bonds));
  EXPECT_TRUE(KxScreenRingFragmentElementPairTest(*mol, 2, 6, 8, 7, p.count, p.atoms, p.bonds));
  EXPECT_FALSE(KxScreenRingFragmentElementPairTest(*mol, 2, 6, 7, 7, p.count, p.atoms, p.bonds));
  // The ends are 2 bonds apart one way and 4 the other, so no fragment has 3 bonds.
  EXPECT_FALSE(KxScreenRingFragmentElementPairTest(*mol, 3, 6, 7, 8, p.count, p.atoms, p.bonds));
  EXPECT_TRUE(KxScreenRingFragmentHeteroTest(*mol, 2, 6, p.count, p.atoms, p.bonds));
  auto xylene = Smiles("Cc1cccc(C)c1");
  p = SystemsOf(*xylene, 6);
  EXPECT_FALSE(KxScreenRingFragmentHeteroTest(*xylene, 2, 6, p.count, p.atoms, p.bonds));
  // Its ends carry only carbons: there is no hetero pair, but the (6, 6) pair is found.
  EXPECT_TRUE(KxScreenRingFragmentElementPairTest(*xylene, 2, 6, 6, 6, p.count, p.atoms, p.bonds));
}

// In a fused part (size 10, ring size 6) ring neighbours inside the part
// count as end substituents: the fusion atoms of naphthalene carry carbons.
TEST(ScreenRingFragments, FusedPartCountsRingNeighbours) {
  auto naph = Smiles("c1ccc2ccccc2c1");
  Parts p = SystemsOf(*naph, 6);
  // The part has 10 atoms, not 6, so each fusion atom's in-part carbon neighbours count as end
  // substituents.
  EXPECT_TRUE(KxScreenRingFragmentElementPairTest(*naph, 1, 6, 6, 6, p.count, p.atoms, p.bonds));
  auto benzene = Smiles("c1ccccc1");
  p = SystemsOf(*benzene, 6);
  // Benzene has no branch atom, so even a carbon pair is absent.
  EXPECT_FALSE(KxScreenRingFragmentElementPairTest(*benzene, 1, 6, 6, 6, p.count, p.atoms, p.bonds));
}

// A query end counts only when every molecule it matches must have that element there: an open '*'
// substituent or a ring atom allowed to be carbon or nitrogen removes the requirement.
TEST(ScreenRingFragments, QueryTwinsNeedRequiredElements) {
  struct Case {
    const char* smarts;
    bool element, hetero;
  } cases[] = {
      {"Cc1ccccn1", true, false},
      {"*c1cccc[#7]1", false, false},  // the substituent's element is open
      {"Cc1cccc[#6,#7]1", false, false},
  };
  for (const Case& c : cases) {
    auto q = Smarts(c.smarts);
    const Parts p = SystemsOf(*q, 6);
    EXPECT_EQ(KxScreenQueryRingFragmentElementTest(*q, 1, 6, 7, 6, p.count, p.atoms, p.bonds), c.element) << c.smarts;
  }
  auto q = Smarts("[O,N]c1cccc(O)c1");
  const Parts p = SystemsOf(*q, 6);
  // Both ends require a hetero atom, O or N on one side and O on the other, so the hetero test
  // holds. The (8, 8) pair fails because the first end need not be oxygen.
  EXPECT_TRUE(KxScreenQueryRingFragmentHeteroTest(*q, 2, 6, p.count, p.atoms, p.bonds));
  EXPECT_FALSE(KxScreenQueryRingFragmentElementPairTest(*q, 2, 6, 8, 8, p.count, p.atoms, p.bonds));
  auto q2 = Smarts("[#6,O]c1cccc(O)c1");
  const Parts p2 = SystemsOf(*q2, 6);
  // Here the first substituent may be carbon, so a hetero end is no longer required.
  EXPECT_FALSE(KxScreenQueryRingFragmentHeteroTest(*q2, 2, 6, p2.count, p2.atoms, p2.bonds));
}

// The fragment functions keep the breadth-first trees of a labelling (per
// start atom, and within a molecule scope for all its tests): their answers
// must be those of the single path test asked pair by pair.
class OutsidePart final : public KxUnaryPredicate<KxBondBase> {
 public:
  // Keeps a pointer to the caller's bond labels, not a copy, so that vector must outlive this
  // predicate and every copy made of it.
  OutsidePart(const std::vector<uint32_t>& parts, uint32_t part) : parts_(&parts), part_(part) {}
  bool operator()(const KxBondBase& b) const override {
    // A bond counts as avoided when it lies in another part or has no label; bond indices past the
    // vector count as outside.
    return b.GetIdx() >= parts_->size() || (*parts_)[b.GetIdx()] != part_;
  }
  // The copy shares the same label vector through the copied pointer.
  OutsidePart* CreateCopy() const override { return new OutsidePart(*this); }

 private:
  const std::vector<uint32_t>* parts_;
  uint32_t part_;
};

// Reference count worked out without keeping anything. For each part it collects the atoms of
// heavy degree other than 2 and runs the path test once for each unordered pair. It asks for n+1
// atoms because a fragment of n bonds has n+1 atoms.
uint32_t PairByPair(const KxMolBase& mol, const Parts& p, uint32_t n, uint32_t size) {
  uint32_t total = 0;
  for (uint32_t part = 1; part <= p.count; ++part) {
    std::vector<const KxAtomBase*> branches;
    std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next())
      if (p.atoms[it->Current().GetIdx()] == part && it->Current().GetHvyDegree() != 2)
        branches.push_back(&it->Current());
    const OutsidePart outside(p.bonds, part);
    for (size_t i = 0; i < branches.size(); ++i)
      for (size_t j = i + 1; j < branches.size(); ++j)
        total += KxScreenRingFragmentPathTest(branches[i], branches[j], outside, size, n + 1) ? 1u : 0u;
  }
  return total;
}

// The set mixes fused, bridged, spiro and substituted systems. Each is tried at ring sizes 5, 6
// and 7 and at fragment lengths 1 to 5.
TEST(ScreenRingFragments, KeptPathsAnswerAsThePathTestPairByPair) {
  for (const char* smiles : {"Cc1ccc2cc3cc(O)ccc3cc2c1N", "c1ccc2c(c1)ccc1c(C)cccc12", "CC12CCC(CC1)CC2N",
                             "O=C1CCc2c(C)cc(N)cc2N1C", "C1CC2CCC1C2", "Nc1cc2cccc3c(O)cc4cccc1c4c23",
                             "CC1CCC2(CC1)CCCC(O)C2", "OC1CC2CCCC(C1)N2"}) {
    auto mol = Smiles(smiles);
    for (uint32_t size : {5u, 6u, 7u}) {
      const Parts p = SystemsOf(*mol, size);
      // This ring size forms no system in this molecule.
      if (p.count == 0) continue;
      std::vector<uint32_t> fresh;
      std::vector<bool> tests;
      for (uint32_t n = 1; n <= 5; ++n) {
        // Results from outside any scope are the fresh answers that the scoped runs below must
        // repeat.
        fresh.push_back(KxScreenRingFragmentWalk(*mol, n, size, p.count, p.atoms, p.bonds));
        EXPECT_EQ(fresh.back(), PairByPair(*mol, p, n, size)) << smiles << " size " << size << " n " << n;
        tests.push_back(KxScreenRingFragmentHeteroTest(*mol, n, size, p.count, p.atoms, p.bonds));
        for (uint32_t e : {6u, 7u, 8u}) {
          tests.push_back(KxScreenRingFragmentElementPairTest(*mol, n, size, 6, e, p.count, p.atoms, p.bonds));
          tests.push_back(KxScreenRingFragmentElementTest(*mol, n, size, 7, e, p.count, p.atoms, p.bonds));
        }
      }
      // Within a scope, the same questions (in another order) share the
      // kept trees.
      KxScreenMoleculeScope scope(*mol);
      // The first pass fills the scope's kept trees and the second answers from them; both must
      // match the fresh answers.
      for (int pass = 0; pass < 2; ++pass) {
        std::vector<bool> kept;
        // The walks run from n=5 down, the opposite order to the fresh run, so no answer can rely
        // on the earlier call order.
        for (uint32_t n = 5; n >= 1; --n)
          EXPECT_EQ(KxScreenRingFragmentWalk(*mol, n, size, p.count, p.atoms, p.bonds), fresh[n - 1])
              << smiles << " size " << size << " n " << n << " in a scope";
        for (uint32_t n = 1; n <= 5; ++n) {
          kept.push_back(KxScreenRingFragmentHeteroTest(*mol, n, size, p.count, p.atoms, p.bonds));
          for (uint32_t e : {6u, 7u, 8u}) {
            kept.push_back(KxScreenRingFragmentElementPairTest(*mol, n, size, 6, e, p.count, p.atoms, p.bonds));
            kept.push_back(KxScreenRingFragmentElementTest(*mol, n, size, 7, e, p.count, p.atoms, p.bonds));
          }
        }
        EXPECT_EQ(kept, tests) << smiles << " size " << size;
      }
    }
  }
}


// The fragment tests keep each branch pair's path test and what each part
// atom's end neighbours hold, read from the scope's flat atom graph: over
// real molecules their answers must be those of the atoms' own neighbour
// lists, with every pair tested afresh.
template <class Fn>
bool AnyEndNeighbourOf(const KxAtomBase& a, const Parts& p, uint32_t part, uint32_t size, Fn fn) {
  // Counts the atoms labelled with this part, to tell a single ring from a fused part.
  uint32_t partSize = 0;
  for (uint32_t label : p.atoms) partSize += label == part ? 1u : 0u;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(a.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase& x = it->Current();
    // In a part that is one ring, ring neighbours inside the part are skipped, so only
    // substituents count. In a larger part every neighbour counts, as in the naphthalene test.
    if (partSize == size && x.GetIdx() < p.atoms.size() && p.atoms[x.GetIdx()] == part) continue;
    if (fn(x)) return true;
  }
  return false;
}

// The elements tried at fragment ends: carbon, nitrogen, oxygen and sulfur.
constexpr uint32_t kEndElements[] = {6, 7, 8, 16};

// Answers worked out directly from each atom's neighbours. Index 0 holds the hetero answer.
// Indices 1 to 16 hold the pairs at 4*a+b for end elements a and b, matching the loop order in
// FragmentAnswers. The last four are element tests with nitrogen as the first element.
std::vector<bool> FragmentAnswersAfresh(const KxMolBase& mol, const Parts& p, uint32_t n, uint32_t size) {
  std::vector<bool> hetero(1, false), pairs(16, false), element(4, false);
  // Hydrogen neighbours are excluded as well as carbon, so explicit hydrogens never make an end
  // hetero.
  const auto heteroAtom = [](const KxAtomBase& x) { return !x.IsCarbon() && !x.IsHydrogen(); };
  for (uint32_t part = 1; part <= p.count; ++part) {
    std::vector<const KxAtomBase*> atoms, branches;
    std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next())
      if (p.atoms[it->Current().GetIdx()] == part) {
        atoms.push_back(&it->Current());
        if (it->Current().GetHvyDegree() != 2) branches.push_back(&it->Current());
      }
    const OutsidePart outside(p.bonds, part);
    const auto endHas = [&](const KxAtomBase& b, uint32_t e) {
      return AnyEndNeighbourOf(b, p, part, size, [&](const KxAtomBase& x) { return x.GetAtomicNum() == e; });
    };
    for (size_t i = 0; i < branches.size(); ++i)
      for (size_t j = i + 1; j < branches.size(); ++j) {
        if (!KxScreenRingFragmentPathTest(branches[i], branches[j], outside, size, n + 1)) continue;
        if (AnyEndNeighbourOf(*branches[i], p, part, size, heteroAtom) &&
            AnyEndNeighbourOf(*branches[j], p, part, size, heteroAtom))
          hetero[0] = true;
        for (uint32_t a = 0; a < 4; ++a)
          for (uint32_t b = 0; b < 4; ++b) {
            const uint32_t ea = kEndElements[a], eb = kEndElements[b];
            // Either orientation sets the entry, so the pair table is symmetric: entry 4*a+b
            // always equals entry 4*b+a.
            if ((endHas(*branches[i], ea) && endHas(*branches[j], eb)) ||
                (endHas(*branches[i], eb) && endHas(*branches[j], ea)))
              pairs[4 * a + b] = true;
          }
      }
    for (const KxAtomBase* b : branches)
      for (const KxAtomBase* e : atoms) {
        // Only nitrogen atoms of the part are tried as the far end, matching element A = 7 in
        // FragmentAnswers.
        if (e->GetAtomicNum() != 7 || !KxScreenRingFragmentPathTest(b, e, outside, size, n + 1)) continue;
        for (uint32_t k = 0; k < 4; ++k) element[k] = element[k] || endHas(*b, kEndElements[k]);
      }
  }
  std::vector<bool> out = hetero;
  out.insert(out.end(), pairs.begin(), pairs.end());
  out.insert(out.end(), element.begin(), element.end());
  return out;
}

// The same answers in the same order, taken from the functions under test.
std::vector<bool> FragmentAnswers(const KxMolBase& mol, const Parts& p, uint32_t n, uint32_t size) {
  std::vector<bool> out{KxScreenRingFragmentHeteroTest(mol, n, size, p.count, p.atoms, p.bonds)};
  for (uint32_t a : kEndElements)
    for (uint32_t b : kEndElements)
      out.push_back(KxScreenRingFragmentElementPairTest(mol, n, size, a, b, p.count, p.atoms, p.bonds));
  for (uint32_t e : kEndElements)
    out.push_back(KxScreenRingFragmentElementTest(mol, n, size, 7, e, p.count, p.atoms, p.bonds));
  return out;
}

TEST(ScreenRingFragments, KeptAnswersAreThoseOfTheAtomsOverZinc) {
  auto mols = kxtest_screens::ZincRecords(300);
  uint32_t found = 0;
  for (size_t m = 0; m < mols.size(); ++m) {
    KxMolBase& mol = *mols[m];
    // The molecule is prepared before labelling, as the other fragment tests assume.
    KxScreenPrepareMolecule(mol);
    for (uint32_t size : {5u, 6u, 7u}) {
      const Parts p = SystemsOf(mol, size);
      if (p.count == 0) continue;
      for (uint32_t n = 1; n <= 3; ++n) {
        const std::vector<bool> afresh = FragmentAnswersAfresh(mol, p, n, size);
        found += static_cast<uint32_t>(std::count(afresh.begin(), afresh.end(), true));
        EXPECT_EQ(FragmentAnswers(mol, p, n, size), afresh) << "record " << m << " size " << size << " n " << n;
        // A fresh scope for each n: the walk and the answers are checked again with keeping on.
        KxScreenMoleculeScope scope(mol);
        EXPECT_EQ(KxScreenRingFragmentWalk(mol, n, size, p.count, p.atoms, p.bonds), PairByPair(mol, p, n, size));
        EXPECT_EQ(FragmentAnswers(mol, p, n, size), afresh) << "record " << m << " size " << size << " n " << n
                                                            << " in a scope";
      }
    }
  }
  // Over 1,000 true answers make sure the equality checks compare real findings, not tables that
  // are false throughout.
  EXPECT_GT(found, 1000u);  // the table is not all false
}

}  // namespace
