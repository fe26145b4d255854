#include "chem/smiles/sln_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "chem/perception/aromaticity.h"
#include "chem/perception/mol_builder_test_util.h"
#include "chem/perception/rings.h"

namespace {

using KxChem::KxMolBase;

std::string Sln(const char* text, unsigned flavour = 0x10) {
  auto mol = kxtest::BuildMol(text);
  KxChem::KxAssignAromaticFlags(*mol, KxChem::KxAroModel::Tripos, true, 0, false);
  std::string out;
  KxChem::KxGenerateSln(out, *mol, flavour);
  return out;
}

TEST(SlnWriter, Texts) {
  EXPECT_EQ(Sln("C1CCCCC1"), "C[1]H2CH2CH2CH2CH2CH2@1");
  EXPECT_EQ(Sln("CC(C)C"), "CH3CH(CH3)CH3");
  EXPECT_EQ(Sln("[NH4+]"), "N[+]H4");
}

}  // namespace
