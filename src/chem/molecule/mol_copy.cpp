#include "chem/molecule/mol_copy.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/compact_mol.h"
#include "chem/molecule/graph_mol.h"
#include "chem/molecule/group.h"
#include "chem/molecule/live_items.h"
#include "chem/molecule/styles.h"
#include "system/byte_stream.h"
#include "system/json_data.h"

namespace KxChem {

namespace {

using KxPlatform::KxScratchArray;

// The caller's map, or a scratch array of the same length; cleared to nulls
// either way.
template <class T>
class MapOrScratch {
 public:
  MapOrScratch(T** given, size_t count) : scratch_(given ? 0 : count), map_(given ? given : scratch_.data()) {
    std::fill_n(map_, count, nullptr);
  }
  MapOrScratch(const MapOrScratch&) = delete;
  MapOrScratch& operator=(const MapOrScratch&) = delete;

  T** get() { return map_; }
  T*& operator[](size_t i) { return map_[i]; }

 private:
  KxScratchArray<T*> scratch_;
  T** map_;
};

// Three floats per source atom index: the source's coordinates, or zeros when
// it yields none.
class SourceCoords {
 public:
  SourceCoords(const KxMolBase& source, uint32_t maxAtomIdx) : xyz_(size_t{3} * maxAtomIdx) {
    std::fill_n(xyz_.data(), xyz_.size(), 0.0f);
    if (maxAtomIdx != 0 && !source.GetCoords(xyz_.data())) std::fill_n(xyz_.data(), xyz_.size(), 0.0f);
  }
  const float* At(uint32_t idx) { return xyz_.data() + size_t{3} * idx; }

 private:
  KxScratchArray<float> xyz_;
};

// `fn` on each live bond of a molecule, in iteration order. Nothing may be
// added to the molecule meanwhile.
template <class Fn>
void ForEachLiveBond(const KxMolBase& mol, Fn&& fn) {
  if (const KxMolStorage* graph = KxGraphStorageOf(mol)) {
    const bool skipDeleted = graph->NumBonds() != graph->GetBondVector().size();
    for (KxBondBase* bond : graph->GetBondVector())
      if (!skipDeleted || !bond->IsDeleted()) fn(*bond);
    return;
  }
  std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) fn(it->Current());
}

// Attaches the bond copies (made without atoms) to the atom copies. Walking
// each source atom's bond list in order and attaching the copy there (as
// begin when the source atom is the begin, else as end) makes every copied
// atom list its bonds in its source atom's order, since attaching an end
// appends the bond to that atom's list.
void WireBonds(const std::vector<KxAtomBase*>& sourceAtoms, KxAtomBase* const* atomMap,
               KxBondBase* const* bondMap) {
  for (KxAtomBase* atom : sourceAtoms) {
    KxAtomBase* copy = atomMap[atom->GetIdx()];
    if (!copy) continue;
    KxForEachLiveBond(*atom, [&](const KxBondBase* bond) {
      KxBondBase* bondCopy = bondMap[bond->GetIdx()];
      if (!bondCopy) return;
      if (!bondCopy->GetBgn() && bond->GetBgn() == atom)
        bondCopy->SetBgn(copy);
      else if (!bondCopy->GetEnd() && bond->GetEnd() == atom)
        bondCopy->SetEnd(copy);
    });
  }
}

// The perceived bits (of 32) that `mol` reports, one HasPerceived per bit so
// that classes answering for masks only are read the same way.
uint32_t PerceivedWord(const KxMolBase& mol) {
  uint32_t word = 0;
  for (uint32_t bit = 0; bit < 32; ++bit)
    if (mol.HasPerceived(1u << bit)) word |= 1u << bit;
  return word;
}

// Every live atom and bond mapped to itself.
void IdentityMaps(const KxMolBase& mol, KxAtomBase** atomMap, KxBondBase** bondMap) {
  if (atomMap) {
    std::fill_n(atomMap, mol.GetMaxAtomIdx(), nullptr);
    for (KxAtomBase* atom : KxListLiveAtoms(mol)) atomMap[atom->GetIdx()] = atom;
  }
  if (bondMap) {
    std::fill_n(bondMap, mol.GetMaxBondIdx(), nullptr);
    for (KxBondBase* bond : KxListLiveBonds(mol)) bondMap[bond->GetIdx()] = bond;
  }
}

}  // namespace

