#include "chem/biopolymer/connectivity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "chem/biopolymer/found_three_rings.h"
#include "chem/biopolymer/nearest_nbrs.h"
#include "chem/biopolymer/residue_test_support.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/element_data.h"
#include "test_support.h"

namespace KxChem {
namespace {

using residue_testing::Atoms;
using residue_testing::Res;

struct Spot {
  unsigned int z;
  double x, y, z3;
};

std::unique_ptr<KxMolBase> Place(const std::vector<Spot>& spots) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  mol->SetDimension(3);
  for (const Spot& s : spots) {
    KxAtomBase* a = mol->NewAtom(s.z);
    const double xyz[3] = {s.x, s.y, s.z3};
    mol->SetCoords(a, xyz);
  }
  return mol;
}

using PairSet = std::set<std::pair<unsigned int, unsigned int>>;

PairSet Bonds(const KxMolBase& mol) {
  PairSet out;
  std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    unsigned int a = it->CurrentPtr()->GetBgnIdx();
    unsigned int b = it->CurrentPtr()->GetEndIdx();
    out.insert({std::min(a, b), std::max(a, b)});
  }
  return out;
}

PairSet Pairs(KxIterBase<KxNbrs>* raw, std::vector<double>* d2 = nullptr) {
  std::unique_ptr<KxIterBase<KxNbrs>> it(raw);
  PairSet out;
  for (; it && it->IsValid(); it->Next()) {
    const KxNbrs& p = it->Current();
    const unsigned int a = p.first->GetIdx();
    const unsigned int b = p.second->GetIdx();
    EXPECT_TRUE(out.insert({std::min(a, b), std::max(a, b)}).second) << "pair reported twice";
    if (d2) d2->push_back(p.dist2);
  }
  return out;
}

// Pairs below the cutoff by brute force, in double precision over float
// coordinates as the search takes them.
PairSet BrutePairs(const std::vector<Spot>& spots, double cutoff) {
  PairSet out;
  for (size_t i = 0; i < spots.size(); ++i) {
    for (size_t j = i + 1; j < spots.size(); ++j) {
      const double dx = double(float(spots[i].x)) - double(float(spots[j].x));
      const double dy = double(float(spots[i].y)) - double(float(spots[j].y));
      const double dz = double(float(spots[i].z3)) - double(float(spots[j].z3));
      const double d2 = dx * dx + dy * dy + dz * dz;
      if (d2 < cutoff * cutoff) out.insert({unsigned(i), unsigned(j)});
    }
  }
  return out;
}

std::vector<Spot> Cloud(size_t n, double box, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-box, box);
  std::vector<Spot> spots;
  for (size_t i = 0; i < n; ++i) spots.push_back({6, u(rng), u(rng), u(rng)});
  return spots;
}

TEST(NearestNbrs, EveryMethodFindsTheSamePairs) {
  for (const size_t n : {12u, 13u, 100u, 101u, 700u}) {
    std::vector<Spot> spots = Cloud(n, 6.0, unsigned(n));
    spots[1] = spots[0];                      // identical points are a pair at 0
    spots[3] = {6, 0.2, 0.1, 0.0};            // either side of the origin
    spots[4] = {6, -0.3, -0.2, 0.1};
    auto mol = Place(spots);
    for (const double cutoff : {0.9, 1.5, 4.0}) {
      const PairSet expect = BrutePairs(spots, cutoff);
      for (const unsigned int method : {0u, 1u, 2u, 3u, 7u}) {
        std::vector<double> d2;
        EXPECT_EQ(Pairs(KxGetNearestNbrs(*mol, cutoff, method), &d2), expect)
            << "n=" << n << " cutoff=" << cutoff << " method=" << method;
        for (double v : d2) EXPECT_LT(v, cutoff * cutoff);
      }
    }
  }
}

TEST(NearestNbrs, DegenerateRequestsGiveEmptyIterators) {
  auto one = Place({{6, 0, 0, 0}});
  auto two = Place({{6, 0, 0, 0}, {6, 1, 0, 0}});
  for (auto* raw : {KxGetNearestNbrs(*one, 2.0, 0), KxGetNearestNbrs(*two, 0.0, 1), KxGetNearestNbrs(*two, -1.0, 2),
                    KxGetNearestNbrs(*two, std::nan(""), 3)}) {
    std::unique_ptr<KxIterBase<KxNbrs>> it(raw);
    ASSERT_NE(it, nullptr);
    EXPECT_FALSE(it->IsValid());
  }
  // Exactly at the cutoff is not a pair.
  for (unsigned int method = 1; method <= 3; ++method) EXPECT_TRUE(Pairs(KxGetNearestNbrs(*two, 1.0, method)).empty());
}

