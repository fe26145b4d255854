// Molecule and query counters, the setters built on them, and the
// exocyclic-bond tests.
#include "chem/screens/screen_counters.h"

#include <gtest/gtest.h>

#include <string>

#include "chem/perception/predicates.h"
#include "chem/query/expr_analysis.h"
#include "chem/screens/screen_bits.h"
#include "chem/screens/screen_setters.h"
#include "chem/screens/screens_test_util.h"

namespace {

using namespace KxChem;
using KxSystem::KxBitVector;
using kxtest_screens::ElementSet;
using kxtest_screens::MolQuery;
using kxtest_screens::Smarts;
using kxtest_screens::Smiles;

// Walks the atoms comparing GetIdx rather than assuming iteration order, and returns nullptr when
// no atom has that index.
const KxAtomBase* AtomAt(const KxMolBase& mol, unsigned idx) {
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next())
    if (it->Current().GetIdx() == idx) return &it->Current();
  return nullptr;
}

TEST(ScreenMoleculeCounters, CountExactly) {
  // There are ten carbons: six aromatic ones, the carboxylate carbon and the three of C#CC#N. Of
  // the fourteen heavy atoms, only the O- and the ammonium nitrogen are charged.
  auto mol = Smiles("c1ccccc1C(=O)[O-].[NH4+].C#CC#N");
  KxFindRingAtomsAndBonds(*mol);
  EXPECT_EQ(KxScreenCountElement(*mol, 6), 10u);
  EXPECT_EQ(KxScreenCountAromaticElement(*mol, 6), 6u);
  EXPECT_EQ(KxScreenCountAliphaticElement(*mol, 6), 4u);
  EXPECT_EQ(KxScreenCountRingElement(*mol, 6), 6u);
  EXPECT_EQ(KxScreenCountCharge(*mol, -1, 8), 1u);
  EXPECT_EQ(KxScreenCountCharge(*mol, 1, 0), 1u);
  // Fourteen heavy atoms less the two charged ones; the hydrogens written inside [NH4+] are not
  // atoms.
  EXPECT_EQ(KxScreenCountCharge(*mol, 0, 0), 12u);  // every uncharged atom
  EXPECT_EQ(KxScreenCountTripleBonds(*mol), 2u);
  // Both alkyne carbons and the nitrile carbon hold a triple bond. No carbon holds two, so raising
  // minBonds to 2 gives 0.
  EXPECT_EQ(KxScreenCountElementBondOrder(*mol, 6, 3, 1), 3u);
  EXPECT_EQ(KxScreenCountElementBondOrder(*mol, 6, 3, 2), 0u);
  EXPECT_EQ(KxScreenCountElementBondOrder(*mol, 8, 7, 0), 2u);  // minimum 0: every oxygen
  EXPECT_EQ(KxScreenCountElementBondOrder(*mol, 8, 0, 1), 0u);  // order 0 is no wild card
  // The ammonium nitrogen has no bonds, the nitrile nitrogen a triple bond and the carbonyl oxygen
  // a double bond.
  EXPECT_EQ(KxScreenCountElementSetBondOrder(*mol, ElementSet({7, 8}), 1, 1), 1u);  // the O-
  EXPECT_EQ(KxScreenCountElementHBondOrder(*mol, 6, 3, 1), 1u);   // the terminal alkyne carbon
  // No N or O atoms are bonded here. With the same set passed twice each bond counts once, so NON
  // gives N-O plus O-N and CNNO gives N-N plus N-O.
  EXPECT_EQ(KxScreenCountAdjacentElements(*mol, ElementSet({7, 8}), ElementSet({7, 8})), 0u);
  EXPECT_EQ(KxScreenCountAdjacentElements(*Smiles("NON"), ElementSet({7, 8}), ElementSet({7, 8})), 2u);
  EXPECT_EQ(KxScreenCountAdjacentElements(*Smiles("CNNO"), ElementSet({7, 8}), ElementSet({7, 8})), 2u);
}

// Each wild-card rule is tried on the single C-O bond: (6,6) fails because only one end is carbon,
// and (7,0) and (8,7) fail because neither end is nitrogen.
TEST(ScreenMoleculeCounters, BondEndElements) {
  auto mol = Smiles("CO");
  std::unique_ptr<KxIterBase<KxBondBase>> it(mol->GetBonds());
  const KxBondBase& b = it->Current();
  struct Case { uint32_t first, second; bool has; };
  const Case cases[] = {{0, 0, true}, {8, 0, true}, {0, 6, true}, {6, 8, true}, {8, 6, true},
                        {7, 0, false}, {6, 6, false}, {8, 7, false}};
  for (const Case& c : cases)
    EXPECT_EQ(KxScreenBondHasElements(b, c.first, c.second), c.has) << c.first << "," << c.second;
}

