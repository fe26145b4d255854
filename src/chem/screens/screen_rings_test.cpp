// Ring enumeration for the screens, the aromatic-ring rules per screen
// type, bridged systems, ring-system labels and the ring counters.
#include "chem/screens/screen_rings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/perception/rings.h"
#include "chem/screens/screen.h"
#include "chem/screens/screen_prepare.h"
#include "chem/screens/screens_test_util.h"

namespace {

using namespace KxChem;
using kxtest_screens::Smarts;
using kxtest_screens::Smiles;

// Gathers every ring the iterator yields into a vector so the tests can compare counts and walk
// orders. The iterator is owned here and freed by the unique_ptr.
std::vector<KxAtomBondSet> Rings(const KxMolBase& mol, unsigned size) {
  std::vector<KxAtomBondSet> out;
  std::unique_ptr<KxIterBase<KxAtomBondSet>> it(KxScreenRingsOfSize(mol, size));
  for (; it->IsValid(); it->Next()) out.push_back(it->Current());
  return out;
}

// Counts the rings of `size` that pass the aromatic rule of screen type `type`, without keeping
// them.
uint32_t Aromatic(const KxMolBase& mol, unsigned size, unsigned type) {
  std::unique_ptr<KxIterBase<KxAtomBondSet>> it(KxScreenAromaticRingsOfSize(mol, size, type));
  uint32_t n = 0;
  for (; it->IsValid(); it->Next()) ++n;
  return n;
}

// Fills `parts` with each atom's ring-system number (0 for a chain atom) and returns the number of
// systems through `count`. These are the inputs KxScreenHasRingOfSizes expects.
std::vector<unsigned> Systems(const KxMolBase& mol, unsigned& count) {
  std::vector<unsigned> parts(mol.GetMaxAtomIdx());
  count = KxDetermineRingSystems(mol, parts.data());
  return parts;
}

TEST(ScreenRings, DistinctCyclesIncludingEnvelopes) {
  struct Case {
    const char* smiles;
    unsigned size;
    size_t rings;
  } cases[] = {{"c1ccccc1", 6, 1},        {"c1ccccc1", 5, 0},       {"c1ccc2ccccc2c1", 6, 2},
               {"c1ccc2ccccc2c1", 10, 1}, {"C1CC2CCC1C2", 5, 2},     {"C1CC2CCC1C2", 6, 1},
               {"CCCC", 3, 0},            {"c1ccccc1", 2, 0},        {"c1ccccc1", 31, 0}};
  // Rings of one size include envelopes: naphthalene has two 6-rings and one 10-ring around both.
  // Norbornane has two 5-rings and one 6-ring. Sizes 2 and 31 lie outside 3 to 30 and give an
  // empty list.
  for (const Case& c : cases) EXPECT_EQ(Rings(*Smiles(c.smiles), c.size).size(), c.rings) << c.smiles << " " << c.size;
}

TEST(ScreenRings, RingSetWalksAroundWithClosingBondLast) {
  auto mol = Smiles("c1ccc2ccccc2c1");
  for (const KxAtomBondSet& r : Rings(*mol, 10)) {
    ASSERT_EQ(r.NumAtoms(), 10u);
    ASSERT_EQ(r.NumBonds(), 10u);
    for (size_t i = 0; i < 10; ++i) {
      EXPECT_NE(r.Bonds()[i], nullptr) << i;
      // Bond i joins atom i to atom i+1, so for i = 9 the index wraps to atom 0. That checks the
      // closing bond comes last.
      EXPECT_EQ(r.Bonds()[i], r.Atoms()[i]->GetBond(r.Atoms()[(i + 1) % 10])) << i;
    }
  }
}

TEST(ScreenRings, HasRingOfSizesCheapRefusals) {
  unsigned count = 0;
  auto chain = Smiles("CCCCCCCCCCCC");
  // The chain has no ring atoms, so even with a part count of 1 no size can be found.
  EXPECT_FALSE(KxScreenHasRingOfSizes(*chain, 1, Systems(*chain, count), {10, 11, 12}));
  // Two separate eight-membered rings: 16 ring atoms but no system of 10.
  auto twoRings = Smiles("C1CCCCCCC1CC1CCCCCCC1");
  auto parts = Systems(*twoRings, count);
  EXPECT_EQ(count, 2u);
  // Both systems hold 8 atoms, below the smallest size asked, so the answer is no without a search
  // even though 16 ring atoms exist.
  EXPECT_FALSE(KxScreenHasRingOfSizes(*twoRings, count, parts, {10, 11, 12}));
  EXPECT_TRUE(KxScreenHasRingOfSizes(*twoRings, count, parts, {7, 8}));
  // With zero systems or no sizes there is nothing to find, whatever `parts` holds.
  EXPECT_FALSE(KxScreenHasRingOfSizes(*twoRings, 0, parts, {8}));
  EXPECT_FALSE(KxScreenHasRingOfSizes(*twoRings, count, parts, {}));
  auto naph = Smiles("c1ccc2ccccc2c1");
  parts = Systems(*naph, count);
  // One system of 10 atoms holds the 10-membered envelope.
  EXPECT_TRUE(KxScreenHasRingOfSizes(*naph, count, parts, {10, 11, 12}));
}

TEST(ScreenRings, AromaticRingsPerScreenType) {
  auto kekule = Smiles("C1=CC=CC=C1");
  // With no aromatic flags only the MDL rule of alternating bonds keeps it.
  std::unique_ptr<KxIterBase<KxAtomBase>> it(kekule->GetAtoms());
  for (; it->IsValid(); it->Next()) it->Current().SetAromatic(false);
  std::unique_ptr<KxIterBase<KxBondBase>> bt(kekule->GetBonds());
  for (; bt->IsValid(); bt->Next()) bt->Current().SetAromatic(false);
  // The ring's aromatic flags are all cleared. Only one of the three types accepts it, on its
  // alternating bond orders; the other two rely on aromatic flags.
  EXPECT_EQ(Aromatic(*kekule, 6, KxMDLScreenTypeId), 1u);
  EXPECT_EQ(Aromatic(*kekule, 6, KxMoleculeScreenTypeId), 0u);
  EXPECT_EQ(Aromatic(*kekule, 6, KxSMARTSScreenTypeId), 0u);
  auto cyclohexane = Smiles("C1CCCCC1");
  // Screen types are numbered 1 to 3 here. A saturated ring is aromatic under none, and a flagged
  // benzene is aromatic under all.
  for (unsigned t = 1; t <= 3; ++t) EXPECT_EQ(Aromatic(*cyclohexane, 6, t), 0u) << t;
  auto benzene = Smiles("c1ccccc1");
  for (unsigned t = 1; t <= 3; ++t) EXPECT_EQ(Aromatic(*benzene, 6, t), 1u) << t;
  auto pyrrole = Smiles("c1cc[nH]c1");
  // Pyrrole holds exactly one nitrogen, so the exact count matches k = 1 but not k = 2.
  EXPECT_EQ(KxScreenCountAromaticRingsExactElement(*pyrrole, 5, 7, 1, 2), 1u);
  EXPECT_EQ(KxScreenCountAromaticRingsExactElement(*pyrrole, 5, 7, 2, 2), 0u);
  EXPECT_EQ(KxScreenCountAromaticRingsWithElement(*pyrrole, 5, 7, 1, 2), 1u);
}

// A six-membered ring under the MDL type with some atoms not aromatic is
// kept on one aromatic bond and three aromatic-or-single bonds.
TEST(ScreenRings, MdlPartlyAromaticSixRing) {
  auto mol = Smiles("C1=CC=CC=C1");
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol->GetAtoms());
  for (; it->IsValid(); it->Next()) it->Current().SetAromatic(false);
  // The bonds are taken in ring-walk order, so bonds[i] and bonds[i+1] are adjacent in the ring.
  std::vector<KxBondBase*> bonds = Rings(*mol, 6).front().Bonds();
  for (KxBondBase* b : bonds) b->SetAromatic(false);
  // Orders 2,2,1,1,1,1 around the ring (not alternating), one aromatic bond.
  bonds[0]->SetOrder(2);
  bonds[1]->SetOrder(2);
  for (size_t i = 2; i < 6; ++i) bonds[i]->SetOrder(1);
  bonds[0]->SetAromatic(true);
  // Bond 0 is aromatic and bonds 2 to 5 are single: one aromatic bond plus four aromatic-or-single
  // bonds, which is enough to keep the ring.
  EXPECT_EQ(Aromatic(*mol, 6, KxMDLScreenTypeId), 1u);
  // Only two bonds aromatic or single.
  for (size_t i = 1; i < 6; ++i) bonds[i]->SetOrder(2);
  bonds[2]->SetOrder(1);
  // Now bond 0 is aromatic, bond 2 is single and the other four are double. That gives two
  // aromatic-or-single bonds, so the ring is dropped.
  EXPECT_EQ(Aromatic(*mol, 6, KxMDLScreenTypeId), 0u);
}

