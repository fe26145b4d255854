/*
 * Tests the cube reader's parsing and error messages, the writer's checks and exact output, and
 * the handler's source, sink and registry entries. Parse wraps parse_cube and captures a
 * FormatError's text, and WriteText runs check_cube_grids, check_cube_content and write_cube in
 * the sink's order. SmallCube builds a text whose value at lattice point (i, j, k) is 100 i + 10 j
 * + k, so any transposition mistake shows up. Round-trip tests write, read back and write again,
 * and expect identical bytes. Files from other programs come from gaussiantest::FixtureText.
 */
#include "python/cube_handler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "grid/scalar_grid.h"
#include "python/gaussian_test_util.h"
#include "python/handles.h"
#include "system/iterator.h"
#include "test_support.h"

namespace kxio::builtin {
namespace {

using KxChem::KxGraphMol;
using KxSystem::KxScalarGrid;

// A 2 x 3 x 4 lattice with spacing 0.5 Bohr, two atoms and the values
// 100 i + 10 j + k at lattice point (i, j, k), in file order (k fastest).
std::string SmallCube(const std::string& atom_count_line = "    2    0.0 0.0 0.0",
                      const std::string& axes = "    2    0.5 0.0 0.0\n    3    0.0 0.5 0.0\n    4    0.0 0.0 0.5\n",
                      const std::string& atoms = "    6    6.0    0.0 0.0 0.0\n    1    1.0    1.0 -2.0 0.5\n") {
  // Each default argument is a whole header part, so a test can replace one part to inject a
  // fault.
  std::string text = "comment one\ncomment two\n" + atom_count_line + "\n" + axes + atoms;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) {
      // k runs fastest, as the format requires, and each (i, j) row ends its line.
      for (int k = 0; k < 4; ++k) text += " " + std::to_string(100 * i + 10 * j + k);
      text += "\n";
    }
  return text;
}

// mol is dereferenced with * wherever a KxMolBase is needed.
struct Parsed {
  KxGraphMol mol;
  std::vector<KxScalarGrid> grids;
  std::string error;  // empty when the text was read
};

// Only FormatError is caught; any other exception escapes and fails the test.
Parsed Parse(const std::string& text) {
  Parsed p;
  std::istringstream in(text);
  try {
    parse_cube(in, *p.mol, p.grids);
  } catch (const FormatError& e) {
    p.error = e.what();
  }
  return p;
}

std::string ParseError(const std::string& text) { return Parse(text).error; }

// Flattens x, y, z of each atom in iteration order, so index 3 is the second atom's x.
std::vector<float> Coords(const KxChem::KxMolBase& mol) {
  std::vector<float> out;
  std::unique_ptr<KxSystem::KxIterBase<KxChem::KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    float xyz[3];
    mol.GetCoords(it->CurrentPtr(), xyz);
    out.insert(out.end(), xyz, xyz + 3);
  }
  return out;
}

// The grids are passed as pointers to the caller's vector. A check that throws fails the test
// outside any EXPECT.
std::string WriteText(const KxChem::KxMolBase& mol, std::vector<KxScalarGrid>& grids) {
  std::vector<KxScalarGrid*> pointers;
  for (auto& g : grids) pointers.push_back(&g);
  check_cube_grids(pointers);
  check_cube_content(mol, pointers);
  std::ostringstream out;
  EXPECT_TRUE(write_cube(out, mol, pointers));
  return out.str();
}

TEST(CubeReadTest, LatticeAtomsAndTransposedValues) {
  Parsed p = Parse(SmallCube());
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.mol->NumAtoms(), 2u);
  EXPECT_EQ(p.mol->NumBonds(), 0u);
  const std::vector<float> xyz = Coords(*p.mol);
  // The second atom was written at x = 1 Bohr and y = -2 Bohr, which read back as 0.529 and -1.058
  // Angstrom.
  EXPECT_FLOAT_EQ(xyz[3], 0.52917721067f);
  EXPECT_FLOAT_EQ(xyz[4], -2 * 0.52917721067f);
  ASSERT_EQ(p.grids.size(), 1u);
  const KxScalarGrid& g = p.grids[0];
  EXPECT_EQ(g.GetXDim(), 2u);
  EXPECT_EQ(g.GetYDim(), 3u);
  EXPECT_EQ(g.GetZDim(), 4u);
  EXPECT_EQ(g.GetTitle(), "");
  const double spacing = 0.5 * kBohrToAngstrom;
  EXPECT_FLOAT_EQ(g.GetSpacing(), static_cast<float>(spacing));
  // Origin 0 with n = 2 gives a midpoint of (2 - 1) / 2 x spacing. With n = 4 on z it is 1.5 x
  // spacing.
  EXPECT_FLOAT_EQ(g.GetXMid(), static_cast<float>(0.5 * spacing));
  EXPECT_FLOAT_EQ(g.GetZMid(), static_cast<float>(1.5 * spacing));
  // grid (x, y, z) is the file's value at lattice point (x, y, z).
  for (unsigned x = 0; x < 2; ++x)
    for (unsigned y = 0; y < 3; ++y)
      for (unsigned z = 0; z < 4; ++z)
        EXPECT_EQ(g.GetValues()[x + 2 * (y + 3 * z)], static_cast<float>(100 * x + 10 * y + z)) << x << y << z;
}

