#pragma once
// Atom-bond sets: a small ordered collection of atoms and bonds of one
// molecule, with a role set. Groups keep their members in one; stereo
// perception, the line notations and the screen counters gather atoms and
// bonds with them.
//
//   KxAtomBondSet set;
//   set.AddAtom(a);            // true
//   set.AddAtom(a);            // false: already a member
//   set.AddAtom(otherMolAtom); // false: the set belongs to a's molecule
//
// The set never owns its atoms and bonds. The adding operations keep out
// null and deleted entries, duplicates and entries of another molecule than
// the set's; copies and assignments take member lists as they are. A member
// deleted later stays (and counts) until `Sweep` or a removal. The set's
// molecule is recomputed on every call from its first live member, so it
// follows deletions in the molecule. Membership tests are linear scans.
// A set is used by one thread at a time.
#include <cstdint>
#include <set>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxSystem {

// An optional ordered set of 32-bit role values; the base of atom-bond sets
// and of substructure matches. Null (no tree) means no roles; the tree is
// owned and freed with the set.
class KxRoleSet {
 public:
  KxRoleSet() = default;
  // A deep copy of other's roles, or no tree when it has none.
  KxRoleSet(const KxRoleSet& other);
  // Self-assignment does nothing. From a set without a tree, this tree is
  // freed; otherwise this set ends with a copy of other's values.
  KxRoleSet& operator=(const KxRoleSet& other);
  virtual ~KxRoleSet();

  // Empties the tree when there is one; the empty tree stays allocated.
  void Clear();
  // The roles, or null when no tree was ever made.
  const std::set<uint32_t>* GetRoles() const { return roles_; }

 protected:
  // The tree, made when missing; for derived classes that record roles.
  std::set<uint32_t>& RoleTree();

 private:
  std::set<uint32_t>* roles_ = nullptr;
};

}  // namespace KxSystem

namespace KxChem {

class KxAtomBondSet : public KxSystem::KxRoleSet {
 public:
  KxAtomBondSet() = default;
  // Copies roles. A null map copies that list unchanged; with a map, each
  // source member's image (the entry at the member's GetIdx) is added by the
  // AddAtom/AddBond rules, so null, deleted, foreign and repeated images are
  // skipped. The maps need an entry for every member's index; nothing checks
  // their length.
  KxAtomBondSet(const KxAtomBondSet& other, KxAtomBase* const* atomMap = nullptr,
                KxBondBase* const* bondMap = nullptr);
  // Takes both iterators (either may be null): rewinds and walks the atoms by
  // the AddAtom rules, then the bonds by the AddBond rules, then deletes
  // them. No roles.
  explicit KxAtomBondSet(KxIterBase<KxAtomBase>* atoms, KxIterBase<KxBondBase>* bonds);
  // Self-assignment does nothing; otherwise roles and both lists are copied.
  KxAtomBondSet& operator=(const KxAtomBondSet& other);
  ~KxAtomBondSet() override;

  // A new heap copy (roles and both lists); the caller deletes it.
  virtual KxAtomBondSet* CreateCopy() const;
  // Roles too, then ClearAtomsAndBonds.
  virtual void Clear();
  virtual void ClearAtomsAndBonds();
  virtual void ClearAtoms();
  virtual void ClearBonds();

  // False for null, deleted, already present, or of another molecule than
  // the set's; otherwise appended.
  bool AddAtom(KxAtomBase* atom);
  bool AddBond(KxBondBase* bond);
  // AddAtom (AddBond) on each entry in order; true when one was appended.
  bool AddAtoms(const std::vector<KxAtomBase*>& atoms);
  bool AddBonds(const std::vector<KxBondBase*>& bonds);

  // False for null, an empty list, another molecule than the set's, or a
  // non-member; otherwise erased, the rest keeping their order.
  bool RemoveAtom(KxAtomBase* atom);
  bool RemoveBond(KxBondBase* bond);
  // Erases the members of `other`. When the sets belong to different
  // molecules, warns "KxAtomBondSet::Remove() KxAtomBondSet collection
  // objects are not from the same molecules!" and returns false, changing
  // nothing. True when something was removed.
  bool Remove(const KxAtomBondSet& other);
  // Drops null and deleted members, keeping the order of the rest; true.
  bool Sweep();

  // Membership by pointer; deleted members count.
  bool HasAtom(const KxAtomBase* atom) const;
  bool HasBond(const KxBondBase* bond) const;
  bool IsEmpty() const { return atoms_.empty() && bonds_.empty(); }
  // List lengths, deleted members included.
  uint32_t NumAtoms() const { return static_cast<uint32_t>(atoms_.size()); }
  uint32_t NumBonds() const { return static_cast<uint32_t>(bonds_.size()); }
  // Members accepted by `pred`, walked as GetAtoms(pred) walks them (a null
  // entry ends the walk).
  uint32_t CountAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const;
  uint32_t CountBonds(const KxUnaryPredicate<KxBondBase>& pred) const;
  // The parent of the first live atom; with no atoms, of the first live
  // bond; null when there is none.
  KxMolBase* GetParent() const;
  // True when this set has no molecule or both sets have the same one;
  // otherwise warns "%s KxAtomBondSet collection objects are not from the
  // same molecules!" with `operation` for %s, and returns false. An empty
  // `other` has no molecule.
  bool CheckSameMolecule(const KxAtomBondSet& other, const char* operation) const;

  // New iterators over the set's own lists (the caller deletes them; they
  // must not outlive the set and see its changes): an empty iterator for an
  // empty list. The predicate forms own a copy of `pred`.
  KxIterBase<KxAtomBase>* GetAtoms() const;
  KxIterBase<KxBondBase>* GetBonds() const;
  KxIterBase<KxAtomBase>* GetAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const;
  KxIterBase<KxBondBase>* GetBonds(const KxUnaryPredicate<KxBondBase>& pred) const;

  // The member lists in order.
  const std::vector<KxAtomBase*>& Atoms() const { return atoms_; }
  const std::vector<KxBondBase*>& Bonds() const { return bonds_; }

 private:
  std::vector<KxAtomBase*> atoms_;
  std::vector<KxBondBase*> bonds_;
};

}  // namespace KxChem
