#pragma once
// The atoms and bonds of the compact molecule (compact_mol.h): `KxMiniAtom`
// and `KxMiniBond`, as small as the KxAtomBase and KxBondBase interfaces
// allow. Common properties sit in bytes and bits of fixed fields, indices
// are 16 bits wide, and every rarer property is generic data under the
// KxProperty ids.
//
// An atom has no container for its bonds. Its bonds form a singly linked
// list threaded through the bonds themselves: the atom holds the index of
// its first bond and every bond holds, for each of its two ends, the index
// of the next bond on that end's list (kMiniListEnd ends a list). Links are
// places in the owning molecule's bond store, which the molecule keeps equal
// to the bonds' indices. New bonds go to the head, so an atom's bonds are
// visited newest first:
//
//   b0 = mol.NewBond(a, x, 1); b1 = mol.NewBond(a, y, 1);
//   a->GetBonds()   // b1, b0
//
// Atoms and bonds are made, attached, renumbered and destroyed by their
// molecule, either as objects from the 32-byte (atoms) and 40-byte (bonds)
// object caches or as elements of two contiguous vectors (the molecule's
// compressed mode); they behave the same in both placements.
//
// Limits: at most 65536 atoms and 65535 bonds per molecule (index 65535 is
// the list end) and 255 bonds per atom; an atomic number fits 8 bits and a
// formal charge -31..31. Values beyond are refused with a warning, never cut.
//
// Atoms, bonds and their iterators are used by one thread at a time.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "system/object_cache.h"

namespace KxChem {

class KxMiniMol;
class KxMiniBond;

// The end of a bond list; also "no first bond".
inline constexpr uint16_t kMiniListEnd = 65535;

// An atom of a compact molecule. 32 bytes: the KxBase part, the owner, and
// two 16-bit and four 8-bit fields.
class KxMiniAtom final : public KxAtomBase, public KxSystem::KxCachedObject<32> {
 public:
  // No owner, index 0, no bonds, every byte 0.
  KxMiniAtom() = default;
  // Generic data, owner, index, atomic number, implicit hydrogen count,
  // degree and flag byte; the copy is on no list (first bond kMiniListEnd).
  // Used when the molecule moves its atoms between placements and rebuilds
  // the lists.
  KxMiniAtom(const KxMiniAtom& other);
  KxMiniAtom& operator=(const KxMiniAtom&) = delete;
  ~KxMiniAtom() override;

  // Drops the generic data, empties the list head and zeroes the bytes;
  // owner and index stay (the bonds are not told).
  void Clear() override;
  uint64_t GetType() const override { return KxMolTypeHashes::MiniAtom; }
  bool IsType(uint64_t hash) const override;
  // A detached copy from the 32-byte cache: same owner and index, same
  // degree, but on no list, so its GetBonds yields nothing.
  KxMiniAtom* CreateCopy() const override;
  // Takes over `atom`'s generic data and properties; owner, index and list
  // stay. An atomic number above 255 or a charge outside -31..31 is refused
  // with a warning before anything changes (false).
  bool Copy(const KxAtomBase& atom) override;
  // Nothing to drop: deleted bonds leave the lists at once. True.
  bool Sweep() override { return true; }
  // Not available on compact atoms: "%s method is not implemented yet!" at
  // error level (the process ends); true should the handler return.
  bool AddBond(KxBondBase* bond) override;
  bool RemoveBond(KxBondBase* bond) override;
  // No owner.
  bool IsDeleted() const override { return owner_ == nullptr; }
  bool SetHyb(unsigned int hyb) override;
  // Above 255: warning, false. Otherwise clears Aromaticity, Chirality and
  // AtomStereo of the owner when the old value was nonzero.
  bool SetAtomicNum(unsigned int atomicNum) override;
  bool SetIsotope(unsigned int isotope) override;
  // Outside -31..31: warning, false, nothing changed. Otherwise stored in
  // bits 2-7 of the flag byte (the aromatic and ring bits stay) and the
  // owner's Aromaticity cleared.
  bool SetFormalCharge(int charge) override;
  // Float property; a double is narrowed.
  bool SetPartialCharge(double charge) override;
  bool SetPartialCharge(float charge) override;
  bool SetIntType(unsigned int type) override;
  // A null text is stored as "".
  bool SetStringType(const char* type) override;
  bool SetStringType(const std::string& type) override;
  bool SetName(const char* name) override;
  bool SetName(const std::string& name) override;
  // Keeps the low 8 bits; clears the owner's Aromaticity.
  bool SetImplicitHCount(unsigned int count) override;
  // Above 65535: warning, false.
  bool SetIdx(unsigned int idx) override;
  bool SetMapIdx(unsigned int idx) override;
  bool SetSymmetryClass(unsigned int cls) override;
  bool SetAromatic(bool aromatic) override;
  bool SetInRing(bool inRing) override;
  int GetFormalCharge() const override { return static_cast<int8_t>(flags_) >> 2; }
  double GetPartialCharge() const override;
  unsigned int GetIdx() const override { return idx_; }
  unsigned int GetMapIdx() const override;
  unsigned int GetAtomicNum() const override { return atomicNum_; }
  unsigned int GetIsotope() const override;
  unsigned int GetHyb() const override;
  unsigned int GetImplicitHCount() const override { return implicitH_; }
  unsigned int GetSymmetryClass() const override;
  unsigned int GetIntType() const override;
  const char* GetStringType() const override;
  KxMolBase* GetParent() const override;
  const char* GetName() const override;
  unsigned int GetExplicitValence() const override;
  unsigned int GetExplicitDegree() const override { return degree_; }
  bool IsAromatic() const override { return (flags_ & 1u) != 0; }
  bool IsInRing() const override { return (flags_ & 2u) != 0; }
  // Some bond on this atom's list joins it to `nbr`.
  bool IsConnected(const KxAtomBase* nbr) const override;
  // The list order is the order of attachment: false, nothing done.
  bool OrderBonds(const std::vector<KxBondBase*>& bonds) override;
  KxIterBase<KxAtomBase>* GetAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const override;
  // The neighbours in bond-list order.
  KxIterBase<KxAtomBase>* GetAtoms() const override;
  KxIterBase<KxBondBase>* GetBonds(const KxUnaryPredicate<KxBondBase>& pred) const override;
  // Newest bond first; empty for degree 0 or without an owner.
  KxIterBase<KxBondBase>* GetBonds() const override;

