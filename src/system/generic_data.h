#pragma once
// Generic data: the ordered list of typed items that every toolkit object
// carries (molecules, atoms, bonds, conformers, groups, grids, containers...).
//
// An item (`KxBaseData`) is a 32-bit tag id - a name interned by the tag
// registry, or a small fixed property id below 1024 - and a value whose type
// is known by its 64-bit hash (type_hash.h). Tags may repeat; the typed
// operations only ever look at the first item with a tag:
//
//   obj.SetData<int>(tag, 5);        // overwrites the first item when it is an int
//   int v = obj.GetData<int>(tag);   // 0 when absent
//   obj.SetData<double>(tag, 1.0);   // the first item is an int: warns, false
//
// A type mismatch warns "data type mismatch found when using generic data" and
// fails (getters give the type's default). An object that never stores data
// costs one null pointer: the item store is created by the first adding
// operation. Items are owned by the object and copied with it.
//
// Objects and their items are used by one thread at a time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "system/inline_ptr_list.h"
#include "system/item_arena.h"
#include "system/predicate.h"
#include "system/tag_registry.h"
#include "system/type_hash.h"

namespace KxSystem {

template <class T>
class KxIterBase;
class KxBase;

// One generic data item: a tag id and a typed value.
class KxBaseData {
 public:
  explicit KxBaseData(uint32_t tag) : tag_(tag) {}
  virtual ~KxBaseData() = default;
  // Hash of the held value type.
  virtual uint64_t GetType() const = 0;
  // Number of held elements (1 for a single value, the count for arrays).
  virtual uint32_t GetSize() const = 0;
  // New heap item with the same tag and a copy of the value; caller owns it.
  virtual KxBaseData* CreateCopy() const = 0;

  uint32_t GetTag() const { return tag_; }
  // Only for an item in no store: a store finds its items by their tags.
  void SetTag(uint32_t tag) { tag_ = tag; }

  // The held value when it is itself a `KxBase` (a grid, a container, a
  // tag-data holder...), else null. Lets holder walks reach nested items
  // without knowing the holder's class.
  KxBase* GetBaseValue() { return BaseValuePtr(); }
  const KxBase* GetBaseValue() const { return const_cast<KxBaseData*>(this)->BaseValuePtr(); }

 protected:
  KxBaseData(const KxBaseData&) = default;
  KxBaseData& operator=(const KxBaseData&) = default;
  virtual KxBase* BaseValuePtr() { return nullptr; }

 private:
  uint32_t tag_;
};

// An item holding one value of type T (copied in, copied with the item,
// destroyed with it). Its type hash is `KxTypeHashOf<T>`.
template <class T>
class KxBaseDataT : public KxBaseData {
 public:
  KxBaseDataT(uint32_t tag, const T& value) : KxBaseData(tag), value_(value) {}
  KxBaseDataT(uint32_t tag, T&& value) : KxBaseData(tag), value_(std::move(value)) {}
  // The value built in the item from `args` (a text from its view, say),
  // with no temporary to move from.
  template <class... Args>
  KxBaseDataT(uint32_t tag, std::in_place_t, Args&&... args) : KxBaseData(tag), value_(std::forward<Args>(args)...) {}

  uint64_t GetType() const override { return KxTypeHashOf<T>::value; }
  uint32_t GetSize() const override { return 1; }
  KxBaseData* CreateCopy() const override { return new KxBaseDataT(*this); }

  T& GetValue() { return value_; }
  const T& GetValue() const { return value_; }
  void SetValue(const T& value) { value_ = value; }

 protected:
  KxBaseDataT(const KxBaseDataT&) = default;
  KxBase* BaseValuePtr() override {
    if constexpr (std::is_base_of_v<KxBase, T>)
      return &value_;
    else
      return nullptr;
  }

