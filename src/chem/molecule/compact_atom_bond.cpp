/*
 * Implements the compact atom and bond. Common properties live in packed bytes and bits, and rarer
 * ones go to generic data through SetData and GetData under KxProperty ids. An atom's bonds form a
 * list threaded through each bond's begin and end links. Attach, LinkBgn and LinkEnd push bonds
 * onto the head of that list, and AnyBondOf and KxMiniAtomBondIter walk it through the owning
 * molecule's bond store. Setters that change chemistry clear the matching perceived flags on the
 * owner. Atomic numbers, charges and indices out of range are refused through the compact_internal
 * warnings before any field changes.
 */
#include "chem/molecule/compact_atom_bond.h"

#include <string>
#include <utility>

#include "chem/molecule/compact_mol.h"
#include "system/error_handler.h"
#include "system/iterator_kinds.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace compact_internal {

// Each helper only formats one warning; callers pass the refusing operation's name as the prefix
// and then return false themselves.
void WarnAtomLimit(const char* op) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "%s a compact molecule holds at most 65536 atoms", op);
}

void WarnBondLimit(const char* op) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "%s a compact molecule holds at most 65535 bonds", op);
}

void WarnDegreeLimit(const char* op) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "%s a compact atom holds at most 255 bonds", op);
}

void WarnAtomicNum(const char* op, unsigned int atomicNum) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "%s atomic number %u does not fit a compact atom (at most 255)", op,
                          atomicNum);
}

void WarnCharge(const char* op, int charge) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "%s formal charge %d does not fit a compact atom (-31 to 31)", op,
                          charge);
}

void WarnIndex(const char* op, unsigned int idx) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "%s index %u does not fit a compact molecule", op, idx);
}

// Uses Error rather than Warning; AddBond and RemoveBond still return true after calling it.
void ReportNotImplemented(const char* op) {
  KxErrorHandler::Error(KxGlobalErrorHandler, "%s method is not implemented yet!", op);
}

}  // namespace compact_internal

