#include "chem/perception/chirality.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "chem/molecule/atom_bond.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/canonical_rank.h"
#include "chem/perception/hybridization.h"
#include "chem/perception/rings.h"
#include "system/byte_stream.h"

namespace KxChem {
namespace {

// The neighbour across `bond` and its order; a graph molecule's bond is read
// inline (KxBondBase::GetNbr and GetOrder without a virtual call).
struct BondEnd {
  const KxAtomBase* nbr;
  unsigned order;
};
[[gnu::always_inline]] inline BondEnd AcrossBond(const KxAtomBase& atom, KxBondBase* bond) {
  if (bond->GetType() == KxMolTypeHashes::Bond) {
    const KxBondBaseImpl& b = static_cast<const KxBondTmplt<KxBondBaseImpl>*>(bond)->GetImpl();
    return {&atom == b.bgn ? b.end : (&atom == b.end ? b.bgn : nullptr), b.order};
  }
  return {bond->GetNbr(&atom), bond->GetOrder()};
}

// A hydrogen of either kind among the atom's neighbours carries an isotope
// label (deuterium, tritium).
bool HasIsotopicHydrogenNbr(const KxAtomBase& atom) {
  bool found = false;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    const KxAtomBase* nbr = bond->GetNbr(&atom);
    if (nbr && nbr->GetAtomicNum() == 1 && nbr->GetIsotope() != 0) found = true;
  });
  return found;
}

// `seen` holds one byte per class value and is all 0 on entry and on return.
bool IsAtomCentre(const KxAtomBase& atom, uint8_t* seen, size_t seenSize) {
  bool chiral = true;
  const bool doubleBondRules = atom.GetAtomicNum() < 9;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    if (!chiral) return;
    const BondEnd across = AcrossBond(atom, bond);
    if (across.order == 2 && doubleBondRules) {
      chiral = false;
      return;
    }
    const KxAtomBase* nbr = across.nbr;
    if (!nbr) return;
    const uint32_t cls = nbr->GetSymmetryClass();
    if (cls >= seenSize) return;
    if (seen[cls]) {
      chiral = false;
      return;
    }
    seen[cls] = 1;
  });
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    const KxAtomBase* nbr = AcrossBond(atom, bond).nbr;
    if (nbr && nbr->GetSymmetryClass() < seenSize) seen[nbr->GetSymmetryClass()] = 0;
  });
  return chiral;
}

// A short list of atoms kept on the stack, spilling to the heap only in a
// dense ring system: the walk below runs for every ring double bond.
class ShortAtomList {
 public:
  void Add(const KxAtomBase* atom) {
    if (size_ < kInline)
      inline_[size_++] = atom;
    else
      spill_.push_back(atom);
  }
  bool Contains(const KxAtomBase* atom) const {
    return std::find(inline_, inline_ + size_, atom) != inline_ + size_ ||
           std::find(spill_.begin(), spill_.end(), atom) != spill_.end();
  }
  size_t Size() const { return size_ + spill_.size(); }
  const KxAtomBase* At(size_t i) const { return i < size_ ? inline_[i] : spill_[i - size_]; }

 private:
  static constexpr size_t kInline = 32;
  const KxAtomBase* inline_[kInline];
  size_t size_ = 0;
  std::vector<const KxAtomBase*> spill_;
};