TEST(ScreenRings, HighDegreeAndBridgedSystems) {
  EXPECT_TRUE(KxScreenHasHighDegreeRingSystem(*Smiles("C1CC2CCC1C2")));       // norbornane
  EXPECT_TRUE(KxScreenHasHighDegreeRingSystem(*Smiles("C1CC2CCC1CC2")));      // bicyclo[2.2.2]octane
  // Each ring atom has at most four heavy neighbours and the ring is not bridged, so the answer is
  // no.
  EXPECT_TRUE(KxScreenHasHighDegreeRingSystem(*Smiles("C1CC(C)(C)C(C)(C)C1")) == false);
  EXPECT_TRUE(KxScreenHasHighDegreeRingSystem(*Smiles("C1CCC[Si]1(C)(C)(C)C")));  // five heavy neighbours
  // Fused rings share a bond but form no bridge, so decalin does not count.
  EXPECT_FALSE(KxScreenHasHighDegreeRingSystem(*Smiles("C1CCC2CCCCC2C1")));  // decalin
  EXPECT_FALSE(KxScreenHasHighDegreeRingSystem(*Smiles("c1ccccc1")));
}

TEST(ScreenRings, RingSystemLabels) {
  // The bond labels start with a sentinel so the test can see whether they were rewritten.
  std::vector<uint32_t> atoms, bonds{7, 7};
  EXPECT_EQ(KxScreenLabelRingSystemsOfSize(*Smiles("CCCC"), 6, atoms, bonds), 0u);
  EXPECT_EQ(atoms, std::vector<uint32_t>(4, 0));
  // No 6-ring was found, so the atom labels are resized to four zeros and the bond labels keep
  // their old values.
  EXPECT_EQ(bonds, (std::vector<uint32_t>{7, 7}));  // untouched
  EXPECT_EQ(KxScreenLabelRingSystemsOfSize(*Smiles("c1ccc2ccccc2c1"), 6, atoms, bonds), 1u);
  EXPECT_EQ(atoms, std::vector<uint32_t>(10, 1));
  // Naphthalene has 11 bonds, all in its fused 6-rings, and all carry system 1.
  EXPECT_EQ(bonds, std::vector<uint32_t>(11, 1));
  auto biphenyl = Smiles("c1ccccc1-c1ccccc1");
  EXPECT_EQ(KxScreenLabelRingSystemsOfSize(*biphenyl, 6, atoms, bonds), 2u);
  // Bond 6 is the single bond joining the two phenyl rings. It lies in no ring, so its label is 0.
  EXPECT_EQ(bonds[6], 0u);  // the bond between the rings
  // The spiro atom lies in both 5-rings, which joins them into one system.
  EXPECT_EQ(KxScreenLabelRingSystemsOfSize(*Smiles("C1CCC21CCCC2"), 5, atoms, bonds), 1u);  // spiro
}

