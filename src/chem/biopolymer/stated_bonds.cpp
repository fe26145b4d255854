/*
 * Stores, reads and removes one bool item per atom under a single registered tag: true means Own,
 * false Shared, and no item means None. KxStatedBondLevels collects these levels into a vector
 * indexed by atom index, for callers that test atom pairs with KxStatedApart.
 */
#include "chem/biopolymer/stated_bonds.h"

#include "chem/perception/atom_walk_internal.h"
#include "system/tag_registry.h"

namespace KxChem {

namespace {

// Registered on the first call, then shared by every function here.
uint32_t StatedTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("__CIF_STATED_BONDS__");
  return tag;
}

}  // namespace

void KxMarkStatedBonds(KxAtomBase& atom, bool own) { atom.SetData<bool>(StatedTag(), own); }

uint32_t KxStatedBondTag() { return StatedTag(); }

uint8_t KxStatedBondLevel(const KxAtomBase& atom) {
  const uint32_t tag = StatedTag();
  // A null check for an atom without items (nearly every atom of a
  // structure without component records).
  if (!atom.HasData(tag)) return 0;
  const bool* own = KxSystem::KxFindDataValue<bool>(atom, tag);
  if (own == nullptr) return 0;
  return static_cast<uint8_t>(*own ? KxStatedBonds::Own : KxStatedBonds::Shared);
}

std::vector<uint8_t> KxStatedBondLevels(const KxMolBase& mol) {
  std::vector<uint8_t> levels;
  perception_internal::KxWalkAtoms(mol, [&](KxAtomBase& atom) {
    const uint8_t level = KxStatedBondLevel(atom);
    if (level == 0) return;
    // Allocated only at the first marked atom, so a molecule without marks gets an empty vector.
    if (levels.empty()) levels.assign(static_cast<size_t>(mol.GetMaxAtomIdx()) + 1, 0);
    if (atom.GetIdx() < levels.size()) levels[atom.GetIdx()] = level;
  });
  return levels;
}

void KxClearStatedBondMarks(KxMolBase& mol) {
  const uint32_t tag = StatedTag();
  perception_internal::KxWalkAtoms(mol, [&](KxAtomBase& atom) {
    if (atom.HasData(tag)) atom.DeleteData(tag);
  });
}

}  // namespace KxChem
