// The PDB reader on small hand-made files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "chem/biopolymer/link_bond.h"
#include "chem/formats/cif/cif_read.h"
#include "chem/formats/cif/pdb_cif_data.h"
#include "chem/formats/pdb/pdb_read.h"
#include "chem/formats/pdb/pdb_write.h"
#include "chem/formats/pdb/pdb_test_util.h"
#include "system/error_handler.h"
#include "system/file_stream.h"
#include "system/generic_data_holder.h"
#include "test_support.h"

namespace KxChem {
namespace {

using pdbtest::Atom;
using pdbtest::AtomLine;
using pdbtest::Atoms;

std::vector<KxSDDataPair> Headers(const KxMolBase& mol) {
  std::vector<KxSDDataPair> out;
  std::unique_ptr<KxIterBase<KxSDDataPair>> it(KxGetPDBDataList(mol));
  for (; it && it->IsValid(); it->Next()) out.push_back(it->Current());
  return out;
}

TEST(PDBRead, ModelsEachGiveOneMoleculeAndTrailingEndGivesNone) {
  const std::string text = "MODEL        1\n" + Atom({.serial = 1}) + Atom({.serial = 2, .name = " N  ", .element = " N"}) +
                           "ENDMDL\nMODEL        2\n" + Atom({.serial = 1}) + "ENDMDL\nEND\n";
  pdbtest::Reader r(text, 0x16);
  KxGraphMolecule mol;
  ASSERT_TRUE(r.Next(mol));
  ASSERT_EQ(mol.NumAtoms(), 2u);
  for (KxAtomBase* a : Atoms(mol)) EXPECT_EQ(KxAtomGetResidue(*a).model_number, 1);
  ASSERT_TRUE(r.Next(mol));
  ASSERT_EQ(mol.NumAtoms(), 1u);
  EXPECT_EQ(KxAtomGetResidue(*Atoms(mol)[0]).model_number, 2);
  EXPECT_FALSE(r.Next(mol));
}

// An ENDMDL left out: the MODEL record after the open model's atoms ends
// that model as an ENDMDL would, with a warning naming it, and begins the
// next one (two models once read silently as one molecule).
TEST(PDBRead, ModelRecordEndsAnOpenModel) {
  const std::string first = "MODEL        1\n" + Atom({.serial = 1}) + Atom({.serial = 2, .name = " N  ", .element = " N"});
  const std::string second = "MODEL        2\nREMARK next\n" + Atom({.serial = 1}) + "ENDMDL\nEND\n";
  struct Case {
    unsigned flavor;
    std::vector<std::vector<std::pair<int, int>>> molecules;  // (model, fragment) of each atom
  };
  const Case cases[] = {
      {0x16, {{{1, 1}, {1, 1}}, {{2, 1}}}},
      {0x12, {{{1, 1}, {1, 1}, {2, 2}}}},  // ENDMDL starts a fragment
  };
  for (const Case& c : cases) {
    kxtest::StderrCapture capture;
    pdbtest::Reader r(first + second, c.flavor);
    KxGraphMolecule mol;
    for (const auto& expected : c.molecules) {
      ASSERT_TRUE(r.Next(mol));
      std::vector<std::pair<int, int>> got;
      for (KxAtomBase* a : Atoms(mol))
        got.emplace_back(KxAtomGetResidue(*a).model_number, KxAtomGetResidue(*a).fragment_number);
      EXPECT_EQ(got, expected) << std::hex << c.flavor;
    }
    if (c.flavor == 0x16) {
      EXPECT_EQ(Headers(mol).size(), 1u);  // the REMARK of the second model
    }
    EXPECT_FALSE(r.Next(mol));
    EXPECT_EQ(capture.CountStartingWith("Warning: MODEL 1 has no ENDMDL record; the next MODEL record ends it"), 1)
        << capture.Text();
  }
  // A MODEL record before any atom of the model ends nothing.
  kxtest::StderrCapture capture;
  pdbtest::Reader r("MODEL        1\nMODEL        3\n" + Atom({}) + "ENDMDL\n", 0x16);
  KxGraphMolecule mol;
  ASSERT_TRUE(r.Next(mol));
  EXPECT_EQ(KxAtomGetResidue(*Atoms(mol)[0]).model_number, 3);
  EXPECT_EQ(capture.Text(), "");
}

// The record that ends the open model is read again by the next call also
// where it straddles the end of the file stream's buffer.
TEST(PDBRead, ModelRecordEndsAnOpenModelAcrossTheBuffer) {
  const std::string atom = Atom({});
  for (size_t shift : {1, 6, 14, 15}) {
    std::string text = "MODEL        1\n";
    size_t atoms = 0;
    for (; text.size() + atom.size() + 16 < KxPlatform::kxstream::kBufferSize - shift; ++atoms) text += atom;
    text += "REMARK" + std::string(KxPlatform::kxstream::kBufferSize - shift - text.size() - 7, ' ') + "\n";
    text += "MODEL        2\n" + atom + "ENDMDL\n";
    kxtest::TempDir dir;
    kxtest::WriteFileBytes(dir.Path("m.pdb"), text);
    KxPlatform::kxifstream in(dir.Path("m.pdb").c_str());
    kxtest::StderrCapture capture;
    KxGraphMolecule mol;
    ASSERT_TRUE(KxReadPDBRecords(in, mol, 0x16));
    EXPECT_EQ(mol.NumAtoms(), atoms) << shift;
    mol.Clear();
    ASSERT_TRUE(KxReadPDBRecords(in, mol, 0x16));
    ASSERT_EQ(mol.NumAtoms(), 1u) << shift;
    EXPECT_EQ(KxAtomGetResidue(*Atoms(mol)[0]).model_number, 2) << shift;
  }
}

TEST(PDBRead, TerStartsFragmentOrStopsWithAnisouButWithoutHelixAndLinks) {
  const std::string text =
      "HELIX    1   1 ALA A    1  ALA A    1  1                                   1\n"
      "LINK         N   ALA A   1                 CA  ALA B   2     1555   1555  1.50\n" +
      Atom({.serial = 1, .name = " N  ", .element = " N"}) +
      "ANISOU    1  N   ALA A   1      100    200    300     -4      5      6       N\n"
      "TER       2      ALA A   1\n" +
      Atom({.serial = 3, .chain = 'B', .number = 2, .x = 1.0});
  auto mol = pdbtest::ReadOne(text, 0x16);
  ASSERT_EQ(mol->NumAtoms(), 2u);
  EXPECT_EQ(KxAtomGetResidue(*Atoms(*mol)[0]).fragment_number, 1);
  EXPECT_EQ(KxAtomGetResidue(*Atoms(*mol)[1]).fragment_number, 2);
  EXPECT_EQ(KxAtomGetResidue(*Atoms(*mol)[0]).secondary_structure, 10 | (1 << 8));
  EXPECT_TRUE(mol->HasPerceived(512));

  pdbtest::Reader r(text, 0x17);
  KxGraphMolecule first;
  ASSERT_TRUE(r.Next(first));
  ASSERT_EQ(first.NumAtoms(), 1u);
  EXPECT_EQ(KxAtomGetResidue(*Atoms(first)[0]).secondary_structure, 0);
  EXPECT_FALSE(first.HasPerceived(512));
  int u[6];
  ASSERT_TRUE(KxGetAnisouArray(u, *Atoms(first)[0]));
  EXPECT_EQ(u[0], 100);
  EXPECT_EQ(u[3], -4);
  EXPECT_EQ(u[5], 6);
}

// Each atom takes the last ANISOU record of its serial, and only when that
// record names the atom's own residue, whatever order the serials come in.
TEST(PDBRead, AnisouLastRecordOfASerialCountsWhenItsResidueMatches) {
  auto anisou = [](int serial, const char* residue, int number, int u11) {
    char line[96];
    std::snprintf(line, sizeof line, "ANISOU%5d  CA  %-3s A%4d  %7d    200    300     -4      5      6       C\n",
                  serial, residue, number, u11);
    return std::string(line);
  };
  const std::string text = Atom({.serial = 1}) + Atom({.serial = 2, .name = " C  "}) +
                           Atom({.serial = 3, .residue = "GLY", .number = 2}) + anisou(3, "GLY", 2, 33) +
                           anisou(1, "ALA", 1, 11) + anisou(1, "ALA", 5, 12) + anisou(2, "GLY", 1, 21) +
                           anisou(2, "ALA", 1, 22) + anisou(9, "ALA", 1, 99) + anisou(3, "ALA", 2, 34) +
                           anisou(3, "GLY", 2, 35);
  auto mol = pdbtest::ReadOne(text);
  ASSERT_EQ(mol->NumAtoms(), 3u);
  int u[6];
  EXPECT_FALSE(KxGetAnisouArray(u, *Atoms(*mol)[0]));  // its later record names residue 5
  ASSERT_TRUE(KxGetAnisouArray(u, *Atoms(*mol)[1]));
  EXPECT_EQ(u[0], 22);
  ASSERT_TRUE(KxGetAnisouArray(u, *Atoms(*mol)[2]));
  EXPECT_EQ(u[0], 35);
  EXPECT_EQ(u[5], 6);
}

TEST(PDBRead, AlternateLocationFilter) {
  const std::string text = Atom({.serial = 1, .alt = 'A', .occupancy = 0.5}) +
                           Atom({.serial = 2, .alt = 'B', .occupancy = 0.5}) +
                           Atom({.serial = 3, .name = " QA "}) + Atom({.serial = 4, .residue = "DUM"}) +
                           Atom({.serial = 5, .x = 9999.0, .y = 9999.0, .z = 9999.0});
  EXPECT_EQ(pdbtest::ReadOne(text, 0x16)->NumAtoms(), 1u);
  EXPECT_EQ(pdbtest::ReadOne(text, 0x1e)->NumAtoms(), 5u);

  // Every atom dropped: still a molecule, without atoms.
  KxGraphMolecule mol;
  pdbtest::Reader r(Atom({.serial = 2, .alt = 'B'}) + "END\n", 0x16);
  EXPECT_TRUE(r.Next(mol));
  EXPECT_EQ(mol.NumAtoms(), 0u);
}

TEST(PDBRead, ConectSerialsOrdersAndMetals) {
  const std::string text = Atom({.serial = 1, .name = " C1 ", .residue = "LIG", .hetero = true}) +
                           Atom({.serial = 2, .name = " C2 ", .residue = "LIG", .hetero = true}) +
                           // A hydrogen repeating serial 1 does not take it over.
                           Atom({.serial = 1, .name = " H1 ", .residue = "LIG", .element = " H", .hetero = true}) +
                           Atom({.serial = 3, .name = "ZN  ", .residue = " ZN", .number = 2, .element = "ZN",
                                 .hetero = true}) +
                           "CONECT    1    2    2    2    2    2\n"
                           "CONECT    3    1\n";
  auto mol = pdbtest::ReadOne(text);
  const auto atoms = Atoms(*mol);
  ASSERT_EQ(atoms.size(), 4u);
  ASSERT_EQ(mol->NumBonds(), 1u);
  const KxBondBase* bond = mol->GetBond(atoms[0], atoms[1]);
  ASSERT_NE(bond, nullptr);
  EXPECT_EQ(bond->GetOrder(), 4u);
  EXPECT_EQ(mol->GetBond(atoms[3], atoms[0]), nullptr);

  // A later heavy atom with the same serial does replace the entry.
  auto replaced = pdbtest::ReadOne(Atom({.serial = 1}) + Atom({.serial = 2, .name = " N  ", .element = " N"}) +
                                   Atom({.serial = 1, .name = " O  ", .element = " O"}) + "CONECT    2    1\n");
  const auto r = Atoms(*replaced);
  EXPECT_EQ(replaced->GetBond(r[1], r[2]) != nullptr, true);
  EXPECT_EQ(replaced->GetBond(r[1], r[0]), nullptr);
}

TEST(PDBRead, ElementFromNameResidueAndColumns) {
  struct Case {
    const char* name;
    const char* residue;
    const char* element;  // columns 77-78; null: the line ends at column 66
    unsigned z;
    unsigned isotope;
  };
  const Case cases[] = {
      {" CA ", "ALA", " C", 6, 0},  {"CA  ", " CA", " C", 20, 0}, {"CA  ", "LGX", nullptr, 20, 0},
      {"CA  ", "LGX", " C", 6, 0},  {"HG  ", "LGX", nullptr, 80, 0}, {"HG1 ", "SER", nullptr, 1, 0},
      {" D1 ", "HOH", nullptr, 1, 2}, {"ND  ", "ASN", nullptr, 7, 0}, {" UNK", "LGX", nullptr, 0, 0},
      {"1HG1", "VAL", nullptr, 1, 0}, {" FE ", "HEM", nullptr, 26, 0}, {"CL1 ", "ROM", nullptr, 17, 0},
      {"SE1 ", "LGX", "SE", 34, 0},   {" C1 ", "LGX", " X", 0, 0},
      // An element stated unknown stays so where the residue's columns are
      // ignored: our lone pairs, not phosphorus.
      {"LP1 ", "UNK", " X", 0, 0},    {" C1 ", "ALA", " X", 0, 0},
      // Columns ignored for the residue, yet they mark an H name hydrogen.
      {"HG  ", "HOH", " H", 1, 0},    {"HG  ", "HOH", "HG", 80, 0},
  };
  for (const Case& c : cases) {
    std::string line = Atom({.name = c.name, .residue = c.residue, .element = c.element ? c.element : "  "});
    if (!c.element) line = line.substr(0, 66) + "\n";
    auto mol = pdbtest::ReadOne(line);
    ASSERT_EQ(mol->NumAtoms(), 1u);
    const KxAtomBase& a = *Atoms(*mol)[0];
    EXPECT_EQ(a.GetAtomicNum(), c.z) << c.name << " in " << c.residue;
    EXPECT_EQ(a.GetIsotope(), c.isotope) << c.name << " in " << c.residue;
  }
}

TEST(PDBRead, AtomFieldsAndFlavours) {
  // Blanks before the coordinates written as one tab; columns 79-80 a charge.
  std::string line = Atom({.serial = 7, .name = " O1 ", .residue = "HOH", .chain = 'W', .number = 12, .x = 1.0,
                           .y = 2.0, .z = 3.0, .element = " O", .hetero = true, .occupancy = 0.5, .bfactor = 30.0,
                           .insertion = 'B'});
  line.replace(27, 5, "\t");
  line.insert(line.size() - 1, "2-");
  auto tabbed = pdbtest::ReadOne(line, 0x96);
  ASSERT_EQ(tabbed->NumAtoms(), 1u);
  const KxAtomBase& t = *Atoms(*tabbed)[0];
  const KxResidue& r = KxAtomGetResidue(t);
  EXPECT_EQ(r.serial_number, 7);
  EXPECT_STREQ(t.GetName(), " O1 ");
  EXPECT_EQ(r.name, "HOH");
  EXPECT_EQ(r.chain_id, "W");
  EXPECT_EQ(r.residue_number, 12);
  EXPECT_EQ(r.insertion_code, 'B');
  EXPECT_TRUE(r.hetero);
  EXPECT_FLOAT_EQ(r.occupancy, 0.5f);
  EXPECT_FLOAT_EQ(r.bfactor, 30.0f);
  EXPECT_EQ(t.GetFormalCharge(), -2);
  float xyz[3];
  tabbed->GetCoords(&t, xyz);
  EXPECT_FLOAT_EQ(xyz[2], 3.0f);

  // Occupancy to radius, B-factor to partial charge; the record keeps 1.0 and 20.0.
  auto moved = pdbtest::ReadOne(Atom({.occupancy = 1.5, .bfactor = -0.25}), 0x76);
  const KxAtomBase& m = *Atoms(*moved)[0];
  EXPECT_DOUBLE_EQ(m.GetRadius(), 1.5);
  EXPECT_FLOAT_EQ(static_cast<float>(m.GetPartialCharge()), -0.25f);
  EXPECT_FLOAT_EQ(KxAtomGetResidue(m).occupancy, 1.0f);
  EXPECT_FLOAT_EQ(KxAtomGetResidue(m).bfactor, 20.0f);

  // A coordinate beyond the float range is clamped to it; no name at all is an empty name.
  std::string huge = Atom({});
  huge.replace(30, 8, "   1e99 ");
  auto far = pdbtest::ReadOne(huge);
  far->GetCoords(Atoms(*far)[0], xyz);
  EXPECT_EQ(xyz[0], std::numeric_limits<float>::max());
  auto nameless = pdbtest::ReadOne("ATOM      1\n");
  ASSERT_EQ(nameless->NumAtoms(), 1u);
  EXPECT_STREQ(Atoms(*nameless)[0]->GetName(), "");

  // A line cut inside the coordinates: the fields it lacks read as 0 and blank.
  auto cut = pdbtest::ReadOne("ATOM      1  N   GLY A   1      11.5\n");
  ASSERT_EQ(cut->NumAtoms(), 1u);
  cut->GetCoords(Atoms(*cut)[0], xyz);
  EXPECT_FLOAT_EQ(xyz[0], 11.5f);
  EXPECT_FLOAT_EQ(xyz[1], 0.0f);
}

// Read for its charges, a line that holds its element columns states its
// charge, a blank (or cut off) one as 0: the atom is marked for the read
// dispatch, which keeps perception from charging it. A line without element
// columns states none, nor does any line of a read that does not ask.
TEST(PDBRead, BlankChargeColumnsStateZeroWhereTheLineHoldsItsElement) {
  const std::string full = Atom({.name = " NA ", .residue = "HEM", .element = " N", .hetero = true});
  const struct {
    std::string line;
    unsigned flavor;
    int charge;
    bool statedNeutral;
  } cases[] = {
      {full.substr(0, full.size() - 1) + "  \n", 0x96, 0, true},   // blank columns 79-80
      {full, 0x96, 0, true},                                        // cut after the element
      {full.substr(0, 66) + "\n", 0x96, 0, false},                  // no element columns
      {full.substr(0, full.size() - 1) + "1+\n", 0x96, 1, false},  // a charge
      {full, 0x16, 0, false},                                       // charges not read
  };
  for (const auto& c : cases) {
    auto mol = pdbtest::ReadOne(c.line, c.flavor);
    ASSERT_EQ(mol->NumAtoms(), 1u) << c.line;
    EXPECT_EQ(Atoms(*mol)[0]->GetFormalCharge(), c.charge) << c.line;
    EXPECT_EQ(!KxTakeStatedNeutralAtoms(*mol).empty(), c.statedNeutral) << c.line;
  }
}

TEST(PDBRead, CompoundTitleKeepsTheWholeLine) {
  const std::string text =
      "COMPND    MOL_ID: 1;                                                            \n"
      "COMPND   2 MOLECULE: DIHYDROFOLATE REDUCTASE;                                   \n"
      "COMPND   3 MOLECULE: SECOND;\n" +
      Atom({});
  auto mol = pdbtest::ReadOne(text);
  EXPECT_STREQ(mol->GetTitle(), "DIHYDROFOLATE REDUCTASE");
  const auto headers = Headers(*mol);
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[1].tag, "COMPND");
  EXPECT_EQ(headers[1].value, "   2 MOLECULE: DIHYDROFOLATE REDUCTASE;");

