#include "chem/biopolymer/bond_order_sulfuranes.h"

#include <cstdint>
#include <vector>

#include "chem/perception/allowed_valence.h"
#include "chem/perception/atom_walk_internal.h"

namespace KxChem {

using perception_internal::KxWalkAtoms;
using perception_internal::KxWalkNbrs;

namespace {

// An uncharged atom at a closed shell, hydrogens included: no anion, nor
// one that charges from valence would make one (an S(=NH)(=NH) read with
// single bonds is the dication's, its [NH-] balancing it). Metals have no
// shell to go by.
bool Closed(const KxAtomBase& atom) {
  if (atom.IsMetal()) return true;
  const unsigned int v = atom.GetValence();
  return atom.GetFormalCharge() == 0 && KxIsAllowedValence(atom.GetAtomicNum(), 0, v) &&
         KxNextAllowedValence(atom.GetAtomicNum(), 0, v) == static_cast<int>(v);
}

// A chalcogen that charges from valence would read as [S+2] of four single
// bonds, though it exists uncharged.
bool FourSingleBonds(const KxAtomBase& atom) {
  const unsigned int z = atom.GetAtomicNum();
  if ((z != 16 && z != 34 && z != 52) || atom.GetFormalCharge() != 0 || atom.GetImplicitHCount() != 0) return false;
  if (atom.GetExplicitDegree() != 4 || atom.GetValence() != 4) return false;
  bool fits = true;
  KxWalkNbrs(atom, [&](const KxBondBase& b, const KxAtomBase& nbr) {
    fits = fits && b.GetOrder() == 1 && Closed(nbr);
  });
  return fits;
}

// Whether the connected part of `start` holds a hydrogen atom on carbon (or
// any hydrogen atom where the file lists them all). Walked only for the
// rare atom above, so its cost is that part's.
bool ListsHydrogens(const KxMolBase& mol, const KxAtomBase& start, bool everyHydrogenListed) {
  std::vector<uint8_t> seen(mol.GetMaxAtomIdx(), 0);
  std::vector<const KxAtomBase*> stack{&start};
  seen[start.GetIdx()] = 1;
  while (!stack.empty()) {
    const KxAtomBase* a = stack.back();
    stack.pop_back();
    bool found = false;
    KxWalkNbrs(*a, [&](const KxBondBase&, const KxAtomBase& nbr) {
      if (nbr.IsHydrogen() && (everyHydrogenListed || a->IsCarbon())) found = true;
      if (nbr.GetIdx() < seen.size() && !seen[nbr.GetIdx()]) {
        seen[nbr.GetIdx()] = 1;
        stack.push_back(&nbr);
      }
    });
    if (found) return true;
  }
  return false;
}

}  // namespace

bool KxKeepListedSulfuranesNeutral(const KxMolBase& mol, bool everyHydrogenListed, const std::vector<uint8_t>& keep,
                                   std::vector<uint8_t>& out) {
  bool flagged = false;
  KxWalkAtoms(mol, [&](const KxAtomBase& atom) {
    if (!FourSingleBonds(atom) || atom.GetIdx() >= mol.GetMaxAtomIdx() ||
        !ListsHydrogens(mol, atom, everyHydrogenListed))
      return;
    if (!flagged) {
      out = keep;
      if (out.size() < mol.GetMaxAtomIdx()) out.resize(mol.GetMaxAtomIdx(), 0);
    }
    out[atom.GetIdx()] = 1;
    flagged = true;
  });
  return flagged;
}

}  // namespace KxChem
