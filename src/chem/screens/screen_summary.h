#pragma once
// A molecule's atoms and bonds read once into flat arrays, for the screen
// setters: each setter counts one property over the whole molecule, and a
// screen has about a hundred of them, so walking the molecule through its
// iterators once per setter costs more than all their counting.
//
//   KxScreenMoleculeSummary summary;
//   summary.Read(mol);
//   setter.SetSummaryBits(screen, summary);  // the bits SetMoleculeBits(screen, mol) sets
//
// The summary holds the values the molecule's getters gave when it was
// read; the molecule must not change while it is used.
#include <cstdint>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "system/bit_vector.h"

namespace KxChem {

class KxScreenMoleculeSummary {
 public:
  // One atom, in the order of the molecule's atom list.
  struct Atom {
    uint32_t element = 0;
    uint32_t idx = 0;
    int32_t charge = 0;
    uint32_t totalH = 0;          // GetTotalHCount
    uint32_t degree = 0;          // GetDegree (implicit hydrogens included)
    uint32_t explicitDegree = 0;  // GetExplicitDegree
    uint32_t hvyValence = 0;      // GetHvyValence
    uint32_t ringBonds = 0;       // bonds of its bond list in a ring
    // Its bond orders (bond-list order) and its neighbours (neighbour-list
    // order): [orderBegin, orderEnd) of the order array and [nbrBegin,
    // nbrEnd) of the neighbour array.
    uint32_t orderBegin = 0, orderEnd = 0, nbrBegin = 0, nbrEnd = 0;
    bool aromatic = false, inRing = false, halogen = false;
  };
  // A neighbour of an atom and the bond the molecule gives between the two
  // (KxMolBase::GetBond), which a broken molecule may lack.
  struct Neighbour {
    uint32_t atom = 0;  // position in Atoms()
    uint32_t bondOrder = 0;
    bool bond = false, bondInRing = false;
  };
  // One bond, in the order of the molecule's bond list; the elements of its
  // ends when it has both.
  struct Bond {
    uint32_t order = 0;
    uint32_t first = 0, second = 0;
    bool ends = false, aromatic = false, inRing = false;
  };

  // Reads `mol`, reusing the arrays of an earlier molecule.
  void Read(const KxMolBase& mol);

  // The bytes its arrays hold, used or not: what keeping it for the next
  // molecule costs.
  size_t HeldBytes() const;

  const KxMolBase& Molecule() const { return *mol_; }
  // False when an atom index repeats or lies at or beyond GetMaxAtomIdx, or
  // a neighbour is missing from the atom list: the setters then count on
  // the molecule itself.
  bool Usable() const { return usable_; }
  const std::vector<Atom>& Atoms() const { return atoms_; }
  const std::vector<Bond>& Bonds() const { return bonds_; }
  const Neighbour* NeighboursBegin(const Atom& a) const { return nbrs_.data() + a.nbrBegin; }
  const Neighbour* NeighboursEnd(const Atom& a) const { return nbrs_.data() + a.nbrEnd; }
  // Bonds of the atom's bond list whose order is `order` (0 is no wild card).
  uint32_t BondsOfOrder(const Atom& a, uint32_t order) const {
    uint32_t n = 0;
    for (uint32_t i = a.orderBegin; i < a.orderEnd; ++i) n += orders_[i] == order ? 1u : 0u;
    return n;
  }

  template <class Test>
  uint32_t CountAtoms(Test&& test) const {
    uint32_t n = 0;
    for (const Atom& a : atoms_) n += test(a) ? 1u : 0u;
    return n;
  }
  // Calls fn(atom) for the atoms of `element`, or of an element in `set`
  // (KxBitVector::IsSet): only the atoms of those elements are looked at.
  template <class Fn>
  void ForAtomsOf(uint32_t element, Fn&& fn) const {
    const uint32_t slot = Slot(element);
    for (uint32_t i = atomSlotStart_[slot]; i < atomSlotStart_[slot + 1]; ++i) {
      const Atom& a = atoms_[atomsBySlot_[i]];
      if (a.element == element) fn(a);
    }
  }
  template <class Fn>
  void ForAtomsIn(const KxSystem::KxBitVector& set, Fn&& fn) const {
    for (uint32_t slot : slotsPresent_) {
      if (slot < kElementSlots && !set.IsSet(slot)) continue;
      for (uint32_t i = atomSlotStart_[slot]; i < atomSlotStart_[slot + 1]; ++i) {
        const Atom& a = atoms_[atomsBySlot_[i]];
        if (slot < kElementSlots || set.IsSet(a.element)) fn(a);
      }
    }
  }
  // Those atoms that pass `test`.
  template <class Test>
  uint32_t CountAtomsOf(uint32_t element, Test&& test) const {
    uint32_t n = 0;
    ForAtomsOf(element, [&](const Atom& a) { n += test(a) ? 1u : 0u; });
    return n;
  }
  template <class Test>
  uint32_t CountAtomsIn(const KxSystem::KxBitVector& set, Test&& test) const {
    uint32_t n = 0;
    ForAtomsIn(set, [&](const Atom& a) { n += test(a) ? 1u : 0u; });
    return n;
  }
  template <class Test>
  uint32_t CountBonds(Test&& test) const {
    uint32_t n = 0;
    for (const Bond& b : bonds_) n += test(b) ? 1u : 0u;
    return n;
  }
  // Bonds that pass `test`, looking only at bonds with an end of `element`
  // (every bond for 0).
  template <class Test>
  uint32_t CountBondsAt(uint32_t element, Test&& test) const {
    if (element == 0) return CountBonds(test);
    uint32_t n = 0;
    const uint32_t slot = Slot(element);
    for (uint32_t i = bondSlotStart_[slot]; i < bondSlotStart_[slot + 1]; ++i) n += test(bonds_[bondsBySlot_[i]]) ? 1u : 0u;
    return n;
  }

 private:
  // Atoms and bonds are grouped by element: one slot per element below
  // kElementSlots, one for all the others.
  static constexpr uint32_t kElementSlots = 128;
  static uint32_t Slot(uint32_t element) { return element < kElementSlots ? element : kElementSlots; }
  void GroupByElement();

  const KxMolBase* mol_ = nullptr;
  bool usable_ = false;
  std::vector<Atom> atoms_;
  std::vector<Bond> bonds_;
  std::vector<uint32_t> orders_;
  std::vector<Neighbour> nbrs_;
  std::vector<uint32_t> nbrIdx_;    // atom index of each neighbour, until resolved
  std::vector<uint32_t> positionOf_;  // by atom index: position + 1, 0 for none
  // Positions of the atoms (bonds) of slot z: atomsBySlot_[atomSlotStart_[z]
  // to atomSlotStart_[z + 1]); a bond is listed under each end's slot, once
  // when both ends share it, and under none without two ends.
  std::vector<uint32_t> atomsBySlot_, bondsBySlot_;
  std::vector<uint32_t> atomSlotStart_, bondSlotStart_;
  std::vector<uint32_t> slotsPresent_;  // slots holding atoms
};

}  // namespace KxChem
