/*
 * Implements the group type names, the one group class, and the molecule's group operations:
 * counting, creating, deleting, finding, iterating, sweeping, and copying or appending groups
 * between molecules through index maps. Every read goes through FindGroupList and skips null and
 * deleted groups, where "deleted" also covers groups with no live member. Each NewGroup overload
 * checks its input and finds the parent through the first live atom, then AdoptNewGroup checks the
 * group for live members and hands it to KxAddGroupToMol, which stores it in the tag-data list.
 * DeleteGroup only sets a mark, and KxSweepGroups later rebuilds the list without marked or empty
 * groups.
 */
#include "chem/molecule/group.h"

#include <memory>

#include "chem/molecule/sd_data.h"
#include "system/error_handler.h"
#include "system/iterator_kinds.h"
#include "system/tag_registry.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// Indexed by group type code, so entry 0 is the name for None; callers keep the index at 5 or
// below.
constexpr const char* kGroupTypeNames[] = {"", "abs", "or", "and", "comp", "user"};
constexpr const char* kNewGroup = "KxMolBase::NewGroup()";

// Warns in the name of NewGroup and returns null, so a NewGroup overload can return its result
// directly.
[[gnu::cold]] KxGroupBase* FailEmptyGroup() {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "%s not allowed to create an empty group!", kNewGroup);
  return nullptr;
}

[[gnu::cold]] KxGroupBase* FailEmptyMolecule() {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "%s not allowed to create an group for an empty molecule!",
                          kNewGroup);
  return nullptr;
}

// The group list: the first "KxGroup" item of the first holder that has one,
// when it is a list.
KxGroupList* FindGroupList(const KxBase& mol) {
  const uint32_t tag = KxGroupTagId();
  KxGroupList* list = nullptr;
  sd_data_internal::ForEachHolder(mol, tag, [&](KxTagData& h) {
    KxBaseData* item = h.GetImpl() ? h.GetImpl()->FindData(tag) : nullptr;
    // A holder without the item lets the walk go on to the next holder.
    if (!item) return true;
    if (item->GetType() == KxSystem::KxTypeHashes::GroupPtrVector)
      list = &static_cast<KxSystem::KxBaseDataT<KxGroupList>*>(item)->GetValue();
    // Stops at the first holder that has the item even when it is not a list; the result then
    // stays null.
    return false;
  });
  return list;
}

// The parent of the molecule's first live atom: the molecule that groups of
// this object belong to (a conformer's atoms name the multi-conformer
// molecule). Null when there is no live atom.
KxMolBase* FirstAtomParent(const KxMolBase& mol) {
  const KxAtomBase* atom = mol.GetAtom(KxSystem::KxIsTrue<KxAtomBase>());
  return atom ? atom->GetParent() : nullptr;
}

// Live groups the predicate accepts (pred null: all), in list order.
std::vector<KxGroupBase*> LiveGroups(const KxGroupList& list, const KxUnaryPredicate<KxGroupBase>* pred) {
  std::vector<KxGroupBase*> out;
  // Null entries are skipped as well as deleted ones.
  for (const KxSharedPtr<KxGroupBase>& g : list)
    if (g && !g->IsDeleted() && (!pred || (*pred)(*g))) out.push_back(g.get());
  return out;
}

// Appends a group built by a NewGroup overload, or refuses it when it has no
// live member of the kinds asked for.
KxGroupBase* AdoptNewGroup(KxMolBase& mol, std::shared_ptr<KxGroupImpl> group, bool atoms, bool bonds) {
  // Only the kinds asked for count, and only live members count. For example, an atom list holding
  // one deleted atom is non-empty at the caller, but the set skips that atom, NumAtoms gives 0,
  // and the group is refused.
  const bool live = (atoms && group->NumAtoms() != 0) || (bonds && group->NumBonds() != 0);
  if (!live) return FailEmptyGroup();
  // The pointer is taken before the move, because afterwards `group` is empty and the list owns
  // the object.
  KxGroupBase* raw = group.get();
  // When the list cannot take the group, the group is destroyed with `group` here and null is
  // returned.
  if (!KxAddGroupToMol(mol, std::move(group))) return nullptr;
  return raw;
}

