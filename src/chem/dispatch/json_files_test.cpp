// JSON molecule documents through the molecule streams: how records are cut
// from a file, bad records skipped, and real PDB and SD files written as
// JSON and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chem/dispatch/json_round_trip.h"
#include "chem/dispatch/round_trip_files.h"
#include "chem/molecule/mc_mol.h"
#include "chem/styles/style_json.h"
#include "system/error_handler.h"
#include "test_support.h"

namespace KxChem {
namespace {

using jsontest::Difference;
using jsontest::ReadText;
using jsontest::WriteJSON;

const std::string kMethane = R"({"type":"mol","version":"0.91","title":"methane","atoms":[{"imphcount":4}]})";
const std::string kWater = R"({"type":"mol","version":"0.91","title":"wa\"ter\\","atoms":[{"atno":8,"imphcount":2}]})";

std::vector<std::string> Titles(const std::vector<KxGraphMol>& mols) {
  std::vector<std::string> out;
  for (const KxGraphMol& m : mols) out.push_back(m->GetTitle());
  return out;
}

// The title of the second document ends in an escaped backslash: the record
// ends where the JSON says, not one quote later.
TEST(JSONFiles, ArraysCommasAndLineBreaksGiveTheSameMolecules) {
  const std::vector<std::string> expected = {"methane", "wa\"ter\\", "methane"};
  const std::string texts[] = {
      kMethane + kWater + kMethane,
      "[" + kMethane + "," + kWater + ",\n" + kMethane + "]\n",
      kMethane + "\n" + kWater + "\r\n" + kMethane + "\n",
      " ,," + kMethane + " , " + kWater + "\t" + kMethane,
  };
  for (const std::string& text : texts) {
    kxtest::StderrCapture err;
    EXPECT_EQ(Titles(ReadText(text, KxFormat::JSON)), expected) << text;
    EXPECT_EQ(err.Text(), "") << text;
  }
  KxMol mc(1);
  kxmolistream in;
  ASSERT_TRUE(in.openstring(texts[1]));
  in.SetFormat(KxFormat::JSON);
  int n = 0;
  while (KxReadMolecule(in, *mc)) ++n;
  EXPECT_EQ(n, 3);
}

TEST(JSONFiles, ABadRecordIsSkippedAndReadingGoesOn) {
  kxtest::StderrCapture err;
  const auto mols = ReadText(kMethane + R"({"type":"mol","version":"2.0"})" + kWater, KxFormat::JSON);
  EXPECT_EQ(Titles(mols), (std::vector<std::string>{"methane", "wa\"ter\\"}));
  EXPECT_EQ(err.CountStartingWith("Warning: JSON: document version 2.0"), 1);

  kxtest::StderrCapture err2;
  EXPECT_EQ(Titles(ReadText(kMethane + " x" + kWater, KxFormat::JSON)),
            (std::vector<std::string>{"methane", "wa\"ter\\"}));
  EXPECT_EQ(err2.CountStartingWith("Warning: invalid json document"), 1);
}

TEST(JSONFiles, DispatchPerceivesAfterReading) {
  const auto mols = ReadText(R"({"type":"mol","version":"0.91","smiles":"c1ccccc1O"})", KxFormat::JSON);
  ASSERT_EQ(mols.size(), 1u);
  EXPECT_TRUE(mols[0]->HasPerceived(KxPerceived::Rings));
  EXPECT_TRUE(mols[0]->HasPerceived(KxPerceived::Aromaticity));
}

// Styles are not in the default output flavor; the round trip asks for them.
constexpr unsigned kWithStyles = 0x4397 | KxOFlavor::JSON::Styles;