  auto old = pdbtest::ReadOne("COMPND    CRAMBIN\nCOMPND    LATER\n" + Atom({}));
  EXPECT_STREQ(old->GetTitle(), "LATER");
}

TEST(PDBRead, HeadersKeptInOrderOrOnlyCryst1) {
  const std::string text = "HEADER    PLANT PROTEIN                           30-APR-81   1CRN      \n"
                           "CRYST1   40.960   18.650   22.520  90.00  90.77  90.00 P 1 21 1      2    \n" +
                           Atom({}) + "SIGATM    1\nMASTER        0\n";
  const auto all = Headers(*pdbtest::ReadOne(text, 0x16));
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].value, "    PLANT PROTEIN                           30-APR-81   1CRN");
  EXPECT_EQ(all[2].tag, "SIGATM");
  EXPECT_EQ(all[3].tag, "MASTER");
  const auto some = Headers(*pdbtest::ReadOne(text, 0x06));
  ASSERT_EQ(some.size(), 1u);
  EXPECT_EQ(some[0].tag, "CRYST1");
}

// Kept lines lose their trailing blanks, which are trimmed eight at a time:
// every length of text and of padding up to the 80 columns, blanks inside
// the text kept.
TEST(PDBRead, HeaderValuesLoseOnlyTrailingBlanks) {
  for (size_t text = 0; text <= 20; ++text) {
    for (size_t pad = 0; 6 + text + pad <= 80; ++pad) {
      std::string value;
      for (size_t i = 0; i < text; ++i) value += i % 3 == 1 ? ' ' : static_cast<char>('A' + i);
      if (!value.empty() && value.back() == ' ') value.back() = 'z';
      KxGraphMolecule mol;
      ASSERT_TRUE(KxKeepPDBHeaderRecord("REMARK" + value + std::string(pad, ' '), mol, 0x16));
      const auto kept = Headers(mol);
      ASSERT_EQ(kept.size(), 1u);
      ASSERT_EQ(kept[0].value, value) << text << " characters, " << pad << " blanks";
    }
  }
}

