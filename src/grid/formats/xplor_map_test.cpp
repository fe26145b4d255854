/*
 * Tests for the XPLOR map reader. Text maps are generated with a known value at every point, (x,
 * y, z) giving 100 z + 10 y + x, in any axis order, so a read can be checked point by point. A
 * binary map is built record by record with length markers, then damaged and cut to check
 * refusals. Malformed text maps check each warning, the dispatch's trailing warning, and that the
 * grid is left untouched.
 */
#include "grid/formats/xplor_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "grid/formats/grid_formats_test_util.h"
#include "test_support.h"

using namespace KxSystem;

namespace {

std::string XplorFields(const float* v, int n, int per_line) {
  std::string out;
  char buf[32];
  for (int i = 0; i < n; ++i) {
    // Each value becomes one 12-character field, e.g. 10 gives " 1.00000E+01"; a line ends after
    // per_line values and after the last one.
    std::snprintf(buf, sizeof buf, "%12.5E", static_cast<double>(v[i]));
    out += buf;
    if ((i + 1) % per_line == 0 || i + 1 == n) out += '\n';
  }
  return out;
}

// A text map of na x nb x nc points from index 0, cell 10 A at 90 degrees,
// with value (x, y, z) = 100 z + 10 y + x stored in the given axis order.
std::string XplorText(int na, int nb, int nc, const char* order, int intervals = 10) {
  char line[256];
  // The blank first line is skipped by the reader as digitless before the title count is found.
  std::string t = "\n       2 !NTITLE\n REMARKS first\n REMARKS second\n";
  // Points run 0 to n - 1 on each axis; with intervals equal to n the axis spans a whole cell
  // period.
  std::snprintf(line, sizeof line, "%8d%8d%8d%8d%8d%8d%8d%8d%8d\n", intervals, 0, na - 1, intervals, 0, nb - 1,
                intervals, 0, nc - 1);
  t += line;
  const float cell[6] = {10, 10, 10, 90, 90, 90};
  t += XplorFields(cell, 6, 6);
  t += order;
  t += '\n';
  const int n[3] = {na, nb, nc};
  // p, q and r are the section, row and fastest axes, so each section's values follow the file
  // order while the stored value depends only on (x, y, z).
  const int p = order[0] - 'X', q = order[1] - 'X', r = order[2] - 'X';
  for (int i = 0; i < n[p]; ++i) {
    std::snprintf(line, sizeof line, "%8d\n", i);
    t += line;
    std::string sect;
    std::vector<float> vals;
    for (int j = 0; j < n[q]; ++j)
      for (int k = 0; k < n[r]; ++k) {
        int idx[3];
        idx[p] = i;
        idx[q] = j;
        idx[r] = k;
        vals.push_back(static_cast<float>(100 * idx[2] + 10 * idx[1] + idx[0]));
      }
    t += XplorFields(vals.data(), static_cast<int>(vals.size()), 6);
  }
  // The trailing -9999 line is never consumed; reading stops after the last section.
  return t + "   -9999\n";
}

void ExpectXyzValues(const KxZarbGrid& g, int na, int nb, int nc) {
  const float* v = g.GetFloatGrids().GetValues();
  const unsigned nx = g.GetXDim(), ny = g.GetYDim();
  // Only the first na x nb x nc points are checked, indexed with the grid's own dimensions, which
  // may include extension planes.
  for (int z = 0; z < nc; ++z)
    for (int y = 0; y < nb; ++y)
      for (int x = 0; x < na; ++x)
        ASSERT_EQ(v[(z * ny + y) * nx + x], static_cast<float>(100 * z + 10 * y + x)) << x << y << z;
}

}  // namespace

