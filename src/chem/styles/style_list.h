#pragma once
// The display styles a molecule carries: a list in its generic data, style 0
// for the whole molecule, and per-atom (or per-conformer) style ids that name
// further styles by index.
//
//   Kx3DMolStyle stick;
//   stick.SetValue(KxStyleProperty::AtomStyle, KxAtomStyle::Stick);
//   KxSetStyleID(*atom, KxAddStyle(mol, stick));   // list [empty, stick], id 1
//
// - The list: the item "KxStyleList2" of the molecule, a
//   std::vector<Kx3DMolStyle> (type hash 0x17d660dd9e8e09bb), copied deeply
//   with the molecule's generic data.
// - The style id: the unsigned item "KxStyleAtomID" of an atom or conformer;
//   none means style 0. An id not below the list's length names no style
//   and is treated as 0 wherever ids are used.
// - A list that would be one empty style is not stored at all.
//
// KxClearStyles and KxCopyStyles (chem/molecule/styles.h) belong here too;
// the molecule model calls them when it appends one molecule to another.
// Nothing here reports errors of its own: an item of the wrong type under
// either tag gives the generic-data type-mismatch warning and is treated as
// absent. Work is on the caller's molecules and takes no lock.
#include <cstdint>
#include <string>
#include <vector>

#include "chem/molecule/styles.h"
#include "chem/styles/mol_style.h"

template <>
struct KxSystem::KxTypeHashOf<std::vector<KxChem::Kx3DMolStyle>>
    : KxSystem::KxTypeHashIs<KxSystem::KxTypeHashes::MolStyleVector> {};

namespace KxChem {

// "KxStyleList2": the record name of the style list in binary molecule
// records.
const char* KxStyleListTypeName();

// True when the object carries an item under "KxStyleList2".
bool KxHasStyles(const KxSystem::KxBase& object);

// The stored list; a shared empty vector when there is none (or, after the
// type-mismatch warning, when the item holds another type).
const std::vector<Kx3DMolStyle>& KxGetStyleList(const KxSystem::KxBase& object);

// Stores a copy of `styles`, replacing the list there is. A vector of exactly
// one style without properties runs KxClearStyleData instead; an empty
// vector is stored. An item of another type under the tag: type-mismatch
// warning, nothing stored.
void KxSetStyleList(KxSystem::KxBase& object, const std::vector<Kx3DMolStyle>& styles);

// On a conformer: deletes its style id only. Otherwise deletes the list, the
// style ids of the conformers of a multi-conformer molecule and those of
// every atom of a molecule.
void KxClearStyleData(KxSystem::KxBase& object);

// The style id of an atom or conformer; 0 when it has none.
uint32_t KxGetStyleID(const KxSystem::KxBase& object);
// Stores the style id of an atom or conformer.
bool KxSetStyleID(KxSystem::KxBase& object, uint32_t id);

// The index of `style` as seen against the molecule's style 0: what it
// repeats of style 0 is removed first; nothing left gives 0, an equal style
// 1, 2, ... gives its index, and otherwise the style is appended (after an
// empty style 0 when the molecule had no list) and its new index returned.
uint32_t KxAddStyle(KxMolBase& mol, const Kx3DMolStyle& style);

// Drops the styles (other than style 0) that no atom names and renumbers the
// atoms' ids; an id that names no style becomes 0. Conformer ids are left
// alone.
void KxPruneStyles(KxMolBase& mol);

}  // namespace KxChem
