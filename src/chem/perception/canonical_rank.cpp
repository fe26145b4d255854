// Canonical ranking by partition refinement over a flat copy of the
// connection table. The comparators named in the header are also the keys
// of the class sort: the known ones are evaluated on atom indices (neighbour
// lists built once per atom and sort, not once per comparison); any other
// comparator is called through its pointer.
#include "chem/perception/canonical_rank.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "chem/molecule/atom_bond.h"
#include "system/iterator.h"

namespace KxChem {
namespace {

using Graph = KxSmilesRankGraph;

// SignaturesOnly: the ring-signature comparators on a class whose members
// are known to share their neighbour lists.
enum class RankKey { Generic, Invariants, InvariantsIsotope, Neighbours, RingSignatures, Basic, CanonNeighbours,
                     CanonRingSignatures, SignaturesOnly };

constexpr uint8_t kRankInRing = 1;
constexpr uint8_t kRankAromatic = 2;
constexpr uint8_t kRankStereo = 4;
// SortClassPacked's answer when the keys cannot be packed.
constexpr uint32_t kUnpackable = 0xFFFFFFFFu;

uint32_t StoreSortedClass(KxSmilesState& s, uint32_t p, uint32_t size, uint32_t second);

// The scratch array with room for at least `size` entries (grown, never
// shrunk: the sorts fill what they read).
template <class T>
T* GrownTo(std::vector<T>& v, size_t size) {
  if (v.size() < size) v.resize(size);
  return v.data();
}

RankKey KeyOf(KxSmilesCompareFxn f) {
  if (f == KxSmilesCompareInvariants) return RankKey::Invariants;
  if (f == KxSmilesCompareInvariantsIsotope) return RankKey::InvariantsIsotope;
  if (f == KxSmilesCompareNeighbours) return RankKey::Neighbours;
  if (f == KxSmilesCompareRingSignatures) return RankKey::RingSignatures;
  if (f == KxCanonCompareBasicInvariants) return RankKey::Basic;
  if (f == KxCanonCompareNeighbours) return RankKey::CanonNeighbours;
  if (f == KxCanonCompareRingSignatures) return RankKey::CanonRingSignatures;
  return RankKey::Generic;
}

template <class T>
int Sign(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Reaction role order: none, reactant, agent, catalyst, product.
uint8_t RoleOrder(unsigned role) {
  switch (role) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    default: return 4;  // product (3) and anything above
  }
}

// Appends the arcs of the flat graph; the arrays grow only when an atom
// lists more bonds than the molecule has bond indices for.
class ArcWriter {
 public:
  explicit ArcWriter(KxSmilesState& s)
      : g_(s.graph), bonds_(s.bonds.data()), atomBound_(s.atomBound), bondBound_(s.bondBound) {
    const size_t want = 2u * static_cast<size_t>(s.bondBound) + 8;
    if (g_.nbrs.size() < want) g_.nbrs.resize(want);
    if (g_.counted.size() < want) g_.counted.resize(want);
    Refresh();
  }
  uint32_t Nbrs() const { return nNbrs_; }
  uint32_t Counted() const { return nCounted_; }
  // One counted or uncounted arc over bond `bondIdx` to the atom of index
  // `j` (atomBound when none).
  void Add(uint32_t j, uint32_t bondIdx, bool aromatic, unsigned order) {
    if (j >= atomBound_) return;
    if (nNbrs_ == nbrsEnd_ || nCounted_ == countedEnd_) Grow();
    nbrs_[nNbrs_++] = j;
    const uint32_t from = bondIdx < bondBound_ ? bonds_[bondIdx].fromAtom : KxSmilesUntouched;
    if (from != KxSmilesUntouched && from != KxSmilesAttachmentBond) return;
    const uint8_t sw = aromatic ? 3 : static_cast<uint8_t>(std::min(2u * order, 255u));
    counted_[nCounted_++] = {j, sw, static_cast<uint8_t>(aromatic ? 3 : 2)};
  }

 private:
  [[gnu::noinline]] void Grow() {
    g_.nbrs.resize(2 * g_.nbrs.size());
    g_.counted.resize(2 * g_.counted.size());
    Refresh();
  }
  void Refresh() {
    nbrs_ = g_.nbrs.data();
    counted_ = g_.counted.data();
    nbrsEnd_ = static_cast<uint32_t>(g_.nbrs.size());
    countedEnd_ = static_cast<uint32_t>(g_.counted.size());
  }

  Graph& g_;
  const KxSmilesBondRecord* bonds_;
  uint32_t atomBound_, bondBound_;
  uint32_t* nbrs_ = nullptr;
  Graph::Arc* counted_ = nullptr;
  uint32_t nbrsEnd_ = 0, countedEnd_ = 0;
  uint32_t nNbrs_ = 0;
  uint32_t nCounted_ = 0;
};

// The atom record and arcs of atom `i`; `AtomT` is KxAtomBase or the graph
// molecules' final atom class, whose fields then read inline.
template <class AtomT>
void AddRankAtom(KxSmilesState& s, ArcWriter& arcs, uint32_t i, const AtomT& atom, bool stereo) {
  Graph& g = s.graph;
  Graph::Atom& rec = g.atom[i];
  rec.z = atom.GetAtomicNum();
  rec.charge = atom.GetFormalCharge();
  rec.isotope = atom.GetIsotope();
  rec.mapIdx = atom.GetMapIdx();
  if (g.rxn) rec.roleOrder = RoleOrder(atom.GetRxnRole());
  rec.bits = static_cast<uint8_t>((atom.IsInRing() ? kRankInRing : 0) | (atom.IsAromatic() ? kRankAromatic : 0) |
                                  (stereo && atom.HasStereoSpecified(KxAtomStereoTag) ? kRankStereo : 0));
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    if (bond->GetType() == KxMolTypeHashes::Bond) {
      const KxBondBaseImpl& b = static_cast<const KxBondTmplt<KxBondBaseImpl>*>(bond)->GetImpl();
      // KxBondBase::GetNbr, inline.
      const KxAtomBase* nbr = &atom == b.bgn ? b.end : (&atom == b.end ? b.bgn : nullptr);
      arcs.Add(nbr ? nbr->GetIdx() : s.atomBound, b.idx, b.aromatic != 0, b.order);
    } else {
      const KxAtomBase* nbr = bond->GetNbr(&atom);
      arcs.Add(nbr ? nbr->GetIdx() : s.atomBound, bond->GetIdx(), bond->IsAromatic(), bond->GetOrder());
    }
  });
}

