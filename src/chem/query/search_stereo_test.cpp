#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "chem/query/build_exprs.h"
#include "chem/query/query_test_util.h"
#include "chem/query/sub_search.h"
#include "chem/query/sub_search_internal.h"
#include "test_support.h"

namespace KxChem {
namespace {

using kxtest::AtomsOf;
using kxtest::BondsOf;
using kxtest::Mol;

constexpr unsigned kElemChiral = KxExprOpts::AtomicNumber | KxExprOpts::Chiral;

// 2-aminopropan... a carbon with four different neighbours: C, O, N, F.
std::unique_ptr<KxMolBase> Chiral(unsigned value) {
  auto m = Mol("CC(O)(N)F");
  const auto a = AtomsOf(*m);
  EXPECT_TRUE(a[1]->SetStereo({a[0], a[2], a[3], a[4]}, KxStereo::Tetra, value));
  return m;
}

TEST(SearchStereo, TetrahedralRequirement) {
  KxSubSearch s(*kxtest::QueryOf(*Chiral(KxStereo::Left), kElemChiral, 0));
  EXPECT_TRUE(s.SingleMatch(*Chiral(KxStereo::Left)));
  EXPECT_FALSE(s.SingleMatch(*Chiral(KxStereo::Right)));
  kxtest::StderrCapture cap;
  auto plain = Mol("CC(O)(N)F");
  EXPECT_FALSE(s.SingleMatch(*plain));  // unspecified target stereo never matches
  EXPECT_EQ(cap.CountStartingWith("Warning: KxSubSearch::SingleMatch() is unable to match atom stereo in the target"),
            1);
  // An Or branch that holds without the stereo node still matches.
  KxQMolHolder q = kxtest::QueryOf(*Chiral(KxStereo::Left), kElemChiral, 0);
  KxQAtomBase* centre = static_cast<KxQAtomBase*>(AtomsOf(*q)[1]);
  centre->SetExpr(KxOrExpr(centre->GetExpr()->CreateCopy(), new KxElementExpr(6)));
  EXPECT_TRUE(KxSubSearch(*q).SingleMatch(*plain));
}

// With one neighbour unmapped the evaluator treats it as coming last: the
// right configuration must pass and the mirror image fail whichever
// neighbour is missing.
TEST(SearchStereo, PartialMappingsKeepTheConfiguration) {
  KxSubSearch s(*kxtest::QueryOf(*Chiral(KxStereo::Left), kElemChiral, 0));
  const KxQMolBase& p = s.GetPattern();
  const auto pa = AtomsOf(p);
  const KxQAtomBase& centre = static_cast<const KxQAtomBase&>(*pa[1]);
  for (unsigned value : {KxStereo::Left, KxStereo::Right}) {
    auto target = Chiral(value);
    const auto ta = AtomsOf(*target);
    for (unsigned missing : {0u, 2u, 3u, 4u}) {
      KxAtomBase* map[5] = {ta[0], ta[1], ta[2], ta[3], ta[4]};
      map[missing] = nullptr;
      EXPECT_EQ(KxEvalAtomStereo(centre, centre.GetExpr(), map).IsTrue(), value == KxStereo::Left)
          << "missing " << missing << " value " << value;
    }
    // Two missing: undecided, true.
    KxAtomBase* two[5] = {nullptr, ta[1], ta[2], nullptr, ta[4]};
    EXPECT_TRUE(KxEvalAtomStereo(centre, centre.GetExpr(), two).IsTrue());
  }
}

// A pattern centre with two heavy neighbours: the target's explicit
// hydrogen is put between them; with only an implicit one, anything goes.
TEST(SearchStereo, ImplicitHydrogenInsertion) {
  auto target = Mol("CC([H])O");
  const auto t = AtomsOf(*target);
  ASSERT_TRUE(t[1]->SetStereo({t[0], t[2], t[3]}, KxStereo::Tetra, KxStereo::Left));
  const unsigned stored = t[1]->GetStereo({t[0], t[2], t[3]}, KxAtomStereoTag);
  auto patternFor = [](unsigned value) {
    KxQMolHolder q = kxtest::QueryOf(*Mol("CCO"), KxExprOpts::AtomicNumber, 0);
    KxQAtomBase* c = static_cast<KxQAtomBase*>(AtomsOf(*q)[1]);
    c->SetExpr(KxAndExpr(new KxElementExpr(6), new KxStereoExpr(value)));
    return q;
  };
  const unsigned other = stored == KxStereo::Left ? KxStereo::Right : KxStereo::Left;
  EXPECT_TRUE(KxSubSearch(*patternFor(stored)).SingleMatch(*target));
  EXPECT_FALSE(KxSubSearch(*patternFor(other)).SingleMatch(*target));
  // Only an implicit hydrogen: two neighbours to compare, so either
  // requirement is met.
  auto implicitOnly = Mol("CCO");
  AtomsOf(*implicitOnly)[1]->SetData<unsigned int>(KxAtomStereoTag, KxStereo::Left);
  EXPECT_TRUE(KxSubSearch(*patternFor(stored)).SingleMatch(*implicitOnly));
  EXPECT_TRUE(KxSubSearch(*patternFor(other)).SingleMatch(*implicitOnly));
}

// The pattern r1-C=C-r2 with a cis/trans requirement on its double bond.
KxQMolHolder DoubleBondPattern(unsigned value) {
  KxQMolHolder q = kxtest::QueryOf(*Mol("CC=CC"), KxExprOpts::AtomicNumber, 0);
  static_cast<KxQBondBase*>(BondsOf(*q)[1])
      ->SetExpr(KxAndExpr(new KxBondOrderExpr(2), new KxStereoExpr(value)));
  return q;
}

size_t CountMatches(KxIterBase<KxMatchBase>* it) { return kxtest::TargetIdx(it).size(); }

TEST(SearchStereo, RingPathRuleWithoutCoordinates) {
  // 1-methylcyclohexene: references both in the ring (or both outside) read
  // as cis, one in and one out as trans.
  auto hexene = Mol("C1(C)=CCCCC1");
  EXPECT_EQ(CountMatches(KxSubSearch(*DoubleBondPattern(3)).Match(*hexene, false)), 2u);
  EXPECT_EQ(CountMatches(KxSubSearch(*DoubleBondPattern(4)).Match(*hexene, false)), 2u);
  EXPECT_EQ(CountMatches(KxSubSearch(*DoubleBondPattern(7)).Match(*hexene, false)), 2u);
  // In a nine-membered ring no path of at most 7 atoms exists: neither.
  auto nonene = Mol("C1(C)=CCCCCCCC1");
  kxtest::StderrCapture cap;
  EXPECT_EQ(CountMatches(KxSubSearch(*DoubleBondPattern(3)).Match(*nonene, false)), 0u);
  EXPECT_EQ(CountMatches(KxSubSearch(*DoubleBondPattern(4)).Match(*nonene, false)), 0u);
  EXPECT_EQ(cap.CountStartingWith("Warning: KxSubSearch::Match() is unable to match bond stereo in the target"), 2);
  // The six-membered ring's double bond is not worth a warning.
  cap.Text();
  kxtest::StderrCapture quiet;
  KxSubSearch(*DoubleBondPattern(3)).SingleMatch(*hexene);
  EXPECT_EQ(quiet.Text(), "");
}

TEST(SearchStereo, DihedralThresholdsWithCoordinates) {
  auto at = [](double degrees) {
    auto m = Mol("CC=CC");
    const auto a = AtomsOf(*m);
    const double t = degrees * 3.14159265358979323846 / 180;
    kxtest::PlaceAtom(*m, a[0], -0.5, 1, 0);
    kxtest::PlaceAtom(*m, a[1], 0, 0, 0);
    kxtest::PlaceAtom(*m, a[2], 1.3, 0, 0);
    kxtest::PlaceAtom(*m, a[3], 1.8, std::cos(t), std::sin(t));
    m->SetDimension(3);
    return m;
  };
  KxSubSearch cis(*DoubleBondPattern(3));
  KxSubSearch trans(*DoubleBondPattern(4));
  EXPECT_TRUE(cis.SingleMatch(*at(20)));
  EXPECT_FALSE(trans.SingleMatch(*at(20)));
  EXPECT_TRUE(trans.SingleMatch(*at(170)));
  EXPECT_FALSE(cis.SingleMatch(*at(170)));
  EXPECT_FALSE(cis.SingleMatch(*at(90)));
  EXPECT_FALSE(trans.SingleMatch(*at(90)));
}

TEST(SearchStereo, ReadinessWarnings) {
  auto implicitH = Mol("CCO");
  auto explicitH = kxtest::BuildMol("[H]C([H])([H])[H]");
  KxQueryMolecule hAtom;  // a hydrogen atom pattern
  static_cast<KxQAtomBase*>(hAtom.NewAtom(1))->SetExpr(KxElementExpr(1));
  KxQueryMolecule hCount;  // a count pattern
  static_cast<KxQAtomBase*>(hCount.NewAtom(6))->SetExpr(KxHCountExpr(1, -1));
  KxQueryMolecule both;
  static_cast<KxQAtomBase*>(both.NewAtom(6))->SetExpr(KxOrExpr(new KxElementExpr(1), new KxMinHCountExpr(1)));
  KxQueryMolecule hyb;
  static_cast<KxQAtomBase*>(hyb.NewAtom(6))->SetExpr(KxHybExpr(3));
  kxtest::StderrCapture cap;
  KxSubSearch(hAtom).SingleMatch(*implicitH);
  EXPECT_EQ(cap.CountStartingWith("Warning: KxSubSearch::SingleMatch() is unable to match implicit hydrogen(s) in the "
                                  "target () for patterns with explicit hydrogen(s)"),
            1);
  delete KxSubSearch(hCount).Match(*explicitH, false);
  EXPECT_EQ(cap.CountStartingWith("Warning: KxSubSearch::Match() is unable to match explicit hydrogen(s)"), 1);
  KxSubSearch(both).SingleMatch(*explicitH);
  KxSubSearch(hAtom).SingleMatch(*explicitH);
  EXPECT_EQ(cap.Lines().size(), 2u);
  KxSubSearch(hyb).SingleMatch(*implicitH);
  EXPECT_EQ(cap.CountStartingWith("Warning: KxSubSearch::SingleMatch() is unable to match unset hybridization"), 1);
  // A recursive expression's own search stays quiet: of the outer search
  // (which constrains counts through it) and its inner copy, only the outer
  // one warns.
  KxQueryMolecule inner;
  KxAtomBase* i0 = inner.NewAtom(6);
  KxAtomBase* i1 = inner.NewAtom(1);
  inner.NewBond(i0, i1, 1);
  static_cast<KxQAtomBase*>(i0)->SetExpr(KxHCountExpr(1, -1));
  static_cast<KxQAtomBase*>(i1)->SetExpr(KxConstExpr());
  static_cast<KxQBondBase*>(BondsOf(inner)[0])->SetExpr(KxConstExpr());
  KxQueryMolecule outer;
  static_cast<KxQAtomBase*>(outer.NewAtom(6))->SetExpr(KxRecursExpr(new KxSubSearch(inner)));
  KxSubSearch rec(outer);
  const size_t before = cap.Lines().size();
  EXPECT_TRUE(rec.SingleMatch(*explicitH));
  EXPECT_EQ(cap.CountStartingWith("Warning: KxSubSearch::AtomMatch()"), 0);
  EXPECT_EQ(cap.Lines().size(), before + 1);
}

}  // namespace
}  // namespace KxChem
