/*
 * Keeps molfile tetrahedral-stereo data as generic data items: an unsigned parity on each atom
 * under the registered "MDLAtomParity" tag, and a bool chiral flag on the molecule under the
 * "MDLParity" tag. KxPerceiveMDLParity turns atom stereo into parities for writing, and
 * KxMDLParityToStereo turns read parities back into atom stereo. Both order neighbours with
 * SortHeavyFirst, heavy atoms first and hydrogens last, so the two directions agree.
 * KxHasMDLParity and KxApplyMDLParity combine the flag, parities, bond marks and MDL stereo groups
 * into the chiral flag and the recompute decision. KxGetStereoCollectionBasis and
 * KxAddMissingMDLStereoGroup gather stereocentres outside every MDL stereo group into one new
 * group.
 */
#include "chem/formats/mdl/mdl_parity.h"

#include <algorithm>
#include <memory>

#include "chem/molecule/atom_bond.h"
#include "chem/molecule/expr_base.h"
#include "chem/perception/chirality.h"
#include "system/error_handler.h"
#include "system/tag_registry.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

constexpr uint32_t kMarkTag = 55;  // "KxBondStereo": Hash 1, Wedge 2
// Only these two mark values count in KxApplyMDLParity; any other value under the tag is ignored.
constexpr unsigned kHashMark = 1, kWedgeMark = 2;

// Heavy atoms before hydrogens, each class by the given number per index.
void SortHeavyFirst(std::vector<KxAtomBase*>& nbrs, const std::vector<uint32_t>* number) {
  // Sort key is the atom's entry in `number` when one is given and in range, else the raw index;
  // e.g. with a three-entry table, index 5 falls back to 5.
  auto key = [&](const KxAtomBase* a) {
    const uint32_t idx = a->GetIdx();
    return number && idx < number->size() ? (*number)[idx] : idx;
  };
  // stable_sort keeps the incoming order for equal keys; when the classes differ, returning hb
  // puts a first exactly when b is the hydrogen.
  std::stable_sort(nbrs.begin(), nbrs.end(), [&](const KxAtomBase* a, const KxAtomBase* b) {
    const bool ha = a->IsHydrogen(), hb = b->IsHydrogen();
    if (ha != hb) return hb;
    return key(a) < key(b);
  });
}

// onlyOneAnd is true only for exactly one group that is "and"; the result is true when any MDL
// stereo group exists.
bool HasMDLStereoGroup(const KxMolBase& mol, bool& onlyOneAnd) {
  unsigned groups = 0, ands = 0;
  const std::unique_ptr<KxIterBase<KxGroupBase>> it(mol.GetGroups(KxIsMDLStereoGroup()));
  for (; it->IsValid(); it->Next()) {
    ++groups;
    ands += it->Current().GetGroupType() == KxMDLStereoGroupType::And;
  }
  onlyOneAnd = groups == 1 && ands == 1;
  return groups != 0;
}

}  // namespace

uint32_t KxMDLAtomParityTag() {
  // The function-local static registers the name once, on the first call, and reuses the id
  // afterwards.
  static const uint32_t tag = KxSystem::KxGetTagId(KxMDLAtomParityName());
  return tag;
}

const char* KxMDLParityName() { return "MDLParity"; }
const char* KxMDLAtomParityName() { return "MDLAtomParity"; }

bool KxSetMDLAtomParity(KxAtomBase* atom, unsigned value) {
  // A null atom or a store that refuses the value returns false without touching the molecule.
  if (!atom || !atom->SetData<unsigned>(KxMDLAtomParityTag(), value)) return false;
  // An atom without a parent keeps its parity, but no flag is set anywhere.
  if (KxMolBase* mol = atom->GetParent()) KxSetMDLParityFlag(*mol, true);
  return true;
}

unsigned KxGetMDLAtomParity(const KxAtomBase& atom) {
  const unsigned* value = KxSystem::KxFindDataValue<unsigned>(atom, KxMDLAtomParityTag());
  return value ? *value : 0;
}