TEST(ScreenRings, MoleculeCounters) {
  auto benzene = Smiles("c1ccccc1");
  EXPECT_EQ(KxScreenCountRingsOfSize(*benzene, 6), 1u);
  EXPECT_EQ(KxScreenCountCarbonRings(*benzene, 6), 1u);
  EXPECT_EQ(KxScreenCountSaturatedRings(*benzene, 6), 0u);
  EXPECT_EQ(KxScreenCountRingsWithHetero(*benzene, 6, 1), 0u);
  EXPECT_EQ(KxScreenCountSaturatedRings(*Smiles("C1CCCCC1"), 6), 1u);
  auto naph = Smiles("c1ccc2ccccc2c1");
  EXPECT_EQ(KxScreenCountRingsOfSize(*naph, 6), 2u);
  EXPECT_EQ(KxScreenCountRingsOfSize(*naph, 10), 1u);
  // Only the two fusion atoms carry three ring bonds.
  EXPECT_EQ(KxScreenCountRingAtoms3RingBonds(*naph), 2u);
  EXPECT_EQ(KxScreenCountRingAtoms4RingBonds(*naph), 0u);
  auto oxolane = Smiles("C1CCOC1");
  EXPECT_EQ(KxScreenCountSaturatedRingsWithElement(*oxolane, 5, 8, 1), 1u);
  EXPECT_EQ(KxScreenCountRingsWithElement(*Smiles("C1CNCN1"), 5, 7, 2), 1u);
  // The five-membered ring has four carbons, short of the five asked.
  EXPECT_EQ(KxScreenCountRingsWithCarbons(*oxolane, 5, 5), 0u);
  auto none = Smiles("CCO");
  // The sum is of unsigned counts, so it can only be zero if each term is zero.
  EXPECT_EQ(KxScreenCountRingsOfSize(*none, 3) + KxScreenCountAromaticRings(*none, 6, 1) +
                KxScreenCountExoBonds(*none, 8, 2, 0),
            0u);
}

