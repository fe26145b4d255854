/*
 * Tests the SKC sketch reader on byte strings built in memory. Sketch writes a four-byte header
 * and then records, each an op code, a two-byte length and data, in either byte order. Its Atom,
 * Bond and Arrow helpers chain the records for one drawn object. Read passes the bytes to
 * KxReadSKCFile through a text stream. The tests then check the molecule's atoms, bonds, title,
 * comments, stereo marks and reaction roles, and that malformed records fail or are skipped.
 */
#include "chem/formats/skc/skc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "chem/formats/mdl/mdl_wedges.h"
#include "chem/molecule/mc_mol.h"
#include "chem/perception/element_data.h"
#include "chem/perception/mol_builder_test_util.h"
#include "chem/smiles/canonical_smiles_test_util.h"
#include "chem/smiles/mol_comments.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "chem/streams/mol_text_test_util.h"
#include "test_support.h"

namespace KxChem {
namespace {

using kxtest::AtomsOf;
using kxtest::BondsOf;

// Builds sketch files record by record in either byte order (no sketch file
// from elsewhere is at hand).
class Sketch {
 public:
  // The header is byte 1, then byte 3 and byte 0 in the order that marks the byte order
  // ("\1\3\0\0" little, "\1\0\3\0" big).
  explicit Sketch(bool little) : little_(little) { bytes_ = std::string{1, little ? '\3' : '\0', little ? '\0' : '\3', 0}; }

  // Only the low 16 bits are kept. For example, 275 (0x0113) gives the bytes 0x13, 0x01 in little
  // order and 0x01, 0x13 in big order.
  std::string Short(int v) const {
    const char lo = static_cast<char>(v & 0xFF), hi = static_cast<char>((v >> 8) & 0xFF);
    return little_ ? std::string{lo, hi} : std::string{hi, lo};
  }
  // Copies the float's bytes as held in memory and reverses them when big order is asked for.
  std::string Float(float f) const {
    char b[4];
    std::memcpy(b, &f, 4);
    std::string s(b, 4);
    if (!little_) std::swap(s[0], s[3]), std::swap(s[1], s[2]);
    return s;
  }
  static std::string Byte(int v) { return std::string(1, static_cast<char>(v)); }
  // A one-byte length followed by the text. Titles, comments and atom names are written this way.
  static std::string Counted(const std::string& text) { return Byte(static_cast<int>(text.size())) + text; }

