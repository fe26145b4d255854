// Weak stand-ins of the MDL parity operations (see mdl_parity_seam.h).
#include <algorithm>
#include <memory>
#include <vector>

#include "chem/inchi/mdl_parity_seam.h"
#include "chem/molecule/atom_bond.h"
#include "system/generic_data.h"
#include "system/tag_registry.h"

namespace KxChem {

namespace {

// The tag is looked up once, on first use; function-local static initialisation runs once even
// when several threads call this.
uint32_t AtomParityTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("MDLAtomParity");
  return tag;
}

}  // namespace

// This is weak, so a strong definition of the same name in the link takes its place.
[[gnu::weak]] bool KxSetMDLAtomParity(KxAtomBase* atom, unsigned int value) {
  if (!atom) return false;
  if (!atom->SetData<unsigned int>(AtomParityTag(), value)) return false;
  // The molecule mark is set only after the atom accepted the value, and only when the atom has a
  // parent.
  if (KxMolBase* mol = atom->GetParent()) mol->SetData<bool>(KxMDLParityTag(), true);
  return true;
}

[[gnu::weak]] bool KxMDLParityToStereo(KxMolBase& mol) {
  const uint32_t tag = AtomParityTag();
  std::vector<KxAtomBase*> nbrs;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase& atom = it->Current();
    if (!atom.HasData(tag)) continue;
    const unsigned int parity = atom.GetData<unsigned int>(tag);
    // Only 1 and 2 give a handedness; any other stored value leaves the atom without stereo.
    if (parity != 1 && parity != 2) continue;
    nbrs.clear();
    KxForEachLiveBond(atom, [&](KxBondBase* bond) { nbrs.push_back(bond->GetNbr(&atom)); });
    if (nbrs.size() != 3 && nbrs.size() != 4) continue;
    std::sort(nbrs.begin(), nbrs.end(), [](const KxAtomBase* a, const KxAtomBase* b) {
      // Non-hydrogens sort before hydrogens, and within each group lower indices come first.
      if (a->IsHydrogen() != b->IsHydrogen()) return !a->IsHydrogen();
      return a->GetIdx() < b->GetIdx();
    });
    atom.SetStereo(nbrs, KxStereo::Tetra, parity == 1 ? KxStereo::Right : KxStereo::Left);
  }
  // The flag is set even when no atom had a usable parity.
  mol.SetPerceived(KxPerceived::AtomStereo, true);
  return true;
}

}  // namespace KxChem
