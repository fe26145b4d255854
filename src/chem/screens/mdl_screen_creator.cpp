/*
 * Builds MDL substructure-search screens for molecules and for queries through one templated flow,
 * MDLMakeScreen, which takes a side struct that supplies each measuring and bit-setting function
 * for its kind of graph. The creator's feature bit array, pattern lists and setters are only read;
 * the screen passed in is the only state written. Steps run in a fixed order, and the last one,
 * the path step, depends on whether a 3-membered ring was counted. A query must pass CheckQuery
 * and PrepareQuery before MakeQueryScreen. Pattern steps on a query may match on a copy whose
 * atoms carry the elements their expressions fix.
 */
#include "chem/screens/mdl_screen_creator.h"

#include <memory>

#include "chem/perception/rings.h"
#include "chem/query/expr.h"
#include "chem/query/expr_analysis.h"
#include "chem/screens/mdl_screen_counters.h"
#include "chem/screens/mdl_screen_sides.h"
#include "chem/screens/screen_bits.h"
#include "chem/screens/screen_counters.h"
#include "chem/screens/screen_element_props.h"
#include "chem/screens/screen_fragments.h"
#include "chem/screens/screen_prepare.h"
#include "chem/screens/screen_rings.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {
// Some atom's required element is not its atomic number.
bool MDLQueryNeedsElements(const KxQMolBase& query) {
  // Walks every query atom and stops at the first whose expression fixes an element that differs
  // from its atomic number. Atoms whose expression fixes no element are skipped, so a query of
  // open atoms only, or an empty query, needs no copy.
  std::unique_ptr<KxIterBase<KxQAtomBase>> it(query.GetQAtoms());
  for (; it->IsValid(); it->Next()) {
    uint32_t element = 0;
    if (KxExprRequiredElement(it->Current().GetExpr(), element).IsTrue() && element != it->Current().GetAtomicNum())
      return true;
  }
  return false;
}

// A pattern of wildcard atoms (ring membership at most) and any-bonds asks
// nothing of elements: each of its matches on the query graph holds in
// every molecule the query matches, whatever elements the query leaves open.
bool MDLPatternTestsNoElement(const std::string& smarts) {
  // find_first_not_of gives npos only when every character belongs to the set. For example,
  // "*~*~*" or "*1~*~*~1" passes, while "[#6]~*" fails because '#' is not in the set, so any
  // pattern naming an element number goes down the element path.
  return smarts.find_first_not_of("*~()[]R0123456789") == std::string::npos;
}
}  // namespace

// Each pattern decides its own bits from its matches on the molecule, so no element copy is needed
// on this side.
void KxMDLScreenApplyPatterns(const KxScreenPatternList& patterns, KxSubSearchScreen& screen, const KxMolBase& mol) {
  for (const auto& p : patterns) p->SetBits(screen, mol);
}

void KxMDLScreenQueryApplyPatterns(const KxScreenPatternList& patterns, KxSubSearchScreen& screen,
                                   const KxQMolBase& query) {
  // Returning early skips building the element copy when there is nothing to match.
  if (patterns.empty()) return;
  // Patterns test elements by atomic number, which a query parsed from
  // SMARTS keeps in its expressions only: match on a copy whose atoms carry
  // the elements their expressions require.
  std::unique_ptr<KxQMolBase> typed;
  const KxQMolBase* graph = &query;
  // At most one copy is made per call and shared by every pattern. `typed` owns it until the
  // function returns; without a copy, `graph` stays the query itself.
  if (MDLQueryNeedsElements(query)) {
    typed = KxScreenQueryWithRequiredElements(query);
    graph = typed.get();
  }
  for (const auto& p : patterns) {
    // Wildcard patterns match on the original query, whose elements they never test; element
    // patterns match on `graph`.
    const bool anyElement = MDLPatternTestsNoElement(p->GetSmarts());
    if (const auto* single = dynamic_cast<const KxScreenPattern*>(p.get())) {
      // Patterns without a bit only feed other counters and set nothing here.
      if (single->GetBit() == kKxScreenNoBit) continue;
      if (anyElement ? KxScreenPatternSingleMatch(*single, query) : KxScreenPatternQueryMatch(*single, *graph))
        KxScreenSetBitIf(screen, single->GetBit(), true);
    } else if (const auto* multi = dynamic_cast<const KxMultiScreenPattern*>(p.get())) {
      // A multi-bit pattern counts its matches and lets SetBitsFromCount pick its bits. With
      // thresholds (1X) at 1 and (2X) at 2, a count of 1 sets only the (1X) bit. A pattern of
      // neither kind is passed over.
      const uint32_t count =
          anyElement ? KxScreenPatternCountMatches(*multi, query) : KxScreenPatternCountQueryMatches(*multi, *graph);
      multi->SetBitsFromCount(screen, count);
    }
  }
}

