// XYZ records that fail through the read dispatch are named.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mc_mol.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "test_support.h"

namespace KxChem {
namespace {

// A failed record is named by its title, or where there is none by the
// byte where it begins; the records around it read.
TEST(XYZRead, FailedRecordsAreNamed) {
  const std::string water = "3\nwater\nO 0 0 0\nH 0.957 0 0\nH -0.24 0.927 0\n";
  const std::string methane = "C 0 0 0\nH 1.09 0 0\nH -0.363 1.028 0\nH -0.363 -0.514 0.89\nH -0.363 -0.514 -0.89\n";
  struct Case {
    std::string text;
    std::vector<std::string> named;
  };
  const Case cases[] = {
      {water + "-1\nmethane\n" + methane + water, {"methane"}},
      {water + "+-5\nmethane\n" + methane + water, {"methane"}},
      {water + "99999999999\nmethane\n" + methane + water, {"methane"}},
      {water + "5.0\nmethane\n" + methane + water, {"methane"}},
      {water + "five\nmethane\n" + methane + water, {"methane"}},
      {water + "-5\n\n" + methane + water, {"at byte 44"}},
      {water + "2\n\nC 0 0 0\nH 0 0 inf\n" + water, {"at byte 44"}},
      {water + "7\nmethane\n" + methane + water, {"methane"}},  // short of atom lines
      // A comment line among the atom lines: the record, then the rest of
      // its atom lines after that line.
      {water + "5\nmethane\nC 0 0 0\n# note\n" + methane.substr(8) + water, {"methane", "at byte 62"}},
  };
  for (const Case& c : cases) {
    kxtest::StderrCapture err;
    kxmolistream in;
    ASSERT_TRUE(in.openstring(c.text));
    in.SetFormat(KxFormat::XYZ);
    std::vector<std::string> titles;
    for (KxMol mol(1); KxReadMolecule(in, *mol); mol = KxMol(1)) titles.emplace_back(mol->GetTitle());
    EXPECT_EQ(titles, (std::vector<std::string>{"water", "water"})) << c.text;
    std::vector<std::string> expected;
    for (const std::string& name : c.named)
      expected.push_back("Warning: Error reading molecule \"" + name + "\" in XYZ format.");
    EXPECT_EQ(err.Lines(), expected) << c.text;
  }
  // The review file: the record between two waters has the count -1.
  kxtest::StderrCapture err;
  kxmolistream in;
  const std::string path = kxtest::DataPath("") + "../../../shared/review-inputs/w7-writers/xyz_count_minus_one.xyz";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no shared review inputs";
  ASSERT_TRUE(in.open(path.c_str()));
  std::vector<std::string> titles;
  for (KxMol mol(1); KxReadMolecule(in, *mol); mol = KxMol(1)) titles.emplace_back(mol->GetTitle());
  EXPECT_EQ(titles, (std::vector<std::string>{"water", "water2"}));
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{"Warning: Error reading molecule \"methane\" in XYZ format."}));
}

}  // namespace
}  // namespace KxChem
