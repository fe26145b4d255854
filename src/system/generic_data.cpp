/*
 * Holds the item store behind generic data. KxBaseImpl keeps item pointers in insertion order, and
 * each item lives in one of three places: an in-store slot, the owner's arena (tracked per place
 * in arenaClass_) or the heap. Every item is destroyed according to where it came from. Stores of
 * more than kIndexFrom items keep an open-addressed table of each tag's first place, which is
 * updated on each append and rebuilt after deletions. KxBase wraps a store pointer that is created
 * lazily and clones in-place stores instead of moving them.
 */
#include "system/generic_data.h"

#include "system/binary_io_iface.h"
#include "system/error_handler.h"
#include "system/half_float.h"
#include "system/iterator.h"
#include "system/iterator_kinds.h"
#include "system/tag_registry.h"

namespace KxSystem {

// Returns false so that setters can return its result directly as their failure.
[[gnu::cold]] bool KxReportDataTypeMismatch() {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "data type mismatch found when using generic data");
  return false;
}

// The function-local static is built on first call and shared. Getters of absent items can
// therefore return a reference that stays valid.
const std::string& KxGetEmptyString() {
  static const std::string empty;
  return empty;
}

const std::vector<double>& KxGetEmptyDoubleVector() {
  static const std::vector<double> empty;
  return empty;
}

// --- KxBaseImpl

KxBaseImpl::KxBaseImpl(const KxBaseImpl& other) : KxBaseImpl() { AppendData(other); }

// The self-check must come before Clear, which would otherwise destroy the items it is about to
// copy.
KxBaseImpl& KxBaseImpl::operator=(const KxBaseImpl& other) {
  if (this == &other) return *this;
  Clear();
  items_.reserve(other.items_.size());
  AppendData(other);
  return *this;
}

// The unsigned subtraction wraps for items below the slots, so one comparison tests both bounds.
KxBaseImpl::~KxBaseImpl() {
  // As DestroyItem, without marking slots free: the store goes with them.
  const auto first = reinterpret_cast<std::uintptr_t>(&slots_[0][0]);
  for (size_t place = 0; place < items_.size(); ++place) {
    KxBaseData* item = items_[place];
    if (const uint8_t cls = ArenaClassAt(place)) {
      item->~KxBaseData();
      arena_->Give(item, cls);
    } else if (reinterpret_cast<std::uintptr_t>(item) - first < sizeof(slots_)) {
      item->~KxBaseData();
    } else {
      delete item;
    }
  }
}

void KxBaseImpl::Clear() {
  // Each item is destroyed by its own origin before the list and the per-place arena classes are
  // reset. The index is dropped because an empty store needs none.
  for (size_t place = 0; place < items_.size(); ++place) DestroyItem(items_[place], ArenaClassAt(place));
  items_.clear();
  std::fill(std::begin(arenaClass_), std::end(arenaClass_), uint8_t{0});
  index_.reset();
}

void KxBaseImpl::DestroyItem(KxBaseData* item, uint8_t cls) {
  const auto at = reinterpret_cast<std::uintptr_t>(item);
  const auto first = reinterpret_cast<std::uintptr_t>(&slots_[0][0]);
  if (cls) {
    item->~KxBaseData();
    arena_->Give(item, cls);
  } else if (at >= first && at < first + sizeof(slots_)) {
    item->~KxBaseData();
    MarkSlotFree(slots_[(at - first) / kSlotSize]);
  } else {
    delete item;
  }
}

