#include "chem/screens/smarts_screen_creator.h"

#include <algorithm>
#include <initializer_list>
#include <set>

#include "chem/perception/rings.h"
#include "chem/query/expr_analysis.h"
#include "chem/screens/mdl_screen_counters.h"
#include "chem/screens/screen_prepare.h"
#include "chem/screens/screen_rings.h"
#include "chem/screens/smarts_screen_bit_order.h"
#include "chem/screens/smarts_screen_counters.h"
#include "chem/screens/smarts_screen_sides.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;
using smarts_screen_internal::SmartsApplyAll;
using smarts_screen_internal::SmartsMoleculeSide;
using smarts_screen_internal::SmartsQuerySide;

namespace {

// What the thread's molecule summary may keep between screens: the arrays
// of a molecule of some thousands of atoms.
constexpr size_t kKeptSummaryBytes = size_t{1} << 20;

// The expression types the screen reads with certainty; any other type
// (isotopes, implicit hydrogens, hybridisation, metals, halogen classes,
// symmetry classes, reaction changes, recursive or aromatic-or bonds) gets
// no screen.
const std::set<uint32_t>& SmartsAllowedAtomExprTypes() {
  static const std::set<uint32_t> types = {1, 2, 3, 4, 21, 7, 6, 41, 11, 43, 12, 13, 5,
                                           9, 10, 42, 14, 44, 45, 16, 40, 18, 17, 22, 19};
  return types;
}
const std::set<uint32_t>& SmartsAllowedBondExprTypes() {
  static const std::set<uint32_t> types = {1, 2, 3, 4, 7, 24, 51, 50, 22, 23, 53, 16};
  return types;
}

// The side-specific calls of a screen's steps that the counters do not
// cover: the ring counts of 7 to 9 atoms and the shared saturated-fragment
// counter.
struct SmartsMoleculeSteps : SmartsMoleculeSide {
  static void SaturatedFragmentBits(const KxSMARTSSubSearchScreenCreator& c, KxSubSearchScreen& s, const Graph& g) {
    KxMDLScreenSetSaturatedFragmentBits(c.GetFeatureBits(), s, g);
  }
  static void RingBits(const KxSMARTSSubSearchScreenCreator& c, KxSubSearchScreen& s, const Graph& g) {
    KxSMARTSScreenSetRing3Bits(c, s, g);
    KxSMARTSScreenSetRing4Bits(c, s, g);
    KxSMARTSScreenSetRing5Bits(c, s, g);
    KxSMARTSScreenSetRing6Bits(c, s, g);
  }
  static void SubstitutionBits(const KxSMARTSSubSearchScreenCreator& c, KxSubSearchScreen& s, const Graph& g) {
    KxSMARTSScreenSetRingSubstitutionBits(c, s, g, true);
  }
  static void ElementPathBits(const KxSMARTSSubSearchScreenCreator& c, KxSubSearchScreen& s, const Graph& g) {
    KxSMARTSScreenSetNitrogenBits(c, s, g);
    KxSMARTSScreenSetOxygenBits(c, s, g);
    KxSMARTSScreenSetSulphurBits(c, s, g);
    KxSMARTSScreenSetNitrogenOxygenBits(c, s, g);
  }
  static void PropaneBits(const KxSMARTSSubSearchScreenCreator& c, KxSubSearchScreen& s, const Graph& g) {
    KxSMARTSScreenSetPropaneBits(c, s, g, true);
  }
};

struct SmartsQuerySteps : SmartsQuerySide {
  static void SaturatedFragmentBits(const KxSMARTSSubSearchScreenCreator& c, KxSubSearchScreen& s, const Graph& g) {
    KxMDLScreenQuerySetSaturatedFragmentBits(c.GetFeatureBits(), s, g);
  }
  static void RingBits(const KxSMARTSSubSearchScreenCreator& c, KxSubSearchScreen& s, const Graph& g) {
    KxSMARTSScreenQuerySetRing3Bits(c, s, g);
    KxSMARTSScreenQuerySetRing4Bits(c, s, g);
    KxSMARTSScreenQuerySetRing5Bits(c, s, g);
    KxSMARTSScreenQuerySetRing6Bits(c, s, g);
  }
  static void SubstitutionBits(const KxSMARTSSubSearchScreenCreator& c, KxSubSearchScreen& s, const Graph& g) {
    KxSMARTSScreenQuerySetRingSubstitutionBits(c, s, g, false);
  }
  static void ElementPathBits(const KxSMARTSSubSearchScreenCreator& c, KxSubSearchScreen& s, const Graph& g) {
    KxSMARTSScreenQuerySetNitrogenBits(c, s, g);
    KxSMARTSScreenQuerySetOxygenBits(c, s, g);
    KxSMARTSScreenQuerySetSulphurBits(c, s, g);
    KxSMARTSScreenQuerySetNitrogenOxygenBits(c, s, g);
  }
  static void PropaneBits(const KxSMARTSSubSearchScreenCreator& c, KxSubSearchScreen& s, const Graph& g) {
    KxSMARTSScreenQuerySetPropaneBits(c, s, g, false);
  }
};

// Sets the features first, first + 1, ... as `count` reaches the
// thresholds from, from + step, ...
void SmartsSetThresholdRun(const KxSMARTSSubSearchScreenCreator& c, KxBitVector& screen, uint32_t first,
                           uint32_t last, uint32_t count, uint32_t from, uint32_t step) {
  for (uint32_t i = first; i <= last; ++i) KxScreenSetBitIfAtLeast(screen, c.FeatureBit(i), count, from + (i - first) * step);
}

// Whether the graph itself (a molecule, or a query's own atoms and bonds)
// has a simple cycle of one of `sizes`. A molecule in a scope asks the
// scope's cycle walk, which settles every size on one pass and keeps it;
// the ring searches would each walk every ring path again.
bool SmartsHasCycleOfSize(const KxMolBase& g, std::initializer_list<unsigned> sizes) {
  KxScreenMoleculeScope* scope = KxScreenMoleculeScope::For(g);
  for (unsigned s : sizes) {
    const KxSubSearch* cycle = KxScreenRingPattern(s);
    if (cycle && (scope ? scope->HasRing(s) : cycle->SingleMatch(g))) return true;
  }
  return false;
}

// The patterns of `list`; on a molecule, those of two rings are answered
// from the molecule's ring lists where they can be.
template <class Steps>
void SmartsApplyRingPairs(const KxScreenPatternList& list, const KxSMARTSScreenRingPairs& pairs,
                          KxBitVector& screen, const typename Steps::Graph& g) {
  for (size_t i = 0; i < list.size(); ++i) {
    if constexpr (Steps::kMolecule) {
      if (pairs[i]) {
        if (const auto* counted = dynamic_cast<const KxMultiScreenPattern*>(list[i].get())) {
          if (const std::optional<uint32_t> n = KxSMARTSScreenCountRingPairs(g, *pairs[i], counted->Enough())) {
            counted->SetBitsFromCount(screen, *n);
            continue;
          }
        } else if (const std::optional<bool> found = KxSMARTSScreenHasRingPair(g, *pairs[i])) {
          KxScreenSetBitIf(screen, static_cast<const KxScreenPattern&>(*list[i]).GetBit(), *found);
          continue;
        }
      }
    }
    Steps::Apply(*list[i], screen, g);
  }
}

// Ring-exo pattern i; on a molecule, one of a ring and a chain is counted
// from the molecule's ring list where it can be.
template <class Steps>
void SmartsApplyRingExo(const KxSMARTSSubSearchScreenCreator& c, size_t i, KxBitVector& screen,
                        const typename Steps::Graph& g) {
  const KxScreenPatternBase& p = *c.GetRingExoPatterns()[i];
  if constexpr (Steps::kMolecule) {
    if (const std::optional<KxSMARTSScreenRingChain>& shape = c.GetRingExoChains()[i]) {
      const auto& counted = static_cast<const KxMultiScreenPattern&>(p);
      if (const std::optional<uint32_t> n = KxSMARTSScreenCountRingChains(g, *shape, counted.Enough())) {
        counted.SetBitsFromCount(screen, *n);
        return;
      }
    }
  }
  Steps::Apply(p, screen, g);
}

// Shapes for the single-bit patterns of two rings, and the counted ones of
// two fused rings.
KxSMARTSScreenRingPairs SmartsRingPairsOf(const KxScreenPatternList& list) {
  KxSMARTSScreenRingPairs pairs;
  for (const auto& p : list) {
    const auto* single = dynamic_cast<const KxScreenPattern*>(p.get());
    const bool counted = dynamic_cast<const KxMultiScreenPattern*>(p.get()) != nullptr;
    std::optional<KxSMARTSScreenRingPair> pair;
    if (!p->IsFailed() && ((single && single->GetBit() != kKxScreenNoBit) || counted))
      pair = KxSMARTSScreenRingPairOf(p->GetSmarts());
    if (pair && counted && !pair->fused) pair.reset();
    pairs.push_back(pair);
  }
  return pairs;
}

// `setters` is what the setters count on: the query itself, or the
// molecule's summary.
template <class Steps, class SetterTarget>
bool SmartsMakeScreen(const KxSMARTSSubSearchScreenCreator& c, KxSubSearchScreen& screen,
                      const typename Steps::Graph& g, const SetterTarget& setters) {
  screen.SetScreenType(&c.GetScreenType());
  SmartsSetThresholdRun(c, screen, 0, 4, Steps::CarbonFragmentSize(g), 8, 2);
  SmartsSetThresholdRun(c, screen, 5, 11, Steps::SaturatedCarbonFragmentSize(g), 4, 2);
  SmartsSetThresholdRun(c, screen, 12, 16, Steps::CarbonRingFragmentSize(g), 8, 2);
  Steps::SaturatedFragmentBits(c, screen, g);

  if (const uint32_t system = KxScreenRingSystemSize(g); system != 0) {
    SmartsSetThresholdRun(c, screen, 40, 42, system, 10, 2);
    SmartsSetThresholdRun(c, screen, 43, 45, KxScreenCountRingAtoms3RingBonds(g), 1, 2);
    KxScreenSetBitIfAtLeast(screen, c.FeatureBit(46), KxScreenCountRingAtoms4RingBonds(g), 1);
    SmartsApplyRingPairs<Steps>(c.GetFusedRingPatterns(), c.GetFusedRingPairs(), screen, g);
    SmartsApplyRingPairs<Steps>(c.GetRingFrameworkPatterns(), c.GetRingFrameworkPairs(), screen, g);
  }

  Steps::RingBits(c, screen, g);
  static constexpr struct {
    uint32_t size, base;
  } kMediumRings[] = {{7, 117}, {8, 122}, {9, 125}};
  for (const auto& [size, base] : kMediumRings) {
    const uint32_t n = Steps::RingsOfSize(g, size);
    if (n == 0) continue;
    KxScreenSetBitIfAtLeast(screen, c.FeatureBit(base), n, 1);
    KxScreenSetBitIfAtLeast(screen, c.FeatureBit(base + 1), Steps::RingsWithHetero(g, size, 1), 1);
    KxScreenSetBitIfAtLeast(screen, c.FeatureBit(base + 2), Steps::RingsWithHetero(g, size, 2), 1);
    if (size == 7) {
      KxScreenSetBitIfAtLeast(screen, c.FeatureBit(120), Steps::AromaticRings(g, 7, c.GetScreenType().GetType()), 1);
      KxScreenSetBitIfAtLeast(screen, c.FeatureBit(121), Steps::SaturatedRings(g, 7), 1);
    }
  }
  KxSMARTSScreenSetRingBandBits(c, screen, g);
  Steps::SubstitutionBits(c, screen, g);
  // Testing "on a ring of 3, 4, 7 or 8 atoms" atom by atom is slow; without
  // such a cycle in the graph those patterns cannot match.
  const bool oddRings = SmartsHasCycleOfSize(g, {3, 4, 7, 8});
  for (size_t i = 0; i < c.GetRingExoPatterns().size(); ++i)
    if (oddRings || !c.RingExoNeedsOddRing(i)) SmartsApplyRingExo<Steps>(c, i, screen, g);

  SmartsApplyAll<Steps>(c.GetBondSetters(), screen, setters);
  SmartsApplyAll<Steps>(c.GetChargeSetters(), screen, setters);
  SmartsApplyAll<Steps>(c.GetCarbonSetters(), screen, setters);
  for (const KxSMARTSScreenGatedSetters& group : c.GetElementGroups())
    if (Steps::Apply(*group.gate, screen, setters) != 0) SmartsApplyAll<Steps>(group.setters, screen, setters);
  SmartsApplyAll<Steps>(c.GetFurtherElementSetters(), screen, setters);
  for (const KxSMARTSScreenGatedSetters& group : c.GetElementSetGroups())
    if (Steps::Apply(*group.gate, screen, setters) != 0) SmartsApplyAll<Steps>(group.setters, screen, setters);

  Steps::ElementPathBits(c, screen, g);
  SmartsApplyAll<Steps>(c.GetNitrogenSulphurPathPatterns(), screen, g);
  SmartsApplyAll<Steps>(c.GetOxygenSulphurPathPatterns(), screen, g);
  SmartsApplyAll<Steps>(c.GetPhosphorusOxygenPathPatterns(), screen, g);
  SmartsApplyAll<Steps>(c.GetNitrogenOxygenSulphurPathPatterns(), screen, g);
  SmartsApplyAll<Steps>(c.GetHalidePathPatterns(), screen, g);
  Steps::PropaneBits(c, screen, g);
  SmartsApplyAll<Steps>(c.GetFourAtomPatterns(), screen, g);
  return screen.HasScreenType();
}

}  // namespace

