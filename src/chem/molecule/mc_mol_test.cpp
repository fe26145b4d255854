/*
 * Exercises the multi-conformer molecule through its base interface. A factory builds one molecule
 * per precision code, and the tests check conformer creation, the active-conformer stack, deletion
 * marks and sweeping, reordering, replacement, copying and the comment and holder helpers. Small
 * helpers turn the conformer iterator into vectors of indices or pointers, or read every
 * coordinate, so that expectations compare whole sequences. The fixtures ThreeConfs and CopySource
 * build a shared starting state in SetUp, and each test then changes its own molecule. Call order
 * matters inside a test, because conformer indices are renumbered only when SweepConfs or Sweep
 * runs.
 */
#include "chem/molecule/mc_mol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/geometry.h"
#include "chem/molecule/graph_mol.h"
#include "chem/molecule/sd_data.h"
#include "test_support.h"

namespace KxChem {
namespace {

using MolPtr = std::unique_ptr<KxMCMolBase>;

// Precision code 2 is the default. The parameterised tests pass 1 through 4, and an unknown code
// such as 9 makes the factory return null, as a later test checks.
MolPtr NewMol(unsigned int type = 2) { return MolPtr(KxNewMCMolOfPrecision(type)); }

std::string PrecisionName(const testing::TestParamInfo<unsigned int>& info) {
  // Indexed directly by the test parameter, so each of the instantiated values 1..4 picks a
  // readable suffix for the generated test name.
  static const char* const names[] = {"", "Float", "Double", "LongDouble", "Half"};
  return names[info.param];
}

// Conformer indices in GetConfs order.
std::vector<unsigned int> Indices(const KxMCMolBase& mol) {
  // Only live conformers are visited. After DeleteConf(c1) on c0, c1, c2 this yields {0, 2} until
  // a sweep renumbers the rest.
  std::vector<unsigned int> out;
  std::unique_ptr<KxIterBase<KxConfBase>> it(mol.GetConfs());
  for (; it->IsValid(); it->Next()) out.push_back(it->Current().GetIdx());
  return out;
}

// Pointers rather than indices, so tests can check identity across reordering, replacement and
// sweeping.
std::vector<KxConfBase*> Confs(const KxMCMolBase& mol) {
  std::vector<KxConfBase*> out;
  std::unique_ptr<KxIterBase<KxConfBase>> it(mol.GetConfs());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

std::vector<KxAtomBase*> AddAtoms(KxMolBase& mol, int n) {
  std::vector<KxAtomBase*> atoms;
  // Atomic number 6 for every atom; the tests need atom counts and indices, not chemistry.
  for (int i = 0; i < n; ++i) atoms.push_back(mol.NewAtom(6u));
  return atoms;
}

std::vector<double> AllCoords(const KxMolBase& mol) {
  // Sized from GetMaxAtomIdx, so deleted but unswept atoms still take room. A conformer passes for
  // a molecule here too, since AllCoords(*conf) is used throughout.
  std::vector<double> v(3 * mol.GetMaxAtomIdx());
  mol.GetCoords(v.data());
  return v;
}

// A molecule with three conformers c0, c1, c2 (index 0 active).
class ThreeConfs : public testing::Test {
 protected:
  // A new molecule already owns conformer 0 as its active one, and NewConf leaves the active
  // conformer alone, so c0 stays active.
  void SetUp() override {
    c0 = mol->GetActive();
    c1 = mol->NewConf();
    c2 = mol->NewConf();
  }
  MolPtr mol = NewMol();
  KxConfBase* c0 = nullptr;
  KxConfBase* c1 = nullptr;
  KxConfBase* c2 = nullptr;
};

class MCMolPrecision : public testing::TestWithParam<unsigned int> {};

TEST_P(MCMolPrecision, NewMoleculeHasOneActiveConformer) {
  // Indexed by precision code, matching the factory's codes 1..4; slot 0 is never reached by the
  // instantiated values.
  static const uint64_t hashes[] = {0, KxMolTypeHashes::MCMolFloat, KxMolTypeHashes::MCMolDouble,
                                    KxMolTypeHashes::MCMolLongDouble, KxMolTypeHashes::MCMolHalf};
  MolPtr mol = NewMol(GetParam());
  EXPECT_EQ(mol->GetType(), hashes[GetParam()]);
  EXPECT_TRUE(mol->IsType(KxMolTypeHashes::MCMolBase));
  EXPECT_TRUE(mol->IsType(KxMolTypeHashes::MolBase));
  EXPECT_FALSE(mol->IsType(KxMolTypeHashes::ConfBase));
  EXPECT_EQ(mol->NumConfs(), 1u);
  EXPECT_EQ(mol->CountOf(3), 1u);
  EXPECT_EQ(mol->GetMaxConfIdx(), 1u);
  ASSERT_NE(mol->GetActive(), nullptr);
  EXPECT_EQ(mol->GetActive()->GetIdx(), 0u);
  EXPECT_EQ(mol->GetActive()->GetMCMol(), mol.get());
  // Validity needs at least one atom, which the next two lines show.
  EXPECT_FALSE(mol->IsValid()) << "no atoms";
  mol->NewAtom(6u);
  EXPECT_TRUE(mol->IsValid());
  const void* p;
  // The coordinate pointer's reported kind equals the precision code the molecule was built with.
  EXPECT_EQ(mol->GetActive()->GetCoordsPtr(p), GetParam());
}

// 1,000 conformers of 100 atoms: built, copied, reordered, swept and
// measured in each precision (run under the sanitizers as well).
TEST_P(MCMolPrecision, ThousandConformersOfHundredAtoms) {
  MolPtr mol = NewMol(GetParam());
  std::vector<KxAtomBase*> atoms = AddAtoms(*mol, 100);
  for (int i = 0; i + 1 < 100; ++i) mol->NewBond(atoms[i], atoms[i + 1], 1);
  std::vector<double> xyz(300);
  // Dropping the default conformer makes the 1,000 new ones take indices 0..999. The first one
  // created becomes active because none was.
  mol->ClearConfs();
  for (int c = 0; c < 1000; ++c) {
    for (int a = 0; a < 100; ++a) {
      xyz[3 * a] = a;
      // The y offset grows with the conformer number, so the conformers differ and the copy
      // comparison below means something.
      xyz[3 * a + 1] = (a % 2) * 0.5 + c * 0.001;
      xyz[3 * a + 2] = a % 3;
    }
    ASSERT_NE(mol->NewConf(xyz.data()), nullptr);
  }
  ASSERT_EQ(mol->NumConfs(), 1000u);
  std::vector<KxConfBase*> confs = Confs(*mol);
  EXPECT_EQ(mol->GetActive(), confs[0]);

  MolPtr copy(mol->CreateCopy());
  ASSERT_EQ(copy->NumConfs(), 1000u);
  EXPECT_EQ(copy->NumAtoms(), 100u);
  // Compares the last conformer, the one most likely to show a short or misordered copy.
  EXPECT_EQ(AllCoords(*Confs(*copy)[999]), AllCoords(*confs[999]));

  std::vector<KxConfBase*> reversed(confs.rbegin(), confs.rend());
  ASSERT_TRUE(mol->OrderConfs(reversed));
  // After the reversal, the even positions hold the original odd indices 999, 997, ..., 1, so half
  // of them are marked deleted.
  for (int c = 0; c < 1000; c += 2) mol->DeleteConf(reversed[c]);
  ASSERT_TRUE(mol->SweepConfs());
  EXPECT_EQ(mol->NumConfs(), 500u);
  // SweepConfs renumbers in the current iteration order, so the 500 survivors take indices 0..499
  // and the last one is 499.
  EXPECT_EQ(Indices(*mol).back(), 499u);
  double sum = 0;
  std::unique_ptr<KxIterBase<KxConfBase>> it(mol->GetConfs());
  // The torsion uses the first four atoms of the bonded chain in every remaining conformer; the
  // sum only has to stay finite in each precision.
  for (; it->IsValid(); it->Next()) sum += it->Current().GetTorsion(atoms[0], atoms[1], atoms[2], atoms[3]);
  EXPECT_TRUE(std::isfinite(sum));
  ASSERT_TRUE(mol->DeleteAtom(atoms[0]));
  ASSERT_TRUE(mol->Sweep());
  std::vector<double> first = AllCoords(*mol->GetActive());
  // 99 atoms remain after the sweep, and 3 × 99 = 297 values.
  ASSERT_EQ(first.size(), 297u);
  // Each x was set to the atom's number, so the former atom 1 shows x = 1.0 at the front.
  EXPECT_EQ(first[0], 1.0) << "old atom 1 is now atom 0";
}

// Runs every MCMolPrecision test once per precision code 1..4.
INSTANTIATE_TEST_SUITE_P(Precisions, MCMolPrecision, testing::Values(1u, 2u, 3u, 4u), PrecisionName);

TEST_F(ThreeConfs, NewConfKeepsTheActiveOneAndTakesTheNextIndex) {
  EXPECT_EQ(c1->GetIdx(), 1u);
  EXPECT_EQ(c2->GetIdx(), 2u);
  EXPECT_EQ(mol->GetActive(), c0);
  // Clearing leaves no conformer and no active one. The next NewConf restarts at index 0 and
  // becomes active.
  mol->ClearConfs();
  EXPECT_EQ(mol->NumConfs(), 0u);
  EXPECT_EQ(mol->GetActive(), nullptr);
  KxConfBase* fresh = mol->NewConf();
  EXPECT_EQ(fresh->GetIdx(), 0u);
  EXPECT_EQ(mol->GetActive(), fresh);
}

TEST_F(ThreeConfs, PushPopAndTheFallBackToTheFirstLive) {
  ASSERT_TRUE(mol->PushActive(c2));
  EXPECT_EQ(mol->GetActive(), c2);
  // PopActive returns the conformer that is active after the pop, here the original c0 beneath c2.
  EXPECT_EQ(mol->PopActive(), c0);
  EXPECT_EQ(mol->PopActive(), c0) << "empty stack: the first live conformer";
  ASSERT_TRUE(mol->SetActive(c1));
  EXPECT_EQ(mol->GetActive(), c1);
  // SetActive overwrites the top entry instead of pushing, so one pop still returns to c0.
  ASSERT_TRUE(mol->SetActive(c2));  // replaces the top
  EXPECT_EQ(mol->PopActive(), c0);
  for (KxConfBase* c : {c0, c1, c2}) mol->DeleteConf(c);
  // Once every conformer is deleted there is no live conformer to fall back on.
  EXPECT_EQ(mol->PopActive(), nullptr);
}

TEST_F(ThreeConfs, NullAndForeignConformersAreRefused) {
  MolPtr other = NewMol();
  std::unique_ptr<KxConfBase> detached(c1->CreateCopy());
  // Three kinds of refusal: null, a conformer owned by another molecule, and a detached copy that
  // belongs to no molecule. None of them may change the active conformer or the count.
  for (KxConfBase* bad : {static_cast<KxConfBase*>(nullptr), other->GetActive(), detached.get()}) {
    EXPECT_FALSE(mol->SetActive(bad));
    EXPECT_FALSE(mol->PushActive(bad));
    EXPECT_FALSE(mol->DeleteConf(bad));
    EXPECT_FALSE(mol->ReplaceConf(bad, c1));
    EXPECT_EQ(mol->GetActive(), c0);
  }
  EXPECT_EQ(mol->NumConfs(), 3u);
  // A null replacement is refused even for a conformer the molecule owns.
  EXPECT_FALSE(mol->ReplaceConf(c1, nullptr));
}

TEST_F(ThreeConfs, DeletingMarksCountsOnceAndPurgesTheStack) {
  ASSERT_TRUE(mol->PushActive(c1));
  ASSERT_TRUE(mol->PushActive(c2));
  // Stack is now c0, c1, c2, c1 from the bottom; deleting c1 must remove both of its entries, not
  // just the top one.
  ASSERT_TRUE(mol->PushActive(c1));  // c1 twice on the stack
  ASSERT_TRUE(mol->DeleteConf(c1));
  EXPECT_EQ(mol->GetActive(), c2) << "no entry of c1 is left";
  // Deleting an already deleted conformer still reports true but is counted only once, so the
  // count stays at 2.
  EXPECT_TRUE(mol->DeleteConf(c1));
  EXPECT_EQ(mol->NumConfs(), 2u);
  EXPECT_TRUE(mol->IsDeleted(c1));
  EXPECT_EQ(Indices(*mol), (std::vector<unsigned int>{0, 2}));
  // The largest index stays at 3 until the sweep compacts the indices.
  EXPECT_EQ(mol->GetMaxConfIdx(), 3u);
  ASSERT_TRUE(mol->SweepConfs());
  EXPECT_EQ(Indices(*mol), (std::vector<unsigned int>{0, 1}));
  EXPECT_EQ(mol->GetMaxConfIdx(), 2u);
  // After the sweep c2 carries index 1 but is still the same object and still on the stack.
  EXPECT_EQ(mol->GetActive(), c2);
  EXPECT_EQ(mol->PopActive(), c0);
  ASSERT_TRUE(mol->DeleteConf(c0));
  // Deleting the active c0 with nothing left on the stack falls back to the next live conformer,
  // c2.
  EXPECT_EQ(mol->GetActive(), c2) << "the next live conformer";
}

TEST_F(ThreeConfs, OwnMarkIsNotCountedByTheMolecule) {
  // A mark set on the conformer itself, not through DeleteConf, is not seen by NumConfs or
  // iteration.
  c1->MarkDeleted();
  EXPECT_EQ(mol->NumConfs(), 3u);
  EXPECT_EQ(Indices(*mol), (std::vector<unsigned int>{0, 1, 2}));
  // Copying a marked conformer copies its mark, yet the molecule still counts four.
  KxConfBase* copy = mol->NewConf(static_cast<const KxConfBase*>(c1));
  EXPECT_TRUE(copy->IsDeleted());
  EXPECT_EQ(mol->NumConfs(), 4u);
  // Once DeleteConf has counted something, every marked conformer is skipped.
  mol->DeleteConf(c2);
  // c1, c2 and the copy all carry a mark now, so only c0 is visited.
  EXPECT_EQ(Indices(*mol), (std::vector<unsigned int>{0}));
  mol->SweepConfs();
  // The sweep removes all three marked conformers, leaving one conformer with largest index 1.
  EXPECT_EQ(mol->NumConfs(), 1u);
  EXPECT_EQ(mol->GetMaxConfIdx(), 1u);
}

TEST_F(ThreeConfs, OrderConfsPutsTheNamedFirstAndChecksItsList) {
  // A partial list puts its members first and keeps the rest in their old relative order.
  ASSERT_TRUE(mol->OrderConfs({c2}));
  EXPECT_EQ(Confs(*mol), (std::vector<KxConfBase*>{c2, c0, c1}));
  EXPECT_EQ(Indices(*mol), (std::vector<unsigned int>{2, 0, 1})) << "indices stay";
  ASSERT_TRUE(mol->OrderConfs({c1, c2, c0}));
  EXPECT_EQ(Confs(*mol), (std::vector<KxConfBase*>{c1, c2, c0}));
  mol->SweepConfs();
  // Sweeping renumbers by position, so c1 becomes 0 and c0 becomes 2.
  EXPECT_EQ(c1->GetIdx(), 0u);
  EXPECT_EQ(c0->GetIdx(), 2u);

  MolPtr other = NewMol();
  const std::vector<std::vector<KxConfBase*>> bad = {
      {nullptr}, {other->GetActive()}, {c0, c0}, {c0, c1, c2, c0}, {c2, nullptr, c1}};
  for (const auto& order : bad) {
    EXPECT_FALSE(mol->OrderConfs(order)) << order.size();
    EXPECT_EQ(Confs(*mol), (std::vector<KxConfBase*>{c1, c2, c0}));
  }
}

TEST_F(ThreeConfs, ReplaceConfTakesThePlaceIndexAndStackEntry) {
  AddAtoms(*mol, 1);
  const double p[3] = {4, 5, 6};
  MolPtr other = NewMol();
  AddAtoms(*other, 1);
  KxConfBase* source = other->NewConf(p);
  source->SetTitle("new");
  ASSERT_TRUE(mol->PushActive(c1));
  mol->DeleteConf(c2);
  // Replacing a deleted conformer succeeds and brings the position back to life, which is why the
  // count below is 3 and not 2.
  ASSERT_TRUE(mol->ReplaceConf(c2, source));  // a deleted one goes, a live one comes
  // Replacing c1 keeps its index 1 and its stack entry, so the new conformer becomes active.
  ASSERT_TRUE(mol->ReplaceConf(c1, source));
  EXPECT_EQ(mol->NumConfs(), 3u);
  std::vector<KxConfBase*> now = Confs(*mol);
  EXPECT_EQ(now[0], c0);
  EXPECT_STREQ(now[1]->GetTitle(), "new");
  EXPECT_EQ(now[1]->GetIdx(), 1u);
  EXPECT_EQ(now[2]->GetIdx(), 2u);
  EXPECT_EQ(mol->GetActive(), now[1]);
  // The replacement carries the source's coordinates but stays a separate object, as the next
  // check shows.
  EXPECT_EQ(AllCoords(*now[1]), std::vector<double>({4, 5, 6}));
  EXPECT_EQ(source->GetMCMol(), other.get()) << "the caller's conformer stays the caller's";
}

TEST(MCMolActive, WithoutConformersEveryPassedOperationWarns) {
  MolPtr mol = NewMol();
  KxAtomBase* atom = mol->NewAtom(6u);
  mol->ClearConfs();
  // Captures standard error so that each warning's text and order can be compared.
  kxtest::StderrCapture err;
  EXPECT_EQ(mol->GetEnergy(), 0.0);
  EXPECT_FALSE(mol->SetEnergy(1.0));
  EXPECT_EQ(mol->GetDimension(), 0u);
  EXPECT_FALSE(mol->SetDimension(3));
  double p[3] = {7, 7, 7};
  EXPECT_FALSE(mol->SetCoords(atom, p));
  EXPECT_FALSE(mol->GetCoords(atom, p));
  // A failed GetCoords still zeroes the caller's buffer.
  EXPECT_EQ(p[0], 0.0);
  EXPECT_FALSE(mol->GetCoords(p));
  mol->ClearCoords();
  EXPECT_EQ(mol->NumGroups(), 0u);
  EXPECT_EQ(mol->NewGroup(1, std::vector<KxAtomBase*>{atom}), nullptr);
  std::unique_ptr<KxIterBase<KxGroupBase>> groups(mol->GetGroups());
  EXPECT_FALSE(groups->IsValid());
  EXPECT_STREQ(mol->GetTitle(), "");
  EXPECT_FALSE(mol->IsValid());
  // GetCoords appears twice because both overloads warn. GetTitle and IsValid emit nothing.
  const std::vector<std::string> expected = {
      "Warning: KxMol::GetEnergy() : no active conformer",    "Warning: KxMol::SetEnergy() : no active conformer",
      "Warning: KxMol::GetDimension() : no active conformer", "Warning: KxMol::SetDimension() : no active conformer",
      "Warning: KxMol::SetCoords() : no active conformer",    "Warning: KxMol::GetCoords() : no active conformer",
      "Warning: KxMol::GetCoords() : no active conformer",    "Warning: KxMol::ClearCoords() : no active conformer",
      "Warning: KxMol::NumGroups() : no active conformer",    "Warning: KxMol::NewGroup() : no active conformer",
      "Warning: KxMol::GetGroups() : no active conformer"};
  EXPECT_EQ(err.Lines(), expected);
}

TEST(MCMolActive, CoordinatesAndEnergyReachOnlyTheActiveOneAndNoFlags) {
  MolPtr mol = NewMol();
  AddAtoms(*mol, 2);
  KxConfBase* first = mol->GetActive();
  KxConfBase* second = mol->NewConf();
  // Perceived flags live on the molecule, and setting coordinates, energy or dimension must not
  // disturb them or set Energy.
  mol->SetPerceived(KxPerceived::AtomStereo | KxPerceived::BondStereo, true);
  const double xyz[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(mol->SetCoords(xyz));
  ASSERT_TRUE(mol->SetEnergy(-3.5));
  ASSERT_TRUE(mol->SetDimension(3));
  EXPECT_TRUE(mol->HasPerceived(KxPerceived::AtomStereo));
  EXPECT_TRUE(mol->HasPerceived(KxPerceived::BondStereo));
  EXPECT_FALSE(mol->HasPerceived(KxPerceived::Energy));
  EXPECT_EQ(AllCoords(*first), std::vector<double>(xyz, xyz + 6));
  // The second conformer keeps its zero coordinates because only the active one was written.
  EXPECT_EQ(AllCoords(*second), std::vector<double>(6, 0.0));
  EXPECT_EQ(first->GetEnergy(), -3.5);
  EXPECT_EQ(second->GetEnergy(), 0.0);
  mol->SetActive(second);
  EXPECT_EQ(mol->GetDimension(), 0u);
  EXPECT_EQ(AllCoords(*mol), std::vector<double>(6, 0.0));
}

TEST(MCMolTitle, OwnTitleFirstThenAnActiveTitleItem) {
  MolPtr mol = NewMol();
  KxConfBase* conf = mol->GetActive();
  EXPECT_STREQ(mol->GetTitle(), "");
  conf->SetTitle("conf");
  // With no title of its own, the molecule reports its active conformer's title.
  EXPECT_STREQ(mol->GetTitle(), "conf");
  EXPECT_STREQ(mol->GetMCMolTitle(), "");
  mol->SetTitle("mol");
  // The molecule's own title wins over the conformer's, and the conformer keeps its title.
  EXPECT_STREQ(mol->GetTitle(), "mol");
  EXPECT_STREQ(conf->GetTitle(), "conf");
  mol->SetTitle(std::string(5000, 'y'));
  // A 5,000-character title is stored as 4,091 characters.
  EXPECT_EQ(std::string(mol->GetMCMolTitle()).size(), 4091u);
}

TEST(MCMolGraph, HooksKeepEveryConformerInStep) {
  MolPtr mol = NewMol(1);
  AddAtoms(*mol, 1);
  KxConfBase* other = mol->NewConf();
  KxGraphMolecule src;
  KxAtomBase* s = src.NewAtom(8u);
  const float p[3] = {1.5f, -2, 3};
  src.SetCoords(s, p);
  // Adding an atom copied from a graph molecule copies its coordinates into every conformer, not
  // just the active one.
  KxAtomBase* copy = mol->NewAtom(*s);
  EXPECT_EQ(copy->GetAtomicNum(), 8u);
  for (const KxConfBase* c : {mol->GetActive(), other}) {
    float q[3];
    ASSERT_TRUE(c->GetCoords(copy, q));
    EXPECT_EQ(q[0], 1.5f);
    EXPECT_EQ(q[1], -2.0f);
  }
  KxAtomBase* fresh = mol->NewAtom(7u);
  float q[3] = {9, 9, 9};
  other->GetCoords(fresh, q);
  // An atom made from an atomic number gets zero coordinates in every conformer, overwriting the 9
  // set just above.
  EXPECT_EQ(q[2], 0.0f);

  MolPtr stranger = NewMol();
  KxAtomBase* far = stranger->NewAtom(6u);
  mol->SetPerceived(KxPerceived::Rings, true);
  // An atom from another molecule cannot be deleted here, but the ring perception flag is cleared
  // anyway.
  EXPECT_FALSE(mol->DeleteAtom(far));
  EXPECT_FALSE(mol->HasPerceived(KxPerceived::Rings)) << "cleared all the same";
  kxtest::StderrCapture err;
  EXPECT_EQ(mol->NewBond(copy, far, 1), nullptr);
  // Exactly one warning for a bond to a foreign atom.
  EXPECT_EQ(err.CountStartingWith("Warning: "), 1);
}

TEST(MCMolGraph, SweepMovesEveryConformersCoordinatesWithTheirAtoms) {
  MolPtr mol = NewMol(3);
  std::vector<KxAtomBase*> atoms = AddAtoms(*mol, 3);
  mol->NewBond(atoms[0], atoms[1], 1);
  mol->NewBond(atoms[1], atoms[2], 1);
  const double a[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
  const double b[9] = {5, 5, 5, 6, 6, 6, 7, 7, 7};
  mol->SetCoords(a);
  KxConfBase* second = mol->NewConf(b);
  KxConfBase* dropped = mol->NewConf(b);
  // The dropped conformer is only marked; Sweep must remove it as well, giving two conformers.
  mol->DeleteConf(dropped);
  ASSERT_TRUE(mol->DeleteAtom(atoms[0]));
  ASSERT_TRUE(mol->Sweep());
  EXPECT_EQ(mol->NumConfs(), 2u);
  EXPECT_EQ(mol->NumBonds(), 1u);
  // With atom 0 gone, every live conformer keeps the coordinates of the old atoms 1 and 2, in
  // order.
  EXPECT_EQ(AllCoords(*mol), std::vector<double>({1, 1, 1, 2, 2, 2}));
  EXPECT_EQ(AllCoords(*second), std::vector<double>({6, 6, 6, 7, 7, 7}));
  EXPECT_EQ(atoms[2]->GetIdx(), 1u);
}

TEST(MCMolGraph, GroupsBelongToTheActiveConformer) {
  MolPtr mol = NewMol();
  std::vector<KxAtomBase*> atoms = AddAtoms(*mol, 2);
  KxConfBase* first = mol->GetActive();
  KxConfBase* second = mol->NewConf();
  // The group goes to the active conformer, so switching to the second one shows zero groups.
  ASSERT_NE(mol->NewGroup(1, atoms), nullptr);
  EXPECT_EQ(mol->NumGroups(), 1u);
  EXPECT_EQ(first->NumGroups(), 1u);
  mol->SetActive(second);
  EXPECT_EQ(mol->NumGroups(), 0u);
}

// A source with three conformers, the middle one active and titled.
class CopySource : public testing::Test {
 protected:
  void SetUp() override {
    atoms = AddAtoms(*src, 2);
    src->NewBond(atoms[0], atoms[1], 1);
    src->SetTitle("src");
    // The comment is generic data on the molecule itself, while the title, energy and SD data
    // below go onto conformer 1.
    KxSetMolComment(*src, "note");
    const double xyz[3][6] = {{0, 0, 0, 1, 0, 0}, {0, 0, 0, 2, 0, 0}, {0, 0, 0, 3, 0, 0}};
    src->ClearConfs();
    // With the default conformer cleared, the three new ones take indices 0..2.
    for (const auto& x : xyz) confs.push_back(src->NewConf(x));
    confs[1]->SetTitle("middle");
    confs[1]->SetEnergy(-7.0);
    KxSetSDData(*confs[1], "tag", "value");
    src->SetActive(confs[1]);
    // The group is created while conformer 1 is active, so it belongs to that conformer.
    src->NewGroup(4, std::vector<KxAtomBase*>{atoms[1]});
  }
  MolPtr src = NewMol(1);
  std::vector<KxAtomBase*> atoms;
  std::vector<KxConfBase*> confs;
};

TEST_F(CopySource, CopyFromKeepsOnlyTheActiveConformer) {
  MolPtr dst = NewMol(2);
  AddAtoms(*dst, 5);
  dst->NewConf();
  // CopyFrom replaces the destination wholly, dropping its five atoms and two conformers, and
  // keeps only the source's active conformer.
  ASSERT_TRUE(dst->CopyFrom(*src));
  EXPECT_EQ(dst->NumConfs(), 1u);
  EXPECT_EQ(dst->NumAtoms(), 2u);
  EXPECT_EQ(dst->NumBonds(), 1u);
  // Coordinates and energy come from the middle conformer, the active one in the source.
  EXPECT_EQ(AllCoords(*dst), std::vector<double>({0, 0, 0, 2, 0, 0}));
  EXPECT_EQ(dst->GetEnergy(), -7.0);
  EXPECT_STREQ(dst->GetMCMolTitle(), "src");
  // The source is seen as one molecule: its own title and generic data.
  EXPECT_STREQ(dst->GetActive()->GetTitle(), "src");
  EXPECT_STREQ(KxGetMolComment(*dst), "note");
  EXPECT_EQ(dst->NumGroups(), 1u);
  std::unique_ptr<KxIterBase<KxGroupBase>> g(dst->GetGroups());
  // The copied group points back to the destination molecule.
  EXPECT_EQ(g->Current().GetParent(), dst.get()) << "groups are rebuilt, not shared";

  KxGraphMolecule plain;
  plain.NewAtom(8u);
  plain.SetTitle("plain");
  KxSetSDData(plain, "tag", "value");
  ASSERT_TRUE(dst->CopyFrom(plain));
  // SD data from a plain graph molecule lands on the destination's conformer, not on the molecule.
  EXPECT_FALSE(KxHasSDData(*dst)) << "SD data lives on the conformer";
  EXPECT_TRUE(KxHasSDData(*dst->GetActive()));
  EXPECT_STREQ(dst->GetActive()->GetTitle(), "plain");
  EXPECT_STREQ(dst->GetMCMolTitle(), "plain");
}

TEST_F(CopySource, CopyWithMapsKeepsEveryConformerAndTheActiveOne) {
  MolPtr dst = NewMol(4);
  // The maps are indexed by source atom and bond index and receive the matching new objects.
  std::vector<KxAtomBase*> atomMap(src->GetMaxAtomIdx());
  std::vector<KxBondBase*> bondMap(src->GetMaxBondIdx());
  ASSERT_TRUE(dst->CopyWithMaps(*src, atomMap.data(), bondMap.data()));
  EXPECT_EQ(dst->NumConfs(), 3u);
  EXPECT_EQ(Indices(*dst), (std::vector<unsigned int>{0, 1, 2}));
  ASSERT_NE(atomMap[1], nullptr);
  EXPECT_EQ(atomMap[1]->GetParent(), dst.get());
  ASSERT_NE(bondMap[0], nullptr);
  // Every conformer is copied, and the active one stays the middle conformer.
  EXPECT_EQ(dst->GetActive(), Confs(*dst)[1]);
  EXPECT_EQ(AllCoords(*dst), std::vector<double>({0, 0, 0, 2, 0, 0}));
  EXPECT_EQ(dst->NumGroups(), 1u);

  // CreateCopy and the holder copy the same way.
  MolPtr again(src->CreateCopy());
  EXPECT_EQ(again->GetType(), src->GetType());
  EXPECT_EQ(again->NumConfs(), 3u);
  EXPECT_STREQ(again->GetActive()->GetTitle(), "middle");
  // Destroying the source must leave the copy's group and atoms intact.
  src.reset();  // nothing of the copy points into the source
  EXPECT_EQ(again->NumGroups(), 1u);
  std::unique_ptr<KxIterBase<KxGroupBase>> g(again->GetGroups());
  EXPECT_EQ(g->Current().NumAtoms(), 1u);
}

TEST_F(CopySource, CopiesFromItselfOrItsOwnConformerAreSafe) {
  // Copying from itself keeps all three conformers.
  ASSERT_TRUE(src->CopyFrom(*src));
  EXPECT_EQ(src->NumConfs(), 3u);
  ASSERT_TRUE(src->CopyWithMaps(*src, nullptr, nullptr));
  EXPECT_EQ(src->NumConfs(), 3u);
  // Copying from its own conformer 2 shrinks the molecule to one conformer that holds the
  // coordinates of conformer 2.
  ASSERT_TRUE(src->CopyFrom(static_cast<const KxMolBase&>(*confs[2])));
  EXPECT_EQ(src->NumConfs(), 1u);
  EXPECT_EQ(src->NumAtoms(), 2u);
  EXPECT_EQ(AllCoords(*src), std::vector<double>({0, 0, 0, 3, 0, 0}));
}

TEST_F(CopySource, GraphCopyAndFactoryConstructionSeeTheActiveConformer) {
  // A graph copy sees only the active conformer's coordinates.
  std::unique_ptr<KxMolBase> graph(src->CreateMolCopy());
  EXPECT_EQ(graph->GetType(), KxMolTypeHashes::GraphMol);
  EXPECT_EQ(AllCoords(*graph), std::vector<double>({0, 0, 0, 2, 0, 0}));
  std::unique_ptr<KxMolBase> fromConf(confs[2]->CreateMolCopy());
  EXPECT_EQ(AllCoords(*fromConf), std::vector<double>({0, 0, 0, 3, 0, 0}));
  // Building from a graph molecule at precision 3 gives one conformer that holds the graph's
  // coordinates.
  MolPtr built(KxNewMCMolOfPrecision(*graph, 3));
  EXPECT_EQ(built->NumConfs(), 1u);
  EXPECT_EQ(AllCoords(*built), std::vector<double>({0, 0, 0, 2, 0, 0}));
  EXPECT_EQ(KxNewMCMolOfPrecision(9), nullptr);
}

TEST(MCMolReset, ClearAndDeleteConfsLeaveOneEmptyActiveConformer) {
  MolPtr mol = NewMol();
  AddAtoms(*mol, 2);
  mol->SetTitle("t");
  mol->NewConf();
  mol->NewConf();
  // DeleteConfs removes every conformer but leaves one fresh active conformer at index 0, and
  // keeps atoms and title.
  ASSERT_TRUE(mol->DeleteConfs());
  EXPECT_EQ(mol->NumConfs(), 1u);
  EXPECT_EQ(mol->GetActive()->GetIdx(), 0u);
  EXPECT_EQ(mol->NumAtoms(), 2u);
  EXPECT_STREQ(mol->GetTitle(), "t");
  mol->NewConf();
  // Clear also drops atoms and title but still leaves a single conformer.
  mol->Clear();
  EXPECT_EQ(mol->NumConfs(), 1u);
  EXPECT_EQ(mol->GetMaxConfIdx(), 1u);
  EXPECT_EQ(mol->NumAtoms(), 0u);
  EXPECT_STREQ(mol->GetTitle(), "");
}

TEST(MolHolder, CopiesAssignsAndStoresAsGenericData) {
  MolPtr graphSource = NewMol(1);
  AddAtoms(*graphSource, 3);
  KxMol a = KxNewMCMolCopy(*graphSource, 2);
  EXPECT_EQ(a->GetType(), KxMolTypeHashes::MCMolDouble);
  EXPECT_EQ(a->NumAtoms(), 3u);
  // Copy construction gives a separate molecule, not a shared pointer.
  KxMol b(a);
  EXPECT_NE(&b.Get(), &a.Get());
  EXPECT_EQ(b->NumAtoms(), 3u);
  KxMCMolBase* held = &b.Get();
  // Self-assignment must not free and rebuild the held molecule, as the pointer check shows.
  b = b;
  EXPECT_EQ(&b.Get(), held) << "self-assignment keeps the molecule";
  KxMol c = KxNewMCMol(4);
  EXPECT_EQ(c->GetType(), KxMolTypeHashes::MCMolHalf);
  // Assignment takes the source's precision type, here replacing a half-precision molecule with a
  // double one.
  c = a;
  EXPECT_EQ(c->GetType(), KxMolTypeHashes::MCMolDouble);
  EXPECT_EQ(c->NumConfs(), 1u);

  KxGraphMolecule owner;
  const uint32_t tag = KxSystem::KxGetTagId("heldMol");
  ASSERT_TRUE(owner.SetData<KxMol>(tag, a));
  // Copying the owner copies the held molecule too, so the two data items point to different
  // molecules.
  KxGraphMolecule copy(owner);
  EXPECT_EQ(copy.GetData<KxMol>(tag)->NumAtoms(), 3u);
  EXPECT_NE(&copy.GetData<KxMol>(tag).Get(), &owner.GetData<KxMol>(tag).Get());
}

TEST(MolComment, SetReadDeleteAndSurviveCopies) {
  MolPtr mol = NewMol();
  EXPECT_STREQ(KxGetMolComment(*mol), "");
  KxSetMolComment(*mol, std::string("first"));
  EXPECT_STREQ(KxGetMolComment(*mol), "first");
  EXPECT_TRUE(mol->HasData(KxGetMolCommentTag()));
  MolPtr copy(mol->CreateCopy());
  EXPECT_STREQ(KxGetMolComment(*copy), "first");
  EXPECT_STREQ(copy->GetTitle(), "") << "a comment is not a title";
  // Setting an empty comment removes the data item instead of storing an empty string.
  KxSetMolComment(*mol, "");
  EXPECT_FALSE(mol->HasData(KxGetMolCommentTag()));
  // A null pointer is accepted and reads back as an empty comment.
  KxSetMolComment(*copy, static_cast<const char*>(nullptr));
  EXPECT_STREQ(KxGetMolComment(*copy), "");
}

}  // namespace
}  // namespace KxChem
