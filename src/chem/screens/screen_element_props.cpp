/*
 * Counts, for one element or element set, the atoms with a given connectivity, explicit degree,
 * total hydrogen count or bond-order sum: exactly on molecules, and on queries only where an
 * atom's expression forces the property. Molecule counts filter the atoms with CountIf. Query
 * counts run a predicate over each query atom and its expression, through FramedAtomCount or
 * CountQueryAtoms. Each setter class answers its molecule, query and summary counts with the same
 * element (or set) and value, using these functions or the summary's per-atom fields.
 */
#include "chem/screens/screen_element_props.h"

#include "chem/query/expr.h"
#include "chem/screens/screen_counters.h"
#include "chem/screens/screens_internal.h"

namespace KxChem {

using screens_internal::CountIf;
using screens_internal::CountQueryAtoms;
using screens_internal::FramedAtomCount;
using screens_internal::QueryAtomOf;
using screens_internal::RequiresElement;

namespace {

using SummaryAtom = KxScreenMoleculeSummary::Atom;

// The element test runs first, so `test` is evaluated only on atoms of that element.
template <class Test>
uint32_t CountOfElement(const KxMolBase& mol, uint32_t element, Test test) {
  return CountIf(mol.GetAtoms(), [&](const KxAtomBase& a) { return a.GetAtomicNum() == element && test(a); });
}

// A query atom counts only when the fold is definitely true and yields exactly `value`. An unknown
// or false result, as for an expression that leaves the property open, never counts.
bool FoldsTo(KxTriState (*fold)(const KxExprBase*, uint32_t&), const KxExprBase* e, uint32_t value) {
  uint32_t v = 0;
  return fold(e, v).IsTrue() && v == value;
}

// A hydrogen-count node that allows more than one count.
bool IsHCountRange(const KxExprBase& node) {
  const auto& h = static_cast<const KxHCountExpr&>(node);
  // Both bounds at -1 mark a node with no range given, which is not a range. Equal bounds are one
  // exact count. For example, H{1,3} has min 1 and max 3, so it is a range; min and max both 2 is
  // not.
  const bool bare = h.GetMin() == -1 && h.GetMax() == -1;
  return !bare && h.GetMin() != h.GetMax();
}

// Even when the fold yields `value`, any hydrogen-count range node in the expression keeps the
// atom from counting, so the count is never claimed from an expression that also allows others.
bool RequiresHCount(const KxExprBase* e, uint32_t value) {
  uint32_t count = 0;
  return KxExprRequiredHCount(e, count).IsTrue() && count == value &&
         !KxExprHasType(e, KxExprType::HCount, IsHCountRange);
}

// At least is enough here: an atom forced to have 3 hydrogens counts for a minimum of 2, while a
// forced 1 does not.
bool RequiresMinHCount(const KxExprBase* e, uint32_t value) {
  uint32_t count = 0;
  return KxExprRequiredMinHCount(e, count).IsTrue() && count >= value && !KxExprHasTypeCode32(e);
}

// Required bond orders of the atom's query bonds, 1 where open; bonds to
// query hydrogens add nothing.
uint32_t BondOrderSum(const KxQAtomBase& atom) {
  uint32_t sum = 0;
  screens_internal::ForEach(atom.GetQBonds(), [&](const KxQBondBase& b) {
    const KxQAtomBase* other = QueryAtomOf(b.GetNbr(&atom));
    // The return skips only this bond, not the rest of the loop. A neighbour that is not a query
    // atom (null from QueryAtomOf) is counted normally. For example, C(=O) with an open bond to *
    // and a bond to [#1] sums 2 + 1 + 0 = 3.
    if (other && RequiresElement(other->GetExpr(), 1)) return;
    uint32_t order = 0;
    sum += KxExprRequiredBondOrder(b.GetExpr(), order).IsTrue() ? order : 1;
  });
  return sum;
}

}  // namespace

uint32_t KxScreenCountElementConnectivity(const KxMolBase& mol, uint32_t element, uint32_t value) {
  return CountOfElement(mol, element, [&](const KxAtomBase& a) { return a.GetDegree() == value; });
}
uint32_t KxScreenCountElementHCount(const KxMolBase& mol, uint32_t element, uint32_t value) {
  return CountOfElement(mol, element, [&](const KxAtomBase& a) { return a.GetTotalHCount() == value; });
}
uint32_t KxScreenCountElementMinHCount(const KxMolBase& mol, uint32_t element, uint32_t value) {
  return CountOfElement(mol, element, [&](const KxAtomBase& a) { return a.GetTotalHCount() >= value; });
}
uint32_t KxScreenCountRingElementMinHCount(const KxMolBase& mol, uint32_t element, uint32_t value) {
  return CountOfElement(mol, element,
                        [&](const KxAtomBase& a) { return a.IsInRing() && a.GetTotalHCount() >= value; });
}
uint32_t KxScreenCountElementMinHvyValence(const KxMolBase& mol, uint32_t element, uint32_t value) {
  return CountOfElement(mol, element, [&](const KxAtomBase& a) { return KxScreenAtomBondOrderSum(a) >= value; });
}

// Bonds for which GetNbr gives null add nothing. For example, the prepared carbonyl carbon of
// acetone sums 2 + 1 + 1 = 4.
uint32_t KxScreenAtomBondOrderSum(const KxAtomBase& atom) {
  uint32_t sum = 0;
  screens_internal::ForEach(atom.GetBonds(), [&](const KxBondBase& b) {
    if (b.GetNbr(&atom)) sum += b.GetOrder();
  });
  return sum;
}

// The connectivity must fold to exactly `value`; an expression that leaves it open adds nothing.
uint32_t KxScreenQueryCountElementConnectivity(const KxQMolBase& query, uint32_t element, uint32_t value) {
  return FramedAtomCount(query, true, [&](const KxQAtomBase&, const KxExprBase* e) {
    return RequiresElement(e, element) && FoldsTo(KxExprRequiredConnectivity, e, value);
  });
}

uint32_t KxScreenQueryCountElementDegree(const KxQMolBase& query, uint32_t element, uint32_t value) {
  return FramedAtomCount(query, true, [&](const KxQAtomBase&, const KxExprBase* e) {
    return RequiresElement(e, element) && FoldsTo(KxExprRequiredDegree, e, value);
  });
}

uint32_t KxScreenQueryCountElementHCount(const KxQMolBase& query, uint32_t element, uint32_t value) {
  return FramedAtomCount(query, true, [&](const KxQAtomBase&, const KxExprBase* e) {
    return RequiresElement(e, element) && RequiresHCount(e, value);
  });
}

uint32_t KxScreenQueryCountElementMinHCount(const KxQMolBase& query, uint32_t element, uint32_t value) {
  return CountQueryAtoms(query, [&](const KxQAtomBase&, const KxExprBase* e) {
    return RequiresElement(e, element) && RequiresMinHCount(e, value);
  });
}

// The ring test uses the query atom's own ring flag, not its expression.
uint32_t KxScreenQueryCountRingElementMinHCount(const KxQMolBase& query, uint32_t element, uint32_t value) {
  return CountQueryAtoms(query, [&](const KxQAtomBase& a, const KxExprBase* e) {
    return a.IsInRing() && RequiresElement(e, element) && RequiresMinHCount(e, value);
  });
}

// The bond-order sum here comes from the atom's query bonds, not from its expression; the
// expression only has to force the element.
uint32_t KxScreenQueryCountElementMinHvyValence(const KxQMolBase& query, uint32_t element, uint32_t value) {
  return FramedAtomCount(query, true, [&](const KxQAtomBase& a, const KxExprBase* e) {
    return RequiresElement(e, element) && BondOrderSum(a) >= value;
  });
}

// Membership must be definitely true: an expression that may also match an element outside the set
// never counts.
uint32_t KxScreenQueryCountElementSetMinHvyValence(const KxQMolBase& query, const KxBitVector& set,
                                                   uint32_t value) {
  return FramedAtomCount(query, true, [&](const KxQAtomBase& a, const KxExprBase* e) {
    return KxScreenExprWithinElementSet(e, set).IsTrue() && BondOrderSum(a) >= value;
  });
}

uint32_t KxScreenConnectionElementSetter::CountInMolecule(const KxMolBase& mol) const {
  return KxScreenCountElementConnectivity(mol, element_, value_);
}
uint32_t KxScreenConnectionElementSetter::CountInQuery(const KxQMolBase& query) const {
  return KxScreenQueryCountElementConnectivity(query, element_, value_);
}
uint32_t KxScreenConnectionElementSetter::CountInSummary(const KxScreenMoleculeSummary& summary) const {
  return summary.CountAtomsOf(element_, [&](const SummaryAtom& a) { return a.degree == value_; });
}

// The molecule side compares explicit degree (bonds only), while the query side folds the required
// degree.
uint32_t KxScreenDegreeElementSetter::CountInMolecule(const KxMolBase& mol) const {
  return CountOfElement(mol, element_, [&](const KxAtomBase& a) { return a.GetExplicitDegree() == value_; });
}
uint32_t KxScreenDegreeElementSetter::CountInQuery(const KxQMolBase& query) const {
  return KxScreenQueryCountElementDegree(query, element_, value_);
}
uint32_t KxScreenDegreeElementSetter::CountInSummary(const KxScreenMoleculeSummary& summary) const {
  return summary.CountAtomsOf(element_, [&](const SummaryAtom& a) { return a.explicitDegree == value_; });
}

uint32_t KxScreenHCountElementSetter::CountInMolecule(const KxMolBase& mol) const {
  return KxScreenCountElementHCount(mol, element_, value_);
}
uint32_t KxScreenHCountElementSetter::CountInQuery(const KxQMolBase& query) const {
  return KxScreenQueryCountElementHCount(query, element_, value_);
}
uint32_t KxScreenHCountElementSetter::CountInSummary(const KxScreenMoleculeSummary& summary) const {
  return summary.CountAtomsOf(element_, [&](const SummaryAtom& a) { return a.totalH == value_; });
}

uint32_t KxScreenMinHvyValenceElementSetter::CountInMolecule(const KxMolBase& mol) const {
  return KxScreenCountElementMinHvyValence(mol, element_, value_);
}
uint32_t KxScreenMinHvyValenceElementSetter::CountInQuery(const KxQMolBase& query) const {
  return KxScreenQueryCountElementMinHvyValence(query, element_, value_);
}
uint32_t KxScreenMinHvyValenceElementSetter::CountInSummary(const KxScreenMoleculeSummary& summary) const {
  return summary.CountAtomsOf(element_, [&](const SummaryAtom& a) { return a.hvyValence >= value_; });
}

// Set membership is tested by atomic number, the same bond-order sum then applying as for a single
// element.
uint32_t KxScreenMinHvyValenceElementSetSetter::CountInMolecule(const KxMolBase& mol) const {
  return CountIf(mol.GetAtoms(),
                 [&](const KxAtomBase& a) { return set_.IsSet(a.GetAtomicNum()) && KxScreenAtomBondOrderSum(a) >= value_; });
}
uint32_t KxScreenMinHvyValenceElementSetSetter::CountInQuery(const KxQMolBase& query) const {
  return KxScreenQueryCountElementSetMinHvyValence(query, set_, value_);
}
uint32_t KxScreenMinHvyValenceElementSetSetter::CountInSummary(const KxScreenMoleculeSummary& summary) const {
  return summary.CountAtomsIn(set_, [&](const SummaryAtom& a) { return a.hvyValence >= value_; });
}

}  // namespace KxChem
