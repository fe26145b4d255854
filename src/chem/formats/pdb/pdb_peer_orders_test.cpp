// Which multiple bonds our PDB states for readers that take orders from
// CONECT records alone, or perceive them without regard to the charges.
#include "chem/formats/pdb/pdb_peer_orders.h"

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

TEST(PDBPeerOrders, EveryMultipleBondOfAChargedHeteroPart) {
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
  mol.NewBond(c2, n, 1);
  mol.NewBond(n, o1, 1);
  const KxBondBase* nitro = mol.NewBond(n, o2, 2);
  mol.NewBond(c1, c3, 1);
  const KxBondBase* carbonyl = mol.NewBond(c3, o3, 2);
  // A neutral ligand beside it.
  const KxBondBase* neutral = mol.NewBond(Add(mol, 6, true), Add(mol, 8, true), 2);
  // A charged standard residue, read by its template.
  KxAtomBase* nz = Add(mol, 7, false, 1);
  KxAtomBase* c = Add(mol, 6, false);
  mol.NewBond(nz, Add(mol, 6, false), 1);
  const KxBondBase* standard = mol.NewBond(c, Add(mol, 8, false), 2);
  mol.NewBond(nz, c, 1);
  // ... bonded to a modified residue, whose bond to it gets CONECT entries.
  const KxBondBase* link = mol.NewBond(c, Add(mol, 6, true), 2);

  const std::vector<uint8_t> peers = KxPDBOrdersForOtherReaders(mol);
  EXPECT_TRUE(Listed(peers, vinyl));
  EXPECT_TRUE(Listed(peers, nitro));
  EXPECT_TRUE(Listed(peers, carbonyl));
  EXPECT_FALSE(Listed(peers, neutral));
  EXPECT_FALSE(Listed(peers, standard));
  EXPECT_TRUE(Listed(peers, link));
}

TEST(PDBPeerOrders, NothingWithoutAWrittenCharge) {
  KxGraphMolecule mol;
  KxAtomBase* c = Add(mol, 6, true, 10);  // beyond the charge columns
  mol.NewBond(c, Add(mol, 8, true), 2);
  EXPECT_TRUE(KxPDBOrdersForOtherReaders(mol).empty());
  c->SetFormalCharge(-1);
  EXPECT_FALSE(KxPDBOrdersForOtherReaders(mol).empty());
}

}  // namespace
}  // namespace KxChem
