/*
 * Tests the geometry functions: dihedral sign and range in float, double and half, angle edge
 * cases, axis rotations and in-place rigid moves, molecule-level measures, breadth-first side
 * walks and shortest paths, and conformer torsion setting. Three small bond predicates steer the
 * path exclusion, and AtomList drains and deletes every iterator the library returns. The SideWalk
 * fixture builds a seven-atom branched graph. The ConfTorsion fixture builds a six-atom
 * multi-conformer molecule whose storage precision is the test parameter, with tolerances widened
 * for float and half.
 */
#include "chem/molecule/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "chem/molecule/graph_mol.h"
#include "chem/molecule/mc_mol.h"

namespace KxChem {
namespace {

constexpr double kPi = std::numbers::pi;

// a, b and c lie in the xy plane with b at the origin, and d is placed to give each sign. The
// values are small integers, exact in half, so the same tight tolerance holds in all three
// precisions.
TEST(Dihedral, SignAndRangeInEveryPrecision) {
  struct Case {
    const char* name;
    float d[3];
    double expected;
  };
  const float a[3] = {1, 0, 0}, b[3] = {0, 0, 0}, c[3] = {0, 1, 0};
  // "d on the axis" puts d on the b-c line, so w is zero and the degenerate branch gives 0.
  const Case cases[] = {
      {"cis", {1, 1, 0}, 0.0},
      {"trans", {-1, 1, 0}, kPi},
      {"minus ninety", {0, 1, 1}, -kPi / 2},
      {"plus ninety", {0, 1, -1}, kPi / 2},
      {"d on the axis", {0, 2, 0}, 0.0},
  };
  for (const Case& k : cases) {
    EXPECT_NEAR(KxDihedral(a, b, c, k.d), k.expected, 1e-12) << k.name;
    EXPECT_NEAR(KxAbsDihedral(a, b, c, k.d), std::fabs(k.expected), 1e-12) << k.name;
    double ad[3], bd[3], cd[3], dd[3];
    KxHalfFloat ah[3], bh[3], ch[3], dh[3];
    for (int i = 0; i < 3; ++i) {
      ad[i] = a[i], bd[i] = b[i], cd[i] = c[i], dd[i] = k.d[i];
      ah[i] = a[i], bh[i] = b[i], ch[i] = c[i], dh[i] = k.d[i];
    }
    EXPECT_NEAR(KxDihedral(ad, bd, cd, dd), k.expected, 1e-12) << k.name;
    EXPECT_NEAR(KxDihedral(ah, bh, ch, dh), k.expected, 1e-12) << k.name;
  }
}

TEST(Dihedral, AntiParallelIsPlusPiEvenWithNegativeSignTest) {
  // The cosine rounds to -1 while w.b1 is slightly negative: +pi, not -pi.
  const double a[3] = {1, 0, 0}, b[3] = {0, 0, 0}, c[3] = {0, 1, 0}, d[3] = {-1, 1, 1e-17};
  // An exact comparison works because the clamp returns the constant itself.
  EXPECT_EQ(KxDihedral(a, b, c, d), kPi);
}

TEST(Angle, DegenerateAndStraight) {
  const float o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 2, 0}, mx[3] = {-3, 0, 0};
  // Cases: p0 equal to p1, a straight line clamped to pi, and identical arms clamped to 0.
  EXPECT_EQ(KxAngle(o, o, x), 0.0);
  EXPECT_EQ(KxAngle(x, o, mx), kPi);
  EXPECT_EQ(KxAngle(x, o, x), 0.0);
  EXPECT_NEAR(KxAngle(x, o, y), kPi / 2, 1e-12);
}

TEST(AxisRotation, QuarterTurnAboutZKeepsPAndTurnsClockwise) {
  const double p[3] = {0, 0, 0}, q[3] = {0, 0, 1};
  double m[9], t[3];
  ASSERT_TRUE(KxAxisRotationMatrix(m, t, p, q, kPi / 2));
  double pt[3] = {1, 0, 0};
  KxRotateCoords(pt, m, 1);
  KxTranslateCoords(pt, t, 1);
  EXPECT_NEAR(pt[0], 0, 1e-15);
  EXPECT_NEAR(pt[1], -1, 1e-15);
  EXPECT_NEAR(pt[2], 0, 1e-15);
}

TEST(AxisRotation, OffOriginAxisKeepsItsPointsFixedInFloatAndHalf) {
  const float p[3] = {1, 2, 3}, q[3] = {2, 3, 5};
  double m[9], t[3];
  ASSERT_TRUE(KxAxisRotationMatrix(m, t, p, q, 1.234));
  // Points on the axis stay; others keep their distance to p.
  std::vector<float> pts = {1, 2, 3, 3, 4, 7, 5, -1, 0};
  const double before = std::hypot(5 - 1, -1 - 2, 0 - 3);
  KxRotateCoords(pts.data(), m, 3);
  KxTranslateCoords(pts.data(), t, 3);
  EXPECT_NEAR(pts[0], 1, 1e-5);
  EXPECT_NEAR(pts[1], 2, 1e-5);
  EXPECT_NEAR(pts[2], 3, 1e-5);
  EXPECT_NEAR(pts[3], 3, 1e-5);
  EXPECT_NEAR(pts[4], 4, 1e-5);
  EXPECT_NEAR(pts[5], 7, 1e-5);
  EXPECT_NEAR(std::hypot(pts[6] - 1, pts[7] - 2, pts[8] - 3), before, 1e-5);

  // The half matrix must equal the float one exactly, since these coordinates are exact in half
  // and are widened through float.
  const KxHalfFloat ph[3] = {1, 2, 3}, qh[3] = {2, 3, 5};
  double mh[9], th[3];
  ASSERT_TRUE(KxAxisRotationMatrix(mh, th, ph, qh, 1.234));
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(mh[i], m[i]);
}

TEST(AxisRotation, CoincidentPointsGiveIdentityAndFalse) {
  const float p[3] = {1, 1, 1};
  double m[9], t[3];
  // The outputs are prefilled with 7 to show that the refusal writes all twelve values.
  for (double& v : m) v = 7;
  for (double& v : t) v = 7;
  EXPECT_FALSE(KxAxisRotationMatrix(m, t, p, p, 1.0));
  const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], id[i]);
  for (double v : t) EXPECT_EQ(v, 0.0);
}

