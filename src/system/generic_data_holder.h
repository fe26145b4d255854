#pragma once
// Holders: a `KxTagData` object (a `KxBase` with nothing but generic data)
// stored as one item of its owner under a holder tag. SD data, PDB header
// records, CIF block items and group lists live in holders. The class itself
// and the SD-data operations belong to the molecule model; what is here walks
// any item under the holder tag whose type hash is that of `KxTagData`, so it
// works before and without that class.
//
// An owner normally has one holder per holder tag; after `AppendData` of two
// owners it may have several, and the walks below visit every one of them in
// item order.
#include <cstdint>
#include <string>

#include "system/generic_data.h"

namespace KxChem {

class KxTagData;  // defined by the molecule model

// One tag/value pair of a holder, as text.
struct KxSDDataPair {
  std::string tag;    // the item's tag name
  std::string value;  // the item's string value
};

}  // namespace KxChem

template <>
struct KxSystem::KxTypeHashOf<KxChem::KxTagData> : KxSystem::KxTypeHashIs<KxSystem::KxTypeHashes::TagData> {};

namespace KxSystem {

// Calls fn(held) with the object held by every holder item of `object` under
// `holder`, in item order; items of another type under that tag are passed
// over.
template <class Fn>
void KxForEachHolder(const KxBase& object, uint32_t holder, Fn&& fn) {
  const KxBaseImpl* store = object.GetImpl();
  if (!store) return;
  for (const KxBaseData* item : store->Items()) {
    if (item->GetTag() != holder || item->GetType() != KxTypeHashes::TagData) continue;
    if (const KxBase* held = item->GetBaseValue()) fn(*held);
  }
}

// New iterator over the items of every holder under `holder`, holder by
// holder, in insertion order; never valid when there is none. The caller
// deletes it; the owner must not change while it is in use.
KxIterBase<KxBaseData>* KxGetHolderItems(const KxBase& object, uint32_t holder);

// New iterator over (tag name, string value) pairs built now for the same
// items; an item that is not a string reports the type mismatch and gives "".
// The iterator owns its pairs; the caller deletes it.
KxIterBase<KxChem::KxSDDataPair>* KxGetHolderPairs(const KxBase& object, uint32_t holder);

// True when some holder under `holder` has at least one item.
bool KxHasHolderItems(const KxBase& object, uint32_t holder);

}  // namespace KxSystem
