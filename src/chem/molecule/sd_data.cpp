/*
 * Implements tag-data holders: KxTagData objects kept as generic-data items of an owner under a
 * holder tag. ForEachHolder walks every matching item in order. Get, has and copy operations read
 * through it, while store, merge and remove replace or delete the items. The SD data functions map
 * tag names to ids and fix the holder to "SDTagData".
 */
#include "chem/molecule/sd_data.h"

#include <memory>

#include "system/iterator.h"
#include "system/tag_registry.h"

namespace KxChem {

using KxSystem::KxBaseDataT;
using sd_data_internal::ForEachHolder;

KxTagData::~KxTagData() = default;

uint64_t KxTagData::GetType() const { return KxSystem::KxTypeHashes::TagData; }

bool KxTagData::IsType(uint64_t hash) const { return hash == KxSystem::KxTypeHashes::TagData || KxBase::IsType(hash); }

KxTagData* KxTagData::CreateCopy() const { return new KxTagData(*this); }

// A function-local static registers the name once, on the first call, and later calls reuse the
// id.
uint32_t KxSDDataTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("SDTagData");
  return tag;
}

namespace {

uint32_t PDBTagDataTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("PDBTagData");
  return tag;
}

uint32_t CIFBlockTagDataTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("CIFBlockTagData");
  return tag;
}

}  // namespace

// Walks all holders and keeps the last one seen; null when none match.
KxTagData* KxGetLastTagData(KxBase& owner, uint32_t holder) {
  KxTagData* last = nullptr;
  ForEachHolder(owner, holder, [&](KxTagData& h) {
    last = &h;
    return true;
  });
  return last;
}

// The cast only lets both overloads share the walk; nothing is changed through it.
const KxTagData* KxGetLastTagData(const KxBase& owner, uint32_t holder) {
  return KxGetLastTagData(const_cast<KxBase&>(owner), holder);
}

// A matching item of another type is not replaced. The failure is reported and the data is
// dropped.
bool KxStoreTagData(KxBase& owner, uint32_t holder, KxTagData data) {
  KxSystem::KxBaseImpl& store = owner.Store();
  if (KxBaseData* item = store.FindData(holder)) {
    if (item->GetType() != KxSystem::KxTypeHashes::TagData) return KxSystem::KxReportDataTypeMismatch();
    static_cast<KxBaseDataT<KxTagData>*>(item)->GetValue() = std::move(data);
    return true;
  }
  store.AdoptData(std::make_unique<KxBaseDataT<KxTagData>>(holder, std::move(data)));
  return true;
}

bool KxAddSDDataItem(KxTagData& holderObject, uint32_t tag, const std::string& value) {
  return holderObject.AddData<std::string>(tag, value);
}

bool KxAddSDData(KxBase& owner, uint32_t tag, const std::string& value, uint32_t holder) {
  if (KxTagData* last = KxGetLastTagData(owner, holder)) return KxAddSDDataItem(*last, tag, value);
  KxTagData fresh;
  // Adding to a holder always succeeds, so only the store result matters.
  KxAddSDDataItem(fresh, tag, value);
  return KxStoreTagData(owner, holder, std::move(fresh));
}

// The lambda returns true to go on past holders without the tag and false to stop at the first
// hit.
const std::string& KxGetSDData(const KxBase& owner, uint32_t tag, uint32_t holder) {
  const std::string* found = nullptr;
  ForEachHolder(owner, holder, [&](KxTagData& h) {
    if (!h.HasData(tag)) return true;
    found = &h.GetData<std::string>(tag);
    return false;
  });
  return found ? *found : KxSystem::KxGetEmptyString();
}

bool KxSetSDData(KxBase& owner, uint32_t tag, const std::string& value, uint32_t holder) {
  return KxSetTagDataValue<std::string>(owner, tag, value, holder);
}

// Returning early keeps an empty holder from being created in the destination.
bool KxCopyTagDataHolder(KxBase& destination, const KxBase& source, uint32_t holder) {
  if (!KxGetLastTagData(source, holder)) return true;
  KxTagData* last = KxGetLastTagData(destination, holder);
  if (!last) {
    if (!KxStoreTagData(destination, holder, KxTagData())) return false;
    // The stored holder is a new item that took the moved object, so the pointer must be fetched
    // again.
    last = KxGetLastTagData(destination, holder);
    if (!last) return false;
  }
  // Appending to a holder never changes the owners' item lists, so the walk
  // over the source stays valid even when both are the same object.
  ForEachHolder(source, holder, [&](KxTagData& h) {
    last->AppendData(h);
    return true;
  });
  return true;
}