  // Storage access for the molecule and the list iterators.
  KxMiniMol* GetOwner() const { return owner_; }
  void SetOwner(KxMiniMol* owner) { owner_ = owner; }
  uint16_t GetFirstBond() const { return firstBond_; }
  void SetFirstBond(uint16_t bond) { firstBond_ = bond; }
  uint8_t DegreeByte() const { return degree_; }
  void SetDegreeByte(uint8_t degree) { degree_ = degree; }
  // The index unchecked (the molecule keeps it below 65536).
  void SetIdxRaw(uint16_t idx) { idx_ = idx; }

 private:
  friend class KxMiniBond;

  // Clears `mask` in the owner's perceived word.
  void ClearOwnerPerceived(unsigned int mask) const;

  KxMiniMol* owner_ = nullptr;  // null: deleted
  uint16_t idx_ = 0;
  uint16_t firstBond_ = kMiniListEnd;
  uint8_t atomicNum_ = 0;
  uint8_t implicitH_ = 0;
  uint8_t degree_ = 0;
  uint8_t flags_ = 0;  // bit 0 aromatic, bit 1 in ring, bits 2-7 signed charge
};

// A bond of a compact molecule. 40 bytes: the KxBase part, two atom
// pointers, the index, two bytes and the two list links.
class KxMiniBond final : public KxBondBase, public KxSystem::KxCachedObject<40> {
 public:
  // No atoms, index 0, both bytes 0, both links kMiniListEnd.
  KxMiniBond() = default;
  // Generic data, index and both bytes; no atoms, both links kMiniListEnd
  // (the molecule attaches the copy afterwards).
  KxMiniBond(const KxMiniBond& other);
  KxMiniBond& operator=(const KxMiniBond&) = delete;
  ~KxMiniBond() override;

