#pragma once
// The atoms and bonds of the graph and multi-conformer molecules:
// `KxAtomTmplt<KxAtomBaseImpl>` and `KxBondTmplt<KxBondBaseImpl>`, two plain
// field records behind the KxAtomBase and KxBondBase interfaces. An atom
// keeps the list of its bonds, a bond its two atoms; neighbours are found
// through the bonds. Properties without a field are generic data under the
// KxProperty ids.
//
// Atoms and bonds are made, numbered, deleted and swept by their molecule,
// which constructs them in place in its pools (graph_mol.h); `CreateCopy`
// gives a detached heap object that the caller deletes. Deleting a bond only
// counts it on its atoms (`RemoveBond`): it stays listed, skipped by
// iteration and counts, until the atom's `Sweep`.
//
// The operations live in `KxAtomOps<Base, Impl>` and `KxBondOps<Base, Impl>`
// so that the query atom and bond (Base = KxQAtomBase, KxQBondBase) reuse
// them over the same records and add only their identities, copies and
// expressions.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "system/inline_ptr_list.h"

namespace KxChem {

// An atom's bond list: an atom of ordinary valence keeps its bonds in the
// list object itself (atoms are built in their molecule's pooled slots), a
// longer list moves to the heap. Element order is insertion order unless
// rewritten.
class KxBondList : public KxSystem::KxInlinePtrList<KxBondBase, 4> {
 public:
  friend bool operator==(const KxBondList& a, const std::vector<KxBondBase*>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
};

// The stored fields of an atom, in this order.
struct KxAtomBaseImpl {
  // In the order added (or set by OrderBonds); deleted bonds stay until Sweep.
  KxBondList bonds;
  KxBase* owner = nullptr;       // the atom itself: holder of its generic data
  KxMolBase* parent = nullptr;   // the molecule the atom belongs to
  uint32_t deletedBonds = 0;     // listed bonds deleted since the last Sweep
  uint32_t idx = 0;
  uint32_t mapIdx = 0;           // reaction map or R-group number; 0 none
  uint32_t symmetryClass = 0;    // 0 not set
  uint32_t atomicNum = 0;        // 0 wild card
  uint32_t isotope = 0;          // mass number; 0 natural
  int16_t formalCharge = 0;
  uint8_t implicitHCount = 0;
  uint8_t hyb = 0;
  uint8_t aromatic = 0;
  uint8_t inRing = 0;
};

// The stored fields of a bond, in this order.
struct KxBondBaseImpl {
  KxBase* owner = nullptr;       // the bond itself: holder of its generic data
  KxMolBase* parent = nullptr;
  KxAtomBase* bgn = nullptr;     // null until set
  KxAtomBase* end = nullptr;     // null until set
  uint32_t idx = 0;
  uint32_t intType = 0;
  uint32_t order = 0;            // 0 not yet set
  uint8_t aromatic = 0;
  uint8_t inRing = 0;
};

// Every atom operation over an atom record. Base is KxAtomBase or
// KxQAtomBase; identities and copies are added by the final class.
template <class Base, class Impl>
class KxAtomOps : public Base {
 public:
  ~KxAtomOps() override = default;
  KxAtomOps(const KxAtomOps&) = delete;
  KxAtomOps& operator=(const KxAtomOps&) = delete;