TEST(CubeReadTest, AngstromWhenAnyCountIsNegative) {
  Parsed p =
      Parse(SmallCube("    2    1.0 2.0 3.0", "   -2    0.5 0.0 0.0\n    3    0.0 0.5 0.0\n    4    0.0 0.0 0.5\n"));
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.grids[0].GetXDim(), 2u);
  EXPECT_FLOAT_EQ(p.grids[0].GetSpacing(), 0.5f);
  EXPECT_FLOAT_EQ(p.grids[0].GetXMid(), 1.25f);
  EXPECT_FLOAT_EQ(p.grids[0].GetZMid(), 3.75f);
  // The atom's y of -2.0 is kept as -2.0.
  EXPECT_FLOAT_EQ(Coords(*p.mol)[4], -2.0f);
}

TEST(CubeReadTest, RealFieldsAndLatticeTolerance) {
  // Fixed-width output runs a minus sign into the previous number.
  EXPECT_EQ(
      ParseError(SmallCube("    2   -1.0-2.0-3.0", "    2    0.5-0.0 0.0\n    3    0.0 0.5 0.0\n    4    0.0 0.0 0.5\n",
                           "    6    6.0    0.0-1.0 2.0\n    1    1.0    1.0 -2.0 0.5\n")),
      "");
  // 0.2000005 differs from 0.2 by 5e-7, within the 1e-6 lattice tolerance.
  EXPECT_EQ(ParseError(SmallCube("    2    0 0 0", "    2    0.2 0 0\n    3    0 0.2 0\n    4    0 0 0.2000005\n")),
            "");
  const std::string lattice =
      "kxio: CUBE: only axis-aligned, positively-oriented, cubic-voxel grids are supported (v1); "
      "rotated/skewed/reflected/anisotropic axes rejected";
  // A difference of 1e-4 makes the voxels non-cubic.
  EXPECT_EQ(ParseError(SmallCube("    2    0 0 0", "    2    0.2 0 0\n    3    0 0.2 0\n    4    0 0 0.2001\n")),
            lattice);
  // Negative steps are refused as reflected.
  EXPECT_EQ(ParseError(SmallCube("    2    0 0 0", "    2   -0.2 0 0\n    3    0 -0.2 0\n    4    0 0 -0.2\n")),
            lattice);
  // An off-diagonal 0.1 is a skewed axis.
  EXPECT_EQ(ParseError(SmallCube("    2    0 0 0", "    2    0.2 0.1 0\n    3    0 0.2 0\n    4    0 0 0.2\n")),
            lattice);
}