// Ten points over ten intervals span one period, so each axis gains a copy of plane 0 (11 points),
// and the spacing is 10 A / 10 intervals = 1.
TEST(XplorMap, WholeCellTextMapIsExtendedOnEveryAxis) {
  KxZarbGrid g;
  ASSERT_TRUE(kxgridtest::ReadZarb(XplorText(10, 10, 10, "ZYX"), g, KxGridFileType::XPLOR));
  EXPECT_EQ(g.GetXDim(), 11u);
  EXPECT_EQ(g.GetYDim(), 11u);
  EXPECT_EQ(g.GetZDim(), 11u);
  EXPECT_EQ(g.GetTitle(), "xplor");
  EXPECT_EQ(g.GetSpacing(), 1.0f);
  ExpectXyzValues(g, 10, 10, 10);
  const float* v = g.GetFloatGrids().GetValues();
  // Index 10 is x = 10 and 110 is y = 10, both copies of the origin, as is the last point (10, 10,
  // 10).
  EXPECT_EQ(v[10], v[0]);
  EXPECT_EQ(v[10 * 11], v[0]);
  EXPECT_EQ(v[11 * 11 * 11 - 1], v[0]);
}

TEST(XplorMap, EveryAxisOrderPlacesValuesOnTheirAxes) {
  for (const char* order : {"ZYX", "ZXY", "YXZ", "YZX", "XZY", "XYZ"}) {
    KxZarbGrid g;
    // With 20 intervals no axis spans a whole period, so the dimensions stay 2, 3, 4 for every
    // order.
    ASSERT_TRUE(kxgridtest::ReadZarb(XplorText(2, 3, 4, order, 20), g, KxGridFileType::XPLOR)) << order;
    ASSERT_EQ(g.GetXDim(), 2u) << order;
    ASSERT_EQ(g.GetYDim(), 3u) << order;
    ExpectXyzValues(g, 2, 3, 4);
  }
}

TEST(XplorMap, BinaryMapReadsLikeTheTextOne) {
  std::string b;
  auto rec = [&b](const std::string& content) {
    kxgridtest::Append(b, static_cast<int32_t>(content.size()));
    b += content;
    kxgridtest::Append(b, static_cast<int32_t>(content.size()));
  };
  std::string r1;
  // The title record holds the count 1 and one 80-byte title; its length 84 and the count 1 make
  // the first two words look binary.
  kxgridtest::Append(r1, int32_t{1});
  r1 += std::string(80, ' ');
  rec(r1);
  std::string r2;
  for (int32_t w : {20, 0, 1, 20, 0, 2, 20, 0, 3}) kxgridtest::Append(r2, w);
  rec(r2);
  std::string r3;
  for (double d : {10.0, 10.0, 10.0, 90.0, 90.0, 90.0}) kxgridtest::Append(r3, d);
  rec(r3);
  rec("ZYX");
  for (int z = 0; z < 4; ++z) {
    std::string num;
    kxgridtest::Append(num, int32_t{z});
    rec(num);
    std::string sect;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 2; ++x) kxgridtest::Append(sect, static_cast<double>(100 * z + 10 * y + x));
    rec(sect);
  }
  KxZarbGrid g;
  ASSERT_TRUE(kxgridtest::ReadZarb(b, g, KxGridFileType::XPLOR));
  EXPECT_EQ(g.GetZDim(), 4u);
  ExpectXyzValues(g, 2, 3, 4);

  kxtest::StderrCapture err;
  std::string bad_mode = b;
  bad_mode.replace(bad_mode.find("ZYX"), 3, "ABC");
  EXPECT_FALSE(kxgridtest::ReadZarb(bad_mode, g, KxGridFileType::XPLOR));
  EXPECT_EQ(err.CountStartingWith("Warning: XPLOR: Axes mode ABC is not recognized."), 1);
  // Cut anywhere, the binary map fails cleanly.
  for (size_t n = 8; n < b.size(); n += 7) EXPECT_FALSE(kxgridtest::ReadZarb(b.substr(0, n), g, KxGridFileType::XPLOR)) << n;
}

