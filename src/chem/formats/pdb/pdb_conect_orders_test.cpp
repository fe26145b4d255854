// Which multiple bonds the default PDB writer states in CONECT records.
#include "chem/formats/pdb/pdb_conect_orders.h"

#include <gtest/gtest.h>

#include "chem/biopolymer/residue.h"
#include "chem/molecule/graph_mol.h"

namespace KxChem {
namespace {

KxAtomBase* Add(KxMolBase& mol, unsigned z, bool hetero, int charge = 0) {
  KxAtomBase* a = mol.NewAtom(z);
  KxResidue r;
  r.name = hetero ? "UNL" : "LYS";
  r.hetero = hetero;
  KxAtomSetResidue(*a, r);
  a->SetFormalCharge(charge);
  return a;
}

bool Listed(const std::vector<uint8_t>& peers, const KxBondBase* b) {
  return b->GetIdx() < peers.size() && peers[b->GetIdx()] != 0;
}

TEST(PDBConectOrders, EveryMultipleBondOfAHetatmAtom) {
  KxGraphMolecule mol;
  // A ligand: vinyl nitro group, its charges on N and one O, and a C=O
  // far from them.
  KxAtomBase* c1 = Add(mol, 6, true);
  KxAtomBase* c2 = Add(mol, 6, true);
  KxAtomBase* n = Add(mol, 7, true, 1);
  KxAtomBase* o1 = Add(mol, 8, true, -1);
  KxAtomBase* o2 = Add(mol, 8, true);
  KxAtomBase* c3 = Add(mol, 6, true);
  KxAtomBase* o3 = Add(mol, 8, true);
  const KxBondBase* vinyl = mol.NewBond(c1, c2, 2);
  const KxBondBase* single = mol.NewBond(c2, n, 1);
  mol.NewBond(n, o1, 1);
  const KxBondBase* nitro = mol.NewBond(n, o2, 2);
  mol.NewBond(c1, c3, 1);
  const KxBondBase* carbonyl = mol.NewBond(c3, o3, 2);
  // A neutral ligand beside it: stated all the same, whatever a reader
  // would perceive.
  KxAtomBase* nitrile = Add(mol, 6, true);
  const KxBondBase* triple = mol.NewBond(nitrile, Add(mol, 7, true), 3);
  mol.NewBond(nitrile, Add(mol, 6, true), 1);

  for (const bool charges : {false, true}) {
    const std::vector<uint8_t> state = KxPDBOrdersToState(mol, charges);
    for (const KxBondBase* b : {vinyl, nitro, carbonyl, triple}) EXPECT_TRUE(Listed(state, b)) << b->GetIdx();
    EXPECT_FALSE(Listed(state, single));
  }
}

TEST(PDBConectOrders, StandardResiduesWherePerceptionWouldNotGiveTheOrderBack) {
  // A carbonyl of a standard residue with all atoms on one point: no
  // geometry's to give back, so stated (PDBWrite.ConectEntries places one
  // where perception finds it); its bond to a modified residue is stated
  // as a HETATM atom's.
  KxGraphMolecule mol;
  KxAtomBase* c = Add(mol, 6, false);
  const KxBondBase* standard = mol.NewBond(c, Add(mol, 8, false), 2);
  const KxBondBase* link = mol.NewBond(c, Add(mol, 6, true), 2);
  const std::vector<uint8_t> state = KxPDBOrdersToState(mol, false);
  EXPECT_TRUE(Listed(state, standard));
  EXPECT_TRUE(Listed(state, link));
}

TEST(PDBConectOrders, NothingWithoutAMultipleBond) {
  KxGraphMolecule mol;
  mol.NewBond(Add(mol, 6, true), Add(mol, 8, true), 1);
  EXPECT_TRUE(KxPDBOrdersToState(mol, true).empty());
}

}  // namespace
}  // namespace KxChem
