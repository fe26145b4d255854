/*
 * Checks that building a query from a molecule turns atom and bond option masks into the expected
 * expression trees, and spot-checks the predicates those builders rely on. Each table case builds
 * a molecule from a SMILES string with kxtest::Mol and makes a query with kxtest::QueryOf from
 * atom and bond masks. Show then renders one atom or bond expression, so the whole tree shape,
 * including operand order, is compared as a single string. Further tests cover stereo nodes and
 * the source tag on the query, the acid-centre test, the hydrogens-last ordering and the final
 * entries of the option name tables.
 */
#include "chem/query/build_exprs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "chem/query/expr.h"
#include "chem/query/query_predicates.h"
#include "chem/query/query_test_util.h"
#include "system/tag_registry.h"

namespace KxChem {
namespace {

using namespace KxExprOpts;

// A compact text form of a tree: And(a,b), Or(a,b), Not(a) and leaves as
// E6, A1, Q-1 (charge), B2 (order), R1, Const, Hal, Met, ...
std::string Show(const KxExprBase* e) {
  // A null tree shows as "null", so a missing operand appears in place in the string rather than
  // ending the recursion.
  if (!e) return "null";
  // Operator nodes recurse left then right, so the string records nesting and operand order:
  // And(And(E8,A0),Q-1) and And(E8,And(A0,Q-1)) differ.
  switch (e->GetType()) {
    case KxExprType::And: {
      const auto* n = static_cast<const KxAndExpr*>(e);
      return "And(" + Show(n->GetLeft()) + "," + Show(n->GetRight()) + ")";
    }
    case KxExprType::Or: {
      const auto* n = static_cast<const KxOrExpr*>(e);
      return "Or(" + Show(n->GetLeft()) + "," + Show(n->GetRight()) + ")";
    }
    case KxExprType::Not: return "Not(" + Show(static_cast<const KxNotExpr*>(e)->GetOperand()) + ")";
    case KxExprType::Const: return "Const";
    case KxExprType::Element: return "E" + std::to_string(static_cast<const KxElementExpr*>(e)->GetAtomicNum());
    // Booleans go through to_string as 0 or 1, so A1 means aromatic and R0 means not in a ring.
    case KxExprType::Aromatic: return "A" + std::to_string(static_cast<const KxAromaticExpr*>(e)->GetAromatic());
    case KxExprType::Charge: return "Q" + std::to_string(static_cast<const KxChargeExpr*>(e)->GetValue());
    case KxExprType::BondOrder: return "B" + std::to_string(static_cast<const KxBondOrderExpr*>(e)->GetOrder());
    case KxExprType::Ring: return "R" + std::to_string(static_cast<const KxRingExpr*>(e)->GetInRing());
    case KxExprType::Halogen: return "Hal";
    case KxExprType::Metal: return "Met";
    case KxExprType::Mass: return "M" + std::to_string(static_cast<const KxMassExpr*>(e)->GetMass());
    case KxExprType::Degree: return "D" + std::to_string(static_cast<const KxDegreeExpr*>(e)->GetValue());
    case KxExprType::Stereo: return "S" + std::to_string(static_cast<const KxStereoExpr*>(e)->GetStereo());
    // A code without a case, such as HCount (9), shows as # and the number, so an unexpected node
    // still gives a readable mismatch.
    default: return "#" + std::to_string(e->GetType());
  }
}

// Indexes the query atoms in the order kxtest::AtomsOf returns them; k is not range-checked, so it
// must name an existing atom.
std::string AtomShow(const KxQMolBase& q, unsigned k) {
  return Show(static_cast<const KxQAtomBase*>(kxtest::AtomsOf(q)[k])->GetExpr());
}
std::string BondShow(const KxQMolBase& q, unsigned k) {
  return Show(static_cast<const KxQBondBase*>(kxtest::BondsOf(q)[k])->GetExpr());
}

TEST(BuildExpressions, AtomOptions) {
  // Each case names one atom by index in the parsed molecule; for example, atom 3 of CC(=O)[O-] is
  // the charged oxygen, whose default tree adds Q-1 to the element and aromaticity tests.
  struct Case {
    const char* mol;
    unsigned atom;
    // The Eq masks widen the element test into an Or whose first leaf is the atom's own element:
    // the carbon of CC(=O)O gives Or(Or(E6,E15),E16), and the phosphorus of OP(=O)(O)O gives
    // Or(E15,Or(E6,E16)).
    unsigned opts;
    // A widening that covers every atom, such as EqAromatic on an aromatic atom, collapses to
    // Const, and an empty mask gives Const too.
    const char* want;
  } cases[] = {
      {"c1ccccc1", 0, DefaultAtoms, "And(E6,A1)"},
      {"CC(=O)C", 2, DefaultAtoms, "And(E8,A0)"},
      {"CC(=O)[O-]", 3, DefaultAtoms, "And(And(E8,A0),Q-1)"},
      {"c1ccccc1", 0, AtomicNumber | EqAromatic, "Const"},
      {"c1ccccc1", 0, AtomicNumber | EqAromatic | Aromaticity, "A1"},
      {"CC", 0, AtomicNumber | EqNotAromatic, "Const"},
      {"CC", 0, RingMember, "R0"},
      {"CC(=O)O", 1, AtomicNumber | EqCPSAcidRoot, "Or(Or(E6,E15),E16)"},
      {"CC(=O)OC", 1, AtomicNumber | EqCPSAcidRoot, "E6"},  // ester: not an acid centre
      {"OP(=O)(O)O", 1, AtomicNumber | EqCPSAcidRoot, "Or(E15,Or(E6,E16))"},
      {"CC(=O)C", 1, AtomicNumber | EqKetoneSulfoneRoot, "Or(E6,E16)"},
      {"CS(=O)(=O)C", 1, AtomicNumber | EqKetoneSulfoneRoot, "Or(E16,E6)"},
      {"CS(=O)(=O)C", 1, AtomicNumber | EqPS | EqONS, "Or(Or(Or(E16,E15),E7),E8)"},
      {"CO", 1, AtomicNumber | EqON, "Or(E8,E7)"},
      {"CN", 1, AtomicNumber | EqONS, "Or(Or(E7,E8),E16)"},
      {"CC", 0, AtomicNumber | EqCAliphaticONS, "Or(Or(Or(E6,E8),E7),E16)"},
      {"CCl", 1, AtomicNumber | EqHalogen, "Hal"},
      {"CCl", 0, AtomicNumber | EqCHalogen, "Or(E6,Hal)"},
      {"C[Na]", 1, AtomicNumber | EqMetal, "Met"},
      {"CC", 0, Mass, "Const"},
      {"CC", 0, FormalCharge, "Const"},
      {"CC", 0, StrictFormalCharge, "Q0"},
      {"CC", 0, AtomicNumber | ExplicitDegree, "And(E6,D1)"},
      {"CC", 0, 0, "Const"},
  };
  for (const Case& c : cases) {
    // Bond options are 0 here, so only the atom expressions vary.
    auto q = kxtest::QueryOf(*kxtest::Mol(c.mol), c.opts, 0);
    EXPECT_EQ(AtomShow(*q, c.atom), c.want) << c.mol << " atom " << c.atom;
  }
}

TEST(BuildExpressions, BondOptions) {
  struct Case {
    const char* mol;
    // A chain bond with RingMember gives Not(R1), while a chain atom gives R0, so the two builders
    // express ring membership differently.
    unsigned bond;
    // In benzene the default bond tree is A1 alone, while in cyclohexane the order is added as
    // And(A0,B1).
    unsigned opts;
    const char* want;
  } cases[] = {
      {"c1ccccc1", 0, DefaultBonds, "A1"},
      {"C1CCCCC1", 0, DefaultBonds, "And(A0,B1)"},
      {"CC#C", 1, BondOrder | EqSingleDouble | EqNotAromatic, "Const"},
      {"CC=C", 1, BondOrder | EqSingleDouble | EqNotAromatic, "Or(B1,B2)"},
      {"CC=C", 1, BondOrder | EqDoubleTriple, "Or(B2,B3)"},
      {"CC", 0, RingMember, "Not(R1)"},
      {"C1CC1", 0, RingMember | BondOrder, "And(R1,B1)"},
      {"CC", 0, 0, "Const"},
  };
  for (const Case& c : cases) {
    // Atom options are 0 here, so only the bond expressions vary.
    auto q = kxtest::QueryOf(*kxtest::Mol(c.mol), 0, c.opts);
    EXPECT_EQ(BondShow(*q, c.bond), c.want) << c.mol << " bond " << c.bond;
  }
}

TEST(BuildExpressions, SourceTagAndStereo) {
  auto m = kxtest::Mol("CC(O)N");
  const auto a = kxtest::AtomsOf(*m);
  // Atom 1 is the central carbon; it gets a tetrahedral mark over three of its neighbours before
  // the query is built, so Chiral has something to encode.
  ASSERT_TRUE(a[1]->SetStereo({a[0], a[2], a[3]}, KxStereo::Tetra, KxStereo::Left));
  auto q = kxtest::QueryOf(*m, AtomicNumber | Chiral, 0);
  EXPECT_EQ(q->GetData<unsigned int>(KxSystem::KxGetTagId("__query_source")), 1u);
  // Only the prefix is checked (rfind at position 0), so the stereo code after S is not pinned.
  EXPECT_EQ(AtomShow(*q, 1).rfind("And(E6,S", 0), 0u) << AtomShow(*q, 1);
  // Atom 0 carries no stereo mark, so Chiral adds nothing to its element test.
  EXPECT_EQ(AtomShow(*q, 0), "E6");
}

TEST(QueryPredicates, AcidCentreAndOrdering) {
  struct Case {
    const char* mol;
    unsigned atom;
    bool acid;
  } cases[] = {
      {"CC(=O)O", 1, true},       {"CC(=O)[O-]", 1, true},  {"CC(=O)OC", 1, false},
      {"OP(=O)(O)O", 1, true},    {"CS(=O)(=O)[O-]", 1, true}, {"C[N+](=O)[O-]", 1, false},
  };
  for (const Case& c : cases) {
    auto m = kxtest::Mol(c.mol);
    // Atom 1 is the carbonyl carbon, phosphorus, sulfur or nitrogen centre; the ester and the
    // nitro group are the negative cases.
    EXPECT_EQ(KxIsAcidCentre(*kxtest::AtomsOf(*m)[c.atom]), c.acid) << c.mol;
  }
  // Hydrogens after every heavy atom, whatever the ranks.
  auto m = kxtest::BuildMol("[H]C[H]");
  const auto a = kxtest::AtomsOf(*m);
  // Ranks are indexed by atom: the first hydrogen gets 0, the carbon 9 and the second hydrogen 1.
  const uint32_t ranks[] = {0, 9, 1};
  KxHydrogensLastLess less(ranks);
  // The carbon sorts before hydrogen 0 even though its rank of 9 is larger than 0.
  EXPECT_TRUE(less(a[1], a[0]));
  EXPECT_FALSE(less(a[0], a[1]));
  // Between two hydrogens the ranks decide: 0 comes before 1.
  EXPECT_TRUE(less(a[0], a[2]));
  // The first bond of this molecule is single, so the order-1 predicate accepts it.
  EXPECT_TRUE(KxHasOrder(1)(*kxtest::BondsOf(*m)[0]));
  EXPECT_FALSE(KxAtomIsInRing()(*a[0]));
}

TEST(QueryPredicates, OptionTablesEndWithTheCombinedMasks) {
  // These pin entries by their distance from the end of each table, so adding an entry after the
  // combined masks makes this test fail.
  EXPECT_STREQ(KxAtomExprOptNames[KxNumAtomExprOptNames - 1].name, "AutomorphAtoms");
  EXPECT_EQ(KxAtomExprOptNames[KxNumAtomExprOptNames - 3].value, 0x1000208u);
  EXPECT_EQ(KxBondExprOptNames[KxNumBondExprOptNames - 2].value, 0x7100000u);
}

}  // namespace
}  // namespace KxChem
