/*
 * Implements the storage behind graph molecules: KxSlotPool hands out fixed-size slots, first from
 * a block the molecule embeds and then from heap blocks, and KxMolStorage keeps the atom and bond
 * pointer vectors, a flat float coordinate array indexed by atom index, and the title, energy,
 * counters and perceived word. Items are built in pool slots by the header's templates. Deleting
 * an item only marks and counts it; Sweep later destroys the marked items, gives their slots back,
 * renumbers the rest densely and compacts the coordinates. Coordinate setters of every precision
 * store floats and clear the stereo flags, and getters convert back, reading 0 past the array.
 * Clear frees the heap blocks, while ClearGraph, used by the graph copy, gives every slot back for
 * reuse.
 */
#include "chem/molecule/graph_mol.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <typeinfo>

#include "chem/molecule/group.h"
#include "system/error_handler.h"
#include "system/iterator_kinds.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// Each coordinate write clears only these two perceived bits; every other perceived bit survives
// it.
constexpr uint32_t kStereoFlags = KxPerceived::AtomStereo | KxPerceived::BondStereo;

// Stored coordinates are floats; long doubles go through double so that
// they behave exactly as the double forms.
inline float ToStored(long double v) { return static_cast<float>(static_cast<double>(v)); }
inline float ToStored(double v) { return static_cast<float>(v); }
inline float ToStored(float v) { return v; }
inline float ToStored(KxHalfFloat v) { return v.ToFloat(); }

template <class T>
inline T FromStored(float v) {
  // Half floats are rebuilt from the float; the other types widen by static_cast.
  if constexpr (std::is_same_v<T, KxHalfFloat>)
    return KxHalfFloat(v);
  else
    return static_cast<T>(v);
}

// The class of every atom the graph and multi-conformer molecules make.
using GraphAtom = KxAtomTmplt<KxAtomBaseImpl>;

// An atom's molecule and index. The coordinate accessors run once per atom
// for every atom a reader places and every time a perception step looks at
// a position: an atom of the graph class (as good as always) is read in
// place after one look at its class instead of through two virtual calls;
// any other class answers through its operations.
struct ParentAndIdx {
  const KxMolBase* parent;
  uint32_t idx;
};

inline ParentAndIdx ParentAndIdxOf(const KxAtomBase& atom) {
  // Compares type_info addresses, so only an atom whose class is exactly GraphAtom takes the
  // direct read. If the addresses differ for that class, the atom still gets the right answer
  // through the virtual path, only more slowly.
  if (&typeid(atom) == &typeid(GraphAtom)) {
    const KxAtomBaseImpl& impl = static_cast<const GraphAtom&>(atom).GetImpl();
    return {impl.parent, impl.idx};
  }
  return {atom.GetParent(), atom.GetIdx()};
}

// The object in a pool slot, destroyed in place; returns its slot.
template <class T>
void* DestroyInSlot(T* item) {
  // dynamic_cast to void* gives the most-derived object's address, which is where placement new
  // built it, even through a base pointer. It is taken before the destructor runs because it needs
  // a live object.
  void* slot = dynamic_cast<void*>(item);
  item->~T();
  return slot;
}

// Empties an item vector. A molecule cleared for the next record keeps the
// room of an ordinary one, so that refilling it does not regrow the vector
// step by step; the room of a large one is given back.
template <class T>
void ReleaseLargeVector(std::vector<T*>& items) {
  // For example, a vector that held 1000 atom pointers is freed, while one with room for 40 keeps
  // that room.
  constexpr std::size_t kKeptCapacity = 256;
  if (items.capacity() > kKeptCapacity)
    std::vector<T*>().swap(items);
  else
    items.clear();
}

}  // namespace

// ---------------------------------------------------------------------------
// KxSlotPool

KxSlotPool::KxSlotPool(void* embedded, std::size_t slotSize)
    : embedded_(static_cast<unsigned char*>(embedded)),
      slotSize_(slotSize),
      next_(embedded_),
      end_(embedded_ + kBlockSlots * slotSize) {}

KxSlotPool::~KxSlotPool() {
  // The embedded block belongs to the owner and is not freed here.
  for (unsigned char* block : blocks_) ::operator delete(block);
}