KxSMARTSSubSearchScreenCreator::KxSMARTSSubSearchScreenCreator()
    : KxSubSearchScreenCreatorBase(KxSMARTSScreenTypeId, 896, 0, 0, kKxSMARTSScreenBitOrder.data(),
                                   "SMARTS SubSearch Screen", "0.9.0"),
      featureBits_(kFeatureCount, 0) {
  RegisterRingFeatures();
  RegisterAtomFeatures();
  fusedRingPairs_ = SmartsRingPairsOf(fusedRings_);
  ringFrameworkPairs_ = SmartsRingPairsOf(ringFrameworks_);
  for (const auto& p : ringExo_) {
    const bool counted = dynamic_cast<const KxMultiScreenPattern*>(p.get()) && !p->IsFailed();
    ringExoChains_.push_back(counted ? KxSMARTSScreenRingChainOf(p->GetSmarts()) : std::nullopt);
  }
}

KxSMARTSSubSearchScreenCreator::~KxSMARTSSubSearchScreenCreator() = default;

bool KxSMARTSSubSearchScreenCreator::CheckQuery(const KxQMolBase& query, const char* label) const {
  const std::string name = GetScreenType().GetName();
  if (!KxQueryHasAllExprs(query)) {
    if (label) KxErrorHandler::Warning(KxGlobalErrorHandler, "%s : '%s' invalid query molecule!", label, name.c_str());
    return false;
  }
  if (KxQueryHasHydrogenAtom(query)) {
    if (label)
      KxErrorHandler::Warning(KxGlobalErrorHandler, "%s : '%s' can not be generated for a query with explicit hydrogen!",
                              label, name.c_str());
    return false;
  }
  if (KxQueryAtomExprTypesAllowed(query, SmartsAllowedAtomExprTypes()) &&
      KxQueryBondExprTypesAllowed(query, SmartsAllowedBondExprTypes()))
    return true;
  // The name comes first in this warning.
  if (label)
    KxErrorHandler::Warning(KxGlobalErrorHandler, "%s : '%s' can not be generated for a query!", name.c_str(), label);
  return false;
}

