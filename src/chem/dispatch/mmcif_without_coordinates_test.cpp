// Molecules without coordinates through our mmCIF writer and reader: the
// file places every atom at the origin, which gives the reader no geometry,
// so all it reads back is what the file states. Every atom, bond and order,
// charge, hydrogen and tetrahedral R/S label must come back, whatever the
// residues the molecule is cut into: several fragments, several residues
// of one name, ions, water, salts. Double-bond E/Z has no place in the file
// without coordinates, and is left open.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chem/dispatch/buffer_conversion.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/formats/mdl/stereo_prep.h"
#include "chem/molecule/graph_mol.h"
#include "chem/perception/canonical_rank.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "test_support.h"

namespace KxChem {
namespace {

namespace fs = std::filesystem;

// What the file states: E/Z is left out (no place for it without
// coordinates), and so are isotopes and atom maps (the writer warns).
constexpr unsigned kStated = KxSmilesFlavor::Canonical | KxSmilesFlavor::AtomStereo | KxSmilesFlavor::RGroups;

std::string Stated(const KxMolBase& mol) { return KxGenerateSmiles(mol, kStated); }

struct RoundTrip {
  std::string text;
  std::string warnings;
  KxGraphMolecule back;
  bool read = false;
};

void ThroughMMCIF(const KxMolBase& mol, RoundTrip& out) {
  {
    kxtest::StderrCapture warned;
    out.text = KxWriteMolToBuffer(KxFormat::MMCIF, KxDefaultOFlavor(KxFormat::MMCIF), false, mol);
    out.warnings = warned.Text();
  }
  out.read = KxReadMolFromBuffer(out.back, KxFormat::MMCIF, KxDefaultIFlavor(KxFormat::MMCIF), false, out.text);
}

// Each row a molecule from SMILES; `back` is what reads back when the file
// cannot state everything (empty: the molecule itself), with the warning
// that says so.
TEST(MMCIFWithoutCoordinates, EveryResidueReadsBackAsStated) {
  struct Case {
    const char* smiles;
    const char* back;
    const char* warning;
  } cases[] = {
      // An acid beside water: the acid's residue, the default record UNL 1,
      // had no component record (acetate came back).
      {"CC(=O)O.O", "", ""},
      {"CC(=O)O.OC(=O)c1ccccc1", "", ""},  // two residues UNL
      {"N[C@@H](C)C(=O)O.O", "", ""},      // a stereocentre beside water
      {"N[C@@H](C)C(=O)O.N[C@@H](C)C(=O)O", "", ""},
      {"C[C@H](O)CC.C[C@@H](N)CC.O", "", ""},
      {"N[C@@H](C)C(=O)NCC(=O)O", "", ""},  // a peptide bond between residues
      {"NCC(=O)O.NCC(=O)[O-].[Na+]", "", ""},
      // Residues GLY whose bond orders differ.
      {"NCC(=O)O.NC=C(O)O", "", ""},
      {"NCC(O)=NCC(=O)O", "", ""},
      {"CC(=O)[O-].[Na+]", "", ""},
      {"[NH4+].[Cl-]", "", ""},
      {"[O-][n+]1ccccc1.CN(C)C.Cl", "", ""},
      {"OP(=O)(O)O.OP(=O)([O-])[O-].[K+].[K+]", "", ""},
      {"CS(C)=O.O.O", "", ""},
      // The only hydrogen atoms are those of the stereocentres and no other
      // carbon needs one: the N and O stated neutral keep theirs.
      {"C(#N)NC1=N[C@@H]([C@@H](C(=O)N1)[N+](=O)[O-])O", "", ""},
      // Residues of one name whose centres differ: the record of the name
      // can state neither label.
      {"N[C@@H](C)C(=O)O.N[C@H](C)C(=O)O", "NC(C)C(=O)O.NC(C)C(=O)O", "differ in the stereo of atom CA"},
      // E/Z is left open.
      {"C/C=C/C.O", "CC=CC.O", ""},
  };
  for (const Case& c : cases) {
    KxGraphMolecule mol;
    ASSERT_TRUE(KxSmilesToMol(mol, c.smiles)) << c.smiles;
    RoundTrip rt;
    ThroughMMCIF(mol, rt);
    ASSERT_TRUE(rt.read) << c.smiles << "\n" << rt.text;
    EXPECT_NE(rt.warnings.find("has no coordinates, written to mmCIF"), std::string::npos) << c.smiles;
    KxGraphMolecule expected;
    ASSERT_TRUE(KxSmilesToMol(expected, *c.back ? c.back : c.smiles));
    EXPECT_EQ(Stated(rt.back), Stated(expected)) << c.smiles << "\n" << rt.text;
    EXPECT_EQ(rt.back.GetDimension(), 0u) << c.smiles;
    if (*c.warning) {
      EXPECT_NE(rt.warnings.find(c.warning), std::string::npos) << c.smiles << "\n" << rt.warnings;
    }
  }
}

// XYZ, like mmCIF, PDB and MOL2, says that it placed every atom at the
// origin; a molecule with coordinates goes out without a word.
TEST(MMCIFWithoutCoordinates, CoordinateFormatsWarnOfMissingCoordinates) {
  KxGraphMolecule mol;
  ASSERT_TRUE(KxSmilesToMol(mol, "CC(=O)O"));
  mol.SetTitle("acetic_acid");
  for (unsigned int format : {KxFormat::XYZ, KxFormat::MMCIF}) {
    kxtest::StderrCapture warned;
    KxWriteMolToBuffer(format, KxDefaultOFlavor(format), false, mol);
    EXPECT_NE(warned.Text().find("molecule 'acetic_acid' has no coordinates"), std::string::npos) << format;
  }
  const std::string xyz = "2\nplaced\nC 0 0 0\nO 1.4 0 0\n";
  KxGraphMolecule placed;
  ASSERT_TRUE(KxReadMolFromBuffer(placed, KxFormat::XYZ, KxDefaultIFlavor(KxFormat::XYZ), false, xyz));
  for (unsigned int format : {KxFormat::XYZ, KxFormat::MMCIF}) {
    kxtest::StderrCapture warned;
    KxWriteMolToBuffer(format, KxDefaultOFlavor(format), false, placed);
    EXPECT_EQ(warned.Text().find("has no coordinates"), std::string::npos) << format << warned.Text();
  }
}

fs::path Shared() { return fs::path(kxtest::DataPath("")) / "../../../shared/testdata"; }

// The records of the shared files that the file leaves open, by file and
// record number, with why.
struct OpenRecords {
  const char* file;
  std::set<int> records;
  const char* why;
};
const OpenRecords kOpen[] = {
    // Stereo that no R/S label states: centres the CIP ranking cannot order
    // (two like oxygens on sulfur, ring centres whose label is r/s, a
    // nitrogen bound to a metal), and stereo a drawing marks on atoms that
    // are no centres (two like neighbours), whose marks also decide the
    // order of the canonical text.
    {"obabel_SamplesTechMan.sdf", {32, 34, 42, 43}, "no CIP label"},
    {"obabel_Samples.sdf", {3, 12, 26}, "no CIP label"},
    {"obabel_cyclohexanetriol_D1.mol", {1}, "r/s ring centres"},
    {"obabel_inositol_myo.mol", {1}, "r/s ring centres"},
    {"rdkit_github1251.mol", {1}, "N bound to a metal"},
    {"rdkit_github2285.sdf", {1}, "S of two like O"},
    // Hydrogen counts other than an atom's charge and bonds give, which the
    // file has no place for: radicals and bare atoms (the writer warns of
    // the radicals it sees), a neutral =[NH2] or five-bonded ammonium.
    {"obabel_nci.smi", {499}, "hydrogens of no closed shell"},
    {"obabel_SamplesTechMan.sdf", {1, 6, 27, 28, 39}, "hydrogens of no closed shell"},
    {"obabel_Samples.sdf", {28}, "hydrogens of no closed shell"},
};

bool IsOpen(const std::string& file, int record) {
  for (const OpenRecords& open : kOpen)
    if (file == open.file && open.records.count(record) != 0) return true;
  return false;
}

// Every molecule of the shared SMILES files, and every record of the shared
// SD and MOL2 files with its coordinates cleared (its stereo taken from
// them first), reads back from our mmCIF as it was written, but for the
// records listed above, which must still differ (a mend shows here).
TEST(MMCIFWithoutCoordinates, SharedFilesReadBackAsWritten) {
  if (!fs::exists(Shared())) GTEST_SKIP() << "no shared test files beside the repository";
  // SMILES files of drugs and (of the large NCI file, to keep the check
  // quick) of salts; the SD files hold drawings of several fragments, ions
  // and stereocentres.
  const fs::path salts = Shared() / "smiles" / "obabel_nci.smi";
  std::vector<fs::path> files = {Shared() / "smiles" / "cdk_drugs.smi", salts};
  for (const char* folder : {"sdf", "mol2"})
    for (const auto& entry : fs::directory_iterator(Shared() / folder)) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 4 && (name.rfind(".sdf") == name.size() - 4 || name.rfind(".mol2") == name.size() - 5 ||
                              name.rfind(".mol") == name.size() - 4))
        files.push_back(entry.path());
    }
  size_t molecules = 0;
  for (const fs::path& file : files) {
    kxmolistream in;
    if (!in.open(file.string().c_str())) continue;
    kxtest::StderrCapture quiet;  // the files' own faults
    for (int record = 1;; ++record) {
      KxGraphMolecule mol;
      if (!KxReadMolecule(in, mol)) break;
      if (mol.NumAtoms() == 0) continue;
      if (mol.GetDimension() == 3) KxPerceiveStereoFrom3D(mol, false, "test");
      if (mol.GetDimension() != 0) {
        const std::vector<float> zeros(3 * static_cast<size_t>(mol.GetMaxAtomIdx()), 0.0f);
        mol.SetCoords(zeros.data());
        mol.SetDimension(0);
      }
      const std::string before = Stated(mol);
      if (file == salts && before.find('.') == std::string::npos) continue;
      RoundTrip rt;
      ThroughMMCIF(mol, rt);
      ++molecules;
      const std::string name = file.filename().string();
      EXPECT_TRUE(rt.read) << name << " " << record;
      if (IsOpen(name, record))
        EXPECT_NE(Stated(rt.back), before) << name << " " << record << " reads back whole now";
      else
        EXPECT_EQ(Stated(rt.back), before) << name << " " << record << "\n" << rt.warnings;
    }
  }
  EXPECT_GT(molecules, 300u);
}

}  // namespace
}  // namespace KxChem
