#include "chem/biopolymer/residue_sets.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chem/biopolymer/residue_templates.h"
#include "chem/biopolymer/residue_test_support.h"
#include "chem/molecule/graph_mol.h"
#include "test_support.h"

namespace KxChem {
namespace {

using namespace residue_testing;

std::vector<KxResidue> Residues(const KxMolBase& mol) {
  std::unique_ptr<KxIterBase<KxResidue>> it(KxGetResidues(mol));
  std::vector<KxResidue> out;
  for (; it->IsValid(); it->Next()) out.push_back(it->Current());
  return out;
}

KxAtomBase* AddAtom(KxMolBase& mol, unsigned z, const KxResidue& r) {
  KxAtomBase* a = mol.NewAtom(z);
  KxAtomSetResidue(*a, r);
  return a;
}

// ALA 1 - CYS 2 - GLY 3 of chain A, and a three-carbon ligand "LIG" 101
// bonded to the cysteine's SG.
struct PeptideWithLigand {
  KxGraphMolecule mol;
  KxAtomBase *sg = nullptr, *lig[3] = {};
  PeptideWithLigand() {
    uint32_t serial = 1;
    KxAtomBase* c = nullptr;
    const unsigned templates[] = {0, 4, 7};
    for (int i = 0; i < 3; ++i) {
      KxResidue r = Res(i == 0 ? "ALA" : i == 1 ? "CYS" : "GLY", i + 1);
      c = KxAddTemplateResidue(mol, c, templates[i], r, serial, false, false);
    }
    for (KxAtomBase* a : Drain(mol.GetAtoms()))
      if (std::string(a->GetName()) == " SG ") sg = a;
    for (auto& l : lig) l = AddAtom(mol, 6, Res("LIG", 101));
    mol.NewBond(sg, lig[0], 1);
    mol.NewBond(lig[0], lig[1], 1);
    mol.NewBond(lig[1], lig[2], 1);
  }
};

TEST(ResidueSets, FloodFillStopsAtOtherResidues) {
  PeptideWithLigand p;
  std::vector<KxAtomBase*> out;
  ASSERT_TRUE(KxFloodFillResidue(*p.lig[2], out));
  EXPECT_EQ(out, (std::vector<KxAtomBase*>{p.lig[2], p.lig[1], p.lig[0]}));

  ASSERT_TRUE(KxFloodFillResidue(*p.sg, out));
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0], p.sg);
  for (KxAtomBase* a : out) EXPECT_EQ(KxAtomGetResidue(*a).name, "CYS");
}

TEST(ResidueSets, FloodFillWithScratchAnswersAsAFreshFill) {
  // One scratch across fills from every atom: what a fill marks must not
  // hide atoms from the next.
  PeptideWithLigand p;
  KxFloodFillScratch scratch;
  std::vector<KxAtomBase*> fresh, reused;
  for (KxAtomBase* a : Drain(p.mol.GetAtoms())) {
    const bool found = KxFloodFillResidue(*a, fresh);
    EXPECT_EQ(KxFloodFillResidue(*a, reused, scratch), found);
    EXPECT_EQ(reused, fresh) << a->GetIdx();
  }
  EXPECT_TRUE(scratch.touched.empty());
}

TEST(ResidueSets, ResidueInTwoPiecesWithAndWithoutConnected) {
  KxGraphMolecule mol;
  const KxResidue hem = Res("HEM", 5), other = Res("HOH", 6);
  KxAtomBase* a = AddAtom(mol, 6, hem);
  KxAtomBase* b = AddAtom(mol, 6, hem);
  AddAtom(mol, 8, other);
  KxAtomBase* c = AddAtom(mol, 26, hem);  // not bonded to a or b
  mol.NewBond(a, b, 1);

  kxtest::StderrCapture err;
  const unsigned perceived = KxResidueAtoms::Perceived;
  const unsigned connected = KxResidueAtoms::Connected | KxResidueAtoms::Perceived;
  using Const = std::vector<const KxAtomBase*>;
  using Mut = std::vector<KxAtomBase*>;
  EXPECT_EQ(Drain(KxGetResidueAtomsImpl(*b, connected)), (Const{b, a}));
  EXPECT_EQ(Drain(KxGetResidueAtomsImpl(*c, connected)), (Const{c}));
  EXPECT_EQ(Drain(KxGetResidueAtomsImpl(*c, perceived)), (Const{a, b, c}));
  EXPECT_EQ(Drain(KxGetResidueAtomsImpl(mol, hem, connected)), (Const{a, b}));
  EXPECT_EQ(Drain(KxGetResidueAtomsImpl(mol, hem, perceived)), (Const{a, b, c}));
  EXPECT_EQ(Drain(KxGetResidueAtomsImpl(mol, Res("HEM", 7), perceived)), Const{});
  EXPECT_EQ(Drain(KxGetResidueAtomsImpl(mol, Res("HEM", 7), connected)), Const{});
  EXPECT_EQ(Drain(KxGetResidueAtomsPerceiveImpl(mol, hem, connected)), (Mut{a, b}));
  EXPECT_EQ(Drain(KxGetResidueAtomsOfAtomPerceiveImpl(*c, perceived)), (Mut{a, b, c}));
  EXPECT_EQ(err.Text(), "");
}

