#pragma once
// The compact molecule `KxMiniMol`: a KxMolBase that spends as little
// memory per atom and bond as it can. Made by the factory with type code 3
// (mol_factory.h) and otherwise used only through KxMolBase.
//
// Atoms and bonds are the compact ones of compact_atom_bond.h, their bond
// lists threaded through the bonds. Coordinates, dimension and energy are not
// fields but items of a tag-data holder (sd_data.h) kept in the molecule's
// generic data under "MiniMolTagDataTag". The holder is the molecule's own
// storage, indexed by its own atom indices: the molecule copies and appends
// rebuild it for the new atoms rather than take another molecule's along
// with the rest of its generic data.
//
// Two storage modes:
//   uncompressed  atoms and bonds are objects from the 32- and 40-byte
//                 caches, reached through pointer vectors that grow by 64
//                 entries; deleted ones stay until Sweep; everything works.
//   compressed    all atoms and all bonds sit by value in two contiguous
//                 vectors; creating and deleting atoms and bonds is refused
//                 ("%s method is not allowed in compressed mode!").
//
//   mol.Compress();      // renumbers in store order, dropping deleted items
//   mol.NewAtom(6);      // refused: warning, null
//   mol.UnCompress();    // keeps the numbering
//
// In both modes every atom's index is its place in the atom store and every
// bond's its place in the bond store. Atom and bond pointers do not survive a
// change of mode: both directions build new atoms and bonds. Of the groups
// only the MDL stereo groups (abs, or, and) survive one, with their atoms
// and without their bonds, each loss reported.
//
// A molecule and its iterators are used by one thread at a time.
#include <cstdint>
#include <string>
#include <vector>

#include "chem/molecule/compact_atom_bond.h"
#include "chem/molecule/mol_base.h"
#include "system/iterator.h"
#include "system/iterator_kinds.h"
#include "system/object_cache.h"

namespace KxChem {

// Tag ids of the holder and of its three items, registered on first use:
// "MiniMolTagDataTag" (the holder), "MiniMolAtomCoordsTag" (float array,
// three values per atom index), "MiniMolDimensionTag" (unsigned int) and
// "MiniMolEnergyTag" (double).
uint32_t KxMiniMolTagDataTag();
uint32_t KxMiniMolAtomCoordsTag();
uint32_t KxMiniMolDimensionTag();
uint32_t KxMiniMolEnergyTag();

class KxMiniMol : public KxMolBase, public KxSystem::KxCachedObject<72> {
 public:
  // The flag-word bit that marks compressed mode; no perceived bit uses it.
  static constexpr uint32_t kCompressedBit = 0x10000;

  // Empty and uncompressed.
  KxMiniMol();
  // Generic data, flag word and title; a compressed source gives a
  // compressed copy with the same numbering, an uncompressed one goes
  // through CopyFrom.
  KxMiniMol(const KxMiniMol& other);
  // Empty, then CopyFrom(source): uncompressed.
  explicit KxMiniMol(const KxMolBase& source);
  KxMiniMol& operator=(const KxMiniMol&) = delete;
  // Marks every group deleted (copies of the list elsewhere then see no
  // live group), frees atoms and bonds.
  ~KxMiniMol() override;