  // Drops the generic data and zeroes atoms, index and both bytes; the
  // links stay (and the atoms are not told).
  void Clear() override;
  uint64_t GetType() const override { return KxMolTypeHashes::MiniBond; }
  bool IsType(uint64_t hash) const override;
  // A detached copy from the 40-byte cache: index and bytes, no atoms.
  KxMiniBond* CreateCopy() const override;
  // Takes over `bond`'s generic data, aromatic and ring flags, integer type
  // and order (low 7 bits each); atoms and links stay.
  bool Copy(const KxBondBase& bond) override;
  bool Sweep() override { return true; }
  bool SetInRing(bool inRing) override;
  bool SetAromatic(bool aromatic) override;
  // Attaches `atom` (a compact atom of a molecule) as begin atom at the head
  // of its list. False without a message for null, an atom without owner,
  // or a bond that has a begin atom. A bond whose begin link is still in use
  // (a cleared bond) warns "Bond already has valid begin atom"; an atom
  // with 255 bonds warns about the limit; both false. On success the owner's
  // AtomStereo and BondStereo are cleared. The bond's index must be set
  // first: the atom records it.
  bool SetBgn(KxAtomBase* atom) override;
  // The same for the end atom ("Bond already has valid end atom").
  bool SetEnd(KxAtomBase* atom) override;
  // Clears the owner's Aromaticity and BondStereo when the order byte (ring
  // bit included) was nonzero, then keeps the low 7 bits of `order`.
  bool SetOrder(unsigned int order) override;
  // Keeps the low 7 bits.
  bool SetIntType(unsigned int type) override;
  bool SetStringType(const std::string& type) override;
  bool SetStringType(const char* type) override;
  // 65535 and above: warning, false (65535 is the list end).
  bool SetIdx(unsigned int idx) override;
  unsigned int GetIdx() const override { return idx_; }
  KxAtomBase* GetBgn() const override { return bgn_; }
  KxAtomBase* GetEnd() const override { return end_; }
  unsigned int GetOrder() const override { return order_ & 0x7fu; }
  unsigned int GetIntType() const override { return type_ & 0x7fu; }
  const char* GetStringType() const override;
  // The begin atom's molecule, else the end atom's, else null.
  KxMolBase* GetParent() const override;
  KxAtomBase* GetNbr(const KxAtomBase* atom) const override;
  // No atoms and an order byte of 255.
  bool IsDeleted() const override { return !bgn_ && !end_ && order_ == 255; }
  bool IsInRing() const override { return (order_ & 0x80u) != 0; }
  bool IsAromatic() const override { return (type_ & 0x80u) != 0; }
  // Exchanges the atoms and the links: both lists stay intact.
  bool SwapEnds() override;

  // Storage access for the molecule and the list iterators.
  KxMiniAtom* GetBgnAtom() const { return bgn_; }
  KxMiniAtom* GetEndAtom() const { return end_; }
  uint16_t GetBgnLink() const { return bgnLink_; }
  uint16_t GetEndLink() const { return endLink_; }
  void SetBgnLink(uint16_t link) { bgnLink_ = link; }
  void SetEndLink(uint16_t link) { endLink_ = link; }
  // The next bond on `atom`'s list: the begin link when `atom` is the begin
  // atom, else the end link.
  uint16_t NextOn(const KxMiniAtom* atom) const { return bgn_ == atom ? bgnLink_ : endLink_; }
  void SetNextOn(const KxMiniAtom* atom, uint16_t link) {
    if (bgn_ == atom)
      bgnLink_ = link;
    else
      endLink_ = link;
  }
  // Puts the bond at the head of `atom`'s list as begin (end) atom, no
  // checks and no perceived flags: for the molecule rebuilding its lists.
  void LinkBgn(KxMiniAtom& atom);
  void LinkEnd(KxMiniAtom& atom);
  // Marks the bond deleted: no atoms, order byte 255 (links are left).
  void MarkDeleted() {
    bgn_ = end_ = nullptr;
    order_ = 255;
  }
  void SetIdxRaw(uint16_t idx) { idx_ = idx; }

 private:
  // Shared part of SetBgn and SetEnd.
  bool Attach(KxAtomBase* atom, bool atBegin);

  KxMiniAtom* bgn_ = nullptr;
  KxMiniAtom* end_ = nullptr;
  uint16_t idx_ = 0;
  uint8_t type_ = 0;   // bit 7 aromatic, bits 0-6 integer type
  uint8_t order_ = 0;  // bit 7 in ring, bits 0-6 order; 255 deleted
  uint16_t bgnLink_ = kMiniListEnd;
  uint16_t endLink_ = kMiniListEnd;
};

// The bonds on one atom's list, walked through the links. `Store` is the
// molecule's bond store: std::vector<KxMiniBond> (compressed mode) or
// std::vector<KxMiniBond*>. Borrowed: the list must not change while the
// iterator walks it. Invalid once past either end (index kMiniListEnd).
// Prev walks the list from its head, so going backwards costs the list
// length per step.
template <class Store>
class KxMiniAtomBondIter : public KxIterBase<KxBondBase>, public KxSystem::KxCachedObject<32> {
 public:
  KxMiniAtomBondIter(const KxMiniAtom* atom, Store* store, uint16_t current)
      : atom_(atom), store_(store), cur_(current) {}

