#pragma once
// The substructure search: one query pattern, set up once (matching order,
// plans, pre-screen counts), matched against any number of targets.
//
//   KxQMolHolder q;
//   KxMakeQMolFromMol(q, ring, 1);
//   q->BuildExpressions(0x240, 0);
//   KxSubSearch search(*q);
//   std::unique_ptr<KxIterBase<KxMatchBase>> all(search.Match(mol, false));
//   bool any = search.SingleMatch(mol);
//
// The search owns a copy of its query; matches point at atoms of that copy
// and of the target, so both must outlive them. Matching writes nothing in
// the search, so one search may serve several threads once built.
#include <cstdint>

#include "chem/molecule/query_mol.h"
#include "chem/query/match.h"

namespace KxChem {

class KxSubSearchImpl;

// Recursive SMARTS nest at most this many levels deep: the parser refuses
// deeper text, and the search nests as deep as the parser accepts.
inline constexpr unsigned kKxMaxRecursiveSmartsDepth = 64;

class KxSubSearch {
 public:
  // From a query molecule: a copy of it, set up. A query without atoms gives
  // an empty search (one empty match for any target with atoms); one with an
  // atom or bond lacking its expression warns and matches nothing.
  explicit KxSubSearch(const KxQMolBase& query);
  // From SMARTS (parsed with the ring pass and optimisation); text that does
  // not parse gives a search that matches nothing.
  explicit KxSubSearch(const char* smarts);
  // An independent copy carrying the set-up over.
  KxSubSearch(const KxSubSearch& other);
  KxSubSearch& operator=(const KxSubSearch&) = delete;
  ~KxSubSearch();

  const KxQMolBase& GetPattern() const;
  // 0 lifts the limit (default 1024); true.
  bool SetMaxMatches(unsigned int limit);
  // All mappings (unique false) or the first per set of target atoms, up to
  // the limit; a new iterator owning its matches.
  KxIterBase<KxMatchBase>* Match(const KxMolBase& target, bool unique) const;
  bool SingleMatch(const KxMolBase& target) const;
  // Whether the pattern matches with its first atom on `atom`, in the atom's
  // own molecule.
  bool AtomMatch(const KxAtomBase& atom) const;
  // True when building the query failed (it then matches nothing).
  bool IsFailed() const;

 private:
  friend class KxSubSearchAccess;
  KxSubSearchImpl* impl_;
};

// A work budget for the searches this thread runs while it lives: every
// target atom tried at a pattern position spends one step, and so does every
// earlier match a unique search compares a new one with. Once the steps are
// spent the searches stop where they are, Match with the matches found so
// far and SingleMatch with no match, and Exhausted() turns true: the caller
// then knows its answers may fall short. Budgets nest; steps are spent from
// the innermost, and what it spent is charged to the outer ones when it
// ends.
class KxSubSearchBudget {
 public:
  explicit KxSubSearchBudget(uint64_t steps);
  ~KxSubSearchBudget();
  KxSubSearchBudget(const KxSubSearchBudget&) = delete;
  KxSubSearchBudget& operator=(const KxSubSearchBudget&) = delete;

  bool Exhausted() const { return exhausted_; }
  uint64_t Spent() const { return spent_; }
  // False, from then on, once `steps` more would pass the budget.
  bool Spend(uint64_t steps) {
    if (exhausted_) return false;
    spent_ += steps;
    if (spent_ > limit_) exhausted_ = true;
    return !exhausted_;
  }
  // The innermost budget of this thread, or null.
  static KxSubSearchBudget* Current();

 private:
  uint64_t limit_;
  uint64_t spent_ = 0;
  bool exhausted_ = false;
  KxSubSearchBudget* outer_;
};

// The one way in to the hydrogen-state check flag: the recursive
// expression's copy turns it off on the search it copies.
class KxSubSearchAccess {
 public:
  static void SetHydrogenStateCheck(KxSubSearch& search, bool on);
  // The set-up state, read-only (sub_search_internal.h).
  static const KxSubSearchImpl& Impl(const KxSubSearch& search) { return *search.impl_; }
  // Whether `target` holds the elements the search counts (false: Match
  // and SingleMatch give up before searching).
  static bool PassesElementPreScreen(const KxSubSearch& search, const KxMolBase& target);
};

// Appends the atoms and bonds of SMARTS text to `pattern` (flags: 1 ring
// pass, 2 optimisation); false, after printing one error block, when the
// text does not parse. Null or empty text: true, nothing touched.
bool KxParseSmarts(KxQMolBase& pattern, const char* smarts, unsigned int flags);

}  // namespace KxChem
