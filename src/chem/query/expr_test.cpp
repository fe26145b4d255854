/*
 * Tests for query expressions evaluated on atoms and bonds of small molecules built from SMILES by
 * the test helpers: the tri-state truth tables, the short-circuits of And and Or, atom and bond
 * rules, element classes and KxAppendAndExpr. On returns the tri-state code of one evaluation, 0
 * false, 1 true, 2 unknown, as the truth tables fix through KxTriFalse, KxTriTrue and
 * KxTriUnknown.
 */
#include "chem/query/expr.h"

#include <gtest/gtest.h>

#include <memory>

#include "chem/query/query_test_util.h"
#include "test_support.h"

namespace KxChem {
namespace {

using kxtest::AtomsOf;
using kxtest::BondsOf;
using kxtest::Mol;

using Expr = std::unique_ptr<KxExprBase>;

uint32_t On(const KxExprBase& e, const KxAtomBase* a) { return e.IsEquivalent(a).GetCode(); }
uint32_t On(const KxExprBase& e, const KxBondBase* b) { return e.IsEquivalent(b).GetCode(); }

TEST(TriState, TruthTables) {
  const KxTriState* v[] = {&KxTriFalse, &KxTriTrue, &KxTriUnknown};
  // False dominates And and true dominates Or; otherwise unknown wins, so And(true, unknown) and
  // Or(false, unknown) are both 2.
  const uint32_t andT[3][3] = {{0, 0, 0}, {0, 1, 2}, {0, 2, 2}};
  const uint32_t orT[3][3] = {{0, 1, 2}, {1, 1, 1}, {2, 1, 2}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(KxTriStateAnd(*v[i], *v[j]).GetCode(), andT[i][j]);
      EXPECT_EQ(KxTriStateOr(*v[i], *v[j]).GetCode(), orT[i][j]);
    }
  }
  EXPECT_EQ(KxTriStateNot(KxTriTrue).GetCode(), 0u);
  EXPECT_EQ(KxTriStateNot(KxTriUnknown).GetCode(), 2u);
  EXPECT_TRUE(KxTriStateEqual(KxTriStateNot(KxTriFalse), KxTriTrue));
}

// A node that fails the test when evaluated: shows that a short-circuit
// really skips the right operand.
class Forbidden final : public KxExprNode<Forbidden, 99> {
 public:
  const KxTriState& IsEquivalent(const KxAtomBase*) const override {
    ADD_FAILURE() << "right operand evaluated";
    return KxTriFalse;
  }
};

TEST(Expr, AndOrShortCircuitReturnsTheLeftValue) {
  auto m = Mol("CN");
  const KxAtomBase* n = AtomsOf(*m)[1];
  // And stops at a left value that is not true and returns it: Stereo(2) is unknown on N, so the
  // result is 2 and the right side is never evaluated.
  EXPECT_EQ(On(KxAndExpr(new KxStereoExpr(2), new Forbidden()), n), 2u);
  EXPECT_EQ(On(KxAndExpr(new KxElementExpr(6), new Forbidden()), n), 0u);
  EXPECT_EQ(On(KxAndExpr(new KxElementExpr(6), new KxStereoExpr(2)), n), 0u);
  // With the left true, And returns the right value: element 7 matches N and Stereo(2) is unknown,
  // so 2.
  EXPECT_EQ(On(KxAndExpr(new KxElementExpr(7), new KxStereoExpr(2)), n), 2u);
  EXPECT_EQ(On(KxOrExpr(new KxElementExpr(7), new KxStereoExpr(2)), AtomsOf(*m)[0]), 2u);
  // KxConstExpr evaluates true, so Or stops there with 1.
  EXPECT_EQ(On(KxOrExpr(new KxConstExpr(), new Forbidden()), n), 1u);
  EXPECT_EQ(On(KxNotExpr(new KxStereoExpr(3)), n), 2u);
}

TEST(Expr, AtomRules) {
  // Indane with a methyl: atom 2 joins the five- and six-membered rings,
  // atom 9 is the methyl carbon.
  auto m = Mol("C1CC2CCCCC2C1C");
  const auto a = AtomsOf(*m);
  KxAtomBase* fusion = a[2];
  KxAtomBase* methyl = a[9];
  // Atom 0 gets 13C and atom 1 12C; the other atoms keep no isotope.
  a[0]->SetIsotope(13);
  a[1]->SetIsotope(12);
  // Mass -13 matches 13C and an atom without isotope but not 12C, while mass 13 rejects the atom
  // without one. Size 6 with the smallest-ring flag fails at the fusion atom, whose smallest ring
  // has five members; size 0xFFFFFFFF matches any ring atom and size 0 a chain atom. The fusion
  // atom has three ring bonds, degree 3 and connectivity 4 counting its hydrogen.
  struct Case {
    const char* name;
    KxExprBase* expr;
    const KxAtomBase* atom;
    uint32_t want;
  } cases[] = {
      {"mass -13 on 13C", new KxMassExpr(-13), a[0], 1},
      {"mass -13 on no isotope", new KxMassExpr(-13), a[3], 1},
      {"mass -13 on 12C", new KxMassExpr(-13), a[1], 0},
      {"mass 13 on no isotope", new KxMassExpr(13), a[3], 0},
      {"H(-1,-1) on CH3", new KxHCountExpr(-1, -1), methyl, 0},
      {"H(-1,-1) on CH", new KxHCountExpr(-1, -1), fusion, 1},
      {"H(2,-1) on CH3", new KxHCountExpr(2, -1), methyl, 1},
      {"H(-1,1) on CH3", new KxHCountExpr(-1, 1), methyl, 0},
      {"H(-1,1) on CH", new KxHCountExpr(-1, 1), fusion, 1},
      {"H(1,2) on CH2", new KxHCountExpr(1, 2), a[1], 1},
      {"size 6 smallest on 5/6 fusion", new KxSizeExpr(6, true), fusion, 0},
      {"size 6 any on 5/6 fusion", new KxSizeExpr(6, false), fusion, 1},
      {"size 5 smallest on fusion", new KxSizeExpr(5, true), fusion, 1},
      {"size 1", new KxSizeExpr(1, false), fusion, 0},
      {"size 2", new KxSizeExpr(2, true), fusion, 0},
      {"size -1 ring atom", new KxSizeExpr(0xFFFFFFFFu, true), fusion, 1},
      {"size -1 chain atom", new KxSizeExpr(0xFFFFFFFFu, true), methyl, 0},
      {"size 0 chain atom", new KxSizeExpr(0, true), methyl, 1},
      {"ring bonds 2 on fusion", new KxRingBondCountExpr(2), fusion, 0},
      {"ring bonds 3 on fusion", new KxRingBondCountExpr(3), fusion, 1},
      {"ring bonds 0 on chain", new KxRingBondCountExpr(0), methyl, 1},
      {"ring bonds 0 on ring", new KxRingBondCountExpr(0), fusion, 0},
      {"degree 3 on fusion", new KxDegreeExpr(3), fusion, 1},
      {"connect 4 on fusion", new KxConnectExpr(4), fusion, 1},
      {"hvy degree 1 methyl", new KxHvyDegreeExpr(1), methyl, 1},
      {"min degree 3", new KxMinDegreeExpr(3), fusion, 1},
      {"min H 3 methyl", new KxMinHCountExpr(3), methyl, 1},
      {"implicit 2", new KxImplicitExpr(2), a[1], 1},
      {"valence 4", new KxValenceExpr(4), methyl, 1},
      {"string type empty", new KxStringTypeExpr(""), methyl, 1},
      {"string type x", new KxStringTypeExpr("x"), methyl, 0},
      {"H change, no count", new KxHCountChangeExpr(-1, 5), methyl, 1},
      {"H change 2+1", new KxHCountChangeExpr(2, 1), methyl, 1},
      {"H change 2+2", new KxHCountChangeExpr(2, 2), methyl, 0},
      {"charge change", new KxFormalChargeChangeExpr(1), methyl, 1},
  };
  // Each case also runs on a copy after the original is deleted, so the copy's result cannot come
  // from the original's storage.
  for (const Case& c : cases) {
    Expr e(c.expr);
    EXPECT_EQ(On(*e, c.atom), c.want) << c.name;
    Expr copy(e->CreateCopy());
    e.reset();
    EXPECT_EQ(On(*copy, c.atom), c.want) << c.name << " (copy)";
  }
}

// Metal is true at 3, 13, 87 and 200 and false at 0, 1, 33 and 86; atomic number 85 counts as
// halogen.
TEST(Expr, ElementClasses) {
  auto m = kxtest::BuildMol("C");
  KxAtomBase* a = AtomsOf(*m)[0];
  auto metal = [&](unsigned z) {
    a->SetAtomicNum(z);
    return On(KxMetalExpr(), a);
  };
  EXPECT_EQ(metal(0), 0u);
  EXPECT_EQ(metal(1), 0u);
  EXPECT_EQ(metal(3), 1u);
  EXPECT_EQ(metal(13), 1u);
  EXPECT_EQ(metal(33), 0u);
  EXPECT_EQ(metal(86), 0u);
  EXPECT_EQ(metal(87), 1u);
  EXPECT_EQ(metal(200), 1u);
  a->SetAtomicNum(85);
  EXPECT_EQ(On(KxHalogenExpr(), a), 1u);
  EXPECT_EQ(On(KxElementExpr(85), a), 1u);
  // Atom-only classes on a bond and bond-only classes on an atom say false.
  auto m2 = Mol("CC");
  const KxBondBase* b = BondsOf(*m2)[0];
  EXPECT_EQ(On(KxElementExpr(6), b), 0u);
  EXPECT_EQ(On(KxBondOrderExpr(1), AtomsOf(*m2)[0]), 0u);
  EXPECT_EQ(On(KxDefaultEdgeExpr(), AtomsOf(*m2)[0]), 0u);
  // Degree and heavy degree share type code 13, matching how a heavy-degree record reads back as
  // degree.
  EXPECT_EQ(KxDegreeExpr(1).GetType(), 13u);
  EXPECT_EQ(KxHvyDegreeExpr(1).GetType(), 13u);
}

TEST(Expr, SymClassOnBondWarns) {
  auto m = Mol("CC");
  kxtest::StderrCapture cap;
  // A symmetry-class expression on a bond says false and warns once.
  EXPECT_EQ(On(KxSymClassExpr(0), BondsOf(*m)[0]), 0u);
  EXPECT_EQ(cap.CountStartingWith("Warning: KxSymClassExpr::IsEquivalent(const KxBondBase*) called"), 1);
}

TEST(Expr, BondRules) {
  // Benzene ring with a methyl; bond 0 is aromatic (Kekule order 1), the
  // last bond the chain single bond.
  auto m = Mol("c1ccccc1C");
  const auto b = BondsOf(*m);
  const KxBondBase* arom = b[0];
  const KxBondBase* chain = b.back();
  // RingDefaultEdge(false) accepts both the aromatic ring bond and the chain bond; with true the
  // chain bond fails.
  EXPECT_EQ(On(KxRingDefaultEdgeExpr(false), arom), 1u);
  EXPECT_EQ(On(KxRingDefaultEdgeExpr(false), chain), 1u);
  EXPECT_EQ(On(KxRingDefaultEdgeExpr(true), chain), 0u);
  // AromRingBondOrder(1, false, true) rejects the aromatic bond but accepts a cyclohexane bond
  // below; with the second argument true it accepts the aromatic one.
  EXPECT_EQ(On(KxAromRingBondOrderExpr(1, false, true), arom), 0u);
  EXPECT_EQ(On(KxAromRingBondOrderExpr(1, true, true), arom), 1u);
  EXPECT_EQ(On(KxRingBondOrderExpr(1, false), chain), 1u);
  EXPECT_EQ(On(KxAromBondOrderExpr(1, false), chain), 1u);
  EXPECT_EQ(On(KxDefaultEdgeExpr(), arom), 1u);
  EXPECT_EQ(On(KxRingExpr(true), arom), 1u);
  // Stereo(3) is unknown on a bond, as on an atom.
  EXPECT_EQ(On(KxStereoExpr(3), arom), 2u);

  auto ring = Mol("C1CCCCC1");
  EXPECT_EQ(On(KxAromRingBondOrderExpr(1, false, true), BondsOf(*ring)[0]), 1u);
}

// The first append puts the expression itself into the empty slot; each later one makes the slot
// the left operand of a new And, giving And(And(Element, Aromatic), Charge).
TEST(Expr, AppendAndBuildsLeftNestedChains) {
  KxExprBase* slot = nullptr;
  KxAppendAndExpr(slot, new KxElementExpr(6));
  EXPECT_EQ(slot->GetType(), KxExprType::Element);
  KxAppendAndExpr(slot, new KxAromaticExpr(false));
  KxAppendAndExpr(slot, new KxChargeExpr(0));
  Expr own(slot);
  const auto* top = static_cast<const KxAndExpr*>(slot);
  EXPECT_EQ(top->GetRight()->GetType(), KxExprType::Charge);
  ASSERT_EQ(top->GetLeft()->GetType(), KxExprType::And);
  EXPECT_EQ(static_cast<const KxAndExpr*>(top->GetLeft())->GetLeft()->GetType(), KxExprType::Element);
}

}  // namespace
}  // namespace KxChem