void KxSlotPool::Reset() {
  // The free list is dropped as well, since slots in the freed blocks would dangle. The embedded
  // block is then served again from its first slot, and growth restarts at kBlockSlots.
  for (unsigned char* block : blocks_) ::operator delete(block);
  blocks_.clear();
  head_ = nullptr;
  next_ = embedded_;
  end_ = embedded_ + kBlockSlots * slotSize_;
  nextBlockSlots_ = kBlockSlots;
}

void KxSlotPool::AddBlock() {
  // Geometric growth: the block list is not copied each time.
  if (blocks_.size() == blocks_.capacity()) blocks_.reserve(std::max<std::size_t>(8, blocks_.size() * 2));
  auto* block = static_cast<unsigned char*>(::operator new(nextBlockSlots_ * slotSize_));
  blocks_.push_back(block);  // cannot throw after the reserve
  next_ = block;
  end_ = block + nextBlockSlots_ * slotSize_;
  // After the 32 embedded slots, heap blocks hold 32, 64, 128, 256, 512, 512, ... slots.
  nextBlockSlots_ = std::min(2 * nextBlockSlots_, kLargestBlockSlots);
}

// ---------------------------------------------------------------------------
// KxMolStorage: life cycle

KxMolStorage::KxMolStorage(KxMolBase* owner, void* atomBlock, std::size_t atomSlot, void* bondBlock,
                           std::size_t bondSlot)
    : owner_(owner), atomPool_(atomBlock, atomSlot), bondPool_(bondBlock, bondSlot) {}

KxMolStorage::~KxMolStorage() {
  // Objects are destroyed in place but their slots are not given back, since the pools go with the
  // members right after.
  for (KxAtomBase* atom : atoms_) DestroyInSlot(atom);
  for (KxBondBase* bond : bonds_) DestroyInSlot(bond);
}

void KxMolStorage::DestroyItems(bool releaseBlocks) {
  if (!atoms_.empty()) {
    for (KxAtomBase* atom : atoms_) {
      // With releaseBlocks false, each slot goes back on the free list, so refilling reuses the
      // existing blocks, the slot given back last taken first.
      void* slot = DestroyInSlot(atom);
      if (!releaseBlocks) atomPool_.Give(slot);
    }
    if (releaseBlocks) {
      // Reset only runs once every object in the pool has been destroyed, as Reset requires.
      atomPool_.Reset();
      ReleaseLargeVector(atoms_);
    } else {
      atoms_.clear();
    }
  }
  if (!bonds_.empty()) {
    for (KxBondBase* bond : bonds_) {
      void* slot = DestroyInSlot(bond);
      if (!releaseBlocks) bondPool_.Give(slot);
    }
    if (releaseBlocks) {
      bondPool_.Reset();
      ReleaseLargeVector(bonds_);
    } else {
      bonds_.clear();
    }
  }
  // Every item of the arena went with its atom or bond.
  if (releaseBlocks) itemArena_.Release();
  // The coordinate array goes in both modes; with capacity 0, the next write or copy makes a new
  // one.
  coords_.reset();
  coordCapacity_ = 0;
  energy_ = 0.0f;
  title_.clear();
  deletedAtoms_ = deletedBonds_ = 0;
  nextAtomIdx_ = nextBondIdx_ = 0;
  dimension_ = 0;
  perceived_ = 0;
}

void KxMolStorage::Clear() { DestroyItems(true); }

void KxMolStorage::ClearGraph() { DestroyItems(false); }

void KxMolStorage::SetGraphFields(unsigned int dimension, float energy, const char* title) {
  dimension_ = dimension;
  energy_ = energy;
  SetTitle(title);
}

void KxMolStorage::ReserveGraph(unsigned int atoms, unsigned int bonds) {
  atoms_.reserve(atoms);
  bonds_.reserve(bonds);
}

// ---------------------------------------------------------------------------
// Scalars

