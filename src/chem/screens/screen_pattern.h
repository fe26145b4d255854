#pragma once
// Screen patterns: SMARTS features compiled once into a substructure search
// that set their bits on a screen when they occur (or occur often enough),
// and count matches on molecules and on query molecules.
//
//   KxMultiScreenPattern p("[#7]-[#8]", {{b1, 1}, {b2, 2}});
//   p.SetBits(screen, mol);   // b1 from one N-O, b2 from two
//
// A pattern whose SMARTS does not parse is marked failed: it never matches,
// counts 0 and sets no bit (the parser has printed its error block).
// Patterns are immutable once built and may be shared by threads.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chem/query/sub_search.h"
#include "chem/screens/screen_pattern_search.h"
#include "system/bit_vector.h"

namespace KxChem {

// Match limit of every screen pattern.
inline constexpr unsigned int kKxScreenPatternMaxMatches = 16384;
// The bit of a pattern that only counts.
inline constexpr uint32_t kKxScreenNoBit = 0xFFFFFFFFu;

class KxScreenPatternBase {
 public:
  // Parses `smarts` (ring pass and optimisation), makes every ring-size
  // primitive test membership in any ring of its size rather than the
  // smallest ring, and builds the search with the limit above.
  explicit KxScreenPatternBase(const std::string& smarts);
  KxScreenPatternBase(const KxScreenPatternBase&) = delete;
  KxScreenPatternBase& operator=(const KxScreenPatternBase&) = delete;
  virtual ~KxScreenPatternBase();

  // Sets the pattern's bit(s) on `screen` for `mol`; whether it matched.
  virtual bool SetBits(KxSystem::KxBitVector& screen, const KxMolBase& mol) const = 0;

  const std::string& GetSmarts() const { return smarts_; }
  // The compiled search. A failed pattern's search is empty (it would match
  // anything), so match through the pattern functions below, which check
  // IsFailed.
  const KxSubSearch& GetSearch() const { return *search_; }
  // The SMARTS did not parse; the pattern matches nothing.
  bool IsFailed() const { return failed_; }
  // The sizes of the simple cycles of the pattern's own graph, ascending.
  // Every match maps each of them onto a simple cycle of the target of the
  // same size, so a target without one cannot match.
  const std::vector<uint32_t>& GetCycleSizes() const { return cycleSizes_; }
  // A number of its own among the patterns of the process (0, 1, 2, ... in
  // order of construction): where results are kept per pattern.
  uint32_t GetId() const { return id_; }
  // The search as flat steps for molecule screens (screen_pattern_search.h).
  const KxScreenPatternPlan& GetPlan() const { return *plan_; }
  // n when the pattern is one cycle of n `*` atoms joined by `~` bonds (its
  // unique matches are then the target's rings of n atoms), else 0.
  uint32_t GetPlainRingSize() const { return plainRingSize_; }

 private:
  // What a match on a molecule reads comes first: a screen runs each of a
  // thousand patterns once, and the plan's first lines then arrive with
  // the pattern's own.
  bool failed_ = false;
  uint32_t plainRingSize_ = 0;
  uint32_t id_;
  std::vector<uint32_t> cycleSizes_;
  std::unique_ptr<KxSubSearch> search_;
  std::optional<KxScreenPatternPlan> plan_;
  std::string smarts_;
};

// One bit, set when the pattern occurs.
class KxScreenPattern final : public KxScreenPatternBase {
 public:
  explicit KxScreenPattern(const std::string& smarts) : KxScreenPattern(smarts, kKxScreenNoBit) {}
  KxScreenPattern(const std::string& smarts, unsigned bit) : KxScreenPatternBase(smarts), bit_(bit) {}
  // A pattern without a bit only reports whether it matched.
  bool SetBits(KxSystem::KxBitVector& screen, const KxMolBase& mol) const override;
  uint32_t GetBit() const { return bit_; }