TEST(NearestNbrs, NonFiniteAndHugeCoordinatesStayDefined) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<Spot> spots = {{6, 1e30, 1e30, -1e30}, {6, 1e30, 1e30, -1e30}, {6, -3e9, 2e9, 0},
                             {6, -3e9, 2e9, 0.5},   {6, 0, 0, 0},           {6, 0.5, 0, 0}};
  auto mol = Place(spots);
  const float bad[3] = {std::nanf(""), 0, 0};
  mol->SetCoords(mol->NewAtom(6), bad);
  const float far[3] = {inf, inf, inf};
  mol->SetCoords(mol->NewAtom(6), far);
  const PairSet expect = {{0, 1}, {2, 3}, {4, 5}};
  for (unsigned int method = 1; method <= 3; ++method) EXPECT_EQ(Pairs(KxGetNearestNbrs(*mol, 1.0, method)), expect);
}

TEST(NearestNbrs, HashEngineAnswersPointAndAtomQueries) {
  const std::vector<Spot> spots = Cloud(200, 5.0, 3);
  auto mol = Place(spots);
  std::vector<float> coords(3 * mol->GetMaxAtomIdx());
  ASSERT_TRUE(mol->GetCoords(coords.data()));
  KxLocalHashImpl<DoSelfLookup> hash(*mol, coords.data(), 1.2);
  std::unique_ptr<std::vector<KxNbrs>> own(hash.TakeResults());
  EXPECT_EQ(own->size(), BrutePairs(spots, 1.2).size());

  std::unique_ptr<KxIterBase<KxNbrs>> point(hash.GetPointNbrs(0.f, 0.f, 0.f));
  std::set<unsigned int> near;
  for (; point->IsValid(); point->Next()) {
    EXPECT_EQ(point->Current().second, nullptr);
    near.insert(point->Current().first->GetIdx());
  }
  std::set<unsigned int> expect;
  for (size_t i = 0; i < spots.size(); ++i) {
    const float* c = &coords[3 * i];
    if (double(c[0]) * c[0] + double(c[1]) * c[1] + double(c[2]) * c[2] < 1.44) expect.insert(unsigned(i));
  }
  EXPECT_EQ(near, expect);

  // Every stored atom meets itself at 0, plus each pair from both sides.
  std::unique_ptr<KxIterBase<KxNbrs>> all(hash.GetMolNbrs(*mol));
  size_t count = 0;
  for (; all->IsValid(); all->Next()) ++count;
  EXPECT_EQ(count, spots.size() + 2 * own->size());
}

// ---------------------------------------------------------------------------

void SetRes(KxAtomBase* atom, const KxResidue& r, const char* name = nullptr) {
  KxAtomSetResidue(*atom, r);
  if (name) atom->SetName(name);
}

TEST(Connectivity, BondsWithinCovalentReach) {
  struct Case {
    double d;
    bool bonded;
  };
  for (const Case c : {Case{1.80, true}, Case{1.82, false}, Case{0.39, false}, Case{1.54, true}}) {
    auto mol = Place({{6, 0, 0, 0}, {6, c.d, 0, 0}});
    KxDetermineConnectivity(*mol, true);
    EXPECT_EQ(mol->NumBonds(), c.bonded ? 1u : 0u) << c.d;
  }
}

TEST(Connectivity, EverySearchBondsTheSamePairs) {
  // A jittered square lattice: four neighbours at 1.3-1.7, diagonals beyond
  // reach; sizes for the exhaustive, sweep and hash searches, crossing the
  // origin so that the double-width cell 0 is exercised.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> jitter(-0.1, 0.1);
  for (const int side : {3, 5, 11, 40}) {
    std::vector<Spot> spots;
    for (int i = 0; i < side; ++i) {
      for (int j = 0; j < side + (side == 3 ? 1 : 0); ++j)
        spots.push_back({6, (i - side / 2) * 1.5 + jitter(rng), (j - side / 2) * 1.5 + jitter(rng), jitter(rng)});
    }
    auto mol = Place(spots);
    KxDetermineConnectivity(*mol, true);
    PairSet expect;
    for (size_t i = 0; i < spots.size(); ++i) {
      for (size_t j = i + 1; j < spots.size(); ++j) {
        const double dx = spots[i].x - spots[j].x, dy = spots[i].y - spots[j].y, dz = spots[i].z3 - spots[j].z3;
        if (dx * dx + dy * dy + dz * dz <= 1.81 * 1.81) expect.insert({unsigned(i), unsigned(j)});
      }
    }
    EXPECT_EQ(Bonds(*mol), expect) << spots.size() << " atoms";
  }
}