void BuildRankGraph(KxSmilesState& s) {
  Graph& g = s.graph;
  const uint32_t n = s.atomBound;
  if (!g.atomsListed) {
    g.atomAt.assign(n, nullptr);
    const std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(s.molecule->GetAtoms());
    for (; it->IsValid(); it->Next()) {
      KxAtomBase* atom = it->CurrentPtr();
      if (atom && atom->GetIdx() < n) g.atomAt[atom->GetIdx()] = atom;
    }
  }
  g.atomsListed = false;
  const bool rxn = s.molecule->IsRxn();
  g.rxn = rxn;
  const bool stereo = (s.flavour & KxSmilesFlavor::AtomStereo) != 0;
  g.atom.assign(n, Graph::Atom{});
  g.countedFirst.resize(n + 1);
  g.nbrFirst.resize(n + 1);
  ArcWriter arcs(s);
  for (uint32_t i = 0; i < n; ++i) {
    g.countedFirst[i] = arcs.Counted();
    g.nbrFirst[i] = arcs.Nbrs();
    const KxAtomBase* atom = g.atomAt[i];
    if (!atom) continue;
    // The graph molecules' own atoms and bonds are read without a virtual
    // call per field: this runs for every molecule perceived or written.
    if (atom->GetType() == KxMolTypeHashes::Atom)
      AddRankAtom(s, arcs, i, static_cast<const KxAtomTmplt<KxAtomBaseImpl>&>(*atom), stereo);
    else
      AddRankAtom(s, arcs, i, *atom, stereo);
  }
  g.countedFirst[n] = arcs.Counted();
  g.nbrFirst[n] = arcs.Nbrs();
  // Without hydrogen atoms every neighbour is heavy.
  bool anyH = false;
  for (uint32_t i = 0; i < n && !anyH; ++i) anyH = g.atom[i].z == 1;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t heavy = g.nbrFirst[i + 1] - g.nbrFirst[i];
    if (anyH)
      for (uint32_t k = g.nbrFirst[i]; k < g.nbrFirst[i + 1]; ++k) heavy -= g.atom[g.nbrs[k]].z == 1 ? 1 : 0;
    g.atom[i].heavyDegree = heavy;
  }
  g.signatures.clear();
  g.built = true;
}

void EnsureGraph(KxSmilesState& s) {
  if (!s.graph.built) BuildRankGraph(s);
}

// Positions of the listed atoms, kept in step with the list.
void SyncPositions(KxSmilesState& s) {
  Graph& g = s.graph;
  g.position.resize(s.list.size());
  for (size_t p = 0; p < s.list.size(); ++p) g.position[p] = s.list[p]->GetIdx();
}

uint32_t CountedOf(const Graph& g, uint32_t i) { return g.countedFirst[i + 1] - g.countedFirst[i]; }

int CompareInvariants(const KxSmilesState& s, uint32_t a, uint32_t b, bool isotope) {
  const Graph& g = s.graph;
  const Graph::Atom& x = g.atom[a];
  const Graph::Atom& y = g.atom[b];
  if (g.rxn && x.roleOrder != y.roleOrder) return Sign(x.roleOrder, y.roleOrder);
  if (x.z != y.z) return Sign(x.z, y.z);
  if (x.z == 0 && (s.flavour == 0 || (s.flavour & KxSmilesFlavor::RGroups)) && x.mapIdx != y.mapIdx)
    return Sign(x.mapIdx, y.mapIdx);
  if (int c = Sign(CountedOf(g, a), CountedOf(g, b))) return c;
  const uint8_t diff = x.bits ^ y.bits;
  if (diff & kRankInRing) return (x.bits & kRankInRing) ? -1 : 1;
  if (diff & kRankAromatic) return (x.bits & kRankAromatic) ? -1 : 1;
  if ((s.flavour & KxSmilesFlavor::AtomStereo) && (diff & kRankStereo)) return (x.bits & kRankStereo) ? -1 : 1;
  if (int c = Sign(s.atoms[b].hCount, s.atoms[a].hCount)) return c;
  if (int c = Sign(x.charge, y.charge)) return c;
  if (s.flavour & KxSmilesFlavor::AtomNames) {
    const int c = std::strcmp(g.atomAt[b]->GetName(), g.atomAt[a]->GetName());
    if (c) return c < 0 ? -1 : 1;
  }
  if (isotope) return Sign(x.isotope, y.isotope);
  return 0;
}

int CompareBasic(const KxSmilesState& s, uint32_t a, uint32_t b) {
  const Graph& g = s.graph;
  const Graph::Atom& x = g.atom[a];
  const Graph::Atom& y = g.atom[b];
  if (int c = Sign(x.z, y.z)) return c;
  if (int c = Sign(x.heavyDegree, y.heavyDegree)) return c;
  if (int c = Sign(CountedOf(g, a), CountedOf(g, b))) return c;
  const uint8_t diff = x.bits ^ y.bits;
  if (diff & kRankInRing) return (x.bits & kRankInRing) ? -1 : 1;
  if (diff & kRankAromatic) return (x.bits & kRankAromatic) ? -1 : 1;
  return 0;
}

// The atom's (rank, weight) pairs, one 64-bit key each, ascending by rank
// and then by descending weight, written at `keys`; returns their count.
uint32_t FillNeighbourKeys(const KxSmilesState& s, uint32_t a, bool canon, uint64_t* keys) {
  const Graph& g = s.graph;
  const uint32_t first = g.countedFirst[a];
  const uint32_t count = g.countedFirst[a + 1] - first;
  for (uint32_t k = 0; k < count; ++k) {
    const Graph::Arc& arc = g.counted[first + k];
    const uint32_t w = canon ? arc.canonWeight : arc.smilesWeight;
    keys[k] = (static_cast<uint64_t>(s.atoms[arc.nbr].rank) << 32) | (0xFFFFFFFFu - w);
  }
  if (count > 16) {
    std::sort(keys, keys + count);
    return count;
  }
  // An atom has a handful of bonds: insertion sort without a call.
  for (uint32_t i = 1; i < count; ++i) {
    const uint64_t v = keys[i];
    uint32_t j = i;
    for (; j > 0 && v < keys[j - 1]; --j) keys[j] = keys[j - 1];
    keys[j] = v;
  }
  return count;
}

