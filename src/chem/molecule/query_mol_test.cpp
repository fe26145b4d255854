/*
 * Tests the query molecule with a counting expression type, TestExpr, whose static live counter
 * lets each TearDown assert that every expression tree was freed exactly once. The fixture builds
 * a three-atom, two-bond graph molecule, and tests build query molecules from it. They check
 * sources, expression ownership on SetExpr, CreateCopy and CopyFrom, the graph-only plain copy,
 * and cleanup on Sweep, Clear and destruction. They also cover the query iterators,
 * BuildExpressions, the MDL stereo group predicate and the holder makers. Atoms and Bonds snapshot
 * iteration order into vectors that tests index to pair items across molecules.
 */
#include "chem/molecule/query_mol.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chem/molecule/graph_mol.h"
#include "chem/molecule/mol_factory.h"
#include "system/tag_registry.h"
#include "test_support.h"

namespace KxChem {
namespace {

// A node with an optional child; counts live nodes so that leaks and double
// frees of owned trees show.
class TestExpr : public KxExprBase {
 public:
  // Constructed minus destroyed TestExpr nodes, counting copies and children alike; SetUp resets
  // it to 0.
  static int live;
  explicit TestExpr(int value, TestExpr* child = nullptr) : value_(value), child_(child) { ++live; }
  ~TestExpr() override { --live; }
  KxExprBase* CreateCopy() const override {
    // Deep copy: the child is copied recursively, so a copy shares no node with the original.
    // Copying TestExpr(1, new TestExpr(2)) adds 2 to live.
    return new TestExpr(value_, child_ ? static_cast<TestExpr*>(child_->CreateCopy()) : nullptr);
  }
  // Always true; matching itself is not exercised here.
  const KxTriState& IsEquivalent(const KxBondBase*) const override { return KxTriTrue; }
  const KxTriState& IsEquivalent(const KxAtomBase*) const override { return KxTriTrue; }
  uint32_t GetType() const override { return 4; }
  int value() const { return value_; }
  const TestExpr* child() const { return child_.get(); }

 private:
  int value_;
  std::unique_ptr<TestExpr> child_;
};
int TestExpr::live = 0;

// -1 for null lets expectations tell "no expression" from a value. The static cast holds only
// because every expression here is a TestExpr.
int ValueOf(const KxExprBase* e) { return e ? static_cast<const TestExpr*>(e)->value() : -1; }

std::vector<KxAtomBase*> Atoms(const KxMolBase& mol) {
  std::vector<KxAtomBase*> out;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  // Only live items, in iteration order; tests rely on that order to pair the i-th item of two
  // molecules.
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}
std::vector<KxBondBase*> Bonds(const KxMolBase& mol) {
  std::vector<KxBondBase*> out;
  std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}
// Unchecked casts, valid only for atoms and bonds of a query molecule, every one of which is a
// query atom or bond.
KxQAtomBase* QAtom(KxAtomBase* a) { return static_cast<KxQAtomBase*>(a); }
KxQBondBase* QBond(KxBondBase* b) { return static_cast<KxQBondBase*>(b); }

// C-C(=O) propanone fragment: three atoms, two bonds, coordinates, a title
// and one datum.
class QueryMolTest : public testing::Test {
 protected:
  void SetUp() override {
    // live is static and outlives each test, so it is reset to keep one test's count out of the
    // next.
    TestExpr::live = 0;
    KxAtomBase* c1 = mol_.NewAtom(6);
    KxAtomBase* c2 = mol_.NewAtom(6);
    KxAtomBase* o = mol_.NewAtom(8);
    mol_.NewBond(c1, c2, 1);
    mol_.NewBond(c2, o, 2);
    // C1 at the origin, C2 at x = 1.5, O at (2, 1, 0); tests read the oxygen back as x = 2, y = 1.
    const float xyz[9] = {0, 0, 0, 1.5f, 0, 0, 2, 1, 0};
    mol_.SetCoords(xyz);
    mol_.SetTitle("acetyl");
    // Stored under a string tag; read back through KxGetTagId("origin").
    mol_.SetData<unsigned int>("origin", 7u);
  }
  // Runs after the test body's locals are gone, so any query molecule made there has freed its
  // expressions by now.
  void TearDown() override { EXPECT_EQ(TestExpr::live, 0) << "leaked or double-freed expressions"; }