TEST(ScreenRings, ExocyclicBonds) {
  auto ketone = Smiles("O=C1CCCCC1");
  EXPECT_EQ(KxScreenCountExoBonds(*ketone, 8, 2, 0), 1u);
  EXPECT_EQ(KxScreenCountExoBonds(*ketone, 8, 2, 6), 1u);
  // The ketone's ring is six-membered, so asking for 5-rings finds no exocyclic oxygen.
  EXPECT_EQ(KxScreenCountExoBonds(*ketone, 8, 2, 5), 0u);
  std::vector<bool> mask;
  // The mask marks the 6-ring atoms. The masked form then uses it in place of marking rings
  // itself.
  ASSERT_TRUE(KxScreenMarkRingAtomsOfSize(*ketone, 6, mask));
  EXPECT_EQ(KxScreenCountMaskedExoBonds(*ketone, 8, 2, 6, mask), 1u);
  auto q = Smarts("O=C1CCCCC1");
  EXPECT_EQ(KxScreenQueryCountExoBonds(*q, 8, 2, 6), 1u);
  // The any-bond `~` does not require a double bond, so the oxygen does not count.
  EXPECT_EQ(KxScreenQueryCountExoBonds(*Smarts("O~C1CCCCC1"), 8, 2, 6), 0u);  // order left open
}