namespace {

// The two sides of one screen-making flow: the molecule's measures and
// counters, and their query twins, which count only what a query's
// expressions require.
struct MDLMoleculeSide {
  using Mol = KxMolBase;
  // True makes a molecule with a 3-membered ring get both path features, and the same value is
  // passed to the tertiary and quaternary setters.
  static constexpr bool kSetOnSmallRing = true;
  // Each fragment measure builds a fresh MoleculeSide on the molecule and asks it for one size.
  static uint32_t CarbonFragmentSize(const Mol& mol) { return mdl_screen_internal::MoleculeSide{mol}.CarbonFragmentSize(); }
  static uint32_t SaturatedCarbonFragmentSize(const Mol& mol) {
    return mdl_screen_internal::MoleculeSide{mol}.SaturatedCarbonFragmentSize();
  }
  static uint32_t CarbonRingFragmentSize(const Mol& mol) {
    return mdl_screen_internal::MoleculeSide{mol}.CarbonRingFragmentSize();
  }
  static constexpr auto SaturatedFragmentBits = &KxMDLScreenSetSaturatedFragmentBits;
  static constexpr auto Ring3Bits = &KxMDLScreenSetRing3Bits;
  static constexpr auto Ring4Bits = &KxMDLScreenSetRing4Bits;
  static constexpr auto Ring5Bits = &KxMDLScreenSetRing5Bits;
  static constexpr auto Ring6Bits = &KxMDLScreenSetRing6Bits;
  static constexpr auto CountRingsOfSize = &KxScreenCountRingsOfSize;
  static constexpr auto CountRingsWithHetero = &KxScreenCountRingsWithHetero;
  static constexpr auto CountAromaticRings = &KxScreenCountAromaticRings;
  static constexpr auto CountSaturatedRings = &KxScreenCountSaturatedRings;
  static constexpr auto RingSubstitutionBits = &KxMDLScreenSetRingSubstitutionBits;
  static constexpr auto ExoBondBits = &KxMDLScreenSetExoBondBits;
  static constexpr auto CountTripleBonds = &KxScreenCountTripleBonds;
  static constexpr auto CountCharge = &KxScreenCountCharge;
  static constexpr auto CountRingElementMinHCount = &KxScreenCountRingElementMinHCount;
  static constexpr auto CountElementMinHCount = &KxScreenCountElementMinHCount;
  static constexpr auto CountElementHBondOrder = &KxScreenCountElementHBondOrder;
  static constexpr auto NitrogenCountBits = &KxMDLScreenSetNitrogenCountBits;
  static constexpr auto OxygenCountBits = &KxMDLScreenSetOxygenCountBits;
  static constexpr auto SulphurCountBits = &KxMDLScreenSetSulphurCountBits;
  static constexpr auto PhosphorusCountBits = &KxMDLScreenSetPhosphorusCountBits;
  static constexpr auto HeteroNeighbourBits = &KxMDLScreenSetHeteroNeighbourBits;
  static constexpr auto CarbonBits = &KxMDLScreenSetCarbonBits;
  static constexpr auto NitrogenBits = &KxMDLScreenSetNitrogenBits;
  static constexpr auto OxygenBits = &KxMDLScreenSetOxygenBits;
  static constexpr auto SulphurBits = &KxMDLScreenSetSulphurBits;
  static constexpr auto NitrogenOxygenBits = &KxMDLScreenSetNitrogenOxygenBits;
  static constexpr auto TertiaryBits = &KxMDLScreenSetTertiaryBits;
  static constexpr auto QuaternaryBits = &KxMDLScreenSetQuaternaryBits;
  static constexpr auto UncommonRareBits = &KxMDLScreenSetUncommonRareBits;
  static constexpr auto ApplyPatterns = &KxMDLScreenApplyPatterns;
  // The returned count is what MDLApplyGatedSetters tests against zero.
  static uint32_t ApplySetter(const KxScreenSetterBase& s, KxSubSearchScreen& screen, const Mol& mol) {
    return s.SetMoleculeBits(screen, mol);
  }
};

// Mirrors every member name of MDLMoleculeSide so that MDLMakeScreen compiles against either side;
// here the measures count only what the query's expressions require.
struct MDLQuerySide {
  using Mol = KxQMolBase;
  // False leaves a query with a 3-membered ring without path features, and is passed on as false
  // to the branch-point setters.
  static constexpr bool kSetOnSmallRing = false;
  static constexpr auto CarbonFragmentSize = &KxScreenQueryCarbonFragmentSize;
  static constexpr auto SaturatedCarbonFragmentSize = &KxScreenQuerySaturatedCarbonFragmentSize;
  static constexpr auto CarbonRingFragmentSize = &KxScreenQueryCarbonRingFragmentSize;
  static constexpr auto SaturatedFragmentBits = &KxMDLScreenQuerySetSaturatedFragmentBits;
  static constexpr auto Ring3Bits = &KxMDLScreenQuerySetRing3Bits;
  static constexpr auto Ring4Bits = &KxMDLScreenQuerySetRing4Bits;
  static constexpr auto Ring5Bits = &KxMDLScreenQuerySetRing5Bits;
  static constexpr auto Ring6Bits = &KxMDLScreenQuerySetRing6Bits;
  static constexpr auto CountRingsOfSize = &KxScreenQueryCountRingsOfSize;
  static constexpr auto CountRingsWithHetero = &KxScreenQueryCountRingsWithHetero;
  static constexpr auto CountAromaticRings = &KxScreenQueryCountAromaticRings;
  static constexpr auto CountSaturatedRings = &KxScreenQueryCountSaturatedRings;
  static constexpr auto RingSubstitutionBits = &KxMDLScreenQuerySetRingSubstitutionBits;
  static constexpr auto ExoBondBits = &KxMDLScreenQuerySetExoBondBits;
  static constexpr auto CountTripleBonds = &KxScreenQueryCountTripleBonds;
  static constexpr auto CountCharge = &KxScreenQueryCountCharge;
  static constexpr auto CountRingElementMinHCount = &KxScreenQueryCountRingElementMinHCount;
  static constexpr auto CountElementMinHCount = &KxScreenQueryCountElementMinHCount;
  static constexpr auto CountElementHBondOrder = &KxScreenQueryCountElementHBondOrder;
  static constexpr auto NitrogenCountBits = &KxMDLScreenQuerySetNitrogenCountBits;
  static constexpr auto OxygenCountBits = &KxMDLScreenQuerySetOxygenCountBits;
  static constexpr auto SulphurCountBits = &KxMDLScreenQuerySetSulphurCountBits;
  static constexpr auto PhosphorusCountBits = &KxMDLScreenQuerySetPhosphorusCountBits;
  static constexpr auto HeteroNeighbourBits = &KxMDLScreenQuerySetHeteroNeighbourBits;
  static constexpr auto CarbonBits = &KxMDLScreenQuerySetCarbonBits;
  static constexpr auto NitrogenBits = &KxMDLScreenQuerySetNitrogenBits;
  static constexpr auto OxygenBits = &KxMDLScreenQuerySetOxygenBits;
  static constexpr auto SulphurBits = &KxMDLScreenQuerySetSulphurBits;
  static constexpr auto NitrogenOxygenBits = &KxMDLScreenQuerySetNitrogenOxygenBits;
  static constexpr auto TertiaryBits = &KxMDLScreenQuerySetTertiaryBits;
  static constexpr auto QuaternaryBits = &KxMDLScreenQuerySetQuaternaryBits;
  // The path patterns test elements, which a query parsed from SMARTS keeps
  // in its expressions only: counted on the query itself they find nothing,
  // and the path features would be set for queries whose molecules lack
  // them.
  static void UncommonRareBits(KxSubSearchScreen& screen, const Mol& query, const KxScreenPatternBase& general,
                               uint32_t uncommonBit, const KxScreenPatternList& common, uint32_t rareBit,
                               const KxScreenPatternList& uncommon) {
    // The copy is always built here. It is a temporary that lives until the end of this full
    // expression, so it outlives the call that reads it.
    KxScreenQuerySetUncommonRareBits(screen, *KxScreenQueryWithRequiredElements(query), general, uncommonBit, common,
                                     rareBit, uncommon);
  }
  static constexpr auto ApplyPatterns = &KxMDLScreenQueryApplyPatterns;
  static uint32_t ApplySetter(const KxScreenSetterBase& s, KxSubSearchScreen& screen, const Mol& query) {
    return s.SetQueryBits(screen, query);
  }
};

// The general path of three atoms, one per side.
template <class Side>
const KxScreenPattern& MDLGeneralPathPattern() {
  // A function-local static is built once, on first use, for each Side instantiation, so the two
  // sides hold distinct pattern objects; C++ makes that first initialisation thread-safe.
  static const KxScreenPattern pattern("*~*~*");
  return pattern;
}

template <class Side>
void MDLApplyGatedSetters(const KxScreenSetterBase& gate, const KxScreenSetterList& setters,
                          KxSubSearchScreen& screen, const typename Side::Mol& mol) {
  // The gate sets its own bits and returns its count; a zero count skips every dependent setter.
  // For example, a molecule without a halogen runs none of the halide setters.
  if (Side::ApplySetter(gate, screen, mol) == 0) return;
  for (const auto& s : setters) Side::ApplySetter(*s, screen, mol);
}

// The one flow of both screens; the sides differ only in how they measure
// and in the path step of a 3-membered ring.
template <class Side>
bool MDLMakeScreen(const KxMDLSubSearchScreenCreator& c, KxSubSearchScreen& screen, const typename Side::Mol& mol) {
  // Typing comes first, because every later step writes bits of this type; the function's result
  // is only whether the screen holds a type at the end.
  screen.SetScreenType(&c.GetScreenType());
  // An index past the feature array maps to bit 0, as GetFeatureBit defines.
  const auto F = [&c](uint32_t i) { return c.GetFeatureBit(i); };
  // Sets feature i when count reaches threshold. A 9-carbon fragment against feature 0 (threshold
  // 8) sets it, but not feature 1 (threshold 10).
  const auto atLeast = [&](uint32_t i, uint32_t count, uint32_t threshold) {
    KxScreenSetBitIfAtLeast(screen, F(i), count, threshold);
  };

  uint32_t n = Side::CarbonFragmentSize(mol);
  // Features 0 to 4 need carbon fragments of at least 8, 10, 12, 14 and 16 atoms.
  for (uint32_t i = 0; i <= 4; ++i) atLeast(i, n, 2 * i + 8);
  n = Side::SaturatedCarbonFragmentSize(mol);
  // Features 5 to 11 need saturated carbon runs of at least 4, 6, 8, …, 16. A saturated run of 5
  // sets feature 5 only.
  for (uint32_t i = 5; i <= 11; ++i) atLeast(i, n, 2 * i - 6);
  n = Side::CarbonRingFragmentSize(mol);
  // Features 12 to 16 need carbon ring fragments of at least 6, 8, 10, 12 and 14; a ring fragment
  // of 6 sets feature 12 only.
  for (uint32_t i = 12; i <= 16; ++i) atLeast(i, n, 2 * i - 18);
  // This setter takes the whole feature array rather than the creator.
  Side::SaturatedFragmentBits(c.GetFeatureBits(), screen, mol);

  // The ring-system measures are the same function for both sides. A zero size, as in an acyclic
  // graph, skips every ring-system, fused-atom, fused-ring and framework feature.
  n = KxScreenRingSystemSize(mol);
  if (n != 0) {
    // Features 40 to 42 need ring systems of at least 10, 12 and 14 atoms; naphthalene's 10 sets
    // feature 40 only.
    for (uint32_t i = 40; i <= 42; ++i) atLeast(i, n, 2 * i - 70);
    const uint32_t fused = KxScreenCountRingAtoms3RingBonds(mol);
    // Features 43 to 45 need at least 1, 3 and 5 atoms with three ring bonds; naphthalene's two
    // fusion atoms set feature 43 only.
    for (uint32_t i = 43; i <= 45; ++i) atLeast(i, fused, 2 * i - 85);
    atLeast(46, KxScreenCountRingAtoms4RingBonds(mol), 1);
    Side::ApplyPatterns(c.GetFusedRingPatterns(), screen, mol);
    Side::ApplyPatterns(c.GetRingFrameworkPatterns(), screen, mol);
  }

  Side::Ring3Bits(c, screen, mol);
  Side::Ring4Bits(c, screen, mol);
  Side::Ring5Bits(c, screen, mol);
  Side::Ring6Bits(c, screen, mol);
  const uint32_t type = c.GetScreenType().GetType();
  // Each pair maps a ring size to its first feature index: 7 uses 125 to 129, 8 uses 130 to 132,
  // and 9 uses 133 to 135. The base feature is any ring of that size, and base+1 and base+2 are
  // the hetero counts called with 1 and 2.
  for (const auto& [size, base] : {std::pair<uint32_t, uint32_t>{7, 125}, {8, 130}, {9, 133}}) {
    const uint32_t rings = Side::CountRingsOfSize(mol, size);
    // With no ring of this size, its hetero counts are not asked for.
    if (rings == 0) continue;
    atLeast(base, rings, 1);
    atLeast(base + 1, Side::CountRingsWithHetero(mol, size, 1), 1);
    atLeast(base + 2, Side::CountRingsWithHetero(mol, size, 2), 1);
    // Only 7-membered rings have aromatic (128) and saturated (129) features; the aromatic count
    // also gets the screen type code.
    if (size == 7) {
      atLeast(128, Side::CountAromaticRings(mol, 7, type), 1);
      atLeast(129, Side::CountSaturatedRings(mol, 7), 1);
    }
  }
  // Ring band bits use one function for both sides rather than a Side member.
  KxMDLScreenSetRingBandBits(c, screen, mol);
  Side::RingSubstitutionBits(c, screen, mol);
  Side::ExoBondBits(c, screen, mol);

  atLeast(230, Side::CountTripleBonds(mol), 1);
  // The charge count takes a charge of +1 for feature 231 and -1 for feature 232, each with the
  // same second argument.
  atLeast(231, Side::CountCharge(mol, 1, 0), 1);
  atLeast(232, Side::CountCharge(mol, -1, 0), 1);
  n = Side::CountRingElementMinHCount(mol, 6, 1);
  // Features 233 to 236 take thresholds 1 to 4 (i - 232) on the ring-carbon count. The two loops
  // below use thresholds 1 to 3 in the same way.
  for (uint32_t i = 233; i <= 236; ++i) atLeast(i, n, i - 232);
  n = Side::CountElementMinHCount(mol, 6, 2);
  for (uint32_t i = 237; i <= 239; ++i) atLeast(i, n, i - 236);
  n = Side::CountElementMinHCount(mol, 6, 3);
  for (uint32_t i = 240; i <= 242; ++i) atLeast(i, n, i - 239);
  atLeast(243, Side::CountElementHBondOrder(mol, 6, 2, 2), 1);
  atLeast(244, Side::CountElementHBondOrder(mol, 6, 3, 1), 1);

  Side::NitrogenCountBits(c, screen, mol);
  Side::OxygenCountBits(c, screen, mol);
  Side::SulphurCountBits(c, screen, mol);
  Side::PhosphorusCountBits(c, screen, mol);

  // The order is: halide gate and its setters; then the further element setters, which run with no
  // gate, so silicon or boron is counted without a halogen; then the N-O, O-S and N-O-S gates,
  // each guarding its own setters.
  MDLApplyGatedSetters<Side>(c.GetHalideGate(), c.GetHalideSetters(), screen, mol);
  for (const auto& s : c.GetFurtherElementSetters()) Side::ApplySetter(*s, screen, mol);
  MDLApplyGatedSetters<Side>(c.GetNOGate(), c.GetNOSetters(), screen, mol);
  MDLApplyGatedSetters<Side>(c.GetOSGate(), c.GetOSSetters(), screen, mol);
  MDLApplyGatedSetters<Side>(c.GetNOSGate(), c.GetNOSSetters(), screen, mol);

  Side::HeteroNeighbourBits(c, screen, mol);
  Side::CarbonBits(c, screen, mol);
  Side::NitrogenBits(c, screen, mol);
  Side::OxygenBits(c, screen, mol);
  Side::SulphurBits(c, screen, mol);
  Side::NitrogenOxygenBits(c, screen, mol);
  Side::ApplyPatterns(c.GetNitrogenSulphurPatterns(), screen, mol);
  Side::ApplyPatterns(c.GetOxygenSulphurPatterns(), screen, mol);
  Side::ApplyPatterns(c.GetPhosphorusOxygenPatterns(), screen, mol);
  Side::ApplyPatterns(c.GetNitrogenOxygenSulphurPatterns(), screen, mol);
  Side::ApplyPatterns(c.GetHalidePatterns(), screen, mol);

  // The side's kSetOnSmallRing flag goes to both branch-point setters, so molecule and query
  // differ here too.
  Side::TertiaryBits(c, screen, mol, Side::kSetOnSmallRing);
  Side::QuaternaryBits(c, screen, mol, Side::kSetOnSmallRing);

  // A 3-membered ring makes the path count useless (its three atoms match
  // every three-atom pattern); a molecule then gets both path features, a
  // query neither.
  if (Side::CountRingsOfSize(mol, 3) != 0) {
    if (Side::kSetOnSmallRing) {
      KxScreenSetBitIf(screen, F(411), true);
      KxScreenSetBitIf(screen, F(412), true);
    }
  } else {
    // Without a 3-membered ring, the general three-atom path with the common and uncommon path
    // lists decides feature 411 (uncommon) and feature 412 (rare).
    Side::UncommonRareBits(screen, mol, MDLGeneralPathPattern<Side>(), F(411), c.GetCommonPathPatterns(), F(412),
                           c.GetUncommonPathPatterns());
  }
  return screen.HasScreenType();
}

}  // namespace