unsigned int KxMolStorage::CountOf(unsigned int kind) const {
  switch (kind) {
    case 1:
      return NumAtoms();
    case 2:
      return NumBonds();
    case 5: {
      unsigned int n = 0;
      for (const KxBondBase* bond : bonds_)
        if ((deletedBonds_ == 0 || !bond->IsDeleted()) && bond->IsRotor()) ++n;
      return n;
    }
    default:
      return 0;
  }
}

bool KxMolStorage::SetEnergy(double energy) {
  // The value is narrowed to the nearest float, so GetEnergy may not return the double exactly as
  // given.
  energy_ = static_cast<float>(energy);
  perceived_ |= KxPerceived::Energy;
  return true;
}

bool KxMolStorage::SetTitle(const char* title) {
  if (!title) {
    title_.clear();
    return true;
  }
  // strnlen stops at kMaxTitleLength, so a 5000-byte title keeps its first 4091 bytes and nothing
  // past that is read.
  title_.assign(title, strnlen(title, kMaxTitleLength));
  return true;
}

bool KxMolStorage::SetTitle(const std::string& title) {
  title_.assign(title, 0, std::min(title.size(), kMaxTitleLength));
  return true;
}

// ---------------------------------------------------------------------------
// Coordinates

uint32_t KxMolStorage::CoordCapacityFor(uint32_t n) {
  // Worked values: n 0 gives 64, 10 gives 32, 32 gives 96, 33 gives 64, 160 gives 224, 161 gives
  // 322. For every n the result is greater than n, so index n is covered.
  if (n >= 161) return 2 * n;
  return n % 32 ? (n / 32 + 1) * 32 : n + 64;
}

void KxMolStorage::GrowCoords(uint32_t idx, uint32_t n) {
  uint32_t capacity = CoordCapacityFor(n);
  // An index past the computed capacity widens it: idx 40 with n 10 gives 41 instead of 32.
  if (capacity <= idx) capacity = idx + 1;
  // Only the part the old array does not cover is zero-filled: a structure's
  // array doubles a dozen times while it is read.
  const std::size_t kept = coords_ ? std::min(coordCapacity_, capacity) * std::size_t{3} : 0;
  // Storage left uninitialised; the copy and the fill together write every element.
  auto grown = std::make_unique_for_overwrite<float[]>(std::size_t{capacity} * 3);
  std::copy_n(coords_.get(), kept, grown.get());
  std::fill(grown.get() + kept, grown.get() + std::size_t{capacity} * 3, 0.0f);
  coords_ = std::move(grown);
  coordCapacity_ = capacity;
}

float* KxMolStorage::ZeroedCoordsForCopy() {
  if (coordCapacity_ <= nextAtomIdx_) {
    const uint32_t capacity = CoordCapacityFor(nextAtomIdx_);
    // The old array is freed before the new one is allocated, so the two are never held at once;
    // make_unique zero-fills the new one.
    coords_.reset();
    coords_ = std::make_unique<float[]>(std::size_t{capacity} * 3);
    coordCapacity_ = capacity;
  } else {
    std::fill_n(coords_.get(), std::size_t{coordCapacity_} * 3, 0.0f);
  }
  return coords_.get();
}

template <class T>
bool KxMolStorage::SetAllCoords(const T* xyz) {
  if (!xyz) return false;
  // With no atoms this is GrowCoords(0, 0): a zeroed array for 64 atoms and nothing read. The
  // caller's array must hold 3 × GetMaxAtomIdx values, deleted atoms' indices included.
  if (nextAtomIdx_ >= coordCapacity_) GrowCoords(nextAtomIdx_, nextAtomIdx_);
  const std::size_t n = std::size_t{nextAtomIdx_} * 3;
  float* out = coords_.get();
  for (std::size_t i = 0; i < n; ++i) out[i] = ToStored(xyz[i]);
  perceived_ &= ~kStereoFlags;
  return true;
}

template <class T>
bool KxMolStorage::SetAtomCoords(const KxAtomBase* atom, const T* xyz) {
  if (!xyz || !atom) return false;
  // The parent test refuses atoms of other molecules, and so also detached atoms with no parent.
  const auto [parent, idx] = ParentAndIdxOf(*atom);
  if (parent != owner_) return false;
  // Grows for the current counter: idx 40 with next index 41 gives capacity CoordCapacityFor(41) =
  // 64.
  if (idx >= coordCapacity_) GrowCoords(idx, nextAtomIdx_);
  float* out = coords_.get() + std::size_t{idx} * 3;
  out[0] = ToStored(xyz[0]);
  out[1] = ToStored(xyz[1]);
  out[2] = ToStored(xyz[2]);
  perceived_ &= ~kStereoFlags;
  return true;
}

