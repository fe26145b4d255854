// Bonds and bond orders that the read dispatch derives for coordinate-only
// files, on real files: the molecule comes out as the chemist drew it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chem/dispatch/read_dispatch.h"
#include "chem/formats/pdb/pdb_read.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/allowed_valence.h"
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

// 3D ligands written by another program with every hydrogen: the bond
// orders perceived close the shells the listed hydrogens leave open, and no
// hydrogen is added, with the charge columns read or not (where the file
// does not say, an iminium's charge sits on its nitrogen). A file that lists
// the nitrogen's hydrogen only leaves its carbons to perception, whose C=N
// follows the bond's length (1.30 A) as it does from heavy atoms alone.
TEST(CoordinateBonds, PDBLigandsKeepTheirListedHydrogens) {
  struct Case {
    const char* file;
    unsigned int flavor;
    const char* smiles;
  };
  const unsigned int charges = KxIFlavor::PDB::Default | KxIFlavor::PDB::FormalCharges;
  const char* const guanidinium = "C[NH+]=C(N(C)C)N(C)C(N(C)C(=[NH+]C)N(C)C)N(C)C(=[NH+]C)N(C)C";
  for (const Case c : {Case{"bond_orders/rdkit_hydrazone_3dH.pdb", KxIFlavor::PDB::Default, "CCOc1ccc(cc1)C=NNC(=O)COc2ccc(cc2C)C"},
                       Case{"bond_orders/rdkit_hydrazone_3dH.pdb", charges, "CCOc1ccc(cc1)C=NNC(=O)COc2ccc(cc2C)C"},
                       Case{"bond_orders/rdkit_guanidinium_3dH.pdb", KxIFlavor::PDB::Default, guanidinium},
                       Case{"bond_orders/rdkit_guanidinium_3dH.pdb", charges, guanidinium},
                       Case{"bond_orders/rdkit_azoxy_3dH.pdb", KxIFlavor::PDB::Default, "CCC[N+](=NCc1ccccc1)[O-]"},
                       Case{"bond_orders/rdkit_azoxy_3dH.pdb", charges, "CCC[N+](=NCc1ccccc1)[O-]"},
                       Case{"bond_orders/rdkit_hydrazone_polarH.pdb", KxIFlavor::PDB::Default,
                            "CCOc1ccc(cc1)C=NNC(=O)COc2ccc(cc2C)C"}}) {
    kxmolistream in;
    ASSERT_TRUE(in.open(kxtest::DataPath(c.file).c_str())) << c.file;
    in.SetFlavor(KxFormat::PDB, c.flavor);
    KxGraphMol mol;
    ASSERT_TRUE(KxReadMolecule(in, *mol)) << c.file;
    EXPECT_EQ(CanonicalOf(*mol), CanonicalOf(c.smiles)) << c.file << " flavour " << c.flavor;
  }
}

// Ligands whose coordinates clash (two groups of 3MO0's E11 1.97 A apart;
// 1F9Y's HHR with its CH2 and ring carbon swapped against the record's
// bonds; 1CB8's methane within bonding distance of a sugar O), with
// hydrogens placed from the record's bonds: a hydrogen stands nearer another
// atom than its own, a full carbon within reach of another atom. The PDB's
// CONECT keeps a hydrogen on its own atom and outranks a bond the distances
// found; in XYZ a hydrogen goes to the nearest atom that can take it, and no
// atom ends past every valence it can have.
TEST(CoordinateBonds, HydrogensOfAClashGoWhereTheyFit) {
  struct Case {
    const char* file;
    const char* smiles;  // null: the record's bonds cannot be read back
  };
  const char* const e11 = "CN(C)CCCNC1=NC2=CC(=C(C=C2C(=N1)NC3CCN(CC3)CC=4C=CC=CC4)OC)OC";
  for (const Case c : {Case{"bond_orders/rcsb14k_12676_3dH.pdb", e11}, Case{"bond_orders/rcsb14k_12676_3dH.xyz", e11},
                       Case{"bond_orders/rcsb14k_4959_3dH.xyz", nullptr},
                       Case{"bond_orders/rcsb14k_803_3dH.pdb", "C.CC1C(C(C(CO1)O)O)O"}}) {
    kxmolistream in;
    ASSERT_TRUE(in.open(kxtest::DataPath(c.file).c_str())) << c.file;
    KxGraphMol mol;
    ASSERT_TRUE(KxReadMolecule(in, *mol)) << c.file;
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol->GetAtoms());
    for (; it->IsValid(); it->Next())
      EXPECT_TRUE(KxHasAllowedValence(it->Current())) << c.file << " atom " << it->Current().GetIdx();
    if (c.smiles) {
      EXPECT_EQ(CanonicalOf(*mol), CanonicalOf(c.smiles)) << c.file;
    }
  }
}

}  // namespace
}  // namespace KxChem