// Whether the ring bond lies in a ring of at most `maxSize` atoms: a
// breadth-first walk over the other ring bonds from one end, at most
// maxSize - 1 bonds deep, meets the other end. The same answer as
// KxBondGetSmallestRingSize(bond) <= maxSize without building the molecule's
// graph for every double bond of a Kekule structure; the walk stays within
// the few atoms near the bond.
bool InRingOfAtMost(const KxBondBase& bond, unsigned maxSize) {
  const KxAtomBase* from = bond.GetBgn();
  const KxAtomBase* to = bond.GetEnd();
  if (!from || !to || maxSize < 3) return false;
  // `seen` is also the queue: the atoms of one depth follow those of the
  // depth before.
  ShortAtomList seen;
  seen.Add(from);
  size_t levelBegin = 0, levelEnd = 1;
  for (unsigned depth = 1; depth < maxSize && levelBegin < levelEnd; ++depth) {
    for (size_t f = levelBegin; f < levelEnd; ++f) {
      const KxAtomBase* atom = seen.At(f);
      bool found = false;
      KxForEachLiveBond(*atom, [&](KxBondBase* b) {
        if (found || b == &bond) return;
        const KxAtomBase* nbr = nullptr;
        if (b->GetType() == KxMolTypeHashes::Bond) {
          // A graph molecule's bond, read inline (KxBondBase::GetNbr).
          const KxBondBaseImpl& impl = static_cast<const KxBondTmplt<KxBondBaseImpl>*>(b)->GetImpl();
          if (!impl.inRing) return;
          nbr = atom == impl.bgn ? impl.end : (atom == impl.end ? impl.bgn : nullptr);
        } else {
          if (!b->IsInRing()) return;
          nbr = b->GetNbr(atom);
        }
        if (!nbr) return;
        if (nbr == to) {
          found = true;
          return;
        }
        if (!seen.Contains(nbr)) seen.Add(nbr);
      });
      if (found) return true;
    }
    levelBegin = levelEnd;
    levelEnd = seen.Size();
  }
  return false;
}

// A graph atom with more than one implicit hydrogen or fewer than two
// connections in all (a carbonyl oxygen) fails KxIsStereoBondEnd, whose
// walk never counts more bonds than the atom lists: decided from two
// fields before either end's walk.
bool CannotEndStereoBond(const KxAtomBase& atom) {
  if (atom.GetType() != KxMolTypeHashes::Atom) return false;
  const auto& x = static_cast<const KxAtomTmplt<KxAtomBaseImpl>&>(atom);
  const unsigned implicitH = x.GetImplicitHCount();
  return implicitH > 1 || implicitH + x.GetExplicitDegree() < 2;
}

bool IsBondCentre(const KxBondBase& bond) {
  if (bond.GetOrder() != 2) return false;
  const KxAtomBase* ends[2] = {bond.GetBgn(), bond.GetEnd()};
  if (!ends[0] || !ends[1]) return false;
  for (const KxAtomBase* end : ends)
    if (CannotEndStereoBond(*end)) return false;
  // The tests are independent: the cheap one of the substituents' classes
  // goes first, then the walk round the ring, which rejects the double
  // bonds of Kekule rings (the bulk of them) before the ends' walks.
  for (const KxAtomBase* end : ends) {
    if (end->GetExplicitDegree() <= 2) continue;
    const KxAtomBase* other[2] = {nullptr, nullptr};
    int n = 0;
    const KxAtomBase* across = bond.GetNbr(end);
    KxForEachLiveBond(*end, [&](KxBondBase* b) {
      const KxAtomBase* nbr = AcrossBond(*end, b).nbr;
      if (nbr && nbr != across && n < 2) other[n++] = nbr;
    });
    if (other[0] && other[1] && other[0]->GetSymmetryClass() == other[1]->GetSymmetryClass()) return false;
  }
  if (bond.IsInRing() && InRingOfAtMost(bond, 7)) return false;
  return KxIsStereoBondEnd(*ends[0]) && KxIsStereoBondEnd(*ends[1]);
}

// KxIsStereoBondEnd; `AtomT` is KxAtomBase or the graph molecules' final
// atom class, whose own fields then read inline.
template <class AtomT>
bool StereoBondEnd(const AtomT& atom) {
  const unsigned implicitH = atom.GetImplicitHCount();
  if (implicitH > 1) return false;
  unsigned count = implicitH;
  bool sawH = implicitH == 1;
  bool sawMultiple = false;
  bool ok = true;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    if (!ok) return;
    if (count == 3) {
      ok = false;
      return;
    }
    ++count;
    const BondEnd across = AcrossBond(atom, bond);
    const KxAtomBase* nbr = across.nbr;
    if (across.order == 1) {
      if (nbr && nbr->GetAtomicNum() == 1 && nbr->GetFormalCharge() == 0 && nbr->GetIsotope() == 0 &&
          nbr->GetValence() == 1) {
        if (sawH) ok = false;
        sawH = true;
      }
    } else {
      if (sawMultiple) ok = false;
      sawMultiple = true;
    }
  });
  return ok && count >= 2;
}