template <class T>
bool KxMolStorage::GetAllCoords(T* xyz) const {
  if (!xyz) return false;
  const std::size_t n = std::size_t{nextAtomIdx_} * 3;
  // The read is clipped to the array: with next index 70 and capacity 64, 192 values are copied
  // and 18 zeros written.
  const std::size_t stored = coords_ ? std::min(n, std::size_t{coordCapacity_} * 3) : 0;
  const float* in = coords_.get();
  for (std::size_t i = 0; i < stored; ++i) xyz[i] = FromStored<T>(in[i]);
  for (std::size_t i = stored; i < n; ++i) xyz[i] = FromStored<T>(0.0f);
  return true;
}

template <class T>
bool KxMolStorage::GetAtomCoords(const KxAtomBase* atom, T* xyz) const {
  if (!xyz || !atom) return false;
  const auto [parent, idx] = ParentAndIdxOf(*atom);
  const bool ours = parent == owner_;
  if (ours && idx < coordCapacity_ && coords_) {
    const float* in = coords_.get() + std::size_t{idx} * 3;
    for (int k = 0; k < 3; ++k) xyz[k] = FromStored<T>(in[k]);
  } else {
    for (int k = 0; k < 3; ++k) xyz[k] = FromStored<T>(0.0f);
  }
  // An own atom beyond the array returns true with zeros; only a foreign atom returns false.
  return ours;
}

bool KxMolStorage::SetCoords(const long double* xyz) { return SetAllCoords(xyz); }
bool KxMolStorage::SetCoords(const double* xyz) { return SetAllCoords(xyz); }
bool KxMolStorage::SetCoords(const float* xyz) { return SetAllCoords(xyz); }
bool KxMolStorage::SetCoords(const KxHalfFloat* xyz) { return SetAllCoords(xyz); }
bool KxMolStorage::SetCoords(const KxAtomBase* atom, const long double* xyz) { return SetAtomCoords(atom, xyz); }
bool KxMolStorage::SetCoords(const KxAtomBase* atom, const double* xyz) { return SetAtomCoords(atom, xyz); }
bool KxMolStorage::SetCoords(const KxAtomBase* atom, const float* xyz) { return SetAtomCoords(atom, xyz); }
bool KxMolStorage::SetCoords(const KxAtomBase* atom, const KxHalfFloat* xyz) { return SetAtomCoords(atom, xyz); }
bool KxMolStorage::GetCoords(long double* xyz) const { return GetAllCoords(xyz); }
bool KxMolStorage::GetCoords(double* xyz) const { return GetAllCoords(xyz); }
bool KxMolStorage::GetCoords(float* xyz) const { return GetAllCoords(xyz); }
bool KxMolStorage::GetCoords(KxHalfFloat* xyz) const { return GetAllCoords(xyz); }
bool KxMolStorage::GetCoords(const KxAtomBase* atom, long double* xyz) const { return GetAtomCoords(atom, xyz); }
bool KxMolStorage::GetCoords(const KxAtomBase* atom, double* xyz) const { return GetAtomCoords(atom, xyz); }
bool KxMolStorage::GetCoords(const KxAtomBase* atom, float* xyz) const { return GetAtomCoords(atom, xyz); }
bool KxMolStorage::GetCoords(const KxAtomBase* atom, KxHalfFloat* xyz) const { return GetAtomCoords(atom, xyz); }

void KxMolStorage::ClearCoords() {
  dimension_ = 0;
  // With no atoms nothing is allocated and the stereo flags are left as they are.
  if (nextAtomIdx_ == 0) return;
  // This also makes the array when none exists yet, so the fill below has storage to write to.
  if (nextAtomIdx_ >= coordCapacity_) GrowCoords(nextAtomIdx_, nextAtomIdx_);
  std::fill_n(coords_.get(), std::size_t{nextAtomIdx_} * 3, 0.0f);
  perceived_ &= ~kStereoFlags;
}