  // Frees atoms and bonds, zeroes the flag word (uncompressed again),
  // empties the title and drops the generic data (holder and groups too).
  void Clear() override;
  uint64_t GetType() const override { return KxMolTypeHashes::MiniMol; }
  bool IsType(uint64_t hash) const override;
  // New compact molecules from the 72-byte cache, by the copy constructor.
  KxMiniMol* CreateCopy() const override;
  KxMolBase* CreateMolCopy() const override;
  // Replaces the contents by a copy of `mol` (any class): atoms in its
  // GetAtoms order, bonds in its GetBonds order, numbered from 0; generic
  // data, title, coordinates (by live atom), perceived flags, stereo
  // re-expressed for the new neighbour order, groups through the maps,
  // dimension and energy. A source without atoms gives only its generic
  // data, title and energy. The holder never comes with the generic data:
  // it is rebuilt from the source's getters. A
  // source beyond the compact limits (atoms, bonds, degree, atomic number,
  // charge) is refused with a warning and this molecule is left unchanged.
  // Copying onto itself does nothing. The result is uncompressed.
  bool CopyFrom(const KxMolBase& mol) override;
  // Into compressed mode (true, and nothing else, when already there):
  // atoms and bonds renumbered in store order without the deleted ones,
  // coordinates moved with their atoms, lists rebuilt (highest bond index
  // first), groups carried over as described above.
  bool Compress() override;
  // Back to pointer storage, the numbering kept; true.
  bool UnCompress() override;
  // Live atoms and bonds (a scan of the store when uncompressed).
  unsigned int NumAtoms() const override;
  unsigned int NumBonds() const override;
  // 1 atoms, 2 bonds, 5 rotatable bonds (KxIsRotor without hydrogens);
  // other kinds 0.
  unsigned int CountOf(unsigned int kind) const override;
  // A double under "MiniMolEnergyTag" by the holder set rule; no perceived
  // bit changes.
  bool SetEnergy(double energy) override;
  bool SetEnergy(float energy) override;
  // A null text gives an empty title.
  bool SetTitle(const std::string& title) override;
  bool SetTitle(const char* title) override;
  // Three values per atom index below GetMaxAtomIdx, stored as floats under
  // "MiniMolAtomCoordsTag"; clear AtomStereo and BondStereo.
  bool SetCoords(const long double* xyz) override;
  bool SetCoords(const double* xyz) override;
  bool SetCoords(const float* xyz) override;
  bool SetCoords(const KxHalfFloat* xyz) override;
  // One atom of this molecule (false for any other): the array is extended
  // with zeros when it is too short; clear AtomStereo and BondStereo.
  bool SetCoords(const KxAtomBase* atom, const long double* xyz) override;
  bool SetCoords(const KxAtomBase* atom, const double* xyz) override;
  bool SetCoords(const KxAtomBase* atom, const float* xyz) override;
  bool SetCoords(const KxAtomBase* atom, const KxHalfFloat* xyz) override;
  // Dimension 0, the coordinate items removed, AtomStereo and BondStereo
  // cleared.
  void ClearCoords() override;
  // 0.0 without an energy item.
  double GetEnergy() const override;
  // Entries of the stores, deleted ones included; 0 without a store.
  unsigned int GetMaxAtomIdx() const override;
  unsigned int GetMaxBondIdx() const override;
  const char* GetTitle() const override { return title_.c_str(); }
  KxAtomBase* GetAtom(const KxUnaryPredicate<KxAtomBase>& pred) const override;
  // The bond of lowest index joining `a` to `b` (the first of GetBonds that
  // does); null when none or when `a` is not an atom of this molecule.
  KxBondBase* GetBond(const KxAtomBase* a, const KxAtomBase* b) const override;
  KxBondBase* GetBond(const KxUnaryPredicate<KxBondBase>& pred) const override;
  // All atoms: the stored values, zeros past the end of a shorter array;
  // without an array all zeros and false.
  bool GetCoords(long double* xyz) const override;
  bool GetCoords(double* xyz) const override;
  bool GetCoords(float* xyz) const override;
  bool GetCoords(KxHalfFloat* xyz) const override;
  // One atom of this molecule (deleted ones included until Sweep): zeros and
  // false when it has no stored values or is not an atom of this molecule.
  bool GetCoords(const KxAtomBase* atom, long double* xyz) const override;
  bool GetCoords(const KxAtomBase* atom, double* xyz) const override;
  bool GetCoords(const KxAtomBase* atom, float* xyz) const override;
  bool GetCoords(const KxAtomBase* atom, KxHalfFloat* xyz) const override;
  // Uncompressed only ("%s method is not allowed in compressed mode!"
  // otherwise, null or false). NewAtom(atom) copies the properties and the
  // nonzero coordinates of `atom`; both NewAtom forms and NewBond clear the
  // perceived word. NewBond takes atoms of this molecule or null ends.
  // Beyond the limits (65536 atoms, 65535 bonds, 255 bonds per atom, atomic
  // number 255, charge -31..31) they warn and give null.
  KxAtomBase* NewAtom(const KxAtomBase& atom) override;
  KxAtomBase* NewAtom(unsigned int atomicNum) override;
  KxBondBase* NewBond(KxAtomBase* begin, KxAtomBase* end, unsigned int order) override;
  // Unlinks the bond from both lists and marks it deleted until Sweep.
  // False for a bond of another molecule or one already deleted.
  bool DeleteBond(KxBondBase* bond) override;
  // Deletes the atom's bonds (from the end of its list towards the head),
  // then marks it deleted until Sweep; its coordinates stay.
  bool DeleteAtom(KxAtomBase* atom) override;
  // True for an atom (bond) of this molecule deleted since the last Sweep;
  // false for live ones, foreign ones and in compressed mode.
  bool IsDeleted(const KxBondBase* bond) const override;
  bool IsDeleted(const KxAtomBase* atom) const override;
  // Uncompressed: drops deleted groups, bonds and atoms for good and
  // renumbers bonds and atoms densely in store order (the lists and the
  // coordinate array follow). Perceived flags stay.
  bool Sweep() override;
  // Not available: "%s method is not implemented yet!" at error level (the
  // process ends); false should the handler return.
  bool OrderAtoms(const std::vector<KxAtomBase*>& atoms) override;
  bool OrderBonds(const std::vector<KxBondBase*>& bonds) override;
  KxIterBase<KxAtomBase>* GetAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const override;
  // Live atoms in store (index) order.
  KxIterBase<KxAtomBase>* GetAtoms() const override;
  KxIterBase<KxBondBase>* GetBonds(const KxUnaryPredicate<KxBondBase>& pred) const override;
  KxIterBase<KxBondBase>* GetBonds() const override;
  // Unsigned under "MiniMolDimensionTag"; 0 when absent.
  bool SetDimension(unsigned int dim) override;
  unsigned int GetDimension() const override;
  bool HasPerceived(unsigned int mask) const override { return (flags_ & mask) != 0; }
  // The compressed-mode bit is not a perceived flag and is never changed
  // here.
  bool SetPerceived(unsigned int mask, bool value) override;
  // Clears every perceived bit; the mode stays.
  void ResetPerceived() override { flags_ &= kCompressedBit; }

