#pragma once
// The graph molecule: the ordinary single-conformer molecule that readers
// fill and that every other molecule class becomes when a plain molecule is
// asked for. Outside the molecule model it is only made through the
// factories (mol_factory.h) and used through KxMolBase.
//
// Storage. Atoms and bonds live in slots of pooled blocks: the first block
// of each kind (32 slots) is part of the molecule object, so a molecule of up
// to 32 atoms and 32 bonds makes no allocation for its items; beyond that
// heap blocks of 32 slots, each further one twice the one before up to 512.
// Deleted items stay marked in their slots (skipped
// by counts and iteration) until `Sweep` destroys them, renumbers the rest
// densely and moves the coordinates with their atoms. Coordinates are one
// flat float array indexed by atom index, whatever precision the caller
// uses.
//
// Pointers to live atoms and bonds stay valid until Clear or destruction
// (Sweep and the Order operations move no item); pointers to deleted ones
// until the next Sweep. Indices stay valid until Sweep, Clear or, for bonds,
// OrderBonds. A molecule and its iterators are used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

#include "chem/molecule/atom_bond.h"
#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_copy.h"

namespace KxChem {

// Slots of one size handed out from blocks. The first block (kBlockSlots
// slots) is supplied by the owner (embedded in it); further blocks come from
// the heap, growing from kBlockSlots to kLargestBlockSlots slots, and are
// kept until Reset or destruction. Slots never used are handed out in
// address order, block after block, and are not touched before; a slot
// given back goes on a list (its first word links to the next one) whose
// last slot given back is the first taken again, before any unused slot.
class KxSlotPool {
 public:
  static constexpr uint32_t kBlockSlots = 32;
  // A structure of 100,000 atoms needs a few hundred blocks, not thousands,
  // and a block stays below the size that malloc serves by mmap.
  static constexpr uint32_t kLargestBlockSlots = 512;

  // `embedded` holds kBlockSlots slots of `slotSize` bytes (a multiple of the
  // pointer size) and outlives the pool.
  KxSlotPool(void* embedded, std::size_t slotSize);
  // Frees the heap blocks. Objects still in slots are not destroyed.
  ~KxSlotPool();
  KxSlotPool(const KxSlotPool&) = delete;
  KxSlotPool& operator=(const KxSlotPool&) = delete;

  // Uninitialised storage for one object. A new heap block is added when no
  // slot is free; std::bad_alloc then propagates and the pool is unchanged.
  void* Take() {
    if (void* slot = head_) {
      head_ = Link(slot);
      return slot;
    }
    if (next_ == end_) AddBlock();
    void* slot = next_;
    next_ += slotSize_;
    return slot;
  }
  // `slot` (taken from this pool, its object destroyed) becomes the head.
  void Give(void* slot) {
    Link(slot) = head_;
    head_ = slot;
  }
  // Frees the heap blocks; the embedded block's slots are all unused again.
  // Only while no slot holds an object.
  void Reset();
  std::size_t NumHeapBlocks() const { return blocks_.size(); }

 private:
  static void*& Link(void* slot) { return *static_cast<void**>(slot); }
  void AddBlock();

  unsigned char* embedded_;
  std::size_t slotSize_;
  void* head_ = nullptr;         // slots given back
  unsigned char* next_;          // the first unused slot of the newest block
  unsigned char* end_;
  uint32_t nextBlockSlots_ = kBlockSlots;
  std::vector<unsigned char*> blocks_;
};

// Everything of the graph storage that does not depend on the atom and bond
// classes: the item vectors, coordinates, title, energy, counters and the
// perceived word, and every operation over them. `KxMolBaseImpl` adds the
// embedded blocks and the construction of its own atom and bond classes.
// The molecule classes built on this storage (graph, query and
// multi-conformer molecules) forward their KxMolBase operations here.
class KxMolStorage : public KxGraphCopyTarget {
 public:
  // Titles are cut to this many bytes.
  static constexpr std::size_t kMaxTitleLength = 4091;

