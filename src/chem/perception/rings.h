#pragma once
// Rings, ring systems and connected components.
//
// Ring perception marks which atoms and bonds lie on a ring (the in-ring
// flags of atoms and bonds) and nothing else: no ring list, no smallest set
// of smallest rings. Ring sizes and the atoms of a ring are asked on demand
// from those marks; the size queries and the ring-system numbering read the
// flags as they are, so callers run KxFindRingAtomsAndBonds first.
//
//   KxFindRingAtomsAndBonds(mol);
//   if (KxAtomGetSmallestRingSize(atom) == 6) ...
//
// Every walk here keeps its own explicit stack: a 100,000-atom chain or ring
// costs memory in proportion, never native stack depth.
#include <cstdint>
#include <memory>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// Marks every live atom and bond: in a ring or not (a bond is in a ring
// unless it is a bridge). Returns at once when KxPerceived::Rings is set,
// and sets it otherwise. Linear in atoms and bonds.
void KxFindRingAtomsAndBonds(KxMolBase& mol);

// Size of the smallest ring through the atom (bond); 0 when it is not in a
// ring. Rings of up to 6 atoms are searched first, larger ones only when
// there is none; an atom (bond) whose only ring holds every atom gives
// NumAtoms.
unsigned int KxAtomGetSmallestRingSize(const KxAtomBase& atom);
unsigned int KxBondGetSmallestRingSize(const KxBondBase& bond);

// Whether the atom (bond) lies on a simple cycle of exactly `size` ring
// bonds. False for sizes below 3 and for items not in a ring.
bool KxAtomIsInRingSize(const KxAtomBase& atom, unsigned int size);
bool KxBondIsInRingSize(const KxBondBase& bond, unsigned int size);

// The atoms of the first ring of exactly `size` atoms found through `atom`,
// in path order starting with `atom`. False, with `ring` empty, for a null
// atom, an atom not in a ring, a size below 3 or above the atom count, or
// when there is no such ring.
bool KxGetAtomRingOfSize(const KxAtomBase* atom, unsigned int size, std::vector<KxAtomBase*>& ring);

// The ring-size questions above, asked many times of one molecule: the
// molecule's graph and ring flags are read once, when the view is built,
// and each question then costs what its walk visits in the atom's ring
// system rather than a copy of the whole molecule. The answers are those of
// the free functions (the same walks, in the same order), as long as the
// molecule's atoms, bonds and ring flags do not change while the view is
// in use; build it after ring perception. An item of another molecule is
// answered by the free function. Not for use by two threads at once.
//
//   KxRingSizeView rings(mol);
//   for (...) if (rings.AtomRingOfSize(atom, 6, ring)) ...
class KxRingSizeView {
 public:
  explicit KxRingSizeView(const KxMolBase& mol);
  ~KxRingSizeView();
  KxRingSizeView(const KxRingSizeView&) = delete;
  KxRingSizeView& operator=(const KxRingSizeView&) = delete;

  const KxMolBase& Mol() const;
  unsigned int AtomSmallestRingSize(const KxAtomBase& atom);
  unsigned int BondSmallestRingSize(const KxBondBase& bond);
  bool AtomIsInRingSize(const KxAtomBase& atom, unsigned int size);
  bool BondIsInRingSize(const KxBondBase& bond, unsigned int size);
  bool AtomRingOfSize(const KxAtomBase* atom, unsigned int size, std::vector<KxAtomBase*>& ring);

 private:
  struct Queries;
  std::unique_ptr<Queries> q_;
};

// While one lives on a thread, the free ring-size queries above answer the
// items of its molecule from one view of it, built on the first question:
// the same answers, without reading the whole molecule again for each
// question. The molecule's atoms, bonds and ring flags must not change
// while it lives. Nests; an inner one for another molecule hides an outer.
class KxRingSizeViewInUse {
 public:
  explicit KxRingSizeViewInUse(const KxMolBase& mol);
  ~KxRingSizeViewInUse();
  KxRingSizeViewInUse(const KxRingSizeViewInUse&) = delete;
  KxRingSizeViewInUse& operator=(const KxRingSizeViewInUse&) = delete;

  // The innermost one of this thread when it is for `mol`, else null.
  static KxRingSizeViewInUse* For(const KxMolBase* mol);
  KxRingSizeView& View();

 private:
  const KxMolBase& mol_;
  std::unique_ptr<KxRingSizeView> view_;
  KxRingSizeViewInUse* outer_;
};

// Numbers the connected components 1 to n in the order of their first atom
// in GetAtoms; parts[i] for i below GetMaxAtomIdx is the number of atom i,
// 0 for indices without a live atom. Returns n (0 for a null array).
unsigned int KxDetermineComponents(const KxMolBase& mol, unsigned int* parts);

// Numbers the ring systems (ring atoms joined by ring bonds: spiro and
// fused rings are one system, rings joined by a chain bond two) 1 to n in
// the order of their first ring atom; systems[i] is 0 for chain atoms and
// indices without a live atom. Returns n (0 for a null array).
unsigned int KxDetermineRingSystems(const KxMolBase& mol, unsigned int* systems);

// Selects the atoms (T = KxAtomBase) or bonds (T = KxBondBase) of one
// component or ring system: true when the entry of its own copy of the part
// array at the item's GetIdx equals the part number. An index at or beyond
// the array's length gives false. Copies are deep, so a copy outlives the
// predicate it came from.
template <class T>
class KxPartPredT : public KxUnaryPredicate<T> {
 public:
  KxPartPredT(const unsigned int* parts, uint32_t length, uint32_t part)
      : parts_(CopyOf(parts, length)), length_(parts ? length : 0), part_(part) {}
  KxPartPredT(const KxPartPredT& other)
      : KxUnaryPredicate<T>(), parts_(CopyOf(other.parts_.get(), other.length_)), length_(other.length_),
        part_(other.part_) {}
  KxPartPredT& operator=(const KxPartPredT& other) {
    if (this != &other) {
      parts_ = CopyOf(other.parts_.get(), other.length_);
      length_ = other.length_;
      part_ = other.part_;
    }
    return *this;
  }
  ~KxPartPredT() override = default;

  bool operator()(const T& item) const override {
    const unsigned int idx = item.GetIdx();
    return idx < length_ && parts_[idx] == part_;
  }
  KxPartPredT* CreateCopy() const override { return new KxPartPredT(*this); }

 private:
  static std::unique_ptr<unsigned int[]> CopyOf(const unsigned int* parts, uint32_t length) {
    std::unique_ptr<unsigned int[]> copy(new unsigned int[length ? length : 1]);
    for (uint32_t i = 0; i < length && parts; ++i) copy[i] = parts[i];
    return copy;
  }

  std::unique_ptr<unsigned int[]> parts_;
  uint32_t length_;
  uint32_t part_;
};

}  // namespace KxChem