TEST(PDBRead, HelixAndSheetRanges) {
  std::string atoms;
  for (int i = 1; i <= 4; ++i) atoms += Atom({.serial = i, .number = i});
  auto helix = pdbtest::ReadOne(
      "HELIX    3   3 ALA A    2  ALA A    3  5                                   2\n"
      "HELIX    4   4 ALA A    1  ALA B    4  1                                   4\n" + atoms);
  const auto h = Atoms(*helix);
  EXPECT_EQ(KxAtomGetResidue(*h[0]).secondary_structure, 0);
  EXPECT_EQ(KxAtomGetResidue(*h[1]).secondary_structure, 9 | (3 << 8));
  EXPECT_EQ(KxAtomGetResidue(*h[2]).secondary_structure, 9 | (3 << 8));
  EXPECT_EQ(KxAtomGetResidue(*h[3]).secondary_structure, 0);

  auto sheet = pdbtest::ReadOne(
      "SHEET    1  S1 2 ALA A   1  ALA A   1  0  \n"
      "SHEET    2  S2 2 ALA A   3  ALA A   4 -1  N   ALA A   3  O   ALA A   1\n"
      "SHEET    1 short\n"
      "HELIX\n" + atoms);
  const auto s = Atoms(*sheet);
  EXPECT_EQ(KxAtomGetResidue(*s[0]).secondary_structure, 96 | (1 << 8) | (1 << 24));
  EXPECT_EQ(KxAtomGetResidue(*s[3]).secondary_structure, 32 | (2 << 8) | (2 << 24));

  auto across = pdbtest::ReadOne("HELIX    4   4 ALA A    1  ALA B    4  1                                   4\n" + atoms);
  EXPECT_FALSE(across->HasPerceived(512));
}

// The codes given while the atoms are read (once per run of atoms of one
// residue) are those the HELIX and SHEET records give the finished
// molecule, on real files and on neighbouring atoms that differ only in
// insertion code, residue name or chain, under overlapping ranges.
TEST(PDBRead, HelixAndSheetCodesWhileReadingAsOverTheMolecule) {
  const auto helix = [](int serial, const char* r1, char c1, int n1, char i1, const char* r2, char c2, int n2, char i2,
                        int kind) {
    char line[96];
    std::snprintf(line, sizeof line, "HELIX  %3d %3d %-3s %c %4d%c %-3s %c %4d%c%2d    \n", serial, serial, r1, c1, n1, i1,
                  r2, c2, n2, i2, kind);
    return std::string(line);
  };
  const auto sheet = [](int strand, const char* id, const char* r1, char c1, int n1, char i1, const char* r2, char c2,
                        int n2, char i2, int sense) {
    char line[96];
    std::snprintf(line, sizeof line, "SHEET  %3d %3s 2 %-3s %c%4d%c %-3s %c%4d%c%2d    \n", strand, id, r1, c1, n1, i1, r2,
                  c2, n2, i2, sense);
    return std::string(line);
  };
  std::string made = sheet(1, "S1", "ALA", 'A', 1, ' ', "ALA", 'A', 3, ' ', 0) +
                     helix(1, "ALA", 'A', 2, ' ', "GLY", 'A', 2, ' ', 5) +
                     helix(2, "ALA", 'A', 2, 'A', "ALA", 'A', 3, ' ', 1) +
                     sheet(2, "S2", "ALA", 'B', 2, ' ', "ALA", 'B', 4, ' ', -1) + helix(3, "ALA", 'A', 5, ' ', "ALA", 'A', 5, ' ', 3);
  int serial = 0;
  for (const auto& [residue, chain, number, insertion] :
       std::vector<std::tuple<const char*, char, int, char>>{{"ALA", 'A', 1, ' '}, {"ALA", 'A', 2, ' '},
                                                             {"ALA", 'A', 2, ' '}, {"ALA", 'A', 2, 'A'},
                                                             {"GLY", 'A', 2, ' '}, {"VAL", 'A', 2, ' '},
                                                             {"ALA", 'B', 2, ' '}, {"ALA", 'A', 2, ' '},
                                                             {"ALA", 'A', 3, ' '}, {"ALA", 'A', 3, ' '},
                                                             {"ALA", 'B', 3, ' '}, {"ALA", 'A', 4, ' '},
                                                             {"ALA", 'A', 5, ' '}, {"ALA", 'A', 5, ' '}})
    made += Atom({.serial = ++serial, .residue = residue, .chain = chain, .number = number, .insertion = insertion});
  std::vector<std::string> texts = {made};
  for (const char* name : {"pdb/biopython_1A8O.pdb", "pdb/rdkit_1CRN.pdb"})
    texts.push_back(kxtest::ReadFileBytes(kxtest::DataPath(name)));
  for (const std::string& text : texts) {
    auto mol = pdbtest::ReadOne(text);
    std::vector<int32_t> read, applied;
    std::vector<std::string> records;
    for (const std::string& line : pdbtest::Lines(text))
      if (line.rfind("HELIX ", 0) == 0 || line.rfind("SHEET ", 0) == 0) records.push_back(line);
    for (KxAtomBase* atom : Atoms(*mol)) {
      KxResidue r = KxAtomGetResidue(*atom);
      read.push_back(r.secondary_structure);
      r.secondary_structure = 0;
      KxAtomSetResidue(*atom, r);
    }
    KxApplyPDBSecondaryStructure(*mol, records);
    for (KxAtomBase* atom : Atoms(*mol)) applied.push_back(KxAtomGetResidue(*atom).secondary_structure);
    EXPECT_EQ(read, applied) << records.size() << " records";
    EXPECT_GT(std::count_if(read.begin(), read.end(), [](int32_t code) { return code != 0; }), 3) << text.substr(0, 200);
  }
}