namespace {

using namespace compact_internal;

// Six bits of two's complement hold -32..31, but the checks keep the symmetric range -31..31.
constexpr int kMaxCharge = 31;

// Walks `atom`'s list through the owner's store, calling fn(bond) until it
// returns true; returns whether it did. The walk is bounded by the store
// size, so a damaged list cannot loop forever.
template <class Fn>
bool AnyBondOf(const KxMiniAtom& atom, Fn&& fn) {
  const KxMiniMol* mol = atom.GetOwner();
  // Without an owner there is no store to resolve indices in, and degree 0 means the head is
  // kMiniListEnd anyway.
  if (!mol || atom.DegreeByte() == 0) return false;
  const std::size_t limit = mol->GetMaxBondIdx();
  uint16_t b = atom.GetFirstBond();
  // Stops at the list end, at an index outside the store, or after as many steps as the store has
  // bonds, whichever comes first.
  for (std::size_t steps = 0; b != kMiniListEnd && b < limit && steps < limit; ++steps) {
    const KxMiniBond* bond = mol->BondAt(b);
    if (fn(*bond)) return true;
    // NextOn picks the begin or end link depending on which end of this bond the atom is on.
    b = bond->NextOn(&atom);
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// KxMiniAtom

KxMiniAtom::KxMiniAtom(const KxMiniAtom& other)
    : KxAtomBase(other),
      owner_(other.owner_),
      idx_(other.idx_),
      firstBond_(kMiniListEnd),
      atomicNum_(other.atomicNum_),
      implicitH_(other.implicitH_),
      degree_(other.degree_),
      flags_(other.flags_) {}

KxMiniAtom::~KxMiniAtom() = default;

void KxMiniAtom::Clear() {
  // The owner and idx_ are kept, so bonds that still point at this atom are not updated.
  KxBase::Clear();
  firstBond_ = kMiniListEnd;
  atomicNum_ = implicitH_ = degree_ = flags_ = 0;
}

// Matches its own hash or anything the base type accepts.
bool KxMiniAtom::IsType(uint64_t hash) const { return hash == KxMolTypeHashes::MiniAtom || KxAtomBase::IsType(hash); }

KxMiniAtom* KxMiniAtom::CreateCopy() const { return new KxMiniAtom(*this); }

bool KxMiniAtom::Copy(const KxAtomBase& atom) {
  // Checked before anything changes: a value that does not fit would
  // otherwise be cut silently.
  const unsigned int atomicNum = atom.GetAtomicNum();
  const int charge = atom.GetFormalCharge();
  if (atomicNum > 255) {
    WarnAtomicNum("KxMiniAtom::Copy()", atomicNum);
    return false;
  }
  if (charge < -kMaxCharge || charge > kMaxCharge) {
    WarnCharge("KxMiniAtom::Copy()", charge);
    return false;
  }
  // Copies the generic data first, so for another compact atom the properties stored there come
  // across with it.
  KxBase::operator=(atom);
  atomicNum_ = static_cast<uint8_t>(atomicNum);
  // The implicit hydrogen count is cast to a byte without a range check.
  implicitH_ = static_cast<uint8_t>(atom.GetImplicitHCount());
  SetFormalCharge(charge);
  SetAromatic(atom.IsAromatic());
  SetInRing(atom.IsInRing());
  // When the source is also a compact atom, its generic data already carried map index, isotope,
  // names and the rest.
  if (atom.GetType() == GetType()) return true;  // the rest came with the generic data

  // Each property is copied only when set to a nonzero or nonempty value, so unset fields create
  // no generic data entries.
  if (const unsigned int v = atom.GetMapIdx()) SetMapIdx(v);
  if (const unsigned int v = atom.GetSymmetryClass()) SetSymmetryClass(v);
  if (const unsigned int v = atom.GetHyb()) SetHyb(v);
  if (const unsigned int v = atom.GetIsotope()) SetIsotope(v);
  // Tests both sides instead of comparing with zero; a NaN fails both tests and is not stored.
  if (const double q = atom.GetPartialCharge(); q < 0.0 || q > 0.0) SetPartialCharge(q);
  if (const unsigned int v = atom.GetIntType()) SetIntType(v);
  if (const char* t = atom.GetStringType(); t && *t) SetStringType(t);
  if (const char* n = atom.GetName(); n && *n) SetName(n);
  if (atom.IsChiral()) SetChiral(true);
  return true;
}

bool KxMiniAtom::AddBond(KxBondBase* /*bond*/) {
  ReportNotImplemented("KxMiniAtom::AddBond");
  return true;
}

bool KxMiniAtom::RemoveBond(KxBondBase* /*bond*/) {
  ReportNotImplemented("KxMiniAtom::RemoveBond");
  return true;
}

void KxMiniAtom::ClearOwnerPerceived(unsigned int mask) const {
  if (owner_) owner_->SetPerceived(mask, false);
}

bool KxMiniAtom::SetHyb(unsigned int hyb) { return SetData<unsigned int>(KxProperty::Hybridization, hyb); }

bool KxMiniAtom::SetAtomicNum(unsigned int atomicNum) {
  if (atomicNum > 255) {
    WarnAtomicNum("KxMiniAtom::SetAtomicNum()", atomicNum);
    return false;
  }
  // A first assignment on a fresh atom (old value 0) leaves the owner's perceived state alone;
  // later changes invalidate aromaticity and stereo perception.
  if (atomicNum_ != 0)
    ClearOwnerPerceived(KxPerceived::Aromaticity | KxPerceived::Chirality | KxPerceived::AtomStereo);
  atomicNum_ = static_cast<uint8_t>(atomicNum);
  return true;
}

bool KxMiniAtom::SetIsotope(unsigned int isotope) { return SetData<unsigned int>(KxProperty::Isotope, isotope); }

bool KxMiniAtom::SetFormalCharge(int charge) {
  if (charge < -kMaxCharge || charge > kMaxCharge) {
    WarnCharge("KxMiniAtom::SetFormalCharge()", charge);
    return false;
  }
  // Bits 2-7 hold the charge as a 6-bit two's-complement number.
  flags_ = static_cast<uint8_t>((flags_ & 3u) | (static_cast<unsigned int>(charge) << 2));
  ClearOwnerPerceived(KxPerceived::Aromaticity);
  return true;
}

// Stored as float, so GetPartialCharge returns the float value widened and precision beyond float
// is lost.
bool KxMiniAtom::SetPartialCharge(double charge) { return SetPartialCharge(static_cast<float>(charge)); }

bool KxMiniAtom::SetPartialCharge(float charge) { return SetData<float>(KxProperty::PartialCharge, charge); }

bool KxMiniAtom::SetIntType(unsigned int type) { return SetData<unsigned int>(KxProperty::AtomIntType, type); }

// A null pointer becomes an empty string; Copy never stores empty strings, but this setter does.
bool KxMiniAtom::SetStringType(const char* type) { return SetStringType(std::string(type ? type : "")); }

bool KxMiniAtom::SetStringType(const std::string& type) {
  return SetData<std::string>(KxProperty::AtomStringType, type);
}

bool KxMiniAtom::SetName(const char* name) { return SetName(std::string(name ? name : "")); }

bool KxMiniAtom::SetName(const std::string& name) { return SetData<std::string>(KxProperty::AtomName, name); }

bool KxMiniAtom::SetImplicitHCount(unsigned int count) {
  ClearOwnerPerceived(KxPerceived::Aromaticity);
  // Values above 255 wrap to their low byte.
  implicitH_ = static_cast<uint8_t>(count);
  return true;
}

bool KxMiniAtom::SetIdx(unsigned int idx) {
  // 65535 is accepted for atoms (up to 65536 atoms), unlike bond indices, where 65535 is the list
  // end.
  if (idx > 65535) {
    WarnIndex("KxMiniAtom::SetIdx()", idx);
    return false;
  }
  idx_ = static_cast<uint16_t>(idx);
  return true;
}

bool KxMiniAtom::SetMapIdx(unsigned int idx) { return SetData<unsigned int>(KxProperty::MapIdx, idx); }

bool KxMiniAtom::SetSymmetryClass(unsigned int cls) { return SetData<unsigned int>(KxProperty::SymmetryClass, cls); }

bool KxMiniAtom::SetAromatic(bool aromatic) {
  // Bit 0 only; bits 1-7 (ring flag and charge) are left as they are.
  flags_ = static_cast<uint8_t>(aromatic ? flags_ | 1u : flags_ & ~1u);
  return true;
}

bool KxMiniAtom::SetInRing(bool inRing) {
  flags_ = static_cast<uint8_t>(inRing ? flags_ | 2u : flags_ & ~2u);
  return true;
}

double KxMiniAtom::GetPartialCharge() const { return GetData<float>(KxProperty::PartialCharge); }

unsigned int KxMiniAtom::GetMapIdx() const { return GetData<unsigned int>(KxProperty::MapIdx); }

unsigned int KxMiniAtom::GetIsotope() const { return GetData<unsigned int>(KxProperty::Isotope); }

unsigned int KxMiniAtom::GetHyb() const { return GetData<unsigned int>(KxProperty::Hybridization); }

unsigned int KxMiniAtom::GetSymmetryClass() const { return GetData<unsigned int>(KxProperty::SymmetryClass); }

unsigned int KxMiniAtom::GetIntType() const { return GetData<unsigned int>(KxProperty::AtomIntType); }

const char* KxMiniAtom::GetStringType() const { return GetData<std::string>(KxProperty::AtomStringType).c_str(); }

KxMolBase* KxMiniAtom::GetParent() const { return owner_; }

const char* KxMiniAtom::GetName() const { return GetData<std::string>(KxProperty::AtomName).c_str(); }

unsigned int KxMiniAtom::GetExplicitValence() const {
  unsigned int sum = 0;
  // The lambda returns false so the walk visits every bond on the list and adds each order.
  AnyBondOf(*this, [&](const KxMiniBond& b) {
    sum += b.GetOrder();
    return false;
  });
  return sum;
}

bool KxMiniAtom::IsConnected(const KxAtomBase* nbr) const {
  if (!nbr) return false;
  // A bond joins the two atoms when its neighbour seen from nbr is this atom.
  return AnyBondOf(*this, [&](const KxMiniBond& b) { return b.GetNbr(nbr) == this; });
}

bool KxMiniAtom::OrderBonds(const std::vector<KxBondBase*>& /*bonds*/) { return false; }

KxIterBase<KxAtomBase>* KxMiniAtom::GetAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const {
  return new KxSystem::KxPredIter<KxUnaryPredicate<KxAtomBase>>(pred, GetAtoms());
}

KxIterBase<KxAtomBase>* KxMiniAtom::GetAtoms() const {
  // Maps each bond from GetBonds to its other end, so neighbours come out in bond-list order,
  // newest first.
  return new KxSystem::KxDerefPtrIter<GetMiniAtomNbr>(GetMiniAtomNbr(this), GetBonds());
}

KxIterBase<KxBondBase>* KxMiniAtom::GetBonds(const KxUnaryPredicate<KxBondBase>& pred) const {
  return new KxSystem::KxPredIter<KxUnaryPredicate<KxBondBase>>(pred, GetBonds());
}

KxIterBase<KxBondBase>* KxMiniAtom::GetBonds() const {
  if (degree_ == 0 || !owner_) return new KxSystem::KxEmptyIter<KxBondBase>();
  // The store type depends on the owner's mode: bond elements in compressed mode, pointers
  // otherwise; each gets its own iterator instantiation.
  if (owner_->IsCompressed()) {
    if (std::vector<KxMiniBond>* store = owner_->BondElems())
      return new KxMiniAtomBondIter<std::vector<KxMiniBond>>(this, store, firstBond_);
  } else if (std::vector<KxMiniBond*>* store = owner_->BondPtrs()) {
    return new KxMiniAtomBondIter<std::vector<KxMiniBond*>>(this, store, firstBond_);
  }
  // Reached when the owner has no store for its current mode.
  return new KxSystem::KxEmptyIter<KxBondBase>();
}

// ---------------------------------------------------------------------------
// KxMiniBond

KxMiniBond::KxMiniBond(const KxMiniBond& other)
    : KxBondBase(other), idx_(other.idx_), type_(other.type_), order_(other.order_) {}

KxMiniBond::~KxMiniBond() = default;

void KxMiniBond::Clear() {
  KxBase::Clear();
  // The links bgnLink_ and endLink_ are not reset here.
  bgn_ = end_ = nullptr;
  idx_ = 0;
  type_ = order_ = 0;
}

bool KxMiniBond::IsType(uint64_t hash) const { return hash == KxMolTypeHashes::MiniBond || KxBondBase::IsType(hash); }

KxMiniBond* KxMiniBond::CreateCopy() const { return new KxMiniBond(*this); }

bool KxMiniBond::Copy(const KxBondBase& bond) {
  KxBase::operator=(bond);
  // Bit 7 of type_ holds aromaticity and bit 7 of order_ the ring flag; a ring double bond gives
  // order_ 0x82.
  type_ = static_cast<uint8_t>((bond.IsAromatic() ? 0x80u : 0u) | (bond.GetIntType() & 0x7fu));
  order_ = static_cast<uint8_t>((bond.IsInRing() ? 0x80u : 0u) | (bond.GetOrder() & 0x7fu));
  // Only a foreign bond type needs these copied explicitly; a compact source brought them with its
  // generic data.
  if (bond.GetType() != GetType()) {
    if (const char* t = bond.GetStringType(); t && *t) SetStringType(t);
    if (bond.IsChiral()) SetChiral(true);
  }
  return true;
}

bool KxMiniBond::SetInRing(bool inRing) {
  order_ = static_cast<uint8_t>(inRing ? order_ | 0x80u : order_ & 0x7fu);
  return true;
}

bool KxMiniBond::SetAromatic(bool aromatic) {
  type_ = static_cast<uint8_t>(aromatic ? type_ | 0x80u : type_ & 0x7fu);
  return true;
}

void KxMiniBond::LinkBgn(KxMiniAtom& atom) {
  bgn_ = &atom;
  // Pushes at the head: with the atom's first bond at 4 and this bond's index 7, bgnLink_ becomes
  // 4 and firstBond_ becomes 7.
  bgnLink_ = atom.firstBond_;
  ++atom.degree_;
  atom.firstBond_ = idx_;
}

void KxMiniBond::LinkEnd(KxMiniAtom& atom) {
  end_ = &atom;
  endLink_ = atom.firstBond_;
  ++atom.degree_;
  atom.firstBond_ = idx_;
}

bool KxMiniBond::Attach(KxAtomBase* atom, bool atBegin) {
  // Silent refusals: null atom, that end already set, or an atom that is not in a molecule.
  if (!atom || (atBegin ? bgn_ : end_) || !atom->GetParent()) return false;
  // Lists are threaded through compact bonds only.
  if (atom->GetType() != KxMolTypeHashes::MiniAtom) return false;
  auto* mini = static_cast<KxMiniAtom*>(atom);
  // A link other than kMiniListEnd means the bond still sits on some list.
  if ((atBegin ? bgnLink_ : endLink_) != kMiniListEnd) {
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            atBegin ? "Bond already has valid begin atom" : "Bond already has valid end atom");
    return false;
  }
  // The degree is a byte; a 256th bond would wrap it to 0.
  if (mini->degree_ == 255) {
    WarnDegreeLimit(atBegin ? "KxMiniBond::SetBgn()" : "KxMiniBond::SetEnd()");
    return false;
  }
  // idx_ must already be valid, since the atom's list head is set to it.
  if (atBegin)
    LinkBgn(*mini);
  else
    LinkEnd(*mini);
  mini->ClearOwnerPerceived(KxPerceived::AtomStereo | KxPerceived::BondStereo);
  return true;
}

bool KxMiniBond::SetBgn(KxAtomBase* atom) { return Attach(atom, true); }

bool KxMiniBond::SetEnd(KxAtomBase* atom) { return Attach(atom, false); }

bool KxMiniBond::SetOrder(unsigned int order) {
  // The check covers the whole byte, ring bit included, so setting the first order of a fresh bond
  // keeps the perceived flags.
  if (order_ != 0) {
    if (KxMolBase* mol = GetParent()) mol->SetPerceived(KxPerceived::Aromaticity | KxPerceived::BondStereo, false);
  }
  // Keeps the ring bit and stores only the low 7 bits of the order.
  order_ = static_cast<uint8_t>((order_ & 0x80u) | (order & 0x7fu));
  return true;
}

bool KxMiniBond::SetIntType(unsigned int type) {
  type_ = static_cast<uint8_t>((type_ & 0x80u) | (type & 0x7fu));
  return true;
}

bool KxMiniBond::SetStringType(const std::string& type) {
  return SetData<std::string>(KxProperty::BondStringType, type);
}

bool KxMiniBond::SetStringType(const char* type) { return SetStringType(std::string(type ? type : "")); }

bool KxMiniBond::SetIdx(unsigned int idx) {
  // 65535 would read as the end of a list, so bond indices stop at 65534.
  if (idx >= kMiniListEnd) {
    WarnIndex("KxMiniBond::SetIdx()", idx);
    return false;
  }
  idx_ = static_cast<uint16_t>(idx);
  return true;
}

const char* KxMiniBond::GetStringType() const { return GetData<std::string>(KxProperty::BondStringType).c_str(); }

KxMolBase* KxMiniBond::GetParent() const {
  // A bond with only an end atom still finds its molecule through that atom.
  if (bgn_) return bgn_->GetParent();
  if (end_) return end_->GetParent();
  return nullptr;
}

KxAtomBase* KxMiniBond::GetNbr(const KxAtomBase* atom) const {
  if (!atom) return nullptr;
  if (atom == bgn_) return end_;
  if (atom == end_) return bgn_;
  // An atom that is neither end gets null rather than either atom.
  return nullptr;
}

bool KxMiniBond::SwapEnds() {
  std::swap(bgn_, end_);
  // Swaps the links together with the atoms, so NextOn still returns each atom's own next bond and
  // neither list breaks.
  std::swap(bgnLink_, endLink_);
  return true;
}

}  // namespace KxChem
