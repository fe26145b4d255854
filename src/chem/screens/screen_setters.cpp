/*
 * Each setter counts one feature of a structure in one of three ways: exactly on a molecule, on a
 * query from what its atom expressions force, or from a precomputed molecule summary. The public
 * Set*Bits entry points pick the matching count and hand it to SetBits, which turns it into
 * threshold bits. The summary counts repeat the molecule tests on flat fields such as aromatic,
 * inRing, order and element. The molecule and query counts are mostly delegated to the shared
 * counter functions.
 */
#include "chem/screens/screen_setters.h"

#include "chem/query/expr_analysis.h"
#include "chem/screens/screen_bits.h"
#include "chem/screens/screen_counters.h"
#include "chem/screens/screens_internal.h"

namespace KxChem {

using screens_internal::CountIf;

namespace {
// Order 0 is a wildcard that matches any bond, while order 2 matches only bonds whose GetOrder is
// 2.
bool OfOrder(const KxBondBase& b, uint32_t order) { return order == 0 || b.GetOrder() == order; }
}  // namespace

KxScreenSetterBase::~KxScreenSetterBase() = default;

// With thresholds {1, 2}, a count of 1 sets only the first bit and a count of 3 sets both. An
// empty bits_ sets nothing, but the count is still returned.
uint32_t KxScreenSetterBase::SetBits(KxBitVector& screen, uint32_t count) const {
  for (const KxScreenThresholdBit& b : bits_) KxScreenSetBitIfAtLeast(screen, b.bit, count, b.threshold);
  return count;
}

uint32_t KxScreenSetterBase::SetMoleculeBits(KxBitVector& screen, const KxMolBase& mol) const {
  return SetBits(screen, CountInMolecule(mol));
}

uint32_t KxScreenSetterBase::SetQueryBits(KxBitVector& screen, const KxQMolBase& query) const {
  return SetBits(screen, CountInQuery(query));
}

uint32_t KxScreenSetterBase::SetSummaryBits(KxBitVector& screen, const KxScreenMoleculeSummary& summary) const {
  // An unusable summary is not read at all, and the count then comes from the molecule it wraps.
  return SetBits(screen, summary.Usable() ? CountInSummary(summary) : CountInMolecule(summary.Molecule()));
}

namespace {
using SummaryAtom = KxScreenMoleculeSummary::Atom;
using SummaryBond = KxScreenMoleculeSummary::Bond;

// Mirrors OfOrder on the summary's stored order, with the same 0 wildcard.
bool SummaryBondOfOrder(const SummaryBond& b, uint32_t order) { return order == 0 || b.order == order; }
bool SummaryBondHasElements(const SummaryBond& b, uint32_t first, uint32_t second) {
  // When both elements are 0, every bond matches, even one without ends. Otherwise the bond must
  // record its ends, so an endless bond fails whenever an element is asked for.
  return (first == 0 && second == 0) || (b.ends && KxScreenEndsHaveElements(b.first, b.second, first, second));
}
}  // namespace

uint32_t KxScreenAliphaticBondSetter::CountInMolecule(const KxMolBase& mol) const {
  // Each bond of the molecule is tested on its own: it must not be aromatic, must be of order_,
  // and must join first_ and second_.
  return CountIf(mol.GetBonds(), [&](const KxBondBase& b) {
    return !b.IsAromatic() && OfOrder(b, order_) && KxScreenBondHasElements(b, first_, second_);
  });
}
uint32_t KxScreenAliphaticBondSetter::CountInQuery(const KxQMolBase& query) const {
  return KxScreenQueryCountAliphaticBonds(query, order_, first_, second_);
}
uint32_t KxScreenAliphaticBondSetter::CountInSummary(const KxScreenMoleculeSummary& summary) const {
  // The key is first_, or second_ when first_ is 0, so first 0 and second 8 gives key 8. The
  // predicate still checks the full element pair.
  return summary.CountBondsAt(first_ != 0 ? first_ : second_, [&](const SummaryBond& b) {
    return !b.aromatic && SummaryBondOfOrder(b, order_) && SummaryBondHasElements(b, first_, second_);
  });
}

uint32_t KxScreenBondOrderElementSetSetter::CountInMolecule(const KxMolBase& mol) const {
  return KxScreenCountElementSetBondOrder(mol, set_, order_, minBonds_);
}
uint32_t KxScreenBondOrderElementSetSetter::CountInQuery(const KxQMolBase& query) const {
  return KxScreenQueryCountElementSetBondOrder(query, set_, order_, minBonds_);
}
uint32_t KxScreenBondOrderElementSetSetter::CountInSummary(const KxScreenMoleculeSummary& summary) const {
  // Counts atoms of set_ that have at least minBonds_ bonds of exactly order_. For example, with
  // minBonds_ 2 and order_ 2, an atom with one double bond is not counted.
  return summary.CountAtomsIn(set_, [&](const SummaryAtom& a) { return summary.BondsOfOrder(a, order_) >= minBonds_; });
}

uint32_t KxScreenBondOrderElementSetter::CountInMolecule(const KxMolBase& mol) const {
  return KxScreenCountElementBondOrder(mol, element_, order_, minBonds_);
}
uint32_t KxScreenBondOrderElementSetter::CountInQuery(const KxQMolBase& query) const {
  return KxScreenQueryCountElementBondOrder(query, element_, order_, minBonds_);
}
uint32_t KxScreenBondOrderElementSetter::CountInSummary(const KxScreenMoleculeSummary& summary) const {
  // This is the single-element form of the set version above, with the same minBonds_ test.
  return summary.CountAtomsOf(element_,
                              [&](const SummaryAtom& a) { return summary.BondsOfOrder(a, order_) >= minBonds_; });
}

uint32_t KxScreenChainBondSetter::CountInMolecule(const KxMolBase& mol) const {
  // A bond counts here only when it is outside every ring, whatever its aromaticity.
  return CountIf(mol.GetBonds(), [&](const KxBondBase& b) {
    return !b.IsInRing() && OfOrder(b, order_) && KxScreenBondHasElements(b, first_, second_);
  });
}
uint32_t KxScreenChainBondSetter::CountInQuery(const KxQMolBase& query) const {
  return KxScreenQueryCountChainBonds(query, order_, first_, second_);
}
uint32_t KxScreenChainBondSetter::CountInSummary(const KxScreenMoleculeSummary& summary) const {
  // Uses the same key choice as the aliphatic bond count, with inRing in place of aromatic.
  return summary.CountBondsAt(first_ != 0 ? first_ : second_, [&](const SummaryBond& b) {
    return !b.inRing && SummaryBondOfOrder(b, order_) && SummaryBondHasElements(b, first_, second_);
  });
}

uint32_t KxScreenTripleBondSetter::CountInMolecule(const KxMolBase& mol) const {
  return KxScreenCountTripleBonds(mol);
}
uint32_t KxScreenTripleBondSetter::CountInQuery(const KxQMolBase& query) const {
  return KxScreenQueryCountTripleBonds(query);
}
uint32_t KxScreenTripleBondSetter::CountInSummary(const KxScreenMoleculeSummary& summary) const {
  // Only the stored order 3 counts as a triple bond.
  return summary.CountBonds([](const SummaryBond& b) { return b.order == 3; });
}

uint32_t KxScreenAnyChargeSetter::CountInMolecule(const KxMolBase& mol) const {
  // Any nonzero formal charge counts, so charges +1 and -2 each add one.
  return CountIf(mol.GetAtoms(), [](const KxAtomBase& a) { return a.GetFormalCharge() != 0; });
}
uint32_t KxScreenAnyChargeSetter::CountInQuery(const KxQMolBase& query) const {
  return KxScreenQueryCountAnyCharge(query);
}
uint32_t KxScreenAnyChargeSetter::CountInSummary(const KxScreenMoleculeSummary& summary) const {
  return summary.CountAtoms([](const SummaryAtom& a) { return a.charge != 0; });
}

uint32_t KxScreenChargeSetter::CountInMolecule(const KxMolBase& mol) const {
  return KxScreenCountCharge(mol, charge_, element_);
}
uint32_t KxScreenChargeSetter::CountInQuery(const KxQMolBase& query) const {
  return KxScreenQueryCountCharge(query, charge_, element_);
}
uint32_t KxScreenChargeSetter::CountInSummary(const KxScreenMoleculeSummary& summary) const {
  const auto charged = [&](const SummaryAtom& a) { return a.charge == charge_; };
  // With element_ 0, every atom with charge_ counts. With element_ 8, only atoms of element 8 with
  // that charge count.
  return element_ == 0 ? summary.CountAtoms(charged) : summary.CountAtomsOf(element_, charged);
}

uint32_t KxScreenAliphaticElementSetter::CountInMolecule(const KxMolBase& mol) const {
  return KxScreenCountAliphaticElement(mol, element_);
}
uint32_t KxScreenAliphaticElementSetter::CountInQuery(const KxQMolBase& query) const {
  return KxScreenQueryCountAliphaticElement(query, element_);
}
uint32_t KxScreenAliphaticElementSetter::CountInSummary(const KxScreenMoleculeSummary& summary) const {
  // A summary atom of element_ counts when its aromatic flag is clear.
  return summary.CountAtomsOf(element_, [](const SummaryAtom& a) { return !a.aromatic; });
}

uint32_t KxScreenAromaticElementSetter::CountInMolecule(const KxMolBase& mol) const {
  return KxScreenCountAromaticElement(mol, element_);
}
uint32_t KxScreenAromaticElementSetter::CountInQuery(const KxQMolBase& query) const {
  return KxScreenQueryCountAromaticElement(query, element_);
}
uint32_t KxScreenAromaticElementSetter::CountInSummary(const KxScreenMoleculeSummary& summary) const {
  // The exact complement of the aliphatic count for the same element.
  return summary.CountAtomsOf(element_, [](const SummaryAtom& a) { return a.aromatic; });
}

uint32_t KxScreenElementSetSetter::CountInMolecule(const KxMolBase& mol) const {
  // Membership is tested by atomic number, so an atom whose number is not in set_ adds nothing.
  return CountIf(mol.GetAtoms(), [&](const KxAtomBase& a) { return set_.IsSet(a.GetAtomicNum()); });
}
uint32_t KxScreenElementSetSetter::CountInQuery(const KxQMolBase& query) const {
  return KxScreenQueryCountElementSet(query, set_);
}
uint32_t KxScreenElementSetSetter::CountInSummary(const KxScreenMoleculeSummary& summary) const {
  // The predicate accepts every atom, so the result is just the number of atoms whose element is
  // in set_.
  return summary.CountAtomsIn(set_, [](const SummaryAtom&) { return true; });
}

uint32_t KxScreenElementSetter::CountInMolecule(const KxMolBase& mol) const {
  return KxScreenCountElement(mol, element_);
}
uint32_t KxScreenElementSetter::CountInQuery(const KxQMolBase& query) const {
  return KxScreenQueryCountElement(query, element_);
}
uint32_t KxScreenElementSetter::CountInSummary(const KxScreenMoleculeSummary& summary) const {
  return summary.CountAtomsOf(element_, [](const SummaryAtom&) { return true; });
}

uint32_t KxScreenHalideSetter::CountInMolecule(const KxMolBase& mol) const {
  return CountIf(mol.GetAtoms(), [](const KxAtomBase& a) { return a.IsHalogen(); });
}
uint32_t KxScreenHalideSetter::CountInQuery(const KxQMolBase& query) const {
  // A query atom counts only when its expression, folded, requires a halogen.
  return KxScreenQueryCountAtomsByFold(query, KxScreenExprRequiresHalogen);
}
uint32_t KxScreenHalideSetter::CountInSummary(const KxScreenMoleculeSummary& summary) const {
  return summary.CountAtoms([](const SummaryAtom& a) { return a.halogen; });
}

uint32_t KxScreenRingElementSetter::CountInMolecule(const KxMolBase& mol) const {
  return KxScreenCountRingElement(mol, element_);
}
uint32_t KxScreenRingElementSetter::CountInQuery(const KxQMolBase& query) const {
  return KxScreenQueryCountRingElement(query, element_);
}
uint32_t KxScreenRingElementSetter::CountInSummary(const KxScreenMoleculeSummary& summary) const {
  // Atoms of element_ count only when their inRing flag is set.
  return summary.CountAtomsOf(element_, [](const SummaryAtom& a) { return a.inRing; });
}

uint32_t KxScreenAdjacentElementSetter::CountInMolecule(const KxMolBase& mol) const {
  return KxScreenCountAdjacentElements(mol, first_, second_);
}
uint32_t KxScreenAdjacentElementSetter::CountInQuery(const KxQMolBase& query) const {
  return KxScreenQueryCountAdjacentElements(query, first_, second_);
}
uint32_t KxScreenAdjacentElementSetter::CountInSummary(const KxScreenMoleculeSummary& summary) const {
  // Neighbours are held as indices into this array, so it is read once here and indexed inside the
  // loop.
  const std::vector<SummaryAtom>& atoms = summary.Atoms();
  uint32_t n = 0;
  summary.ForAtomsIn(first_, [&](const SummaryAtom& a) {
    for (auto x = summary.NeighboursBegin(a); x != summary.NeighboursEnd(a); ++x) {
      const SummaryAtom& b = atoms[x->atom];
      // Each neighbour in second_ is counted from atom a only when a's idx is not below the
      // neighbour's. For atoms 2 and 5 that are both in both sets, the bond is counted from 5 and
      // skipped from 2, giving 1.
      n += second_.IsSet(b.element) && a.idx >= b.idx ? 1u : 0u;
    }
  });
  return n;
}

uint32_t KxScreenExoElementSetSetter::CountInMolecule(const KxMolBase& mol) const {
  return CountIf(mol.GetAtoms(), [&](const KxAtomBase& a) {
    // Passes order_ with ring size 0 and no output, so only the yes-or-no result of the exo-bond
    // test is used.
    return set_.IsSet(a.GetAtomicNum()) && KxScreenAtomExoBondTest(mol, &a, order_, 0, nullptr);
  });
}
uint32_t KxScreenExoElementSetSetter::CountInQuery(const KxQMolBase& query) const {
  return CountIf(query.GetQAtoms(), [&](const KxQAtomBase& a) {
    // The query atom's expression must force membership in set_ (IsTrue), not merely allow it,
    // before the exo-bond test is made.
    return KxScreenExprWithinElementSet(a.GetExpr(), set_).IsTrue() &&
           KxScreenQueryAtomExoBondTest(query, &a, order_, 0, nullptr);
  });
}
// KxScreenAtomExoBondTest with no ring size: a neighbour in a ring with at
// least 2 ring bonds, 3 when the joining bond is itself in a ring.
uint32_t KxScreenExoElementSetSetter::CountInSummary(const KxScreenMoleculeSummary& summary) const {
  const std::vector<SummaryAtom>& atoms = summary.Atoms();
  return summary.CountAtomsIn(set_, [&](const SummaryAtom& a) {
    for (auto x = summary.NeighboursBegin(a); x != summary.NeighboursEnd(a); ++x) {
      const SummaryAtom& ring = atoms[x->atom];
      // Unlike the bond setters, order_ 0 is no wildcard here, because bondOrder must equal it
      // exactly. A joining ring bond is itself one of the neighbour's ring bonds. So a neighbour
      // with ringBonds 2 qualifies through a chain bond but not through a ring bond.
      if (x->bond && x->bondOrder == order_ && ring.inRing && ring.ringBonds >= (x->bondInRing ? 3u : 2u))
        return true;
    }
    // Atoms with no neighbours, or with none that pass the test, are not counted.
    return false;
  });
}

}  // namespace KxChem