template <class T>
T* MapEntry(T* const* map, uint32_t idx) {
  // Does no bounds check; `idx` must fall within the map.
  return map ? map[idx] : nullptr;
}

// New groups built from the source's live groups through the maps (a bond
// only when both its end atoms are mapped); those left empty are skipped.
KxGroupList GroupCopiesThroughMaps(const KxMolBase& source, KxAtomBase* const* atomMap, KxBondBase* const* bondMap) {
  KxGroupList copies;
  if (source.NumGroups() == 0) return copies;
  std::vector<KxAtomBase*> atoms;
  std::vector<KxBondBase*> bonds;
  std::unique_ptr<KxIterBase<KxGroupBase>> groups(source.GetGroups());
  for (; groups->IsValid(); groups->Next()) {
    const KxGroupBase& g = groups->Current();
    atoms.clear();
    bonds.clear();
    // Without an atom map nothing is collected, bonds included, so every group is skipped and the
    // result is empty.
    if (atomMap) {
      std::unique_ptr<KxIterBase<KxAtomBase>> it(g.GetAtoms());
      for (; it->IsValid(); it->Next())
        if (KxAtomBase* image = atomMap[it->Current().GetIdx()]) atoms.push_back(image);
      std::unique_ptr<KxIterBase<KxBondBase>> bt(g.GetBonds());
      for (; bondMap && bt->IsValid(); bt->Next()) {
        const KxBondBase& b = bt->Current();
        KxBondBase* image = bondMap[b.GetIdx()];
        // An end not yet set reads as index 0xFFFFFFFF: not mapped.
        const unsigned int bgn = b.GetBgnIdx();
        const unsigned int end = b.GetEndIdx();
        // Example: if bond 3 joins atoms 1 and 4 and atomMap[4] is null, the bond is dropped even
        // though bondMap[3] is set.
        if (image && bgn != 0xFFFFFFFFu && end != 0xFFFFFFFFu && atomMap[bgn] && atomMap[end])
          bonds.push_back(image);
      }
    }
    if (atoms.empty() && bonds.empty()) continue;
    // The parent is taken from a mapped member, so the copy names the destination-side molecule
    // rather than the source.
    KxMolBase* parent = !atoms.empty() ? atoms.front()->GetParent() : bonds.front()->GetParent();
    auto copy = std::make_shared<KxGroupImpl>(parent, g.GetGroupType(), atoms, bonds);
    copy->UpdateData(g);
    copies.push_back(std::move(copy));
  }
  return copies;
}

// Where the molecule's group operations find the list: a multi-conformer
// molecule keeps it on its active conformer.
KxBase& GroupHome(KxMolBase& mol) {
  // Falls back to the molecule itself when it has no active conformer.
  if (mol.IsType(KxMolTypeHashes::MCMolBase))
    if (KxConfBase* active = static_cast<KxMCMolBase&>(mol).GetActive()) return *active;
  return mol;
}

}  // namespace

const char* KxGroupTypeName(uint32_t type) { return type <= 5 ? kGroupTypeNames[type] : ""; }

uint32_t KxGroupTypeFromName(const std::string& name) {
  // Starts at 1, so an empty name is never matched to code 0; it reaches 0 by falling through.
  for (uint32_t code = 1; code <= 5; ++code)
    if (name == kGroupTypeNames[code]) return code;
  return 0;
}

const char* KxGroupTag() { return "KxGroup"; }

const char* KxGroupPODTag() { return "KxGroupPOD"; }

uint32_t KxGroupTagId() {
  // Function-local static: the tag is registered once, and later calls return the cached id.
  static const uint32_t tag = KxSystem::KxGetTagId(KxGroupTag());
  return tag;
}

// ---------------------------------------------------------------------------