// ---------------------------------------------------------------------------

bool KxCopyGraph(KxGraphCopyTarget& storage, const KxMolBase& source, bool copyCoords, bool copyGroups,
                 KxAtomBase** atomMapIn, KxBondBase** bondMapIn) {
  KxMolBase& owner = storage.CopyOwner();
  if (&owner == &source) {
    IdentityMaps(source, atomMapIn, bondMapIn);
    return true;
  }
  const uint32_t maxAtomIdx = source.GetMaxAtomIdx();
  const uint32_t maxBondIdx = source.GetMaxBondIdx();

  storage.ClearGraph();
  owner.KxBase::operator=(source);
  const char* title = source.GetTitle();
  storage.SetGraphFields(source.GetDimension(), static_cast<float>(source.GetEnergy()), title ? title : "");
  storage.ReserveGraph(source.NumAtoms(), source.NumBonds());

  MapOrScratch<KxAtomBase> atomMap(atomMapIn, maxAtomIdx);
  const std::vector<KxAtomBase*> atoms = KxListLiveAtoms(source);
  for (KxAtomBase* atom : atoms) {
    KxAtomBase* copy = owner.NewAtom(atom->GetAtomicNum());
    copy->Copy(*atom);
    atomMap[atom->GetIdx()] = copy;
  }

  if (copyCoords && maxAtomIdx != 0) {
    SourceCoords xyz(source, maxAtomIdx);
    float* out = storage.ZeroedCoordsForCopy();
    for (uint32_t i = 0; i < maxAtomIdx; ++i)
      if (const KxAtomBase* copy = atomMap[i])
        std::memcpy(out + size_t{3} * copy->GetIdx(), xyz.At(i), 3 * sizeof(float));
  }

  MapOrScratch<KxBondBase> bondMap(bondMapIn, maxBondIdx);
  ForEachLiveBond(source, [&](const KxBondBase& bond) {
    KxBondBase* copy = owner.NewBond(nullptr, nullptr, 0);
    bondMap[bond.GetIdx()] = copy;
    copy->Copy(bond);
  });
  WireBonds(atoms, atomMap.get(), bondMap.get());

  // After the wiring, whose SetBgn/SetEnd calls clear stereo flags.
  storage.SetPerceivedWord(PerceivedWord(source));

  if (copyGroups)
    KxCopyGroupsWithMaps(owner, source, atomMap.get(), bondMap.get());
  else
    KxRemoveGroupList(owner);
  return true;
}

bool KxCopyMolWithMaps(KxMolBase& destination, const KxMolBase& source, KxAtomBase** atomMap,
                       KxBondBase** bondMap) {
  const bool result = destination.CopyFrom(source);
  if (atomMap) {
    std::fill_n(atomMap, source.GetMaxAtomIdx(), nullptr);
    std::unique_ptr<KxIterBase<KxAtomBase>> from(source.GetAtoms());
    std::unique_ptr<KxIterBase<KxAtomBase>> to(destination.GetAtoms());
    for (; from->IsValid() && to->IsValid(); from->Next(), to->Next())
      atomMap[from->Current().GetIdx()] = to->CurrentPtr();
  }
  if (bondMap) {
    std::fill_n(bondMap, source.GetMaxBondIdx(), nullptr);
    std::unique_ptr<KxIterBase<KxBondBase>> from(source.GetBonds());
    std::unique_ptr<KxIterBase<KxBondBase>> to(destination.GetBonds());
    for (; from->IsValid() && to->IsValid(); from->Next(), to->Next())
      bondMap[from->Current().GetIdx()] = to->CurrentPtr();
  }
  return result;
}

// ---------------------------------------------------------------------------
// Subset copy.

namespace {

// Cap of one side of a cut bond: `side` is the source atom whose copy gets
// the cap.
class Capper {
 public:
  Capper(KxMolBase& dest, bool withHydrogens, KxAtomBase** atomMap, KxBondBase** bondMap)
      : dest_(dest), withHydrogens_(withHydrogens), atomMap_(atomMap), bondMap_(bondMap) {}

  void CapSide(const KxAtomBase* side, const KxBondBase& bond) {
    if (Cap(side, bond)) ++counter_;
  }

