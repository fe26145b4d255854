// Residue names and chain ids mapped to fit the PDB columns.
#include <gtest/gtest.h>

#include "chem/biopolymer/residue.h"
#include "chem/formats/pdb/pdb_names.h"
#include "chem/formats/pdb/pdb_test_util.h"
#include "system/error_handler.h"
#include "test_support.h"

namespace KxChem {
namespace {

// One atom per (residue name, chain id).
KxGraphMolecule Molecule(const std::vector<std::pair<std::string, std::string>>& residues) {
  // Every atom is carbon, with only the residue name and chain id set.
  KxGraphMolecule mol;
  for (const auto& [name, chain] : residues) {
    KxResidue r;
    r.name = name;
    r.chain_id = chain;
    KxAtomSetResidue(*mol.NewAtom(6u), r);
  }
  return mol;
}

// Atom order, so the result lines up with the list given to Molecule.
std::vector<std::pair<std::string, std::string>> Names(const KxMolBase& mol) {
  std::vector<std::pair<std::string, std::string>> out;
  for (KxAtomBase* a : pdbtest::Atoms(mol)) out.emplace_back(KxAtomGetResidue(*a).name, KxAtomGetResidue(*a).chain_id);
  return out;
}

// The names are already short. Their identity mappings are too short to report, so even at debug
// level nothing is written.
TEST(PDBNames, CompliantMoleculeIsLeftAlone) {
  KxGraphMolecule mol = Molecule({{"ALA", "A"}, {"  A", "B"}});
  kxtest::StderrCapture capture;
  KxSystem::KxErrorLevelScope debug(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Debug);
  // 0x200 is MapNonCompliant.
  EXPECT_TRUE(KxMakePDBNamesCompliant(mol, 0x200));
  EXPECT_EQ(Names(mol), (std::vector<std::pair<std::string, std::string>>{{"ALA", "A"}, {"  A", "B"}}));
  EXPECT_EQ(capture.Text(), "");
}

TEST(PDBNames, LongNamesMapped) {
  KxGraphMolecule mol =
      Molecule({{"LIG1", "A"}, {"LIG2", "A"}, {"LIG1", "A"}, {"ALA", "A"}, {"ALAX", "AA"}, {"HOH", "AB"}, {"HOH", "AA"}});
  kxtest::StderrCapture capture;
  {
    KxSystem::KxErrorLevelScope debug(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Debug);
    ASSERT_TRUE(KxMakePDBNamesCompliant(mol, 0x200));
  }
  // The trace: LIG1 takes its free prefix LIG. LIG2's prefix is already generated, so it gets "
  // 01". ALAX's prefix is an existing short name, so it gets " 02". Chain A is reserved, so AA
  // becomes B and AB becomes C.
  EXPECT_EQ(Names(mol), (std::vector<std::pair<std::string, std::string>>{
                            {"LIG", "A"}, {" 01", "A"}, {"LIG", "A"}, {"ALA", "A"}, {" 02", "B"}, {"HOH", "C"},
                            {"HOH", "B"}}));
  const std::string text = capture.Text();
  EXPECT_NE(text.find("Mapped residue name LIG1 to LIG to be PDB format compliant"), std::string::npos) << text;
  EXPECT_NE(text.find("Mapped residue name LIG2 to  01 to be PDB format compliant"), std::string::npos) << text;
  EXPECT_NE(text.find("Mapped chain ID AA to B to be PDB format compliant"), std::string::npos) << text;
}

TEST(PDBNames, FailuresWithoutMappingOrCandidates) {
  KxGraphMolecule mol = Molecule({{"ALA", "A"}, {"HOH1", "AB"}});
  kxtest::StderrCapture capture;
  // Flavor 0 has no mapping, so the first long name fails.
  EXPECT_FALSE(KxMakePDBNamesCompliant(mol, 0));
  EXPECT_EQ(capture.CountStartingWith("Warning: Could not write PDB file for molecule with residue name HOH1"), 1)
      << capture.Text();
  EXPECT_EQ(pdbtest::Write(mol, 0x044), "");  // nothing written

  KxGraphMolecule chains = Molecule({{"ALA", "AB"}});
  EXPECT_FALSE(KxMakePDBNamesCompliant(chains, 0));
  EXPECT_EQ(capture.CountStartingWith("Warning: Could not write PDB file for molecule with chain ID AB"), 1);

  // 63 distinct long chain ids: the 62 candidates run out.
  std::vector<std::pair<std::string, std::string>> many;
  // All 63 chain ids are long, and only 62 candidates exist, so the last one fails.
  for (int i = 0; i < 63; ++i) many.emplace_back("ALA", "C" + std::to_string(i));
  KxGraphMolecule manyChains = Molecule(many);
  EXPECT_FALSE(KxMakePDBNamesCompliant(manyChains, 0x200));
  EXPECT_EQ(capture.CountStartingWith("Warning: Could not write PDB file for molecule. Chain ID naming failure."), 1);

  // 101 long names with one prefix: the prefix and 99 candidates, then none.
  many.clear();
  // LIG0 takes LIG and the next 99 take " 01" to " 99". LIG100 finds nothing left.
  for (int i = 0; i < 101; ++i) many.emplace_back("LIG" + std::to_string(i), "A");
  KxGraphMolecule manyNames = Molecule(many);
  EXPECT_FALSE(KxMakePDBNamesCompliant(manyNames, 0x200));
  EXPECT_EQ(capture.CountStartingWith("Warning: Could not write PDB file for molecule. Residue naming failure."), 1);
}

}  // namespace
}  // namespace KxChem
