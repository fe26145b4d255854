/*
 * Keeps the marked oxygens as atom indices in one list item of the molecule. Marking appends to
 * that list, the query scans it, and clearing drops the whole item at once.
 */
#include "chem/biopolymer/stated_oxide_anions.h"

#include <algorithm>
#include <vector>

#include "system/tag_registry.h"

namespace KxChem {

namespace {

uint32_t StatedOxideAnionsTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("__PDB_STATED_OXIDE_ANIONS__");
  return tag;
}

}  // namespace

void KxMarkStatedOxideAnion(const KxAtomBase& atom, KxMolBase& mol) {
  const uint32_t tag = StatedOxideAnionsTag();
  // The first mark creates the list with one entry, and later marks append to it.
  if (std::vector<unsigned int>* marked = KxSystem::KxFindDataValue<std::vector<unsigned int>>(mol, tag))
    marked->push_back(atom.GetIdx());
  else
    mol.SetData<std::vector<unsigned int>>(tag, {atom.GetIdx()});
}

bool KxStatesOxideAnion(const KxAtomBase& atom) {
  const KxMolBase* mol = atom.GetParent();
  // An atom without a parent molecule has no mark.
  if (!mol) return false;
  const std::vector<unsigned int>* marked =
      KxSystem::KxFindDataValue<std::vector<unsigned int>>(*mol, StatedOxideAnionsTag());
  return marked && std::find(marked->begin(), marked->end(), atom.GetIdx()) != marked->end();
}

void KxClearStatedOxideAnionMarks(KxMolBase& mol) {
  const uint32_t tag = StatedOxideAnionsTag();
  if (mol.HasData(tag)) mol.DeleteData(tag);
}

}  // namespace KxChem