 private:
  bool Cap(const KxAtomBase* side, const KxBondBase& bond) {
    if (!side) return false;
    KxAtomBase* kept = atomMap_[side->GetIdx()];
    if (!kept || kept->GetAtomicNum() == 0) return false;
    if (withHydrogens_) {
      kept->SetImplicitHCount(kept->GetImplicitHCount() + bond.GetOrder());
      return true;
    }
    KxAtomBase* rAtom = dest_.NewAtom(0u);
    rAtom->SetMapIdx(counter_);
    if (const KxAtomBase* other = bond.GetNbr(side))
      if (!atomMap_[other->GetIdx()]) atomMap_[other->GetIdx()] = rAtom;
    bondMap_[bond.GetIdx()] = dest_.NewBond(kept, rAtom, bond.GetOrder());
    return true;
  }

  KxMolBase& dest_;
  bool withHydrogens_;
  KxAtomBase** atomMap_;
  KxBondBase** bondMap_;
  uint32_t counter_ = 1;
};

bool IsRAtom(const KxAtomBase* atom) { return atom && atom->GetAtomicNum() == 0 && atom->GetMapIdx() != 0; }

// The stereo of a kept atom re-expressed for the neighbours that have
// copies; dropped when fewer than three remain or it cannot be expressed.
void CarryAtomStereo(const KxAtomBase& atom, KxAtomBase& copy, KxAtomBase* const* atomMap) {
  std::vector<KxAtomBase*> nbrs;
  std::vector<KxAtomBase*> copies;
  {
    std::unique_ptr<KxIterBase<KxAtomBase>> it(atom.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      KxAtomBase* nbr = it->CurrentPtr();
      if (!nbr) continue;  // a bond with an open end has no neighbour to map
      if (KxAtomBase* nbrCopy = atomMap[nbr->GetIdx()]) {
        nbrs.push_back(nbr);
        copies.push_back(nbrCopy);
      }
    }
  }
  const unsigned int value = nbrs.size() >= 3 ? atom.GetStereo(nbrs, KxStereo::Tetra) : 0;
  if (value == 0)
    copy.DeleteData(KxAtomStereoTag);
  else
    copy.SetStereo(copies, KxStereo::Tetra, value);
}

// First neighbour of `end` that has a copy and is not `other`.
KxAtomBase* FirstMappedNbr(const KxAtomBase* end, const KxAtomBase* other, KxAtomBase* const* atomMap) {
  if (!end) return nullptr;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(end->GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase* nbr = it->CurrentPtr();
    if (nbr && nbr != other && atomMap[nbr->GetIdx()]) return nbr;
  }
  return nullptr;
}

void CarryBondStereo(const KxBondBase& bond, KxBondBase& copy, KxAtomBase* const* atomMap) {
  KxAtomBase* first = FirstMappedNbr(bond.GetBgn(), bond.GetEnd(), atomMap);
  KxAtomBase* second = FirstMappedNbr(bond.GetEnd(), bond.GetBgn(), atomMap);
  const unsigned int value = first && second ? bond.GetStereo({first, second}, KxStereo::CisTrans) : 0;
  if (value == 0)
    copy.DeleteData(KxBondStereoTag);
  else
    copy.SetStereo({atomMap[first->GetIdx()], atomMap[second->GetIdx()]}, KxStereo::CisTrans, value);
}

// Groups must not take in the R atoms and cap bonds: copies of the maps
// without the entries that lead to them.
void CopyGroupsWithoutCaps(KxMolBase& dest, const KxMolBase& source, KxAtomBase* const* atomMap,
                           KxBondBase* const* bondMap) {
  const uint32_t maxAtomIdx = source.GetMaxAtomIdx();
  const uint32_t maxBondIdx = source.GetMaxBondIdx();
  std::vector<KxAtomBase*> atoms(atomMap, atomMap + maxAtomIdx);
  std::vector<KxBondBase*> bonds(bondMap, bondMap + maxBondIdx);
  for (const KxAtomBase* atom : KxListLiveAtoms(source))
    if (atom->GetAtomicNum() != 0 && IsRAtom(atoms[atom->GetIdx()])) atoms[atom->GetIdx()] = nullptr;
  for (const KxBondBase* bond : KxListLiveBonds(source)) {
    const KxBondBase* copy = bonds[bond->GetIdx()];
    if (!copy) continue;
    const KxAtomBase* bgn = bond->GetBgn();
    const KxAtomBase* end = bond->GetEnd();
    if ((bgn && bgn->GetAtomicNum() != 0 && IsRAtom(copy->GetBgn())) ||
        (end && end->GetAtomicNum() != 0 && IsRAtom(copy->GetEnd())))
      bonds[bond->GetIdx()] = nullptr;
  }
  KxCopyGroupsWithMaps(dest, source, atoms.data(), bonds.data());
}

bool SubsetInto(KxMolBase& dest, const KxMolBase& source, const KxUnaryPredicate<KxAtomBase>& atomPred,
                bool capWithHydrogens, bool capWithRAtoms, KxAtomBase** atomMapIn, KxBondBase** bondMapIn,
                uint32_t* reverseIdx) {
  const uint32_t maxAtomIdx = source.GetMaxAtomIdx();
  const uint32_t maxBondIdx = source.GetMaxBondIdx();

  std::vector<KxAtomBase*> atoms;
  {
    std::unique_ptr<KxIterBase<KxAtomBase>> it(source.GetAtoms());
    for (; it->IsValid(); it->Next())
      if (atomPred(it->Current())) atoms.push_back(it->CurrentPtr());
  }
  std::vector<KxBondBase*> bonds;
  {
    std::unique_ptr<KxIterBase<KxBondBase>> it(source.GetBonds());
    for (; it->IsValid(); it->Next()) {
      const KxAtomBase* bgn = it->Current().GetBgn();
      const KxAtomBase* end = it->Current().GetEnd();
      if (bgn && end && atomPred(*bgn) && atomPred(*end)) bonds.push_back(it->CurrentPtr());
    }
  }

  dest.Clear();
  dest.KxBase::operator=(source);
  dest.SetTitle(source.GetTitle());
  dest.SetRxn(source.IsRxn());
  dest.SetDimension(source.GetDimension());

  MapOrScratch<KxAtomBase> atomMap(atomMapIn, maxAtomIdx);
  for (KxAtomBase* atom : atoms) atomMap[atom->GetIdx()] = dest.NewAtom(*atom);

  MapOrScratch<KxBondBase> bondMap(bondMapIn, maxBondIdx);
  for (KxBondBase* bond : bonds) {
    if (!atomMap[bond->GetBgn()->GetIdx()] || !atomMap[bond->GetEnd()->GetIdx()]) continue;
    KxBondBase* copy = dest.NewBond(nullptr, nullptr, 0);
    bondMap[bond->GetIdx()] = copy;
    copy->Copy(*bond);
  }
  WireBonds(atoms, atomMap.get(), bondMap.get());

  {
    SourceCoords xyz(source, maxAtomIdx);
    const uint32_t destMax = dest.GetMaxAtomIdx();
    KxScratchArray<float> out(size_t{3} * destMax);
    std::fill_n(out.data(), out.size(), 0.0f);
    for (const KxAtomBase* atom : atoms)
      std::memcpy(out.data() + size_t{3} * atomMap[atom->GetIdx()]->GetIdx(), xyz.At(atom->GetIdx()),
                  3 * sizeof(float));
    dest.SetCoords(out.data());
  }

  if (capWithHydrogens || capWithRAtoms) {
    Capper capper(dest, capWithHydrogens, atomMap.get(), bondMap.get());
    std::unique_ptr<KxIterBase<KxBondBase>> it(source.GetBonds());
    for (; it->IsValid(); it->Next()) {
      const KxBondBase& bond = it->Current();
      if (bondMap[bond.GetIdx()]) continue;
      const KxAtomBase* bgn = bond.GetBgn();
      const KxAtomBase* end = bond.GetEnd();
      const bool bgnKept = bgn && atomMap[bgn->GetIdx()];
      const bool endKept = end && atomMap[end->GetIdx()];
      if (bgnKept && !endKept) {
        capper.CapSide(bgn, bond);
      } else if (endKept && !bgnKept) {
        capper.CapSide(end, bond);
      } else {
        capper.CapSide(bgn, bond);
        capper.CapSide(end, bond);
      }
    }
  }

  for (const KxAtomBase* atom : atoms)
    if (atom->HasStereoSpecified(KxAnyStereoTag)) CarryAtomStereo(*atom, *atomMap[atom->GetIdx()], atomMap.get());
  for (const KxBondBase* bond : bonds) {
    KxBondBase* copy = bondMap[bond->GetIdx()];
    if (copy && bond->HasStereoSpecified(KxAnyStereoTag)) CarryBondStereo(*bond, *copy, atomMap.get());
  }

  if (reverseIdx)
    for (uint32_t i = 0; i < maxAtomIdx; ++i)
      if (const KxAtomBase* copy = atomMap[i]) reverseIdx[copy->GetIdx()] = i;

  dest.ResetPerceived();

  if (capWithRAtoms && !capWithHydrogens)
    CopyGroupsWithoutCaps(dest, source, atomMap.get(), bondMap.get());
  else
    KxCopyGroupsWithMaps(dest, source, atomMap.get(), bondMap.get());
  return true;
}

// Asks the caller's predicate about the original atom behind an atom of the
// working copy, so that predicates that know atoms by identity still work.
class OnOriginal : public KxUnaryPredicate<KxAtomBase> {
 public:
  OnOriginal(const KxUnaryPredicate<KxAtomBase>& pred, const std::vector<KxAtomBase*>& original)
      : pred_(pred), original_(original) {}
  bool operator()(const KxAtomBase& atom) const override {
    const KxAtomBase* orig = atom.GetIdx() < original_.size() ? original_[atom.GetIdx()] : nullptr;
    return orig && pred_(*orig);
  }
  OnOriginal* CreateCopy() const override { return new OnOriginal(*this); }