// The sweep along z (13 to 100 atoms) stops at the reach of the largest
// radius present: pairs along z just inside their own reach bond, whichever
// of the two comes first, and pairs just outside do not.
TEST(Connectivity, SweepReachesEveryPairAlongZ) {
  const double rc = KxGetCovalentRadius(6), ri = KxGetCovalentRadius(53);
  std::vector<Spot> spots;
  for (int i = 0; i < 12; ++i) spots.push_back({6, 10.0 * i, 0.0, 0.0});  // bonded to nothing
  const struct {
    unsigned int lower, upper;
    double gap;  // along z, off the pair's reach
    bool bonds;
  } pairs[] = {{53, 53, -0.01, true}, {53, 53, 0.01, false}, {6, 53, -0.01, true},
               {6, 53, 0.01, false},  {53, 6, -0.01, true},  {6, 6, -0.01, true}};
  PairSet expect;
  for (const auto& p : pairs) {
    const double reach = (p.lower == 6 ? rc : ri) + (p.upper == 6 ? rc : ri) + 0.45;
    const double x = -20.0 * (1 + static_cast<double>(expect.size() + spots.size()));
    spots.push_back({p.lower, x, 0.0, 3.0});
    spots.push_back({p.upper, x, 0.0, 3.0 + reach + p.gap});
    if (p.bonds) expect.insert({unsigned(spots.size() - 2), unsigned(spots.size() - 1)});
  }
  ASSERT_LT(spots.size(), 101u);
  auto mol = Place(spots);
  KxDetermineConnectivity(*mol, true);
  EXPECT_EQ(Bonds(*mol), expect);
}

// The bonds of KxDetermineConnectivity in the order the search of cells
// 4.43 wide meets them: each atom in turn, its earlier partners by probe
// offset of their cell keys, then latest first (every atom in one residue,
// so that reach alone decides).
std::vector<std::pair<unsigned int, unsigned int>> WideCellOrder(const std::vector<Spot>& spots) {
  struct Pair {
    int probe;
    unsigned int j;
  };
  auto key = [&](size_t i) {
    const double inv = 0.22573363431151244;
    return KxCellKey(KxCellIndex(float(spots[i].x), inv), KxCellIndex(float(spots[i].y), inv),
                     KxCellIndex(float(spots[i].z3), inv));
  };
  std::vector<std::pair<unsigned int, unsigned int>> out;
  for (size_t i = 0; i < spots.size(); ++i) {
    std::vector<Pair> found;
    for (size_t j = 0; j < i; ++j) {
      const double dx = double(float(spots[i].x)) - double(float(spots[j].x));
      const double dy = double(float(spots[i].y)) - double(float(spots[j].y));
      const double dz = double(float(spots[i].z3)) - double(float(spots[j].z3));
      const double d2 = dx * dx + dy * dy + dz * dz;
      const double r =
          double(float(KxGetCovalentRadius(int(spots[i].z))) + float(KxGetCovalentRadius(int(spots[j].z)))) + 0.45;
      if (d2 < 0.16 || d2 > r * r) continue;
      for (int p = 0; p < 27; ++p) {
        if (static_cast<int32_t>(static_cast<uint32_t>(key(i)) + static_cast<uint32_t>(KxCellProbeOffsets[p])) ==
            key(j)) {
          found.push_back({p, unsigned(j)});
          break;
        }
      }
    }
    std::sort(found.begin(), found.end(),
              [](const Pair& a, const Pair& b) { return a.probe != b.probe ? a.probe < b.probe : a.j > b.j; });
    for (const Pair& f : found) out.push_back({unsigned(i), f.j});
  }
  return out;
}