  T value_;
};

// int and unsigned int share one hash: an unsigned item is an int item whose
// 32 bits are read as unsigned, so either accessor reaches the other's items.
template <>
class KxBaseDataT<unsigned int> : public KxBaseDataT<int> {
 public:
  KxBaseDataT(uint32_t tag, unsigned int value) : KxBaseDataT<int>(tag, static_cast<int>(value)) {}
  KxBaseData* CreateCopy() const override { return new KxBaseDataT<unsigned int>(GetTag(), GetValue()); }
  unsigned int& GetValue() { return reinterpret_cast<unsigned int&>(value_); }
  const unsigned int& GetValue() const { return reinterpret_cast<const unsigned int&>(value_); }
  void SetValue(unsigned int value) { value_ = static_cast<int>(value); }
};

// An item holding an owned array of T and its element count. Its hash is
// that of the array (`KxTypeHashOf<T*>`), distinct from the element's. A short
// array (six ANISOU factors, a point) lives in the item itself: such arrays are
// set per atom, and a second allocation each would double their cost.
template <class P>
class KxBaseDataTPtr;

template <class T>
class KxBaseDataTPtr<T*> : public KxBaseDataT<T*> {
  static_assert(KxIsOwnedArrayType<T*>, "no array type hash for this element type");
  static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>,
                "array elements are copied and dropped as plain bytes");

 public:
  // Elements that fit in the item itself.
  static constexpr uint32_t kInlineCount = static_cast<uint32_t>(24 / sizeof(T));

  // Copies `count` elements from `data`; with null `data` the elements are
  // left unset (half-precision values are zero).
  KxBaseDataTPtr(uint32_t tag, const T* data, uint32_t count) : KxBaseDataT<T*>(tag, nullptr), count_(0) {
    Fill(data, count);
  }
  ~KxBaseDataTPtr() override { FreeArray(); }
  KxBaseDataTPtr& operator=(const KxBaseDataTPtr&) = delete;

  uint32_t GetSize() const override { return count_; }
  KxBaseData* CreateCopy() const override { return new KxBaseDataTPtr(this->GetTag(), this->value_, count_); }

  // Frees the held array, then holds a copy of `count` elements of `data`;
  // null `data` or a count of 0 leaves no array and a count of 0. True.
  bool SetArray(const T* data, uint32_t count) {
    FreeArray();
    this->value_ = nullptr;
    count_ = 0;
    if (data && count) Fill(data, count);
    return true;
  }

  T* GetArray() { return this->value_; }
  const T* GetArray() const { return this->value_; }
  bool IsInline() const { return this->value_ == InlineArray(); }

 private:
  T* InlineArray() { return std::launder(reinterpret_cast<T*>(room_)); }
  const T* InlineArray() const { return std::launder(reinterpret_cast<const T*>(room_)); }
  // Room for `count` elements (default-initialised, as `new T[count]`), then
  // a copy of `data` when given. Leaves the item unchanged when allocation
  // throws.
  void Fill(const T* data, uint32_t count) {
    if (!count) return;
    T* array;
    if (count <= kInlineCount) {
      std::uninitialized_default_construct_n(reinterpret_cast<T*>(room_), count);
      array = InlineArray();
    } else {
      array = new T[count];
    }
    if (data) std::copy(data, data + count, array);
    this->value_ = array;
    count_ = count;
  }
  void FreeArray() {
    if (!IsInline()) delete[] this->value_;
  }

  uint32_t count_;
  alignas(T) unsigned char room_[kInlineCount * sizeof(T)];
};

// Warns "data type mismatch found when using generic data" (level 4) and
// returns false.
bool KxReportDataTypeMismatch();

// The process-wide empty values that getters return for absent items.
const std::string& KxGetEmptyString();
const std::vector<double>& KxGetEmptyDoubleVector();

