/*
 * Implements the role set and the atom-bond set declared in the header. KxRoleSet keeps its roles
 * in a heap tree that is made only on demand, so its copy, assignment and destructor each handle a
 * null tree separately. KxAtomBondSet holds two plain pointer vectors. Every add goes through
 * AddAtom or AddBond, which ask GetParent for the set's molecule on each call, so the first
 * accepted live member fixes the molecule that later adds must match. Removal, counting and the
 * iterators read the same vectors in stored order; members deleted after being added stay until
 * Sweep, a removal or a clear.
 */
#include "chem/molecule/atom_bond_set.h"

#include <algorithm>
#include <memory>

#include "system/error_handler.h"
#include "system/iterator_kinds.h"

namespace KxSystem {

// A null source tree leaves the copy without a tree as well, so GetRoles returns null on both
// sets.
KxRoleSet::KxRoleSet(const KxRoleSet& other)
    : roles_(other.roles_ ? new std::set<uint32_t>(*other.roles_) : nullptr) {}

KxRoleSet& KxRoleSet::operator=(const KxRoleSet& other) {
  if (this == &other) return *this;
  // There are three cases: the source has no tree (free ours), this set has none (allocate a
  // copy), or both have one (reuse this set's allocation).
  if (!other.roles_) {
    delete roles_;
    roles_ = nullptr;
  } else if (!roles_) {
    roles_ = new std::set<uint32_t>(*other.roles_);
  } else {
    // The copy is built first and then swapped in, so a copy that throws leaves this set's roles
    // untouched.
    std::set<uint32_t> fresh(*other.roles_);
    roles_->swap(fresh);
  }
  return *this;
}

KxRoleSet::~KxRoleSet() { delete roles_; }

void KxRoleSet::Clear() {
  if (roles_) roles_->clear();
}

std::set<uint32_t>& KxRoleSet::RoleTree() {
  if (!roles_) roles_ = new std::set<uint32_t>;
  return *roles_;
}

}  // namespace KxSystem

