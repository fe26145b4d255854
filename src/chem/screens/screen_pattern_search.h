#pragma once
// The substructure search of the screen patterns on a molecule being
// screened. A screen asks about a thousand small patterns of one molecule:
// the general search reads every atom, bond and expression through virtual
// calls on each try and compares each unique match with all earlier ones.
// Here the molecule is read once into flat neighbour lists, each atom and
// bond expression is evaluated at most once per molecule atom or bond,
// shared by every pattern holding an expression of the same shape, and each
// pattern's search runs over them:
// - from the pattern atom with the fewest candidate atoms in the molecule,
//   then always the atom with the most bonds back to those placed;
// - a target atom takes a pattern atom only with as many neighbours, and as
//   many neighbours over ring bonds as the pattern atom has over bonds on a
//   cycle of the pattern;
// - of the mappings a symmetric pattern has onto one set of target atoms
//   and bonds, one is searched (order conditions on its automorphisms);
// - recursive patterns are compiled alike and matched anchored, on the
//   target atoms their pattern tree leaves to the anchor (worked out once
//   per target: each pattern atom keeps the atoms that pass it and have
//   room for its subtree);
// - given the molecule's rings of the size of a shortest cycle of the
//   pattern, that cycle is placed onto each ring whole (SeedRingSize).
// None of these changes which target atom sets match: SingleMatch gives
// KxSubSearch::SingleMatch, CountUnique the number of Match(target, true)
// (at most the search's limit), and the thread's work budget is charged one
// step per try and per earlier match as there (fewer tries, fewer steps).
//
//   KxScreenPatternPlan plan(search);          // once per pattern
//   KxScreenPatternTarget target(mol);         // once per molecule
//   if (plan.IsUsable() && target.IsUsable()) n = plan.CountUnique(target);
//
// Patterns or molecules it does not cover (stereo, component groups,
// reaction roles, hybridisation, hydrogen-state warnings, molecules that are
// not plain graphs or the size of a 2D grid) say so through IsUsable, and
// the caller takes the general search.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "chem/molecule/atom_bond_set.h"
#include "chem/query/sub_search.h"

namespace KxChem {

class KxScreenPatternTarget;
class KxSubSearchImpl;
struct KxScreenPatternFrame;
struct KxScreenPatternRun;
struct KxScreenRingWalks;

class KxScreenPatternPlan {
 public:
  // Reads the search's plan; the search must outlive the plan (the steps
  // point at its expressions).
  explicit KxScreenPatternPlan(const KxSubSearch& search);
  // The plan of a recursive pattern's search, as AtomMatch runs it.
  KxScreenPatternPlan(const KxSubSearch& search, bool anchored, uint32_t depth);
  ~KxScreenPatternPlan();
  KxScreenPatternPlan(const KxScreenPatternPlan&) = delete;
  KxScreenPatternPlan& operator=(const KxScreenPatternPlan&) = delete;
  bool IsUsable() const { return usable_; }
  // Starts loading the lists a search reads first (a screen runs a
  // thousand plans once each, and their lists lie apart in memory).
  void Prefetch() const;
  // Starts loading the plan object's own first lines, which Prefetch reads.
  void PrefetchObject() const {
    __builtin_prefetch(this);
    __builtin_prefetch(reinterpret_cast<const char*>(this) + 64);
    __builtin_prefetch(reinterpret_cast<const char*>(this) + 128);
  }
  // SingleMatch of the search on the target.
  bool SingleMatch(KxScreenPatternTarget& target) const { return SingleMatch(target, nullptr); }
  // The number of unique matches (target atom sets), at most the search's
  // limit.
  uint32_t CountUnique(KxScreenPatternTarget& target) const { return CountUnique(target, nullptr); }
  // The size of the cycle of the pattern that the forms below place at
  // once, 0 for a pattern without one.
  uint32_t SeedRingSize() const { return seed_.empty() ? 0 : static_cast<uint32_t>(seed_.size() - 1); }
  // The same with every simple cycle of SeedRingSize() atoms of the target
  // (one walk round each atom set, as KxScreenMoleculeScope::Rings lists
  // them; complete, so below the ring list's limit), or null: every match
  // maps that pattern cycle onto one of them, and a target whose rings of
  // that size have no other bonds among their atoms offers no other way
  // round them, so the search may take each ring's 2n placements instead
  // of walking the cycle atom by atom. Answers are the same either way.
  bool SingleMatch(KxScreenPatternTarget& target, const std::vector<KxAtomBondSet>* rings) const;
  uint32_t CountUnique(KxScreenPatternTarget& target, const std::vector<KxAtomBondSet>* rings) const;