  KxMolStorage(const KxMolStorage&) = delete;
  KxMolStorage& operator=(const KxMolStorage&) = delete;

  // The molecule that holds this storage: parent of every atom and bond.
  KxMolBase* GetOwner() const { return owner_; }

  // The graph copy (mol_copy.h) of `source` into `storage`; always true.
  static bool CopyGraph(KxMolStorage& storage, const KxMolBase& source, bool copyCoords, bool copyGroups,
                        KxAtomBase** atomMap = nullptr, KxBondBase** bondMap = nullptr) {
    return KxCopyGraph(storage, source, copyCoords, copyGroups, atomMap, bondMap);
  }

  // Destroys every atom and bond, releases the heap blocks of each kind that
  // held items, the blocks of their generic-data items, the coordinate array
  // (capacity 0) and the title; energy,
  // counters, dimension and perceived word 0. Generic data is the owner's
  // business.
  void Clear();

  unsigned int NumAtoms() const { return static_cast<unsigned int>(atoms_.size()) - deletedAtoms_; }
  unsigned int NumBonds() const { return static_cast<unsigned int>(bonds_.size()) - deletedBonds_; }
  // 1 live atoms, 2 live bonds, 5 live bonds whose IsRotor is true, else 0.
  unsigned int CountOf(unsigned int kind) const;

  // The value is kept as a 32-bit float; sets KxPerceived::Energy. True.
  bool SetEnergy(double energy);
  double GetEnergy() const { return energy_; }
  // Keeps the first kMaxTitleLength bytes; null stores "". True.
  bool SetTitle(const char* title);
  bool SetTitle(const std::string& title);
  const char* GetTitle() const { return title_.c_str(); }
  // Any value is stored. True.
  bool SetDimension(unsigned int dim) {
    dimension_ = dim;
    return true;
  }
  unsigned int GetDimension() const { return dimension_; }

  // Three values per atom index below GetMaxAtomIdx (with no atoms: none
  // read, a zeroed array for 64 atoms made); clears AtomStereo and
  // BondStereo. False only for a null array.
  bool SetCoords(const long double* xyz);
  bool SetCoords(const double* xyz);
  bool SetCoords(const float* xyz);
  bool SetCoords(const KxHalfFloat* xyz);
  // The three values of one atom of this molecule; clears AtomStereo and
  // BondStereo. False, nothing stored, for a null argument or an atom of
  // another molecule.
  bool SetCoords(const KxAtomBase* atom, const long double* xyz);
  bool SetCoords(const KxAtomBase* atom, const double* xyz);
  bool SetCoords(const KxAtomBase* atom, const float* xyz);
  bool SetCoords(const KxAtomBase* atom, const KxHalfFloat* xyz);
  // Three values per atom index below GetMaxAtomIdx; 0 where none were
  // stored. False only for a null array.
  bool GetCoords(long double* xyz) const;
  bool GetCoords(double* xyz) const;
  bool GetCoords(float* xyz) const;
  bool GetCoords(KxHalfFloat* xyz) const;
  // The three values of one atom (zeros when none were stored). False, with
  // zeros written, for an atom of another molecule; false for null.
  bool GetCoords(const KxAtomBase* atom, long double* xyz) const;
  bool GetCoords(const KxAtomBase* atom, double* xyz) const;
  bool GetCoords(const KxAtomBase* atom, float* xyz) const;
  bool GetCoords(const KxAtomBase* atom, KxHalfFloat* xyz) const;
  // Dimension 0; with atoms, every coordinate 0 and AtomStereo and
  // BondStereo cleared.
  void ClearCoords();

  unsigned int GetMaxAtomIdx() const { return nextAtomIdx_; }
  unsigned int GetMaxBondIdx() const { return nextBondIdx_; }

