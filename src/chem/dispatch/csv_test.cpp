// CSV through the read and write dispatch: column names from the header line
// or by default, the lost-title warnings, the two levels of quoting, real
// files and the round trip.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chem/dispatch/mol_line_writers.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/round_trip_files.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/formats/csv/csv.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/molecule/sd_data.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"
#include "system/generic_data_holder.h"
#include "test_support.h"

namespace KxChem {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs SDPairs(const KxMolBase& mol) {
  Pairs out;
  std::unique_ptr<KxIterBase<KxSDDataPair>> it(KxGetSDDataPairs(mol));
  if (it)
    for (; it->IsValid(); it->Next()) out.emplace_back(it->CurrentPtr()->tag, it->CurrentPtr()->value);
  return out;
}

std::string Smiles(const KxMolBase& mol) {
  std::string s;
  KxMolToCsvSmiles(s, mol, "test");
  return s;
}

struct ReadResult {
  std::vector<KxGraphMol> mols;
  std::vector<std::string> header;
  uint32_t failures = 0;
};

ReadResult ReadAll(const std::string& text, unsigned flavor = 0x4001) {
  ReadResult r;
  kxmolistream in;
  if (!in.openstring(text)) return r;
  in.SetFormat(KxFormat::CSV);
  in.SetFlavor(KxFormat::CSV, flavor);
  for (;;) {
    KxGraphMol mol;
    if (!KxReadMolecule(in, *mol)) break;
    r.mols.push_back(std::move(mol));
  }
  r.header = KxGetCSVHeader(in);
  r.failures = in.GetErrorCount();
  return r;
}

KxMol Make(const std::string& smiles, const std::string& title, const Pairs& pairs) {
  KxMol mol(1);
  EXPECT_TRUE(KxSmilesToMol(*mol, smiles));
  mol->SetTitle(title);
  for (const auto& [tag, value] : pairs) KxAddSDData(*mol, tag, value);
  return mol;
}

std::string WriteAll(std::vector<KxMol>& mols) {
  kxmolostream out;
  out.openstring(false);
  out.SetFormat(KxFormat::CSV);
  for (KxMol& mol : mols) EXPECT_TRUE(KxWriteResultWritten(KxWriteMolecule(out, *mol)));
  std::string text;
  out.GetString(text);
  return text;
}

TEST(CSV, HeaderLineNamesTheColumns) {
  const ReadResult r = ReadAll("SMILES,Name,MW\nCCO,ethanol,46.07\nc1ccccc1,benzene,78.1\n");
  EXPECT_EQ(r.header, (std::vector<std::string>{"SMILES", "Name", "MW"}));
  ASSERT_EQ(r.mols.size(), 2u);
  EXPECT_EQ(Smiles(*r.mols[0]), "CCO");
  EXPECT_STREQ(r.mols[0]->GetTitle(), "ethanol");
  EXPECT_EQ(SDPairs(*r.mols[0]), (Pairs{{"MW", "46.07"}}));
  EXPECT_STREQ(r.mols[1]->GetTitle(), "benzene");
  EXPECT_EQ(SDPairs(*r.mols[1]), (Pairs{{"MW", "78.1"}}));
  EXPECT_EQ(r.failures, 0u);
}

TEST(CSV, DefaultNamesWhenTheFirstLineIsData) {
  // Without header detection, and with a first name that happens to be SMILES.
  for (const auto& [text, flavor] : {std::pair<std::string, unsigned>{"CCO,eth,1,2\nCC,ethane,3,4\n", 0x4000},
                                     {"CN,Name,x,y\nCC,ethane,3,4\n", 0x4001}}) {
    SCOPED_TRACE(text);
    const ReadResult r = ReadAll(text, flavor);
    EXPECT_EQ(r.header, (std::vector<std::string>{"SMILES", "TITLE", "KX_CSV_COLUMN_1", "KX_CSV_COLUMN_2"}));
    ASSERT_EQ(r.mols.size(), 2u);
    EXPECT_EQ(SDPairs(*r.mols[1]), (Pairs{{"KX_CSV_COLUMN_1", "3"}, {"KX_CSV_COLUMN_2", "4"}}));
  }
  EXPECT_STREQ(ReadAll("CN,Name,x,y\n").mols.at(0)->GetTitle(), "Name");
}

// The line after a header line is a record like any other: a bad SMILES
// there is warned, not taken for a second header.
TEST(CSV, RowsThatAreNoSmilesFailWhereverTheyStand) {
  kxtest::StderrCapture err;
  const ReadResult r = ReadAll("SMILES,Name\nC1CC,bad\nCCO,good\nC1CC,bad2\nCC,last\n");
  ASSERT_EQ(r.mols.size(), 2u);
  EXPECT_STREQ(r.mols[0]->GetTitle(), "good");
  EXPECT_STREQ(r.mols[1]->GetTitle(), "last");
  EXPECT_EQ(r.failures, 2u);
  EXPECT_NE(err.Text().find("Error reading molecule \"bad\""), std::string::npos) << err.Text();
}

TEST(CSV, TitleInTheSmilesFieldWarnsAndFailsTheRecord) {
  kxtest::StderrCapture err;
  const ReadResult r = ReadAll("CCO ethanol,x\nCC,ethane\n", 0x4000);
  ASSERT_EQ(r.mols.size(), 1u);
  EXPECT_STREQ(r.mols[0]->GetTitle(), "ethane");
  EXPECT_EQ(r.failures, 1u);
  const std::string text = err.Text();
  EXPECT_NE(text.find("SMILES field in CSV file format contains a title that will be lost:"), std::string::npos);
  EXPECT_NE(text.find("'CCO ethanol'"), std::string::npos);
}

// The extended field the writer puts after the SMILES is read, not taken for
// a title; text after it still is one.
TEST(CSV, ExtendedFieldInTheSmilesColumn) {
  struct Case {
    const char* text;
    size_t groups;
    uint32_t failures;
  };
  const Case cases[] = {
      {"'C[C@H](O)CC |&1:1|',x\n", 1, 0},
      {"'C[C@H](O)CC  |a:1|  ',x\n", 1, 0},
      {"'C[C@H](O)CC |o1:1| more',x\n", 1, 1},
      {"'C[C@H](O)CC |&1:1',x\n", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    kxtest::StderrCapture err;
    const ReadResult r = ReadAll(c.text, 0x4000);
    ASSERT_EQ(r.mols.size(), c.failures == 0 ? 1u : 0u);
    if (!r.mols.empty()) {
      EXPECT_EQ(r.mols[0]->NumGroups(), c.groups);
    }
    EXPECT_EQ(r.failures, c.failures);
    EXPECT_EQ(err.Text().find("contains a title") != std::string::npos, c.failures != 0) << err.Text();
  }
}

// A row of columns whose SMILES field is empty is a lost record: it is
// warned, named by its title or else its line (a blank line too).
TEST(CSV, EmptySmilesFieldFailsTheRowNamingIt) {
  {
    kxtest::StderrCapture err;
    const ReadResult r = ReadAll("SMILES,Name,MW\nCCO,a,1\n,b,2\n,,3\n\nCC,c,4\n");
    ASSERT_EQ(r.mols.size(), 2u);
    EXPECT_STREQ(r.mols[1]->GetTitle(), "c");
    EXPECT_EQ(r.failures, 3u) << err.Text();
    EXPECT_NE(err.Text().find("Error reading molecule \"b\""), std::string::npos) << err.Text();
    EXPECT_NE(err.Text().find("Error reading molecule \"line 4\""), std::string::npos) << err.Text();
    EXPECT_NE(err.Text().find("Error reading molecule \"line 5\""), std::string::npos) << err.Text();
  }
  kxtest::StderrCapture err;
  kxmolistream in;
  ASSERT_TRUE(in.open(kxtest::DataPath("csv/csv_empty_smiles_silent.csv").c_str()));
  size_t read = 0;
  for (KxGraphMol mol; KxReadMolecule(in, *mol);) ++read;
  EXPECT_EQ(read, 12u);
  EXPECT_EQ(in.GetErrorCount(), 1u) << err.Text();
}

TEST(CSV, InputWithoutFieldsLeavesTheInvalidName) {
  kxmolistream in;
  ASSERT_TRUE(in.openstring(std::string("\n")));
  in.SetFormat(KxFormat::CSV);
  KxMol mol(1);
  EXPECT_FALSE(KxReadCSVFile(in, *mol, 0x4001));
  EXPECT_EQ(KxGetCSVHeader(in), std::vector<std::string>{"INVALID_FIELD_NAME"});
}

TEST(CSV, FieldsAndPipes) {
  // Empty fields give empty pairs; a "|" word title turns "|" handling off
  // for the line; elsewhere "|" separates lines and single quotes protect.
  ReadResult r = ReadAll("SMILES,T,A,B,C\nC,,,v,'p|q'\nC,|x|,a|b,'y',\nC,t,a|b,'it''s|z',\n");
  ASSERT_EQ(r.mols.size(), 3u);
  EXPECT_EQ(SDPairs(*r.mols[0]), (Pairs{{"A", ""}, {"B", "v"}, {"C", "p|q"}}));
  EXPECT_STREQ(r.mols[1]->GetTitle(), "|x|");
  EXPECT_EQ(SDPairs(*r.mols[1]), (Pairs{{"A", "a|b"}, {"B", "'y'"}, {"C", ""}}));
  EXPECT_EQ(SDPairs(*r.mols[2]), (Pairs{{"A", "a\nb"}, {"B", "it's|z"}, {"C", ""}}));
}

TEST(CSV, ValuesAreQuotedSoTheyReadBackWhole) {
  struct Case {
    std::string value, written;
  };
  const Case cases[] = {
      {"a,b", "\"a,b\""},               // comma: double quotes
      {"\"q\" x", "\"\"\"q\"\" x\""},   // leading double quote: doubled inside
      {"a\"b", "a\"b"},                 // inner double quote, no comma: as is
      {"a\nb", "a|b"},                  // two lines
      {"a\r\n\nb\rc", "a|b|c"},         // CR alone ends a line too; empty lines go
      {"a|b", "'a|b'"},                 // one line holding "|" stays one line
      {"'x'", "'''x'''"},               // leading single quote
      {"l1\nx|y", "l1|'x|y'"},          // a line holding "|" among lines
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<KxMol> mols;
    mols.push_back(Make("CC", "t", {{"V", c.value}}));
    const std::string text = WriteAll(mols);
    EXPECT_EQ(text, "SMILES,TITLE,V\nCC,t," + c.written + "\n");
    const ReadResult r = ReadAll(text);
    ASSERT_EQ(r.mols.size(), 1u);
    std::string expect = c.value;
    if (expect == "a\r\n\nb\rc") expect = "a\nb\nc";
    EXPECT_EQ(SDPairs(*r.mols[0]), (Pairs{{"V", expect}}));
  }
}

TEST(CSV, TitleIsCutAtItsFirstLineBreak) {
  std::vector<KxMol> mols;
  mols.push_back(Make("C", "first\rCC,forged", {}));
  EXPECT_EQ(WriteAll(mols), "SMILES,TITLE\nC,first\n");
}

TEST(CSV, LaterMoleculesUseTheFirstMoleculesColumns) {
  std::vector<KxMol> mols;
  mols.push_back(Make("C", "a", {{"X", "1"}, {"Y", "2"}, {"X", "3"}}));
  mols.push_back(Make("N", "b", {{"Z", "9"}, {"X", "4"}}));
  EXPECT_EQ(WriteAll(mols), "SMILES,TITLE,X,Y,X\nC,a,1,2,3\nN,b,4,,\n");
  // Without the header bit the columns are the same, only unwritten.
  kxmolostream out;
  out.openstring(false);
  out.SetFormat(KxFormat::CSV);
  for (KxMol& mol : mols) KxWriteCSVFile(out, *mol, 0, "test");
  std::string text;
  out.GetString(text);
  EXPECT_EQ(text, "C,a,1,2,3\nN,b,4,,\n");
}

TEST(CSV, PresetHeaderOfOneNameGetsTheTitleColumn) {
  kxmolostream out;
  out.openstring(false);
  out.SetFormat(KxFormat::CSV);
  KxGetCSVHeader(out).assign(1, "S");
  KxMol mol = Make("C", "m", {});
  KxWriteCSVFile(out, *mol, 0x4001, "test");
  std::string text;
  out.GetString(text);
  EXPECT_EQ(text, "C,m\n");
}

TEST(CSV, RealFilesReadWithoutCrash) {
  // The SMILES sits in their second column, so every data record fails.
  kxtest::StderrCapture err;
  for (const char* name : {"csv/rdkit_fewSmi.csv", "csv/rdkit_fewSmi.2.csv"}) {
    SCOPED_TRACE(name);
    const ReadResult r = ReadAll(kxtest::ReadFileBytes(kxtest::DataPath(name)));
    EXPECT_TRUE(r.mols.empty());
    EXPECT_GE(r.failures, 8u);
    EXPECT_FALSE(r.header.empty());
  }
}

TEST(CSV, RoundTrip) {
  const std::string text =
      "SMILES,Name,TPSA,Note\n"
      "CC1=CC(=O)C=CC1=O,quinone,34.14,\"two, parts\"\n"
      "O=[N+]([O-])c1ccccc1,nitro,82.78,line1|line2\n"
      "C[C@H](N)C(=O)O,alanine,63.3,'a|b'\n";
  const ReadResult first = ReadAll(text);
  ASSERT_EQ(first.mols.size(), 3u);
  std::vector<KxMol> mols;
  for (const KxGraphMol& m : first.mols) mols.emplace_back(*m, 1);
  const ReadResult second = ReadAll(WriteAll(mols));
  ASSERT_EQ(second.mols.size(), 3u);
  EXPECT_EQ(second.header, (std::vector<std::string>{"SMILES", "TITLE", "TPSA", "Note"}));
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Smiles(*second.mols[i]), Smiles(*first.mols[i]));
    EXPECT_STREQ(second.mols[i]->GetTitle(), first.mols[i]->GetTitle());
    EXPECT_EQ(SDPairs(*second.mols[i]), SDPairs(*first.mols[i]));
  }
  EXPECT_EQ(SDPairs(*first.mols[2]), (Pairs{{"TPSA", "63.3"}, {"Note", "a|b"}}));
}

