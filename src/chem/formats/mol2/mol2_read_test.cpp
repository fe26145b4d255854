#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/formats/mol2/mol2.h"
#include "chem/formats/mol2/mol2_test_util.h"
#include "chem/molecule/mc_mol.h"
#include "chem/perception/allowed_valence.h"
#include "system/byte_stream.h"
#include "system/file_stream.h"
#include "test_support.h"

namespace KxChem {
namespace {

using mol2test::AtomsOf;

using mol2test::ReadRecords;
using mol2test::ReadOne;

// A record with the given atom and bond lines; counts from the line counts.
std::string Record(const std::string& title, const std::vector<std::string>& atoms,
                   const std::vector<std::string>& bonds, const std::string& prefix = "@<TRIPOS>") {
  std::string t = prefix + "MOLECULE\n" + title + "\n" + std::to_string(atoms.size()) + " " +
                  std::to_string(bonds.size()) + " 0 0 0\nSMALL\nNO_CHARGES\n\n" + prefix + "ATOM\n";
  for (const std::string& a : atoms) t += a + "\n";
  t += prefix + "BOND\n";
  for (const std::string& b : bonds) t += b + "\n";
  return t;
}

const std::vector<std::string> kEthanolAtoms = {
    "1 C1 0.0 0.0 0.0 C.3 1 MOL 0.0", "2 C2 1.5 0.0 0.0 C.3 1 MOL 0.0", "3 O1 2.0 1.2 0.0 O.3 1 MOL -0.4"};
const std::vector<std::string> kEthanolBonds = {"1 1 2 1", "2 2 3 1"};

TEST(Mol2Reader, EthanolWithImpliedHydrogens) {
  bool ok = false;
  KxMol mol = ReadOne(Record("ethanol", kEthanolAtoms, kEthanolBonds), false, 0x4000, &ok);
  ASSERT_TRUE(ok);
  EXPECT_STREQ(mol->GetTitle(), "ethanol");
  EXPECT_EQ(mol->GetDimension(), 3u);
  const auto atoms = AtomsOf(*mol);
  ASSERT_EQ(atoms.size(), 3u);
  EXPECT_EQ(atoms[0]->GetImplicitHCount(), 3u);
  EXPECT_EQ(atoms[1]->GetImplicitHCount(), 2u);
  EXPECT_EQ(atoms[2]->GetImplicitHCount(), 1u);
  EXPECT_STREQ(atoms[2]->GetName(), "O1");
  EXPECT_FLOAT_EQ(static_cast<float>(atoms[2]->GetPartialCharge()), -0.4f);
  double xyz[3];
  mol->GetCoords(atoms[2], xyz);
  EXPECT_DOUBLE_EQ(xyz[1], static_cast<double>(1.2f));
  // With the hydrogen flag nothing is added.
  KxMol explicitH = ReadOne(Record("ethanol", kEthanolAtoms, kEthanolBonds), true);
  EXPECT_EQ(AtomsOf(*explicitH)[0]->GetImplicitHCount(), 0u);
}

TEST(Mol2Reader, TwoRecordsShareTheHeaderLookAhead) {
  const std::string text = Record("first", kEthanolAtoms, kEthanolBonds) + Record("second", kEthanolAtoms, {"1 1 2 2"});
  kxmolistream in;
  ASSERT_TRUE(in.openstring(text));
  in.SetFormat(KxFormat::MOL2);
  KxMol a(1), b(1), c(1);
  ASSERT_TRUE(KxReadMOL2File(in, *a, false));
  EXPECT_STREQ(a->GetTitle(), "first");
  EXPECT_EQ(a->NumBonds(), 2u);
  // The first read took the 11 bytes "@<TRIPOS>MO" of the second header.
  EXPECT_EQ(KxMolStreamPeekChar(in), 'L');
  ASSERT_TRUE(KxReadMOL2File(in, *b, false));
  EXPECT_STREQ(b->GetTitle(), "second");
  EXPECT_EQ(b->NumAtoms(), 3u);
  EXPECT_EQ(b->NumBonds(), 1u);
  EXPECT_FALSE(KxReadMOL2File(in, *c, false)) << "nothing left";
}

TEST(Mol2Reader, HeadersWithoutPrefixReadTheSame) {
  const auto plain = ReadRecords(Record("ethanol", kEthanolAtoms, kEthanolBonds, "@"));
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_STREQ(plain[0]->GetTitle(), "ethanol");
  EXPECT_EQ(plain[0]->NumAtoms(), 3u);
  EXPECT_EQ(plain[0]->NumBonds(), 2u);
}

TEST(Mol2Reader, LinesBeforeTheFirstMoleculeAreSkipped) {
  const auto mols = ReadRecords("# comment\n\nanything\n" + Record("x", kEthanolAtoms, kEthanolBonds));
  ASSERT_EQ(mols.size(), 1u);
  EXPECT_EQ(mols[0]->NumAtoms(), 3u);
}

TEST(Mol2Reader, WarningsThatFailTheRecord) {
  struct Case {
    std::string text;
    std::string warning;
  };
  const Case cases[] = {
      {"@<TRIPOS>ATOM\n1 C1 0 0 0 C.3\n", "Warning: Invalid number of atoms in MOL2 format = (@<TRIPOS>ATOM)"},
      {"@<TRIPOS>MOLECULE\nx\nabc\nSMALL\n", "Warning: Malformed atom and bond count block in MOL2 format = (abc)"},
      {"@<TRIPOS>MOLECULE\nx\n-1 2\nSMALL\n@<TRIPOS>ATOM\n",
       "Warning: Invalid number of atoms in MOL2 format = (@<TRIPOS>ATOM)"},
      {"@<TRIPOS>MOLECULE\nx\n0 -2\nSMALL\n@<TRIPOS>BOND\n",
       "Warning: Invalid number of bonds in MOL2 format = (@<TRIPOS>BOND)"},
      {"\xC3\xA9", "Warning: Unable to read MOL2 file because of (int)195 is greater than the maximum (char)127 "},
  };
  for (const Case& c : cases) {
    kxtest::StderrCapture err;
    bool ok = true;
    KxMol mol = ReadOne(c.text, false, 0x4000, &ok);
    EXPECT_FALSE(ok) << c.text;
    EXPECT_EQ(err.Lines(), std::vector<std::string>{c.warning}) << c.text;
    EXPECT_EQ(mol->NumAtoms(), 0u);
  }
}

TEST(Mol2Reader, InputEndingInsideASectionFails) {
  const std::string full = Record("x", kEthanolAtoms, kEthanolBonds);
  for (const std::string& cut : {full.substr(0, full.find("3 O1")), full.substr(0, full.find("2 2 3")),
                                 std::string("@<TRIPOS>MOLECULE\n"), std::string("@<TRIPOS>MOLECULE\nx\n")}) {
    kxtest::StderrCapture err;
    bool ok = true;
    KxMol mol = ReadOne(cut, false, 0x4000, &ok);
    EXPECT_FALSE(ok) << cut;
    EXPECT_EQ(mol->NumAtoms(), 0u) << "a failed record leaves the molecule cleared";
  }
}

TEST(Mol2Reader, CountBeyondTheLinesPresentNeverTakesTheNextRecord) {
  // Five atoms announced, three present: the record fails and the next one
  // is read whole.
  std::string bad = Record("bad", kEthanolAtoms, kEthanolBonds);
  bad.replace(bad.find("3 2 0"), 5, "5 2 0");
  int failures = 0;
  const auto mols = ReadRecords(bad + Record("good", kEthanolAtoms, kEthanolBonds), &failures);
  EXPECT_EQ(failures, 1);
  ASSERT_EQ(mols.size(), 1u);
  EXPECT_STREQ(mols[0]->GetTitle(), "good");
  EXPECT_EQ(mols[0]->NumAtoms(), 3u);
}

// A damaged record fails alone, keeping its title for the read warning, and
// the records on both sides read whole.
TEST(Mol2Reader, DamagedRecordFailsAloneAndKeepsItsTitle) {
  const std::string b = Record("b", kEthanolAtoms, kEthanolBonds);
  // `t` with its first `from` replaced by `to`.
  const auto edited = [](std::string t, const std::string& from, const std::string& to) {
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const auto replaced = [&](const std::string& from, const std::string& to) { return edited(b, from, to); };
  struct Case {
    const char* what;
    std::string record;
    const char* title;  // what the failed molecule is left with
  };
  const Case cases[] = {
      {"ATOM header lost", replaced("@<TRIPOS>ATOM\n", ""), "b"},
      {"BOND header lost", replaced("@<TRIPOS>BOND\n", ""), "b"},
      {"one atom line fewer than counted", replaced("3 O1", "@3 O1"), "b"},
      {"one atom line more than counted", replaced("3 2 0 0 0", "2 2 0 0 0"), "b"},
      {"counts line lost", replaced("3 2 0 0 0\n", ""), "b"},
      {"name and counts lost", replaced("b\n3 2 0 0 0\n", ""), nullptr},
      // Bytes cut from the counts into the second atom line: what stands in
      // the counts' place reads as no atoms, but atom and bond lines follow.
      {"counts to the second atom's x lost",
       replaced("3 2 0 0 0\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n1 C1 0.0 0.0 0.0 C.3 1 MOL 0.0\n2 C2 1.5", ""), "b"},
      // Counts of no atoms, and no section headers: its atom and bond lines
      // stand outside any section.
      {"counts of no atoms and section headers lost",
       edited(edited(replaced("3 2 0 0 0\n", "0\n"), "@<TRIPOS>ATOM\n", ""), "@<TRIPOS>BOND\n", ""), "b"},
      {"a byte above 127 starting a line", replaced("@<TRIPOS>BOND", "\xE9@<TRIPOS>BOND"), "b"},
      // The ATOM section then starts a record without a MOLECULE section.
      {"MOLECULE header lost", replaced("@<TRIPOS>MOLECULE\n", ""), nullptr},
      // A byte above 127 in a header spoils that header, not the record before.
      {"a byte above 127 in the MOLECULE header", replaced("@<TRIPOS>MOLECULE\n", "@<TRIPOS>M\xE9OLECULE\n"), nullptr},
      // Bytes lost up to the next header join it to a line of this record.
      {"the last bond line and the line end before the next header lost", b.substr(0, b.find("\n2 2 3")), "b"},
  };
  const std::string a = Record("a", kEthanolAtoms, kEthanolBonds);
  const std::string c = Record("c", kEthanolAtoms, kEthanolBonds);
  for (const Case& k : cases) {
    kxtest::StderrCapture err;
    kxmolistream in;
    ASSERT_TRUE(in.openstring(a + k.record + c));
    in.SetFormat(KxFormat::MOL2);
    std::vector<std::string> read;
    int failures = 0;
    while (in.HasBytes()) {
      KxMol mol(1);
      if (KxReadMOL2File(in, *mol, false)) {
        read.push_back(mol->GetTitle());
        EXPECT_EQ(mol->NumAtoms(), 3u) << k.what;
        EXPECT_EQ(mol->NumBonds(), 2u) << k.what;
      } else {
        ++failures;
        if (k.title) {
          EXPECT_STREQ(mol->GetTitle(), k.title) << k.what;
        }
      }
    }
    EXPECT_EQ(read, (std::vector<std::string>{"a", "c"})) << k.what;
    EXPECT_EQ(failures, 1) << k.what;
  }
}

// A file cut within the first bytes of a record's header: those bytes are a
// record of their own, which fails, and the record before reads (or fails)
// as it would alone.
TEST(Mol2Reader, InputEndingInTheFirstBytesOfAHeader) {
  const std::string a = Record("a", kEthanolAtoms, kEthanolBonds);
  const std::string spoiled = Record("s", kEthanolAtoms, {"1 1 2 1", "2 2 x 1"});
  struct Case {
    std::string text;
    std::vector<std::string> read;
    int failures;
  } cases[] = {
      {a + "@", {"a"}, 1},
      {a + "@<TR\n", {"a"}, 1},
      {a + "@<TRIPOS>\r\n", {"a"}, 1},
      {spoiled + "@<TRIPOS>M", {}, 2},
      {a + "@<TRIPOS>MOL", {"a"}, 1},  // told by its first 11 bytes
  };
  for (const Case& c : cases) {
    int failures = 0;
    std::vector<std::string> read;
    for (const KxMol& mol : ReadRecords(c.text, &failures)) read.emplace_back(mol->GetTitle());
    EXPECT_EQ(read, c.read) << c.text;
    EXPECT_EQ(failures, c.failures) << c.text;
  }
}

TEST(Mol2Reader, MoleculeSectionLines) {
  struct Case {
    std::string header;
    const char* title;
    const char* comment;
    unsigned atoms;
    unsigned bonds;
  };
  const std::string atoms = "@<TRIPOS>ATOM\n" + kEthanolAtoms[0] + "\n" + kEthanolAtoms[1] + "\n";
  const Case cases[] = {
      {"*****\n2 1\nSMALL\nNO_CHARGES\n\ncomment here\n", "", "comment here", 2, 1},
      {"   \n2 1\nSMALL\nNO_CHARGES\n", "", "", 2, 1},
      {"  two words  \n2\nSMALL\n", "two words", "", 2, 0},  // a counts line of one number reads no bonds
      // No molecule type line: the ATOM header right after the counts is
      // still the ATOM header.
      {"x\n2 1\n", "x", "", 2, 1},
  };
  for (const Case& c : cases) {
    bool ok = false;
    KxMol mol = ReadOne("@<TRIPOS>MOLECULE\n" + c.header + atoms + "@<TRIPOS>BOND\n1 1 2 1\n", false, 0x4000, &ok);
    EXPECT_TRUE(ok) << c.header;
    EXPECT_STREQ(mol->GetTitle(), c.title) << c.header;
    EXPECT_STREQ(KxGetMolComment(*mol), c.comment) << c.header;
    EXPECT_EQ(mol->NumAtoms(), c.atoms) << c.header;
    EXPECT_EQ(mol->NumBonds(), c.bonds) << c.header;
  }
}

TEST(Mol2Reader, AtomElementsTypesAndIsotopes) {
  KxMol mol = ReadOne(Record("x",
                             {"1 C1 0 0 0 C.ar", "2 FE 0 0 0 X.y", "3 H1 0 0 0 D", "4 H2 0 0 0 t", "5 Ca 0 0 0 Du",
                              "6 CA 0 0 0 Du", "7 Xx 0 0 0 Lp", "8 N1 0 0 0 n.PL3", "9 Cl1 0 0 0 Cl"},
                             {}));
  struct Expect {
    unsigned z;
    const char* type;
    unsigned isotope;
  };
  const Expect expect[] = {{6, "C.ar", 0}, {26, "Du", 0}, {1, "Du", 2},   {1, "Du", 3}, {20, "Du", 0},
                           {6, "Du", 0},   {0, "Lp", 0},  {7, "N.pl3", 0}, {17, "Cl", 0}};
  const auto atoms = AtomsOf(*mol);
  ASSERT_EQ(atoms.size(), std::size(expect));
  for (size_t i = 0; i < atoms.size(); ++i) {
    EXPECT_EQ(atoms[i]->GetAtomicNum(), expect[i].z) << i;
    EXPECT_STREQ(atoms[i]->GetStringType(), expect[i].type) << i;
    EXPECT_EQ(atoms[i]->GetIsotope(), expect[i].isotope) << i;
  }
}

TEST(Mol2Reader, ElementFromAtomName) {
  struct Case {
    const char* name;
    unsigned z;
  };
  const Case cases[] = {{"CA", 6},  {"Ca", 20}, {"CL", 17}, {"Cl", 17}, {"HG1", 1}, {"Hg", 80}, {"Ff", 0},
                        {"Uu", 0},  {"", 0},    {"O1", 8},  {"N.x", 7}, {"ZN1", 30}, {"Br", 35}, {"BR", 35},
                        {"he", 2},  {"hX", 1},  {"Sc", 21}, {"SD", 16}, {"Xe", 54}, {"Q", 0}};
  for (const Case& c : cases) EXPECT_EQ(KxGetAtomicNumFromAtomName(c.name), c.z) << c.name;
  EXPECT_EQ(KxGetAtomicNumFromAtomName(nullptr), 0u);
}

TEST(Mol2Reader, OverlongFieldsAreCutAndTheFollowingFieldsKeepTheirPlace) {
  // Each field longer than the 80 bytes kept, the line within 511 characters.
  const std::string name(120, 'N');
  const std::string type = "C.3" + std::string(100, 'x');
  KxMol mol = ReadOne(Record("x", {"1 " + name + " 1 2 3 " + type + " 1 " + std::string(120, 'R') + " 0.25"}, {}),
                      false, 0x4002);
  const auto atoms = AtomsOf(*mol);
  ASSERT_EQ(atoms.size(), 1u);
  EXPECT_EQ(std::string(atoms[0]->GetName()), std::string(79, 'N'));
  EXPECT_EQ(std::string(atoms[0]->GetStringType()).size(), 79u);
  EXPECT_EQ(KxAtomGetResidue(*atoms[0]).name, std::string(79, 'R'));
  EXPECT_FLOAT_EQ(static_cast<float>(atoms[0]->GetPartialCharge()), 0.25f);
  double xyz[3];
  mol->GetCoords(atoms[0], xyz);
  EXPECT_EQ(xyz[2], 3.0);
  // A line longer than the 511 characters kept loses its tail only.
  KxMol longLine = ReadOne(Record("x", {"1 C1 1 2 3 C.3 1 MOL 0.5 " + std::string(1000, 'z')}, {"1 1 1 1"}));
  EXPECT_EQ(longLine->NumAtoms(), 1u);
}

TEST(Mol2Reader, UnreadableAtomFieldsKeepDefaults) {
  KxMol mol = ReadOne(Record("x", {"x C1 1 2 3 C.3", "2 C2 abc", ""}, {}));
  const auto atoms = AtomsOf(*mol);
  ASSERT_EQ(atoms.size(), 3u);
  EXPECT_STREQ(atoms[0]->GetName(), "") << "a line whose id does not convert keeps every default";
  EXPECT_EQ(atoms[0]->GetAtomicNum(), 0u);
  EXPECT_STREQ(atoms[1]->GetName(), "C2");
  EXPECT_EQ(atoms[1]->GetAtomicNum(), 6u) << "element from the name when the type is missing";
  EXPECT_STREQ(atoms[1]->GetStringType(), "Du");
}

TEST(Mol2Reader, CarboxylateAndNitroFromAromaticBonds) {
  // Acetate with "ar" bonds to its oxygens, nitromethane likewise.
  KxMol acetate = ReadOne(Record("x", {"1 C1 0 0 0 C.3", "2 C2 0 0 0 C.2", "3 O1 0 0 0 O.co2", "4 O2 0 0 0 O.co2"},
                                 {"1 1 2 1", "2 2 3 ar", "3 2 4 ar"}));
  const auto a = AtomsOf(*acetate);
  EXPECT_EQ(acetate->GetBond(a[1], a[2])->GetOrder(), 2u);
  EXPECT_EQ(acetate->GetBond(a[1], a[3])->GetOrder(), 1u);
  EXPECT_EQ(a[3]->GetImplicitHCount(), 0u) << "O.co2 implies no hydrogen";
  EXPECT_EQ(a[3]->GetFormalCharge(), -1);
  EXPECT_EQ(a[2]->GetFormalCharge(), 0);

  KxMol nitro = ReadOne(Record("x", {"1 C1 0 0 0 C.3", "2 N1 0 0 0 N.pl3", "3 O1 0 0 0 O.2", "4 O2 0 0 0 O.2"},
                               {"1 1 2 1", "2 2 3 ar", "3 2 4 ar"}));
  const auto n = AtomsOf(*nitro);
  EXPECT_EQ(nitro->GetBond(n[1], n[2])->GetOrder(), 2u);
  EXPECT_EQ(nitro->GetBond(n[1], n[3])->GetOrder(), 2u);
}

TEST(Mol2Reader, FormalChargesFromTypes) {
  // A C.cat with three "ar" bonds sums to 15 and is charged; one whose
  // three bonds sum to 4 stays neutral.
  KxMol ar = ReadOne(Record("x",
                            {"1 C1 0 0 0 C.cat", "2 N1 0 0 0 N.pl3", "3 N2 0 0 0 N.pl3", "4 N3 0 0 0 N.pl3",
                             "5 C2 0 0 0 C.3", "6 C3 0 0 0 C.3", "7 C4 0 0 0 C.3"},
                            {"1 1 2 ar", "2 1 3 ar", "3 1 4 ar", "4 2 5 1", "5 3 6 1", "6 4 7 1"}));
  EXPECT_EQ(AtomsOf(*ar)[0]->GetFormalCharge(), 1);
  KxMol neutral = ReadOne(Record("x", {"1 C1 0 0 0 C.cat", "2 N1 0 0 0 N.pl3", "3 N2 0 0 0 N.2", "4 N3 0 0 0 N.pl3"},
                                 {"1 1 2 1", "2 1 3 2", "3 1 4 1"}));
  EXPECT_EQ(AtomsOf(*neutral)[0]->GetFormalCharge(), 0);
  // N.ar with three connections: pyridinium.
  KxMol pyridinium = ReadOne(Record("x",
                                    {"1 N1 0 0 0 N.ar", "2 C1 0 0 0 C.ar", "3 C2 0 0 0 C.ar", "4 C3 0 0 0 C.ar",
                                     "5 C4 0 0 0 C.ar", "6 C5 0 0 0 C.ar", "7 C6 0 0 0 C.3"},
                                    {"1 1 2 ar", "2 2 3 ar", "3 3 4 ar", "4 4 5 ar", "5 5 6 ar", "6 6 1 ar",
                                     "7 1 7 1"}));
  EXPECT_EQ(AtomsOf(*pyridinium)[0]->GetFormalCharge(), 1);
  KxMol npl3 = ReadOne(Record("x", {"1 N1 0 0 0 N.pl3 1 X 1.0", "2 C1 0 0 0 C.3", "3 C2 0 0 0 C.3", "4 C3 0 0 0 C.3"},
                              {"1 1 2 1", "2 1 3 1", "3 1 4 1"}));
  EXPECT_EQ(AtomsOf(*npl3)[0]->GetFormalCharge(), 1);
}

unsigned DoubleBonds(const KxMolBase& mol, const KxAtomBase* atom) {
  unsigned n = 0;
  for (const KxBondBase* bond : mol2test::BondsOf(mol))
    if ((bond->GetBgn() == atom || bond->GetEnd() == atom) && bond->GetOrder() == 2) ++n;
  return n;
}

// Other writers type every aromatic nitrogen N.ar, the pyrrole-type one
// with its hydrogen or substituent too: it is charged only where its ring
// has no Kekule structure with it neutral, and no atom ends with two
// double bonds.
TEST(Mol2Reader, AromaticNitrogensOfThreeConnectionsAreChargedOnlyWhereTheRingNeedsIt) {
  struct Case {
    const char* what;
    std::vector<std::string> atoms;
    std::vector<std::string> bonds;
    std::vector<int> charges;  // by atom
  };
  const std::vector<std::string> pyrroleRing = {"1 1 2 ar", "2 2 3 ar", "3 3 4 ar", "4 4 5 ar", "5 5 1 ar"};
  const auto with = [](std::vector<std::string> v, std::initializer_list<const char*> more) {
    v.insert(v.end(), more.begin(), more.end());
    return v;
  };
  const Case cases[] = {
      {"pyrrole N-H",
       {"1 N1 0 0 0 N.ar", "2 C1 0 0 0 C.ar", "3 C2 0 0 0 C.ar", "4 C3 0 0 0 C.ar", "5 C4 0 0 0 C.ar",
        "6 H1 0 0 0 H", "7 H2 0 0 0 H", "8 H3 0 0 0 H", "9 H4 0 0 0 H", "10 H5 0 0 0 H"},
       with(pyrroleRing, {"6 1 6 1", "7 2 7 1", "8 3 8 1", "9 4 9 1", "10 5 10 1"}),
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"N-methylpyrrole",
       {"1 N1 0 0 0 N.ar", "2 C1 0 0 0 C.ar", "3 C2 0 0 0 C.ar", "4 C3 0 0 0 C.ar", "5 C4 0 0 0 C.ar",
        "6 C5 0 0 0 C.3"},
       with(pyrroleRing, {"6 1 6 1"}),
       {0, 0, 0, 0, 0, 0}},
      {"N-methylpyridinium",
       {"1 N1 0 0 0 N.ar", "2 C1 0 0 0 C.ar", "3 C2 0 0 0 C.ar", "4 C3 0 0 0 C.ar", "5 C4 0 0 0 C.ar",
        "6 C5 0 0 0 C.ar", "7 C6 0 0 0 C.3"},
       {"1 1 2 ar", "2 2 3 ar", "3 3 4 ar", "4 4 5 ar", "5 5 6 ar", "6 6 1 ar", "7 1 7 1"},
       {1, 0, 0, 0, 0, 0, 0}},
      // 1,3-dimethylimidazolium: one of the two nitrogens, the first.
      {"imidazolium",
       {"1 N1 0 0 0 N.ar", "2 C1 0 0 0 C.ar", "3 N2 0 0 0 N.ar", "4 C2 0 0 0 C.ar", "5 C3 0 0 0 C.ar",
        "6 C4 0 0 0 C.3", "7 C5 0 0 0 C.3"},
       with(pyrroleRing, {"6 1 6 1", "7 3 7 1"}),
       {1, 0, 0, 0, 0, 0, 0}},
      // Two pyridinium rings joined by a single bond: each charged.
      {"two rings",
       {"1 N1 0 0 0 N.ar", "2 C1 0 0 0 C.ar", "3 C2 0 0 0 C.ar", "4 C3 0 0 0 C.ar", "5 C4 0 0 0 C.ar",
        "6 C5 0 0 0 C.ar", "7 N2 0 0 0 N.ar", "8 C6 0 0 0 C.ar", "9 C7 0 0 0 C.ar", "10 C8 0 0 0 C.ar",
        "11 C9 0 0 0 C.ar", "12 C10 0 0 0 C.ar", "13 C11 0 0 0 C.3", "14 C12 0 0 0 C.3"},
       {"1 1 2 ar", "2 2 3 ar", "3 3 4 ar", "4 4 5 ar", "5 5 6 ar", "6 6 1 ar", "7 7 8 ar", "8 8 9 ar",
        "9 9 10 ar", "10 10 11 ar", "11 11 12 ar", "12 12 7 ar", "13 4 10 1", "14 1 13 1", "15 7 14 1"},
       {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      // Not on aromatic bonds: the valence tells.
      {"N.ar with a double bond", {"1 N1 0 0 0 N.ar", "2 C1 0 0 0 C.2", "3 C2 0 0 0 C.3", "4 C3 0 0 0 C.3"},
       {"1 1 2 2", "2 1 3 1", "3 1 4 1"}, {1, 0, 0, 0}},
      {"N.ar with single bonds", {"1 N1 0 0 0 N.ar", "2 C1 0 0 0 C.3", "3 C2 0 0 0 C.3", "4 C3 0 0 0 C.3"},
       {"1 1 2 1", "2 1 3 1", "3 1 4 1"}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    bool ok = false;
    KxMol mol = ReadOne(Record("x", c.atoms, c.bonds), false, 0x4000, &ok);
    ASSERT_TRUE(ok) << c.what;
    std::vector<int> charges;
    for (const KxAtomBase* atom : AtomsOf(*mol)) {
      charges.push_back(atom->GetFormalCharge());
      EXPECT_LE(DoubleBonds(*mol, atom), 1u) << c.what << ": atom " << atom->GetName();
    }
    EXPECT_EQ(charges, c.charges) << c.what;
  }
}

// A neutral pyrrolopyrimidine with its N-H, as another toolkit wrote it.
TEST(Mol2Reader, OtherWritersPyrroleNitrogenStaysNeutral) {
  const std::string text = kxtest::ReadFileBytes(kxtest::DataPath("mol2/pyrrolopyrimidine_obabel.mol2"));
  bool ok = false;
  KxMol mol = ReadOne(text, false, 0x4000, &ok);
  ASSERT_TRUE(ok);
  for (const KxAtomBase* atom : AtomsOf(*mol)) {
    EXPECT_EQ(atom->GetFormalCharge(), 0) << atom->GetIdx();
    EXPECT_LE(DoubleBonds(*mol, atom), 1u) << atom->GetIdx();
  }
}

// The record's text with `section` inserted before its BOND section and its
// charge type line set to `chargeType`.
std::string Edited(std::string text, const std::string& section, const std::string& chargeType = "NO_CHARGES") {
  text.insert(text.find("@<TRIPOS>BOND"), section);
  text.replace(text.find("NO_CHARGES"), 10, chargeType);
  return text;
}

unsigned TotalHydrogens(const KxMolBase& mol) {
  unsigned h = 0;
  for (const KxAtomBase* atom : AtomsOf(mol)) h += atom->GetImplicitHCount();
  return h;
}

int NetCharge(const KxMolBase& mol) {
  int q = 0;
  for (const KxAtomBase* atom : AtomsOf(mol)) q += atom->GetFormalCharge();
  return q;
}

// Formal charges that a record states in a UNITY_ATOM_ATTR section are its
// writer's: a charged atom takes its hydrogens by its valence (a pyridinium
// N-H, a tetrazolide without one) and an O.co2 stated neutral is an acid's.
// Other attributes, atoms out of range and unreadable lines are passed over.
TEST(Mol2Reader, StatedChargesAreTheWritersOwn) {
  // 3-carboxypyridinium without hydrogen atoms.
  const std::string acid =
      Record("x",
             {"1 N1 0 0 0 N.ar", "2 C1 0 0 0 C.ar", "3 C2 0 0 0 C.ar", "4 C3 0 0 0 C.ar", "5 C4 0 0 0 C.ar",
              "6 C5 0 0 0 C.ar", "7 C6 0 0 0 C.2", "8 O1 0 0 0 O.co2", "9 O2 0 0 0 O.co2"},
             {"1 1 2 ar", "2 2 3 ar", "3 3 4 ar", "4 4 5 ar", "5 5 6 ar", "6 6 1 ar", "7 3 7 1", "8 7 8 ar",
              "9 7 9 ar"});
  KxMol stated = ReadOne(Edited(acid, "@<TRIPOS>UNITY_ATOM_ATTR\n1 2\ncolor 3\ncharge 1\n42 1\ncharge -1\nbad\n"));
  auto a = AtomsOf(*stated);
  EXPECT_EQ(a[0]->GetFormalCharge(), 1);
  EXPECT_EQ(a[0]->GetImplicitHCount(), 1u);
  EXPECT_EQ(a[7]->GetFormalCharge() + a[8]->GetFormalCharge(), 0);
  EXPECT_EQ(a[7]->GetImplicitHCount() + a[8]->GetImplicitHCount(), 1u);
  EXPECT_EQ(TotalHydrogens(*stated), 6u);
  // Without the section the types tell: a pyridine and a carboxylate.
  KxMol typed = ReadOne(acid);
  a = AtomsOf(*typed);
  EXPECT_EQ(a[0]->GetFormalCharge(), 0);
  EXPECT_EQ(a[0]->GetImplicitHCount(), 0u);
  EXPECT_EQ(NetCharge(*typed), -1);

  // Tetrazolide: the N.ar stated -1 has no hydrogen, the ring's others none.
  const std::string tetrazole = Record(
      "x", {"1 C1 0 0 0 C.ar", "2 N1 0 0 0 N.ar", "3 N2 0 0 0 N.ar", "4 N3 0 0 0 N.ar", "5 N4 0 0 0 N.ar", "6 C2 0 0 0 C.3"},
      {"1 1 2 ar", "2 2 3 ar", "3 3 4 ar", "4 4 5 ar", "5 5 1 ar", "6 1 6 1"});
  KxMol anion = ReadOne(Edited(tetrazole, "@<TRIPOS>UNITY_ATOM_ATTR\n2 1\ncharge -1\n"));
  a = AtomsOf(*anion);
  EXPECT_EQ(NetCharge(*anion), -1);
  EXPECT_EQ(a[1]->GetFormalCharge(), -1);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(a[i]->GetImplicitHCount(), 0u) << i;
  for (size_t i = 0; i < 5; ++i) EXPECT_LE(DoubleBonds(*anion, a[i]), 1u) << i;

  // A carboxylate whose charge stands on either oxygen, the hydrogens all
  // drawn: the stated anion keeps its single bond, the other takes the
  // double one.
  const std::string benzoate = Record("x",
                                      {"1 O1 0 0 0 O.co2", "2 C1 0 0 0 C.2", "3 O2 0 0 0 O.co2", "4 C2 0 0 0 C.3",
                                       "5 H1 0 0 0 H", "6 H2 0 0 0 H", "7 H3 0 0 0 H"},
                                      {"1 1 2 ar", "2 2 3 ar", "3 2 4 1", "4 4 5 1", "5 4 6 1", "6 4 7 1"});
  for (const char* which : {"1", "3"}) {
    KxMol mol = ReadOne(Edited(benzoate, std::string("@<TRIPOS>UNITY_ATOM_ATTR\n") + which + " 1\ncharge -1\n"));
    a = AtomsOf(*mol);
    const size_t anionAt = which[0] == '1' ? 0 : 2, other = 2 - anionAt;
    EXPECT_EQ(a[anionAt]->GetFormalCharge(), -1) << which;
    EXPECT_EQ(mol->GetBond(a[1], a[anionAt])->GetOrder(), 1u) << which;
    EXPECT_EQ(a[other]->GetFormalCharge(), 0) << which;
    EXPECT_EQ(mol->GetBond(a[1], a[other])->GetOrder(), 2u) << which;
    EXPECT_EQ(NetCharge(*mol), -1) << which;
  }

  // An O.3 beside further oxygens that the record leaves neutral, where it
  // states charges, is a hydroxyl.
  const std::string phosphonate =
      Record("x",
             {"1 P1 0 0 0 P.3", "2 O1 0 0 0 O.2", "3 O2 0 0 0 O.3", "4 O3 0 0 0 O.3", "5 C1 0 0 0 C.3",
              "6 N1 0 0 0 N.4"},
             {"1 1 2 2", "2 1 3 1", "3 1 4 1", "4 1 5 1", "5 5 6 1"});
  KxMol acidWithCation = ReadOne(Edited(phosphonate, "@<TRIPOS>UNITY_ATOM_ATTR\n6 1\ncharge 1\n"));
  a = AtomsOf(*acidWithCation);
  EXPECT_EQ(NetCharge(*acidWithCation), 1);
  EXPECT_EQ(a[2]->GetImplicitHCount() + a[3]->GetImplicitHCount(), 2u);
}

// Valences a record that states no charges leaves unexplained. Atoms typed
// sp2 whose single bonds leave them one short (a writer that lost the bond
// orders, or drew the rings as radicals) pair up into double bonds rather
// than read as carbanions and [N-] each; an odd one out keeps what its type
// gives. Atoms whose valence no neutral atom of their element has take the
// charge that makes them possible. A stated charge of 0 stands.
TEST(Mol2Reader, ValencesTheRecordLeavesUnexplained) {
  std::vector<std::string> atoms, bonds;
  const auto add = [&](const char* type, const char* element) {
    atoms.push_back(std::to_string(atoms.size() + 1) + " " + element + " 0 0 0 " + type);
    return atoms.size();
  };
  const auto bond = [&](size_t a, size_t b) {
    bonds.push_back(std::to_string(bonds.size() + 1) + " " + std::to_string(a) + " " + std::to_string(b) + " 1");
  };
  const auto withHydrogen = [&](const char* type, const char* element) {
    const size_t a = add(type, element);
    bond(a, add("H", "H"));
    return a;
  };
  // Benzene and thiazole, every bond single, and an allyl of three.
  size_t ring[6];
  for (size_t& a : ring) a = withHydrogen("C.2", "C");
  for (size_t i = 0; i < 6; ++i) bond(ring[i], ring[(i + 1) % 6]);
  const size_t n = add("N.2", "N"), c2 = withHydrogen("C.2", "C"), c3 = withHydrogen("C.2", "C"),
               s = add("S.3", "S"), c5 = withHydrogen("C.2", "C");
  bond(n, c2), bond(c2, c3), bond(c3, s), bond(s, c5), bond(c5, n);
  const size_t allyl[3] = {withHydrogen("C.2", "C"), withHydrogen("C.2", "C"), withHydrogen("C.2", "C")};
  bond(allyl[0], add("H", "H")), bond(allyl[2], add("H", "H"));
  bond(allyl[0], allyl[1]), bond(allyl[1], allyl[2]);
  KxMol paired = ReadOne(Record("x", atoms, bonds));
  auto a = AtomsOf(*paired);
  for (size_t i : {ring[0], ring[1], ring[2], ring[3], ring[4], ring[5], n, c2, c3, c5}) {
    EXPECT_EQ(DoubleBonds(*paired, a[i - 1]), 1u) << i;
    EXPECT_EQ(a[i - 1]->GetFormalCharge(), 0) << i;
  }
  EXPECT_EQ(NetCharge(*paired), -1) << "the allyl's odd carbon";

  // Arsenic of four bonds, selenium of three and a triiodide, no hydrogen
  // atoms.
  const std::string onium = Record(
      "x",
      {"1 As1 0 0 0 As", "2 C1 0 0 0 C.3", "3 F1 0 0 0 F", "4 Cl1 0 0 0 Cl", "5 Br1 0 0 0 Br", "6 Se1 0 0 0 Se",
       "7 C2 0 0 0 C.3", "8 C3 0 0 0 C.3", "9 C4 0 0 0 C.3", "10 O1 0 0 0 O.3", "11 C5 0 0 0 C.3", "12 C6 0 0 0 C.3",
       "13 I1 0 0 0 I", "14 I2 0 0 0 I", "15 I3 0 0 0 I"},
      {"1 1 2 1", "2 1 3 1", "3 1 4 1", "4 1 5 1", "5 6 7 1", "6 6 8 1", "7 6 9 1", "8 10 11 1", "9 10 12 1",
       "10 13 14 1", "11 14 15 1"});
  KxMol charged = ReadOne(onium);
  a = AtomsOf(*charged);
  EXPECT_EQ(a[0]->GetFormalCharge(), 1);
  EXPECT_EQ(a[5]->GetFormalCharge(), 1);
  EXPECT_EQ(a[9]->GetFormalCharge(), 0) << "an ether";
  EXPECT_EQ(a[13]->GetFormalCharge(), -1);
  EXPECT_EQ(NetCharge(*charged), 1);
  EXPECT_EQ(a[1]->GetImplicitHCount(), 3u);
  for (const KxAtomBase* atom : a) EXPECT_TRUE(KxHasAllowedValence(*atom)) << atom->GetIdx();

  const std::string zinc = Record("x", {"1 Zn1 0 0 0 Zn"}, {});
  EXPECT_EQ(AtomsOf(*ReadOne(zinc))[0]->GetFormalCharge(), 2);
  EXPECT_EQ(AtomsOf(*ReadOne(Edited(zinc, "@<TRIPOS>UNITY_ATOM_ATTR\n1 1\ncharge 0\n")))[0]->GetFormalCharge(), 0);
}

// Guanine without hydrogen atoms has a Kekule structure without any N-H,
// but not an aromatic one: its lactam N-H and one azole N-H are implied.
TEST(Mol2Reader, BareNitrogensTakeTheAromaticStructure) {
  KxMol guanine = ReadOne(Record(
      "x",
      {"1 N1 0 0 0 N.ar", "2 C2 0 0 0 C.ar", "3 N3 0 0 0 N.ar", "4 C4 0 0 0 C.ar", "5 C5 0 0 0 C.ar",
       "6 C6 0 0 0 C.ar", "7 N7 0 0 0 N.ar", "8 C8 0 0 0 C.ar", "9 N9 0 0 0 N.ar", "10 O6 0 0 0 O.2",
       "11 N2 0 0 0 N.pl3"},
      {"1 1 2 ar", "2 2 3 ar", "3 3 4 ar", "4 4 5 ar", "5 5 6 ar", "6 6 1 ar", "7 5 7 ar", "8 7 8 ar", "9 8 9 ar",
       "10 9 4 ar", "11 6 10 2", "12 2 11 1"}));
  const auto a = AtomsOf(*guanine);
  EXPECT_EQ(TotalHydrogens(*guanine), 5u);
  EXPECT_EQ(a[0]->GetImplicitHCount(), 1u) << "the lactam N-H";
  EXPECT_EQ(a[2]->GetImplicitHCount(), 0u);
  EXPECT_EQ(a[6]->GetImplicitHCount() + a[8]->GetImplicitHCount(), 1u);
  EXPECT_EQ(NetCharge(*guanine), 0);
  for (const KxAtomBase* atom : a) EXPECT_LE(DoubleBonds(*guanine, atom), 1u) << atom->GetIdx();
}

// Without hydrogen atoms, the types read an O.co2 on a single bond as an
// anion, a terminal N.pl3 on a double bond and an N.am on one as cations.
// Partial charges of a charge model sum to the net charge meant: an acid and
// a neutral amidine where they sum to 0, the ions where they sum to the
// ions' charge or come from no model. An imine's nitrogen of two
// connections typed N.am or N.pl3 is neutral in a file of a charge model
// (another program's) whatever its charges sum to, and an iminium in our
// own.
TEST(Mol2Reader, ModelPartialChargesTellAcidsAndAmidinesFromTheirIons) {
  const std::string acid = Record("x",
                                  {"1 C1 0 0 0 C.3 1 X 0.02", "2 C2 0 0 0 C.2 1 X 0.48", "3 O1 0 0 0 O.co2 1 X -0.25",
                                   "4 O2 0 0 0 O.co2 1 X -0.25"},
                                  {"1 1 2 1", "2 2 3 ar", "3 2 4 ar"});
  const std::string amidine = Record("x",
                                     {"1 C1 0 0 0 C.3 1 X -0.1", "2 C2 0 0 0 C.2 1 X 0.5", "3 N1 0 0 0 N.pl3 1 X -0.2",
                                      "4 N2 0 0 0 N.pl3 1 X -0.2"},
                                     {"1 1 2 1", "2 2 3 1", "3 2 4 2"});
  struct Case {
    std::string text;
    int charge;
    unsigned hydrogens;
  };
  // An acyl imine whose nitrogen is typed N.am: our own writer types an
  // acyl iminium's N-H so.
  const std::string imine = Record("x",
                                   {"1 C1 0 0 0 C.3 1 X 0.0", "2 C2 0 0 0 C.2 1 X 0.1", "3 N1 0 0 0 N.am 1 X -0.2",
                                    "4 C3 0 0 0 C.2 1 X 0.3", "5 O1 0 0 0 O.2 1 X -0.3", "6 C4 0 0 0 C.3 1 X 0.1"},
                                   {"1 1 2 1", "2 2 3 2", "3 3 4 1", "4 4 5 2", "5 4 6 1"});
  std::string acetate = Edited(acid, "", "GASTEIGER");
  acetate.replace(acetate.find("-0.25"), 5, "-1.25");
  std::string amidinium = Edited(amidine, "", "MMFF94_CHARGES");
  amidinium.replace(amidinium.find("0.5"), 3, "1.5");
  std::string imineSummingToOne = Edited(imine, "", "GASTEIGER");
  imineSummingToOne.replace(imineSummingToOne.find("C.2 1 X 0.3"), 11, "C.2 1 X 1.3");
  std::string planarImine = imine;
  planarImine.replace(planarImine.find("N.am"), 4, "N.pl3");
  const Case cases[] = {{Edited(acid, "", "GASTEIGER"), 0, 4u},  {acid, -1, 3u},      {acetate, -1, 3u},
                        {Edited(acid, "", "USER_CHARGES"), -1, 3u}, {Edited(amidine, "", "GASTEIGER"), 0, 6u},
                        {amidine, 1, 7u},                       {amidinium, 1, 7u},
                        {Edited(imine, "", "GASTEIGER"), 0, 7u},   {imine, 1, 8u},
                        {imineSummingToOne, 0, 7u},             {Edited(planarImine, "", "GASTEIGER"), 0, 7u},
                        {planarImine, 1, 8u}};
  for (const Case& c : cases) {
    KxMol mol = ReadOne(c.text);
    EXPECT_EQ(NetCharge(*mol), c.charge) << c.text;
    EXPECT_EQ(TotalHydrogens(*mol), c.hydrogens) << c.text;
  }
}

// A file whose charges come from a named model is another program's, which
// types an oxo acid's hydroxyls O.3 (its anions O.co2): they keep their
// hydrogens whatever the charges sum to. Our own files carry no named
// model and write such an anion O.3 without a hydrogen. There an atom
// without bonds is an ion only where the rest of the molecule holds the
// opposite charge: a chloride beside a neutral base takes its hydrogen
// back (in a file without hydrogen atoms), a lone metal stays neutral, a
// metal beside carboxylates keeps its charge.
TEST(Mol2Reader, OtherWritersHydroxylsAndAtomsWithoutBonds) {
  // Methylphosphonic acid without hydrogen atoms, charges summing to -0.99
  // (the model's hydrogens left out).
  const std::string acid = Record("x",
                                  {"1 P1 0 0 0 P.3 1 X 0.14", "2 O1 0 0 0 O.2 1 X -0.46", "3 O2 0 0 0 O.3 1 X -0.35",
                                   "4 O3 0 0 0 O.3 1 X -0.35", "5 C1 0 0 0 C.3 1 X 0.03"},
                                  {"1 1 2 2", "2 1 3 1", "3 1 4 1", "4 1 5 1"});
  const std::string hcl = Record("x",
                                 {"1 CL 0 0 0 Cl 1 X 0.0", "2 N1 0 0 0 N.3 1 X -0.3", "3 C1 0 0 0 C.3 1 X 0.1",
                                  "4 C2 0 0 0 C.3 1 X 0.1", "5 C3 0 0 0 C.3 1 X 0.1"},
                                 {"1 2 3 1", "2 2 4 1", "3 2 5 1"});
  const std::string zinc = Record("x", {"1 ZN 0 0 0 Zn 1 X 0.0"}, {});
  std::string zincIon = Edited(zinc, "", "GASTEIGER");
  zincIon.replace(zincIon.find("0.0\n"), 3, "2.0");
  const std::string acetate = Record("x",
                                     {"1 ZN 0 0 0 Zn 1 X 0.0", "2 C1 0 0 0 C.3 1 X 0.0", "3 C2 0 0 0 C.2 1 X 0.0",
                                      "4 O1 0 0 0 O.co2 1 X -0.5", "5 O2 0 0 0 O.co2 1 X -0.5",
                                      "6 C3 0 0 0 C.3 1 X 0.0", "7 C4 0 0 0 C.2 1 X 0.0",
                                      "8 O3 0 0 0 O.co2 1 X -0.5", "9 O4 0 0 0 O.co2 1 X -0.5"},
                                     {"1 2 3 1", "2 3 4 ar", "3 3 5 ar", "4 6 7 1", "5 7 8 ar", "6 7 9 ar"});
  struct Case {
    std::string text;
    int charge;
    unsigned hydrogens;
  };
  const Case cases[] = {
      {Edited(acid, "", "GASTEIGER"), 0, 5u}, {acid, -2, 3u},
      {Edited(hcl, "", "GASTEIGER"), 0, 10u}, {hcl, -1, 9u},
      {Edited(zinc, "", "GASTEIGER"), 0, 0u}, {zincIon, 2, 0u},
      {zinc, 2, 0u},
      {Edited(acetate, "", "GASTEIGER"), 0, 6u},
  };
  for (const Case& c : cases) {
    KxMol mol = ReadOne(c.text);
    EXPECT_EQ(NetCharge(*mol), c.charge) << c.text;
    EXPECT_EQ(TotalHydrogens(*mol), c.hydrogens) << c.text;
  }
}

// Bond lines beyond the count are not read and are warned about: a counts
// line of one number and a bond count of 0 read alike.
TEST(Mol2Reader, BondLinesBeyondTheCountAreWarnedAndNotRead) {
  struct Case {
    const char* counts;
    unsigned bonds;
    int warnings;
  };
  const Case cases[] = {{"3 0 0 0 0", 0, 1}, {"3", 0, 1}, {"3 1 0 0 0", 1, 1}, {"3 2 0 0 0", 2, 0}};
  const std::string next = Record("next", kEthanolAtoms, kEthanolBonds);
  for (const Case& c : cases) {
    std::string text = Record("b", kEthanolAtoms, kEthanolBonds);
    text.replace(text.find("3 2 0 0 0"), 9, c.counts);
    kxtest::StderrCapture err;
    int failures = 0;
    const auto mols = ReadRecords(text + next, &failures);
    EXPECT_EQ(failures, 0) << c.counts;
    ASSERT_EQ(mols.size(), 2u) << c.counts;
    EXPECT_EQ(mols[0]->NumAtoms(), 3u) << c.counts;
    EXPECT_EQ(mols[0]->NumBonds(), c.bonds) << c.counts;
    EXPECT_EQ(mols[1]->NumBonds(), 2u) << c.counts;
    EXPECT_EQ(err.CountStartingWith("Warning: MOL2 record \"b\": its BOND section holds more bonds"), c.warnings)
        << c.counts << err.Text();
  }
}

TEST(Mol2Reader, SubstructuresAsResidues) {
  const std::string text = Record("x", {"1 CA 0 0 0 C.3 12 ALA12 0.0", "2 C9 0 0 0 C.3 1 <0> 0.0"}, {"1 1 2 1"});
  KxMol mol = ReadOne(text, false, 0x4002);
  const auto atoms = AtomsOf(*mol);
  ASSERT_EQ(atoms.size(), 2u);
  ASSERT_TRUE(KxHasResidue(*atoms[0]));
  EXPECT_EQ(KxAtomGetResidue(*atoms[0]).name, "ALA12");
  EXPECT_EQ(KxAtomGetResidue(*atoms[0]).residue_number, 12);
  EXPECT_FALSE(KxHasResidue(*atoms[1]));
  EXPECT_EQ(atoms[0]->GetAtomicNum(), 6u) << "elements come from the atom names";
  // Without the bit no residue is made.
  EXPECT_FALSE(KxHasResidue(*AtomsOf(*ReadOne(text))[0]));
}

// Lines that state no bond ("nc", "du") are passed over without a word, as
// are blank and comment lines, which are no bond lines; lines of no new
// bond (an atom to itself, a pair again) are not read, told of once for the
// record; a line that cannot be read, or that names an atom the record
// lacks, fails the record as a missing line does.
TEST(Mol2Reader, BondLines) {
  const std::vector<std::string> atoms = {"1 C1 0 0 0 C.3", "2 C2 0 0 0 C.3", "3 C3 0 0 0 C.3", "4 C4 0 0 0 C.3"};
  {
    kxtest::StderrCapture err;
    std::string text = Record("x", atoms, {"1 1 2 1", "2 1 1 1", "", "# a comment", "3 2 1 2", "4 2 3 du",
                                           "5 3 4 NC", "6 1 3 nc", "7 1 4 am"});
    text.replace(text.find("4 9 0 0 0"), 9, "4 7 0 0 0");
    KxMol mol = ReadOne(text);
    const auto found = AtomsOf(*mol);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(mol->NumBonds(), 2u);
    ASSERT_NE(mol->GetBond(found[0], found[1]), nullptr);
    EXPECT_EQ(mol->GetBond(found[0], found[1])->GetOrder(), 1u) << "the first line of a pair wins";
    EXPECT_EQ(mol->GetBond(found[1], found[2]), nullptr);
    EXPECT_EQ(mol->GetBond(found[2], found[3]), nullptr);
    ASSERT_NE(mol->GetBond(found[0], found[3]), nullptr);
    EXPECT_STREQ(mol->GetBond(found[0], found[3])->GetStringType(), "am");
    EXPECT_EQ(err.CountStartingWith("Warning: MOL2 record \"x\": 2 bond line(s) join an atom to itself or repeat a "
                                    "bond, the first \"2 1 1 1\"; they are not read"),
              1)
        << err.Text();
    EXPECT_EQ(err.CountStartingWith("Warning:"), 1) << err.Text();
  }
  struct Case {
    const char* line;
    const char* warning;  // after the record's name
  } failing[] = {
      {"2 x y 1", "bond line \"2 x y 1\" cannot be read"},
      {"2 2 3x 1", "bond line \"2 2 3x 1\" cannot be read"},
      {"2 2 1x3 ar", "bond line \"2 2 1x3 ar\" cannot be read"},
      {" 2 2 3 ", "bond line \"2 2 3\" cannot be read"},  // no type: cut short
      {"xxxxxxxx", "bond line \"xxxxxxxx\" cannot be read"},
      {"2 0 2 1", "bond line \"2 0 2 1\" names an atom the record does not have"},
      {"2 2 5 1", "bond line \"2 2 5 1\" names an atom the record does not have"},
      {"2 -1 2 1", "bond line \"2 -1 2 1\" names an atom the record does not have"},
  };
  for (const Case& c : failing) {
    kxtest::StderrCapture err;
    int failures = 0;
    const auto mols =
        ReadRecords(Record("x", atoms, {"1 1 2 1", c.line}) + Record("next", kEthanolAtoms, kEthanolBonds), &failures);
    EXPECT_EQ(failures, 1) << c.line;
    ASSERT_EQ(mols.size(), 1u) << c.line;
    EXPECT_STREQ(mols[0]->GetTitle(), "next") << c.line;
    EXPECT_EQ(err.CountStartingWith(std::string("Warning: MOL2 record \"x\": ") + c.warning), 1) << err.Text();
  }
}

// A real record with one bond line damaged in five ways (the intact one has
// 21 bonds): never 20 bonds without a word.
TEST(Mol2Reader, DamagedBondLineOfARealRecord) {
  struct Case {
    const char* file;
    bool read;
    unsigned bonds;
    const char* warning;
  } cases[] = {
      {"mol2_bond_ok.mol2", true, 21, nullptr},
      {"mol2_bond_self_bond.mol2", true, 20, "1 bond line(s) join an atom to itself or repeat a bond, the first \"14     8     8   ar\""},
      {"mol2_bond_dup_bond.mol2", true, 20, "1 bond line(s) join an atom to itself or repeat a bond, the first \"14     6     7   ar\""},
      {"mol2_bond_word.mol2", false, 0, "bond line \"14 xyz     8    13   ar\" cannot be read"},
      {"mol2_bond_garbage_line.mol2", false, 0, "bond line \"xxxxxxxx\" cannot be read"},
      {"mol2_bond_atom_out_of_range.mol2", false, 0, "bond line \"14     8    99   ar\" names an atom the record does not have"},
  };
  for (const Case& c : cases) {
    KxPlatform::kxifstream f(kxtest::DataPath(std::string("lost_records/") + c.file).c_str());
    std::string text;
    f >> text;
    ASSERT_FALSE(text.empty()) << c.file;
    kxtest::StderrCapture err;
    bool ok = false;
    KxMol mol = ReadOne(text, false, 0x4000, &ok);
    EXPECT_EQ(ok, c.read) << c.file;
    EXPECT_EQ(mol->NumBonds(), c.bonds) << c.file;
    EXPECT_EQ(err.CountStartingWith("Warning:"), c.warning ? 1 : 0) << c.file << err.Text();
    if (c.warning) {
      EXPECT_EQ(err.CountStartingWith(std::string("Warning: MOL2 record \"3244639\": ") + c.warning), 1)
          << c.file << err.Text();
    }
  }
}

// Bond lines and atom attributes name atoms by the ids of their ATOM lines,
// in whatever order the lines stand and from whatever number the ids start;
// the atoms keep the order of their lines.
TEST(Mol2Reader, AtomsAreKeyedByTheirIds) {
  struct Case {
    const char* what;
    std::vector<std::string> atoms;
    std::vector<std::string> bonds;  // C1-C2 and C2-O1 by id, then a charge on O1
    const char* attributes;
  } cases[] = {
      {"in order", {"1 C1 0 0 0 C.3", "2 C2 0 0 0 C.3", "3 O1 0 0 0 O.3"}, {"1 1 2 1", "2 2 3 1"}, "3 1\ncharge -1\n"},
      {"reversed", {"3 O1 0 0 0 O.3", "2 C2 0 0 0 C.3", "1 C1 0 0 0 C.3"}, {"1 1 2 1", "2 2 3 1"}, "3 1\ncharge -1\n"},
      {"from 0", {"0 C1 0 0 0 C.3", "1 C2 0 0 0 C.3", "2 O1 0 0 0 O.3"}, {"1 0 1 1", "2 1 2 1"}, "2 1\ncharge -1\n"},
      {"gaps, shuffled",
       {"20 C2 0 0 0 C.3", "10 C1 0 0 0 C.3", "30 O1 0 0 0 O.3"},
       {"1 10 20 1", "2 30 20 1"},
       "30 1\ncharge -1\n"},
      // A line whose id does not read keeps the id of its place.
      {"an id unreadable", {"1 C1 0 0 0 C.3", "2 C2 0 0 0 C.3", "x"}, {"1 1 2 1", "2 2 3 1"}, "3 1\ncharge -1\n"},
  };
  for (const Case& c : cases) {
    kxtest::StderrCapture err;
    bool ok = false;
    KxMol mol = ReadOne(Edited(Record("x", c.atoms, c.bonds), std::string("@<TRIPOS>UNITY_ATOM_ATTR\n") + c.attributes),
                        false, 0x4000, &ok);
    ASSERT_TRUE(ok) << c.what << err.Text();
    const auto atoms = AtomsOf(*mol);
    ASSERT_EQ(atoms.size(), 3u) << c.what;
    for (size_t i = 0; i < atoms.size(); ++i) {
      const std::string line = c.atoms[i];
      const std::string name = line.size() > 2 ? line.substr(line.find(' ') + 1, 2) : "";
      EXPECT_EQ(atoms[i]->GetName(), name) << c.what << " keeps its line order";
    }
    const auto named = [&](const char* name) -> KxAtomBase* {
      for (KxAtomBase* atom : atoms)
        if (std::string(atom->GetName()) == name) return atom;
      return atoms[2];  // the line without a name
    };
    EXPECT_NE(mol->GetBond(named("C1"), named("C2")), nullptr) << c.what;
    EXPECT_NE(mol->GetBond(named("C2"), named("O1")), nullptr) << c.what;
    EXPECT_EQ(mol->NumBonds(), 2u) << c.what;
    EXPECT_EQ(named("O1")->GetFormalCharge(), -1) << c.what;
    EXPECT_EQ(err.CountStartingWith("Warning:"), 0) << c.what << err.Text();
  }
}

// An id on two atom lines, or a bond line naming an id no atom line has,
// fails the record with a warning that names it; the next record reads.
TEST(Mol2Reader, RepeatedOrMissingAtomIdsFailTheRecord) {
  struct Case {
    std::vector<std::string> atoms;
    std::vector<std::string> bonds;
    const char* warning;  // after the record's name
  } cases[] = {
      {{"2 C1 0 0 0 C.3", "1 C2 0 0 0 C.3", "2 O1 0 0 0 O.3"}, {"1 1 2 1"}, "atom id 2 stands on more than one atom line"},
      {{"1 C1 0 0 0 C.3", "2 C2 0 0 0 C.3", "1 O1 0 0 0 O.3"}, {"1 1 2 1"}, "atom id 1 stands on more than one atom line"},
      {{"10 C1 0 0 0 C.3", "20 C2 0 0 0 C.3", "30 O1 0 0 0 O.3"},
       {"1 10 20 1", "2 20 3 1"},
       "bond line \"2 20 3 1\" names an atom the record does not have"},
  };
  for (const Case& c : cases) {
    kxtest::StderrCapture err;
    int failures = 0;
    const auto mols =
        ReadRecords(Record("x", c.atoms, c.bonds) + Record("next", kEthanolAtoms, kEthanolBonds), &failures);
    EXPECT_EQ(failures, 1) << c.warning;
    ASSERT_EQ(mols.size(), 1u) << c.warning;
    EXPECT_STREQ(mols[0]->GetTitle(), "next");
    EXPECT_EQ(mols[0]->NumBonds(), 2u);
    EXPECT_EQ(err.CountStartingWith(std::string("Warning: MOL2 record \"x\": ") + c.warning), 1) << err.Text();
  }
}

// Bonds that join an atom to more atoms than any charge allows (a carbon of
// five) are read as the record states them, with a warning that names the
// record and the first such atom; a hydrogen of two bonds fails its record
// with that warning. Boron shares electrons over more bonds than two
// centres hold: a cluster's boron of six bonds and a hydrogen bridging two
// borons read without one.
TEST(Mol2Reader, AtomsOfMoreBondsThanAnyChargeAllowsAreTold) {
  struct Case {
    std::vector<std::string> atoms;
    std::vector<std::string> bonds;
    const char* warning;  // after the record's name; null for none
  } cases[] = {
      {{"1 O1 0 0 0 O.3", "2 H1 0 0 0 H", "3 H2 0 0 0 H"},
       {"1 1 2 1", "2 1 3 1", "3 2 3 1"},
       "2 atom(s) bonded to more atoms than any charge allows, the first H1 (H) to 2; a hydrogen among them, the "
       "record is not read"},
      {{"1 C1 0 0 0 C.3", "2 C2 0 0 0 C.3", "3 C3 0 0 0 C.3", "4 C4 0 0 0 C.3", "5 C5 0 0 0 C.3", "6 C6 0 0 0 C.3"},
       {"1 1 2 1", "2 1 3 1", "3 1 4 1", "4 1 5 1", "5 1 6 1"},
       "1 atom(s) bonded to more atoms than any charge allows, the first C1 (C) to 5; the record is read as it "
       "states"},
      {{"1 B1 0 0 0 B", "2 B2 0 0 0 B", "3 H1 0 0 0 H", "4 C1 0 0 0 C.3", "5 C2 0 0 0 C.3", "6 C3 0 0 0 C.3",
        "7 C4 0 0 0 C.3"},
       {"1 1 2 1", "2 1 3 1", "3 2 3 1", "4 1 4 1", "5 1 5 1", "6 1 6 1", "7 1 7 1"},
       nullptr},
  };
  for (const Case& c : cases) {
    kxtest::StderrCapture err;
    bool ok = false;
    KxMol mol = ReadOne(Record("x", c.atoms, c.bonds), false, 0x4000, &ok);
    const bool fails = c.warning && std::string(c.warning).find("not read") != std::string::npos;
    EXPECT_EQ(ok, !fails) << err.Text();
    EXPECT_EQ(mol->NumBonds(), fails ? 0u : c.bonds.size());
    if (c.warning) {
      EXPECT_EQ(err.CountStartingWith(std::string("Warning: MOL2 record \"x\": ") + c.warning), 1) << err.Text();
    }
    EXPECT_EQ(err.CountStartingWith("Warning:"), c.warning ? 1 : 0) << err.Text();
  }
}

}  // namespace
}  // namespace KxChem