  // First live item in iteration order that `pred` accepts, or null.
  KxAtomBase* GetAtom(const KxUnaryPredicate<KxAtomBase>& pred) const;
  KxBondBase* GetBond(const KxUnaryPredicate<KxBondBase>& pred) const;

  // Clear the whole perceived word, also when refused. False for null, an
  // item of another molecule or one already deleted. The item stays in its
  // slot, marked, until Sweep; deleting an atom deletes its live bonds.
  bool DeleteAtom(KxAtomBase* atom);
  bool DeleteBond(KxBondBase* bond);
  // Lets the groups drop what was deleted, destroys deleted atoms and bonds,
  // renumbers the rest from 0 in iteration order and moves the coordinates
  // with their atoms (the array shrinks to the live atoms). Perceived flags
  // are untouched. True.
  bool Sweep();
  // The atom iteration order: the given atoms of this molecule (nulls,
  // foreign atoms and repeats ignored), then the others in their old order.
  // Indices and coordinates wait for the next Sweep. True.
  bool OrderAtoms(const std::vector<KxAtomBase*>& atoms);
  // The bond iteration order as for atoms; every bond, deleted ones
  // included, is renumbered by its new place at once. True.
  bool OrderBonds(const std::vector<KxBondBase*>& bonds);

  // Live items in iteration order; new iterators that the caller deletes.
  // They borrow the item vectors: no adding, sweeping or reordering while
  // one is in use.
  KxIterBase<KxAtomBase>* GetAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const;
  KxIterBase<KxAtomBase>* GetAtoms() const;
  KxIterBase<KxBondBase>* GetBonds(const KxUnaryPredicate<KxBondBase>& pred) const;
  KxIterBase<KxBondBase>* GetBonds() const;

  bool HasPerceived(unsigned int mask) const { return (perceived_ & mask) != 0; }
  bool SetPerceived(unsigned int mask, bool value) {
    perceived_ = value ? (perceived_ | mask) : (perceived_ & ~mask);
    return true;
  }
  void ResetPerceived() { perceived_ = 0; }
  uint32_t GetPerceivedWord() const { return perceived_; }

  // Every item not yet swept, deleted ones included, in iteration order.
  const std::vector<KxAtomBase*>& GetAtomVector() const { return atoms_; }
  const std::vector<KxBondBase*>& GetBondVector() const { return bonds_; }
  // Atom indices the coordinate array covers; the array itself (null when
  // none was ever made).
  uint32_t GetCoordCapacity() const { return coordCapacity_; }
  const float* GetCoordArray() const { return coords_.get(); }
  // Heap blocks in use beyond the embedded ones.
  std::size_t NumAtomBlocks() const { return atomPool_.NumHeapBlocks(); }
  std::size_t NumBondBlocks() const { return bondPool_.NumHeapBlocks(); }
  std::size_t NumItemBlocks() const { return itemArena_.NumBlocks(); }

  // The coordinate capacity made for next atom index `n`: below 161 the
  // next multiple of 32 above n (n + 64 when n is a multiple of 32), from
  // 161 on 2n.
  static uint32_t CoordCapacityFor(uint32_t n);

  // KxGraphCopyTarget.
  KxMolBase& CopyOwner() override { return *owner_; }
  void ClearGraph() override;
  void SetGraphFields(unsigned int dimension, float energy, const char* title) override;
  void ReserveGraph(unsigned int atoms, unsigned int bonds) override;
  float* ZeroedCoordsForCopy() override;
  void SetPerceivedWord(uint32_t word) override { perceived_ = word; }

 protected:
  // The storage in its initial state: `owner` set, every field 0, no
  // coordinates, each pool's embedded block (kBlockSlots slots of the given
  // size) as its free list.
  KxMolStorage(KxMolBase* owner, void* atomBlock, std::size_t atomSlot, void* bondBlock, std::size_t bondSlot);
  // Destroys every atom and bond in place; the rest goes with the members.
  ~KxMolStorage();

