#pragma once
// Groups: typed subsets of a molecule's atoms and bonds with generic data of
// their own. Types 1-3 ("abs", "or", "and") are the MDL stereo-group kinds;
// 4 "comp" and 5 "user" the others.
//
//   KxGroupBase* g = mol.NewGroup(KxGroupType::Abs, atoms);  // owned by mol
//   mol.DeleteGroup(g);   // marked; leaves the list at mol.Sweep()
//
// A molecule keeps its groups in one list: a vector of shared pointers held as
// the item "KxGroup" inside a tag-data holder that is itself the molecule's
// item "KxGroup" (sd_data.h). A plain copy of a molecule's generic data
// therefore shares the group objects, which still name the source as parent;
// the molecule copies replace such a list with `KxCopyGroupsWithMaps` or drop
// it with `KxRemoveGroupList`.
//
// A group counts as deleted when it carries the deleted mark (bool property
// 13) and also as soon as it has no live member. Note that `IsType` of a group
// accepts the KxGroupBase hash but not its own `GetType`.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/atom_bond_set.h"
#include "chem/molecule/mol_base.h"
#include "system/type_hash.h"

namespace KxSystem {

// A shared, reference-counted pointer.
template <class T>
using KxSharedPtr = std::shared_ptr<T>;

}  // namespace KxSystem

namespace KxChem {

using KxSystem::KxSharedPtr;

// The molecule's group list, in creation order.
using KxGroupList = std::vector<KxSharedPtr<KxGroupBase>>;

}  // namespace KxChem

template <>
struct KxSystem::KxTypeHashOf<KxChem::KxGroupList> : KxSystem::KxTypeHashIs<KxSystem::KxTypeHashes::GroupPtrVector> {};

namespace KxChem {

namespace KxGroupType {
inline constexpr uint32_t None = 0;
inline constexpr uint32_t Abs = 1;
inline constexpr uint32_t Or = 2;
inline constexpr uint32_t And = 3;
inline constexpr uint32_t Comp = 4;
inline constexpr uint32_t User = 5;
}  // namespace KxGroupType

// "abs", "or", "and", "comp", "user" for 1-5; "" for 0 and anything above 5.
const char* KxGroupTypeName(uint32_t type);
// The code of a name of that table (exact, case-sensitive); 0 otherwise.
uint32_t KxGroupTypeFromName(const std::string& name);

// "KxGroup" (the generic-data tag and binary record tag of groups) and
// "KxGroupPOD" (the record tag of their plain-data form).
const char* KxGroupTag();
const char* KxGroupPODTag();
// Tag id of "KxGroup", registered on the first call.
uint32_t KxGroupTagId();

// The only group implementation. Members are kept in an atom-bond set (raw
// pointers, not owned); the parent is not owned either.
class KxGroupImpl : public KxGroupBase {
 public:
  // The atoms, then the bonds, are added by the atom-bond set rules: null,
  // deleted, repeated and foreign entries are skipped. Nothing checks that
  // the members belong to `parent`.
  KxGroupImpl(KxMolBase* parent, uint32_t type, const std::vector<KxAtomBase*>& atoms);
  KxGroupImpl(KxMolBase* parent, uint32_t type, const std::vector<KxAtomBase*>& atoms,
              const std::vector<KxBondBase*>& bonds);
  KxGroupImpl(KxMolBase* parent, uint32_t type, const std::vector<KxBondBase*>& bonds);
  KxGroupImpl(const KxGroupImpl&) = default;
  KxGroupImpl& operator=(const KxGroupImpl&) = default;
  ~KxGroupImpl() override;

  // Type 0 and no members; the generic data (a deleted mark too) stays.
  void Clear() override;
  uint64_t GetType() const override;
  // True for the KxGroupBase and KxBase hashes only.
  bool IsType(uint64_t hash) const override;
  // Same parent, type and member pointers, and a deep copy of the generic
  // data; the caller owns it.
  KxGroupImpl* CreateCopy() const override;
  void SetGroupType(uint32_t type) override { type_ = type; }
  uint32_t GetGroupType() const override { return type_; }
  KxMolBase* GetParent() const override { return parent_; }
  uint32_t NumAtoms() const override;
  uint32_t NumBonds() const override;
  bool IsEmpty() const override;
  bool HasAtom(const KxAtomBase* atom) const override { return members_.HasAtom(atom); }
  bool HasBond(const KxBondBase* bond) const override { return members_.HasBond(bond); }
  bool AddAtom(KxAtomBase* atom) override { return members_.AddAtom(atom); }
  bool AddBond(KxBondBase* bond) override { return members_.AddBond(bond); }
  bool RemoveAtom(KxAtomBase* atom) override { return members_.RemoveAtom(atom); }
  bool RemoveBond(KxBondBase* bond) override { return members_.RemoveBond(bond); }
  // Live members in member order; the predicate forms ask `pred` about live
  // members only.
  KxIterBase<KxAtomBase>* GetAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const override;
  KxIterBase<KxAtomBase>* GetAtoms() const override;
  KxIterBase<KxBondBase>* GetBonds(const KxUnaryPredicate<KxBondBase>& pred) const override;
  KxIterBase<KxBondBase>* GetBonds() const override;
  // Clears `members`; false when the group is empty, otherwise the whole
  // member set as stored (deleted members included) and true.
  bool GetMembers(KxAtomBondSet& members) const override;
  // Drops null and deleted members.
  bool Sweep() override { return members_.Sweep(); }
  // The deleted mark, or no live member.
  bool IsDeleted() const override;

 private:
  KxMolBase* parent_;
  uint32_t type_;
  KxAtomBondSet members_;
};

// ---------------------------------------------------------------------------
// Support for the molecule copies, appends and sweeps. The maps are indexed
// by the source's atom and bond indices and hold the destination's atoms and
// bonds (null where there is none); a null map has no entries.

// Appends `group` to the list, creating the list and its holder when absent.
// False (after the type mismatch warning) when an item of another type sits
// where the list belongs.
bool KxAddGroupToMol(KxBase& mol, KxSharedPtr<KxGroupBase> group);
// Deletes every "KxGroup" holder; true when there was one.
bool KxClearGroups(KxBase& mol);
// Deletes the list from every holder (holders stay, several are merged);
// true when there was one.
bool KxRemoveGroupList(KxBase& mol);
// Drops deleted and empty groups and sweeps the members of the others.
// Members are asked whether they are deleted, so this runs before the
// molecule frees its deleted atoms and bonds. True.
bool KxSweepGroups(KxBase& mol);
// Replaces the destination's list by new groups built from the source's live
// groups through the maps (a bond only when both its end atoms are mapped),
// with copies of their generic data; groups left without members are not
// copied. No group object of the source is shared afterwards. The list goes
// where the destination's group operations read it: on its active conformer
// for a multi-conformer molecule (a list on the molecule's own data is then
// dropped). True.
bool KxCopyGroupsWithMaps(KxMolBase& destination, const KxMolBase& source, KxAtomBase* const* atomMap,
                          KxBondBase* const* bondMap);
// Creates the source's live groups on the destination through the maps with
// `NewGroup` (its checks and warnings apply), with copies of their generic
// data. True.
bool KxAppendGroupsWithMaps(KxMolBase& destination, const KxMolBase& source, KxAtomBase* const* atomMap,
                            KxBondBase* const* bondMap);

}  // namespace KxChem