  // Storage access for the compact atoms, bonds and iterators. Exactly one
  // of each pair is non-null while the molecule has that store.
  bool IsCompressed() const { return (flags_ & kCompressedBit) != 0; }
  std::vector<KxMiniAtom*>* AtomPtrs() const;
  std::vector<KxMiniAtom>* AtomElems() const;
  std::vector<KxMiniBond*>* BondPtrs() const;
  std::vector<KxMiniBond>* BondElems() const;
  // The bond at place `idx` of the store, unchecked.
  KxMiniBond* BondAt(uint32_t idx) const;

 private:
  // Frees both stores as the current mode requires; the flag word stays.
  void ReleaseStores();
  // `atom` is one of this molecule's, live or deleted but not yet swept.
  bool IsOwnAtom(const KxAtomBase* atom) const;
  // Warns that `op` is not allowed in compressed mode.
  bool RefuseCompressed(const char* op) const;
  // The last step of a change of mode: groups other than MDL stereo groups
  // deleted, the rest rebuilt on the new atoms (`atomMap` by old index),
  // then the list swept while the old atoms still exist.
  void CarryGroupsAcrossModes(const std::vector<KxAtomBase*>& atomMap);
  // Replaces the whole coordinate array (as found by the getters) when there
  // is one.
  bool ReplaceCoordArray(const std::vector<float>& xyz);

  void* atoms_ = nullptr;  // std::vector<KxMiniAtom*> or, compressed, <KxMiniAtom>
  void* bonds_ = nullptr;  // the same for bonds
  uint32_t flags_ = 0;     // perceived bits and kCompressedBit
  std::string title_;
};

// Index walk over the atom (bond) elements of a compressed molecule, the
// element itself in place. 24 bytes, from the 24-byte cache.
template <class Base, class Impl>
class KxCompressedIter : public KxSystem::KxOffsetIterBase<Base>, public KxSystem::KxCachedObject<24> {
 public:
  explicit KxCompressedIter(std::vector<Impl>* elems, uint32_t index = 0)
      : KxSystem::KxOffsetIterBase<Base>(index), vec_(elems) {}

  KxIterBase<Base>* CreateCopy() const override { return new KxCompressedIter(*this); }
  KxIterBase<Base>& SeekLast() override {
    this->index_ = this->LastOf(vec_ ? vec_->size() : 0);
    return *this;
  }
  Base* CurrentPtr() override { return &(*vec_)[this->index_]; }
  bool IsValid() const override { return vec_ && this->index_ < vec_->size(); }

 private:
  KxCompressedIter(const KxCompressedIter&) = default;
  std::vector<Impl>* vec_;
};

// Walk over the atom (bond) pointers of an uncompressed molecule, skipping
// deleted entries. A null entry stops a skip and is not valid. From the
// 32-byte cache.
template <class Base, class Impl>
class KxUnCompressedIter : public KxSystem::iterator_internal::StepMoves<KxIterBase<Base>>,
                           public KxSystem::KxCachedObject<32> {
 public:
  // Stands on the first live entry.
  explicit KxUnCompressedIter(const std::vector<Impl*>* ptrs) : vec_(ptrs) { SeekFirst(); }

  KxIterBase<Base>* CreateCopy() const override { return new KxUnCompressedIter(*this); }
  KxIterBase<Base>& Next() override {
    ++place_;
    SkipForward();
    return *this;
  }
  KxIterBase<Base>& Prev() override {
    --place_;
    SkipBackward();
    return *this;
  }
  KxIterBase<Base>& SeekFirst() override {
    place_ = 0;
    SkipForward();
    return *this;
  }
  KxIterBase<Base>& SeekLast() override {
    place_ = static_cast<uint32_t>(Size()) - 1;
    SkipBackward();
    return *this;
  }
  Base& Current() override { return *(*vec_)[place_]; }
  Base* CurrentPtr() override { return (*vec_)[place_]; }
  bool IsValid() const override {
    return place_ < Size() && (*vec_)[place_] != nullptr && !(*vec_)[place_]->IsDeleted();
  }

 private:
  KxUnCompressedIter(const KxUnCompressedIter&) = default;

  std::size_t Size() const { return vec_ ? vec_->size() : 0; }
  bool SkipHere() const { return place_ < Size() && (*vec_)[place_] && (*vec_)[place_]->IsDeleted(); }
  void SkipForward() {
    while (SkipHere()) ++place_;
  }
  // Past the first entry the place wraps to 2^32 - 1, which is not valid.
  void SkipBackward() {
    while (SkipHere()) --place_;
  }

  const std::vector<Impl*>* vec_;
  uint32_t place_ = 0;
};

// The compact molecule as the factory makes it for type code 3: new objects
// owned by the caller, from the 72-byte cache.
KxMolBase* KxNewMiniMol();
KxMolBase* KxNewMiniMol(const KxMolBase& source);

}  // namespace KxChem
