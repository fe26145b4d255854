// Small-molecule CIF blocks: crystal data on molecules, atom sites and their
// checks, fragment assembly by lattice translation and the block reader.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "chem/formats/cif/cif_assembly.h"
#include "chem/formats/cif/cif_atom_sites.h"
#include "chem/formats/cif/cif_read.h"
#include "chem/formats/cif/cif_small_read.h"
#include "chem/formats/cif/cif_small_write.h"
#include "chem/formats/cif/cif_test_util.h"
#include "chem/formats/cif/crystal_data.h"
#include "chem/molecule/graph_mol.h"
#include "chem/perception/element_data.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/generic_data.h"
#include "test_support.h"

namespace KxChem {
namespace {

using ciftest::Atoms;

// Cell angles are held in radians on the molecule, so degree values are scaled by this factor; for
// example, 90 * kDeg is pi/2, which IsValidUnitCell and GetUnitCellMatrix expect.
constexpr double kDeg = std::numbers::pi / 180;

// Counts captured stderr lines that begin with "Warning: " followed by the given text. Because it
// is a prefix match, a caller can pass only the leading words of a long message and still expect
// exactly one hit.
int Warnings(kxtest::StderrCapture& err, const std::string& text) {
  return err.CountStartingWith("Warning: " + text);
}

// A block: cell, the operator loop (when given) and the site loop.
std::string Block(const std::string& sites, const std::string& cell = "10 10 10 90 90 90",
                  const std::string& ops = "'x, y, z'", const std::string& extra = "", const std::string& name = "t") {
  // The cell string must hold exactly six space-separated values, since v[0] to v[5] are read
  // below. Each token before a space is pushed inside the loop, and the tail after the last space
  // is pushed after it.
  std::vector<std::string> v;
  size_t start = 0;
  for (size_t end; (end = cell.find(' ', start)) != std::string::npos; start = end + 1)
    v.push_back(cell.substr(start, end - start));
  v.push_back(cell.substr(start));
  // The six cell items are written as single items, and `extra` is appended right after them.
  // Added items therefore come before any loop, and the block name goes straight after "data_".
  std::string text = "data_" + name + "\n_cell_length_a " + v[0] + "\n_cell_length_b " + v[1] +
                     "\n_cell_length_c " + v[2] + "\n_cell_angle_alpha " + v[3] + "\n_cell_angle_beta " + v[4] +
                     "\n_cell_angle_gamma " + v[5] + "\n" + extra;
  // An empty `ops` leaves out the operator loop entirely, which is how the "no operator" refusal
  // case is built.
  if (!ops.empty()) text += "loop_\n_symmetry_equiv_pos_as_xyz\n" + ops + "\n";
  // Each row of `sites` must give four values, in the order label, x, y, z. An empty `sites`
  // leaves the loop out, giving a block with no atom sites.
  if (!sites.empty()) text += "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n" + sites;
  return text;
}

KxCIFDocument Parse(const std::string& text) {
  // A failed strict parse is recorded as a test failure with the parser's message, but the
  // document is still returned as it stands.
  KxCIFDocument doc;
  std::string error;
  EXPECT_TRUE(KxReadCIFStrict(text, doc, error)) << error;
  return doc;
}

// The block read as the CIF entry hands it over (name from its first line).
bool ReadBlock(KxMolBase& mol, const std::string& text, unsigned flavor = 0x41ff) {
  // The stream is set up the way the CIF entry sets it up, so the reader sees the same format
  // state as in normal use.
  kxmolistream in;
  in.SetFormat(KxFormat::CIF);
  in.openstring(text);
  // The molecule is cleared first, so one molecule can be reused across several reads and each
  // read starts empty.
  mol.Clear();
  // substr(5, ...) skips the five characters of "data_" and stops at the first newline, so
  // "data_t\n..." gives the block name "t".
  return KxReadCrystalCIFDataBlock(in, mol, text.substr(5, text.find('\n') - 5), text, flavor);
}

std::vector<double> Matrix(const std::string& cell) {
  std::vector<double> c;
  // `end` is set by find before the token is taken. The token reaching to npos is the last one
  // pushed, and the loop condition then stops the loop.
  for (size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
    end = cell.find(' ', start);
    c.push_back(std::stod(cell.substr(start, end - start)));
  }
  // Only indices 3 to 5 are angles, so the lengths stay in Å and the angles become radians.
  for (int i = 3; i < 6; ++i) c[i] *= kDeg;
  // The identity operator is given so that the entry is complete enough for GetUnitCellMatrix to
  // accept it.
  KxCifFileEntry entry("t", "", "?", "?", 1, c, {"x,y,z"}, {});
  std::vector<double> m;
  // The result is a 3x3 row-major matrix whose columns are the cell vectors A, B and C, as the
  // CrystalRules checks show.
  EXPECT_TRUE(GetUnitCellMatrix(entry, m));
  return m;
}

std::string Formula(const KxMolBase& mol) {
  // std::map keeps the symbols in alphabetical order, and every count is written even when it is
  // 1, so water reads "H2O1".
  std::map<std::string, int> counts;
  for (KxAtomBase* a : Atoms(mol)) ++counts[KxGetAtomicSymbol(a->GetAtomicNum())];
  std::string out;
  for (const auto& [symbol, n] : counts) out += symbol + std::to_string(n);
  return out;
}

// ------------------------------------------------------------ crystal data

TEST(CrystalData, StoreAndReadBackWithEveryItem) {
  KxGraphMolecule mol;
  const std::vector<double> cell = {5, 6, 7, 1.5, 1.6, 1.7};
  // The first store writes five operators and one extra field.
  ASSERT_TRUE(KxSetUnitCellInfoOnMol(mol, "name", "monoclinic", "'P 21/c'", "-P 2ybc", 231, cell,
                                     {"x,y,z", "-x,-y,-z", "a", "b", "c"}, {{"_cell_volume", "1234.5"}}));
  // A shorter store over a longer one leaves the old elements behind.
  ASSERT_TRUE(KxSetUnitCellInfoOnMol(mol, "name", "monoclinic", "'P 21/c'", "-P 2ybc", 231, cell,
                                     {"x,y,z", "-x,-y,-z"}, {{"_x", "a::b"}, {"_y", "z"}}));
  // After the second store, with two operators, element 4 of the first store is still present.
  EXPECT_TRUE(mol.HasData("VecOfSymmopStrings::VecElement 4"));
  // An extra field is stored as name and value joined by "::". A value that itself holds "::"
  // gives "_x::a::b".
  EXPECT_EQ(KxSystem::KxGetStringDataByName(mol, "ExtraCifFields::VecElement 0"), "_x::a::b");

  std::string title, setting, hm, hall;
  uint32_t number = 0;
  std::vector<double> readCell;
  std::vector<std::string> ops;
  KxCifExtraFields extra;
  // Reading back follows the stored vector sizes, so only the two operators of the second store
  // come back, despite the stale elements.
  ASSERT_TRUE(KxGetUnitCellInfoFromMol(title, setting, hm, hall, number, readCell, ops, extra, mol));
  EXPECT_EQ(title, "name");
  EXPECT_EQ(setting, "monoclinic");
  EXPECT_EQ(hm, "'P 21/c'");
  EXPECT_EQ(number, 231u);
  EXPECT_EQ(readCell, cell);
  EXPECT_EQ(ops, (std::vector<std::string>{"x,y,z", "-x,-y,-z"}));
  EXPECT_EQ(extra, (KxCifExtraFields{{"_x", "a::b"}, {"_y", "z"}}));

  // The entry normalises the setting to "Monoclinic". It keeps 0 for number 231, outside 1 to 230,
  // while KxGetUnitCellInfoFromMol above returned the raw 231.
  const KxCifFileEntry entry(mol);
  EXPECT_TRUE(entry.valid);
  EXPECT_EQ(entry.cellSetting, "Monoclinic");
  EXPECT_EQ(entry.spaceGroupNumber, 0u);
}

TEST(CrystalData, IncompleteDataFailsWithItsWarning) {
  const std::vector<double> cell = {5, 6, 7, 1.5, 1.6, 1.7};
  struct Case {
    const char* what;
    void (*damage)(KxMolBase&);
    const char* warning;  // null: silent
  };
  // Each case damages a freshly stored record in one way. Each must leave the entry invalid with
  // exactly its one warning, or with no output at all when `warning` is null.
  const Case cases[] = {
      {"no data", [](KxMolBase& m) { m.Clear(); }, nullptr},
      {"no cell", [](KxMolBase& m) { m.DeleteData("ABCAlphaBetaGamma"); },
       "KxGetUnitCellInfoFromMol: ABCAlphaBetaGamma missing from mol!"},
      {"degrees",
       [](KxMolBase& m) {
         // Angles of 90 are larger than pi, so they are taken as degrees and refused with the
         // radians warning.
         KxSystem::KxSetDoubleVectorData(m, KxSystem::KxGetTagId("ABCAlphaBetaGamma"), {5, 6, 7, 90, 90, 90});
       },
       "unit cell angles must be in radians!"},
      {"operator 1 missing", [](KxMolBase& m) { m.DeleteData("VecOfSymmopStrings::VecElement 1"); },
       "KxCifFileEntry: VecOfSymmopStrings::VecElement 1 missing from mol!"},
      {"no extra count", [](KxMolBase& m) { m.DeleteData("ExtraCifFields::VecSize"); },
       "KxCifFileEntry: ExtraCifFields::VecSize missing from mol!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KxGraphMolecule mol;
    // Three operators are stored, so deleting element 1 leaves a gap that the entry detects.
    ASSERT_TRUE(KxSetUnitCellInfoOnMol(mol, "t", "?", "?", "?", 0, cell, {"x,y,z", "a", "b"}, {}));
    c.damage(mol);
    kxtest::StderrCapture err;
    const KxCifFileEntry entry(mol);
    EXPECT_FALSE(entry.valid);
    if (c.warning)
      EXPECT_EQ(Warnings(err, c.warning), 1) << err.Text();
    else
      EXPECT_EQ(err.Text(), "");
  }
  // A cell and a setting but no operator: an invalid record.
  KxGraphMolecule mol;
  // A record with an empty operator list stores fine but never makes a valid entry.
  ASSERT_TRUE(KxSetUnitCellInfoOnMol(mol, "t", "?", "?", "?", 0, cell, {}, {}));
  EXPECT_FALSE(KxCifFileEntry(mol).valid);
}

TEST(CrystalData, CrystalRules) {
  // A given setting wins over the number, matched regardless of case and returned capitalised.
  EXPECT_EQ(GetCrystalSystemName("MONOCLINIC", 0), "Monoclinic");
  EXPECT_EQ(GetCrystalSystemName("rhombohedral", 167), "Rhombohedral");
  // With an empty setting, the system comes from the number; 167 falls in the trigonal range.
  EXPECT_EQ(GetCrystalSystemName("", 167), "Trigonal");
  // "?" with number 0 gives "?", and 231, past the last group number 230, also gives "?".
  EXPECT_EQ(GetCrystalSystemName("?", 0), "?");
  EXPECT_EQ(GetCrystalSystemNameFromNumber(230), "Cubic");
  EXPECT_EQ(GetCrystalSystemNameFromNumber(231), "?");

  double v = 0;
  // The standard uncertainty in parentheses is dropped, so "7.123(4)" reads as 7.123. A value with
  // no digits before the parenthesis fails, as does the unknown mark "?".
  EXPECT_TRUE(CifValueToDouble(v, "7.123(4)"));
  EXPECT_DOUBLE_EQ(v, 7.123);
  EXPECT_FALSE(CifValueToDouble(v, "(4)"));
  EXPECT_FALSE(CifValueToDouble(v, "?"));

  // Five values are refused, as is a zero length. Three angles of 150° add up to 450°, above 360°,
  // so no cell volume exists and that cell is refused too.
  EXPECT_FALSE(IsValidUnitCell({1, 1, 1, 1, 1}));
  EXPECT_FALSE(IsValidUnitCell({1, 0, 1, 1, 1, 1}));
  EXPECT_FALSE(IsValidUnitCell({1, 1, 1, 150 * kDeg, 150 * kDeg, 150 * kDeg}));
  EXPECT_TRUE(IsValidUnitCell({1, 1, 1, 90 * kDeg, 90 * kDeg, 90 * kDeg}));

  // A along x, B in the xy plane; the columns have the cell lengths.
  const std::vector<double> m = Matrix("4 5 6 80 100 120");
  // Each column's length equals its cell edge; for "4 5 6 80 100 120", column 1 has length 5.
  for (int axis = 0; axis < 3; ++axis)
    EXPECT_NEAR(std::hypot(m[axis], m[3 + axis], m[6 + axis]), 4.0 + axis, 1e-12);
  // B lies in the xy plane at gamma from A, so its x part is 5·cos 120° = -2.5.
  EXPECT_NEAR(m[1], 5 * std::cos(120 * kDeg), 1e-12);
  // A has no y or z part (m[3], m[6]), and B has no z part (m[7]).
  EXPECT_EQ(m[3], 0.0);
  EXPECT_EQ(m[6], 0.0);
  EXPECT_EQ(m[7], 0.0);
}

// ------------------------------------------------------------ atom sites

TEST(CifAtomSites, ElementsFromLabelsAndTypeSymbols) {
  std::vector<CifFileAtomSite> sites;
  // The element comes from the label's leading letters: "Cl2" gives 17, "CA1" gives 20, and
  // letters after a digit, as in "H3A", are ignored.
  ASSERT_TRUE(ReadCifFileAtomSites(sites, Parse(Block("C1 0 0 0\nCl2 .5 0 0\nH3A 0 .5 0\nCA1 0 0 .5\n"))));
  ASSERT_EQ(sites.size(), 4u);
  EXPECT_EQ(sites[0].atomicNum, 6u);
  EXPECT_EQ(sites[1].atomicNum, 17u);
  EXPECT_EQ(sites[2].atomicNum, 1u);
  EXPECT_EQ(sites[3].atomicNum, 20u);
  // With no occupancy column, every site gets occupancy 1.
  EXPECT_EQ(sites[0].occupancy, 1.0);
  // "Cla1" has three leading letters and "1C" starts with a digit. Neither maps to an element, and
  // each refuses the whole loop with one warning.
  for (const char* label : {"Cla1", "1C"}) {
    kxtest::StderrCapture err;
    EXPECT_FALSE(ReadCifFileAtomSites(sites, Parse(Block(std::string(label) + " 0 0 0\n"))));
    EXPECT_EQ(Warnings(err, std::string("can't convert label ") + label + " to atom element"), 1);
  }
  // A type column one row short is ignored; a full one wins over labels,
  // and a symbol that is no element gives atomic number 0.
  ASSERT_TRUE(ReadCifFileAtomSites(sites, Parse(Block("C1 0 0 0\nN2 .5 0 0\n") + "_atom_site_type_symbol Xx\n")));
  EXPECT_EQ(sites[0].atomicNum, 6u);
  // A type column with a value for every row wins over the labels. Here "Xx" gives 0 and "N" gives
  // 7, although the labels are "A1" and "B2".
  ASSERT_TRUE(ReadCifFileAtomSites(
      sites, Parse("data_t\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                   "_atom_site_fract_y\n_atom_site_fract_z\nA1 Xx 0 0 0\nB2 N 0.5 0 0\n")));
  EXPECT_EQ(sites[0].atomicNum, 0u);
  EXPECT_EQ(sites[1].atomicNum, 7u);
}

TEST(CifAtomSites, OccupancyFilters) {
  // The four rows cover occupancies 0.55, 0.56 and 1, a label ending in "?", and "?" as an
  // occupancy.
  const std::string text = "data_t\nloop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
                           "_atom_site_fract_z\n_atom_site_occupancy\nC1 0 0 0 0.55\nC2 .5 0 0 0.56\n"
                           "C3? 0 .5 0 1\nC4 0 0 .5 ?\n";
  const KxCIFDocument doc = Parse(text);
  const std::vector<double> m = Matrix("10 10 10 90 90 90");
  struct Case {
    unsigned flavor;
    std::vector<std::string> kept;
  };
  // "?" is no number: the occupancy column fails and the block is refused.
  CifFileAtomSites sites;
  kxtest::StderrCapture err;
  // A single "?" in the occupancy column makes the whole block fail, with one warning naming the
  // bad string.
  EXPECT_FALSE(GetCifFileAtomSites(sites, doc, 0x130, m));
  EXPECT_EQ(Warnings(err, "Bad _atom_site_occupancy string: ?"), 1);

  std::string goodText = text;
  // The "?" occupancy of C4 becomes 1, so the remaining cases read without error.
  goodText.replace(goodText.find(".5 ?"), 4, ".5 1");
  const KxCIFDocument good = Parse(goodText);
  // Under 0x10, C1 at 0.55 is removed while C2 at 0.56 stays. 0x110 also removes C3?, whose label
  // ends in "?". 0x100 alone keeps all four.
  for (const Case& c : {Case{0x10, {"C2", "C3?", "C4"}}, Case{0x110, {"C2", "C4"}}, Case{0x100, {"C1", "C2", "C3?", "C4"}}}) {
    SCOPED_TRACE(c.flavor);
    ASSERT_TRUE(GetCifFileAtomSites(sites, good, c.flavor, m));
    std::vector<std::string> kept;
    for (const CifFileAtomSite& s : sites.kept) kept.push_back(s.label);
    EXPECT_EQ(kept, c.kept);
    // `kept` and `removed` together always hold the four read sites.
    EXPECT_EQ(sites.removed.size(), 4 - c.kept.size());
  }
  // Under 0x100 alone, C3? is kept but carries occupancy 0, not the 1 in its row.
  EXPECT_EQ(sites.kept[2].occupancy, 0.0);  // C3? under 0x100 alone

  kxtest::StderrCapture err2;
  // An occupancy of 1.2 is no fraction. The read is refused with two warnings, the second naming
  // the site, its element and its coordinates.
  EXPECT_FALSE(ReadCifFileAtomSites(sites.read, Parse("data_t\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
                                                      "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\n"
                                                      "C1 0 0 0 1.2\n")));
  EXPECT_EQ(Warnings(err2, "unable to correctly handle an occupancy!-- not a fraction"), 1);
  EXPECT_EQ(Warnings(err2, "occupancy for site C1 element: C; frac coords: (0, 0, 0) given as 1.2"), 1);
}

TEST(CifAtomSites, CoincidingSites) {
  const std::vector<double> m = Matrix("10 10 10 90 90 90");
  CifFileAtomSites sites;
  {
    // 0.002 apart through the cell face: a duplicate, or a refused image.
    const KxCIFDocument doc = Parse(Block("C1 0.0001 0 0\nC2 0.9999 0 0\n"));
    // With 0x20, C2 is dropped as a duplicate of C1 and goes to `removed`.
    ASSERT_TRUE(GetCifFileAtomSites(sites, doc, 0x20, m));
    ASSERT_EQ(sites.kept.size(), 1u);
    EXPECT_EQ(sites.removed[0].label, "C2");
    kxtest::StderrCapture err;
    // With flavor 0, the same pair refuses the block with the pbc image warning.
    EXPECT_FALSE(GetCifFileAtomSites(sites, doc, 0, m));
    EXPECT_EQ(Warnings(err, "atom site has a pbc image!"), 1);
  }
  struct Case {
    const char* sites;
    const char* warning;
  };
  // C2 is 0.2 Å from C1, near but not coincident; N2 is 0.01 Å away with another element. Both
  // refuse the block under either flavor, each with one warning.
  for (const Case& c : {Case{"C1 0 0 0\nC2 0.02 0 0\n", "FindCifFileAtomSiteInVecOfCifFileAtomSites: near collision"},
                        Case{"C1 0 0 0\nN2 0.001 0 0\n", "FindCifFileAtomSiteInVecOfCifFileAtomSites: element mismatch!"}})
    for (unsigned flavor : {0u, 0x20u}) {
      SCOPED_TRACE(std::string(c.sites) + std::to_string(flavor));
      kxtest::StderrCapture err;
      EXPECT_FALSE(GetCifFileAtomSites(sites, Parse(Block(c.sites)), flavor, m));
      EXPECT_EQ(Warnings(err, c.warning), 1);
    }
}

TEST(CifAtomSites, HydrogenRepair) {
  const std::vector<double> m = Matrix("10 10 10 90 90 90");
  struct Case {
    const char* what;
    const char* sites;  // fractional x in a 10 Å cell: 0.1 is 1 Å
    bool accepted;
    std::vector<std::pair<int, int>> bonds;  // of the plain-distance bonds, hydrogens only
  };
  const Case cases[] = {
      // r(C) 0.76, r(H) 0.31: bonded below 1.52, repaired below 1.97.
      {"two partners, the nearer kept", "C1 0 0 0\nH1 0.1 0 0\nC2 0.22 0 0\n", true, {{0, 1}}},
      {"repaired within the wider limit", "C1 0 0 0\nH1 0.17 0 0\n", true, {{0, 1}}},
      {"too far to repair", "C1 0 0 0\nH1 0.21 0 0\n", false, {}},
      {"bonded to a hydrogen only", "C1 0.5 0.5 0.5\nH1 0 0 0\nH2 0.07 0 0\n", true, {{1, 2}}},
      // A hydrogen first, with two hydrogen partners and no heavy site near:
      // the repair has no candidate, so no bond at all (never to itself).
      {"no candidate", "H1 0 0 0\nH2 0.09 0 0\nH3 0 0.09 0\nC1 0.5 0.5 0.5\n", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KxCIFDocument doc = Parse(Block(c.sites));
    std::vector<CifFileAtomSite> sites;
    ASSERT_TRUE(ReadCifFileAtomSites(sites, doc));
    kxtest::StderrCapture err;
    // Acceptance and the warning go together: an accepted case has no warning and a refused one
    // has exactly one.
    EXPECT_EQ(CheckHydrogenSitesUniquelyBonded(sites, m), c.accepted);
    EXPECT_EQ(Warnings(err, "hydrogen atom site not uniquely bonded!"), c.accepted ? 0 : 1);
    if (!c.accepted) continue;
    CifFileAtomSiteBonds bonds;
    GetCifFileAtomSiteBonds(bonds, sites, true, false, m);
    std::vector<std::pair<int, int>> found;
    // Only the pairs i < j with at least one hydrogen are collected, so heavy-atom bonds do not
    // enter the comparison.
    for (size_t i = 0; i < sites.size(); ++i)
      for (size_t j = i + 1; j < sites.size(); ++j)
        if (bonds.Bonded(i, j) && (sites[i].atomicNum == 1 || sites[j].atomicNum == 1))
          found.emplace_back(static_cast<int>(i), static_cast<int>(j));
    EXPECT_EQ(found, c.bonds);
  }
  // No site is ever bonded to itself.
  std::vector<CifFileAtomSite> sites;
  // cases[4] is the "no candidate" layout. Its bonds are built with both flags set and checked on
  // the diagonal.
  ASSERT_TRUE(ReadCifFileAtomSites(sites, Parse(Block(cases[4].sites))));
  CifFileAtomSiteBonds bonds;
  GetCifFileAtomSiteBonds(bonds, sites, true, true, m);
  for (size_t i = 0; i < sites.size(); ++i) EXPECT_FALSE(bonds.Bonded(i, i));
}

TEST(CifAtomSites, NearestImageDelta) {
  struct Case {
    double a, b, expected;
  };
  // The delta is a − b reduced by whole cells into the half-open range from -0.5 to 0.5. For 0.9
  // and 0.1, 0.8 becomes -0.2. An exact half, 0.5 or -0.5, gives -0.5. For 3.2 and 0.1, 3.1
  // becomes 0.1.
  for (const Case& c : {Case{0.9, 0.1, -0.2}, Case{0.1, 0.9, 0.2}, Case{0.75, 0.25, -0.5}, Case{0.25, 0.75, -0.5},
                        Case{3.2, 0.1, 0.1}})
    EXPECT_NEAR(GetNearestImageFractionalDelta({c.a, 0, 0}, {c.b, 0, 0})[0], c.expected, 1e-12) << c.a << " " << c.b;
}

// ------------------------------------------------------------ assembly

TEST(CifAssembly, PiecesJoinedAcrossCellFaces) {
  KxGraphMolecule mol;
  // O1 sits at x = 0.95, its hydrogen across the face at x = 0.03 (1 Å
  // through the face); C5 and its neighbours touch nothing.
  ASSERT_TRUE(ReadBlock(mol, Block("C1 0.85 0.5 0.5\nO1 0.95 0.5 0.5\nH1 0.04 0.5 0.5\nC5 0.4 0.1 0.1\n")));
  // The four atoms keep the label order, and C5 stays alone as its own piece.
  ASSERT_EQ(mol.NumAtoms(), 4u);
  const auto atoms = Atoms(mol);
  EXPECT_STREQ(atoms[0]->GetName(), "C1");
  EXPECT_STREQ(atoms[1]->GetName(), "O1");
  EXPECT_STREQ(atoms[2]->GetName(), "H1");
  double xyz[3];
  mol.GetCoords(atoms[2], xyz);
  // H1 is moved by +A from 0.4 Å to 10.4 Å, beside O1 at 9.5 Å.
  EXPECT_NEAR(xyz[0], 10.4, 1e-5);  // moved by +A
  // The two bonds are C1–O1 and O1–H1.
  EXPECT_EQ(mol.NumBonds(), 2u);
  EXPECT_TRUE(atoms[2]->IsConnected(atoms[1]));
  // Every bond made from distances is single, with integer type 1 and string type "1".
  for (std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds()); it->IsValid(); it->Next()) {
    EXPECT_EQ(it->Current().GetOrder(), 1u);
    EXPECT_EQ(it->Current().GetIntType(), 1u);
    EXPECT_STREQ(it->Current().GetStringType(), "1");
  }
}

TEST(CifAssembly, ThirdPieceJoinsTheGrownMolecule) {
  // Chain C1 - C2 - C3 split at two faces: C2 touches C1 only across x, C3
  // touches C2 only across y.
  KxGraphMolecule mol;
  // C3 comes first but touches only C2 (through +A+B), so it joins on the
  // second scan.
  ASSERT_TRUE(ReadBlock(mol, Block("C1 0.95 0.95 0.5\nC3 0.2 0.09 0.5\nC2 0.09 0.95 0.5\n")));
  EXPECT_EQ(mol.NumBonds(), 2u);
  const auto atoms = Atoms(mol);
  // Atoms are reordered as they join, so C2 comes second, moved by +A to x = 10.9.
  EXPECT_STREQ(atoms[1]->GetName(), "C2");  // joined first, against C1
  EXPECT_STREQ(atoms[2]->GetName(), "C3");
  double xyz[3];
  mol.GetCoords(atoms[2], xyz);
  // C3 is moved by +A+B to (12, 10.9), next to C2 at (10.9, 9.5).
  EXPECT_NEAR(xyz[0], 12, 1e-5);
  EXPECT_NEAR(xyz[1], 10.9, 1e-5);
}

TEST(CifAssembly, TranslationSearchIsBounded) {
  std::vector<KxLatticeTranslation> out;
  // A tiny axis that the cell check accepts: refused at once, not looped.
  std::vector<double> m = Matrix("10 10 10 90 90 90");
  // m[8] is the z part of C, so the c axis becomes 1e-6 Å long.
  m[8] = 1e-6;
  kxtest::StderrCapture err;
  const auto start = std::chrono::steady_clock::now();
  // The arguments are the first box's corners, the central box's corners, the distance of 2 Å and
  // the matrix. Along c, so many cells fit within 2 Å that the search is refused at once with a
  // warning and an empty result.
  EXPECT_FALSE(GetAllLatticeTranslatesOfABoxWithinDistanceAboutCentralBox(out, {0, 0, 0}, {1, 1, 1}, {0, 0, 0},
                                                                          {1, 1, 1}, 2, m));
  // The refusal must return in under a second, without walking the translations.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(Warnings(err, "GetAllLatticeTranslatesOfABoxWithinDistanceAboutCentralBox: too many lattice"), 1);

  // The same through the reader: c = 1e-6 Å.
  KxGraphMolecule mol;
  // The reader passes the same refusal on as a failed read.
  EXPECT_FALSE(ReadBlock(mol, Block("C1 0 0 0\nC2 0.5 0.5 0\n", "10 10 0.000001 90 90 90")));

  // Boxes 1 Å apart in a 10 Å cell with d = 2: the neighbours in order kz, ky, kx.
  m = Matrix("10 10 10 90 90 90");
  // Moved by -A, the box spans x from -1 to -0.5, 0.5 Å from the central box. Every other
  // translate is more than 2 Å away; the zero translate is 8 Å away.
  ASSERT_TRUE(GetAllLatticeTranslatesOfABoxWithinDistanceAboutCentralBox(out, {9, 0, 0}, {9.5, 1, 1}, {0, 0, 0},
                                                                         {1, 1, 1}, 2, m));
  EXPECT_EQ(out, (std::vector<KxLatticeTranslation>{{-1, 0, 0}}));
  // Identical boxes meet only at the zero translation, since a shift of one cell leaves a 9 Å gap.
  ASSERT_TRUE(GetAllLatticeTranslatesOfABoxWithinDistanceAboutCentralBox(out, {0, 0, 0}, {1, 1, 1}, {0, 0, 0},
                                                                         {1, 1, 1}, 2, m));
  EXPECT_EQ(out, (std::vector<KxLatticeTranslation>{{0, 0, 0}}));
}

// ------------------------------------------------------------ block reader

TEST(CifSmallRead, CrystalDataOfTheBlock) {
  KxGraphMolecule mol;
  const std::string extra =
      "_symmetry_cell_setting MONOCLINIC\n_symmetry_space_group_name_H-M 'P 1 21/c 1'\n"
      "_symmetry_Int_Tables_number 14\n_chemical_name_common\n;\nwater\n;\n_cell_volume 1000.0(3)\n";
  // The length "10.123(4)" carries an uncertainty, and the second operator is written in double
  // quotes.
  ASSERT_TRUE(ReadBlock(mol, Block("O1 0.5 0.5 0.5\n", "10.123(4) 10 10 90 90 90", "'x, y, z'\n\"-x, y, z\"",
                                   extra, "CSD_CIF_ABCDEF")));
  // The title drops the "CSD_CIF_" part of the block name.
  EXPECT_STREQ(mol.GetTitle(), "ABCDEF");
  const KxCifFileEntry entry(mol);
  ASSERT_TRUE(entry.valid);
  EXPECT_DOUBLE_EQ(entry.cell[0], 10.123);
  // cell[4] is beta, 90° stored as pi/2.
  EXPECT_DOUBLE_EQ(entry.cell[4], std::numbers::pi / 2);
  EXPECT_EQ(entry.cellSetting, "Monoclinic");
  EXPECT_EQ(entry.spaceGroupNameHM, "'P 1 21/c 1'");
  EXPECT_EQ(entry.spaceGroupNumber, 14u);
  // The single-quoted operator loses its quotes, while the double-quoted one keeps them.
  EXPECT_EQ(entry.symmetryOperators, (std::vector<std::string>{"x, y, z", "\"-x, y, z\""}));
  // Only the common name and the volume are extra fields; the setting, H-M name and number go to
  // their own fields.
  ASSERT_EQ(entry.extraFields.size(), 2u);
  EXPECT_EQ(entry.extraFields[0].first, "_chemical_name_common");
  EXPECT_EQ(entry.extraFields[0].second, ";\nwater\n;");  // raw, as the parser keeps it
  EXPECT_EQ(entry.extraFields[1], (std::pair<std::string, std::string>{"_cell_volume", "1000.0(3)"}));

  // Number 167 without a setting; 231 kept as 0.
  ASSERT_TRUE(ReadBlock(mol, Block("O1 0.5 0.5 0.5\n", "10 10 10 90 90 90", "'x,y,z'", "_space_group_IT_number 167\n")));
  EXPECT_EQ(KxCifFileEntry(mol).cellSetting, "Trigonal");
  // Number 231 is out of range, so it is kept as 0 with setting "?".
  ASSERT_TRUE(ReadBlock(mol, Block("O1 0.5 0.5 0.5\n", "10 10 10 90 90 90", "'x,y,z'", "_space_group_IT_number 231\n")));
  EXPECT_EQ(KxCifFileEntry(mol).spaceGroupNumber, 0u);
  EXPECT_EQ(KxCifFileEntry(mol).cellSetting, "?");
}

TEST(CifSmallRead, RefusedBlocks) {
  struct Case {
    const char* what;
    std::string text;
    const char* warning;  // null: refused without a message
  };
  const std::string site = "C1 0.5 0.5 0.5\n";
  std::string manySites;
  // The 3001 sites, C0 to C3000, exceed the 3000 that the reader accepts.
  for (int i = 0; i <= 3000; ++i) manySites += "C" + std::to_string(i) + " 0 0 0\n";
  // From top to bottom: no operators; gamma above 180; a negative b; a non-number length; "?" as
  // an angle; three 150° angles; a zero b; no site loop; a NaN coordinate; fract_z given once
  // against a loop of two rows; an unclosed quote; and a cell item given twice.
  const Case cases[] = {
      {"more sites than the bond matrices may hold", Block(manySites), "too many atom sites (3001, at most 3000)"},
      {"no operator", Block(site, "10 10 10 90 90 90", ""), nullptr},
      {"gamma 181", Block(site, "10 10 10 90 90 181"), "unit cell angle gamma ( 181.000000 ) out of range"},
      {"negative b", Block(site, "10 -3 10 90 90 90"), "unit cell sides a,b,c (10.000000 -3.000000 10.000000) are out of range"},
      {"bad length", Block(site, "10 x 10 90 90 90"), "bad _cell_length_b string: x"},
      {"bad angle", Block(site, "10 10 10 90 ? 90"), "bad _cell_angle_beta string: ?"},
      {"negative volume factor", Block(site, "10 10 10 150 150 150"), nullptr},
      {"zero length", Block(site, "10 0 10 90 90 90"), nullptr},
      {"no sites", Block("", "10 10 10 90 90 90"), nullptr},
      {"coordinate", Block("C1 0.5 nan 0.5\n"), "Bad Fractional Y Coords: nan"},
      {"row counts", Block("", "10 10 10 90 90 90", "'x,y,z'", "_atom_site_fract_z 0.5\n") +
                         "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\nC1 0 0\nC2 .5 .5\n",
       "num atom site essentialfields not matching!"},
      {"grammar", "data_t\n_cell_length_a 'open\n", "Failed to parse CIF file, file is potentially incomplete or corrupted: "},
      {"repeated item", Block(site) + "_cell_length_a 3\n", "Failed to parse CIF file, file is potentially incomplete or corrupted: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KxGraphMolecule mol;
    kxtest::StderrCapture err;
    // Each case must fail the read, with its one warning or with no output at all.
    EXPECT_FALSE(ReadBlock(mol, c.text));
    if (c.warning)
      EXPECT_EQ(Warnings(err, c.warning), 1) << err.Text();
    else
      EXPECT_EQ(err.Text(), "");
  }
}

TEST(CifSmallRead, BrokenBlockInTheMiddleIsSkippedAndReadingGoesOn) {
  const std::string site = "O1 0.5 0.5 0.5\n";
  kxmolistream in;
  in.SetFormat(KxFormat::CIF);
  // The middle block "b" has gamma 181 and sits between two valid blocks.
  in.openstring(Block(site, "10 10 10 90 90 90", "'x,y,z'", "", "a") +
                Block(site, "10 10 10 90 90 181", "'x,y,z'", "", "b") + Block(site, "10 10 10 90 90 90", "'x,y,z'", "", "c"));
  kxtest::StderrCapture err;
  std::vector<std::string> titles;
  // Each call reads the next block. A refused block yields "-" and does not stop the following
  // read.
  for (int i = 0; i < 3; ++i) {
    KxGraphMolecule mol;
    titles.push_back(KxReadCIFFile(in, mol, in.GetFlavor(KxFormat::CIF)) ? mol.GetTitle() : "-");
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"a", "-", "c"}));
  // The broken block is reported once, with its gamma warning.
  EXPECT_EQ(Warnings(err, "unit cell angle gamma"), 1);
}

// A block that names a structure (its compound, formula, cell, space group
// or atom sites) without a complete cell is a record lost, with a word; a
// block of journal or author data alone holds no record.
TEST(CifSmallRead, BlocksWithoutACompleteCell) {
  struct Case {
    const char* what;
    std::string text;
    bool read;
    int warnings;
  };
  std::string partial = Block("C1 0.5 0.5 0.5\n");
  // The 21 erased characters are exactly "_cell_angle_gamma 90\n", leaving five cell items.
  partial.erase(partial.find("_cell_angle_gamma"), 21);
  std::string partialNoSites = Block("");
  partialNoSites.erase(partialNoSites.find("_cell_angle_gamma"), 21);
  // A block with journal and author items only reads as success with no atoms and no warning.
  const std::string journal = "data_global\n_journal_name_full 'Acta Cryst.'\n_publ_contact_author_name 'A. B.'\n";
  const Case cases[] = {
      {"sites, five cell items", partial, false, 1},
      {"journal data", journal, true, 0},
      {"five cell items, no sites", partialNoSites, false, 1},
      {"journal data, then a name", journal + "_chemical_name_systematic\n;\nethyl\n;\n", false, 1},
      {"a formula in capitals", journal + "_CHEMICAL_FORMULA_SUM 'C9 H18 N2 O2'\n", false, 1},
      {"a space group", journal + "_space_group_IT_number 14\n", false, 1},
  };
  for (const Case& c : cases) {
    KxGraphMolecule mol;
    kxtest::StderrCapture err;
    // A read succeeds only for the journal-only block, and every case leaves no atoms and an empty
    // title.
    EXPECT_EQ(ReadBlock(mol, c.text), c.read) << c.what;
    EXPECT_EQ(mol.NumAtoms(), 0u) << c.what;
    EXPECT_STREQ(mol.GetTitle(), "") << c.what;
    const std::string name = c.text.substr(5, c.text.find('\n') - 5);
    // Exactly one "CIF block " warning appears for each lost record, and it carries the block's
    // name.
    EXPECT_EQ(Warnings(err, "CIF block "), c.warnings) << c.what << err.Text();
    EXPECT_EQ(Warnings(err, "CIF block " + name + " has no complete unit cell: nothing read from it"), c.warnings)
        << c.what;
  }
}

TEST(CifSmallRead, TitleFromTheFileNameForAnonymousBlocks) {
  kxtest::TempDir dir;
  const std::string path = dir.Path("x.cif");
  { std::ofstream(path) << Block("O1 0.5 0.5 0.5\n", "10 10 10 90 90 90", "'x,y,z'", "", "global"); }
  kxmolistream in;
  ASSERT_TRUE(in.open(path.c_str()));
  KxGraphMolecule mol;
  ASSERT_TRUE(KxReadCIFFile(in, mol, in.GetFlavor(KxFormat::CIF)));
  // The title is the path up to its first dot, so ".../x.cif" gives ".../x".
  EXPECT_EQ(std::string(mol.GetTitle()), path.substr(0, path.find('.')));
}

// Real files: every block reads into whole molecules whose formula is that
// of the block's formula sum (times the molecules in the asymmetric unit).
TEST(CifSmallRead, RealFiles) {
  struct Case {
    const char* file;
    const char* formula;
  };
  // An empty formula skips the formula check and only requires a valid entry.
  for (const Case& c : {Case{"cif/gemmi_1011031.cif", "C1Si1"}, Case{"cif/obabel_test02.nohall.cif", ""}}) {
    SCOPED_TRACE(c.file);
    kxmolistream in;
    ASSERT_TRUE(in.open(kxtest::DataPath(c.file).c_str()));
    KxGraphMolecule mol;
    ASSERT_TRUE(KxReadCIFFile(in, mol, in.GetFlavor(KxFormat::CIF)));
    EXPECT_TRUE(KxCifFileEntry(mol).valid);
    if (*c.formula) {
      EXPECT_EQ(Formula(mol), c.formula);
    }
  }
}

TEST(CifSmallRead, RoundTripOfTheCrystalDataThroughCopies) {
  KxGraphMolecule mol;
  ASSERT_TRUE(ReadBlock(mol, Block("O1 0.5 0.5 0.5\nH1 0.59 0.5 0.5\nH2 0.5 0.59 0.5\n")));
  // A copy must carry the same crystal data and the same bonds. Both hydrogens sit 0.9 Å from O1,
  // so there are two bonds.
  std::unique_ptr<KxMolBase> copy(mol.CreateMolCopy());
  const KxCifFileEntry a(mol), b(*copy);
  ASSERT_TRUE(a.valid && b.valid);
  EXPECT_EQ(a.cell, b.cell);
  EXPECT_EQ(a.symmetryOperators, b.symmetryOperators);
  EXPECT_EQ(Formula(*copy), "H2O1");
  EXPECT_EQ(copy->NumBonds(), 2u);
}

// ------------------------------------------------------------ writer

std::string Write(KxMolBase& mol, bool expected = true) {
  // The text is returned whatever the result; a refused write returns an empty string.
  kxmolostream out;
  out.SetFormat(KxFormat::CIF);
  out.openstring(false);
  EXPECT_EQ(KxWriteCrystalCIFFile(out, mol, 0), expected);
  std::string text;
  out.GetString(text);
  return text;
}

TEST(CifSmallWrite, RoundTripThroughGemmisParserAndOurReader) {
  kxmolistream in;
  ASSERT_TRUE(in.open(kxtest::DataPath("cif/obabel_1519159.cif").c_str()));
  KxGraphMolecule mol;
  ASSERT_TRUE(KxReadCIFFile(in, mol, in.GetFlavor(KxFormat::CIF)));
  // The written text must parse strictly and read back through ReadBlock.
  const std::string text = Write(mol);
  Parse(text);  // gemmi's reader takes it
  KxGraphMolecule back;
  ASSERT_TRUE(ReadBlock(back, text)) << text;
  const KxCifFileEntry a(mol), b(back);
  ASSERT_TRUE(b.valid);
  // The cell is compared within 1e-5 and the coordinates within 1e-3, because the written values
  // are rounded.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(a.cell[i], b.cell[i], 1e-5);
  EXPECT_EQ(a.symmetryOperators, b.symmetryOperators);
  EXPECT_EQ(a.spaceGroupNameHM, b.spaceGroupNameHM);
  EXPECT_EQ(a.spaceGroupNumber, b.spaceGroupNumber);
  EXPECT_EQ(a.cellSetting, b.cellSetting);
  EXPECT_EQ(back.GetTitle(), std::string(mol.GetTitle()));
  const auto atomsA = Atoms(mol), atomsB = Atoms(back);
  ASSERT_EQ(atomsA.size(), atomsB.size());
  EXPECT_EQ(back.NumBonds(), mol.NumBonds());
  for (size_t i = 0; i < atomsA.size(); ++i) {
    EXPECT_STREQ(atomsA[i]->GetName(), atomsB[i]->GetName());
    EXPECT_EQ(atomsA[i]->GetAtomicNum(), atomsB[i]->GetAtomicNum());
    double p[3], q[3];
    mol.GetCoords(atomsA[i], p);
    back.GetCoords(atomsB[i], q);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], q[k], 1e-3);
  }
}

TEST(CifSmallWrite, Layout) {
  KxGraphMolecule mol;
  std::vector<std::string> ops;
  // With twelve operators, the index column needs two characters.
  for (int i = 1; i <= 12; ++i) ops.push_back("x,y,z+" + std::to_string(i));
  ASSERT_TRUE(KxSetUnitCellInfoOnMol(mol, "w", "monoclinic", "P 21/c", "?", 0,
                                     {10.5, 10, 0.1234567, std::numbers::pi / 2, std::numbers::pi / 2, std::numbers::pi / 2},
                                     ops, {{"_cell_volume", "1"}}));
  const std::string text = Write(mol);
  // The text up to the first loop is the block name, a blank line and the three space-group items,
  // with Hall given as "?".
  EXPECT_EQ(text.substr(0, text.find("loop_")),
            "data_w\n\n"
            "_symmetry_cell_setting            Monoclinic\n"
            "_symmetry_space_group_name_H-M    'P 21/c'\n"
            "_space_group_name_Hall   ?\n");
  // Indices are right-aligned to two characters, so 9 is written " 9" and 10 is written "10".
  EXPECT_NE(text.find("\n 9 'x,y,z+9'\n10 'x,y,z+10'\n"), std::string::npos);
  EXPECT_NE(text.find("\n 1 'x,y,z+1'\n"), std::string::npos);
  EXPECT_NE(text.find("_cell_length_a                    10.5\n"), std::string::npos);
  // 0.1234567 is printed as 0.123457, six significant digits, and pi/2 as 90.
  EXPECT_NE(text.find("_cell_length_c                    0.123457\n"), std::string::npos);
  EXPECT_NE(text.find("_cell_angle_gamma                 90\n"), std::string::npos);
  // A molecule with no atoms gets no site loop. The extra item _cell_volume and the number 0 are
  // not written either.
  EXPECT_EQ(text.find("_atom_site"), std::string::npos);  // no atoms, no site loop
  EXPECT_EQ(text.find("_cell_volume"), std::string::npos);
  EXPECT_EQ(text.find("_symmetry_Int_Tables_number"), std::string::npos);
}

TEST(CifSmallWrite, TitlesAndLabelsNeverShiftColumns) {
  KxGraphMolecule mol;
  ASSERT_TRUE(ReadBlock(mol, Block("O1 0.5 0.5 0.5\nH1 0.59 0.5 0.5\nH2 0.5 0.59 0.5\n")));
  const auto atoms = Atoms(mol);
  // The names are empty, hold a space, and start with an underscore, which would read as a tag.
  atoms[0]->SetName("");
  atoms[1]->SetName("H 1");
  atoms[2]->SetName("_h");
  mol.SetTitle("two words\nand a (line)");
  // The Hall name holds both quote characters.
  mol.SetData<std::string>("SpaceGroupNameHall", "P 2\"a'");
  const std::string text = Write(mol);
  const KxCIFDocument doc = Parse(text);
  ASSERT_EQ(doc.size(), 1u);
  // In the block name, spaces and the newline are dropped, "(" becomes "_" and ")" is dropped.
  EXPECT_EQ(doc[0].name, "twowordsanda_line");
  const auto labels = KxCIFFindValues(doc[0], "_atom_site_label");
  ASSERT_EQ(labels.size(), 3u);
  // An empty name is written as "O1", a space becomes "_", and a leading underscore is quoted.
  EXPECT_EQ(*labels[0], "O1");
  EXPECT_EQ(*labels[1], "H_1");
  EXPECT_EQ(*labels[2], "'_h'");
  // Three z values show that every row still has all its columns.
  EXPECT_EQ(KxCIFFindValues(doc[0], "_atom_site_fract_z").size(), 3u);
}

// Block names are one token of visible ASCII, and no two blocks on a stream
// share one (readers refuse such a file, or take one block for the other),
// whatever the titles.
TEST(CifSmallWrite, BlockNamesAreValidAndUniqueOnAStream) {
  KxGraphMolecule mol;
  ASSERT_TRUE(ReadBlock(mol, Block("O1 0.5 0.5 0.5\n")));
  kxmolostream out;
  out.SetFormat(KxFormat::CIF);
  out.openstring(false);
  // These titles cover repeats, a repeat differing in case, two empty titles, two-byte UTF-8
  // characters, and a title equal to an earlier generated name.
  const char* titles[] = {"same", "same", "SAME", "", "", "caf\xc3\xa9 au lait", "same_2"};
  for (const char* title : titles) {
    mol.SetTitle(title);
    EXPECT_TRUE(KxWriteCrystalCIFFile(out, mol, 0));
  }
  std::string text;
  out.GetString(text);
  const KxCIFDocument doc = Parse(text);
  std::vector<std::string> names;
  for (const auto& block : doc) names.push_back(block.name);
  // Repeats get _2, _3 counted per stream, "SAME" included, so names compare regardless of case.
  // Empty titles become "unnamed". Each byte of "é" becomes "_" and spaces are dropped. "same_2"
  // is already taken, so it becomes "same_2_2".
  const std::vector<std::string> expected = {"same",    "same_2",    "SAME_3", "unnamed",
                                             "unnamed_2", "caf__aulait", "same_2_2"};
  EXPECT_EQ(names, expected);
  // Our reader names the molecules after them.
  kxmolistream in;
  ASSERT_TRUE(in.openstring(text));
  in.SetFormat(KxFormat::CIF);
  std::vector<std::string> read;
  // Reading stops at the first failed read, and the molecule is cleared between blocks.
  for (KxGraphMolecule back; KxReadCIFFile(in, back, in.GetFlavor(KxFormat::CIF)); back.Clear())
    read.push_back(back.GetTitle());
  EXPECT_EQ(read, expected);
}

TEST(CifSmallWrite, RefusalsAreReported) {
  KxGraphMolecule mol;
  mol.SetTitle("plain");
  kxtest::StderrCapture err;
  // A molecule without crystal data is refused, and nothing is written.
  EXPECT_EQ(Write(mol, false), "");
  // Crystal data without operators: refused too.
  ASSERT_TRUE(KxSetUnitCellInfoOnMol(mol, "noops", "?", "?", "?", 0, {5, 5, 5, 1.5, 1.5, 1.5}, {}, {}));
  EXPECT_EQ(Write(mol, false), "");
  EXPECT_EQ(Warnings(err, "Unable to write plain to a "), 1);
  EXPECT_EQ(Warnings(err, "Unable to write noops to a "), 1);

  // A stream that fails while writing: reported, not taken for success.
  if (!std::ifstream("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ASSERT_TRUE(KxSetUnitCellInfoOnMol(mol, "ttt", "?", "?", "?", 0, {5, 5, 5, 1.5, 1.5, 1.5}, {"x,y,z"}, {}));
  // 8000 atoms give more output than the stream buffers, so the failing write is reached before
  // the write call returns.
  for (int i = 0; i < 8000; ++i) mol.NewAtom(6u);  // more text than the stream buffers
  kxmolostream out;
  out.open("/dev/full");
  out.SetFormat(KxFormat::CIF);
  // A failure of the underlying stream fails the write, with one warning naming the title.
  EXPECT_FALSE(KxWriteCrystalCIFFile(out, mol, 0));
  EXPECT_EQ(Warnings(err, "Unable to write ttt"), 1);
}

}  // namespace
}  // namespace KxChem