TEST(PDBRead, LinkRecords) {
  const std::string atoms =
      Atom({.serial = 1, .name = " SG ", .residue = "CYS", .number = 3, .element = " S"}) +
      Atom({.serial = 2, .name = " SG ", .residue = "CYS", .number = 40, .x = 2.05, .element = " S"});
  auto linked = pdbtest::ReadOne(
      "LINK         SG  CYS A   3                 SG  CYS A  40     1555   1555  2.05\n" + atoms);
  EXPECT_EQ(linked->NumBonds(), 1u);

  kxtest::StderrCapture capture;
  auto rejected = pdbtest::ReadOne(
      "LINK         SG  CYS A   3                 SG  CYS A\n"  // shorter than 50: silent
      "LINK         SG  CYS A                     SG  CYS A         1555   1555  2.05\n" +
      atoms);
  EXPECT_EQ(rejected->NumBonds(), 0u);
  EXPECT_EQ(capture.CountStartingWith("Warning: Invalid residue number read from LINK record: invalid stoi argument"), 1)
      << capture.Text();
  EXPECT_EQ(capture.CountStartingWith("Warning:   Skipping invalid LINK record:"), 1) << capture.Text();

  // Without kept headers LINK records have no effect.
  EXPECT_EQ(pdbtest::ReadOne("LINK         SG  CYS A   3                 SG  CYS A  40     1555   1555  2.05\n" +
                                 atoms, 0x06)
                ->NumBonds(),
            0u);
}

// The link search looks atoms up by their names' first eight bytes: atoms
// of the linked names in other residues, and longer names sharing a key, are
// candidates that the residue test must still turn down, whatever their order.
TEST(PDBRead, LinkFindsItsAtomsAmongNamesakes) {
  const std::string atoms =
      Atom({.serial = 1, .name = " SG ", .residue = "CYS", .number = 2, .x = -2.0, .element = " S"}) +
      Atom({.serial = 2, .name = " SG ", .residue = "CYS", .number = 3, .element = " S"}) +
      Atom({.serial = 3, .name = " CA ", .residue = "CYS", .number = 3, .x = -9.0, .element = " C"}) +
      Atom({.serial = 4, .name = " SG ", .residue = "CYS", .number = 40, .x = 2.05, .element = " S"}) +
      Atom({.serial = 5, .name = " SG ", .residue = "CYS", .number = 41, .x = 9.0, .element = " S"}) +
      Atom({.serial = 6, .name = " SG ", .residue = "CYS", .number = 3, .x = 0.5, .element = " S", .alt = 'B'});
  auto mol = pdbtest::ReadOne(atoms, 0x1E);  // every alternate kept
  ASSERT_EQ(mol->NumAtoms(), 6u);
  const std::vector<KxAtomBase*> a = Atoms(*mol);
  a[2]->SetName("ABCDEFGH1");
  a[4]->SetName("ABCDEFGH2");
  ASSERT_TRUE(KxKeepPDBHeaderRecord("LINK         SG  CYS A   3                 SG  CYS A  40     1555   1555  2.05",
                                    *mol, 0x1E));
  ASSERT_TRUE(KxKeepPDBHeaderRecord("LINK         SG BCYS A   3                 SG  CYS A   2     1555   1555  2.05",
                                    *mol, 0x1E));
  ASSERT_TRUE(KxKeepPDBHeaderRecord("LINK         CA  CYS A   3                 SG  CYS A  41     1555   1555  2.05",
                                    *mol, 0x1E));
  KxApplyPDBLinks(*mol);
  std::vector<std::pair<unsigned, unsigned>> bonds;
  for (std::unique_ptr<KxIterBase<KxBondBase>> it(mol->GetBonds()); it->IsValid(); it->Next())
    bonds.emplace_back(it->Current().GetBgnIdx(), it->Current().GetEndIdx());
  const std::vector<std::pair<unsigned, unsigned>> expected = {{a[1]->GetIdx(), a[3]->GetIdx()},
                                                               {a[5]->GetIdx(), a[0]->GetIdx()}};
  EXPECT_EQ(bonds, expected);
}

// The link search finds its atoms through copies of their name keys and
// residue fields: it must pick the atoms that a walk over every atom in
// order picks (the last match of the first side until both are found), and
// form the same bonds. The LINK records of real structures, and a small one
// with alternate locations, a chain id of two characters, a residue name of
// four, an atom whose residue item holds another type and a LINK name with
// NUL bytes (which names no atom).
TEST(PDBRead, LinkBondsAsAWalkOverEveryAtomFindsThem) {
  const auto walk = [](KxMolBase& mol, const std::string& v) {
    if (v.size() < 50) return;
    const auto side = [&](size_t at) {
      const std::string text = v.substr(at + 10, 5);
      const int number = std::atoi(text.c_str());
      return std::make_tuple(v.substr(at, 4), v.substr(at + 5, 3), v[at + 4], v[at + 9], at + 14 < v.size() ? v[at + 14] : ' ',
                             number);
    };
    const auto matches = [](const KxAtomBase& atom, const auto& s) {
      if (std::string_view(std::get<0>(s)) != atom.GetName()) return false;
      const KxResidue& r = KxAtomGetResidue(atom);  // only now: its mismatch warning
      return r.chain_id == std::string(1, std::get<3>(s)) &&
             r.residue_number == std::get<5>(s) && r.alternate_location == std::get<2>(s) &&
             r.insertion_code == std::get<4>(s) && r.name == std::get<1>(s);
    };
    const auto first = side(6), second = side(36);
    KxAtomBase* a = nullptr;
    KxAtomBase* b = nullptr;
    for (KxAtomBase* atom : Atoms(mol)) {
      if (a && b) break;
      if (matches(*atom, first)) a = atom;
      else if (matches(*atom, second)) b = atom;
    }
    if (a && b) KxFormLinkBond(a, b, mol);
  };
  const auto bonds = [](const KxMolBase& mol) {
    const uint32_t flag = KxSystem::KxGetTagId(KxLinkBondFlag);
    std::vector<std::tuple<unsigned, unsigned, unsigned, bool>> out;
    for (std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds()); it->IsValid(); it->Next())
      out.emplace_back(it->Current().GetBgnIdx(), it->Current().GetEndIdx(), it->Current().GetOrder(),
                       it->Current().HasData(flag));
    for (KxAtomBase* atom : Atoms(mol)) out.emplace_back(atom->GetIdx(), 0, 0, atom->HasData(flag));
    return out;
  };
  // Each text read without its LINK lines twice: one molecule gets them as
  // header records and the search, the other the walk.
  const auto compare = [&](const std::string& text, const std::function<void(KxMolBase&)>& change, size_t minBonds) {
    std::string atoms;
    std::vector<std::string> links;
    for (const std::string& line : pdbtest::Lines(text)) {
      if (line.rfind("LINK  ", 0) == 0) links.push_back(line);
      else if (line.rfind("ATOM  ", 0) == 0 || line.rfind("HETATM", 0) == 0) atoms += line + "\n";
    }
    ASSERT_FALSE(links.empty());
    auto searched = pdbtest::ReadOne(atoms, 0x1E);
    auto walked = pdbtest::ReadOne(atoms, 0x1E);
    change(*searched);
    change(*walked);
    std::string walkMessages, searchMessages;
    {
      kxtest::StderrCapture capture;
      for (const std::string& link : links) walk(*walked, link.substr(6, 74));
      walkMessages = capture.Text();
    }
    for (const std::string& link : links) ASSERT_TRUE(KxKeepPDBHeaderRecord(link, *searched, 0x1E));
    {
      kxtest::StderrCapture capture;
      KxApplyPDBLinks(*searched);
      searchMessages = capture.Text();
    }
    EXPECT_EQ(bonds(*searched), bonds(*walked)) << text.substr(0, 200);
    EXPECT_EQ(searchMessages, walkMessages);
    EXPECT_GE(searched->NumBonds(), minBonds);
  };
  for (const char* name : {"pdb/gemmi_4oz7.pdb", "pdb/biopython_1A8O.pdb", "pdb/rdkit_4BNA.pdb"})
    compare(kxtest::ReadFileBytes(kxtest::DataPath(name)), [](KxMolBase&) {}, 1);
  const std::string awkward =
      Atom({.serial = 1, .name = " SG ", .residue = "CYS", .number = 3, .element = " S", .alt = 'A'}) +
      Atom({.serial = 2, .name = " SG ", .residue = "CYS", .number = 40, .x = 2.05, .element = " S"}) +
      Atom({.serial = 3, .name = " SG ", .residue = "CYS", .number = 3, .y = 0.3, .element = " S", .alt = 'A'}) +
      Atom({.serial = 4, .name = " SG ", .residue = "CYS", .number = 7, .z = 2.0, .element = " S"}) +
      Atom({.serial = 5, .name = " SG ", .residue = "CYS", .number = 8, .z = -2.0, .element = " S"}) +
      Atom({.serial = 6, .name = " SG ", .residue = "CYS", .number = 9, .y = 2.0, .element = " S"}) +
      Atom({.serial = 7, .name = " SG ", .residue = "CYS", .number = 10, .y = -2.0, .element = " S"}) +
      "LINK         SG ACYS A   3                 SG  CYS A  40     1555   1555  2.05\n"
      "LINK         SG  CYS A   7                 SG  CYS A  40     1555   1555  2.05\n"
      "LINK         SG  CYS A   8                 SG  CYS A  40     1555   1555  2.05\n"
      "LINK         SG  CYS A   9                 SG  CYS A  40     1555   1555  2.05\n"
      "LINK         SG  CYS A  10                 SG  CYS A  40     1555   1555  2.05\n";
  const auto changes = [](KxMolBase& mol) {
    const std::vector<KxAtomBase*> a = Atoms(mol);
    ASSERT_EQ(a.size(), 7u);
    KxResidue r = KxAtomGetResidue(*a[3]);
    r.chain_id = "AA";
    KxAtomSetResidue(*a[3], r);
    r = KxAtomGetResidue(*a[4]);
    r.name = "CYSX";
    KxAtomSetResidue(*a[4], r);
    a[5]->DeleteData(KxResidueDataTag);
    a[5]->SetData<int>(KxResidueDataTag, 3);
    a[6]->SetName("SG");  // as a LINK name with NUL bytes after it begins
  };
  compare(awkward, changes, 1);
  std::string withNul = awkward;
  withNul.replace(withNul.find("LINK         SG  CYS A  10") + 12, 4, std::string("SG\0\0", 4));
  compare(withNul, changes, 1);
}

