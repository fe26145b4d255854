/*
 * Tests the PDB, CIF and anisotropic-factor helpers, each on a fresh molecule. They check that PDB
 * records keep insertion order when keys repeat, and that the CIF block grows on append and is
 * replaced on set. Copies must replace the destination's data rather than merge into it, and must
 * refuse a copy onto the same object. Factors must round-trip signed through unsigned storage with
 * rounding and clamping, an item of the wrong type or size must warn or read zeros, and all three
 * kinds of data must survive molecule copies independently of the original.
 */
#include "chem/formats/cif/pdb_cif_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chem/molecule/graph_mol.h"
#include "test_support.h"

namespace KxChem {
namespace {

std::vector<std::pair<std::string, std::string>> PDBRecords(const KxBase& object) {
  // The list iterator is newly allocated and owned by the caller, so unique_ptr deletes it.
  std::unique_ptr<KxIterBase<KxSDDataPair>> it(KxGetPDBDataList(object));
  std::vector<std::pair<std::string, std::string>> out;
  // Collects (key name, text) pairs so that a whole record list can be compared in one EXPECT_EQ.
  for (; it->IsValid(); it->Next()) out.emplace_back(it->Current().tag, it->Current().value);
  return out;
}

TEST(PDBData, RepeatedKeysKeepTheirOrder) {
  KxGraphMolecule mol;
  EXPECT_FALSE(KxHasPDBData(mol));
  EXPECT_TRUE(KxAddPDBData(mol, "TITLE ", "    CRAMBIN"));
  EXPECT_TRUE(KxAddPDBData(mol, "HEADER", "PLANT PROTEIN"));
  // A second "TITLE " after a HEADER must come third, not be merged with the first.
  EXPECT_TRUE(KxAddPDBData(mol, "TITLE ", "   2 SECOND LINE"));
  EXPECT_TRUE(KxHasPDBData(mol));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"TITLE ", "    CRAMBIN"}, {"HEADER", "PLANT PROTEIN"}, {"TITLE ", "   2 SECOND LINE"}};
  EXPECT_EQ(PDBRecords(mol), expected);
  EXPECT_TRUE(KxClearPDBData(mol));
  EXPECT_FALSE(KxHasPDBData(mol));
  // The second clear has nothing to delete and so returns false.
  EXPECT_FALSE(KxClearPDBData(mol));
}

TEST(CIFBlock, SetAppendAndClear) {
  KxGraphMolecule mol;
  EXPECT_EQ(KxGetCIFBlock(mol), "");
  EXPECT_FALSE(KxHasCIFBlock(mol));
  EXPECT_TRUE(KxAppendCIFBlock(mol, "data_1ABC\n"));  // no block yet: stored as the block
  EXPECT_EQ(KxGetCIFBlock(mol), "data_1ABC\n");
  // With a block present, the new text is joined after it.
  EXPECT_TRUE(KxAppendCIFBlock(mol, "_entry.id 1ABC\n"));
  EXPECT_EQ(KxGetCIFBlock(mol), "data_1ABC\n_entry.id 1ABC\n");
  EXPECT_TRUE(KxSetCIFBlock(mol, "data_X\n"));
  EXPECT_EQ(KxGetCIFBlock(mol), "data_X\n");
  std::unique_ptr<KxIterBase<KxBaseData>> items(KxGetCIFBlockPairs(mol));
  int n = 0;
  for (; items->IsValid(); items->Next()) ++n;
  // Set replaces the text in the single pair instead of adding a second pair.
  EXPECT_EQ(n, 1);
  EXPECT_TRUE(KxClearCIFBlock(mol));
  EXPECT_FALSE(KxHasCIFBlock(mol));
  EXPECT_EQ(KxGetCIFBlock(mol), "");
}

// A copy onto a molecule that already has data replaces it; appending to the
// destination's holder would leave its old block as the one read.
TEST(PDBAndCIFData, CopiesReplaceTheDestinationsData) {
  KxGraphMolecule source, dest;
  KxSetCIFBlock(source, "data_NEW\n");
  KxAddPDBData(source, "HEADER", "new");
  KxSetCIFBlock(dest, "data_OLD\n");
  // Two destination records against one source record: a merge would leave three.
  KxAddPDBData(dest, "HEADER", "old");
  KxAddPDBData(dest, "REMARK", "old remark");

  EXPECT_TRUE(KxCopyCIFBlock(dest, source));
  EXPECT_EQ(KxGetCIFBlock(dest), "data_NEW\n");
  EXPECT_TRUE(KxCopyPDBData(dest, source));
  const std::vector<std::pair<std::string, std::string>> expected = {{"HEADER", "new"}};
  EXPECT_EQ(PDBRecords(dest), expected);

  // Onto itself: refused, nothing changes.
  EXPECT_FALSE(KxCopyCIFBlock(dest, dest));
  EXPECT_FALSE(KxCopyPDBData(dest, dest));
  EXPECT_EQ(KxGetCIFBlock(dest), "data_NEW\n");
  EXPECT_EQ(PDBRecords(dest), expected);

  // A source without a block leaves the destination without one.
  KxGraphMolecule empty;
  // Copying from a molecule with no block still returns true, having deleted the destination's
  // block first.
  EXPECT_TRUE(KxCopyCIFBlock(dest, empty));
  EXPECT_FALSE(KxHasCIFBlock(dest));
}