  struct Step {
    uint32_t kind;
    uint32_t first, second;  // pattern atom indices (root: first only)
    uint32_t atomSlot, bondSlot;
    bool cycleBond;  // the pattern bond lies on a cycle of the pattern
    bool flat;       // the atom expression is evaluated node by node
    const KxExprBase* atomExpr;
    const KxExprBase* bondExpr;
    // For the atom the step places: what it needs of its target atom, and
    // the symmetry-breaking order conditions between it and the atoms
    // placed by earlier steps (orderConditions_[orderFirst ..
    // orderFirst + orderCount)); a condition with an atom placed later is
    // tested when that one is placed.
    uint32_t needDegree = 0, needCycleDegree = 0;
    uint32_t orderFirst = 0, orderCount = 0;
    // The atom expression has a slot and no ring-size test: the target may
    // evaluate it on every atom at once (KxScreenPatternTarget::SlotAtoms).
    bool whole = false;
  };
  struct OrderCondition {
    uint32_t other;  // a pattern atom placed before
    bool below;      // the target atom must come before other's; else after
  };

 private:
  friend struct KxScreenPatternRun;
  bool PassesPreScreen(const KxScreenPatternTarget& target) const;
  // Plans for the recursive patterns of `e`; false when `e` is null.
  bool AddRecursive(const KxExprBase* e);
  // `e` on target atom `a` node by node, recursive patterns by their plans.
  bool EvalAtom(KxScreenPatternTarget& t, const KxExprBase* e, uint32_t a) const;
  bool AtomPasses(KxScreenPatternTarget& t, uint32_t slot, bool flat, const KxExprBase* e, uint32_t a) const;
  // Steps in an order of its own (see the definition), from `root` when
  // it is a pattern atom index; with `cycle`, the steps after its atoms and
  // the bonds between neighbours in it are placed (chords between its
  // atoms come first, as closures).
  std::vector<Step> Reorder(bool anchored, uint32_t root, const std::vector<uint32_t>* cycle = nullptr) const;
  // A rough share of drug-like atoms pattern atom `a` (expression `expr`)
  // may take.
  double AtomShare(const KxExprBase* expr, uint32_t a) const;
  // The atoms of a shortest cycle of the pattern in order round it, from
  // its rarest atom; empty without one.
  std::vector<uint32_t> SeedCycle(const std::vector<uint32_t>& ends, const std::vector<uint8_t>& onCycle) const;
  // The target's rings for the seeded steps, when they should run there
  // rather than the steps ChooseSteps gives; else null.
  const KxScreenRingWalks* SeedWalks(KxScreenPatternTarget& t, const std::vector<KxAtomBondSet>* rings) const;
  // A run of the seeded steps on the target's rings of the seed's size.
  bool SeededSearch(KxScreenPatternRun& run, const KxScreenRingWalks& walks) const;
  // A run of steps, kept in one of the plan's lists.
  struct StepSpan {
    const Step* data;
    size_t size;
  };
  // The steps to run on `t`; false when some pattern atom has no target
  // atom that could take it.
  bool ChooseSteps(KxScreenPatternTarget& t, StepSpan& steps) const;
  // The order conditions that leave one mapping per symmetric family.
  void BreakSymmetry(const KxSubSearchImpl& s);
  // AtomMatch of an anchored plan on target atom `a`.
  bool AnchoredMatch(KxScreenPatternTarget& t, uint32_t a) const;
  // The pattern's tree of Extend steps read bottom up (see BuildFilter).
  void BuildFilter();
  // False when no match can exist: some pattern atom has no target atom
  // left once each atom keeps only the target atoms with room for its
  // subtree (t.filterSets_ then hold what each keeps). Charges no budget:
  // a search it spares would find nothing.
  bool Feasible(KxScreenPatternTarget& t) const;
  // Of an anchored plan: the target atoms its subtree leaves to the
  // anchor (none when the target fails the element pre-screen), worked
  // out once per target.
  const uint64_t* AnchorCandidates(KxScreenPatternTarget& t) const;