KxMDLSubSearchScreenCreator::~KxMDLSubSearchScreenCreator() = default;

const KxScreenPatternList& KxMDLSubSearchScreenCreator::GetCommonRingPatterns(uint32_t size) const {
  // A static empty list gives callers a valid reference for every size outside 3 to 6, for example
  // 7.
  static const KxScreenPatternList kNone;
  switch (size) {
    case 3:
      return common3RingPatterns_;
    case 4:
      return common4RingPatterns_;
    case 5:
      return common5RingPatterns_;
    case 6:
      return common6RingPatterns_;
    default:
      return kNone;
  }
}

const std::set<uint32_t>& KxMDLSubSearchScreenCreator::AllowedAtomExprTypes() {
  // 30 and 32 name no expression class; they are members all the same.
  static const std::set<uint32_t> types = {1, 2, 3, 4, 31, 11, 43, 13, 5, 9, 10, 42, 14, 44, 8, 30, 16, 40, 18, 32, 22};
  return types;
}

const std::set<uint32_t>& KxMDLSubSearchScreenCreator::AllowedBondExprTypes() {
  static const std::set<uint32_t> types = {1, 2, 4, 7, 52, 24, 16, 50, 22};
  return types;
}

// The checks run in order, and the first failure decides the warning: missing expressions, then an
// explicit hydrogen, then an expression type outside the allowed sets. A null `caller` silences
// the warning but gives the same result.
bool KxMDLSubSearchScreenCreator::CheckQuery(const KxQMolBase& query, const char* caller) const {
  const std::string name = GetScreenType().GetName();
  if (!KxQueryHasAllExprs(query)) {
    if (caller) KxErrorHandler::Warning(KxGlobalErrorHandler, "%s : '%s' invalid query molecule!", caller, name.c_str());
    return false;
  }
  if (KxQueryHasHydrogenAtom(query)) {
    if (caller)
      KxErrorHandler::Warning(KxGlobalErrorHandler, "%s : '%s' can not be generated for a query with explicit hydrogen!",
                              caller, name.c_str());
    return false;
  }
  // Both the atom set and the bond set must allow every expression type the query uses.
  if (KxQueryAtomExprTypesAllowed(query, AllowedAtomExprTypes()) &&
      KxQueryBondExprTypesAllowed(query, AllowedBondExprTypes()))
    return true;
  // This refusal names the screen first, the other two the caller.
  if (caller)
    KxErrorHandler::Warning(KxGlobalErrorHandler, "%s : '%s' can not be generated for a query!", name.c_str(), caller);
  return false;
}

