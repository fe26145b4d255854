/*
 * Finds the bonds whose orders the PDB writer must state for other readers. It first checks for
 * any atom with a writable charge and returns empty at the first negative result. Otherwise it
 * labels connected components and marks each one holding such a charge. It then flags every
 * multiple bond in those components that has a hetero atom at either end.
 */
#include "chem/formats/pdb/pdb_peer_orders.h"

#include <memory>

#include "chem/biopolymer/residue.h"
#include "chem/perception/rings.h"

namespace KxChem {

namespace {

template <class T>
using IterPtr = std::unique_ptr<KxIterBase<T>>;

bool ChargeWritten(const KxAtomBase& atom) {
  const int q = atom.GetFormalCharge();
  return q != 0 && q >= -9 && q <= 9;
}

bool MultipleBond(const KxBondBase& b) { return b.GetOrder() >= 2 && b.GetOrder() <= 4; }

}  // namespace

std::vector<uint8_t> KxPDBOrdersForOtherReaders(const KxMolBase& mol) {
  // Most molecules have no charge: they are settled in one walk.
  bool charged = false;
  // Stops at the first charged atom. An uncharged molecule costs one walk and no component
  // labelling.
  for (IterPtr<KxAtomBase> a(mol.GetAtoms()); a->IsValid() && !charged; a->Next()) charged = ChargeWritten(a->Current());
  if (!charged) return {};
  std::vector<unsigned int> part(mol.GetMaxAtomIdx() + 1, 0);
  // Component labels go up to `parts`, so holdsCharge has parts + 1 slots.
  const unsigned int parts = KxDetermineComponents(mol, part.data());
  std::vector<uint8_t> holdsCharge(parts + 1, 0);
  for (IterPtr<KxAtomBase> a(mol.GetAtoms()); a->IsValid(); a->Next()) {
    const KxAtomBase& atom = a->Current();
    if (ChargeWritten(atom) && atom.GetIdx() < part.size()) holdsCharge[part[atom.GetIdx()]] = 1;
  }
  std::vector<uint8_t> out;
  for (IterPtr<KxBondBase> b(mol.GetBonds()); b->IsValid(); b->Next()) {
    const KxBondBase& bond = b->Current();
    if (!MultipleBond(bond)) continue;
    const KxAtomBase* x = bond.GetBgn();
    const KxAtomBase* y = bond.GetEnd();
    // Both ends of a bond lie in one component, so x's label serves for the bond.
    if (!x || !y || x->GetIdx() >= part.size() || !holdsCharge[part[x->GetIdx()]]) continue;
    if (!KxAtomGetResidue(*x).hetero && !KxAtomGetResidue(*y).hetero) continue;
    // Sized on the first flagged bond, so a result with no flags stays empty.
    if (out.empty()) out.assign(mol.GetMaxBondIdx(), 0);
    if (bond.GetIdx() < out.size()) out[bond.GetIdx()] = 1;
  }
  return out;
}

}  // namespace KxChem
