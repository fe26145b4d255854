/*
 * Holds the operation templates shared by the graph atom and bond and by their query forms. An
 * atom keeps a list of its bond pointers and a count of pending deletions. RemoveBond only raises
 * the count, Sweep later compacts the list, and every read either filters deleted bonds or takes a
 * fast path when the count is 0. Name, string and integer types, partial charge and the deleted
 * mark live in generic data. The element, charge, hydrogens and flags live in fields that copies
 * read directly when the source is the graph atom or bond. A bond gains its ends through
 * AttachEnd, which also lists the bond on the atom.
 */
#include "chem/molecule/atom_bond.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "system/iterator_kinds.h"

namespace KxChem {
namespace {

using KxSystem::KxAnd;
using KxSystem::KxCachedObject;
using KxSystem::KxDerefPtrIter;
using KxSystem::KxOffsetIterBase;
using KxSystem::KxPredIter;

// Turns a null text into an empty string, so SetName(nullptr) stores "".
inline const char* OrEmpty(const char* text) { return text ? text : ""; }

// The iterators over an atom's bond list. They borrow the list (reading its
// size and storage on every step, as the vector kinds do) and follow the
// index rules of KxOffsetIterBase: unsigned moves without bound tests.

// The listed bonds; 24-byte cache block.
class BondListIter final : public KxOffsetIterBase<KxBondBase>, public KxCachedObject<24> {
 public:
  // The list is borrowed, not copied. It must outlive the iterator, and changes to it are seen on
  // the next step.
  explicit BondListIter(const KxBondList& list, uint32_t index = 0) : KxOffsetIterBase(index), list_(&list) {}

  // The copy borrows the same list and starts at the current position.
  KxIterBase<KxBondBase>* CreateCopy() const override { return new BondListIter(*list_, index_); }
  KxIterBase<KxBondBase>& SeekLast() override {
    index_ = LastOf(list_->size());
    return *this;
  }
  KxBondBase* CurrentPtr() override { return (*list_)[index_]; }
  // Any index at or past the end is not valid, including one that wrapped below 0 after a step
  // back.
  bool IsValid() const override { return index_ < list_->size(); }

 private:
  const KxBondList* list_;
};

// The neighbour across each listed bond (KxGetNbrAtom of the atom applied
// to it); 40-byte cache block.
class NbrListIter final : public KxOffsetIterBase<KxAtomBase>, public KxCachedObject<40> {
 public:
  NbrListIter(const KxGetNbrAtom& nbrOf, const KxBondList& list, uint32_t index = 0)
      : KxOffsetIterBase(index), nbrOf_(nbrOf), list_(&list) {}

  KxIterBase<KxAtomBase>* CreateCopy() const override { return new NbrListIter(nbrOf_, *list_, index_); }
  KxIterBase<KxAtomBase>& SeekLast() override {
    index_ = LastOf(list_->size());
    return *this;
  }
  // Each bond is turned into its other end by the atom's neighbour functor, which the iterator
  // holds by value.
  KxAtomBase* CurrentPtr() override { return nbrOf_((*list_)[index_]); }
  bool IsValid() const override { return index_ < list_->size(); }

 private:
  KxGetNbrAtom nbrOf_;
  const KxBondList* list_;
};

// The listed bonds that a predicate accepts, with the walk rules of
// KxPredVectorPtrIter: a null entry ends a walk (the iterator is not valid
// on it, Next and Prev stop there); the predicate is copied and owned.
class BondListPredIter final : public KxSystem::iterator_internal::StepMoves<KxIterBase<KxBondBase>> {
  using Base = KxIterBase<KxBondBase>;
  using Pred = KxUnaryPredicate<KxBondBase>;

 public:
  // Stands on the first accepted entry, or on the first null entry; when the
  // scan runs past the end, on the last entry (not valid).
  BondListPredIter(const KxBondList& list, const Pred& pred) : list_(&list), pred_(pred.CreateCopy()) {
    ScanForward();
    if (index_ >= list_->size()) index_ = list_->size() - 1;
  }
  ~BondListPredIter() override { delete pred_; }
  BondListPredIter(const BondListPredIter&) = delete;
  BondListPredIter& operator=(const BondListPredIter&) = delete;

