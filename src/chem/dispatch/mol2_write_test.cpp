#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/formats/mol2/mol2.h"
#include "chem/dispatch/mol2_stream_test_util.h"
#include "chem/molecule/mc_mol.h"
#include "chem/perception/predicates.h"
#include "chem/smiles/smiles_writer.h"
#include "test_support.h"

namespace KxChem {
namespace {

using mol2test::AtomsOf;

using mol2test::Lines;
using mol2test::ReadAll;
using mol2test::Write;

std::vector<std::string> LinesAfter(const std::string& text, const std::string& header) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& line : Lines(text)) {
    if (!line.empty() && line[0] == '@') {
      in = line == header;
      continue;
    }
    if (in) out.push_back(line);
  }
  return out;
}

// Three atoms in three residues of chain A, and a ligand residue LIG.
KxMol Peptide(const char* chain = "A") {
  KxMol mol(1);
  const char* names[] = {"ALA", "GLY", "SER", "LIG"};
  KxAtomBase* prev = nullptr;
  for (int i = 0; i < 4; ++i) {
    KxAtomBase* atom = mol->NewAtom(6u);
    KxResidue r;
    r.name = names[i];
    r.residue_number = 12 + i;
    r.chain_id = chain;
    KxAtomSetResidue(*atom, r);
    if (prev) mol->NewBond(prev, atom, 1);
    prev = atom;
  }
  return mol;
}

TEST(Mol2Writer, EthanolWithTheDefaultFlavor) {
  KxMol mol = mol2test::MolFromSmiles("CCO", "ethanol");
  EXPECT_EQ(Write(*mol),
            "@<TRIPOS>MOLECULE\n"
            "ethanol\n"
            "    3     2     0     0     0\n"
            "SMALL\n"
            "NO_CHARGES\n"
            "\n"
            "@<TRIPOS>ATOM\n"
            "      1 C1          0.0000    0.0000    0.0000 C.3       1 <0>         0.0000\n"
            "      2 C2          0.0000    0.0000    0.0000 C.3       1 <0>         0.0000\n"
            "      3 O1          0.0000    0.0000    0.0000 O.3       1 <0>         0.0000\n"
            "@<TRIPOS>BOND\n"
            "     1    1    2 1\n"
            "     2    2    3 1\n");
}

TEST(Mol2Writer, Mol2hWritesImplicitHydrogensAsAtoms) {
  KxMol mol = mol2test::MolFromSmiles("CCO", "ethanol");
  double xyz[3] = {1.0, 2.0, 3.0};
  mol->SetCoords(mol->GetAtom(KxHasAtomicNum(8)), xyz);
  const std::string text = Write(*mol, KxFormat::MOL2H);
  EXPECT_EQ(Lines(text)[2], "    9     8     0     0     0");
  const auto atoms = LinesAfter(text, "@<TRIPOS>ATOM");
  ASSERT_EQ(atoms.size(), 9u);
  EXPECT_EQ(atoms[3], "      4 H           0.0000    0.0000    0.0000 H         1 <0>         0.0000");
  EXPECT_EQ(atoms[8], "      9 H           1.0000    2.0000    3.0000 H         1 <0>         0.0000")
      << "at the coordinates of its parent";
  const auto bonds = LinesAfter(text, "@<TRIPOS>BOND");
  ASSERT_EQ(bonds.size(), 8u);
  EXPECT_EQ(bonds[2], "     3    1    4 1");
  EXPECT_EQ(bonds[7], "     8    3    9 1");
  // Read back, the hydrogens are atoms.
  const auto back = ReadAll(text, KxFormat::MOL2H);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0]->NumAtoms(), 9u);
}

