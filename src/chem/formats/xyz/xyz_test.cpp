#include "chem/formats/xyz/xyz.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

using kxtest::MakeWater;

bool ReadOne(const std::string& text, KxMolBase& mol) {
  return kxtest::ReadFromText(KxFormat::XYZ, text, [&](kxmolistream& in) { return KxReadXYZFile(in, mol); });
}

std::string Write(const KxMolBase& mol, bool charges, bool symbols, bool doublePrecision) {
  return kxtest::WriteToText(KxFormat::XYZ, [&](kxmolostream& out) {
    KxWriteXYZFile(out, mol, charges, symbols, doublePrecision);
  });
}

TEST(XYZRead, RecordsAndTheirFailures) {
  struct Case {
    const char* text;
    bool ok;
    unsigned atoms;  // atoms in the molecule afterwards, read or not
  } cases[] = {
      {"0\nwater\n", true, 0},
      {"  +3  \nt\nC 0 0 0\nC 1 0 0\n\tC 2 0 0\n", true, 3},
      {"3 atoms\nt\nC 0 0 0\nC 1 0 0\nC 2 0 0\n", false, 0},
      {"-1\nt\n", false, 0},
      {"", false, 0},
      {"1\n", false, 0},                    // no title line
      {"2\nt\nC 0 0 0\n", false, 1},        // input ends inside the record
      {"1\nt\n  \t \n", false, 0},          // an atom line without fields
      {"1\nt\nC 0 0\n", false, 1},          // element and two coordinates: the atom stays
      {"1\nt\nC 0 zero 0\n", false, 1},
      {"1\nt\nC 0 0 0 word more\n", true, 1},
      {"4294967296\nt\n", false, 0},        // beyond 32 bits
  };
  for (const Case& c : cases) {
    KxMol mol(1);
    EXPECT_EQ(ReadOne(c.text, *mol), c.ok) << c.text;
    EXPECT_EQ(mol->NumAtoms(), c.atoms) << c.text;
    if (*c.text) {
      EXPECT_EQ(mol->GetDimension(), 3u) << c.text;
    }
  }
}

TEST(XYZRead, CountZeroGivesTitledEmptyMolecule) {
  KxMol mol(1);
  ASSERT_TRUE(ReadOne("0\n  water \t\n", *mol));
  EXPECT_STREQ(mol->GetTitle(), "water");
  EXPECT_EQ(mol->NumAtoms(), 0u);
}

TEST(XYZRead, LabelsSymbolsNumbersAndNames) {
  KxMol mol(1);
  ASSERT_TRUE(ReadOne("5\n\ncl 0 0 0\n17 0 0 0\nDu 0 0 0\n0 0 0 0\n6x 0 0 0\n", *mol));
  const auto atoms = AtomsOf(*mol);
  ASSERT_EQ(atoms.size(), 5u);
  EXPECT_EQ(atoms[0]->GetAtomicNum(), 17u);
  EXPECT_EQ(atoms[1]->GetAtomicNum(), 17u);
  EXPECT_EQ(atoms[2]->GetAtomicNum(), 0u);
  EXPECT_STREQ(atoms[2]->GetName(), "Du");
  EXPECT_EQ(atoms[3]->GetAtomicNum(), 0u);
  EXPECT_EQ(atoms[4]->GetAtomicNum(), 0u);  // not wholly a number
  EXPECT_STREQ(atoms[4]->GetName(), "6x");
  EXPECT_STREQ(atoms[0]->GetName(), "");
}

TEST(XYZRead, CoordinatesAndPartialCharges) {
  KxMol mol(1);
  ASSERT_TRUE(ReadOne("3\n\nC 1.5e1 -2 +0.25\nN 0 0 0 word\nO 0 0 0 -0.5 word\n", *mol));
  const auto atoms = AtomsOf(*mol);
  double xyz[3];
  ASSERT_TRUE(mol->GetCoords(atoms[0], xyz));
  EXPECT_DOUBLE_EQ(xyz[0], 15.0);
  EXPECT_DOUBLE_EQ(xyz[1], -2.0);
  EXPECT_DOUBLE_EQ(xyz[2], 0.25);
  EXPECT_EQ(atoms[1]->GetPartialCharge(), 0.0);
  EXPECT_DOUBLE_EQ(atoms[2]->GetPartialCharge(), -0.5);
}