void KxClearMDLParity(KxMolBase& mol) {
  const uint32_t tag = KxMDLAtomParityTag();
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  // Runs on every atom, with or without a parity; afterwards KxMDLParityFlag is false.
  for (; it->IsValid(); it->Next()) it->Current().DeleteData(tag);
  mol.DeleteData(KxMDLParityTag());
}

void KxSetMDLParityFlag(KxMolBase& mol, bool value) {
  if (!mol.SetData<bool>(KxMDLParityTag(), value)) {
    // An item of another type under the name: the flag replaces it.
    mol.DeleteData(KxMDLParityTag());
    mol.SetData<bool>(KxMDLParityTag(), value);
  }
}

// This is a presence test only: a stored false still counts, which is why KxHasMDLParity reads the
// value.
bool KxMDLParityFlag(const KxMolBase& mol) { return mol.HasData(KxMDLParityTag()); }

bool KxHasMDLParity(const KxMolBase& mol) {
  // A stored flag of either value overrides the groups.
  if (const bool* flag = KxSystem::KxFindDataValue<bool>(mol, KxMDLParityTag())) return *flag;
  bool onlyOneAnd = false;
  if (!HasMDLStereoGroup(mol, onlyOneAnd)) return false;
  // Without an item, a lone "and" group gives false, while e.g. {Or, And} or {And, And} give true.
  return !onlyOneAnd;
}

bool KxMCMolSetMDLParityFlag(KxMCMolBase& mol, bool value) {
  // Only the active conformer is read or written; with zero conformers GetActive is not called.
  KxConfBase* conf = mol.NumConfs() ? mol.GetActive() : nullptr;
  if (!conf) return false;
  KxSetMDLParityFlag(*conf, value);
  return true;
}

bool KxMCMolMDLParityFlag(const KxMCMolBase& mol) {
  const KxConfBase* conf = mol.NumConfs() ? mol.GetActive() : nullptr;
  return conf && KxMDLParityFlag(*conf);
}

bool KxMCMolHasMDLParity(const KxMCMolBase& mol) {
  const KxConfBase* conf = mol.NumConfs() ? mol.GetActive() : nullptr;
  return conf && KxHasMDLParity(*conf);
}

void KxPerceiveMDLParity(KxMolBase& mol) {
  // number[idx] becomes the 1-based position of the atom in iteration order, 0 for unused indices;
  // atoms with an index beyond GetMaxAtomIdx get no entry and sort by raw index.
  std::vector<uint32_t> number(mol.GetMaxAtomIdx(), 0);
  {
    uint32_t n = 0;
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next())
      if (it->Current().GetIdx() < number.size()) number[it->Current().GetIdx()] = ++n;
  }
  // Chirality perception runs first so IsChiral is current; a chiral atom whose stereo cannot be
  // read keeps parity 3.
  KxPerceiveChirality(mol, false);
  const uint32_t tag = KxMDLAtomParityTag();
  bool any = false;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase& atom = it->Current();
    unsigned parity = atom.IsChiral() ? 3 : 0;
    if (atom.HasStereoSpecified(KxAnyStereoTag)) {
      std::vector<KxAtomBase*> nbrs = KxLiveNbrs(atom);
      // With fewer than three live neighbours, the parity stays at 3 or 0.
      if (nbrs.size() >= 3) {
        // e.g. neighbours H(1), F(3), Cl(4), Br(5) are read in the order F, Cl, Br, H.
        SortHeavyFirst(nbrs, &number);
        const unsigned stereo = atom.GetStereo(nbrs, KxAtomStereoTag);
        if (stereo == KxStereo::Right) parity = 1;
        else if (stereo == KxStereo::Left) parity = 2;
      }
    }
    // Every atom is written, 0 included, replacing earlier values.
    atom.SetData<unsigned>(tag, parity);
    any = any || parity != 0;
  }
  // With all parities 0, the item is set false, overwriting any value; otherwise an existing item
  // is left alone, even a false one.
  if (!any) KxSetMDLParityFlag(mol, false);
  else if (!KxMDLParityFlag(mol)) KxSetMDLParityFlag(mol, true);
}

