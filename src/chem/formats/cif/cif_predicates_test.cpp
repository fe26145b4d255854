/*
 * Tests the PDB atom-name layout on one- and two-letter elements, long names, element 0 and the
 * empty name. It also tests the residue and pointer-membership predicates, checking that each copy
 * holds its own state and that a copied negation still works after its original is deleted.
 */
#include "chem/formats/cif/cif_predicates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chem/molecule/graph_mol.h"

namespace KxChem {
namespace {

TEST(PDBAlignedAtomName, Layout) {
  struct Case {
    unsigned int element;
    const char* name;
    const char* aligned;
  };
  // {0,"X"} has no element symbol, so it gets padding only, and {6,""} gives four blanks.
  const Case cases[] = {
      {6, "CA", " CA "},  {26, "FE", "FE  "}, {6, "C12A", "C12A"}, {6, "C1234", "C1234"},
      {1, "H", " H  "},   {1, "HG11", "HG11"}, {8, "OXT", " OXT"}, {0, "X", "X   "},
      {17, "CL", "CL  "}, {92, "U", " U  "},   {6, "", "    "},
  };
  KxGraphMolecule mol;
  for (const Case& c : cases) {
    KxAtomBase* atom = mol.NewAtom(c.element);
    EXPECT_EQ(KxPDBAlignedAtomName(*atom, c.name), c.aligned) << c.element << " " << c.name;
    EXPECT_TRUE(KxSetPDBAlignedAtomName(*atom, c.name));
    EXPECT_STREQ(atom->GetName(), c.aligned);
    EXPECT_TRUE(KxHasPDBAlignedAtomName(*atom, c.name));
  }
  KxAtomBase* carbon = mol.NewAtom(6);
  carbon->SetName("CA");
  // SetName stores "CA" unpadded, which differs from the aligned " CA ".
  EXPECT_FALSE(KxHasPDBAlignedAtomName(*carbon, "CA"));  // the unpadded name is not aligned
  KxSetPDBAlignedAtomName(*carbon, "CA");
  EXPECT_TRUE(KxHasPDBAlignedAtomName(*carbon, "CA"));
  EXPECT_FALSE(KxHasPDBAlignedAtomName(*carbon, "CB"));
}

// Every residue built here has chain "A", so residues differ only by name and number.
KxResidue Residue(const char* name, int number) {
  KxResidue r;
  r.name = name;
  r.residue_number = number;
  r.chain_id = "A";
  return r;
}

TEST(ResiduePredicates, AtomsAndBondsOfResidues) {
  KxGraphMolecule mol;
  KxAtomBase* n1 = mol.NewAtom(7);
  KxAtomBase* c1 = mol.NewAtom(6);
  KxAtomBase* n2 = mol.NewAtom(7);
  KxAtomBase* bare = mol.NewAtom(6);
  KxAtomSetResidue(*n1, Residue("ALA", 1));
  KxAtomSetResidue(*c1, Residue("ALA", 1));
  KxAtomSetResidue(*n2, Residue("GLY", 2));
  KxBondBase* inside = mol.NewBond(n1, c1, 1);
  // This bond links ALA 1 to GLY 2, so it crosses residues, while the bond called inside stays
  // within ALA 1.
  KxBondBase* between = mol.NewBond(c1, n2, 1);

  const KxAtomIsInResidue ala(Residue("ALA", 1));
  EXPECT_TRUE(ala(*n1));
  EXPECT_TRUE(ala(*c1));
  EXPECT_FALSE(ala(*n2));
  // No record is no residue, even against the default record.
  EXPECT_FALSE(KxAtomIsInResidue(KxGetDefaultResidue())(*bare));
  std::unique_ptr<KxUnaryPredicate<KxAtomBase>> alaCopy(ala.CreateCopy());
  EXPECT_TRUE((*alaCopy)(*c1));
  EXPECT_FALSE((*alaCopy)(*n2));

  const KxIsIntraResidueBond intra;
  EXPECT_TRUE(intra(*inside));
  EXPECT_FALSE(intra(*between));

  // The copy of a negation holds its own copy of the predicate.
  auto* original = new KxNot<KxBondBase>(intra);
  std::unique_ptr<KxUnaryPredicate<KxBondBase>> copy(original->CreateCopy());
  // The original is deleted before the copy is called, so the results below depend on nothing the
  // original holds.
  delete original;
  EXPECT_FALSE((*copy)(*inside));
  // Negation flips the answers: the bond inside ALA 1 now gives false and the crossing bond gives
  // true.
  EXPECT_TRUE((*copy)(*between));
}

TEST(ResiduePredicates, MembershipBySet) {
  KxGraphMolecule mol;
  KxAtomBase* a = mol.NewAtom(6);
  KxAtomBase* b = mol.NewAtom(6);
  const KxIsMemberPtr<KxAtomBase> none;
  EXPECT_FALSE(none(*a));
  EXPECT_FALSE(none(*b));
  // The set starts with atom a only.
  KxIsMemberPtr<KxAtomBase> some({a});
  std::unique_ptr<KxUnaryPredicate<KxAtomBase>> copy(some.CreateCopy());
  some.Insert(b);  // the copy keeps its own set
  EXPECT_TRUE(some(*b));
  EXPECT_TRUE((*copy)(*a));
  // Atom b was inserted after the copy was made, so only the original accepts it.
  EXPECT_FALSE((*copy)(*b));
}

}  // namespace
}  // namespace KxChem