namespace KxChem {

namespace {

// Compares pointers by a linear scan. A null `x` matches a null entry, which can be present after
// a copy that took a list unchanged.
template <class T>
bool Contains(const std::vector<T*>& v, const T* x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

// Erases the first occurrence of `x`; the rest keep their order.
template <class T>
bool EraseMember(std::vector<T*>& v, const T* x) {
  auto it = std::find(v.begin(), v.end(), x);
  if (it == v.end()) return false;
  v.erase(it);
  return true;
}

// Skips null and deleted entries. For {deleted a, live b} it returns b's parent; for an empty
// vector, or one whose entries are all null or deleted, it returns null.
template <class T>
KxMolBase* FirstLiveParent(const std::vector<T*>& v) {
  for (const T* x : v)
    if (x && !x->IsDeleted()) return x->GetParent();
  return nullptr;
}

// What KxPredVectorPtrIter yields: accepted entries up to the first null.
template <class T>
uint32_t CountAccepted(const std::vector<T*>& v, const KxUnaryPredicate<T>& pred) {
  uint32_t n = 0;
  for (const T* x : v) {
    // The walk stops at the first null, so later entries are never tested: {a, null, b} with an
    // always-true predicate gives 1.
    if (!x) break;
    if (pred(*x)) ++n;
  }
  return n;
}

template <class T>
void DropDead(std::vector<T*>& v) {
  // std::erase_if compacts the vector in one pass and keeps the survivors in their order.
  std::erase_if(v, [](const T* x) { return !x || x->IsDeleted(); });
}

}  // namespace

// Roles come from the base copy, and both lists start empty. With a map, each add sees the
// molecule fixed by the images accepted so far, so the first accepted image decides which molecule
// the rest must belong to.
KxAtomBondSet::KxAtomBondSet(const KxAtomBondSet& other, KxAtomBase* const* atomMap, KxBondBase* const* bondMap)
    : KxRoleSet(other) {
  if (!atomMap) {
    atoms_ = other.atoms_;
  } else {
    // Null source entries are skipped before GetIdx is read. Deleted source members are still
    // mapped; e.g. a source atom with index 2 takes atomMap[2].
    for (const KxAtomBase* a : other.atoms_)
      if (a) AddAtom(atomMap[a->GetIdx()]);
  }
  if (!bondMap) {
    bonds_ = other.bonds_;
  } else {
    for (const KxBondBase* b : other.bonds_)
      if (b) AddBond(bondMap[b->GetIdx()]);
  }
}

// The unique_ptrs take ownership at once, so both iterators are deleted on every way out of the
// constructor.
KxAtomBondSet::KxAtomBondSet(KxIterBase<KxAtomBase>* atoms, KxIterBase<KxBondBase>* bonds) {
  std::unique_ptr<KxIterBase<KxAtomBase>> atomIter(atoms);
  std::unique_ptr<KxIterBase<KxBondBase>> bondIter(bonds);
  // SeekFirst rewinds an iterator that the caller may already have advanced.
  if (atomIter)
    for (atomIter->SeekFirst(); atomIter->IsValid(); atomIter->Next()) AddAtom(atomIter->CurrentPtr());
  if (bondIter)
    for (bondIter->SeekFirst(); bondIter->IsValid(); bondIter->Next()) AddBond(bondIter->CurrentPtr());
}

KxAtomBondSet& KxAtomBondSet::operator=(const KxAtomBondSet& other) {
  if (this == &other) return *this;
  KxRoleSet::operator=(other);
  atoms_ = other.atoms_;
  bonds_ = other.bonds_;
  return *this;
}

KxAtomBondSet::~KxAtomBondSet() = default;

// Uses the copy constructor with null maps, so both lists are copied entry for entry.
KxAtomBondSet* KxAtomBondSet::CreateCopy() const { return new KxAtomBondSet(*this); }

void KxAtomBondSet::Clear() {
  KxRoleSet::Clear();
  ClearAtomsAndBonds();
}

void KxAtomBondSet::ClearAtomsAndBonds() {
  atoms_.clear();
  bonds_.clear();
}

void KxAtomBondSet::ClearAtoms() { atoms_.clear(); }

void KxAtomBondSet::ClearBonds() { bonds_.clear(); }

bool KxAtomBondSet::AddAtom(KxAtomBase* atom) {
  if (!atom || atom->IsDeleted()) return false;
  const KxMolBase* mol = GetParent();
  // GetParent is recomputed here on each call. While the set has no live member, `mol` is null and
  // an atom of any molecule is accepted.
  if (mol && atom->GetParent() != mol) return false;
  // The duplicate check is a linear scan, so adding n atoms costs O(n²) comparisons.
  if (Contains(atoms_, atom)) return false;
  atoms_.push_back(atom);
  return true;
}

bool KxAtomBondSet::AddBond(KxBondBase* bond) {
  if (!bond || bond->IsDeleted()) return false;
  const KxMolBase* mol = GetParent();
  if (mol && bond->GetParent() != mol) return false;
  if (Contains(bonds_, bond)) return false;
  bonds_.push_back(bond);
  return true;
}

bool KxAtomBondSet::AddAtoms(const std::vector<KxAtomBase*>& atoms) {
  bool any = false;
  // Uses `|=` rather than `||`, so every entry is still tried after one has succeeded.
  for (KxAtomBase* a : atoms) any |= AddAtom(a);
  return any;
}

bool KxAtomBondSet::AddBonds(const std::vector<KxBondBase*>& bonds) {
  bool any = false;
  for (KxBondBase* b : bonds) any |= AddBond(b);
  return any;
}

bool KxAtomBondSet::RemoveAtom(KxAtomBase* atom) {
  // The molecule test compares the atom's parent with the set's current one. A deleted member can
  // still be removed while its parent matches.
  if (!atom || atoms_.empty() || atom->GetParent() != GetParent()) return false;
  return EraseMember(atoms_, atom);
}

bool KxAtomBondSet::RemoveBond(KxBondBase* bond) {
  if (!bond || bonds_.empty() || bond->GetParent() != GetParent()) return false;
  return EraseMember(bonds_, bond);
}

bool KxAtomBondSet::Remove(const KxAtomBondSet& other) {
  // Each member of `other` costs one scan of this set, so the whole call is O(|this|·|other|).
  if (!CheckSameMolecule(other, "KxAtomBondSet::Remove()")) return false;
  bool removed = false;
  // Copies: `other` may be this set.
  const std::vector<KxAtomBase*> atoms = other.atoms_;
  for (KxAtomBase* a : atoms) removed |= RemoveAtom(a);
  const std::vector<KxBondBase*> bonds = other.bonds_;
  for (KxBondBase* b : bonds) removed |= RemoveBond(b);
  return removed;
}

bool KxAtomBondSet::Sweep() {
  DropDead(atoms_);
  DropDead(bonds_);
  return true;
}

bool KxAtomBondSet::HasAtom(const KxAtomBase* atom) const { return Contains(atoms_, atom); }

bool KxAtomBondSet::HasBond(const KxBondBase* bond) const { return Contains(bonds_, bond); }

uint32_t KxAtomBondSet::CountAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const {
  return CountAccepted(atoms_, pred);
}

uint32_t KxAtomBondSet::CountBonds(const KxUnaryPredicate<KxBondBase>& pred) const {
  return CountAccepted(bonds_, pred);
}

KxMolBase* KxAtomBondSet::GetParent() const {
  // The atoms decide whenever the atom list is non-empty. If all atoms are deleted, the result is
  // null even when a live bond is present, because bonds are consulted only with no atoms at all.
  return atoms_.empty() ? FirstLiveParent(bonds_) : FirstLiveParent(atoms_);
}

bool KxAtomBondSet::CheckSameMolecule(const KxAtomBondSet& other, const char* operation) const {
  const KxMolBase* mol = GetParent();
  // Only this set needs a molecule. An `other` whose members are all deleted also has a null
  // parent, so it fails against a set that has one.
  if (!mol || other.GetParent() == mol) return true;
  KxSystem::KxErrorHandler::Warning(KxSystem::KxGlobalErrorHandler,
                                    "%s KxAtomBondSet collection objects are not from the same molecules!",
                                    operation ? operation : "");
  return false;
}

KxIterBase<KxAtomBase>* KxAtomBondSet::GetAtoms() const {
  if (atoms_.empty()) return new KxSystem::KxEmptyIter<KxAtomBase>();
  return new KxSystem::KxVectorPtrIter<KxAtomBase>(atoms_);
}

KxIterBase<KxBondBase>* KxAtomBondSet::GetBonds() const {
  if (bonds_.empty()) return new KxSystem::KxEmptyIter<KxBondBase>();
  return new KxSystem::KxVectorPtrIter<KxBondBase>(bonds_);
}

// Yields the same members that CountAtoms(pred) counts.
KxIterBase<KxAtomBase>* KxAtomBondSet::GetAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const {
  if (atoms_.empty()) return new KxSystem::KxEmptyIter<KxAtomBase>();
  return new KxSystem::KxPredVectorPtrIter<KxUnaryPredicate<KxAtomBase>>(atoms_, pred);
}

KxIterBase<KxBondBase>* KxAtomBondSet::GetBonds(const KxUnaryPredicate<KxBondBase>& pred) const {
  if (bonds_.empty()) return new KxSystem::KxEmptyIter<KxBondBase>();
  return new KxSystem::KxPredVectorPtrIter<KxUnaryPredicate<KxBondBase>>(bonds_, pred);
}

}  // namespace KxChem