TEST(Connectivity, LargeStructuresBondInTheWideCellOrder) {
  // The bond order fixes bond indices and every atom's bond list, so the
  // search of large structures must add its bonds as the wide-cell search
  // meets them, whatever cells it looks in. A dense cloud of mixed radii
  // (zinc's widens the cells) around the origin; the same cloud in two
  // halves far apart on every axis, too wide for a dense box of cells; and
  // a cloud of carbon, nitrogen and oxygen with a few wider atoms among
  // them, as in a protein (sulfur, phosphorus, zinc); and a few hundred
  // atoms piled into a small box, each within reach of many others.
  struct Cloud {
    double apart;
    std::vector<unsigned int> elements;
    double spread = 9.0;
    size_t count = 1500;
  };
  std::vector<unsigned int> protein(90, 6);
  protein[7] = protein[19] = protein[33] = 7;
  protein[11] = protein[41] = 8;
  protein[23] = 16;
  protein[47] = 15;
  protein[89] = 30;
  for (const Cloud& cloud : {Cloud{0.0, {6, 7, 8, 16, 6, 30}}, Cloud{3000.0, {6, 7, 8, 16, 6, 30}}, Cloud{0.0, protein},
                             Cloud{0.0, protein, 1.2, 240}}) {
    const double apart = cloud.apart;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-cloud.spread, cloud.spread);
    std::vector<Spot> spots;
    for (size_t i = 0; i < cloud.count; ++i) {
      const double shift = i % 2 ? apart : 0.0;
      spots.push_back({cloud.elements[i % cloud.elements.size()], u(rng) + shift, u(rng) - shift, u(rng) + shift});
    }
    auto mol = Place(spots);
    KxDetermineConnectivity(*mol, true);
    std::vector<std::pair<unsigned int, unsigned int>> got;
    std::unique_ptr<KxIterBase<KxBondBase>> it(mol->GetBonds());
    for (; it->IsValid(); it->Next()) got.push_back({it->CurrentPtr()->GetBgnIdx(), it->CurrentPtr()->GetEndIdx()});
    const auto expect = WideCellOrder(spots);
    ASSERT_GT(expect.size(), 400u);
    EXPECT_EQ(got, expect) << apart << " " << cloud.elements.size() << " " << cloud.spread;
  }
}

TEST(Connectivity, LargeStructureLeavesBoundedMemoryOnTheThread) {
  // The search keeps its arrays per thread for the next structure; after a
  // large one they must be let go, not held for the life of the thread.
  std::vector<Spot> spots;
  const int side = 54;  // about 157,000 carbons, 1.5 A apart
  for (int x = 0; x < side; ++x)
    for (int y = 0; y < side; ++y)
      for (int z = 0; z < side; ++z) spots.push_back({6, 1.5 * x, 1.5 * y, 1.5 * z});
  const size_t before = kxtest::HeapInUse();
  {
    auto mol = Place(spots);
    KxDetermineConnectivity(*mol, true);
    EXPECT_GT(mol->NumBonds(), spots.size());
  }
  EXPECT_LT(kxtest::HeapInUse(), before + (size_t{7} << 20));
}

TEST(Connectivity, ResidueRulesKeepApart) {
  // Water and other residues, metals, models, fragments and alternate locations.
  auto pair = [](const KxResidue& ra, const KxResidue& rb, unsigned int za = 8, unsigned int zb = 6,
                 const char* na = nullptr, const char* nb = nullptr) {
    auto mol = Place({{za, 0, 0, 0}, {zb, 1.2, 0, 0}});
    auto atoms = Atoms(*mol);
    SetRes(atoms[0], ra, na);
    SetRes(atoms[1], rb, nb);
    KxDetermineConnectivity(*mol, true);
    return mol->NumBonds() == 1;
  };
  const KxResidue ala = Res("ALA", 5);
  const KxResidue gly = Res("GLY", 6);
  EXPECT_TRUE(pair(ala, gly));
  EXPECT_FALSE(pair(Res("HOH", 9), gly));
  EXPECT_FALSE(pair(Res("WAT", 9), gly));  // another water name, same index
  EXPECT_TRUE(pair(Res("HOH", 9), Res("HOH", 9), 8, 1));
  EXPECT_FALSE(pair(Res("ACY", 9), gly));
  EXPECT_FALSE(pair(Res(" ZN", 9), gly, 30, 6));
  EXPECT_TRUE(pair(Res(" ZN", 9), Res(" ZN", 9), 30, 6));

  KxResidue m1 = ala, m2 = ala;
  m2.model_number = 2;
  EXPECT_FALSE(pair(m1, m2));
  KxResidue f1 = ala, f2 = ala;
  f2.fragment_number = 3;
  EXPECT_FALSE(pair(f1, f2));
  KxResidue c1 = Res("CYS", 1), c2 = Res("CYS", 40);
  c2.fragment_number = 2;
  EXPECT_TRUE(pair(c1, c2, 16, 16, " SG ", " SG "));
  EXPECT_FALSE(pair(c1, c2, 16, 16, " SG ", " CB "));

  struct Alt {
    char a, b;
    bool bonded;
  };
  for (const Alt alt : {Alt{'A', 'B', false}, Alt{'A', ' ', true}, Alt{'A', 'A', true}}) {
    KxResidue ra = ala, rb = ala;
    ra.alternate_location = alt.a;
    rb.alternate_location = alt.b;
    EXPECT_EQ(pair(ra, rb), alt.bonded) << alt.a << alt.b;
  }
}

