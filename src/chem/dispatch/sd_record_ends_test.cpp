// Where SD records end when their "$$$$" line is missing, and bond type
// fields that name no bond: each record gives its molecule or a warning
// that names it, and never takes its neighbours with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "chem/dispatch/read_dispatch.h"
#include "chem/formats/mdl/mdl_test_util.h"
#include "chem/perception/canonical_rank.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "test_support.h"

namespace KxChem {
namespace {

namespace fs = std::filesystem;

using mdltest::ReadAll;
using mdltest::SDPairs;

fs::path ReviewInputs() { return fs::path(kxtest::DataPath("")) / "../../../shared/review-inputs"; }

struct FileRead {
  std::vector<std::string> titles;
  std::vector<std::string> smiles;
  std::vector<std::vector<std::pair<std::string, std::string>>> data;
  std::vector<std::string> warnings;
};

FileRead ReadFile(const fs::path& path) {
  FileRead r;
  kxtest::StderrCapture err;
  kxmolistream in;
  EXPECT_TRUE(in.open(path.c_str())) << path;
  for (KxMol mol(1); KxReadMolecule(in, *mol); mol = KxMol(1)) {
    r.titles.emplace_back(mol->GetTitle());
    r.smiles.push_back(KxGenerateSmiles(*mol, KxSmilesFlavor::Canonical));
    // Read into a multi-conformer molecule, the items are the conformer's.
    r.data.push_back(SDPairs(*mol->GetActive()));
  }
  r.warnings = err.Lines();
  return r;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(SDRecordEnds, DamagedFilesLoseNoNeighbourAndNameTheRecord) {
  if (!fs::exists(ReviewInputs())) GTEST_SKIP() << "no shared review inputs";
  const std::vector<std::string> three = {"2314340", "2311082", "2263393"};
  struct Case {
    const char* file;
    std::vector<std::string> titles;
    std::vector<std::string> warnings;  // exactly these lines
  };
  const Case cases[] = {
      // The next title follows the last value line straight away.
      {"w8-writers/sd_no_dollars_no_blank.sdf",
       {"Adinazolam", "Alprazolam", "Bromazepam", "Chlordiazepoxide"},
       {"Warning: No \"$$$$\" line ends the SD record \"Alprazolam\": the next record, \"Bromazepam\", is "
        "read on its own"}},
      // Records without a title go by their number in the file.
      {"w8-writers/sd_untitled_missing_dollars.sdf",
       std::vector<std::string>(6, ""),
       {"Warning: No \"$$$$\" line ends the SD record \"record 2\": the next record, \"record 3\", is read on "
        "its own"}},
      {"w8-writers/sd_untitled_bond_type0.sdf",
       std::vector<std::string>(5, ""),
       {"Warning: Invalid bond type \"  0\" on bond number 3 of \"record 2\"",
        "Warning: Error reading molecule \"record 2\" in MDL SDF format."}},
      {"w7-writers/sd_missing_dollars.sdf", three,
       {"Warning: No \"$$$$\" line ends the SD record \"2314340\": the next record, \"2311082\", is read on its own"}},
      {"w7-writers/sd_missing_dollars_intact.sdf", three, {}},
      {"w7-writers/sd_bond_order_zero.sdf",
       {},
       {"Warning: Invalid bond type \"  0\" on bond number 20 of \"854732\"",
        "Warning: Error reading molecule \"854732\" in MDL SDF format."}},
      {"w7-writers/sd_bond_order_space.sdf",
       {},
       {"Warning: Invalid bond type \"   \" on bond number 20 of \"854732\"",
        "Warning: Error reading molecule \"854732\" in MDL SDF format."}},
      // The NUL is dropped by the line reader, which leaves the field blank.
      {"w7-writers/sd_nul_bond_order.sdf",
       {},
       {"Warning: Invalid bond type \"   \" on bond number 20 of \"854732\"",
        "Warning: Error reading molecule \"854732\" in MDL SDF format."}},
      {"w7-writers/sd_nul_bond_order_intact.sdf", {"854732"}, {}},
  };
  for (const Case& c : cases) {
    const FileRead r = ReadFile(ReviewInputs() / c.file);
    EXPECT_EQ(r.titles, c.titles) << c.file;
    EXPECT_EQ(r.warnings, c.warnings) << c.file << "\n" << Lines(r.warnings);
  }
  // The records around the missing "$$$$" read as in the intact file, data
  // items included.
  const FileRead damaged = ReadFile(ReviewInputs() / "w7-writers/sd_missing_dollars.sdf");
  const FileRead intact = ReadFile(ReviewInputs() / "w7-writers/sd_missing_dollars_intact.sdf");
  EXPECT_EQ(damaged.smiles, intact.smiles);
  EXPECT_EQ(damaged.data, intact.data);
  // The value before the next title keeps its own line only.
  const FileRead glued = ReadFile(ReviewInputs() / "w8-writers/sd_no_dollars_no_blank.sdf");
  ASSERT_EQ(glued.data.size(), 4u);
  EXPECT_EQ(glued.data[1], (std::vector<std::pair<std::string, std::string>>{{"ACTIVITY", "7.7"}}));
  EXPECT_EQ(glued.data[2], (std::vector<std::pair<std::string, std::string>>{{"ACTIVITY", "7.74"}}));
  EXPECT_EQ(glued.smiles[2], "c1ccnc(c1)C2=NCC(=O)Nc3c2cc(cc3)Br");
}

// Records built here: a V2000 table of one or two carbons, its data items
// and what follows.
std::string Record(const std::string& title, const std::string& data, const std::string& bondType = "  1") {
  return title + "\n  -KxChem-          2D\n\n"
                 "  2  1  0  0  0  0  0  0  0  0999 V2000\n"
                 "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                 "    1.5000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                 "  1  2" + bondType + "  0\n"
                 "M  END\n" + data;
}

TEST(SDRecordEnds, ANextRecordIsFoundOnlyWhereAWholeTableFollows) {
  const std::string v3000 =
      "v3\n  -KxChem-          2D\n\n  0  0  0     0  0            999 V3000\n"
      "M  V30 BEGIN CTAB\nM  V30 COUNTS 1 0 0 0 0\nM  V30 BEGIN ATOM\nM  V30 1 N 0 0 0 0\n"
      "M  V30 END ATOM\nM  V30 END CTAB\nM  END\n$$$$\n";
  // A molfile as a value keeps its lines but the empty ones.
  std::string inner = Record("inner", "");
  for (size_t p = inner.find("\n\n"); p != std::string::npos; p = inner.find("\n\n")) inner.erase(p, 1);
  inner.pop_back();
  struct Case {
    std::string text;
    std::vector<std::string> titles;
    std::string value;  // of the first record's item "A" ("-" when none)
    bool warned;        // the first record named as lacking its "$$$$"
  };
  const Case cases[] = {
      // Data, an empty line, then the next record.
      {Record("a", "> <A>\nx\n\n") + Record("b", "$$$$\n"), {"a", "b"}, "x", true},
      // Its title line is empty.
      {Record("a", "> <A>\nx\n\n") + Record("", "$$$$\n"), {"a", ""}, "x", true},
      // The next title straight after a value line, of one line or more, or
      // after an empty line that only ends the last line of an item.
      {Record("a", "> <A>\nx\n") + Record("b", "$$$$\n"), {"a", "b"}, "x", true},
      {Record("a", "> <A>\nx\ny\n") + Record("b", "$$$$\n"), {"a", "b"}, "x\ny", true},
      {Record("a", "> <A>\nx\n\ny\n") + Record("b", "$$$$\n"), {"a", "b"}, "x\ny", true},
      {Record("a", "> <A>\nx\n") + v3000, {"a", "v3"}, "x", true},
      // No data at all after "M  END", and a V3000 record next.
      {Record("a", "") + v3000, {"a", "v3"}, "-", true},
      // An empty value, then the next record.
      {Record("a", "> <A>\n\n") + Record("b", "$$$$\n"), {"a", "b"}, "", true},
      // A value whose lines after an empty line look like a header and a
      // counts line, but no table follows: one value, one record.
      {Record("a", "> <A>\nx\n\nt\n\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\nmore\n\n$$$$\n"),
       {"a"},
       "x\nt\n  2  1  0  0  0  0  0  0  0  0999 V2000\nmore",
       false},
      // A whole molfile as a value, straight after its tag line: data.
      {Record("a", "> <A>\n" + Record("inner", "\n$$$$\n")), {"a"}, inner, false},
      // Multi-line values with empty lines, as read before.
      {Record("a", "> <A>\nx\n\ny\n\n> <B>\n1\n\n$$$$\n"), {"a"}, "x\ny", false},
  };
  for (const Case& c : cases) {
    kxtest::StderrCapture err;
    int failures = 0;
    const std::vector<KxMol> mols = ReadAll(c.text, 8, &failures);
    std::vector<std::string> titles;
    for (const KxMol& m : mols) titles.emplace_back(m->GetTitle());
    EXPECT_EQ(titles, c.titles) << c.text;
    EXPECT_EQ(failures, 0) << c.text;
    ASSERT_FALSE(mols.empty()) << c.text;
    std::string value = "-";
    for (const auto& [tag, v] : SDPairs(*mols[0]))
      if (tag == "A") value = v;
    EXPECT_EQ(value, c.value) << c.text;
    const bool warned = err.Text().find("No \"$$$$\" line ends the SD record \"a\"") != std::string::npos;
    EXPECT_EQ(warned, c.warned) << c.text << err.Text();
  }
}

// Warnings name a record without a title by its number in the file, counted
// over every record ("$$$$" ends one even where it holds no table); where
// the records before were not read (after a seek), by where it begins.
TEST(SDRecordEnds, UntitledRecordsAreNamedByTheirNumber) {
  // Record 1, 2 cut short by its "$$$$", 3 refused, 4 without its "$$$$",
  // and 5.
  const std::string records[] = {Record("", "$$$$\n"), "\n$$$$\n", Record("", "> <A>\n1\n\n$$$$\n", "  0"),
                                 Record("", "> <A>\n1\n"), Record("", "$$$$\n")};
  std::string text;
  std::vector<std::string> at;  // where each begins
  for (const std::string& r : records) {
    at.push_back(std::to_string(text.size()));
    text += r;
  }
  const auto warnings = [](const std::string& third, const std::string& fourth, const std::string& fifth) {
    return std::vector<std::string>{
        "Warning: Invalid bond type \"  0\" on bond number 1 of \"" + third + "\"",
        "Warning: Error reading molecule \"" + third + "\" in MDL SDF format.",
        "Warning: No \"$$$$\" line ends the SD record \"" + fourth + "\": the next record, \"" + fifth +
            "\", is read on its own"};
  };
  for (const bool seek : {false, true}) {
    kxtest::StderrCapture err;
    kxmolistream in;
    ASSERT_TRUE(in.SetFormat(8));
    ASSERT_TRUE(in.openstring(text));
    std::vector<std::string> titles;
    // Record 1 read, then a seek past record 2.
    if (seek) {
      KxMol first(1);
      ASSERT_TRUE(KxReadMolecule(in, *first));
      titles.emplace_back(first->GetTitle());
      in.seek(std::stoll(at[2]));
    }
    for (KxMol mol(1); KxReadMolecule(in, *mol); mol = KxMol(1)) {
      titles.emplace_back(mol->GetTitle());
      EXPECT_FALSE(mol->GetActive()->HasTitle());
    }
    // The records read keep no title.
    EXPECT_EQ(titles, std::vector<std::string>(3, "")) << seek;
    std::vector<std::string> expected = seek ? warnings("at byte " + at[2], "at byte " + at[3], "at byte " + at[4])
                                             : warnings("record 3", "record 4", "record 5");
    if (!seek) expected.insert(expected.begin(), "Warning: Error reading molecule \"record 2\" in MDL SDF format.");
    EXPECT_EQ(err.Lines(), expected) << Lines(err.Lines());
  }
}

TEST(SDRecordEnds, BondTypeFieldsThatNameNoBondRefuseTheRecordAlone) {
  struct Case {
    std::string type;
    bool read;
  };
  const Case cases[] = {{"  0", false},  {"   ", false},   {"  \x80", false}, {" -1", false}, {"  9", false},
                        {"  x", false},  {"  1", true},    {"  2", true},     {"  4", true},  {"  8", true}};
  // With its "$$$$" line and without, and without the empty line that ends
  // the item: the next record reads either way.
  for (const char* end : {"\n$$$$\n", "\n", ""}) {
    for (const Case& c : cases) {
      kxtest::StderrCapture err;
      int failures = 0;
      const std::vector<KxMol> mols =
          ReadAll(Record("bad", "> <A>\n1\n" + std::string(end), c.type) + Record("next", "$$$$\n"), 8, &failures);
      ASSERT_EQ(mols.size(), c.read ? 2u : 1u) << c.type << end;
      EXPECT_STREQ(mols.back()->GetTitle(), "next");
      EXPECT_EQ(failures, c.read ? 0 : 1) << c.type;
      const bool warned = err.Text().find("Invalid bond type \"") != std::string::npos &&
                          err.Text().find("on bond number 1 of \"bad\"") != std::string::npos;
      EXPECT_EQ(warned, !c.read) << c.type << err.Text();
      EXPECT_EQ(err.Text().find("No \"$$$$\" line ends the SD record \"bad\"") != std::string::npos,
                std::string(end).find('$') == std::string::npos)
          << c.type << err.Text();
    }
  }
  // V3000 types outside 1-10 too.
  for (const char* type : {"0", "-2", "11"}) {
    const std::string text = std::string("v\n  -KxChem-          2D\n\n  0  0  0     0  0            999 V3000\n") +
                             "M  V30 BEGIN CTAB\nM  V30 COUNTS 2 1 0 0 0\nM  V30 BEGIN ATOM\n" +
                             "M  V30 1 C 0 0 0 0\nM  V30 2 C 1.5 0 0 0\nM  V30 END ATOM\nM  V30 BEGIN BOND\n" +
                             "M  V30 1 " + type + " 1 2\nM  V30 END BOND\nM  V30 END CTAB\nM  END\n$$$$\n" +
                             Record("next", "$$$$\n");
    kxtest::StderrCapture err;
    int failures = 0;
    const std::vector<KxMol> mols = ReadAll(text, 8, &failures);
    ASSERT_EQ(mols.size(), 1u) << type;
    EXPECT_STREQ(mols[0]->GetTitle(), "next");
    EXPECT_EQ(failures, 1) << type;
    EXPECT_NE(err.Text().find("Invalid V3000 bond type at line: M  V30 1 " + std::string(type)), std::string::npos)
        << err.Text();
  }
}

}  // namespace
}  // namespace KxChem