TEST(CubeReadTest, Messages) {
  const std::string atoms2 = "    6    6.0    0.0 0.0 0.0\n    1    1.0    1.0 -2.0 0.5\n";
  const std::string axes = "    2    0.5 0.0 0.0\n    3    0.0 0.5 0.0\n    4    0.0 0.0 0.5\n";
  // Each text fails at exactly one step. axes.substr(21) drops the 21-character first axis line so
  // a replacement can go in front. "-2147483648" parses as an int and then fails in safe_abs. "2
  // 7" followed by "8" fails because ids are read only from the header line. The 1e300 axes pass
  // the lattice test but overflow float as a spacing.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"only one line\n", "kxio: CUBE: truncated header (missing comment lines)"},
      {"a\nb\n", "kxio: CUBE: truncated file, expected atom count line"},
      {"a\nb\n\n", "kxio: missing CUBE atom count"},
      {"a\nb\n2x 0 0 0\n", "kxio: malformed CUBE atom count"},
      {"a\nb\n- 0 0 0\n", "kxio: malformed CUBE atom count"},
      {"a\nb\n2-0.0 0 0\n", "kxio: malformed CUBE atom count"},
      {"a\nb\n4294967298 0 0 0\n", "kxio: CUBE atom count out of range"},
      {"a\nb\n-2147483648 0 0 0\n", "kxio: CUBE atom count out of range"},
      {"a\nb\n100000001 0 0 0\n", "kxio: CUBE: atom count exceeds limit (100000000)"},
      {SmallCube("    2    0.0 0.0 0.0 1"), "kxio: CUBE: unexpected extra data on origin"},
      {SmallCube("    2    0.0 0.0"), "kxio: CUBE: malformed origin"},
      {SmallCube("    2    0.0 0.0 1e999"), "kxio: CUBE: malformed origin"},
      {SmallCube("    2    0.0 0.0 inf"), "kxio: CUBE: malformed origin"},
      {"a\nb\n2 0 0 0\n2 0.5 0 0\n", "kxio: CUBE: truncated file, expected voxel count line"},
      {SmallCube("    2    0 0 0", "    0    0.5 0.0 0.0\n" + axes.substr(21)),
       "kxio: CUBE: voxel count per dimension must be in [1, 8192]"},
      {SmallCube("    2    0 0 0", "    8193    0.5 0.0 0.0\n" + axes.substr(21)),
       "kxio: CUBE: voxel count per dimension must be in [1, 8192]"},
      {SmallCube("    2    0 0 0", "    2    0.5 0.0\n" + axes.substr(21)), "kxio: CUBE: malformed axis vector"},
      {SmallCube("    2    0 0 0", axes, "    6    6.0    0.0 0.0 0.0\n"), "kxio: CUBE: malformed atom line"},
      {"a\nb\n2 0 0 0\n" + axes + "6 6 0 0 0\n", "kxio: CUBE: truncated file, expected atom line"},
      {SmallCube("    2    0 0 0", axes, "6.5 6 0 0 0\n1 1 0 0 0\n"),
       "kxio: CUBE: atomic number out of range [1, 118]"},
      {SmallCube("    2    0 0 0", axes, "0 6 0 0 0\n1 1 0 0 0\n"), "kxio: CUBE: atomic number out of range [1, 118]"},
      {SmallCube("    2    0 0 0", axes, "119 6 0 0 0\n1 1 0 0 0\n"),
       "kxio: CUBE: atomic number out of range [1, 118]"},
      {SmallCube("    2    0 0 0", axes, "6 6 0 0 1e300\n1 1 0 0 0\n"),
       "kxio: CUBE atom coordinate is non-finite or out of range"},
      {SmallCube("    -2    0 0 0", axes, atoms2), "kxio: CUBE: orbital count must be in [1, 1024]"},
      {SmallCube("    -2    0 0 0", axes, atoms2 + "0\n"), "kxio: CUBE: orbital count must be in [1, 1024]"},
      {SmallCube("    -2    0 0 0", axes, atoms2 + "-1\n"), "kxio: CUBE: orbital count must be in [1, 1024]"},
      {SmallCube("    -2    0 0 0", axes, atoms2 + "1 5 6\n"),
       "kxio: CUBE: unexpected extra data on orbital header line"},
      {SmallCube("    -2    0 0 0", axes, atoms2 + "2 7\n8\n"), "kxio: missing CUBE orbital id"},
      {SmallCube("    -2    0 0 0", axes, atoms2 + "1 7x\n"), "kxio: malformed CUBE orbital id"},
      {"a\nb\n-2 0 0 0\n" + axes + atoms2, "kxio: CUBE: truncated file, expected orbital header line"},
      {"a\nb\n0 0 0 0\n8192 1 0 0\n8192 0 1 0\n3 0 0 1\n",
       "kxio: CUBE: total grid element count (201326592 x 1) exceeds limit (134217728 floats)"},
      {"a\nb\n-1 0 0 0\n8192 1 0 0\n8192 0 1 0\n1 0 0 1\n1 1 0 0 0\n3 1 2 3\n",
       "kxio: CUBE: total grid element count (67108864 x 3) exceeds limit (134217728 floats)"},
      {SmallCube().substr(0, SmallCube().size() - 10), "kxio: CUBE: truncated volumetric block"},
      {"a\nb\n0 0 0 0\n1 1 0 0\n1 0 1 0\n2 0 0 1\n1 nan\n",
       "kxio: CUBE volumetric value is non-finite or out of range"},
      {"a\nb\n0 0 0 0\n1 1 0 0\n1 0 1 0\n2 0 0 1\n1 1e39\n",
       "kxio: CUBE volumetric value is non-finite or out of range"},
      {"a\nb\n0 0 0 0\n1 1e300 0 0\n1 0 1e300 0\n1 0 0 1e300\n1\n",
       "kxio: CUBE grid spacing is non-finite or out of range"},
      {"a\nb\n0 1e300 0 0\n1 1 0 0\n1 0 1 0\n1 0 0 1\n1\n", "kxio: CUBE grid midpoint is non-finite or out of range"},
  };
  // The text is added to a failure's output to show which case failed.
  for (const auto& c : cases) EXPECT_EQ(ParseError(c.text), c.message) << c.text;
}