  // Resets every field to 0, empties the bond list (the bonds are not told)
  // and drops the generic data; index, parent and owner stay, and so do the
  // parent's perceived flags.
  void Clear() override;
  // Takes over `atom`'s generic data and properties (the whole atomic
  // number); index, parent and owner stay, the bond list is emptied and no
  // perceived flag changes. Properties that another class may keep outside
  // its generic data (partial charge, types, name, chiral) are set from
  // `atom`'s operations when it is of another class.
  bool Copy(const KxAtomBase& atom) override;
  // Drops null and deleted bonds from the list, keeping the order.
  bool Sweep() override;
  // Appends, no checks. Inline, as the setters below that the molecule
  // calls on every new item of its own final classes.
  bool AddBond(KxBondBase* bond) override {
    impl_.bonds.push_back(bond);
    return true;
  }
  // Counts one deleted bond, whatever bond is given; it stays listed.
  bool RemoveBond(KxBondBase* bond) override;
  bool IsDeleted() const override;
  bool SetHyb(unsigned int hyb) override;  // low 8 bits
  bool SetAtomicNum(unsigned int atomicNum) override;
  bool SetIsotope(unsigned int isotope) override;
  bool SetFormalCharge(int charge) override;         // low 16 bits
  bool SetPartialCharge(double charge) override;     // kept as float
  bool SetPartialCharge(float charge) override;
  bool SetIntType(unsigned int type) override;
  bool SetStringType(const char* type) override;     // null stores ""
  bool SetStringType(const std::string& type) override;
  bool SetName(const char* name) override;           // null stores ""
  bool SetName(const std::string& name) override;
  bool SetImplicitHCount(unsigned int count) override;  // low 8 bits
  bool SetIdx(unsigned int idx) override;
  bool SetMapIdx(unsigned int idx) override;
  bool SetSymmetryClass(unsigned int cls) override;
  bool SetAromatic(bool aromatic) override;
  bool SetInRing(bool inRing) override;
  int GetFormalCharge() const override { return impl_.formalCharge; }
  double GetPartialCharge() const override;
  unsigned int GetIdx() const override { return impl_.idx; }
  unsigned int GetMapIdx() const override { return impl_.mapIdx; }
  unsigned int GetAtomicNum() const override { return impl_.atomicNum; }
  unsigned int GetIsotope() const override { return impl_.isotope; }
  unsigned int GetHyb() const override { return impl_.hyb; }
  unsigned int GetImplicitHCount() const override { return impl_.implicitHCount; }
  unsigned int GetSymmetryClass() const override { return impl_.symmetryClass; }
  unsigned int GetIntType() const override;
  const char* GetStringType() const override;
  KxMolBase* GetParent() const override { return impl_.parent; }
  const char* GetName() const override;
  unsigned int GetValence() const override;
  unsigned int GetDegree() const override;
  unsigned int GetExplicitValence() const override;
  unsigned int GetExplicitDegree() const override;
  unsigned int GetExplicitHCount() const override;
  bool IsHydrogen() const override { return impl_.atomicNum == 1; }
  bool IsAromatic() const override { return impl_.aromatic != 0; }
  bool IsInRing() const override { return impl_.inRing != 0; }
  bool IsConnected(const KxAtomBase* nbr) const override;
  // The given bonds first, in the given order, then the rest in their old
  // order. False, list unchanged, when a bond is not listed (or given more
  // often than listed).
  bool OrderBonds(const std::vector<KxBondBase*>& bonds) override;
  KxIterBase<KxAtomBase>* GetAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const override;
  KxIterBase<KxAtomBase>* GetAtoms() const override;
  KxIterBase<KxBondBase>* GetBonds(const KxUnaryPredicate<KxBondBase>& pred) const override;
  KxIterBase<KxBondBase>* GetBonds() const override;
  // The first bond GetBonds yields whose neighbour is `nbr`, read off the
  // list in place (readers ask this once per bond they add).
  KxBondBase* GetBond(const KxAtomBase* nbr) const override;

  // The name stored as SetName(std::string(name)) stores it, but without the
  // virtual call and the temporary string: readers name every atom they
  // make (KxSetAtomName).
  void StoreName(std::string_view name) { this->SetStringData(KxProperty::AtomName, name); }
  // The record itself, for the molecule code that owns the atom.
  const Impl& GetImpl() const { return impl_; }
  // The arena for the items of the store the atom makes on first use: the
  // molecule gives its own to the atoms in its slots, which it destroys
  // before the arena. Only while the atom has no store; a store that ends
  // (its data moved away) leaves the arena in the room for the next one.
  void UseItemArena(KxSystem::KxItemArena* arena) { std::memcpy(storeRoom_, &arena, sizeof arena); }
  // The listed bonds, deleted ones included until Sweep.
  const KxBondList& GetBondList() const { return impl_.bonds; }
  uint32_t GetDeletedBondCount() const { return impl_.deletedBonds; }

 protected:
  // All fields 0, an empty bond list (room for 4 bonds in place), no
  // generic data. Inline: the molecule makes atoms in bulk.
  KxAtomOps(KxMolBase* parent, unsigned int idx) {
    UseItemArena(nullptr);
    impl_.owner = this;
    impl_.parent = parent;
    impl_.idx = idx;
  }
  // Copy-construction from an atom of any class: generic data cloned, fields
  // read through `src`'s operations, an empty bond list. The final class
  // calls TakeForeignProperties when `src` is of another class.
  KxAtomOps(const KxAtomBase& src, KxMolBase* parent);
  void TakeForeignProperties(const KxAtomBase& src);

  Impl impl_;

