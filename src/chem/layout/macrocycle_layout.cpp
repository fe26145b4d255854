// The macrocycle route of the ring-system placement: the test whether a
// ring system is drawn as a macrocycle, and the driver of that layout.
#include <memory>
#include <vector>

#include "chem/formats/cif/cif_predicates.h"
#include "chem/layout/layout_internal.h"
#include "chem/layout/macrocycle.h"
#include "chem/molecule/mol_copy.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/rings.h"

namespace KxChem {

namespace {

// The largest macrocycle the lattice shapes are built for.
constexpr unsigned kMaxMacrocycleSize = 64;

}  // namespace

bool KxIsMacrocycleLayoutCase(const KxMolBase& mol, unsigned minSize) {
  if (mol.NumAtoms() < minSize) return false;
  KxGraphMol holder(mol);
  KxMolBase& copy = holder.Get();
  KxAssignAromaticFlags(copy, 2, true, 0, false);
  KxFindRingAtomsAndBonds(copy);
  std::vector<unsigned> systems(copy.GetMaxAtomIdx() ? copy.GetMaxAtomIdx() : 1, 0);
  const unsigned count = KxDetermineRingSystems(copy, systems.data());
  std::vector<KxAtomBase*> atoms;
  {
    std::unique_ptr<KxIterBase<KxAtomBase>> it(copy.GetAtoms());
    for (; it->IsValid(); it->Next()) atoms.push_back(&it->Current());
  }
  for (unsigned s = 1; s <= count; ++s) {
    KxIsMemberPtr<KxAtomBase> members;
    for (size_t k = 0; k < atoms.size() && k < systems.size(); ++k)
      if (systems[k] == s) members.Insert(atoms[k]);
    if (members.Size() < minSize) continue;
    KxGraphMol subHolder(KxMolBaseType::Graph);
    KxMolBase& sub = subHolder.Get();
    KxSubsetMol(sub, copy, members, false, false);
    KxFindRingAtomsAndBonds(sub);
    KxRingSizeView rings(sub);
    int single = 0;
    bool aromatic = false;
    std::unique_ptr<KxIterBase<KxBondBase>> it(sub.GetBonds());
    for (; it->IsValid(); it->Next()) {
      const KxBondBase& b = it->Current();
      if (rings.BondSmallestRingSize(b) < minSize) continue;
      if (b.IsAromatic())
        aromatic = true;
      else if (b.GetOrder() == 1)
        ++single;
    }
    if (single >= 4 || aromatic) return true;
  }
  return false;
}

bool KxLayoutMacrocycle(KxMolBase& mol) {
  const unsigned n = mol.NumAtoms();
  if (n < 9) return false;
  // Every ring-size question below is asked of one view. Rings above 64
  // atoms are refused before any is searched for: trying every size up to
  // the atom count made a large ring cost cubic time only to be refused.
  KxRingSizeView rings(mol);
  const unsigned l = KxGetMacrocycleSize(rings, kMaxMacrocycleSize);
  if (l < 9 || l > kMaxMacrocycleSize) return false;
  std::vector<KxAtomBase*> atoms;
  {
    std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) atoms.push_back(&it->Current());
  }
  // Start where exactly two ring bonds of the macrocycle meet, so that a
  // fusion atom of two such rings never starts the path.
  KxAtomBase* start = nullptr;
  for (KxAtomBase* a : atoms) {
    if (!rings.AtomIsInRingSize(*a, l)) continue;
    if (KxCountRingBondsOfSize(rings, *a, l) == 2) {
      start = a;
      break;
    }
    if (!start) start = a;
  }
  if (!start) return false;
  KxRingPath path;
  if (!KxFindRingPath(rings, start, l, path) || path.size() != l) return false;
  // A second macrocycle sharing atoms with this one cannot be drawn on one
  // lattice boundary.
  std::vector<uint8_t> onPath(mol.GetMaxAtomIdx(), 0);
  for (const KxAtomBase* a : path) onPath[a->GetIdx()] = 1;
  for (const KxAtomBase* a : path) {
    if (KxCountRingBondsOfSize(rings, *a, l) <= 2) continue;
    std::unique_ptr<KxIterBase<KxAtomBase>> it(a->GetAtoms());
    for (; it->IsValid(); it->Next()) {
      const KxAtomBase& nb = it->Current();
      if (nb.GetIdx() < onPath.size() && onPath[nb.GetIdx()]) continue;
      for (unsigned k = 9; k <= n && k <= kMaxMacrocycleSize; ++k)
        if (rings.AtomIsInRingSize(nb, k)) return false;
    }
  }
  std::vector<KxRingPath> fused;
  std::vector<KxFusionRecord> records;
  KxCollectFusedRings(rings, path, l, fused, records);
  KxMacrocycleAtomInfo info;
  KxCollectMacrocycleAtomInfo(path, info);
  KxHexShape best;
  uint32_t offset = 0;
  int score = kKxMacrocycleInadmissible, examined = 0;
  if (!KxSearchMacrocycleShape(KxMacrocycleCandidates(l), l, records, info, best, offset, score, examined))
    return false;
  return KxPlaceMacrocycleCoords(rings, mol, path, l, fused, best, offset, n);
}

}  // namespace KxChem