TEST(CubeReadTest, ValueBlockScanning) {
  // The header declares a 1 x 1 x 4 lattice with no atoms, so four values are needed.
  const std::string head = "a\nb\n0 0 0 0\n1 1 0 0\n1 0 1 0\n4 0 0 1\n";
  // A word ends its line; values after the last one needed are ignored.
  Parsed p = Parse(head + "1.0 2.0 x 3.0\n\n-4e0+5 6 7\ntrailing text\n");
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(std::vector<float>(p.grids[0].GetValues(), p.grids[0].GetValues() + 4),
            (std::vector<float>{1.0f, 2.0f, -4.0f, 5.0f}));
  // Carriage returns are white space; a tiny value underflows to zero.
  p = Parse("a\r\nb\r\n0 0 0 0\r\n1 1 0 0\r\n1 0 1 0\r\n4 0 0 1\r\n1e-400 0x10\r\n2,5 3\r\n3\r\n");
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(std::vector<float>(p.grids[0].GetValues(), p.grids[0].GetValues() + 4),
            (std::vector<float>{0.0f, 16.0f, 2.0f, 3.0f}));
}

TEST(CubeReadTest, OrbitalFileAlternatesValues) {
  const std::string text =
      "a\nb\n-2 0 0 0\n1 1 0 0\n1 0 1 0\n3 0 0 1\n6 6 0 0 0\n8 8 1 0 0\n2 7 8\n"
      "10 20 11 21\n12 22 13\n";
  Parsed p = Parse(text);
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(p.mol->NumAtoms(), 2u);
  ASSERT_EQ(p.grids.size(), 2u);
  EXPECT_EQ(std::vector<float>(p.grids[0].GetValues(), p.grids[0].GetValues() + 3), (std::vector<float>{10, 11, 12}));
  EXPECT_EQ(std::vector<float>(p.grids[1].GetValues(), p.grids[1].GetValues() + 3), (std::vector<float>{20, 21, 22}));
}

// A declared lattice is not allocated before the file delivers its values.
TEST(CubeReadTest, LargeDeclaredLatticeWithFewValues) {
  // 8192 x 8192 x 2 is exactly the value limit. With only three values present, the read fails as
  // truncated rather than allocating the declared lattice.
  const std::string text = "a\nb\n0 0 0 0\n8192 1 0 0\n8192 0 1 0\n2 0 0 1\n1 2 3\n";
  EXPECT_EQ(ParseError(text), "kxio: CUBE: truncated volumetric block");
}