TEST(RotateTranslate, CountsPointsAndLeavesTheRestAlone) {
  // Seven points (one pass of four and three single ones) plus a sentinel.
  const double m[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};  // (x, y) -> (-y, x)
  const double t[3] = {0.1, 0.2, 0.3};
  std::vector<float> f(24);
  std::vector<double> d(24);
  // Twenty-four values make eight points, but only seven are moved, so indices 21 to 23 must keep
  // 22, 23 and 24.
  for (int i = 0; i < 24; ++i) f[i] = d[i] = static_cast<float>(i + 1);
  KxRotateCoords(f.data(), m, 7);
  KxTranslateCoords(f.data(), t, 7);
  KxRotateCoords(d.data(), m, 7);
  KxTranslateCoords(d.data(), t, 7);
  for (int i = 0; i < 7; ++i) {
    const float x = static_cast<float>(3 * i + 1), y = x + 1, z = x + 2;
    // -y + 0.1f matches because the float translate rounds the shift to float before adding.
    EXPECT_EQ(f[3 * i], -y + 0.1f) << i;
    EXPECT_EQ(f[3 * i + 1], x + 0.2f) << i;
    EXPECT_EQ(f[3 * i + 2], z + 0.3f) << i;
    EXPECT_DOUBLE_EQ(d[3 * i], -y + 0.1) << i;
  }
  EXPECT_EQ(f[21], 22.0f);
  EXPECT_EQ(d[23], 24.0);
}


// ---- atoms of molecules

