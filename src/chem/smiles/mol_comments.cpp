/*
 * Reads and writes an atom's comment as string data under a tag registered once and cached. A null
 * or empty text deletes the item, so an absent comment and an empty one both read as "".
 */
#include "chem/smiles/mol_comments.h"

#include <cstring>

#include "system/tag_registry.h"

namespace KxChem {

namespace {

// The pointer refers to the stored string, so it lives only as long as that data item.
const char* CommentOf(const KxBase& object, uint32_t tag) {
  if (!object.HasData(tag)) return "";
  return object.GetData<std::string>(tag).c_str();
}

// Pointer plus length lets both public overloads share one path.
void SetComment(KxBase& object, uint32_t tag, const char* text, size_t length) {
  if (!text || length == 0) {
    object.DeleteData(tag);
    return;
  }
  object.SetData<std::string>(tag, std::string(text, length));
}

}  // namespace

uint32_t KxGetAtomCommentTag() {
  // A function-local static registers the tag only on the first call.
  static const uint32_t tag = KxSystem::KxGetTagId("KxAtomComment");
  return tag;
}

const char* KxGetAtomComment(const KxAtomBase* atom) { return atom ? CommentOf(*atom, KxGetAtomCommentTag()) : ""; }

void KxSetAtomComment(KxAtomBase* atom, const std::string& comment) {
  if (atom) SetComment(*atom, KxGetAtomCommentTag(), comment.data(), comment.size());
}

void KxSetAtomComment(KxAtomBase* atom, const char* comment) {
  if (atom) SetComment(*atom, KxGetAtomCommentTag(), comment, comment ? std::strlen(comment) : 0);
}

}  // namespace KxChem
