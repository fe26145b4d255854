// A table of real-world SMARTS (tests/data/smarts/patterns.txt) against
// the first 300 ZINC records, aromaticity and hybridisation perceived (the
// records carry no stereo, so the stereo patterns count what unspecified
// targets give): every
// pattern parses quietly, and its counts (molecules hit, unique matches)
// equal the committed reference, so any change in parsing or matching shows.
// KX_WRITE_SMARTS_REFERENCE=<path> writes the table afresh instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chem/perception/aromaticity.h"
#include "chem/perception/canonical_rank_test_util.h"
#include "chem/perception/hybridization.h"
#include "chem/query/query_test_util.h"
#include "chem/query/sub_search.h"
#include "system/file_stream.h"
#include "system/gzip_stream.h"
#include "test_support.h"

namespace KxChem {
namespace {

std::vector<std::string> Patterns() {
  std::ifstream in(kxtest::DataPath("smarts/patterns.txt"));
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    out.push_back(line.substr(0, line.find('\t')));
  }
  return out;
}

std::vector<std::unique_ptr<KxMolBase>> Zinc300() {
  const std::string path = kxtest::DataPath("python/zinc_300.sdf.gz");
  KxPlatform::kxigzstream in(new KxPlatform::kxifstream(path.c_str()), true);
  std::string text;
  char buf[1 << 16];
  for (size_t n; (n = in.read(buf, sizeof buf)) > 0;) text.append(buf, n);
  auto mols = kxtest::ReadV2000Records(text);
  for (auto& m : mols) {
    KxAssignAromaticFlags(*m, KxAroModel::Quorvel, true, 0, false);
    KxAssignHybridization(*m);
  }
  return mols;
}

TEST(SmartsRealPatterns, CountsOverZincMatchTheReference) {
  const auto patterns = Patterns();
  ASSERT_GE(patterns.size(), 300u);
  const auto mols = Zinc300();
  ASSERT_EQ(mols.size(), 300u);

  std::ostringstream table;
  for (const std::string& p : patterns) {
    kxtest::StderrCapture cap;
    KxSubSearch search(p.c_str());
    EXPECT_EQ(cap.Text(), "") << p;
    EXPECT_FALSE(search.IsFailed()) << p;
    size_t hits = 0;
    size_t matches = 0;
    for (const auto& m : mols) {
      const size_t n = kxtest::TargetIdx(search.Match(*m, true)).size();
      EXPECT_EQ(n != 0, search.SingleMatch(*m)) << p;
      hits += n != 0;
      matches += n;
    }
    table << hits << '\t' << matches << '\t' << p << '\n';
  }

  if (const char* out = std::getenv("KX_WRITE_SMARTS_REFERENCE")) {
    std::ofstream(out) << table.str();
    GTEST_SKIP() << "reference written to " << out;
  }
  std::ifstream ref(kxtest::DataPath("smarts/zinc300_counts.txt"));
  std::stringstream want;
  want << ref.rdbuf();
  std::istringstream got(table.str());
  std::istringstream expected(want.str());
  std::string g;
  std::string e;
  size_t line = 0;
  while (std::getline(expected, e)) {
    ++line;
    ASSERT_TRUE(std::getline(got, g)) << "reference has more lines";
    EXPECT_EQ(g, e) << "line " << line;
  }
  EXPECT_FALSE(std::getline(got, g)) << "patterns without reference counts";
}

}  // namespace
}  // namespace KxChem