KxGroupImpl::KxGroupImpl(KxMolBase* parent, uint32_t type, const std::vector<KxAtomBase*>& atoms)
    : parent_(parent), type_(type) {
  members_.AddAtoms(atoms);
}

KxGroupImpl::KxGroupImpl(KxMolBase* parent, uint32_t type, const std::vector<KxAtomBase*>& atoms,
                         const std::vector<KxBondBase*>& bonds)
    : parent_(parent), type_(type) {
  members_.AddAtoms(atoms);
  members_.AddBonds(bonds);
}

KxGroupImpl::KxGroupImpl(KxMolBase* parent, uint32_t type, const std::vector<KxBondBase*>& bonds)
    : parent_(parent), type_(type) {
  members_.AddBonds(bonds);
}

KxGroupImpl::~KxGroupImpl() = default;

void KxGroupImpl::Clear() {
  type_ = 0;
  members_.Clear();
}

uint64_t KxGroupImpl::GetType() const { return KxMolTypeHashes::GroupImpl; }

bool KxGroupImpl::IsType(uint64_t hash) const { return hash == KxMolTypeHashes::GroupBase || KxBase::IsType(hash); }

KxGroupImpl* KxGroupImpl::CreateCopy() const { return new KxGroupImpl(*this); }

// Counts only members that are not deleted; a stored but deleted atom does not count.
uint32_t KxGroupImpl::NumAtoms() const { return members_.CountAtoms(KxNotDeleted<KxAtomBase>()); }

uint32_t KxGroupImpl::NumBonds() const { return members_.CountBonds(KxNotDeleted<KxBondBase>()); }

bool KxGroupImpl::IsEmpty() const { return NumAtoms() == 0 && NumBonds() == 0; }

KxIterBase<KxAtomBase>* KxGroupImpl::GetAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const {
  return members_.GetAtoms(KxSystem::KxAnd<KxAtomBase>(KxNotDeleted<KxAtomBase>(), pred));
}

KxIterBase<KxAtomBase>* KxGroupImpl::GetAtoms() const { return members_.GetAtoms(KxNotDeleted<KxAtomBase>()); }

KxIterBase<KxBondBase>* KxGroupImpl::GetBonds(const KxUnaryPredicate<KxBondBase>& pred) const {
  return members_.GetBonds(KxSystem::KxAnd<KxBondBase>(KxNotDeleted<KxBondBase>(), pred));
}

KxIterBase<KxBondBase>* KxGroupImpl::GetBonds() const { return members_.GetBonds(KxNotDeleted<KxBondBase>()); }

bool KxGroupImpl::GetMembers(KxAtomBondSet& members) const {
  members.Clear();
  // Emptiness is judged on live members, so a group whose members are all deleted reports false
  // here.
  if (IsEmpty()) return false;
  members = members_;
  return true;
}

// Because emptiness counts, a group whose last live member is deleted vanishes from NumGroups and
// GetGroups without being marked.
bool KxGroupImpl::IsDeleted() const { return GetData<bool>(KxProperty::Deleted) || IsEmpty(); }

// ---------------------------------------------------------------------------
// The molecule's group operations, shared by every molecule class.

unsigned int KxMolBase::NumGroups() const {
  // Counts live groups only, so the result can be smaller than the list until KxSweepGroups runs.
  const KxGroupList* list = FindGroupList(*this);
  if (!list) return 0;
  unsigned int n = 0;
  for (const KxSharedPtr<KxGroupBase>& g : *list)
    if (g && !g->IsDeleted()) ++n;
  return n;
}

KxGroupBase* KxMolBase::NewGroup(unsigned int groupType, const std::vector<KxAtomBase*>& atoms) {
  // The input is checked before the parent lookup, so an empty vector on an atomless molecule gets
  // the empty-group warning.
  if (atoms.empty()) return FailEmptyGroup();
  // On a conformer this is the multi-conformer molecule, which every group of the object names as
  // parent.
  KxMolBase* parent = FirstAtomParent(*this);
  if (!parent) return FailEmptyMolecule();
  return AdoptNewGroup(*this, std::make_shared<KxGroupImpl>(parent, groupType, atoms), true, false);
}