  KxIterBase<KxBondBase>* CreateCopy() const override { return new KxMiniAtomBondIter(*this); }
  KxIterBase<KxBondBase>& Next() override {
    if (cur_ != kMiniListEnd) cur_ = At(cur_)->NextOn(atom_);
    return *this;
  }
  KxIterBase<KxBondBase>& Prev() override {
    cur_ = Predecessor(cur_);
    return *this;
  }
  KxIterBase<KxBondBase>& Advance(int32_t n) override {
    return n >= 0 ? Forward(static_cast<uint32_t>(n)) : Backward(0u - static_cast<uint32_t>(n));
  }
  KxIterBase<KxBondBase>& Forward(uint32_t n) override {
    for (uint32_t i = 0; i < n && cur_ != kMiniListEnd; ++i) Next();
    return *this;
  }
  KxIterBase<KxBondBase>& Retreat(int32_t n) override {
    return n >= 0 ? Backward(static_cast<uint32_t>(n)) : Forward(0u - static_cast<uint32_t>(n));
  }
  KxIterBase<KxBondBase>& Backward(uint32_t n) override {
    for (uint32_t i = 0; i < n && cur_ != kMiniListEnd; ++i) Prev();
    return *this;
  }
  KxIterBase<KxBondBase>& SeekFirst() override {
    cur_ = atom_->GetFirstBond();
    return *this;
  }
  // The bond whose link ends the list.
  KxIterBase<KxBondBase>& SeekLast() override {
    cur_ = Predecessor(kMiniListEnd);
    return *this;
  }
  KxBondBase& Current() override { return *At(cur_); }
  KxBondBase* CurrentPtr() override { return At(cur_); }
  bool IsValid() const override { return cur_ != kMiniListEnd; }

 private:
  KxMiniAtomBondIter(const KxMiniAtomBondIter&) = default;

  KxMiniBond* At(uint16_t idx) const {
    if constexpr (std::is_pointer_v<typename Store::value_type>)
      return (*store_)[idx];
    else
      return &(*store_)[idx];
  }
  // The bond before `idx` on the list (kMiniListEnd at the head). The walk
  // is bounded by the store size, so a damaged list cannot loop forever.
  uint16_t Predecessor(uint16_t idx) const {
    uint16_t b = atom_->GetFirstBond();
    if (b == idx) return kMiniListEnd;
    for (std::size_t steps = store_->size(); b != kMiniListEnd && steps > 0; --steps) {
      const uint16_t next = At(b)->NextOn(atom_);
      if (next == idx) return b;
      b = next;
    }
    return kMiniListEnd;
  }

  const KxMiniAtom* atom_;
  Store* store_;
  uint16_t cur_;  // kMiniListEnd: past either end
};

// From a bond to its other atom seen from a fixed atom: presents a compact
// atom's bond list as its neighbours. Copies are plain heap objects.
class GetMiniAtomNbr : public KxUnaryFunction<KxBondBase*, KxAtomBase*> {
 public:
  explicit GetMiniAtomNbr(const KxAtomBase* atom) : atom_(atom) {}
  GetMiniAtomNbr(const GetMiniAtomNbr&) = default;
  GetMiniAtomNbr& operator=(const GetMiniAtomNbr&) = default;
  KxAtomBase* operator()(KxBondBase* const& bond) const override { return bond->GetNbr(atom_); }
  GetMiniAtomNbr* CreateCopy() const override { return new GetMiniAtomNbr(*this); }

 private:
  const KxAtomBase* atom_;
};

// The warnings behind the limits of compact molecules, shared by the atoms,
// bonds and the molecule. `op` names the refusing operation.
namespace compact_internal {
[[gnu::cold]] void WarnAtomLimit(const char* op);
[[gnu::cold]] void WarnBondLimit(const char* op);
[[gnu::cold]] void WarnDegreeLimit(const char* op);
[[gnu::cold]] void WarnAtomicNum(const char* op, unsigned int atomicNum);
[[gnu::cold]] void WarnCharge(const char* op, int charge);
[[gnu::cold]] void WarnIndex(const char* op, unsigned int idx);
// Reports "%s method is not implemented yet!" at error level.
[[gnu::cold]] void ReportNotImplemented(const char* op);
}  // namespace compact_internal

}  // namespace KxChem