  // The creation steps shared by the atom and bond classes. Before a slot is
  // taken the item vector gets room, so nothing after the construction can
  // fail and leave an item outside the vector.
  void MakeRoomForAtom() {
    if (atoms_.size() == atoms_.capacity()) GrowAtomVector();
  }
  // Also makes the coordinate array cover the next atom index.
  void MakeRoomForAtomFrom();
  void MakeRoomForBond() {
    if (bonds_.size() == bonds_.capacity()) GrowBondVector();
  }
  uint32_t TakeAtomIdx() { return nextAtomIdx_++; }
  uint32_t TakeBondIdx() { return nextBondIdx_++; }
  // Appends a new item; cannot fail once room is made.
  void AppendAtom(KxAtomBase* atom) { atoms_.push_back(atom); }
  void AppendBond(KxBondBase* bond) { bonds_.push_back(bond); }
  // Appends a new atom copy-constructed from `source`: fresh index, live,
  // with the source's coordinates read from the source's own molecule.
  KxAtomBase* AddAtomFrom(KxAtomBase* atom, const KxAtomBase& source);
  // A bond to a foreign atom would sit on that atom's list while its own
  // molecule knows nothing of it: dangling after either molecule changes.
  // A non-null end of another molecule warns and refuses the new bond.
  [[gnu::cold]] static bool FailForeignBondAtom();

  KxMolBase* owner_;
  KxSlotPool atomPool_;
  KxSlotPool bondPool_;
  // The first larger generic-data items (a structure atom's name and
  // residue) of the atoms and bonds in the pools; released with the blocks.
  KxSystem::KxItemArena itemArena_;

 private:
  template <class T>
  bool SetAllCoords(const T* xyz);
  template <class T>
  bool SetAtomCoords(const KxAtomBase* atom, const T* xyz);
  template <class T>
  bool GetAllCoords(T* xyz) const;
  template <class T>
  bool GetAtomCoords(const KxAtomBase* atom, T* xyz) const;
  // Geometric growth: a block per 32 items must not copy the vector each
  // time.
  void GrowAtomVector();
  void GrowBondVector();
  // Replaces the array by a zero-filled one covering index `idx`, of the
  // capacity for next atom index `n`, the old contents copied over.
  void GrowCoords(uint32_t idx, uint32_t n);
  void DestroyItems(bool releaseBlocks);
  void MarkBondDeleted(KxBondBase* bond);
  void SweepAtoms();
  void SweepBonds();

  float energy_ = 0.0f;
  std::unique_ptr<float[]> coords_;
  std::string title_;
  uint32_t deletedAtoms_ = 0;
  uint32_t deletedBonds_ = 0;
  uint32_t nextAtomIdx_ = 0;
  uint32_t nextBondIdx_ = 0;
  uint32_t dimension_ = 0;
  uint32_t perceived_ = 0;
  uint32_t coordCapacity_ = 0;
  std::vector<KxAtomBase*> atoms_;
  std::vector<KxBondBase*> bonds_;
};

namespace graph_mol_internal {

// The embedded first block of each pool. A base listed before KxMolStorage,
// so the blocks exist when the storage threads them.
template <class A, class B>
struct EmbeddedBlocks {
  alignas(A) unsigned char atomBlock[KxSlotPool::kBlockSlots * sizeof(A)];
  alignas(B) unsigned char bondBlock[KxSlotPool::kBlockSlots * sizeof(B)];
};

}  // namespace graph_mol_internal

// The graph storage over atom class A and bond class B (constructible as
// A(parent, idx), A(source, parent) and B(parent, idx, bgn, end)).
template <class A, class B>
class KxMolBaseImpl : private graph_mol_internal::EmbeddedBlocks<A, B>, public KxMolStorage {
  using Blocks = graph_mol_internal::EmbeddedBlocks<A, B>;
  static_assert(sizeof(A) % alignof(void*) == 0 && sizeof(B) % alignof(void*) == 0);
  static_assert(alignof(A) <= alignof(std::max_align_t) && alignof(B) <= alignof(std::max_align_t));

