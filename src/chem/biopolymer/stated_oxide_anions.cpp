#include "chem/biopolymer/stated_oxide_anions.h"

#include "chem/perception/atom_walk_internal.h"
#include "system/tag_registry.h"

namespace KxChem {

namespace {

uint32_t StatedOxideAnionTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("__PDB_STATED_OXIDE_ANION__");
  return tag;
}

}  // namespace

void KxMarkStatedOxideAnion(KxAtomBase& atom, KxMolBase& mol) {
  const uint32_t tag = StatedOxideAnionTag();
  atom.SetData<bool>(tag, true);
  if (!mol.HasData(tag)) mol.SetData<bool>(tag, true);
}

bool KxStatesOxideAnion(const KxAtomBase& atom) { return atom.HasData(StatedOxideAnionTag()); }

void KxClearStatedOxideAnionMarks(KxMolBase& mol) {
  const uint32_t tag = StatedOxideAnionTag();
  if (!mol.HasData(tag)) return;
  mol.DeleteData(tag);
  perception_internal::KxWalkAtoms(mol, [&](KxAtomBase& atom) {
    if (atom.HasData(tag)) atom.DeleteData(tag);
  });
}

}  // namespace KxChem