TEST(Mol2Writer, HydrogensAreWrittenWhenTypesCannotRestoreThem) {
  // One explicit hydrogen: the implicit ones are written too.
  const std::string text = Write(*mol2test::MolFromSmiles("CC[H]"));
  EXPECT_EQ(Lines(text)[2], "    8     7     0     0     0");
  // Acetic acid: the acid hydrogen is not implied by O.3 next to a carbon
  // with two oxygens, so all hydrogens are written.
  EXPECT_EQ(Lines(Write(*mol2test::MolFromSmiles("CC(=O)O")))[2], "    8     7     0     0     0");
  EXPECT_EQ(Lines(Write(*mol2test::MolFromSmiles("CC(=O)[O-]")))[2], "    4     3     0     0     0");
}

// A record states the formal charges its types and valences would not give
// back, in a UNITY_ATOM_ATTR section as other programs write it: every
// charged atom then, and a neutral one that would read back charged. A
// record whose charges read back anyway is written as it always was.
TEST(Mol2Writer, ChargesTheTypesDoNotGiveAreStated) {
  const struct {
    const char* smiles;
    bool stated;
  } cases[] = {
      {"[Zn]", true},                          // a metal without bonds reads as an ion
      {"[Cu+2]", true},                        // ... as the ion of its usual charge
      {"C[S+](=O)(Cl)Br", true},               // a valence that reads as an anion
      {"[NH3+]CC(=O)[O-].[Fe+3]", true},       // hydrogens by the stated charges
      {"c1cc[nH]c1.[Zn]", true},               // an implied N-H written as an atom
      {"C[N](C)(C)[Zn]", true},                // neutral nitrogens with a dative bond to a metal
      {"C[N](=C)[Fe]", true},
      {"C[As+](F)(Cl)Br", false},              // a valence only a cation has
      {"C[Se+](C)(=C)[O-]", false},
      {"C[N+](C)(C)C", false},
      {"CC(=O)[O-]", false},
      {"[Na+].[Cl-]", false},
  };
  for (const auto& c : cases) {
    KxMol mol = mol2test::MolFromSmiles(c.smiles);
    std::string text;
    {
      kxtest::StderrCapture quiet;
      text = Write(*mol);
    }
    EXPECT_EQ(text.find("@<TRIPOS>UNITY_ATOM_ATTR\n") != std::string::npos, c.stated) << c.smiles;
    const auto back = ReadAll(text);
    ASSERT_EQ(back.size(), 1u) << c.smiles;
    EXPECT_EQ(KxGenerateSmiles(*back[0], KxSmilesDefaultFlavor), KxGenerateSmiles(*mol, KxSmilesDefaultFlavor))
        << c.smiles << "\n" << text;
  }
  // The section as other programs write it, between the atoms and bonds.
  const std::string copper = Write(*mol2test::MolFromSmiles("[Cu+2]"));
  EXPECT_NE(copper.find("@<TRIPOS>ATOM\n      1 Cu1 "), std::string::npos);
  EXPECT_NE(copper.find("@<TRIPOS>UNITY_ATOM_ATTR\n1 1\ncharge 2\n@<TRIPOS>BOND\n"), std::string::npos) << copper;
}

TEST(Mol2Writer, ProteinResiduesAndALigandGroup) {
  const std::string text = Write(*Peptide());
  const auto lines = Lines(text);
  EXPECT_EQ(lines[2], "    4     3     4     0     0");
  EXPECT_EQ(lines[3], "PROTEIN");
  const auto atoms = LinesAfter(text, "@<TRIPOS>ATOM");
  ASSERT_EQ(atoms.size(), 4u);
  EXPECT_EQ(atoms[0].substr(52), "     1 ALA12       0.0000");
  EXPECT_EQ(atoms[3].substr(52), "     4 LIG15       0.0000");
  EXPECT_EQ(LinesAfter(text, "@<TRIPOS>SUBSTRUCTURE"),
            (std::vector<std::string>{"     1 ALA12       1 RESIDUE 1 A     ALA", "     2 GLY13       2 RESIDUE 1 A     GLY",
                                      "     3 SER14       3 RESIDUE 1 A     SER", "     4 LIG15       4 GROUP   0 A     ****"}));
}