  // Op codes of 255 and above are escaped: 300 becomes 0xff followed by 45. The length counts its
  // own two bytes, so empty data gives 2.
  Sketch& Record(int op, const std::string& data) {
    if (op >= 255) {
      bytes_ += '\xff';
      bytes_ += static_cast<char>(op - 255);
    } else {
      bytes_ += static_cast<char>(op);
    }
    bytes_ += Short(static_cast<int>(data.size()) + 2) + data;
    return *this;
  }
  // Opens an object record (op 3) with its type byte. The type is 33 for atoms and 32 for bonds;
  // 12 precedes a molecule's atoms.
  Sketch& Object(int type) { return Record(3, Byte(type)); }
  // An atom object at drawing position (x, y).
  Sketch& Atom(int element, float x, float y) {
    Object(33);
    Record(22, Float(x) + Float(y));
    // Carbon writes no element record and relies on the reader's default, which is why the
    // expected SMILES show C.
    return element == 6 ? *this : Record(23, Short(element));
  }
  // Record 39 holds the two atom indexes. The order record (40) is written only for orders other
  // than 1, and the stereo record (41) only when non-zero.
  Sketch& Bond(int a, int b, int order = 1, int stereo = 0) {
    Object(32);
    Record(39, Short(a) + Short(b));
    if (order != 1) Record(40, Byte(order));
    return stereo ? Record(41, Byte(stereo)) : *this;
  }
  // A line record (13) with its end points, record 57 with 4, and the head indicator (56). The
  // object type defaults to 4.
  Sketch& Arrow(int x1, int y1, int x2, int y2, int head = 1, int type = 4) {
    Object(type);
    Record(13, Short(x1) + Short(y1) + Short(x2) + Short(y2));
    Record(57, Byte(4));
    return Record(56, Byte(head));
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  bool little_;
  std::string bytes_;
};

bool Read(const std::string& bytes, KxMolBase& mol) {
  return kxtest::ReadFromText(KxFormat::SKC, bytes, [&](kxmolistream& in) { return KxReadSKCFile(in, mol); });
}

std::string Smiles(const KxMolBase& mol) { return kxtest::CanonicalSmilesOf(mol); }

TEST(SKCRead, BothByteOrdersReadAlike) {
  std::vector<std::string> smiles;
  std::vector<std::vector<float>> coords;
  for (const bool little : {true, false}) {
    Sketch s(little);
    // Title (64) and comment (65) records must come before the first object; the malformed-record
    // cases below show this.
    s.Record(64, Sketch::Counted("drawn")).Record(65, Sketch::Counted("a note"));
    s.Object(12);
    s.Atom(6, 240, 240).Atom(6, 480, 240).Atom(8, 720, 240);
    // The expectations below show that charge byte 15 gives -1 and 17 gives +1, and that isotope
    // byte 20 gives the default mass number plus one.
    s.Record(27, Sketch::Byte(15)).Record(25, Sketch::Counted("oxy"));
    s.Atom(7, 960, 240).Record(27, Sketch::Byte(17)).Record(29, Sketch::Byte(20));
    s.Bond(0, 1).Bond(1, 2);
    KxMol mol(1);
    ASSERT_TRUE(Read(s.Bytes(), *mol)) << little;
    EXPECT_STREQ(mol->GetTitle(), "drawn");
    EXPECT_STREQ(KxGetMolComment(*mol), "a note");
    EXPECT_EQ(mol->GetDimension(), 2u);
    const auto atoms = AtomsOf(*mol);
    ASSERT_EQ(atoms.size(), 4u);
    EXPECT_EQ(atoms[2]->GetFormalCharge(), -1);
    EXPECT_STREQ(KxGetAtomComment(atoms[2]), "oxy");
    EXPECT_EQ(atoms[3]->GetFormalCharge(), 1);
    EXPECT_EQ(atoms[3]->GetIsotope(), KxGetDefaultMassNumber(7) + 1);
    smiles.push_back(Smiles(*mol));
    std::vector<float> xyz;
    for (KxAtomBase* atom : atoms) {
      float p[3];
      mol->GetCoords(atom, p);
      xyz.insert(xyz.end(), p, p + 3);
    }
    coords.push_back(xyz);
  }
  EXPECT_EQ(smiles[0], "CC[O-].[15NH4+]");
  EXPECT_EQ(smiles[0], smiles[1]);
  EXPECT_EQ(coords[0], coords[1]);
  // x / 240 - 6 and 4 - y / 240.
  EXPECT_NEAR(coords[0][0], -5.0f, 1e-5);
  EXPECT_NEAR(coords[0][1], 3.0f, 1e-5);
}

// A carbon bonded to three carbons keeps one implicit hydrogen with no statement. The radical
// records and valence 15 leave it none, and stated valence 5 leaves 5 - 3 = 2.
TEST(SKCRead, ValenceRadicalAndIsotopeRules) {
  struct Case {
    const char* what;
    int op;
    int value;
    unsigned hydrogens;
  } cases[] = {
      {"doublet radical centre of three", 28, 2, 0},
      {"singlet radical", 28, 1, 0},
      {"stated valence 15", 30, 15, 0},
      {"stated valence 5", 30, 5, 2},
      {"no statement", 0, 0, 1},
  };
  for (const Case& c : cases) {
    Sketch s(true);
    s.Atom(6, 480, 480);
    if (c.op) s.Record(c.op, Sketch::Byte(c.value));
    s.Atom(6, 240, 480).Atom(6, 720, 480).Atom(6, 480, 240);
    s.Bond(0, 1).Bond(0, 2).Bond(0, 3);
    KxMol mol(1);
    ASSERT_TRUE(Read(s.Bytes(), *mol)) << c.what;
    EXPECT_EQ(AtomsOf(*mol)[0]->GetImplicitHCount(), c.hydrogens) << c.what;
  }
  Sketch s(true);
  // Isotope byte 19 gives the default mass number, as 20 gave one more in the byte-order test.
  s.Atom(6, 0, 0).Record(29, Sketch::Byte(19));
  KxMol mol(1);
  ASSERT_TRUE(Read(s.Bytes(), *mol));
  EXPECT_EQ(AtomsOf(*mol)[0]->GetIsotope(), KxGetDefaultMassNumber(6));
}

TEST(SKCRead, RGroupsAliasesAndMapIndexes) {
  Sketch s(false);
  // Element 275 followed by 1 and 3 makes an atom of number 0 with map index 3. The 232 record
  // names it R1.
  s.Atom(6, 0, 0).Record(23, s.Short(275) + s.Short(1) + s.Short(3)).Record(232, Sketch::Counted("R1"));
  // A 232 name on an ordinary element is not kept; record 96 sets map index 7.
  s.Atom(8, 240, 0).Record(232, Sketch::Counted("ignored")).Record(96, s.Short(7));
  s.Atom(0, 480, 0).Record(23, s.Short(104));
  KxMol mol(1);
  ASSERT_TRUE(Read(s.Bytes(), *mol));
  const auto atoms = AtomsOf(*mol);
  EXPECT_EQ(atoms[0]->GetAtomicNum(), 0u);
  EXPECT_EQ(atoms[0]->GetMapIdx(), 3u);
  EXPECT_STREQ(atoms[0]->GetName(), "R1");
  EXPECT_STREQ(atoms[1]->GetName(), "");
  EXPECT_EQ(atoms[1]->GetMapIdx(), 7u);
  EXPECT_EQ(atoms[2]->GetAtomicNum(), 0u) << "numbers above 103 are no element";

  Sketch bad(true);
  // The same R-group record with 2 in place of 1 fails the whole read.
  bad.Atom(6, 0, 0).Record(23, bad.Short(275) + bad.Short(2) + bad.Short(3));
  EXPECT_FALSE(Read(bad.Bytes(), *mol));
}

TEST(SKCRead, MalformedRecordsFail) {
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
  };
  // Runs `add` on a fresh little-order sketch and returns its bytes.
  const auto with = [](const std::function<void(Sketch&)>& add) {
    Sketch s(true);
    add(s);
    return s.Bytes();
  };
  // Records 19 and 20 nest and unnest: a bad charge record at depth 2 is passed over, while the
  // same fault at the top level fails the read.
  const std::vector<Case> cases = {
      {"bad header", std::string("\x01\x03\x03\x00", 4), false},
      {"short header", std::string("\x01\x03", 2), false},
      {"header only", std::string("\x01\x03\x00\x00", 4), true},
      {"charge record of length 4", with([](Sketch& s) { s.Atom(6, 0, 0).Record(27, std::string("\x11\x00", 2)); }), false},
      {"charge outside an atom", with([](Sketch& s) { s.Object(12).Record(27, "\x11"); }), false},
      {"line outside a graphic is skipped", with([](Sketch& s) { s.Atom(6, 0, 0).Record(13, "x"); }), true},
      {"title after the first object", with([](Sketch& s) { s.Atom(6, 0, 0).Record(64, Sketch::Counted("t")); }),
       false},
      {"title length disagrees with its count", with([](Sketch& s) { s.Record(64, "\x05" "ab"); }), false},
      {"bond to a bond object's place", with([](Sketch& s) { s.Atom(6, 0, 0).Bond(0, 1); }), false},
      {"bond beyond the table", with([](Sketch& s) { s.Atom(6, 0, 0).Bond(0, 9); }), false},
      {"unknown op skipped", with([](Sketch& s) { s.Record(300, "abc").Atom(6, 0, 0); }), true},
      {"bad record inside depth 2 is skipped",
       with([](Sketch& s) { s.Atom(6, 0, 0).Record(19, "").Record(19, "").Record(27, "xx").Record(20, "").Record(20, ""); }),
       true},
      {"length below 2", std::string("\x01\x03\x00\x00\x03\x01\x00", 7), false},
      {"escape byte at the end", std::string("\x01\x03\x00\x00\xff", 5), false},
      {"lone trailing op code", with([](Sketch& s) { s.Atom(6, 0, 0); }) + "\x03", true},
  };
  for (const Case& c : cases) {
    KxMol mol(1);
    EXPECT_EQ(Read(c.bytes, *mol), c.ok) << c.what;
  }
  kxtest::StderrCapture err;
  KxMol mol(1);
  // A bond from an atom to itself fails the read and prints exactly one warning.
  EXPECT_FALSE(Read(with([](Sketch& s) { s.Atom(6, 0, 0).Bond(0, 0); }), *mol));
  EXPECT_EQ(err.CountStartingWith("Warning: SKC file contains a bond to the same atom index!"), 1);
}

TEST(SKCRead, BondToLaterAtomAndMoleculeBase) {
  Sketch s(false);
  s.Atom(6, 0, 0);  // dropped from the numbering by the molecule object below
  // After the molecule object, indexes count from its own objects. 0 is this carbon, 1 is the bond
  // object, and 2 is the oxygen drawn after the bond, so a bond may name a later atom.
  s.Object(12).Atom(6, 0, 0).Bond(0, 2, 2).Atom(8, 240, 0);
  KxMol mol(1);
  ASSERT_TRUE(Read(s.Bytes(), *mol));
  EXPECT_EQ(Smiles(*mol), "C.C=O");
}

TEST(SKCRead, WedgesGiveAtomStereo) {
  // A centre with a wedge or a hash to F.
  std::vector<std::string> out;
  // Stereo byte 1 is read as a wedge and 6 as a hash. The bond's int type keeps the byte.
  for (const int wedge : {1, 6}) {
    Sketch s(true);
    s.Atom(6, 480, 480).Atom(9, 480, 240).Atom(17, 720, 600).Atom(35, 240, 600);
    s.Bond(0, 1, 1, wedge).Bond(0, 2).Bond(0, 3);
    KxMol mol(1);
    ASSERT_TRUE(Read(s.Bytes(), *mol));
    EXPECT_EQ(KxGetBondMark(*BondsOf(*mol)[0]), wedge == 1 ? KxBondMark::Wedge : KxBondMark::Hash);
    EXPECT_EQ(BondsOf(*mol)[0]->GetIntType(), static_cast<unsigned>(wedge));
    out.push_back(Smiles(*mol));
  }
  // Only the wedge case is checked for a chirality mark; the hash must give a different SMILES.
  EXPECT_NE(out[0].find('@'), std::string::npos) << out[0];
  EXPECT_NE(out[0], out[1]);
}

TEST(SKCRead, ArrowSplitsReactantsAndProducts) {
  // A C-O reactant to the left of the arrow and a C#N product to its right. `join` adds a molecule
  // whose bond spans both positions, and `extraType` adds a further arrow-like object.
  const auto drawing = [](int head, int extraType, bool join) {
    Sketch s(true);
    s.Atom(6, 240, 240).Atom(8, 480, 240).Bond(0, 1);
    s.Arrow(720, 240, 1200, 240, head);
    s.Object(12).Atom(6, 1440, 240).Atom(7, 1680, 240).Bond(0, 1, 3);
    if (join) s.Object(12).Atom(6, 480, 240).Atom(6, 1440, 240).Bond(0, 1);
    if (extraType) s.Arrow(0, 0, 10, 0, 1, extraType);
    return s.Bytes();
  };
  KxMol mol(1);
  ASSERT_TRUE(Read(drawing(1, 0, false), *mol));
  EXPECT_TRUE(mol->IsRxn());
  std::vector<unsigned> roles;
  for (KxAtomBase* atom : AtomsOf(*mol)) roles.push_back(atom->GetRxnRole());
  // Role 1 for atoms on the arrow's tail side, 3 for those on its head side.
  EXPECT_EQ(roles, (std::vector<unsigned>{1, 1, 3, 3}));

  // Head indicator 2: the arrow points the other way.
  mol->Clear();
  ASSERT_TRUE(Read(drawing(2, 0, false), *mol));
  roles.clear();
  for (KxAtomBase* atom : AtomsOf(*mol)) roles.push_back(atom->GetRxnRole());
  EXPECT_EQ(roles, (std::vector<unsigned>{3, 3, 1, 1}));

  struct Case {
    const char* what;
    int extraType;
    bool join;
  } plain[] = {{"a second arrow", 4, false}, {"a later arrow object of type 14", 14, false},
               {"a bond across the arrow", 0, true}};
  // Each of these leaves the drawing a plain molecule rather than a reaction.
  for (const Case& c : plain) {
    KxMol m(1);
    ASSERT_TRUE(Read(drawing(1, c.extraType, c.join), *m)) << c.what;
    EXPECT_FALSE(m->IsRxn()) << c.what;
  }
}

}  // namespace
}  // namespace KxChem