int CompareKeyLists(const uint64_t* a, uint32_t na, const uint64_t* b, uint32_t nb) {
  if (na == 0) return 0;
  const uint32_t n = std::min(na, nb);
  for (uint32_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// Breadth-first levels over all neighbours from `a`, queueing ring atoms
// only: entry 0 the smallest ring closed, then the queued atoms per level
// from level 2 on.
void ComputeRingSignature(KxSmilesState& s, uint32_t a) {
  Graph& g = s.graph;
  KxSmilesAtomRecord& rec = s.atoms[a];
  if (rec.ringSignatureLength) return;
  const uint32_t n = s.atomBound;
  // Every atom is labelled and queued at most once and no level exceeds
  // the atom count, so the arrays are sized once and read through raw
  // pointers; the levels and counts are zeroed again after the walk.
  if (g.bfsLevel.size() != n) g.bfsLevel.assign(n, 0);
  if (g.bfsQueue.size() < n) g.bfsQueue.resize(n);
  if (g.bfsLabelled.size() < n) g.bfsLabelled.resize(n);
  if (g.bfsPerLevel.size() < n + 2) g.bfsPerLevel.assign(n + 2, 0);
  uint32_t* level = g.bfsLevel.data();
  uint32_t* queue = g.bfsQueue.data();
  uint32_t* labelled = g.bfsLabelled.data();
  uint32_t* perLevel = g.bfsPerLevel.data();  // perLevel[L] = queued atoms at level L
  const uint32_t* nbrFirst = g.nbrFirst.data();
  const uint32_t* nbrs = g.nbrs.data();
  const Graph::Atom* atoms = g.atom.data();
  uint32_t queued = 0, nLabelled = 0;
  queue[queued++] = a;
  level[a] = 1;
  uint32_t smallest = n;
  for (uint32_t head = 0; head < queued; ++head) {
    const uint32_t x = queue[head];
    const uint32_t l = level[x];
    for (uint32_t k = nbrFirst[x]; k < nbrFirst[x + 1]; ++k) {
      const uint32_t y = nbrs[k];
      if (level[y] == 0) {
        level[y] = l + 1;
        labelled[nLabelled++] = y;
        if (atoms[y].bits & kRankInRing) {
          queue[queued++] = y;
          ++perLevel[l + 1];
        }
      } else if (level[y] >= l) {
        smallest = std::min(smallest, level[y] + l - 1);
      }
    }
  }
  // perLevel entries in use: the queue is in level order, so its last atom
  // stands at the deepest level queued.
  const uint32_t levels = queued > 1 ? level[queue[queued - 1]] + 1 : 0;
  level[a] = 0;
  for (uint32_t i = 0; i < nLabelled; ++i) level[labelled[i]] = 0;
  rec.ringSignature = static_cast<uint32_t>(g.signatures.size());
  g.signatures.push_back(smallest);
  for (uint32_t l = 2; l < levels; ++l) g.signatures.push_back(perLevel[l]);
  std::fill_n(perLevel, levels, 0u);
  rec.ringSignatureLength = static_cast<uint32_t>(g.signatures.size()) - rec.ringSignature;
}

int CompareSignatures(KxSmilesState& s, uint32_t a, uint32_t b) {
  if (!(s.graph.atom[a].bits & kRankInRing)) return 0;
  ComputeRingSignature(s, a);
  ComputeRingSignature(s, b);
  const KxSmilesAtomRecord& ra = s.atoms[a];
  const KxSmilesAtomRecord& rb = s.atoms[b];
  if (ra.ringSignatureLength != rb.ringSignatureLength) return Sign(ra.ringSignatureLength, rb.ringSignatureLength);
  if (ra.ringSignatureLength < 3) return 0;
  const uint32_t* sa = s.graph.signatures.data() + ra.ringSignature;
  const uint32_t* sb = s.graph.signatures.data() + rb.ringSignature;
  for (uint32_t i = 2; i < ra.ringSignatureLength; ++i)
    if (sa[i] != sb[i]) return Sign(sa[i], sb[i]);
  return Sign(sa[0], sb[0]);
}

// The invariant comparators as one pair of words per atom, compared
// lexicographically, field for field in the comparators' order: sorting
// (key, member) pairs gives the comparator's stable order without calling
// it O(n log n) times. Not made (false) when a value does not fit its field
// or the comparator compares atom names.
using PackedKey = Graph::PackedKey;

// Ties go by the index within the class, so that the sort keeps list order.
bool KeyBefore(const PackedKey& a, const PackedKey& b) {
  if (a.hi != b.hi) return a.hi < b.hi;
  if (a.lo != b.lo) return a.lo < b.lo;
  return a.member < b.member;
}
bool SameKey(const PackedKey& a, const PackedKey& b) { return a.hi == b.hi && a.lo == b.lo; }

bool PackInvariantKey(const KxSmilesState& s, uint32_t a, RankKey key, PackedKey& out) {
  const Graph& g = s.graph;
  const Graph::Atom& x = g.atom[a];
  const uint32_t counted = CountedOf(g, a);
  const uint64_t inRing = (x.bits & kRankInRing) ? 0 : 1;  // ring atoms first
  const uint64_t aromatic = (x.bits & kRankAromatic) ? 0 : 1;
  if (key == RankKey::Basic) {
    if (x.heavyDegree > 0xFFFFu || counted > 0xFFFFu) return false;
    out.hi = (static_cast<uint64_t>(x.z) << 32) | (static_cast<uint64_t>(x.heavyDegree) << 16) | counted;
    out.lo = (inRing << 1) | aromatic;
    return true;
  }
  if (x.z > 0xFFFFu || counted > 0x1FFFu || x.charge < -32768 || x.charge > 32767) return false;
  const uint64_t role = g.rxn ? x.roleOrder : 0;
  const bool byMap = x.z == 0 && (s.flavour == 0 || (s.flavour & KxSmilesFlavor::RGroups));
  const uint64_t map = byMap ? x.mapIdx : 0;
  const uint64_t stereo = (s.flavour & KxSmilesFlavor::AtomStereo) && !(x.bits & kRankStereo) ? 1 : 0;
  const uint64_t fewerH = 255u - s.atoms[a].hCount;  // more hydrogens first
  const uint64_t charge = static_cast<uint64_t>(x.charge + 32768);
  const uint64_t isotope = key == RankKey::InvariantsIsotope ? x.isotope : 0;
  out.hi = (role << 61) | (static_cast<uint64_t>(x.z) << 45) | (map << 13) | counted;
  out.lo = (inRing << 60) | (aromatic << 59) | (stereo << 58) | (fewerH << 50) | (charge << 34) | isotope;
  return true;
}

bool PackableKey(const KxSmilesState& s, RankKey key) {
  if (key == RankKey::Basic) return true;
  return (key == RankKey::Invariants || key == RankKey::InvariantsIsotope) &&
         !(s.flavour & KxSmilesFlavor::AtomNames);
}

bool IsCanonKey(RankKey k) { return k == RankKey::CanonNeighbours || k == RankKey::CanonRingSignatures; }
bool IsSignatureKey(RankKey k) { return k == RankKey::RingSignatures || k == RankKey::CanonRingSignatures; }

// Sorts the class of `size` atoms at list index `p` (stable, ascending) and
// records its runs of equal atoms as classes; atoms of the second and later
// runs take their run head's index as rank. Returns the list index where
// the second run starts, or 0 when the class did not split.
uint32_t SortClassPacked(KxSmilesState& s, uint32_t p, uint32_t size, RankKey key);

// Sorts the members (indices within the class at `p`) stably by the
// three-way `compare`, then stores the runs; SortClass's result.
template <class Compare>
uint32_t SortMembers(KxSmilesState& s, uint32_t p, uint32_t size, Compare compare) {
  Graph& g = s.graph;
  uint32_t* order = GrownTo(g.order, size);
  for (uint32_t i = 0; i < size; ++i) order[i] = i;
  if (size <= 16) {
    for (uint32_t i = 1; i < size; ++i) {
      const uint32_t v = order[i];
      uint32_t j = i;
      while (j > 0 && compare(v, order[j - 1]) < 0) {
        order[j] = order[j - 1];
        --j;
      }
      order[j] = v;
    }
  } else {
    std::stable_sort(order, order + size, [&](uint32_t i, uint32_t j) { return compare(i, j) < 0; });
  }
  // Runs of equal atoms; nothing moves when there is one run.
  uint32_t second = 0;
  for (uint32_t i = 1; i < size; ++i)
    if (compare(order[i - 1], order[i]) != 0) {
      second = i;
      break;
    }
  if (second == 0) return 0;
  uint8_t* startsRun = GrownTo(g.runStart, size);
  startsRun[0] = 1;
  std::fill(startsRun + 1, startsRun + second, uint8_t{0});
  for (uint32_t i = second; i < size; ++i) startsRun[i] = i == second || compare(order[i - 1], order[i]) != 0 ? 1 : 0;
  return StoreSortedClass(s, p, size, second);
}

// A class of two whose second member compares `c` to its first.
uint32_t StorePair(KxSmilesState& s, uint32_t p, int c) {
  if (c == 0) return 0;
  Graph& g = s.graph;
  uint32_t* order = GrownTo(g.order, 2);
  order[0] = c < 0 ? 1 : 0;
  order[1] = c < 0 ? 0 : 1;
  uint8_t* startsRun = GrownTo(g.runStart, 2);
  startsRun[0] = startsRun[1] = 1;
  return StoreSortedClass(s, p, 2, 1);
}

// Up to four 16-bit arc values sorted ascending and packed first-highest
// into one word; a fixed exchange sequence per count, no data-dependent loop.
inline void Exchange(uint32_t& a, uint32_t& b) {
  const uint32_t lo = std::min(a, b);
  b = std::max(a, b);
  a = lo;
}
inline uint64_t SortedArcWord(uint32_t* v, uint32_t count) {
  switch (count) {
    case 0: return 0;
    case 1: return v[0];
    case 2:
      Exchange(v[0], v[1]);
      return (uint64_t{v[0]} << 16) | v[1];
    case 3:
      Exchange(v[0], v[1]);
      Exchange(v[1], v[2]);
      Exchange(v[0], v[1]);
      return (uint64_t{v[0]} << 32) | (uint64_t{v[1]} << 16) | v[2];
    default:
      Exchange(v[0], v[1]);
      Exchange(v[2], v[3]);
      Exchange(v[0], v[2]);
      Exchange(v[1], v[3]);
      Exchange(v[1], v[2]);
      return (uint64_t{v[0]} << 48) | (uint64_t{v[1]} << 32) | (uint64_t{v[2]} << 16) | v[3];
  }
}

uint32_t SortClass(KxSmilesState& s, uint32_t p, uint32_t size, RankKey key, KxSmilesCompareFxn fxn) {
  if (PackableKey(s, key)) {
    const uint32_t second = SortClassPacked(s, p, size, key);
    if (second != kUnpackable) return second;
  }
  Graph& g = s.graph;
  const uint32_t* members = g.position.data() + p;
  switch (key) {
    case RankKey::Invariants:
    case RankKey::InvariantsIsotope: {
      const bool isotope = key == RankKey::InvariantsIsotope;
      return SortMembers(s, p, size, [&](uint32_t i, uint32_t j) {
        return CompareInvariants(s, members[i], members[j], isotope);
      });
    }
    case RankKey::Basic:
      return SortMembers(s, p, size, [&](uint32_t i, uint32_t j) { return CompareBasic(s, members[i], members[j]); });
    case RankKey::Generic:
      return SortMembers(s, p, size, [&](uint32_t i, uint32_t j) {
        return fxn(s, *g.atomAt[members[i]], *g.atomAt[members[j]]);
      });
    case RankKey::SignaturesOnly:
      return SortMembers(s, p, size,
                         [&](uint32_t i, uint32_t j) { return CompareSignatures(s, members[i], members[j]); });
    default: break;
  }
  const bool signatures = IsSignatureKey(key);
  const bool canon = IsCanonKey(key);
  // Neighbour keys: with a small list and at most four counted bonds per
  // member, alike in number, each member's sorted list fits one word
  // (a 16-bit (rank, inverted weight) pair per bond, first bond highest),
  // and words compare as the lists do.
  const uint32_t count0 = CountedOf(g, members[0]);
  if (count0 <= 4 && s.list.size() <= 256) {
    uint64_t* w = GrownTo(g.keys, size);
    bool fits = true;
    for (uint32_t i = 0; i < size && fits; ++i) {
      const uint32_t a = members[i];
      const uint32_t first = g.countedFirst[a];
      const uint32_t count = g.countedFirst[a + 1] - first;
      if (count != count0) {
        fits = false;
        break;
      }
      uint32_t v[4];
      for (uint32_t k = 0; k < count; ++k) {
        const Graph::Arc& arc = g.counted[first + k];
        const uint32_t weight = canon ? arc.canonWeight : arc.smilesWeight;
        const uint32_t rank = s.atoms[arc.nbr].rank;
        if (rank > 0xFFu) fits = false;
        v[k] = (rank << 8) | (255u - weight);
      }
      if (!fits) break;
      w[i] = SortedArcWord(v, count);
    }
    if (fits) {
      // Re-sorting a class that does not split is the common case.
      if (!signatures) {
        bool alike = true;
        for (uint32_t i = 1; i < size && alike; ++i) alike = w[i] == w[0];
        if (alike) return 0;
      }
      auto compare = [&](uint32_t i, uint32_t j) -> int {
        if (w[i] != w[j]) return w[i] < w[j] ? -1 : 1;
        return signatures ? CompareSignatures(s, members[i], members[j]) : 0;
      };
      if (size == 2 &&
          (!signatures || ((g.atom[members[0]].bits ^ g.atom[members[1]].bits) & kRankInRing) == 0))
        return StorePair(s, p, compare(1, 0));
      return SortMembers(s, p, size, compare);
    }
  }
  // Neighbour keys: every member's sorted list, made once for the sort.
  uint32_t total = 0;
  for (uint32_t i = 0; i < size; ++i) total += CountedOf(g, members[i]);
  g.keys.resize(total);
  g.keyFirst.resize(size + 1);
  uint32_t at = 0;
  for (uint32_t i = 0; i < size; ++i) {
    g.keyFirst[i] = at;
    at += FillNeighbourKeys(s, members[i], canon, g.keys.data() + at);
  }
  g.keyFirst[size] = at;
  const uint64_t* keys = g.keys.data();
  const uint32_t* first = g.keyFirst.data();
  auto compare = [&](uint32_t i, uint32_t j) -> int {
    const int c = CompareKeyLists(keys + first[i], first[i + 1] - first[i], keys + first[j], first[j + 1] - first[j]);
    if (c || !signatures) return c;
    return CompareSignatures(s, members[i], members[j]);
  };
  // A pair, the commonest class: the comparison is antisymmetric for two
  // atoms alike in ring membership, so one call decides order and split.
  if (size == 2 &&
      (!signatures || ((g.atom[members[0]].bits ^ g.atom[members[1]].bits) & kRankInRing) == 0)) {
    return StorePair(s, p, compare(1, 0));
  }
  return SortMembers(s, p, size, compare);
}

// The class at `p` in the order memberAt(i) (member indices) with runs
// starting where startsRun(i): written back to the list, positions, heads
// and ranks.
template <class MemberAt, class StartsRun>
uint32_t StoreClassRuns(KxSmilesState& s, uint32_t p, uint32_t size, uint32_t second, MemberAt memberAt,
                        StartsRun startsRun) {
  Graph& g = s.graph;
  uint32_t* members = g.position.data() + p;
  if (g.sorted.size() < size) g.sorted.resize(size);
  uint32_t* sorted = g.sorted.data();
  for (uint32_t i = 0; i < size; ++i) sorted[i] = members[memberAt(i)];
  KxSmilesAtomRecord* atoms = s.atoms.data();
  KxSmilesAtomRecord* headRec = nullptr;
  uint32_t head = 0;
  for (uint32_t i = 0; i < size; ++i) {
    const uint32_t idx = sorted[i];
    members[i] = idx;
    if (!g.listDeferred) s.list[p + i] = g.atomAt[idx];
    KxSmilesAtomRecord& rec = atoms[idx];
    if (i == 0 || startsRun(i)) {
      if (headRec) headRec->classSize = i - head;
      head = i;
      headRec = &rec;
    }
    rec.classSize = 0;
    if (head > 0) rec.rank = p + head;
  }
  headRec->classSize = size - head;
  return p + second;
}

// The class at `p` in the order g.order with runs g.runStart.
uint32_t StoreSortedClass(KxSmilesState& s, uint32_t p, uint32_t size, uint32_t second) {
  const uint32_t* order = s.graph.order.data();
  const uint8_t* startsRun = s.graph.runStart.data();
  return StoreClassRuns(
      s, p, size, second, [order](uint32_t i) { return order[i]; }, [startsRun](uint32_t i) { return startsRun[i] != 0; });
}

// The invariant key of SortClassPacked as one word whose low kWordMemberBits
// hold the member index, for the usual molecule: no reaction roles, no
// R-group numbers compared, small values. The fields keep the packed key's
// order, so sorting the words gives the same stable order.
constexpr unsigned kWordMemberBits = 22;

bool PackInvariantWord(const KxSmilesState& s, uint32_t a, RankKey key, uint32_t member, uint64_t& out) {
  const Graph& g = s.graph;
  const Graph::Atom& x = g.atom[a];
  const uint32_t counted = CountedOf(g, a);
  const bool byMap = x.z == 0 && (s.flavour == 0 || (s.flavour & KxSmilesFlavor::RGroups));
  const uint32_t isotope = key == RankKey::InvariantsIsotope ? x.isotope : 0;
  if (g.rxn || (byMap && x.mapIdx != 0) || x.z > 0x7Fu || counted > 0x1Fu || x.charge < -128 || x.charge > 127 ||
      isotope > 0x3FFu)
    return false;
  const uint64_t inRing = (x.bits & kRankInRing) ? 0 : 1;
  const uint64_t aromatic = (x.bits & kRankAromatic) ? 0 : 1;
  const uint64_t stereo = (s.flavour & KxSmilesFlavor::AtomStereo) && !(x.bits & kRankStereo) ? 1 : 0;
  const uint64_t fewerH = 255u - s.atoms[a].hCount;
  const uint64_t charge = static_cast<uint64_t>(x.charge + 128);
  out = (static_cast<uint64_t>(x.z) << 57) | (static_cast<uint64_t>(counted) << 52) | (inRing << 51) |
        (aromatic << 50) | (stereo << 49) | (fewerH << 41) | (charge << 33) | (static_cast<uint64_t>(isotope) << 23) |
        member;
  return true;
}

// SortClassPacked over one-word keys; kUnpackable when a key does not fit.
uint32_t SortClassWords(KxSmilesState& s, uint32_t p, uint32_t size, RankKey key) {
  Graph& g = s.graph;
  if (key == RankKey::Basic || size >= (1u << kWordMemberBits)) return kUnpackable;
  const uint32_t* members = g.position.data() + p;
  uint64_t* k = GrownTo(g.keys, size);
  for (uint32_t i = 0; i < size; ++i)
    if (!PackInvariantWord(s, members[i], key, i, k[i])) return kUnpackable;
  if (size <= 16) {
    for (uint32_t i = 1; i < size; ++i) {
      const uint64_t v = k[i];
      uint32_t j = i;
      for (; j > 0 && v < k[j - 1]; --j) k[j] = k[j - 1];
      k[j] = v;
    }
  } else {
    std::sort(k, k + size);
  }
  constexpr uint64_t kMember = (uint64_t{1} << kWordMemberBits) - 1;
  uint32_t second = 0;
  for (uint32_t i = 1; i < size && !second; ++i)
    if ((k[i] ^ k[i - 1]) > kMember) second = i;
  if (second == 0) return 0;
  // The words themselves give the order and the runs.
  return StoreClassRuns(
      s, p, size, second, [k](uint32_t i) { return static_cast<uint32_t>(k[i] & kMember); },
      [k](uint32_t i) { return (k[i] ^ k[i - 1]) > kMember; });
}

uint32_t SortClassPacked(KxSmilesState& s, uint32_t p, uint32_t size, RankKey key) {
  const uint32_t byWord = SortClassWords(s, p, size, key);
  if (byWord != kUnpackable) return byWord;
  Graph& g = s.graph;
  const uint32_t* members = g.position.data() + p;
  std::vector<PackedKey>& keys = g.packed;
  keys.resize(size);
  for (uint32_t i = 0; i < size; ++i) {
    if (!PackInvariantKey(s, members[i], key, keys[i])) return kUnpackable;
    keys[i].member = i;
  }
  if (size <= 16) {
    for (uint32_t i = 1; i < size; ++i) {
      const PackedKey v = keys[i];
      uint32_t j = i;
      for (; j > 0 && KeyBefore(v, keys[j - 1]); --j) keys[j] = keys[j - 1];
      keys[j] = v;
    }
  } else {
    // A lambda, not the function's address, so that the sort inlines it.
    std::sort(keys.begin(), keys.end(), [](const PackedKey& a, const PackedKey& b) { return KeyBefore(a, b); });
  }
  uint32_t second = 0;
  for (uint32_t i = 1; i < size && !second; ++i)
    if (!SameKey(keys[i], keys[i - 1])) second = i;
  if (second == 0) return 0;
  uint32_t* order = GrownTo(g.order, size);
  uint8_t* startsRun = GrownTo(g.runStart, size);
  startsRun[0] = 1;
  for (uint32_t i = 0; i < size; ++i) order[i] = keys[i].member;
  for (uint32_t i = 1; i < size; ++i) startsRun[i] = SameKey(keys[i], keys[i - 1]) ? 0 : 1;
  return StoreSortedClass(s, p, size, second);
}

class ClassFlagger {
 public:
  // `flagAll`: every class of two or more is flagged first (the flagging
  // step before a refinement, in the same scan as the count).
  explicit ClassFlagger(KxSmilesState& s, bool flagAll = false) : s_(s) {
    for (uint32_t p = 0; p < s_.list.size();) {
      KxSmilesAtomRecord& r = s_.atoms[s_.graph.position[p]];
      const uint32_t size = std::max(r.classSize, 1u);
      if (flagAll && size >= 2) r.refine = 1;
      if (r.refine) ++pending_;
      p += size;
    }
  }
  // Flags the class whose head stands at list index `rank`.
  void FlagAt(uint32_t rank) {
    if (rank >= s_.list.size()) return;
    KxSmilesAtomRecord& head = s_.atoms[s_.graph.position[rank]];
    if (head.classSize >= 2 && !head.refine) {
      head.refine = 1;
      ++pending_;
    }
  }
  void FlagNeighbours(uint32_t idx) {
    const Graph& g = s_.graph;
    for (uint32_t k = g.nbrFirst[idx]; k < g.nbrFirst[idx + 1]; ++k) FlagAt(s_.atoms[g.nbrs[k]].rank);
  }
  void Taken() { --pending_; }
  uint32_t Pending() const { return pending_; }

 private:
  KxSmilesState& s_;
  uint32_t pending_ = 0;
};

// `uniform`: every class's members share their neighbour lists, as after
// a refinement by neighbours that ran until no class split. Until the first
// split the ring-signature comparators then reduce to the signatures of ring
// atoms, and a class of chain atoms cannot split.
// `flagAll`: KxSmilesFlagClasses first.
void Refine(KxSmilesState& s, RankKey key, KxSmilesCompareFxn fxn, bool uniform = false, bool flagAll = false) {
  ClassFlagger flags(s, flagAll);
  uniform = uniform && IsSignatureKey(key);
  const uint32_t n = static_cast<uint32_t>(s.list.size());
  // A scan visits the classes in list order; one flagged behind the scan
  // point waits for the next scan. Scans end when nothing is flagged.
  while (flags.Pending() > 0) {
    for (uint32_t p = 0; p < n && flags.Pending() > 0;) {
      const uint32_t headIdx = s.graph.position[p];
      KxSmilesAtomRecord& head = s.atoms[headIdx];
      const uint32_t size = std::max(head.classSize, 1u);
      if (head.refine) {
        head.refine = 0;
        flags.Taken();
        uint32_t second = 0;
        if (!uniform)
          second = SortClass(s, p, size, key, fxn);
        else if (s.graph.atom[headIdx].bits & kRankInRing)
          second = SortClass(s, p, size, RankKey::SignaturesOnly, fxn);
        if (second) {
          uniform = false;
          for (uint32_t q = second; q < p + size; ++q) flags.FlagNeighbours(s.graph.position[q]);
        }
      }
      p += size;
    }
  }
}

void PrepareRanking(KxSmilesState& s) {
  EnsureGraph(s);
  SyncPositions(s);
}

// The ranking of the molecule's own neighbours, shared by the public
// comparators.
int CompareNeighboursOf(KxSmilesState& s, const KxAtomBase& a, const KxAtomBase& b, bool canon) {
  EnsureGraph(s);
  std::vector<uint64_t> ka(CountedOf(s.graph, a.GetIdx())), kb(CountedOf(s.graph, b.GetIdx()));
  FillNeighbourKeys(s, a.GetIdx(), canon, ka.data());
  FillNeighbourKeys(s, b.GetIdx(), canon, kb.data());
  return CompareKeyLists(ka.data(), static_cast<uint32_t>(ka.size()), kb.data(), static_cast<uint32_t>(kb.size()));
}

// The hydrogens of `atom` by mass 0 (natural, implicit included), 1, 2, 3.
void CountHydrogensByMass(const KxAtomBase& atom, unsigned counts[4]) {
  counts[0] = counts[1] = counts[2] = counts[3] = 0;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    const KxAtomBase* nbr = bond->GetNbr(&atom);
    if (nbr && nbr->GetAtomicNum() == 1 && nbr->GetIsotope() < 4) ++counts[nbr->GetIsotope()];
  });
  counts[0] += atom.GetImplicitHCount();
}