  // What every search reads first comes first: a screen runs a thousand
  // plans once each, so their objects are seldom in cache, and the caller
  // asks for the first lines ahead (KxScreenPatternPlan::PrefetchObject).
  bool usable_ = false;
  bool single_ = false;
  bool anchorFlat_ = false;
  bool ordered_ = false;
  uint32_t patternAtoms_ = 0;  // atom index bound of the pattern
  uint32_t limit_ = 0;
  uint32_t depth_ = 0;
  std::vector<std::pair<uint32_t, uint32_t>> elements_;  // (element, count) the pre-screen needs
  // The orders of a connected pattern from each of its atoms.
  struct RootOption {
    uint32_t slot, needDegree, needCycleDegree;
    // Its number among the (slot, needDegree, needCycleDegree) triples of
    // every plan: a target counts the atoms that could take the start once
    // per triple, shared by the patterns that start alike.
    uint32_t candidates;
    bool cheap;  // counting its candidates runs no ring searches
    const KxExprBase* expr;
    uint32_t stepFirst, stepCount;  // its steps in optionSteps_
  };
  std::vector<RootOption> options_;
  // The steps of every option, one after another: the search reads the
  // chosen option's from the same block whichever it is.
  std::vector<Step> optionSteps_;
  std::vector<Step> steps_;
  // The seeded plan: per position of the seed cycle a Root step and then
  // Extend steps (the bond from the position before), the closing bond as
  // a Closure step last; then the steps of the other atoms.
  std::vector<Step> seed_, seedRest_;
  std::vector<OrderCondition> orderConditions_;
  // Per pattern atom index: its distinct neighbours, and those over bonds
  // on a cycle of the pattern.
  std::vector<uint32_t> needDegree_, needCycleDegree_;
  // Anchored plans: the first atom, its expression and slot, and whether
  // it is the pattern's only atom.
  uint32_t anchor_ = 0;
  const KxExprBase* anchorExpr_ = nullptr;
  uint32_t anchorSlot_ = 0xFFFFFFFFu;
  std::vector<std::pair<const KxExprBase*, std::unique_ptr<KxScreenPatternPlan>>> recursive_;
  // Per pattern atom index x: the atoms v with f(x) < f(v), and the atoms u
  // with f(u) < f(x), f the target atom position; set when `ordered_`.
  std::vector<std::vector<uint32_t>> lessThan_, greaterThan_;
  // What Feasible asks of each placed pattern atom's target atom at first:
  // its neighbours and, when `whole`, its expression.
  struct FilterAtom {
    uint32_t slot = 0xFFFFFFFFu;
    const KxExprBase* expr = nullptr;
    uint32_t needDegree = 0, needCycleDegree = 0;
    bool whole = false, placed = false;
  };
  // One Feasible step: `parent` keeps the target atoms with at least
  // `count` distinct neighbours left to `child` over bonds the pattern
  // bond lets through (null `bondExpr`: any bond).
  struct FilterOp {
    uint32_t parent, child, count;
    uint32_t bondSlot;
    const KxExprBase* bondExpr;
    bool cycleBond;
  };
  std::vector<FilterAtom> filterAtoms_;
  std::vector<FilterOp> filter_;
  // Of an anchored plan: its number among the anchored plans, where a
  // target keeps AnchorCandidates.
  uint32_t anchorId_ = 0;
};

class KxScreenPatternTarget {
 public:
  explicit KxScreenPatternTarget(const KxMolBase& mol);
  ~KxScreenPatternTarget();
  KxScreenPatternTarget(const KxScreenPatternTarget&) = delete;
  KxScreenPatternTarget& operator=(const KxScreenPatternTarget&) = delete;
  bool IsUsable() const { return usable_; }
  // Whether the seeded forms of a plan take these rings of `size` of the
  // molecule (no ring with a chord, none with an item outside the
  // target), rather than the plain search. `rings` must stay as they are
  // while the target lives.
  bool TakesRings(uint32_t size, const std::vector<KxAtomBondSet>& rings) { return Walks(size, rings) != nullptr; }