TEST(CubeWriteTest, ExactTextOfATwoByThreeByFourGrid) {
  KxGraphMol mol;
  const float c[3] = {0.5f, -0.25f, 1.0f}, h[3] = {0.0f, 0.0f, 0.0f};
  mol->SetCoords(mol->NewAtom(6), c);
  mol->SetCoords(mol->NewAtom(1), h);
  std::vector<KxScalarGrid> grids;
  grids.emplace_back(2, 3, 4, 1.0f, -0.5f, 0.25f, 0.5f, "", nullptr);
  for (unsigned x = 0; x < 2; ++x)
    for (unsigned y = 0; y < 3; ++y)
      for (unsigned z = 0; z < 4; ++z) grids[0].GetValues()[x + 2 * (y + 3 * z)] = 100 * x + 10 * y + z + 0.5f;
  const std::string text = WriteText(*mol, grids);
  // The spacing 0.5 Angstrom becomes 0.944863063 Bohr. The origin x is 1.0 - 0.5 x 0.5 = 0.75
  // Angstrom, written as 1.41729459, and z is 0.25 - 1.5 x 0.5 = -0.5 Angstrom. The hydrogen's
  // zero coordinates print as "0".
  std::string expected =
      "CUBE file written by kxio\n"
      "KxScalarGrid volumetric data\n"
      "2 1.41729459 -1.88972613 -0.944863063\n"
      "2 0.944863063 0.0 0.0\n"
      "3 0.0 0.944863063 0.0\n"
      "4 0.0 0.0 0.944863063\n"
      "6 6 0.944863063 -0.472431531 1.88972613\n"
      "1 1 0 0 0\n";
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 4; ++k) expected += " " + std::to_string(100 * i + 10 * j + k) + ".5\n";
  EXPECT_EQ(text, expected);

  // Read back: same atoms, lattice and values; written again: same bytes.
  Parsed back = Parse(text);
  ASSERT_EQ(back.error, "");
  EXPECT_EQ(Coords(*back.mol), Coords(*mol));
  const KxScalarGrid& g = back.grids[0];
  // Exact equality holds because the reader derives the midpoint from the same float spacing the
  // writer used.
  EXPECT_EQ(g.GetSpacing(), 0.5f);
  EXPECT_EQ(g.GetXMid(), 1.0f);
  EXPECT_EQ(g.GetYMid(), -0.5f);
  EXPECT_EQ(g.GetZMid(), 0.25f);
  EXPECT_EQ(std::vector<float>(g.GetValues(), g.GetValues() + 24),
            std::vector<float>(grids[0].GetValues(), grids[0].GetValues() + 24));
  EXPECT_EQ(WriteText(*back.mol, back.grids), text);
}

// A file the sink wrote reads back and writes again byte for byte, whatever
// the geometry: mid-points far from and close to zero, fine and coarse
// spacings, atoms anywhere.
TEST(CubeWriteTest, RewriteIsByteIdenticalOverManyGeometries) {
  // A fixed seed makes all 500 rounds repeat identically.
  std::mt19937 random(12345);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int round = 0; round < 500; ++round) {
    // round % 7 - 3 gives scales from 1e-3 to 1e3.
    const float scale = std::pow(10.0f, static_cast<float>(round % 7) - 3.0f);
    const unsigned n[3] = {1u + round % 5, 2u + round % 3, 1u + round % 4};
    // Adding 1e-3 keeps the spacing well above the writer's minimum.
    const float spacing = std::fabs(unit(random)) * scale + 1e-3f;
    std::vector<KxScalarGrid> grids;
    grids.emplace_back(n[0], n[1], n[2], unit(random) * scale * 50, unit(random) * scale, unit(random), spacing, "",
                       nullptr);
    for (uint32_t i = 0; i < grids[0].GetSize(); ++i) grids[0].GetValues()[i] = unit(random) * scale;
    KxGraphMol mol;
    const float xyz[3] = {unit(random) * scale * 100, unit(random), unit(random) * 1e-3f};
    // 1 + round % 118 visits every allowed atomic number.
    mol->SetCoords(mol->NewAtom(1 + round % 118), xyz);
    const std::string first = WriteText(*mol, grids);
    Parsed back = Parse(first);
    ASSERT_EQ(back.error, "") << first;
    ASSERT_EQ(WriteText(*back.mol, back.grids), first) << round;
  }
}

TEST(CubeWriteTest, OrbitalHeaderAndValueLines) {
  KxGraphMol mol;
  const float xyz[3] = {0, 0, 0};
  mol->SetCoords(mol->NewAtom(8), xyz);
  std::vector<KxScalarGrid> grids;
  const float a[2] = {1, 2}, b[2] = {-3, 4.25f};
  grids.emplace_back(1, 1, 2, 0.0f, 0.0f, 0.0f, 1.0f, "", a);
  // This midpoint is 0.00005 away from the first grid's, within the 0.0001 the writer allows, so
  // the two grids are accepted together.
  grids.emplace_back(1, 1, 2, 0.0f, 0.0f, 0.00005f, 1.0f, "", b);
  const std::string text = WriteText(*mol, grids);
  // One atom with two grids is written as atom count -1.
  EXPECT_NE(text.find("\n-1 "), std::string::npos);
  // The orbital header "2 1 2" is followed by one line per point, holding grid a's and grid b's
  // values side by side.
  EXPECT_NE(text.find("\n2 1 2\n 1 -3\n 2 4.25\n"), std::string::npos) << text;
  Parsed back = Parse(text);
  ASSERT_EQ(back.grids.size(), 2u);
  EXPECT_EQ(back.grids[1].GetValues()[1], 4.25f);
}