// A hydrogen that, with its neighbour's other hydrogens, is what makes the
// neighbour a stereocentre (one hydrogen of each mass at most, some labelled).
bool HydrogenCarriesAtomStereo(const KxAtomBase& n) {
  if (n.GetAtomicNum() == 1 || n.GetTotalHCount() == 0 || n.GetHvyDegree() >= 3) return false;
  if (!n.HasStereoSpecified(KxAtomStereoTag)) return false;
  unsigned c[4];
  CountHydrogensByMass(n, c);
  return c[0] <= 1 && c[1] <= 1 && c[2] <= 1 && c[3] <= 1 && (c[1] + c[2] + c[3]) > 0;
}

// Folding is allowed for bond stereo unless `n` holds a stereo double bond
// and no single bond to a heavy atom.
bool BondStereoAllowsFold(const KxAtomBase& n) {
  if (n.GetAtomicNum() == 1 || n.GetTotalHCount() == 0) return true;
  bool heavySingle = false, stereoDouble = false;
  KxForEachLiveBond(n, [&](KxBondBase* bond) {
    const KxAtomBase* other = bond->GetNbr(&n);
    if (bond->GetOrder() == 1 && other && other->GetAtomicNum() != 1) heavySingle = true;
    if (bond->GetOrder() == 2 && bond->HasStereoSpecified(KxBondStereoTag)) stereoDouble = true;
  });
  return heavySingle || !stereoDouble;
}

}  // namespace