 private:
  OnOriginal(const OnOriginal&) = default;
  const KxUnaryPredicate<KxAtomBase>& pred_;
  const std::vector<KxAtomBase*>& original_;
};

// A subset of a molecule into itself: clearing the destination would free the
// source's atoms while they are read, so the subset is taken from a copy and
// the maps are translated back to the molecule's own indices.
bool SubsetOfItself(KxMolBase& mol, const KxUnaryPredicate<KxAtomBase>& atomPred, bool capWithHydrogens,
                    bool capWithRAtoms, KxAtomBase** atomMap, KxBondBase** bondMap, uint32_t* reverseIdx) {
  const std::unique_ptr<KxMolBase> work(mol.CreateMolCopy());
  const uint32_t maxAtomIdx = mol.GetMaxAtomIdx();
  const uint32_t maxBondIdx = mol.GetMaxBondIdx();

  // Atoms and bonds of the copy by index, paired with the originals.
  std::vector<KxAtomBase*> origAtom(work->GetMaxAtomIdx(), nullptr);
  std::vector<uint32_t> origAtomIdx(work->GetMaxAtomIdx(), 0);
  std::vector<KxAtomBase*> workAtom(maxAtomIdx, nullptr);
  {
    const std::vector<KxAtomBase*> from = KxListLiveAtoms(mol);
    const std::vector<KxAtomBase*> to = KxListLiveAtoms(*work);
    for (size_t i = 0; i < from.size() && i < to.size(); ++i) {
      origAtom[to[i]->GetIdx()] = from[i];
      origAtomIdx[to[i]->GetIdx()] = from[i]->GetIdx();
      workAtom[from[i]->GetIdx()] = to[i];
    }
  }
  std::vector<KxBondBase*> workBond(maxBondIdx, nullptr);
  {
    const std::vector<KxBondBase*> from = KxListLiveBonds(mol);
    const std::vector<KxBondBase*> to = KxListLiveBonds(*work);
    for (size_t i = 0; i < from.size() && i < to.size(); ++i) workBond[from[i]->GetIdx()] = to[i];
  }

  std::vector<KxAtomBase*> workAtomMap(work->GetMaxAtomIdx(), nullptr);
  std::vector<KxBondBase*> workBondMap(work->GetMaxBondIdx(), nullptr);
  const OnOriginal pred(atomPred, origAtom);
  // The reverse index first holds indices of the copy, translated below.
  SubsetInto(mol, *work, pred, capWithHydrogens, capWithRAtoms, workAtomMap.data(), workBondMap.data(),
             reverseIdx);

  if (reverseIdx)
    for (KxAtomBase* copy : workAtomMap)
      if (copy) reverseIdx[copy->GetIdx()] = origAtomIdx[reverseIdx[copy->GetIdx()]];
  if (atomMap)
    for (uint32_t i = 0; i < maxAtomIdx; ++i) atomMap[i] = workAtom[i] ? workAtomMap[workAtom[i]->GetIdx()] : nullptr;
  if (bondMap)
    for (uint32_t i = 0; i < maxBondIdx; ++i) bondMap[i] = workBond[i] ? workBondMap[workBond[i]->GetIdx()] : nullptr;
  return true;
}

}  // namespace