bool KxSMARTSSubSearchScreenCreator::PrepareQuery(KxQMolBase& query) const {
  {
    std::unique_ptr<KxIterBase<KxQAtomBase>> atoms(query.GetQAtoms());
    for (; atoms->IsValid(); atoms->Next()) {
      uint32_t element = 0;
      if (KxExprRequiredElement(atoms->Current().GetExpr(), element).IsTrue()) atoms->Current().SetAtomicNum(element);
    }
    std::unique_ptr<KxIterBase<KxQBondBase>> bonds(query.GetQBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      uint32_t order = 0;
      if (KxExprRequiredBondOrder(bonds->Current().GetExpr(), order).IsTrue()) bonds->Current().SetOrder(order);
    }
  }
  KxFindRingAtomsAndBonds(query);
  return true;
}

bool KxSMARTSSubSearchScreenCreator::PrepareMolecule(KxMolBase& mol) const { return KxScreenPrepareMolecule(mol); }

bool KxSMARTSSubSearchScreenCreator::MakeQueryScreen(KxSubSearchScreen& screen, const KxQMolBase& query) const {
  return KxScreenMakeWithinBudget(*this, screen, query, false,
                                  [&] { return SmartsMakeScreen<SmartsQuerySteps>(*this, screen, query, query); });
}