KxSmilesState::KxSmilesState(KxMolBase& mol, uint32_t flavourBits)
    : molecule(&mol),
      atoms(mol.GetMaxAtomIdx()),
      bonds(mol.GetMaxBondIdx()),
      atomBound(mol.GetMaxAtomIdx()),
      bondBound(mol.GetMaxBondIdx()),
      flavour(flavourBits) {
  list.reserve(mol.NumAtoms());
}

void KxSmilesState::Reset(KxMolBase& mol, uint32_t flavourBits) {
  molecule = &mol;
  atomBound = mol.GetMaxAtomIdx();
  bondBound = mol.GetMaxBondIdx();
  atoms.assign(atomBound, KxSmilesAtomRecord{});
  bonds.assign(bondBound, KxSmilesBondRecord{});
  list.clear();
  list.reserve(mol.NumAtoms());
  flavour = flavourBits;
  atomDfsCounter = 1;
  bondDfsCounter = 1;
  std::fill(std::begin(ringDigits), std::end(ringDigits), 0u);
  sequentialDigits = 0;
  text.clear();
  hasAtomStereo = false;
  hasBondStereo = false;
  // Every other graph array is refilled before it is read; the search
  // levels are zeroed again when next sized.
  graph.built = false;
  graph.listDeferred = false;
  graph.atomsListed = false;
  graph.rxn = false;
  graph.signatures.clear();
  graph.bfsLevel.clear();
  dfsStack.clear();
}

