// Bonds and bond orders that the read dispatch derives for coordinate-only
// files, on real files: the molecule comes out as the chemist drew it.
#include <gtest/gtest.h>

#include <string>

#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/hydrogens.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "test_support.h"

namespace KxChem {
namespace {

std::string CanonicalOf(KxMolBase& mol) {
  KxSuppressHydrogens(mol, false, false, true);
  return KxGenerateSmiles(mol, KxSmilesFlavor::Canonical);
}

std::string CanonicalOf(const std::string& smiles) {
  KxGraphMol mol;
  EXPECT_TRUE(KxSmilesToMol(*mol, smiles));
  return CanonicalOf(*mol);
}

TEST(CoordinateBonds, XYZFilesComeOutAsDrawn) {
  struct Case {
    const char* file;
    const char* smiles;
  };
  // A file that lists its hydrogens gives every count: a tertiary amine
  // stays neutral.
  for (const Case c : {Case{"xyz/cdk_viagra.xyz", "CCCc1nn(C)c2c(=O)[nH]c(-c3cc(S(=O)(=O)N4CCN(C)CC4)ccc3OCC)nc12"},
                       Case{"xyz/xyz_explicit_h_amine_protonated.xyz",
                            "CN(C)[C@H]1C[C@@H]2[C@@H](CN1)[C@@H](NCN2)N[C@H]3CCC[C@H](C3)Br"},
                       Case{"xyz/rdkit_ethane.xyz", "CC"},
                       Case{"xyz/rdkit_acetate.xyz", "CC(=O)[O-]"},
                       Case{"xyz/iodata_s66_4114_02WaterMeOH.xyz", "O.CO"}}) {
    kxmolistream in;
    ASSERT_TRUE(in.open(kxtest::DataPath(c.file).c_str())) << c.file;
    KxGraphMol mol;
    ASSERT_TRUE(KxReadMolecule(in, *mol)) << c.file;
    EXPECT_EQ(CanonicalOf(*mol), CanonicalOf(c.smiles)) << c.file;
  }
}

}  // namespace
}  // namespace KxChem
