#include "chem/molecule/atom_bond.h"

#include <algorithm>

#include "system/iterator_kinds.h"

namespace KxChem {
namespace {

using KxSystem::KxAnd;
using KxSystem::KxDerefPtrIter;
using KxSystem::KxDerefVectorPtrIter;
using KxSystem::KxPredIter;
using KxSystem::KxPredVectorPtrIter;
using KxSystem::KxVectorPtrIter;

inline const char* OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

// ===========================================================================
// Atoms

template <class Base, class Impl>
KxAtomOps<Base, Impl>::KxAtomOps(KxMolBase* parent, unsigned int idx) {
  impl_.owner = this;
  impl_.parent = parent;
  impl_.idx = idx;
  impl_.bonds.reserve(4);
}

template <class Base, class Impl>
KxAtomOps<Base, Impl>::KxAtomOps(const KxAtomBase& src, KxMolBase* parent) {
  static_cast<KxBase&>(*this) = static_cast<const KxBase&>(src);
  impl_.owner = this;
  impl_.parent = parent;
  impl_.bonds.reserve(src.IsHydrogen() ? 1 : 4);
  impl_.idx = src.GetIdx();
  impl_.mapIdx = src.GetMapIdx();
  impl_.symmetryClass = src.GetSymmetryClass();
  impl_.atomicNum = src.GetAtomicNum();
  impl_.isotope = src.GetIsotope();
  impl_.formalCharge = static_cast<int16_t>(src.GetFormalCharge());
  impl_.implicitHCount = static_cast<uint8_t>(src.GetImplicitHCount());
  impl_.hyb = static_cast<uint8_t>(src.GetHyb());
  impl_.aromatic = src.IsAromatic() ? 1 : 0;
  impl_.inRing = src.IsInRing() ? 1 : 0;
}

// Another class may keep these outside its generic data (the compact atom
// keeps some in fields), so the cloned data alone could miss them.
template <class Base, class Impl>
void KxAtomOps<Base, Impl>::TakeForeignProperties(const KxAtomBase& src) {
  SetPartialCharge(static_cast<float>(src.GetPartialCharge()));
  SetIntType(src.GetIntType());
  SetStringType(src.GetStringType());
  SetName(src.GetName());
  this->SetChiral(src.IsChiral());
}

template <class Base, class Impl>
void KxAtomOps<Base, Impl>::ClearParentPerceived(unsigned int mask) const {
  if (impl_.parent) impl_.parent->SetPerceived(mask, false);
}

template <class Base, class Impl>
void KxAtomOps<Base, Impl>::Clear() {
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
  static_cast<KxBase&>(*this) = static_cast<const KxBase&>(src);
  impl_.mapIdx = src.GetMapIdx();
  impl_.symmetryClass = src.GetSymmetryClass();
  // All 32 bits, as copy-construction does: cutting to 8 would turn an
  // atomic number of 300 into 44, a different element.
  impl_.atomicNum = src.GetAtomicNum();
  impl_.implicitHCount = static_cast<uint8_t>(src.GetImplicitHCount());
  impl_.hyb = static_cast<uint8_t>(src.GetHyb());
  impl_.formalCharge = static_cast<int16_t>(src.GetFormalCharge());
  impl_.aromatic = src.IsAromatic() ? 1 : 0;
  impl_.inRing = src.IsInRing() ? 1 : 0;
  impl_.isotope = src.GetIsotope();
  impl_.bonds.clear();
  impl_.deletedBonds = 0;
  impl_.bonds.reserve(src.IsHydrogen() ? 1 : 4);
  if (src.GetType() != this->GetType()) TakeForeignProperties(src);
  return true;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::Sweep() {
  if (impl_.deletedBonds == 0) return true;
  auto& bonds = impl_.bonds;
  bonds.erase(std::remove_if(bonds.begin(), bonds.end(), [](const KxBondBase* b) { return !b || b->IsDeleted(); }),
              bonds.end());
  impl_.deletedBonds = 0;
  return true;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::AddBond(KxBondBase* bond) {
  impl_.bonds.push_back(bond);
  return true;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::RemoveBond(KxBondBase*) {
  ++impl_.deletedBonds;
  return true;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::IsDeleted() const {
  return this->template GetData<bool>(KxProperty::Deleted);
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::SetHyb(unsigned int hyb) {
  impl_.hyb = static_cast<uint8_t>(hyb);
  return true;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::SetAtomicNum(unsigned int atomicNum) {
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
  return impl_.implicitHCount + GetExplicitValence();
}

template <class Base, class Impl>
unsigned int KxAtomOps<Base, Impl>::GetDegree() const {
  return GetExplicitDegree() + impl_.implicitHCount;
}

template <class Base, class Impl>
unsigned int KxAtomOps<Base, Impl>::GetExplicitValence() const {
  unsigned int sum = 0;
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
    if (b->GetNbr(this) == nbr) return true;
  }
  return false;
}

template <class Base, class Impl>
bool KxAtomOps<Base, Impl>::OrderBonds(const std::vector<KxBondBase*>& order) {
  auto& bonds = impl_.bonds;
  const size_t n = bonds.size();
  std::vector<char> taken(n, 0);
  std::vector<KxBondBase*> result;
  result.reserve(n);
  for (KxBondBase* want : order) {
    size_t i = 0;
    while (i < n && (taken[i] || bonds[i] != want)) ++i;
    if (i == n) return false;
    taken[i] = 1;
    result.push_back(want);
  }
  for (size_t i = 0; i < n; ++i)
    if (!taken[i]) result.push_back(bonds[i]);
  bonds.swap(result);
  return true;
}

template <class Base, class Impl>
KxIterBase<KxBondBase>* KxAtomOps<Base, Impl>::GetBonds() const {
  if (!HasDeletedBonds()) return new KxVectorPtrIter<KxBondBase>(impl_.bonds);
  return new KxPredVectorPtrIter<NotDeleted<KxBondBase>>(impl_.bonds, NotDeleted<KxBondBase>());
}

template <class Base, class Impl>
KxIterBase<KxBondBase>* KxAtomOps<Base, Impl>::GetBonds(const KxUnaryPredicate<KxBondBase>& pred) const {
  using PredIter = KxPredVectorPtrIter<KxUnaryPredicate<KxBondBase>>;
  if (!HasDeletedBonds()) return new PredIter(impl_.bonds, pred);
  return new PredIter(impl_.bonds, KxAnd<KxBondBase>(NotDeleted<KxBondBase>(), pred));
}

template <class Base, class Impl>
KxIterBase<KxAtomBase>* KxAtomOps<Base, Impl>::GetAtoms() const {
  const KxGetNbrAtom nbrOf(this);
  if (!HasDeletedBonds()) return new KxDerefVectorPtrIter<KxGetNbrAtom>(nbrOf, impl_.bonds);
  return new KxDerefPtrIter<KxGetNbrAtom>(
      nbrOf, new KxPredVectorPtrIter<NotDeleted<KxBondBase>>(impl_.bonds, NotDeleted<KxBondBase>()));
}

template <class Base, class Impl>
KxIterBase<KxAtomBase>* KxAtomOps<Base, Impl>::GetAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const {
  return new KxPredIter<KxUnaryPredicate<KxAtomBase>>(pred, GetAtoms());
}

// ===========================================================================
// Bonds

template <class Base, class Impl>
KxBondOps<Base, Impl>::KxBondOps(KxMolBase* parent, unsigned int idx, KxAtomBase* bgn, KxAtomBase* end) {
  impl_.owner = this;
  impl_.parent = parent;
  impl_.idx = idx;
  impl_.bgn = bgn;
  impl_.end = end;
}

template <class Base, class Impl>
KxBondOps<Base, Impl>::KxBondOps(const KxBondOps& src, int) : impl_(src.impl_) {
  static_cast<KxBase&>(*this) = static_cast<const KxBase&>(src);
  impl_.owner = this;
}

template <class Base, class Impl>
void KxBondOps<Base, Impl>::Clear() {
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
  impl_.intType = src.GetIntType();
  impl_.order = src.GetOrder();
  impl_.aromatic = src.IsAromatic() ? 1 : 0;
  impl_.inRing = src.IsInRing() ? 1 : 0;
  if (src.GetType() != this->GetType()) {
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
  if (!atom || slot) return false;
  if (!impl_.parent || atom->GetParent() != impl_.parent) return false;
  impl_.parent->SetPerceived(KxPerceived::AtomStereo | KxPerceived::BondStereo, false);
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
bool KxBondOps<Base, Impl>::SetOrder(unsigned int order) {
  if (impl_.order != 0 && impl_.parent)
    impl_.parent->SetPerceived(KxPerceived::Aromaticity | KxPerceived::BondStereo, false);
  impl_.order = order;
  return true;
}

template <class Base, class Impl>
bool KxBondOps<Base, Impl>::SetIntType(unsigned int type) {
  impl_.intType = type;
  return true;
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
  std::swap(impl_.bgn, impl_.end);
  return true;
}

template class KxAtomOps<KxAtomBase, KxAtomBaseImpl>;
template class KxAtomOps<KxQAtomBase, KxAtomBaseImpl>;
template class KxBondOps<KxBondBase, KxBondBaseImpl>;
template class KxBondOps<KxQBondBase, KxBondBaseImpl>;

}  // namespace KxChem