void ExpectRoundTrip(const std::vector<KxGraphMol>& mols, const std::string& name) {
  size_t refused = 0;
  const std::string first = WriteJSON(mols, kWithStyles, &refused);
  EXPECT_EQ(refused, 0u) << name;
  const auto back = ReadText(first, KxFormat::JSON);
  ASSERT_EQ(back.size(), mols.size()) << name;
  for (size_t i = 0; i < mols.size(); ++i) EXPECT_EQ(Difference(*mols[i], *back[i]), "") << name << " record " << i;
  // From then on the text is a fixed point. (The first read drops the
  // "atomstereo" and "bondstereo" flags: setting the coordinates, which comes
  // after them, clears them.)
  const std::string second = WriteJSON(back, kWithStyles);
  const std::string again = WriteJSON(ReadText(second, KxFormat::JSON), kWithStyles);
  const std::string& text = second;
  const size_t at = std::mismatch(text.begin(), text.end(), again.begin(), again.end()).first - text.begin();
  EXPECT_EQ(at, text.size()) << name << ": " << text.substr(at < 80 ? 0 : at - 80, 160) << "\n"
                             << again.substr(at < 80 ? 0 : at - 80, 160);
}

TEST(JSONFiles, RealFilesWrittenAndReadBack) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  for (const char* name : {"pdb/rdkit_1CRN.pdb", "pdb/biopython_disordered.pdb", "pdb/gemmi_1lzh.pdb.gz",
                           "pdb/gemmi_4oz7.pdb", "pdb/obabel_1ubq.pdb.gz", "sdf/rdkit_NCI_aids_few.sdf",
                           "sdf/obabel_Samples.sdf"}) {
    kxmolistream in;
    ASSERT_TRUE(in.open(kxtest::DataPath(name).c_str())) << name;
    const auto mols = jsontest::ReadAll(in);
    ASSERT_FALSE(mols.empty()) << name;
    ExpectRoundTrip(mols, name);
  }
}

// A 3D record keeps its stereo through JSON as a SMILES writer sees it, ring
// cis/trans and fusion centres included (they are centres only by the
// symmetry classes, which the document does not carry), and everything else
// the document holds.
TEST(JSONFiles, ThreeDRecordsKeepTheirStereo) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  std::vector<std::string> files = roundtrip::SDFiles();
  files.push_back(kxtest::DataPath("own_formats/json_ring_stereo_3d.mol2"));
  size_t count = 0;
  for (const std::string& file : files) {
    std::vector<KxGraphMol> mols = roundtrip::ReadFile(file);
    std::erase_if(mols, [](const KxGraphMol& m) { return m->GetDimension() != 3; });
    if (mols.empty()) continue;
    count += mols.size();
    ExpectRoundTrip(mols, file);
  }
  EXPECT_GE(count, 60u);
}

// ANISOU records, groups, SD data and styles on a molecule read from PDB.
TEST(JSONFiles, AnisouGroupsDataAndStylesTravel) {
  const std::string pdb =
      "ATOM      1  N   ALA A  12B     11.104   6.134  -6.504  0.50 35.88           N  \n"
      "ANISOU    1  N   ALA A  12B     4917   3856   3830    282   -107    341       N  \n"
      "ATOM      2  CA AALA A  12B     11.639   6.071  -5.147  1.00 36.24           C  \n"
      "HETATM    3  O   HOH A 101      12.000   7.000  -4.000  1.00 20.00           O  \n"
      "END\n";
  auto mols = ReadText(pdb, KxFormat::PDB);
  ASSERT_EQ(mols.size(), 1u);
  KxMolBase& mol = *mols[0];
  int u[6];
  ASSERT_TRUE(KxGetAnisouArray(u, *jsontest::AtomList(mol)[0]));
  mol.NewGroup(5, jsontest::AtomList(mol));
  KxAddSDData(mol, "source", "inline <pdb>");
  ASSERT_TRUE(KxStyleListFromJSONText(mol, R"({"stylelist":[{},{"atomstyle":"stick"}],)"
                                           R"("atomstylemap":[{"styleid":1,"atoms":[1]}]})", true));
  ExpectRoundTrip(mols, "inline PDB");
}

}  // namespace
}  // namespace KxChem