TEST(Connectivity, NeighbouringRecordsFollowTheResidueRules) {
  // Atoms in a row with records equal in every field the rules read pass
  // them at once; a record that differs in any one field must give what
  // the rules give to the same two atoms apart in the atom order.
  const KxResidue base = Res("CYS", 5);
  std::vector<std::function<void(KxResidue&, KxResidue&)>> changes = {
      [](KxResidue&, KxResidue&) {},
      [](KxResidue&, KxResidue& b) { b.model_number = 2; },
      [](KxResidue& a, KxResidue&) { a.fragment_number = 1; },
      [](KxResidue& a, KxResidue& b) { a.fragment_number = 1, b.fragment_number = 2; },
      [](KxResidue&, KxResidue& b) { b.chain_id = "B"; },
      [](KxResidue&, KxResidue& b) { b.entity_id = "2"; },
      [](KxResidue&, KxResidue& b) { b.residue_number = 6; },
      [](KxResidue&, KxResidue& b) { b.insertion_code = 'A'; },
      [](KxResidue&, KxResidue& b) { b.name = "HOH"; },
      [](KxResidue& a, KxResidue& b) { a.name = b.name = "HOH"; },
      [](KxResidue& a, KxResidue& b) { a.alternate_location = 'A', b.alternate_location = 'B'; },
      [](KxResidue& a, KxResidue&) { a.alternate_location = 'A'; },
      [](KxResidue& a, KxResidue& b) { a.alternate_location = b.alternate_location = 'B'; },
      [](KxResidue&, KxResidue& b) { b.occupancy = 0.5f, b.serial_number = 7, b.hetero = true; },
  };
  struct Pair {
    unsigned int za, zb;
    const char *na, *nb;
  };
  size_t bonded = 0, apart = 0;
  for (const auto& change : changes)
    for (const Pair p : {Pair{6, 7, " CA ", " N  "}, Pair{16, 16, " SG ", " SG "}, Pair{30, 6, "ZN  ", " C  "}})
      for (const bool altLocAware : {true, false}) {
        KxResidue ra = base, rb = base;
        change(ra, rb);
        auto bond = [&](bool between) {
          std::vector<Spot> spots = {{p.za, 0, 0, 0}, {p.zb, 1.5, 0, 0}};
          if (between) spots.insert(spots.begin() + 1, Spot{6, 40, 0, 0});
          auto mol = Place(spots);
          auto atoms = Atoms(*mol);
          SetRes(atoms.front(), ra, p.na);
          SetRes(atoms.back(), rb, p.nb);
          if (between) SetRes(atoms[1], Res("GLY", 99));
          KxDetermineConnectivity(*mol, altLocAware);
          return mol->GetBond(atoms.front(), atoms.back()) != nullptr;
        };
        const bool expected = bond(true);
        EXPECT_EQ(bond(false), expected) << p.za << "-" << p.zb << " " << ra.alternate_location
                                         << rb.alternate_location << " aware " << altLocAware;
        ++(expected ? bonded : apart);
      }
  EXPECT_GT(bonded, 10u);
  EXPECT_GT(apart, 10u);
}

TEST(Connectivity, IronSulfurAndHalogenRepairs) {
  // A sulfur pair sharing an iron loses its own bond; a chlorine keeps its
  // short bond and loses one over 1.4 times as long. Atoms of another kind
  // come before them, so that the repairs must look past the first atom.
  struct Case {
    std::vector<Spot> spots;
    PairSet bonds;
  };
  const std::vector<Case> cases = {
      {{{6, 40, 0, 0}, {16, -1.025, 0, 0}, {16, 1.025, 0, 0}, {26, 0, 1.9, 0}}, {{1, 3}, {2, 3}}},
      {{{6, 40, 0, 0}, {6, -1.45, 0, 0}, {17, 0, 0, 0}, {6, 2.1, 0, 0}}, {{1, 2}}},
      {{{6, 40, 0, 0}, {16, -1.025, 0, 0}, {16, 1.025, 0, 0}}, {{1, 2}}},
  };
  for (const Case& c : cases) {
    auto mol = Place(c.spots);
    for (KxAtomBase* atom : Atoms(*mol)) SetRes(atom, Res("SF4", 1));
    KxDetermineConnectivity(*mol, true);
    EXPECT_EQ(Bonds(*mol), c.bonds) << c.spots.size() << " atoms, last " << c.spots.back().z;
  }
}