TEST(XplorMap, MalformedTextMapsFailWithTheirMessages) {
  const std::string good = XplorText(2, 2, 2, "ZYX", 20);
  struct Case {
    const char* what;
    std::string text;
    const char* message;  // null: no message of its own
  };
  std::string blank_cell = good;
  // The line still counts six numbers, but is only 29 characters and has no fixed 12-character
  // fields, so cell parsing fails without a message.
  blank_cell.replace(blank_cell.find(" 1.00000E+01 1.00000E+01"), 72, "10.0 10.0 10.0 90.0 90.0 90.0");
  std::string letters = good;
  letters.replace(letters.find(" 1.00000E+00"), 12, " 1.00000E+0x");
  // The input ends just before the last value, (1, 1, 1) = 111, so the first missing field is
  // empty.
  std::string cut = good.substr(0, good.rfind(" 1.11000E+02"));
  std::string inverted = good;
  // Replaces the X axis's AMIN, AMAX (0, 1) with 5, 3: the extent 4 - 5 is negative.
  inverted.replace(inverted.find("       0       1      20"), 24, "       5       3      20");
  const Case cases[] = {
      {"no digit", "title\nno numbers here\n", "Warning: Failed to retrieve number of title lines"},
      {"cell with single blanks", blank_cell, nullptr},
      {"letters", letters, "Warning: Unable to convert string to number while reading XPLOR file:  1.00000E+0x"},
      {"ends early", cut, "Warning: Unable to convert string to number while reading XPLOR file: "},
      {"AMAX = AMIN - 2", inverted, "Warning: Invalid X dimensions for XPLOR file reading: 4 < 5"},
      {"no order", good.substr(0, good.find("ZYX")), "Warning: Could not find the ordering specification"},
      {"eight grid numbers", "1\nt\n 1 2 3 4 5 6 7 8\n", nullptr},
  };
  for (const Case& c : cases) {
    KxZarbGrid g;
    kxtest::StderrCapture err;
    EXPECT_FALSE(kxgridtest::ReadZarb(c.text, g, KxGridFileType::XPLOR)) << c.what;
    if (c.message) {
      EXPECT_EQ(err.CountStartingWith(c.message), 1) << c.what << "\n" << err.Text();
    }
    EXPECT_EQ(err.CountStartingWith("Warning: Problem reading XPLOR grid file"), 1) << c.what;
    // A default grid reports size 1; seeing it still proves the reader never cleared the grid.
    EXPECT_EQ(g.GetSize(), 1u) << c.what;  // untouched
  }
}

TEST(XplorMap, SixValuesPerLineInTwelveCharacterFields) {
  std::string t = XplorText(2, 3, 1, "ZYX", 20);
  // Points just past the section number line "       0" that follows the order line, in a 2 x 3 x
  // 1 map with a single section.
  const size_t at = t.find("       0\n", t.find("ZYX\n")) + 9;
  const size_t end = t.find("   -9999");
  // One line of six 12-character fields that touch only through their leading blanks supplies all
  // six values.
  t.replace(at, end - at, std::string(" 0.12345E+01 0.12345E+01 0.12345E+01 0.12345E+01 0.12345E+01 0.12345E+01\n"));
  KxZarbGrid g;
  ASSERT_TRUE(kxgridtest::ReadZarb(t, g, KxGridFileType::XPLOR));
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(g.GetFloatGrids().GetValues()[i], 1.2345f);
}

// A one-point map with a cell step of 2e-8 A: its zero extent still spans
// 539 points per axis at that spacing once rounded in float, so reading it as
// a regular grid would take 600 MB. The estimate follows the regularisation's
// own dimensions and refuses it.
TEST(XplorMap, TinySpacingIsRefusedBeforeRegularising) {
  const std::string map = kxtest::ReadFileBytes(
      kxtest::DataPath("../fuzz/xplor_grid/oom_tiny_spacing_zero_extent"));
  KxSkewGrid skew;
  KxPlatform::kxisstream in;
  in.open(map);
  // The skew read succeeds, so the refusal below comes from the conversion to a regular grid.
  ASSERT_TRUE(KxReadSkewGridFile(in, skew, KxGridFileType::XPLOR));
  kxtest::StderrCapture err;
  KxScalarGrid scalar;
  EXPECT_FALSE(kxgridtest::ReadScalar(map, scalar, KxGridFileType::XPLOR));
  EXPECT_EQ(err.Lines(), std::vector<std::string>{"Warning: Unable to allocate enough memory to read KxScalarGrid."});
}