std::vector<KxAtomBase*> AtomList(KxIterBase<KxAtomBase>* it) {
  // Takes ownership of the iterator and deletes it on return, after collecting its atom pointers.
  std::unique_ptr<KxIterBase<KxAtomBase>> owned(it);
  std::vector<KxAtomBase*> out;
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

// NoBond excludes nothing, EveryBond excludes every bond, and ThisBond excludes only the bond at
// one address.
class NoBond : public KxUnaryPredicate<KxBondBase> {
 public:
  bool operator()(const KxBondBase&) const override { return false; }
  NoBond* CreateCopy() const override { return new NoBond(); }
};
class EveryBond : public KxUnaryPredicate<KxBondBase> {
 public:
  bool operator()(const KxBondBase&) const override { return true; }
  EveryBond* CreateCopy() const override { return new EveryBond(); }
};
class ThisBond : public KxUnaryPredicate<KxBondBase> {
 public:
  explicit ThisBond(const KxBondBase* b) : b_(b) {}
  bool operator()(const KxBondBase& b) const override { return &b == b_; }
  ThisBond* CreateCopy() const override { return new ThisBond(b_); }

 private:
  const KxBondBase* b_;
};

// Atoms 0..n-1 with the given points.
std::vector<KxAtomBase*> AddAtoms(KxMolBase& mol, const std::vector<std::vector<double>>& pts) {
  std::vector<KxAtomBase*> atoms;
  for (const auto& p : pts) {
    KxAtomBase* a = mol.NewAtom(6u);
    mol.SetCoords(a, p.data());
    atoms.push_back(a);
  }
  return atoms;
}

TEST(AtomGeometry, TorsionAngleAndDistanceFromMoleculeCoordinates) {
  KxGraphMolecule mol;
  // at[1] at the origin and at[4] at (3,4,0) give a squared distance of 25; the first four atoms
  // repeat the minus-ninety dihedral case.
  const auto at = AddAtoms(mol, {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {3, 4, 0}});
  EXPECT_NEAR(KxGetTorsion(mol, at[0], at[1], at[2], at[3]), -kPi / 2, 1e-12);
  EXPECT_NEAR(KxGetAbsTorsion(mol, at[0], at[1], at[2], at[3]), kPi / 2, 1e-12);
  EXPECT_NEAR(KxGetAngle(mol, at[0], at[1], at[2]), kPi / 2, 1e-12);
  EXPECT_DOUBLE_EQ(KxGetDistance2(mol, at[1], at[4]), 25.0);
  EXPECT_DOUBLE_EQ(KxGetDistance(mol, at[1], at[4]), 5.0);

  // Each position is nulled in turn, and every call must give the KxNoTorsion value.
  for (int missing = 0; missing < 4; ++missing) {
    const KxAtomBase* q[4] = {at[0], at[1], at[2], at[3]};
    q[missing] = nullptr;
    EXPECT_EQ(KxGetTorsion(mol, q[0], q[1], q[2], q[3]), 3.4028234663852886e38) << missing;
    EXPECT_EQ(KxGetAbsTorsion(mol, q[0], q[1], q[2], q[3]), 3.4028234663852886e38) << missing;
  }
}

// 0-1-2-3 chain, 4 on 2, 5 on 4, and 6 on 1 (the fixed side).
class SideWalk : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 7; ++i) at_.push_back(mol_.NewAtom(6u));
    const int bonds[][2] = {{0, 1}, {1, 2}, {2, 3}, {2, 4}, {4, 5}, {1, 6}};
    for (const auto& b : bonds) mol_.NewBond(at_[b[0]], at_[b[1]], 1);
  }
  std::vector<unsigned int> Idx(const std::vector<KxAtomBase*>& atoms) {
    std::vector<unsigned int> out;
    for (const KxAtomBase* a : atoms) out.push_back(a->GetIdx());
    return out;
  }
  KxGraphMolecule mol_;
  std::vector<KxAtomBase*> at_;
};

TEST_F(SideWalk, BreadthFirstFromStartNeverPassingFixed) {
  // With fixed 1 and start 2, atom 1 is marked first, so 0 and 6 are never reached. Limit 1 stops
  // before 5, two bonds from 2, and limit 2 reaches it.
  EXPECT_EQ(Idx(AtomList(KxBondSideAtoms(at_[1], at_[2], 0))), (std::vector<unsigned int>{2, 3, 4, 5}));
  // From 1 the neighbours come in bond-list order, 0 then 6, with 2 blocked.
  EXPECT_EQ(Idx(AtomList(KxBondSideAtoms(at_[2], at_[1], 0))), (std::vector<unsigned int>{1, 0, 6}));
  EXPECT_EQ(Idx(AtomList(KxBondSideAtoms(at_[1], at_[2], 1))), (std::vector<unsigned int>{2, 3, 4}));
  EXPECT_EQ(Idx(AtomList(KxBondSideAtoms(at_[1], at_[2], 2))), (std::vector<unsigned int>{2, 3, 4, 5}));
  // A terminal start atom.
  EXPECT_EQ(Idx(AtomList(KxBondSideAtoms(at_[4], at_[5], 0))), (std::vector<unsigned int>{5}));
}

TEST_F(SideWalk, RingClosureReachesAroundAndDeletedBondsAreSkipped) {
  // The closure 5-6 lets the walk from 2 reach 6 through 5, since only atom 1 is blocked; deleting
  // it restores the tree result.
  KxBondBase* closure = mol_.NewBond(at_[5], at_[6], 1);
  EXPECT_EQ(Idx(AtomList(KxBondSideAtoms(at_[1], at_[2], 0))), (std::vector<unsigned int>{2, 3, 4, 5, 6}));
  mol_.DeleteBond(closure);
  EXPECT_EQ(Idx(AtomList(KxBondSideAtoms(at_[1], at_[2], 0))), (std::vector<unsigned int>{2, 3, 4, 5}));
  // The walk's iterator copies its list.
  std::unique_ptr<KxIterBase<KxAtomBase>> it(KxBondSideAtoms(at_[1], at_[2], 0));
  // The copy must still work after the original iterator is deleted.
  std::unique_ptr<KxIterBase<KxAtomBase>> copy(it->CreateCopy());
  it.reset();
  EXPECT_EQ(Idx(AtomList(copy.release())), (std::vector<unsigned int>{2, 3, 4, 5}));
}