bool KxSubsetMol(KxMolBase& destination, const KxMolBase& source, const KxUnaryPredicate<KxAtomBase>& atomPred,
                 bool capWithHydrogens, bool capWithRAtoms, KxAtomBase** atomMap, KxBondBase** bondMap) {
  return KxSubsetMol(destination, source, atomPred, capWithHydrogens, capWithRAtoms, atomMap, bondMap, nullptr);
}

bool KxSubsetMol(KxMolBase& destination, const KxMolBase& source, const KxUnaryPredicate<KxAtomBase>& atomPred,
                 bool capWithHydrogens, bool capWithRAtoms, KxAtomBase** atomMap, KxBondBase** bondMap,
                 uint32_t* reverseIdx) {
  if (&destination == &source)
    return SubsetOfItself(destination, atomPred, capWithHydrogens, capWithRAtoms, atomMap, bondMap, reverseIdx);
  return SubsetInto(destination, source, atomPred, capWithHydrogens, capWithRAtoms, atomMap, bondMap, reverseIdx);
}

// ---------------------------------------------------------------------------
// Append.

void KxAppendMol(KxMolBase& destination, const KxMolBase& source, KxAtomBase** atomMap, KxBondBase** bondMap) {
  KxAppendMolWithSeparator(destination, source, "_", atomMap, bondMap);
}