// ---------------------------------------------------------------------------
// Lookup and iteration

KxAtomBase* KxMolStorage::GetAtom(const KxUnaryPredicate<KxAtomBase>& pred) const {
  for (KxAtomBase* atom : atoms_)
    if ((deletedAtoms_ == 0 || !atom->IsDeleted()) && pred(*atom)) return atom;
  return nullptr;
}

KxBondBase* KxMolStorage::GetBond(const KxUnaryPredicate<KxBondBase>& pred) const {
  for (KxBondBase* bond : bonds_)
    if ((deletedBonds_ == 0 || !bond->IsDeleted()) && pred(*bond)) return bond;
  return nullptr;
}

KxIterBase<KxAtomBase>* KxMolStorage::GetAtoms() const {
  // A plain iterator when nothing is deleted; otherwise one that filters out deleted items.
  if (deletedAtoms_ == 0) return new KxSystem::KxVectorPtrIter<KxAtomBase>(atoms_);
  return new KxSystem::KxPredVectorPtrIter<KxUnaryPredicate<KxAtomBase>>(atoms_, NotDeleted<KxAtomBase>());
}

KxIterBase<KxAtomBase>* KxMolStorage::GetAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const {
  using Iter = KxSystem::KxPredVectorPtrIter<KxUnaryPredicate<KxAtomBase>>;
  if (deletedAtoms_ == 0) return new Iter(atoms_, pred);
  return new Iter(atoms_, KxSystem::KxAnd<KxAtomBase>(NotDeleted<KxAtomBase>(), pred));
}

KxIterBase<KxBondBase>* KxMolStorage::GetBonds() const {
  if (deletedBonds_ == 0) return new KxSystem::KxVectorPtrIter<KxBondBase>(bonds_);
  return new KxSystem::KxPredVectorPtrIter<KxUnaryPredicate<KxBondBase>>(bonds_, NotDeleted<KxBondBase>());
}

KxIterBase<KxBondBase>* KxMolStorage::GetBonds(const KxUnaryPredicate<KxBondBase>& pred) const {
  using Iter = KxSystem::KxPredVectorPtrIter<KxUnaryPredicate<KxBondBase>>;
  if (deletedBonds_ == 0) return new Iter(bonds_, pred);
  return new Iter(bonds_, KxSystem::KxAnd<KxBondBase>(NotDeleted<KxBondBase>(), pred));
}

// ---------------------------------------------------------------------------
// Creation

void KxMolStorage::GrowAtomVector() { atoms_.reserve(std::max<std::size_t>(32, atoms_.size() * 2)); }

void KxMolStorage::GrowBondVector() { bonds_.reserve(std::max<std::size_t>(32, bonds_.size() * 2)); }

void KxMolStorage::MakeRoomForAtomFrom() {
  MakeRoomForAtom();
  // The new atom gets index nextAtomIdx_; the capacity follows the counter
  // as it stands once that index is given.
  if (nextAtomIdx_ >= coordCapacity_) GrowCoords(nextAtomIdx_, nextAtomIdx_ + 1);
}

KxAtomBase* KxMolStorage::AddAtomFrom(KxAtomBase* atom, const KxAtomBase& source) {
  // Equals the index MakeRoomForAtomFrom covered, so the coordinate write below stays inside the
  // array.
  const uint32_t idx = TakeAtomIdx();
  atom->SetIdx(idx);
  atom->DeleteData(KxProperty::Deleted);  // a copy of a deleted atom is live
  perceived_ = 0;
  float xyz[3] = {0.0f, 0.0f, 0.0f};
  // A detached source has no molecule to ask: its coordinates read as 0.
  if (const KxMolBase* from = source.GetParent()) from->GetCoords(&source, xyz);
  float* out = coords_.get() + std::size_t{idx} * 3;  // covered by MakeRoomForAtomFrom
  std::copy_n(xyz, 3, out);
  atoms_.push_back(atom);
  return atom;
}

bool KxMolStorage::FailForeignBondAtom() {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "%s not allowed to bond atoms of another molecule!",
                          "KxMolBase::NewBond()");
  return false;
}