  KxGraphMolecule mol_;
};

TEST_F(QueryMolTest, BuiltFromMoleculeHasItsGraphSourcesAndNoExpressions) {
  KxQueryMolecule q(mol_);
  EXPECT_EQ(q.NumAtoms(), 3u);
  EXPECT_EQ(q.NumBonds(), 2u);
  EXPECT_STREQ(q.GetTitle(), "acetyl");
  EXPECT_EQ(q.GetData<unsigned int>(KxSystem::KxGetTagId("origin")), 7u);
  EXPECT_EQ(q.GetType(), KxMolTypeHashes::QMol);
  for (uint64_t h : {KxMolTypeHashes::QMol, KxMolTypeHashes::QMolBase, KxMolTypeHashes::MolBase})
    EXPECT_TRUE(q.IsType(h)) << std::hex << h;
  // The query molecule is no graph molecule: IsType answers for its own hash and its base classes'
  // only.
  EXPECT_FALSE(q.IsType(KxMolTypeHashes::GraphMol));

  const auto src = Atoms(mol_);
  const auto dst = Atoms(q);
  ASSERT_EQ(dst.size(), src.size());
  for (size_t i = 0; i < dst.size(); ++i) {
    // Each query atom's source is the fixture atom at the same place, and no expression comes with
    // the graph.
    EXPECT_EQ(QAtom(dst[i])->GetSourceAtom(), src[i]) << i;
    EXPECT_EQ(QAtom(dst[i])->GetExpr(), nullptr) << i;
    EXPECT_EQ(dst[i]->GetAtomicNum(), src[i]->GetAtomicNum()) << i;
    float p[3], r[3];
    q.GetCoords(dst[i], p);
    mol_.GetCoords(src[i], r);
    EXPECT_EQ(p[0], r[0]);
    EXPECT_EQ(p[1], r[1]);
  }
  const auto srcBonds = Bonds(mol_);
  const auto dstBonds = Bonds(q);
  ASSERT_EQ(dstBonds.size(), 2u);
  for (size_t i = 0; i < dstBonds.size(); ++i) {
    EXPECT_EQ(QBond(dstBonds[i])->GetSourceBond(), srcBonds[i]);
    EXPECT_EQ(QBond(dstBonds[i])->GetExpr(), nullptr);
    EXPECT_EQ(dstBonds[i]->GetOrder(), srcBonds[i]->GetOrder());
  }
}

TEST_F(QueryMolTest, AtomsAndBondsAnswerTheirQueryIdentities) {
  KxQueryMolecule q(mol_);
  KxAtomBase* a = Atoms(q)[0];
  KxBondBase* b = Bonds(q)[0];
  EXPECT_EQ(a->GetType(), KxMolTypeHashes::QAtom);
  EXPECT_EQ(b->GetType(), KxMolTypeHashes::QBond);
  for (uint64_t h : {KxMolTypeHashes::QAtom, KxMolTypeHashes::QAtomBase, KxMolTypeHashes::AtomBase})
    EXPECT_TRUE(a->IsType(h)) << std::hex << h;
  for (uint64_t h : {KxMolTypeHashes::QBond, KxMolTypeHashes::QBondBase, KxMolTypeHashes::BondBase})
    EXPECT_TRUE(b->IsType(h)) << std::hex << h;
  EXPECT_FALSE(a->IsType(KxMolTypeHashes::Atom));
  EXPECT_FALSE(b->IsType(KxMolTypeHashes::Bond));
  // An atom also rejects the hash of a bond base class.
  EXPECT_FALSE(a->IsType(KxMolTypeHashes::QBondBase));
}

TEST_F(QueryMolTest, NewAtomsAndBondsRecordTheirSource) {
  KxQueryMolecule q;
  KxAtomBase* carbon = q.NewAtom(6u);
  EXPECT_EQ(carbon->GetAtomicNum(), 6u);
  EXPECT_EQ(QAtom(carbon)->GetExpr(), nullptr);
  EXPECT_EQ(QAtom(carbon)->GetSourceAtom(), nullptr);

  KxAtomBase* oxygen = Atoms(mol_)[2];
  // Built from the fixture's oxygen: it becomes index 1 as q's second atom and brings its
  // coordinates (2, 1) along.
  KxAtomBase* copy = q.NewAtom(*oxygen);
  EXPECT_EQ(QAtom(copy)->GetSourceAtom(), oxygen);
  EXPECT_EQ(copy->GetAtomicNum(), 8u);
  EXPECT_EQ(copy->GetIdx(), 1u);
  float p[3];
  q.GetCoords(copy, p);
  EXPECT_EQ(p[0], 2.0f);
  EXPECT_EQ(p[1], 1.0f);

  KxBondBase* bond = q.NewBond(carbon, copy, 2);
  ASSERT_NE(bond, nullptr);
  EXPECT_EQ(QBond(bond)->GetSourceBond(), nullptr);
  EXPECT_EQ(QBond(bond)->GetExpr(), nullptr);
  // The new bond counts toward the carbon's explicit degree.
  EXPECT_EQ(carbon->GetExplicitDegree(), 1u);
}

TEST_F(QueryMolTest, SetExprStoresDeepCopiesAndNullClears) {
  KxQueryMolecule q(mol_);
  KxQAtomBase* a = QAtom(Atoms(q)[0]);
  const TestExpr e(5);
  EXPECT_TRUE(a->SetExpr(e));
  ASSERT_NE(a->GetExpr(), nullptr);
  EXPECT_NE(a->GetExpr(), &e);
  EXPECT_EQ(ValueOf(a->GetExpr()), 5);
  // 2 live: the caller's e and the owned copy.
  EXPECT_EQ(TestExpr::live, 2);

  const TestExpr f(6);
  EXPECT_TRUE(a->SetExpr(&f));
  EXPECT_EQ(ValueOf(a->GetExpr()), 6);
  // 3 live: e, f and the copy of f. The copy of e is freed.
  EXPECT_EQ(TestExpr::live, 3);  // the old copy is gone

  // A null pointer returns false and frees the owned copy, leaving e and f.
  EXPECT_FALSE(a->SetExpr(nullptr));
  EXPECT_EQ(a->GetExpr(), nullptr);
  EXPECT_EQ(TestExpr::live, 2);

  KxQBondBase* b = QBond(Bonds(q)[1]);
  EXPECT_TRUE(b->SetExpr(e));
  EXPECT_EQ(ValueOf(static_cast<const KxQBondBase*>(b)->GetExpr()), 5);
  EXPECT_FALSE(b->SetExpr(nullptr));
  EXPECT_EQ(b->GetExpr(), nullptr);
}

TEST_F(QueryMolTest, SetExprWithItsOwnTreeOrSubtreeKeepsAValidCopy) {
  // The owned tree is copied before it is destroyed; under the address
  // sanitizer a destroy-first order shows as a use after free.
  KxQueryMolecule q(mol_);
  KxQAtomBase* a = QAtom(Atoms(q)[1]);
  // After this statement only the owned two-node copy remains, since the temporary tree is
  // destroyed.
  a->SetExpr(TestExpr(1, new TestExpr(2)));
  // The owned tree itself is passed. ReplaceExpr copies it before deleting, so the value and child
  // survive.
  EXPECT_TRUE(a->SetExpr(a->GetExpr()));
  EXPECT_EQ(ValueOf(a->GetExpr()), 1);
  ASSERT_NE(static_cast<const TestExpr*>(a->GetExpr())->child(), nullptr);
  EXPECT_EQ(static_cast<const TestExpr*>(a->GetExpr())->child()->value(), 2);

  // A subtree of the owned tree is passed. Its copy is made before the parent tree that contains
  // it is deleted, leaving 1 live node, the copied child.
  EXPECT_TRUE(a->SetExpr(*static_cast<const TestExpr*>(a->GetExpr())->child()));
  EXPECT_EQ(ValueOf(a->GetExpr()), 2);
  EXPECT_EQ(TestExpr::live, 1);

  KxQBondBase* b = QBond(Bonds(q)[0]);
  b->SetExpr(TestExpr(3));
  EXPECT_TRUE(b->SetExpr(*b->GetExpr()));
  EXPECT_EQ(ValueOf(b->GetExpr()), 3);
}

TEST_F(QueryMolTest, DetachedAtomAndBondCopies) {
  KxQueryMolecule q(mol_);
  KxQAtomBase* a = QAtom(Atoms(q)[0]);
  KxQBondBase* b = QBond(Bonds(q)[0]);
  a->SetExpr(TestExpr(4));
  b->SetExpr(TestExpr(8));

  std::unique_ptr<KxQAtomBase> ac(static_cast<KxQAtomBase*>(a->CreateCopy()));
  // An atom copy's source is the copied atom, while a bond copy below takes the copied bond's own
  // source.
  EXPECT_EQ(ac->GetSourceAtom(), a);  // the copied atom, not its source
  EXPECT_EQ(ac->GetParent(), &q);
  EXPECT_EQ(ac->GetIdx(), a->GetIdx());
  EXPECT_NE(ac->GetExpr(), a->GetExpr());
  EXPECT_EQ(ValueOf(ac->GetExpr()), 4);

  std::unique_ptr<KxQBondBase> bc(static_cast<KxQBondBase*>(b->CreateCopy()));
  EXPECT_EQ(bc->GetSourceBond(), b->GetSourceBond());  // the copied bond's source
  EXPECT_EQ(bc->GetSourceBond(), Bonds(mol_)[0]);
  EXPECT_EQ(ValueOf(bc->GetExpr()), 8);
  EXPECT_NE(bc->GetExpr(), b->GetExpr());

  // Deleted through the KxQBase part, the whole object goes.
  KxQBase* asBase = ac.release();
  // Relies on a virtual destructor through KxQBase; a missed expression delete would show in live
  // at TearDown.
  delete asBase;
  bc.reset();
  // Freeing the copies leaves the originals' expressions intact.
  EXPECT_EQ(ValueOf(a->GetExpr()), 4);
  EXPECT_EQ(ValueOf(b->GetExpr()), 8);
}

TEST_F(QueryMolTest, CopyAtomRecordsTheSourceAndKeepsTheExpression) {
  KxQueryMolecule q;
  KxQAtomBase* a = QAtom(q.NewAtom(6u));
  a->SetExpr(TestExpr(9));
  KxAtomBase* oxygen = Atoms(mol_)[2];
  // Copy takes the oxygen's properties (atomic number 8) and source but keeps expression 9.
  EXPECT_TRUE(a->Copy(*oxygen));
  EXPECT_EQ(a->GetSourceAtom(), oxygen);
  EXPECT_EQ(a->GetAtomicNum(), 8u);
  EXPECT_EQ(ValueOf(a->GetExpr()), 9);
}

TEST_F(QueryMolTest, QueryCopyCarriesExpressionsWherePresent) {
  KxQueryMolecule q(mol_);
  const auto atoms = Atoms(q);
  QAtom(atoms[0])->SetExpr(TestExpr(10));
  QAtom(atoms[2])->SetExpr(TestExpr(12));
  QBond(Bonds(q)[1])->SetExpr(TestExpr(21));
  // Generic data travels with the copy, so this datum must read back as 3.
  q.SetData<unsigned int>(KxQuerySourceTag(), 3u);

  std::unique_ptr<KxQMolBase> copy(q.CreateCopy());
  EXPECT_EQ(copy->GetType(), KxMolTypeHashes::QMol);
  EXPECT_EQ(copy->GetData<unsigned int>(KxQuerySourceTag()), 3u);
  const auto catoms = Atoms(*copy);
  ASSERT_EQ(catoms.size(), 3u);
  EXPECT_EQ(ValueOf(QAtom(catoms[0])->GetExpr()), 10);
  // Atom 1 had no expression and stays without one in the copy.
  EXPECT_EQ(QAtom(catoms[1])->GetExpr(), nullptr);
  EXPECT_EQ(ValueOf(QAtom(catoms[2])->GetExpr()), 12);
  EXPECT_NE(QAtom(catoms[0])->GetExpr(), QAtom(atoms[0])->GetExpr());
  // The copy's sources are q's atoms, not the fixture's.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(QAtom(catoms[i])->GetSourceAtom(), atoms[i]);
  const auto cbonds = Bonds(*copy);
  EXPECT_EQ(QBond(cbonds[0])->GetExpr(), nullptr);
  EXPECT_EQ(ValueOf(QBond(cbonds[1])->GetExpr()), 21);

  copy.reset();
  EXPECT_EQ(ValueOf(QAtom(atoms[0])->GetExpr()), 10);
  EXPECT_EQ(ValueOf(QAtom(atoms[2])->GetExpr()), 12);
  // 3 live: q's two atom expressions and its bond expression.
  EXPECT_EQ(TestExpr::live, 3);

  // The KxBase-level copy is the same copy.
  std::unique_ptr<KxBase> viaBase(static_cast<const KxBase&>(q).CreateCopy());
  // Reached through KxBase, the same virtual CreateCopy yields the expressions as well.
  EXPECT_EQ(ValueOf(QAtom(Atoms(static_cast<KxMolBase&>(*viaBase))[2])->GetExpr()), 12);
}

TEST_F(QueryMolTest, CopyFromQueryAndFromPlainMolecule) {
  KxQueryMolecule q(mol_);
  QAtom(Atoms(q)[1])->SetExpr(TestExpr(11));

  KxQueryMolecule dst;
  dst.NewAtom(7u);
  QAtom(Atoms(dst)[0])->SetExpr(TestExpr(99));
  // The graph copy discards dst's nitrogen and its expression 99; true because q has live atoms.
  EXPECT_TRUE(dst.CopyFrom(static_cast<const KxQMolBase&>(q)));
  ASSERT_EQ(dst.NumAtoms(), 3u);
  EXPECT_EQ(QAtom(Atoms(dst)[0])->GetExpr(), nullptr);  // cleared first
  EXPECT_EQ(ValueOf(QAtom(Atoms(dst)[1])->GetExpr()), 11);

  // Through the plain-molecule form a query source gives the graph only.
  EXPECT_TRUE(dst.CopyFrom(static_cast<const KxMolBase&>(q)));
  ASSERT_EQ(dst.NumAtoms(), 3u);
  // The KxMolBase overload copies the graph only, even from a query source.
  for (KxAtomBase* a : Atoms(dst)) EXPECT_EQ(QAtom(a)->GetExpr(), nullptr);
  // After that copy, sources point into q.
  EXPECT_EQ(QAtom(Atoms(dst)[1])->GetSourceAtom(), Atoms(q)[1]);

  // The constructor from a molecule does the same with a query source.
  KxQueryMolecule fromQuery(static_cast<const KxMolBase&>(q));
  EXPECT_EQ(QAtom(Atoms(fromQuery)[1])->GetExpr(), nullptr);

  // An empty source: false, and the old contents are gone.
  const KxQueryMolecule empty;
  // An empty source gives false since no atom is live, and dst is emptied too.
  EXPECT_FALSE(dst.CopyFrom(static_cast<const KxQMolBase&>(empty)));
  EXPECT_EQ(dst.NumAtoms(), 0u);

  // Copying from itself changes nothing.
  EXPECT_TRUE(q.CopyFrom(static_cast<const KxQMolBase&>(q)));
  // Self-copy returns early, so the expression 11 survives.
  EXPECT_EQ(ValueOf(QAtom(Atoms(q)[1])->GetExpr()), 11);
}

TEST_F(QueryMolTest, PlainCopyIsAGraphMoleculeWithoutQueryClasses) {
  KxQueryMolecule q(mol_);
  QAtom(Atoms(q)[0])->SetExpr(TestExpr(1));
  std::unique_ptr<KxMolBase> plain(q.CreateMolCopy());
  EXPECT_EQ(plain->GetType(), KxMolTypeHashes::GraphMol);
  // The plain copy answers no query base hash, nor do its atoms below.
  EXPECT_FALSE(plain->IsType(KxMolTypeHashes::QMolBase));
  EXPECT_EQ(plain->NumAtoms(), 3u);
  EXPECT_EQ(plain->NumBonds(), 2u);
  EXPECT_FALSE(Atoms(*plain)[0]->IsType(KxMolTypeHashes::QAtomBase));
  EXPECT_STREQ(plain->GetTitle(), "acetyl");
}

TEST_F(QueryMolTest, ExpressionsGoWithSweepClearAndDestruction) {
  auto q = std::make_unique<KxQueryMolecule>(mol_);
  for (KxAtomBase* a : Atoms(*q)) QAtom(a)->SetExpr(TestExpr(1));
  for (KxBondBase* b : Bonds(*q)) QBond(b)->SetExpr(TestExpr(2));
  EXPECT_EQ(TestExpr::live, 5);

  KxAtomBase* oxygen = Atoms(*q)[2];
  EXPECT_TRUE(q->DeleteAtom(oxygen));  // also deletes the C=O bond
  // DeleteAtom only marks the oxygen and its bond; their expressions stay until Sweep.
  EXPECT_EQ(TestExpr::live, 5);         // marked only
  EXPECT_TRUE(q->Sweep());
  // 5 − 2 = 3: Sweep destroys the oxygen's expression and the C=O bond's.
  EXPECT_EQ(TestExpr::live, 3);
  EXPECT_EQ(q->NumAtoms(), 2u);

  q->Clear();
  // Clear frees every remaining expression.
  EXPECT_EQ(TestExpr::live, 0);
  EXPECT_EQ(q->NumAtoms(), 0u);

  q->CopyFrom(static_cast<const KxMolBase&>(mol_));
  for (KxAtomBase* a : Atoms(*q)) QAtom(a)->SetExpr(TestExpr(1));
  // 40 atoms: the pool's second block is used and released too.
  for (int i = 0; i < 40; ++i) QAtom(q->NewAtom(6u))->SetExpr(TestExpr(3));
  // 43 = 3 on the copied atoms + 40 on the new carbons.
  EXPECT_EQ(TestExpr::live, 43);
  q.reset();
  // Destroying the molecule frees every expression, including those in the second pool block.
  EXPECT_EQ(TestExpr::live, 0);
}

TEST_F(QueryMolTest, QueryIteratorsPresentAtomsAndBondsAsQueryItems) {
  KxQueryMolecule q(mol_);
  const auto atoms = Atoms(q);
  QAtom(atoms[2])->SetExpr(TestExpr(30));

  std::unique_ptr<KxIterBase<KxQAtomBase>> it(q.GetQAtoms());
  std::vector<KxQAtomBase*> seen;
  for (; it->IsValid(); it->Next()) seen.push_back(&it->Current());
  ASSERT_EQ(seen.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(static_cast<KxAtomBase*>(seen[i]), atoms[i]);
  EXPECT_EQ(ValueOf(seen[2]->GetExpr()), 30);

  // A copy of the iterator walks on its own.
  it->SeekFirst();
  // The copy is taken at the first atom; advancing the original afterwards leaves the copy at
  // atoms[0].
  std::unique_ptr<KxIterBase<KxQAtomBase>> copy(it->CreateCopy());
  it->Next();
  EXPECT_EQ(static_cast<KxAtomBase*>(copy->CurrentPtr()), atoms[0]);

  class IsOxygen : public KxUnaryPredicate<KxAtomBase> {
   public:
    bool operator()(const KxAtomBase& a) const override { return a.GetAtomicNum() == 8; }
    IsOxygen* CreateCopy() const override { return new IsOxygen(); }
  };
  // Only the oxygen matches, so the filtered walk yields one item carrying expression 30.
  std::unique_ptr<KxIterBase<KxQAtomBase>> ox(q.GetQAtoms(IsOxygen()));
  ASSERT_TRUE(ox->IsValid());
  EXPECT_EQ(ValueOf(ox->Current().GetExpr()), 30);
  ox->Next();
  EXPECT_FALSE(ox->IsValid());

  // The middle carbon's neighbours and bonds.
  KxQAtomBase* mid = QAtom(atoms[1]);
  // The middle carbon's neighbours are C1 and the oxygen; one of them is an oxygen.
  EXPECT_EQ(KxSystem::KxCountItems(mid->GetQAtoms()), 2u);
  EXPECT_EQ(KxSystem::KxCountItems(mid->GetQAtoms(IsOxygen())), 1u);
  std::unique_ptr<KxIterBase<KxQBondBase>> mb(mid->GetQBonds());
  ASSERT_TRUE(mb->IsValid());
  // Its first bond is C1–C2, whose source is the fixture's first bond.
  EXPECT_EQ(mb->Current().GetSourceBond(), Bonds(mol_)[0]);

  class IsDouble : public KxUnaryPredicate<KxBondBase> {
   public:
    bool operator()(const KxBondBase& b) const override { return b.GetOrder() == 2; }
    IsDouble* CreateCopy() const override { return new IsDouble(); }
  };
  EXPECT_EQ(KxSystem::KxCountItems(q.GetQBonds()), 2u);
  // Only the C=O bond has order 2.
  EXPECT_EQ(KxSystem::KxCountItems(q.GetQBonds(IsDouble())), 1u);
  EXPECT_EQ(KxSystem::KxCountItems(mid->GetQBonds(IsDouble())), 1u);

  // Deleted items are skipped as in the plain iterators.
  q.DeleteAtom(atoms[0]);
  // Deleting C1 also removes the C1–C2 bond, leaving 2 atoms, 1 bond and one neighbour of the
  // middle carbon.
  EXPECT_EQ(KxSystem::KxCountItems(q.GetQAtoms()), 2u);
  EXPECT_EQ(KxSystem::KxCountItems(q.GetQBonds()), 1u);
  EXPECT_EQ(KxSystem::KxCountItems(mid->GetQAtoms()), 1u);
  EXPECT_EQ(q.CountOf(1), 2u);
  EXPECT_EQ(q.CountOf(2), 1u);
}

TEST_F(QueryMolTest, BuildExpressionsMarksTheQuerySource) {
  KxQueryMolecule q(mol_);
  q.SetData<unsigned int>(KxQuerySourceTag(), 3u);
  // BuildExpressions replaces the stored query-source value 3 with 1.
  EXPECT_TRUE(q.BuildExpressions(0x240, 0));
  EXPECT_EQ(q.GetData<unsigned int>(KxQuerySourceTag()), 1u);
  EXPECT_STREQ(KxSystem::KxGetTagName(KxQuerySourceTag()), "__query_source");
  EXPECT_FALSE(q.ReservedPredicate());
}

TEST_F(QueryMolTest, MdlStereoGroupPredicateAcceptsTypesOneToThree) {
  const auto atoms = Atoms(mol_);
  const KxIsMDLStereoGroup pred;
  std::unique_ptr<KxUnaryPredicate<KxGroupBase>> copy(pred.CreateCopy());
  // Types 0 to 6 each get a one-atom group; only 1 to 3 pass, for the predicate and its copy
  // alike.
  for (unsigned int type = 0; type <= 6; ++type) {
    KxGroupBase* g = mol_.NewGroup(type, std::vector<KxAtomBase*>{atoms[0]});
    ASSERT_NE(g, nullptr) << type;
    const bool expected = type >= 1 && type <= 3;
    EXPECT_EQ(pred(*g), expected) << type;
    EXPECT_EQ((*copy)(*g), expected) << type;
  }
}

TEST_F(QueryMolTest, FactoryMakersFillTheHolder) {
  KxQMolHolder holder;
  KxMakeQMolFromMol(holder, mol_, KxQMolBaseType::Query);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->GetType(), KxMolTypeHashes::QMol);
  EXPECT_EQ(holder->NumAtoms(), 3u);
  EXPECT_EQ(QAtom(Atoms(*holder)[0])->GetSourceAtom(), Atoms(mol_)[0]);

  // reset deletes the molecule built from mol_ and holds a new empty one.
  KxMakeQMol(holder, KxQMolBaseType::Query);  // replaces the molecule held
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->NumAtoms(), 0u);

  kxtest::StderrCapture err;
  // Codes 2 and 7 are not query codes: each warns once, yet both give a working query molecule.
  std::unique_ptr<KxQMolBase> other(KxNewQMolBase(2));
  std::unique_ptr<KxQMolBase> otherCopy(KxNewQMolBase(mol_, 7));
  EXPECT_EQ(err.CountStartingWith("Warning: nonexistent KxQMolBase type requested"), 2) << err.Text();
  ASSERT_NE(other, nullptr);
  ASSERT_NE(otherCopy, nullptr);
  EXPECT_EQ(other->GetType(), KxMolTypeHashes::QMol);
  EXPECT_NE(other->NewAtom(6u), nullptr);
  EXPECT_EQ(otherCopy->NumAtoms(), 3u);
}

}  // namespace
}  // namespace KxChem