  Base* CreateCopy() const override { return new BondListPredIter(list_, index_, pred_->CreateCopy()); }
  Base& Next() override {
    const uint32_t n = list_->size();
    do {
      ++index_;
    } while (index_ < n && Rejected(index_));
    return *this;
  }
  Base& Prev() override {
    const uint32_t n = list_->size();
    do {
      --index_;
    } while (index_ < n && Rejected(index_));
    return *this;
  }
  Base& SeekFirst() override {
    index_ = 0;
    ScanForward();
    return *this;
  }
  Base& SeekLast() override {
    const uint32_t n = list_->size();
    index_ = n - 1;
    while (index_ < n && Rejected(index_)) --index_;
    return *this;
  }
  // Neither call checks anything; callers test IsValid first.
  KxBondBase& Current() override { return *(*list_)[index_]; }
  KxBondBase* CurrentPtr() override { return (*list_)[index_]; }
  bool IsValid() const override {
    if (index_ >= list_->size()) return false;
    const KxBondBase* bond = (*list_)[index_];
    return bond && (*pred_)(*bond);
  }

 private:
  // Takes ownership of `owned`, which the destructor deletes.
  BondListPredIter(const KxBondList* list, uint32_t index, Pred* owned) : list_(list), index_(index), pred_(owned) {}

  // A non-null entry the predicate turns down (a null one stops a scan).
  bool Rejected(uint32_t i) const {
    // A null entry is never reported as rejected, so every scan stops on it.
    const KxBondBase* bond = (*list_)[i];
    return bond && !(*pred_)(*bond);
  }
  void ScanForward() {
    const uint32_t n = list_->size();
    while (index_ < n && Rejected(index_)) ++index_;
  }

