/*
 * Tests the conformers of multi-conformer molecules at all four coordinate storage codes (1 float,
 * 2 double, 3 long double, 4 half) through one parameterized suite, then checks the conversion
 * helpers, energy, title, copying, clearing, sweeping, atom checks and torsions in single tests.
 * The helpers build a molecule of a given code, add atoms, and read every coordinate back as
 * doubles, sized by the largest atom index. Three small transform classes expose the float buffer
 * and count that Transform receives, and the order in which a sequence of transforms runs.
 */
#include "chem/molecule/conformer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "chem/molecule/graph_mol.h"
#include "chem/molecule/mc_mol.h"
#include "test_support.h"

namespace KxChem {
namespace {

using MolPtr = std::unique_ptr<KxMCMolBase>;

// The parameter is the storage code passed to the factory; the unique_ptr makes each test own and
// free its molecule.
MolPtr ConfNewMol(unsigned int type) { return MolPtr(KxNewMCMolOfPrecision(type)); }

std::string ConfPrecisionName(const testing::TestParamInfo<unsigned int>& info) {
  // Slot 0 is empty because the instantiation uses only codes 1 to 4, so the code indexes the name
  // directly.
  static const char* const names[] = {"", "Float", "Double", "LongDouble", "Half"};
  return names[info.param];
}

std::vector<KxAtomBase*> ConfAddAtoms(KxMolBase& mol, int n) {
  std::vector<KxAtomBase*> atoms;
  for (int i = 0; i < n; ++i) atoms.push_back(mol.NewAtom(6u));
  return atoms;
}

std::vector<double> ConfAllCoords(const KxMolBase& mol) {
  // Three slots for every index up to GetMaxAtomIdx, so gaps left by deleted atoms are read too.
  std::vector<double> v(3 * mol.GetMaxAtomIdx());
  mol.GetCoords(v.data());
  return v;
}

// Shifts every point by +1 in x; the count it is given is recorded.
class ShiftX : public KxTransBase {
 public:
  void Transform(float* xyz, unsigned int count) const override {
    // `seen` is mutable because Transform is const; the test reads it back to check that the
    // conformer passes its atom count.
    seen = count;
    // Stride 3 touches x only, so the order test can tell shifting from scaling.
    for (unsigned int i = 0; i < count; ++i) xyz[3 * i] += 1.0f;
  }
  mutable unsigned int seen = 0;
};

// Doubles every coordinate.
class Scale2 : public KxTransBase {
 public:
  void Transform(float* xyz, unsigned int count) const override {
    for (unsigned int i = 0; i < 3 * count; ++i) xyz[i] *= 2.0f;
  }
};

// Leaves the buffer untouched, so any change it causes comes from the conversion to float and
// back.
class Identity : public KxTransBase {
 public:
  void Transform(float*, unsigned int) const override {}
};

class ConfPrecision : public testing::TestWithParam<unsigned int> {};

TEST_P(ConfPrecision, IdentityAndStorageCode) {
  // Indexed by storage code; entry 0 is never read.
  static const uint64_t hashes[] = {0, KxMolTypeHashes::ConfFloat, KxMolTypeHashes::ConfDouble,
                                    KxMolTypeHashes::ConfLongDouble, KxMolTypeHashes::ConfHalf};
  MolPtr mol = ConfNewMol(GetParam());
  KxConfBase* conf = mol->GetActive();
  EXPECT_EQ(conf->GetType(), hashes[GetParam()]);
  EXPECT_TRUE(conf->IsType(hashes[GetParam()]));
  EXPECT_TRUE(conf->IsType(KxMolTypeHashes::ConfBase));
  EXPECT_TRUE(conf->IsType(KxMolTypeHashes::MolBase));
  // A conformer passes as a molecule but not as a multi-conformer molecule.
  EXPECT_FALSE(conf->IsType(KxMolTypeHashes::MCMolBase));
  const void* p = nullptr;
  // The returned code matches the factory parameter, and the pointer is always set for a fresh
  // conformer.
  EXPECT_EQ(conf->GetCoordsPtr(p), GetParam());
  EXPECT_NE(p, nullptr);
}

TEST_P(ConfPrecision, CapacityGrowsByTheRuleAndNewAtomsReadZero) {
  MolPtr mol = ConfNewMol(GetParam());
  auto* conf = mol->GetActive();
  auto capacity = [&](const KxConfBase* c) {
    // Reached through the storage code: every conformer class is a KxConfCart.
    switch (GetParam()) {
      case 1: return static_cast<const KxConfCart<float>*>(c)->GetCapacity();
      case 2: return static_cast<const KxConfCart<double>*>(c)->GetCapacity();
      case 3: return static_cast<const KxConfCart<long double>*>(c)->GetCapacity();
      default: return static_cast<const KxConfCart<KxHalfFloat>*>(c)->GetCapacity();
    }
  };
  // A fresh active conformer starts with room for 32 atoms.
  EXPECT_EQ(capacity(conf), 32u);
  std::vector<KxAtomBase*> atoms = ConfAddAtoms(*mol, 32);
  const void* before = nullptr;
  conf->GetCoordsPtr(before);
  const float p[3] = {1, 2, 3};
  ASSERT_TRUE(conf->SetCoords(atoms[31], p));
  const void* after = nullptr;
  conf->GetCoordsPtr(after);
  // An unchanged raw pointer shows that no reallocation happened while 32 atoms fit.
  EXPECT_EQ(before, after) << "32 atoms fit the first array";
  atoms.push_back(mol->NewAtom(8u));
  // The 33rd atom grows the array from 32 to 65; for 100 atoms a new conformer starts at 150.
  EXPECT_EQ(capacity(conf), 65u);
  double q[3] = {-1, -1, -1};
  conf->GetCoords(atoms[31], q);
  EXPECT_EQ(q[1], 2.0) << "values survive growth";
  conf->GetCoords(atoms[32], q);
  EXPECT_EQ(q[0], 0.0);
  EXPECT_EQ(q[2], 0.0);
  ConfAddAtoms(*mol, 67);  // 100 atoms
  EXPECT_EQ(capacity(mol->NewConf()), 150u);
}

TEST_P(ConfPrecision, ArrayTransfersFollowTheConversionTable) {
  MolPtr mol = ConfNewMol(GetParam());
  ConfAddAtoms(*mol, 2);
  // 70000 lies beyond the half range, 1e-9 is tiny and 3.0000001 has no exact float, so every row
  // of the conversion table is exercised.
  const double in[6] = {1.0 / 3, -2.5e-3, 70000.0, 1e-9, 3.0000001, -0.1};
  KxConfBase* conf = mol->NewConf(in);
  std::vector<double> out = ConfAllCoords(*conf);
  for (int i = 0; i < 6; ++i) {
    double expected = in[i];
    // Float rounds once and half goes through float first; double and long double both store
    // doubles, so they keep the input exactly.
    if (GetParam() == 1) expected = static_cast<float>(in[i]);
    if (GetParam() == 4) expected = KxHalfFloat(static_cast<float>(in[i])).ToFloat();
    EXPECT_EQ(out[i], expected) << i;
  }
  if (GetParam() == 4) {
    EXPECT_TRUE(std::isinf(out[2])) << "past the half range";
  }
  // Float out of any storage is the stored value rounded once.
  float f[6];
  conf->GetCoords(f);
  // Reading as float from any storage rounds the stored value once, not the original input.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f[i], static_cast<float>(out[i])) << i;
}

TEST_P(ConfPrecision, DimensionFollowsConstructionAndClearCoordsOnly) {
  MolPtr mol = ConfNewMol(GetParam());
  ConfAddAtoms(*mol, 2);
  const float xyz[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(mol->GetActive()->GetDimension(), 0u);
  KxConfBase* conf = mol->NewConf(xyz);
  // Building from coordinates sets the dimension to 3.
  EXPECT_EQ(conf->GetDimension(), 3u);
  conf->SetDimension(2);
  conf->SetCoords(xyz);
  // An explicit dimension survives a later SetCoords.
  EXPECT_EQ(conf->GetDimension(), 2u);
  conf->ClearCoords();
  // ClearCoords resets the dimension to 0 and zeros every slot.
  EXPECT_EQ(conf->GetDimension(), 0u);
  EXPECT_EQ(ConfAllCoords(*conf), std::vector<double>(6, 0.0));
}

TEST_P(ConfPrecision, TransformsSeeFloatsAndRunInOrder) {
  MolPtr mol = ConfNewMol(GetParam());
  ConfAddAtoms(*mol, 2);
  const double xyz[6] = {0.1, 0.2, 0.3, 1.1, 1.2, 1.3};
  KxConfBase* conf = mol->NewConf(xyz);
  const std::vector<double> before = ConfAllCoords(*conf);
  conf->Transform(Identity());
  const std::vector<double> same = ConfAllCoords(*conf);
  for (int i = 0; i < 6; ++i) {
    // Half values convert to float exactly, so only the wider storages lose precision in the float
    // round trip.
    const double expected = GetParam() == 4 ? before[i] : static_cast<float>(before[i]);
    EXPECT_EQ(same[i], expected) << "identity still passes through float, " << i;
  }
  ShiftX shift;
  Scale2 scale;
  // The deque runs front to back: x0 becomes (x0 + 1) * 2, while y only doubles.
  conf->Transform(std::deque<KxTransBase*>{&shift, &scale});
  // The count given to Transform is the number of atoms, 2, not the number of coordinates.
  EXPECT_EQ(shift.seen, 2u);
  const std::vector<double> moved = ConfAllCoords(*conf);
  // The tolerance of 1e-2 absorbs half precision.
  EXPECT_NEAR(moved[0], (same[0] + 1) * 2, 1e-2);
  EXPECT_NEAR(moved[4], same[4] * 2, 1e-2);
  // The copy takes the moved coordinates and is scaled again; values near 4.4 need the wider 1e-1
  // tolerance at half precision.
  KxConfBase* copy = mol->NewConfTransformed(conf, std::deque<KxTransBase*>{&scale});
  EXPECT_NEAR(ConfAllCoords(*copy)[3], moved[3] * 2, 1e-1);
  EXPECT_FALSE(copy->IsDeleted());
  EXPECT_TRUE(conf->GetEmptyList().empty());
}

INSTANTIATE_TEST_SUITE_P(Precisions, ConfPrecision, testing::Values(1u, 2u, 3u, 4u), ConfPrecisionName);

TEST(CoordStorage, HelpersConvertElementWise) {
  const float f[3] = {0.1f, -2.0f, 1e6f};
  double d[3];
  // Widening from float is exact.
  KxCoordsFloatToDouble(d, f, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d[i], static_cast<double>(f[i]));
  const double d2[2] = {0.1, 1.0000001};
  float f2[2];
  KxCoordsDoubleToFloat(f2, d2, 2);
  EXPECT_EQ(f2[0], 0.1f);
  EXPECT_EQ(f2[1], static_cast<float>(1.0000001));
  KxHalfFloat h[3], h2[3];
  KxCoordsFloatToHalf(h, f, 3);
  EXPECT_EQ(h[1].ToFloat(), -2.0f);
  // 1e6f overflows the half range and becomes infinity.
  EXPECT_TRUE(std::isinf(h[2].ToFloat()));
  KxCoordsDoubleToHalf(h2, d2, 2);
  // A double goes to half by rounding to float first, so it gives the same bits as 0.1f.
  EXPECT_EQ(h2[0].Bits(), KxHalfFloat(0.1f).Bits());
  // Copying within one type is a block copy, bit for bit.
  KxCoordsHalfCopy(h2, h, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(h2[i].Bits(), h[i].Bits());
}

TEST(ConfEnergy, OverflowStoresInfinityThatTheMoleculeRefuses) {
  MolPtr mol = ConfNewMol(2);
  KxConfBase* conf = mol->GetActive();
  // 1e40 overflows the stored energy, which then reads as infinity.
  conf->SetEnergy(1e40);
  EXPECT_TRUE(std::isinf(conf->GetEnergy()));
  kxtest::StderrCapture err;
  // The molecule refuses a non-finite energy, returns 0.0 and writes exactly one warning line.
  EXPECT_EQ(mol->GetEnergy(), 0.0);
  EXPECT_EQ(err.Lines(), std::vector<std::string>{"Warning: KxMol::GetEnergy() : is a NaN"});
  // -1.25 is exact in every storage, so it comes back unchanged.
  conf->SetEnergy(-1.25f);
  EXPECT_EQ(mol->GetEnergy(), -1.25);
}

TEST(ConfTitle, OwnItemElseTheMoleculeTitle) {
  MolPtr mol = ConfNewMol(1);
  mol->SetTitle("mol");
  KxConfBase* conf = mol->GetActive();
  EXPECT_FALSE(conf->HasTitle());
  // Without its own title, the conformer reports the molecule's title.
  EXPECT_STREQ(conf->GetTitle(), "mol");
  EXPECT_TRUE(conf->SetTitle("conf"));
  EXPECT_TRUE(conf->HasTitle());
  EXPECT_STREQ(conf->GetTitle(), "conf");
  // The title is kept as a data item under KxConfTitleTag.
  EXPECT_TRUE(conf->HasData(KxConfTitleTag()));
  // An empty title removes the item and restores the fallback.
  EXPECT_TRUE(conf->SetTitle(""));
  EXPECT_FALSE(conf->HasTitle());
  EXPECT_STREQ(conf->GetTitle(), "mol");
  EXPECT_TRUE(conf->SetTitle(std::string(4092, 'x')));
  // 4092 characters are accepted but stored as 4091.
  EXPECT_EQ(std::string(conf->GetTitle()), std::string(4091, 'x'));
  // A null title also removes the item.
  EXPECT_TRUE(conf->SetTitle(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(conf->HasTitle());
}

TEST(ConfCopy, FromAnotherConformerNeedsTheSameLargestIndex) {
  // a stores doubles, b floats, and small has only two atoms, so its largest index differs.
  MolPtr a = ConfNewMol(2), b = ConfNewMol(1), small = ConfNewMol(1);
  ConfAddAtoms(*a, 3);
  std::vector<KxAtomBase*> bAtoms = ConfAddAtoms(*b, 3);
  // Only the largest index is compared, so a different bond graph does not stop the copy.
  b->NewBond(bAtoms[0], bAtoms[1], 1);  // a different graph, same size
  ConfAddAtoms(*small, 2);
  const float xyz[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  KxConfBase* src = b->NewConf(xyz);
  src->SetEnergy(4.5);
  src->SetTitle("from b");
  KxConfBase* dst = a->GetActive();
  dst->SetTitle("lost");
  dst->SetIdx(7);
  // Coordinates, energy, dimension and title are copied, while the index 7 stays; integer floats
  // widen to double exactly.
  ASSERT_TRUE(dst->CopyFrom(*src));
  EXPECT_EQ(ConfAllCoords(*dst), std::vector<double>({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(dst->GetEnergy(), 4.5);
  EXPECT_EQ(dst->GetDimension(), 3u);
  EXPECT_STREQ(dst->GetTitle(), "from b");
  EXPECT_EQ(dst->GetIdx(), 7u);

  kxtest::StderrCapture err;
  // The conformer and molecule overloads refuse the mismatch, each with its own warning text.
  EXPECT_FALSE(small->GetActive()->CopyFrom(*src));
  EXPECT_FALSE(small->GetActive()->CopyFrom(static_cast<const KxMolBase&>(*b)));
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{"Warning: Incompatible conformer size, cannot copy.",
                                                   "Warning: Incompatible conformer size"}));
  // A refused copy changes nothing, including the title.
  EXPECT_FALSE(small->GetActive()->HasTitle());
}

TEST(ConfCopy, FewerSourceAtomsWarnAndPairByPlace) {
  MolPtr mol = ConfNewMol(2);
  std::vector<KxAtomBase*> atoms = ConfAddAtoms(*mol, 3);
  KxGraphMolecule two;
  KxAtomBase* s0 = two.NewAtom(6u);
  KxAtomBase* s1 = two.NewAtom(6u);
  KxAtomBase* gone = two.NewAtom(6u);
  const float xyz[9] = {1, 1, 1, 2, 2, 2, 9, 9, 9};
  two.SetCoords(xyz);
  // Deleting the last atom leaves the largest index at 3 with only 2 atoms, which triggers the
  // count warning.
  two.DeleteAtom(gone);  // same largest index, one atom fewer
  two.SetTitle("two");
  (void)s0;
  (void)s1;

  kxtest::StderrCapture err;
  // Coordinates pair by index, so the deleted atom's slot stays zero in the new conformer.
  KxConfBase* built = mol->NewConf(static_cast<const KxMolBase*>(&two));
  EXPECT_EQ(err.Lines(), std::vector<std::string>{
                             "Warning: Unequal number of atoms when copying conformer coordinates: 2 != 3"});
  EXPECT_EQ(ConfAllCoords(*built), std::vector<double>({1, 1, 1, 2, 2, 2, 0, 0, 0}));
  EXPECT_STREQ(built->GetTitle(), "two");

  const double old[9] = {5, 5, 5, 6, 6, 6, 7, 7, 7};
  KxConfBase* kept = mol->NewConf(old);
  ASSERT_TRUE(kept->CopyFrom(static_cast<const KxMolBase&>(two)));
  // Copying into an existing conformer leaves the deleted atom's slot at its old value (7, 7, 7).
  EXPECT_EQ(ConfAllCoords(*kept), std::vector<double>({1, 1, 1, 2, 2, 2, 7, 7, 7}));
  two.SetTitle("");
  ASSERT_TRUE(kept->CopyFrom(static_cast<const KxMolBase&>(two)));
  EXPECT_FALSE(kept->HasTitle()) << "an empty source title removes the item";
}

TEST(ConfCopy, CreateCopyKeepsTheDeletedMarkWithIndexZero) {
  MolPtr mol = ConfNewMol(4);
  ConfAddAtoms(*mol, 1);
  // An extra conformer gives the copied one a non-zero index, so the reset to 0 can be seen.
  mol->NewConf();
  KxConfBase* conf = mol->NewConf();
  conf->SetEnergy(2.0);
  conf->MarkDeleted();
  std::unique_ptr<KxConfBase> copy(conf->CreateCopy());
  EXPECT_TRUE(copy->IsDeleted());
  EXPECT_EQ(copy->GetIdx(), 0u);
  EXPECT_EQ(copy->GetEnergy(), 2.0);
  EXPECT_EQ(copy->GetMCMol(), mol.get());
  // Active plus two new conformers; the copy adds none.
  EXPECT_EQ(mol->NumConfs(), 3u) << "a copy enters no list";
}

TEST(ConfClear, EmptiesTheWholeParentButKeepsEveryConformer) {
  MolPtr mol = ConfNewMol(1);
  ConfAddAtoms(*mol, 2);
  // A molecule data item, so Clear can be seen removing the parent's items.
  mol->SetData<int>(KxSystem::KxGetTagId("note"), 1);
  KxConfBase* other = mol->NewConf();
  KxConfBase* conf = mol->GetActive();
  conf->SetEnergy(3.0);
  conf->SetDimension(3);
  conf->SetTitle("t");
  // Clear empties the parent's atoms and items but keeps both conformers and the active one;
  // energy and title are reset, dimension stays 3.
  conf->Clear();
  EXPECT_EQ(mol->NumAtoms(), 0u);
  // A null impl counts as no items.
  EXPECT_EQ(mol->GetImpl() ? mol->GetImpl()->Items().size() : 0u, 0u);
  EXPECT_EQ(mol->NumConfs(), 2u);
  EXPECT_EQ(mol->GetActive(), conf);
  EXPECT_NE(other, nullptr);
  EXPECT_EQ(conf->GetEnergy(), 0.0);
  EXPECT_EQ(conf->GetDimension(), 3u);
  EXPECT_FALSE(conf->HasTitle());
}

TEST(ConfSweep, ParentSweepRenumbersEveryConformersArray) {
  MolPtr mol = ConfNewMol(2);
  std::vector<KxAtomBase*> atoms = ConfAddAtoms(*mol, 3);
  const double xyz[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
  KxConfBase* conf = mol->NewConf(xyz);
  const double xyz2[9] = {10, 10, 10, 11, 11, 11, 12, 12, 12};
  KxConfBase* conf2 = mol->NewConf(xyz2);
  ASSERT_TRUE(mol->DeleteAtom(atoms[0]));
  // Sweep compacts every conformer, not only the active one, and refits its array to exactly 2
  // atoms.
  ASSERT_TRUE(mol->Sweep());
  EXPECT_EQ(static_cast<KxConfCart<double>*>(conf)->GetCapacity(), 2u);
  EXPECT_EQ(ConfAllCoords(*conf), std::vector<double>({1, 1, 1, 2, 2, 2}));
  EXPECT_EQ(ConfAllCoords(*conf2), std::vector<double>({11, 11, 11, 12, 12, 12}));
  // With an exact fit, one new atom forces growth, and the new slot reads zero.
  mol->NewAtom(7u);  // an array fitted exactly grows again
  EXPECT_EQ(ConfAllCoords(*conf2), std::vector<double>({11, 11, 11, 12, 12, 12, 0, 0, 0}));
}

TEST(ConfAtoms, ForeignNullAndMissedAtomsAreRefused) {
  MolPtr mol = ConfNewMol(1), other = ConfNewMol(1);
  KxAtomBase* mine = mol->NewAtom(6u);
  KxAtomBase* foreign = other->NewAtom(6u);
  KxConfBase* conf = mol->GetActive();
  const double p[3] = {1, 2, 3};
  EXPECT_TRUE(conf->SetCoords(mine, p));
  EXPECT_FALSE(conf->SetCoords(foreign, p));
  // Atoms of another molecule and null atoms are refused.
  EXPECT_FALSE(conf->SetCoords(static_cast<const KxAtomBase*>(nullptr), p));
  double q[3] = {9, 9, 9};
  EXPECT_FALSE(conf->GetCoords(foreign, q));
  // A refused read zeroes its output instead of leaving the old values.
  EXPECT_EQ(q[0], 0.0) << "a refused read writes zeros";
  EXPECT_TRUE(conf->GetCoords(mine, q));
  EXPECT_EQ(q[2], 3.0);

  // A detached copy receives no hooks; atoms added later are still safe.
  std::unique_ptr<KxConfBase> detached(conf->CreateCopy());
  // 41 atoms outgrow the detached copy's 32 slots; reads past the end give zeros and writes are
  // still accepted.
  std::vector<KxAtomBase*> more = ConfAddAtoms(*mol, 40);
  EXPECT_TRUE(detached->GetCoords(more.back(), q));
  EXPECT_EQ(q[0], 0.0);
  EXPECT_TRUE(detached->SetCoords(more.back(), p));
  EXPECT_TRUE(detached->GetCoords(more.back(), q));
  EXPECT_EQ(q[1], 2.0);
  std::vector<float> all(3 * mol->GetMaxAtomIdx());
  EXPECT_TRUE(detached->GetCoords(all.data()));
  EXPECT_EQ(all[0], 1.0f);

  // The raw array handed to the geometry code covers every atom of the
  // parent, so torsions of late atoms read inside it (zeros: degenerate).
  std::unique_ptr<KxConfBase> stale(mol->GetActive()->CreateCopy());
  // 60 more atoms bring the parent to 101; their slots read zero in the stale copy.
  std::vector<KxAtomBase*> late = ConfAddAtoms(*mol, 60);
  for (int i = 56; i + 1 < 60; ++i) mol->NewBond(late[i], late[i + 1], 1);
  EXPECT_EQ(stale->GetTorsion(late[56], late[57], late[58], late[59]), 0.0);
  // With all four atoms at the origin, the torsion is 0 and setting it fails because b and c
  // coincide.
  EXPECT_FALSE(stale->SetTorsion(late[56], late[57], late[58], late[59], 1.0)) << "b and c coincide";
  void* raw = nullptr;
  stale->GetCoordsPtr(raw);
  // The array offered to geometry code is at least as large as the parent's largest index.
  EXPECT_GE(static_cast<KxConfCart<float>*>(stale.get())->GetCapacity(), mol->GetMaxAtomIdx());
}

TEST(ConfTorsion, RecordsAndCopiesWithTorsions) {
  MolPtr mol = ConfNewMol(2);
  std::vector<KxAtomBase*> at = ConfAddAtoms(*mol, 4);
  for (int i = 0; i < 3; ++i) mol->NewBond(at[i], at[i + 1], 1);
  struct Case {
    const char* name;
    double d[3];
    double torsion;
  };
  // With a at (1,0,0), b at the origin and c at (0,1,0), d on a's side gives 0, opposite gives pi
  // and (0,1,1) gives -pi/2, which fixes the sign convention.
  const Case cases[] = {{"cis", {1, 1, 0}, 0.0},
                        {"trans", {-1, 1, 0}, std::numbers::pi},
                        {"minus ninety", {0, 1, 1}, -std::numbers::pi / 2}};
  for (const Case& k : cases) {
    const double xyz[12] = {1, 0, 0, 0, 0, 0, 0, 1, 0, k.d[0], k.d[1], k.d[2]};
    KxConfBase* conf = mol->NewConf(xyz);
    // The angle starts at 99 to show that GetTorsion overwrites it.
    KxTorsionRecord r{at[0], at[1], at[2], at[3], 99.0};
    conf->GetTorsion(r);
    EXPECT_NEAR(r.angle, k.torsion, 1e-12) << k.name;
  }
  // A null atom yields this fixed value rather than an angle, and SetTorsion refuses it.
  EXPECT_EQ(mol->GetActive()->GetTorsion(nullptr, at[1], at[2], at[3]), 3.4028234663852886e38);
  EXPECT_FALSE(mol->GetActive()->SetTorsion(nullptr, at[1], at[2], at[3], 1.0));

  const double xyz[12] = {1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0};
  KxConfBase* src = mol->NewConf(xyz);
  src->MarkDeleted();
  const std::vector<KxTorsionRecord> set = {{at[0], at[1], at[2], at[3], 1.0}};
  // The new conformer takes src's coordinates with the torsion set to 1 rad and is not marked
  // deleted, even though src is.
  KxConfBase* turned = mol->NewConfWithTorsions(src, set);
  EXPECT_FALSE(turned->IsDeleted());
  EXPECT_NEAR(turned->GetTorsion(at[0], at[1], at[2], at[3]), 1.0, 1e-9);
  EXPECT_NEAR(src->GetTorsion(at[0], at[1], at[2], at[3]), 0.0, 1e-12) << "the source does not move";
  // A null source produces no conformer.
  EXPECT_EQ(mol->NewConfWithTorsions(nullptr, set), nullptr);
}

}  // namespace
}  // namespace KxChem
