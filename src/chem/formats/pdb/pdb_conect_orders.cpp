#include "chem/formats/pdb/pdb_conect_orders.h"

#include <memory>
#include <utility>

#include "chem/biopolymer/recovered_orders.h"
#include "chem/biopolymer/residue.h"

namespace KxChem {

namespace {

template <class T>
using IterPtr = std::unique_ptr<KxIterBase<T>>;

bool MultipleBond(const KxBondBase& b) { return b.GetOrder() >= 2 && b.GetOrder() <= 4; }

}  // namespace

std::vector<uint8_t> KxPDBOrdersToState(const KxMolBase& mol, bool chargesWritten) {
  std::vector<uint8_t> state;
  bool standard = false;  // a multiple bond between atoms of standard residues
  for (IterPtr<KxBondBase> b(mol.GetBonds()); b->IsValid(); b->Next()) {
    const KxBondBase& bond = b->Current();
    if (!MultipleBond(bond)) continue;
    const KxAtomBase* x = bond.GetBgn();
    const KxAtomBase* y = bond.GetEnd();
    if (!x || !y) continue;
    if (!KxAtomGetResidue(*x).hetero && !KxAtomGetResidue(*y).hetero) {
      standard = true;
      continue;
    }
    if (state.empty()) state.assign(mol.GetMaxBondIdx(), 0);
    if (bond.GetIdx() < state.size()) state[bond.GetIdx()] = 1;
  }
  // Most molecules written are ligands: no read is played for them. The
  // bonds of HETATM atoms are stated in the read played for the standard
  // residues, as the file states them.
  if (!standard) return state;
  return KxBondOrdersToState(mol, chargesWritten, std::move(state));
}

}  // namespace KxChem