TEST(Anisou, SignedValuesRoundTripAndReplace) {
  KxGraphMolecule mol;
  KxAtomBase* atom = mol.NewAtom(6);
  int u[6];
  EXPECT_FALSE(KxGetAnisouArray(u, *atom));
  EXPECT_EQ(std::vector<int>(u, u + 6), std::vector<int>(6, 0));
  EXPECT_FALSE(KxHasAnisou()(*atom));

  EXPECT_TRUE(KxSetAnisou(*atom, 1, 2, 3, static_cast<uint32_t>(-12), 5, 6));
  // The second set replaces the first, and -2147483647 checks an extreme negative value through
  // the uint32 round trip.
  EXPECT_TRUE(KxSetAnisou(*atom, 10, 20, 30, static_cast<uint32_t>(-12), 50, static_cast<uint32_t>(-2147483647)));
  int u11, u22, u33, u12, u13, u23;
  ASSERT_TRUE(KxGetAnisou(*atom, u11, u22, u33, u12, u13, u23));
  EXPECT_EQ(std::vector<int>({u11, u22, u33, u12, u13, u23}), std::vector<int>({10, 20, 30, -12, 50, -2147483647}));
  EXPECT_TRUE(KxHasAnisou()(*atom));
  std::unique_ptr<KxUnaryPredicate<KxAtomBase>> copy(KxHasAnisou().CreateCopy());
  EXPECT_TRUE((*copy)(*atom));
}

TEST(Anisou, StoredFormIsTenThousandTimesTheFactor) {
  struct Case {
    double factor;
    int stored;
  };
  // 0.00005 and -0.00005 check rounding away from zero at the half; 1e9 and -1e9 check clamping to
  // the int32 limits; NaN gives 0.
  const Case cases[] = {{0.1234, 1234}, {-0.0012, -12}, {0.00005, 1}, {-0.00005, -1}, {0.0, 0},
                        {1e9, 2147483647}, {-1e9, -2147483647 - 1}, {std::nan(""), 0}};
  for (const Case& c : cases) EXPECT_EQ(static_cast<int>(KxAnisouToStored(c.factor)), c.stored) << c.factor;
  EXPECT_DOUBLE_EQ(KxAnisouFromStored(-12), -0.0012);
}

TEST(Anisou, ItemOfAnotherTypeWarnsAndReadsZeros) {
  KxGraphMolecule mol;
  KxAtomBase* atom = mol.NewAtom(8);
  // A string under item 67 makes both the read and the set meet a type mismatch.
  atom->SetData<std::string>(KxAnisouDataTag, "not factors");
  EXPECT_TRUE(KxHasAnisou()(*atom));
  kxtest::StderrCapture err;
  int u[6] = {7, 7, 7, 7, 7, 7};
  EXPECT_FALSE(KxGetAnisouArray(u, *atom));
  EXPECT_EQ(std::vector<int>(u, u + 6), std::vector<int>(6, 0));
  EXPECT_FALSE(KxSetAnisou(*atom, 1, 2, 3, 4, 5, 6));
  // One warning comes from the failed read and one from the refused set.
  EXPECT_EQ(err.CountStartingWith("Warning: data type mismatch found when using generic data"), 2);

  // A short array never reads past its end.
  KxAtomBase* other = mol.NewAtom(8);
  const unsigned int three[3] = {1, 2, 3};
  // With only three values stored, the read must refuse rather than read six.
  KxSystem::KxSetUIntArrayData(*other, KxAnisouDataTag, three, 3);
  EXPECT_FALSE(KxGetAnisouArray(u, *other));
}

TEST(PDBAndCIFData, SurviveMoleculeCopies) {
  KxGraphMolecule mol;
  KxAtomBase* atom = mol.NewAtom(26);
  KxSetAnisou(*atom, 100, 200, 300, static_cast<uint32_t>(-4), 0, 1);
  KxAddPDBData(mol, "TITLE ", " T");
  KxSetCIFBlock(mol, "data_T\n_entry.id T\n");

  // Checks both a clone and an assignment by CopyFrom.
  std::unique_ptr<KxMolBase> clone(mol.CreateMolCopy());
  KxGraphMolecule assigned;
  assigned.CopyFrom(mol);
  for (const KxMolBase* copy : {static_cast<const KxMolBase*>(clone.get()), static_cast<const KxMolBase*>(&assigned)}) {
    EXPECT_EQ(KxGetCIFBlock(*copy), "data_T\n_entry.id T\n");
    EXPECT_EQ(PDBRecords(*copy), (std::vector<std::pair<std::string, std::string>>{{"TITLE ", " T"}}));
    std::unique_ptr<KxIterBase<KxAtomBase>> atoms(copy->GetAtoms());
    ASSERT_TRUE(atoms->IsValid());
    int u[6];
    ASSERT_TRUE(KxGetAnisouArray(u, atoms->Current()));
    // The negative factor checks that the signed value survives the atom copy.
    EXPECT_EQ(u[3], -4);
  }
  // The copies are independent of the original.
  KxSetCIFBlock(mol, "data_CHANGED\n");
  // The clone keeps the old block, so it does not share the original's data.
  EXPECT_EQ(KxGetCIFBlock(*clone), "data_T\n_entry.id T\n");
}

}  // namespace
}  // namespace KxChem