 private:
  // Perception flags every atom: its generic data lives in the atom's slot.
  // Until then the room holds the arena given by UseItemArena.
  KxSystem::KxBaseImpl* NewStore() override {
    KxSystem::KxItemArena* arena;
    std::memcpy(&arena, storeRoom_, sizeof arena);
    return KxSystem::KxBaseImpl::NewInPlace(storeRoom_, arena);
  }

  alignas(KxSystem::KxBaseImpl) unsigned char storeRoom_[sizeof(KxSystem::KxBaseImpl)];

  void ClearParentPerceived(unsigned int mask) const;
  bool HasDeletedBonds() const { return impl_.deletedBonds != 0; }
};

// Every bond operation over a bond record. Base is KxBondBase or
// KxQBondBase.
template <class Base, class Impl>
class KxBondOps : public Base {
 public:
  ~KxBondOps() override = default;
  KxBondOps(const KxBondOps&) = delete;
  KxBondOps& operator=(const KxBondOps&) = delete;

  // Zeroes parent, ends, index, types, order and flags and drops the
  // generic data; the owner stays and the atoms are not told.
  void Clear() override;
  // Takes over `bond`'s generic data, integer type, order (without the flag
  // clearing of SetOrder), aromatic and in-ring; for a bond of another class
  // also its text type and chiral. Ends, index and parent stay.
  bool Copy(const KxBondBase& bond) override;
  bool Sweep() override { return true; }
  bool SetInRing(bool inRing) override;
  bool SetAromatic(bool aromatic) override;
  // False (nothing changed) for a null atom, an end already set, a bond
  // without parent or an atom of another molecule. Otherwise clears the
  // parent's AtomStereo and BondStereo, stores the atom and adds this bond
  // to its list.
  bool SetBgn(KxAtomBase* atom) override;
  bool SetEnd(KxAtomBase* atom) override;
  bool SetOrder(unsigned int order) override {
    if (impl_.order != 0 && impl_.parent)
      impl_.parent->SetPerceived(KxPerceived::Aromaticity | KxPerceived::BondStereo, false);
    impl_.order = order;
    return true;
  }
  bool SetIntType(unsigned int type) override {
    impl_.intType = type;
    return true;
  }
  bool SetStringType(const std::string& type) override;
  bool SetStringType(const char* type) override;  // null stores ""
  bool SetIdx(unsigned int idx) override;
  unsigned int GetIdx() const override { return impl_.idx; }
  KxAtomBase* GetBgn() const override { return impl_.bgn; }
  KxAtomBase* GetEnd() const override { return impl_.end; }
  unsigned int GetOrder() const override { return impl_.order; }
  unsigned int GetIntType() const override { return impl_.intType; }
  const char* GetStringType() const override;
  KxMolBase* GetParent() const override { return impl_.parent; }
  KxAtomBase* GetNbr(const KxAtomBase* atom) const override;
  bool IsDeleted() const override;
  bool IsInRing() const override { return impl_.inRing != 0; }
  bool IsAromatic() const override { return impl_.aromatic != 0; }
  // Exchanges the ends; flags and stored stereo are untouched.
  bool SwapEnds() override;

  const Impl& GetImpl() const { return impl_; }
  // As for atoms.
  void UseItemArena(KxSystem::KxItemArena* arena) { std::memcpy(storeRoom_, &arena, sizeof arena); }

 protected:
  // Order, integer type and flags 0, no generic data. The ends are stored
  // as given; the molecule adds the bond to their lists.
  KxBondOps(KxMolBase* parent, unsigned int idx, KxAtomBase* bgn, KxAtomBase* end) {
    UseItemArena(nullptr);
    impl_.owner = this;
    impl_.parent = parent;
    impl_.idx = idx;
    impl_.bgn = bgn;
    impl_.end = end;
  }
  // A detached copy: every field and a clone of the generic data; neither
  // the atoms nor the molecule list it.
  explicit KxBondOps(const KxBondOps& src, int);

  Impl impl_;

 private:
  // As for atoms: the bond's generic data lives in the bond's slot.
  KxSystem::KxBaseImpl* NewStore() override {
    KxSystem::KxItemArena* arena;
    std::memcpy(&arena, storeRoom_, sizeof arena);
    return KxSystem::KxBaseImpl::NewInPlace(storeRoom_, arena);
  }

  alignas(KxSystem::KxBaseImpl) unsigned char storeRoom_[sizeof(KxSystem::KxBaseImpl)];

