/*
 * Checks CCP4 map reading and writing from end to end. It covers regular grids laid on their odd
 * lattice and read back, header statistics and sigma scaling, byte order, axis order, periodic
 * planes, byte mode, bad headers, sample files and a gemmi reader. Hand-made maps are built from
 * Ccp4Header plus FloatBytes and edited word by word with PutAt. Word numbers count from 1, so
 * word 1 is NC and word 257 is the first value after the 1024-byte header. Files are checked
 * through WordAt and FloatAt with those numbers, and grids through ExpectSameZarb.
 */
#include "grid/formats/ccp4_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "grid/formats/grid_formats_test_util.h"
#include "system/file_stream.h"
#include "system/gzip_stream.h"
#include "test_support.h"

using namespace KxSystem;
using kxgridtest::FloatAt;
using kxgridtest::WordAt;

namespace {

// A hand-made map header (MODE 2 unless changed) without values.
std::string Ccp4Header(int nc, int nr, int ns, int mapc = 1, int mapr = 2, int maps = 3) {
  // The zero fill leaves NSYMBT at 0, with no skew, no labels and no stamp. NX, NY and NZ (words 8
  // to 10) are 100 intervals over a 100 A edge, so every axis steps 1 A.
  std::string h(1024, '\0');
  const int w[] = {nc, nr, ns, 2, 0, 0, 0, 100, 100, 100};
  for (int i = 0; i < 10; ++i) kxgridtest::PutAt(h, i + 1, w[i]);
  const float cell[6] = {100, 100, 100, 90, 90, 90};
  for (int i = 0; i < 6; ++i) kxgridtest::PutAt(h, 11 + i, cell[i]);
  kxgridtest::PutAt(h, 17, mapc);
  kxgridtest::PutAt(h, 18, mapr);
  kxgridtest::PutAt(h, 19, maps);
  // Word 23 is ISPG, space group 1.
  kxgridtest::PutAt(h, 23, 1);
  return h;
}

// Consecutive floats start, start + 1, and so on, written in the header's byte order, so each
// value's number also tells its position in the file.
std::string FloatBytes(int n, float start = 0.0f) {
  std::string b;
  for (int i = 0; i < n; ++i) kxgridtest::Append(b, start + static_cast<float>(i));
  return b;
}

// EXPECT rather than ASSERT lets a failed read still return a grid, and the caller's own checks
// then report it. Both the plain and the .gz sample are read through this gzip stream.
KxSkewGrid ReadFileSkew(const std::string& path) {
  KxSkewGrid grid;
  KxPlatform::kxifstream file(path.c_str());
  KxPlatform::kxigzstream in(&file, false);
  EXPECT_TRUE(KxReadSkewGridFile(in, grid, KxGridFileType::CCP4)) << path;
  return grid;
}

// Dimensions, spacing, cell, space group and every value must match exactly, and only the
// mid-point gets a 1e-4 tolerance. The dimension checks are ASSERTs, so the value loop never
// indexes past the shorter grid.
void ExpectSameZarb(const KxZarbGrid& a, const KxZarbGrid& b) {
  ASSERT_EQ(a.GetXDim(), b.GetXDim());
  ASSERT_EQ(a.GetYDim(), b.GetYDim());
  ASSERT_EQ(a.GetZDim(), b.GetZDim());
  EXPECT_EQ(a.GetSpacing(), b.GetSpacing());
  EXPECT_NEAR(a.GetXMid(), b.GetXMid(), 1e-4f);
  EXPECT_NEAR(a.GetYMid(), b.GetYMid(), 1e-4f);
  EXPECT_NEAR(a.GetZMid(), b.GetZMid(), 1e-4f);
  float ca[6], cb[6];
  a.GetUnitCell(ca[0], ca[1], ca[2], ca[3], ca[4], ca[5]);
  b.GetUnitCell(cb[0], cb[1], cb[2], cb[3], cb[4], cb[5]);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ca[i], cb[i]) << i;
  EXPECT_EQ(a.GetSpaceGroup(), b.GetSpaceGroup());
  for (uint32_t i = 0; i < a.GetSize(); ++i)
    ASSERT_EQ(a.GetFloatGrids().GetValues()[i], b.GetFloatGrids().GetValues()[i]) << i;
}

}  // namespace

