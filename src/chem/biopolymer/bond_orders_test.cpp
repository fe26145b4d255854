#include "chem/biopolymer/bond_orders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/biopolymer/connectivity.h"
#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/residue_test_support.h"
#include "chem/biopolymer/structure_test_support.h"
#include "chem/molecule/geometry.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/rings.h"

namespace KxChem {
namespace {

using residue_testing::Atoms;

struct Builder {
  std::unique_ptr<KxMolBase> mol{KxNewMolBase(KxMolBaseType::Graph)};
  Builder() { mol->SetDimension(3); }
  // Index of the new atom.
  unsigned int Add(unsigned int z, double x, double y, double zc = 0) {
    KxAtomBase* a = mol->NewAtom(z);
    const double xyz[3] = {x, y, zc};
    mol->SetCoords(a, xyz);
    return a->GetIdx();
  }
  // A regular flat ring of the elements with the given edge, centred at the
  // origin; indices of its atoms in ring order.
  std::vector<unsigned int> Ring(const std::vector<unsigned int>& elements, double edge) {
    const double n = double(elements.size());
    const double r = edge / (2 * std::sin(M_PI / n));
    std::vector<unsigned int> out;
    for (size_t i = 0; i < elements.size(); ++i)
      out.push_back(Add(elements[i], r * std::cos(2 * M_PI * i / n), r * std::sin(2 * M_PI * i / n)));
    return out;
  }
  // An atom pointing away from the ring centre from atom `at`.
  unsigned int Outward(unsigned int z, unsigned int at, double d) {
    double p[3];
    mol->GetCoords(Atom(at), p);
    const double len = std::hypot(p[0], p[1]);
    return Add(z, p[0] + d * p[0] / len, p[1] + d * p[1] / len);
  }
  KxAtomBase* Atom(unsigned int idx) {
    for (KxAtomBase* a : Atoms(*mol))
      if (a->GetIdx() == idx) return a;
    return nullptr;
  }
  // Bonds from distances, rings, orders: as a coordinate reader does.
  void Perceive() {
    KxDetermineConnectivity(*mol, true);
    KxFindRingAtomsAndBonds(*mol);
    KxPerceiveBondOrders(*mol);
  }
  // Order of the bond between two atoms, -1 when unbonded.
  int Order(unsigned int a, unsigned int b) {
    KxBondBase* bond = Atom(a)->GetBond(Atom(b));
    return bond ? int(bond->GetOrder()) : -1;
  }
  unsigned int Doubles(unsigned int a) {
    unsigned int n = 0;
    for (KxAtomBase* nbr : Atoms(*mol))
      if (nbr != Atom(a) && Order(a, nbr->GetIdx()) == 2) ++n;
    return n;
  }
};

TEST(BondOrdersRings, AromaticSixRingsGetAlternatingDoubles) {
  for (const bool pyridine : {false, true}) {
    Builder b;
    const auto ring = b.Ring({pyridine ? 7u : 6u, 6, 6, 6, 6, 6}, 1.39);
    b.Perceive();
    int doubles = 0;
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_TRUE(b.Atom(ring[i])->IsAromatic());
      EXPECT_EQ(b.Doubles(ring[i]), 1u) << "atom " << i;
      doubles += b.Order(ring[i], ring[(i + 1) % 6]) == 2;
    }
    EXPECT_EQ(doubles, 3);
  }
}

TEST(BondOrdersRings, FiveRingsWithALonePair) {
  // Pyrrole without its NH hydrogen gets it back and no double bond on N;
  // furan's oxygen takes none either.
  for (const unsigned int hetero : {7u, 8u}) {
    Builder b;
    const auto ring = b.Ring({hetero, 6, 6, 6, 6}, 1.38);
    b.Perceive();
    EXPECT_EQ(b.Doubles(ring[0]), 0u);
    EXPECT_EQ(b.Order(ring[1], ring[2]), 2);
    EXPECT_EQ(b.Order(ring[3], ring[4]), 2);
    EXPECT_EQ(b.Order(ring[2], ring[3]), 1);
    for (unsigned int a : ring) EXPECT_TRUE(b.Atom(a)->IsAromatic());
    EXPECT_EQ(b.Atom(ring[0])->GetImplicitHCount(), hetero == 7 ? 1u : 0u);
  }
}

TEST(BondOrdersRings, RingHydrogenFollowsTheSurroundingsNotTheAtomOrder) {
  // 4-Methylimidazole: either nitrogen could carry the hydrogen. Whichever
  // ring atom comes first, and in either direction, it is the nitrogen next
  // to the substituted carbon.
  const std::vector<unsigned int> elements = {7, 6, 7, 6, 6};  // N1 C2 N3 C4 C5
  for (const bool reversed : {false, true}) {
    for (size_t start = 0; start < elements.size(); ++start) {
      // Position k of the built ring holds atom order[k] of the molecule.
      std::vector<size_t> order;
      for (size_t k = 0; k < elements.size(); ++k)
        order.push_back(reversed ? (start + elements.size() - k) % elements.size() : (start + k) % elements.size());
      std::vector<unsigned int> built;
      for (const size_t k : order) built.push_back(elements[k]);
      Builder b;
      const auto ring = b.Ring(built, 1.38);
      auto atomOf = [&](size_t which) { return ring[size_t(std::find(order.begin(), order.end(), which) - order.begin())]; };
      b.Outward(6, atomOf(3), 1.50);
      b.Perceive();
      EXPECT_EQ(b.Atom(atomOf(2))->GetImplicitHCount(), 1u) << start << reversed;
      EXPECT_EQ(b.Atom(atomOf(0))->GetImplicitHCount(), 0u) << start << reversed;
    }
  }
}

TEST(BondOrdersRings, QuinoneOnlyWithShortCarbonOxygenBonds) {
  struct Case {
    double co;
    bool quinone;
  };
  for (const Case c : {Case{1.23, true}, Case{1.36, false}}) {
    Builder b;
    const auto ring = b.Ring({6, 6, 6, 6, 6, 6}, c.quinone ? 1.42 : 1.39);
    const unsigned int o1 = b.Outward(8, ring[0], c.co);
    const unsigned int o2 = b.Outward(8, ring[3], c.co);
    b.Perceive();
    EXPECT_EQ(b.Order(ring[0], o1), c.quinone ? 2 : 1);
    EXPECT_EQ(b.Order(ring[3], o2), c.quinone ? 2 : 1);
    EXPECT_EQ(b.Atom(ring[1])->IsAromatic(), !c.quinone);
    if (c.quinone) {
      EXPECT_EQ(b.Order(ring[1], ring[2]), 2);
      EXPECT_EQ(b.Order(ring[4], ring[5]), 2);
    }
  }
}

TEST(BondOrdersRings, RingsThatAreNeverAromatic) {
  // A flat five-ring with phosphorus or with a nitrogen anion gets no ring
  // repairs and no aromatic marks; a flat seven-ring is never examined. The
  // Kekule step may still pair their unsaturated atoms.
  struct Case {
    std::vector<unsigned int> elements;
    int charge;  // on the first atom
  };
  for (const Case& c : {Case{{15, 6, 6, 6, 6}, 0}, Case{{7, 6, 6, 6, 6}, -1}, Case{{6, 6, 6, 6, 6, 6, 6}, 0}}) {
    Builder b;
    const auto ring = b.Ring(c.elements, 1.40);
    b.Atom(ring[0])->SetFormalCharge(c.charge);
    b.Perceive();
    for (unsigned int a : ring) EXPECT_FALSE(b.Atom(a)->IsAromatic()) << c.elements.size() << " " << c.charge;
    if (c.elements[0] == 15) {
      EXPECT_EQ(b.Doubles(ring[0]), 0u);
    }
    EXPECT_EQ(b.Atom(ring[0])->GetFormalCharge(), c.charge);
    EXPECT_EQ(b.Atom(ring[0])->GetImplicitHCount(), 0u);
  }
}

// Unit vectors of a tetrahedron and of a trigonal plane.
constexpr double kT = 0.5773502691896258;
const double kTetra[4][3] = {{kT, kT, kT}, {kT, -kT, -kT}, {-kT, kT, -kT}, {-kT, -kT, kT}};
const double kTrig[3][2] = {{1, 0}, {-0.5, 0.8660254037844386}, {-0.5, -0.8660254037844386}};

TEST(BondOrdersGroups, CarboxylateTakesTheShorterCarbonOxygen) {
  struct Case {
    double first, second;
    int firstOrder;
  };
  for (const Case c : {Case{1.25, 1.27, 2}, Case{1.28, 1.24, 1}, Case{1.26, 1.26, 2}}) {
    Builder b;
    const unsigned int carbon = b.Add(6, 0, 0);
    const unsigned int methyl = b.Add(6, 1.52 * kTrig[0][0], 1.52 * kTrig[0][1]);
    const unsigned int o1 = b.Add(8, c.first * kTrig[1][0], c.first * kTrig[1][1]);
    const unsigned int o2 = b.Add(8, c.second * kTrig[2][0], c.second * kTrig[2][1]);
    b.Perceive();
    EXPECT_EQ(b.Order(carbon, o1), c.firstOrder) << c.first << " " << c.second;
    EXPECT_EQ(b.Order(carbon, o2), 3 - c.firstOrder);
    EXPECT_EQ(b.Order(carbon, methyl), 1);
  }
}

// An atom's bonds are listed without an iterator unless some are deleted
// but not yet swept: such a bond, to a partner that would take the double
// bond, must count as absent either way.
TEST(BondOrdersGroups, DeletedBondsCountAsAbsent) {
  for (const bool withDeleted : {false, true}) {
    Builder b;
    const unsigned int carbon = b.Add(6, 0, 0);
    const unsigned int methyl = b.Add(6, 1.52 * kTrig[0][0], 1.52 * kTrig[0][1]);
    const unsigned int o1 = b.Add(8, 1.27 * kTrig[1][0], 1.27 * kTrig[1][1]);
    const unsigned int o2 = b.Add(8, 1.25 * kTrig[2][0], 1.25 * kTrig[2][1]);
    KxDetermineConnectivity(*b.mol, true);
    if (withDeleted) {
      const unsigned int extra = b.Add(8, 0, 0, 1.2);
      b.mol->DeleteBond(b.mol->NewBond(b.Atom(carbon), b.Atom(extra), 1));
      b.mol->DeleteBond(b.mol->NewBond(b.Atom(o1), b.Atom(extra), 1));
    }
    KxFindRingAtomsAndBonds(*b.mol);
    KxPerceiveBondOrders(*b.mol);
    EXPECT_EQ(b.Order(carbon, o2), 2) << withDeleted;
    EXPECT_EQ(b.Order(carbon, o1), 1) << withDeleted;
    EXPECT_EQ(b.Order(carbon, methyl), 1) << withDeleted;
  }
}

TEST(BondOrdersGroups, NitroAndPerchlorateWithoutCharges) {
  Builder nitro;
  const unsigned int n = nitro.Add(7, 0, 0);
  const unsigned int c = nitro.Add(6, 1.49 * kTrig[0][0], 0);
  const unsigned int o1 = nitro.Add(8, 1.22 * kTrig[1][0], 1.22 * kTrig[1][1]);
  const unsigned int o2 = nitro.Add(8, 1.22 * kTrig[2][0], 1.22 * kTrig[2][1]);
  nitro.Perceive();
  EXPECT_EQ(nitro.Order(n, o1), 2);
  EXPECT_EQ(nitro.Order(n, o2), 2);
  EXPECT_EQ(nitro.Order(n, c), 1);
  for (KxAtomBase* a : Atoms(*nitro.mol)) EXPECT_EQ(a->GetFormalCharge(), 0);

  Builder per;
  const unsigned int cl = per.Add(17, 0, 0, 0);
  std::vector<unsigned int> oxygens;
  for (const auto& v : kTetra) oxygens.push_back(per.Add(8, 1.44 * v[0], 1.44 * v[1], 1.44 * v[2]));
  per.Perceive();
  int doubles = 0;
  for (unsigned int o : oxygens) doubles += per.Order(cl, o) == 2;
  EXPECT_EQ(doubles, 3);
  EXPECT_EQ(per.Order(cl, oxygens[0]), 1);
}

TEST(BondOrdersGroups, SulfonamideAndAzide) {
  Builder s;
  const unsigned int sulfur = s.Add(16, 0, 0, 0);
  const unsigned int oa = s.Add(8, 1.43 * kTetra[0][0], 1.43 * kTetra[0][1], 1.43 * kTetra[0][2]);
  const unsigned int nn = s.Add(7, 1.62 * kTetra[1][0], 1.62 * kTetra[1][1], 1.62 * kTetra[1][2]);
  const unsigned int ob = s.Add(8, 1.43 * kTetra[2][0], 1.43 * kTetra[2][1], 1.43 * kTetra[2][2]);
  s.Add(6, 1.77 * kTetra[3][0], 1.77 * kTetra[3][1], 1.77 * kTetra[3][2]);
  s.Perceive();
  EXPECT_EQ(s.Order(sulfur, oa), 2);
  EXPECT_EQ(s.Order(sulfur, ob), 2);
  EXPECT_EQ(s.Order(sulfur, nn), 1);

  // Methyl azide: C-N1 bent at N1, N1-N2-N3 linear.
  Builder az;
  const unsigned int n1 = az.Add(7, 0, 0);
  az.Add(6, 1.47 * std::cos(2.0), 1.47 * std::sin(2.0));
  const unsigned int n2 = az.Add(7, 1.24, 0);
  const unsigned int n3 = az.Add(7, 1.24 + 1.13, 0);
  az.Perceive();
  EXPECT_EQ(az.Order(n1, n2), 2);
  EXPECT_EQ(az.Order(n2, n3), 2);
  EXPECT_EQ(az.Atom(n2)->GetFormalCharge(), 1);
  EXPECT_EQ(az.Atom(n3)->GetFormalCharge(), -1);
  EXPECT_EQ(az.Atom(n1)->GetFormalCharge(), 0);
}

TEST(BondOrdersGroups, BackboneAlphaCarbonStaysSingle) {
  // A flat alpha carbon with a short bond to a terminal carbon (as in
  // dehydroalanine) takes no double bond when it is the " CA " of an amino
  // acid; the same atoms without residue names do.
  for (const bool named : {true, false}) {
    Builder b;
    const unsigned int ca = b.Add(6, 0, 0);
    const unsigned int cb = b.Add(6, 1.34 * kTrig[0][0], 1.34 * kTrig[0][1]);
    const unsigned int n = b.Add(7, 1.45 * kTrig[1][0], 1.45 * kTrig[1][1]);
    const unsigned int c = b.Add(6, 1.52 * kTrig[2][0], 1.52 * kTrig[2][1]);
    if (named) {
      const std::pair<unsigned int, const char*> names[] = {{ca, " CA "}, {cb, " CB "}, {n, " N  "}, {c, " C  "}};
      for (const auto& [idx, name] : names) {
        KxAtomSetResidue(*b.Atom(idx), residue_testing::Res("ALA"));
        b.Atom(idx)->SetName(name);
      }
    }
    b.Perceive();
    EXPECT_EQ(b.Order(ca, cb), named ? 1 : 2);
    EXPECT_EQ(b.Doubles(n), 0u);
  }
}

TEST(BondOrdersGroups, NitrileTripleAndSaturatedCarbonUntouched) {
  Builder nitrile;  // acetonitrile on a line, then a neopentane elsewhere
  const unsigned int c1 = nitrile.Add(6, 0, 0);
  const unsigned int c2 = nitrile.Add(6, 1.46, 0);
  const unsigned int n = nitrile.Add(7, 1.46 + 1.16, 0);
  const unsigned int centre = nitrile.Add(6, 20, 0, 0);
  for (const auto& v : kTetra) nitrile.Add(6, 20 + 1.53 * v[0], 1.53 * v[1], 1.53 * v[2]);
  KxDetermineConnectivity(*nitrile.mol, true);
  KxFindRingAtomsAndBonds(*nitrile.mol);
  for (KxAtomBase* a : Atoms(*nitrile.mol))
    if (a->GetIdx() == centre) a->SetAromatic(true);  // stale flags are cleared
  KxPerceiveBondOrders(*nitrile.mol);
  EXPECT_EQ(nitrile.Order(c2, n), 3);
  EXPECT_EQ(nitrile.Order(c1, c2), 1);
  for (KxAtomBase* a : Atoms(*nitrile.mol)) {
    EXPECT_FALSE(a->IsAromatic());
    if (a->GetIdx() >= centre) {
      EXPECT_EQ(nitrile.Doubles(a->GetIdx()), 0u);
    }
  }
}

// The walk over the atoms' own bond lists gives the ring the ring-size view
// gives, atom for atom in the same order, for every ring atom and size: on
// real structures (proline, aromatic side chains, sugars and bases, ligands)
// and on cages where many rings pass through each atom.
struct RingCase {
  const char* name;
  std::unique_ptr<KxMolBase> mol;
};

std::unique_ptr<KxMolBase> Bonded(unsigned int atoms, const std::vector<std::pair<unsigned int, unsigned int>>& bonds) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  std::vector<KxAtomBase*> a;
  for (unsigned int i = 0; i < atoms; ++i) a.push_back(mol->NewAtom(6));
  for (const auto& [x, y] : bonds) mol->NewBond(a[x], a[y], 1);
  KxFindRingAtomsAndBonds(*mol);
  return mol;
}

