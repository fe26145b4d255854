// Stereo refinements of the writer's ranking and the labelling search.
#include "chem/smiles/stereo_canon.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "chem/molecule/atom_bond.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_stereo_out.h"
#include "chem/smiles/smiles_write_internal.h"
#include "system/iterator.h"

namespace KxChem {
namespace {

// Marks an empty labelling slot, an atom with no slot or list position, and the missing parent of
// a walk's starting atom.
constexpr uint32_t kLabelNone = 0xFFFFFFFFu;

// The (rank, weight) key list of an atom's counted bonds, sorted.
struct NbrKeys {
  // Holds up to 16 keys without allocating; Fill switches data to heap only for atoms with more
  // counted bonds.
  uint64_t inline_[16];
  std::vector<uint64_t> heap;
  uint64_t* data = inline_;
  uint32_t size = 0;

  void Fill(const KxSmilesState& s, uint32_t a) {
    const KxSmilesRankGraph& g = s.graph;
    size = g.countedFirst[a + 1] - g.countedFirst[a];
    if (size > 16) {
      heap.resize(size);
      data = heap.data();
    }
    for (uint32_t k = 0; k < size; ++k) {
      const KxSmilesRankGraph::Arc& arc = g.counted[g.countedFirst[a] + k];
      // The rank fills the high 32 bits and the inverted weight the low ones, so ascending order
      // goes by rank, then heavier bond first: rank 3 over weight 2 gives low half 0xFFFFFFFD,
      // which sorts before weight 1's 0xFFFFFFFE.
      data[k] = (static_cast<uint64_t>(s.atoms[arc.nbr].rank) << 32) | (0xFFFFFFFFu - arc.smilesWeight);
    }
    std::sort(data, data + size);
  }
};

// Returns -1, 0 or 1 from the first differing key of the two sorted lists. When a has no counted
// bonds, or one list is a prefix of the other, the atoms compare equal, so a difference in length
// never decides.
int CompareNeighbourRanks(const KxSmilesState& s, uint32_t a, uint32_t b) {
  NbrKeys ka, kb;
  ka.Fill(s, a);
  if (ka.size == 0) return 0;
  kb.Fill(s, b);
  const uint32_t n = std::min(ka.size, kb.size);
  for (uint32_t i = 0; i < n; ++i)
    if (ka.data[i] != kb.data[i]) return ka.data[i] < kb.data[i] ? -1 : 1;
  return 0;
}

uint32_t RankOf(const KxSmilesState& s, const KxAtomBase* atom) { return s.atoms[atom->GetIdx()].rank; }

// Returns the first live bond, in the atom's iteration order, whose stereo the writer emits, or
// null.
KxBondBase* FirstStereoDouble(const KxAtomBase& atom) {
  KxBondBase* found = nullptr;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    if (!found && KxSmilesWritesBondStereo(*bond)) found = bond;
  });
  return found;
}

// The non-hydrogen neighbour of `end` other than `far` with the highest
// rank; null when there is none or the highest rank is shared.
KxAtomBase* HighestRankedRef(const KxSmilesState& s, const KxAtomBase& end, const KxAtomBase* far) {
  KxAtomBase* best = nullptr;
  bool tied = false;
  KxForEachLiveBond(end, [&](KxBondBase* bond) {
    KxAtomBase* nbr = bond->GetNbr(&end);
    if (!nbr || nbr == far || nbr->GetAtomicNum() == 1) return;
    // A strictly higher rank clears the tie flag, so only a tie at the top counts: ranks 7,5,5
    // give the rank-7 atom, while 5,7,7 give null.
    if (!best || RankOf(s, nbr) > RankOf(s, best)) {
      best = nbr;
      tied = false;
    } else if (RankOf(s, nbr) == RankOf(s, best)) {
      tied = true;
    }
  });
  return tied ? nullptr : best;
}

// Cis/trans value of `bond` over its highest-ranked references; 0 when
// they are not unique.
unsigned BondStereoByRank(const KxSmilesState& s, const KxBondBase& bond, std::vector<KxAtomBase*>& refs) {
  KxAtomBase* r1 = HighestRankedRef(s, *bond.GetBgn(), bond.GetEnd());
  // The second end is searched only when the first has a unique reference; refs is overwritten and
  // left holding both references.
  KxAtomBase* r2 = r1 ? HighestRankedRef(s, *bond.GetEnd(), bond.GetBgn()) : nullptr;
  if (!r2) return 0;
  refs.assign({r1, r2});
  return bond.GetStereo(refs, KxStereo::CisTrans);
}

// Tetrahedral value over the neighbours sorted heavy first, rank descending;
// 0 when two heavy neighbours share a rank.
unsigned AtomStereoByRank(const KxSmilesState& s, const KxAtomBase& atom, std::vector<KxAtomBase*>& nbrs) {
  nbrs.clear();
  bool tied = false;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    KxAtomBase* nbr = bond->GetNbr(&atom);
    // After the first tie the remaining neighbours are skipped, since the result is 0 anyway.
    if (!nbr || tied) return;
    // Hydrogens never cause a tie, even with equal ranks; only two heavy neighbours sharing a rank
    // do.
    if (nbr->GetAtomicNum() != 1)
      for (const KxAtomBase* seen : nbrs)
        if (seen->GetAtomicNum() != 1 && RankOf(s, seen) == RankOf(s, nbr)) tied = true;
    nbrs.push_back(nbr);
  });
  if (tied) return 0;
  // Stable, so hydrogens, which sort after every heavy neighbour, keep their bond order among
  // themselves; heavy neighbours go highest rank first.
  std::stable_sort(nbrs.begin(), nbrs.end(), [&](const KxAtomBase* x, const KxAtomBase* y) {
    const bool hx = x->GetAtomicNum() == 1, hy = y->GetAtomicNum() == 1;
    if (hx != hy) return hy;
    return RankOf(s, x) > RankOf(s, y);
  });
  return atom.GetStereo(nbrs, KxStereo::Tetra);
}