namespace generic_data_detail {

// Items with the hash of T are built as KxBaseDataT<Storage<T>> or as a class
// derived from it.
template <class T>
struct Storage {
  using type = T;
};
template <>
struct Storage<unsigned int> {
  using type = int;
};

template <class T>
const T& DefaultValue() {
  if constexpr (std::is_same_v<T, std::string>)
    return KxGetEmptyString();
  else if constexpr (std::is_same_v<T, std::vector<double>>)
    return KxGetEmptyDoubleVector();
  else {
    static const T value{};
    return value;
  }
}

// The value of an item known (by its hash) to hold a T.
template <class T>
T& ValueOf(KxBaseData& item) {
  auto& holder = static_cast<KxBaseDataT<typename Storage<T>::type>&>(item);
  if constexpr (std::is_same_v<T, typename Storage<T>::type>)
    return holder.GetValue();
  else
    return reinterpret_cast<T&>(holder.GetValue());
}

}  // namespace generic_data_detail

// The item pointers of a store, in insertion order: most objects carry a
// handful of items, and a store is made per atom and bond, so the first three
// pointers live in the list itself (a PDB atom's name, residue and ANISOU
// factors: no list of its own per atom).
using KxDataItemList = KxInlinePtrList<KxBaseData, 3>;

// The item list of one object; created on first use. Owns every item.
// Every atom and bond that gets a flag gets a store, so a store holds its
// first small items in place: one allocation in all for a flag or two.
class KxBaseImpl {
 public:
  KxBaseImpl() {
    for (auto& slot : slots_) MarkSlotFree(slot);
  }
  // Clones every item of `other` in order.
  KxBaseImpl(const KxBaseImpl& other);
  // Self-assignment does nothing; otherwise Clear, then clones of other's
  // items in order.
  KxBaseImpl& operator=(const KxBaseImpl& other);
  virtual ~KxBaseImpl();
  // Deletes every item.
  virtual void Clear();

  // A new empty store built in `room` (sizeof(KxBaseImpl) bytes, aligned for
  // it) that belongs to the object holding that room: atoms and bonds are
  // made by the thousand and each gets a flag or two, so their stores live
  // beside them instead of costing an allocation and a free each. With an
  // `arena` (which must outlive the store) the store's first items that do
  // not fit in the store itself are made in the arena. Release leaves the
  // arena pointer in the room's first word, so that the owner can build its
  // next store there with the same arena.
  static KxBaseImpl* NewInPlace(void* room, KxItemArena* arena = nullptr) {
    auto* store = ::new (room) KxBaseImpl;
    store->inPlace_ = true;
    store->arena_ = arena;
    return store;
  }
  // Ends the store and its items: deleted when it came from the heap,
  // destroyed where it stands when it was built in place.
  void Release() {
    if (inPlace_) {
      KxItemArena* arena = arena_;
      this->KxBaseImpl::~KxBaseImpl();  // NewInPlace builds exactly this class
      std::memcpy(static_cast<void*>(this), &arena, sizeof arena);
    } else {
      delete this;
    }
  }
  bool IsInPlace() const { return inPlace_; }