TEST_F(SideWalk, ShortestPathsAndTheirRefusals) {
  const NoBond none;
  EXPECT_EQ(Idx(AtomList(KxGetPathAtoms(at_[0], at_[5], none))), (std::vector<unsigned int>{0, 1, 2, 4, 5}));
  EXPECT_EQ(Idx(AtomList(KxGetPathAtoms(at_[3], at_[3], none))), (std::vector<unsigned int>{3}));
  // The same atom is found on dequeue before any bond is judged, so even EveryBond gives {3}.
  EXPECT_EQ(Idx(AtomList(KxGetPathAtoms(at_[3], at_[3], EveryBond()))), (std::vector<unsigned int>{3}));
  // The only bond out of 0 is excluded.
  EXPECT_TRUE(AtomList(KxGetPathAtoms(at_[0], at_[1], EveryBond())).empty());
  EXPECT_TRUE(AtomList(KxGetPathAtoms(nullptr, at_[1], none)).empty());
  EXPECT_TRUE(AtomList(KxGetPathAtoms(at_[0], nullptr, none)).empty());

  // A ring 6-5 makes a second way round; the shorter is taken, and an
  // excluded bond sends the path the long way.
  KxBondBase* closure = mol_.NewBond(at_[5], at_[6], 1);
  // With the closure, 0-1-6-5 takes three bonds against four for 0-1-2-4-5.
  EXPECT_EQ(Idx(AtomList(KxGetPathAtoms(at_[0], at_[5], none))), (std::vector<unsigned int>{0, 1, 6, 5}));
  const KxBondBase* b16 = mol_.GetBond(at_[1], at_[6]);
  EXPECT_EQ(Idx(AtomList(KxGetPathAtoms(at_[0], at_[5], ThisBond(b16)))),
            (std::vector<unsigned int>{0, 1, 2, 4, 5}));
  mol_.DeleteBond(closure);
  KxAtomBase* lone = mol_.NewAtom(8u);
  // An atom with no bonds is never reached.
  EXPECT_TRUE(AtomList(KxGetPathAtoms(at_[0], lone, none)).empty());
}

TEST_F(SideWalk, PathJudgesTheFirstBondToANeighbour) {
  // Two bonds 0-1: with the first excluded the second opens no way.
  KxBondBase* first = mol_.GetBond(at_[0], at_[1]);
  mol_.NewBond(at_[0], at_[1], 2);
  // Atom 1 goes into the refused list through the first bond, so the second bond to it is skipped.
  EXPECT_TRUE(AtomList(KxGetPathAtoms(at_[0], at_[1], ThisBond(first))).empty());
}

// ---- conformer torsions in every storage precision

class ConfTorsion : public testing::TestWithParam<unsigned int> {
 protected:
  void SetUp() override {
    // The parameter is the precision code that PrecisionName names: 1 float, 2 double, 3 long
    // double, 4 half.
    mol_.reset(KxNewMCMolOfPrecision(GetParam()));
    ASSERT_NE(mol_, nullptr);
    // a-b-c-d with e on c (moves with d) and f on b (stays with a).
    for (int i = 0; i < 6; ++i) at_.push_back(mol_->NewAtom(6u));
    const int bonds[][2] = {{0, 1}, {1, 2}, {2, 3}, {2, 4}, {1, 5}};
    for (const auto& b : bonds) mol_->NewBond(at_[b[0]], at_[b[1]], 1);
    // a at (1,0,0), b at the origin, c on the y axis, then d, e and f.
    const double xyz[18] = {1, 0, 0, 0, 0, 0, 0, 1.5, 0, 1, 2, 0.25, -1, 2, -0.5, -1, -0.5, 0.5};
    mol_->SetCoords(xyz);
    conf_ = mol_->GetActive();
    ASSERT_NE(conf_, nullptr);
  }
  std::vector<double> Coords() {
    std::vector<double> v(3 * mol_->GetMaxAtomIdx());
    conf_->GetCoords(v.data());
    return v;
  }
  // Half gets 2e-2, float 1e-5, and the double-backed codes 1e-12.
  double Tolerance() const { return GetParam() == 4 ? 2e-2 : GetParam() == 1 ? 1e-5 : 1e-12; }

