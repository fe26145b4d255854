/*
 * Exercises the ASCII grid reader and writer. The cases cover the exact text of a one-point grid
 * and a round trip of geometry, values and title. They also cover header lines that fail, header
 * numbers that do not convert, early end of input, value lines that do not convert, and a huge Dim
 * line with no values behind it.
 */
#include "grid/formats/ascii_grid.h"

#include <gtest/gtest.h>

#include <string>

#include "grid/formats/grid_formats_test_util.h"
#include "test_support.h"

using namespace KxSystem;

namespace {

// A 2 x 2 x 2 header, so eight value lines are expected after it.
const std::string kAsciiHeader222 = "Title: t\nMid: 0 0 0\nDim: 2 2 2\nSpacing: 1.0\nValues:\n";

}  // namespace

TEST(AsciiGrid, OnePointGridIsSixExactLines) {
  const float one = 1.0f;
  // The title holds a line break followed by a second line that looks like a header. The writer
  // cuts the title at the break, so the output stays exactly six lines.
  KxSkewGrid skew(KxScalarGrid(1, 1, 1, 1.5f, -2.0f, 0.0f, 0.25f, "one\nTitle: forged", &one));
  const std::string text = kxgridtest::WriteZarb(skew.GetZarbGrid(), KxGridFileType::ASCII);
  EXPECT_EQ(text,
            "Title: one\n"
            "Mid:     1.500000    -2.000000     0.000000\n"
            "Dim:      1      1      1\n"
            "Spacing:     0.250000\n"
            "Values:\n"
            "1.000000e+00\n");
}

TEST(AsciiGrid, ScalarRoundTripKeepsGeometryValuesAndTitle) {
  KxScalarGrid in = kxgridtest::RampGrid(3, 4, 5, 1.25f, -0.5f, 2.0f, 0.375f, -3.0f, 0.123457f);
  in.SetTitle("two  words");
  KxScalarGrid out;
  // The reader splits the Title line at blanks and rejoins the words with one blank. Geometry and
  // values survive the round trip, but a double blank in the title does not.
  ASSERT_TRUE(kxgridtest::ReadScalar(kxgridtest::WriteScalar(in, KxGridFileType::ASCII), out, KxGridFileType::ASCII));
  EXPECT_TRUE(KxSameGridGeometry(in, out));
  EXPECT_EQ(out.GetTitle(), "two words");  // runs of blanks become one
  for (uint32_t i = 0; i < in.GetSize(); ++i) EXPECT_NEAR(out.GetValues()[i], in.GetValues()[i], 1e-6f) << i;
}

TEST(AsciiGrid, HeaderProblemsAndLenientNumbers) {
  struct Case {
    std::string text;
    bool ok;
    std::string message;
  };
  // The first six cases each fail on the line named in their message. The causes are wrong field
  // counts, a lower-case keyword, and a Dim count of 0 that the grid refuses. The last case reads
  // its Mid numbers as 0 and succeeds.
  const Case cases[] = {
      {"Title:\nMid: 1 2\nDim: 1 1 1\nSpacing: 1\nValues:\n1\n", false, "Problem reading Mid: line in Ascii grid"},
      {"title: x\nMid: 1 2 3\nDim: 1 1 1\nSpacing: 1\nValues:\n1\n", false, "Problem reading Title: line in Ascii grid"},
      {"Title:\nMid: 1 2 3\nDim: 1 1\nSpacing: 1\nValues:\n1\n", false, "Problem reading Dim: line in Ascii grid"},
      {"Title:\nMid: 1 2 3\nDim: 1 1 1\nSpacing: 1 2\nValues:\n1\n", false,
       "Problem reading Spacing: line in Ascii grid"},
      {"Title:\nMid: 1 2 3\nDim: 1 1 1\nSpacing: 1\nValues: 1\n", false, "Problem reading Values: line in Ascii grid"},
      // A count the grid refuses stops the read before any value is stored.
      {"Title:\nMid: 1 2 3\nDim: 0 4 4\nSpacing: 1\nValues:\n1\n", false, "Problem reading Dim: line in Ascii grid"},
      {"Title:\nMid: a b c\nDim: 1 1 1\nSpacing: 1\nValues:\n1\n", true, ""},
  };
  for (const Case& c : cases) {
    KxZarbGrid grid;
    kxtest::StderrCapture err;
    KxPlatform::kxisstream in;
    in.open(c.text);
    EXPECT_EQ(KxReadAsciiGrid(in, grid), c.ok) << c.text;
    const std::string text = err.Text();
    if (!c.message.empty()) {
      EXPECT_NE(text.find(c.message), std::string::npos) << c.text << text;
    }
    // Only the successful case has its geometry checked: "a b c" did not convert, so the x mid is
    // 0.
    if (c.ok) {
      EXPECT_EQ(grid.GetXMid(), 0.0f);
    }
  }
}

// Only five of eight values arrive. The first two lines come from KxReadAsciiGrid; the third,
// which that function does not write, is expected from the ReadZarb path. The grid keeps all eight
// points, with the missing ones set to 0.
TEST(AsciiGrid, EarlyEndReportsExpectedAndFoundCounts) {
  KxZarbGrid grid;
  kxtest::StderrCapture err;
  EXPECT_FALSE(kxgridtest::ReadZarb(kAsciiHeader222 + "1\n2\n3\n4\n5\n", grid, KxGridFileType::ASCII));
  const auto lines = err.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("Reached early end-of-file."), std::string::npos);
  EXPECT_NE(lines[1].find("Expected grid size: 8, found: 5"), std::string::npos);
  EXPECT_NE(lines[2].find("Problem reading Ascii grid file"), std::string::npos);
  // What was read is kept.
  EXPECT_EQ(grid.GetSize(), 8u);
  EXPECT_EQ(grid.GetFloatGrids().GetValues()[4], 5.0f);
}

TEST(AsciiGrid, ValueLinesThatDoNotConvertGiveZeroAndAWarning) {
  KxZarbGrid grid;
  kxtest::StderrCapture err;
  // "abc" and "1.5x" do not convert and leave 0, while "1.5" with trailing blanks does convert.
  // The last value line has no line feed and is still read.
  ASSERT_TRUE(kxgridtest::ReadZarb(kAsciiHeader222 + "abc\n1.5   \n1.5x\n4\n5\n6\n7\n8", grid, KxGridFileType::ASCII));
  const float* v = grid.GetFloatGrids().GetValues();
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(v[1], 1.5f);
  EXPECT_EQ(v[2], 0.0f);
  EXPECT_EQ(v[7], 8.0f);
  EXPECT_EQ(err.CountStartingWith("Warning: Could not read floating point value from the text 'abc'"), 1);
  EXPECT_EQ(err.CountStartingWith("Warning: Could not read floating point value from the text '1.5x'"), 1);
}

TEST(AsciiGrid, HugeDimLineWithoutValuesAllocatesNothing) {
  KxZarbGrid grid;
  kxtest::StderrCapture err;
  // 1600^3 points fit in 32 bits, so the Dim line passes. Only one value is read while far more
  // than 16777216 are expected, so the reader fails before it touches the grid.
  EXPECT_FALSE(kxgridtest::ReadZarb("Title:\nMid: 0 0 0\nDim: 1600 1600 1600\nSpacing: 1\nValues:\n1\n", grid,
                                    KxGridFileType::ASCII));
  EXPECT_EQ(grid.GetSize(), 1u);  // left as it was
}