  // Appends a clone of `item`. Always true.
  bool AddData(const KxBaseData& item);
  // Appends an item built by the caller; the store takes ownership.
  void AdoptData(std::unique_ptr<KxBaseData> item);
  // Appends a new `Item` built from `args`. Small items are built in the
  // store itself while it has room: a flag or a number set on every atom
  // then costs no allocation of its own.
  template <class Item, class... Args>
  void EmplaceData(Args&&... args) {
    static_assert(std::is_base_of_v<KxBaseData, Item>);
    KxBaseData* item;
    if constexpr (sizeof(Item) <= kSlotSize && alignof(Item) <= kSlotAlign) {
      for (auto& slot : slots_) {
        if (!SlotIsFree(slot)) continue;
        item = ::new (static_cast<void*>(slot)) Item(std::forward<Args>(args)...);
        Append(item);
        return;
      }
    }
    if constexpr (KxItemArena::ClassOf(sizeof(Item)) != 0 && alignof(Item) <= KxItemArena::kGrain) {
      if (arena_ && items_.size() < kArenaPlaces) {
        constexpr uint8_t cls = KxItemArena::ClassOf(sizeof(Item));
        void* room = arena_->Take(cls);
        try {
          item = ::new (room) Item(std::forward<Args>(args)...);
        } catch (...) {
          arena_->Give(room, cls);
          throw;
        }
        AppendFromArena(item, cls);
        return;
      }
    }
    item = new Item(std::forward<Args>(args)...);
    Append(item);
  }
  // Appends clones of other's items (`other` may be this store).
  void AppendData(const KxBaseImpl& other);
  // Deletes every item with `tag`, keeping the others in order; true when
  // at least one was removed.
  bool DeleteData(uint32_t tag);
  bool HasData(uint32_t tag) const { return FindData(tag) != nullptr; }
  // First item with `tag`, or null. Constant time on average: large stores
  // keep an index of each tag's first item.
  KxBaseData* FindData(uint32_t tag) const {
    if (index_) return IndexedFind(tag);
    for (KxBaseData* item : items_)
      if (item->GetTag() == tag) return item;
    return nullptr;
  }
  // New iterators (the caller deletes them) over all items, or over the items
  // with `tag`, in insertion order. They walk the store in place: no item may
  // be added or deleted while one is in use.
  KxIterBase<KxBaseData>* GetDataItems() const;
  KxIterBase<KxBaseData>* GetDataItems(uint32_t tag) const;

  const KxDataItemList& Items() const { return items_; }

 private:
  // Stores of more items than this index them; smaller ones are scanned.
  static constexpr size_t kIndexFrom = 8;
  // In-store room for small items (a flag, a number: a vtable, the tag and
  // the value).
  static constexpr size_t kSlotSize = 16;
  static constexpr size_t kSlotAlign = alignof(void*);
  static constexpr unsigned kSlots = 2;
  // Items at these first places may come from the arena (a PDB atom's name,
  // residue and ANISOU factors); later ones come from the heap.
  static constexpr unsigned kArenaPlaces = 4;
  // Place of the first item of each tag (open addressing over tag << 32 |
  // place); kept up to date by every change, so that lookups only read it.
  struct TagIndex {
    std::vector<uint64_t> slots;
    size_t count = 0;
  };

  KxBaseData* IndexedFind(uint32_t tag) const;
  // Enters items_[place] unless its tag is already there (first item wins).
  void IndexItem(size_t place);
  // Rebuilt from items_, or dropped when the store is small.
  void Reindex();
  // Appends an owned item and indexes it. A small store with room left
  // (the usual flag or two) takes it inline: nothing to index, nothing to
  // grow, nothing that can throw.
  void Append(KxBaseData* item) {
    if (!index_ && items_.size() < items_.capacity() && items_.size() < kIndexFrom) {
      items_.push_back(item);
      return;
    }
    AppendGrowing(item);
  }
  void AppendGrowing(KxBaseData* item);
  // Appends an item made in the arena with class `cls` at a place below
  // kArenaPlaces; when that throws, the item is destroyed and its room given
  // back.
  void AppendFromArena(KxBaseData* item, uint8_t cls);
  // The arena class of the item at `place`; 0 for items not from the arena.
  uint8_t ArenaClassAt(size_t place) const { return place < kArenaPlaces ? arenaClass_[place] : 0; }
  // Destroys an item of this store, giving its slot, or its room in the
  // arena (class `cls` not 0), back.
  void DestroyItem(KxBaseData* item, uint8_t cls);
  // A free slot starts with a null word; an item in it starts with its
  // (never null) virtual table pointer.
  static bool SlotIsFree(const unsigned char* slot) {
    void* word;
    std::memcpy(&word, slot, sizeof word);
    return word == nullptr;
  }
  static void MarkSlotFree(unsigned char* slot) { std::memset(slot, 0, sizeof(void*)); }