TEST(BondOrdersRings, RingWalkGivesTheViewsRings) {
  std::vector<RingCase> cases;
  for (const char* file : structure_testing::kStructures) {
    auto mol = structure_testing::ReadAtomRecords(file);
    ASSERT_TRUE(mol) << file;
    structure_testing::PerceiveAsRead(*mol);
    cases.push_back({file, std::move(mol)});
  }
  // Cubane; two fused six-rings with a bridge; two fused three-rings; a
  // spiro pair; a ring with a chord whose bond is listed out of order on
  // its atoms (deleted and made again).
  cases.push_back({"cubane", Bonded(8, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4},
                                        {0, 4}, {1, 5}, {2, 6}, {3, 7}})});
  cases.push_back({"bridged", Bonded(11, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {3, 6}, {6, 7},
                                          {7, 8}, {8, 9}, {9, 4}, {0, 10}, {10, 3}})});
  cases.push_back({"three", Bonded(4, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 0}})});
  cases.push_back({"spiro", Bonded(9, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 0},
                                       {2, 8}})});
  {
    auto mol = Bonded(6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {1, 4}});
    std::vector<KxAtomBase*> a = Atoms(*mol);
    mol->DeleteBond(a[0]->GetBond(a[1]));
    mol->NewBond(a[1], a[0], 1);
    mol->SetPerceived(KxPerceived::Rings, false);
    KxFindRingAtomsAndBonds(*mol);
    cases.push_back({"relisted", std::move(mol)});
  }
  size_t found[10] = {};
  for (RingCase& c : cases) {
    const std::vector<KxAtomBase*> atoms = bond_orders_internal::KxAtomList(*c.mol);
    KxRingSizeView view(*c.mol);
    bond_orders_internal::KxRingWalk walk(*c.mol, atoms);
    std::vector<KxAtomBase*> expected, ring;
    for (KxAtomBase* a : atoms)
      for (unsigned int size = 3; size <= 9; ++size) {
        const bool want = view.AtomRingOfSize(a, size, expected);
        const int got = walk.AtomRingOfSize(a, size, ring);
        ASSERT_EQ(got, want ? 1 : 0) << c.name << " atom " << a->GetIdx() << " size " << size;
        ASSERT_EQ(ring, expected) << c.name << " atom " << a->GetIdx() << " size " << size;
        found[size] += want;
      }
  }
  // Every size the cases hold was met.
  for (unsigned int size : {3u, 4u, 5u, 6u, 8u, 9u}) EXPECT_GT(found[size], 0u) << size;
}

