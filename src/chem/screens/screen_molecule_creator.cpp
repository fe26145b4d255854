// Making molecule screens: the molecule side and the query side walk the
// same features in the same order; the query side counts only what the
// query's expressions force, so every bit of a query's screen is also set in
// the screen of every molecule the query matches.
#include "chem/screens/screen_molecule_creator.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chem/perception/rings.h"
#include "chem/query/expr_analysis.h"
#include "chem/query/expr_fusion.h"
#include "chem/screens/screen_bits.h"
#include "chem/screens/screen_fragments.h"
#include "chem/screens/screen_prepare.h"
#include "chem/screens/screen_rings.h"
#include "system/error_handler.h"

namespace KxChem {

namespace {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

// What differs between screening a molecule and screening a query.
struct MoleculeScreenSide {
  using Graph = KxMolBase;
  // MakeScreen tests this with if constexpr to choose between the molecule and query forms of the
  // calls not routed through this struct.
  static constexpr bool kMolecule = true;
  static uint32_t CarbonFragment(const Graph& g) { return KxScreenCarbonFragmentSize(g); }
  static uint32_t SaturatedCarbonFragment(const Graph& g) { return KxScreenSaturatedCarbonFragmentSize(g); }
  static uint32_t CarbonRingFragment(const Graph& g) { return KxScreenCarbonRingFragmentSize(g); }
  static uint32_t RingsOfSize(const Graph& g, uint32_t size) { return KxScreenCountRingsOfSize(g, size); }
  static uint32_t RingsWithHetero(const Graph& g, uint32_t size, uint32_t k) {
    return KxScreenCountRingsWithHetero(g, size, k);
  }
  static uint32_t RingsWithElement(const Graph& g, uint32_t size, uint32_t element, uint32_t k) {
    return KxScreenCountRingsWithElement(g, size, element, k);
  }
  static bool HasPath(const Graph& g, const KxScreenNumberList& path) { return KxScreenHasPath(g, path); }
  static bool HasNeighbours(const Graph& g, uint32_t centre, const KxScreenNumberList& pairs, bool ringOnly) {
    return KxScreenHasNeighbourElements(g, centre, pairs, ringOnly);
  }
  // Returns the setter's count; MakeScreen gates the halogen setters on the halide setter's
  // result.
  static uint32_t ApplySetter(const KxScreenSetterBase& s, KxSubSearchScreen& screen, const Graph& g) {
    return s.SetMoleculeBits(screen, g);
  }
  static void UncommonRare(KxSubSearchScreen& screen, const Graph& g, const KxScreenPatternBase& general,
                           uint32_t uncommonBit, const KxScreenPatternList& common, uint32_t rareBit,
                           const KxScreenPatternList& uncommon) {
    KxScreenSetUncommonRareBits(screen, g, general, uncommonBit, common, rareBit, uncommon);
  }
};

// Query counterpart: each member calls the Query form, which counts only what the query's
// expressions force.
struct QueryScreenSide {
  using Graph = KxQMolBase;
  static constexpr bool kMolecule = false;
  static uint32_t CarbonFragment(const Graph& g) { return KxScreenQueryCarbonFragmentSize(g); }
  static uint32_t SaturatedCarbonFragment(const Graph& g) { return KxScreenQuerySaturatedCarbonFragmentSize(g); }
  static uint32_t CarbonRingFragment(const Graph& g) { return KxScreenQueryCarbonRingFragmentSize(g); }
  static uint32_t RingsOfSize(const Graph& g, uint32_t size) { return KxScreenQueryCountRingsOfSize(g, size); }
  static uint32_t RingsWithHetero(const Graph& g, uint32_t size, uint32_t k) {
    return KxScreenQueryCountRingsWithHetero(g, size, k);
  }
  static uint32_t RingsWithElement(const Graph& g, uint32_t size, uint32_t element, uint32_t k) {
    return KxScreenQueryCountRingsWithElement(g, size, element, k);
  }
  static bool HasPath(const Graph& g, const KxScreenNumberList& path) { return KxScreenQueryHasPath(g, path); }
  static bool HasNeighbours(const Graph& g, uint32_t centre, const KxScreenNumberList& pairs, bool ringOnly) {
    return KxScreenQueryHasNeighbourElements(g, centre, pairs, ringOnly);
  }
  static uint32_t ApplySetter(const KxScreenSetterBase& s, KxSubSearchScreen& screen, const Graph& g) {
    return s.SetQueryBits(screen, g);
  }
  // The rule compares how many general matches the element patterns
  // explain. Matched on a query graph, those patterns see the atoms'
  // stored elements, and a query parsed from SMARTS stores none (its
  // expressions carry them), so its sums fall short and would claim an
  // uncommon feature every matching molecule lacks. The rule runs only on
  // queries whose atoms store the element their expressions require.
  static void UncommonRare(KxSubSearchScreen& screen, const Graph& g, const KxScreenPatternBase& general,
                           uint32_t uncommonBit, const KxScreenPatternList& common, uint32_t rareBit,
                           const KxScreenPatternList& uncommon) {
    if (StoresRequiredElements(g))
      KxScreenQuerySetUncommonRareBits(screen, g, general, uncommonBit, common, rareBit, uncommon);
  }
  // True only when every atom's expression determines an element equal to its stored atomic
  // number. It stops at the first atom that fails; a query with no atoms gives true.
  static bool StoresRequiredElements(const Graph& g) {
    std::unique_ptr<KxIterBase<KxQAtomBase>> it(g.GetQAtoms());
    for (; it->IsValid(); it->Next()) {
      uint32_t element = 0;
      if (!KxExprRequiredElement(it->Current().GetExpr(), element).IsTrue() ||
          element != it->Current().GetAtomicNum())
        return false;
    }
    return true;
  }
};

// The general patterns that only count: one set per side, built on first use.
template <class Side>
struct BranchPatterns {
  // Any atoms joined by any bond. These serve as general patterns whose matches the common and
  // uncommon lists are weighed against.
  KxScreenPattern ethane{"*~*"};
  KxScreenPattern propane{"*~*~*"};
  KxScreenPattern tertiary{"*(~*)(~*)~*"};
  KxScreenPattern quaternary{"*(~*)(~*)(~*)~*"};
  // Built once per Side on first call. C++ makes the initialisation of a function-local static
  // thread-safe, and each instantiation has its own set.
  static const BranchPatterns& Get() {
    static const BranchPatterns patterns;
    return patterns;
  }
};

// While a query screen is made: the query and its copy whose atoms carry the
// elements their expressions require. The screen patterns test elements by
// atomic number, and a query parsed from SMARTS keeps its elements in its
// expressions only: on its own graph a negated element class ("not C, N,
// O, ...") would match every atom and claim a feature no matching molecule
// has.
struct TypedQuery {
  // Compared by address with the graph a pattern is about to run on; null while no query screen is
  // being made on this thread.
  const KxMolBase* query = nullptr;
  const KxQMolBase* typed = nullptr;
};
// thread_local, so screens made at the same time on different threads never see each other's
// query.
thread_local TypedQuery tTypedQuery;

struct TypedQueryScope {
  // Saves the current pair and installs the new one. The destructor restores it, so nested scopes
  // unwind in order.
  TypedQueryScope(const KxQMolBase& query, const KxQMolBase& typed) : outer_(tTypedQuery) {
    tTypedQuery = {&query, &typed};
  }
  ~TypedQueryScope() { tTypedQuery = outer_; }
  // Copies are deleted so the saved pair is restored exactly once.
  TypedQueryScope(const TypedQueryScope&) = delete;
  TypedQueryScope& operator=(const TypedQueryScope&) = delete;