TEST(Mol2Writer, SingleSubstructureAndForceFieldFlavors) {
  KxMol ligand(1);
  KxAtomBase* a = ligand->NewAtom(6u);
  KxResidue r;
  r.name = "LIG";
  r.residue_number = 7;
  KxAtomSetResidue(*a, r);  // chain " " shows as A
  // One substructure: no section by default, one with bit 0x20.
  EXPECT_TRUE(LinesAfter(Write(*ligand), "@<TRIPOS>SUBSTRUCTURE").empty());
  EXPECT_EQ(LinesAfter(Write(*ligand, KxFormat::MOL2, 0x402F), "@<TRIPOS>SUBSTRUCTURE"),
            std::vector<std::string>{"     1 LIG7        1 GROUP   0 A     ****"});
  // The force-field flavor writes it anyway, without residue numbers.
  const std::string ff = Write(*ligand, KxFormat::MOL2, 0x408F);
  EXPECT_EQ(LinesAfter(ff, "@<TRIPOS>SUBSTRUCTURE"), std::vector<std::string>{"     1 LIG         1 GROUP   0 A     ****"});
  EXPECT_EQ(LinesAfter(ff, "@<TRIPOS>ATOM")[0].substr(52), "     1 LIG         0.0000");
}

TEST(Mol2Writer, ForceFieldRefusalIsAFailure) {
  KxMol mol = mol2test::MolFromSmiles("CC");
  kxtest::StderrCapture err;
  int code = 0;
  // Bit 0x80 without the naming step: every atom lacks a name.
  EXPECT_EQ(Write(*mol, KxFormat::MOL2, 0x4083, &code), "");
  EXPECT_FALSE(KxWriteResultWritten(code));
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{
                             "Warning: KxWriteMolecule() : molecule '' has no coordinates, written to MOL2 with "
                             "every atom at the origin",
                             "Warning: Unable to write Forcefield-flavor MOL2 file: missing name for atom 0",
                             "Warning: Unable to write Forcefield-flavor MOL2 file: missing name for atom 1"}));
}

TEST(Mol2Writer, ColumnsOfUnpreparedAtomsAndBonds) {
  KxMol mol(1);
  KxAtomBase* he = mol->NewAtom(2u);
  KxAtomBase* c = mol->NewAtom(6u);
  mol->NewBond(c, he, 1);
  he->SetPartialCharge(0.123456);
  // No preparation step: the molecule's own (empty) names and types.
  const std::string text = Write(*mol, KxFormat::MOL2, 0x4000);
  const auto atoms = LinesAfter(text, "@<TRIPOS>ATOM");
  ASSERT_EQ(atoms.size(), 2u);
  EXPECT_EQ(atoms[0], "      1             0.0000    0.0000    0.0000 He        1 <0>         0.1235");
  EXPECT_EQ(atoms[1].substr(0, 52), "      2             0.0000    0.0000    0.0000      ");
  EXPECT_EQ(LinesAfter(text, "@<TRIPOS>BOND"), std::vector<std::string>{"     1    1    2 "})
      << "the smaller atom number first, nothing for a missing type";
  EXPECT_EQ(Lines(text)[4], "USER_CHARGES");
  EXPECT_EQ(LinesAfter(Write(*mol, KxFormat::MOL2, 0x4040), "@<TRIPOS>ATOM")[0].substr(66), "    0.12346");
}