namespace {

// An empty index slot has all 32 low bits set. No real place can be this large, because places are
// stored in 32 bits.
constexpr uint32_t kNoPlace = 0xFFFFFFFFu;

size_t TagSlot(uint32_t tag, size_t mask) {
  // Multiplicative hash: the 64-bit product is shifted down 32 bits and masked. Table sizes are
  // powers of two (32, then doubling), so the mask is size - 1.
  return static_cast<size_t>((tag * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

KxBaseData* KxBaseImpl::IndexedFind(uint32_t tag) const {
  const std::vector<uint64_t>& slots = index_->slots;
  const size_t mask = slots.size() - 1;
  // Linear probing always reaches an empty slot because IndexItem keeps the table at most half
  // full. A missing tag returns null there.
  for (size_t i = TagSlot(tag, mask);; i = (i + 1) & mask) {
    const uint64_t slot = slots[i];
    const uint32_t place = static_cast<uint32_t>(slot);
    if (place == kNoPlace) return nullptr;
    if (static_cast<uint32_t>(slot >> 32) == tag) return items_[place];
  }
}

void KxBaseImpl::IndexItem(size_t place) {
  // Runs of one tag (a structure's REMARK lines) are common: the item before
  // has the tag, so an earlier one is indexed already.
  if (place != 0 && items_[place - 1]->GetTag() == items_[place]->GetTag()) return;
  TagIndex& index = *index_;
  // At most half full: probes stay short and always end at a free slot.
  if (2 * (index.count + 1) > index.slots.size()) {
    std::vector<uint64_t> old(std::max<size_t>(32, 2 * index.slots.size()), uint64_t{kNoPlace});
    // After the swap, `old` holds the previous entries, which are rehashed into the larger table.
    old.swap(index.slots);
    const size_t mask = index.slots.size() - 1;
    for (const uint64_t slot : old) {
      if (static_cast<uint32_t>(slot) == kNoPlace) continue;
      size_t i = TagSlot(static_cast<uint32_t>(slot >> 32), mask);
      while (static_cast<uint32_t>(index.slots[i]) != kNoPlace) i = (i + 1) & mask;
      index.slots[i] = slot;
    }
  }
  const uint32_t tag = items_[place]->GetTag();
  const size_t mask = index.slots.size() - 1;
  size_t i = TagSlot(tag, mask);
  // This probe also checks for the tag from an earlier, non-adjacent item; that first item keeps
  // the entry.
  for (;; i = (i + 1) & mask) {
    const uint64_t slot = index.slots[i];
    if (static_cast<uint32_t>(slot) == kNoPlace) break;
    if (static_cast<uint32_t>(slot >> 32) == tag) return;  // an earlier item has the tag
  }
  // Packs the tag above the place: tag 7 at place 3 becomes 0x0000000700000003.
  index.slots[i] = static_cast<uint64_t>(tag) << 32 | static_cast<uint32_t>(place);
  ++index.count;
}

void KxBaseImpl::Reindex() {
  index_.reset();
  // Stores of 8 items or fewer drop the index and are scanned linearly.
  if (items_.size() <= kIndexFrom) return;
  index_ = std::make_unique<TagIndex>();
  for (size_t place = 0; place < items_.size(); ++place) IndexItem(place);
}

bool KxBaseImpl::AddData(const KxBaseData& item) {
  AdoptData(std::unique_ptr<KxBaseData>(item.CreateCopy()));
  return true;
}

void KxBaseImpl::AdoptData(std::unique_ptr<KxBaseData> item) {
  // The pointer is released only after push_back succeeds. If push_back throws, the unique_ptr
  // still frees the item.
  items_.push_back(item.get());
  item.release();
  // An already indexed store indexes just the new place. The 9th item builds the whole index at
  // once.
  if (index_)
    IndexItem(items_.size() - 1);
  else if (items_.size() > kIndexFrom)
    Reindex();
}

void KxBaseImpl::AppendGrowing(KxBaseData* item) {
  try {
    items_.push_back(item);
  } catch (...) {
    // Class 0 applies because items appended here are in a slot or on the heap, never in the
    // arena.
    DestroyItem(item, 0);
    throw;
  }
  if (index_)
    IndexItem(items_.size() - 1);
  else if (items_.size() > kIndexFrom)
    Reindex();
}

void KxBaseImpl::AppendFromArena(KxBaseData* item, uint8_t cls) {
  const size_t place = items_.size();
  try {
    items_.push_back(item);
  } catch (...) {
    DestroyItem(item, cls);
    throw;
  }
  // The arena class is recorded only after the push succeeds, so a failed append leaves no stale
  // class.
  arenaClass_[place] = cls;
  if (index_) IndexItem(place);  // never more than kIndexFrom items here
}

void KxBaseImpl::AppendData(const KxBaseImpl& other) {
  // `other` may be this store: walk by index over the items present now.
  const size_t n = other.items_.size();
  items_.reserve(items_.size() + n);
  // The loop stops at `n`, so appending a store of 3 items to itself gives 6 items rather than
  // running without end.
  for (size_t i = 0; i < n; ++i) AdoptData(std::unique_ptr<KxBaseData>(other.items_[i]->CreateCopy()));
}

bool KxBaseImpl::DeleteData(uint32_t tag) {
  size_t keep = 0;
  for (size_t place = 0; place < items_.size(); ++place) {
    KxBaseData* item = items_[place];
    const uint8_t cls = ArenaClassAt(place);
    // Compacts in place. Deleting tag A from A B A C leaves B C at places 0 and 1, and their arena
    // classes move with them.
    if (item->GetTag() == tag) {
      DestroyItem(item, cls);
      continue;
    }
    // An item only moves to an earlier place: below kArenaPlaces when its
    // class says it came from the arena.
    if (keep < kArenaPlaces) arenaClass_[keep] = cls;
    items_[keep++] = item;
  }
  const bool removed = keep != items_.size();
  // Places freed at the end get class 0, so later heap items there are not given back to the
  // arena.
  for (size_t place = keep; place < kArenaPlaces; ++place) arenaClass_[place] = 0;
  items_.truncate(keep);
  if (removed && index_) Reindex();  // the places behind the removed items moved
  return removed;
}

KxIterBase<KxBaseData>* KxBaseImpl::GetDataItems() const {
  // The iterator reads items_ directly, so it is valid only while the store is unchanged.
  return new KxVectorPtrIter<KxBaseData, KxDataItemList>(items_);
}

KxIterBase<KxBaseData>* KxBaseImpl::GetDataItems(uint32_t tag) const {
  return new KxPredVectorPtrIter<KxUnaryPredicate<KxBaseData>, KxDataItemList>(items_, KxEqualTag(tag));
}

// --- KxBase

KxBase& KxBase::operator=(const KxBase& other) {
  if (this == &other) return *this;
  if (other.impl_)
    Store() = *other.impl_;
  else if (impl_)
    impl_->Clear();
  return *this;
}

KxBase& KxBase::operator=(KxBase&& other) noexcept {
  if (this == &other) return *this;
  if (other.impl_ && other.impl_->IsInPlace()) {
    // A store in other's own room cannot change hands: clone it, then end it
    // as a move would leave other.
    Store() = *other.impl_;
    // The in-place store is ended through Release, which leaves its arena pointer in the room for
    // the owner's next store.
    std::exchange(other.impl_, nullptr)->Release();
  } else if (other.impl_) {
    // The current store is released before this object takes the other's heap store.
    if (impl_) impl_->Release();
    impl_ = std::exchange(other.impl_, nullptr);
  } else if (impl_) {
    impl_->Clear();  // as for a copy: an object without data empties this one
  }
  return *this;
}

void KxBase::Clear() {
  if (impl_) impl_->Clear();
}

bool KxBase::IsType(uint64_t hash) const { return hash == KxTypeHashes::Base; }

void KxBase::AppendData(const KxBase& other) {
  if (other.impl_) Store().AppendData(*other.impl_);
}

void KxBase::UpdateData(const KxBase& other) {
  // Taking over one's own data leaves it as it is (clearing first would lose it).
  if (this == &other) return;
  if (impl_) impl_->Clear();
  if (other.impl_) Store().AppendData(*other.impl_);
}

bool KxBase::DeleteData(const char* name) { return impl_ && impl_->DeleteData(KxGetTagId(name)); }

bool KxBase::HasData(const char* name) const { return impl_ && impl_->HasData(KxGetTagId(name)); }

KxIterBase<KxBaseData>* KxBase::GetDataItems() const {
  // When there is no store, an empty iterator is still returned, so callers can always iterate and
  // delete.
  if (!impl_) return new KxEmptyIter<KxBaseData>();
  return impl_->GetDataItems();
}

KxIterBase<KxBaseData>* KxBase::GetDataItems(uint32_t tag) const {
  if (!impl_) return new KxEmptyIter<KxBaseData>();
  return impl_->GetDataItems(tag);
}

// --- Small accessors

bool KxSetBoolData(KxBase& object, uint32_t tag, bool value) { return object.SetData<bool>(tag, value); }

const unsigned int& KxGetUIntData(const KxBase& object, uint32_t tag) {
  return object.GetData<unsigned int>(tag);
}

const unsigned int* KxGetUIntDataByName(const KxBase& object, const char* name) {
  static const unsigned int zero = 0;
  // With no store, the result points to a shared zero. Otherwise it points to the item's value, or
  // to the type's default.
  if (!object.GetImpl()) return &zero;
  return &object.GetData<unsigned int>(KxGetTagId(name));
}

const std::string& KxGetStringDataByName(const KxBase& object, const char* name) {
  if (!object.GetImpl()) return KxGetEmptyString();
  return object.GetData<std::string>(KxGetTagId(name));
}

bool KxSetStringDataByName(KxBase& object, const char* name, const std::string& value) {
  return object.SetData<std::string>(name, value);
}

bool KxSetUIntDataByName(KxBase& object, const char* name, unsigned int value) {
  return object.SetData<unsigned int>(name, value);
}

bool KxSetDoubleVectorData(KxBase& object, uint32_t tag, std::vector<double> value) {
  return object.SetData<std::vector<double>>(tag, std::move(value));
}

bool KxSetUIntArrayData(KxBase& object, uint32_t tag, const unsigned int* data, uint32_t count) {
  return object.SetArrayData<unsigned int>(tag, data, count);
}

// --- Rotor reference coordinates

template <class T>
bool KxSetRotorCartData(KxBase& target, const std::shared_ptr<KxBaseDataConvertorBase>& converter) {
  // Export first: the converter may borrow its values from the very item that
  // is deleted below.
  std::vector<T> values;
  if (!converter || !converter->GetReferenceCoords(values)) return false;
  const uint32_t tag = KxChem::KxMCMolRotorCartTag();
  // DeleteData is false when no rotor item exists. In that case nothing is added, so only an
  // existing array is replaced.
  if (!target.DeleteData(tag)) return false;
  // The new item copies the exported values, so the local vector may go out of scope.
  target.Store().AdoptData(
      std::make_unique<KxBaseDataTPtr<T*>>(tag, values.data(), static_cast<uint32_t>(values.size())));
  return true;
}

// Only these three element types are instantiated in this file.
template bool KxSetRotorCartData<float>(KxBase&, const std::shared_ptr<KxBaseDataConvertorBase>&);
template bool KxSetRotorCartData<double>(KxBase&, const std::shared_ptr<KxBaseDataConvertorBase>&);
template bool KxSetRotorCartData<KxPlatform::KxHalfFloat>(KxBase&,
                                                          const std::shared_ptr<KxBaseDataConvertorBase>&);

}  // namespace KxSystem

namespace KxChem {

uint32_t KxMCMolRotorCartTag() {
  // The name is looked up on the first call only. The language makes this static's initialisation
  // happen once, even when threads race.
  static const uint32_t tag = KxSystem::KxGetTagId("KxMCMolRotorCart");
  return tag;
}

uint32_t KxMDLParityTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("MDLParity");
  return tag;
}

}  // namespace KxChem