// ---------------------------------------------------------------------------
// Deletion and sweeping

void KxMolStorage::MarkBondDeleted(KxBondBase* bond) {
  // Both ends drop the bond from their lists before it is marked; a null end is skipped.
  if (KxAtomBase* bgn = bond->GetBgn()) bgn->RemoveBond(bond);
  if (KxAtomBase* end = bond->GetEnd()) end->RemoveBond(bond);
  bond->SetData<bool>(KxProperty::Deleted, true);
  ++deletedBonds_;
}

bool KxMolStorage::DeleteBond(KxBondBase* bond) {
  // Reset before the checks, so a refused call also clears the perceived word.
  perceived_ = 0;
  // Refusing an item already deleted keeps the counter from counting it twice.
  if (!bond || bond->GetParent() != owner_ || bond->IsDeleted()) return false;
  MarkBondDeleted(bond);
  return true;
}

bool KxMolStorage::DeleteAtom(KxAtomBase* atom) {
  perceived_ = 0;
  if (!atom || atom->GetParent() != owner_ || atom->IsDeleted()) return false;
  // Marking a bond deleted leaves the atom's bond list as it is, so the walk
  // stays on its track.
  KxForEachLiveBond(*atom, [this](KxBondBase* bond) {
    // Bonds already deleted or of another molecule are left alone, so each bond is counted once.
    if (bond->GetParent() == owner_ && !bond->IsDeleted()) MarkBondDeleted(bond);
  });
  atom->SetData<bool>(KxProperty::Deleted, true);
  ++deletedAtoms_;
  return true;
}

bool KxMolStorage::Sweep() {
  // Groups ask their members whether they are deleted: before they go.
  KxSweepGroups(*owner_);
  // Atoms are asked to sweep only when some bond was deleted, and deleted atoms are skipped. Bonds
  // are swept last, so they still exist while the atoms sweep.
  if (deletedBonds_ != 0) {
    for (KxAtomBase* atom : atoms_)
      if (deletedAtoms_ == 0 || !atom->IsDeleted()) atom->Sweep();
  }
  SweepAtoms();
  SweepBonds();
  return true;
}

void KxMolStorage::SweepAtoms() {
  // The work is skipped only when nothing is deleted and the indices already run 0, 1, 2, ... in
  // vector order; after OrderAtoms they may not, and the atoms are then renumbered.
  if (deletedAtoms_ == 0) {
    bool ordered = true;
    for (std::size_t i = 0; i < atoms_.size() && ordered; ++i) ordered = atoms_[i]->GetIdx() == i;
    if (ordered) return;
  }
  const uint32_t live = NumAtoms();
  // One walk: each live atom's coordinates move by its old index before it
  // is renumbered; each deleted atom is asked once.
  std::unique_ptr<float[]> moved;
  // Zero-filled, so an atom whose old index lay beyond the old array reads 0. With no array, none
  // is made and the capacity stays 0.
  if (coords_) moved = std::make_unique<float[]>(std::size_t{live} * 3);  // zero-filled
  std::size_t k = 0;
  for (KxAtomBase* atom : atoms_) {
    if (deletedAtoms_ != 0 && atom->IsDeleted()) {
      // The deleted atom is destroyed and its slot goes back on the atom pool's free list.
      atomPool_.Give(DestroyInSlot(atom));
      continue;
    }
    if (moved) {
      const uint32_t old = atom->GetIdx();
      if (old < coordCapacity_) std::copy_n(coords_.get() + std::size_t{old} * 3, 3, moved.get() + k * 3);
    }
    atom->SetIdx(static_cast<unsigned int>(k));
    atoms_[k++] = atom;
  }
  atoms_.resize(k);
  if (moved) {
    coords_ = std::move(moved);
    // The capacity is exactly the live count: after sweeping to 10 atoms, the next new atom (index
    // 10) grows the array to CoordCapacityFor(11) = 32.
    coordCapacity_ = live;
  }
  nextAtomIdx_ = live;
  deletedAtoms_ = 0;
}