TEST(Connectivity, HydrogenKeepsOneBond) {
  // Shorter heavy-atom bond wins; a heavy neighbour beats a hydrogen at any length.
  auto mol = Place({{1, 0, 0, 0}, {8, 0.95, 0, 0}, {8, -1.05, 0, 0}});
  KxDetermineConnectivity(*mol, true);
  EXPECT_EQ(Bonds(*mol), (PairSet{{0, 1}}));

  auto hh = Place({{1, 0, 0, 0}, {1, -0.6, -0.3, 0}, {6, 0, 1.1, 0}});
  KxDetermineConnectivity(*hh, true);
  EXPECT_EQ(Bonds(*hh), (PairSet{{0, 2}}));
}

TEST(Connectivity, HydrogenGoesToAnAtomThatCanTakeIt) {
  // A carbon with four carbons (tetrahedral, 1.54 A) and, 1.0 A off it
  // opposite its first neighbour, a hydrogen 1.15 A from a lone carbon
  // farther out: the nearer carbon is full, so the hydrogen goes to the
  // other. Between two oxygens of three carbons each (0.97 A and 1.10 A off
  // them) no atom can take it, and it keeps no bond.
  const double t = 1.54 / std::sqrt(3.0), h = 1.0 / std::sqrt(3.0), far = 2.15 / std::sqrt(3.0);
  auto mol = Place({{6, 0, 0, 0},
                    {6, t, t, t},
                    {6, t, -t, -t},
                    {6, -t, t, -t},
                    {6, -t, -t, t},
                    {1, -h, -h, -h},
                    {6, -far, -far, -far}});
  KxDetermineConnectivity(*mol, true);
  EXPECT_EQ(Bonds(*mol), (PairSet{{0, 1}, {0, 2}, {0, 3}, {0, 4}, {5, 6}}));

  const double y = 1.43 * std::sqrt(3.0) / 2;
  auto oxonia = Place({{8, 0, 0, 0},
                       {6, 1.43, 0, 0},
                       {6, -0.715, y, 0},
                       {6, -0.715, -y, 0},
                       {1, 0, 0, 0.97},
                       {8, 0, 0, 2.07},
                       {6, -1.43, 0, 2.07},
                       {6, 0.715, y, 2.07},
                       {6, 0.715, -y, 2.07}});
  KxDetermineConnectivity(*oxonia, true);
  EXPECT_EQ(Bonds(*oxonia), (PairSet{{0, 1}, {0, 2}, {0, 3}, {5, 6}, {5, 7}, {5, 8}}));
}

TEST(Connectivity, FluorineBondsToAnotherOnlyWithoutOtherPartners) {
  // A drawing of F2C-CF2 (flat, every bond 1.5 A): each fluorine stands as
  // near the fluorine of the next carbon as its own carbon, and keeps the
  // C-F bond whatever the atom order. F2 alone keeps its bond; a hydrogen
  // between a fluorine and a carbon goes to the carbon.
  const std::vector<Spot> drawing = {{6, 0, 0, 0},   {6, 1.5, 0, 0},  {9, 0, 1.5, 0},
                                     {9, 0, -1.5, 0}, {9, 1.5, 1.5, 0}, {9, 1.5, -1.5, 0}};
  const PairSet cf = {{0, 1}, {0, 2}, {0, 3}, {1, 4}, {1, 5}};
  std::vector<unsigned int> order = {0, 1, 2, 3, 4, 5};
  for (int k = 0; k < 6; ++k) {
    std::vector<Spot> spots;
    for (unsigned int i : order) spots.push_back(drawing[i]);
    auto mol = Place(spots);
    KxDetermineConnectivity(*mol, true);
    PairSet expected;
    auto at = [&](unsigned int i) {
      return static_cast<unsigned int>(std::find(order.begin(), order.end(), i) - order.begin());
    };
    for (const auto& [a, b] : cf) expected.insert({std::min(at(a), at(b)), std::max(at(a), at(b))});
    EXPECT_EQ(Bonds(*mol), expected) << "rotation " << k;
    std::rotate(order.begin(), order.begin() + 1, order.end());
  }
  auto f2 = Place({{9, 0, 0, 0}, {9, 1.42, 0, 0}});
  KxDetermineConnectivity(*f2, true);
  EXPECT_EQ(Bonds(*f2), (PairSet{{0, 1}}));
  auto hf = Place({{9, 0, 0, 0}, {1, 0.95, 0, 0}, {6, 2.0, 0, 0}});
  KxDetermineConnectivity(*hf, true);
  EXPECT_EQ(Bonds(*hf), (PairSet{{1, 2}}));
}

