/*
 * Scans every bond of order 2 to 4. A bond with neither end's residue hetero only raises a flag;
 * any other is marked in a vector indexed by bond index. Without the flag, the marks are the
 * result. With it, KxBondOrdersToState decides the standard bonds, and the marks are ORed in.
 */
#include "chem/formats/pdb/pdb_conect_orders.h"

#include <memory>

#include "chem/biopolymer/recovered_orders.h"
#include "chem/biopolymer/residue.h"

namespace KxChem {

namespace {

template <class T>
using IterPtr = std::unique_ptr<KxIterBase<T>>;

bool MultipleBond(const KxBondBase& b) { return b.GetOrder() >= 2 && b.GetOrder() <= 4; }

}  // namespace

std::vector<uint8_t> KxPDBOrdersToState(const KxMolBase& mol, bool chargesWritten) {
  std::vector<uint8_t> hetero;
  bool standard = false;  // a multiple bond between atoms of standard residues
  for (IterPtr<KxBondBase> b(mol.GetBonds()); b->IsValid(); b->Next()) {
    const KxBondBase& bond = b->Current();
    if (!MultipleBond(bond)) continue;
    const KxAtomBase* x = bond.GetBgn();
    const KxAtomBase* y = bond.GetEnd();
    // A bond lacking an end is skipped.
    if (!x || !y) continue;
    if (!KxAtomGetResidue(*x).hetero && !KxAtomGetResidue(*y).hetero) {
      standard = true;
      continue;
    }
    // The vector is sized at the first mark, so with no marks and no flag the result is empty.
    if (hetero.empty()) hetero.assign(mol.GetMaxBondIdx(), 0);
    if (bond.GetIdx() < hetero.size()) hetero[bond.GetIdx()] = 1;
  }
  if (!standard) return hetero;
  // Standard residues state only what perception from their coordinates
  // would not give back.
  std::vector<uint8_t> state = KxBondOrdersToState(mol, chargesWritten);
  // Padded so that every marked index fits before the OR.
  if (state.size() < hetero.size()) state.resize(hetero.size(), 0);
  for (size_t i = 0; i < hetero.size(); ++i) state[i] = state[i] || hetero[i];
  return state;
}

}  // namespace KxChem