// A class size of two or more means some atoms still share a rank.
bool AllClassesResolved(const KxSmilesState& s) {
  for (const KxSmilesAtomRecord& r : s.atoms)
    if (r.classSize >= 2) return false;
  return true;
}

}  // namespace

// Comparator for the bond-stereo refinement in KxSmilesRankAtoms. Neighbour ranks decide first;
// then an atom without a written stereo double bond sorts before one with it; then cis on a
// against trans on b gives 1, and the reverse gives -1. Any undetermined value, or two equal
// values, give 0.
int KxSmilesCompareBondStereo(KxSmilesState& state, const KxAtomBase& a, const KxAtomBase& b) {
  if (int c = CompareNeighbourRanks(state, a.GetIdx(), b.GetIdx())) return c;
  const KxBondBase* ba = FirstStereoDouble(a);
  const KxBondBase* bb = FirstStereoDouble(b);
  if (!ba && !bb) return 0;
  if (!ba) return -1;
  if (!bb) return 1;
  // One buffer serves both bond lookups; each call overwrites it.
  std::vector<KxAtomBase*> refs;
  const unsigned sa = BondStereoByRank(state, *ba, refs);
  if (sa == 0) return 0;
  const unsigned sb = BondStereoByRank(state, *bb, refs);
  if (sa == KxStereo::Cis && sb == KxStereo::Trans) return 1;
  if (sa == KxStereo::Trans && sb == KxStereo::Cis) return -1;
  return 0;
}

// Comparator for the atom-stereo refinement, built like the bond one: neighbour ranks, then
// unspecified before specified, then a Left against b Right gives 1 and the reverse -1; an
// undetermined value gives 0.
int KxSmilesCompareAtomStereo(KxSmilesState& state, const KxAtomBase& a, const KxAtomBase& b) {
  if (int c = CompareNeighbourRanks(state, a.GetIdx(), b.GetIdx())) return c;
  const bool sa = a.HasStereoSpecified(KxAtomStereoTag), sb = b.HasStereoSpecified(KxAtomStereoTag);
  if (!sa && !sb) return 0;
  if (!sa) return -1;
  if (!sb) return 1;
  std::vector<KxAtomBase*> nbrs;
  nbrs.reserve(8);
  const unsigned va = AtomStereoByRank(state, a, nbrs);
  if (va == 0) return 0;
  const unsigned vb = AtomStereoByRank(state, b, nbrs);
  if (va == KxStereo::Left && vb == KxStereo::Right) return 1;
  if (va == KxStereo::Right && vb == KxStereo::Left) return -1;
  return 0;
}

// True when the ranks cannot orient the written double bonds. That is the case when an end with
// more than two neighbours has two heavy neighbours, besides the far end, that share a rank. It is
// also the case when two such bonds join the same pair of ranks.
bool KxSmilesHasAmbiguousBondStereo(const KxSmilesState& state) {
  std::vector<std::pair<uint32_t, uint32_t>> ends;
  const std::unique_ptr<KxSystem::KxIterBase<KxBondBase>> it(state.molecule->GetBonds());
  for (; it->IsValid(); it->Next()) {
    const KxBondBase& bond = it->Current();
    if (!KxSmilesWritesBondStereo(bond)) continue;
    for (const KxAtomBase* end : {bond.GetBgn(), bond.GetEnd()}) {
      // With at most two neighbours an end has at most one candidate reference, so no tie is
      // possible.
      if (end->GetDegree() <= 2) continue;
      const KxAtomBase* far = bond.GetNbr(end);
      std::vector<uint32_t> ranks;
      bool tied = false;
      KxForEachLiveBond(*end, [&](KxBondBase* b) {
        const KxAtomBase* nbr = b->GetNbr(end);
        if (!nbr || nbr == far || nbr->GetAtomicNum() == 1) return;
        const uint32_t r = RankOf(state, nbr);
        if (std::find(ranks.begin(), ranks.end(), r) != ranks.end()) tied = true;
        ranks.push_back(r);
      });
      if (tied) return true;
    }
    // Ordering the pair makes it independent of direction: ends ranked 9 and 4 are stored as (4,
    // 9) whichever is the begin atom.
    uint32_t r1 = RankOf(state, bond.GetBgn()), r2 = RankOf(state, bond.GetEnd());
    if (r1 > r2) std::swap(r1, r2);
    ends.emplace_back(r1, r2);
  }
  std::sort(ends.begin(), ends.end());
  // After sorting, equal rank pairs are adjacent, so one adjacent match means two bonds cannot be
  // told apart by rank.
  return std::adjacent_find(ends.begin(), ends.end()) != ends.end();
}

// Flags stereo atoms whose neighbours cannot be told apart by rank and returns how many were
// flagged. The flag stays in the record's chirality field for the labelling search, which settles
// these atoms by their stereo values and clears the flag once it rewrites the ranks.
uint32_t KxSmilesMarkAmbiguousCentres(KxSmilesState& state) {
  uint32_t count = 0;
  std::vector<uint32_t> ranks;
  const std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(state.molecule->GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase& atom = it->Current();
    if (!atom.HasStereoSpecified(KxAnyStereoTag) || atom.GetIdx() >= state.atomBound) continue;
    ranks.clear();
    uint32_t unrankedH = 0;
    bool repeated = false;
    KxForEachLiveBond(atom, [&](KxBondBase* bond) {
      const KxAtomBase* nbr = bond->GetNbr(&atom);
      if (!nbr) return;
      const uint32_t r = RankOf(state, nbr);
      // A rank-0 hydrogen is counted apart instead of entering the list. One is tolerated, but two
      // are as ambiguous as a repeated rank; hydrogens with a nonzero rank are compared like heavy
      // atoms.
      if (nbr->GetAtomicNum() == 1 && r == 0) {
        ++unrankedH;
        return;
      }
      if (std::find(ranks.begin(), ranks.end(), r) != ranks.end()) repeated = true;
      ranks.push_back(r);
    });
    if (repeated || unrankedH >= 2) {
      state.atoms[atom.GetIdx()].chirality = KxSmilesAmbiguousCentre;
      ++count;
    }
  }
  return count;
}