bool KxMDLSubSearchScreenCreator::PrepareQuery(KxQMolBase& query) const {
  // Only ring membership is perceived; the perception result is not looked at, and the method
  // always returns true.
  KxFindRingAtomsAndBonds(query);
  return true;
}

bool KxMDLSubSearchScreenCreator::PrepareMolecule(KxMolBase& mol) const { return KxScreenPrepareMolecule(mol); }

bool KxMDLSubSearchScreenCreator::MakeQueryScreen(KxSubSearchScreen& screen, const KxQMolBase& query) const {
  // The flow runs as a lambda inside KxScreenMakeWithinBudget, whose result is returned. This call
  // passes false where the molecule call passes true.
  return KxScreenMakeWithinBudget(*this, screen, query, false,
                                  [&] { return MDLMakeScreen<MDLQuerySide>(*this, screen, query); });
}

bool KxMDLSubSearchScreenCreator::MakeMoleculeScreen(KxSubSearchScreen& screen, const KxMolBase& mol) const {
  // `m` may refer to the molecule `swept` holds, so `swept` is declared first and lives to the end
  // of the function.
  std::unique_ptr<KxMolBase> swept;
  const KxMolBase& m = KxScreenSweptMolecule(mol, swept);
  // The scope object on `m` stays alive across the whole screen-making call.
  KxScreenMoleculeScope rings(m);
  return KxScreenMakeWithinBudget(*this, screen, m, true,
                                  [&] { return MDLMakeScreen<MDLMoleculeSide>(*this, screen, m); });
}

// Returns a new heap object; this function keeps no pointer to it.
KxSubSearchScreenCreatorBase* KxNewMDLSubSearchScreenCreator() { return new KxMDLSubSearchScreenCreator; }

}  // namespace KxChem
