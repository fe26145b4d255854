// Component records made from molecules, and a component file read, written
// as component loops and read again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/formats/cif/chem_comp_records.h"
#include "chem/formats/cif/cif_document.h"
#include "chem/formats/cif/cif_read.h"
#include "chem/formats/cif/cif_test_util.h"
#include "chem/molecule/graph_mol.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "test_support.h"

namespace KxChem {
namespace {

using ciftest::Atoms;

// A chain of residues, each a run of carbons bonded in a line; consecutive
// residues joined by one bond.
void AddResidue(KxMolBase& mol, const char* name, int number, int atoms, char alt = ' ') {
  KxResidue r;
  r.name = name;
  r.residue_number = number;
  r.alternate_location = alt;
  r.chain_id = "A";
  KxAtomBase* previous = nullptr;
  const std::vector<KxAtomBase*> before = Atoms(mol);
  for (int i = 0; i < atoms; ++i) {
    KxAtomBase* a = mol.NewAtom(6u);
    a->SetName(" C" + std::to_string(i + 1) + (i + 1 < 10 ? " " : ""));
    KxAtomSetResidue(*a, r);
    const double xyz[3] = {static_cast<double>(number), static_cast<double>(i), 0.0};
    mol.SetCoords(a, xyz);
    if (previous) mol.NewBond(previous, a, 1);
    else if (!before.empty()) mol.NewBond(before.back(), a, 1);
    previous = a;
  }
}

TEST(ChemCompRecords, FittedRecordsLeaveOutBondsTheResiduesOfANameDisagreeOn) {
  // Three residues of one name: the second has its double bond on C3-C4
  // rather than C2-C3 (as a carboxylate's double bond sits on either
  // oxygen), the third lacks C4-C5. The record of the first would give
  // the others its orders and bonds on reading.
  KxGraphMolecule mol;
  for (int number : {1, 2, 3}) AddResidue(mol, "LIG", number, 6);
  const std::vector<KxAtomBase*> atoms = Atoms(mol);
  atoms[1]->GetBond(atoms[2])->SetOrder(2);
  atoms[6 + 2]->GetBond(atoms[6 + 3])->SetOrder(2);
  mol.DeleteBond(atoms[12 + 3]->GetBond(atoms[12 + 4]));
  auto pairs = [](const KxCIFChemComp& r) {
    std::vector<std::string> out;
    for (const KxCIFChemCompBond& b : r.bonds)
      out.push_back(b.atom1 + "-" + b.atom2 + ":" + KxCIFBondTypeWord(b.type));
    return out;
  };
  EXPECT_EQ(pairs(KxMolToChemCompRecords(mol, false).at(0)),
            (std::vector<std::string>{"C1-C2:sing", "C2-C3:doub", "C3-C4:sing", "C4-C5:sing", "C5-C6:sing"}));
  EXPECT_EQ(pairs(KxMolToFittedChemCompRecords(mol, false).at(0)),
            (std::vector<std::string>{"C1-C2:sing", "C5-C6:sing"}));
}

TEST(ChemCompRecords, OneRecordPerNameFromItsLargestResidue) {
  KxGraphMolecule mol;
  AddResidue(mol, "ALA", 1, 5);
  AddResidue(mol, "GLY", 2, 4);
  AddResidue(mol, "ALA", 3, 6);
  const std::vector<KxCIFChemComp> records = KxMolToChemCompRecords(mol, false);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, "ALA");
  EXPECT_EQ(records[0].atoms.size(), 6u);
  EXPECT_EQ(records[0].bonds.size(), 5u);  // the bond to GLY 2 is not in it
  EXPECT_EQ(records[1].name, "GLY");
  EXPECT_EQ(records[1].bonds.size(), 3u);
  EXPECT_FALSE(records[0].has_coordinates);
  EXPECT_EQ(records[0].atoms[0].id, "C1");