  bool AttachEnd(KxAtomBase*& slot, KxAtomBase* atom);
};

// The atom of the graph and multi-conformer molecules.
template <class Impl>
class KxAtomTmplt final : public KxAtomOps<KxAtomBase, Impl> {
 public:
  // A fresh atom of `parent` with index `idx`: every field 0.
  KxAtomTmplt(KxMolBase* parent, unsigned int idx) : KxAtomOps<KxAtomBase, Impl>(parent, idx) {}
  // Copy-construction from an atom of any class, with `parent` as parent
  // and `src`'s index (the molecule gives the new index afterwards).
  KxAtomTmplt(const KxAtomBase& src, KxMolBase* parent) : KxAtomOps<KxAtomBase, Impl>(src, parent) {
    if (src.GetType() != GetType()) this->TakeForeignProperties(src);
  }

  uint64_t GetType() const override { return KxMolTypeHashes::Atom; }
  bool IsType(uint64_t hash) const override { return hash == KxMolTypeHashes::Atom || KxAtomBase::IsType(hash); }
  // A detached copy with the same parent and index; the caller deletes it.
  KxBase* CreateCopy() const override { return new KxAtomTmplt(*this, this->GetParent()); }
};

// The bond of the graph and multi-conformer molecules.
template <class Impl>
class KxBondTmplt final : public KxBondOps<KxBondBase, Impl> {
 public:
  KxBondTmplt(KxMolBase* parent, unsigned int idx, KxAtomBase* bgn = nullptr, KxAtomBase* end = nullptr)
      : KxBondOps<KxBondBase, Impl>(parent, idx, bgn, end) {}

  uint64_t GetType() const override { return KxMolTypeHashes::Bond; }
  bool IsType(uint64_t hash) const override { return hash == KxMolTypeHashes::Bond || KxBondBase::IsType(hash); }
  // A detached copy; the caller deletes it.
  KxBase* CreateCopy() const override { return new KxBondTmplt(*this, 0); }

 private:
  KxBondTmplt(const KxBondTmplt& src, int) : KxBondOps<KxBondBase, Impl>(src, 0) {}
};

// Names `atom` as atom.SetName(text) does, `text` being `name` up to its
// first NUL (a fixed-width name field copied into a C string). An atom of the
// graph class (a reader's atoms, as good as always) stores it directly, with
// no strlen and no temporary string; any other class keeps its own SetName.
inline void KxSetAtomName(KxAtomBase& atom, std::string_view name) {
  std::size_t length = 0;  // a few characters: no memchr call
  while (length < name.size() && name[length] != '\0') ++length;
  name = std::string_view(name.data(), length);
  if (&typeid(atom) == &typeid(KxAtomTmplt<KxAtomBaseImpl>)) {
    static_cast<KxAtomTmplt<KxAtomBaseImpl>&>(atom).StoreName(name);
    return;
  }
  atom.SetName(std::string(name).c_str());
}

// `fn(KxBondBase*)` on each live bond of `atom`, in the order its GetBonds
// yields them. The list of a graph atom is read in place (no iterator, no
// virtual call per step); other classes go through their iterator. A null
// entry on the list ends the walk. `fn` may mark bonds deleted but must not
// add to or reorder the atom's list.
template <class Fn>
void KxForEachLiveBond(const KxAtomBase& atom, Fn&& fn) {
  if (atom.GetType() == KxMolTypeHashes::Atom) {
    const auto& graphAtom = static_cast<const KxAtomTmplt<KxAtomBaseImpl>&>(atom);
    const bool skipDeleted = graphAtom.GetDeletedBondCount() != 0;
    for (KxBondBase* bond : graphAtom.GetBondList()) {
      if (!bond) break;
      if (!skipDeleted || !bond->IsDeleted()) fn(bond);
    }
    return;
  }
  const std::unique_ptr<KxIterBase<KxBondBase>> it(atom.GetBonds());
  for (; it->IsValid(); it->Next()) {
    KxBondBase* bond = it->CurrentPtr();
    if (!bond) break;
    fn(bond);
  }
}

// The neighbours over the atom's live bonds, in the order KxForEachLiveBond
// meets them.
inline std::vector<KxAtomBase*> KxLiveNbrs(const KxAtomBase& atom) {
  std::vector<KxAtomBase*> nbrs;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    if (KxAtomBase* nbr = bond->GetNbr(&atom)) nbrs.push_back(nbr);
  });
  return nbrs;
}

extern template class KxAtomOps<KxAtomBase, KxAtomBaseImpl>;
extern template class KxAtomOps<KxQAtomBase, KxAtomBaseImpl>;
extern template class KxBondOps<KxBondBase, KxBondBaseImpl>;
extern template class KxBondOps<KxQBondBase, KxBondBaseImpl>;

}  // namespace KxChem