namespace {

// Arrays grown past this many records are not kept for the thread's
// lifetime after the call (one protein would otherwise pin them).
constexpr size_t kKeptStateRecords = size_t{1} << 14;

struct StatePool {
  std::unique_ptr<KxSmilesState> state;
  bool lent = false;
};

StatePool& ThreadStatePool() {
  thread_local StatePool pool;
  return pool;
}

}  // namespace

KxSmilesStateLease::KxSmilesStateLease(KxMolBase& mol, uint32_t flavour) {
  StatePool& pool = ThreadStatePool();
  pooled_ = !pool.lent;
  if (!pooled_) {
    state_ = new KxSmilesState(mol, flavour);
    return;
  }
  if (pool.state)
    pool.state->Reset(mol, flavour);
  else
    pool.state = std::make_unique<KxSmilesState>(mol, flavour);
  pool.lent = true;
  state_ = pool.state.get();
}

KxSmilesStateLease::~KxSmilesStateLease() {
  if (!pooled_) {
    delete state_;
    return;
  }
  StatePool& pool = ThreadStatePool();
  pool.lent = false;
  if (state_->atoms.capacity() > kKeptStateRecords || state_->bonds.capacity() > 2 * kKeptStateRecords ||
      state_->text.capacity() > 16 * kKeptStateRecords)
    pool.state.reset();
}