TEST(ResidueSets, WithoutPerceivedFlag) {
  KxGraphMolecule mol;
  KxAtomBase* a = AddAtom(mol, 6, Res("ALA", 1));
  KxAtomBase* b = mol.NewAtom(8);  // no record: the default "UNL" residue
  KxAtomBase* c = mol.NewAtom(8);
  mol.NewBond(a, b, 1);
  using Const = std::vector<const KxAtomBase*>;
  using Mut = std::vector<KxAtomBase*>;
  {
    kxtest::StderrCapture err;
    EXPECT_EQ(Drain(KxGetResidueAtomsImpl(*b, 0)), (Const{b, c}));
    EXPECT_EQ(err.CountStartingWith(
                  "Warning: Const molecule passed to KxGetResidueAtomsImpl must have perceived residues."),
              2);  // once per overload on the way
  }
  {
    kxtest::StderrCapture err;
    EXPECT_EQ(Drain(KxGetResidueAtomsImpl(*b, KxResidueAtoms::Connected)), (Const{b}));
    EXPECT_EQ(err.CountStartingWith("Warning: "), 1);
  }
  // Modifiable molecules perceive instead of warning: the lone oxygen becomes
  // a water of its own, while the atom with a record keeps its residue.
  kxtest::StderrCapture err;
  EXPECT_EQ(Drain(KxGetResidueAtomsOfAtomPerceiveImpl(*c, 0)), (Mut{c}));
  EXPECT_EQ(KxAtomGetResidue(*c).name, "HOH");
  EXPECT_EQ(Drain(KxGetResidueAtomsPerceiveImpl(mol, Res("ALA", 1, "A"), KxResidueAtoms::Connected)), (Mut{a}));
  EXPECT_EQ(err.Text(), "");
}

TEST(ResidueSets, ResidueListIsSortedAndDistinct) {
  KxGraphMolecule none;
  none.NewAtom(6);
  EXPECT_TRUE(Residues(none).empty());

  KxGraphMolecule mol;
  KxResidue first = Res("GLY", 3, "B");
  first.serial_number = 1;
  AddAtom(mol, 7, first);
  AddAtom(mol, 6, Res("ALA", 9, "A"));
  KxResidue again = first;
  again.serial_number = 3;  // the same residue, not contiguous
  AddAtom(mol, 6, again);
  mol.NewAtom(8);  // no record: not listed
  AddAtom(mol, 6, Res("SER", 1, "B"));
  AddAtom(mol, 6, KxResidue());  // equal to the default record: listed
  const std::vector<KxResidue> list = Residues(mol);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].name, "ALA");
  EXPECT_EQ(list[1].name, "SER");
  EXPECT_EQ(list[2].name, "GLY");
  EXPECT_EQ(list[2].serial_number, 1);
  EXPECT_EQ(list[3].name, "UNL");
  EXPECT_EQ(list[3].chain_id, " ");
}

// Fragment numbers below 1 make the order non-transitive, and cycles occur:
// the list must still come out finite, cover every record and never list two
// equal records one after the other.
TEST(ResidueSets, ResidueListCopesWithTheNonTransitiveOrder) {
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    KxGraphMolecule mol;
    for (int i = 0; i < 60; ++i) {
      KxResidue r = Res("ALA", int(rng() % 4));
      r.fragment_number = int(rng() % 3);
      AddAtom(mol, 6, r);
    }
    const std::vector<KxResidue> list = Residues(mol);
    ASSERT_FALSE(list.empty());
    for (size_t i = 1; i < list.size(); ++i) EXPECT_FALSE(list[i] == list[i - 1]);
    for (KxAtomBase* a : Drain(mol.GetAtoms())) {
      bool found = false;
      for (const KxResidue& r : list) found = found || r == KxAtomGetResidue(*a);
      EXPECT_TRUE(found);
    }
  }
}

}  // namespace
}  // namespace KxChem