 private:
  TypedQuery outer_;
};

// One pattern's bits on a molecule, or on the typed copy of the query whose
// screen is being made.
bool PatternBits(const KxScreenPatternBase& p, KxSubSearchScreen& screen, const KxMolBase& mol) {
  // Only the exact query object given to MakeQueryScreen is redirected, to its typed copy;
  // molecules and any other graph use the pattern directly. Callers take a false result as grounds
  // to skip the rest of a family.
  if (tTypedQuery.query == &mol) return KxScreenQueryPatternBits(p, screen, *tTypedQuery.typed);
  return p.SetBits(screen, mol);
}

void ApplyPatterns(KxSubSearchScreen& screen, const KxMolBase& mol, const KxScreenPatternList& patterns) {
  for (size_t i = 0; i < patterns.size(); ++i) {
    // The prefetch for index i is issued before that pattern is applied.
    KxScreenPrefetchPatterns(patterns, i);
    PatternBits(*patterns[i], screen, mol);
  }
}

const std::set<uint32_t>& AllowedAtomExprTypes() {
  // Expression type codes an atom may use for CheckQuery to accept the query; built once on first
  // use.
  static const std::set<uint32_t> types{1, 5, 6, 7, 11, 14, 16, 41, 44, 45};
  return types;
}

const std::set<uint32_t>& AllowedBondExprTypes() {
  static const std::set<uint32_t> types{1, 7, 16, 24, 50, 51, 54};
  // Expression type codes a bond may use for CheckQuery to accept the query; built once on first
  // use.
  return types;
}

}  // namespace

// ------------------------------------------------------------- queries

bool KxMoleculeSubSearchScreenCreator::CheckQuery(const KxQMolBase& query, const char* label) const {
  const std::string name = GetScreenType().GetName();
  // Labels and names are arguments, never the format.
  const auto refuse = [&](const char* format, const char* first, const char* second) {
    // Warns only when `label` is non-null, so a null label makes this a silent check. It always
    // returns false, so `return refuse(...)` rejects the query.
    if (label) KxErrorHandler::Warning(KxGlobalErrorHandler, format, first, second);
    return false;
  };
  // Checks run in order, and the first one that fails picks the message.
  if (!KxQueryHasAllExprs(query))
    return refuse("%s : '%s' invalid query molecule!", label, name.c_str());
  if (KxQueryHasHydrogenAtom(query))
    return refuse("%s : '%s' can not be generated for a query with explicit hydrogen!", name.c_str(), label);
  {
    std::unique_ptr<KxIterBase<KxQAtomBase>> it(query.GetQAtoms());
    for (; it->IsValid(); it->Next()) {
      uint32_t element = 0;
      // An atom whose element is undetermined or 0 is refused. That leaves every atom of an
      // accepted query with a known element, which the typed copy relies on.
      if (!KxExprRequiredElement(it->Current().GetExpr(), element).IsTrue() || element == 0)
        return refuse("%s : '%s' can not be generated for a query with undefined atomic number!", name.c_str(),
                      label);
    }
  }
  {
    std::unique_ptr<KxIterBase<KxQBondBase>> it(query.GetQBonds());
    for (; it->IsValid(); it->Next()) {
      const KxExprBase* expr = it->Current().GetExpr();
      uint8_t aromatic = 0;
      // A bond required aromatic passes without an order. Any other bond needs a determined,
      // non-zero order.
      if (KxExprRequiredAromaticity(expr, aromatic).IsTrue() && aromatic) continue;
      uint32_t order = 0;
      if (!KxExprRequiredBondOrder(expr, order).IsTrue() || order == 0)
        return refuse("%s : '%s' can not be generated for a query with undefined bond order!", name.c_str(), label);
    }
  }
  // The query is accepted only when both its atom and its bond expression types fall in the
  // allowed sets.
  if (KxQueryAtomExprTypesAllowed(query, AllowedAtomExprTypes()) &&
      KxQueryBondExprTypesAllowed(query, AllowedBondExprTypes()))
    return true;
  return refuse("%s : '%s' can not be generated for a query!", name.c_str(), label);
}

// Always returns true. Ring perception sets the query's ring flags, which the query ring-fragment
// measure reads.
bool KxMoleculeSubSearchScreenCreator::PrepareQuery(KxQMolBase& query) const {
  KxPrepareQueryForScreen(query);
  KxFindRingAtomsAndBonds(query);
  return true;
}

bool KxMoleculeSubSearchScreenCreator::PrepareMolecule(KxMolBase& mol) const { return KxScreenPrepareMolecule(mol); }

bool KxMoleculeSubSearchScreenCreator::MakeQueryScreen(KxSubSearchScreen& screen, const KxQMolBase& query) const {
  // `typed` is declared before `scope`, so the scope is destroyed first and tTypedQuery never
  // points at a freed copy.
  const std::unique_ptr<KxQMolBase> typed = KxScreenQueryWithRequiredElements(query);
  TypedQueryScope scope(query, *typed);
  return KxScreenMakeWithinBudget(*this, screen, query, false,
                                  [&] { return MakeScreen<QueryScreenSide>(screen, query); });
}

bool KxMoleculeSubSearchScreenCreator::MakeMoleculeScreen(KxSubSearchScreen& screen, const KxMolBase& mol) const {
  std::unique_ptr<KxMolBase> swept;
  // `m` is either `mol` or the copy owned by `swept`, so `swept` must outlive every use of `m`.
  const KxMolBase& m = KxScreenSweptMolecule(mol, swept);
  // Held for the whole walk over `m`. KxScreenCountAtomsWithHeteroNeighbours looks the scope up
  // with KxScreenMoleculeScope::For and keeps its per-radius counts in it when one is found.
  KxScreenMoleculeScope rings(m);
  return KxScreenMakeWithinBudget(*this, screen, m, true, [&] { return MakeScreen<MoleculeScreenSide>(screen, m); });
}

// ------------------------------------------------------------- the walk

template <class Side>
bool KxMoleculeSubSearchScreenCreator::MakeScreen(KxSubSearchScreen& screen, const typename Side::Graph& mol) const {
  // The screen type is set first; the return value reports whether the screen still has a type at
  // the end.
  screen.SetScreenType(&GetScreenType());
  const auto atLeast = [&](uint32_t feature, uint32_t count, uint32_t threshold) {
    KxScreenSetBitIfAtLeast(screen, featureBits_[feature], count, threshold);
  };

  // Fragment sizes (features 17 to 41 stay clear on both sides).
  const uint32_t carbon = Side::CarbonFragment(mol);
  // Features 0 to 4 use thresholds 8, 10, 12, 14 and 16.
  for (uint32_t i = 0; i <= 4; ++i) atLeast(i, carbon, 2 * i + 8);
  const uint32_t saturated = Side::SaturatedCarbonFragment(mol);
  // Features 5 to 11 use thresholds 4 to 16 in steps of 2.
  for (uint32_t i = 5; i <= 11; ++i) atLeast(i, saturated, 2 * i - 6);
  const uint32_t ringCarbon = Side::CarbonRingFragment(mol);
  // Features 12 to 16 use thresholds 8 to 16 in steps of 2.
  for (uint32_t i = 12; i <= 16; ++i) atLeast(i, ringCarbon, 2 * i - 16);

  // Ring systems.
  if (const uint32_t system = KxScreenRingSystemSize(mol); system != 0) {
    // Features 42 to 45 use thresholds 10 to 16, and 46 to 48 use thresholds 1, 3 and 5. Without
    // any ring system this whole block, including the fused and framework patterns, is skipped and
    // its bits stay clear.
    for (uint32_t i = 42; i <= 45; ++i) atLeast(i, system, 2 * i - 74);
    const uint32_t fused = KxScreenCountRingAtoms3RingBonds(mol);
    for (uint32_t i = 46; i <= 48; ++i) atLeast(i, fused, 2 * i - 91);
    atLeast(49, KxScreenCountRingAtoms4RingBonds(mol), 1);
    ApplyPatterns(screen, mol, fusedRing_);
    ApplyPatterns(screen, mol, ringFramework_);
  }
  // Three-membered rings use features 50 and 51, four-membered rings 52 and 53. The hetero count
  // is taken only when some ring of that size exists.
  for (const uint32_t size : {3u, 4u}) {
    const uint32_t feature = size == 3 ? 50 : 52;
    if (const uint32_t rings = Side::RingsOfSize(mol, size); rings != 0) {
      atLeast(feature, rings, 1);
      atLeast(feature + 1, Side::RingsWithHetero(mol, size, 1), 1);
    }
  }

  // Molecule calls pass override true and query calls pass false. Where counting breaks down, only
  // the molecule side sets the fallback bits, so a query's bits stay within those of every
  // molecule it matches.
  if constexpr (Side::kMolecule) {
    SetFiveRingBits(screen, mol);
    SetSixRingBits(screen, mol);
    SetLargeRingBits(screen, mol);
    SetRingSubstitutionBits(screen, mol, true);
  } else {
    SetQueryFiveRingBits(screen, mol);
    SetQuerySixRingBits(screen, mol);
    SetQueryLargeRingBits(screen, mol);
    SetQueryRingSubstitutionBits(screen, mol, false);
  }
  // Takes a plain KxMolBase and works through PatternBits, so on a query it runs on the typed
  // copy.
  ExocyclicBits(screen, mol);

  // Bonds, charges, halogens (only with a halide) and elements.
  for (const auto& s : bondSetters_) Side::ApplySetter(*s, screen, mol);
  for (const auto& s : chargeSetters_) Side::ApplySetter(*s, screen, mol);
  // Halogen setters run only when the halide setter reports a non-zero count.
  if (Side::ApplySetter(*halideSetter_, screen, mol) != 0)
    for (const auto& s : halogenSetters_) Side::ApplySetter(*s, screen, mol);
  for (const auto& s : elementSetters_) Side::ApplySetter(*s, screen, mol);

  if constexpr (Side::kMolecule) {
    SetCarbonPatternBits(screen, mol);
    SetNitrogenPatternBits(screen, mol);
    SetOxygenPatternBits(screen, mol);
    SetSulfurPatternBits(screen, mol);
    SetNitrogenOxygenPatternBits(screen, mol);
  } else {
    SetQueryCarbonPatternBits(screen, mol);
    SetQueryNitrogenPatternBits(screen, mol);
    SetQueryOxygenPatternBits(screen, mol);
    SetQuerySulfurPatternBits(screen, mol);
    SetQueryNitrogenOxygenPatternBits(screen, mol);
  }
  // These lists run on both sides with no gate.
  for (const KxScreenPatternList* list :
       {&nitrogenSulphur_, &oxygenSulphur_, &phosphorusOxygen_, &nitrogenOxygenSulphur_, &halide_})
    ApplyPatterns(screen, mol, *list);

  if constexpr (Side::kMolecule) {
    SetTertiaryBits(screen, mol, true);
    SetQuaternaryBits(screen, mol, true);
  } else {
    SetQueryTertiaryBits(screen, mol, false);
    SetQueryQuaternaryBits(screen, mol, false);
  }
  // The ethane family's uncommon and rare bits are features 136 and 137.
  Side::UncommonRare(screen, mol, BranchPatterns<Side>::Get().ethane, featureBits_[136], ethaneCommon_,
                     featureBits_[137], ethaneUncommon_);
  if constexpr (Side::kMolecule)
    SetPropaneBits(screen, mol, true);
  else
    SetQueryPropaneBits(screen, mol, false);
  ApplyPatterns(screen, mol, butane_);
  return screen.HasScreenType();
}

void KxMoleculeSubSearchScreenCreator::ExocyclicBits(KxSubSearchScreen& screen, const KxMolBase& mol) const {
  // The patterns led by [r3,r4,r7,r8] cannot match without a ring of one of
  // those sizes, and testing ring sizes atom by atom is costly: they are
  // skipped, with the same result, when the cheap ring counts rule it out.
  std::vector<unsigned> parts(mol.GetMaxAtomIdx(), 0);
  // The empty check keeps data() of an empty vector from being passed.
  const unsigned systems = parts.empty() ? 0 : KxDetermineRingSystems(mol, parts.data());
  if (systems == 0) return;  // every exocyclic pattern starts in a ring
  static const std::vector<unsigned> kOddSizes = {3, 4, 7, 8};
  const bool oddRings = KxScreenHasRingOfSizes(mol, systems, parts, kOddSizes);
  for (size_t i = 0; i < exocyclic_.size(); ++i) {
    // Patterns flagged in exocyclicOddRing_ are skipped when no ring of size 3, 4, 7 or 8 exists.
    if (!oddRings && exocyclicOddRing_[i]) continue;
    KxScreenPrefetchPatterns(exocyclic_, i);
    PatternBits(*exocyclic_[i], screen, mol);
  }
}

template <class Side>
void KxMoleculeSubSearchScreenCreator::RingFamilyBits(KxSubSearchScreen& screen, const typename Side::Graph& mol,
                                                      uint32_t size, const RingFamily& all,
                                                      const RingFamily& aromatic, const RingFamily& saturated,
                                                      uint32_t firstFeature, uint32_t heteroFeature) const {
  // If the family's general pattern does not match, no bit of the family is set, including its
  // hetero bits. The layout is: all rings at firstFeature and +1, aromatic at +2 and +3, saturated
  // at +4 and +5; heteroFeature holds the next eight.
  if (!PatternBits(*all.general, screen, mol)) return;
  uint32_t feature = firstFeature;
  ApplyPatterns(screen, mol, all.patterns);
  Side::UncommonRare(screen, mol, *all.general, featureBits_[feature], all.patterns, featureBits_[feature + 1],
                     all.uncommon);
  for (const RingFamily* family : {&aromatic, &saturated}) {
    // The feature advances before the test, so a skipped family never shifts the features of the
    // next one.
    feature += 2;
    if (!PatternBits(*family->general, screen, mol)) continue;
    ApplyPatterns(screen, mol, family->patterns);
    Side::UncommonRare(screen, mol, *family->general, featureBits_[feature], family->patterns,
                       featureBits_[feature + 1], family->uncommon);
  }
  if (size == 6) ApplyPatterns(screen, mol, sixAliphatic_);

  // h1, h2 and h3 count the rings of this size with at least 1, 2 and 3 hetero atoms.
  const uint32_t h1 = Side::RingsWithHetero(mol, size, 1);
  const uint32_t h2 = Side::RingsWithHetero(mol, size, 2);
  const uint32_t h3 = Side::RingsWithHetero(mol, size, 3);
  const auto atLeast = [&](uint32_t f, uint32_t count, uint32_t threshold) {
    KxScreenSetBitIfAtLeast(screen, featureBits_[f], count, threshold);
  };
  atLeast(heteroFeature, h1, 1);
  atLeast(heteroFeature + 1, h1, 2);
  atLeast(heteroFeature + 2, h2, 1);
  atLeast(heteroFeature + 3, h3, 1);
  uint32_t n1 = 0, n2 = 0, o1 = 0, s1 = 0;
  // Element counts are taken only when some ring has a hetero atom. n2 is taken only when n1 is
  // non-zero, since a ring with two nitrogens also has one. Counts left at zero keep their bits
  // clear.
  if (h1 != 0) {
    n1 = Side::RingsWithElement(mol, size, 7, 1);
    if (n1 != 0) n2 = Side::RingsWithElement(mol, size, 7, 2);
    o1 = Side::RingsWithElement(mol, size, 8, 1);
    s1 = Side::RingsWithElement(mol, size, 16, 1);
  }
  atLeast(heteroFeature + 4, n1, 1);
  atLeast(heteroFeature + 5, n2, 1);
  atLeast(heteroFeature + 6, o1, 1);
  atLeast(heteroFeature + 7, s1, 1);
}

template <class Side>
void KxMoleculeSubSearchScreenCreator::LargeRingBits(KxSubSearchScreen& screen,
                                                     const typename Side::Graph& mol) const {
  std::vector<unsigned> parts(mol.GetMaxAtomIdx(), 0);
  const unsigned systems = parts.empty() ? 0 : KxDetermineRingSystems(mol, parts.data());
  if (systems == 0) return;
  // Ring sizes 7, 8 and 9 set features 82, 83 and 84.
  for (uint32_t size = 7; size <= 9; ++size)
    KxScreenSetBitIfAtLeast(screen, featureBits_[82 + size - 7], Side::RingsOfSize(mol, size), 1);
  // Size ranges 10–12, 13–15, 16–19 and 20–30 set features 85 to 88; larger rings set none of
  // them.
  static const std::vector<unsigned> kRanges[] = {
      {10, 11, 12}, {13, 14, 15}, {16, 17, 18, 19}, {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}};
  for (uint32_t i = 0; i < 4; ++i)
    KxScreenSetBitIf(screen, featureBits_[85 + i], KxScreenHasRingOfSizes(mol, systems, parts, kRanges[i]));
}

template <class Side>
void KxMoleculeSubSearchScreenCreator::RingSubstitutionBits(KxSubSearchScreen& screen,
                                                            const typename Side::Graph& mol, bool override) const {
  // A crowded or bridged ring system defeats the counting: the molecule
  // side then sets every uncommon and rare bit of these families.
  const bool crowded = KxScreenHasHighDegreeRingSystem(mol);
  // Features 89 to 98 give two bits to each of the five families below.
  if (crowded && override)
    for (uint32_t f = 89; f <= 98; ++f) screen.SetBit(featureBits_[f]);
  for (const SubstitutionFamily* family : {&fiveOrto_, &fiveMeta_, &sixOrto_, &sixMeta_, &sixPara_}) {
    if (PatternBits(*family->general, screen, mol)) {
      ApplyPatterns(screen, mol, family->patterns);
      // Counting is skipped for a crowded system on both sides, so the query side leaves these
      // bits clear.
      if (!crowded)
        Side::UncommonRare(screen, mol, *family->general, featureBits_[family->uncommonFeature], family->patterns,
                           featureBits_[family->uncommonFeature + 1], family->uncommon);
    }
    // The atom patterns run whether or not the general pattern matched.
    ApplyPatterns(screen, mol, family->atoms);
  }
}

template <class Side>
void KxMoleculeSubSearchScreenCreator::ChainBits(KxSubSearchScreen& screen, const typename Side::Graph& mol,
                                                 const std::vector<ChainTest>& tests,
                                                 const KxScreenPatternList& patterns) const {
  for (const ChainTest& t : tests) {
    const bool found =
        t.isPath ? Side::HasPath(mol, t.numbers) : Side::HasNeighbours(mol, t.centre, t.numbers, t.ringOnly);
    KxScreenSetBitIf(screen, featureBits_[t.feature], found);
  }
  ApplyPatterns(screen, mol, patterns);
}

template <class Side>
void KxMoleculeSubSearchScreenCreator::BranchBits(KxSubSearchScreen& screen, const typename Side::Graph& mol,
                                                  bool override, const KxScreenPatternList& patterns,
                                                  const KxScreenPatternBase& general, uint32_t uncommonFeature,
                                                  const KxScreenPatternList& common,
                                                  const KxScreenPatternList& uncommon) const {
  // The branch patterns always run; only the uncommon and rare counting depends on three-membered
  // rings.
  ApplyPatterns(screen, mol, patterns);
  // A three-membered ring makes one atom set match a branch pattern in
  // several ways, which defeats the counting: the molecule side then sets
  // both bits.
  if (Side::RingsOfSize(mol, 3) != 0) {
    // With override set, both bits are set and the return skips counting. The query side sets
    // neither.
    if (override) KxScreenSetBits(screen, {featureBits_[uncommonFeature], featureBits_[uncommonFeature + 1]});
    return;
  }
  Side::UncommonRare(screen, mol, general, featureBits_[uncommonFeature], common, featureBits_[uncommonFeature + 1],
                     uncommon);
}

// ------------------------------------------------------------- family pairs

void KxMoleculeSubSearchScreenCreator::SetFiveRingBits(KxSubSearchScreen& screen, const KxMolBase& mol) const {
  // The five-ring families use features 54 to 59, and their hetero bits 60 to 67.
  RingFamilyBits<MoleculeScreenSide>(screen, mol, 5, fiveRing_, aromaticFiveRing_, saturatedFiveRing_, 54, 60);
}
void KxMoleculeSubSearchScreenCreator::SetQueryFiveRingBits(KxSubSearchScreen& screen,
                                                            const KxQMolBase& query) const {
  RingFamilyBits<QueryScreenSide>(screen, query, 5, fiveRing_, aromaticFiveRing_, saturatedFiveRing_, 54, 60);
}
void KxMoleculeSubSearchScreenCreator::SetSixRingBits(KxSubSearchScreen& screen, const KxMolBase& mol) const {
  // The six-ring families use features 68 to 73, and their hetero bits 74 to 81.
  RingFamilyBits<MoleculeScreenSide>(screen, mol, 6, sixRing_, aromaticSixRing_, saturatedSixRing_, 68, 74);
}
void KxMoleculeSubSearchScreenCreator::SetQuerySixRingBits(KxSubSearchScreen& screen, const KxQMolBase& query) const {
  RingFamilyBits<QueryScreenSide>(screen, query, 6, sixRing_, aromaticSixRing_, saturatedSixRing_, 68, 74);
}
void KxMoleculeSubSearchScreenCreator::SetLargeRingBits(KxSubSearchScreen& screen, const KxMolBase& mol) const {
  LargeRingBits<MoleculeScreenSide>(screen, mol);
}
void KxMoleculeSubSearchScreenCreator::SetQueryLargeRingBits(KxSubSearchScreen& screen,
                                                             const KxQMolBase& query) const {
  LargeRingBits<QueryScreenSide>(screen, query);
}
void KxMoleculeSubSearchScreenCreator::SetRingSubstitutionBits(KxSubSearchScreen& screen, const KxMolBase& mol,
                                                               bool override) const {
  RingSubstitutionBits<MoleculeScreenSide>(screen, mol, override);
}
void KxMoleculeSubSearchScreenCreator::SetQueryRingSubstitutionBits(KxSubSearchScreen& screen,
                                                                    const KxQMolBase& query, bool override) const {
  RingSubstitutionBits<QueryScreenSide>(screen, query, override);
}
void KxMoleculeSubSearchScreenCreator::SetCarbonPatternBits(KxSubSearchScreen& screen, const KxMolBase& mol) const {
  ChainBits<MoleculeScreenSide>(screen, mol, carbonTests_, carbon_);
}
void KxMoleculeSubSearchScreenCreator::SetQueryCarbonPatternBits(KxSubSearchScreen& screen,
                                                                 const KxQMolBase& query) const {
  ChainBits<QueryScreenSide>(screen, query, carbonTests_, carbon_);
}
void KxMoleculeSubSearchScreenCreator::SetNitrogenPatternBits(KxSubSearchScreen& screen,
                                                              const KxMolBase& mol) const {
  ChainBits<MoleculeScreenSide>(screen, mol, nitrogenTests_, nitrogen_);
}
void KxMoleculeSubSearchScreenCreator::SetQueryNitrogenPatternBits(KxSubSearchScreen& screen,
                                                                   const KxQMolBase& query) const {
  ChainBits<QueryScreenSide>(screen, query, nitrogenTests_, nitrogen_);
}
void KxMoleculeSubSearchScreenCreator::SetOxygenPatternBits(KxSubSearchScreen& screen, const KxMolBase& mol) const {
  ChainBits<MoleculeScreenSide>(screen, mol, oxygenTests_, oxygen_);
}
void KxMoleculeSubSearchScreenCreator::SetQueryOxygenPatternBits(KxSubSearchScreen& screen,
                                                                 const KxQMolBase& query) const {
  ChainBits<QueryScreenSide>(screen, query, oxygenTests_, oxygen_);
}
void KxMoleculeSubSearchScreenCreator::SetSulfurPatternBits(KxSubSearchScreen& screen, const KxMolBase& mol) const {
  ChainBits<MoleculeScreenSide>(screen, mol, sulphurTests_, sulphur_);
}
void KxMoleculeSubSearchScreenCreator::SetQuerySulfurPatternBits(KxSubSearchScreen& screen,
                                                                 const KxQMolBase& query) const {
  ChainBits<QueryScreenSide>(screen, query, sulphurTests_, sulphur_);
}
void KxMoleculeSubSearchScreenCreator::SetNitrogenOxygenPatternBits(KxSubSearchScreen& screen,
                                                                    const KxMolBase& mol) const {
  ChainBits<MoleculeScreenSide>(screen, mol, nitrogenOxygenTests_, nitrogenOxygen_);
}
void KxMoleculeSubSearchScreenCreator::SetQueryNitrogenOxygenPatternBits(KxSubSearchScreen& screen,
                                                                         const KxQMolBase& query) const {
  ChainBits<QueryScreenSide>(screen, query, nitrogenOxygenTests_, nitrogenOxygen_);
}
void KxMoleculeSubSearchScreenCreator::SetTertiaryBits(KxSubSearchScreen& screen, const KxMolBase& mol,
                                                       bool override) const {
  // Tertiary uses features 132 and 133, quaternary 134 and 135.
  BranchBits<MoleculeScreenSide>(screen, mol, override, tertiary_, BranchPatterns<MoleculeScreenSide>::Get().tertiary,
                                 132, tertiaryCommon_, tertiaryUncommon_);
}
void KxMoleculeSubSearchScreenCreator::SetQueryTertiaryBits(KxSubSearchScreen& screen, const KxQMolBase& query,
                                                            bool override) const {
  BranchBits<QueryScreenSide>(screen, query, override, tertiary_, BranchPatterns<QueryScreenSide>::Get().tertiary,
                              132, tertiaryCommon_, tertiaryUncommon_);
}
void KxMoleculeSubSearchScreenCreator::SetQuaternaryBits(KxSubSearchScreen& screen, const KxMolBase& mol,
                                                         bool override) const {
  BranchBits<MoleculeScreenSide>(screen, mol, override, quaternary_,
                                 BranchPatterns<MoleculeScreenSide>::Get().quaternary, 134, quaternaryCommon_,
                                 quaternaryUncommon_);
}
void KxMoleculeSubSearchScreenCreator::SetQueryQuaternaryBits(KxSubSearchScreen& screen, const KxQMolBase& query,
                                                              bool override) const {
  BranchBits<QueryScreenSide>(screen, query, override, quaternary_, BranchPatterns<QueryScreenSide>::Get().quaternary,
                              134, quaternaryCommon_, quaternaryUncommon_);
}
void KxMoleculeSubSearchScreenCreator::SetPropaneBits(KxSubSearchScreen& screen, const KxMolBase& mol,
                                                      bool override) const {
  // propane_ serves as both the applied list and the common list. Its features are 138 and 139.
  BranchBits<MoleculeScreenSide>(screen, mol, override, propane_, BranchPatterns<MoleculeScreenSide>::Get().propane,
                                 138, propane_, propaneUncommon_);
}
void KxMoleculeSubSearchScreenCreator::SetQueryPropaneBits(KxSubSearchScreen& screen, const KxQMolBase& query,
                                                           bool override) const {
  BranchBits<QueryScreenSide>(screen, query, override, propane_, BranchPatterns<QueryScreenSide>::Get().propane, 138,
                              propane_, propaneUncommon_);
}

// Returns a heap object that the caller owns and must delete.
KxSubSearchScreenCreatorBase* KxNewMoleculeSubSearchScreenCreator() { return new KxMoleculeSubSearchScreenCreator; }

}  // namespace KxChem