  std::unique_ptr<KxMCMolBase> mol_;
  KxConfBase* conf_ = nullptr;
  std::vector<KxAtomBase*> at_;
};

TEST_P(ConfTorsion, SetTorsionTurnsTheDSideOnly) {
  const std::vector<double> before = Coords();
  // Three targets, including pi, are set one after another on the same conformer.
  for (double target : {1.0, -2.5, kPi}) {
    ASSERT_TRUE(KxSetTorsion(*conf_, at_[0], at_[1], at_[2], at_[3], target)) << target;
    const double got = KxGetTorsion(*conf_, at_[0], at_[1], at_[2], at_[3]);
    // pi and -pi are the same torsion.
    EXPECT_NEAR(std::remainder(got - target, 2 * kPi), 0.0, Tolerance()) << target;
    // The conformer's own GetTorsion must agree with the free function.
    EXPECT_NEAR(conf_->GetTorsion(at_[0], at_[1], at_[2], at_[3]), got, 1e-12);
  }
  const std::vector<double> after = Coords();
  // The a side is not written at all; c lies on the axis and stays up to
  // rounding.
  for (int i : {0, 1, 5})
    for (int k = 0; k < 3; ++k) EXPECT_EQ(after[3 * i + k], before[3 * i + k]) << i;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(after[6 + k], before[6 + k], Tolerance());
  auto dist = [](const std::vector<double>& v, int i, int j) {
    return std::hypot(v[3 * i] - v[3 * j], v[3 * i + 1] - v[3 * j + 1], v[3 * i + 2] - v[3 * j + 2]);
  };
  // d and e keep their distances to the axis atoms b and c, as a rigid turn requires.
  for (int moved : {3, 4})
    for (int axis : {1, 2}) EXPECT_NEAR(dist(after, moved, axis), dist(before, moved, axis), 10 * Tolerance());
  // Entries 9 and 11 are d's x and z, so d must really have moved.
  EXPECT_GT(std::fabs(after[9] - before[9]) + std::fabs(after[11] - before[11]), 0.1);
}

TEST_P(ConfTorsion, RefusalsLeaveEveryCoordinate) {
  const std::vector<double> before = Coords();
  // Not bonded: b and d.
  EXPECT_FALSE(KxSetTorsion(*conf_, at_[0], at_[1], at_[3], at_[4], 1.0));
  // d on the fixed side.
  EXPECT_FALSE(KxSetTorsion(*conf_, at_[0], at_[1], at_[2], at_[5], 1.0));
  // A ring bond.
  KxBondBase* bc = mol_->GetBond(at_[1], at_[2]);
  bc->SetInRing(true);
  EXPECT_FALSE(KxSetTorsion(*conf_, at_[0], at_[1], at_[2], at_[3], 1.0));
  bc->SetInRing(false);
  // A ring the flags do not show: a is reached from c.
  mol_->NewBond(at_[3], at_[0], 1);
  conf_ = mol_->GetActive();
  EXPECT_FALSE(KxSetTorsion(*conf_, at_[0], at_[1], at_[2], at_[3], 1.0));
  // Every refusal returns before any write, so the coordinates are identical.
  EXPECT_EQ(Coords(), before);

  EXPECT_EQ(KxGetTorsion(*conf_, nullptr, at_[1], at_[2], at_[3]), 3.4028234663852886e38);
  EXPECT_EQ(KxGetTorsion(*conf_, at_[0], at_[1], at_[2], nullptr), 3.4028234663852886e38);
}

TEST_P(ConfTorsion, ConformerTorsionMatchesTheMoleculeView) {
  const double viaConf = KxGetTorsion(*conf_, at_[0], at_[1], at_[2], at_[3]);
  const double viaMol = KxGetTorsion(static_cast<const KxMolBase&>(*mol_), at_[0], at_[1], at_[2], at_[3]);
  EXPECT_NEAR(viaConf, viaMol, Tolerance());
  EXPECT_GT(std::fabs(viaConf), 0.1);
}

std::string PrecisionName(const testing::TestParamInfo<unsigned int>& info) {
  static const char* const kNames[] = {"", "Float", "Double", "LongDouble", "Half"};
  // Names each instance after its precision code.
  return kNames[info.param];
}
INSTANTIATE_TEST_SUITE_P(Precisions, ConfTorsion, testing::Values(1u, 2u, 3u, 4u), PrecisionName);

}  // namespace
}  // namespace KxChem