KxGroupBase* KxMolBase::NewGroup(unsigned int groupType, const std::vector<KxAtomBase*>& atoms,
                                 const std::vector<KxBondBase*>& bonds) {
  if (atoms.empty() && bonds.empty()) return FailEmptyGroup();
  KxMolBase* parent = FirstAtomParent(*this);
  if (!parent) return FailEmptyMolecule();
  return AdoptNewGroup(*this, std::make_shared<KxGroupImpl>(parent, groupType, atoms, bonds), true, true);
}

KxGroupBase* KxMolBase::NewGroup(unsigned int groupType, const std::vector<KxBondBase*>& bonds) {
  if (bonds.empty()) return FailEmptyGroup();
  KxMolBase* parent = FirstAtomParent(*this);
  if (!parent) return FailEmptyMolecule();
  return AdoptNewGroup(*this, std::make_shared<KxGroupImpl>(parent, groupType, bonds), false, true);
}

KxGroupBase* KxMolBase::NewGroup(unsigned int groupType, const KxAtomBondSet& members) {
  KxMolBase* parent = FirstAtomParent(*this);
  if (!parent) return FailEmptyMolecule();
  // Here the order is reversed: a molecule with no live atom gets the empty-molecule warning
  // first.
  if (members.IsEmpty()) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "%s not allowed to create an group from empty KxAtomBondSet object!",
                            kNewGroup);
    return nullptr;
  }
  // The set must come from the same molecule that the first live atom names.
  if (members.GetParent() != parent) {
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "%s the given molecule is not the same as the molecule of the atoms and bonds stored in "
                            "the KxAtomBondSet object!",
                            kNewGroup);
    return nullptr;
  }
  return AdoptNewGroup(*this, std::make_shared<KxGroupImpl>(parent, groupType, members.Atoms(), members.Bonds()),
                       true, true);
}

bool KxMolBase::DeleteGroup(KxGroupBase* group) {
  // Null and already-deleted groups give false; a group that is only marked stays in the list
  // until a sweep.
  if (!group || group->IsDeleted()) return false;
  const KxMolBase* parent = FirstAtomParent(*this);
  // Refuses groups of another molecule, and any group at all when the molecule has no live atom.
  if (!parent || group->GetParent() != parent) return false;
  return group->SetData<bool>(KxProperty::Deleted, true);
}

KxGroupBase* KxMolBase::GetGroup(const KxUnaryPredicate<KxGroupBase>& pred) const {
  const KxGroupList* list = FindGroupList(*this);
  if (!list) return nullptr;
  for (const KxSharedPtr<KxGroupBase>& g : *list)
    if (g && !g->IsDeleted() && pred(*g)) return g.get();
  return nullptr;
}

KxIterBase<KxGroupBase>* KxMolBase::GetGroups(const KxUnaryPredicate<KxGroupBase>& pred) const {
  const KxGroupList* list = FindGroupList(*this);
  // Returns an empty iterator rather than null, so callers can always loop; the caller owns what
  // is returned.
  if (!list) return new KxSystem::KxEmptyIter<KxGroupBase>();
  return new KxSystem::KxVectorPtrCacheIter<KxGroupBase>(LiveGroups(*list, &pred));
}

KxIterBase<KxGroupBase>* KxMolBase::GetGroups() const {
  const KxGroupList* list = FindGroupList(*this);
  if (!list) return new KxSystem::KxEmptyIter<KxGroupBase>();
  return new KxSystem::KxVectorPtrCacheIter<KxGroupBase>(LiveGroups(*list, nullptr));
}

// ---------------------------------------------------------------------------