 public:
  // The identity of KxMolTmplt over this storage: the graph molecule.
  static constexpr uint64_t kMolTypeHash = KxMolTypeHashes::GraphMol;

  explicit KxMolBaseImpl(KxMolBase* owner)
      : KxMolStorage(owner, Blocks::atomBlock, sizeof(A), Blocks::bondBlock, sizeof(B)) {}

  // A new atom: the next index, every field 0, then SetAtomicNum. Clears the
  // whole perceived word.
  KxAtomBase* NewAtom(unsigned int atomicNum) {
    MakeRoomForAtom();
    A* atom = ::new (atomPool_.Take()) A(owner_, TakeAtomIdx());
    atom->UseItemArena(&itemArena_);
    atom->SetAtomicNum(atomicNum);  // a direct call: A is final
    ResetPerceived();
    AppendAtom(atom);
    return atom;
  }
  // A new atom with the properties of `source` (any class, any molecule,
  // deleted or not) and its coordinates; live, with the next index. Clears
  // the whole perceived word.
  KxAtomBase* NewAtom(const KxAtomBase& source) {
    MakeRoomForAtomFrom();
    void* slot = atomPool_.Take();
    A* atom;
    try {
      atom = ::new (slot) A(source, owner_);
    } catch (...) {
      atomPool_.Give(slot);
      throw;
    }
    // A source with data has already made the store, on the heap.
    if (!static_cast<KxSystem::KxBase*>(atom)->GetImpl()) atom->UseItemArena(&itemArena_);
    return AddAtomFrom(atom, source);
  }
  // A new bond between two atoms of this molecule (either may be null, to
  // be attached later with SetBgn and SetEnd), then SetOrder. Clears the
  // whole perceived word. An atom of another molecule is refused with a
  // warning: null, nothing changed.
  KxBondBase* NewBond(KxAtomBase* bgn, KxAtomBase* end, unsigned int order) {
    A* const ownBgn = OfOwnClass(bgn);
    A* const ownEnd = OfOwnClass(end);
    if (!MayEndBond(bgn, ownBgn) || !MayEndBond(end, ownEnd)) {
      FailForeignBondAtom();
      return nullptr;
    }
    MakeRoomForBond();
    B* bond = ::new (bondPool_.Take()) B(owner_, TakeBondIdx(), bgn, end);
    bond->UseItemArena(&itemArena_);
    bond->SetOrder(order);  // a direct call: B is final
    ResetPerceived();
    AddBondTo(bgn, ownBgn, bond);
    AddBondTo(end, ownEnd, bond);
    AppendBond(bond);
    return bond;
  }

 private:
  // `atom` as the class this molecule makes, or null (a null atom or one of
  // another class). One look at the class spares the virtual calls a new
  // bond makes on each of its atoms (the parent check and the append to the
  // bond list); atoms of other classes take those calls.
  static A* OfOwnClass(KxAtomBase* atom) {
    return atom && &typeid(*atom) == &typeid(A) ? static_cast<A*>(atom) : nullptr;
  }
  // `atom` (`own` when of this molecule's class) may end a new bond: null or
  // of this molecule.
  bool MayEndBond(const KxAtomBase* atom, const A* own) const {
    if (own) return own->A::GetParent() == owner_;
    return !atom || atom->GetParent() == owner_;
  }
  static void AddBondTo(KxAtomBase* atom, A* own, KxBondBase* bond) {
    if (own)
      own->A::AddBond(bond);
    else if (atom)
      atom->AddBond(bond);
  }
};

// The KxMolBase operations that every molecule class over a graph storage
// Impl forwards to it unchanged. Base is KxMolBase or one of its abstract
// subclasses; the derived class adds its identity, copies and construction.
template <class Base, class Impl>
class KxMolStorageForward : public Base {
 public:
  using KxMolBase::GetBond;

