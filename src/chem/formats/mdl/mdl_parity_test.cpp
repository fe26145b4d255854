/*
 * Google Test cases build small molecules from SMILES with the kxtest helpers. They check stored
 * parities, the chiral flag and the recompute decision. They also cover the round trip between
 * atom stereo and parity, and a new group for ungrouped stereocentres.
 */
#include "chem/formats/mdl/mdl_parity.h"

#include <gtest/gtest.h>

#include <set>

#include "chem/perception/mol_builder_test_util.h"
#include "test_support.h"

namespace {

using KxChem::KxAtomBase;
using KxChem::KxAtomStereoTag;
using KxChem::KxMolBase;
using KxChem::KxStereo::Left;
using KxChem::KxStereo::Right;
namespace Group = KxChem::KxMDLStereoGroupType;
using kxtest::AtomsOf;
using kxtest::BondsOf;
using kxtest::BuildMol;
using kxtest::NbrsOf;
using kxtest::PlaceAtom;

// Reads the stored parity of a non-null atom, 0 when it has none.
unsigned Parity(const KxAtomBase* atom) { return KxChem::KxGetMDLAtomParity(*atom); }

TEST(MDLParity, ChiralFlagFromTheItemOrTheStereoGroups) {
  struct Case {
    std::vector<uint32_t> groups;
    bool flag;
  };
  // With no item, no groups or a single "and" group give false, and every other non-empty list
  // gives true.
  for (const Case& t : {Case{{}, false}, Case{{Group::And}, false}, Case{{Group::Abs}, true},
                        Case{{Group::Or, Group::And}, true}, Case{{Group::And, Group::And}, true}}) {
    auto mol = BuildMol("CC(F)Cl");
    // Each group holds atom 1, the CH centre of CC(F)Cl, so several groups may share it here.
    for (uint32_t type : t.groups) ASSERT_NE(mol->NewGroup(type, {AtomsOf(*mol)[1]}), nullptr);
    EXPECT_EQ(KxChem::KxHasMDLParity(*mol), t.flag) << t.groups.size();
    // Reading the flag never creates the item.
    EXPECT_FALSE(KxChem::KxMDLParityFlag(*mol));
  }
  // The item decides, whatever the groups; its presence is the flag.
  auto mol = BuildMol("CC(F)Cl");
  mol->NewGroup(Group::Abs, {AtomsOf(*mol)[1]});
  // A false item outweighs the "abs" group.
  KxChem::KxSetMDLParityFlag(*mol, false);
  EXPECT_TRUE(KxChem::KxMDLParityFlag(*mol));
  EXPECT_FALSE(KxChem::KxHasMDLParity(*mol));
  KxChem::KxClearMDLParity(*mol);
  EXPECT_FALSE(KxChem::KxMDLParityFlag(*mol));
}

TEST(MDLParity, AtomParityAlsoFlagsTheMolecule) {
  auto mol = BuildMol("CC(F)Cl");
  EXPECT_FALSE(KxChem::KxSetMDLAtomParity(nullptr, 1));
  EXPECT_TRUE(KxChem::KxSetMDLAtomParity(AtomsOf(*mol)[1], 2));
  EXPECT_EQ(Parity(AtomsOf(*mol)[1]), 2u);
  // Setting an atom parity also stored true on the molecule.
  EXPECT_TRUE(KxChem::KxHasMDLParity(*mol));
  KxChem::KxClearMDLParity(*mol);
  EXPECT_EQ(Parity(AtomsOf(*mol)[1]), 0u);
}

TEST(MDLParity, WhenTheWriterRecomputesParities) {
  auto mol = BuildMol("CC(F)Cl");
  auto a = AtomsOf(*mol);
  // In 2D, the last fallback of KxApplyMDLParity stays false until dimension 3 is set.
  mol->SetDimension(2);
  EXPECT_TRUE(KxChem::KxApplyMDLParity(*mol));  // no item
  KxChem::KxSetMDLParityFlag(*mol, true);
  EXPECT_FALSE(KxChem::KxApplyMDLParity(*mol));  // 2D, no marks, no parities
  // 55 is kMarkTag in the implementation, and 2 is its wedge value.
  BondsOf(*mol)[0]->SetData<unsigned>(55u, 2);   // a wedge
  EXPECT_TRUE(KxChem::KxApplyMDLParity(*mol));
  KxChem::KxSetMDLAtomParity(a[1], 1);  // stored parities survive even with marks
  EXPECT_FALSE(KxChem::KxApplyMDLParity(*mol));
  // Parity 0 no longer blocks recomputation; the item stays true.
  KxChem::KxSetMDLAtomParity(a[1], 0);
  BondsOf(*mol)[0]->DeleteData(55u);
  mol->SetDimension(3);
  EXPECT_TRUE(KxChem::KxApplyMDLParity(*mol));
}

TEST(MDLParity, PerceivedParitiesListHydrogensLast) {
  // The hydrogen comes first in the file, but counts as the last neighbour.
  auto mol = BuildMol("[H]C(F)(Cl)Br");
  auto a = AtomsOf(*mol);
  struct Case {
    std::vector<KxAtomBase*> order;
    unsigned stereo, parity;
  };
  for (const Case& t : {Case{{a[2], a[3], a[4], a[0]}, Right, 1}, Case{{a[2], a[3], a[4], a[0]}, Left, 2},
                        Case{{a[0], a[2], a[3], a[4]}, Right, 2}}) {
    ASSERT_TRUE(a[1]->SetStereo(t.order, KxAtomStereoTag, t.stereo));
    // Clearing removes the item too, so each case starts with no flag.
    KxChem::KxClearMDLParity(*mol);
    KxChem::KxPerceiveMDLParity(*mol);
    EXPECT_EQ(Parity(a[1]), t.parity);
    EXPECT_EQ(Parity(a[2]), 0u);
    EXPECT_TRUE(KxChem::KxHasMDLParity(*mol));

    // And back: the parity gives the same stereo.
    ASSERT_TRUE(a[1]->SetStereo({}, KxAtomStereoTag, 0));
    KxChem::KxMDLParityToStereo(*mol);
    EXPECT_EQ(a[1]->GetStereo(t.order, KxAtomStereoTag), t.stereo);
    EXPECT_TRUE(mol->HasPerceived(KxChem::KxPerceived::AtomStereo));
  }
}

TEST(MDLParity, ChiralAtomWithoutStereoGetsParityThree) {
  auto mol = BuildMol("CC(F)Cl");
  // The false item survives perception, since parity 3 is nonzero and an existing item is left
  // alone.
  KxChem::KxSetMDLParityFlag(*mol, false);
  KxChem::KxPerceiveMDLParity(*mol);
  EXPECT_EQ(Parity(AtomsOf(*mol)[1]), 3u);
  EXPECT_FALSE(KxChem::KxHasMDLParity(*mol));  // an existing item is kept

  auto achiral = BuildMol("CCO");
  // With every parity 0, the item is written as false: it is present, yet the chiral flag is
  // false.
  KxChem::KxPerceiveMDLParity(*achiral);
  EXPECT_TRUE(KxChem::KxMDLParityFlag(*achiral));
  EXPECT_FALSE(KxChem::KxHasMDLParity(*achiral));
}

TEST(MDLParity, UngroupedCentresGetAGroup) {
  auto mol = BuildMol("FC(Cl)(Br)C(F)(Cl)Br");
  auto a = AtomsOf(*mol);
  for (KxAtomBase* centre : {a[1], a[4]}) {
    ASSERT_TRUE(centre->SetStereo(NbrsOf(*centre), KxAtomStereoTag, Right));
  }
  // Only a[1] is grouped, as "or", which leaves a[4] ungrouped.
  ASSERT_NE(mol->NewGroup(Group::Or, {a[1]}), nullptr);
  std::set<const KxAtomBase*> grouped;
  std::vector<KxAtomBase*> ungrouped;
  EXPECT_TRUE(KxChem::KxGetStereoCollectionBasis(*mol, grouped, ungrouped, false));
  EXPECT_EQ(grouped, (std::set<const KxAtomBase*>{a[1]}));
  EXPECT_EQ(ungrouped, (std::vector<KxAtomBase*>{a[4]}));
  // Parity only: no stored parities, nothing ungrouped.
  EXPECT_TRUE(KxChem::KxGetStereoCollectionBasis(*mol, grouped, ungrouped, true));
  EXPECT_TRUE(ungrouped.empty());

  // An "or" group makes the flag true, so the new group is "abs".
  EXPECT_TRUE(KxChem::KxAddMissingMDLStereoGroup(*mol, false));
  std::vector<uint32_t> types;
  const std::unique_ptr<KxChem::KxIterBase<KxChem::KxGroupBase>> groups(mol->GetGroups());
  for (; groups->IsValid(); groups->Next()) types.push_back(groups->Current().GetGroupType());
  // The new group comes after the existing "or" group.
  EXPECT_EQ(types, (std::vector<uint32_t>{Group::Or, Group::Abs}));
  EXPECT_FALSE(KxChem::KxAddMissingMDLStereoGroup(*mol, false));  // nothing left

  // An atom in two groups is reported and counted once.
  ASSERT_NE(mol->NewGroup(Group::And, {a[4]}), nullptr);
  kxtest::StderrCapture err;
  mol->SetTitle("twice");
  KxChem::KxGetStereoCollectionBasis(*mol, grouped, ungrouped, false);
  // a[1] and a[4] are each counted once.
  EXPECT_EQ(grouped.size(), 2u);
  EXPECT_EQ(err.Lines(), std::vector<std::string>{"Warning: Overlapping stereo collection basis found: twice"});
}

}  // namespace