TEST(CubeWriteTest, Refusals) {
  KxGraphMol empty, mol;
  const float xyz[3] = {0, 0, 0};
  mol->SetCoords(mol->NewAtom(6), xyz);
  KxScalarGrid g1(2, 2, 2, 0, 0, 0, 1.0f, "", nullptr);
  // A minimum 0.001 away from g1's is beyond the 0.0001 allowed.
  KxScalarGrid far(2, 2, 2, 0, 0, 0.001f, 1.0f, "", nullptr);
  KxScalarGrid other(2, 2, 3, 0, 0, 0, 1.0f, "", nullptr);
  // 1e-7 Angstrom is below 1e-6 Bohr.
  KxScalarGrid tiny(2, 2, 2, 0, 0, 0, 1e-7f, "", nullptr);
  KxScalarGrid nan_mid(2, 2, 2, NAN, 0, 0, 1.0f, "", nullptr);
  KxScalarGrid nan_value(2, 2, 2, 0, 0, 0, 1.0f, "", nullptr);
  nan_value.GetValues()[3] = NAN;
  KxGraphMol bad_atom;
  bad_atom->SetCoords(bad_atom->NewAtom(0), xyz);
  KxGraphMol bad_coord;
  const float inf_xyz[3] = {0, INFINITY, 0};
  bad_coord->SetCoords(bad_coord->NewAtom(6), inf_xyz);
  auto error = [](const KxChem::KxMolBase& m, std::vector<KxScalarGrid*> grids) -> std::string {
    try {
      check_cube_grids(grids);
      check_cube_content(m, grids);
    } catch (const FormatError& e) {
      return e.what();
    }
    return "";
  };
  EXPECT_EQ(error(*mol, {}), "kxio: CUBE requires at least one grid");
  EXPECT_EQ(error(*mol, {&g1, nullptr}), "kxio: CUBE: null grid");
  EXPECT_EQ(error(*mol, {&g1, &far}), "kxio: CUBE: all grids must share geometry (dimensions, origin, and spacing)");
  EXPECT_EQ(error(*mol, {&g1, &other}), "kxio: CUBE: all grids must share geometry (dimensions, origin, and spacing)");
  EXPECT_EQ(error(*empty, {&g1}), "");
  // Two grids without atoms are refused, even though both entries are the same grid.
  EXPECT_EQ(error(*empty, {&g1, &g1}), "kxio: CUBE: cannot write a multi-grid (MO) cube for a molecule with no atoms");
  EXPECT_EQ(error(*mol, {&tiny}), "kxio: CUBE: grid spacing must be finite and positive");
  EXPECT_EQ(error(*mol, {&nan_mid}), "kxio: CUBE: non-finite grid midpoint");
  EXPECT_EQ(error(*bad_atom, {&g1}), "kxio: CUBE: atomic number out of range [1, 118]");
  EXPECT_EQ(error(*bad_coord, {&g1}), "kxio: CUBE: non-finite atom coordinate");
  EXPECT_EQ(error(*mol, {&g1, &nan_value}), "kxio: CUBE: non-finite volumetric value");
  // 1025 grids is one above the orbital limit.
  std::vector<KxScalarGrid*> many(1025, &g1);
  EXPECT_EQ(error(*mol, many), "kxio: CUBE: grid count exceeds MO orbital limit (1024)");

  const struct {
    unsigned atoms;
    int grids, x, y, z;
    std::string message;
  } limits[] = {
      {0, 0, 1, 1, 1, "kxio: CUBE requires at least one grid"},
      {100000001, 1, 1, 1, 1, "kxio: CUBE: atom count exceeds limit (100000000)"},
      {1, 1, 0, 1, 1, "kxio: CUBE: grid dimensions must be positive"},
      {1, 1, 1, -5, 1, "kxio: CUBE: grid dimensions must be positive"},
      {1, 1, 8193, 1, 1, "kxio: CUBE: voxel count per dimension must be <= 8192"},
      {1, 1, 8192, 8192, 2, ""},
      {1, 2, 8192, 8192, 1, ""},
      {1, 3, 8192, 8192, 1, "kxio: CUBE: total grid element count exceeds limit (134217728 floats)"},
  };
  for (const auto& l : limits) {
    std::string message;
    try {
      check_cube_write(l.atoms, l.grids, l.x, l.y, l.z);
    } catch (const FormatError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, l.message) << l.atoms << " " << l.grids << " " << l.x;
  }
}