// Without bonds the rules change no atom, whatever its element, charge or
// hydrogen count: only aromatic flags are cleared.
TEST(BondOrdersRules, AtomsWithoutBondsKeepTheirFields) {
  std::vector<std::unique_ptr<KxMolBase>> mols;
  for (const char* file : structure_testing::kStructures) {
    mols.push_back(structure_testing::ReadAtomRecords(file));
    ASSERT_TRUE(mols.back()) << file;
  }
  mols.emplace_back(KxNewMolBase(KxMolBaseType::Graph));
  for (unsigned int z = 1; z <= 118; ++z)
    for (const int charge : {-1, 0, 1})
      for (const unsigned int h : {0u, 1u, 3u}) {
        KxAtomBase* a = mols.back()->NewAtom(z);
        a->SetFormalCharge(charge);
        a->SetImplicitHCount(h);
        a->SetAromatic(z % 2 == 0);
        const double p[3] = {z * 0.7, charge * 0.9, h * 1.1};
        mols.back()->SetCoords(a, p);
      }
  for (const auto& mol : mols) {
    struct Fields {
      int charge;
      unsigned int h, hyb;
    };
    std::vector<Fields> before;
    for (KxAtomBase* a : bond_orders_internal::KxAtomList(*mol))
      before.push_back({a->GetFormalCharge(), a->GetImplicitHCount(), a->GetHyb()});
    KxPerceiveBondOrders(*mol);
    size_t k = 0;
    for (KxAtomBase* a : bond_orders_internal::KxAtomList(*mol)) {
      const Fields& f = before[k++];
      ASSERT_EQ(a->GetFormalCharge(), f.charge) << a->GetAtomicNum();
      ASSERT_EQ(a->GetImplicitHCount(), f.h) << a->GetAtomicNum();
      ASSERT_EQ(a->GetHyb(), f.hyb) << a->GetAtomicNum();
      ASSERT_FALSE(a->IsAromatic()) << a->GetAtomicNum();
    }
  }
}