 private:
  uint32_t bit_;
};

// (bit, threshold) pairs: each bit set when the unique matches reach its
// threshold.
class KxMultiScreenPattern final : public KxScreenPatternBase {
 public:
  using Thresholds = std::vector<std::pair<uint32_t, uint32_t>>;
  KxMultiScreenPattern(const std::string& smarts, const Thresholds& thresholds)
      : KxScreenPatternBase(smarts), thresholds_(thresholds) {}
  // False, nothing set, without a match.
  bool SetBits(KxSystem::KxBitVector& screen, const KxMolBase& mol) const override;
  const Thresholds& GetThresholds() const { return thresholds_; }
  // The count past which no bit changes (at least 1).
  uint32_t Enough() const;
  // Sets each bit whose threshold `count` reaches.
  void SetBitsFromCount(KxSystem::KxBitVector& screen, uint32_t count) const;

 private:
  Thresholds thresholds_;
};

using KxScreenPatternList = std::vector<std::unique_ptr<KxScreenPatternBase>>;

bool KxScreenPatternSingleMatch(const KxScreenPatternBase& pattern, const KxMolBase& mol);
// Unique matches (target atom sets counted once), at most the limit.
uint32_t KxScreenPatternCountMatches(const KxScreenPatternBase& pattern, const KxMolBase& mol);
// The same on a query taken as a target graph, counting only matches whose
// atoms all have a determined element (only those promise the feature to
// every molecule the query matches).
bool KxScreenPatternQueryMatch(const KxScreenPatternBase& pattern, const KxQMolBase& query);
uint32_t KxScreenPatternCountQueryMatches(const KxScreenPatternBase& pattern, const KxQMolBase& query);

// Before pattern `i` of `patterns` is matched: starts loading what the
// next two will read (each pattern, its plan and the plan's lists lie
// apart in memory, and a screen runs each of a thousand patterns once).
void KxScreenPrefetchPatterns(const KxScreenPatternList& patterns, size_t i);

// Appends one pattern without a bit per SMARTS.
void KxScreenMakePatterns(KxScreenPatternList& patterns, const std::vector<std::string>& smarts);
// "[$(s1),$(s2),...]"; an empty list gives "[]" (which does not parse).
std::string KxScreenRecursiveSmarts(const std::vector<std::string>& smarts);
// The SMARTS made readable: "[#6]" becomes "C", "[#9]" and "#9" "F", and so
// on for N, O, P, S, Cl, Br, I.
std::string KxScreenSmartsDescription(const std::string& smarts);

// A copy of `query` whose atoms carry the element their expressions
// require (the others keep theirs). Patterns written with element
// primitives read the atomic number of the atoms they meet, and a query
// parsed from SMARTS keeps its elements only in its expressions; counted on
// the query itself, such a pattern would find nothing, and an uncommon test
// ("fewer common matches than rings") would set a bit that the molecules
// the query matches do not have.
std::unique_ptr<KxQMolBase> KxScreenQueryWithRequiredElements(const KxQMolBase& query);
// The screen patterns on the query side of a screen: matched on `typed`
// (KxScreenQueryWithRequiredElements of the query) and counting only matches
// whose atoms all have a determined element, as KxScreenPatternBase::SetBits
// does on a molecule. Whether the pattern matched.
bool KxScreenQueryPatternBits(const KxScreenPatternBase& pattern, KxSystem::KxBitVector& screen,
                              const KxQMolBase& typed);

// Some query atom's expression does not fix its element.
bool KxQueryHasUndeterminedElement(const KxQMolBase& query);
// Some target atom of `match` (a match on `query` as a target) is not a
// query atom with a determined element.
bool KxQueryMatchHasUndeterminedElement(const KxQMolBase& query, const KxMatchBase& match);

// The patterns of a one-atom query whose expression is a recursive SMARTS or
// an Or tree of them (breadth first, left before right): their number, or 0
// with `out` emptied for any other shape. The patterns belong to the query.
uint32_t KxQueryExpandAlternatives(std::vector<const KxQMolBase*>& out, const KxQMolBase& query);
// The same for an And tree of recursive SMARTS; Not operands are passed over.
uint32_t KxQueryExpandAlternativesAnd(std::vector<const KxQMolBase*>& out, const KxQMolBase& query);

}  // namespace KxChem
