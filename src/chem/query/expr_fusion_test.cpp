#include "chem/query/expr_fusion.h"

#include <gtest/gtest.h>

#include <memory>

#include "chem/query/build_exprs.h"
#include "chem/query/expr_analysis.h"
#include "chem/query/query_test_util.h"

namespace KxChem {
namespace {

using Expr = std::unique_ptr<KxExprBase>;
KxExprBase* FusedEl(uint32_t n) { return new KxElementExpr(n); }
KxExprBase* FusedAnd(KxExprBase* a, KxExprBase* b) { return new KxAndExpr(a, b); }
KxExprBase* FusedNot(KxExprBase* a) { return new KxNotExpr(a); }

Expr Fused(KxExprBase* (*fuse)(KxExprBase*), KxExprBase* e) {
  Expr in(e);
  return Expr(fuse(in.get()));
}

TEST(ExprFusion, AtomRulesOnHandBuiltPairs) {
  struct Case {
    const char* name;
    KxExprBase* (*fuse)(KxExprBase*);
    KxExprBase* in;
    uint32_t type;  // 0: no fused leaf (an And or nothing)
  } cases[] = {
      {"E A screen", KxFuseAtomExpr, FusedAnd(new KxAromaticExpr(true), FusedEl(6)), KxExprType::AromElem},
      {"E mindeg screen", KxFuseAtomExpr, FusedAnd(FusedEl(6), new KxMinDegreeExpr(3)), KxExprType::ElemMinDegree},
      {"E charge screen", KxFuseAtomExpr, FusedAnd(FusedEl(7), new KxChargeExpr(1)), KxExprType::ElemCharge},
      {"AE R screen", KxFuseAtomExpr, FusedAnd(new KxAromElemExpr(false, 6), new KxRingExpr(true)), KxExprType::AromRingElem},
      {"E R screen", KxFuseAtomExpr, FusedAnd(FusedEl(6), new KxRingExpr(true)), KxExprType::And},
      {"E R smarts", KxFuseAtomExprSmarts, FusedAnd(new KxRingExpr(false), FusedEl(6)), KxExprType::RingElem},
      {"E H{2,} smarts", KxFuseAtomExprSmarts, FusedAnd(FusedEl(6), new KxHCountExpr(2, -1)), KxExprType::ElemMinHCount},
      {"E H{1,2} smarts", KxFuseAtomExprSmarts, FusedAnd(FusedEl(6), new KxHCountExpr(1, 2)), KxExprType::And},
      {"AE H2 smarts", KxFuseAtomExprSmarts, FusedAnd(new KxAromElemExpr(false, 6), new KxHCountExpr(2, 2)), KxExprType::And},
      {"E !R smarts", KxFuseAtomExprSmarts, FusedAnd(FusedEl(6), FusedNot(new KxRingExpr(true))), KxExprType::RingElem},
      {"E A smarts", KxFuseAtomExprSmarts, FusedAnd(FusedEl(6), new KxAromaticExpr(true)), KxExprType::And},
      {"single leaf", KxFuseAtomExprSmarts, FusedEl(6), 0},
      {"or", KxFuseAtomExprSmarts, new KxOrExpr(FusedEl(6), FusedEl(7)), 0},
  };
  for (const Case& c : cases) {
    Expr out = Fused(c.fuse, c.in);
    EXPECT_EQ(out ? out->GetType() : 0u, c.type) << c.name;
  }
  Expr ring = Fused(KxFuseAtomExprSmarts, FusedAnd(FusedEl(6), FusedNot(new KxRingExpr(true))));
  EXPECT_FALSE(static_cast<const KxRingElemExpr&>(*ring).GetInRing());
  EXPECT_EQ(static_cast<const KxRingElemExpr&>(*ring).GetAtomicNum(), 6u);
}

TEST(ExprFusion, BondRulesOnHandBuiltPairs) {
  // -@ : FusedAnd(FusedAnd(order 1, aromatic false), ring true).
  auto singleRing = [] { return FusedAnd(FusedAnd(new KxBondOrderExpr(1), new KxAromaticExpr(false)), new KxRingExpr(true)); };
  Expr smarts = Fused(KxFuseBondExprSmarts, singleRing());
  ASSERT_EQ(smarts->GetType(), KxExprType::And);
  EXPECT_EQ(static_cast<const KxAndExpr&>(*smarts).GetLeft()->GetType(), KxExprType::AromBondOrder);
  EXPECT_EQ(static_cast<const KxAndExpr&>(*smarts).GetRight()->GetType(), KxExprType::Ring);
  Expr screen = Fused(KxFuseBondExpr, singleRing());
  ASSERT_EQ(screen->GetType(), KxExprType::AromRingBondOrder);
  const auto& arb = static_cast<const KxAromRingBondOrderExpr&>(*screen);
  EXPECT_EQ(arb.GetOrder(), 1u);
  EXPECT_FALSE(arb.GetAromatic());
  EXPECT_TRUE(arb.GetInRing());
  // ~@ : the Const is dropped.
  EXPECT_EQ(Fused(KxFuseBondExprSmarts, FusedAnd(new KxConstExpr(), new KxRingExpr(true)))->GetType(), KxExprType::Ring);
  EXPECT_EQ(Fused(KxFuseBondExprSmarts, FusedAnd(new KxRingExpr(true), new KxDefaultEdgeExpr()))->GetType(),
            KxExprType::RingDefaultEdge);
  EXPECT_EQ(Fused(KxFuseBondExprSmarts, FusedNot(new KxAromaticExpr(true)))->GetType(), KxExprType::Aromatic);
  // A larger Not keeps its Not around the fused operand.
  Expr notPair = Fused(KxFuseBondExprSmarts, FusedNot(FusedAnd(new KxBondOrderExpr(2), new KxRingExpr(true))));
  ASSERT_EQ(notPair->GetType(), KxExprType::Not);
  EXPECT_EQ(static_cast<const KxNotExpr&>(*notPair).GetOperand()->GetType(), KxExprType::RingBondOrder);
  EXPECT_EQ(Fused(KxFuseBondExpr, FusedNot(new KxAromaticExpr(true))), nullptr);
}

KxQMolHolder Query(std::string_view text, unsigned atomOpts, unsigned bondOpts) {
  return kxtest::QueryOf(*kxtest::Mol(text), atomOpts, bondOpts);
}
const KxExprBase* AtomExpr(const KxQMolBase& q, unsigned k) {
  return static_cast<const KxQAtomBase*>(kxtest::AtomsOf(q)[k])->GetExpr();
}
const KxExprBase* BondExpr(const KxQMolBase& q, unsigned k) {
  return static_cast<const KxQBondBase*>(kxtest::BondsOf(q)[k])->GetExpr();
}

TEST(ExprFusion, OptimizeAddsMinimumDegreeAndFuses) {
  // C(C)(C)C: the centre gets minimum degree 3. Element and aromaticity as
  // separate nodes have no SMARTS rule, so nothing fuses.
  auto q = Query("CC(C)C", KxExprOpts::AtomicNumber | KxExprOpts::Aromaticity, 0);
  KxOptimizeQueryExprs(*q);
  ASSERT_EQ(AtomExpr(*q, 1)->GetType(), KxExprType::And);  // AE is not made by the SMARTS rules
  // Atoms written as aliphatic carbons (AromElem): the centre fuses to one
  // node, the ends keep their single AromElem.
  auto q2 = Query("CC(C)C", KxExprOpts::AtomicNumber, 0);
  for (KxAtomBase* a : kxtest::AtomsOf(*q2)) static_cast<KxQAtomBase*>(a)->SetExpr(KxAromElemExpr(false, 6));
  KxOptimizeQueryExprs(*q2);
  ASSERT_EQ(AtomExpr(*q2, 1)->GetType(), KxExprType::AromElemMinDegree);
  EXPECT_EQ(static_cast<const KxAromElemMinDegreeExpr*>(AtomExpr(*q2, 1))->GetMin(), 3u);
  EXPECT_EQ(AtomExpr(*q2, 0)->GetType(), KxExprType::AromElem);
  // An existing minimum degree anywhere (even in an Or) blocks the step.
  auto q3 = Query("CC(C)C", KxExprOpts::AtomicNumber, 0);
  static_cast<KxQAtomBase*>(kxtest::AtomsOf(*q3)[1])
      ->SetExpr(KxOrExpr(new KxElementExpr(7), new KxMinDegreeExpr(1)));
  KxOptimizeQueryExprs(*q3);
  EXPECT_EQ(AtomExpr(*q3, 1)->GetType(), KxExprType::Or);
}

TEST(ExprFusion, PrepareForScreenAddsRingRequirements) {
  // Benzene from a molecule: atoms require aromaticity (no ring test added),
  // bonds made without an aromatic test get ring true.
  auto q = Query("c1ccccc1", KxExprOpts::AtomicNumber | KxExprOpts::Aromaticity, KxExprOpts::BondOrder);
  KxPrepareQueryForScreen(*q);
  EXPECT_EQ(AtomExpr(*q, 0)->GetType(), KxExprType::AromElem);
  EXPECT_EQ(BondExpr(*q, 0)->GetType(), KxExprType::RingBondOrder);
  // With aromatic bond tests the bonds keep their expression.
  auto q2 = Query("c1ccccc1", KxExprOpts::AtomicNumber | KxExprOpts::Aromaticity, KxExprOpts::Aromaticity);
  KxPrepareQueryForScreen(*q2);
  EXPECT_EQ(BondExpr(*q2, 0)->GetType(), KxExprType::Aromatic);
  // An aliphatic ring atom gets ring true, fused with its element.
  auto q3 = Query("C1CCCCC1", KxExprOpts::AtomicNumber | KxExprOpts::Aromaticity, KxExprOpts::DefaultBonds);
  KxPrepareQueryForScreen(*q3);
  ASSERT_EQ(AtomExpr(*q3, 0)->GetType(), KxExprType::AromRingElem);
  EXPECT_TRUE(static_cast<const KxAromRingElemExpr*>(AtomExpr(*q3, 0))->GetInRing());
  EXPECT_EQ(BondExpr(*q3, 0)->GetType(), KxExprType::AromRingBondOrder);
}

TEST(ExprFusion, NoGainKeepsTheAtomsOwnExpression) {
  auto q = Query("CC", KxExprOpts::AtomicNumber | KxExprOpts::RingMember, 0);
  const KxExprBase* before = AtomExpr(*q, 0);
  KxPrepareQueryForScreen(*q);  // E and R: no screen rule
  EXPECT_EQ(AtomExpr(*q, 0), before);
  EXPECT_STREQ(KxQuerySourceTagName(), "__query_source");
}

}  // namespace
}  // namespace KxChem
