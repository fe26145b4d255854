// MDL screen counters of element counts, hetero neighbourhoods and
// saturated fragments. Each element counter is one table walked on either
// side; the element count is its gate.
#include <map>

#include "chem/screens/mdl_screen_counters.h"
#include "chem/screens/mdl_screen_flows.h"

namespace KxChem {

namespace mdl_screen_internal {

namespace {

// ElementMeasureOf maps each measure to one query on the side. Only MinValence, BondOrder,
// Connectivity, HCount, MinHCount and RingNeighbours use the row's argument.
enum class ElementMeasure { Atoms, Aromatic, Aliphatic, InRing, MinValence, BondOrder, Connectivity, HCount, MinHCount,
                            RingNeighbours };

// One row: a measure with its argument, setting features first .. first +
// n - 1 at the counts 1 .. n.
struct ElementRow {
  ElementMeasure measure;
  uint32_t argument;
  // The first features of consecutive rows chain: each row's first equals the previous row's first
  // plus its n.
  uint32_t first;
  uint32_t n;
};

using M = ElementMeasure;

// The rows cover 245 to 286 without gaps: 245 + 4 = 249, 249 + 4 = 253, 253 + 3 = 256, and so on,
// ending with RingNeighbours 3 at 285 + 2 − 1 = 286. Inserting a row shifts every later feature
// index.
constexpr ElementRow kNitrogenRows[] = {
    {M::Atoms, 0, 245, 4},        {M::Aromatic, 0, 249, 4},     {M::Aliphatic, 0, 253, 3},
    {M::InRing, 0, 256, 4},       {M::MinValence, 2, 260, 3},   {M::MinValence, 3, 263, 3},
    {M::MinValence, 4, 266, 1},   {M::BondOrder, 2, 267, 2},    {M::BondOrder, 3, 269, 1},
    {M::Connectivity, 1, 270, 1}, {M::Connectivity, 2, 271, 1}, {M::Connectivity, 3, 272, 1},
    {M::Connectivity, 4, 273, 1}, {M::HCount, 0, 274, 1},       {M::HCount, 1, 275, 1},
    {M::HCount, 2, 276, 1},       {M::MinHCount, 1, 277, 2},    {M::MinHCount, 2, 279, 2},
    {M::RingNeighbours, 1, 281, 2}, {M::RingNeighbours, 2, 283, 2}, {M::RingNeighbours, 3, 285, 2},
};

// Covers 287 to 313, ending with 312 + 2 − 1 = 313.
constexpr ElementRow kOxygenRows[] = {
    {M::Atoms, 0, 287, 4},        {M::Aromatic, 0, 291, 1},     {M::Aliphatic, 0, 292, 2},
    {M::InRing, 0, 294, 2},       {M::MinValence, 2, 296, 4},   {M::MinValence, 3, 300, 2},
    {M::BondOrder, 2, 302, 3},    {M::Connectivity, 1, 305, 1}, {M::Connectivity, 2, 306, 1},
    {M::Connectivity, 3, 307, 1}, {M::HCount, 0, 308, 1},       {M::HCount, 1, 309, 1},
    {M::MinHCount, 1, 310, 2},    {M::RingNeighbours, 1, 312, 2},
};

// Covers 314 to 333, and each of the last three rows sets a single feature.
constexpr ElementRow kSulphurRows[] = {
    {M::Atoms, 0, 314, 3},        {M::Aromatic, 0, 317, 1},     {M::Aliphatic, 0, 318, 2},
    {M::MinValence, 2, 320, 2},   {M::MinValence, 3, 322, 1},   {M::MinValence, 4, 323, 1},
    {M::MinValence, 6, 324, 1},   {M::BondOrder, 2, 325, 2},    {M::Connectivity, 1, 327, 1},
    {M::Connectivity, 2, 328, 1}, {M::Connectivity, 4, 329, 1}, {M::HCount, 1, 330, 1},
    {M::RingNeighbours, 1, 331, 1}, {M::RingNeighbours, 2, 332, 1}, {M::RingNeighbours, 3, 333, 1},
};

// Covers 334 to 344.
constexpr ElementRow kPhosphorusRows[] = {
    {M::Atoms, 0, 334, 2},      {M::Aromatic, 0, 336, 1},   {M::Aliphatic, 0, 337, 1},
    {M::MinValence, 2, 338, 2}, {M::MinValence, 3, 340, 2}, {M::MinValence, 4, 342, 2},
    {M::Connectivity, 4, 344, 1},
};

// The final return covers a measure value outside the listed enumerators.
template <class Side>
uint32_t ElementMeasureOf(const Side& side, uint32_t e, const ElementRow& row) {
  switch (row.measure) {
    case M::Atoms: return side.Element(e);
    case M::Aromatic: return side.AromaticElement(e);
    case M::Aliphatic: return side.AliphaticElement(e);
    case M::InRing: return side.RingElement(e);
    case M::MinValence: return side.MinHvyValence(e, row.argument);
    case M::BondOrder: return side.ElementBondOrder(e, row.argument);
    case M::Connectivity: return side.Connectivity(e, row.argument);
    case M::HCount: return side.HCount(e, row.argument);
    case M::MinHCount: return side.MinHCount(e, row.argument);
    case M::RingNeighbours: return side.RingNeighbours(e, row.argument);
  }
  return 0;
}

// The element's atom count is read once and acts as a gate. When the side has none of element e,
// no row runs, so every feature of that element stays clear. The Atoms row reuses the count
// instead of querying again.
template <class Side, size_t N>
void ElementRows(const FeatureScreen& f, const Side& side, uint32_t e, const ElementRow (&rows)[N]) {
  const uint32_t atoms = side.Element(e);
  if (atoms == 0) return;
  for (const ElementRow& row : rows)
    f.Run(row.first, row.n, row.measure == M::Atoms ? atoms : ElementMeasureOf(side, e, row));
}

// (m hetero atoms, radius, first feature, features at counts 1 .. n).
struct HeteroRow {
  uint32_t m, radius, first, n;
};
// The rows cover 345 to 366: 345, 349, 353, then 355 (353 + 2), 359, and 363 + 4 − 1 = 366.
constexpr HeteroRow kHeteroRows[] = {
    {2, 1, 345, 4}, {3, 1, 349, 4}, {4, 1, 353, 2}, {2, 2, 355, 4}, {3, 2, 359, 4}, {4, 2, 363, 4},
};

}  // namespace

// The atomic numbers 7, 8, 16 and 15 select the nitrogen, oxygen, sulphur and phosphorus tables.
// Any other element sets no bits.
template <class Side>
void ElementCountFlow(const FeatureScreen& f, const Side& side, uint32_t element) {
  switch (element) {
    case 7: ElementRows(f, side, 7, kNitrogenRows); break;
    case 8: ElementRows(f, side, 8, kOxygenRows); break;
    case 16: ElementRows(f, side, 16, kSulphurRows); break;
    case 15: ElementRows(f, side, 15, kPhosphorusRows); break;
    default: break;
  }
}

template <class Side>
void HeteroNeighbourFlow(const FeatureScreen& f, const Side& side) {
  // Each row passes the side's HeteroNeighbours(m, radius) value for its m and radius.
  for (const HeteroRow& row : kHeteroRows) f.Run(row.first, row.n, side.HeteroNeighbours(row.m, row.radius));
}

template <class Side>
void SaturatedFragmentFlow(const FeatureScreen& f, const Side& side) {
  const uint32_t s = side.SaturatedFragmentSize();
  // The third argument is 2i − 28, which gives 6, 8, 10 … 18 for features 17 … 23.
  for (uint32_t i = 17; i <= 23; ++i) f.AtLeast(i, s, 2 * i - 28);
  KxScreenCountMap counts;
  // Features 24 and 25 are read from the map before it is filled: their
  // bits stay clear in every screen, and the stored layout keeps them.
  f.SumAtLeast(24, counts, 4, 1);
  f.SumAtLeast(25, counts, 4, 2);
  // Fills the map from the side's graph, using a predicate that is true for every atom.
  KxScreenNeighbourhoodCounts(counts, side.Graph(), 2, KxSystem::KxIsTrue<KxAtomBase>());
  struct Band {
    uint32_t key, first, lowest, highest;
  };
  // Feature = first + k − lowest. Key 6 sets 26 and 27 for k = 5 and 6. Key 7 sets 28 to 33, key 8
  // sets 34 to 37, and key 9 sets 38 and 39, which closes the 17 to 39 range.
  static constexpr Band kBands[] = {{6, 26, 5, 6}, {7, 28, 1, 6}, {8, 34, 1, 4}, {9, 38, 1, 2}};
  for (const Band& b : kBands)
    for (uint32_t k = b.lowest; k <= b.highest; ++k)
      f.SumAtLeast(b.first + k - b.lowest, counts, b.key, k);
}

// The templates are defined in this file, so these instantiations let other translation units link
// the three flows for both sides.
template void ElementCountFlow(const FeatureScreen&, const MoleculeSide&, uint32_t);
template void ElementCountFlow(const FeatureScreen&, const QuerySide&, uint32_t);
template void HeteroNeighbourFlow(const FeatureScreen&, const MoleculeSide&);
template void HeteroNeighbourFlow(const FeatureScreen&, const QuerySide&);
template void SaturatedFragmentFlow(const FeatureScreen&, const MoleculeSide&);
template void SaturatedFragmentFlow(const FeatureScreen&, const QuerySide&);

}  // namespace mdl_screen_internal

using mdl_screen_internal::FeatureScreen;
using mdl_screen_internal::FeaturesOf;
using mdl_screen_internal::MoleculeSide;
using mdl_screen_internal::QuerySide;

// Each public counter wraps the molecule or query in its side, builds a FeatureScreen from the
// creator's feature bits and the screen, and passes the element's atomic number.
void KxMDLScreenSetNitrogenCountBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                     const KxMolBase& mol) {
  mdl_screen_internal::ElementCountFlow(FeaturesOf(creator, screen), MoleculeSide{mol}, 7);
}
void KxMDLScreenQuerySetNitrogenCountBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                          const KxQMolBase& query) {
  mdl_screen_internal::ElementCountFlow(FeaturesOf(creator, screen), QuerySide{query}, 7);
}
void KxMDLScreenSetOxygenCountBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                   const KxMolBase& mol) {
  mdl_screen_internal::ElementCountFlow(FeaturesOf(creator, screen), MoleculeSide{mol}, 8);
}
void KxMDLScreenQuerySetOxygenCountBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                        const KxQMolBase& query) {
  mdl_screen_internal::ElementCountFlow(FeaturesOf(creator, screen), QuerySide{query}, 8);
}
void KxMDLScreenSetSulphurCountBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                    const KxMolBase& mol) {
  mdl_screen_internal::ElementCountFlow(FeaturesOf(creator, screen), MoleculeSide{mol},
                                        16);
}
void KxMDLScreenQuerySetSulphurCountBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                         const KxQMolBase& query) {
  mdl_screen_internal::ElementCountFlow(FeaturesOf(creator, screen), QuerySide{query},
                                        16);
}
void KxMDLScreenSetPhosphorusCountBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                       const KxMolBase& mol) {
  mdl_screen_internal::ElementCountFlow(FeaturesOf(creator, screen), MoleculeSide{mol},
                                        15);
}
void KxMDLScreenQuerySetPhosphorusCountBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                            const KxQMolBase& query) {
  mdl_screen_internal::ElementCountFlow(FeaturesOf(creator, screen), QuerySide{query},
                                        15);
}
void KxMDLScreenSetHeteroNeighbourBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                       const KxMolBase& mol) {
  mdl_screen_internal::HeteroNeighbourFlow(FeaturesOf(creator, screen), MoleculeSide{mol});
}
void KxMDLScreenQuerySetHeteroNeighbourBits(const KxMDLSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                            const KxQMolBase& query) {
  mdl_screen_internal::HeteroNeighbourFlow(FeaturesOf(creator, screen), QuerySide{query});
}
// The saturated-fragment pair takes a bare feature bit array rather than a creator, so it builds
// its FeatureScreen directly.
void KxMDLScreenSetSaturatedFragmentBits(const KxScreenFeatureBits& features, KxSubSearchScreen& screen,
                                         const KxMolBase& mol) {
  mdl_screen_internal::SaturatedFragmentFlow(FeatureScreen(features, screen), MoleculeSide{mol});
}
void KxMDLScreenQuerySetSaturatedFragmentBits(const KxScreenFeatureBits& features, KxSubSearchScreen& screen,
                                              const KxQMolBase& query) {
  mdl_screen_internal::SaturatedFragmentFlow(FeatureScreen(features, screen), QuerySide{query});
}

}  // namespace KxChem
