// Query checks and the molecule preparation of the screen creators.
#include "chem/screens/screen_prepare.h"

#include <gtest/gtest.h>

#include <memory>

#include "chem/formats/mdl/mdl_parity.h"
#include "chem/perception/aromaticity.h"
#include "chem/query/expr_analysis.h"
#include "chem/screens/screens_test_util.h"
#include "chem/smiles/smiles_writer.h"

namespace {

using namespace KxChem;
using kxtest_screens::Smarts;
using kxtest_screens::Smiles;

// Even with a broad allowed set, the empty query fails both the atom check and the all-expressions
// check. A one-atom query has no bonds and uses no bond types, so it passes the bond check with an
// empty set.
TEST(ScreenQueryChecks, EmptyQueriesAndMissingExpressions) {
  auto empty = Smarts("");
  const std::set<uint32_t> all{1, 2, 3, 4, 5, 6, 23, 24};
  EXPECT_FALSE(KxQueryAtomExprTypesAllowed(*empty, all));
  EXPECT_FALSE(KxQueryHasAllExprs(*empty));
  EXPECT_TRUE(KxQueryBondExprTypesAllowed(*Smarts("[#6]"), {}));
  EXPECT_TRUE(KxQueryHasAllExprs(*Smarts("[#6]-[#7]")));

  KxQMolHolder bare;  // atoms and bonds without expressions
  KxMakeQMolFromMol(bare, *Smiles("CC"), 1);
  EXPECT_FALSE(KxQueryHasAllExprs(*bare));
  // No atom types are found, so the atom check fails. The bond check fails because there is a bond
  // but no bond expression type.
  EXPECT_FALSE(KxQueryAtomExprTypesAllowed(*bare, all));
  EXPECT_FALSE(KxQueryBondExprTypesAllowed(*bare, all));
}

TEST(ScreenQueryChecks, RecursivePatternsAreCheckedInside) {
  auto q = Smarts("[$([#6]-[#7])]");
  KxExprTypeSet used;
  KxCollectQueryAtomExprTypes(*q, used);
  // The collector enters the recursive pattern, so the set holds Recurs together with the types of
  // [#6] and [#7] inside it.
  ASSERT_TRUE(used.count(KxExprType::Recurs));
  const std::set<uint32_t> everything(used.begin(), used.end());
  EXPECT_TRUE(KxQueryAtomExprTypesAllowed(*q, everything));
  // Allowing only Recurs fails, because the element types inside the recursive pattern are not
  // allowed.
  EXPECT_FALSE(KxQueryAtomExprTypesAllowed(*q, {KxExprType::Recurs}));
}

TEST(ScreenPreparation, HydrogensBecomeImplicitCounts) {
  struct Case { const char* smiles; unsigned atoms; unsigned carbonH; };
  // An explicit, an implicit or a deuterium hydrogen each ends as one carbon carrying four
  // implicit hydrogens, so the isotope is lost. "CO" leaves two atoms, with three hydrogens on the
  // carbon.
  const Case cases[] = {
      {"[H]C([H])([H])[H]", 1, 4}, {"C", 1, 4}, {"[2H]C([2H])([2H])[2H]", 1, 4}, {"[H][H]", 0, 0}, {"CO", 2, 3},
  };
  for (const Case& c : cases) {
    auto mol = Smiles(c.smiles);
    KxScreenMakeHydrogensImplicit(*mol);
    EXPECT_EQ(mol->NumAtoms(), c.atoms) << c.smiles;
    std::unique_ptr<KxIterBase<KxAtomBase>> it(mol->GetAtoms());
    for (; it->IsValid(); it->Next()) {
      EXPECT_NE(it->Current().GetAtomicNum(), 1u) << c.smiles;
      if (it->Current().GetAtomicNum() == 6) {
        EXPECT_EQ(it->Current().GetImplicitHCount(), c.carbonH) << c.smiles;
      }
    }
  }
}

TEST(ScreenPreparation, PerceptionAndItsShortCuts) {
  auto kekule = Smiles("C1=CC=CC=C1");
  KxScreenPrepareMolecule(*kekule);
  EXPECT_EQ(KxGetAromaticModel(*kekule), KxAroModel::Quorvel);
  // Both stereo flags end set after preparation.
  EXPECT_TRUE(kekule->HasPerceived(4));
  EXPECT_TRUE(kekule->HasPerceived(8));
  std::unique_ptr<KxIterBase<KxAtomBase>> it(kekule->GetAtoms());
  EXPECT_TRUE(it->Current().IsAromatic());

  // A recorded model 2 is trusted: no new aromaticity perception, even
  // after ring perception was reset; another recorded model is replaced.
  for (const auto& [model, aromatic] : {std::pair{2, false}, std::pair{1, true}}) {
    auto mol = Smiles("c1ccccc1");
    std::unique_ptr<KxIterBase<KxAtomBase>> atoms(mol->GetAtoms());
    // Clearing the aromatic flags shows whether perception ran again: they come back only when the
    // recorded model is replaced, here model 1.
    for (; atoms->IsValid(); atoms->Next()) atoms->Current().SetAromatic(false);
    mol->SetData<int>(KxAroModelTag, model);
    mol->SetPerceived(2, true);
    mol->SetPerceived(1, false);
    KxScreenPerceiveMolecule(*mol);
    std::unique_ptr<KxIterBase<KxAtomBase>> first(mol->GetAtoms());
    EXPECT_EQ(first->Current().IsAromatic(), aromatic) << model;
  }
}

TEST(ScreenPreparation, AtomStereoFromCoordinatesOnlyIn3D) {
  // F, Cl, Br and a carbon around a tetrahedral centre; no stereo marks.
  const double xyz[][3] = {{0, 0, 0}, {0, 0, 1.1}, {1.04, 0, -0.37}, {-0.52, 0.9, -0.37}, {-0.52, -0.9, -0.37}};
  // The same tetrahedral coordinates are tried at dimension 0 and dimension 3. Only at 3 does the
  // centre get stereo. At 0 there are no wedges or parities, so the flag is simply set.
  for (unsigned dimension : {0u, 3u}) {
    auto mol = Smiles("C(F)(Cl)(Br)C");
    std::unique_ptr<KxIterBase<KxAtomBase>> it(mol->GetAtoms());
    // Rows are assigned in atom order, so they follow the SMILES order C, F, Cl, Br, C.
    for (size_t i = 0; it->IsValid(); it->Next(), ++i) mol->SetCoords(&it->Current(), xyz[i]);
    mol->SetDimension(dimension);
    // Clearing both flags forces the stereo steps to run instead of being skipped.
    mol->SetPerceived(4 | 8, false);
    KxScreenPrepareMolecule(*mol);
    std::unique_ptr<KxIterBase<KxAtomBase>> centre(mol->GetAtoms());
    EXPECT_EQ(centre->Current().HasStereoSpecified(57), dimension == 3) << dimension;
    EXPECT_TRUE(mol->HasPerceived(4)) << dimension;
  }
}

// A flat drawing of C(F)(Cl)(Br)C with an optional wedge from the centre to
// F and an optional MDL parity on the centre; its SMILES after preparation.
std::string PreparedStereo(bool wedge, unsigned parity) {
  const double xy[][3] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}};
  auto mol = Smiles("C(F)(Cl)(Br)C");
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol->GetAtoms());
  KxAtomBase* centre = &it->Current();
  for (size_t i = 0; it->IsValid(); it->Next(), ++i) mol->SetCoords(&it->Current(), xy[i]);
  mol->SetDimension(2);
  if (wedge) {
    std::unique_ptr<KxIterBase<KxBondBase>> first(mol->GetBonds());
    // Tag 55 is the bond tag that HasWedgeMarks looks for, so this bond counts as a wedge mark.
    first->Current().SetData<unsigned>(55, 2u);
  }
  if (parity) KxSetMDLAtomParity(centre, parity);
  mol->SetPerceived(4 | 8, false);
  KxScreenPrepareMolecule(*mol);
  return KxGenerateSmiles(*mol, 125);
}