bool KxApplyMDLParity(const KxMolBase& mol) {
  // Without any item, the parities are recomputed.
  if (!KxMDLParityFlag(mol)) return true;
  const uint32_t tag = KxMDLAtomParityTag();
  {
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      const unsigned* parity = KxSystem::KxFindDataValue<unsigned>(it->Current(), tag);
      // Any stored nonzero parity, 3 included, keeps the parities from the file.
      if (parity && *parity) return false;
    }
  }
  const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    const unsigned* mark = KxSystem::KxFindDataValue<unsigned>(it->Current(), kMarkTag);
    // A Hash or Wedge mark triggers recomputation from the drawing; without one, only 3D
    // coordinates do.
    if (mark && (*mark == kHashMark || *mark == kWedgeMark)) return true;
  }
  return mol.GetDimension() == 3;
}

void KxMDLParityToStereo(KxMolBase& mol) {
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase& atom = it->Current();
    const unsigned parity = KxGetMDLAtomParity(atom);
    // Parities 0 and 3 carry no handedness, so those atoms keep whatever stereo they had.
    if (parity != 1 && parity != 2) continue;
    std::vector<KxAtomBase*> nbrs = KxLiveNbrs(atom);
    if (nbrs.size() != 3 && nbrs.size() != 4) continue;
    // nullptr orders by atom index, not by iteration position as in KxPerceiveMDLParity; the two
    // agree when indices follow the molecule's atom order.
    SortHeavyFirst(nbrs, nullptr);
    atom.SetStereo(nbrs, KxAtomStereoTag, parity == 1 ? KxStereo::Right : KxStereo::Left);
  }
  // This is set even when no atom had parity 1 or 2.
  mol.SetPerceived(KxPerceived::AtomStereo, true);
}

bool KxGetStereoCollectionBasis(const KxMolBase& mol, std::set<const KxAtomBase*>& grouped,
                                std::vector<KxAtomBase*>& ungrouped, bool parityOnly) {
  grouped.clear();
  ungrouped.clear();
  {
    const std::unique_ptr<KxIterBase<KxGroupBase>> groups(mol.GetGroups(KxIsMDLStereoGroup()));
    for (; groups->IsValid(); groups->Next()) {
      const std::unique_ptr<KxIterBase<KxAtomBase>> members(groups->Current().GetAtoms());
      // insert fails for an atom already met in an earlier group; each repeat warns once, and the
      // set still holds the atom once.
      for (; members->IsValid(); members->Next())
        if (!grouped.insert(members->CurrentPtr()).second)
          KxErrorHandler::Warning(KxGlobalErrorHandler, "Overlapping stereo collection basis found: %s",
                                  mol.GetTitle());
    }
  }
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase& atom = it->Current();
    // Atoms inside any MDL group are skipped, whatever their parity.
    if (!atom.HasStereoSpecified(KxAtomStereoTag) || grouped.count(&atom)) continue;
    if (parityOnly) {
      const unsigned parity = KxGetMDLAtomParity(atom);
      if (parity == 1 || parity == 2) ungrouped.push_back(&atom);
    } else if (atom.GetStereo(KxLiveNbrs(atom), KxAtomStereoTag) != 0) {
      ungrouped.push_back(&atom);
    }
  }
  return !grouped.empty() || !ungrouped.empty();
}

bool KxAddMissingMDLStereoGroup(KxMolBase& mol, bool parityOnly) {
  std::set<const KxAtomBase*> grouped;
  std::vector<KxAtomBase*> ungrouped;
  // The return value is not needed; only `ungrouped` decides.
  KxGetStereoCollectionBasis(mol, grouped, ungrouped, parityOnly);
  if (ungrouped.empty()) return false;
  // The chiral flag is computed before the new group exists; e.g. a lone "or" group already makes
  // it "abs".
  const uint32_t type = KxHasMDLParity(mol) ? KxMDLStereoGroupType::Abs : KxMDLStereoGroupType::And;
  if (!mol.NewGroup(type, ungrouped)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Cannot create stereo group!");
    return false;
  }
  return true;
}

}  // namespace KxChem
