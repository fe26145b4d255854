#include "chem/smiles/smiles_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/perception/aromaticity.h"
#include "chem/perception/kekule.h"
#include "chem/perception/mol_builder_test_util.h"
#include "chem/perception/rings.h"
#include "test_support.h"

namespace {

using KxChem::KxAtomBase;
using KxChem::KxBondBase;
using KxChem::KxMolBase;
namespace F = KxChem::KxSmilesFlavor;

// Rings and aromaticity as the stream writers perceive them.
std::unique_ptr<KxMolBase> Mol(const char* text) {
  auto mol = kxtest::BuildMol(text);
  KxChem::KxAssignAromaticFlags(*mol, KxChem::KxAroModel::Quorvel, true, 0, false);
  KxChem::KxFindRingAtomsAndBonds(*mol);
  return mol;
}

std::string Smi(const KxMolBase& mol, unsigned flavour = KxChem::KxSmilesDefaultFlavor) {
  std::string out;
  KxChem::KxGenerateSmiles(out, mol, flavour);
  return out;
}

TEST(SmilesWriter, CanonicalBasics) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"OCC", "CCO"},
      {"CCO", "CCO"},
      {"OC(=O)C", "CC(=O)O"},
      {"C1=CC=CC=C1", "c1ccccc1"},
      {"[NH4+]", "[NH4+]"},
      {"C[O-]", "C[O-]"},
      {"C#N", "C#N"},
      {"C1CC1.C1CCCCC1", "C1CC1.C1CCCCC1"},
  };
  for (const Case& c : cases) {
    auto mol = Mol(c.in);
    EXPECT_EQ(Smi(*mol), c.out) << c.in;
  }
}

}  // namespace