TEST(Connectivity, FoundBondsPastEveryValenceGo) {
  // A carbon given its bonds to four carbons (1.54 A), an oxygen 1.65 A off
  // it: the bond found to the oxygen goes. Given the C-O bond as well, the
  // carbon keeps all five (the file's bonds stand); given no bond, it keeps
  // what the distances found. A boron neighbour (a carborane) bounds nothing.
  const double t = 1.54 / std::sqrt(3.0), o = 1.65 / std::sqrt(3.0);
  const std::vector<Spot> spots = {{6, 0, 0, 0}, {6, t, t, t}, {6, t, -t, -t}, {6, -t, t, -t}, {6, -t, -t, t}, {8, -o, -o, -o}};
  const PairSet four = {{0, 1}, {0, 2}, {0, 3}, {0, 4}};
  PairSet five = four;
  five.insert({0, 5});
  struct Case {
    unsigned int second;  // element of the carbon's first neighbour
    unsigned int given;   // bonds the file gives, from the first
    PairSet bonds;
  };
  for (const Case& c : {Case{6, 4, four}, Case{6, 5, five}, Case{6, 0, five}, Case{5, 4, five}}) {
    std::vector<Spot> s = spots;
    s[1].z = c.second;
    auto mol = Place(s);
    const std::vector<KxAtomBase*> atoms = Atoms(*mol);
    for (unsigned int i = 1; i <= c.given; ++i) mol->NewBond(atoms[0], atoms[i], 1);
    KxDetermineConnectivity(*mol, true);
    EXPECT_EQ(Bonds(*mol), c.bonds) << c.second << " given " << c.given;
  }
}

TEST(Connectivity, WideThreeRingBondsGo) {
  // Two phosphorus atoms 1.61 A from one nitrogen: at 103 degrees (an
  // imidodiphosphate's P-N-P) they stand 2.52 A apart, within the reach of
  // their radii, and the search's P-P bond goes; at 60 degrees (a three
  // ring) and at 85 (no farther than a P-P bond may be) it stays. The file's
  // P-P bond stands.
  struct Case {
    double degrees;
    bool given;
    bool bonded;
  };
  for (const Case c : {Case{103, false, false}, Case{60, false, true}, Case{85, false, true}, Case{103, true, true}}) {
    const double half = c.degrees * M_PI / 360.0;
    auto mol = Place({{7, 0, 0, 0}, {15, 1.61 * std::sin(half), 1.61 * std::cos(half), 0},
                      {15, -1.61 * std::sin(half), 1.61 * std::cos(half), 0}});
    const std::vector<KxAtomBase*> atoms = Atoms(*mol);
    if (c.given) mol->NewBond(atoms[1], atoms[2], 1);
    const uint32_t firstNew = mol->GetMaxBondIdx();
    KxDetermineConnectivity(*mol, true);
    EXPECT_EQ(KxDropWideThreeRingBonds(*mol, firstNew), !c.bonded) << c.degrees;
    PairSet expected = {{0, 1}, {0, 2}};
    if (c.bonded) expected.insert({1, 2});
    EXPECT_EQ(Bonds(*mol), expected) << c.degrees << (c.given ? " given" : "");
  }
}

TEST(Connectivity, GivenBondOfAHydrogenOutranksANearerAtom) {
  // The file bonds the hydrogen to the farther oxygen: that bond stays,
  // though the nearer oxygen could take it.
  auto mol = Place({{1, 0, 0, 0}, {8, 0.95, 0, 0}, {8, -1.05, 0, 0}});
  auto atoms = Atoms(*mol);
  mol->NewBond(atoms[0], atoms[2], 1);
  KxDetermineConnectivity(*mol, true);
  EXPECT_EQ(Bonds(*mol), (PairSet{{0, 2}}));
}

TEST(Connectivity, CopiesAtOnePlaceBondOnlyWithin) {
  // Two copies of C-C-O written at the same coordinates (a salt's two
  // anions), in residues 1 and 2: each atom stands within reach of its
  // partner's copy too. Given the bonds of the second copy, or none at all,
  // every copy keeps its own bonds only. Alternate locations of one atom
  // at one place both keep their bond to a shared neighbour.
  const std::vector<Spot> half = {{6, 0, 0, 0}, {6, 1.5, 0, 0}, {8, 2.2, 1.2, 0}};
  for (const bool given : {false, true}) {
    std::vector<Spot> spots = half;
    spots.insert(spots.end(), half.begin(), half.end());
    auto mol = Place(spots);
    auto atoms = Atoms(*mol);
    for (size_t i = 0; i < atoms.size(); ++i) SetRes(atoms[i], Res("ACT", i < 3 ? 1 : 2));
    if (given) {
      mol->NewBond(atoms[3], atoms[4], 1);
      mol->NewBond(atoms[4], atoms[5], 1);
    }
    KxDetermineConnectivity(*mol, true);
    EXPECT_EQ(Bonds(*mol), (PairSet{{0, 1}, {1, 2}, {3, 4}, {4, 5}})) << given;
  }
  auto alt = Place({{6, 0, 0, 0}, {6, 1.5, 0, 0}, {6, 1.5, 0, 0}});
  auto atoms = Atoms(*alt);
  KxResidue a = Res("SER", 1), b = a;
  a.alternate_location = 'A';
  b.alternate_location = 'B';
  SetRes(atoms[0], Res("SER", 1));
  SetRes(atoms[1], a);
  SetRes(atoms[2], b);
  KxDetermineConnectivity(*alt, true);
  EXPECT_EQ(Bonds(*alt), (PairSet{{0, 1}, {0, 2}}));
}