bool KxAddGroupToMol(KxBase& mol, KxSharedPtr<KxGroupBase> group) {
  if (KxGroupList* list = FindGroupList(mol)) {
    list->push_back(std::move(group));
    return true;
  }
  const uint32_t tag = KxGroupTagId();
  // The same tag id names both the holder and the list item inside it.
  return KxSetTagDataValue<KxGroupList>(mol, tag, KxGroupList{std::move(group)}, tag);
}

bool KxClearGroups(KxBase& mol) { return mol.DeleteData(KxGroupTagId()); }

bool KxRemoveGroupList(KxBase& mol) {
  const uint32_t tag = KxGroupTagId();
  return KxRemoveTagDataItems(mol, tag, tag);
}

bool KxSweepGroups(KxBase& mol) {
  const KxGroupList* list = FindGroupList(mol);
  if (!list) return true;
  KxGroupList kept;
  for (const KxSharedPtr<KxGroupBase>& g : *list) {
    if (!g || g->IsDeleted()) continue;
    // Each kept group's members are swept first, so the rebuilt list holds no deleted member
    // pointers.
    g->Sweep();
    // `kept` shares ownership before the old list is removed, so the surviving groups outlive that
    // removal.
    kept.push_back(g);
  }
  KxRemoveGroupList(mol);
  // When every group was dropped, no list is left, not even an empty one.
  if (!kept.empty()) {
    const uint32_t tag = KxGroupTagId();
    KxSetTagDataValue<KxGroupList>(mol, tag, std::move(kept), tag);
  }
  return true;
}

bool KxCopyGroupsWithMaps(KxMolBase& destination, const KxMolBase& source, KxAtomBase* const* atomMap,
                          KxBondBase* const* bondMap) {
  // The copies are built before the destination is touched, so a list that the destination shares
  // with the source is still read intact.
  KxGroupList copies = GroupCopiesThroughMaps(source, atomMap, bondMap);
  KxBase& home = GroupHome(destination);
  // A list that arrived on the molecule itself with a copy of the source's
  // generic data holds the source's own groups.
  if (&home != &destination) KxRemoveGroupList(destination);
  // With no copies, `home` is left without a list rather than with an empty one.
  if (copies.empty()) {
    KxRemoveGroupList(home);
  } else {
    const uint32_t tag = KxGroupTagId();
    KxSetTagDataValue<KxGroupList>(home, tag, std::move(copies), tag);
  }
  return true;
}

bool KxAppendGroupsWithMaps(KxMolBase& destination, const KxMolBase& source, KxAtomBase* const* atomMap,
                            KxBondBase* const* bondMap) {
  if (source.NumGroups() == 0) return true;
  std::vector<KxAtomBase*> atoms;
  std::vector<KxBondBase*> bonds;
  // The iterator walks its own copy of the list, so groups appended to the
  // source (when it is the destination) are not revisited.
  std::unique_ptr<KxIterBase<KxGroupBase>> groups(source.GetGroups());
  for (; groups->IsValid(); groups->Next()) {
    const KxGroupBase& g = groups->Current();
    atoms.clear();
    bonds.clear();
    std::unique_ptr<KxIterBase<KxAtomBase>> it(g.GetAtoms());
    // Unmapped entries push null and NewGroup skips them. A group whose members are all unmapped
    // still reaches NewGroup, which refuses it with the empty-group warning. Bond ends are not
    // checked here, unlike in the copy path.
    for (; it->IsValid(); it->Next()) atoms.push_back(MapEntry(atomMap, it->Current().GetIdx()));
    std::unique_ptr<KxIterBase<KxBondBase>> bt(g.GetBonds());
    for (; bt->IsValid(); bt->Next()) bonds.push_back(MapEntry(bondMap, bt->Current().GetIdx()));
    // Only a group with no live member at all is skipped before NewGroup.
    if (atoms.empty() && bonds.empty()) continue;
    // When NewGroup refuses, no data is copied and the loop goes on.
    if (KxGroupBase* added = destination.NewGroup(g.GetGroupType(), atoms, bonds)) added->UpdateData(g);
  }
  return true;
}

}  // namespace KxChem