  KxDataItemList items_;
  std::unique_ptr<TagIndex> index_;
  alignas(kSlotAlign) unsigned char slots_[kSlots][kSlotSize];
  KxItemArena* arena_ = nullptr;        // given to NewInPlace by the owner
  uint8_t arenaClass_[kArenaPlaces] = {};  // by place: arena class, 0 none
  bool inPlace_ = false;  // built by NewInPlace: never deleted, only destroyed
};

// Root of every object that carries generic data.
class KxBase {
 public:
  KxBase() = default;
  // Empty when `other` has no store; else a new store of clones.
  KxBase(const KxBase& other) : impl_(other.impl_ ? new KxBaseImpl(*other.impl_) : nullptr) {}
  // Takes other's store over; a store built in other's own room cannot move
  // and is cloned to the heap instead (and other's is ended). Atoms and bonds,
  // the only objects with such stores, are never moved, so the allocation
  // that could throw here does not happen in practice.
  KxBase(KxBase&& other) noexcept : impl_(std::exchange(other.impl_, nullptr)) {
    if (impl_ && impl_->IsInPlace()) {
      KxBaseImpl* moved = impl_;
      impl_ = new KxBaseImpl(*moved);
      moved->Release();
    }
  }
  // Self-assignment does nothing. Otherwise: from an object with a store, this
  // store (made when missing) is emptied and refilled with clones; from one
  // without, this store, when present, is emptied and kept.
  KxBase& operator=(const KxBase& other);
  // As the copy, except that other's store is taken over instead of cloned.
  KxBase& operator=(KxBase&& other) noexcept;
  // Inline: atoms and bonds by the thousand end here.
  virtual ~KxBase() {
    if (impl_) impl_->Release();
  }

  // Deletes every item; the store itself is kept.
  virtual void Clear();
  virtual uint64_t GetType() const = 0;
  // True only for the hash of KxBase itself; derived classes add their own
  // hashes and those of the bases they list, then call this.
  virtual bool IsType(uint64_t hash) const = 0;
  virtual KxBase* CreateCopy() const = 0;

  // Appends a clone of `item`; an item with the same tag is not touched.
  bool AddData(const KxBaseData& item) { return Store().AddData(item); }
  // Appends clones of all of other's items (other may be this object).
  void AppendData(const KxBase& other);
  // Deletes all items of this object, then appends clones of other's items.
  void UpdateData(const KxBase& other);

  // Deletes every item with the tag; false when none (or no store). The name
  // form returns false without looking the name up when there is no store.
  bool DeleteData(uint32_t tag) { return impl_ && impl_->DeleteData(tag); }
  bool DeleteData(int tag) { return DeleteData(static_cast<uint32_t>(tag)); }
  bool DeleteData(const char* name);
  bool HasData(uint32_t tag) const { return impl_ && impl_->HasData(tag); }
  bool HasData(int tag) const { return HasData(static_cast<uint32_t>(tag)); }
  bool HasData(const char* name) const;

  // New iterator over all items (or those with `tag`) in insertion order;
  // never valid when there is no store. The caller deletes it.
  KxIterBase<KxBaseData>* GetDataItems() const;
  KxIterBase<KxBaseData>* GetDataItems(uint32_t tag) const;

  // The store, or null when nothing was ever stored.
  KxBaseImpl* GetImpl() const { return impl_; }
  // The store, created when missing.
  KxBaseImpl& Store() {
    if (!impl_) impl_ = NewStore();
    return *impl_;
  }

  // Value of the first item with `tag`: the type's default (0, 0.0, false,
  // "") when there is none, or after the mismatch warning when the item holds
  // another type. The reference lives until the item is deleted and follows
  // later SetData calls on it.
  template <class T>
  const T& GetData(uint32_t tag) const;

