#pragma once
// What joining molecules needs of the 3D display-style list kept on
// molecules: the list is the generic-data item "KxStyleList2" of a molecule,
// and an atom names the style it uses with the unsigned item
// "KxStyleAtomID" (no item: style 0, the molecule-wide style).
//
// Until the style list's own value class is part of the toolkit the list is
// handled as an opaque item: it can be removed, cloned and shared, but two
// different lists cannot be merged style by style (see KxCopyStyles).
#include <cstdint>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// Tag ids of "KxStyleList2" and "KxStyleAtomID", registered on first use.
uint32_t KxStyleListTag();
uint32_t KxStyleAtomIDTag();

// Deletes the object's style list; an object without one is unchanged.
// Style ids of atoms stay.
void KxClearStyles(KxSystem::KxBase& object);

// Carries the source's styles over to the target after the source's atoms
// were copied into it; `atomMap` is indexed by source atom index and gives
// the target atom made from it (null: not copied). Nothing happens when the
// source has no style list.
// - Target without a list: the style ids of the target's atoms go, the
//   target gets a copy of the source's list, and every copied atom the
//   source atom's id.
// - Target sharing the source's list (the source is the target): the copied
//   atoms keep the ids their atom copies brought along; the map, shorter than
//   the grown molecule's atom indices, is not read.
// - Target with a list of its own: the lists cannot be merged yet; the
//   target keeps its list and the copied atoms lose their ids (they use the
//   target's style 0) rather than point into the wrong list.
void KxCopyStyles(KxMolBase& target, const KxMolBase& source, KxAtomBase* const* atomMap);

}  // namespace KxChem
