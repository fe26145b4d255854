#pragma once
// Counters behind the screen setters. A molecule counter counts atoms or
// bonds exactly; its query twin counts the query atoms or bonds whose
// expressions force the feature on everything they match, so a query's count
// never exceeds the count of any molecule it matches.
//
// Query frame (every query counter unless noted): a one-atom query that is a
// recursive SMARTS or an Or of them takes the minimum of the counter over
// those patterns; an And of them takes the maximum; any other query counts
// its own atoms or bonds.
#include <cstdint>

#include "chem/molecule/mol_base.h"
#include "chem/query/expr.h"
#include "chem/query/expr_analysis.h"
#include "system/bit_vector.h"
#include "system/predicate.h"

namespace KxChem {

using KxSystem::KxBitVector;

// Whether every element `expr` allows lies in `set`, as the query counters
// ask it: KxExprWithinElementSet with recursive SMARTS followed, except
// that a recursive SMARTS answers for the atom it tests, the first atom of
// its pattern (the shared fold accepts it when any atom of the pattern lies
// in the set, so "[$(C=O)]" would count as an oxygen).
KxTriState KxScreenExprWithinElementSet(const KxExprBase* expr, const KxBitVector& set);
// The same question for the halogens F, Cl, Br and I (a halogen primitive
// answers true): the halide counter's test in place of KxExprRequiresHalogen,
// which a recursive SMARTS passes when its pattern merely contains a
// halogen, so that "[$(CCCl),$(CCBr)]" counted as a halide.
KxTriState KxScreenExprRequiresHalogen(const KxExprBase* expr);

uint32_t KxScreenCountElement(const KxMolBase& mol, uint32_t element);
uint32_t KxScreenCountAromaticElement(const KxMolBase& mol, uint32_t element);
uint32_t KxScreenCountAliphaticElement(const KxMolBase& mol, uint32_t element);
uint32_t KxScreenCountRingElement(const KxMolBase& mol, uint32_t element);
// Element 0 counts atoms of every element that carry the charge.
uint32_t KxScreenCountCharge(const KxMolBase& mol, int32_t charge, uint32_t element);
// Atoms of the element with at least `minBonds` bonds whose stored order is
// `order` (0 is no wild card).
uint32_t KxScreenCountElementBondOrder(const KxMolBase& mol, uint32_t element, uint32_t order, uint32_t minBonds);
uint32_t KxScreenCountElementSetBondOrder(const KxMolBase& mol, const KxBitVector& set, uint32_t order,
                                          uint32_t minBonds);
// Atoms of the element with at least `minH` hydrogens and a bond of `order`.
uint32_t KxScreenCountElementHBondOrder(const KxMolBase& mol, uint32_t element, uint32_t order, uint32_t minH);
uint32_t KxScreenCountTripleBonds(const KxMolBase& mol);
// Elements 0 and 0 accept any bond; one 0 accepts the other element at
// either end; two elements the two ends in either order.
bool KxScreenBondHasElements(const KxBondBase& bond, uint32_t first, uint32_t second);
// The same for a bond whose ends are of the elements x and y.
inline bool KxScreenEndsHaveElements(uint32_t x, uint32_t y, uint32_t first, uint32_t second) {
  if (first == 0 && second == 0) return true;
  if (second == 0) return x == first || y == first;
  if (first == 0) return x == second || y == second;
  return (x == first && y == second) || (x == second && y == first);
}

uint32_t KxScreenQueryCountElement(const KxQMolBase& query, uint32_t element);
uint32_t KxScreenQueryCountElementAromaticity(const KxQMolBase& query, uint32_t element, bool aromatic);
uint32_t KxScreenQueryCountAromaticElement(const KxQMolBase& query, uint32_t element);
uint32_t KxScreenQueryCountAliphaticElement(const KxQMolBase& query, uint32_t element);
// Uses the query's own in-ring flags (ring perception run on the query); no
// And step.
uint32_t KxScreenQueryCountRingElement(const KxQMolBase& query, uint32_t element);
uint32_t KxScreenQueryCountElementSet(const KxQMolBase& query, const KxBitVector& set);
// Each alternative of a one-atom query is counted with the element asked
// for: an alternative of another element promises no such atom.
uint32_t KxScreenQueryCountCharge(const KxQMolBase& query, int32_t charge, uint32_t element);
uint32_t KxScreenQueryCountAnyCharge(const KxQMolBase& query);
uint32_t KxScreenQueryCountElementBondOrder(const KxQMolBase& query, uint32_t element, uint32_t order,
                                           uint32_t minBonds);
uint32_t KxScreenQueryCountElementSetBondOrder(const KxQMolBase& query, const KxBitVector& set, uint32_t order,
                                              uint32_t minBonds);
uint32_t KxScreenQueryCountElementHBondOrder(const KxQMolBase& query, uint32_t element, uint32_t order,
                                            uint32_t minH);
uint32_t KxScreenQueryCountTripleBonds(const KxQMolBase& query);
// Bonds required aliphatic (not aromatic), of `order` unless it is 0, and
// joining the elements as KxScreenQueryBondHasElements says.
uint32_t KxScreenQueryCountAliphaticBonds(const KxQMolBase& query, uint32_t order, uint32_t first, uint32_t second);
// Bonds required outside rings, likewise.
uint32_t KxScreenQueryCountChainBonds(const KxQMolBase& query, uint32_t order, uint32_t first, uint32_t second);
// Atoms whose expression passes `test`; a recursive-SMARTS atom answers for
// the whole query with the count inside its pattern. Not framed.
uint32_t KxScreenQueryCountAtomsByFold(const KxQMolBase& query, KxExprTest test);
// As KxScreenBondHasElements with the elements the end atoms' expressions
// require (0 where open); false when neither end requires one.
bool KxScreenQueryBondHasElements(const KxBondBase& bond, uint32_t first, uint32_t second);
// The atom's query bonds whose expression requires `order`.
uint32_t KxScreenQueryCountAtomBondsOfOrder(const KxQAtomBase& atom, uint32_t order);

// Atom pairs (a, b) bonded with a in `first`, b in `second` and
// index(a) >= index(b): with one set twice, each bond between two members
// once. The query form has no And step; set membership is
// KxExprWithinElementSet with recursive SMARTS followed.
uint32_t KxScreenCountAdjacentElements(const KxMolBase& mol, const KxBitVector& first, const KxBitVector& second);
uint32_t KxScreenQueryCountAdjacentElements(const KxQMolBase& query, const KxBitVector& first,
                                            const KxBitVector& second);

// Whether `atom` is joined by a bond of `order` to a ring atom x (within
// `ringMask`, indexed by atom index, when ringSize is not 0) that has at
// least 2 ring bonds, or 3 when the joining bond is itself in a ring.
bool KxScreenAtomExoBondTest(const KxMolBase& mol, const KxAtomBase* atom, uint32_t order, uint32_t ringSize,
                             const KxBitVector* ringMask);
// The same over query neighbours, with the bond order the bond's expression
// requires.
bool KxScreenQueryAtomExoBondTest(const KxQMolBase& query, const KxQAtomBase* atom, uint32_t order,
                                  uint32_t ringSize, const KxBitVector* ringMask);
// Query atoms accepted by `pred` whose expression requires `element`.
uint32_t KxScreenQueryCountElementAtoms(const KxQMolBase& query, const KxUnaryPredicate<KxAtomBase>& pred,
                                       uint32_t element);

}  // namespace KxChem