TEST(ScreenRings, QueryCountersNeverExceedTheirMatches) {
  auto nr5 = Smarts("[#7;r5]");
  // A lone atom requiring nitrogen in a 5-ring implies one such ring. It implies none of size 6,
  // and not two nitrogens.
  EXPECT_EQ(KxScreenQueryCountRingsWithElement(*nr5, 5, 7, 1), 1u);
  EXPECT_EQ(KxScreenQueryCountRingsWithElement(*nr5, 6, 7, 1), 0u);
  EXPECT_EQ(KxScreenQueryCountRingsWithElement(*nr5, 5, 7, 2), 0u);
  EXPECT_EQ(KxScreenQueryCountRingsWithHetero(*Smarts("[O;r5]"), 5, 1), 1u);
  // Carbon is not a heteroatom, so a ring certain only to hold this carbon is not counted.
  EXPECT_EQ(KxScreenQueryCountRingsWithHetero(*Smarts("[#6;r5]"), 5, 1), 0u);
  auto choice = Smarts("[$(C1CCCCC1),$(CCC)]");
  // The alternatives give 1 and 0, and the minimum 0 is what every match reaches.
  EXPECT_EQ(KxScreenQueryCountRingsOfSize(*choice, 6), 0u);
  EXPECT_EQ(KxScreenQueryCountRingsOfSize(*Smarts("[$(C1CCCCC1),$(C1CCCCC1N)]"), 6), 1u);
  auto aromaticChoice = Smarts("[$(c1ccccc1),$(c1ccncc1)]");
  // Both alternatives are aromatic 6-rings, so the minimum is 1. Under the Molecule type the
  // alternatives are not weighed at all, so the count stays 0.
  EXPECT_EQ(KxScreenQueryCountAromaticRings(*aromaticChoice, 6, KxSMARTSScreenTypeId), 1u);
  EXPECT_EQ(KxScreenQueryCountAromaticRings(*aromaticChoice, 6, KxMoleculeScreenTypeId), 0u);
  auto q = Smarts("c1ccncc1");
  EXPECT_EQ(KxScreenQueryCountAromaticRingsExactElement(*q, 6, 7, 1, KxMoleculeScreenTypeId), 1u);
  EXPECT_EQ(KxScreenQueryCountAromaticRingsWithElement(*q, 6, 6, 5, KxSMARTSScreenTypeId), 1u);
  // "C" is aliphatic carbon, "[#6]" any carbon, "*" nothing at all.
  EXPECT_EQ(KxScreenQueryCountCarbonRings(*Smarts("C1CCCCC1"), 6), 1u);
  // `*` may be any atom, so the ring is not sure to be all carbon.
  EXPECT_EQ(KxScreenQueryCountCarbonRings(*Smarts("C1CC*CC1"), 6), 0u);
  // A SMARTS bond left unwritten allows aromatic as well as single, so saturation is not required.
  EXPECT_EQ(KxScreenQueryCountSaturatedRings(*Smarts("C1CCCCC1"), 6), 0u);  // default bond: single or aromatic
  EXPECT_EQ(KxScreenQueryCountSaturatedRings(*Smarts("C1-C-C-C-C-C-1"), 6), 1u);
  EXPECT_EQ(KxScreenQueryCountSaturatedRingsWithElement(*Smarts("C1-C-C-O-C-1"), 5, 8, 1), 1u);
  // Five atoms require carbon, so at least five carbons are sure even with `*` open.
  EXPECT_EQ(KxScreenQueryCountRingsWithCarbons(*Smarts("C1CC*CC1"), 6, 5), 1u);
}

}  // namespace

// The scope keeps what a screen asks again and again; its answers must be
// those of a fresh enumeration, and only for its own molecule.
TEST(ScreenMoleculeScope, KeptAnswersAreTheFreshOnes) {
  for (const char* smiles : {"c1ccc2ccccc2c1", "C1CC2CCC1C2", "C1CCCCCC1CC1CC1", "CCCC", "c1ccncc1C1CCOC1",
                             "C1CC1CCC1CCCC2CC12", "C12C3C4C1C5C2C3C45"}) {
    auto mol = Smiles(smiles);
    std::vector<size_t> fresh;
    std::vector<uint32_t> hetero;
    // The reference answers are taken before any scope exists, so they come from fresh searches.
    for (unsigned size = 3; size <= 12; ++size) {
      fresh.push_back(Rings(*mol, size).size());
      hetero.push_back(KxScreenCountRingsWithHetero(*mol, size, 1));
    }
    KxScreenMoleculeScope scope(*mol);
    ASSERT_EQ(KxScreenMoleculeScope::For(*mol), &scope);
    // The first pass fills the scope and the second must answer the same from what it kept.
    for (int pass = 0; pass < 2; ++pass) {
      for (unsigned size = 3; size <= 12; ++size) {
        // Odd sizes are asked whether they occur before they are listed.
        if (size % 2 == 1) {
          // For odd sizes nothing is listed yet on the first pass, so HasRing answers from the
          // cycle walk rather than from a kept list.
          EXPECT_EQ(scope.HasRing(size), fresh[size - 3] != 0) << smiles << " " << size;
        }
        EXPECT_EQ(Rings(*mol, size).size(), fresh[size - 3]) << smiles << " " << size;
        EXPECT_EQ(KxScreenCountRingsOfSize(*mol, size), fresh[size - 3]) << smiles << " " << size;
        EXPECT_EQ(KxScreenCountRingsWithHetero(*mol, size, 1), hetero[size - 3]) << smiles << " " << size;
        EXPECT_EQ(scope.HasRing(size), fresh[size - 3] != 0) << smiles << " " << size;
      }
    }
    // Size 31 has no search, so HasRing answers yes by rule.
    EXPECT_TRUE(scope.HasRing(31));  // no search for the size: not ruled out
    // Asked largest first, before any list: a walk for one size meets the
    // smaller ones, but not in pieces too small for the size asked.
    KxScreenMoleculeScope fromTheTop(*mol);
    // This scope is for the same molecule and is innermost, so it hides `scope`. Starting from
    // size 12, the walks for larger sizes record smaller cycles met on the way, and those recorded
    // answers are checked.
    for (unsigned size = 12; size >= 3; --size)
      EXPECT_EQ(fromTheTop.HasRing(size), fresh[size - 3] != 0) << smiles << " " << size << " from the top";
  }
}