  // Removes atoms, bonds, coordinates, title and every generic-data item
  // (groups included).
  void Clear() override {
    impl_.Clear();
    KxBase::Clear();
  }
  using Base::CopyFrom;  // the subclasses' own overloads stay visible
  // The graph copy of `mol` (any class); copying from itself changes nothing.
  bool CopyFrom(const KxMolBase& mol) override { return Impl::CopyGraph(impl_, mol, true, true); }
  unsigned int NumAtoms() const override { return impl_.NumAtoms(); }
  unsigned int NumBonds() const override { return impl_.NumBonds(); }
  unsigned int CountOf(unsigned int kind) const override { return impl_.CountOf(kind); }
  bool IsValid() const override { return impl_.NumAtoms() != 0; }
  bool SetEnergy(double energy) override { return impl_.SetEnergy(energy); }
  bool SetEnergy(float energy) override { return impl_.SetEnergy(static_cast<double>(energy)); }
  bool SetTitle(const std::string& title) override { return impl_.SetTitle(title); }
  bool SetTitle(const char* title) override { return impl_.SetTitle(title); }
  bool SetCoords(const long double* xyz) override { return impl_.SetCoords(xyz); }
  bool SetCoords(const double* xyz) override { return impl_.SetCoords(xyz); }
  bool SetCoords(const float* xyz) override { return impl_.SetCoords(xyz); }
  bool SetCoords(const KxHalfFloat* xyz) override { return impl_.SetCoords(xyz); }
  bool SetCoords(const KxAtomBase* atom, const long double* xyz) override { return impl_.SetCoords(atom, xyz); }
  bool SetCoords(const KxAtomBase* atom, const double* xyz) override { return impl_.SetCoords(atom, xyz); }
  bool SetCoords(const KxAtomBase* atom, const float* xyz) override { return impl_.SetCoords(atom, xyz); }
  bool SetCoords(const KxAtomBase* atom, const KxHalfFloat* xyz) override { return impl_.SetCoords(atom, xyz); }
  void ClearCoords() override { impl_.ClearCoords(); }
  double GetEnergy() const override { return impl_.GetEnergy(); }
  unsigned int GetMaxAtomIdx() const override { return impl_.GetMaxAtomIdx(); }
  unsigned int GetMaxBondIdx() const override { return impl_.GetMaxBondIdx(); }
  const char* GetTitle() const override { return impl_.GetTitle(); }
  KxAtomBase* GetAtom(const KxUnaryPredicate<KxAtomBase>& pred) const override { return impl_.GetAtom(pred); }
  KxBondBase* GetBond(const KxUnaryPredicate<KxBondBase>& pred) const override { return impl_.GetBond(pred); }
  bool GetCoords(long double* xyz) const override { return impl_.GetCoords(xyz); }
  bool GetCoords(double* xyz) const override { return impl_.GetCoords(xyz); }
  bool GetCoords(float* xyz) const override { return impl_.GetCoords(xyz); }
  bool GetCoords(KxHalfFloat* xyz) const override { return impl_.GetCoords(xyz); }
  bool GetCoords(const KxAtomBase* atom, long double* xyz) const override { return impl_.GetCoords(atom, xyz); }
  bool GetCoords(const KxAtomBase* atom, double* xyz) const override { return impl_.GetCoords(atom, xyz); }
  bool GetCoords(const KxAtomBase* atom, float* xyz) const override { return impl_.GetCoords(atom, xyz); }
  bool GetCoords(const KxAtomBase* atom, KxHalfFloat* xyz) const override { return impl_.GetCoords(atom, xyz); }
  KxAtomBase* NewAtom(const KxAtomBase& atom) override { return impl_.NewAtom(atom); }
  KxAtomBase* NewAtom(unsigned int atomicNum) override { return impl_.NewAtom(atomicNum); }
  KxBondBase* NewBond(KxAtomBase* bgn, KxAtomBase* end, unsigned int order) override {
    return impl_.NewBond(bgn, end, order);
  }
  bool DeleteAtom(KxAtomBase* atom) override { return impl_.DeleteAtom(atom); }
  bool DeleteBond(KxBondBase* bond) override { return impl_.DeleteBond(bond); }
  bool IsDeleted(const KxBondBase* bond) const override { return bond && bond->IsDeleted(); }
  bool IsDeleted(const KxAtomBase* atom) const override { return atom && atom->IsDeleted(); }
  bool Sweep() override { return impl_.Sweep(); }
  bool OrderAtoms(const std::vector<KxAtomBase*>& atoms) override { return impl_.OrderAtoms(atoms); }
  bool OrderBonds(const std::vector<KxBondBase*>& bonds) override { return impl_.OrderBonds(bonds); }
  KxIterBase<KxAtomBase>* GetAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const override {
    return impl_.GetAtoms(pred);
  }
  KxIterBase<KxAtomBase>* GetAtoms() const override { return impl_.GetAtoms(); }
  KxIterBase<KxBondBase>* GetBonds(const KxUnaryPredicate<KxBondBase>& pred) const override {
    return impl_.GetBonds(pred);
  }
  KxIterBase<KxBondBase>* GetBonds() const override { return impl_.GetBonds(); }
  bool SetDimension(unsigned int dim) override { return impl_.SetDimension(dim); }
  unsigned int GetDimension() const override { return impl_.GetDimension(); }
  bool HasPerceived(unsigned int mask) const override { return impl_.HasPerceived(mask); }
  bool SetPerceived(unsigned int mask, bool value) override { return impl_.SetPerceived(mask, value); }
  void ResetPerceived() override { impl_.ResetPerceived(); }

