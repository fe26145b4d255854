/*
 * Tests building peptide residues from numbered templates with KxAddTemplateResidue. That function
 * appends a residue's atoms to a molecule, bonds its N to the C passed as `prev`, numbers the
 * atoms from the caller's serial counter and returns the residue's C, so each call feeds the next.
 * Named looks atoms up by residue number and padded PDB name, and AddTemplate names each residue
 * from the table before building it. The cases cover glycine alone, proline's N by position and
 * charge, a chain of every template, and a number past the table.
 */
#include "chem/biopolymer/residue_templates.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chem/biopolymer/residue_names.h"
#include "chem/biopolymer/residue_test_support.h"
#include "chem/molecule/graph_mol.h"
#include "test_support.h"

namespace KxChem {
namespace {

using namespace residue_testing;

// Linear scan over all atoms that returns the first match on both residue number and
// four-character name, or null; callers assert on it before dereferencing where a miss is
// possible.
KxAtomBase* Named(const KxMolBase& mol, int residueNumber, const char* name) {
  for (KxAtomBase* a : Atoms(mol))
    if (KxAtomGetResidue(*a).residue_number == residueNumber && std::string(a->GetName()) == name) return a;
  return nullptr;
}

// Adds template `number` as residue `resnum` of chain A.
KxAtomBase* AddTemplate(KxMolBase& mol, KxAtomBase* prev, unsigned number, int resnum, uint32_t& serial,
                bool charge = false, bool oxt = false) {
  KxResidue r;
  // Template numbers count from 0 while the name table is read at number + 1, so template 7 is
  // built as residue "GLY" in the chain test.
  r.name = KxGetResidueName(number + 1);
  r.residue_number = resnum;
  r.chain_id = "A";
  return KxAddTemplateResidue(mol, prev, number, r, serial, charge, oxt);
}

TEST(ResidueTemplates, GlycineAloneHasFourAtomsAndNoStereo) {
  KxGraphMolecule mol;
  uint32_t serial = 10;
  KxResidue r;
  r.name = "GLY";
  // A null `prev` starts a chain, so no peptide bond is made, and without the charge flag the N
  // keeps two hydrogens.
  KxAtomBase* c = KxAddTemplateResidue(mol, nullptr, 7, r, serial, false, false);
  const std::vector<KxAtomBase*> atoms = Atoms(mol);
  ASSERT_EQ(atoms.size(), 4u);
  // The returned atom is the carbonyl C, the third of N, CA, C, O, and it is the one the next
  // residue's N bonds to.
  EXPECT_EQ(c, atoms[2]);
  const char* names[] = {" N  ", " CA ", " C  ", " O  "};
  const unsigned elements[] = {7, 6, 6, 8}, hydrogens[] = {2, 2, 0, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(atoms[i]->GetName(), names[i]);
    EXPECT_EQ(atoms[i]->GetAtomicNum(), elements[i]);
    EXPECT_EQ(atoms[i]->GetImplicitHCount(), hydrogens[i]);
    EXPECT_EQ(atoms[i]->GetFormalCharge(), 0);
    EXPECT_FALSE(atoms[i]->IsChiral());
    // Serials are taken in atom order from the counter, 10 through 13, which leaves it at 14.
    EXPECT_EQ(KxAtomGetResidue(*atoms[i]).serial_number, 10 + i);
    EXPECT_EQ(KxAtomGetResidue(*atoms[i]).name, "GLY");
  }
  EXPECT_EQ(serial, 14u);
  // Three bonds here: N-CA, CA-C and the double C=O.
  EXPECT_EQ(mol.NumBonds(), 3u);
  ASSERT_NE(mol.GetBond(atoms[2], atoms[3]), nullptr);
  EXPECT_EQ(mol.GetBond(atoms[2], atoms[3])->GetOrder(), 2u);
}

TEST(ResidueTemplates, ProlineNitrogenHydrogensDependOnItsPlace) {
  struct Case {
    bool first, charge;
    unsigned hydrogens;
    int formal;
  };
  // The cases are a first residue without charge (1 H, neutral), a first residue with charge (2 H,
  // +1), and one after glycine, where the charge flag has no effect and the N gets no hydrogen.
  for (const Case& c : {Case{true, false, 1, 0}, Case{true, true, 2, 1}, Case{false, true, 0, 0}}) {
    KxGraphMolecule mol;
    uint32_t serial = 1;
    KxAtomBase* prev = c.first ? nullptr : AddTemplate(mol, nullptr, 7, 1, serial);
    AddTemplate(mol, prev, 14, 2, serial, c.charge);
    KxAtomBase* n = Named(mol, 2, " N  ");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->GetImplicitHCount(), c.hydrogens) << c.first << c.charge;
    EXPECT_EQ(n->GetFormalCharge(), c.formal) << c.first << c.charge;
    EXPECT_EQ(n->GetExplicitDegree(), c.first ? 2u : 3u);  // CA and CD, and the previous C
    if (!c.first) {
      EXPECT_EQ(mol.GetBond(prev, n)->GetOrder(), 1u);
    }
  }
}

TEST(ResidueTemplates, ChainOfEveryTemplateIsBondedStereoAndNamed) {
  KxGraphMolecule mol;
  uint32_t serial = 1;
  KxAtomBase* prev = nullptr;
  // Only the first residue gets the charged N-terminus and only the last gets OXT.
  for (unsigned t = 0; t < KxNumResidueTemplates; ++t)
    prev = AddTemplate(mol, prev, t, int(t) + 1, serial, t == 0, t + 1 == KxNumResidueTemplates);

  std::map<int, int> perResidue;
  for (KxAtomBase* a : Atoms(mol)) {
    const KxResidue& r = KxAtomGetResidue(*a);
    ++perResidue[r.residue_number];
    const std::string name = a->GetName();
    // Atoms of atomic number 0 are the wild cards and carry one of the listed names; every other
    // atom must have a known PDB name index.
    if (a->GetAtomicNum() == 0)
      EXPECT_TRUE(name == " X  " || name == " AD1" || name == " AD2" || name == " AE1" || name == " AE2") << name;
    else
      EXPECT_NE(KxGetPDBAtomIndexFromName(name.c_str()), 0u) << r.name << " '" << name << "'";
  }
  // Atoms per residue in template order; the last is 9 + 1 because OXT is added to residue 23.
  const int sizes[] = {5, 11, 8, 8, 6, 9, 9, 4, 10, 8, 8, 9, 8, 11, 7, 6, 7, 14, 12, 7, 5, 8, 9 + 1};
  for (int t = 0; t < 23; ++t) EXPECT_EQ(perResidue[t + 1], sizes[t]) << t;
  // The serial starts at 1 and advances once per atom, so it ends one past the atom count.
  EXPECT_EQ(serial, 1u + mol.NumAtoms());

  // Peptide bonds join each C to the next N.
  for (int t = 1; t < 23; ++t) {
    KxBondBase* b = mol.GetBond(Named(mol, t, " C  "), Named(mol, t + 1, " N  "));
    ASSERT_NE(b, nullptr) << t;
    EXPECT_EQ(b->GetOrder(), 1u);
  }
  // Left stereo for the listed neighbours, alpha carbons and the beta
  // carbons of isoleucine (10) and threonine (17); glycine (8) has none.
  struct Centre {
    int residue;
    const char *centre, *a, *b, *c;
  };
  const Centre centres[] = {{1, " CA ", " N  ", " C  ", " CB "},  {10, " CB ", " CA ", " CG1", " CG2"},
                            {17, " CB ", " CA ", " OG1", " CG2"}, {21, " CA ", " N  ", " C  ", " X  "},
                            {15, " CA ", " N  ", " C  ", " CB "}};
  for (const Centre& c : centres) {
    KxAtomBase* centre = Named(mol, c.residue, c.centre);
    ASSERT_NE(centre, nullptr);
    EXPECT_TRUE(centre->IsChiral()) << c.residue;
    EXPECT_EQ(centre->GetStereo({Named(mol, c.residue, c.a), Named(mol, c.residue, c.b), Named(mol, c.residue, c.c)},
                                KxStereo::Tetra),
              KxStereo::Left)
        << c.residue << c.centre;
  }
  // Glycine's CA and isoleucine's CG1 are not stereo centres.
  EXPECT_FALSE(Named(mol, 8, " CA ")->IsChiral());
  EXPECT_FALSE(Named(mol, 10, " CG1")->IsChiral());

  // The charged N-terminus of the first residue, the wild cards and OXT.
  EXPECT_EQ(Named(mol, 1, " N  ")->GetFormalCharge(), 1);
  EXPECT_EQ(Named(mol, 1, " N  ")->GetImplicitHCount(), 3u);
  EXPECT_EQ(Named(mol, 2, " N  ")->GetImplicitHCount(), 1u);
  EXPECT_NE(mol.GetBond(Named(mol, 21, " CA "), Named(mol, 21, " X  ")), nullptr);
  EXPECT_EQ(mol.GetBond(Named(mol, 22, " CG "), Named(mol, 22, " AD1"))->GetOrder(), 2u);
  EXPECT_EQ(mol.GetBond(Named(mol, 23, " CD "), Named(mol, 23, " AE1"))->GetOrder(), 2u);
  KxAtomBase* oxt = Named(mol, 23, " OXT");
  ASSERT_NE(oxt, nullptr);
  EXPECT_EQ(oxt->GetFormalCharge(), -1);
  EXPECT_EQ(oxt->GetAtomicNum(), 8u);
  // OXT is placed after every other atom of the residue, after AE2, so it takes the final serial,
  // and it is bonded to the returned C.
  EXPECT_EQ(KxAtomGetResidue(*oxt).serial_number, int(mol.NumAtoms()));
  EXPECT_EQ(KxAtomGetResidue(*oxt).serial_number, KxAtomGetResidue(*Named(mol, 23, " AE2")).serial_number + 1);
  EXPECT_NE(mol.GetBond(oxt, prev), nullptr);
  EXPECT_STREQ(prev->GetName(), " C  ");
}

TEST(ResidueTemplates, NumberPastTheTableIsRefused) {
  KxGraphMolecule mol;
  uint32_t serial = 1;
  KxResidue r;
  kxtest::StderrCapture err;
  // 23 is one past the last template, so the call returns null, prints one warning and adds no
  // atoms, leaving the serial counter untouched.
  EXPECT_EQ(KxAddTemplateResidue(mol, nullptr, 23, r, serial, true, true), nullptr);
  EXPECT_EQ(err.CountStartingWith("Warning: "), 1);
  EXPECT_EQ(mol.NumAtoms(), 0u);
  EXPECT_EQ(serial, 1u);
}

}  // namespace
}  // namespace KxChem