 private:
  friend class KxScreenPatternPlan;
  friend struct KxScreenPatternRun;
  struct Nbr {
    uint32_t atom;  // position in atoms_
    uint32_t bond;  // position in bonds_
  };
  // Whether the expression of `slot` (or, without a slot, `expr` itself)
  // lets atom `a` through.
  bool AtomPasses(uint32_t slot, const KxExprBase* expr, uint32_t a) {
    if (slot < atomSlots_) {
      const int8_t known = atomPasses_[size_t{slot} * atoms_.size() + a];
      if (known >= 0) return known != 0;
    }
    return AtomPassesSlow(slot, expr, a);
  }
  bool BondPasses(uint32_t slot, const KxExprBase* expr, uint32_t b) {
    if (slot < bondSlots_) {
      const int8_t known = bondPasses_[size_t{slot} * bonds_.size() + b];
      if (known >= 0) return known != 0;
    }
    return BondPassesSlow(slot, expr, b);
  }
  bool AtomPassesSlow(uint32_t slot, const KxExprBase* expr, uint32_t a);
  bool BondPassesSlow(uint32_t slot, const KxExprBase* expr, uint32_t b);
  // The atoms that pass the expression of `slot`, as bit words.
  const uint64_t* SlotAtoms(uint32_t slot, const KxExprBase* expr) {
    if (slot < slotAtomsKnown_.size() && slotAtomsKnown_[slot]) return slotAtomsKnown_[slot];
    return SlotAtomsSlow(slot, expr);
  }
  const uint64_t* SlotAtomsSlow(uint32_t slot, const KxExprBase* expr);
  // The atoms with at least so many neighbours and cycle neighbours.
  const uint64_t* FitAtoms(uint32_t needDegree, uint32_t needCycleDegree) {
    const uint32_t key = std::min(needDegree, 15u) * 16 + std::min(needCycleDegree, 15u);
    if (!fitAtoms_.empty() && fitAtoms_[256 * size_t{words_} + key]) return &fitAtoms_[size_t{key} * words_];
    return FitAtomsSlow(needDegree, needCycleDegree);
  }
  const uint64_t* FitAtomsSlow(uint32_t needDegree, uint32_t needCycleDegree);
  // The kept count of candidate triple `id` (see RootOption), -1 before it
  // is counted.
  int32_t& CandidateCount(uint32_t id) {
    if (id >= candidateCounts_.size()) candidateCounts_.resize(id + size_t{64}, -1);
    return candidateCounts_[id];
  }
  KxScreenPatternFrame& Frame(uint32_t depth);
  // The rings of one size by position (see KxScreenPatternPlan::
  // SingleMatch), null when a ring has a chord or an item outside the
  // target (then the plain search runs).
  const KxScreenRingWalks* Walks(uint32_t size, const std::vector<KxAtomBondSet>& rings);

  bool usable_ = false;
  std::vector<KxAtomBase*> atoms_;  // in the molecule's atom order
  uint32_t words_ = 1;              // bit words per atom set
  std::vector<KxBondBase*> bonds_;
  std::vector<uint32_t> nbrStart_;  // neighbours of atom i: nbrs_[nbrStart_[i] .. nbrStart_[i + 1])
  std::vector<Nbr> nbrs_;
  std::vector<uint32_t> elementCounts_;
  std::vector<uint8_t> bondOnCycle_;  // per bond: on a cycle (no bridge)
  std::vector<uint32_t> degree_, cycleDegree_;  // distinct neighbours, those over bonds on a cycle
  // Per expression slot and atom (bond): -1 not evaluated yet, 0 fails, 1
  // passes.
  std::vector<int8_t> atomPasses_, bondPasses_;
  uint32_t atomSlots_ = 0, bondSlots_ = 0;
  std::vector<const uint64_t*> slotAtomsKnown_;  // by slot: its bits once made, else null
  std::vector<uint64_t> slotAtoms_;  // the slots known when made, sized then
  std::vector<std::unique_ptr<uint64_t[]>> laterSlotAtoms_;  // slots made since, by slot less those
  std::vector<uint64_t> fitAtoms_;
  std::vector<int32_t> candidateCounts_;
  std::vector<std::unique_ptr<KxScreenPatternFrame>> frames_;
  std::vector<uint32_t> atomPosition_, bondPosition_;  // by atom (bond) index
  bool parallel_ = false;  // two bonds join one pair of atoms
  std::vector<uint64_t> nbrMask_;  // per atom: its neighbours as bit words
  std::vector<uint64_t> filterSets_;  // Feasible's atom sets, per pattern atom
  // By anchored plan number: where its AnchorCandidates start in
  // anchorSets_, or -1 before they are worked out.
  std::vector<int32_t> anchorAt_;
  std::vector<uint64_t> anchorSets_;
  std::vector<std::unique_ptr<KxScreenRingWalks>> walks_;  // by ring size
};

}  // namespace KxChem
