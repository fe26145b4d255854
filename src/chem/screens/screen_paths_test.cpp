// Paths, ring paths and neighbour sets given as number lists.
#include "chem/screens/screen_paths.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "chem/screens/screen_counters.h"
#include "chem/screens/screen_fragments.h"
#include "chem/screens/screen_rings.h"
#include "chem/screens/screens_test_util.h"

namespace {

using namespace KxChem;
using kxtest_screens::Smarts;
using kxtest_screens::Smiles;

// Builds a ring mask by atom index that lets the ring use every atom. It is sized by GetMaxAtomIdx
// so that any gaps in the index range still have a slot.
std::vector<bool> All(const KxMolBase& mol) { return std::vector<bool>(mol.GetMaxAtomIdx(), true); }

// Benzene's Kekule orders alternate, so {6,2,6,2,6} needs two double bonds in a row and fails when
// orders are compared strictly. Adding an order-0 bond makes the path lenient, so aromatic bonds
// stand for order 2. {6,3,6,0,6} names a triple bond, which turns leniency off.
TEST(ScreenPaths, LinearPathsAndAromaticLeniency) {
  auto benzene = Smiles("c1ccccc1");  // Kekule orders with aromatic flags
  struct Case {
    KxScreenNumberList path;
    bool found;
  } cases[] = {
      {{6}, true},
      {{7}, false},
      {{6, 2, 6, 2, 6}, false},       // orders compared strictly
      {{6, 2, 6, 2, 6, 0, 6}, true},  // an any-order bond makes aromatic bonds stand in
      {{6, 0, 6, 0, 6, 0, 6, 0, 6, 0, 6}, true},
      {{6, 0, 6, 0, 6, 0, 6, 0, 6, 0, 6, 0, 6}, false},  // no atom twice
      {{6, 3, 6, 0, 6}, false},
  };
  // A failing case is identified by its path length, since the case vector itself is not printed.
  for (const Case& c : cases) EXPECT_EQ(KxScreenHasPath(*benzene, c.path), c.found) << c.path.size();
  auto hexane = Smiles("CCCCCC");
  // Six atoms take eleven numbers; the seven-atom path below would need an atom twice, so it
  // fails.
  EXPECT_TRUE(KxScreenHasPath(*hexane, {6, 1, 6, 1, 6, 1, 6, 1, 6, 1, 6}));
  EXPECT_FALSE(KxScreenHasPath(*hexane, {6, 1, 6, 1, 6, 1, 6, 1, 6, 1, 6, 1, 6}));
}

TEST(ScreenPaths, RingPathsNeedExactSizeAndMask) {
  auto cyclopropane = Smiles("C1CC1");
  // A ring list holds n elements and n orders, the last order closing the ring: here three carbons
  // and three any-order bonds.
  const KxScreenNumberList three{6, 0, 6, 0, 6, 0};
  std::vector<bool> mask = All(*cyclopropane);
  EXPECT_TRUE(KxScreenHasRingPath(*cyclopropane, three, mask));
  // Masking atom 1 leaves only two usable atoms, so the three-ring can no longer close.
  mask[1] = false;
  EXPECT_FALSE(KxScreenHasRingPath(*cyclopropane, three, mask));
  auto cyclohexane = Smiles("C1CCCCC1");
  // The ring must have exactly the listed size: a five-ring list fails on the six-ring.
  EXPECT_FALSE(KxScreenHasRingPath(*cyclohexane, {6, 0, 6, 0, 6, 0, 6, 0, 6, 0}, All(*cyclohexane)));
  EXPECT_TRUE(KxScreenHasRingPath(*cyclohexane, {6, 1, 6, 1, 6, 1, 6, 1, 6, 1, 6, 1}, All(*cyclohexane)));
  auto pyridine = Smiles("c1ccncc1");
  EXPECT_TRUE(KxScreenHasRingPath(*pyridine, {7, 0, 6, 0, 6, 0, 6, 0, 6, 0, 6, 0}, All(*pyridine)));
  // Pyridine has one nitrogen, so a list naming two can place at most one of them.
  EXPECT_FALSE(KxScreenHasRingPath(*pyridine, {7, 0, 7, 0, 6, 0, 6, 0, 6, 0, 6, 0}, All(*pyridine)));
  auto q = Smarts("C1CCCCC1");
  // An unmarked SMARTS ring bond may be single or aromatic, so the query never requires order 1.
  // Only the any-order list holds.
  EXPECT_FALSE(KxScreenQueryHasRingPath(*q, {6, 1, 6, 1, 6, 1, 6, 1, 6, 1, 6, 1}, All(*q)));  // single or aromatic
  EXPECT_TRUE(KxScreenQueryHasRingPath(*q, {6, 0, 6, 0, 6, 0, 6, 0, 6, 0, 6, 0}, All(*q)));
}

TEST(ScreenPaths, NeighbourSets) {
  auto isobutene = Smiles("C=C(C)C");
  // The central carbon has heavy degree 3: one double bond and two single bonds to carbons, one
  // for each pair.
  EXPECT_TRUE(KxScreenHasNeighbourElements(*isobutene, 6, {2, 6, 1, 6, 1, 6}, false));
  EXPECT_FALSE(KxScreenHasNeighbourElements(*isobutene, 6, {2, 6, 2, 6, 1, 6}, false));
  // ringOnly fails here because isobutene has no ring.
  EXPECT_FALSE(KxScreenHasNeighbourElements(*isobutene, 6, {2, 6, 1, 6, 1, 6}, true));
  EXPECT_FALSE(KxScreenHasNeighbourElements(*Smiles("C=CC"), 6, {2, 6, 1, 6}, false));  // heavy degree 2
  // The ordered pair is served first, so the any-order pair takes the
  // double-bonded carbon and the list holds.
  EXPECT_TRUE(KxScreenHasNeighbourElements(*Smiles("C=C(O)C"), 6, {0, 6, 1, 6}, false));
  // Toluene's ring carbon bearing the methyl has heavy degree 3; its two ring neighbours serve
  // both any-order pairs under ringOnly.
  EXPECT_TRUE(KxScreenHasNeighbourElements(*Smiles("c1ccccc1C"), 6, {0, 6, 0, 6}, true));

  EXPECT_TRUE(KxScreenQueryHasNeighbourElements(*Smarts("C=C(-C)-C"), 6, {2, 6, 1, 6, 1, 6}, false));
  // `*` requires no element, so no match of the query is sure to give the third pair a carbon.
  EXPECT_FALSE(KxScreenQueryHasNeighbourElements(*Smarts("C=C(-C)-*"), 6, {2, 6, 1, 6, 1, 6}, false));
  EXPECT_FALSE(KxScreenQueryHasNeighbourElements(*Smarts("C=C(-C)-C"), 6, {2, 6, 1, 6, 1, 6}, true));
}

// The query forms hold only when the query's expressions force the path on every target they
// match.
TEST(ScreenPaths, QueryPathsAnswerForEveryMatch) {
  EXPECT_TRUE(KxScreenQueryHasPath(*Smarts("C-C-O"), {6, 1, 6, 1, 8}));
  EXPECT_FALSE(KxScreenQueryHasPath(*Smarts("CCO"), {6, 1, 6, 1, 8}));  // a default bond may be aromatic
  EXPECT_TRUE(KxScreenQueryHasPath(*Smarts("CCO"), {6, 0, 6, 0, 8}));
  EXPECT_FALSE(KxScreenQueryHasPath(*Smarts("C-C-*"), {6, 1, 6, 1, 8}));
  // The query has a single bond, while the path needs two.
  EXPECT_FALSE(KxScreenQueryHasPath(*Smarts("CC"), {6, 1, 6, 1, 6}));      // more bonds than the query holds
  EXPECT_FALSE(KxScreenQueryHasPath(*Smarts("CC=O"), {6, 1, 6, 1, 8}));
  // Each alternative holds the path, O-C-C being C-C-O walked in reverse.
  EXPECT_TRUE(KxScreenQueryHasPath(*Smarts("[$(C-C-O),$(O-C-C)]"), {6, 1, 6, 1, 8}));
  EXPECT_FALSE(KxScreenQueryHasPath(*Smarts("[$(C-C-O),$(C-C-N)]"), {6, 1, 6, 1, 8}));
  // An aromatic bond of open order stands in for a named order only in a
  // lenient path.
  auto q = Smarts("c:c:c");
  // The path has no order-0 bond, so it is not lenient, and aromatic bonds of open order cannot
  // stand for 2 or 1.
  EXPECT_FALSE(KxScreenQueryHasPath(*q, {6, 2, 6, 1, 6}));
}

// Within a molecule scope the walks run on the kept flat graph; they must
// answer as the walks on the molecule's own iterators do.
TEST(ScreenPaths, ScopedWalksAnswerAsUnscoped) {
  const char* molecules[] = {"c1ccccc1C",         "C=C(O)C",      "OC(=O)c1ccc2[nH]c(N)nc2c1", "C1CC2CCC1C2",
                             "NC(=N)N(C)C(C)(C)Cl", "C#CC1=CC=CC1", "CC(C)(O)C(N)(S)P",
                             "O=C1CCC(=O)N1c1ccc2C(=O)CCc2c1"};
  const KxScreenNumberList paths[] = {{6, 0, 6, 0, 6},    {6, 2, 6, 1, 8},       {6, 1, 6, 1, 6, 1, 6},
                                      {7, 0, 6, 0, 7},    {6, 3, 6, 1, 6, 2, 6}, {8, 1, 6, 1, 6, 1, 7, 1, 6}};
  const KxScreenNumberList rings[] = {{6, 0, 6, 0, 6, 0, 6, 0, 6, 0, 6, 0},
                                      {6, 1, 6, 1, 6, 1, 6, 1, 6, 1},
                                      {7, 0, 6, 0, 7, 0, 6, 0, 6, 0},
                                      {6, 2, 6, 1, 6, 2, 6, 1, 6, 1, 6, 1}};
  const KxScreenNumberList pairs[] = {{0, 6, 0, 6}, {2, 6, 1, 6, 1, 6}, {2, 8, 1, 8}, {1, 7, 0, 6, 0, 6}, {0, 8, 0, 7}};
  for (const char* smiles : molecules) {
    auto mol = Smiles(smiles);
    std::vector<bool> mask = All(*mol);
    // Turning off atom 2 exercises the masked ring walks as well as the unmasked ones.
    if (mask.size() > 2) mask[2] = false;
    struct Answers {
      std::vector<bool> found;
      std::vector<uint32_t> counts;
    };
    // All results are collected in a fixed order so the scoped and unscoped runs compare element
    // by element.
    const auto answer = [&] {
      Answers a;
      for (const auto& p : paths) a.found.push_back(KxScreenHasPath(*mol, p));
      for (const auto& r : rings) {
        a.found.push_back(KxScreenHasRingPath(*mol, r, All(*mol)));
        a.found.push_back(KxScreenHasRingPath(*mol, r, mask));
      }
      for (const auto& p : pairs)
        for (uint32_t central : {6u, 7u})
          for (bool ringOnly : {false, true})
            a.found.push_back(KxScreenHasNeighbourElements(*mol, central, p, ringOnly));
      for (uint32_t radius = 1; radius <= 3; ++radius)
        for (uint32_t k = 1; k <= 4; ++k) a.counts.push_back(KxScreenCountAtomsWithHeteroNeighbours(*mol, k, radius));
      for (uint32_t radius = 1; radius <= 3; ++radius) {
        std::map<uint32_t, uint32_t> sizes;
        KxScreenNeighbourhoodCounts(sizes, *mol, radius, KxSystem::KxIsTrue<KxAtomBase>());
        for (const auto& [size, atoms] : sizes) a.counts.insert(a.counts.end(), {size, atoms});
      }
      for (uint32_t element : {6u, 7u, 8u})
        for (uint32_t order : {1u, 2u})
          for (uint32_t size : {0u, 5u, 6u}) a.counts.push_back(KxScreenCountExoBonds(*mol, element, order, size));
      return a;
    };
    // Computing the plain answers must come before the scope is made; afterwards both runs would
    // use the kept graph.
    const Answers plain = answer();
    KxScreenMoleculeScope scope(*mol);
    ASSERT_NE(KxScreenKeptAtomGraph(*mol), nullptr) << smiles;
    const Answers kept = answer();
    EXPECT_EQ(kept.found, plain.found) << smiles;
    EXPECT_EQ(kept.counts, plain.counts) << smiles;
  }
}

TEST(ScreenPaths, AdjacentElementSets) {
  // The sets are bit vectors indexed by element number, here holding nitrogen and oxygen.
  KxBitVector no(118);
  no.SetBit(7);
  no.SetBit(8);
  EXPECT_EQ(KxScreenCountAdjacentElements(*Smiles("CN(O)C"), no, no), 1u);
  // The expected 2 matches the N–N and N–O bonds, each counted once even though both sets hold
  // both ends.
  EXPECT_EQ(KxScreenCountAdjacentElements(*Smiles("NN(O)C"), no, no), 2u);
}

}  // namespace
