#pragma once
// State shared by the bond-order rules, their ring step and the bond search.
#include <cstdint>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem::bond_orders_internal {

// Snapshots of live atoms and bonds in iteration order, so that rules can
// change or delete bonds while walking them.
std::vector<KxAtomBase*> KxAtomList(const KxMolBase& mol);
std::vector<KxBondBase*> KxBondList(const KxMolBase& mol);
std::vector<KxBondBase*> KxBondList(const KxAtomBase& atom);

// hyb: 0 undetermined, 1 linear, 2 trigonal, 3 tetrahedral. unsat: the atom
// still needs a double or triple bond. Both by atom index.
struct OrderState {
  KxMolBase& mol;
  std::vector<uint8_t> hyb;
  std::vector<uint8_t> unsat;

  uint8_t& Hyb(const KxAtomBase* a) { return hyb[a->GetIdx()]; }
  uint8_t& Unsat(const KxAtomBase* a) { return unsat[a->GetIdx()]; }
};

// The ring step: marks 4k+2 five- and six-rings of trigonal atoms aromatic,
// after tautomer and charge repairs.
void KxFindAromaticRings(OrderState& s);

// The atom's first bond (bond-list order) that is not in a ring, or null.
KxBondBase* KxGetExocyclicBond(const KxAtomBase& atom);

// The ring type of an atom, -1 when it cannot take part in an aromatic ring.
int KxRingAtomType(const KxAtomBase& atom);

}  // namespace KxChem::bond_orders_internal