// A read into a molecule without header data keeps its lines in the holder
// it found first and forms the bonds of the LINK lines it saw; with data
// already there it walks every record. Both must give the same: each text
// read molecule by molecule into fresh molecules and into ones holding a
// record first (which then leads the header list), and twice into one
// molecule (whose list is then the first read's twice).
TEST(PDBRead, LinksAndHeadersOfAFreshReadMatchTheWalk) {
  struct Result {
    std::vector<std::tuple<unsigned, unsigned, unsigned>> bonds;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  auto readAll = [](const std::string& text, unsigned flavor, bool preload) {
    std::vector<Result> out;
    KxPlatform::kxisstream in;
    in.open(text);
    for (;;) {
      KxGraphMolecule mol;
      mol.SetDimension(3);
      if (preload) KxAddPDBData(mol, "REMARK", "  0 before the read");
      if (!KxReadPDBRecords(in, mol, flavor)) break;
      Result r;
      for (std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds()); it->IsValid(); it->Next())
        r.bonds.emplace_back(it->Current().GetBgnIdx(), it->Current().GetEndIdx(), it->Current().GetOrder());
      for (const KxSDDataPair& h : Headers(mol)) r.headers.emplace_back(h.tag, h.value);
      if (preload) {
        EXPECT_EQ(r.headers.at(0).second, "  0 before the read");
        r.headers.erase(r.headers.begin());
      }
      out.push_back(std::move(r));
    }
    return out;
  };
  const std::string link =
      "LINK         SG  CYS A   2                 SG  CYS A   3     1555   1555  2.05\n";
  const std::string cys = Atom({.serial = 1, .name = " SG ", .residue = "CYS", .number = 2, .element = " S"}) +
                          Atom({.serial = 2, .name = " SG ", .residue = "CYS", .number = 3, .x = 2.05, .element = " S"});
  std::vector<std::string> texts;
  for (const char* name : {"pdb/gemmi_4oz7.pdb", "pdb/rdkit_4BNA.pdb", "pdb/biopython_1A8O.pdb"})
    texts.push_back(kxtest::ReadFileBytes(kxtest::DataPath(name)));
  texts.push_back(link + cys);
  // LINK lines in a later model, after the atoms, and a broken one.
  texts.push_back("MODEL        1\n" + cys + "ENDMDL\nMODEL        2\n" + cys + link +
                  "LINK         SG  CYS A  x2                 SG  CYS A   3     1555   1555  2.05\nENDMDL\n");
  texts.push_back(cys + link + "TER\n" + cys + link);
  for (size_t t = 0; t < texts.size(); ++t) {
    for (const unsigned flavor : {0x16u, 0x12u, 0x17u, 0x06u}) {
      const std::vector<Result> fresh = readAll(texts[t], flavor, false);
      const std::vector<Result> walked = readAll(texts[t], flavor, true);
      ASSERT_EQ(fresh.size(), walked.size()) << t;
      for (size_t m = 0; m < fresh.size(); ++m) {
        EXPECT_EQ(fresh[m].bonds, walked[m].bonds) << "text " << t << " flavor " << flavor << " molecule " << m;
        EXPECT_EQ(fresh[m].headers, walked[m].headers) << "text " << t << " flavor " << flavor << " molecule " << m;
      }
    }
    // Two reads into one molecule keep what two reads into fresh ones do.
    KxPlatform::kxisstream apart;
    KxPlatform::kxisstream together;
    apart.open(texts[t] + "END\n" + texts[t]);
    together.open(texts[t] + "END\n" + texts[t]);
    KxGraphMolecule both;
    both.SetDimension(3);
    std::vector<std::pair<std::string, std::string>> expected;
    for (int k = 0; k < 2; ++k) {
      KxGraphMolecule one;
      one.SetDimension(3);
      ASSERT_TRUE(KxReadPDBRecords(apart, one, 0x16));
      for (const KxSDDataPair& h : Headers(one)) expected.emplace_back(h.tag, h.value);
      ASSERT_TRUE(KxReadPDBRecords(together, both, 0x16));
    }
    std::vector<std::pair<std::string, std::string>> got;
    for (const KxSDDataPair& h : Headers(both)) got.emplace_back(h.tag, h.value);
    EXPECT_EQ(got, expected) << t;
  }
  EXPECT_EQ(readAll(texts[3], 0x16, false).at(0).bonds.size(), 1u);  // the LINK bond
}

// A read keeps its header lines in items made in blocks; one line at a time
// (KxKeepPDBHeaderRecord) they come from the heap. Both must keep the text of
// every line that is no atom, ANISOU, CONECT, END, MODEL or TER record, read
// back, write out, copy and delete alike, and outlive or die before the
// molecules they were copied to. Real files and one of awkward lines: a bare
// record name, blanks only after it, a name of five characters, a line
// longer than 80 columns, many record changes and runs.
TEST(PDBRead, HeaderLinesOfAReadAndKeptOneByOneAgree) {
  std::vector<std::string> texts;
  for (const char* name : {"pdb/gemmi_4oz7.pdb", "pdb/rdkit_4BNA.pdb", "pdb/biopython_1A8O.pdb",
                           "pdb/gemmi_5moo_header.pdb", "pdb/rdkit_1CRN.pdb", "pdb/biopython_disordered.pdb"})
    texts.push_back(kxtest::ReadFileBytes(kxtest::DataPath(name)));
  std::string awkward = "REMARK\nREMARK          \nSITE \nSITE 1 x  \nHEADER" + std::string(90, 'h') + "\n";
  for (int i = 0; i < 300; ++i)
    awkward += (i % 7 ? "REMARK " : "JRNL   ") + std::to_string(i) + std::string(i % 60, ' ') + "|\n";
  texts.push_back(awkward + Atom({}));
  const uint32_t remark = KxSystem::KxGetTagId("REMARK");
  for (size_t t = 0; t < texts.size(); ++t) {
    std::vector<std::pair<std::string, std::string>> expected;
    KxGraphMolecule single;
    single.SetDimension(3);
    for (std::string line : pdbtest::Lines(texts[t])) {
      if (line.empty()) continue;
      bool kept = true;
      for (const char* skipped : {"ATOM", "HETA", "ANISOU", "CONE", "END", "MODE", "TER"})
        kept = kept && line.compare(0, std::strlen(skipped), skipped) != 0;
      if (!kept) continue;
      ASSERT_TRUE(KxKeepPDBHeaderRecord(line, single, 0x16));
      line.resize(std::min<size_t>(line.size(), 80));
      std::string value = line.size() > 6 ? line.substr(6) : "";
      while (!value.empty() && value.back() == ' ') value.pop_back();
      expected.emplace_back(line.substr(0, 6), value);
    }
    auto read = pdbtest::ReadOne(texts[t]);
    auto pairs = [](const KxMolBase& mol) {
      std::vector<std::pair<std::string, std::string>> out;
      for (const KxSDDataPair& h : Headers(mol)) out.emplace_back(h.tag, h.value);
      return out;
    };
    ASSERT_EQ(pairs(*read), expected) << t;
    ASSERT_EQ(pairs(single), expected) << t;
    auto copy = std::make_unique<KxGraphMolecule>(*read);
    const std::string written = pdbtest::Write(*read, 0);
    EXPECT_EQ(pdbtest::Write(*copy, 0), written) << t;
    // The header part of the writing, up to the first atom or the counts:
    // the two differ in atoms only.
    auto headerOf = [](const std::string& text) {
      std::string out;
      for (const std::string& line : pdbtest::Lines(text)) {
        if (line.starts_with("ATOM") || line.starts_with("HETATM") || line.starts_with("MASTER")) break;
        out += line + "\n";
      }
      return out;
    };
    EXPECT_EQ(headerOf(pdbtest::Write(single, 0)), headerOf(written)) << t;
    // Deleting the REMARK items of the read leaves the others; the copy keeps
    // them all after the read is gone.
    const size_t remarks = std::erase_if(expected, [](const auto& p) { return p.first == "REMARK"; });
    EXPECT_EQ(KxRemoveTagDataItems(*read, remark, KxGetPDBDataTag()), remarks != 0);
    EXPECT_EQ(pairs(*read), expected) << t;
    read.reset();
    EXPECT_EQ(pairs(*copy), pairs(single)) << t;
  }
}

