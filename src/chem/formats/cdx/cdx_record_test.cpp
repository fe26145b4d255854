#include "chem/formats/cdx/cdx_record.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "system/file_stream.h"
#include "test_support.h"

namespace KxChem {
namespace {

// Documents of the shared test data: the record runs to the end of the
// input (these files carry two zero bytes after the closing tag), and the
// name is found in the record alone.
TEST(CdxRecordText, RealDocumentsAndTheirNames) {
  struct Case {
    const char* file;
    size_t size;
    const char* title;
  };
  const Case cases[] = {{"streams/rdkit_structure_1.cdx", 566, ""}, {"streams/obabel_ethanol.cdx", 1297, "ethanol.cdx"}};
  for (const Case& c : cases) {
    const std::string bytes = kxtest::ReadFileBytes(kxtest::DataPath(c.file));
    ASSERT_EQ(bytes.size(), c.size + 2) << c.file;
    KxPlatform::kxifstream in(kxtest::DataPath(c.file).c_str());
    std::string carried;
    std::unique_ptr<std::string> record(KxReadCDXRecordText(in, carried));
    ASSERT_NE(record, nullptr) << c.file;
    EXPECT_EQ(*record, bytes) << c.file;
    EXPECT_EQ(std::unique_ptr<std::string>(KxReadCDXRecordText(in, carried)), nullptr);
    KxPlatform::kxisstream s;
    s.open(*record);
    std::string title;
    EXPECT_TRUE(KxReadCDXTitle(s, title));
    EXPECT_EQ(title, c.title);
  }
}

TEST(CdxTitle, HeaderChecks) {
  kxtest::StderrCapture err;
  std::string title;
  KxPlatform::kxisstream in;
  in.open(std::string("VjCD"));
  EXPECT_FALSE(KxReadCDXTitle(in, title));
  const std::string v2 = std::string("VjCD0200") + std::string(20, '\0') + std::string(2, '\0');
  in.open(v2);
  EXPECT_TRUE(KxReadCDXTitle(in, title));
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{"Warning: CDX file header truncated!",
                                                   "Warning: Unrecognized CDX file version number", ""}));
}

}  // namespace
}  // namespace KxChem
