#pragma once
// Tag-data holders and SD data.
//
// A holder is a `KxTagData` (a `KxBase` with nothing but generic data) kept as
// one generic-data item of its owner under a holder tag:
//
//   owner item (holder tag) -> KxTagData -> items (inner tag id -> value)
//
// SD data - the free-form tag/value text pairs of SD files - live in the
// holder "SDTagData"; PDB header records ("PDBTagData"), CIF block items
// ("CIFBlockTagData"), the compact molecule's own data and the group list
// ("KxGroup") use the same mechanism.
//
//   KxAddSDData(mol, "MW", "18.015");    // appends; the same tag may repeat
//   KxSetSDData(mol, "MW", "18.02");     // overwrites the first "MW" only
//
// An owner normally has one holder per holder tag. `KxBase::AppendData` of two
// owners can leave several: every operation walks all of them in item order,
// and the set and remove operations merge them back into one.
//
// Nothing here locks; an owner is changed by one thread at a time.
#include <cstdint>
#include <string>
#include <utility>

#include "chem/molecule/mol_base.h"
#include "system/generic_data.h"
#include "system/generic_data_holder.h"

namespace KxChem {

using KxSystem::KxBaseData;

// A holder: its content is its generic data. Copies are deep.
class KxTagData : public KxBase {
 public:
  KxTagData() = default;
  KxTagData(const KxTagData&) = default;
  KxTagData(KxTagData&&) noexcept = default;
  KxTagData& operator=(const KxTagData&) = default;
  KxTagData& operator=(KxTagData&&) noexcept = default;
  ~KxTagData() override;