// parts maps each atom index to its component number. Returns true when an atom of that component
// carries any stereo, or a stereo bond has both ends in it; the first scope ends the atom iterator
// before the bond iterator reuses the name.
bool KxSmilesComponentHasStereo(const KxSmilesState& state, const unsigned int* parts, unsigned int component) {
  {
    const std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(state.molecule->GetAtoms());
    for (; it->IsValid(); it->Next())
      if (parts[it->Current().GetIdx()] == component && it->Current().HasStereoSpecified(KxAnyStereoTag)) return true;
  }
  const std::unique_ptr<KxSystem::KxIterBase<KxBondBase>> it(state.molecule->GetBonds());
  for (; it->IsValid(); it->Next()) {
    const KxBondBase& bond = it->Current();
    if (bond.HasStereoSpecified(KxAnyStereoTag) && parts[bond.GetBgnIdx()] == component &&
        parts[bond.GetEndIdx()] == component)
      return true;
  }
  return false;
}

// Runs the ranking refinements in order, each after KxSmilesFlagClasses. The order is invariants
// (isotope-aware when the Isotopes flavour bit is set), neighbours, ring signatures, then bond and
// atom stereo, which run only when their flavour bits ask for them and ties remain. Returns false
// when stereo stays ambiguous under the final ranks.
bool KxSmilesRankAtoms(KxSmilesState& state, uint32_t flavour) {
  // Builds the counted-bond graph that the neighbour-rank comparisons read.
  KxSmilesCountBonds(state);
  KxSmilesInitClasses(state);
  KxSmilesFirstPass(state, (flavour & KxSmilesFlavor::Isotopes) ? KxSmilesCompareInvariantsIsotope
                                                                 : KxSmilesCompareInvariants);
  KxSmilesFlagClasses(state);
  KxSmilesRefineClasses(state, KxSmilesCompareNeighbours);
  // Fully distinct ranks need no further refinement, so true is returned before any stereo work.
  if (AllClassesResolved(state)) return true;
  KxSmilesFlagClasses(state);
  KxSmilesRefineStableClasses(state, KxSmilesCompareRingSignatures);
  const bool atomStereo = (flavour & KxSmilesFlavor::AtomStereo) != 0;
  const bool bondStereo = (flavour & KxSmilesFlavor::BondStereo) != 0;
  if ((!atomStereo && !bondStereo) || AllClassesResolved(state)) return true;
  bool result = true;
  if (bondStereo && state.hasBondStereo) {
    KxSmilesFlagClasses(state);
    KxSmilesRefineClasses(state, KxSmilesCompareBondStereo);
    // The result is kept rather than returned, so atom stereo is still refined after an ambiguous
    // bond.
    result = !KxSmilesHasAmbiguousBondStereo(state);
  }
  if (!atomStereo || !state.hasAtomStereo) return result;
  KxSmilesFlagClasses(state);
  KxSmilesRefineClasses(state, KxSmilesCompareAtomStereo);
  // Flagged centres make the result false; the labelling search later reads their flags.
  if (KxSmilesMarkAmbiguousCentres(state) > 0) return false;
  return result;
}

// ---------------------------------------------------------------------------
// The labelling search.
namespace {

// Recursion of the labelling walk deeper than this gives up the search (the
// writer then breaks ties plainly) rather than risk the thread's stack.
constexpr uint32_t kMaxLabelDepth = 4000;

// Two-way map between walk slots and atom indices: at gives the atom in each slot, pos the slot of
// each atom.
struct Labelling {
  std::vector<uint32_t> at;  // atom index per slot, kLabelNone when empty
  // Slot per atom index, kLabelNone when absent. The kept rows of all components
  // share one array (components are disjoint).
  uint32_t* pos = nullptr;
  // Backing store for pos after Reset; rows in Run leave it empty and point pos at a shared array
  // instead.
  std::vector<uint32_t> ownPos;

  // Sizes at by slot count and pos by the atom index bound, with every entry empty.
  void Reset(uint32_t slots, uint32_t atomBound) {
    at.assign(slots, kLabelNone);
    ownPos.assign(atomBound, kLabelNone);
    pos = ownPos.data();
  }
  // Slots fill from the front, so the first empty one ends the labelling.
  void Clear() {
    for (uint32_t& a : at) {
      if (a == kLabelNone) break;
      pos[a] = kLabelNone;
      a = kLabelNone;
    }
  }
  // Length of the filled prefix, which is the number of placed atoms.
  uint32_t Length() const {
    uint32_t n = 0;
    while (n < at.size() && at[n] != kLabelNone) ++n;
    return n;
  }
};

// Searches for a canonical atom order by walking depth-first from each top-ranked atom of a
// component. Along the way it tries the arrangements of equally ranked neighbour groups and keeps
// the order that Greater ranks smallest. cur_ holds the walk in progress and best_ the one kept;
// Run sorts the per-component results and rewrites the list and ranks from them.
class LabelSearch {
 public:
  explicit LabelSearch(KxSmilesState& s) : s_(s) {}

  bool Run();

 private:
  // One entry of the flat adjacency that BuildArcs builds; the arcs of atom i run from first_[i]
  // up to first_[i + 1].
  struct Arc {
    uint32_t nbr;
    KxBondBase* bond;
  };
  // Unvisited neighbours of the current atom with the same rank and, unless that atom is aromatic,
  // the same bond order as the first member.
  struct Group {
    uint32_t rank;
    std::vector<uint32_t> atoms;
  };