void KxSmilesInitHCounts(KxSmilesState& state) {
  const std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(state.molecule->GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase& atom = it->Current();
    if (atom.GetIdx() < state.atomBound) state.atoms[atom.GetIdx()].hCount = static_cast<uint8_t>(atom.GetImplicitHCount());
  }
}

namespace {

// KxSmilesAdjustHCounts's step for one atom; `AtomT` is KxAtomBase or the
// graph molecules' final atom class, whose fields then read inline.
template <class AtomT>
void AdjustHCount(KxSmilesState& state, const AtomT& x, bool keepIsotopicH, bool atomStereo, bool bondStereo) {
  if (x.GetIdx() >= state.atomBound) return;
  KxSmilesAtomRecord& rec = state.atoms[x.GetIdx()];
  rec.hCount = static_cast<uint8_t>(rec.hCount + x.GetImplicitHCount());
  if (rec.hCount != 0 || x.GetAtomicNum() != 1) return;
  if ((state.flavour & KxSmilesFlavor::AtomMaps) && x.GetMapIdx() != 0) return;
  if (x.GetFormalCharge() != 0) return;
  if (keepIsotopicH && x.GetIsotope() != 0) return;
  KxBondBase* only = nullptr;
  unsigned bonds = 0;
  KxForEachLiveBond(x, [&](KxBondBase* bond) {
    only = bond;
    ++bonds;
  });
  if (bonds != 1 || only->GetOrder() != 1) return;
  KxAtomBase* n = only->GetNbr(&x);
  if (!n || n->GetIdx() >= state.atomBound || only->GetIdx() >= state.bondBound) return;
  if (atomStereo && HydrogenCarriesAtomStereo(*n)) return;
  if (bondStereo && !BondStereoAllowsFold(*n)) return;
  rec.state = KxSmilesAtomState::FoldedH;
  KxSmilesAtomRecord& nrec = state.atoms[n->GetIdx()];
  nrec.hCount = static_cast<uint8_t>(nrec.hCount + 1);
  state.bonds[only->GetIdx()].fromAtom = KxSmilesFoldedHBond;
}

using GraphAtom = KxAtomTmplt<KxAtomBaseImpl>;

}  // namespace

void KxSmilesAdjustHCounts(KxSmilesState& state, bool keepIsotopicH, bool atomStereo, bool bondStereo) {
  const std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(state.molecule->GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase& x = it->Current();
    if (x.GetType() == KxMolTypeHashes::Atom)
      AdjustHCount(state, static_cast<const GraphAtom&>(x), keepIsotopicH, atomStereo, bondStereo);
    else
      AdjustHCount(state, x, keepIsotopicH, atomStereo, bondStereo);
  }
}

void KxSmilesListForSymmetry(KxSmilesState& state) {
  Graph& g = state.graph;
  const uint32_t n = state.atomBound;
  g.atomAt.assign(n, nullptr);
  const std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(state.molecule->GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase* atom = it->CurrentPtr();
    uint32_t idx;
    if (atom->GetType() == KxMolTypeHashes::Atom) {
      GraphAtom& x = static_cast<GraphAtom&>(*atom);
      AdjustHCount(state, x, true, false, false);
      x.SetSymmetryClass(0);
      idx = x.GetIdx();
    } else {
      AdjustHCount(state, *atom, true, false, false);
      atom->SetSymmetryClass(0);
      idx = atom->GetIdx();
    }
    if (idx >= n) continue;
    // An atom's fold is decided at its own step: later steps only add to
    // the hydrogen counts of others.
    if (state.atoms[idx].state != KxSmilesAtomState::FoldedH) state.list.push_back(atom);
    g.atomAt[idx] = atom;
  }
  g.atomsListed = true;
}

int KxSmilesCompareInvariants(KxSmilesState& state, const KxAtomBase& a, const KxAtomBase& b) {
  EnsureGraph(state);
  return CompareInvariants(state, a.GetIdx(), b.GetIdx(), false);
}

int KxSmilesCompareInvariantsIsotope(KxSmilesState& state, const KxAtomBase& a, const KxAtomBase& b) {
  EnsureGraph(state);
  return CompareInvariants(state, a.GetIdx(), b.GetIdx(), true);
}

int KxSmilesCompareNeighbours(KxSmilesState& state, const KxAtomBase& a, const KxAtomBase& b) {
  return CompareNeighboursOf(state, a, b, false);
}

