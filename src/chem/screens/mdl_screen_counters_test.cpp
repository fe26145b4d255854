// The MDL screen counters read by feature index: each flow runs with a
// feature bit array that maps index i to bit i, so a test names the
// features it expects. Molecules are prepared as the creators prepare them;
// queries get their rings perceived, as PrepareQuery does.
#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "chem/screens/mdl_screen_flows.h"
#include "chem/screens/screen_prepare.h"
#include "chem/screens/screens_test_util.h"

namespace {

using namespace KxChem;
using namespace KxChem::mdl_screen_internal;
using Features = std::set<uint32_t>;

const std::vector<uint32_t>& Identity() {
  static const std::vector<uint32_t> f = [] {
    std::vector<uint32_t> v(896);
    std::iota(v.begin(), v.end(), 0u);
    return v;
  }();
  return f;
}

std::unique_ptr<KxMolBase> Prepared(const std::string& smiles) {
  auto mol = kxtest_screens::Smiles(smiles);
  KxScreenPrepareMolecule(*mol);
  return mol;
}

// The features from `first` to `last` that `flow` sets.
template <class Flow>
Features Within(uint32_t first, uint32_t last, Flow flow) {
  KxBitVector bits(896);
  flow(FeatureScreen(Identity(), bits));
  Features out;
  for (uint32_t i = first; i <= last; ++i)
    if (bits.IsSet(i)) out.insert(i);
  return out;
}

template <class Flow>
Features OnMolecule(const std::string& smiles, uint32_t first, uint32_t last, Flow flow) {
  auto mol = Prepared(smiles);
  return Within(first, last, [&](const FeatureScreen& f) { flow(f, MoleculeSide{*mol}); });
}

template <class Flow>
Features OnQuery(const std::string& smarts, uint32_t first, uint32_t last, Flow flow) {
  auto query = kxtest_screens::Smarts(smarts);
  return Within(first, last, [&](const FeatureScreen& f) { flow(f, QuerySide{*query}); });
}

struct Case {
  const char* text;
  Features expected;
};

// Features of the element counters: nitrogen 245-286, oxygen 287-313,
// sulphur 314-333, phosphorus 334-344.
struct ElementCase {
  const char* text;
  uint32_t element;
  Features expected;
};

uint32_t FirstOf(uint32_t e) { return e == 7 ? 245 : e == 8 ? 287 : e == 16 ? 314 : 334; }
uint32_t LastOf(uint32_t e) { return e == 7 ? 286 : e == 8 ? 313 : e == 16 ? 333 : 344; }

const auto kElementFlow = [](uint32_t e) {
  return [e](const FeatureScreen& f, const auto& side) { ElementCountFlow(f, side, e); };
};

TEST(MDLScreenElementCounters, MoleculeSide) {
  const ElementCase cases[] = {
      // The element count gates everything, ring neighbours included.
      {"c1ccccc1O", 7, {}},
      {"c1ccncc1", 8, {}},
      {"C1CCCCC1N", 16, {}},
      {"CCN", 15, {}},
      // Five nitrogens: the count features stop at four.
      {"NC(N)(N)CN(N)", 7, {245, 246, 247, 248, 253, 254, 255, 260, 272, 275, 276, 277, 278, 279, 280}},
      {"c1ccncc1", 7, {245, 249, 256, 260, 263, 267, 271, 274, 281, 283, 285}},
      {"CCN", 7, {245, 253, 272, 276, 277, 279}},
      {"CC(=O)O", 8, {287, 288, 292, 293, 296, 302, 305, 306, 308, 309, 310}},
      {"CS(=O)(=O)C", 16, {314, 318, 320, 322, 323, 324, 325, 329}},
      {"C1CCSC1", 16, {314, 318, 320, 328, 331, 332, 333}},
      {"OP(=O)(O)O", 15, {334, 337, 338, 340, 342, 344}},
  };
  for (const ElementCase& c : cases)
    EXPECT_EQ(OnMolecule(c.text, FirstOf(c.element), LastOf(c.element), kElementFlow(c.element)), c.expected)
        << c.text << " element " << c.element;
}

TEST(MDLScreenElementCounters, QuerySideCountsOnlyWhatIsRequired) {
  const ElementCase cases[] = {
      // An aliphatic nitrogen of open hydrogen count and connectivity.
      {"CCN", 7, {245, 253}},
      // An exact hydrogen count is no minimum to the query counter.
      {"[NH2]CC", 7, {245, 253, 276}},
      {"[N;H2]CC", 7, {245, 253, 276}},
      // Neither alternative of an Or of elements is required.
      {"[N,O]CC", 7, {}},
      {"[N,O]CC", 8, {}},
      // A choice of recursive patterns takes the smaller count.
      {"[$(CN),$(CO)]", 7, {}},
      {"[$(CN),$(CCN)]", 7, {245, 253}},
      {"[$(NCN),$(NN)]", 7, {245, 246, 253, 254}},
      {"O=S(=O)", 16, {314, 318, 320, 322, 323, 325}},
  };
  for (const ElementCase& c : cases)
    EXPECT_EQ(OnQuery(c.text, FirstOf(c.element), LastOf(c.element), kElementFlow(c.element)), c.expected)
        << c.text << " element " << c.element;
}

TEST(MDLScreenHeteroNeighbours, BothSides) {
  const auto flow = [](const FeatureScreen& f, const auto& side) { HeteroNeighbourFlow(f, side); };
  const Features trifluoroethane = {345, 349, 355, 356, 357, 358, 359, 360};
  EXPECT_EQ(OnMolecule("FC(F)(F)C", 345, 366, flow), trifluoroethane);
  EXPECT_EQ(OnQuery("FC(F)(F)C", 345, 366, flow), trifluoroethane);
  EXPECT_EQ(OnMolecule("CCCC", 345, 366, flow), Features{});
  // Atoms of open element are not hetero atoms a match is sure to have.
  EXPECT_EQ(OnQuery("*C(*)(*)C", 345, 366, flow), Features{});
}

TEST(MDLScreenSaturatedFragments, ThresholdsAndNeighbourhoods) {
  const auto flow = [](const FeatureScreen& f, const auto& side) { SaturatedFragmentFlow(f, side); };
  const Case molecules[] = {
      {"CCCCCCCCCCCCCCCCCC", {17, 18, 19, 20, 21, 22, 23}},
      {"CCCCCCCCCCCCCCCCC", {17, 18, 19, 20, 21, 22}},
      {"CCCCC", {}},
      // Two centres with seven atoms within two bonds; 24 and 25 stay
      // clear although six atoms have four neighbours within two bonds and
      // the centres four within one.
      {"CC(C)(C)C(C)(C)C", {17, 18, 28, 29}},
      {"C=CC=CC=CC=C", {}},
  };
  for (const Case& c : molecules) EXPECT_EQ(OnMolecule(c.text, 17, 39, flow), c.expected) << c.text;
  // A query bond of open order joins no saturated fragment.
  EXPECT_EQ(OnQuery("C~C~C~C~C~C~C~C", 17, 39, flow), Features{});
  EXPECT_EQ(OnQuery("C-C-C-C-C-C-C-C", 17, 39, flow), (Features{17, 18}));
  EXPECT_EQ(OnQuery("CC(C)(C)C(C)(C)C", 28, 33, flow), (Features{28, 29}));
}

}  // namespace
