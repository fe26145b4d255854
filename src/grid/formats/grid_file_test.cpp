/*
 * Tests for the grid file dispatch: the names given to format codes, how unknown or read-only
 * codes are refused with a warning instead of ending the process, and that the alias entry points
 * for typed record fields produce the same bytes and grids as the entry points they forward to.
 */
#include "grid/formats/grid_file.h"

#include <gtest/gtest.h>

#include <string>

#include "grid/formats/grid_formats_test_util.h"
#include "test_support.h"

using namespace KxSystem;

TEST(GridFile, TypeNames) {
  // Codes 6 and 0xffffffff sit outside the enum's listed values and must still get a name,
  // "UNDEFINED", rather than a null pointer.
  const std::pair<uint32_t, const char*> cases[] = {{0, "UNDEFINED"},    {1, "GRASP Grid"}, {2, "Quorvel Grid"},
                                                    {3, "CCP4 Map"},     {4, "XPLOR Map"},  {5, "Ascii Grid"},
                                                    {6, "UNDEFINED"},    {0xffffffff, "UNDEFINED"}};
  for (const auto& [code, name] : cases)
    EXPECT_STREQ(KxGridFileTypeName(static_cast<KxGridFileType>(code)), name) << code;
}

TEST(GridFile, UnknownTypesWarnAndFailWithoutEndingTheProcess) {
  // 0 is the named Undefined code; 6 and 1000 are unlisted. Each must give exactly one dispatch
  // warning and nothing else.
  for (uint32_t code : {0u, 6u, 1000u}) {
    kxtest::StderrCapture err;
    KxScalarGrid grid;
    EXPECT_FALSE(kxgridtest::ReadScalar("Title:\n", grid, static_cast<KxGridFileType>(code)));
    EXPECT_EQ(err.Lines(), std::vector<std::string>{"Warning: File does not contain a readable grid file"});
  }
  // XPLOR is readable but not writeable, so it is refused by name like an unknown code.
  const std::pair<uint32_t, const char*> writes[] = {{4, "XPLOR Map"}, {0, "UNDEFINED"}, {9, "UNDEFINED"}};
  for (const auto& [code, name] : writes) {
    kxtest::StderrCapture err;
    bool ok = true;
    // Refusal happens before any byte is written, so the output is empty.
    EXPECT_TRUE(kxgridtest::WriteScalar(KxScalarGrid(), static_cast<KxGridFileType>(code), &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_EQ(err.Lines(),
              std::vector<std::string>{std::string("Warning: Error: ") + name + " is not a writeable grid file format"});
  }
}

TEST(GridFile, RecordFieldNamesReachTheSameEntryPoints) {
  const KxScalarGrid grid = kxgridtest::RampGrid(3, 2, 2, 0.0f, 1.0f, 2.0f, 0.5f);
  KxPlatform::kxosstream a, b;
  // The scalar-grid and skew-grid spellings both write through a skew grid, so their GRD bytes
  // must match exactly.
  ASSERT_TRUE(KxWriteSkewGridFile(a, grid, KxGridFileType::GRD));
  ASSERT_TRUE(KxWriteGridFileFrom(b, KxSkewGrid(grid), KxGridFileType::GRD));
  EXPECT_EQ(a.str(), b.str());

  KxScalarGrid scalar;
  KxPlatform::kxisstream in;
  in.open(a.str());
  // This overload takes a scalar grid and forwards to KxReadScalarGridFile, so the grid comes back
  // regularised.
  ASSERT_TRUE(KxReadSkewGridFile(in, scalar, KxGridFileType::GRD));
  EXPECT_TRUE(KxSameGridGeometry(scalar, grid));
  KxSkewGrid skew;
  in.open(b.str());
  ASSERT_TRUE(KxReadGridFileInto(in, skew, KxGridFileType::GRD));
  EXPECT_EQ(skew.GetXDim(), 3u);
}
