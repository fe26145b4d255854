#include "chem/screens/screen_pattern.h"

#include <algorithm>
#include <atomic>
#include <deque>

#include "chem/query/expr.h"
#include "chem/query/expr_analysis.h"
#include "chem/screens/screen_bits.h"
#include "chem/screens/screen_pattern_search.h"
#include "chem/screens/screen_rings.h"

namespace KxChem {

namespace {

// Ring-size primitives of a screen pattern test any ring of their size: the
// smallest ring through a fusion atom of a 6- and a 7-ring has 6 atoms, yet
// a 7-ring pattern must find it. Recursive patterns are not entered.
void ClearSmallestRingFlags(KxExprBase* expr) {
  if (!expr) return;
  switch (expr->GetType()) {
    case KxExprType::And:
      ClearSmallestRingFlags(static_cast<KxAndExpr*>(expr)->GetLeft());
      ClearSmallestRingFlags(static_cast<KxAndExpr*>(expr)->GetRight());
      break;
    case KxExprType::Or:
      ClearSmallestRingFlags(static_cast<KxOrExpr*>(expr)->GetLeft());
      ClearSmallestRingFlags(static_cast<KxOrExpr*>(expr)->GetRight());
      break;
    case KxExprType::Not:
      ClearSmallestRingFlags(const_cast<KxExprBase*>(static_cast<KxNotExpr*>(expr)->GetOperand()));
      break;
    case KxExprType::Size:
      static_cast<KxSizeExpr*>(expr)->SetSmallest(false);
      break;
    default:
      break;
  }
}

// Runs `fn` on every unique match of the pattern on `target`.
template <class Fn>
void ForEachUniqueMatch(const KxScreenPatternBase& pattern, const KxMolBase& target, Fn fn) {
  if (pattern.IsFailed()) return;
  std::unique_ptr<KxIterBase<KxMatchBase>> it(pattern.GetSearch().Match(target, true));
  if (!it) return;
  for (; it->IsValid(); it->Next()) {
    if (!fn(it->Current())) return;
  }
}

const KxQAtomBase* AtomWithIdx(const KxQMolBase& query, unsigned idx) {
  if (idx < query.GetMaxAtomIdx()) {
    std::unique_ptr<KxIterBase<KxAtomBase>> it(query.GetAtoms());
    for (; it->IsValid(); it->Next())
      if (it->Current().GetIdx() == idx) return dynamic_cast<const KxQAtomBase*>(&it->Current());
  }
  return nullptr;
}

bool HasDeterminedElement(const KxQAtomBase& atom) {
  uint32_t element = 0;
  return KxExprRequiredElement(atom.GetExpr(), element).IsTrue();
}

// The one atom's expression of a one-atom query, else null.
const KxExprBase* SingleAtomExpr(const KxQMolBase& query) {
  if (query.NumAtoms() != 1) return nullptr;
  std::unique_ptr<KxIterBase<KxQAtomBase>> it(query.GetQAtoms());
  return it->IsValid() ? it->Current().GetExpr() : nullptr;
}

// Breadth-first walk of a tree of `Code` nodes collecting the patterns of
// its recursive SMARTS operands; `skipNot` passes over Not operands.
template <class Node>
uint32_t ExpandTree(std::vector<const KxQMolBase*>& out, const KxExprBase* root, bool skipNot) {
  std::deque<const Node*> queue{static_cast<const Node*>(root)};
  while (!queue.empty()) {
    const Node* node = queue.front();
    queue.pop_front();
    for (const KxExprBase* operand : {node->GetLeft(), node->GetRight()}) {
      const uint32_t type = operand ? operand->GetType() : 0;
      if (type == KxExprType::Recurs) {
        const KxQMolBase* pattern = static_cast<const KxRecursExpr*>(operand)->GetPattern();
        if (!pattern) {
          out.clear();
          return 0;
        }
        out.push_back(pattern);
      } else if (type == root->GetType()) {
        queue.push_back(static_cast<const Node*>(operand));
      } else if (!(skipNot && type == KxExprType::Not)) {
        out.clear();
        return 0;
      }
    }
  }
  return static_cast<uint32_t>(out.size());
}

// Sizes of the simple cycles of a small graph: from each start atom, paths
// through higher-numbered atoms only, so each cycle is met from its lowest
// atom. The screens' own patterns have a dozen atoms at most, but the walk
// is exponential in dense graphs, so it stops after a fixed number of steps:
// the sizes found by then are still each a cycle of the pattern, which is
// all the filter needs.
std::vector<uint32_t> CycleSizes(const KxQMolBase& pattern) {
  constexpr uint32_t kMaxSteps = 200000;
  uint32_t steps = 0;
  std::vector<std::vector<uint32_t>> nbrs(pattern.GetMaxAtomIdx());
  std::unique_ptr<KxIterBase<KxBondBase>> bonds(pattern.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const KxAtomBase* x = bonds->Current().GetBgn();
    const KxAtomBase* y = bonds->Current().GetEnd();
    if (!x || !y || x == y || x->GetIdx() >= nbrs.size() || y->GetIdx() >= nbrs.size()) continue;
    nbrs[x->GetIdx()].push_back(y->GetIdx());
    nbrs[y->GetIdx()].push_back(x->GetIdx());
  }
  std::vector<bool> found(nbrs.size() + 1, false), onPath(nbrs.size(), false);
  const auto walk = [&](auto&& self, uint32_t start, uint32_t at, uint32_t length, uint32_t from) -> void {
    for (uint32_t next : nbrs[at]) {
      if (next == start && length >= 3 && next != from) found[length] = true;
      if (next <= start || onPath[next] || ++steps > kMaxSteps) continue;
      onPath[next] = true;
      self(self, start, next, length + 1, at);
      onPath[next] = false;
    }
  };
  for (uint32_t s = 0; s < nbrs.size(); ++s) {
    onPath[s] = true;
    walk(walk, s, s, 1, s);
    onPath[s] = false;
  }
  std::vector<uint32_t> sizes;
  for (uint32_t k = 3; k < found.size(); ++k)
    if (found[k]) sizes.push_back(k);
  return sizes;
}

// `*` and `~`, which the ring pass of a ring pattern turns into ring
// membership tests: every atom and bond of a cycle of the target passes.
bool AnyOnCycle(const KxExprBase* e) {
  if (!e) return false;
  return e->GetType() == KxExprType::Const ||
         (e->GetType() == KxExprType::Ring && static_cast<const KxRingExpr*>(e)->GetInRing());
}

// See KxScreenPatternBase::GetPlainRingSize: n atoms and n bonds, every
// expression AnyOnCycle, every atom of two bonds to distinct neighbours,
// and one cycle of all n atoms among the cycle sizes.
uint32_t PlainRingSize(const KxQMolBase& pattern, const std::vector<uint32_t>& cycleSizes) {
  const uint32_t n = pattern.NumAtoms();
  if (n < 3 || pattern.NumBonds() != n || cycleSizes.size() != 1 || cycleSizes[0] != n) return 0;
  std::unique_ptr<KxIterBase<KxQAtomBase>> atoms(pattern.GetQAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    if (!AnyOnCycle(atoms->Current().GetExpr())) return 0;
  }
  std::vector<uint32_t> degree(pattern.GetMaxAtomIdx(), 0);
  std::unique_ptr<KxIterBase<KxQBondBase>> bonds(pattern.GetQBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const KxQBondBase& b = bonds->Current();
    const uint32_t x = b.GetBgnIdx(), y = b.GetEndIdx();
    if (!AnyOnCycle(b.GetExpr()) || x == y || x >= degree.size() || y >= degree.size()) return 0;
    ++degree[x];
    ++degree[y];
  }
  // n bonds with every atom of degree two are disjoint cycles; one cycle of
  // n atoms among them leaves no room for another.
  for (uint32_t d : degree)
    if (d != 0 && d != 2) return 0;
  return n;
}

// False when the target lacks a cycle size the pattern needs. Each size is
// settled once per molecule by the scope's cycle walk (which settles every
// smaller size with it), so after the first few patterns this costs a
// look-up, while a search that is bound to fail (a fused 6- and 7-ring in
// a molecule without a 7-ring) walks every ring path before it gives up.
bool MayMatch(const KxScreenPatternBase& pattern, KxScreenMoleculeScope& scope) {
  for (uint32_t size : pattern.GetCycleSizes())
    if (!scope.HasRing(size)) return false;
  return true;
}

// The scope's molecule read for the flat search (once per scope), when it
// and the pattern suit it, else null.
KxScreenPatternTarget* FlatTarget(const KxScreenPatternBase& pattern, KxScreenMoleculeScope& scope,
                                  const KxMolBase& mol) {
  if (!pattern.GetPlan().IsUsable()) return nullptr;
  std::shared_ptr<void>& state = scope.PatternState();
  if (!state) state = std::make_shared<KxScreenPatternTarget>(mol);
  auto* target = static_cast<KxScreenPatternTarget*>(state.get());
  return target->IsUsable() ? target : nullptr;
}

// The scope's rings of the size the pattern's plan places at once, when
// that list is complete.
const std::vector<KxAtomBondSet>* SeedRings(const KxScreenPatternBase& pattern, KxScreenMoleculeScope& scope) {
  const uint32_t size = pattern.GetPlan().SeedRingSize();
  if (size < 3 || size > 30) return nullptr;
  const std::vector<KxAtomBondSet>& rings = scope.Rings(size);
  return rings.size() < kKxScreenRingMatchLimit ? &rings : nullptr;
}

uint32_t CountUniqueMatches(const KxScreenPatternBase& pattern, const KxMolBase& mol) {
  uint32_t n = 0;
  ForEachUniqueMatch(pattern, mol, [&](const KxMatchBase&) {
    ++n;
    return true;
  });
  return n;
}

}  // namespace

KxScreenPatternBase::KxScreenPatternBase(const std::string& smarts) : smarts_(smarts) {
  static std::atomic<uint32_t> nextId{0};
  id_ = nextId++;
  KxQMolHolder query;
  KxMakeQMol(query, 1);
  failed_ = !KxParseSmarts(*query, smarts.c_str(), 3);
  // The parser has reported the failure; what it left half built is dropped
  // so that the search adds no warnings of its own.
  if (failed_) query->Clear();
  std::unique_ptr<KxIterBase<KxQAtomBase>> it(query->GetQAtoms());
  for (; it->IsValid(); it->Next()) ClearSmallestRingFlags(it->Current().GetExpr());
  search_ = std::make_unique<KxSubSearch>(*query);
  search_->SetMaxMatches(kKxScreenPatternMaxMatches);
  failed_ = failed_ || search_->IsFailed();
  if (!failed_) {
    cycleSizes_ = CycleSizes(search_->GetPattern());
    plainRingSize_ = PlainRingSize(search_->GetPattern(), cycleSizes_);
  }
  plan_.emplace(*search_);
}

KxScreenPatternBase::~KxScreenPatternBase() = default;

bool KxScreenPattern::SetBits(KxSystem::KxBitVector& screen, const KxMolBase& mol) const {
  const bool matched = KxScreenPatternSingleMatch(*this, mol);
  if (bit_ != kKxScreenNoBit) KxScreenSetBitIf(screen, bit_, matched);
  return matched;
}

bool KxMultiScreenPattern::SetBits(KxSystem::KxBitVector& screen, const KxMolBase& mol) const {
  // With no threshold above 1 one match decides every bit, and finding one
  // is much cheaper than listing them all.
  const bool countNeeded = std::any_of(thresholds_.begin(), thresholds_.end(),
                                       [](const std::pair<uint32_t, uint32_t>& t) { return t.second > 1; });
  const uint32_t count = countNeeded ? KxScreenPatternCountMatches(*this, mol) : KxScreenPatternSingleMatch(*this, mol);
  if (count == 0) return false;
  SetBitsFromCount(screen, count);
  return true;
}

uint32_t KxMultiScreenPattern::Enough() const {
  uint32_t enough = 1;
  for (const auto& t : thresholds_) enough = std::max(enough, t.second);
  return enough;
}

void KxMultiScreenPattern::SetBitsFromCount(KxSystem::KxBitVector& screen, uint32_t count) const {
  for (const auto& [bit, threshold] : thresholds_) KxScreenSetBitIfAtLeast(screen, bit, count, threshold);
}

// While a molecule scope lives for the target (a molecule screen being
// made), results are kept: the same pattern is asked several times per
// screen (its bits, then the uncommon-and-rare sums).
bool KxScreenPatternSingleMatch(const KxScreenPatternBase& pattern, const KxMolBase& mol) {
  if (pattern.IsFailed()) return false;
  pattern.GetPlan().Prefetch();  // while the scope is looked up
  KxScreenMoleculeScope* scope = KxScreenMoleculeScope::For(mol);
  if (!scope) return pattern.GetSearch().SingleMatch(mol);
  bool matches = false;
  if (scope->FindMatch(pattern.GetId(), matches)) return matches;
  if (KxScreenPatternTarget* target = FlatTarget(pattern, *scope, mol))
    matches = MayMatch(pattern, *scope) && pattern.GetPlan().SingleMatch(*target, SeedRings(pattern, *scope));
  else
    matches = MayMatch(pattern, *scope) && pattern.GetSearch().SingleMatch(mol);
  scope->KeepMatch(pattern.GetId(), matches);
  return matches;
}

uint32_t KxScreenPatternCountMatches(const KxScreenPatternBase& pattern, const KxMolBase& mol) {
  pattern.GetPlan().Prefetch();  // while the scope is looked up
  KxScreenMoleculeScope* scope = KxScreenMoleculeScope::For(mol);
  if (!scope) return CountUniqueMatches(pattern, mol);
  uint32_t n = 0;
  bool matches = true;
  if (scope->FindCount(pattern.GetId(), n)) return n;
  if (scope->FindMatch(pattern.GetId(), matches) && !matches) return 0;
  if (KxScreenPatternTarget* target = FlatTarget(pattern, *scope, mol)) {
    // A plain ring counts the scope's list of rings of its size (kept for
    // the ring counters anyway) unless the list reached its own limit.
    const uint32_t ringSize = pattern.GetPlainRingSize();
    if (!MayMatch(pattern, *scope))
      n = 0;
    else if (ringSize != 0 && ringSize <= 30 && scope->Rings(ringSize).size() < kKxScreenRingMatchLimit)
      n = static_cast<uint32_t>(scope->Rings(ringSize).size());
    else
      n = pattern.GetPlan().CountUnique(*target, SeedRings(pattern, *scope));
  } else if (MayMatch(pattern, *scope)) {
    n = CountUniqueMatches(pattern, mol);
  }
  scope->KeepCount(pattern.GetId(), n);
  return n;
}

bool KxScreenPatternQueryMatch(const KxScreenPatternBase& pattern, const KxQMolBase& query) {
  bool found = false;
  ForEachUniqueMatch(pattern, query, [&](const KxMatchBase& m) {
    found = !KxQueryMatchHasUndeterminedElement(query, m);
    return !found;
  });
  return found;
}

uint32_t KxScreenPatternCountQueryMatches(const KxScreenPatternBase& pattern, const KxQMolBase& query) {
  uint32_t n = 0;
  ForEachUniqueMatch(pattern, query, [&](const KxMatchBase& m) {
    if (!KxQueryMatchHasUndeterminedElement(query, m)) ++n;
    return true;
  });
  return n;
}

void KxScreenPrefetchPatterns(const KxScreenPatternList& patterns, size_t i) {
  if (i + 2 < patterns.size()) __builtin_prefetch(patterns[i + 2].get());
  if (i + 1 < patterns.size()) patterns[i + 1]->GetPlan().PrefetchObject();
  if (i < patterns.size()) patterns[i]->GetPlan().Prefetch();
}

void KxScreenMakePatterns(KxScreenPatternList& patterns, const std::vector<std::string>& smarts) {
  for (const std::string& s : smarts) patterns.push_back(std::make_unique<KxScreenPattern>(s));
}

std::string KxScreenRecursiveSmarts(const std::vector<std::string>& smarts) {
  std::string out = "[";
  for (size_t i = 0; i < smarts.size(); ++i) {
    out += "$(";
    out += smarts[i];
    out += i + 1 < smarts.size() ? ")," : ")";
  }
  return out + "]";
}

std::string KxScreenSmartsDescription(const std::string& smarts) {
  static constexpr std::pair<std::string_view, std::string_view> kRewrites[] = {
      {"[#6]", "C"},  {"[#7]", "N"},   {"[#8]", "O"},  {"[#9]", "F"},   {"#9", "F"},
      {"[#15]", "P"}, {"[#16]", "S"},  {"[#17]", "Cl"}, {"#17", "Cl"}, {"[#35]", "Br"},
      {"#35", "Br"},  {"[#53]", "I"},  {"#53", "I"},
  };
  std::string out = smarts;
  for (const auto& [found, by] : kRewrites) {
    size_t at = out.find(found);
    while (at != std::string::npos) {
      out.replace(at, found.size(), by);
      at = out.find(found, at + 1);
    }
  }
  return out;
}

std::unique_ptr<KxQMolBase> KxScreenQueryWithRequiredElements(const KxQMolBase& query) {
  std::unique_ptr<KxQMolBase> copy(query.CreateCopy());
  std::unique_ptr<KxIterBase<KxQAtomBase>> it(copy->GetQAtoms());
  for (; it->IsValid(); it->Next()) {
    KxQAtomBase& atom = it->Current();
    uint32_t element = 0;
    if (KxExprRequiredElement(atom.GetExpr(), element).IsTrue()) atom.SetAtomicNum(element);
  }
  return copy;
}

bool KxScreenQueryPatternBits(const KxScreenPatternBase& pattern, KxSystem::KxBitVector& screen,
                              const KxQMolBase& typed) {
  if (const auto* single = dynamic_cast<const KxScreenPattern*>(&pattern)) {
    const bool matched = KxScreenPatternQueryMatch(*single, typed);
    if (single->GetBit() != kKxScreenNoBit) KxScreenSetBitIf(screen, single->GetBit(), matched);
    return matched;
  }
  const auto* multi = dynamic_cast<const KxMultiScreenPattern*>(&pattern);
  if (!multi) return false;
  const uint32_t count = KxScreenPatternCountQueryMatches(*multi, typed);
  multi->SetBitsFromCount(screen, count);
  return count != 0;
}

bool KxQueryHasUndeterminedElement(const KxQMolBase& query) {
  std::unique_ptr<KxIterBase<KxQAtomBase>> it(query.GetQAtoms());
  for (; it->IsValid(); it->Next())
    if (!HasDeterminedElement(it->Current())) return true;
  return false;
}

bool KxQueryMatchHasUndeterminedElement(const KxQMolBase& query, const KxMatchBase& match) {
  std::unique_ptr<KxIterBase<KxAtomBase>> it(match.GetTargetAtoms());
  for (; it && it->IsValid(); it->Next()) {
    const KxQAtomBase* atom = AtomWithIdx(query, it->Current().GetIdx());
    if (!atom || !HasDeterminedElement(*atom)) return true;
  }
  return false;
}

uint32_t KxQueryExpandAlternatives(std::vector<const KxQMolBase*>& out, const KxQMolBase& query) {
  out.clear();
  const KxExprBase* expr = SingleAtomExpr(query);
  if (!expr) return 0;
  if (expr->GetType() == KxExprType::Recurs) {
    const KxQMolBase* pattern = static_cast<const KxRecursExpr*>(expr)->GetPattern();
    if (!pattern) return 0;
    out.push_back(pattern);
    return 1;
  }
  if (expr->GetType() != KxExprType::Or) return 0;
  return ExpandTree<KxOrExpr>(out, expr, false);
}

uint32_t KxQueryExpandAlternativesAnd(std::vector<const KxQMolBase*>& out, const KxQMolBase& query) {
  out.clear();
  const KxExprBase* expr = SingleAtomExpr(query);
  if (!expr || expr->GetType() != KxExprType::And) return 0;
  return ExpandTree<KxAndExpr>(out, expr, true);
}

}  // namespace KxChem