TEST(Connectivity, OverBondedAtomLosesOtherChainFirst) {
  // An oxygen bonded within its residue and to atoms of another chain and of
  // the next residue: the other chain goes; the next residue stays while the
  // neighbour names number at most two.
  auto mol = Place({{8, 0, 0, 0}, {6, 1.3, 0, 0}, {6, -1.3, 0, 0}, {6, 0, 1.3, 0}});
  auto atoms = Atoms(*mol);
  SetRes(atoms[0], Res("SER", 10, "A"), " OG ");
  SetRes(atoms[1], Res("SER", 10, "A"), " CB ");
  SetRes(atoms[2], Res("GLY", 11, "A"), " CA ");
  SetRes(atoms[3], Res("GLY", 11, "B"), " CA ");
  KxDetermineConnectivity(*mol, true);
  EXPECT_EQ(Bonds(*mol), (PairSet{{0, 1}, {0, 2}}));
}

TEST(Connectivity, OverBondedAtomWithoutPositionIsCappedToo) {
  // The search passes over an oxygen without a position, but its bonds
  // (from CONECT records, say) still count against its cap: those to other
  // chains go, as for any atom. Also when no atom within reach is over.
  auto mol = Place({{8, std::nan(""), 0, 0}, {6, 10, 0, 0}, {6, 0, 10, 0}, {6, 0, 0, 10}});
  auto atoms = Atoms(*mol);
  SetRes(atoms[0], Res("SER", 10, "A"), " OG ");
  SetRes(atoms[1], Res("SER", 10, "A"), " CB ");
  SetRes(atoms[2], Res("GLY", 11, "B"), " CA ");
  SetRes(atoms[3], Res("GLY", 40, "B"), " CA ");
  for (size_t i = 1; i < 4; ++i) mol->NewBond(atoms[0], atoms[i], 1);
  KxDetermineConnectivity(*mol, true);
  EXPECT_EQ(Bonds(*mol), (PairSet{{0, 1}}));
}

TEST(Connectivity, FlatOrEmptyMoleculesAreLeftAlone) {
  auto flat = Place({{6, 0, 0, 0}, {6, 1.5, 0, 0}});
  flat->SetDimension(2);
  kxtest::StderrCapture err;
  KxDetermineConnectivity(*flat, true);
  EXPECT_EQ(flat->NumBonds(), 0u);
  EXPECT_NE(err.Text().find("KxDetermineConnectivity() requires 3D coordinates!"), std::string::npos);

  auto empty = Place({});
  KxDetermineConnectivity(*empty, true);
  EXPECT_EQ(empty->NumBonds(), 0u);

  // Non-finite and huge positions bond to nothing and convert to no cell.
  std::vector<Spot> spots = Cloud(150, 6.0, 5);
  spots[0] = {6, std::nan(""), 0, 0};
  spots[1] = {6, 1e38, -1e38, 1e38};
  spots[2] = {6, 1e38, -1e38, 1e38};
  auto wild = Place(spots);
  KxDetermineConnectivity(*wild, true);
  for (const auto& [a, b] : Bonds(*wild)) EXPECT_TRUE(a > 2 || b > 2) << a << "-" << b;
}

TEST(Connectivity, MarkedBondsAndTheirFlagRemoval) {
  auto mol = Place({{1, 0, 0, 0}, {6, 1.0, 0, 0}, {6, -1.0, 0, 0}});
  auto atoms = Atoms(*mol);
  KxBondBase* spec = mol->NewBond(atoms[0], atoms[1], 1);
  spec->SetData<bool>("__MMCIF_SPEC_BOND_FLAG__", true);
  KxDetermineConnectivity(*mol, true);
  EXPECT_EQ(Bonds(*mol), (PairSet{{0, 1}}));  // no further bond to that hydrogen
  KxClearMMCIFSpecialBondFlags(*mol);
  EXPECT_FALSE(spec->HasData("__MMCIF_SPEC_BOND_FLAG__"));
}

}  // namespace
}  // namespace KxChem