// Serials are found by a guess from the first one before a search: gaps of
// one (TER), long jumps, serials out of order and taken over must all give
// what a plain map of the inserts gives.
TEST(PDBRead, SerialMapFindsWhatWasInserted) {
  KxGraphMolecule mol;
  KxPDBSerialMap serials;
  std::map<int32_t, KxAtomBase*> expected;
  const int32_t inserts[] = {-5, 1, 2, 3, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 40, 100, 101, 4, 50,
                             -7, 100000, 100001, 3};
  for (const int32_t serial : inserts) {
    KxAtomBase* atom = mol.NewAtom(6u);
    serials.Insert(serial, atom);
    expected[serial] = atom;  // a later carbon takes the serial over
  }
  for (int32_t serial = -10; serial <= 100010; serial += serial < 200 || serial > 99990 ? 1 : 997) {
    const auto it = expected.find(serial);
    EXPECT_EQ(serials.Find(serial), it == expected.end() ? nullptr : it->second) << serial;
  }
}

TEST(PDBRead, FieldNumbers) {
  EXPECT_EQ(KxPDBParseInt("  -12", 5), -12);
  EXPECT_EQ(KxPDBParseInt(" +7x", 4), 7);
  EXPECT_EQ(KxPDBParseInt("  ab ", 5), 0);
  EXPECT_EQ(KxPDBParseInt("99999999999", 11), 0);  // beyond 32 bits: no number
  EXPECT_EQ(KxPDBParseInt("123456", 3), 123);
  EXPECT_DOUBLE_EQ(KxPDBParseDouble("  -1.5e1", 8), -15.0);
  EXPECT_DOUBLE_EQ(KxPDBParseDouble("    .", 5), 0.0);
  EXPECT_DOUBLE_EQ(KxPDBParseDouble("12345678", 4), 1234.0);
}

// The integer fields take a one-pass path for the usual "  -123" and the
// general one for the rest: both must give what a full conversion of the
// field gives, on every window of every line of real files and on text
// built from the characters that steer the two paths apart.
TEST(PDBRead, FieldIntegersAsAFullConversionReadsThem) {
  const auto reference = [](std::string_view text, size_t width) {
    const std::string field(text.substr(0, std::min({text.size(), width, size_t{11}})));
    char* end = nullptr;
    const long long value = std::strtoll(field.c_str(), &end, 10);
    if (end == field.c_str() || value < INT32_MIN || value > INT32_MAX) return int32_t{0};
    return static_cast<int32_t>(value);
  };
  size_t checked = 0;
  const auto check = [&](std::string_view text) {
    for (size_t first = 0; first < text.size(); ++first)
      for (size_t width = 1; width <= 12; ++width) {
        const std::string_view field = text.substr(first);
        ASSERT_EQ(KxPDBParseInt(field, width), reference(field, width)) << "'" << field.substr(0, width) << "'";
        ++checked;
      }
  };
  for (const char* name : {"pdb/biopython_1A8O.pdb", "pdb/gemmi_4oz7.pdb", "pdb/rdkit_1CRN.pdb"})
    for (const std::string& line : pdbtest::Lines(kxtest::ReadFileBytes(kxtest::DataPath(name)))) check(line);
  for (const char* text : {"ANISOU    1  N   ALA A   1      100    200    300     -4      5      6       N",
                           "   -0", "  - 5", " +12", "\t 42", "\r7", "--3", "-+3", "12-3", "  2147483647",
                           "  2147483648", " -2147483648", " -2147483649", "00000000000012", "-"})
    check(text);
  std::mt19937 rng(59);
  const std::string alphabet = " \t\v+-0123456789x.";
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1), length(0, 13);
  for (int n = 0; n < 3000; ++n) {
    std::string text(length(rng), ' ');
    for (char& c : text) c = alphabet[pick(rng)];
    check(text);
  }
  EXPECT_GT(checked, 100000u);
}

// The six ANISOU values read as the general integer field reads them: the
// usual right-aligned numbers of every length and sign, and fields built
// from the characters that steer the two paths apart.
TEST(PDBRead, AnisouValuesAsTheFieldIntegersReadThem) {
  const std::string head = "ANISOU    1  N   ALA A   1  ";
  size_t checked = 0;
  const auto check = [&](const std::vector<std::string>& fields) {
    std::string line = head;
    for (size_t k = 0; k < 6; ++k) line += fields[k % fields.size()];
    line += "       N";
    KxPDBAnisouList list;
    KxReadPDBAnisou(line, 0, 1, list);
    ASSERT_EQ(list.size(), 1u);
    for (size_t k = 0; k < 6; ++k) {
      const std::string_view field(line.data() + 28 + 7 * k, 7);
      ASSERT_EQ(list[0].u[k], KxPDBParseInt(field, 7)) << "'" << field << "'";
      ++checked;
    }
  };
  std::mt19937 rng(59);
  std::vector<std::string> numbers;
  for (const int64_t v : {int64_t{0}, int64_t{-1}, int64_t{9999999}, int64_t{-999999}, int64_t{1234567},
                          int64_t{10000000}, int64_t{-1000000}})
    numbers.push_back(std::to_string(v));
  for (int digits = 1; digits <= 7; ++digits)
    for (int n = 0; n < 50; ++n) {
      std::string text(static_cast<size_t>(digits), '0');
      for (char& c : text) c = static_cast<char>('0' + rng() % 10);
      numbers.push_back(text);
      if (digits < 7) numbers.push_back("-" + text);
    }
  for (const std::string& number : numbers) {
    std::string field = std::string(7 > number.size() ? 7 - number.size() : 0, ' ') + number;
    check({field.substr(0, 7), field.substr(0, 7) == "0000000" ? "   -0  " : "      1"});
  }
  for (const char* text : {"       ", "      -", "-      ", "  - 5  ", "   +12 ", "\t   42 ", "  12 34", " 12-345",
                           "--1    ", " 1e3   ", "  12.5 ", "0000001", "-000001", "  -0   ", "\x80\x80  123",
                           "\xA0  1234"})
    check({std::string(text).substr(0, 7)});
  const std::string alphabet = " \t+-0123456789x.";
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  for (int n = 0; n < 3000; ++n) {
    std::vector<std::string> fields(6, std::string(7, ' '));
    for (std::string& field : fields)
      for (size_t c = rng() % 8; c < 7; ++c) field[c] = alphabet[pick(rng)];  // blanks first, as a rule
    check(fields);
  }
  EXPECT_GT(checked, 20000u);
}

// ATOM and HETATM lines of at least `minSize` columns from real structures.
std::vector<std::string> RealAtomLines(size_t minSize) {
  std::vector<std::string> atoms;
  for (const char* name : {"pdb/biopython_1A8O.pdb", "pdb/gemmi_4oz7.pdb", "pdb/rdkit_1CRN.pdb", "pdb/rdkit_4BNA.pdb",
                           "pdb/biopython_disordered.pdb"})
    for (const std::string& line : pdbtest::Lines(kxtest::ReadFileBytes(kxtest::DataPath(name))))
      if ((line.rfind("ATOM  ", 0) == 0 || line.rfind("HETATM", 0) == 0) && line.size() >= minSize)
        atoms.push_back(line);
  return atoms;
}

// The atom of one line, every alternate location kept; null when none.
KxAtomBase* ReadAtomLine(const std::string& line, KxGraphMolecule& mol) {
  mol.SetDimension(3);
  KxPDBSerialMap serials;
  KxReadPDBAtom(line, mol, 0, 1, KxIFlavor::PDB::AllAlternates, false, serials);
  return mol.NumAtoms() == 1 ? Atoms(mol)[0] : nullptr;
}

// A random decimal field of `width` columns over `alphabet`: blanks up to a
// random column no later than `point`, then characters, as a rule a point in
// column `point` (from 0), which steers the usual fixed-point path and the
// general one apart.
std::string RandomDecimalField(std::mt19937& rng, const std::string& alphabet, size_t width, size_t point) {
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string field(width, ' ');
  for (size_t c = rng() % (point + 1); c < width; ++c)
    field[c] = c == point && rng() % 4 != 0 ? '.' : alphabet[pick(rng)];
  return field;
}

