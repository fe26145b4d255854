/*
 * Exercises the walkers and folds on small hand-built trees. El, And, Or and Not make raw nodes
 * whose roots are held in Expr owners, and TwoAtomRecursion wraps a two-atom query in a recursive
 * pattern. Tri-state results are compared through GetCode, where 0, 1 and 2 are the false, true
 * and unknown results of the folds; the Const element case, for example, expects 2 for the unknown
 * that the fold returns.
 */
#include "chem/query/expr_analysis.h"

#include <gtest/gtest.h>

#include <memory>

#include "chem/query/query_test_util.h"
#include "chem/query/sub_search.h"

namespace KxChem {
namespace {

using Expr = std::unique_ptr<KxExprBase>;
KxExprBase* El(uint32_t n) { return new KxElementExpr(n); }
KxExprBase* And(KxExprBase* a, KxExprBase* b) { return new KxAndExpr(a, b); }
KxExprBase* Or(KxExprBase* a, KxExprBase* b) { return new KxOrExpr(a, b); }
KxExprBase* Not(KxExprBase* a) { return new KxNotExpr(a); }

// A recursive pattern of two single-leaf atoms joined by an And(a, b) bond.
KxExprBase* TwoAtomRecursion() {
  KxQueryMolecule q;
  KxAtomBase* a = q.NewAtom(6);
  KxAtomBase* b = q.NewAtom(8);
  q.NewBond(a, b, 1);
  // The atom expressions replace the atoms' own elements with Element 6 and Element 1, so the
  // pattern mentions hydrogen.
  static_cast<KxQAtomBase*>(a)->SetExpr(KxElementExpr(6));
  static_cast<KxQAtomBase*>(b)->SetExpr(KxElementExpr(1));
  // Three bond nodes, which with the Recurs node and two atom leaves give the count of 6 asserted
  // below.
  const Expr bond(And(new KxBondOrderExpr(1), new KxAromaticExpr(false)));
  static_cast<KxQBondBase*>(kxtest::BondsOf(q)[0])->SetExpr(bond.get());
  return new KxRecursExpr(new KxSubSearch(q));
}

TEST(ExprAnalysis, NodeCounts) {
  EXPECT_EQ(KxExprNodeCount(Expr(El(6)).get()), 1u);
  // And, Not and two leaves make 4.
  EXPECT_EQ(KxExprNodeCount(Expr(And(Not(El(6)), El(7))).get()), 4u);
  EXPECT_EQ(KxExprNodeCount(Expr(TwoAtomRecursion()).get()), 6u);
}

TEST(ExprAnalysis, WalkersEnterRecursivePatterns) {
  Expr rec(And(new KxChargeExpr(0), TwoAtomRecursion()));
  // Found only in the inner query's bond, since KxExprHasType searches both atoms and bonds of a
  // pattern.
  EXPECT_TRUE(KxExprHasType(rec.get(), KxExprType::Aromatic));
  // True through the inner atom whose expression is Element 1.
  EXPECT_TRUE(KxExprMatchesHydrogen(rec.get()));
  KxExprTypeSet set;
  KxCollectExprTypes(rec.get(), set, KxCollectQueryAtomExprTypes);
  // Aromatic is absent, because the atom collector passed as recurse never visits the inner bond.
  EXPECT_EQ(set, (KxExprTypeSet{KxExprType::And, KxExprType::Charge, KxExprType::Recurs, KxExprType::Element}));
  // The node test decides for the first node found under the right operand;
  // a false answer goes on to the left operand.
  Expr two(And(new KxStereoExpr(5), new KxStereoExpr(0)));
  // The right operand, Stereo 0, fails the nonzero test, so the left Stereo 5 answers.
  EXPECT_TRUE(KxExprHasStereo(two.get()));
  // Neither 5 nor 0 is among the accepted stereo values.
  EXPECT_FALSE(KxExprHasStereoKind(two.get()));
  EXPECT_FALSE(KxExprHasTypeCode32(two.get()));
}

TEST(ExprAnalysis, ElementFold) {
  struct Case {
    const char* name;
    KxExprBase* e;
    uint32_t code, value;
  } cases[] = {
      {"Or(6,6)", Or(El(6), El(6)), 1, 6},
      {"Or(6,7)", Or(El(6), El(7)), 0, 0},
      {"Or(6,charge)", Or(El(6), new KxChargeExpr(1)), 0, 0},
      {"And(6,charge)", And(El(6), new KxChargeExpr(1)), 1, 6},
      {"And(6,7)", And(El(6), El(7)), 0, 0},
      {"Const", new KxConstExpr(), 2, 0},
      {"Not(6)", Not(El(6)), 0, 0},
      {"compound 44", new KxElemMinDegreeExpr(16, 2), 1, 16},
      {"AromElem", new KxAromElemExpr(true, 7), 1, 7},
  };
  for (const Case& c : cases) {
    // Each case's tree is owned only from here, inside the loop.
    Expr e(c.e);
    uint32_t v = 0;
    // Example: in "Or(6,charge)", strict Or with one unknown side is false and v stays 0.
    EXPECT_EQ(KxExprRequiredElement(e.get(), v).GetCode(), c.code) << c.name;
    EXPECT_EQ(v, c.value) << c.name;
  }
}

TEST(ExprAnalysis, OtherFolds) {
  uint32_t v = 0;
  Expr orArom(Or(new KxBondOrderExpr(1), new KxAromaticExpr(true)));
  // Right Aromatic is unknown and left order 1 is true, so partial Or keeps 1 but answers unknown.
  EXPECT_EQ(KxExprRequiredBondOrder(orArom.get(), v).GetCode(), 2u);  // partial rule
  EXPECT_EQ(v, 1u);
  v = 0;
  EXPECT_EQ(KxExprRequiredBondOrder(Expr(new KxConstExpr()).get(), v).GetCode(), 0u);
  uint8_t f = 9;
  Expr single(And(new KxBondOrderExpr(1), new KxAromaticExpr(false)));
  // Right Aromatic false is true with 0 and left bond order is unknown, so the And is true.
  EXPECT_EQ(KxExprRequiredAromaticity(single.get(), f).GetCode(), 1u);
  EXPECT_EQ(f, 0);
  f = 0;
  Expr notRing(Not(new KxRingExpr(true)));
  EXPECT_EQ(KxExprRequiredRingMembership(notRing.get(), f).GetCode(), 0u);  // NOT(true) = false
  EXPECT_EQ(KxExprRequiredDegree(Expr(new KxHvyDegreeExpr(2)).get(), v).GetCode(), 0u);
  EXPECT_EQ(KxExprRequiredDegree(Expr(new KxDegreeExpr(2)).get(), v).GetCode(), 1u);
  // Size has no ring-membership rule in that fold, so it is unknown.
  EXPECT_EQ(KxExprRequiredRingMembership(Expr(new KxSizeExpr(6, true)).get(), f).GetCode(), 2u);
  int32_t charge = 0;
  EXPECT_EQ(KxExprRequiredCharge(Expr(And(El(8), new KxChargeExpr(-1))).get(), charge).GetCode(), 1u);
  EXPECT_EQ(charge, -1);

  uint8_t open = 9;
  uint32_t h = 0;
  // Both bounds open gives count 1 and sets open to 1.
  EXPECT_EQ(KxExprRequiredHCount(Expr(new KxHCountExpr(-1, -1)).get(), h, &open).GetCode(), 1u);
  EXPECT_EQ(h, 1u);
  EXPECT_EQ(open, 1);
  EXPECT_EQ(KxExprRequiredHCount(Expr(new KxHCountExpr(2, -1)).get(), h, &open).GetCode(), 1u);
  EXPECT_EQ(h, 2u);
  EXPECT_EQ(open, 0);
}

// The strict and partial Or rules of the remaining folds.
TEST(ExprAnalysis, StrictAndPartialOr) {
  uint32_t v = 0;
  Expr conn(new KxOrExpr(new KxConnectExpr(3), new KxConnectExpr(3)));
  EXPECT_EQ(KxExprRequiredConnectivity(conn.get(), v).GetCode(), 1u);
  EXPECT_EQ(v, 3u);
  v = 0;
  Expr size(new KxOrExpr(new KxSizeExpr(6, true), El(6)));
  EXPECT_EQ(KxExprRequiredRingSize(size.get(), v).GetCode(), 0u);  // strict: true with unknown fails
  EXPECT_EQ(v, 0u);
  Expr minH(new KxOrExpr(new KxMinHCountExpr(2), El(6)));
  EXPECT_EQ(KxExprRequiredMinHCount(minH.get(), v).GetCode(), 2u);  // partial: unknown, value kept
  EXPECT_EQ(v, 2u);
  Expr minH2(And(El(6), new KxElemMinHCountExpr(6, 1)));
  // Right ElemMinHCount gives 1 through its minimum, and the left element is unknown.
  EXPECT_EQ(KxExprRequiredMinHCount(minH2.get(), v).GetCode(), 1u);
  EXPECT_EQ(v, 1u);
}

TEST(ExprAnalysis, HydrogenWalkers) {
  EXPECT_TRUE(KxExprMatchesHydrogen(Expr(El(1)).get()));
  EXPECT_FALSE(KxExprMatchesHydrogen(Expr(Not(El(1))).get()));
  EXPECT_FALSE(KxExprMatchesHydrogen(Expr(Not(new KxChargeExpr(1))).get()));
  // Not falls through to the And, which mentions hydrogen.
  EXPECT_TRUE(KxExprMatchesHydrogen(Expr(Not(And(El(1), new KxChargeExpr(0)))).get()));
  // A negated Or of two element leaves where one is hydrogen.
  EXPECT_FALSE(KxExprMatchesHydrogen(Expr(Not(Or(El(6), El(1)))).get()));
  EXPECT_FALSE(KxExprMatchesHydrogen(Expr(new KxAromElemExpr(true, 1)).get()));
  EXPECT_FALSE(KxExprConstrainsHCount(Expr(new KxHCountExpr(1, 1)).get()));
  EXPECT_TRUE(KxExprConstrainsHCount(Expr(new KxHCountExpr(1, -1)).get()));
  EXPECT_FALSE(KxExprConstrainsHCount(Expr(new KxImplicitExpr(0)).get()));
  // Or accepts the ElemMinHCount operand on its own.
  EXPECT_TRUE(KxExprConstrainsHCount(Expr(Or(El(6), new KxElemMinHCountExpr(6, 1))).get()));
}

TEST(ExprAnalysis, ElementSets) {
  KxSystem::KxBitVector no(9);
  no.SetBit(7);
  no.SetBit(8);
  // The set holds 7 and 8 only; element 6 fails, so the Or is false.
  EXPECT_EQ(KxExprWithinElementSet(Expr(Or(El(6), El(7))).get(), no, true).GetCode(), 0u);
  EXPECT_EQ(KxExprWithinElementSet(Expr(Or(El(8), El(7))).get(), no, true).GetCode(), 1u);
  // The pattern is not followed, yet the element-left And rule returns true from El(7).
  EXPECT_EQ(KxExprWithinElementSet(Expr(And(El(7), TwoAtomRecursion())).get(), no, false).GetCode(), 1u);
  EXPECT_EQ(KxExprWithinElementSet(Expr(El(0)).get(), no, true).GetCode(), 2u);
  EXPECT_EQ(KxExprWithinElementSet(Expr(El(200)).get(), no, true).GetCode(), 0u);
  EXPECT_EQ(KxExprRequiresHalogen(Expr(new KxHalogenExpr()).get()).GetCode(), 1u);
  EXPECT_EQ(KxExprRequiresHalogen(Expr(El(85)).get()).GetCode(), 0u);
  EXPECT_EQ(KxExprRequiresHalogen(Expr(Or(El(17), new KxHalogenExpr())).get()).GetCode(), 1u);
  KxSystem::KxBitVector halo(86);
  halo.SetBit(9);
  halo.SetBit(85);
  // 85 is not among the four halogens, so the allowed set fails.
  EXPECT_EQ(KxExprRequiresHalogen(Expr(new KxAllowedElementsExpr(halo)).get()).GetCode(), 0u);
  EXPECT_TRUE(KxExprIsDefaultEdge(Expr(new KxRingDefaultEdgeExpr(true)).get()));
}

}  // namespace
}  // namespace KxChem
