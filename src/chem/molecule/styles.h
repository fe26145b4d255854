#pragma once
// What joining molecules needs of the 3D display-style list kept on
// molecules: the list is the generic-data item "KxStyleList2" of a molecule,
// and an atom names the style it uses with the unsigned item
// "KxStyleAtomID" (no item: style 0, the molecule-wide style).
//
// The style classes and the list operations live in the display-style code
// (chem/styles/style_list.h), which sits above the molecule model. Merging
// two lists needs those classes, so the molecule model reaches the merge
// through a hook that the display-style code installs while the library
// loads.
#include <cstdint>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// Tag ids of "KxStyleList2" and "KxStyleAtomID", registered on first use.
uint32_t KxStyleListTag();
uint32_t KxStyleAtomIDTag();

// Deletes the object's style list; an object without one is unchanged.
// Style ids of atoms stay.
void KxClearStyles(KxSystem::KxBase& object);

// Merges the source's styles and atom style ids into the target after the
// source's atoms were copied into it. `atomMap` holds `mapSize` entries,
// indexed by source atom index, each the target atom made from that source
// atom (null: not copied). Source atoms whose index is at or beyond
// `mapSize` are not visited, which keeps a molecule appended to itself from
// reading its own copies through the map. Nothing happens when the source
// has no style list. See KxCopyStyles in chem/styles/style_list.h.
void KxCopyStyles(KxMolBase& target, const KxMolBase& source, KxAtomBase* const* atomMap, uint32_t mapSize);
// The same with a map of source.GetMaxAtomIdx() entries.
void KxCopyStyles(KxMolBase& target, const KxMolBase& source, KxAtomBase* const* atomMap);

// The merge behind KxCopyStyles, installed once by the display-style code.
using KxCopyStylesFn = void (*)(KxMolBase& target, const KxMolBase& source, KxAtomBase* const* atomMap,
                                uint32_t mapSize);
void KxSetCopyStylesHook(KxCopyStylesFn fn);

}  // namespace KxChem
