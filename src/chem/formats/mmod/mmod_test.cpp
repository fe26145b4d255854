/*
 * Tests the Macromodel reader and writer through in-memory text. ReadOne and Write wrap the stream
 * helpers, AtomLine builds fixed-column atom lines and AddAtom makes atoms carrying an integer
 * type. Cases cover the integer field rule, the type-code table, bonds from partner lists, counts
 * and short lines, the columns after the coordinates, serial numbering by residue, and the exact
 * written layout with its clamping and bond cut. A read-write-read round trip of a data file
 * closes the set.
 */
#include "chem/formats/mmod/mmod.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/mol_builder_test_util.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "chem/streams/mol_text_test_util.h"
#include "test_support.h"

namespace KxChem {
namespace {

using kxtest::AtomsOf;

// Returns the reader's own result, so failure cases can check both the flag and the atoms left in
// `mol`.
bool ReadOne(const std::string& text, KxMolBase& mol) {
  return kxtest::ReadFromText(KxFormat::MMOD, text, [&](kxmolistream& in) { return KxReadMMODFile(in, mol); });
}

std::string Write(KxMolBase& mol) {
  return kxtest::WriteToText(KxFormat::MMOD, [&](kxmolostream& out) { EXPECT_TRUE(KxWriteMMODFile(out, mol)); });
}

// An atom line: the type code, six (partner, order) places, coordinates,
// then, when `tail` is given, columns 89 on.
std::string AtomLine(int type, std::vector<std::pair<int, int>> bonds, double x, double y, double z,
                     const std::string& tail = "") {
  char buffer[160];
  std::string line;
  // " %3d" fills columns 1-4, where the reader's atom-line test and type code look.
  std::snprintf(buffer, sizeof(buffer), " %3d", type);
  line += buffer;
  // Unused places become (0, 0); order '0' is no bond to the reader.
  bonds.resize(6, {0, 0});
  for (const auto& b : bonds) {
    // Each place is eight columns: the partner at columns 6-10 and the order digit at column 12
    // for the first place. Six places end at column 52.
    std::snprintf(buffer, sizeof(buffer), " %5d %d", b.first, b.second);
    line += buffer;
  }
  // Three " %11.6f" fields fill columns 53-88, so `tail` starts at column 89. For example, 1e3
  // prints as " 1000.000000".
  std::snprintf(buffer, sizeof(buffer), " %11.6f %11.6f %11.6f", x, y, z);
  return line + buffer + tail + "\n";
}

KxAtomBase* AddAtom(KxMolBase& mol, unsigned num, unsigned type, double x, double y, double z) {
  KxAtomBase* atom = kxtest::AddAtomAt(mol, num, x, y, z);
  atom->SetIntType(type);
  return atom;
}

// " 1 2-" gives -12 because blanks are passed over and a '-' anywhere negates. "12345" with width
// 3 gives 123. "7\0" "99" stops at the NUL and gives 7. Fourteen nines saturate at INT_MAX.
TEST(MMODInt, DigitsSignAndEverythingElse) {
  struct Case {
    const char* field;
    int width;
    int value;
  } cases[] = {{"   12", 5, 12}, {"  -12", 5, -12}, {" 1 2-", 5, -12}, {"1a2b3", 5, 123},
               {"12345", 3, 123}, {"     ", 5, 0},   {"7\0" "99", 4, 7},  {"99999999999999", 14, 2147483647}};
  for (const Case& c : cases) EXPECT_EQ(ParseMMODInt(c.field, c.width), c.value) << c.field;
}

TEST(MMODRead, TypeCodesGiveElementHydrogensAndCharge) {
  struct Case {
    int code;
    unsigned element;
    unsigned hydrogens;
    int charge;
  } cases[] = {{19, 8, 2, 0},  {35, 7, 3, 1},   {3, 6, 0, 0},   {10, 6, 0, -1}, {41, 1, 0, 0},
               {51, 16, 0, -1}, {102, 17, 0, -1}, {75, 25, 0, 4}, {91, 42, 0, 6}, {86, 29, 0, 2},
               {13, 0, 0, 0},  {0, 0, 0, 0},    {103, 0, 0, 0}};
  for (const Case& c : cases) {
    KxMol mol(1);
    kxtest::StderrCapture err;
    // The header "     1  t" announces one atom. Codes 13, 0 and 103 fall outside the table's
    // known entries: they give atomic number 0 and exactly one warning, yet the code is still kept
    // as the integer type.
    ASSERT_TRUE(ReadOne("     1  t\n" + AtomLine(c.code, {}, 0, 0, 0), *mol)) << c.code;
    const KxAtomBase& atom = *AtomsOf(*mol)[0];
    EXPECT_EQ(atom.GetAtomicNum(), c.element) << c.code;
    EXPECT_EQ(atom.GetImplicitHCount(), c.hydrogens) << c.code;
    EXPECT_EQ(atom.GetFormalCharge(), c.charge) << c.code;
    EXPECT_EQ(atom.GetIntType(), static_cast<unsigned>(c.code)) << c.code;
    EXPECT_EQ(err.CountStartingWith("Warning: unknown macromodel atomtype #" + std::to_string(c.code)),
              c.element == 0 ? 1 : 0);
  }
}

TEST(MMODRead, BondsComeFromTheLowerNumberedLine) {
  // 1-2 listed on both lines, 2-3 only on line 3, 1-3 twice on line 1, and a
  // partner beyond the atoms read.
  const std::string text = "     3  bonds\n" + AtomLine(3, {{2, 2}, {3, 1}, {3, 1}, {9, 1}}, 0, 0, 0) +
                           AtomLine(3, {{1, 2}}, 1, 0, 0) + AtomLine(3, {{2, 1}}, 2, 0, 0);
  KxMol mol(1);
  ASSERT_TRUE(ReadOne(text, *mol));
  EXPECT_STREQ(mol->GetTitle(), "bonds");
  EXPECT_EQ(mol->GetDimension(), 3u);
  const auto atoms = AtomsOf(*mol);
  ASSERT_EQ(atoms.size(), 3u);
  EXPECT_EQ(mol->NumBonds(), 2u);
  ASSERT_NE(atoms[0]->GetBond(atoms[1]), nullptr);
  EXPECT_EQ(atoms[0]->GetBond(atoms[1])->GetOrder(), 2u);
  EXPECT_NE(atoms[0]->GetBond(atoms[2]), nullptr);
  EXPECT_EQ(atoms[1]->GetBond(atoms[2]), nullptr);
}

TEST(MMODRead, CountsShortLinesAndFailures) {
  const std::string one = AtomLine(3, {}, 0, 0, 0);
  struct Case {
    std::string text;
    bool ok;
    unsigned atoms;
  } cases[] = {
      {"     0  open\n" + one + one + "  \n" + one, true, 2},  // count 0: up to the short line
      {"     0  open\n" + one, true, 1},
      {"     3  short\n" + one + one, false, 2},
      {"     2  short\n" + one + "  \n", false, 1},
      {"    2\n", false, 0},  // header under 6 characters
      {"", false, 0},
      {"     1\n   3\n", true, 1},  // a bare type code: no bonds, coordinates 0
  };
  for (const Case& c : cases) {
    KxMol mol(1);
    EXPECT_EQ(ReadOne(c.text, *mol), c.ok) << c.text;
    EXPECT_EQ(mol->NumAtoms(), c.atoms) << c.text;
  }
}

TEST(MMODRead, ColumnsForCoordinatesChargeResidueAndName) {
  // Columns 89-128: residue number, letter, chain, "   0", charge twice,
  // residue name, atom name.
  const std::string tail = "    12WB   0 -0.41000 -0.41000 TRP   CA ";
  // Tail column 90-94 holds residue number "   12", column 95 letter 'W' and column 96 chain 'B'.
  // The charge is read from columns 101-109, the residue name "TRP " from 120-123 (trailing blank
  // dropped) and the atom name " CA " from 125-128.
  KxMol mol(1);
  ASSERT_TRUE(ReadOne("     2  res\n" + AtomLine(3, {}, 1.25, -2.5, 1e3, tail) +
                          AtomLine(3, {}, 1, 2, 3, "     1 A   0  0.00000  0.00000 HOH   O  "),
                      *mol));
  const auto atoms = AtomsOf(*mol);
  float xyz[3];
  mol->GetCoords(atoms[0], xyz);
  EXPECT_FLOAT_EQ(xyz[0], 1.25f);
  EXPECT_FLOAT_EQ(xyz[1], -2.5f);
  EXPECT_FLOAT_EQ(xyz[2], 1000.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(atoms[0]->GetPartialCharge()), -0.41f);
  EXPECT_STREQ(atoms[0]->GetName(), " CA ");
  ASSERT_TRUE(KxHasResidue(*atoms[0]));
  const KxResidue& trp = KxAtomGetResidue(*atoms[0]);
  EXPECT_EQ(trp.name, "TRP");
  EXPECT_EQ(trp.chain_id, "B");
  EXPECT_EQ(trp.residue_number, 12);
  EXPECT_FALSE(trp.hetero);
  // HOH is expected as a hetero group and TRP not.
  EXPECT_TRUE(KxAtomGetResidue(*atoms[1]).hetero);
}

TEST(MMODRead, SerialNumbersFollowResidueOrderWhileAtomsKeepFileOrder) {
  const std::string text = "     3  order\n" + AtomLine(3, {}, 0, 0, 0, "     2 A   0  0.00000  0.00000 GLY   CA ") +
                           AtomLine(3, {}, 1, 0, 0, "     1 A   0  0.00000  0.00000 ALA   CA ") +
                           AtomLine(3, {}, 2, 0, 0, "     1 A   0  0.00000  0.00000 ALA   N  ");
  KxMol mol(1);
  // Only serial numbers change: the atoms still come back as GLY, ALA CA, ALA N.
  ASSERT_TRUE(ReadOne(text, *mol));
  const auto atoms = AtomsOf(*mol);
  ASSERT_EQ(atoms.size(), 3u);
  EXPECT_EQ(KxAtomGetResidue(*atoms[0]).name, "GLY");
  // Residue 1 (N before CA) comes first, then residue 2.
  EXPECT_EQ(KxAtomGetResidue(*atoms[0]).serial_number, 3);
  EXPECT_EQ(KxAtomGetResidue(*atoms[1]).serial_number, 2);
  EXPECT_EQ(KxAtomGetResidue(*atoms[2]).serial_number, 1);
}

TEST(MMODWrite, LinesColumnsAndLetters) {
  KxMol mol(1);
  // The title is cut at its line break, leaving "two".
  mol->SetTitle("two\nforged");
  // x 12345.6789 would print " 12345.678900" (13 columns) and y -1234.5 " -1234.500000", so both
  // are clamped.
  KxAtomBase* c = AddAtom(*mol, 6, 3, 12345.6789, -1234.5, 1.0);
  KxAtomBase* cl = AddAtom(*mol, 17, 57, 0.0, 0.0, 0.0);
  cl->SetPartialCharge(-0.25);
  mol->NewBond(c, cl, 1);
  KxAtomBase* w = AddAtom(*mol, 6, 3, 0.0, 0.0, 0.0);
  KxResidue trp;
  trp.name = "TRP";
  trp.residue_number = 7;
  trp.chain_id = "";
  KxAtomSetResidue(*w, trp);
  w->SetName(" CA ");
  KxAtomBase* u = AddAtom(*mol, 6, 3, 0.0, 0.0, 0.0);
  KxResidue lig;
  lig.name = "LIGAND";
  lig.chain_id = "QZ";
  // LIGAND is cut to LIGA, chain "QZ" writes 'Q', the empty chain writes a blank, and the unset
  // atom name writes four blanks.
  KxAtomSetResidue(*u, lig);

  kxtest::StderrCapture err;
  const std::string text = Write(*mol);
  // Two clamped values but one warning: the flag is shared by the whole write.
  EXPECT_EQ(err.CountStartingWith("Warning: Macromodel: coordinate of atom 1"), 1);
  const std::string places = "     0 0     0 0     0 0     0 0     0 0";
  EXPECT_EQ(text,
            "     4  two\n"
            "   3     2 1" + places + " 9999.999999 -999.999999    1.000000     1XA   0  0.00000  0.00000 MOL   C  \n"
            "  57     1 1" + places + "    0.000000    0.000000    0.000000     1XA   0 -0.25000 -0.25000 MOL  CL  \n"
            "   3     0 0" + places + "    0.000000    0.000000    0.000000     7W    0  0.00000  0.00000 TRP   CA \n"
            "   3     0 0" + places + "    0.000000    0.000000    0.000000     1XQ   0  0.00000  0.00000 LIGA     \n");
}

TEST(MMODWrite, SeventhBondIsCutWithAWarning) {
  KxMol mol(1);
  KxAtomBase* centre = AddAtom(*mol, 6, 3, 0, 0, 0);
  // Hydrogens 2-8 are bonded in order, so the line written holds partners 2 to 7 only.
  for (int i = 0; i < 7; ++i) mol->NewBond(centre, AddAtom(*mol, 1, 41, i, 1, 0), 1);
  kxtest::StderrCapture err;
  const std::string text = Write(*mol);
  EXPECT_EQ(err.CountStartingWith("Warning: Macromodel: atom 1 has more than 6 bonds"), 1);
  // 52 columns after the header are the type code plus the six places.
  EXPECT_EQ(text.substr(text.find('\n') + 1, 52), "   3     2 1     3 1     4 1     5 1     6 1     7 1");
}

TEST(MMODWrite, ReadBackKeepsAtomsBondsCoordinatesAndTitle) {
  kxmolistream in;
  // The reference data file is read first, then written and read back.
  ASSERT_TRUE(in.open(kxtest::DataPath("macromodel/obabel-converted_progesterone.mmod").c_str()));
  KxMol mol(1);
  ASSERT_TRUE(KxReadMMODFile(in, *mol));
  ASSERT_GT(mol->NumAtoms(), 40u);
  KxMol back(1);
  ASSERT_TRUE(ReadOne(Write(*mol), *back));
  EXPECT_STREQ(back->GetTitle(), mol->GetTitle());
  ASSERT_EQ(back->NumAtoms(), mol->NumAtoms());
  EXPECT_EQ(back->NumBonds(), mol->NumBonds());
  const auto a = AtomsOf(*mol);
  const auto b = AtomsOf(*back);
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i]->GetAtomicNum(), b[i]->GetAtomicNum());
    EXPECT_EQ(a[i]->GetIntType(), b[i]->GetIntType());
    EXPECT_EQ(a[i]->GetDegree(), b[i]->GetDegree());
    EXPECT_FLOAT_EQ(static_cast<float>(a[i]->GetPartialCharge()), static_cast<float>(b[i]->GetPartialCharge()));
    float p[3], q[3];
    mol->GetCoords(a[i], p);
    back->GetCoords(b[i], q);
    // Six written decimals keep each coordinate within 1e-6.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], q[k], 1e-6);
  }
}

}  // namespace
}  // namespace KxChem
