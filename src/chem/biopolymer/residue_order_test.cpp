#include "chem/biopolymer/residue_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "chem/biopolymer/residue_test_support.h"
#include "chem/molecule/graph_mol.h"
#include "test_support.h"

namespace KxChem {
namespace {

using namespace residue_testing;

std::vector<std::string> Names(const KxMolBase& mol) {
  std::vector<std::string> out;
  for (KxAtomBase* a : Atoms(mol)) out.push_back(a->GetName());
  return out;
}

// Atom of element `z` named `name`; with a record when `r` is given.
KxAtomBase* Add(KxMolBase& mol, unsigned z, const char* name, const KxResidue* r) {
  KxAtomBase* a = mol.NewAtom(z);
  a->SetName(name);
  if (r) KxAtomSetResidue(*a, *r);
  return a;
}

// Atoms of one residue named as given; "H..." names make hydrogens.
void AddResidue(KxMolBase& mol, const KxResidue& r, std::initializer_list<const char*> names) {
  for (const char* n : names) Add(mol, std::string_view(n).find('H') == 1 ? 1 : 6, n, &r);
}

TEST(OrderAtomsByResidue, AtomsWithoutRecordsPutHeavyAtomsFirst) {
  KxGraphMolecule mol;
  for (const char* n : {"h1", "c1", "h2", "c2", "c3"}) Add(mol, n[0] == 'h' ? 1 : 6, n, nullptr);
  EXPECT_TRUE(KxOrderAtomsByResidue(mol, false));
  EXPECT_EQ(Names(mol), (std::vector<std::string>{"c1", "c2", "c3", "h1", "h2"}));
}

TEST(OrderAtomsByResidue, AlanineGoesIntoItsTemplateOrder) {
  KxGraphMolecule mol;
  AddResidue(mol, Res("ALA"), {" HB1", " CB ", " O  ", " C  ", " CA ", " N  "});
  KxOrderAtomsByResidue(mol, false);
  EXPECT_EQ(Names(mol), (std::vector<std::string>{" N  ", " CA ", " C  ", " O  ", " CB ", " HB1"}));
}

TEST(OrderAtomsByResidue, WithinAResidue) {
  struct Case {
    const char* what;
    const char* residue;
    std::vector<const char*> input, expected;
  };
  const Case cases[] = {
      {"nucleotide list, listed before unlisted, unlisted in general order",
       " DA",
       {" C4 ", " X1 ", " P  ", " AB ", " O3P", " N9 ", " OXT", "HO5'"},
       {" O3P", " OXT", " P  ", " N9 ", " C4 ", " X1 ", " AB ", "HO5'"}},
      {"ligand names keep their input order",
       "UNL",
       {" O2 ", " HA ", " C9 ", " C1 "},
       {" O2 ", " C9 ", " C1 ", " HA "}},
      {"amino acid: known names by number, then unknown ones",
       "MSE",
       {" XY ", "SE  ", " CA ", " N  ", " CE "},
       {" N  ", " CA ", "SE  ", " CE ", " XY "}},
      {"heme list", "HEM", {" N B", " C1A", "FE  ", " CHA"}, {"FE  ", " CHA", " C1A", " N B"}},
      {"unknown residue: general name order",
       "XYZ",
       {" ND1", " CG1", " CD1", " CG ", " CB ", " CA "},
       {" CA ", " CB ", " CG ", " CD1", " ND1", " CG1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KxGraphMolecule mol;
    const KxResidue r = Res(c.residue);
    for (const char* n : c.input) Add(mol, n[0] == 'H' || n[1] == 'H' ? 1 : 6, n, &r);
    KxOrderAtomsByResidue(mol, false);
    EXPECT_EQ(Names(mol), std::vector<std::string>(c.expected.begin(), c.expected.end()));
  }
}

TEST(OrderAtomsByResidue, AlternateLocationsAndHeteroAtoms) {
  KxGraphMolecule mol;
  KxResidue r = Res("SER");
  r.alternate_location = 'B';
  Add(mol, 8, " OG ", &r);
  r.alternate_location = 'A';
  Add(mol, 8, " OG ", &r);
  r.alternate_location = ' ';
  KxAtomBase* blank = Add(mol, 8, " OG ", &r);
  r.hetero = true;
  KxAtomBase* het = Add(mol, 6, " CA ", &r);
  const std::vector<KxAtomBase*> input = Atoms(mol);
  KxOrderAtomsByResidue(mol, false);
  EXPECT_EQ(Atoms(mol), (std::vector<KxAtomBase*>{blank, input[1], input[0], het}));
}

TEST(OrderAtomsByResidue, ChainsWithAndWithoutRegrouping) {
  // Chain B before chain A, chain A's residues given as 7 then 3, and a
  // blank chain and an empty chain at the end.
  auto build = [](KxMolBase& mol) {
    for (auto [chain, number] : {std::pair{"B", 1}, {"B", 2}, {"A", 7}, {"A", 3}, {" ", 1}, {"", 5}}) {
      const KxResidue r = Res("GLY", number, chain);
      Add(mol, 6, " CA ", &r);
      Add(mol, 7, " N  ", &r);
    }
  };
  auto labels = [](const KxMolBase& mol) {
    std::vector<std::string> out;
    for (KxAtomBase* a : Atoms(mol)) {
      const KxResidue& r = KxAtomGetResidue(*a);
      out.push_back("'" + r.chain_id + "'" + std::to_string(r.residue_number) + a->GetName());
    }
    return out;
  };
  KxGraphMolecule plain;
  build(plain);
  KxOrderAtomsByResidue(plain, false);
  EXPECT_EQ(labels(plain), (std::vector<std::string>{"''5 N  ", "''5 CA ", "'A'3 N  ", "'A'3 CA ", "'A'7 N  ",
                                                     "'A'7 CA ", "'B'1 N  ", "'B'1 CA ", "'B'2 N  ", "'B'2 CA ",
                                                     "' '1 N  ", "' '1 CA "}));
  // Regrouped: chains by byte sum ("" 0, " " 32, "A" 65, "B" 66), residues
  // of a chain by first appearance.
  KxGraphMolecule regrouped;
  build(regrouped);
  KxOrderAtomsByResidue(regrouped, true);
  EXPECT_EQ(labels(regrouped), (std::vector<std::string>{"''5 N  ", "''5 CA ", "' '1 N  ", "' '1 CA ", "'A'7 N  ",
                                                         "'A'7 CA ", "'A'3 N  ", "'A'3 CA ", "'B'1 N  ", "'B'1 CA ",
                                                         "'B'2 N  ", "'B'2 CA "}));
  for (KxAtomBase* a : Atoms(regrouped)) EXPECT_LT(a->GetIdx(), regrouped.NumAtoms());
}

TEST(OrderAtomsByResidue, ChainOrderKeys) {
  KxGraphMolecule mol;
  // Chain "A1" residue 2 and chain "A" residue 12 would both read "A12" as
  // joined text; as values they stay two residues.
  KxResidue r = Res("GLY", 2, "A1");
  Add(mol, 6, " CA ", &r);
  r = Res("GLY", 2, "A");  // first in chain A
  Add(mol, 6, " CA ", &r);
  r = Res("GLY", 12, "A");  // second in chain A
  Add(mol, 6, " CA ", &r);
  r.model_number = 2;  // models share the ordinals
  Add(mol, 6, " CA ", &r);
  KxAtomBase* none = Add(mol, 6, " CA ", nullptr);
  const KxChainOrderKeyMap keys = KxChainOrderKeys(mol);
  const std::vector<KxAtomBase*> atoms = Atoms(mol);
  EXPECT_EQ(KxChainOrderKey(keys, *atoms[0]), (65u + 49u) * 1000000u);
  EXPECT_EQ(KxChainOrderKey(keys, *atoms[1]), 65u * 1000000u);
  EXPECT_EQ(KxChainOrderKey(keys, *atoms[2]), 65u * 1000000u + 1);
  EXPECT_EQ(KxChainOrderKey(keys, *atoms[3]), 65u * 1000000u + 1);
  EXPECT_EQ(KxChainOrderKey(keys, *none), 32u * 1000000u);
  EXPECT_TRUE(KxChainOrderLess(keys, *none, *atoms[1]));
  EXPECT_FALSE(KxChainOrderLess(keys, *atoms[2], *atoms[3]));
}

TEST(CompareAtomNamesInResidue, Rules) {
  struct Case {
    const char *residue, *a, *b;
    int sign;
  };
  const Case cases[] = {
      {"GLY", " CA ", " CA ", 0},  {"GLY", " CA", " CA ", 0},     {"GLY", "", "    ", 0},
      {"GLY", " N  ", " CA ", -1}, {"GLY", " OXT", " HA2", -1},   {"GLY", " CA ", " QQ ", -1},
      {"GLY", " QQ ", " CA ", 1},  {"GLY", " QB ", " QA ", 1},    {"LIG", " C2 ", " C1 ", 0},
      {"UNK", " N  ", " CA ", 0},  {" DA", " P  ", " O3P", 1},    {" DA", " C4 ", " ZZ ", -1},
      {" DA", " ZA ", " ZB ", -1}, {"YG ", " C24", " N1 ", 1},    {"FAD", "AP  ", " P  ", -1},
      {"XXX", " CA ", " CB ", -1}, {"XXX", " CG ", " CG1", -1},   {"XXX", " CD1", " ND1", -1},
      {"XXX", "\xe9" "A  ", "AA  ", -1},  // signed characters: 0xe9 is negative
  };
  for (const Case& c : cases) {
    const int got = KxCompareAtomNamesInResidue(c.residue, c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.residue << " '" << c.a << "' '" << c.b << "'";
    const int back = KxCompareAtomNamesInResidue(c.residue, c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.residue << " '" << c.b << "' '" << c.a << "'";
  }
}

// Records of fragment 0 equal both fragment 1 and fragment 2 of the same
// residue, which are ordered: the order is not transitive. A stable merge
// sort still keeps the equivalent atoms in input order and every atom of
// residue 1 before residue 2; std::sort would scramble the 18 equivalent
// atoms.
TEST(OrderAtomsByResidue, StableWhereTheOrderIsNotTransitive) {
  KxGraphMolecule mol;
  std::vector<KxAtomBase*> equivalent, second;
  for (int i = 0; i < 4; ++i) {
    KxResidue r = Res("UNL", 2);
    r.fragment_number = 2;
    second.push_back(Add(mol, 6, " C  ", &r));
  }
  for (int i = 0; i < 30; ++i) {
    KxResidue r = Res("UNL", 1);
    r.fragment_number = i % 5 == 1 ? 2 : i % 5 == 3 ? 1 : 0;
    KxAtomBase* a = Add(mol, 6, " C  ", &r);
    if (r.fragment_number == 0) equivalent.push_back(a);
  }
  ASSERT_EQ(equivalent.size(), 18u);
  KxOrderAtomsByResidue(mol, false);
  const std::vector<KxAtomBase*> out = Atoms(mol);
  ASSERT_EQ(out.size(), 34u);
  std::vector<KxAtomBase*> kept;
  for (KxAtomBase* a : out)
    if (std::find(equivalent.begin(), equivalent.end(), a) != equivalent.end()) kept.push_back(a);
  EXPECT_EQ(kept, equivalent);
  EXPECT_EQ(std::vector<KxAtomBase*>(out.end() - 4, out.end()), second);
}

// With small ranges of fragment and residue numbers the order has cycles;
// ordering must still terminate and keep every atom exactly once.
TEST(OrderAtomsByResidue, CyclicOrderKeepsEveryAtom) {
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    KxGraphMolecule mol;
    for (int i = 0; i < 70; ++i) {
      KxResidue r = Res("ALA", int(rng() % 3), rng() % 2 ? "A" : "B");
      r.fragment_number = int(rng() % 3);
      Add(mol, rng() % 4 ? 6 : 1, rng() % 2 ? " CA " : " N  ", rng() % 8 ? &r : nullptr);
    }
    std::vector<KxAtomBase*> before = Atoms(mol);
    KxOrderAtomsByResidue(mol, round % 2 == 1);
    std::vector<KxAtomBase*> after = Atoms(mol);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
  }
}

// ATOM and HETATM records of a PDB file as a molecule: name, element (from
// columns 77-78; only hydrogen versus heavy atom matters here) and residue
// record; MODEL sets the model number.
std::unique_ptr<KxMolBase> ReadPdbAtoms(const std::string& path) {
  auto mol = std::make_unique<KxGraphMolecule>();
  std::ifstream in(path);
  std::string line;
  int model = 0;
  auto field = [&line](size_t pos, size_t len) {
    return pos < line.size() ? line.substr(pos, len) : std::string();
  };
  auto number = [&](size_t pos, size_t len) {
    std::string f = field(pos, len);
    f.erase(0, f.find_first_not_of(' '));
    int v = 0;
    std::from_chars(f.data(), f.data() + f.size(), v);
    return v;
  };
  while (std::getline(in, line)) {
    if (line.rfind("MODEL", 0) == 0) model = number(10, 4);
    const bool hetero = line.rfind("HETATM", 0) == 0;
    if (!hetero && line.rfind("ATOM  ", 0) != 0) continue;
    KxResidue r;
    r.serial_number = number(6, 5);
    r.alternate_location = field(16, 1)[0];
    r.name = field(17, 3);
    r.chain_id = field(21, 1);
    r.residue_number = number(22, 4);
    r.insertion_code = field(26, 1)[0];
    r.hetero = hetero;
    r.model_number = model;
    std::string element = field(76, 2);
    element.erase(0, element.find_first_not_of(' '));
    KxAtomBase* a = mol->NewAtom(element == "H" || element == "D" ? 1 : element == "N" ? 7 : 6);
    a->SetName(field(12, 4));
    KxAtomSetResidue(*a, r);
  }
  return mol;
}

// Real proteins list their atoms residue by residue in the standard order;
// shuffled, ordering gives the file's order back exactly.
class RealProteinOrder : public testing::TestWithParam<const char*> {};

TEST_P(RealProteinOrder, ShuffledAtomsComeBackInFileOrder) {
  std::unique_ptr<KxMolBase> mol = ReadPdbAtoms(kxtest::DataPath(GetParam()));
  const std::vector<KxAtomBase*> file = Atoms(*mol);
  ASSERT_GT(file.size(), 40u);
  std::vector<KxAtomBase*> shuffled = file;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
  mol->OrderAtoms(shuffled);
  ASSERT_NE(Atoms(*mol), file);
  KxOrderAtomsByResidue(*mol, false);
  EXPECT_EQ(Atoms(*mol), file);
}

INSTANTIATE_TEST_SUITE_P(Pdb, RealProteinOrder,
                         testing::Values("pdb/rdkit_1CRN.pdb", "pdb/biopython_disordered.pdb"));

}  // namespace
}  // namespace KxChem