// The scope lists rings with its own cycle walk: the same rings, each
// atom set once, as the same walk round (first atom, direction, closing
// bond last) and in the same order as the ring search lists them.
TEST(ScreenMoleculeScope, KeptRingListsAreThoseOfTheRingSearch) {
  // Each ring becomes one sequence: atom indices, then bond indices offset by 1000. Equality then
  // checks the same atoms, the same start and direction, and the same bond order.
  const auto walks = [](const std::vector<KxAtomBondSet>& rings) {
    std::vector<std::vector<uint32_t>> out;
    for (const KxAtomBondSet& r : rings) {
      std::vector<uint32_t>& w = out.emplace_back();
      for (const KxAtomBase* a : r.Atoms()) w.push_back(a->GetIdx());
      for (const KxBondBase* b : r.Bonds()) w.push_back(1000 + b->GetIdx());
    }
    return out;
  };
  for (const char* smiles : {"c1ccc2cc3ccccc3cc2c1", "C12C3C4C1C5C2C3C45", "C1CC2CCC1C2", "OC1C2CC3CC1CC(C2)C3",
                             "c1cc2ccc3cccc4ccc(c1)c2c34", "C1=CC2=CC=C1CCC1=CC=C(CC2)C=C1", "C1CC11CC1",
                             "N1CC2CCC1CC2", "c1ccc(cc1)C1CC1c1ccncc1"}) {
    auto mol = Smiles(smiles);
    for (unsigned size = 3; size <= 16; ++size) {
      // Taken with no scope alive, so this is the plain ring search.
      const auto searched = walks(KxScreenRingSetsOfSize(*mol, size));
      // A new scope for each size, so each listing is the scope's first for that size.
      KxScreenMoleculeScope scope(*mol);
      EXPECT_EQ(walks(KxScreenRingSetsOfSize(*mol, size)), searched) << smiles << " " << size;
    }
  }
}

TEST(ScreenMoleculeScope, ServesOnlyItsMoleculeAndNests) {
  auto outer = Smiles("c1ccccc1");
  auto inner = Smiles("C1CCCCC1C1CCCC1");
  // No scope exists yet, so no molecule has one.
  EXPECT_EQ(KxScreenMoleculeScope::For(*outer), nullptr);
  {
    KxScreenMoleculeScope a(*outer);
    {
      KxScreenMoleculeScope b(*inner);
      EXPECT_EQ(KxScreenMoleculeScope::For(*inner), &b);
      EXPECT_EQ(KxScreenMoleculeScope::For(*outer), nullptr);  // hidden by the inner scope
      // The outer scope is hidden, so this count comes from a fresh search, not from scope a.
      EXPECT_EQ(KxScreenCountRingsOfSize(*outer, 6), 1u);      // so enumerated afresh
      EXPECT_EQ(KxScreenCountRingsOfSize(*inner, 5), 1u);
    }
    // Once b is destroyed, a is again the innermost scope and serves its molecule.
    EXPECT_EQ(KxScreenMoleculeScope::For(*outer), &a);
    EXPECT_EQ(KxScreenMoleculeScope::For(*inner), nullptr);
  }
  EXPECT_EQ(KxScreenMoleculeScope::For(*outer), nullptr);
}