  KxAtomBase* Atom(uint32_t i) const { return s_.graph.atomAt[i]; }
  uint32_t Rank(uint32_t i) const { return s_.atoms[i].rank; }
  const Arc* ArcsBegin(uint32_t i) const { return arcs_.data() + first_[i]; }
  const Arc* ArcsEnd(uint32_t i) const { return arcs_.data() + first_[i + 1]; }
  // Linear scan of a's arcs; null when b is not a neighbour below the atom bound.
  KxBondBase* BondBetween(uint32_t a, uint32_t b) const {
    for (const Arc* p = ArcsBegin(a); p != ArcsEnd(a); ++p)
      if (p->nbr == b) return p->bond;
    return nullptr;
  }
  bool Adjacent(uint32_t a, uint32_t b) const { return BondBetween(a, b) != nullptr; }
  uint32_t HeavyDegree(uint32_t i) const { return s_.graph.atom[i].heavyDegree; }

  void BuildArcs();
  void Place(uint32_t x);
  void Unwind(uint32_t count);
  void LabelFrom(uint32_t x, uint32_t parent);
  void VisitGroup(const Group& g, uint32_t x, uint32_t parent);
  [[gnu::noinline]] int PairOrder(const Group& g, uint32_t x, uint32_t parent);
  [[gnu::noinline]] void VisitArrangements(const Group& g, uint32_t x);
  bool GroupBefore(const Group& g, const Group& h, uint32_t x) const;
  bool Greater(const Labelling& l, const Labelling& m) const;
  unsigned TetraInLabelling(const Labelling& l, uint32_t i) const;

