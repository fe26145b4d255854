/*
 * Checks KxGetMacromodelAtomType on atoms picked out of small molecules built by BuildMol, then
 * checks that the bulk assigner stores a type on every atom and reports an untyped one.
 */
#include "chem/perception/macromodel_types.h"

#include <gtest/gtest.h>

#include "chem/perception/mol_builder_test_util.h"

namespace KxChem {
namespace {

using kxtest::AtomsOf;
using kxtest::BuildMol;

TEST(MacromodelTypes, ByElementChargeDegreeAndHydrogens) {
  struct Case {
    const char* text;
    unsigned atom;  // position in GetAtoms order
    unsigned type;
  };
  // Each row names an atom by its position; for example "C=N(=C)=C" checks the nitrogen with three
  // double bonds, which falls through to 40.
  const Case cases[] = {
      {"[H]", 0, 48},          {"[H][N+](C)(C)C", 0, 44}, {"[H][O-]", 0, 45},   {"[H]N", 0, 43},
      {"[H]O", 0, 42},         {"[H]C", 0, 41},
      {"B", 0, 54},            {"C[B-](C)(C)C", 1, 55},
      {"[CH3+]", 0, 11},       {"[CH3-]", 0, 10},         {"[C]", 0, 14},       {"[C]C", 0, 14},
      {"C#N", 0, 9},           {"CC#C", 1, 1},            {"[CH2]", 0, 14},
      {"C=C", 0, 8},           {"CC=C", 1, 7},            {"CC(C)=C", 1, 2},    {"[CH3]", 0, 14},
      {"C", 0, 14},            {"CC", 0, 6},              {"CCC", 1, 5},        {"CC(C)C", 1, 4},
      {"CC(C)(C)C", 1, 3},
      {"CC#N", 2, 24},         {"C=[N+]=C", 1, 26},       {"C=N(=C)=C", 1, 40},
      {"N", 0, 29},            {"CN", 1, 28},             {"CNC", 1, 27},       {"CN(C)C", 1, 26},
      {"[NH4+]", 0, 40},       {"C[NH3+]", 1, 35},        {"C[NH2+]C", 1, 34},  {"C[N+](C)(C)C", 1, 32},
      {"C[N-]C", 1, 40},       {"CC(=O)NC", 3, 29},       {"CC(=O)N", 3, 30},   {"CC=NC", 2, 25},
      {"C=N", 1, 29},          {"C=C[N-]C", 2, 39},       {"C1=CC=NC=C1", 3, 25},  {"NC1=CC=CC=C1", 0, 30},  
      {"C=[NH2+]", 1, 37},     {"C=[NH+]C", 1, 36},       {"C=[N+](C)C", 1, 31}, {"C=[NH3+]", 1, 40},
      {"C[O-]", 1, 18},        {"C=O", 1, 15},            {"COC", 1, 16},       {"CO", 1, 17},
      {"O", 0, 19},            {"[O]", 0, 23},            {"C[OH2+]", 1, 21},   {"C=[OH+]", 1, 20},
      {"C[O+](C)(C)C", 1, 23}, {"[O-2]", 0, 23},
      {"F", 0, 56},            {"[Si]", 0, 60},           {"P", 0, 53},         {"C[S-]", 1, 51},
      {"C[S+](C)C", 1, 100},   {"C=S", 1, 101},           {"CSC", 1, 49},       {"CS", 1, 50},
      {"S", 0, 52},            {"[S+2]", 0, 52},
      {"Cl", 0, 57},           {"[Cl-]", 0, 102},         {"[Cl+]", 0, 0},      {"Br", 0, 58},
      {"I", 0, 59},            {"[Na]", 0, 0},            {"[Fe]", 0, 0},       {"[Se]", 0, 0},
  };
  for (const Case& c : cases) {
    const auto mol = BuildMol(c.text);
    EXPECT_EQ(KxGetMacromodelAtomType(*AtomsOf(*mol)[c.atom]), c.type) << c.text << " atom " << c.atom;
  }
}

TEST(MacromodelTypes, AromaticFlagsMakeNitrogenPlanar) {
  const auto own = BuildMol("CNC");
  // The aromatic flag is set after building, so only the planarity test changes; bond orders and
  // hydrogen counts stay as built.
  AtomsOf(*own)[1]->SetAromatic(true);
  EXPECT_EQ(KxGetMacromodelAtomType(*AtomsOf(*own)[1]), 29u);  // 27 when tetrahedral
  const auto nbr = BuildMol("CN(C)C");
  AtomsOf(*nbr)[3]->SetAromatic(true);
  // The amine nitrogen has no hydrogen, so the planar row {25, 29, 30} gives 25 for h 0.
  EXPECT_EQ(KxGetMacromodelAtomType(*AtomsOf(*nbr)[1]), 25u);  // 26 when tetrahedral
}

TEST(MacromodelTypes, AssignTypesEveryAtomAndReportsUntyped) {
  const auto ethanol = BuildMol("CCO");
  EXPECT_TRUE(KxAssignMacromodelAtomTypes(*ethanol));
  const auto atoms = AtomsOf(*ethanol);
  EXPECT_EQ(atoms[0]->GetIntType(), 6u);
  EXPECT_EQ(atoms[1]->GetIntType(), 5u);
  // Ethanol's carbons give 6 (degree 4, h 3) and 5 (degree 4, h 2), and its oxygen gives 17.
  EXPECT_EQ(atoms[2]->GetIntType(), 17u);

  const auto salt = BuildMol("CC(=O)[O-].[Na+]");
  // Sodium has no type, so the assigner returns false.
  EXPECT_FALSE(KxAssignMacromodelAtomTypes(*salt));
  const auto saltAtoms = AtomsOf(*salt);
  EXPECT_EQ(saltAtoms[3]->GetIntType(), 18u);  // typed all the same
  EXPECT_EQ(saltAtoms[4]->GetIntType(), 0u);
}

}  // namespace
}  // namespace KxChem