void KxAppendMolWithSeparator(KxMolBase& destination, const KxMolBase& source, const char* separator,
                              KxAtomBase** atomMapIn, KxBondBase** bondMapIn) {
  const uint32_t mapSize = source.GetMaxAtomIdx();  // before appending to itself grows it
  MapOrScratch<KxAtomBase> atomMap(atomMapIn, mapSize);
  MapOrScratch<KxBondBase> bondMap(bondMapIn, source.GetMaxBondIdx());

  {
    // Groups and styles arrive through the maps below, not as shared items;
    // a compact molecule's coordinate and energy holder is its own storage
    // (the appended atoms get their coordinates and the energies add up
    // below).
    KxSystem::KxContainer data;
    data.KxBase::operator=(source);
    KxClearGroups(data);
    KxClearStyles(data);
    data.DeleteData(KxMiniMolTagDataTag());
    destination.AppendData(data);
  }

  destination.SetEnergy(destination.GetEnergy() + source.GetEnergy());

  if (separator) {
    const char* own = destination.GetTitle();
    const char* other = source.GetTitle();
    own = own ? own : "";
    other = other ? other : "";
    if (*own || *other) {
      std::string title(own);
      title += separator;
      title += other;
      destination.SetTitle(title);
    }
  }

  const uint32_t perceived = PerceivedWord(destination) & PerceivedWord(source);
  destination.ResetPerceived();

  // Taken before anything is added, so that a molecule appended to itself is
  // copied once.
  const std::vector<KxAtomBase*> atoms = KxListLiveAtoms(source);
  const std::vector<KxBondBase*> bonds = KxListLiveBonds(source);

  for (KxAtomBase* atom : atoms) {
    KxAtomBase* copy = destination.NewAtom(atom->GetAtomicNum());
    copy->Copy(*atom);
    atomMap[atom->GetIdx()] = copy;
  }
  for (KxAtomBase* atom : atoms) {
    float xyz[3] = {0.0f, 0.0f, 0.0f};
    if (!source.GetCoords(atom, xyz)) xyz[0] = xyz[1] = xyz[2] = 0.0f;
    destination.SetCoords(atomMap[atom->GetIdx()], xyz);
  }
  for (KxBondBase* bond : bonds) {
    KxBondBase* copy = destination.NewBond(nullptr, nullptr, 0);
    bondMap[bond->GetIdx()] = copy;
    copy->Copy(*bond);
  }
  WireBonds(atoms, atomMap.get(), bondMap.get());

  destination.SetPerceived(perceived, true);
  if (destination.GetDimension() == 0) destination.SetDimension(source.GetDimension());

  KxAppendGroupsWithMaps(destination, source, atomMap.get(), bondMap.get());
  KxCopyStyles(destination, source, atomMap.get(), mapSize);
}

}  // namespace KxChem