int KxSmilesCompareRingSignatures(KxSmilesState& state, const KxAtomBase& a, const KxAtomBase& b) {
  if (int c = CompareNeighboursOf(state, a, b, false)) return c;
  return CompareSignatures(state, a.GetIdx(), b.GetIdx());
}

int KxCanonCompareBasicInvariants(KxSmilesState& state, const KxAtomBase& a, const KxAtomBase& b) {
  EnsureGraph(state);
  return CompareBasic(state, a.GetIdx(), b.GetIdx());
}

int KxCanonCompareNeighbours(KxSmilesState& state, const KxAtomBase& a, const KxAtomBase& b) {
  return CompareNeighboursOf(state, a, b, true);
}

int KxCanonCompareRingSignatures(KxSmilesState& state, const KxAtomBase& a, const KxAtomBase& b) {
  if (int c = CompareNeighboursOf(state, a, b, true)) return c;
  return CompareSignatures(state, a.GetIdx(), b.GetIdx());
}

void KxSmilesCountBonds(KxSmilesState& state) {
  state.graph.built = false;
  BuildRankGraph(state);
  for (uint32_t i = 0; i < state.atomBound; ++i)
    state.atoms[i].countedBonds = static_cast<int8_t>(std::min(CountedOf(state.graph, i), 127u));
}

void KxSmilesInitClasses(KxSmilesState& state) {
  for (KxSmilesAtomRecord& r : state.atoms) r.refine = 0, r.rank = 0, r.classSize = 0;
  if (state.list.empty()) return;
  KxSmilesAtomRecord& first = state.atoms[state.list[0]->GetIdx()];
  first.classSize = static_cast<uint32_t>(state.list.size());
  first.refine = state.list.size() >= 2 ? 1 : 0;
}

namespace {

// KxSmilesFirstPass on a list whose positions are in step.
void FirstPassAt(KxSmilesState& state, RankKey key, KxSmilesCompareFxn compare) {
  const uint32_t n = static_cast<uint32_t>(state.list.size());
  for (uint32_t p = 0; p < n;) {
    KxSmilesAtomRecord& head = state.atoms[state.graph.position[p]];
    const uint32_t size = std::max(head.classSize, 1u);
    if (head.refine) {
      head.refine = 0;
      SortClass(state, p, size, key, compare);
    }
    p += size;
  }
}

}  // namespace

void KxSmilesFirstPass(KxSmilesState& state, KxSmilesCompareFxn compare) {
  PrepareRanking(state);
  FirstPassAt(state, KeyOf(compare), compare);
}

void KxSmilesFlagClasses(KxSmilesState& state) {
  for (uint32_t p = 0; p < state.list.size();) {
    KxSmilesAtomRecord& head = state.atoms[state.list[p]->GetIdx()];
    const uint32_t size = std::max(head.classSize, 1u);
    if (size >= 2) head.refine = 1;
    p += size;
  }
}

void KxSmilesRefineClasses(KxSmilesState& state, KxSmilesCompareFxn compare) {
  PrepareRanking(state);
  Refine(state, KeyOf(compare), compare);
}

void KxSmilesRefineStableClasses(KxSmilesState& state, KxSmilesCompareFxn compare) {
  PrepareRanking(state);
  Refine(state, KeyOf(compare), compare, true);
}

void KxSmilesBreakTies(KxSmilesState& state, KxSmilesCompareFxn compare) {
  PrepareRanking(state);
  const RankKey key = KeyOf(compare);
  const uint32_t n = static_cast<uint32_t>(state.list.size());
  for (uint32_t p = 0; p < n;) {
    KxSmilesAtomRecord& head = state.atoms[state.graph.position[p]];
    const uint32_t size = head.classSize;
    if (size <= 1) {
      ++p;
      continue;
    }
    const uint32_t lastIdx = state.graph.position[p + size - 1];
    KxSmilesAtomRecord& last = state.atoms[lastIdx];
    last.classSize = 1;
    last.rank = p + size - 1;
    head.classSize = size - 1;
    ClassFlagger flags(state);
    flags.FlagNeighbours(lastIdx);
    Refine(state, key, compare);
  }
}

void KxCanonRankAtoms(KxSmilesState& state) {
  KxSmilesCountBonds(state);
  KxSmilesInitClasses(state);
  KxSmilesFirstPass(state, KxSmilesCompareInvariants);
  KxSmilesFlagClasses(state);
  KxSmilesRefineClasses(state, KxSmilesCompareNeighbours);
  KxSmilesFlagClasses(state);
  KxSmilesRefineStableClasses(state, KxSmilesCompareRingSignatures);
}

namespace {

// KxSmilesFirstPass, KxSmilesFlagClasses, KxSmilesRefineClasses,
// KxSmilesFlagClasses and KxSmilesRefineStableClasses in a row: the list
// and the positions stay in step between the steps, so they are matched
// once.
// The list itself is written once at the end: nothing in between reads it
// (the comparators here are the known ones, which read indices).
void RankAfterInit(KxSmilesState& state, KxSmilesCompareFxn invariants, KxSmilesCompareFxn neighbours,
                   KxSmilesCompareFxn signatures) {
  Graph& g = state.graph;
  PrepareRanking(state);
  g.listDeferred = true;
  FirstPassAt(state, KeyOf(invariants), invariants);
  Refine(state, KeyOf(neighbours), neighbours, false, true);
  Refine(state, KeyOf(signatures), signatures, true, true);
  g.listDeferred = false;
  for (size_t p = 0; p < state.list.size(); ++p) state.list[p] = g.atomAt[g.position[p]];
}

}  // namespace

void KxCanonRankFromInvariants(KxSmilesState& state) {
  KxSmilesCountBonds(state);
  KxSmilesInitClasses(state);
  RankAfterInit(state, KxSmilesCompareInvariantsIsotope, KxSmilesCompareNeighbours, KxSmilesCompareRingSignatures);
}

void KxCanonRankRefine(KxSmilesState& state) {
  state.graph.built = false;
  EnsureGraph(state);
  KxSmilesInitClasses(state);
  KxSmilesFirstPass(state, KxCanonCompareBasicInvariants);
  KxSmilesFlagClasses(state);
  KxSmilesRefineClasses(state, KxCanonCompareNeighbours);
  KxSmilesFlagClasses(state);
  KxSmilesRefineStableClasses(state, KxCanonCompareRingSignatures);
}

void KxCanonicalOrderAtoms(KxMolBase& mol) {
  if (mol.NumAtoms() < 2) return;
  KxSmilesStateLease lease(mol, 0);
  KxSmilesState& state = *lease;
  KxSmilesInitHCounts(state);
  {
    const std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) state.list.push_back(it->CurrentPtr());
  }
  KxCanonRankAtoms(state);
  KxSmilesBreakTies(state, KxSmilesCompareNeighbours);
  mol.OrderAtoms(state.list);
}

}  // namespace KxChem
