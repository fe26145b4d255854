#pragma once
// Free-text comments on a molecule and on its atoms, kept as string generic
// data under the tags "KxMolComment" and "KxAtomComment", so that copies of
// a molecule carry them like any other data. A comment is not the title.
// An empty comment is never stored: setting one deletes the item, and an
// absent item reads as "".
#include <cstdint>
#include <string>

#include "chem/molecule/mc_mol.h"  // the molecule comment: KxGetMolCommentTag, KxGetMolComment, KxSetMolComment
#include "chem/molecule/mol_base.h"

namespace KxChem {

// Tag id of "KxAtomComment", registered on the first call (thread-safe) and
// cached.
uint32_t KxGetAtomCommentTag();

// The comment's characters, or "" when there is none (or the atom is null).
// The pointer stays valid until the comment is set or deleted, or the
// object destroyed.
const char* KxGetAtomComment(const KxAtomBase* atom);

// Store a copy of `comment`; an empty (or null) text deletes the item. A
// null atom is ignored.
void KxSetAtomComment(KxAtomBase* atom, const std::string& comment);
void KxSetAtomComment(KxAtomBase* atom, const char* comment);

}  // namespace KxChem