// Example: two holders that each hold "MW" lose both items and are then merged into one.
bool KxRemoveTagDataItems(KxBase& owner, uint32_t tag, uint32_t holder) {
  bool removed = false;
  uint32_t holders = 0;
  ForEachHolder(owner, holder, [&](KxTagData& h) {
    removed |= h.DeleteData(tag);
    ++holders;
    return true;
  });
  if (holders >= 2) KxMergeTagData(owner, holder);
  return removed;
}

KxIterBase<KxBaseData>* KxGetTagDataItems(const KxBase& owner, uint32_t holder) {
  return KxSystem::KxGetHolderItems(owner, holder);
}

KxIterBase<KxSDDataPair>* KxGetTagDataPairs(const KxBase& owner, uint32_t holder) {
  return KxSystem::KxGetHolderPairs(owner, holder);
}

bool KxHasTagDataItems(const KxBase& owner, uint32_t holder) { return KxSystem::KxHasHolderItems(owner, holder); }

// Returning !found stops the walk at the first holder that has the tag.
bool KxHasTagDataTag(const KxBase& owner, uint32_t tag, uint32_t holder) {
  bool found = false;
  ForEachHolder(owner, holder, [&](KxTagData& h) {
    found = h.HasData(tag);
    return !found;
  });
  return found;
}

// The merged copy is built first, because DeleteData removes the holders whose items it copies. An
// owner without any holder item makes DeleteData fail, and then nothing is stored.
bool KxMergeTagData(KxBase& owner, uint32_t holder) {
  KxTagData merged;
  ForEachHolder(owner, holder, [&](KxTagData& h) {
    merged.AppendData(h);
    return true;
  });
  if (!owner.DeleteData(holder)) return false;
  return KxStoreTagData(owner, holder, std::move(merged));
}

// ---------------------------------------------------------------------------

bool KxAddSDData(KxBase& object, const std::string& tag, const std::string& value) {
  // KxGetTagId registers a tag name that is new, so adding always gets an id.
  return KxAddSDData(object, KxSystem::KxGetTagId(tag), value, KxSDDataTag());
}

bool KxSetSDData(KxBase& object, const std::string& tag, const std::string& value) {
  return KxSetSDData(object, KxSystem::KxGetTagId(tag), value, KxSDDataTag());
}

bool KxHasSDData(const KxBase& object) { return KxHasTagDataItems(object, KxSDDataTag()); }

KxIterBase<KxBaseData>* KxGetSDDataItems(const KxBase& object) { return KxGetTagDataItems(object, KxSDDataTag()); }

KxIterBase<KxSDDataPair>* KxGetSDDataPairs(const KxBase& object) {
  return KxGetTagDataPairs(object, KxSDDataTag());
}

bool KxClearSDData(KxBase& object) { return object.DeleteData(KxSDDataTag()); }

bool KxClearSDDataAll(KxMCMolBase& mol) {
  bool all = KxClearSDData(mol);
  std::unique_ptr<KxIterBase<KxConfBase>> confs(mol.GetConfs());
  // The clear is written first so that every conformer is cleared even after a false; `all && ...`
  // would stop clearing at the first failure.
  for (; confs->IsValid(); confs->Next()) all = KxClearSDData(confs->Current()) && all;
  return all;
}

bool KxCopySDData(KxBase& destination, const KxBase& source) {
  // Copying an object onto itself is refused here; KxCopySDDataAlways allows it.
  if (&destination == &source) return false;
  return KxCopyTagDataHolder(destination, source, KxSDDataTag());
}

bool KxCopySDDataAlways(KxBase& destination, const KxBase& source) {
  return KxCopyTagDataHolder(destination, source, KxSDDataTag());
}

void KxMoveConfTagDataToMol(KxMCMolBase& mol) {
  const uint32_t holders[] = {PDBTagDataTag(), CIFBlockTagDataTag()};
  std::unique_ptr<KxIterBase<KxConfBase>> confs(mol.GetConfs());
  for (; confs->IsValid(); confs->Next()) {
    KxConfBase& conf = confs->Current();
    for (uint32_t holder : holders) {
      // A conformer without this holder copies nothing. Its items are deleted only after they have
      // been appended to the molecule.
      KxCopyTagDataHolder(mol, conf, holder);
      conf.DeleteData(holder);
    }
  }
}

}  // namespace KxChem
