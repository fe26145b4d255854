/*
 * Tests reading and writing grid JSON: an exact round trip of a small example, number formatting
 * with NaN and Infinity, generic data, refused documents with their warnings, version and
 * resolution checks, skew grids with their unit cell, and grids held as generic data of a
 * container. The helpers build a reference scalar grid, a document text with a chosen center,
 * dimensions and values, and a skew grid with a fixed cell. Warnings are checked by capturing
 * stderr.
 */
#include "grid/grid_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "test_support.h"

namespace {

using namespace KxSystem;

// The exact text expected for Example(). The reader must accept it, and writing what it read must
// give this text again.
constexpr const char* kExample =
    R"({"type":"grid","version":"0.91","center":[0.0,0.0,0.0],"dimensions":[2,1,1],"resolution":0.5,"values":[1.5,-2.0]})";

// The same grid as kExample, built with the geometry constructor. Its title is empty, and the
// writer emits no title key for it, which is why its output can equal kExample.
KxScalarGrid Example() {
  const float values[] = {1.5f, -2.0f};
  return KxScalarGrid(2, 1, 1, 0, 0, 0, 0.5f, "", values);
}

// A document of a 2 x 2 x 2 scalar grid with `member` replaced or added.
std::string Document(const std::string& center, const std::string& dims, const std::string& values,
                     const std::string& extra = "") {
  // `extra` is spliced right after the version, so an added key such as "unitcell" comes before
  // "center". Resolution is fixed at 0.5, and the dimensions text is not matched to the values
  // here: a mismatch is itself one of the refused cases.
  return R"({"type":"grid","version":"0.91")" + extra + R"(,"center":)" + center + R"(,"dimensions":)" + dims +
         R"(,"resolution":0.5,"values":)" + values + "}";
}

TEST(GridJSON, ExactTextOfTheExample) {
  EXPECT_EQ(KxScalarGridToJSON(Example(), kKxGridJSONWriteFlags), kExample);
  KxScalarGrid back;
  // Reading the exact text and writing it again must give the same bytes, so formatting survives a
  // full round trip.
  ASSERT_TRUE(KxScalarGridFromJSON(back, kExample));
  EXPECT_EQ(KxScalarGridToJSON(back, kKxGridJSONWriteFlags), kExample);
  EXPECT_EQ(back.GetValues()[1], -2.0f);
}

// Values are written with enough digits to recover the float (2.718281828f gives 2.71828175).
// Center and resolution are rounded (1.234567 to 1.23457, 0.333333 to 0.33333). NaN and Infinity
// appear as bare tokens and read back.
TEST(GridJSON, RoundingTitlesTypesAndNonFiniteValues) {
  const float values[] = {2.718281828f, NAN, INFINITY, -0.0f};
  KxScalarGrid grid(4, 1, 1, 1.234567f, 0, 0, 0.333333f, "a<b", values);
  // Type code 4 is written by name, "DifferenceMap", right after the title.
  grid.SetGridType(4);
  const std::string text = KxScalarGridToJSON(grid, kKxGridJSONWriteFlags);
  EXPECT_NE(text.find(R"("values":[2.71828175,NaN,Infinity,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("title":"a<b","gridtype":"DifferenceMap","center":[1.23457,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("resolution":0.33333)"), std::string::npos) << text;
  // With 0x800 added to the write flags, the title is expected with "<" written as "&lt;".
  EXPECT_NE(KxScalarGridToJSON(grid, kKxGridJSONWriteFlags | 0x800).find(R"("title":"a&lt;b")"), std::string::npos);
  KxScalarGrid back;
  ASSERT_TRUE(KxScalarGridFromJSON(back, text));
  EXPECT_TRUE(std::isnan(back.GetValues()[1]));
  EXPECT_EQ(back.GetValues()[2], INFINITY);
  EXPECT_EQ(back.GetGridType(), 4u);
  EXPECT_EQ(back.GetTitle(), "a<b");

  kxtest::StderrCapture err;
  // Code 9 makes the writer warn exactly once that it is not a valid value. The text still reads
  // back, and the grid type comes back as 0.
  grid.SetGridType(9);
  KxScalarGrid back2;
  ASSERT_TRUE(KxScalarGridFromJSON(back2, KxScalarGridToJSON(grid, kKxGridJSONWriteFlags)));
  EXPECT_EQ(back2.GetGridType(), 0u);
  EXPECT_EQ(err.CountStartingWith("Warning: JSON: encodeGridType: 9 is not a valid value, ignored"), 1);
}

TEST(GridJSON, GenericDataTravelWithFlag0x200) {
  KxScalarGrid grid = Example();
  grid.SetData<int>(KxGetTagId("count"), 3);
  // A tag that shares its name with the reserved "values" key still travels as generic data and
  // comes back as its own item.
  grid.SetData<std::string>(KxGetTagId("values"), "clash");  // a reserved name
  const std::string text = KxScalarGridToJSON(grid, kKxGridJSONWriteFlags);
  // Written with flags 0, the generic data is left out entirely.
  EXPECT_EQ(KxScalarGridToJSON(grid, 0).find("count"), std::string::npos);
  KxScalarGrid back;
  ASSERT_TRUE(KxScalarGridFromJSON(back, text));
  EXPECT_EQ(back.GetData<int>(KxGetTagId("count")), 3);
  EXPECT_EQ(back.GetData<std::string>(KxGetTagId("values")), "clash");
}

TEST(GridJSON, RefusedDocumentsWithTheirMessages) {
  const std::string two = "[0,0,0]";
  const std::string dims = "[2,2,2]";
  const std::string eight = "[1,2,3,4,5,6,7,8]";
  struct Case {
    std::string text;
    const char* message;  // expected warning, or "" for none of its own
  };
  // The 4294967295 case expects size 2: the dimensions' product taken modulo 2^32 is (2^32 - 1)^2
  // = 1, and times 2 gives 2. The [0,2,2] case is refused without a message of its own.
  const Case cases[] = {
      {Document("[0,0]", dims, eight), "grid.center must be an array of size 3, got 2 instead"},
      {Document(two, "[2,2,2.0]", eight), "grid.dimensions[2] must be an unsigned integer"},
      {Document(two, "[2,2,-2]", eight), "grid.dimensions[2] must be an unsigned integer"},
      {Document(two, "[2,2]", eight), "grid.dimensions must be an array of size 3"},
      {Document(two, dims, "[1,2,3,4,5,6,7,8,9]"), "grid.values must be an array of size 8, got 9 instead"},
      {Document(two, dims, R"([1,2,3,"x",5,6,7,8])"), "grid.values[3] must be a number"},
      {Document(two, dims, eight, R"(,"unitcell":[1,1,1,90,90,90])"),
       "JSON: Object not a scalargrid, has a unitcell key"},
      {R"({"type":"map","version":"0.91"})", R"(JSON: Top level document must be "type":"grid")"},
      {Document(two, "[4294967295,4294967295,2]", "[]"), "grid.values must be an array of size 2, got 0 instead"},
      {Document(two, "[0,2,2]", "[]"), ""},
      {"{", "JSON: parse error offset"},
  };
  for (const Case& c : cases) {
    kxtest::StderrCapture err;
    KxScalarGrid grid;
    EXPECT_FALSE(KxScalarGridFromJSON(grid, c.text)) << c.text;
    // An empty message checks only that reading fails.
    if (*c.message) {
      EXPECT_NE(err.Text().find(std::string("Warning: ") + c.message), std::string::npos) << err.Text();
    }
  }
}

TEST(GridJSON, VersionsAndResolution) {
  struct Case {
    std::string version;
    bool ok;
  };
  const Case cases[] = {{"0.5", true}, {"0", true}, {"1.0", false}, {"00.91", false}, {"", false}};
  for (const Case& c : cases) {
    std::string text = kExample;
    // The first "0.91" in kExample is the version, so only the version changes. "0.5" and "0" are
    // accepted; "1.0", "00.91" and the empty string are refused.
    text.replace(text.find("0.91"), 4, c.version);
    kxtest::StderrCapture quiet;
    KxScalarGrid grid;
    EXPECT_EQ(KxScalarGridFromJSON(grid, text), c.ok) << c.version;
  }
  for (const char* resolution : {"0", "-1"}) {
    std::string text = kExample;
    // The first "0.5" in kExample is the resolution. Zero and negative resolutions are refused.
    text.replace(text.find("0.5"), 3, resolution);
    KxScalarGrid grid;
    EXPECT_FALSE(KxScalarGridFromJSON(grid, text)) << resolution;
  }
}

// An n x n x n skew grid with the unit cell 10, 11, 12, 80, 95, 100 and the title "cell"; its
// values start at zero.
KxSkewGrid SampleSkew(unsigned n) {
  KxSkewGrid skew;
  skew.SetDimensions(n, n, n);
  skew.SetUnitCell(10, 11, 12, 80, 95, 100, n, n, n);
  skew.SetTitle("cell");
  return skew;
}

TEST(GridJSON, SkewDocumentsKeepTheCellAndOneByOneByOneReadsBack) {
  KxSkewGrid skew = SampleSkew(2);
  // Sets values 0, 0.25, ..., 1.75, so index 7 must read back as 1.75.
  for (unsigned i = 0; i < 8; ++i) skew.GetValues()[i] = 0.25f * i;
  const std::string text = KxSkewGridToJSON(skew, kKxGridJSONWriteFlags);
  // "unitcell" is written after the version and before the title.
  EXPECT_NE(text.find(R"("version":"0.91","unitcell":[10.0,11.0,12.0,80.0,95.0,100.0],"title":"cell")"),
            std::string::npos)
      << text;
  KxSkewGrid back;
  ASSERT_TRUE(KxSkewGridFromJSON(back, text));
  float c[6];
  back.GetUnitCell(c[0], c[1], c[2], c[3], c[4], c[5]);
  EXPECT_EQ(c[3], 80.0f);
  EXPECT_EQ(c[5], 100.0f);
  EXPECT_EQ(back.GetValues()[7], 1.75f);

  // One point: "values" is still written, so the document reads back.
  KxSkewGrid one = SampleSkew(1);
  KxSkewGrid oneBack;
  EXPECT_TRUE(KxSkewGridFromJSON(oneBack, KxSkewGridToJSON(one, kKxGridJSONWriteFlags)));

  kxtest::StderrCapture err;
  KxSkewGrid refused;
  // The scalar example has no unitcell, so the skew reader refuses it with exactly one warning.
  EXPECT_FALSE(KxSkewGridFromJSON(refused, kExample));
  EXPECT_EQ(err.CountStartingWith("Warning: JSON: missing required attribute, key: unitcell"), 1);
}

// A scalar grid, a skew grid and a vector of scalar grids are stored as generic data of a
// container, written, parsed and read back by tag.
TEST(GridJSON, GridsAsGenericDataOfAContainer) {
  KxContainer c;
  c.SetData<KxScalarGrid>(KxGetTagId("density"), Example());
  c.SetData<KxSkewGrid>(KxGetTagId("map"), SampleSkew(2));
  std::vector<KxScalarGrid> several = {Example(), Example()};
  c.SetData(KxGetTagId("many"), several);
  rapidjson::StringBuffer buffer;
  KxJSONWriter writer(buffer);
  KxWriteContainerJSON(writer, c, 0);
  rapidjson::Document doc;
  ASSERT_TRUE(KxJSONReportParseError(doc, std::string(buffer.GetString())));
  KxContainer back;
  ASSERT_TRUE(KxReadContainerJSON(back, doc));
  EXPECT_EQ(back.GetData<KxScalarGrid>(KxGetTagId("density")).GetValues()[0], 1.5f);
  EXPECT_EQ(back.GetData<KxSkewGrid>(KxGetTagId("map")).GetTitle(), "cell");
  EXPECT_EQ(back.GetData<std::vector<KxScalarGrid>>(KxGetTagId("many")).size(), 2u);

  kxtest::StderrCapture err;
  KxScalarGridJSONHandler handler;
  // The scalar grid handler's Read, called directly, reports an internal error and fails.
  EXPECT_FALSE(handler.Read(back, "x", doc));
  EXPECT_EQ(err.CountStartingWith("Warning: JSON: Internal error, scalargrid Read handler called"), 1);
}

}  // namespace