TEST(Ccp4Map, RegularGridIsLaidOnAnOddLatticeAndReadsBack) {
  const KxScalarGrid grid = kxgridtest::RampGrid(10, 10, 10, 1.26f, 0.0f, 0.0f, 0.5f);
  bool ok = false;
  const std::string map = kxgridtest::WriteScalar(grid, KxGridFileType::CCP4, &ok);
  ASSERT_TRUE(ok);
  // Each 10-point axis becomes 11 (10 | 1), so 11^3 = 1331 four-byte values follow the header.
  ASSERT_EQ(map.size(), 1024u + 4u * 1331u);
  EXPECT_EQ(WordAt(map, 1), 11);
  EXPECT_EQ(WordAt(map, 2), 11);
  EXPECT_EQ(WordAt(map, 3), 11);
  EXPECT_EQ(WordAt(map, 5), -2);  // NCSTART: the snapped mid 1.5 less 5 steps of 0.5
  EXPECT_EQ(WordAt(map, 6), -5);
  // The intervals are twice the dimensions, 22, so the cell edges below are 22 x 0.5 = 11 with
  // right angles.
  for (int w = 8; w <= 10; ++w) EXPECT_EQ(WordAt(map, w), 22);
  for (int w = 11; w <= 13; ++w) EXPECT_EQ(FloatAt(map, w), 11.0f);
  for (int w = 14; w <= 16; ++w) EXPECT_EQ(FloatAt(map, w), 90.0f);
  EXPECT_EQ(WordAt(map, 23), 1);  // P 1: no symmetry for readers to apply
  // Byte 208 starts word 53, the stamp.
  EXPECT_EQ(map.substr(208, 4), "MAP ");

  // Read as a skew grid, the right-angled cell, whose steps equal the 0.5 spacing, gives 1 on the
  // cell matrix diagonal, and the grid counts as regular.
  KxSkewGrid skew;
  KxPlatform::kxisstream in;
  in.open(map);
  ASSERT_TRUE(KxReadSkewGridFile(in, skew, KxGridFileType::CCP4));
  const KxZarbGrid& z = skew.GetZarbGrid();
  EXPECT_EQ(z.GetXDim(), 11u);
  EXPECT_EQ(z.GetSpacing(), 0.5f);
  EXPECT_EQ(z.GetXMid(), 1.5f);
  EXPECT_EQ(z.GetYMid(), 0.0f);
  EXPECT_EQ(z.GetTitle(), "ccp4 map");
  EXPECT_EQ(z.GetSpaceGroup(), 1u);
  float m[9];
  ASSERT_TRUE(z.GetCellMatrix(m));
  EXPECT_EQ(m[0], 1.0f);
  EXPECT_EQ(m[4], 1.0f);
  EXPECT_EQ(m[8], 1.0f);
  EXPECT_TRUE(skew.IsRegular());

  // Read as a regular grid, the values come as they are, statistics included.
  KxScalarGrid back;
  ASSERT_TRUE(kxgridtest::ReadScalar(map, back, KxGridFileType::CCP4));
  EXPECT_EQ(back.GetXDim(), 11u);
  EXPECT_EQ(back.GetXMid(), 1.5f);
  for (const char* item : {"AMIN", "AMAX", "AMEAN", "ARMS"}) EXPECT_TRUE(back.HasData(item)) << item;
  EXPECT_EQ(back.GetValues()[0], z.GetFloatGrids().GetValues()[0]);
}

