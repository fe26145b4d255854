// SMILES files from other toolkits' test suites, read line by line: every
// line gives a clean result, and the well-formed files read completely.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chem/molecule/mol_factory.h"
#include "chem/smiles/smiles_parser.h"
#include "system/compress.h"
#include "test_support.h"

namespace {

struct FileCase {
  const char* name;
  unsigned lines;   // non-empty lines
  unsigned parsed;  // lines read without failure
};

unsigned ParsedLines(const std::string& text, unsigned& lines) {
  std::unique_ptr<KxChem::KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
  KxChem::KxSmilesParseOptions opts;
  opts.quiet = 1;
  unsigned parsed = 0;
  lines = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    ++lines;
    mol->Clear();
    if (KxChem::KxParseSmiles(*mol, line, opts)) ++parsed;
  }
  return parsed;
}

std::string FileText(const std::string& name) {
  std::string bytes = kxtest::ReadFileBytes(kxtest::DataPath("smiles/" + name));
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) {
    std::string out;
    EXPECT_TRUE(KxPlatform::KxDecompressBuffer(out, bytes.data(), bytes.size(), "gz")) << name;
    return out;
  }
  return bytes;
}

TEST(SmilesRealFiles, EveryLineGivesACleanResult) {
  // Refusals: %(nnn) ring numbers (102Uridine), the malformed fuzz input,
  // and the few lines of the others that use forms this grammar refuses
  // or that have no Kekule structure.
  const FileCase cases[] = {
      {"cdk_drugs.smi", 141, 141},
      {"cdk_tabs.smi", 5, 5},
      {"cdk_test.smi", 5, 5},
      {"obabel_102Uridine.smi", 1, 0},
      {"obabel_Steffen_PubChem.smi", 34, 34},
      {"obabel_canon-deep-recursion.smi", 1, 1},
      {"obabel_cansmi-roundtrip.smi", 4372, 4241},
      {"obabel_cyclobutane_D1.smi", 1, 1},
      {"obabel_error2.smi", 14, 13},
      {"obabel_nci.smi", 1005, 1005},
      {"rdkit_chembl_20_chiral.smi.gz", 10000, 10000},
      {"rdkit_zinc.frags.500.q.smi", 500, 500},
  };
  for (const FileCase& c : cases) {
    unsigned lines = 0;
    const unsigned parsed = ParsedLines(FileText(c.name), lines);
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(parsed, c.parsed) << c.name;
  }
}

}  // namespace