  KxSmilesState& s_;
  std::vector<Arc> arcs_;
  std::vector<uint32_t> first_;
  // Position of each atom in s_.list, or kLabelNone when unlisted; PairOrder orders unplaced
  // neighbours by it.
  std::vector<uint32_t> listPos_;
  // Set to 1 for every atom except the open members of the component being walked, so the walk
  // never leaves that component.
  std::vector<uint8_t> visited_;
  Labelling cur_, best_;
  // Number of atoms placed in cur_, which is also the next slot to fill.
  uint32_t visits_ = 0;
  uint32_t target_ = 0;  // listed atoms of the component
  // Placements made for the current component; the arrangement enumeration and the start-atom loop
  // both stop once it reaches limit_.
  uint32_t work_ = 0;
  uint32_t limit_ = 0;
  uint32_t depth_ = 0;
  // Sticky abort flag: once the depth limit is hit, every walk returns and Run fails.
  bool tooDeep_ = false;
  // Scratch reference list; it is mutable so const methods can reuse it.
  mutable std::vector<KxAtomBase*> refs_;
};

// Builds the adjacency for atoms below atomBound, keeping only neighbours below it too. A null
// atom slot gets an empty range because its offset is written before the check.
void LabelSearch::BuildArcs() {
  const uint32_t n = s_.atomBound;
  first_.assign(n + 1, 0);
  arcs_.clear();
  for (uint32_t i = 0; i < n; ++i) {
    first_[i] = static_cast<uint32_t>(arcs_.size());
    const KxAtomBase* atom = s_.graph.atomAt[i];
    if (!atom) continue;
    KxForEachLiveBond(*atom, [&](KxBondBase* bond) {
      const KxAtomBase* nbr = bond->GetNbr(atom);
      if (nbr && nbr->GetIdx() < n) arcs_.push_back({nbr->GetIdx(), bond});
    });
  }
  first_[n] = static_cast<uint32_t>(arcs_.size());
}

// Fills the next slot of cur_. best_ takes the atom too when that slot is still empty, so the
// first walk from a start seeds best_ and later walks replace it only through Greater. Also marks
// x visited and counts the work.
void LabelSearch::Place(uint32_t x) {
  cur_.at[visits_] = x;
  cur_.pos[x] = visits_;
  if (best_.at[visits_] == kLabelNone) {
    best_.at[visits_] = x;
    best_.pos[x] = visits_;
  }
  ++visits_;
  ++work_;
  visited_[x] = 1;
}

// Takes back the visits after the first `count`.
void LabelSearch::Unwind(uint32_t count) {
  // best_ is untouched; the removed atoms become open again so a new arrangement can place them.
  while (visits_ > count) {
    --visits_;
    const uint32_t x = cur_.at[visits_];
    visited_[x] = 0;
    cur_.pos[x] = kLabelNone;
    cur_.at[visits_] = kLabelNone;
  }
}

// Strict preference between two groups of x's neighbours: heavy groups before hydrogen ones, the
// heavier bond from x first, a ring bond before a chain bond. Two single ring atoms are then
// ordered by fewer already placed neighbours or, at equal counts, smaller sorted placed slots: {0,
// 3} for g and {0, 5} for h put g first. Higher rank settles the rest.
bool LabelSearch::GroupBefore(const Group& g, const Group& h, uint32_t x) const {
  const uint32_t g0 = g.atoms[0], h0 = h.atoms[0];
  const bool gh = Atom(g0)->GetAtomicNum() == 1, hh = Atom(h0)->GetAtomicNum() == 1;
  if (gh != hh) return hh;
  const KxBondBase* bg = BondBetween(x, g0);
  const KxBondBase* bh = BondBetween(x, h0);
  const uint8_t wg = KxSmilesBondWeight(*bg), wh = KxSmilesBondWeight(*bh);
  if (wg != wh) return wg > wh;
  if (bg->IsInRing() != bh->IsInRing()) return bg->IsInRing();
  // Groups of several atoms, or any chain bond, skip the placed-neighbour test and fall back to
  // rank order.
  if (g.atoms.size() > 1 || h.atoms.size() > 1 || !bg->IsInRing() || !bh->IsInRing()) return g.rank > h.rank;
  std::vector<uint32_t> pg, ph;
  for (const Arc* p = ArcsBegin(g0); p != ArcsEnd(g0); ++p)
    if (cur_.pos[p->nbr] != kLabelNone) pg.push_back(cur_.pos[p->nbr]);
  for (const Arc* p = ArcsBegin(h0); p != ArcsEnd(h0); ++p)
    if (cur_.pos[p->nbr] != kLabelNone) ph.push_back(cur_.pos[p->nbr]);
  if (pg.size() != ph.size()) return pg.size() < ph.size();
  std::sort(pg.begin(), pg.end());
  std::sort(ph.begin(), ph.end());
  for (size_t i = 0; i < pg.size(); ++i)
    if (pg[i] != ph[i]) return pg[i] < ph[i];
  return g.rank > h.rank;
}

// Places x, then groups and orders its unvisited neighbours and walks them. A neighbour already
// reached through an earlier group's subtree is skipped on entry, which is how ring closures stay
// out of the order.
void LabelSearch::LabelFrom(uint32_t x, uint32_t parent) {
  if (visited_[x] || tooDeep_) return;
  Place(x);
  // Every member of the component is placed, so nothing further can change this walk.
  if (visits_ == target_) return;
  // Checked after placing, so hitting the limit ends the walk with x already in cur_; Run then
  // fails on tooDeep_.
  if (depth_ >= kMaxLabelDepth) {
    tooDeep_ = true;
    return;
  }
  ++depth_;
  const KxAtomBase* ax = Atom(x);
  const bool aromatic = ax->IsAromatic();
  std::vector<Group> groups;
  for (const Arc* p = ArcsBegin(x); p != ArcsEnd(x); ++p) {
    if (visited_[p->nbr]) continue;
    const uint32_t r = Rank(p->nbr);
    Group* into = nullptr;
    for (Group& g : groups)
      if (g.rank == r && (aromatic || BondBetween(x, g.atoms[0])->GetOrder() == p->bond->GetOrder())) {
        into = &g;
        break;
      }
    if (into)
      into->atoms.push_back(p->nbr);
    else
      groups.push_back({r, {p->nbr}});
  }
  // Insertion sort: the order is a preference that need not be transitive.
  for (size_t i = 1; i < groups.size(); ++i)
    for (size_t j = i; j > 0 && GroupBefore(groups[j], groups[j - 1], x); --j) std::swap(groups[j], groups[j - 1]);
  for (const Group& g : groups) {
    // Single atoms straight on: a chain then costs one frame per atom.
    if (g.atoms.size() == 1)
      LabelFrom(g.atoms[0], x);
    else
      VisitGroup(g, x, parent);
    // Stops walking further groups once the search has been abandoned.
    if (tooDeep_) break;
  }
  --depth_;
}

// A pair whose order PairOrder decides is walked once in that order; every other group goes
// through the arrangement search.
void LabelSearch::VisitGroup(const Group& g, uint32_t x, uint32_t parent) {
  const int pair = g.atoms.size() == 2 ? PairOrder(g, x, parent) : 0;
  if (pair != 0) {
    LabelFrom(g.atoms[pair == 1 ? 0 : 1], x);
    LabelFrom(g.atoms[pair == 1 ? 1 : 0], x);
    return;
  }
  VisitArrangements(g, x);
}

// The order of a pair decided directly (1: as grouped, 2: reversed) by the
// cis/trans value of the double bond that led to `x`, as aromatic ring
// neighbours, or by `x`'s tetrahedral value; 0 when none of these decides.
// Kept out of the walk's frame, which recursion multiplies.
int LabelSearch::PairOrder(const Group& g, uint32_t x, uint32_t parent) {
  const KxAtomBase* ax = Atom(x);
  const uint32_t g0 = g.atoms[0];
  {
    const uint32_t g1 = g.atoms[1];
    const KxBondBase* px = parent != kLabelNone ? BondBetween(parent, x) : nullptr;
    // The cis/trans test applies only when the bond from parent to x is a written stereo bond and
    // parent has exactly two explicit neighbours, so its other neighbour q is the only reference
    // on that side.
    if (px && KxSmilesWritesBondStereo(*px) && Atom(parent)->GetExplicitDegree() == 2) {
      const KxAtomBase* ap = Atom(parent);
      KxAtomBase* q = nullptr;
      for (const Arc* p = ArcsBegin(parent); p != ArcsEnd(parent); ++p)
        if (p->nbr != x) {
          q = Atom(p->nbr);
          break;
        }
      unsigned s1 = 0, s2 = 0;
      // A hydrogen q counts only for an isotopic hydrogen stereo bond; otherwise both values stay
      // 0.
      if (q && (q->GetAtomicNum() != 1 || KxIsIsotopicHydrogenStereoBond(*ap))) {
        refs_.assign({q, Atom(g0)});
        s1 = px->GetStereo(refs_, KxStereo::CisTrans);
        refs_.assign({q, Atom(g1)});
        s2 = px->GetStereo(refs_, KxStereo::CisTrans);
      }
      // Order 1 only when g0 is cis and g1 trans to q; every other outcome, undetermined included,
      // gives 2.
      return s1 == KxStereo::Cis && s2 == KxStereo::Trans ? 1 : 2;
    }
    if (ax->IsAromatic() && !ax->HasStereoSpecified(KxAnyStereoTag) && Atom(g0)->IsAromatic() &&
        Atom(g1)->IsAromatic()) {
      uint32_t ringBonds = 0;
      for (const Arc* p = ArcsBegin(x); p != ArcsEnd(x); ++p) ringBonds += p->bond->IsInRing() ? 1 : 0;
      // An aromatic atom with fewer than three ring bonds keeps the grouped order without a
      // search.
      if (ringBonds < 3) return 1;
    }
    if (ax->HasStereoSpecified(KxAtomStereoTag)) {
      std::vector<KxAtomBase*> before, after;
      std::vector<std::pair<uint32_t, uint32_t>> rest;  // (list position, atom)
      for (const Arc* p = ArcsBegin(x); p != ArcsEnd(x); ++p) {
        if (cur_.pos[p->nbr] != kLabelNone) continue;
        // rest collects x's neighbours that are unplaced, outside the pair, still unvisited and
        // listed, keyed by list position.
        if (p->nbr == g0 || p->nbr == g1 || visited_[p->nbr] || listPos_[p->nbr] == kLabelNone) continue;
        rest.emplace_back(listPos_[p->nbr], p->nbr);
      }
      std::vector<std::pair<uint32_t, uint32_t>> placed;
      for (const Arc* p = ArcsBegin(x); p != ArcsEnd(x); ++p)
        if (cur_.pos[p->nbr] != kLabelNone) placed.emplace_back(cur_.pos[p->nbr], p->nbr);
      std::sort(placed.begin(), placed.end());
      std::sort(rest.begin(), rest.end());
      // Nothing is decided when there is no neighbour to place the pair against, more than two
      // remain, or two remain with equal rank so their own order is open.
      const bool general = (placed.empty() && rest.empty()) || rest.size() > 2 ||
                           (rest.size() == 2 && Rank(rest[0].second) == Rank(rest[1].second));
      if (!general) {
        for (auto& e : placed) before.push_back(Atom(e.second));
        for (auto& e : rest) after.push_back(Atom(e.second));
        // References are the placed neighbours in slot order, then g0 and g1, then the rest in
        // list order; the second evaluation swaps only the pair.
        refs_ = before;
        refs_.push_back(Atom(g0));
        refs_.push_back(Atom(g1));
        refs_.insert(refs_.end(), after.begin(), after.end());
        const unsigned s1 = ax->GetStereo(refs_, KxStereo::Tetra);
        std::swap(refs_[before.size()], refs_[before.size() + 1]);
        const unsigned s2 = ax->GetStereo(refs_, KxStereo::Tetra);
        // Right with g0 first and Left with it second keeps the grouped order; the mirror case
        // reverses it; anything else falls through to 0.
        if (s1 == KxStereo::Right && s2 == KxStereo::Left) return 1;
        if (s1 == KxStereo::Left && s2 == KxStereo::Right) return 2;
      }
    }
  }
  return 0;
}

// Every arrangement of the group (lexicographic in atom index) unless its
// atoms are plain terminal ones; the smallest labelling is kept.
void LabelSearch::VisitArrangements(const Group& g, uint32_t x) {
  const KxAtomBase* ax = Atom(x);
  auto visitInOrder = [&](const std::vector<uint32_t>& atoms) {
    for (uint32_t a : atoms) LabelFrom(a, x);
  };
  // General case.
  const uint32_t code = s_.atoms[x].chirality;
  // The terminal shortcut needs x to carry no chirality code, every member to have one heavy
  // neighbour and x to have no double bond; such members are walked in grouped order only.
  bool terminal = code == 0;
  for (uint32_t a : g.atoms)
    if (HeavyDegree(a) != 1) terminal = false;
  if (terminal)
    for (const Arc* p = ArcsBegin(x); p != ArcsEnd(x); ++p)
      if (p->bond->GetOrder() == 2) terminal = false;
  if (terminal) {
    visitInOrder(g.atoms);
    return;
  }
  // Sorting first makes next_permutation visit each arrangement once; a group of three gives up to
  // six walks.
  std::vector<uint32_t> arrangement = g.atoms;
  std::sort(arrangement.begin(), arrangement.end());
  const uint32_t saved = visits_;
  do {
    // For an ambiguous centre whose group holds all heavy neighbours but one, arrangements with a
    // defined value other than Right are skipped; continue inside a do-while jumps straight to
    // next_permutation.
    if (code == KxSmilesAmbiguousCentre && arrangement.size() + 1 == HeavyDegree(x)) {
      refs_.clear();
      for (uint32_t a : arrangement) refs_.push_back(Atom(a));
      const unsigned v = ax->GetStereo(refs_, KxStereo::Tetra);
      if (v != 0 && v != KxStereo::Right) continue;
    }
    // Each arrangement restarts from the visits made before the group.
    Unwind(saved);
    visitInOrder(arrangement);
    if (tooDeep_) return;
    // best_ is replaced only by a strictly smaller walk; Clear empties it first, so no entry of
    // the old labelling survives past the copied prefix.
    if (Greater(best_, cur_)) {
      best_.Clear();
      for (uint32_t i = 0; i < cur_.at.size() && cur_.at[i] != kLabelNone; ++i) {
        best_.at[i] = cur_.at[i];
        best_.pos[cur_.at[i]] = i;
      }
    }
    // Enumeration ends once the component's work reaches limit_, keeping the best walk found so
    // far.
    if (work_ >= limit_) break;
  } while (std::next_permutation(arrangement.begin(), arrangement.end()));
}

// Tetrahedral value of the atom in slot i, with its placed neighbours as references in slot order.
// When the atom's heavy degree is above two and the references fall one short of it, the unplaced
// heavy neighbours are appended so the value can be decided.
unsigned LabelSearch::TetraInLabelling(const Labelling& l, uint32_t i) const {
  const uint32_t x = l.at[i];
  std::vector<std::pair<uint32_t, uint32_t>> placed;
  for (const Arc* p = ArcsBegin(x); p != ArcsEnd(x); ++p)
    if (l.pos[p->nbr] != kLabelNone) placed.emplace_back(l.pos[p->nbr], p->nbr);
  std::sort(placed.begin(), placed.end());
  refs_.clear();
  for (auto& e : placed) refs_.push_back(Atom(e.second));
  const uint32_t heavy = HeavyDegree(x);
  if (heavy > 2 && refs_.size() + 1 == heavy)
    for (const Arc* p = ArcsBegin(x); p != ArcsEnd(x); ++p) {
      KxAtomBase* nbr = Atom(p->nbr);
      if (nbr->GetAtomicNum() != 1 && std::find(refs_.begin(), refs_.end(), nbr) == refs_.end()) refs_.push_back(nbr);
    }
  return Atom(x)->GetStereo(refs_, KxStereo::Tetra);
}

// L is greater than M.
bool LabelSearch::Greater(const Labelling& l, const Labelling& m) const {
  // Only the common prefix of the two walks is compared, in four stages. Ranks come first, slot by
  // slot, higher being greater; then tetrahedral values at ambiguous centres, Left in l against
  // Right in m being greater. Next come cis/trans values of written stereo bonds, trans in l
  // against cis in m being greater, then back-connections. Equal walks give false.
  const uint32_t n = std::min(l.Length(), m.Length());
  for (uint32_t i = 0; i < n; ++i)
    if (Rank(l.at[i]) != Rank(m.at[i])) return Rank(l.at[i]) > Rank(m.at[i]);
  if (s_.hasAtomStereo)
    for (uint32_t i = 0; i < n; ++i) {
      if (s_.atoms[l.at[i]].chirality != KxSmilesAmbiguousCentre &&
          s_.atoms[m.at[i]].chirality != KxSmilesAmbiguousCentre)
        continue;
      const unsigned sl = TetraInLabelling(l, i);
      const unsigned sm = TetraInLabelling(m, i);
      if (sl == KxStereo::Left && sm == KxStereo::Right) return true;
      if (sl == KxStereo::Right && sm == KxStereo::Left) return false;
    }
  if (s_.hasBondStereo) {
    // The reference at an end is its neighbour, other than the partner, with the lowest slot
    // inside the prefix; null when none is placed there.
    auto firstRef = [&](const Labelling& lab, uint32_t end, uint32_t other) -> KxAtomBase* {
      uint32_t bestPos = kLabelNone, bestAtom = kLabelNone;
      for (const Arc* p = ArcsBegin(end); p != ArcsEnd(end); ++p)
        if (p->nbr != other && lab.pos[p->nbr] != kLabelNone && lab.pos[p->nbr] < n && lab.pos[p->nbr] < bestPos) {
          bestPos = lab.pos[p->nbr];
          bestAtom = p->nbr;
        }
      return bestAtom == kLabelNone ? nullptr : Atom(bestAtom);
    };
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t li = l.at[i];
      for (const Arc* p = ArcsBegin(li); p != ArcsEnd(li); ++p) {
        if (!KxSmilesWritesBondStereo(*p->bond)) continue;
        const uint32_t j = l.pos[p->nbr];
        // Requiring j > i visits each bond once, from its earlier end, and only within the prefix.
        if (j == kLabelNone || j <= i || j >= n) continue;
        // The same slots must also hold a double bond in m for the two values to be comparable.
        const KxBondBase* mb = BondBetween(m.at[i], m.at[j]);
        if (!mb || mb->GetOrder() != 2) continue;
        KxAtomBase* l1 = firstRef(l, li, p->nbr);
        KxAtomBase* l2 = firstRef(l, p->nbr, li);
        KxAtomBase* m1 = firstRef(m, m.at[i], m.at[j]);
        KxAtomBase* m2 = firstRef(m, m.at[j], m.at[i]);
        if (!l1 || !l2 || !m1 || !m2) continue;
        refs_.assign({l1, l2});
        const unsigned sl = p->bond->GetStereo(refs_, KxStereo::CisTrans);
        refs_.assign({m1, m2});
        const unsigned sm = mb->GetStereo(refs_, KxStereo::CisTrans);
        if (sl == KxStereo::Trans && sm == KxStereo::Cis) return true;
        if (sl == KxStereo::Cis && sm == KxStereo::Trans) return false;
      }
    }
  }
  // For each slot, the sorted slots of earlier neighbours are compared. l is greater when it has
  // fewer such back-connections or, at equal counts, when the first differing slot is smaller in
  // l.
  std::vector<uint32_t> nl, nm;
  for (uint32_t i = 0; i < n; ++i) {
    nl.clear();
    nm.clear();
    for (const Arc* p = ArcsBegin(l.at[i]); p != ArcsEnd(l.at[i]); ++p)
      if (l.pos[p->nbr] < i) nl.push_back(l.pos[p->nbr]);
    for (const Arc* p = ArcsBegin(m.at[i]); p != ArcsEnd(m.at[i]); ++p)
      if (m.pos[p->nbr] < i) nm.push_back(m.pos[p->nbr]);
    if (nm.size() != nl.size()) return nm.size() > nl.size();
    std::sort(nl.begin(), nl.end());
    std::sort(nm.begin(), nm.end());
    for (size_t k = 0; k < nl.size(); ++k)
      if (nl[k] != nm[k]) return nl[k] < nm[k];
  }
  return false;
}