TEST(ScreenPreparation, WedgesGoBeforeParities) {
  const std::string fromWedge = PreparedStereo(true, 0);
  const std::string none = PreparedStereo(false, 0);
  EXPECT_NE(fromWedge, none);
  // The parity that draws the other configuration loses to the wedge.
  const unsigned other = PreparedStereo(false, 1) != fromWedge ? 1 : 2;
  EXPECT_NE(PreparedStereo(false, other), fromWedge);
  EXPECT_NE(PreparedStereo(false, other), none);
  // Wedges come before parities in the perception chain, so with both present the parity is never
  // read and the result equals the wedge-only result.
  EXPECT_EQ(PreparedStereo(true, other), fromWedge);
}

TEST(ScreenPreparation, MDLAtomParityOneOrTwo) {
  struct Case { unsigned parity; bool has; };
  for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{3, false}}) {
    auto mol = Smiles("CC(N)O");
    std::unique_ptr<KxIterBase<KxAtomBase>> it(mol->GetAtoms());
    // The second atom, the carbon bonded to N and O, carries the parity. Values 0 and 3 are not
    // counted.
    it->Next();
    KxSetMDLAtomParity(&it->Current(), c.parity);
    EXPECT_EQ(KxHasMDLAtomParity(*mol), c.has) << c.parity;
  }
}

}  // namespace

TEST(ScreenSweptMolecule, DeletedHydrogensAreSweptInACopyOnly) {
  auto mol = Smiles("OC(=O)c1ccccc1N");
  std::unique_ptr<KxMolBase> holder;
  // With nothing deleted, the molecule itself is returned and `holder` stays empty.
  EXPECT_EQ(&KxScreenSweptMolecule(*mol, holder), mol.get());  // nothing deleted: itself
  EXPECT_EQ(holder, nullptr);
  KxScreenPrepareMolecule(*mol);
  // Preparation deletes the hydrogens, which leaves gaps in the atom indices, so the next call
  // must build a copy.
  ASSERT_LT(mol->NumAtoms(), mol->GetMaxAtomIdx());  // the hydrogens stay deleted
  const unsigned atoms = mol->NumAtoms(), maxIdx = mol->GetMaxAtomIdx();
  const KxMolBase& swept = KxScreenSweptMolecule(*mol, holder);
  ASSERT_EQ(&swept, holder.get());
  EXPECT_EQ(swept.NumAtoms(), atoms);
  EXPECT_EQ(swept.GetMaxAtomIdx(), atoms);
  EXPECT_EQ(swept.NumBonds(), swept.GetMaxBondIdx());
  EXPECT_EQ(mol->GetMaxAtomIdx(), maxIdx);  // the caller's molecule is left as it was
  uint32_t hydrogens = 0;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(swept.GetAtoms());
  for (; it->IsValid(); it->Next()) hydrogens += it->Current().GetImplicitHCount();
  EXPECT_EQ(hydrogens, 7u);  // OH, four ring CH, NH2
}