// GetExplicitHCount, for a graph atom without a call per bond.
unsigned ExplicitHCount(const KxAtomTmplt<KxAtomBaseImpl>& atom) {
  unsigned count = 0;
  const bool skipDeleted = atom.GetDeletedBondCount() != 0;
  for (KxBondBase* bond : atom.GetBondList()) {
    if (!bond || (skipDeleted && bond->IsDeleted())) continue;
    const KxAtomBase* nbr = AcrossBond(atom, bond).nbr;
    if (nbr && nbr->GetAtomicNum() == 1) ++count;
  }
  return count;
}
unsigned ExplicitHCount(const KxAtomBase& atom) { return atom.GetExplicitHCount(); }

// The chiral flag of an atom by the atom rules: 0 or 1, or -1 for an
// invertible secondary amine, whose flag is left as it is. The rules that
// clear the flag are independent, so the cheap field tests go first and
// the hydrogen count and hybridisation only when those pass.
template <class AtomT>
int AtomRule(const AtomT& atom, bool carbonOnly, uint8_t* seen, size_t seenSize) {
  const unsigned z = atom.GetAtomicNum();
  if ((carbonOnly && z != 6) || z == 1 || atom.IsAromatic()) return 0;
  const unsigned degree = atom.GetDegree();
  if (degree < 3) return 0;
  const unsigned implicitH = atom.GetImplicitHCount();
  // Two or more implicit hydrogens clear the flag whatever the explicit ones.
  if (implicitH >= 2) return 0;
  const unsigned totalH = implicitH + ExplicitHCount(atom);
  if (totalH >= 2 && !HasIsotopicHydrogenNbr(atom)) return 0;
  if (KxGetHybridization(atom) != KxHybridization::SP3) return 0;
  if (z == 7 && degree == 3 && totalH == 1) return -1;
  return IsAtomCentre(atom, seen, seenSize) ? 1 : 0;
}

}  // namespace

bool KxIsStereoBondEnd(const KxAtomBase& atom) {
  if (atom.GetType() == KxMolTypeHashes::Atom)
    return StereoBondEnd(static_cast<const KxAtomTmplt<KxAtomBaseImpl>&>(atom));
  return StereoBondEnd(atom);
}

bool KxAssignSymmetryClasses(KxMolBase& mol) {
  if (mol.NumAtoms() == 0) return false;
  KxFindRingAtomsAndBonds(mol);
  KxSmilesStateLease lease(mol, 0);
  KxSmilesState& state = *lease;
  KxSmilesListForSymmetry(state);
  KxCanonRankFromInvariants(state);
  // The ranking keeps each list entry's atom index at the same position.
  const uint32_t* position = state.graph.position.data();
  unsigned cls = 0;
  for (size_t i = 0; i < state.list.size(); ++i) {
    if (state.atoms[position[i]].classSize != 0) cls = static_cast<unsigned>(i) + 1;
    state.list[i]->SetSymmetryClass(cls);
  }
  return true;
}

bool KxPerceiveChirality(KxMolBase& mol, bool carbonOnly) {
  if (mol.HasPerceived(KxPerceived::Chirality)) return true;
  if (!mol.HasPerceived(KxPerceived::Aromaticity)) KxAssignAromaticFlags(mol, KxAroModel::Quorvel, true, 0, false);
  KxAssignSymmetryClasses(mol);
  mol.SetPerceived(KxPerceived::Chirality, true);
  if (mol.NumAtoms() == 0) return true;

  const size_t seenSize = static_cast<size_t>(mol.GetMaxAtomIdx()) + 1;
  KxPlatform::KxScratchArray<uint8_t> seen(seenSize);
  std::fill_n(seen.data(), seenSize, uint8_t{0});
  {
    const std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      KxAtomBase& atom = it->Current();
      const int chiral = atom.GetType() == KxMolTypeHashes::Atom
                             ? AtomRule(static_cast<const KxAtomTmplt<KxAtomBaseImpl>&>(atom), carbonOnly,
                                        seen.data(), seenSize)
                             : AtomRule(atom, carbonOnly, seen.data(), seenSize);
      if (chiral < 0) continue;  // an invertible secondary amine keeps its flag
      atom.SetChiral(chiral != 0);
    }
  }
  const std::unique_ptr<KxSystem::KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    KxBondBase& bond = it->Current();
    bond.SetChiral(IsBondCentre(bond));
  }
  return true;
}

}  // namespace KxChem