  // No item with `tag`: appends one, true. The first item holds T: its value
  // is overwritten in place, true. It holds another type: mismatch warning,
  // false, nothing changed.
  template <class T>
  bool SetData(uint32_t tag, T value);
  template <class T>
  bool SetData(int tag, T value) {
    return SetData<T>(static_cast<uint32_t>(tag), std::move(value));
  }
  // The name (registered when new; null is tag 0), then as above.
  template <class T>
  bool SetData(const char* name, T value);
  // As SetData<std::string>(tag, std::string(value)), without the
  // temporary: a new item's text is built in the item, an existing one's
  // assigned in place.
  bool SetStringData(uint32_t tag, std::string_view value);

  // Always appends a new item holding a copy of `value`. True.
  template <class T>
  bool AddData(uint32_t tag, const T& value);
  template <class T>
  bool AddData(int tag, const T& value) {
    return AddData<T>(static_cast<uint32_t>(tag), value);
  }
  // The name (registered when new; null is tag 0), then as above.
  template <class T>
  bool AddData(const char* name, const T& value) {
    return AddData<T>(KxGetTagId(name), value);
  }

  // Array items (`KxBaseDataTPtr<T*>`): no item with `tag` appends one built
  // from (data, count); an array of T is refilled (SetArray); another type
  // warns and fails.
  template <class T>
  bool SetArrayData(uint32_t tag, const T* data, uint32_t count);

 protected:
  // Builds the store on first use: on the heap here. A class may build it in
  // room of its own (KxBaseImpl::NewInPlace); that room must live as long as
  // the object, and the store is ended by ~KxBase.
  virtual KxBaseImpl* NewStore() { return new KxBaseImpl; }

 private:
  KxBaseImpl* impl_ = nullptr;
};

// The value of the first item with `tag` when that item holds a T; null,
// without the mismatch warning, when there is no such item or it holds
// another type. For readers of data that callers may have stored otherwise.
template <class T>
T* KxFindDataValue(KxBase& object, uint32_t tag) {
  KxBaseData* item = object.GetImpl() ? object.GetImpl()->FindData(tag) : nullptr;
  if (!item || item->GetType() != KxTypeHashOf<T>::value) return nullptr;
  // Through the holder the hash stands for: an int item read back from a
  // binary record answers for unsigned too, and is no KxBaseDataT<unsigned>.
  return &generic_data_detail::ValueOf<T>(*item);
}
template <class T>
const T* KxFindDataValue(const KxBase& object, uint32_t tag) {
  return KxFindDataValue<T>(const_cast<KxBase&>(object), tag);
}

template <class T>
const T& KxBase::GetData(uint32_t tag) const {
  static_assert(!KxIsOwnedArrayType<T>, "arrays are read through their KxBaseDataTPtr item");
  const KxBaseData* item = impl_ ? impl_->FindData(tag) : nullptr;
  if (!item) return generic_data_detail::DefaultValue<T>();
  if (item->GetType() != KxTypeHashOf<T>::value) {
    KxReportDataTypeMismatch();
    return generic_data_detail::DefaultValue<T>();
  }
  return generic_data_detail::ValueOf<T>(*const_cast<KxBaseData*>(item));
}

template <class T>
bool KxBase::SetData(uint32_t tag, T value) {
  static_assert(!KxIsOwnedArrayType<T>, "arrays are stored with SetArrayData");
  KxBaseImpl& store = Store();
  KxBaseData* item = store.FindData(tag);
  if (!item) {
    store.EmplaceData<KxBaseDataT<T>>(tag, std::move(value));
    return true;
  }
  if (item->GetType() != KxTypeHashOf<T>::value) return KxReportDataTypeMismatch();
  generic_data_detail::ValueOf<T>(*item) = std::move(value);
  return true;
}