// Labels each component separately and concatenates the results. Returns false without touching
// the list or ranks when the list is empty, the depth limit is hit, or the result does not hold
// one entry per listed atom. On success each atom's rank becomes its position and ambiguous-centre
// flags are cleared.
bool LabelSearch::Run() {
  const uint32_t count = static_cast<uint32_t>(s_.list.size());
  if (count == 0) return false;
  const uint32_t bound = s_.atomBound;
  std::vector<unsigned int> parts(bound, 0);
  // Component numbers index rows, firstOf, membersOf and hasStereo; the component loops run from 1
  // to ncomp, and numbers above ncomp are skipped.
  const unsigned int ncomp = KxDetermineComponents(*s_.molecule, parts.data());
  BuildArcs();
  listPos_.assign(bound, kLabelNone);
  for (uint32_t p = 0; p < count; ++p) listPos_[s_.list[p]->GetIdx()] = p;
  // Every atom starts closed; each component opens only its own members while it is walked.
  visited_.assign(bound, 1);
  cur_.Reset(count, bound);
  best_.Reset(count, bound);
  // Rows hold the kept labelling of each component (as many slots as it has
  // listed atoms), never a full-width row per component.
  std::vector<Labelling> rows(ncomp + 1);
  std::vector<uint32_t> rowPos(bound, kLabelNone);
  // The components are disjoint, so one slot array serves every row.
  for (Labelling& row : rows) row.pos = rowPos.data();
  std::vector<uint32_t> firstOf(ncomp + 1, kLabelNone);
  std::vector<std::vector<uint32_t>> membersOf(ncomp + 1);
  // firstOf records each component's first list position and membersOf its listed atoms in list
  // order.
  for (uint32_t p = 0; p < count; ++p) {
    const unsigned c = parts[s_.list[p]->GetIdx()];
    if (c > ncomp) continue;
    if (firstOf[c] == kLabelNone) firstOf[c] = p;
    membersOf[c].push_back(s_.list[p]->GetIdx());
  }
  // A component counts as having stereo when one of its atoms, or a bond with both ends in it,
  // carries any stereo.
  std::vector<uint8_t> hasStereo(ncomp + 1, 0);
  {
    const std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(s_.molecule->GetAtoms());
    for (; it->IsValid(); it->Next())
      if (it->Current().HasStereoSpecified(KxAnyStereoTag)) hasStereo[parts[it->Current().GetIdx()]] = 1;
  }
  {
    const std::unique_ptr<KxSystem::KxIterBase<KxBondBase>> it(s_.molecule->GetBonds());
    for (; it->IsValid(); it->Next()) {
      const KxBondBase& bond = it->Current();
      if (bond.HasStereoSpecified(KxAnyStereoTag) && parts[bond.GetBgnIdx()] == parts[bond.GetEndIdx()])
        hasStereo[parts[bond.GetBgnIdx()]] = 1;
    }
  }
  for (unsigned c = 1; c <= ncomp; ++c) {
    const uint32_t f = firstOf[c];
    if (f == kLabelNone) continue;
    const uint32_t r = Rank(s_.list[f]->GetIdx());
    // A lone component or one with stereo gets the full work limit; any other is limited to
    // atomBound placements.
    limit_ = (ncomp == 1 || hasStereo[c]) ? KxSmilesLabellingWorkLimit : bound;
    work_ = 0;
    const std::vector<uint32_t>& members = membersOf[c];
    // Start candidates are this component's listed atoms with the rank of its first listed atom;
    // the scan from f stops at the first listed atom of another rank or once work reaches the
    // limit.
    for (uint32_t i = f; i < count && Rank(s_.list[i]->GetIdx()) == r && work_ < limit_; ++i) {
      const uint32_t start = s_.list[i]->GetIdx();
      if (parts[start] != c) continue;
      Unwind(0);
      best_.Clear();
      for (uint32_t a : members) visited_[a] = 0;
      target_ = static_cast<uint32_t>(members.size());
      depth_ = 0;
      LabelFrom(start, kLabelNone);
      if (tooDeep_) return false;
      // A walk that misses some members is dropped.
      if (visits_ != target_) continue;
      Labelling& row = rows[c];
      // The first start's walk fills the row; a later one replaces it only when strictly smaller,
      // after the old row's slots are cleared from rowPos.
      if (i == f || (!row.at.empty() && Greater(row, best_))) {
        for (uint32_t a : row.at) rowPos[a] = kLabelNone;
        row.at.assign(best_.at.begin(), best_.at.begin() + target_);
        for (uint32_t k = 0; k < target_; ++k) rowPos[row.at[k]] = k;
      }
    }
    // Empties cur_ and best_ and closes the component again before the next one.
    Unwind(0);
    best_.Clear();
    for (uint32_t a : members) visited_[a] = 1;
  }
  // Components without listed atoms are left out of the order.
  std::vector<uint32_t> order;
  for (unsigned c = 1; c <= ncomp; ++c)
    if (firstOf[c] != kLabelNone) order.push_back(c);
  // Stable: rows that are not greater than their successor keep component order.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return Greater(rows[y], rows[x]); });
  std::vector<KxAtomBase*> result;
  result.reserve(count);
  for (uint32_t c : order)
    for (uint32_t a : rows[c].at) result.push_back(Atom(a));
  // Fewer entries than listed atoms, such as from a component whose walks all fell short, makes
  // the whole search fail.
  if (result.size() != count) return false;
  // A kept row is a permutation of its component's atoms; checked all the
  // same, since a repeated atom would corrupt everything written from it.
  std::vector<uint8_t> seen(bound, 0);
  for (const KxAtomBase* a : result)
    if (seen[a->GetIdx()]++) return false;
  s_.list = std::move(result);
  // Ranks become positions in the new order, so every class has size one.
  for (uint32_t p = 0; p < count; ++p) {
    KxSmilesAtomRecord& rec = s_.atoms[s_.list[p]->GetIdx()];
    rec.classSize = 1;
    rec.rank = p;
    if (rec.chirality == KxSmilesAmbiguousCentre) rec.chirality = 0;
  }
  return true;
}

}  // namespace

// Builds the counted-bond graph first when it is absent, since the search reads atom pointers and
// heavy degrees from it. Returns the search's result; on false the list and ranks stay as they
// were.
bool KxSmilesSearchLabelling(KxSmilesState& state) {
  if (!state.graph.built) KxSmilesCountBonds(state);
  LabelSearch search(state);
  return search.Run();
}

}  // namespace KxChem
