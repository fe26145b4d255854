#pragma once
// Read-only questions about expression trees and the expressions of query
// molecules: walkers that look for node types and count nodes, and folds
// that reduce a tree to the value of one property every accepted atom or
// bond must have.
//
//   uint32_t elem = 0;
//   if (KxExprRequiredElement(expr, elem).IsTrue()) ...   // certainly `elem`
//
// A fold answers true only when it is certain; false and unknown both mean
// "no value required" and differ only inside the combination rules. A fold
// writes its value only when its rule says so. Walkers enter recursive
// patterns (KxRecursExpr) through their inner query; every query atom and
// bond walked must carry an expression.
#include <cstdint>
#include <set>

#include "chem/query/expr.h"

namespace KxChem {

using KxExprTypeSet = std::set<uint32_t>;
// Called for the inner query of a recursive pattern.
using KxCollectQueryFn = unsigned int (*)(const KxQMolBase& query, KxExprTypeSet& set);
// A test on a node whose code matched.
using KxExprNodeTest = bool (*)(const KxExprBase& node);

void KxCollectExprTypes(const KxExprBase* expr, KxExprTypeSet& set, KxCollectQueryFn recurse);
unsigned int KxCollectQueryAtomExprTypes(const KxQMolBase& query, KxExprTypeSet& set);
unsigned int KxCollectQueryBondExprTypes(const KxQMolBase& query, KxExprTypeSet& set);
bool KxExprHasType(const KxExprBase* expr, uint32_t code, KxExprNodeTest test = nullptr);
bool KxQueryHasExprType(const KxQMolBase& query, uint32_t code, bool atoms, bool bonds,
                        KxExprNodeTest test = nullptr);
bool KxExprHasHyb(const KxExprBase* expr);
bool KxExprHasTypeCode32(const KxExprBase* expr);
// A stereo node with a nonzero value; one with a cis/trans value (3, 4, 7, 8).
bool KxExprHasStereo(const KxExprBase* expr);
bool KxExprHasStereoKind(const KxExprBase* expr);
bool KxExprMatchesHydrogen(const KxExprBase* expr);
bool KxQueryHasHydrogenAtom(const KxQMolBase& query);
bool KxExprConstrainsHCount(const KxExprBase* expr);
bool KxQueryConstrainsHCount(const KxQMolBase& query);
void KxCountExprNodes(const KxExprBase* expr, unsigned int& counter);
unsigned int KxCountQueryExprNodes(const KxQMolBase& query);
unsigned int KxExprNodeCount(const KxExprBase* expr);

// Folds.
using KxFoldU32 = KxTriState (*)(const KxExprBase* expr, uint32_t& value);
using KxFoldFlag = KxTriState (*)(const KxExprBase* expr, uint8_t& value);

KxTriState KxFoldAndExpr(const KxExprBase* node, KxFoldU32 fold, uint32_t& value);
KxTriState KxFoldAndExprFlag(const KxExprBase* node, KxFoldFlag fold, uint8_t& value);
KxTriState KxFoldOrExpr(const KxExprBase* node, KxFoldU32 fold, uint32_t& value);
KxTriState KxFoldOrExprPartial(const KxExprBase* node, KxFoldU32 fold, uint32_t& value);
KxTriState KxFoldNotExprFlag(const KxExprBase* node, KxFoldFlag fold, uint8_t& value);
// Reads the element of one element-bearing node (5, 6, 40-45).
KxTriState KxExprElementPrimitive(const KxExprBase* expr, uint32_t& atomicNum);

KxTriState KxExprRequiredElement(const KxExprBase* expr, uint32_t& atomicNum);
KxTriState KxExprRequiredAromaticity(const KxExprBase* expr, uint8_t& aromatic);
KxTriState KxExprRequiredBondOrder(const KxExprBase* expr, uint32_t& order);
KxTriState KxExprRequiredConnectivity(const KxExprBase* expr, uint32_t& value);
KxTriState KxExprRequiredDegree(const KxExprBase* expr, uint32_t& value);
KxTriState KxExprRequiredCharge(const KxExprBase* expr, int32_t& charge);
KxTriState KxExprRequiredMinHCount(const KxExprBase* expr, uint32_t& value);
KxTriState KxExprRequiredRingSize(const KxExprBase* expr, uint32_t& value);
KxTriState KxExprRequiredRingMembership(const KxExprBase* expr, uint8_t& inRing);
// `open` (optional) is set to 1 for a lone "H" count (both bounds open).
KxTriState KxExprRequiredHCount(const KxExprBase* expr, uint32_t& count, uint8_t* open = nullptr);

// Does every element the tree allows lie in the set (bit n for element n)?
KxTriState KxExprWithinElementSet(const KxExprBase* expr, const KxSystem::KxBitVector& set, bool followRecursive);
KxTriState KxExprWithinElementSetCall(const KxExprBase* expr, const KxSystem::KxBitVector& set, bool followRecursive);
// Does the tree allow only F, Cl, Br and I?
KxTriState KxExprRequiresHalogen(const KxExprBase* expr);
using KxExprTest = KxTriState (*)(const KxExprBase* expr);
// True when the test is true on some query atom's expression.
KxTriState KxAnyQueryAtomExpr(const KxQMolBase& query, KxExprTest test);
// Code 23 or 53.
bool KxExprIsDefaultEdge(const KxExprBase* expr);

}  // namespace KxChem
