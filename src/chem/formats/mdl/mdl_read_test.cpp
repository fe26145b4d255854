/*
 * Exercises the MDL readers through whole records built in memory and checks atoms, bonds,
 * hydrogens, stereo marks, SD data and the messages on stderr. The string builders Mol, AtomLine
 * and V3 assemble V2000 and V3000 records from small pieces, and ReadOne or ReadAll feed them to
 * the reader with a chosen format id. Most tests are case tables traced one row at a time, so a
 * failure names the row that broke. The SD tests check that a failed or damaged record never takes
 * the record after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "chem/formats/mdl/mdl_internal.h"
#include "chem/formats/mdl/mdl_test_util.h"
#include "system/generic_data.h"
#include "test_support.h"

namespace KxChem {
namespace {

using mdltest::Atoms;
using mdltest::Bonds;
using mdltest::ReadAll;
using mdltest::ReadOne;
using mdltest::SDPairs;

// A V2000 record from its counts line and blocks.
std::string Mol(const std::string& title, const std::string& body) {
  // The program line puts "2D" in columns 21-22, which sets dimension 2; the third header line is
  // left empty.
  return title + "\n  -KxChem-          2D\n\n" + body;
}

// Three 10.4 coordinate fields with z fixed at 0, then one blank and the symbol left-aligned in
// three columns. The first field of `tail` is the mass difference and the second the charge code,
// as the tests below use them.
std::string AtomLine(const char* sym, double x = 0, double y = 0, const char* tail = " 0  0  0  0  0  0  0  0  0  0  0  0") {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%10.4f%10.4f%10.4f %-3s%s", x, y, 0.0, sym, tail);
  return buf;
}

// The fifth counts field is the chiral flag (1 here); the test below clears it by replacing the
// text that contains it.
const char* kEthanol =
    "ethanol\n  -KxChem-          2D\n\n"
    "  3  2  0  0  1  0  0  0  0  0999 V2000\n"
    "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.5000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    2.0000    1.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "  1  2  1  0\n"
    "  2  3  1  0\n"
    "M  END\n";

bool Chiral(const KxMolBase& mol) { return mol.GetData<bool>(KxMDLParityTag()); }

TEST(V2000Reader, CountsAtomsBondsAndChiralFlag) {
  bool ok = false;
  KxMol mol = ReadOne(kEthanol, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(mol->NumAtoms(), 3u);
  EXPECT_EQ(mol->NumBonds(), 2u);
  EXPECT_TRUE(Chiral(*mol));
  EXPECT_STREQ(mol->GetTitle(), "ethanol");
  EXPECT_EQ(mol->GetDimension(), 2u);
  const auto atoms = Atoms(*mol);
  // Hydrogens come from the default valence minus the bonds: the end carbon has one bond and gets
  // 3, the middle carbon 2, and the oxygen 1.
  EXPECT_EQ(atoms[0]->GetImplicitHCount(), 3u);
  EXPECT_EQ(atoms[1]->GetImplicitHCount(), 2u);
  EXPECT_EQ(atoms[2]->GetImplicitHCount(), 1u);

  std::string text = kEthanol;
  text.replace(text.find("  0  1  0  0  0"), 15, "  0  0  0  0  0");
  mol = ReadOne(text, &ok);
  ASSERT_TRUE(ok);
  // With the chiral flag 0 the parity entry is still stored, only as false.
  EXPECT_TRUE(mol->HasData(KxMDLParityTag()));
  EXPECT_FALSE(Chiral(*mol));

  // Counts that are not plain numbers fail the record: nothing is sized from
  // them, and no record is accepted with its counts clamped.
  for (const char* counts : {" -1  0  0  0  0  0  0  0  0  0999 V2000", "  a  0  0  0  0  0  0  0  0  0999 V2000",
                             "  1 -1  0  0  0  0  0  0  0  0999 V2000", "     1  0  0  0  0  0  0  0  0999 V2000",
                             "  1  0 -2  0  0  0  0  0  0  0999 V2000", "   -6.7068   -2.4964    0.0000 C   0  0"}) {
    mol = ReadOne(Mol("x", std::string(counts) + "\n" + AtomLine("C") + "\nM  END\n"), &ok);
    EXPECT_FALSE(ok) << counts;
  }
  // Zero atoms and zero bonds is a valid, empty table.
  mol = ReadOne(Mol("x", "  0  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n"), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(mol->NumAtoms(), 0u);
}

// NumberField takes a 1-based column and a width. It returns the given default (-7 here) only when
// the field starts past the end of the line, as with "123" at column 4 or an empty line. A blank
// field reads 0, and a field cut short by the line end uses what is there: "  4" at column 2,
// width 3, gives 4.
TEST(V2000Reader, NumberFieldsFollowTheDigitRule) {
  struct Case {
    const char* line;
    size_t col, width;
    int expected;
  };
  const Case cases[] = {
      {"  0", 1, 3, 0},    {"  7", 1, 3, 7},    {" 12", 1, 3, 12},  {"  -", 1, 3, 0},   {" 1-", 1, 3, -1},
      {"1 2", 1, 3, 12},   {"  a", 1, 3, 0},    {"- 1", 1, 3, -1},  {"9  ", 1, 3, 9},   {" 9 ", 1, 3, 9},
      {"x 5", 1, 3, 5},    {"\t 5", 1, 3, 5},   {" 3", 1, 2, 3},    {"  4  5", 4, 3, 5}, {"  4  5", 2, 3, 4},
      {"  4", 2, 3, 4},    {"  ", 1, 3, 0},     {"123", 4, 3, -7},  {"", 1, 3, -7},     {"  8 ", 2, 2, 8},
  };
  for (const Case& c : cases) {
    const size_t len = std::strlen(c.line);
    EXPECT_EQ(mdl_internal::NumberField(c.line, len, c.col, c.width, -7), c.expected)
        << '"' << c.line << "\" col " << c.col;
  }
  // The inline shortcuts agree with the plain rule on every short field
  // over blanks, digits, signs and other characters.
  const char alphabet[] = {' ', '0', '1', '9', '-', 'x', '\t'};
  // All 7^3 three-character fields at widths 1 to 3 are checked, so every shortcut NumberField
  // takes must give what NumberText gives on the same characters.
  for (const char a : alphabet)
    for (const char b : alphabet)
      for (const char c : alphabet)
        for (size_t width = 1; width <= 3; ++width) {
          const char field[] = {a, b, c, '\0'};
          EXPECT_EQ(mdl_internal::NumberField(field, 3, 1, width, -7), mdl_internal::NumberText(field, field + width))
              << '"' << field << "\" width " << width;
        }
}

TEST(V2000Reader, CoordinateFieldsAreFixedLayout) {
  struct Case {
    const char* field;
    float value;
  };
  // Only right-aligned values with exactly four decimals and an optional '-' are read.
  // Left-aligned text, two or six decimals and a leading '+' all give 0, and the record is still
  // accepted. "12345.6789" fills all ten columns and is read.
  const Case cases[] = {{"    1.2345", 1.2345f}, {"1.2345    ", 0.0f},   {"   -1.2340", -1.234f},
                        {"12345.6789", 12345.6789f}, {"      1.23", 0.0f}, {"  1.234567", 0.0f},
                        {"   +1.2345", 0.0f}};
  for (const Case& c : cases) {
    const std::string line = std::string(c.field) + "    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0";
    bool ok = false;
    KxMol mol = ReadOne(Mol("c", "  1  0  0  0  0  0  0  0  0  0999 V2000\n" + line + "\nM  END\n"), &ok);
    ASSERT_TRUE(ok) << c.field;
    float xyz[3];
    mol->GetCoords(Atoms(*mol)[0], xyz);
    EXPECT_FLOAT_EQ(xyz[0], c.value) << c.field;
  }
}

TEST(V2000Reader, SymbolsIsotopesAndRGroups) {
  struct Case {
    const char* sym;
    int massDiff;
    unsigned z, isotope, map;
    const char* name;
  };
  // The mass difference counts from the element's default mass: D+2 gives isotope 3 and Cl+2 gives
  // 37. Li-9 ends with no isotope. Rn sets atomic number 0 with n as map index, '*' becomes a
  // plain atomic number 0, and L, Q, LP and Xx keep their symbol as the atom name.
  const Case cases[] = {
      {"D", 0, 1, 2, 0, ""},   {"D", 2, 1, 3, 0, ""},  {"T", 0, 1, 3, 0, ""},  {"Cl", 2, 17, 37, 0, ""},
      {"Li", -9, 3, 0, 0, ""}, {"R1", 0, 0, 0, 1, "R1"}, {"*", 0, 0, 0, 0, ""}, {"L", 0, 0, 0, 0, "L"},
      {"Q", 0, 0, 0, 0, "Q"},  {"LP", 0, 0, 0, 0, "LP"}, {"Xx", 0, 0, 0, 0, "Xx"},
  };
  for (const Case& c : cases) {
    char tail[64];
    std::snprintf(tail, sizeof tail, "%2d  0  0  0  0  0  0  0  0  0  0", c.massDiff);
    bool ok = false;
    KxMol mol = ReadOne(Mol("s", "  1  0  0  0  0  0  0  0  0  0999 V2000\n" + AtomLine(c.sym, 0, 0, tail) + "\nM  END\n"),
                        &ok);
    ASSERT_TRUE(ok) << c.sym;
    const KxAtomBase* a = Atoms(*mol)[0];
    EXPECT_EQ(a->GetAtomicNum(), c.z) << c.sym;
    EXPECT_EQ(a->GetIsotope(), c.isotope) << c.sym << " " << c.massDiff;
    EXPECT_EQ(a->GetMapIdx(), c.map) << c.sym;
    EXPECT_STREQ(a->GetName(), c.name) << c.sym;
  }
  // "R#" takes its number from "M  RGP".
  bool ok = false;
  // "M  RGP  1   1   2" gives atom 1 R-group 2, which becomes its map index.
  KxMol mol = ReadOne(Mol("r", "  1  0  0  0  0  0  0  0  0  0999 V2000\n" + AtomLine("R#") + "\nM  RGP  1   1   2\nM  END\n"),
                      &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(Atoms(*mol)[0]->GetAtomicNum(), 0u);
  EXPECT_EQ(Atoms(*mol)[0]->GetMapIdx(), 2u);
}

TEST(V2000Reader, ChargeAndRadicalLinesResetTheAtomBlock) {
  const std::string atoms = "  3  0  0  0  0  0  0  0  0  0999 V2000\n" +
                            AtomLine("N", 0, 0, " 0  3  0  0  0  0  0  0  0  0  0  0") + "\n" +
                            AtomLine("O", 1, 0, " 0  5  0  0  0  0  0  0  0  0  0  0") + "\n" +
                            AtomLine("C", 2, 0, " 0  4  0  0  0  0  0  0  0  0  0  0") + "\n";
  struct Case {
    const char* props;
    int charges[3];
    unsigned hydrogens[3];
  };
  // The charge codes in the atom block are 3 for +1, 5 for -1 and 4 for a doublet. Any "M  CHG" or
  // "M  RAD" line discards all of them, so in the second row N is neutral with 3 H and C is an
  // uncharged carbon with 4 H. In the last row N is a doublet (3 - 1 = 2 H) and C+ has 3 H.
  const Case cases[] = {
      {"", {1, -1, 0}, {4, 1, 3}},  // code 4: doublet, one H fewer
      {"M  CHG  1   2  -1\n", {0, -1, 0}, {3, 1, 4}},
      {"M  CHG  2   1  -1   3   1\n", {-1, 0, 1}, {2, 2, 3}},
      {"M  RAD  1   1   2\nM  CHG  1   3   1\n", {0, 0, 1}, {2, 2, 3}},
  };
  for (const Case& c : cases) {
    bool ok = false;
    KxMol mol = ReadOne(Mol("q", atoms + c.props + "M  END\n"), &ok);
    ASSERT_TRUE(ok) << c.props;
    const auto a = Atoms(*mol);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(a[i]->GetFormalCharge(), c.charges[i]) << c.props << " atom " << i;
      EXPECT_EQ(a[i]->GetImplicitHCount(), c.hydrogens[i]) << c.props << " atom " << i;
    }
  }
}

TEST(V2000Reader, IllegalBondsFailWithTheirMessage) {
  const std::string atoms = "  2  1  0  0  0  0  0  0  0  0999 V2000\n" + AtomLine("C") + "\n" + AtomLine("C", 1) + "\n";
  // A bond from an atom to itself, to an atom past the count, or to atom 0 fails the record. Each
  // message quotes the title and the bond line.
  for (const char* bond : {"  1  1  1  0", "  1  3  1  0", "  0  1  1  0"}) {
    kxtest::StderrCapture err;
    bool ok = true;
    ReadOne(Mol("bad", atoms + bond + "\nM  END\n"), &ok);
    EXPECT_FALSE(ok) << bond;
    EXPECT_NE(err.Text().find(std::string("Illegal bond specification for \"bad\": \"") + bond + "\""),
              std::string::npos)
        << err.Text();
  }
  kxtest::StderrCapture err;
  bool ok = true;
  // The same atom pair bonded twice fails the record with exactly one warning.
  std::string twice = Mol("dup", "  2  2  0  0  0  0  0  0  0  0999 V2000\n" + AtomLine("C") + "\n" + AtomLine("C", 1) +
                                     "\n  1  2  1  0\n  2  1  1  0\nM  END\n");
  ReadOne(twice, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(err.CountStartingWith("Warning: Illegal bond specification for \"dup\""), 1) << err.Text();
}

TEST(V2000Reader, HydrogenCountAndValenceFields) {
  struct Case {
    const char* tail;
    bool bonded;
    unsigned hydrogens;
  };
  // The hydrogen-count field holds h + 1, so 1 gives 0 H and 3 gives 2 H. A valence of 15 means
  // zero valence. A valence of 4 on a carbon with one bond leaves room for 3 H, and when both
  // fields are set the valence decides.
  const Case cases[] = {
      // The hydrogen-count field gives h - 1, also on an atom without bonds.
      {" 0  0  0  1  0  0  0  0  0  0  0  0", false, 0},
      {" 0  0  0  3  0  0  0  0  0  0  0  0", false, 2},
      {" 0  0  0  0  0 15  0  0  0  0  0  0", false, 0},  // zero valence
      {" 0  0  0  0  0  4  0  0  0  0  0  0", true, 3},
      {" 0  0  0  2  0  4  0  0  0  0  0  0", true, 3},  // the valence field wins
  };
  for (const Case& c : cases) {
    std::string body = c.bonded ? "  2  1  0  0  0  0  0  0  0  0999 V2000\n" : "  1  0  0  0  0  0  0  0  0  0999 V2000\n";
    body += AtomLine("C", 0, 0, c.tail) + "\n";
    if (c.bonded) body += AtomLine("Cl", 1) + "\n  1  2  1  0\n";
    bool ok = false;
    KxMol mol = ReadOne(Mol("h", body + "M  END\n"), &ok);
    ASSERT_TRUE(ok) << c.tail;
    EXPECT_EQ(Atoms(*mol)[0]->GetImplicitHCount(), c.hydrogens) << c.tail;
  }
}

TEST(V2000Reader, AromaticBondsAreKekulizedAndMarked) {
  // Six carbons on the unit circle joined by bond type 4 form an aromatic ring.
  std::string body = "  6  6  0  0  0  0  0  0  0  0999 V2000\n";
  for (int i = 0; i < 6; ++i)
    body += AtomLine("C", std::cos(i * M_PI / 3), std::sin(i * M_PI / 3)) + "\n";
  for (int i = 0; i < 6; ++i) {
    char b[32];
    std::snprintf(b, sizeof b, "%3d%3d  4  0\n", i + 1, (i + 1) % 6 + 1);
    body += b;
  }
  // No property block and no "M  END": a molfile's table is still complete,
  // while an SD record ending so was cut.
  bool ok = true;
  // Format 8 is SD, which needs "M  END"; format 2 is a plain molfile, where the table ends with
  // the input.
  ReadOne(Mol("benzene", body), &ok, 8);
  EXPECT_FALSE(ok);
  KxMol mol = ReadOne(Mol("benzene", body), &ok, 2);
  ASSERT_TRUE(ok);
  unsigned doubles = 0;
  for (KxBondBase* b : Bonds(*mol)) {
    doubles += b->GetOrder() == 2;
    EXPECT_TRUE(b->IsAromatic());
  }
  // Kekulization gives 3 double bonds out of 6, the aromatic flag stays on every bond, and each
  // carbon gets 1 H.
  EXPECT_EQ(doubles, 3u);
  for (KxAtomBase* a : Atoms(*mol)) EXPECT_EQ(a->GetImplicitHCount(), 1u);
}

TEST(V2000Reader, BondStereoMarksAndMessages) {
  const std::string atoms = "  2  1  0  0  0  0  0  0  0  0999 V2000\n" + AtomLine("C") + "\n" + AtomLine("C", 1) + "\n";
  struct Case {
    const char* bond;
    unsigned mark;
    const char* message;
  };
  // The mark a code gives depends on bond order. On a single bond, 1 is a wedge, 6 a hash and 4
  // wavy; on a double bond, 3 is either. A double bond with code 4 becomes either with a message.
  // Code 1 on a double or triple bond is dropped with a message naming the bond number and title,
  // and the record still reads.
  const Case cases[] = {
      {"  1  2  1  1", mdl_internal::kMarkWedge, nullptr},
      {"  1  2  1  6", mdl_internal::kMarkHash, nullptr},
      {"  1  2  1  4", mdl_internal::kMarkWavy, nullptr},
      {"  1  2  2  3", mdl_internal::kMarkDoubleEither, nullptr},
      {"  1  2  2  4", mdl_internal::kMarkDoubleEither, "Invalid double either stereomark corrected on bond number 1 of s"},
      {"  1  2  2  1", 0, "Invalid double bond stereomark ignored on bond number 1 of s"},
      {"  1  2  3  1", 0, "Invalid bond stereomark ignored on bond number 1 of s"},
  };
  for (const Case& c : cases) {
    kxtest::StderrCapture err;
    bool ok = false;
    KxMol mol = ReadOne(Mol("s", atoms + c.bond + "\nM  END\n"), &ok);
    ASSERT_TRUE(ok) << c.bond;
    const KxBondBase* b = Bonds(*mol)[0];
    EXPECT_EQ(b->HasData(mdl_internal::kBondStereoTag) ? b->GetData<unsigned>(mdl_internal::kBondStereoTag) : 0u,
              c.mark)
        << c.bond;
    if (c.message) {
      EXPECT_NE(err.Text().find(c.message), std::string::npos) << err.Text();
    }
  }
}

TEST(MolfileHeader, TitleProgramLineAndShiftedHeader) {
  // KxMDLReadHeader is called directly with format 8 and flavor 0, and the counts-line output is
  // discarded.
  auto header = [](const std::string& text, KxMolBase& mol) {
    KxPlatform::kxisstream in;
    in.open(text);
    std::string counts;
    return KxMDLReadHeader(KxMDLInput{in, 8, 0}, mol, counts);
  };
  KxMol mol(1);
  // The title loses its surrounding blanks, and "2D" at columns 21-22 gives dimension 2.
  ASSERT_TRUE(header("   Benzene  \n  -KxChem-12122020102D\n\n", *mol));
  EXPECT_STREQ(mol->GetTitle(), "Benzene");
  EXPECT_EQ(mol->GetDimension(), 2u);
  // 21 characters: column 21 is not looked at.
  KxMol other(1);
  // Without a dimension code in columns 21-22 the dimension stays 0. Without the third line the
  // header fails.
  ASSERT_TRUE(header("t\n  -KxChem-1212202013\n\n", *other));
  EXPECT_EQ(other->GetDimension(), 0u);
  EXPECT_FALSE(header("t\n  -KxChem-1212202013\n", *other));
  bool ok = false;
  // No title line: the program line comes first and the counts line third.
  mol = ReadOne("  -KxChem-12122020103D\ncomment\n  1  0  0  0  0  0  0  0  0  0999 V2000\n" +
                    AtomLine("C", 1.0) + "\nM  END\n",
                &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(mol->NumAtoms(), 1u);
  EXPECT_EQ(mol->GetDimension(), 3u);
  EXPECT_STREQ(mol->GetTitle(), "-KxChem-12122020103D");
  EXPECT_STREQ(KxGetMolComment(*mol), "comment");
}

// A minimal V2000 table with one carbon, the body that the SD and file tests wrap.
const std::string kOneAtom = "  1  0  0  0  0  0  0  0  0  0999 V2000\n" + AtomLine("C") + "\nM  END\n";

TEST(SDData, ItemsTagsAndValues) {
  struct Case {
    const char* data;
    unsigned format;
    std::vector<std::pair<std::string, std::string>> pairs;
  };
  // The tag runs from the first '<' to the last '>', so "a<b>>" names "a<b>", and text after it
  // such as "(1)" is ignored. In SD files, value lines after a blank line are joined with the
  // lines before it, while in a molfile the first blank line ends the value. A header with no tag
  // drops its item, an item that runs into the end of input is dropped, and a '>' line right after
  // a value line is part of that value.
  const Case cases[] = {
      {"> <MW> (1)\n180.16\n\n$$$$\n", 8, {{"MW", "180.16"}}},
      {">  <a<b>>\nv\n\n$$$$\n", 8, {{"a<b>", "v"}}},
      {"> <A>\nl1\nl2\n\nl3\n\n$$$$\n", 8, {{"A", "l1\nl2\nl3"}}},
      {"> <A>\nl1\nl2\n\nl3\n\n", 2, {{"A", "l1\nl2"}}},
      {"> <A>\n\n> <B>\nx\n\n$$$$\n", 8, {{"A", ""}, {"B", "x"}}},
      {"> no tag\nx\n\n> <B>\ny\n\n$$$$\n", 8, {{"B", "y"}}},
      {"> <A>\n1\n\n> <B>\nruns into the end", 8, {{"A", "1"}}},
      {"> <A>\nx\n> <B>\ny\n\n$$$$\n", 8, {{"A", "x\n> <B>\ny"}}},
  };
  for (const Case& c : cases) {
    bool ok = false;
    KxMol mol = ReadOne(Mol("d", kOneAtom) + c.data, &ok, c.format);
    ASSERT_TRUE(ok) << c.data;
    EXPECT_EQ(SDPairs(*mol), c.pairs) << c.data;
  }
}

TEST(SDData, DollarLineAlwaysEndsTheRecord) {
  // Straight after a value line, "$$$$" still ends the record: the next
  // record is not swallowed into the value.
  const std::string text = Mol("one", kOneAtom) + "> <A>\n1\n$$$$\n" + Mol("two", kOneAtom) + "> <B>\n2\n\n$$$$\n";
  const auto mols = ReadAll(text);
  ASSERT_EQ(mols.size(), 2u);
  EXPECT_EQ(SDPairs(*mols[0]), (std::vector<std::pair<std::string, std::string>>{{"A", "1"}}));
  EXPECT_STREQ(mols[1]->GetTitle(), "two");
  EXPECT_EQ(SDPairs(*mols[1]), (std::vector<std::pair<std::string, std::string>>{{"B", "2"}}));
}

TEST(SDFile, RecordsAfterFailuresAndEmptyRecords) {
  const std::string bad = Mol("bad", "  2  1  0  0  0  0  0  0  0  0999 V2000\n" + AtomLine("C") + "\n" + AtomLine("C") +
                                         "\n  0  1  1  0\nM  END\n> <X>\n1\n\n$$$$\n");
  // "x" directly followed by "$$$$" is a chunk too short to be a record: it
  // fails on its own and the next record is intact. The last record has no
  // "$$$$" and is still read.
  const std::string text = "x\n$$$$\n" + Mol("first", kOneAtom) + "$$$$\n" + bad + Mol("last", kOneAtom);
  int failures = 0;
  kxtest::StderrCapture err;
  const auto mols = ReadAll(text, 8, &failures);
  ASSERT_EQ(mols.size(), 2u);
  EXPECT_EQ(failures, 2);
  EXPECT_STREQ(mols[0]->GetTitle(), "first");
  EXPECT_STREQ(mols[1]->GetTitle(), "last");
}

TEST(RDAndRGFiles, WrappersAroundTheMolecule) {
  // Each "$" wrapper line is skipped and a molfile follows it. Trailing "$DTYPE"/"$DATUM" lines
  // can yield further records, so only the first two are checked.
  const std::string rd = "$RDFILE 1\n$DATM 2024\n$MFMT $MIREG 1\n" + Mol("rd1", kOneAtom) + "$MFMT $MIREG 2\n" +
                         Mol("rd2", kOneAtom) + "$DTYPE x\n$DATUM y\n";
  const auto mols = ReadAll(rd, 17);
  ASSERT_GE(mols.size(), 2u);
  EXPECT_STREQ(mols[0]->GetTitle(), "rd1");
  EXPECT_STREQ(mols[1]->GetTitle(), "rd2");

  // The RG file reads only the root table inside "$CTAB": R# atom 2 gets map index 1 from "M
  // RGP", and the "$RGP" block is dropped with a warning.
  const std::string rg = "$MDL  REV  1\n$MOL\n$HDR\nroot\n  -KxChem-          2D\n\n$END HDR\n$CTAB\n"
                         "  2  1  0  0  0  0  0  0  0  0999 V2000\n" + AtomLine("C") + "\n" + AtomLine("R#", 1) +
                         "\n  1  2  1  0\nM  RGP  1   2   1\nM  END\n$END CTAB\n$RGP\n  1\n$CTAB\n$END CTAB\n"
                         "$END RGP\n$END MOL\n";
  kxtest::StderrCapture err;
  bool ok = false;
  KxMol mol = ReadOne(rg, &ok, 2);
  ASSERT_TRUE(ok);
  EXPECT_STREQ(mol->GetTitle(), "root");
  EXPECT_EQ(Atoms(*mol)[1]->GetMapIdx(), 1u);
  EXPECT_NE(err.Text().find("Unsupported Rgroup definitions ignored"), std::string::npos);
}

// ---- V3000 ----

std::string V3(const std::string& counts, const std::string& atoms, const std::string& bonds = "",
               const std::string& tail = "") {
  // The classic counts line only announces V3000; the counts that are used come from "M  V30
  // COUNTS". Atom and bond blocks appear only when given text, and `tail` goes just before "END
  // CTAB".
  std::string s = "v3\n  -KxChem-          2D\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\n";
  s += "M  V30 COUNTS " + counts + "\n";
  if (!atoms.empty()) s += "M  V30 BEGIN ATOM\n" + atoms + "M  V30 END ATOM\n";
  if (!bonds.empty()) s += "M  V30 BEGIN BOND\n" + bonds + "M  V30 END BOND\n";
  return s + tail + "M  V30 END CTAB\nM  END\n";
}

const char* kTwoAtoms = "M  V30 1 C 0 0 0 0\nM  V30 2 O 1.5 0 0 0\n";

TEST(V3000Reader, CountsLine) {
  bool ok = false;
  // The fifth count is the chiral flag. Four counts fail with the count-line message.
  KxMol mol = ReadOne(V3("2 1 0 0 1", kTwoAtoms, "M  V30 1 2 1 2\n"), &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(Chiral(*mol));
  EXPECT_EQ(mol->NumBonds(), 1u);
  EXPECT_EQ(Bonds(*mol)[0]->GetOrder(), 2u);
  kxtest::StderrCapture err;
  mol = ReadOne(V3("2 1 0 0", kTwoAtoms, "M  V30 1 2 1 2\n"), &ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(err.Text().find("Invalid V3000 connection table count line!"), std::string::npos);
}

TEST(V3000Reader, HugeCountsAllocateNothingUpFront) {
  // Counts are only limits: every atom needs its line, so a count of four
  // billion fails at the end of the block instead of sizing arrays.
  for (const char* counts : {"4294967295 4294967295 0 0 0", "-1 -1 0 0 0", "2 4294967295 0 0 0"}) {
    bool ok = true;
    KxMol mol = ReadOne(V3(counts, kTwoAtoms, "M  V30 1 1 1 2\n"), &ok);
    EXPECT_FALSE(ok) << counts;
  }
}

// 140 pieces of 64 KiB, about 9 MB in all, are joined by '-' into one logical atom line, which
// exceeds the bound. The record fails and no atom is left in the molecule.
TEST(V3000Reader, ContinuedLinesAreBounded) {
  // A logical line that never ends stops growing at its bound and fails the
  // record, instead of taking memory for as long as the input goes on.
  std::string atoms = "M  V30 1 C 0 0 0 0 -\n";
  const std::string piece = "M  V30 " + std::string(65536, 'x') + "-\n";
  atoms.reserve(atoms.size() + 140 * piece.size());
  for (int i = 0; i < 140; ++i) atoms += piece;
  bool ok = true;
  KxMol mol = ReadOne(V3("1 0 0 0 0", atoms + "M  V30 CHG=1\n"), &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(mol->NumAtoms(), 0u);
}

TEST(V3000Reader, ContinuationIndicesAndProperties) {
  bool ok = false;
  // A trailing '-' joins the next "M  V30" line, so CHG=1 belongs to atom 1.
  KxMol mol = ReadOne(V3("1 0 0 0 0", "M  V30 1 C 0 0 0 0 -\nM  V30 CHG=1\n"), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(Atoms(*mol)[0]->GetFormalCharge(), 1);

  // Atom ids need not run 1..n: bonds name atoms by their ids, here 10, 20 and 30, and the
  // terminal oxygen gets 1 H. A bond to the unknown id 15 fails the record.
  mol = ReadOne(V3("3 2 0 0 0", "M  V30 10 C 0 0 0 0\nM  V30 20 C 1 0 0 0\nM  V30 30 O 2 0 0 0\n",
                   "M  V30 1 1 10 20\nM  V30 2 1 20 30\n"),
                &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(mol->NumBonds(), 2u);
  EXPECT_EQ(Atoms(*mol)[2]->GetImplicitHCount(), 1u);

  kxtest::StderrCapture err;
  mol = ReadOne(V3("3 1 0 0 0", "M  V30 10 C 0 0 0 0\nM  V30 20 C 1 0 0 0\nM  V30 30 O 2 0 0 0\n",
                   "M  V30 1 1 10 15\n"),
                &ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(err.Text().find("Invalid V3000 bond block format or unable to create bond!"), std::string::npos);

  struct Case {
    const char* atom;
    unsigned z, isotope, map, hydrogens;
    const char* name;
  };
  // MASS sets the isotope, while MASS=0 and MASS on R# set none. VAL=-1 means zero valence (0 H)
  // and VAL=0 means none given (4 H). RGROUPS with two labels takes the first as map index and
  // warns. Atom lists, NOT lists included, become atomic number 0 named "L". D is hydrogen-2 with
  // 1 H, R3 gets map index 3, and the last number on the line, 7, becomes the map index.
  const Case cases[] = {
      {"M  V30 1 C 0 0 0 0 MASS=13", 6, 13, 0, 4, ""},
      {"M  V30 1 R# 0 0 0 0 MASS=13", 0, 0, 0, 0, ""},
      {"M  V30 1 C 0 0 0 0 MASS=0", 6, 0, 0, 4, ""},
      {"M  V30 1 C 0 0 0 0 VAL=-1", 6, 0, 0, 0, ""},
      {"M  V30 1 C 0 0 0 0 VAL=0", 6, 0, 0, 4, ""},
      {"M  V30 1 C 0 0 0 0 RGROUPS=(2 1 2)", 0, 0, 1, 0, ""},
      {"M  V30 1 [C,N,O] 0 0 0 0", 0, 0, 0, 0, "L"},
      {"M  V30 1 NOT[C,N] 0 0 0 0", 0, 0, 0, 0, "L"},
      {"M  V30 1 D 0 0 0 0", 1, 2, 0, 1, ""},
      {"M  V30 1 R3 0 0 0 0", 0, 0, 3, 0, ""},
      {"M  V30 1 C 0 0 0 7", 6, 0, 7, 4, ""},
  };
  for (const Case& c : cases) {
    mol = ReadOne(V3("1 0 0 0 0", std::string(c.atom) + "\n"), &ok);
    ASSERT_TRUE(ok) << c.atom;
    const KxAtomBase* a = Atoms(*mol)[0];
    EXPECT_EQ(a->GetAtomicNum(), c.z) << c.atom;
    EXPECT_EQ(a->GetIsotope(), c.isotope) << c.atom;
    EXPECT_EQ(a->GetMapIdx(), c.map) << c.atom;
    EXPECT_EQ(a->GetImplicitHCount(), c.hydrogens) << c.atom;
    EXPECT_STREQ(a->GetName(), c.name) << c.atom;
  }
  EXPECT_NE(err.Text().find("Ignored unsupported multiple Rgroup labels at line: M  V30 1 C 0 0 0 0 RGROUPS=(2 1 2)"),
            std::string::npos);
}

TEST(V3000Reader, BondConfigurations) {
  struct Case {
    const char* bond;
    unsigned mark;
  };
  // CFG depends on bond order: 2 on a double bond is either, while on a single bond 1 is a wedge,
  // 3 a hash and 2 wavy.
  const Case cases[] = {{"M  V30 1 2 1 2 CFG=2", mdl_internal::kMarkDoubleEither},
                        {"M  V30 1 1 1 2 CFG=3", mdl_internal::kMarkHash},
                        {"M  V30 1 1 1 2 CFG=1", mdl_internal::kMarkWedge},
                        {"M  V30 1 1 1 2 CFG=2", mdl_internal::kMarkWavy}};
  for (const Case& c : cases) {
    bool ok = false;
    KxMol mol = ReadOne(V3("2 1 0 0 0", kTwoAtoms, std::string(c.bond) + "\n"), &ok);
    ASSERT_TRUE(ok) << c.bond;
    EXPECT_EQ(Bonds(*mol)[0]->GetData<unsigned>(mdl_internal::kBondStereoTag), c.mark) << c.bond;
  }
}

TEST(V3000Reader, StereoCollections) {
  // Atom ids 5, 1, 2, 3; collection lists name atoms by these ids.
  const std::string atoms = "M  V30 5 C 0 0 0 0\nM  V30 1 C 1 0 0 0\nM  V30 2 C 2 0 0 0\nM  V30 3 C 3 0 0 0\n";
  auto groups = [](const KxMolBase& mol) {
    std::vector<std::pair<unsigned, unsigned>> out;  // type, atom count
    std::unique_ptr<KxIterBase<KxGroupBase>> it(mol.GetGroups());
    for (; it->IsValid(); it->Next()) out.emplace_back(it->CurrentPtr()->GetGroupType(), it->CurrentPtr()->NumAtoms());
    return out;
  };
  auto coll = [](const std::string& lines) {
    return "M  V30 BEGIN COLLECTION\n" + lines + "M  V30 END COLLECTION\n";
  };
  bool ok = false;
  KxMol mol = ReadOne(V3("4 0 0 0 0", atoms, "", coll("M  V30 MDLV30/STEABS ATOMS=(2 1 2)\n")), &ok);
  ASSERT_TRUE(ok);
  // STEABS gives group type 1 with both listed atoms.
  EXPECT_EQ(groups(*mol), (std::vector<std::pair<unsigned, unsigned>>{{1, 2}}));

  mol = ReadOne(V3("4 0 0 0 0", atoms, "",
                   coll("M  V30 MDLV30/STERAC1 ATOMS=(1 3)\nM  V30 MDLV30/STERAC1 ATOMS=(1 5)\n")),
                &ok);
  ASSERT_TRUE(ok);
  // Two STERAC1 collections merge into one group of type 3 with 2 atoms.
  EXPECT_EQ(groups(*mol), (std::vector<std::pair<unsigned, unsigned>>{{3, 2}}));

  kxtest::StderrCapture err;
  mol = ReadOne(V3("4 0 0 0 0", atoms, "",
                   coll("M  V30 MDLV30/STERAC1 ATOMS=(1 3)\nM  V30 MDLV30/STERAC2 ATOMS=(2 3 1)\n")),
                &ok);
  ASSERT_TRUE(ok);
  // STERAC2 shares atom 3 with STERAC1, so it is refused with both messages and only the first
  // group, of 1 atom, remains.
  EXPECT_EQ(groups(*mol), (std::vector<std::pair<unsigned, unsigned>>{{3, 1}}));
  EXPECT_NE(err.Text().find("Illegal overlapping stereo collection basis"), std::string::npos);
  EXPECT_NE(err.Text().find("Cannot initialize stereo collection"), std::string::npos);

  // A long list over continuation lines.
  std::string list = "M  V30 MDLV30/STEREL1 ATOMS=(4 5 -\nM  V30 1 2 -\nM  V30 3)\n";
  mol = ReadOne(V3("4 0 0 0 0", atoms, "", coll(list)), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(groups(*mol), (std::vector<std::pair<unsigned, unsigned>>{{2, 4}}));
}

TEST(V3000Reader, TrailerRules) {
  bool ok = true;
  // A V3000 record with no collections or other trailer reads.
  KxMol mol = ReadOne(V3("2 0 0 0 0", kTwoAtoms, "", "") + "", &ok);
  EXPECT_TRUE(ok);
  std::string withChg = V3("2 0 0 0 0", kTwoAtoms);
  // A V2000 "M  CHG" line between "END CTAB" and "M  END" fails the record.
  withChg.insert(withChg.find("M  END"), "M  CHG  1   1   1\n");
  ReadOne(withChg, &ok);
  EXPECT_FALSE(ok);

  kxtest::StderrCapture err;
  const std::string sgroup = "M  V30 BEGIN SGROUP\nM  V30 1 SUP 0\nM  V30 END SGROUP\n";
  // Two Sgroup blocks give a single warning.
  mol = ReadOne(V3("2 0 0 0 0", kTwoAtoms, "", sgroup + sgroup), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(err.CountStartingWith("Warning: Unsupported Sgroup information ignored"), 1) << err.Text();
}

TEST(SDFile, DamagedTablesFailWithoutTakingTheNextRecord) {
  // Each damaged record is followed by an intact one, which must come
  // through: the damaged one fails at its own "$$$$".
  std::string v3 = V3("2 0 0 0 0", kTwoAtoms);
  const std::string twoAtoms = "  2  1  0  0  0  0  0  0  0  0999 V2000\n" + AtomLine("C") + "\n" + AtomLine("O", 1.5) +
                               "\n  1  2  1  0\nM  END\n";
  std::string fewerBonds = twoAtoms;
  // The bond count drops from 1 to 0, so the bond line is met among the properties. noCounts
  // zeroes both counts, so the atom lines land there instead.
  fewerBonds.replace(3, 3, "  0");
  std::string noCounts = twoAtoms;
  noCounts.replace(0, 6, "  0  0");
  const std::string cases[] = {
      v3.substr(0, v3.find("M  V30 2")),                         // cut in the V3000 atom block
      v3.substr(0, v3.find("M  END")),                           // V3000 without "M  END"
      Mol("a", twoAtoms.substr(0, twoAtoms.find("M  END"))),     // V2000 without "M  END"
      Mol("b", twoAtoms.substr(0, twoAtoms.find("  1  2  1"))),  // cut before the bond block
      Mol("c", fewerBonds),                                      // a bond line among the properties
      Mol("d", noCounts),                                        // atom lines among the properties
      "e\n  -KxChem-          2D\n",                            // a header cut short
  };
  for (const std::string& damaged : cases) {
    int failures = 0;
    // Every damaged chunk must fail exactly once at its own "$$$$", leaving "next" as the only
    // molecule.
    const auto mols = ReadAll(damaged + "$$$$\n" + Mol("next", kOneAtom) + "$$$$\n", 8, &failures);
    ASSERT_EQ(mols.size(), 1u) << damaged;
    EXPECT_STREQ(mols[0]->GetTitle(), "next") << damaged;
    EXPECT_EQ(failures, 1) << damaged;
  }
}

}  // namespace
}  // namespace KxChem