// The copied bond lists the rules walk hold what the atom's GetBonds yields,
// in its order: on the test structures, on an atom of more bonds than the
// stack holds, and with deleted bonds among them.
TEST(BondOrdersRules, LiveBondListsAreTheAtomsBonds) {
  std::vector<std::unique_ptr<KxMolBase>> mols;
  for (const char* file : structure_testing::kStructures) {
    mols.push_back(structure_testing::ReadAtomRecords(file));
    ASSERT_TRUE(mols.back()) << file;
    KxDetermineConnectivity(*mols.back(), true);
  }
  std::vector<std::pair<unsigned int, unsigned int>> star;
  for (unsigned int i = 1; i <= 12; ++i) star.push_back({0, i});
  for (const bool deleting : {false, true}) {
    mols.push_back(Bonded(13, star));
    if (deleting) {
      std::vector<KxAtomBase*> a = Atoms(*mols.back());
      for (unsigned int i : {1u, 5u, 9u, 12u}) mols.back()->DeleteBond(a[0]->GetBond(a[i]));
      mols.back()->NewBond(a[3], a[4], 1);
    }
  }
  size_t longest = 0;
  for (const auto& mol : mols) {
    for (KxAtomBase* atom : bond_orders_internal::KxAtomList(*mol)) {
      std::vector<KxBondBase*> want;
      const std::unique_ptr<KxIterBase<KxBondBase>> it(atom->GetBonds());
      for (; it->IsValid(); it->Next()) want.push_back(it->CurrentPtr());
      const bond_orders_internal::KxLiveBonds got(*atom);
      ASSERT_EQ(std::vector<KxBondBase*>(got.begin(), got.end()), want);
      ASSERT_EQ(bond_orders_internal::KxBondList(*atom), want);
      longest = std::max(longest, got.size());
    }
  }
  EXPECT_EQ(longest, 12u);
}

