#include "chem/query/sub_search.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chem/molecule/graph_mol.h"
#include "chem/query/build_exprs.h"
#include "chem/query/query_test_util.h"
#include "chem/query/sub_search_internal.h"
#include "test_support.h"

namespace KxChem {
namespace {

using kxtest::AtomsOf;
using kxtest::BondsOf;
using kxtest::Mol;
using kxtest::QueryOf;
using kxtest::TargetIdx;
using Idx = std::vector<std::vector<unsigned>>;

constexpr unsigned kElem = KxExprOpts::AtomicNumber;

std::unique_ptr<KxSubSearch> SearchOf(std::string_view text, unsigned atomOpts = KxExprOpts::DefaultAtoms,
                                      unsigned bondOpts = KxExprOpts::DefaultBonds) {
  auto m = Mol(text);
  auto q = QueryOf(*m, atomOpts, bondOpts);
  return std::make_unique<KxSubSearch>(*q);
}

size_t Count(KxIterBase<KxMatchBase>* it) { return TargetIdx(it).size(); }

TEST(SubSearch, BenzeneOnBenzene) {
  auto search = SearchOf("c1ccccc1");
  auto benzene = Mol("c1ccccc1");
  EXPECT_EQ(Count(search->Match(*benzene, false)), 12u);
  EXPECT_EQ(Count(search->Match(*benzene, true)), 1u);
  EXPECT_TRUE(search->SingleMatch(*benzene));
  EXPECT_FALSE(search->SingleMatch(*Mol("C1CCCCC1")));
  // Each match pairs every pattern atom and bond, in pattern order.
  std::unique_ptr<KxIterBase<KxMatchBase>> m(search->Match(*benzene, true));
  ASSERT_TRUE(m->IsValid());
  EXPECT_EQ(m->Current().NumAtoms(), 6u);
  EXPECT_EQ(m->Current().NumBonds(), 6u);
  std::unique_ptr<KxIterBase<KxAtomBase>> p(m->Current().GetPatternAtoms());
  for (unsigned k = 0; p->IsValid(); p->Next(), ++k) EXPECT_EQ(p->Current().GetIdx(), k);
}

TEST(SubSearch, EmptyTargetAndEmptyPattern) {
  auto search = SearchOf("CO");
  KxGraphMolecule empty;
  std::unique_ptr<KxIterBase<KxMatchBase>> none(search->Match(empty, false));
  EXPECT_FALSE(none->IsValid());
  EXPECT_FALSE(search->SingleMatch(empty));

  // A query without atoms is a valid, empty pattern: one match without
  // pairs on any target that has atoms.
  KxQueryMolecule noAtoms;
  KxSubSearch blank(noAtoms);
  auto target = Mol("CC");
  std::unique_ptr<KxIterBase<KxMatchBase>> one(blank.Match(*target, false));
  ASSERT_TRUE(one->IsValid());
  EXPECT_FALSE(one->Current().IsValid());
  EXPECT_EQ(one->Current().NumAtoms(), 0u);
  one->Next();
  EXPECT_FALSE(one->IsValid());
  EXPECT_TRUE(blank.SingleMatch(*target));
  EXPECT_FALSE(blank.AtomMatch(*AtomsOf(*target)[0]));
  EXPECT_FALSE(blank.IsFailed());
}

// A query that could not be built must match nothing, never everything.
TEST(SubSearch, FailedQueriesMatchNothing) {
  auto target = Mol("CCO");
  auto m = Mol("CC");
  auto q = QueryOf(*m, kElem, 0);
  static_cast<KxQBondBase*>(BondsOf(*q)[0])->SetExpr(nullptr);
  kxtest::StderrCapture cap;
  KxSubSearch broken(*q);
  EXPECT_EQ(cap.CountStartingWith(
                "Warning: KxSubSearch : try to initialize substructure search with missing query bond expression!"),
            1);
  EXPECT_TRUE(broken.IsFailed());
  std::unique_ptr<KxIterBase<KxMatchBase>> none(broken.Match(*target, false));
  EXPECT_FALSE(none->IsValid());
  EXPECT_FALSE(broken.SingleMatch(*target));
  EXPECT_FALSE(broken.AtomMatch(*AtomsOf(*target)[0]));
  KxSubSearch copy(broken);
  EXPECT_TRUE(copy.IsFailed());
  EXPECT_FALSE(copy.SingleMatch(*target));

  static_cast<KxQAtomBase*>(AtomsOf(*q)[1])->SetExpr(nullptr);
  KxSubSearch noAtomExpr(*q);
  EXPECT_EQ(cap.CountStartingWith(
                "Warning: KxSubSearch : try to initialize substructure search with missing query atom expression!"),
            1);
  EXPECT_FALSE(noAtomExpr.SingleMatch(*target));

  // SMARTS that does not parse (here: no parser linked in, or bad text).
  KxSubSearch bad("C(");
  EXPECT_TRUE(bad.IsFailed());
  EXPECT_FALSE(bad.SingleMatch(*target));
  EXPECT_EQ(Count(bad.Match(*target, false)), 0u);
}

// Two unconnected carbons: n(n - 1) mappings on n carbons.
TEST(SubSearch, MatchLimitAndItsWarning) {
  auto pair = SearchOf("C.C", kElem, 0);
  auto chain = Mol(std::string(46, 'C'));  // 2070 mappings
  {
    kxtest::StderrCapture cap;
    EXPECT_EQ(Count(pair->Match(*chain, false)), 1024u);
    EXPECT_EQ(cap.CountStartingWith("Warning: default number of matches limit reached in substructure search"), 1);
  }
  auto shorter = Mol(std::string(33, 'C'));  // 1056 mappings
  {
    kxtest::StderrCapture cap;
    EXPECT_TRUE(pair->SetMaxMatches(2048));
    EXPECT_EQ(Count(pair->Match(*chain, false)), 2048u);
    EXPECT_EQ(Count(pair->Match(*shorter, false)), 1056u);
    EXPECT_TRUE(pair->SetMaxMatches(0));
    EXPECT_EQ(Count(pair->Match(*chain, false)), 2070u);
    EXPECT_EQ(cap.Text(), "");
  }
  {
    // Exactly the default value warns, whoever set it; 1023 never does.
    kxtest::StderrCapture cap;
    pair->SetMaxMatches(1024);
    EXPECT_EQ(Count(pair->Match(*shorter, false)), 1024u);
    pair->SetMaxMatches(1023);
    EXPECT_EQ(Count(pair->Match(*shorter, false)), 1023u);
    EXPECT_EQ(cap.CountStartingWith("Warning: default number of matches limit"), 1);
  }
  // A copy takes the limit.
  KxSubSearch copy(*pair);
  EXPECT_EQ(Count(copy.Match(*chain, false)), 1023u);
}

// The seed is the atom of lowest element weight, not the first atom: on
// oxirane the pattern C-O is rooted on the oxygen, so the mappings come in
// the order of the oxygen's bonds (C1 before C0).
TEST(SubSearch, MatchingOrderSeedsOnTheRarestElement) {
  auto co = SearchOf("CO", kElem, 0);
  auto oxirane = Mol("C1CO1");
  EXPECT_EQ(TargetIdx(co->Match(*oxirane, false)), (Idx{{1, 2}, {0, 2}}));
  // Unique mode keeps the first mapping found for a set of atoms.
  auto cc = SearchOf("CC", kElem, 0);
  auto ethane = Mol("CC");
  EXPECT_EQ(TargetIdx(cc->Match(*ethane, false)), (Idx{{0, 1}, {1, 0}}));
  EXPECT_EQ(TargetIdx(cc->Match(*ethane, true)), (Idx{{0, 1}}));
  // Ties between equal weights: an atom that must be aromatic seeds first,
  // then one that must be charged; otherwise the first in atom order.
  auto seedOf = [](std::string_view text) {
    auto search = SearchOf(text, KxExprOpts::DefaultAtoms, 0);
    return KxSubSearchAccess::Impl(*search).fullPlan->first;
  };
  EXPECT_EQ(seedOf("Cc1ccccc1"), 1u);
  EXPECT_EQ(seedOf("CC[C-]C"), 2u);
  EXPECT_EQ(seedOf("CCCC"), 0u);
  EXPECT_EQ(seedOf("CCOC[Cl]"), 4u);
}

// Unique mode keeps the first mapping onto an atom set, so the order shows:
// C-C-N-C-C is rooted on its nitrogen and reaches its carbons through the
// nitrogen's bonds. Atom-order rooting would map the pattern's first carbon
// onto target atom 0 and keep the mirror mapping instead.
TEST(SubSearch, UniqueModeKeepsTheFirstMappingOfTheSpecifiedOrder) {
  KxGraphMolecule t;  // t1 - t2 - t3(N) - t4 - t0
  KxAtomBase* a[5];
  for (int k = 0; k < 5; ++k) a[k] = t.NewAtom(k == 3 ? 7 : 6);
  t.NewBond(a[1], a[2], 1);
  t.NewBond(a[2], a[3], 1);
  t.NewBond(a[3], a[4], 1);
  t.NewBond(a[4], a[0], 1);
  auto chain = SearchOf("CCNCC", kElem, 0);
  EXPECT_EQ(TargetIdx(chain->Match(t, true)), (Idx{{1, 2, 3, 4, 0}}));
  EXPECT_EQ(TargetIdx(chain->Match(t, false)), (Idx{{1, 2, 3, 4, 0}, {0, 4, 3, 2, 1}}));
}

// After set-up the pattern carries the anchored numbering: no deferral,
// seeded on the first atom, each level sorted by weight (Cl before O).
TEST(SubSearch, AnchoredNumberingIsStoredOnThePattern) {
  auto s = SearchOf("CC(O)Cl", kElem, 0);
  const auto atoms = AtomsOf(s->GetPattern());
  auto order = [](const KxBase* item) { return item->GetData<int>(49); };
  EXPECT_EQ(order(atoms[0]), 0);
  EXPECT_EQ(order(atoms[1]), 1);
  EXPECT_EQ(order(atoms[3]), 2);
  EXPECT_EQ(order(atoms[2]), 3);
  const auto bonds = BondsOf(s->GetPattern());
  EXPECT_EQ(order(bonds[0]), 1);  // reached together with atom 1
  // The full plan starts from the chlorine, the anchored one from atom 0.
  const KxSubSearchImpl& impl = KxSubSearchAccess::Impl(*s);
  EXPECT_EQ(impl.fullPlan->first, 3u);
  EXPECT_EQ(impl.fullPlan->next->second, 1u);
  EXPECT_EQ(impl.fullPlan->next->next->second, 2u);  // O before the methyl
  EXPECT_EQ(impl.anchoredPlan->first, 0u);
}

TEST(SubSearch, HydrogensDeferredToTheEndOfTheFullOrder) {
  // [H] on a carbon: the hydrogen comes last in the full plan, second in
  // the anchored plan.
  auto s = SearchOf("[H]CO", kElem, 0);
  const KxSubSearchImpl& impl = KxSubSearchAccess::Impl(*s);
  const KxSubSearchStep* step = impl.fullPlan;
  EXPECT_EQ(step->first, 2u);  // the oxygen
  while (step->next) step = step->next;
  EXPECT_EQ(step->kind, KxSubSearchStep::Extend);
  EXPECT_EQ(step->second, 0u);
  EXPECT_EQ(impl.anchoredPlan->first, 0u);
}

TEST(SubSearch, ElementPreScreenCounts) {
  struct Case {
    const char* pattern;
    uint32_t total;
    unsigned carbons, nitrogens;
  } cases[] = {
      {"CCCCCCCCCCCCCCCCCCC", 19, 19, 0},  // 19 carbons
      {"OCCCCCCCCCCCCCCCCCCO", 0, 0, 0},   // 18 carbons and 2 oxygens
      {"NCNCN", 3, 0, 3},                  // 3 nitrogens: no carbon counts
      {"CCO", 0, 0, 0},
      {"ClCCl", 2, 0, 0},
  };
  for (const Case& c : cases) {
    auto s = SearchOf(c.pattern, kElem, 0);
    const KxSubSearchImpl& impl = KxSubSearchAccess::Impl(*s);
    EXPECT_EQ(impl.elementTotal, c.total) << c.pattern;
    if (c.total) {
      EXPECT_EQ(impl.elementCounts[6], c.carbons) << c.pattern;
      EXPECT_EQ(impl.elementCounts[7], c.nitrogens) << c.pattern;
    }
  }
  auto three = SearchOf("NCNCN", kElem, 0);
  kxtest::StderrCapture cap;
  EXPECT_FALSE(three->SingleMatch(*Mol("NCNC[Cl]")));
  EXPECT_TRUE(three->SingleMatch(*Mol("NCNCNCl")));
  EXPECT_EQ(cap.Text(), "");
}

// Atomic numbers beyond the element table, in the pattern or the target,
// must neither be counted nor index past the table.
TEST(SubSearch, OutOfRangeAtomicNumbers) {
  KxQueryMolecule q;
  KxAtomBase* a = q.NewAtom(0);
  KxAtomBase* b = q.NewAtom(0);
  KxAtomBase* c = q.NewAtom(0);
  q.NewBond(a, b, 1);
  q.NewBond(b, c, 1);
  static_cast<KxQAtomBase*>(a)->SetExpr(KxElementExpr(200));
  static_cast<KxQAtomBase*>(b)->SetExpr(KxElementExpr(7));
  static_cast<KxQAtomBase*>(c)->SetExpr(KxElementExpr(7));
  for (KxBondBase* bond : BondsOf(q)) static_cast<KxQBondBase*>(bond)->SetExpr(KxConstExpr());
  KxSubSearch s(q);
  EXPECT_EQ(KxSubSearchAccess::Impl(s).elementTotal, 2u);
  auto target = Mol("CNN");
  AtomsOf(*target)[0]->SetAtomicNum(200);
  EXPECT_TRUE(s.SingleMatch(*target));
  AtomsOf(*target)[0]->SetAtomicNum(300);
  EXPECT_FALSE(s.SingleMatch(*target));
}

KxQMolHolder TwoAtomQuery(unsigned groupC, unsigned groupO) {
  KxQMolHolder q;
  KxMakeQMol(q, 1);
  KxAtomBase* c = q->NewAtom(6);
  KxAtomBase* o = q->NewAtom(8);
  static_cast<KxQAtomBase*>(c)->SetExpr(KxElementExpr(6));
  static_cast<KxQAtomBase*>(o)->SetExpr(KxElementExpr(8));
  if (groupC) c->SetData<unsigned int>(56, groupC);
  if (groupO) o->SetData<unsigned int>(56, groupO);
  return q;
}

TEST(SubSearch, ComponentGroups) {
  auto target = Mol("CO.C.O");  // components {0,1}, {2}, {3}
  KxSubSearch same(*TwoAtomQuery(1, 1));
  EXPECT_EQ(TargetIdx(same.Match(*target, false)), (Idx{{0, 1}}));
  KxSubSearch apart(*TwoAtomQuery(1, 2));
  // Rooted on the oxygen (the rarer element), so oxygens come first.
  EXPECT_EQ(TargetIdx(apart.Match(*target, false)), (Idx{{2, 1}, {0, 3}, {2, 3}}));
  KxSubSearch free(*TwoAtomQuery(0, 0));
  EXPECT_EQ(Count(free.Match(*target, false)), 4u);
}

TEST(SubSearch, ReactionRolesConstrainRootsOnly) {
  auto q = TwoAtomQuery(0, 0);
  q->SetRxn(true);
  AtomsOf(*q)[0]->SetRxnRole(1);
  AtomsOf(*q)[1]->SetRxnRole(3);
  KxSubSearch s(*q);
  auto target = Mol("C.C.C.O.O");
  const auto t = AtomsOf(*target);
  t[0]->SetRxnRole(3);  // product: refused for the reactant carbon
  t[1]->SetRxnRole(1);
  // t[2] has no role: accepted
  t[3]->SetRxnRole(1);  // reactant: refused for the product oxygen
  t[4]->SetRxnRole(3);
  EXPECT_EQ(TargetIdx(s.Match(*target, false)), (Idx{{1, 4}, {2, 4}}));
}

TEST(SubSearch, AtomMatchAnchorsTheFirstAtom) {
  auto co = SearchOf("CO", kElem, 0);
  auto ethanol = Mol("CCO");
  const auto a = AtomsOf(*ethanol);
  kxtest::StderrCapture cap;
  EXPECT_FALSE(co->AtomMatch(*a[0]));
  EXPECT_TRUE(co->AtomMatch(*a[1]));
  EXPECT_FALSE(co->AtomMatch(*a[2]));
  auto one = SearchOf("O", kElem, 0);
  EXPECT_TRUE(one->AtomMatch(*a[2]));
  EXPECT_EQ(cap.Text(), "");
}

TEST(SubSearch, RecursiveExpressions) {
  // A carbon bound to an oxygen, written as a one-atom recursive pattern.
  auto inner = std::make_unique<KxSubSearch>(*QueryOf(*Mol("CO"), kElem, 0));
  KxQueryMolecule q;
  static_cast<KxQAtomBase*>(q.NewAtom(6))->SetExpr(KxAndExpr(new KxElementExpr(6), new KxRecursExpr(inner.release())));
  KxSubSearch s(q);
  EXPECT_EQ(TargetIdx(s.Match(*Mol("CCOC"), false)), (Idx{{1}, {3}}));
  // The copy made with the expression has its hydrogen warnings off.
  const auto* top = static_cast<const KxAndExpr*>(static_cast<const KxQAtomBase*>(AtomsOf(s.GetPattern())[0])->GetExpr());
  const auto* rec = static_cast<const KxRecursExpr*>(top->GetRight());
  EXPECT_EQ(KxSubSearchAccess::Impl(*rec->GetSearch()).hydrogenStateCheck, 0);
  KxSubSearch copy(*rec->GetSearch());
  EXPECT_EQ(KxSubSearchAccess::Impl(copy).hydrogenStateCheck, 0);
}

// Hand-built recursion nested past the limit is refused with a warning,
// not followed until the stack runs out.
TEST(SubSearch, RecursionNestingIsCapped) {
  auto m = Mol("CC");
  std::unique_ptr<KxSubSearch> s = std::make_unique<KxSubSearch>(*QueryOf(*m, kElem, 0));
  for (int level = 0; level < 70; ++level) {
    KxQueryMolecule q;
    KxAtomBase* a = q.NewAtom(6);
    KxAtomBase* b = q.NewAtom(6);
    q.NewBond(a, b, 1);
    static_cast<KxQAtomBase*>(a)->SetExpr(KxRecursExpr(s.release()));
    static_cast<KxQAtomBase*>(b)->SetExpr(KxConstExpr());
    static_cast<KxQBondBase*>(BondsOf(q)[0])->SetExpr(KxConstExpr());
    s = std::make_unique<KxSubSearch>(q);
  }
  kxtest::StderrCapture cap;
  EXPECT_FALSE(s->SingleMatch(*m));
  EXPECT_GE(cap.CountStartingWith("Warning: recursive substructure search nested deeper than 64 levels"), 1);
}

// The parser and the search accept the same recursion depth: every nesting
// the parser takes can match, and one level more does not parse.
TEST(SubSearch, RecursionDepthParsedIsSearched) {
  auto m = Mol("CCO");
  for (const unsigned depth : {kKxMaxRecursiveSmartsDepth - 1, kKxMaxRecursiveSmartsDepth,
                               kKxMaxRecursiveSmartsDepth + 1}) {
    std::string p;
    for (unsigned i = 0; i < depth; ++i) p += "[$(";
    p += "C";
    for (unsigned i = 0; i < depth; ++i) p += ")]";
    kxtest::StderrCapture cap;
    KxSubSearch s(p.c_str());
    const bool parses = depth <= kKxMaxRecursiveSmartsDepth;
    EXPECT_EQ(s.IsFailed(), !parses) << depth;
    EXPECT_EQ(s.SingleMatch(*m), parses) << depth;
    EXPECT_EQ(cap.CountStartingWith("Warning: recursive substructure search nested deeper"), 0) << depth;
  }
}

// Kept as specified: ring patterns are not searched in square carbon sheets
// of 121 atoms or more, with a warning; chain patterns still are.
TEST(SubSearch, GridGuard) {
  KxGraphMolecule sheet;
  KxAtomBase* at[11][11];
  for (auto& row : at)
    for (auto& a : row) a = sheet.NewAtom(6);
  for (int i = 0; i < 11; ++i)
    for (int j = 0; j < 11; ++j) {
      if (i + 1 < 11) sheet.NewBond(at[i][j], at[i + 1][j], 1);
      if (j + 1 < 11) sheet.NewBond(at[i][j], at[i][j + 1], 1);
    }
  KxFindRingAtomsAndBonds(sheet);
  auto ring = SearchOf("C1CCC1", kElem, 0);
  kxtest::StderrCapture cap;
  EXPECT_FALSE(ring->SingleMatch(sheet));
  EXPECT_EQ(cap.CountStartingWith("Warning: Skipping subsearch for ring in 2D grid shaped molecule"), 1);
  EXPECT_TRUE(SearchOf("CCC", kElem, 0)->SingleMatch(sheet));
}

TEST(SubSearch, CopyIsIndependent) {
  auto s = SearchOf("c1ccccc1C");
  auto copy = std::make_unique<KxSubSearch>(*s);
  s.reset();
  auto xylene = Mol("c1ccccc1(C)C");
  EXPECT_EQ(Count(copy->Match(*xylene, true)), 2u);
  const KxSubSearchImpl& impl = KxSubSearchAccess::Impl(*copy);
  EXPECT_EQ(impl.fullPlan->atomExpr, static_cast<const KxQAtomBase*>(AtomsOf(copy->GetPattern())[impl.fullPlan->first])
                                         ->GetExpr());
}

}  // namespace
}  // namespace KxChem