  // The storage, for the molecule model's own code and tests.
  Impl& GetStorage() { return impl_; }
  const Impl& GetStorage() const { return impl_; }

 protected:
  KxMolStorageForward() : impl_(this) {}
  // A copy starts empty (no generic data): the derived class copies the graph.
  KxMolStorageForward(const KxMolStorageForward&) : Base(), impl_(this) {}
  KxMolStorageForward& operator=(const KxMolStorageForward&) = delete;

  Impl impl_;
};

// A molecule class over a storage Impl, forwarding every KxMolBase operation
// to it. Impl::kMolTypeHash is the class identity.
template <class Impl>
class KxMolTmplt : public KxMolStorageForward<KxMolBase, Impl> {
  using Forward = KxMolStorageForward<KxMolBase, Impl>;
  using Forward::impl_;

 public:
  // An empty molecule, without generic data.
  KxMolTmplt() = default;
  // A copy of any molecule: its generic data, graph, coordinates, perceived
  // flags and groups.
  explicit KxMolTmplt(const KxMolBase& source) { Impl::CopyGraph(impl_, source, true, true); }
  KxMolTmplt(const KxMolTmplt& source) : KxMolTmplt(static_cast<const KxMolBase&>(source)) {}
  KxMolTmplt& operator=(const KxMolTmplt& source) {
    this->CopyFrom(static_cast<const KxMolBase&>(source));
    return *this;
  }
  ~KxMolTmplt() override = default;

  uint64_t GetType() const override { return Impl::kMolTypeHash; }
  bool IsType(uint64_t hash) const override { return hash == Impl::kMolTypeHash || KxMolBase::IsType(hash); }
  KxMolBase* CreateMolCopy() const override { return new KxMolTmplt(*this); }
};

// The graph molecule's storage and class.
using KxGraphMolImpl = KxMolBaseImpl<KxAtomTmplt<KxAtomBaseImpl>, KxBondTmplt<KxBondBaseImpl>>;
using KxGraphMolecule = KxMolTmplt<KxGraphMolImpl>;

extern template class KxMolBaseImpl<KxAtomTmplt<KxAtomBaseImpl>, KxBondTmplt<KxBondBaseImpl>>;
extern template class KxMolTmplt<KxGraphMolImpl>;

}  // namespace KxChem