// Coordinates read as the general decimal field reads them: every atom line
// of real structures, and lines whose coordinate columns hold fields built
// from the characters that steer the usual "%8.3f" path and the general one
// apart (a point in the fifth column or elsewhere, blanks after it, signs).
TEST(PDBRead, CoordinatesAsTheFieldDecimalsReadThem) {
  size_t checked = 0;
  const auto check = [&](const std::string& line) {
    KxGraphMolecule mol;
    KxAtomBase* atom = ReadAtomLine(line, mol);
    ASSERT_NE(atom, nullptr) << line;
    float xyz[3];
    ASSERT_TRUE(mol.GetCoords(atom, xyz));
    for (size_t k = 0; k < 3; ++k) {
      const std::string_view field = std::string_view(line).substr(30 + 8 * k, 8);
      const double expected = KxPDBParseDouble(field, 8);
      ASSERT_EQ(std::signbit(xyz[k]), std::signbit(expected)) << "'" << field << "'";
      ASSERT_EQ(xyz[k], static_cast<float>(expected)) << "'" << field << "'";
      ++checked;
    }
  };
  const std::vector<std::string> atoms = RealAtomLines(54);
  ASSERT_GT(atoms.size(), 1500u);
  for (const std::string& line : atoms) check(line);
  const std::string& base = atoms.front();
  const auto withFields = [&](const std::string& a, const std::string& b, const std::string& c) {
    return base.substr(0, 30) + a + b + c + base.substr(54);
  };
  for (const char* text : {"   0.000", "  -0.000", "   -.123", "    .123", "    . 12", "    .-12", "   1.2  ", "  +1.234",
                           "9999.999", "-999.999", "-   .123", "  1 .234", "  -1.2-3", "   1.\t23", "       .",
                           "   -.   ", "    -   ", "        ", "12.34567", "1234567.", "  12.345"})
    check(withFields(text, text, text));
  std::mt19937 rng(59);
  const std::string alphabet = " \t+-0123456789x.";
  for (int n = 0; n < 5000; ++n) {
    std::string fields[3];
    for (std::string& field : fields) field = RandomDecimalField(rng, alphabet, 8, 4);
    check(withFields(fields[0], fields[1], fields[2]));
  }
  EXPECT_GT(checked, 20000u);
}

// Occupancies and B-factors likewise: the usual "%6.2f" fields take a
// path of their own, which must read as the general one, whatever follows
// in column 67 and wherever the line ends.
TEST(PDBRead, OccupancyAndBFactorAsTheFieldDecimalsReadThem) {
  const auto asFloat = [](double v) {  // the reader's conversion
    constexpr double kMax = std::numeric_limits<float>::max();
    return std::isinf(v) ? static_cast<float>(v) : static_cast<float>(std::clamp(v, -kMax, kMax));
  };
  size_t checked = 0;
  const auto check = [&](const std::string& line) {
    KxGraphMolecule mol;
    KxAtomBase* atom = ReadAtomLine(line, mol);
    ASSERT_NE(atom, nullptr) << line;
    const KxResidue& r = KxAtomGetResidue(*atom);
    const std::string_view view(line);
    const float occupancy = asFloat(KxPDBParseDouble(view.substr(54, 6), 6));
    const float bfactor = asFloat(KxPDBParseDouble(view.substr(60, 7), 7));
    ASSERT_EQ(std::signbit(r.occupancy), std::signbit(occupancy)) << "'" << view.substr(54, 6) << "'";
    ASSERT_EQ(r.occupancy, occupancy) << "'" << view.substr(54, 6) << "'";
    ASSERT_EQ(std::signbit(r.bfactor), std::signbit(bfactor)) << "'" << view.substr(60) << "'";
    ASSERT_EQ(r.bfactor, bfactor) << "'" << view.substr(60) << "'";
    checked += 2;
  };
  const std::vector<std::string> atoms = RealAtomLines(66);
  ASSERT_GT(atoms.size(), 1500u);
  for (const std::string& line : atoms) check(line);
  const std::string base = atoms.front().substr(0, 54);
  for (const char* text : {"  1.00", "  0.00", " -0.00", "  -.50", "   .50", "  1.0 ", " 1.00 ", "100.00", "-99.99",
                           "  1.2x", "  +1.0", "  1 .0", "1.0e10", " 9e999", "-9e999", "      ", "  -   "})
    for (const std::string tail : {"", " ", "5", "x", "          C"}) check(base + text + text + tail);
  std::mt19937 rng(59);
  const std::string alphabet = " \t+-0123456789xe.";
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  for (int n = 0; n < 5000; ++n) {
    std::string fields[2];
    for (std::string& field : fields) field = RandomDecimalField(rng, alphabet, 6, 3);
    std::string tail(rng() % 3, ' ');
    for (char& c : tail) c = alphabet[pick(rng)];
    check(base + fields[0] + fields[1] + tail);
  }
  EXPECT_GT(checked, 10000u);
}

// Serials and residue numbers take a one-pass path for the usual decimal
// field: an atom's, and a CONECT record's origin and partners, must read as
// the hybrid-36 field reads them, whatever the field holds and wherever the
// line ends.
TEST(PDBRead, SerialsAndResidueNumbersAsTheHybrid36FieldReadsThem) {
  size_t checked = 0;
  const auto checkAtom = [&](const std::string& line) {
    KxGraphMolecule mol;
    KxAtomBase* atom = ReadAtomLine(line, mol);
    ASSERT_NE(atom, nullptr) << line;
    const KxResidue& r = KxAtomGetResidue(*atom);
    const std::string_view view(line);
    ASSERT_EQ(r.serial_number, KxPDBParseHybrid36(view.substr(6, 5), 5)) << "'" << view.substr(6, 5) << "'";
    ASSERT_EQ(r.residue_number, KxPDBParseHybrid36(view.substr(std::min<size_t>(22, view.size()), 4), 4))
        << "'" << view.substr(std::min<size_t>(22, view.size()), 4) << "'";
    ++checked;
  };
  // Two atoms under the serials the hybrid-36 field gives; the line bonds
  // them when it holds the whole partner field and both fields name a
  // serial, not the same one.
  const auto checkConect = [&](const std::string& origin, const std::string& partner) {
    const int32_t a = KxPDBParseHybrid36(origin, 5), b = KxPDBParseHybrid36(partner, 5);
    KxGraphMolecule mol;
    KxPDBSerialMap serials;
    KxAtomBase* first = mol.NewAtom(6u);
    KxAtomBase* second = mol.NewAtom(6u);
    serials.Insert(a, first);
    if (b != a) serials.Insert(b, second);
    KxReadPDBConect("CONECT" + origin + partner, mol, serials);
    ASSERT_EQ(mol.NumBonds(), partner.size() == 5 && a != 0 && b != 0 && a != b ? 1u : 0u) << "'" << origin << "' '" << partner << "'";
    ++checked;
  };
  const std::vector<std::string> atoms = RealAtomLines(27);
  ASSERT_GT(atoms.size(), 1500u);
  for (const std::string& line : atoms) checkAtom(line);
  const std::string base = atoms.front();
  const char* fields[] = {"    1", "99999", "-9999", "   -1", "   -0", "    -", "     ", "A0000", "a0000", "ZZZZZ",
                          "  1 2", " 12 ", "1    ", "  +12", "\t  12", "  12x", "--12", " -1-2", "0000", "   0"};
  for (const char* field : fields) {
    const std::string f = std::string(field).substr(0, 5) + std::string(5 - std::min<size_t>(5, strlen(field)), ' ');
    checkAtom(base.substr(0, 6) + f + base.substr(11));
    checkAtom(base.substr(0, 22) + f.substr(0, 4) + base.substr(26));
    for (const char* other : fields) checkConect(f, std::string(other).substr(0, 5));
  }
  for (size_t cut = 7; cut <= 27; ++cut) checkAtom(base.substr(0, cut));
  std::mt19937 rng(59);
  const std::string alphabet = " \t+-0123456789xAz";
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  for (int n = 0; n < 3000; ++n) {
    std::string serial(5, ' '), number(4, ' '), partner(rng() % 6, ' ');
    for (std::string* field : {&serial, &number, &partner})
      for (size_t c = rng() % (field->size() + 1); c < field->size(); ++c) (*field)[c] = alphabet[pick(rng)];
    checkAtom(base.substr(0, 6) + serial + base.substr(11, 11) + number + base.substr(26));
    checkConect(serial, partner);
  }
  EXPECT_GT(checked, 8000u);
}