// A number field reads as strtod reads it, the plain decimals the reader
// converts itself included: their digits at the edge of what a double holds
// exactly, a sign on zero, a point at either end, and forms past that edge,
// which take the full conversion. Coordinates go through the same
// conversion as the charge column, whose value the atom keeps as it keeps a
// value set.
TEST(XYZRead, NumbersReadAsStrtodReadsThem) {
  const char* const fields[] = {"-7.10990", "0.1", "-0.0", ".5", "5.", "0.30000000000000004", "2.675",
                                "9007199254740992", "9007199254740993", "900719925474099.3", "1234567890123456789",
                                "12345678901234567890", "-0.00000000000000000001", "1e-3", "+2.5"};
  for (const char* field : fields) {
    SCOPED_TRACE(field);
    KxMol mol(1);
    ASSERT_TRUE(ReadOne(std::string("1\n\nC 0 0 0 ") + field + "\n", *mol));
    const auto atoms = AtomsOf(*mol);
    const double read = atoms[0]->GetPartialCharge();
    atoms[0]->SetPartialCharge(std::strtod(field, nullptr));
    const double expected = atoms[0]->GetPartialCharge();
    EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << read << " vs " << expected;
  }
}

// The line reader drops control bytes: a coordinate or count that held one
// (a NUL in place of a digit) would read as another number, so it fails
// the record. Elsewhere the byte is dropped as before.
TEST(XYZRead, ControlBytesInNumbersFailTheRecord) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"1\nt\nC \0.5 0 0\n"s, false},
      {"1\nt\nC 0 1\x01.5 0\n"s, false},
      {"1\nt\nC 0 0 0\x1a\n"s, false},
      {"1\0\nt\nC 0 0 0\n"s, false},
      {"1\nt\nC\x01 0 0 0\n"s, true},        // in the label
      {"1\nt\n\x02 C 0 \x03 0 0 \x04\n"s, true},  // fields of their own
      {"1\nt\x05\nC 0 0 0 -0.\x06" "5\n"s, true},  // title and charge
      {"\x1a\n1\r\nt\r\r\nC 0 0 0\r"s, true},    // a line of one, and CR line ends
  };
  for (const Case& c : cases) {
    KxMol mol(1);
    EXPECT_EQ(ReadOne(c.text, *mol), c.ok) << c.text;
    if (c.ok) {
      EXPECT_STREQ(mol->GetTitle(), "t");
      ASSERT_EQ(mol->NumAtoms(), 1u);
      EXPECT_EQ(AtomsOf(*mol)[0]->GetAtomicNum(), 6u);
    }
  }
  // The record after a refused one reads.
  kxmolistream in;
  ASSERT_TRUE(in.openstring("2\na\nC 0 0 0\nC \0.5 0 0\n1\nb\nH 0 0 1\n"s));
  in.SetFormat(KxFormat::XYZ);
  KxMol mol(1);
  EXPECT_FALSE(KxReadXYZFile(in, *mol));
  KxMol next(1);
  ASSERT_TRUE(KxReadXYZFile(in, *next));
  EXPECT_STREQ(next->GetTitle(), "b");
}

TEST(XYZRead, ConsecutiveRecordsAndAHugeCountAllocateNothingAhead) {
  kxmolistream in;
  ASSERT_TRUE(in.openstring(std::string("1\na\nH 0 0 0\n1\nb\nH 0 0 1\n4000000000\nc\nH 0 0 0\n")));
  in.SetFormat(KxFormat::XYZ);
  std::vector<std::string> titles;
  for (;;) {
    KxMol mol(1);
    if (!KxReadXYZFile(in, *mol)) break;
    titles.emplace_back(mol->GetTitle());
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"a", "b"}));
}