// In a scope the atoms of the rings of a size come from the kept ring list,
// not from a ring walk per atom; they must be the atoms the walks mark.
TEST(ScreenMoleculeScope, RingAtomMarksAreThoseOfTheWalks) {
  // Besides the 300 records, the listed molecules add bridged, spiro, cage and chain cases. Titles
  // carry the SMILES into failure messages.
  std::vector<std::unique_ptr<KxMolBase>> mols = kxtest_screens::ZincRecords(300);
  for (const char* smiles : {"c1ccc2cc3ccccc3cc2c1", "C12C3C4C1C5C2C3C45", "C1CC2CCC1C2", "OC1C2CC3CC1CC(C2)C3",
                             "c1cc2ccc3cccc4ccc(c1)c2c34", "C1=CC2=CC=C1CCC1=CC=C(CC2)C=C1", "C1CC11CC1",
                             "C1CC2CCC12", "C1CCC2(CC1)CCCC2", "c1ccc(cc1)C1CC1c1ccncc1", "CCCC", "C1CCCCCCC1"}) {
    auto mol = Smiles(smiles);
    mol->SetTitle(smiles);
    mols.push_back(std::move(mol));
  }
  size_t marked = 0, unmarked = 0;
  for (const auto& mol : mols) {
    // Each molecule is prepared before it is marked, in the same way for both runs compared.
    KxScreenPrepareMolecule(*mol);
    for (uint32_t size = 3; size <= 8; ++size) {
      std::vector<bool> walked, kept;
      // Marked with no scope alive, so by the per-atom ring walks.
      const bool any = KxScreenMarkRingAtomsOfSize(*mol, size, walked);
      KxScreenMoleculeScope scope(*mol);
      // Inside the scope the marks come from the kept ring list, and must equal the walked ones,
      // including the found-anything flag.
      EXPECT_EQ(KxScreenMarkRingAtomsOfSize(*mol, size, kept), any) << mol->GetTitle() << " " << size;
      EXPECT_EQ(kept, walked) << mol->GetTitle() << " " << size;
      (any ? marked : unmarked) += 1;
    }
  }
  // The bounds ensure the set exercised both molecules with rings of a size and molecules without.
  EXPECT_GT(marked, 400u);
  EXPECT_GT(unmarked, 1000u);
}

// In a scope, ring systems that cannot hold a bridged bicycle skip the
// bicycle searches; the answer must stay that of the searches.
TEST(ScreenMoleculeScope, BridgedSystemsAsTheSearchesFindThem) {
  std::vector<std::unique_ptr<KxMolBase>> mols = kxtest_screens::ZincRecords(300);
  for (const char* smiles :
       {"C1CC2CCC1C2", "C1CC2CCC1CC2", "C1CC2CC1C2", "C1CC2CC(C1)C2", "C1CC2CCC(C1)C2", "C1CCC2CCC(C1)CC2",
        "C12CC3CC(CC(C3)C1)C2", "C1CC2CCC12", "c1ccc2ccccc2c1", "C1CCC2(CC1)CCCC2", "c1ccc2cc3ccccc3cc2c1",
        "C1CC2CC1O2", "O=C1CC2CCC1N2C", "CN1C2CCC1CC(O)C2", "C1CC2C=CC1C2", "c1ccc(cc1)C1CC1c1ccncc1",
        "C1CC1C1CCC2CCCCC2C1", "C12C3C4C1C5C2C3C45", "CC(C)(C)C1CCCCC1"}) {
    auto mol = Smiles(smiles);
    mol->SetTitle(smiles);
    mols.push_back(std::move(mol));
  }
  size_t bridged = 0;
  for (const auto& mol : mols) {
    KxScreenPrepareMolecule(*mol);
    // Searched with no scope alive, so every bicycle search runs.
    const bool searched = KxScreenHasHighDegreeRingSystem(*mol);
    KxScreenMoleculeScope scope(*mol);
    EXPECT_EQ(KxScreenHasHighDegreeRingSystem(*mol), searched) << mol->GetTitle();
    bridged += searched ? 1 : 0;
  }
  // Enough bridged or high-degree positives must occur that the skip in the scope was tested
  // against real hits.
  EXPECT_GT(bridged, 8u);
}