bool KxSMARTSSubSearchScreenCreator::MakeMoleculeScreen(KxSubSearchScreen& screen, const KxMolBase& mol) const {
  std::unique_ptr<KxMolBase> swept;
  const KxMolBase& m = KxScreenSweptMolecule(mol, swept);
  KxScreenMoleculeScope rings(m);
  // The thread's summary keeps its arrays from one screen to the next while
  // they are of a usual molecule's size (a large molecule's are let go after
  // its screen); a screen made while another is being made on the thread
  // reads its own.
  thread_local KxScreenMoleculeSummary kept;
  thread_local bool keptInUse = false;
  std::optional<KxScreenMoleculeSummary> own;
  KxScreenMoleculeSummary& summary = keptInUse ? own.emplace() : kept;
  struct Lease {
    bool* inUse;
    KxScreenMoleculeSummary& summary;
    ~Lease() {
      if (!inUse) return;
      *inUse = false;
      if (summary.HeldBytes() > kKeptSummaryBytes) summary = KxScreenMoleculeSummary();
    }
  } lease{keptInUse ? nullptr : &keptInUse, summary};
  keptInUse = true;
  summary.Read(m);
  return KxScreenMakeWithinBudget(*this, screen, m, true,
                                  [&] { return SmartsMakeScreen<SmartsMoleculeSteps>(*this, screen, m, summary); });
}

KxSubSearchScreenCreatorBase* KxNewSMARTSSubSearchScreenCreator() { return new KxSMARTSSubSearchScreenCreator; }

}  // namespace KxChem