// A two-connected atom's code decided on the cosine is the one its angle
// gives: over a sweep of cosines, every value next to both thresholds and
// the values that are not numbers.
TEST(BondOrdersGeometry, TwoBondCodeByCosineIsTheAngles) {
  auto byAngle = [](double cs) {
    const double angle = cs >= 1.0 ? 0.0 : cs <= -1.0 ? 180.0 : std::acos(cs) * 57.29577951308232;
    return angle > 155.0 ? 1 : angle > 115.0 ? 2 : 3;
  };
  std::vector<double> cosines = {std::nan(""), INFINITY, -INFINITY, 1.0, -1.0, 0.0};
  for (int i = -1200000; i <= 1200000; ++i) cosines.push_back(i / 1.0e6);
  for (const double degrees : {155.0, 115.0}) {
    const double c = std::cos(degrees / 57.29577951308232);
    double up = c, down = c;
    for (int i = 0; i < 20000; ++i) {
      cosines.push_back(up = std::nextafter(up, 2.0));
      cosines.push_back(down = std::nextafter(down, -2.0));
    }
    for (int k = -3000; k <= 3000; ++k) cosines.push_back(c + k * 1e-12);
  }
  size_t codes[4] = {};
  for (const double cs : cosines) {
    const int want = byAngle(cs);
    ASSERT_EQ(bond_orders_internal::KxTwoBondHyb(cs), want) << std::hexfloat << cs;
    ++codes[want];
  }
  EXPECT_GT(codes[1], 0u);
  EXPECT_GT(codes[2], 0u);
  EXPECT_GT(codes[3], 0u);
}