void KxMolStorage::SweepBonds() {
  // The same early return as SweepAtoms; bonds have no coordinates to move.
  if (deletedBonds_ == 0) {
    bool ordered = true;
    for (std::size_t i = 0; i < bonds_.size() && ordered; ++i) ordered = bonds_[i]->GetIdx() == i;
    if (ordered) return;
  }
  const uint32_t live = NumBonds();
  std::size_t k = 0;
  for (KxBondBase* bond : bonds_) {
    if (deletedBonds_ != 0 && bond->IsDeleted()) {
      bondPool_.Give(DestroyInSlot(bond));
      continue;
    }
    bond->SetIdx(static_cast<unsigned int>(k));
    bonds_[k++] = bond;
  }
  bonds_.resize(k);
  nextBondIdx_ = live;
  deletedBonds_ = 0;
}

// ---------------------------------------------------------------------------
// Ordering

bool KxMolStorage::OrderAtoms(const std::vector<KxAtomBase*>& atoms) {
  // The table includes deleted atoms still in the vector, so they can be placed too.
  if (atoms.empty() || atoms_.empty()) return true;
  // Indexed by atom index, so each given atom is found (or refused) at once.
  std::vector<KxAtomBase*> table(nextAtomIdx_, nullptr);
  for (KxAtomBase* atom : atoms_)
    if (atom->GetIdx() < nextAtomIdx_) table[atom->GetIdx()] = atom;
  std::vector<KxAtomBase*> order;
  order.reserve(atoms_.size());
  for (KxAtomBase* atom : atoms) {
    if (!atom) continue;
    const uint32_t idx = atom->GetIdx();
    // A foreign atom with a matching index fails the pointer test, and a repeat fails because its
    // entry was cleared the first time: a list {a3, a3} places a3 once.
    if (idx < nextAtomIdx_ && table[idx] == atom) {
      table[idx] = nullptr;
      order.push_back(atom);
    }
  }
  // Atoms left in the table keep their old relative order after the listed ones.
  if (order.size() < atoms_.size()) {
    for (KxAtomBase* atom : atoms_)
      if (atom->GetIdx() < nextAtomIdx_ && table[atom->GetIdx()] == atom) order.push_back(atom);
  }
  // Indices stay as they were; the new order becomes the numbering at the next Sweep.
  atoms_.swap(order);
  return true;
}

bool KxMolStorage::OrderBonds(const std::vector<KxBondBase*>& bonds) {
  constexpr uint32_t kNone = ~0u;
  // Place of each bond in the vector by bond index (indices are unique).
  std::vector<uint32_t> place(nextBondIdx_, kNone);
  // Each index has one bond, so each place is written at most once.
  for (std::size_t p = 0; p < bonds_.size(); ++p)
    if (bonds_[p]->GetIdx() < nextBondIdx_) place[bonds_[p]->GetIdx()] = static_cast<uint32_t>(p);
  std::vector<bool> taken(bonds_.size(), false);
  std::vector<KxBondBase*> order;
  order.reserve(bonds_.size());
  for (KxBondBase* bond : bonds) {
    if (!bond || bond->GetIdx() >= nextBondIdx_) continue;
    const uint32_t p = place[bond->GetIdx()];
    // A foreign bond, or one with a stale index, fails bonds_[p] != bond; a repeat fails taken[p].
    if (p == kNone || bonds_[p] != bond || taken[p]) continue;
    taken[p] = true;
    order.push_back(bond);
  }
  for (std::size_t p = 0; p < bonds_.size(); ++p)
    if (!taken[p]) order.push_back(bonds_[p]);
  bonds_.swap(order);
  // Deleted bonds are renumbered too. nextBondIdx_ is left unchanged and stays at least the vector
  // size.
  for (std::size_t p = 0; p < bonds_.size(); ++p) bonds_[p]->SetIdx(static_cast<unsigned int>(p));
  return true;
}

// These explicit instantiations match the extern template declarations, so other files use these
// and do not instantiate their own.
template class KxMolBaseImpl<KxAtomTmplt<KxAtomBaseImpl>, KxBondTmplt<KxBondBaseImpl>>;
template class KxMolTmplt<KxGraphMolImpl>;

}  // namespace KxChem