// A read refills one residue record for all its atoms: every atom's record
// must equal, field by field, the one that reading its line alone builds
// afresh. The atom lines of real structures, followed by lines that end
// before the occupancy, inside the B-factor or before the chain, HETATM
// lines and alternate locations, each after a full line whose fields differ,
// and residue names by turns whose element columns count or not;
// a helix over the first residue only, whose code the atoms after it must
// not keep.
TEST(PDBRead, EveryAtomOfAReadHasTheRecordItsLineAloneGives) {
  constexpr unsigned kFlavor = 0x16 | KxIFlavor::PDB::AllAlternates;
  std::vector<std::string> lines;
  for (const std::string& line : RealAtomLines(0)) lines.push_back(line.substr(0, 80));
  ASSERT_GT(lines.size(), 1500u);
  const std::string full = Atom({.serial = 9000, .residue = "GLY", .chain = 'Z', .number = 77, .alt = 'B',
                                 .occupancy = 0.25, .bfactor = 55.5, .insertion = 'C'});
  const std::string base = Atom({.serial = 9001, .residue = "SER", .number = 3, .hetero = true});
  for (const size_t cut : {20, 21, 22, 26, 27, 54, 59, 60, 61, 65, 66, 67, 79}) {
    lines.push_back(full.substr(0, full.size() - 1));
    lines.push_back(base.substr(0, cut));
  }
  // The element columns count for one residue name and not for the next.
  for (const char* residue : {"ALA", "XYZ", "ALA", "HOH", "XYZ"}) {
    const std::string line = Atom({.serial = 9002, .name = " CA ", .residue = residue, .chain = 'Q', .element = "CA"});
    lines.push_back(line.substr(0, line.size() - 1));
  }
  std::string text = "HELIX    1   1 ALA A    1  ALA A    1  1                                   1\n";
  text += Atom({.serial = 1}) + Atom({.serial = 2, .number = 2});
  for (const std::string& line : lines) text += line + "\n";
  const auto mol = pdbtest::ReadOne(text, kFlavor);
  const std::vector<KxAtomBase*> atoms = Atoms(*mol);
  ASSERT_EQ(atoms.size(), lines.size() + 2);
  EXPECT_NE(KxAtomGetResidue(*atoms[0]).secondary_structure, 0);
  for (size_t i = 1; i < atoms.size(); ++i)
    ASSERT_EQ(KxAtomGetResidue(*atoms[i]).secondary_structure, 0) << i;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    KxGraphMolecule alone;
    alone.SetDimension(3);
    KxPDBSerialMap serials;
    KxReadPDBAtom(line, alone, 0, 1, kFlavor, line.rfind("HETATM", 0) == 0, serials);
    ASSERT_EQ(alone.NumAtoms(), 1u) << line;
    const KxResidue& want = KxAtomGetResidue(*Atoms(alone)[0]);
    const KxResidue& got = KxAtomGetResidue(*atoms[i + 2]);
    const auto fields = [](const KxResidue& r) {
      return std::make_tuple(r.name, r.occupancy, r.bfactor, r.residue_number, r.serial_number, r.model_number,
                             r.fragment_number, r.secondary_structure, r.alternate_location, r.insertion_code,
                             r.hetero, r.sequence_index, r.subchain_id, r.chain_id, r.entity_id);
    };
    ASSERT_EQ(fields(got), fields(want)) << line;
    ASSERT_STREQ(atoms[i + 2]->GetName(), Atoms(alone)[0]->GetName()) << line;
    ASSERT_EQ(atoms[i + 2]->GetAtomicNum(), Atoms(alone)[0]->GetAtomicNum()) << line;
  }
}

// An ANISOU record after its atom takes the atom's serial and residue number
// without reading them again: only when it repeats the atom's columns 7-27.
// Each atom of a real structure is followed by an ANISOU record that repeats
// those columns, or names the next serial, another residue number or
// insertion code; read with the ANISOU records first (no atom before them)
// every atom gets the same tensor or none.
TEST(PDBRead, AnisouAfterItsAtomReadsAsAnisouAnywhere) {
  std::vector<std::string> atoms;
  for (const std::string& line : pdbtest::Lines(kxtest::ReadFileBytes(kxtest::DataPath("pdb/rdkit_1CRN.pdb"))))
    if (line.rfind("ATOM  ", 0) == 0) atoms.push_back(line.substr(0, 80));
  ASSERT_GT(atoms.size(), 300u);
  std::string interleaved, anisouLines;
  for (size_t i = 0; i < atoms.size(); ++i) {
    std::string ids = atoms[i].substr(6, 21);  // columns 7-27
    switch (i % 5) {
      case 1: ids.replace(0, 5, atoms[(i + 1) % atoms.size()].substr(6, 5)); break;
      case 2: ids.replace(16, 4, "   1"); break;
      case 3: ids[20] = 'A'; break;
      case 4: ids.replace(0, 5, "A0000"); break;  // hybrid-36: another serial
      default: break;
    }
    char values[48];
    std::snprintf(values, sizeof values, "%7d%7d%7d%7d%7d%7d", static_cast<int>(i), -static_cast<int>(i), 7, 8, 9, 10);
    const std::string anisou = "ANISOU" + ids + " " + values + "       C\n";
    interleaved += atoms[i] + "\n" + anisou;
    anisouLines += anisou;
  }
  std::string atomLines;
  for (const std::string& a : atoms) atomLines += a + "\n";
  const auto tensors = [](const std::string& text) {
    auto mol = pdbtest::ReadOne(text);
    std::vector<std::vector<int>> out;
    for (KxAtomBase* atom : Atoms(*mol)) {
      int u[6];
      out.push_back(KxGetAnisouArray(u, *atom) ? std::vector<int>(u, u + 6) : std::vector<int>());
    }
    return out;
  };
  const auto expected = tensors(anisouLines + atomLines);
  ASSERT_EQ(expected.size(), atoms.size());
  EXPECT_EQ(tensors(interleaved), expected);
  size_t with = 0;
  for (const auto& u : expected) with += u.empty() ? 0 : 1;
  EXPECT_GT(with, atoms.size() / 6);
  EXPECT_LT(with, atoms.size());
}

// Serials and residue numbers past their columns are hybrid-36 codes, read
// as the writer writes them (they read as 0 once, folding residues into one).
TEST(PDBReader, Hybrid36FieldsReadAsWritten) {
  for (const int width : {4, 5}) {
    for (const int64_t value : {int64_t{-999}, int64_t{0}, int64_t{9999}, int64_t{10000}, int64_t{10051},
                                int64_t{99999}, int64_t{100000}, int64_t{123456}, int64_t{1000000}, int64_t{2000000},
                                int64_t{40000000}, int64_t{87440031}}) {
      char text[8];
      if (!KxPDBFormatHybrid36(text, value, width)) continue;  // past the last code
      EXPECT_EQ(KxPDBParseHybrid36(text, static_cast<size_t>(width)), value) << text << " width " << width;
    }
  }
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"A000", 10000}, {"a000", 10000 + 26 * 36 * 36 * 36}, {"A0000", 100000}, {"  12", 12}, {" -12", -12},
      {"A00", 0},      {"Aa00", 0},  // short, or mixed letter case: no number
  };
  for (const auto& [text, value] : cases)
    EXPECT_EQ(KxPDBParseHybrid36(text, text.size() == 3 ? 4 : text.size()), value) << text;
}

TEST(PDBRead, TabExpansion) {
  char line[81] = "A\tB\t\tC";
  size_t length = std::strlen(line);
  KxPDBExpandTabs(line, length);
  EXPECT_STREQ(line, "A       B               C");
  char longLine[81];
  std::memset(longLine, '\t', 80);
  longLine[80] = '\0';
  length = 80;
  KxPDBExpandTabs(longLine, length);
  EXPECT_EQ(length, 80u);
}

// A read looks for tabs sixteen bytes at a time: a tab at any column of an
// atom or CONECT line, the last one included, reads as the line with its
// tabs expanded beforehand. The element columns name another element than
// the atom name does, so a tab that moves them changes the atom.
TEST(PDBRead, TabAnywhereInALineReadsAsTheExpandedLine) {
  const std::vector<std::string> lines = {
      pdbtest::Lines(Atom({.serial = 1, .name = " C1 ", .residue = "LIG", .x = 1.5, .element = " N", .hetero = true}))[0],
      pdbtest::Lines(Atom({.serial = 2, .name = " O2 ", .residue = "LIG", .x = 2.7, .element = " S", .hetero = true}))[0],
      "CONECT    1    2"};
  const auto text = [&lines](size_t which, const std::string& line) {
    std::string out;
    for (size_t k = 0; k < lines.size(); ++k) out += (k == which ? line : lines[k]) + "\n";
    return out;
  };
  // Element, name, place and residue fields of each atom, and the bonds.
  const auto summary = [](const KxMolBase& mol) {
    std::string out = std::to_string(mol.NumBonds());
    for (KxAtomBase* atom : Atoms(mol)) {
      float xyz[3] = {};
      mol.GetCoords(atom, xyz);
      const KxResidue& r = KxAtomGetResidue(*atom);
      out += " " + std::to_string(atom->GetAtomicNum()) + atom->GetName() + std::to_string(xyz[0]) +
             std::to_string(xyz[1]) + std::to_string(xyz[2]) + std::to_string(r.occupancy) +
             std::to_string(r.bfactor) + std::to_string(r.serial_number) + r.name + r.chain_id +
             std::to_string(r.residue_number);
    }
    return out;
  };
  size_t checked = 0;
  for (size_t which = 0; which < lines.size(); ++which)
    for (size_t column = 6; column < 80; ++column) {
      std::string line = lines[which];
      if (column >= line.size()) line.resize(column + 1, ' ');
      line[column] = '\t';
      char expanded[81] = {};
      std::memcpy(expanded, line.data(), line.size());
      size_t length = line.size();
      KxPDBExpandTabs(expanded, length);
      auto got = pdbtest::ReadOne(text(which, line));
      auto want = pdbtest::ReadOne(text(which, std::string(expanded, length)));
      ASSERT_EQ(summary(*got), summary(*want)) << "line " << which << " column " << column;
      ++checked;
    }
  EXPECT_EQ(checked, 3u * 74u);
}

}  // namespace
}  // namespace KxChem
