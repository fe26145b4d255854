#include "chem/biopolymer/found_bond_caps.h"

#include <algorithm>
#include <vector>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/biopolymer/monovalent_partners.h"

namespace KxChem::connectivity_internal {

using bond_orders_internal::KxAtomList;
using bond_orders_internal::KxBondList;

namespace {

// Boron and metals bond by more centres than two (a carborane's carbon has
// six neighbours): no count of two-centre bonds bounds them or their
// neighbours.
bool ManyCentred(const KxAtomBase& atom) { return atom.IsMetal() || atom.GetAtomicNum() == 5; }

}  // namespace

void KxDropFoundBondsPastValence(KxMolBase& mol, uint32_t firstNew) {
  for (KxAtomBase* atom : KxAtomList(mol)) {
    const unsigned int z = atom->GetAtomicNum();
    unsigned int degree = atom->GetExplicitDegree();
    if (ManyCentred(*atom) || KxCanHoldBonds(z, degree)) continue;
    std::vector<std::pair<double, KxBondBase*>> found;
    bool bounded = true, stated = false;
    for (KxBondBase* bond : KxBondList(*atom)) {
      bounded = bounded && !ManyCentred(*bond->GetNbr(atom));
      if (bond->GetIdx() >= firstNew) found.emplace_back(KxBondLength2(mol, bond), bond);
      else stated = true;
    }
    if (!bounded || !stated) continue;
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [length2, bond] : found) {
      if (KxCanHoldBonds(z, degree)) break;
      mol.DeleteBond(bond);
      --degree;
    }
  }
}

}  // namespace KxChem::connectivity_internal