TEST(Ccp4Map, HeaderStatisticsAreTheRealMeanAndDeviation) {
  KxScalarGrid grid = kxgridtest::RampGrid(2, 3, 4, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f);  // lattice 3 x 3 x 5
  // Items for three of the four statistics do not count: all are computed.
  grid.SetData<float>("AMIN", -100.0f);
  grid.SetData<float>("AMAX", 100.0f);
  grid.SetData<float>("AMEAN", 0.0f);
  const std::string map = kxgridtest::WriteScalar(grid, KxGridFileType::CCP4);
  // The lattice has 3 x 3 x 5 = 45 values in words 257 to 301. The loops recompute minimum,
  // maximum, mean and the deviation divided by 45 (not 44) from the file's own values.
  ASSERT_EQ(map.size(), 1024u + 4u * 45u);
  double sum = 0, sq = 0;
  float lo = 1e30f, hi = -1e30f;
  for (int i = 0; i < 45; ++i) {
    const float x = FloatAt(map, 257 + i);
    sum += x;
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  const double mean = sum / 45;
  for (int i = 0; i < 45; ++i) sq += (FloatAt(map, 257 + i) - mean) * (FloatAt(map, 257 + i) - mean);
  // Words 20, 21, 22 and 55 are AMIN, AMAX, AMEAN and ARMS; the -100, 100 and 0 items set above
  // leave no trace here.
  EXPECT_EQ(FloatAt(map, 20), lo);
  EXPECT_EQ(FloatAt(map, 21), hi);
  EXPECT_FLOAT_EQ(FloatAt(map, 22), static_cast<float>(mean));
  EXPECT_FLOAT_EQ(FloatAt(map, 55), static_cast<float>(std::sqrt(sq / 45)));
  // A positive deviation shows the ramp is not constant, so the comparisons above test something.
  EXPECT_GT(FloatAt(map, 55), 0.0f);

  // With all four items, minimum and maximum come from them.
  grid.SetData<float>("ARMS", 9.0f);
  // Now AMIN and AMAX come from the items, but ARMS still equals the computed value rather than
  // the item's 9.
  const std::string with_items = kxgridtest::WriteScalar(grid, KxGridFileType::CCP4);
  EXPECT_EQ(FloatAt(with_items, 20), -100.0f);
  EXPECT_EQ(FloatAt(with_items, 21), 100.0f);
  EXPECT_FLOAT_EQ(FloatAt(with_items, 55), FloatAt(map, 55));
}

TEST(Ccp4Map, SigmaUnnormalisesOrRefusesToWrite) {
  KxScalarGrid grid = kxgridtest::RampGrid(3, 3, 3, 0, 0, 0, 1.0f, 1.0f);
  // This copy is written before any item is set, as the unscaled reference.
  const std::string plain = kxgridtest::WriteScalar(grid, KxGridFileType::CCP4);
  grid.SetData<bool>("kx_no_norm", true);
  grid.SetData<float>("SIGMA", 2.0f);
  const std::string doubled = kxgridtest::WriteScalar(grid, KxGridFileType::CCP4);
  ASSERT_EQ(doubled.size(), plain.size());
  // With kx_no_norm and SIGMA 2, each written value is twice its reference value.
  for (int i = 0; i < 27; ++i) EXPECT_EQ(FloatAt(doubled, 257 + i), 2.0f * FloatAt(plain, 257 + i)) << i;

  // A zero sigma writes nothing and reports failure, with exactly one warning.
  grid.SetData<float>("SIGMA", 0.0f);
  kxtest::StderrCapture err;
  bool ok = true;
  EXPECT_TRUE(kxgridtest::WriteScalar(grid, KxGridFileType::CCP4, &ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_EQ(err.CountStartingWith(
                "Warning: KxWriteCCP4: cached SIGMA value is 0.0, grid values will be zero, failing..."),
            1);
}

TEST(Ccp4Map, BigEndianMapReadsLikeItsLittleEndianTwin) {
  // Reversing every group of four bytes makes each header word and each value big-endian. This
  // works because the hand-made header holds only four-byte words and zero bytes.
  const std::string little = Ccp4Header(2, 3, 4) + FloatBytes(24, 0.5f);
  std::string big = little;
  for (size_t i = 0; i < big.size(); i += 4) std::swap(big[i], big[i + 3]), std::swap(big[i + 1], big[i + 2]);
  KxZarbGrid a, b;
  ASSERT_TRUE(kxgridtest::ReadZarb(little, a, KxGridFileType::CCP4));
  ASSERT_TRUE(kxgridtest::ReadZarb(big, b, KxGridFileType::CCP4));
  ExpectSameZarb(a, b);
  // The last of the 24 values is 0.5 + 23.
  EXPECT_EQ(b.GetFloatGrids().GetValues()[23], 23.5f);
}

TEST(Ccp4Map, AxisOrderPutsColumnsOnTheirCellAxis) {
  // Columns along Y (2 points), rows along Z (3), sections along X (4).
  const std::string map = Ccp4Header(2, 3, 4, 2, 3, 1) + FloatBytes(24);
  KxZarbGrid g;
  ASSERT_TRUE(kxgridtest::ReadZarb(map, g, KxGridFileType::CCP4));
  ASSERT_EQ(g.GetXDim(), 4u);
  ASSERT_EQ(g.GetYDim(), 2u);
  ASSERT_EQ(g.GetZDim(), 3u);
  const float* v = g.GetFloatGrids().GetValues();
  // File index (s * 3 + r) * 2 + c goes to memory with X (sections) fastest, then Y (columns),
  // then Z (rows). For example c 1, r 0, s 2 is file value 13 and lands at (0 * 2 + 1) * 4 + 2 =
  // 6.
  for (int s = 0; s < 4; ++s)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 2; ++c) EXPECT_EQ(v[(r * 2 + c) * 4 + s], static_cast<float>((s * 3 + r) * 2 + c));
}

TEST(Ccp4Map, PeriodicAxisGainsACopyOfItsFirstPlane) {
  std::string map = Ccp4Header(3, 2, 2) + FloatBytes(12);
  kxgridtest::PutAt(map, 8, 3);  // NX = NC: one whole period along X
  // An a edge of 3 keeps the X step at 3 / 3 = 1, matching the 100 / 100 of the other axes.
  kxgridtest::PutAt(map, 11, 3.0f);
  KxZarbGrid g;
  ASSERT_TRUE(kxgridtest::ReadZarb(map, g, KxGridFileType::CCP4));
  // X grows from 3 to 4 points, while Y, with 2 rows against NY 100, stays at 2.
  ASSERT_EQ(g.GetXDim(), 4u);
  ASSERT_EQ(g.GetYDim(), 2u);
  const float* v = g.GetFloatGrids().GetValues();
  // Each of the 2 x 2 rows of 4 ends with a copy of its first point. All three periodic bits are
  // set even though only X was extended.
  for (int row = 0; row < 4; ++row) EXPECT_EQ(v[row * 4 + 3], v[row * 4]) << row;
  EXPECT_EQ(g.GetPeriodicFlags(), 7u);
}

TEST(Ccp4Map, ModeZeroBytesSpanMinimumToMaximum) {
  std::string map = Ccp4Header(2, 1, 1);
  kxgridtest::PutAt(map, 4, 0);
  // AMIN 1 and AMAX 3 give a range of 2 for the byte values.
  kxgridtest::PutAt(map, 20, 1.0f);
  kxgridtest::PutAt(map, 21, 3.0f);
  map += std::string("\x80\x7f", 2);
  KxZarbGrid g;
  ASSERT_TRUE(kxgridtest::ReadZarb(map, g, KxGridFileType::CCP4));
  EXPECT_EQ(g.GetFloatGrids().GetValues()[0], 1.0f);
  // Byte 0x80 lands on AMIN, and byte 0x7f lies 255 steps of 0.00392 times the range 2 above it.
  EXPECT_FLOAT_EQ(g.GetFloatGrids().GetValues()[1], 1.0f + 255.0f * 0.00392f * 2.0f);
}

TEST(Ccp4Map, BadHeadersAndShortInputFail) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  std::string bad_mode = Ccp4Header(2, 2, 2) + FloatBytes(8);
  kxgridtest::PutAt(bad_mode, 4, 1);
  std::string zero = Ccp4Header(2, 2, 2);
  kxgridtest::PutAt(zero, 2, 0);
  // This case has 100000 x 100000 x 1 points; its warning shows the first two sizes.
  std::string huge = Ccp4Header(100000, 100000, 1);
  std::string no_intervals = Ccp4Header(2, 2, 2) + FloatBytes(8);
  // Word 9 is NY, so this map has no Y intervals.
  kxgridtest::PutAt(no_intervals, 9, 0);
  std::string symmetry = Ccp4Header(2, 2, 2) + FloatBytes(8);
  kxgridtest::PutAt(symmetry, 24, 800);  // ten records promised, none there
  const Case cases[] = {
      {"MODE 1", bad_mode, nullptr},
      {"MAPC = MAPR", Ccp4Header(2, 2, 2, 1, 1, 3) + FloatBytes(8), nullptr},
      {"axis 4", Ccp4Header(2, 2, 2, 1, 2, 4) + FloatBytes(8), nullptr},
      {"NR 0", zero, "Warning: Invalid CCP4 grid dimensions: 2 0 2"},
      {"size", huge, "Warning: Grid dimensions too large for memory size: 100000 x 100000"},
      {"values cut", Ccp4Header(2, 2, 2) + FloatBytes(7), nullptr},
      {"header cut", Ccp4Header(2, 2, 2).substr(0, 1000), nullptr},
      {"NY 0", no_intervals, nullptr},
      {"symmetry", symmetry, nullptr},
  };
  // A fresh capture for each case keeps the counts separate. Every failure gives exactly one
  // general reading warning, plus the specific warning where one is listed.
  for (const Case& c : cases) {
    KxZarbGrid g;
    kxtest::StderrCapture err;
    EXPECT_FALSE(kxgridtest::ReadZarb(c.bytes, g, KxGridFileType::CCP4)) << c.what;
    if (c.message) {
      EXPECT_EQ(err.CountStartingWith(c.message), 1) << c.what << err.Text();
    }
    EXPECT_EQ(err.CountStartingWith("Warning: Problem reading CCP4 grid file"), 1) << c.what;
  }
}

TEST(Ccp4Map, RealMapsReadAndRoundTrip) {
  struct Case {
    const char* file;
    unsigned x, y, z, group;
    float first;
  };
  // Dimensions in cell order (the files permute their axes).
  const Case cases[] = {
      {"ccp4/gemmi_5i55_tiny.ccp4", 6, 8, 10, 4, 0.0f},
      {"ccp4/gemmi_iota_yzx.ccp4.gz", 4, 1, 2, 1, 0.0f},
  };
  for (const Case& c : cases) {
    // Each sample is read, written through the skew-grid writer and read again. ExpectSameZarb
    // then requires the same cell and space group, 4 for the first sample, so these grids keep
    // their own cell instead of being regularised onto space group 1.
    const KxSkewGrid grid = ReadFileSkew(kxtest::DataPath(c.file));
    const KxZarbGrid& z = grid.GetZarbGrid();
    EXPECT_EQ(z.GetXDim(), c.x) << c.file;
    EXPECT_EQ(z.GetYDim(), c.y) << c.file;
    EXPECT_EQ(z.GetZDim(), c.z) << c.file;
    EXPECT_EQ(z.GetSpaceGroup(), c.group) << c.file;
    KxPlatform::kxosstream out;
    ASSERT_TRUE(KxWriteSkewGridFile(out, grid, KxGridFileType::CCP4)) << c.file;
    KxZarbGrid again;
    ASSERT_TRUE(kxgridtest::ReadZarb(out.str(), again, KxGridFileType::CCP4)) << c.file;
    ExpectSameZarb(z, again);
  }
}

TEST(Ccp4Map, IotaMapValuesLandOnTheirCellAxes) {
  // Columns along Y, rows along Z, sections along X; the file holds
  // 60 61 102 103 144 145 186 187 in its own order.
  const KxSkewGrid grid = ReadFileSkew(kxtest::DataPath("ccp4/gemmi_iota_yzx.ccp4.gz"));
  const float* v = grid.GetZarbGrid().GetFloatGrids().GetValues();
  ASSERT_NE(v, nullptr);
  // NC is 1, because Y has one point, with NR 2 and NS 4. So the file's fourth value, 103, is
  // section 1, row 1, and lands at x 1, z 1, index 5 = 60 + 42 + 1.
  for (int x = 0; x < 4; ++x)
    for (int z = 0; z < 2; ++z) EXPECT_EQ(v[z * 4 + x], static_cast<float>(60 + 42 * x + z)) << x << "," << z;
}

TEST(Ccp4Map, GemmiReadsOurMapWithTheSameGridCellAndValues) {
  kxtest::TempDir dir;
  const std::string path = dir.Path("ramp.ccp4");
  // Five, six and seven points become a 5 x 7 x 7 lattice (dim | 1), the sizes gemmi must report
  // below.
  const KxScalarGrid grid = kxgridtest::RampGrid(5, 6, 7, 0.0f, 0.0f, 0.0f, 0.5f, -2.0f, 0.25f);
  {
    KxPlatform::kxofstream out(path.c_str());
    ASSERT_TRUE(KxWriteScalarGridFile(out, grid, KxGridFileType::CCP4));
  }
  KxZarbGrid ours;
  KxPlatform::kxifstream in(path.c_str());
  ASSERT_TRUE(KxReadCCP4Map(in, ours));

  // The script prints sizes and cell, then every value through repr so it parses back to the same
  // double. It then prints the space group and the number of points still known after setup fills
  // the rest of the cell with NaN.
  const std::string script =
      "import gemmi,sys\n"
      "m=gemmi.read_ccp4_map(sys.argv[1]);g=m.grid;c=g.unit_cell\n"
      "print(g.nu,g.nv,g.nw,c.a,c.b,c.c,c.alpha,c.beta,c.gamma)\n"
      "print(' '.join(repr(g.get_value(i,j,k)) for k in range(g.nw) for j in range(g.nv) for i in range(g.nu)))\n"
      // Expanding to the whole cell must add no symmetry copies of the values.
      "import math;print(g.spacegroup.number if g.spacegroup else 0)\n"
      "m.setup(float('nan'));print(sum(1 for p in m.grid if not math.isnan(p.value)))\n";
  kxtest::WriteFileBytes(dir.Path("read.py"), script);
  // Stderr joins stdout, so a missing module shows up in the failure message.
  const std::string cmd = "/usr/bin/python3 " + dir.Path("read.py") + " " + path + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string output;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
  ASSERT_EQ(pclose(p), 0) << "gemmi (python3-gemmi) must be installed: " << output;

  std::istringstream lines(output);
  int nu, nv, nw;
  double cell[6];
  lines >> nu >> nv >> nw;
  for (double& x : cell) lines >> x;
  EXPECT_EQ(nu, 5);
  EXPECT_EQ(nv, 7);
  EXPECT_EQ(nw, 7);
  float ours_cell[6];
  ours.GetUnitCell(ours_cell[0], ours_cell[1], ours_cell[2], ours_cell[3], ours_cell[4], ours_cell[5]);
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(cell[i], ours_cell[i]) << i;
  // Unset-up gemmi grids are in file order, which is ours (X fastest).
  ASSERT_EQ(static_cast<uint32_t>(nu * nv * nw), ours.GetSize());
  const float* v = ours.GetFloatGrids().GetValues();
  for (uint32_t i = 0; i < ours.GetSize(); ++i) {
    double x = 0;
    ASSERT_TRUE(static_cast<bool>(lines >> x)) << i;
    // Exact equality holds because each float widened to double equals the double that Python
    // printed.
    EXPECT_EQ(x, static_cast<double>(v[i])) << i;
  }
  int group = -1, known = -1;
  lines >> group >> known;
  EXPECT_EQ(group, 1);
  // The known points equal the written ones, 5 x 7 x 7 = 245.
  EXPECT_EQ(known, nu * nv * nw);
}

TEST(Ccp4Map, CellThatWouldRegulariseOntoMillionsOfPointsIsRefused) {
  // Steps of 1000 A along a and b but 1 A along c: eight points span a box
  // of millions at the 1 A spacing.
  std::string map = Ccp4Header(2, 2, 2) + FloatBytes(8);
  // Edges of 100000 over 100 intervals give steps of 1000 along a and b, while c keeps 100 / 100 =
  // 1.
  kxgridtest::PutAt(map, 11, 100000.0f);
  kxgridtest::PutAt(map, 12, 100000.0f);
  KxSkewGrid skew;
  KxPlatform::kxisstream in;
  in.open(map);
  // The skew read itself succeeds; only regularising into a scalar grid fails.
  ASSERT_TRUE(KxReadSkewGridFile(in, skew, KxGridFileType::CCP4));
  kxtest::StderrCapture err;
  KxScalarGrid scalar;
  EXPECT_FALSE(kxgridtest::ReadScalar(map, scalar, KxGridFileType::CCP4));
  // The memory warning is the only stderr line; no general reading warning follows it.
  EXPECT_EQ(err.Lines(), std::vector<std::string>{"Warning: Unable to allocate enough memory to read KxScalarGrid."});
}