// The code from the bond vectors with the angles taken always (every pair's
// acos, their mean), as the step worked before it decided on cosines.
uint8_t AngleHybByAngles(const std::vector<std::array<double, 3>>& vecs, unsigned int deg) {
  double sum = 0.0;
  unsigned int pairs = 0;
  for (size_t i = 0; i < vecs.size(); ++i) {
    for (size_t j = i + 1; j < vecs.size(); ++j) {
      const auto& u = vecs[i];
      const auto& v = vecs[j];
      const double den = std::sqrt((u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
      double angle = 0.0;
      if (den != 0.0) {
        const double cs = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / den;
        if (deg == 2 && vecs.size() == 2) return bond_orders_internal::KxTwoBondHyb(cs);
        angle = cs >= 1.0 ? 0.0 : cs <= -1.0 ? 180.0 : std::acos(cs) * 57.29577951308232;
      }
      sum += angle;
      ++pairs;
    }
  }
  const double theta = pairs ? sum / pairs : 0.0;
  if (deg == 2 && theta > 155.0) return 1;
  return theta > 115.0 ? 2 : 3;
}

// Three unit vectors about the z axis, `polar` radians off it and 120
// degrees apart around it, the first one tilted further by `tilt`.
std::vector<std::array<double, 3>> Cone(double polar, double tilt) {
  std::vector<std::array<double, 3>> v;
  for (int k = 0; k < 3; ++k) {
    const double p = polar + (k == 0 ? tilt : 0.0);
    const double a = k * 2.0943951023931957;
    v.push_back({std::sin(p) * std::cos(a), std::sin(p) * std::sin(a), std::cos(p)});
  }
  return v;
}

// The code decided on cosines where every angle lies well on one side of 115
// degrees is the one the mean angle gives: on the bond vectors of every atom
// of the test structures, and on cones whose angles sweep across 115 degrees
// in steps far finer than the cosine margin, all together and one vector
// alone, with zero vectors, points that are not numbers, two to ten vectors
// and degrees that differ from their count.
TEST(BondOrdersGeometry, AngleCodeByCosinesIsTheMeanAngles) {
  std::vector<std::pair<std::vector<std::array<double, 3>>, unsigned int>> cases;
  for (const char* file : structure_testing::kStructures) {
    auto mol = structure_testing::ReadAtomRecords(file);
    ASSERT_TRUE(mol) << file;
    KxDetermineConnectivity(*mol, true);
    for (KxAtomBase* atom : bond_orders_internal::KxAtomList(*mol)) {
      double c[3];
      mol->GetCoords(atom, c);
      std::vector<std::array<double, 3>> v;
      KxForEachLiveBond(*atom, [&](const KxBondBase* bond) {
        double p[3];
        mol->GetCoords(bond->GetNbr(atom), p);
        v.push_back({static_cast<double>(static_cast<float>(p[0])) - static_cast<float>(c[0]),
                     static_cast<double>(static_cast<float>(p[1])) - static_cast<float>(c[1]),
                     static_cast<double>(static_cast<float>(p[2])) - static_cast<float>(c[2])});
      });
      cases.push_back({v, atom->GetExplicitDegree()});
    }
  }
  // The polar angle whose cone has three angles of exactly 115 degrees.
  const double polar = std::acos(std::sqrt((std::cos(115.0 / 57.29577951308232) + 0.5) / 1.5));
  for (int k = -400; k <= 400; ++k) {
    const double step = k * 1e-11;
    cases.push_back({Cone(polar + step, 0.0), 3});
    cases.push_back({Cone(polar, step), 3});
    cases.push_back({Cone(polar + step, -3 * step), 3});
  }
  for (int k = -60; k <= 60; ++k) cases.push_back({Cone(polar + k * 0.01, 0.0), 3});
  const std::array<double, 3> zero{0, 0, 0};
  const std::array<double, 3> nan{std::nan(""), 0, 0};
  for (auto [v, deg] : std::vector<std::pair<std::vector<std::array<double, 3>>, unsigned int>>(cases.end() - 121,
                                                                                                  cases.end())) {
    cases.push_back({v, 2});
    cases.push_back({v, 4});
    auto w = v;
    w.push_back(zero);
    cases.push_back({w, 4});
    w.back() = nan;
    cases.push_back({w, 4});
    w = v;
    for (int k = 0; k < 7; ++k) w.push_back({std::cos(k * 0.9), std::sin(k * 0.9), -0.3});
    cases.push_back({w, static_cast<unsigned int>(w.size())});
    cases.push_back({{v[0], v[1]}, 3});
  }
  cases.push_back({{}, 0});
  cases.push_back({{zero, zero, zero}, 3});
  cases.push_back({{{1, 0, 0}, {-1, 0, 0.1}}, 2});
  cases.push_back({{{1, 0, 0}, {-1, 0, 0.1}, zero}, 2});
  size_t codes[4] = {};
  for (const auto& [v, deg] : cases) {
    const uint8_t want = AngleHybByAngles(v, deg);
    ASSERT_EQ(bond_orders_internal::KxBondAngleHyb(v, deg), want) << v.size() << " vectors, degree " << deg;
    ++codes[want];
  }
  EXPECT_GT(codes[1], 0u);
  EXPECT_GT(codes[2], 100u);
  EXPECT_GT(codes[3], 100u);
}

// What the rules read off a graph molecule's own classes (indices, bond
// lists, neighbours, the atom and bond lists) gives what every other class
// gives through its virtual operations: the same structures perceived as
// graph, compact and multi-conformer molecules end alike. Deleted atoms and
// bonds in the graph molecule leave its lists longer than its live items.
TEST(BondOrdersRules, GraphMoleculeEndsAsEveryOtherClass) {
  // Per live atom and bond in iteration order, what the rules may change.
  auto outcome = [](const KxMolBase& mol) {
    std::string out;
    std::vector<KxAtomBase*> atoms = bond_orders_internal::KxAtomList(mol);
    auto place = [&](const KxAtomBase* a) { return std::find(atoms.begin(), atoms.end(), a) - atoms.begin(); };
    for (const KxAtomBase* a : atoms)
      out += std::to_string(a->GetAtomicNum()) + "/" + std::to_string(a->GetFormalCharge()) + "/" +
             std::to_string(a->GetImplicitHCount()) + (a->IsAromatic() ? "a " : " ");
    for (const KxBondBase* b : bond_orders_internal::KxBondList(mol))
      out += std::to_string(place(b->GetBgn())) + "-" + std::to_string(place(b->GetEnd())) + ":" +
             std::to_string(b->GetOrder()) + (b->IsAromatic() ? "a " : " ");
    return out;
  };
  size_t multiple = 0;
  for (const char* file : structure_testing::kStructures) {
    for (const bool deleting : {false, true}) {
      auto graph = structure_testing::ReadAtomRecords(file);
      ASSERT_TRUE(graph) << file;
      if (graph->NumAtoms() == 0) continue;  // a file of header records only
      if (deleting) {
        // An atom bonded to the others, and every third bond of the rest.
        KxDetermineConnectivity(*graph, true);
        std::vector<KxAtomBase*> atoms = Atoms(*graph);
        graph->DeleteAtom(atoms[atoms.size() / 2]);
        std::vector<KxBondBase*> bonds = bond_orders_internal::KxBondList(*graph);
        for (size_t i = 0; i < bonds.size(); i += 3) graph->DeleteBond(bonds[i]);
      } else {
        KxDetermineConnectivity(*graph, true);
      }
      KxFindRingAtomsAndBonds(*graph);
      const std::unique_ptr<KxMolBase> compact(KxNewMolBase(*graph, KxMolBaseType::Compact));
      const std::unique_ptr<KxMCMolBase> mc(KxNewMCMolBase(*graph, KxMCMolBaseType::Double));
      ASSERT_TRUE(compact && mc) << file;
      ASSERT_TRUE(bond_orders_internal::KxIsGraphMol(*graph));
      ASSERT_FALSE(bond_orders_internal::KxIsGraphMol(*compact));
      ASSERT_FALSE(bond_orders_internal::KxIsGraphMol(*mc));
      for (KxMolBase* mol : {graph.get(), compact.get(), static_cast<KxMolBase*>(mc.get())}) {
        KxFindRingAtomsAndBonds(*mol);
        KxPerceiveBondOrders(*mol);
      }
      const std::string want = outcome(*compact);
      EXPECT_EQ(outcome(*graph), want) << file << (deleting ? " with deletions" : "");
      EXPECT_EQ(outcome(*mc), want) << file << (deleting ? " with deletions" : "");
      // The rules' length questions read a graph molecule's fields in place:
      // the same answers, to the bit, as through the molecule's calls.
      const bond_orders_internal::OrderState s{*graph, {}, {}};
      for (const KxBondBase* b : bond_orders_internal::KxBondList(*graph)) {
        EXPECT_EQ(bond_orders_internal::KxOrderByLength(s, b), bond_orders_internal::KxOrderByLength(*graph, b));
        const double fast = bond_orders_internal::KxSingleLikeness(s, b);
        const double slow = bond_orders_internal::KxSingleLikeness(*graph, b);
        EXPECT_TRUE(fast == slow || (std::isnan(fast) && std::isnan(slow))) << file;
        float p[3], q[3];
        graph->GetCoords(b->GetBgn(), p);
        graph->GetCoords(b->GetEnd(), q);
        double d2 = 0.0;
        for (int k = 0; k < 3; ++k) d2 += (double{p[k]} - double{q[k]}) * (double{p[k]} - double{q[k]});
        EXPECT_EQ(KxGetDistance2(*graph, b->GetBgn(), b->GetEnd()), d2) << file;
      }
      for (const KxBondBase* b : bond_orders_internal::KxBondList(*graph)) multiple += b->GetOrder() > 1;
    }
  }
  EXPECT_GT(multiple, 100u);
}

// What a structure's perception decided, by atom names: charges,
// hydrogen counts and aromatic flags of the atoms, and the orders of the
// bonds outside aromatic rings (whose Kekule form may differ by pose).
std::string NamedOutcome(const KxMolBase& mol) {
  auto name = [](const KxAtomBase* a) {
    std::string n = a->GetName() ? a->GetName() : "";
    n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
    return n;
  };
  std::vector<std::string> lines;
  for (const KxAtomBase* a : bond_orders_internal::KxAtomList(mol))
    lines.push_back(name(a) + " " + std::to_string(a->GetFormalCharge()) + " " +
                    std::to_string(a->GetImplicitHCount()) + (a->IsAromatic() ? " ar" : ""));
  for (const KxBondBase* b : bond_orders_internal::KxBondList(mol)) {
    std::string p = name(b->GetBgn());
    std::string q = name(b->GetEnd());
    if (q < p) std::swap(p, q);
    lines.push_back(p + "-" + q + " " + (b->IsAromatic() ? "ar" : std::to_string(b->GetOrder())));
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// One ligand (an acylated aminotriazole) in two poses: 1C9's triazole has
// ring torsions summing to 50 degrees, one substituent 30 degrees off the
// plane and ring bonds of 1.34-1.40 angstrom, as conjugated as SKE's ideal
// ring. Both poses are the same molecule, with the triazole aromatic.
TEST(BondOrdersReviewed, OneLigandInTwoPosesGetsOneChemistry) {
  std::string outcome[2];
  for (int k = 0; k < 2; ++k) {
    const auto mol =
        structure_testing::ReadAtomRecords(k == 0 ? "bond_orders/SKE_renamed.pdb" : "bond_orders/1C9_renamed.pdb");
    ASSERT_TRUE(mol);
    structure_testing::PerceiveAsRead(*mol);
    outcome[k] = NamedOutcome(*mol);
    for (const char* ring : {"C7 0 0 ar", "N1 0 0 ar", "C8 0 0 ar", "N2 0 0 ar", "N 0 0 ar", "N5 0 2", "C6-O 2"})
      EXPECT_NE(outcome[k].find(std::string(ring) + "\n"), std::string::npos) << ring << "\n" << outcome[k];
  }
  EXPECT_EQ(outcome[1], outcome[0]);
}

// A five-ring with its nitrogen lifted 0.25 angstrom off the plane of the
// carbons (ring torsions summing to 52-56 degrees, above the limit for flat
// rings): aromatic when its bonds are as short as conjugated ones, left
// saturated when they are single bonds.
TEST(BondOrdersRings, PuckeredFiveRingAromaticOnlyWithConjugatedBonds) {
  for (const auto& [edge, aromatic] : {std::pair{1.38, true}, std::pair{1.50, false}}) {
    Builder b;
    const auto ring = b.Ring({7, 6, 6, 6, 6}, edge);
    double p[3];
    b.mol->GetCoords(b.Atom(ring[0]), p);
    p[2] = 0.25;
    b.mol->SetCoords(b.Atom(ring[0]), p);
    b.Perceive();
    unsigned int doubles = 0;
    for (const unsigned int a : ring) {
      EXPECT_EQ(b.Atom(a)->IsAromatic(), aromatic) << edge;
      doubles += b.Doubles(a);
    }
    EXPECT_EQ(doubles, aromatic ? 4u : 0u) << edge;
    EXPECT_EQ(b.Atom(ring[0])->GetImplicitHCount(), aromatic ? 1u : 0u) << edge;
  }
}

// A six-ring puckered as a chair of single bonds, each bond angle opened to
// 116 degrees (as force fields open the CH2 angles of strained fused rings;
// ring torsions of 39 degrees): its angles alone make every atom trigonal,
// its bond lengths make it cyclohexane. The same ring flat (a poorly refined
// aromatic ring, its bonds stretched but its planarity restrained) keeps its
// sextet.
TEST(BondOrdersRings, PuckeredRingOfSingleBondsStaysSaturated) {
  struct Case {
    double edge, angle;  // bond length and bond angle (degrees)
    bool flat, aromatic;
  };
  for (const Case c : {Case{1.53, 116.0, false, false}, Case{1.51, 117.0, false, false},
                       Case{1.40, 116.0, false, true}, Case{1.50, 120.0, true, true}}) {
    Builder b;
    // Atoms alternately above and below the mean plane: a bond spans a
    // chord r of the circle and a height 2h, and the bond angle fixes r/h.
    const double cs = std::cos(c.angle * M_PI / 180.0);
    const double r = std::sqrt(c.edge * c.edge * (1.0 - cs) / 1.5);
    const double h = c.flat ? 0.0 : 0.5 * std::sqrt(std::max(0.0, c.edge * c.edge - r * r));
    std::vector<unsigned int> ring;
    for (int i = 0; i < 6; ++i)
      ring.push_back(b.Add(6, r * std::cos(M_PI * i / 3), r * std::sin(M_PI * i / 3), i % 2 ? h : -h));
    b.Perceive();
    unsigned int doubles = 0;
    for (const unsigned int a : ring) {
      EXPECT_EQ(b.Atom(a)->IsAromatic(), c.aromatic) << c.edge << " " << c.angle;
      doubles += b.Doubles(a);
    }
    EXPECT_EQ(doubles, c.aromatic ? 6u : 0u) << c.edge << " " << c.angle;
  }
}

// CH3-CH=N-CH3 with its C=N of the given length, the angle at its N and the
// torsion between the methyls: a C=N as short as one and flat is double
// whether its nitrogen is bent as an imine's or as an amine's; a longer one
// (a conjugated single bond's) or one twisted out of plane is single.
TEST(BondOrdersGroups, ImineDoubleFromLengthAndFlatness) {
  struct Case {
    double length, nAngle, torsion;
    int order;
  };
  for (const Case c : {Case{1.28, 118.0, 180.0, 2}, Case{1.29, 112.0, 180.0, 2}, Case{1.30, 118.0, 0.0, 2},
                       Case{1.36, 118.0, 180.0, 1}, Case{1.28, 118.0, 90.0, 1}}) {
    Builder b;
    const double rad = M_PI / 180.0;
    const unsigned int c2 = b.Add(6, 0, 0);
    const unsigned int n = b.Add(7, c.length, 0);
    const unsigned int c1 = b.Add(6, 1.50 * std::cos(122 * rad), 1.50 * std::sin(122 * rad));
    const double a = c.nAngle * rad, t = c.torsion * rad;
    const unsigned int c3 = b.Add(6, c.length - 1.46 * std::cos(a), 1.46 * std::sin(a) * std::cos(t),
                                  1.46 * std::sin(a) * std::sin(t));
    b.Perceive();
    EXPECT_EQ(b.Order(c2, n), c.order) << c.length << " " << c.nAngle << " " << c.torsion;
    EXPECT_EQ(b.Order(c1, c2), 1);
    EXPECT_EQ(b.Order(n, c3), 1);
  }
}

// 1-Methylpyridine with an NH or NMe2 on C4 at the given length: a C=N as
// short as an imine's (1.28-1.30 angstrom) is the double bond, and the ring
// closes without a charge as 4-imino-1,4-dihydropyridine; the longer C-N
// of an aminopyridinium (1.34 and more), or a nitrogen of three bonds,
// leaves the ring its sextet and its nitrogen the charge.
TEST(BondOrdersRings, ExocyclicImineByLengthSparesTheRingACharge) {
  struct Case {
    double cn;
    bool dimethyl, imine;
  };
  for (const Case c : {Case{1.28, false, true}, Case{1.30, false, true}, Case{1.34, false, false},
                       Case{1.36, false, false}, Case{1.29, true, false}}) {
    Builder b;
    const auto ring = b.Ring({7, 6, 6, 6, 6, 6}, 1.39);
    b.Outward(6, ring[0], 1.47);
    const unsigned int n = b.Outward(7, ring[3], c.cn);
    if (c.dimethyl) {
      // Ring[3] lies on the -x axis: the methyls point further out.
      double p[3];
      b.mol->GetCoords(b.Atom(n), p);
      b.Add(6, p[0] - 0.73, p[1] + 1.27);
      b.Add(6, p[0] - 0.73, p[1] - 1.27);
    }
    b.Perceive();
    EXPECT_EQ(b.Order(ring[3], n), c.imine ? 2 : 1) << c.cn << c.dimethyl;
    EXPECT_EQ(b.Atom(ring[0])->GetFormalCharge(), c.imine ? 0 : 1) << c.cn << c.dimethyl;
    // The imine's ring may read as a pyridone's does, aromatic with its
    // exocyclic double bond; the pyridinium's must.
    if (!c.imine) {
      EXPECT_TRUE(b.Atom(ring[0])->IsAromatic()) << c.cn << c.dimethyl;
    }
  }
}

// 4uzh's JVE: the enaminone N26-C12=C13-C11=O15 of a ring that an sp3
// carbon keeps from being aromatic. The Kekule step may pair C12 with N26
// (1.49 angstrom) or with C13 (1.39): the shorter bond takes the double
// bond, and N26 keeps its hydrogen.
TEST(BondOrdersReviewed, DoubleBondGoesOnTheShorterCandidate) {
  const auto mol = structure_testing::ReadAtomRecords("bond_orders/4uzh_JVE.pdb");
  ASSERT_TRUE(mol);
  structure_testing::PerceiveAsRead(*mol);
  const std::string outcome = NamedOutcome(*mol);
  for (const char* want : {"C12-C13 2", "C12-N26 1", "C11-O15 2", "C12-C8 1", "C13-C14 1", "N26 0 1", "C13 0 0"})
    EXPECT_NE(outcome.find(std::string(want) + "\n"), std::string::npos) << want << "\n" << outcome;
}

}  // namespace
}  // namespace KxChem