// An SD value as a CSV field carries it: its lines that are not empty.
std::string NonEmptyLines(const std::string& value) {
  std::string out;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find_first_of("\r\n", start);
    if (end == std::string::npos) end = value.size();
    if (end > start) out += (out.empty() ? "" : "\n") + value.substr(start, end - start);
    start = end + 1;
  }
  return out;
}

// Every molecule of the SD files written as CSV reads back as the molecule
// written: the SMILES column (with the enhanced stereo groups of V3000
// stereo collections in its extended field), the title and the SD values.
TEST(CSV, EveryMoleculeWrittenReadsBack) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  size_t count = 0, groups = 0;
  for (const std::string& file : roundtrip::SDFiles()) {
    // Its N-H bound to technetium loses its stereo through every SMILES
    // reader, the SMILES format's own as well.
    if (file.ends_with("rdkit_github1251.mol")) continue;
    for (const KxGraphMol& mol : roundtrip::ReadFile(file)) {
      if (mol->NumAtoms() == 0) continue;
      ++count;
      std::vector<KxMol> one;
      one.emplace_back(*mol, 1);
      const std::string text = WriteAll(one);
      const ReadResult back = ReadAll(text);
      ASSERT_EQ(back.mols.size(), 1u) << file << "\n" << text;
      EXPECT_EQ(back.failures, 0u) << text;
      const std::string smiles = Smiles(*mol);
      groups += smiles.find(" |") != std::string::npos;
      EXPECT_EQ(Smiles(*back.mols[0]), smiles) << file;
      EXPECT_EQ(back.mols[0]->GetTitle(), std::string(KxSingleLineField(mol->GetTitle()))) << file;
      Pairs expected = SDPairs(*mol);
      for (auto& pair : expected) pair.second = NonEmptyLines(pair.second);
      EXPECT_EQ(SDPairs(*back.mols[0]), expected) << file << " " << mol->GetTitle();
    }
  }
  EXPECT_GE(count, 300u);
  EXPECT_GE(groups, 4u);
}

}  // namespace
}  // namespace KxChem