TEST(CubeHandlerTest, SourceReadsOnceAndSinkWritesOnce) {
  kxtest::TempDir dir;
  CubeHandler handler;
  EXPECT_EQ(handler.info().name, "CUBE");
  EXPECT_EQ(handler.info().extensions, (std::vector<std::string>{".cube", ".cub"}));
  EXPECT_EQ(handler.info().description, "Gaussian CUBE volumetric format (molecule + scalar grids)");
  EXPECT_TRUE(handler.info().supports_write);

  const std::string path = dir.Path("small.cube");
  kxtest::WriteFileBytes(path, SmallCube());
  auto source = handler.open_reader(path, std::any());
  KxGraphMol mol;
  KxScalarGrid a, b;
  // The null target is skipped, and count still reports the one grid read.
  std::vector<KxScalarGrid*> targets = {&a, nullptr};
  uint32_t count = 99;
  ASSERT_TRUE(source->next_grids(*mol, targets, &count));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(a.GetZDim(), 4u);
  // Grid index 1 is lattice point (1, 0, 0), whose value is 100.
  EXPECT_EQ(a.GetValues()[1], 100.0f);
  std::vector<KxScalarGrid> grids(1);
  // The source was used up by next_grids. This call clears both the grids and the molecule and
  // answers false.
  EXPECT_FALSE(source->next_with_grids(*mol, grids));
  EXPECT_TRUE(grids.empty());
  EXPECT_EQ(mol->NumAtoms(), 0u);

  // next copies into the caller's molecule; at the end it stays as it is.
  auto second = handler.open_reader(path, std::any());
  KxGraphMol copy;
  ASSERT_TRUE(second->next(*copy));
  EXPECT_EQ(copy->NumAtoms(), 2u);
  // At the end of the data, next leaves the copied molecule as it was.
  EXPECT_FALSE(second->next(*copy));
  EXPECT_EQ(copy->NumAtoms(), 2u);
  EXPECT_EQ(second->try_next(*copy).status, 1);

  // A failed read also ends the source.
  kxtest::WriteFileBytes(dir.Path("bad.cube"), "a\n");
  auto bad = handler.open_reader(dir.Path("bad.cube"), std::any());
  // The truncated file throws, and the next call answers false because the failed read ended the
  // source.
  EXPECT_THROW(bad->next_graph_mol(mol), FormatError);
  EXPECT_FALSE(bad->next_graph_mol(mol));
  auto missing = handler.open_reader(dir.Path("missing.cube"), std::any());
  try {
    missing->next(*mol);
    ADD_FAILURE();
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "kxio: unable to open '" + dir.Path("missing.cube") + "' for reading");
  }

  // The sink: no grid, no directory, then a file, then never again.
  auto nodir = handler.open_writer(dir.Path("no/such/dir.cube"), std::any());
  std::vector<KxScalarGrid*> one = {&a};
  // The checks pass, so opening the file is what fails, and it fails as a FileError.
  EXPECT_THROW(nodir->append_grids(*copy, one), FileError);
  auto sink = handler.open_writer(dir.Path("out.cube"), std::any());
  try {
    sink->append(*copy);
    ADD_FAILURE();
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "kxio: CUBE requires at least one grid; use append(mol, grid) / writer.append(mol, *grids)");
  }
  // The molecule copied earlier and grid a from the first file are written.
  EXPECT_TRUE(sink->append_grids(*copy, one));
  try {
    sink->append_grids(*copy, one);
    ADD_FAILURE();
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "kxio: CUBE holds a single record; cannot append again");
  }
  sink->close();
  Parsed back = Parse(kxtest::ReadFileBytes(dir.Path("out.cube")));
  ASSERT_EQ(back.error, "");
  EXPECT_EQ(back.mol->NumAtoms(), 2u);
  EXPECT_EQ(std::vector<float>(back.grids[0].GetValues(), back.grids[0].GetValues() + 24),
            std::vector<float>(a.GetValues(), a.GetValues() + 24));
}