  const KxBondList* list_;
  uint32_t index_ = 0;
  Pred* pred_;
};

// The blocks the object caches hand out for these kinds.
static_assert(sizeof(BondListIter) <= 24 && sizeof(NbrListIter) <= 40);

// The graph atom and bond read their fields as they are. A source of these
// classes is read directly instead of through a dozen virtual calls; the
// results are those of its operations.
using GraphAtom = KxAtomTmplt<KxAtomBaseImpl>;
using GraphBond = KxBondTmplt<KxBondBaseImpl>;

// Every copied atom field but the index, bonds, owner and parent, as the
// source's operations give them.
template <class Impl>
void ReadAtomFields(Impl& to, const KxAtomBase& src, uint64_t srcType) {
  // The static_cast is sound only because the type hash says the source is the graph atom, whose
  // fields are then copied without virtual calls.
  if (srcType == KxMolTypeHashes::Atom) {
    const KxAtomBaseImpl& from = static_cast<const GraphAtom&>(src).GetImpl();
    to.mapIdx = from.mapIdx;
    to.symmetryClass = from.symmetryClass;
    to.atomicNum = from.atomicNum;
    to.isotope = from.isotope;
    to.formalCharge = from.formalCharge;
    to.implicitHCount = from.implicitHCount;
    to.hyb = from.hyb;
    to.aromatic = from.aromatic ? 1 : 0;
    to.inRing = from.inRing ? 1 : 0;
    return;
  }
  to.mapIdx = src.GetMapIdx();
  to.symmetryClass = src.GetSymmetryClass();
  // All 32 bits in copies too: cutting to 8 would turn an atomic number of
  // 300 into 44, a different element.
  to.atomicNum = src.GetAtomicNum();
  to.isotope = src.GetIsotope();
  // Charge is kept to 16 bits and hydrogen count and hybridisation to 8 bits. For example, an
  // implicit hydrogen count of 256 is stored as 0.
  to.formalCharge = static_cast<int16_t>(src.GetFormalCharge());
  to.implicitHCount = static_cast<uint8_t>(src.GetImplicitHCount());
  to.hyb = static_cast<uint8_t>(src.GetHyb());
  to.aromatic = src.IsAromatic() ? 1 : 0;
  to.inRing = src.IsInRing() ? 1 : 0;
}

}  // namespace

// ===========================================================================
// Atoms

template <class Base, class Impl>
KxAtomOps<Base, Impl>::KxAtomOps(const KxAtomBase& src, KxMolBase* parent) {
  // The KxBase part, the index and the atom fields come from the source. The owner becomes this
  // atom and the parent is the one passed in.
  UseItemArena(nullptr);  // a copy may live outside any molecule
  static_cast<KxBase&>(*this) = static_cast<const KxBase&>(src);
  impl_.owner = this;
  impl_.parent = parent;
  impl_.idx = src.GetIdx();
  ReadAtomFields(impl_, src, src.GetType());
}

// Another class may keep these outside its generic data (the compact atom
// keeps some in fields), so the cloned data alone could miss them.
template <class Base, class Impl>
void KxAtomOps<Base, Impl>::TakeForeignProperties(const KxAtomBase& src) {
  // Partial charge is narrowed to float, the width it is stored at.
  SetPartialCharge(static_cast<float>(src.GetPartialCharge()));
  SetIntType(src.GetIntType());
  SetStringType(src.GetStringType());
  SetName(src.GetName());
  this->SetChiral(src.IsChiral());
}

template <class Base, class Impl>
void KxAtomOps<Base, Impl>::ClearParentPerceived(unsigned int mask) const {
  // With no parent molecule there are no perception flags to reset.
  if (impl_.parent) impl_.parent->SetPerceived(mask, false);
}

template <class Base, class Impl>
void KxAtomOps<Base, Impl>::Clear() {
  // Index, owner and parent are left unchanged, so the atom stays in its place in its molecule.
  impl_.mapIdx = 0;
  impl_.symmetryClass = 0;
  impl_.atomicNum = 0;
  impl_.isotope = 0;
  impl_.formalCharge = 0;
  impl_.implicitHCount = 0;
  impl_.hyb = 0;
  impl_.aromatic = 0;
  impl_.inRing = 0;
  impl_.bonds.clear();
  impl_.deletedBonds = 0;
  KxBase::Clear();
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::Copy(const KxAtomBase& src) {
  // Generic data comes over with the KxBase part, before the fields.
  static_cast<KxBase&>(*this) = static_cast<const KxBase&>(src);
  const uint64_t srcType = src.GetType();
  ReadAtomFields(impl_, src, srcType);
  // The list keeps room for 4 bonds in place, more than a copied atom
  // asks for.
  impl_.bonds.clear();
  impl_.deletedBonds = 0;
  // Properties are taken through accessors only when the classes differ; between classes of the
  // same type they came over with the generic data.
  if (srcType != this->GetType()) TakeForeignProperties(src);
  return true;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::Sweep() {
  // Nothing is pending, so the list is left as it is.
  if (impl_.deletedBonds == 0) return true;
  auto& bonds = impl_.bonds;
  // remove_if keeps the survivors in their order. For example, [a, deleted b, c] becomes [a, c].
  KxBondBase** kept = std::remove_if(bonds.begin(), bonds.end(), [](const KxBondBase* b) { return !b || b->IsDeleted(); });
  bonds.truncate(static_cast<uint32_t>(kept - bonds.begin()));
  impl_.deletedBonds = 0;
  return true;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::RemoveBond(KxBondBase*) {
  // The pointer stays listed until Sweep. Readers skip it through IsDeleted, and the degree is
  // lowered through the count.
  ++impl_.deletedBonds;
  return true;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::IsDeleted() const {
  // The deleted mark is generic data under KxProperty::Deleted.
  return this->template GetData<bool>(KxProperty::Deleted);
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::SetHyb(unsigned int hyb) {
  impl_.hyb = static_cast<uint8_t>(hyb);
  return true;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::SetAtomicNum(unsigned int atomicNum) {
  // The first element given to a fresh atom leaves the molecule's perception flags alone. Any
  // later change resets aromaticity, chirality and atom stereo.
  if (impl_.atomicNum != 0)
    ClearParentPerceived(KxPerceived::Aromaticity | KxPerceived::Chirality | KxPerceived::AtomStereo);
  impl_.atomicNum = atomicNum;
  return true;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::SetIsotope(unsigned int isotope) {
  impl_.isotope = isotope;
  return true;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::SetFormalCharge(int charge) {
  // A charge change resets only aromaticity perception.
  ClearParentPerceived(KxPerceived::Aromaticity);
  impl_.formalCharge = static_cast<int16_t>(charge);
  return true;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::SetPartialCharge(double charge) {
  return SetPartialCharge(static_cast<float>(charge));
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::SetPartialCharge(float charge) {
  this->template SetData<float>(KxProperty::PartialCharge, charge);
  return true;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::SetIntType(unsigned int type) {
  this->template SetData<int>(KxProperty::AtomIntType, static_cast<int>(type));
  return true;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::SetStringType(const char* type) {
  return this->template SetData<std::string>(KxProperty::AtomStringType, std::string(OrEmpty(type)));
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::SetStringType(const std::string& type) {
  return this->template SetData<std::string>(KxProperty::AtomStringType, type);
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::SetName(const char* name) {
  this->template SetData<std::string>(KxProperty::AtomName, std::string(OrEmpty(name)));
  return true;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::SetName(const std::string& name) {
  this->template SetData<std::string>(KxProperty::AtomName, name);
  return true;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::SetImplicitHCount(unsigned int count) {
  // The count is stored in 8 bits and resets aromaticity perception.
  ClearParentPerceived(KxPerceived::Aromaticity);
  impl_.implicitHCount = static_cast<uint8_t>(count);
  return true;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::SetIdx(unsigned int idx) {
  impl_.idx = idx;
  return true;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::SetMapIdx(unsigned int idx) {
  impl_.mapIdx = idx;
  return true;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::SetSymmetryClass(unsigned int cls) {
  impl_.symmetryClass = cls;
  return true;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::SetAromatic(bool aromatic) {
  impl_.aromatic = aromatic ? 1 : 0;
  return true;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::SetInRing(bool inRing) {
  impl_.inRing = inRing ? 1 : 0;
  return true;
}

template <class Base, class Impl>
double KxAtomOps<Base, Impl>::GetPartialCharge() const {
  return this->template GetData<float>(KxProperty::PartialCharge);
}

template <class Base, class Impl>
unsigned int KxAtomOps<Base, Impl>::GetIntType() const {
  return static_cast<unsigned int>(this->template GetData<int>(KxProperty::AtomIntType));
}

template <class Base, class Impl>
const char* KxAtomOps<Base, Impl>::GetStringType() const {
  return this->template GetData<std::string>(KxProperty::AtomStringType).c_str();
}

template <class Base, class Impl>
const char* KxAtomOps<Base, Impl>::GetName() const {
  return this->template GetData<std::string>(KxProperty::AtomName).c_str();
}

template <class Base, class Impl>
unsigned int KxAtomOps<Base, Impl>::GetValence() const {
  // The valence is the implicit hydrogens plus the sum of the bond orders of live bonds.
  return impl_.implicitHCount + GetExplicitValence();
}

template <class Base, class Impl>
unsigned int KxAtomOps<Base, Impl>::GetDegree() const {
  return GetExplicitDegree() + impl_.implicitHCount;
}

template <class Base, class Impl>
unsigned int KxAtomOps<Base, Impl>::GetExplicitValence() const {
  unsigned int sum = 0;
  // The IsDeleted test is paid for only while deletions are pending.
  if (!HasDeletedBonds()) {
    for (const KxBondBase* b : impl_.bonds)
      if (b) sum += b->GetOrder();
  } else {
    for (const KxBondBase* b : impl_.bonds)
      if (b && !b->IsDeleted()) sum += b->GetOrder();
  }
  return sum;
}

// More RemoveBond calls than listed bonds cannot make the degree wrap.
template <class Base, class Impl>
unsigned int KxAtomOps<Base, Impl>::GetExplicitDegree() const {
  const auto listed = static_cast<uint32_t>(impl_.bonds.size());
  // Null entries still count as listed. For example, 3 listed bonds and 5 RemoveBond calls give 0.
  return listed > impl_.deletedBonds ? listed - impl_.deletedBonds : 0;
}

// The other end is found with GetNbr rather than by combining addresses, so
// a bond listed on an atom that is at neither of its ends counts nothing.
template <class Base, class Impl>
unsigned int KxAtomOps<Base, Impl>::GetExplicitHCount() const {
  unsigned int count = 0;
  const bool skipDeleted = HasDeletedBonds();
  for (const KxBondBase* b : impl_.bonds) {
    if (!b || (skipDeleted && b->IsDeleted())) continue;
    // A neighbour counts only when it is hydrogen, atomic number 1.
    const KxAtomBase* nbr = b->GetNbr(this);
    if (nbr && nbr->GetAtomicNum() == 1) ++count;
  }
  return count;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::IsConnected(const KxAtomBase* nbr) const {
  const bool skipDeleted = HasDeletedBonds();
  for (const KxBondBase* b : impl_.bonds) {
    if (!b || (skipDeleted && b->IsDeleted())) continue;
    // Returns true only for a live bond whose other end is `nbr`.
    if (b->GetNbr(this) == nbr) return true;
  }
  return false;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::OrderBonds(const std::vector<KxBondBase*>& order) {
  auto& bonds = impl_.bonds;
  const uint32_t n = bonds.size();
  // The taken marks and the new order fit on the stack for any ordinary
  // atom.
  constexpr uint32_t kSmall = 16;
  bool takenSmall[kSmall] = {};
  std::vector<bool> takenLarge;
  // Above 16 bonds the taken marks move to the heap.
  if (n > kSmall) takenLarge.assign(n, false);
  auto taken = [&](uint32_t i) -> bool { return n > kSmall ? takenLarge[i] : takenSmall[i]; };
  auto take = [&](uint32_t i) {
    if (n > kSmall)
      takenLarge[i] = true;
    else
      takenSmall[i] = true;
  };
  KxBondList result;
  result.reserve(n);
  for (KxBondBase* want : order) {
    uint32_t i = 0;
    while (i < n && (taken(i) || bonds[i] != want)) ++i;
    if (i == n) return false;
    take(i);
    result.push_back(want);
  }
  for (uint32_t i = 0; i < n; ++i)
    if (!taken(i)) result.push_back(bonds[i]);
  bonds.Assign(result.data(), result.size());
  return true;
}

template <class Base, class Impl>
KxIterBase<KxBondBase>* KxAtomOps<Base, Impl>::GetBonds() const {
  // With no pending deletions the plain list iterator is used; otherwise the walk is filtered by
  // NotDeleted, which also stops at a null entry.
  if (!HasDeletedBonds()) return new BondListIter(impl_.bonds);
  return new BondListPredIter(impl_.bonds, NotDeleted<KxBondBase>());
}

template <class Base, class Impl>
KxIterBase<KxBondBase>* KxAtomOps<Base, Impl>::GetBonds(const KxUnaryPredicate<KxBondBase>& pred) const {
  // A caller's predicate always needs the filtering walk, combined with NotDeleted while deletions
  // are pending.
  if (!HasDeletedBonds()) return new BondListPredIter(impl_.bonds, pred);
  return new BondListPredIter(impl_.bonds, KxAnd<KxBondBase>(NotDeleted<KxBondBase>(), pred));
}

template <class Base, class Impl>
KxBondBase* KxAtomOps<Base, Impl>::GetBond(const KxAtomBase* nbr) const {
  const bool skipDeleted = HasDeletedBonds();
  for (KxBondBase* bond : impl_.bonds) {
    if (!bond) break;  // where the filtered walk of GetBonds stops
    if (skipDeleted && bond->IsDeleted()) continue;
    if (bond->GetNbr(this) == nbr) return bond;
  }
  return nullptr;
}

template <class Base, class Impl>
KxIterBase<KxAtomBase>* KxAtomOps<Base, Impl>::GetAtoms() const {
  const KxGetNbrAtom nbrOf(this);
  if (!HasDeletedBonds()) return new NbrListIter(nbrOf, impl_.bonds);
  // The deref iterator turns each bond of the filtered walk into the neighbour across it.
  return new KxDerefPtrIter<KxGetNbrAtom>(nbrOf, new BondListPredIter(impl_.bonds, NotDeleted<KxBondBase>()));
}

template <class Base, class Impl>
KxIterBase<KxAtomBase>* KxAtomOps<Base, Impl>::GetAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const {
  // Neighbours are filtered after the bond walk, so deleted bonds are left out first.
  return new KxPredIter<KxUnaryPredicate<KxAtomBase>>(pred, GetAtoms());
}

// ===========================================================================
// Bonds

template <class Base, class Impl>
KxBondOps<Base, Impl>::KxBondOps(const KxBondOps& src, int) : impl_(src.impl_) {
  UseItemArena(nullptr);  // a detached copy
  static_cast<KxBase&>(*this) = static_cast<const KxBase&>(src);
  impl_.owner = this;
}

template <class Base, class Impl>
void KxBondOps<Base, Impl>::Clear() {
  // The bond is detached from its parent and from both ends.
  impl_.parent = nullptr;
  impl_.bgn = nullptr;
  impl_.end = nullptr;
  impl_.idx = 0;
  impl_.intType = 0;
  impl_.order = 0;
  impl_.aromatic = 0;
  impl_.inRing = 0;
  KxBase::Clear();
}

template <class Base, class Impl>
bool KxBondOps<Base, Impl>::Copy(const KxBondBase& src) {
  static_cast<KxBase&>(*this) = static_cast<const KxBase&>(src);
  const uint64_t srcType = src.GetType();
  // As for atoms, the graph bond's fields are read directly. The ends, parent and index are never
  // copied here.
  if (srcType == KxMolTypeHashes::Bond) {
    const KxBondBaseImpl& from = static_cast<const GraphBond&>(src).GetImpl();
    impl_.intType = from.intType;
    impl_.order = from.order;
    impl_.aromatic = from.aromatic ? 1 : 0;
    impl_.inRing = from.inRing ? 1 : 0;
  } else {
    impl_.intType = src.GetIntType();
    impl_.order = src.GetOrder();
    impl_.aromatic = src.IsAromatic() ? 1 : 0;
    impl_.inRing = src.IsInRing() ? 1 : 0;
  }
  if (srcType != this->GetType()) {
    SetStringType(src.GetStringType());
    this->SetChiral(src.IsChiral());
  }
  return true;
}

template <class Base, class Impl>
bool KxBondOps<Base, Impl>::SetInRing(bool inRing) {
  impl_.inRing = inRing ? 1 : 0;
  return true;
}

template <class Base, class Impl>
bool KxBondOps<Base, Impl>::SetAromatic(bool aromatic) {
  impl_.aromatic = aromatic ? 1 : 0;
  return true;
}

template <class Base, class Impl>
bool KxBondOps<Base, Impl>::AttachEnd(KxAtomBase*& slot, KxAtomBase* atom) {
  // The call is refused when the atom is null or the slot is already filled.
  if (!atom || slot) return false;
  // The call is refused when the bond has no molecule or the atom belongs to a different one.
  if (!impl_.parent || atom->GetParent() != impl_.parent) return false;
  impl_.parent->SetPerceived(KxPerceived::AtomStereo | KxPerceived::BondStereo, false);
  // The end is set before AddBond, so the atom's list holds a bond that already points at it.
  slot = atom;
  atom->AddBond(this);
  return true;
}

template <class Base, class Impl>
bool KxBondOps<Base, Impl>::SetBgn(KxAtomBase* atom) {
  return AttachEnd(impl_.bgn, atom);
}

template <class Base, class Impl>
bool KxBondOps<Base, Impl>::SetEnd(KxAtomBase* atom) {
  return AttachEnd(impl_.end, atom);
}

template <class Base, class Impl>
bool KxBondOps<Base, Impl>::SetStringType(const std::string& type) {
  this->template SetData<std::string>(KxProperty::BondStringType, type);
  return true;
}

template <class Base, class Impl>
bool KxBondOps<Base, Impl>::SetStringType(const char* type) {
  this->template SetData<std::string>(KxProperty::BondStringType, std::string(OrEmpty(type)));
  return true;
}

template <class Base, class Impl>
bool KxBondOps<Base, Impl>::SetIdx(unsigned int idx) {
  impl_.idx = idx;
  return true;
}

template <class Base, class Impl>
const char* KxBondOps<Base, Impl>::GetStringType() const {
  return this->template GetData<std::string>(KxProperty::BondStringType).c_str();
}

template <class Base, class Impl>
KxAtomBase* KxBondOps<Base, Impl>::GetNbr(const KxAtomBase* atom) const {
  // Without this test, a null atom would equal an unset end and return the other end.
  if (!atom) return nullptr;  // else a bond with an unset end would pair null with the other end
  if (atom == impl_.bgn) return impl_.end;
  if (atom == impl_.end) return impl_.bgn;
  return nullptr;
}

template <class Base, class Impl>
bool KxBondOps<Base, Impl>::IsDeleted() const {
  return this->template GetData<bool>(KxProperty::Deleted);
}

template <class Base, class Impl>
bool KxBondOps<Base, Impl>::SwapEnds() {
  // Only the bond's two ends swap; the atoms' bond lists stay as they are.
  std::swap(impl_.bgn, impl_.end);
  return true;
}

// Instantiates the atom and bond templates for both the graph and the query base classes.
template class KxAtomOps<KxAtomBase, KxAtomBaseImpl>;
template class KxAtomOps<KxQAtomBase, KxAtomBaseImpl>;
template class KxBondOps<KxBondBase, KxBondBaseImpl>;
template class KxBondOps<KxQBondBase, KxBondBaseImpl>;

}  // namespace KxChem