  KxGraphMolecule bare;
  bare.NewAtom(6u);
  const std::vector<KxCIFChemComp> unl = KxMolToChemCompRecords(bare, true);
  ASSERT_EQ(unl.size(), 1u);
  EXPECT_EQ(unl[0].name, "UNL");
  EXPECT_TRUE(unl[0].atoms.empty());
}

// Each residue's atoms are in the record of its name, with their bonds:
// a ligand cut into two residues of one name, the second of other atoms,
// and a residue whose record is the default one (UNL 1, no chain) beside
// another, had no record bonds for those atoms, and read back with orders
// and charges perceived from coordinates.
TEST(ChemCompRecords, EveryResidueOfANameHasItsAtomsInTheRecord) {
  KxGraphMolecule mol;
  auto add = [&mol](const KxResidue& r, const char* name, unsigned int z, double x) {
    KxAtomBase* a = mol.NewAtom(z);
    a->SetName(name);
    KxAtomSetResidue(*a, r);
    const double xyz[3] = {x, 0.0, 0.0};
    mol.SetCoords(a, xyz);
    return a;
  };
  KxResidue unk;
  unk.name = "UNK";
  unk.chain_id = "A";
  unk.residue_number = 1;
  KxAtomBase* c1 = add(unk, " C1 ", 6, 0.0);
  KxAtomBase* o2 = add(unk, " O2 ", 8, 1.2);
  mol.NewBond(c1, o2, 2);
  unk.residue_number = 2;
  KxAtomBase* s3 = add(unk, " S3 ", 16, 5.0);
  KxAtomBase* c4 = add(unk, " C4 ", 6, 6.8);
  KxAtomBase* c5 = add(unk, " C5 ", 6, 8.3);
  mol.NewBond(s3, c4, 1);
  mol.NewBond(c4, c5, 2);
  const KxResidue unl = KxGetDefaultResidue();
  KxAtomBase* p6 = add(unl, " P6 ", 15, 12.0);
  KxAtomBase* o7 = add(unl, " O7 ", 8, 13.5);
  mol.NewBond(p6, o7, 2);
  unk.residue_number = 3;
  add(unk, " C1 ", 6, 20.0);
  auto pairs = [](const KxCIFChemComp& r) {
    std::vector<std::string> out;
    for (const KxCIFChemCompBond& b : r.bonds)
      out.push_back(b.atom1 + "-" + b.atom2 + ":" + KxCIFBondTypeWord(b.type));
    return out;
  };
  const std::vector<KxCIFChemComp> records = KxMolToFittedChemCompRecords(mol, false);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, "UNK");
  EXPECT_EQ(records[0].atoms.size(), 5u);
  EXPECT_EQ(pairs(records[0]), (std::vector<std::string>{"S3-C4:sing", "C4-C5:doub", "C1-O2:doub"}));
  EXPECT_EQ(records[1].name, "UNL");
  EXPECT_EQ(pairs(records[1]), (std::vector<std::string>{"P6-O7:doub"}));
}

TEST(ChemCompRecords, RepeatedNamesOfAlternateLocationsGiveOneBondPerPair) {
  KxGraphMolecule mol;
  AddResidue(mol, "SER", 1, 2, 'A');
  AddResidue(mol, "SER", 1, 2, 'B');
  const std::vector<KxCIFChemComp> records = KxMolToChemCompRecords(mol, true);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].atoms.size(), 4u);
  // C1-C2 of A, C2(A)-C1(B) and C1-C2 of B: the pairs C1-C2 and C2-C1 are one.
  EXPECT_EQ(records[0].bonds.size(), 1u);
  EXPECT_TRUE(records[0].has_coordinates);
}

TEST(ChemCompRecords, ComponentFileReadWrittenAndReadAgain) {
  kxmolistream in;
  ASSERT_TRUE(in.open(kxtest::DataPath("cif/gemmi_ATP.cif").c_str()));
  KxGraphMolecule first;
  ASSERT_TRUE(KxReadCIFFile(in, first, 0));
  KxCIFTextBlock block;
  block.name = "ATP";
  ASSERT_TRUE(KxMolToChemComp(block, first, true));
  const std::string text = KxWriteCIFBlock(block);
  kxmolistream again;
  again.SetFormat(KxFormat::MMCIF);
  ASSERT_TRUE(again.openstring(text));
  KxGraphMolecule second;
  ASSERT_TRUE(KxReadCIFFile(again, second, 0)) << text;
  ASSERT_EQ(second.NumAtoms(), first.NumAtoms());
  ASSERT_EQ(second.NumBonds(), first.NumBonds());
  const std::vector<KxAtomBase*> a = Atoms(first), b = Atoms(second);
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_STREQ(a[i]->GetName(), b[i]->GetName());
    EXPECT_EQ(a[i]->GetAtomicNum(), b[i]->GetAtomicNum());
    EXPECT_EQ(a[i]->GetFormalCharge(), b[i]->GetFormalCharge());
    double p[3], q[3];
    first.GetCoords(a[i], p);
    second.GetCoords(b[i], q);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], q[k], 1e-3);
    for (size_t j = 0; j < i; ++j) {
      KxBondBase* x = first.GetBond(a[i], a[j]);
      KxBondBase* y = second.GetBond(b[i], b[j]);
      ASSERT_EQ(x == nullptr, y == nullptr) << a[i]->GetName() << "-" << a[j]->GetName();
      if (x) {
        EXPECT_EQ(x->GetOrder(), y->GetOrder());
        EXPECT_EQ(x->IsAromatic(), y->IsAromatic());
      }
    }
  }
}

}  // namespace
}  // namespace KxChem
