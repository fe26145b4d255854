#include "chem/molecule/styles.h"

#include <memory>

#include "system/iterator.h"
#include "system/tag_registry.h"

namespace KxChem {

using KxSystem::KxBaseData;

uint32_t KxStyleListTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("KxStyleList2");
  return tag;
}

uint32_t KxStyleAtomIDTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("KxStyleAtomID");
  return tag;
}

void KxClearStyles(KxSystem::KxBase& object) { object.DeleteData(KxStyleListTag()); }

namespace {

const KxBaseData* FindStyleList(const KxSystem::KxBase& object) {
  const KxSystem::KxBaseImpl* store = object.GetImpl();
  return store ? store->FindData(KxStyleListTag()) : nullptr;
}

// Applies `fn(sourceAtom, copy)` to every live source atom that has a copy.
template <class Fn>
void ForMappedAtoms(const KxMolBase& source, KxAtomBase* const* atomMap, Fn fn) {
  if (!atomMap) return;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(source.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase& atom = it->Current();
    if (KxAtomBase* copy = atomMap[atom.GetIdx()]) fn(atom, *copy);
  }
}

void CopyStyleId(const KxAtomBase& from, KxAtomBase& to) {
  const uint32_t tag = KxStyleAtomIDTag();
  if (from.HasData(tag))
    to.SetData<unsigned int>(tag, from.GetData<unsigned int>(tag));
  else
    to.DeleteData(tag);
}

}  // namespace

void KxCopyStyles(KxMolBase& target, const KxMolBase& source, KxAtomBase* const* atomMap) {
  const KxBaseData* list = FindStyleList(source);
  if (!list) return;
  const uint32_t idTag = KxStyleAtomIDTag();
  const KxBaseData* own = FindStyleList(target);

  // The source is the target: one list, and the copies already carry their
  // source atoms' ids. The source's atoms now include the copies, whose
  // indices lie beyond the map, so the map is not walked.
  if (own == list) return;
  if (own) {
    // Merging two lists needs the styles themselves; keep the copied atoms
    // from naming styles of the source's list by their numbers.
    ForMappedAtoms(source, atomMap, [idTag](const KxAtomBase&, KxAtomBase& to) { to.DeleteData(idTag); });
    return;
  }
  // The target's old ids belong to no list any more.
  {
    std::unique_ptr<KxIterBase<KxAtomBase>> it(target.GetAtoms());
    for (; it->IsValid(); it->Next()) it->Current().DeleteData(idTag);
  }
  target.Store().AdoptData(std::unique_ptr<KxBaseData>(list->CreateCopy()));
  ForMappedAtoms(source, atomMap, [](const KxAtomBase& from, KxAtomBase& to) { CopyStyleId(from, to); });
}

}  // namespace KxChem