TEST(CubeHandlerTest, RegistryOrderAndEndings) {
  FormatRegistry& registry = FormatRegistry::instance();
  const std::vector<FormatInfo> formats = registry.formats();
  // Exactly three formats are registered, in this order.
  ASSERT_EQ(formats.size(), 3u);
  EXPECT_EQ(formats[0].name, "KxChem");
  EXPECT_EQ(formats[1].name, "CUBE");
  EXPECT_EQ(formats[2].name, "FCHK");
  EXPECT_NE(dynamic_cast<CubeHandler*>(registry.find("a.cube")), nullptr);
  EXPECT_NE(dynamic_cast<CubeHandler*>(registry.find("b.cub")), nullptr);
  // Endings are matched by case, so ".CUBE" finds no handler.
  EXPECT_EQ(registry.find("c.CUBE"), nullptr);
}

// The lattice refusal text, used by the file cases below.
const char* const kLatticeMessage =
    "kxio: CUBE: only axis-aligned, positively-oriented, cubic-voxel grids are supported (v1); "
    "rotated/skewed/reflected/anisotropic axes rejected";

// Files written by other programs: each reads (or fails with the message
// its content calls for); what reads is written, read back to the same
// molecule and grids, and written again byte for byte.
TEST(CubeRealFilesTest, ReadWriteReadAgain) {
  const struct {
    const char* file;
    unsigned atoms, grids, n[3];
    const char* error;
  } files[] = {
      {"cube/h5cube_valtest.cube", 2, 1, {1, 1, 5}, ""},
      {"cube/iodata_cubegen_ch4_6points.cube", 5, 1, {6, 6, 6}, ""},
      {"cube/iodata_cubegen_h2o_5points.cube", 3, 1, {5, 5, 5}, ""},
      {"cube/iodata_cubegen_nh3_7points.cube", 4, 1, {7, 7, 7}, ""},
      {"cube/rdkit_test3.cube", 2, 1, {5, 5, 5}, ""},
      // Its first axis has a y component: a skewed lattice.
      {"cube/iodata_aelta.cube", 0, 0, {0, 0, 0}, kLatticeMessage},
      // Voxels of three different edge lengths (in Bohr, in Angstrom by a
      // negative count, and an orbital file): not cubic.
      {"cube/h5cube_grid20_head30.cube", 0, 0, {0, 0, 0}, kLatticeMessage},
      {"cube/h5cube_grid20ang_head30.cube", 0, 0, {0, 0, 0}, kLatticeMessage},
      {"cube/h5cube_grid20mo6-8_head30.cube", 0, 0, {0, 0, 0}, kLatticeMessage},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    Parsed p = Parse(gaussiantest::FixtureText(f.file));
    ASSERT_EQ(p.error, f.error);
    // Files that must fail stop here; the round trip is skipped for them.
    if (*f.error) continue;
    EXPECT_EQ(p.mol->NumAtoms(), f.atoms);
    ASSERT_EQ(p.grids.size(), f.grids);
    EXPECT_EQ(p.grids[0].GetXDim(), f.n[0]);
    EXPECT_EQ(p.grids[0].GetYDim(), f.n[1]);
    EXPECT_EQ(p.grids[0].GetZDim(), f.n[2]);
    const std::string written = WriteText(*p.mol, p.grids);
    Parsed back = Parse(written);
    ASSERT_EQ(back.error, "");
    EXPECT_EQ(Coords(*back.mol), Coords(*p.mol));
    ASSERT_EQ(back.grids.size(), p.grids.size());
    for (size_t g = 0; g < p.grids.size(); ++g) {
      // Spacing must survive the round trip exactly. Midpoints are compared within 1e-5, since the
      // first read derived them from another program's origin.
      EXPECT_EQ(back.grids[g].GetSpacing(), p.grids[g].GetSpacing());
      EXPECT_NEAR(back.grids[g].GetXMid(), p.grids[g].GetXMid(), 1e-5);
      EXPECT_NEAR(back.grids[g].GetYMid(), p.grids[g].GetYMid(), 1e-5);
      EXPECT_NEAR(back.grids[g].GetZMid(), p.grids[g].GetZMid(), 1e-5);
      const uint32_t n = p.grids[g].GetSize();
      EXPECT_EQ(std::vector<float>(back.grids[g].GetValues(), back.grids[g].GetValues() + n),
                std::vector<float>(p.grids[g].GetValues(), p.grids[g].GetValues() + n));
    }
    // The second write must match the first byte for byte.
    EXPECT_EQ(WriteText(*back.mol, back.grids), written);
  }
}

}  // namespace
}  // namespace kxio::builtin