// An Or takes the minimum, so [$(CC),$(CCC)] gives min(2,3)=2. An And takes the maximum, giving 4,
// and a negated pattern adds nothing, leaving 2. [#6,#7] may be a nitrogen and counts 0, while
// CC[#7] counts its own two carbons.
TEST(ScreenQueryCounters, ElementFramesTakeMinimumOrMaximum) {
  struct Case { const char* smarts; uint32_t carbons; };
  const Case cases[] = {
      {"[$(CC),$(CCC)]", 2},  {"[$(CC);$(CCCC)]", 4}, {"[$(CC);!$(CCCC)]", 2},
      {"[#6,#7]", 0},         {"[#6]", 1},            {"CC[#7]", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(KxScreenQueryCountElement(*Smarts(c.smarts), 6), c.carbons) << c.smarts;
}

TEST(ScreenQueryCounters, AromaticityMustBeRequired) {
  struct Case { const char* smarts; uint32_t aromatic, aliphatic; };
  const Case cases[] = {{"[#6]", 0, 0}, {"C", 0, 1}, {"c", 1, 0}, {"cC", 1, 1}};
  for (const Case& c : cases) {
    auto q = Smarts(c.smarts);
    EXPECT_EQ(KxScreenQueryCountAromaticElement(*q, 6), c.aromatic) << c.smarts;
    EXPECT_EQ(KxScreenQueryCountAliphaticElement(*q, 6), c.aliphatic) << c.smarts;
  }
}

// C1CC1 has a ring in the query graph, so all three carbons count. [#6;R][#6;R] asks for ring
// atoms in its expressions, but its graph is a chain, so it counts 0.
TEST(ScreenQueryCounters, RingElementsFromTheQueryGraph) {
  EXPECT_EQ(KxScreenQueryCountRingElement(*Smarts("C1CC1"), 6), 3u);
  EXPECT_EQ(KxScreenQueryCountRingElement(*Smarts("[#6;R][#6;R]"), 6), 0u);
}

// Element 0 accepts a charged atom of any element, so [#7+,#6+] counts 1 either way, while [#7]
// leaves the charge open and promises none. [$([#7+]),$([#7+]C)] has N+ in both alternatives, so
// min(1,1)=1.
TEST(ScreenQueryCounters, ChargesPerAlternative) {
  struct Case { const char* smarts; int32_t charge; uint32_t element; uint32_t count; };
  const Case cases[] = {
      {"[#7+]", 1, 7, 1},
      {"[#7+]", 1, 0, 1},
      {"[#7]", 1, 0, 0},
      {"[#7+,#6+]", 1, 0, 1},
      // A molecule matched through the carbon alternative has no N+, so the
      // query promises none.
      {"[$([#6+]),$([#7+])]", 1, 7, 0},
      {"[$([#6+]),$([#7+])]", 1, 0, 1},
      {"[$([#7+]),$([#7+]C)]", 1, 7, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KxScreenQueryCountCharge(*Smarts(c.smarts), c.charge, c.element), c.count)
        << c.smarts << " " << c.charge << " " << c.element;
  EXPECT_EQ(KxScreenQueryCountAnyCharge(*Smarts("[#7+][#8-]C")), 2u);
  EXPECT_EQ(KxScreenQueryCountAnyCharge(*Smarts("[#7+0]")), 0u);
}

TEST(ScreenQueryCounters, BondsAndBondOrders) {
  // The triple count finds the one C#N bond. Among the C-N bonds only the !@ bond requires a chain
  // bond, so the chain count is 1, and a plain single C-N bond gives 0.
  auto q = Smarts("[#6]#[#7].[#6]-,=[#8].[#6]=[#8].[#6]!@[#7]");
  EXPECT_EQ(KxScreenQueryCountTripleBonds(*q), 1u);
  EXPECT_EQ(KxScreenQueryCountChainBonds(*q, 0, 6, 7), 1u);
  EXPECT_EQ(KxScreenQueryCountChainBonds(*Smarts("[#6]-[#7]"), 0, 6, 7), 0u);
  EXPECT_EQ(KxScreenQueryCountAliphaticBonds(*Smarts("[#6]-[#8]"), 1, 8, 0), 1u);
  EXPECT_EQ(KxScreenQueryCountAliphaticBonds(*Smarts("[#6]:[#8]"), 0, 0, 0), 0u);
  EXPECT_EQ(KxScreenQueryCountAliphaticBonds(*Smarts("*-*"), 0, 6, 0), 0u);  // neither end requires an element
  // With a minimum of 2, only the central carbon of O=C=O has two required double bonds.
  EXPECT_EQ(KxScreenQueryCountElementBondOrder(*Smarts("[#8]=[#6]=[#8]"), 6, 2, 2), 1u);
  EXPECT_EQ(KxScreenQueryCountElementSetBondOrder(*Smarts("[#8]=[#6]-[#7]"), ElementSet({7, 8}), 2, 1), 1u);
  for (const auto& [smarts, count] : {std::pair{"[#6]=[#6]", 1u}, std::pair{"[#6]~[#6]", 0u}}) {
    auto h = Smarts(smarts);  // the first carbon gets "at least two hydrogens"
    std::unique_ptr<KxIterBase<KxQAtomBase>> first(h->GetQAtoms());
    // Makes the first carbon carbon And at least two hydrogens. With = that carbon counts for minH
    // 2; with ~ the bond order is open, so it does not count. minH 3 asks for more hydrogens than
    // the expression promises.
    first->Current().SetExpr(KxAndExpr(new KxElementExpr(6), new KxMinHCountExpr(2)));
    EXPECT_EQ(KxScreenQueryCountElementHBondOrder(*h, 6, 2, 2), count) << smarts;
    EXPECT_EQ(KxScreenQueryCountElementHBondOrder(*h, 6, 2, 3), 0u) << smarts;
  }

  // Both elements 0 accept a bond even between atoms that are no query atoms.
  auto mol = Smiles("CC");
  std::unique_ptr<KxIterBase<KxBondBase>> it(mol->GetBonds());
  EXPECT_TRUE(KxScreenQueryBondHasElements(it->Current(), 0, 0));
  EXPECT_FALSE(KxScreenQueryBondHasElements(it->Current(), 6, 0));
}

TEST(ScreenQueryCounters, HalidesByFoldEnterARecursiveAtom) {
  // The recursive atom's pattern count, one bromine, answers for the whole query, so the Cl is not
  // added. Without recursion, Cl and [F,Cl] each require a halogen, giving 2.
  EXPECT_EQ(KxScreenQueryCountAtomsByFold(*Smarts("[Cl]C[$(CBr)]"), KxExprRequiresHalogen), 1u);
  EXPECT_EQ(KxScreenQueryCountAtomsByFold(*Smarts("[Cl]C[F,Cl]"), KxExprRequiresHalogen), 2u);
  // Two carbons each two bonds from a halogen match ClC1CC1 through its one
  // chlorine: the halide setter counts no halide atom for them.
  auto twoCarbons = Smarts("[$(CCCl),$(CCBr)][$(CCCl),$(CCBr)]");
  KxSubSearch search(*twoCarbons);
  ASSERT_TRUE(search.SingleMatch(*Smiles("ClC1CC1")));
  KxScreenHalideSetter halide({});
  // Both recursive carbons are read as carbons, so the query promises 0, within the molecule's one
  // chlorine.
  EXPECT_EQ(halide.CountInQuery(*twoCarbons), 0u);
  EXPECT_LE(halide.CountInQuery(*twoCarbons), halide.CountInMolecule(*Smiles("ClC1CC1")));
  EXPECT_EQ(halide.CountInQuery(*Smarts("[Cl]C[F,Cl]")), 2u);
  // Both alternatives start at a halogen, so the recursive atom is itself a halide. In the next
  // query the recursive atom starts at carbon, so only the Cl counts.
  EXPECT_EQ(halide.CountInQuery(*Smarts("C[$(ClC),$(BrC)]")), 1u);
  EXPECT_EQ(halide.CountInQuery(*Smarts("[Cl]C[$(CBr)]")), 1u);
  EXPECT_EQ(KxScreenQueryCountAdjacentElements(*Smarts("[#7]-[#8]-[#7]"), ElementSet({7, 8}), ElementSet({7, 8})), 2u);
  EXPECT_EQ(KxScreenQueryCountAdjacentElements(*Smarts("[#7]-[#8,#6]"), ElementSet({7, 8}), ElementSet({7, 8})), 0u);
}

// The first atom of the recursive pattern decides membership, so C=O reads as carbon and O=C as
// oxygen. *, [!#6] and [#6,#7] allow elements outside N and O, and both alternatives of the last
// case start at N or O.
TEST(ScreenQueryCounters, ARecursiveAtomIsItsPatternsFirstAtom) {
  struct Case { const char* smarts; bool within; };
  const Case cases[] = {
      {"[$([#6]=[#8])]", false}, {"[$([#8]=[#6])]", true}, {"[#7;$([#7][#6])]", true}, {"[#6;$([#7][#6])]", false},
      {"[#7,#8]", true},         {"[#6,#7]", false},       {"*", false},              {"[!#6]", false},
      {"[$([#7]),$([#8]C)]", true},
  };
  const KxBitVector no = ElementSet({7, 8});
  for (const Case& c : cases) {
    auto q = Smarts(c.smarts);
    std::unique_ptr<KxIterBase<KxQAtomBase>> it(q->GetQAtoms());
    EXPECT_EQ(KxScreenExprWithinElementSet(it->Current().GetExpr(), no).IsTrue(), c.within) << c.smarts;
  }
  // An amide nitrogen next to a recursive carbonyl carbon is no N-O pair.
  EXPECT_EQ(KxScreenQueryCountAdjacentElements(*Smarts("[$([#6]=O)][#7]"), no, no), 0u);
}

TEST(ScreenExoBonds, MoleculeAndQueryTests) {
  auto ketone = Smiles("O=C1CCCCC1");
  // The ketone oxygen's double bond leads to ring carbon 1, which has two ring bonds, and the
  // joining bond lies outside the ring. Order 2 therefore passes, and order 1 finds no bond.
  EXPECT_TRUE(KxScreenAtomExoBondTest(*ketone, AtomAt(*ketone, 0), 2, 0, nullptr));
  EXPECT_FALSE(KxScreenAtomExoBondTest(*ketone, AtomAt(*ketone, 0), 1, 0, nullptr));
  auto hexane = Smiles("C1CCCCC1");
  EXPECT_FALSE(KxScreenAtomExoBondTest(*hexane, AtomAt(*hexane, 0), 1, 0, nullptr));
  auto chain = Smiles("CCO");
  EXPECT_FALSE(KxScreenAtomExoBondTest(*chain, AtomAt(*chain, 2), 1, 0, nullptr));
  // Kekule naphthalene: atom 2 reaches the fusion atom 3 over a ring double bond.
  auto naph = Smiles("C1=CC=C2C=CC=CC2=C1");
  // The joining double bond is in a ring, so the neighbour needs three ring bonds. Fusion atom 3
  // has them, while atom 2, reached by atom 1's single bond, has only two.
  EXPECT_TRUE(KxScreenAtomExoBondTest(*naph, AtomAt(*naph, 2), 2, 0, nullptr));
  EXPECT_FALSE(KxScreenAtomExoBondTest(*naph, AtomAt(*naph, 1), 1, 0, nullptr));
  // A ring size restricts the neighbours to the mask.
  KxBitVector mask(7);
  // With ringSize 6, only neighbours whose index is set in the mask count: the empty 7-bit mask
  // rejects carbon 1, and setting bit 1 admits it.
  EXPECT_FALSE(KxScreenAtomExoBondTest(*ketone, AtomAt(*ketone, 0), 2, 6, &mask));
  mask.SetBit(1);
  EXPECT_TRUE(KxScreenAtomExoBondTest(*ketone, AtomAt(*ketone, 0), 2, 6, &mask));

  auto q = MolQuery("O=C1CCCCC1");
  const auto* o = dynamic_cast<const KxQAtomBase*>(AtomAt(*q, 0));
  // Built from SMILES, the query's C=O bond requires order 2; the ~ bonds of the SMARTS require no
  // order, so the same test fails.
  EXPECT_TRUE(KxScreenQueryAtomExoBondTest(*q, o, 2, 0, nullptr));
  auto any = Smarts("[#8]~[#6]1~[#6]~[#6]~[#6]~[#6]~[#6]~1");
  EXPECT_FALSE(KxScreenQueryAtomExoBondTest(*any, dynamic_cast<const KxQAtomBase*>(AtomAt(*any, 0)), 2, 0, nullptr));

  EXPECT_EQ(KxScreenQueryCountElementAtoms(*Smarts("[#8]=[#6]-[#8]"), KxSystem::KxIsTrue<KxAtomBase>(), 8), 2u);
  EXPECT_EQ(KxScreenQueryCountElementAtoms(*Smarts("[#8]=[#6]-[#8,#7]"), KxSystem::KxIsTrue<KxAtomBase>(), 8), 1u);
}

// Bit 1 has threshold 1 and bit 3 has threshold 3. The count 2 of NCN sets only bit 1, the count 3
// of NNN sets both, and the returned value is the raw count.
TEST(ScreenSetters, ThresholdBitsFromOneCount) {
  const KxScreenThresholdBits bits{{1, 1, "N (1X)"}, {3, 3, "N (3X)"}};
  KxScreenElementSetter nitrogen(7, bits);
  struct Case { const char* smiles; uint32_t count; bool b1, b3; };
  const Case cases[] = {{"CC", 0, false, false}, {"NCN", 2, true, false}, {"NNN", 3, true, true}};
  for (const Case& c : cases) {
    KxBitVector s(8);
    EXPECT_EQ(nitrogen.SetMoleculeBits(s, *Smiles(c.smiles)), c.count) << c.smiles;
    EXPECT_EQ(s.IsSet(1), c.b1) << c.smiles;
    EXPECT_EQ(s.IsSet(3), c.b3) << c.smiles;
  }
  // With no threshold bits the setter still returns the count but sets nothing. A threshold bit at
  // 900 grows the 8-bit screen to 901 bits.
  KxScreenElementSetter none(7, {});
  KxBitVector s(8);
  EXPECT_EQ(none.SetMoleculeBits(s, *Smiles("NN")), 2u);
  EXPECT_EQ(none.SetQueryBits(s, *Smarts("[#7][#7]")), 2u);
  EXPECT_EQ(s.Count(), 0);
  KxScreenElementSetter far(7, {{900, 1, "far"}});
  far.SetQueryBits(s, *Smarts("[#7]"));
  EXPECT_EQ(s.GetSize(), 901u);
}

TEST(ScreenSetters, MoleculeCountsOfEachSetter) {
  auto mol = Smiles("O=C1CCCCC1C#N.[Na+].c1ccccc1Cl.[*]");
  KxBitVector small(7);  // bit 0 set: wild-card atoms count; sodium (11) lies beyond
  small.SetBit(0);
  small.SetBit(6);
  struct Case { const char* what; std::unique_ptr<KxScreenSetterBase> setter; uint32_t count; };
  // O=C, the six ring bonds, the C-C and the C#N of the first fragment, plus the C-Cl, make 10
  // aliphatic bonds. The four of them outside rings are the chain bonds, and the sodium cation is
  // the only charged atom.
  Case cases[] = {
      {"aliphatic bonds, any", std::make_unique<KxScreenAliphaticBondSetter>(0, 0, 0, KxScreenThresholdBits{}), 10},
      {"aliphatic C=O", std::make_unique<KxScreenAliphaticBondSetter>(2, 6, 8, KxScreenThresholdBits{}), 1},
      {"chain bonds", std::make_unique<KxScreenChainBondSetter>(0, 0, 0, KxScreenThresholdBits{}), 4},
      {"triple", std::make_unique<KxScreenTripleBondSetter>(KxScreenThresholdBits{}), 1},
      {"any charge", std::make_unique<KxScreenAnyChargeSetter>(KxScreenThresholdBits{}), 1},
      {"+1 any element", std::make_unique<KxScreenChargeSetter>(1, 0, KxScreenThresholdBits{}), 1},
      {"aromatic C", std::make_unique<KxScreenAromaticElementSetter>(6, KxScreenThresholdBits{}), 6},
      {"aliphatic C", std::make_unique<KxScreenAliphaticElementSetter>(6, KxScreenThresholdBits{}), 7},
      {"ring C", std::make_unique<KxScreenRingElementSetter>(6, KxScreenThresholdBits{}), 12},
      {"set {0, 6} of 7 bits", std::make_unique<KxScreenElementSetSetter>(small, KxScreenThresholdBits{}), 14},
      {"halides", std::make_unique<KxScreenHalideSetter>(KxScreenThresholdBits{}), 1},
      {"C with a triple bond", std::make_unique<KxScreenBondOrderElementSetter>(6, 3, 1, KxScreenThresholdBits{}), 1},
      {"exo O=", std::make_unique<KxScreenExoElementSetSetter>(ElementSet({8}), 2, KxScreenThresholdBits{}), 1},
      {"exo C- (the nitrile carbon)",
       std::make_unique<KxScreenExoElementSetSetter>(ElementSet({6}), 1, KxScreenThresholdBits{}), 1},
  };
  // There are six aromatic carbons, and seven aliphatic ones: the ketone ring and the nitrile
  // carbon. Both rings give twelve ring carbons, and the set {0, 6} takes thirteen carbons plus
  // the wild-card atom for 14. The single exo C- is the nitrile carbon on a ring carbon with two
  // ring bonds.
  for (Case& c : cases) EXPECT_EQ(c.setter->CountInMolecule(*mol), c.count) << c.what;
}

}  // namespace