TEST(XYZWrite, WaterInTheDefaultFlavor) {
  KxMol mol(1);
  MakeWater(*mol);
  EXPECT_EQ(Write(*mol, true, true, false),
            "3\nwater\n"
            "O      0.00000    0.00000    0.11730\n"
            "H      0.00000    0.75720   -0.46920\n"
            "H      0.00000   -0.75720   -0.46920\n");
}

TEST(XYZWrite, ChargeColumnLabelsPrecisionAndTitle) {
  KxMol mol(1);
  MakeWater(*mol);
  AtomsOf(*mol)[0]->SetPartialCharge(-0.834);
  EXPECT_EQ(Write(*mol, true, true, false),
            "3\nwater\n"
            "O      0.00000    0.00000    0.11730 -0.834\n"
            "H      0.00000    0.75720   -0.46920  0.000\n"
            "H      0.00000   -0.75720   -0.46920  0.000\n");
  EXPECT_EQ(Write(*mol, false, false, false),
            "3\nwater\n"
            "8      0.00000    0.00000    0.11730\n"
            "1      0.00000    0.75720   -0.46920\n"
            "1      0.00000   -0.75720   -0.46920\n");

  KxMol odd(1);
  odd->SetTitle("first\nsecond line\n1");
  kxtest::AddAtomAt(*odd, 0, 1.0, 0.0, 0.0);
  kxtest::AddAtomAt(*odd, 120, 0.0, 0.0, 0.0);
  EXPECT_EQ(Write(*odd, true, true, false),
            "2\nfirst\n"
            "X      1.00000    0.00000    0.00000\n"
            "120    0.00000    0.00000    0.00000\n");
  EXPECT_EQ(Write(*odd, true, false, true),
            "2\nfirst\n"
            "0      1.000000000000000000    0.000000000000000000    0.000000000000000000\n"
            "120    0.000000000000000000    0.000000000000000000    0.000000000000000000\n");

  KxMol empty(1);
  EXPECT_EQ(Write(*empty, true, true, false), "0\n\n");
}

TEST(XYZWrite, ReadBackRestoresTheMolecule) {
  KxMol mol(1);
  MakeWater(*mol);
  AtomsOf(*mol)[1]->SetPartialCharge(0.417);
  kxtest::AddAtomAt(*mol, 17, 1234.567891, -0.000004, 3.0);
  KxMol back(1);
  ASSERT_TRUE(ReadOne(Write(*mol, true, true, false), *back));
  EXPECT_STREQ(back->GetTitle(), "water");
  const auto a = AtomsOf(*mol);
  const auto b = AtomsOf(*back);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i]->GetAtomicNum(), b[i]->GetAtomicNum());
    EXPECT_NEAR(a[i]->GetPartialCharge(), b[i]->GetPartialCharge(), 5e-4);
    double p[3], q[3];
    mol->GetCoords(a[i], p);
    back->GetCoords(b[i], q);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], q[k], 5e-6);
  }
}

TEST(XYZFiles, RealFilesReadRecordByRecord) {
  // Records read before the first failure or the end of input.
  const std::pair<const char*, int> files[] = {
      {"xyz/cdk_bf3.xyz.gz", 1},
      {"xyz/cdk_viagra.xyz", 1},
      {"xyz/cdk_viagra_withComment.xyz", 0},  // a comment line among the atoms
      {"xyz/iodata_water_extended_trajectory.xyz", 3},
      {"xyz/iodata_dataset_blanklines.xyz", 3},
      {"xyz/obabel_cve-2022-41793.xyz", 1},
      {"xyz/rdkit_empty.xyz", 0},
  };
  for (const auto& [path, expected] : files) {
    kxmolistream in;
    ASSERT_TRUE(in.open(kxtest::DataPath(path).c_str())) << path;
    int records = 0;
    for (KxMol mol(1); KxReadXYZFile(in, *mol); mol = KxMol(1)) {
      EXPECT_GT(mol->NumAtoms(), 0u) << path;
      ++records;
    }
    EXPECT_EQ(records, expected) << path;
  }
}

}  // namespace
}  // namespace KxChem