TEST(Mol2Writer, NumberColumnsMatchPrintf) {
  // Ties, negative zero, rounding up into a new digit, large and tiny values.
  const float values[] = {0.0f,     -0.0f,      0.00005f,   -0.00005f,  0.00015f,   1.99995f,  -1.99995f,
                          9999.5f,  -12345.678f, 123456.78f, 1e-9f,      -1e-9f,     0.12345f,  2.5e-5f,
                          3.14159f, -271.828f,  1e12f,      -8e14f,     1e20f,      0.3f,      -0.7f};
  KxMol mol(1);
  for (float v : values) {
    KxAtomBase* atom = mol->NewAtom(6u);
    const float xyz[3] = {v, -v, v / 3};
    mol->SetCoords(atom, xyz);
    atom->SetPartialCharge(v);
  }
  for (unsigned flavor : {0x4000u, 0x4040u}) {
    const auto lines = LinesAfter(Write(*mol, KxFormat::MOL2, flavor), "@<TRIPOS>ATOM");
    ASSERT_EQ(lines.size(), std::size(values));
    for (size_t i = 0; i < lines.size(); ++i) {
      const float v = values[i];
      char expected[200];
      std::snprintf(expected, sizeof expected, " %9.4f %9.4f %9.4f", static_cast<double>(v), static_cast<double>(-v),
                    static_cast<double>(v / 3));
      EXPECT_NE(lines[i].find(expected), std::string::npos) << lines[i] << " | " << expected;
      std::snprintf(expected, sizeof expected, flavor == 0x4040u ? " %10.5f" : " %10.4f", static_cast<double>(v));
      const std::string tail(expected);
      EXPECT_EQ(lines[i].substr(lines[i].size() - std::min(lines[i].size(), tail.size())), tail) << lines[i];
    }
  }
}

TEST(Mol2Writer, TitleAndCommentStayOnTheirLines) {
  KxMol mol = mol2test::MolFromSmiles("C", "first line\n@<TRIPOS>MOLECULE");
  KxSetMolComment(*mol, "@<TRIPOS>ATOM\nmore");
  const std::string text = Write(*mol);
  EXPECT_EQ(Lines(text)[1], "first line");
  EXPECT_EQ(Lines(text)[6], " @<TRIPOS>ATOM");
  mol->SetTitle("@home");
  const auto back = ReadAll(Write(*mol));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_STREQ(back[0]->GetTitle(), "@home");
  EXPECT_EQ(back[0]->NumAtoms(), 1u);
  // An empty title is written as "*****" and read back empty.
  mol->SetTitle("");
  EXPECT_EQ(Lines(Write(*mol))[1], "*****");
}

TEST(Mol2Writer, EmptyMolecule) {
  KxMol mol(1);
  EXPECT_EQ(Write(*mol, KxFormat::MOL2, 0x4000),
            "@<TRIPOS>MOLECULE\n*****\n    0     0     0     0     0\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n@<TRIPOS>BOND\n");
}

TEST(Mol2Writer, ResiduelessRunsAreNumberedFromZero) {
  KxMol mol = Peptide();
  KxAtomBase* free1 = mol->NewAtom(8u);
  KxAtomBase* free2 = mol->NewAtom(8u);
  // Put one residue-less atom between residues.
  std::vector<KxAtomBase*> order = AtomsOf(*mol);
  order = {order[0], free1, order[1], order[2], order[3], free2};
  mol->OrderAtoms(order);
  EXPECT_EQ(KxCountMOL2Substructures(*mol), 6u);
  // Without the ordering step the residue-less atoms stay where they are.
  const auto subs = LinesAfter(Write(*mol, KxFormat::MOL2, 0x4007), "@<TRIPOS>SUBSTRUCTURE");
  ASSERT_EQ(subs.size(), 6u);
  EXPECT_EQ(subs[1], "     2 <0>         2 GROUP 0 A     ****");
  EXPECT_EQ(subs[5], "     6 <1>         6 GROUP 0 A     ****");
}

TEST(Mol2Writer, StandardResidueNames) {
  struct Case {
    const char* name;
    const char* standard;
  };
  const Case cases[] = {{"ALA", "ALA"}, {"VAL", "VAL"}, {"CYX", "CYS"}, {"HIP", "HIS"}, {"HID", "HIS"},
                        {"WAT", "HOH"}, {"LIG", nullptr}, {"UNK", nullptr}, {"CYM", nullptr}};
  for (const Case& c : cases) {
    KxResidue r;
    r.name = c.name;
    const char* got = KxGetMOL2StandardResidueName(r);
    EXPECT_STREQ(got ? got : "(null)", c.standard ? c.standard : "(null)") << c.name;
  }
}

}  // namespace
}  // namespace KxChem