  uint64_t GetType() const override;
  // The KxTagData hash, otherwise the KxBase check.
  bool IsType(uint64_t hash) const override;
  KxTagData* CreateCopy() const override;
};

// Tag id of "SDTagData", registered on the first call.
uint32_t KxSDDataTag();

// ---------------------------------------------------------------------------
// Holder operations; `holder` is the holder tag id, `tag` an inner tag id.

// The last holder under `holder` (an item of another type is not one), or
// null.
KxTagData* KxGetLastTagData(KxBase& owner, uint32_t holder);
const KxTagData* KxGetLastTagData(const KxBase& owner, uint32_t holder);

// The owner's first item under `holder` gets a deep copy of `data` as its
// content; when that item is not a holder, warns "data type mismatch found
// when using generic data" and returns false. Without an item, a holder is
// appended. Otherwise true.
bool KxStoreTagData(KxBase& owner, uint32_t holder, KxTagData data);

// Appends a string item to the holder; never replaces. True.
bool KxAddSDDataItem(KxTagData& holderObject, uint32_t tag, const std::string& value);

// Appends the item to the last holder, or stores a new holder with it.
bool KxAddSDData(KxBase& owner, uint32_t tag, const std::string& value, uint32_t holder);

// The value of the first item with `tag` in the first holder that has one;
// otherwise the shared empty string. Valid until that item changes.
const std::string& KxGetSDData(const KxBase& owner, uint32_t tag, uint32_t holder);

// The holder set rule: the first holder with the tag has its first item
// overwritten (another value type there warns and fails); else the value
// goes to the last holder; else into a new stored holder. When more than one
// holder was passed over, all are merged afterwards. True when stored.
bool KxSetSDData(KxBase& owner, uint32_t tag, const std::string& value, uint32_t holder);

// Appends copies of every item of every source holder, in order, to the
// destination's last holder (made empty first when there is none). True
// when the source has no holder or every item was added; the destination's
// items stay, so tags may repeat.
bool KxCopyTagDataHolder(KxBase& destination, const KxBase& source, uint32_t holder);

// Deletes every item with `tag` from every holder; merges the holders when
// there are two or more. True when something was deleted.
bool KxRemoveTagDataItems(KxBase& owner, uint32_t tag, uint32_t holder);

// New iterator over every item of every holder in order; never valid without
// a holder. The caller deletes it; the owner must not change meanwhile.
KxIterBase<KxBaseData>* KxGetTagDataItems(const KxBase& owner, uint32_t holder);

// New iterator over (tag name, string value) pairs built now for the same
// items; it owns them, so later changes do not show. The caller deletes it.
KxIterBase<KxSDDataPair>* KxGetTagDataPairs(const KxBase& owner, uint32_t holder);

// Some holder has an item / an item with `tag`.
bool KxHasTagDataItems(const KxBase& owner, uint32_t holder);
bool KxHasTagDataTag(const KxBase& owner, uint32_t tag, uint32_t holder);

// Builds one holder from the items of all holders in order, deletes every
// item under `holder` and, when something was deleted, stores the merged
// holder. True when stored.
bool KxMergeTagData(KxBase& owner, uint32_t holder);

// The holder set rule of KxSetSDData for any value type (the group list uses
// it with its vector of shared pointers).
template <class T>
bool KxSetTagDataValue(KxBase& owner, uint32_t tag, T value, uint32_t holder);

// ---------------------------------------------------------------------------
// SD data: the holder "SDTagData"; tag names are registered when new.

bool KxAddSDData(KxBase& object, const std::string& tag, const std::string& value);
bool KxSetSDData(KxBase& object, const std::string& tag, const std::string& value);
bool KxHasSDData(const KxBase& object);
// Items are string items; the tag name is that of the item's tag id.
KxIterBase<KxBaseData>* KxGetSDDataItems(const KxBase& object);
KxIterBase<KxSDDataPair>* KxGetSDDataPairs(const KxBase& object);
// Deletes the object's holders; true when there was one.
bool KxClearSDData(KxBase& object);
// Clears the molecule's SD data and then every live conformer's; true only
// when the molecule and every conformer had some.
bool KxClearSDDataAll(KxMCMolBase& mol);
// False, and nothing done, when both are the same object; otherwise
// KxCopyTagDataHolder.
bool KxCopySDData(KxBase& destination, const KxBase& source);
// KxCopyTagDataHolder without the identity check.
bool KxCopySDDataAlways(KxBase& destination, const KxBase& source);

// For every live conformer in order, appends its "PDBTagData" and then its
// "CIFBlockTagData" items to the molecule's and deletes them from the
// conformer.
void KxMoveConfTagDataToMol(KxMCMolBase& mol);

// ---------------------------------------------------------------------------

namespace sd_data_internal {

// Calls fn(holder) for each holder under `holder` in item order; stops when
// fn returns false.
template <class Fn>
void ForEachHolder(const KxBase& owner, uint32_t holder, Fn&& fn) {
  const KxSystem::KxBaseImpl* store = owner.GetImpl();
  if (!store) return;
  for (KxBaseData* item : store->Items()) {
    if (item->GetTag() != holder || item->GetType() != KxSystem::KxTypeHashes::TagData) continue;
    if (!fn(static_cast<KxSystem::KxBaseDataT<KxTagData>*>(item)->GetValue())) return;
  }
}

}  // namespace sd_data_internal

// The holder set rule with the store step left to `store(KxTagData&) -> bool`:
// the first holder that has `tag` receives it, else the last holder, else a new
// holder; holders passed over are merged afterwards.
template <class Store>
bool KxSetTagDataBy(KxBase& owner, uint32_t tag, uint32_t holder, Store&& store) {
  KxTagData* target = nullptr;
  KxTagData* last = nullptr;
  uint32_t passed = 0;
  sd_data_internal::ForEachHolder(owner, holder, [&](KxTagData& h) {
    if (h.HasData(tag)) {
      target = &h;
      return false;
    }
    ++passed;
    last = &h;
    return true;
  });
  bool stored;
  if (target || last) {
    stored = store(target ? *target : *last);
  } else {
    KxTagData fresh;
    store(fresh);
    stored = KxStoreTagData(owner, holder, std::move(fresh));
  }
  if (passed > 1) KxMergeTagData(owner, holder);
  return stored;
}

template <class T>
bool KxSetTagDataValue(KxBase& owner, uint32_t tag, T value, uint32_t holder) {
  return KxSetTagDataBy(owner, tag, holder, [&](KxTagData& h) { return h.SetData<T>(tag, std::move(value)); });
}

}  // namespace KxChem