inline bool KxBase::SetStringData(uint32_t tag, std::string_view value) {
  KxBaseImpl& store = Store();
  KxBaseData* item = store.FindData(tag);
  if (!item) {
    store.EmplaceData<KxBaseDataT<std::string>>(tag, std::in_place, value);
    return true;
  }
  if (item->GetType() != KxTypeHashOf<std::string>::value) return KxReportDataTypeMismatch();
  generic_data_detail::ValueOf<std::string>(*item).assign(value);
  return true;
}

template <class T>
bool KxBase::SetData(const char* name, T value) {
  return SetData<T>(KxGetTagId(name), std::move(value));
}

template <class T>
bool KxBase::AddData(uint32_t tag, const T& value) {
  static_assert(!KxIsOwnedArrayType<T>, "arrays are stored with SetArrayData");
  Store().EmplaceData<KxBaseDataT<T>>(tag, value);
  return true;
}

template <class T>
bool KxBase::SetArrayData(uint32_t tag, const T* data, uint32_t count) {
  KxBaseImpl& store = Store();
  KxBaseData* item = store.FindData(tag);
  if (!item) {
    store.EmplaceData<KxBaseDataTPtr<T*>>(tag, data, count);
    return true;
  }
  if (item->GetType() != KxTypeHashOf<T*>::value) return KxReportDataTypeMismatch();
  return static_cast<KxBaseDataTPtr<T*>&>(*item).SetArray(data, count);
}

// Predicate on items: true when the item's tag is the stored id.
class KxEqualTag : public KxUnaryPredicate<KxBaseData> {
 public:
  explicit KxEqualTag(uint32_t tag) : tag_(tag) {}
  bool operator()(const KxBaseData& item) const override { return item.GetTag() == tag_; }
  KxUnaryPredicate<KxBaseData>* CreateCopy() const override { return new KxEqualTag(tag_); }

 private:
  uint32_t tag_;
};

// ---------------------------------------------------------------------------
// Small accessors used by the format code.

// A bool item, as SetData<bool>.
bool KxSetBoolData(KxBase& object, uint32_t tag, bool value);
// The unsigned value under `tag`; a shared zero when absent, or after the
// mismatch warning when the item holds another type.
const unsigned int& KxGetUIntData(const KxBase& object, uint32_t tag);
// As above with the tag given by name; never null.
const unsigned int* KxGetUIntDataByName(const KxBase& object, const char* name);
// The string under the named tag, or the shared empty string (after the
// mismatch warning when the item holds another type).
const std::string& KxGetStringDataByName(const KxBase& object, const char* name);
// SetData<std::string> / SetData<unsigned int> with the tag given by name
// (registered when new).
bool KxSetStringDataByName(KxBase& object, const char* name, const std::string& value);
bool KxSetUIntDataByName(KxBase& object, const char* name, unsigned int value);
// SetData<std::vector<double>>, the vector moved into the item.
bool KxSetDoubleVectorData(KxBase& object, uint32_t tag, std::vector<double> value);
// SetArrayData<unsigned int>: an owned array of `count` values.
bool KxSetUIntArrayData(KxBase& object, uint32_t tag, const unsigned int* data, uint32_t count);

}  // namespace KxSystem

namespace KxChem {

// Predicate on atoms, bonds and conformers: true for the one whose GetIdx is
// the stored index.
template <class T>
class KxHasIdx : public KxSystem::KxUnaryPredicate<T> {
 public:
  explicit KxHasIdx(uint32_t idx) : idx_(idx) {}
  bool operator()(const T& object) const override { return object.GetIdx() == idx_; }
  KxSystem::KxUnaryPredicate<T>* CreateCopy() const override { return new KxHasIdx(idx_); }

 private:
  uint32_t idx_;
};

// Tag ids of "KxMCMolRotorCart" (the rotor reference array of multi-conformer
// molecules) and "MDLParity" (the MDL parity flag of a molecule or conformer),
// looked up once on first call.
uint32_t KxMCMolRotorCartTag();
uint32_t KxMDLParityTag();

}  // namespace KxChem
