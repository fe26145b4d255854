// Aromaticity perception: atom classes, the five model tables, the ring
// search over allowed atoms, and the size bounds and grid guard for large
// ring systems.
#include "chem/perception/aromaticity.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "chem/molecule/atom_bond.h"
#include "chem/perception/mol_graph.h"
#include "chem/perception/rings.h"
#include "system/error_handler.h"

namespace KxChem {
namespace {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;
using perception_internal::KxArc;
using perception_internal::KxMolGraph;
using perception_internal::KxScratchArena;

constexpr uint8_t kAroExcluded = 3;
constexpr uint32_t kAroNoBond = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kAroFar = std::numeric_limits<uint32_t>::max();
constexpr uint8_t AX = kAroExcluded;

// Pi electrons by model (rows 1-5) and atom class (columns 0-30).
constexpr uint8_t kAroElectrons[5][31] = {
    // Daylight
    {AX, 1, 1, 0, 1, 2, 1, 0, 1, 2, 1, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 1, 2, 1, AX, 2, 1, AX, AX, 2},
    // Quorvel
    {AX, 1, 1, 0, 1, 2, 1, 0, 1, 2, 1, 0, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 0, 2, 1, AX, 2, 1, 2, 1, 2},
    // Tripos
    {AX, 1, AX, AX, AX, AX, AX, AX, 1, AX, AX, AX, AX, 1, AX, AX, AX, AX, AX, AX, AX, AX, AX, AX, AX, AX, AX, AX, AX, AX, AX},
    // MMFF
    {AX, 1, AX, AX, AX, AX, AX, AX, 1, 2, AX, AX, 2, 1, 2, AX, 2, AX, AX, AX, AX, AX, AX, AX, AX, AX, AX, AX, AX, AX, AX},
    // MDL
    {AX, 1, AX, AX, AX, AX, AX, AX, 1, AX, 1, AX, AX, 1, AX, AX, AX, AX, AX, AX, AX, AX, AX, AX, AX, AX, AX, AX, AX, AX, AX},
};

[[gnu::cold]] bool FailAroModel(unsigned int model) {
  KxErrorHandler::Warning(KxGlobalErrorHandler,
                          "KxAssignAromaticFlags() called with an invalid aromaticity model value: %u", model);
  return false;
}

void AroSetAll(KxMolBase& mol, bool value) {
  if (const KxMolStorage* store = perception_internal::KxPlainGraphStorage(mol)) {
    // The setters only store the flag: skipped where it holds already.
    for (KxAtomBase* item : store->GetAtomVector()) {
      auto* atom = static_cast<perception_internal::KxGraphAtom*>(item);
      if (atom->IsAromatic() != value) atom->SetAromatic(value);
    }
    for (KxBondBase* item : store->GetBondVector()) {
      auto* bond = static_cast<perception_internal::KxGraphBond*>(item);
      if (bond->IsAromatic() != value) bond->SetAromatic(value);
    }
    return;
  }
  {
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) it->CurrentPtr()->SetAromatic(value);
  }
  const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) it->CurrentPtr()->SetAromatic(value);
}

// Facts about an atom's bonds that the class rules ask.
struct AroBondFacts {
  unsigned int doubles = 0;         // bonds of order 2
  bool doubleInRing = false;        // of the only double bond
  unsigned int doubleNbrZ = 0;      // atomic number across it
  bool exoToOxygen = false;         // a chain bond of any order to oxygen
  bool exoDoubleToOxygen = false;   // a chain bond of order 2 to oxygen
};

// One bond of the atom: its order, in-ring flag and the atomic number
// across it.
void AroAddBond(AroBondFacts& f, unsigned int order, bool inRing, unsigned int z) {
  if (order == 2) {
    ++f.doubles;
    f.doubleInRing = inRing;
    f.doubleNbrZ = z;
  }
  if (!inRing && z == 8) {
    f.exoToOxygen = true;
    if (order == 2) f.exoDoubleToOxygen = true;
  }
}

AroBondFacts AroFactsOf(const KxAtomBase& atom) {
  AroBondFacts f;
  KxForEachLiveBond(atom, [&](const KxBondBase* bond) {
    const KxAtomBase* nbr = bond->GetNbr(&atom);
    AroAddBond(f, bond->GetOrder(), bond->IsInRing(), nbr ? nbr->GetAtomicNum() : 0);
  });
  return f;
}

// Classes of the nitrogen-like groups: N (8-13) and P (19-24) share rules.
unsigned int AroPnictogenClass(unsigned int base, int chg, unsigned int val, unsigned int deg,
                               const AroBondFacts& f) {
  if (chg == 0) {
    if (val == 3 && deg == 2) return base;
    if (val == 3 && deg == 3) return base + 1;
    if (val == 5 && deg == 3 && f.exoToOxygen) return base + 2;
    return 0;
  }
  if (chg == 1 && deg == 3 && val == 4) return f.exoDoubleToOxygen ? base + 3 : base + 5;
  if (chg == -1 && val == 2) return base + 4;
  return 0;
}

// The class rules for a ring atom of degree 3 at most and atomic number 6
// to 52.
unsigned int AroClassFrom(unsigned int z, int chg, unsigned int val, unsigned int deg, const AroBondFacts& f) {
  switch (z) {
    case 6:
      if (chg == 0) {
        if (f.doubles != 1) return 0;
        if (f.doubleInRing) return 1;
        return f.doubleNbrZ == 6 ? 2 : 3;
      }
      if (chg == -1 && val == 3) return deg == 2 ? 4 : deg == 3 ? 5 : 0;
      if (chg == 1 && val == 3) return deg == 2 ? 6 : deg == 3 ? 7 : 0;
      return 0;
    case 7:
      return AroPnictogenClass(8, chg, val, deg, f);
    case 8:
      if (chg == 0 && val == 2) return 14;
      if (chg == 1 && val == 3 && deg == 2) return 15;
      return 0;
    case 15:
      return AroPnictogenClass(19, chg, val, deg, f);
    case 16:
      if (chg == 0 && val == 2) return 16;
      if (chg == 1 && val == 3 && deg == 2) return 17;
      if (chg == 0 && deg == 3 && val == 4 && f.exoDoubleToOxygen) return 18;
      return 0;
    case 33:
      return chg == 0 && val == 3 && deg == 3 ? 30 : 0;
    case 34:
    case 52: {
      const unsigned int base = z == 34 ? 26 : 28;
      if (chg == 0 && val == 2) return base;
      if (chg == 1 && val == 3 && deg == 2) return base + 1;
      return 0;
    }
    default:
      return 0;
  }
}

unsigned int AroClassOf(const KxAtomBase& atom) {
  if (!atom.IsInRing()) return 0;
  const unsigned int deg = atom.GetDegree();
  const unsigned int z = atom.GetAtomicNum();
  if (deg > 3 || z < 6 || z > 52) return 0;
  return AroClassFrom(z, atom.GetFormalCharge(), atom.GetValence(), deg, AroFactsOf(atom));
}

// The class of ring atom `a` of a graph molecule read from the graph, when
// its live bonds are exactly its arcs (none deleted or left out): its
// degree, valence and bond facts are then sums over the arcs. False
// otherwise, for AroClassOf to answer.
bool AroGraphClassOf(const KxMolGraph& g, uint32_t a, unsigned int& cls) {
  const perception_internal::KxGraphAtom* atom = g.AsGraphAtom(a);
  const std::span<const KxArc> arcs = g.Arcs(a);
  if (!atom || atom->GetDeletedBondCount() != 0 || arcs.size() != atom->GetBondList().size()) return false;
  const unsigned int h = atom->GetImplicitHCount();
  const unsigned int deg = static_cast<unsigned int>(arcs.size()) + h;
  const unsigned int z = atom->GetAtomicNum();
  if (deg > 3 || z < 6 || z > 52) {
    cls = 0;
    return true;
  }
  unsigned int val = h;
  AroBondFacts f;
  for (const KxArc& arc : arcs) {
    const unsigned int order = g.BondOrder(arc.bond);
    val += order;
    AroAddBond(f, order, g.BondIsInRing(arc.bond), g.AtomicNum(arc.nbr));
  }
  cls = AroClassFrom(z, atom->GetFormalCharge(), val, deg, f);
  return true;
}

struct AroScanFrame {
  uint32_t atom, via, pos;
};

// The ring search of one perception run over the allowed atoms (e not 3).
class AroSearch {
 public:
  // `exocyclic`: Exclude will be asked, so the double bonds are noted.
  AroSearch(const KxMolGraph& g, KxScratchArena& arena, unsigned int model, uint32_t limit, bool exocyclic)
      : g_(g),
        arena_(arena),
        limit_(limit),
        e_(arena.Array<uint8_t>(g.AtomBound(), kAroExcluded)),
        ringBond_(arena.Array<uint8_t>(g.BondBound(), 0)),
        doubleBond_(arena.Array<uint8_t>(exocyclic ? g.BondBound() : 0, 0)),
        atomFound_(arena.Array<uint8_t>(g.AtomBound(), 0)),
        bondFound_(arena.Array<uint8_t>(g.BondBound(), 0)),
        state_(arena.Array<uint8_t>(g.AtomBound(), 0)),
        toStart_(arena.Uninit<uint32_t>(g.AtomBound())),
        scan_(arena.Uninit<AroScanFrame>(g.AtomBound())),
        partSeen_(arena.Uninit<uint8_t>(g.AtomBound())),
        partStack_(arena.Uninit<uint32_t>(g.AtomBound())),
        reached_(arena.Uninit<uint32_t>(g.AtomBound())),
        walk_(arena.Uninit<WalkFrame>(g.AtomBound())) {
    for (const uint32_t b : g.BondIdxs()) ringBond_[b] = g.BondIsInRing(b) ? 1 : 0;
    if (exocyclic)
      for (const uint32_t b : g.BondIdxs()) doubleBond_[b] = g.BondOrder(b) == 2 ? 1 : 0;
    // A chain atom is class 0, excluded in every model.
    for (const uint32_t a : g.AtomIdxs()) {
      if (!g.AtomIsInRing(a)) continue;
      unsigned int cls;
      if (!AroGraphClassOf(g, a, cls)) cls = AroClassOf(*g.Atom(a));
      e_[a] = kAroElectrons[model - 1][cls];
    }
  }

  // An allowed atom with fewer than two allowed ring neighbours lies on no
  // ring of allowed atoms; excluding it may expose the next dead end.
  void PruneDeadEnds() {
    for (const uint32_t a : g_.AtomIdxs()) {
      uint32_t x = a;
      while (e_[x] != kAroExcluded) {
        unsigned int count = 0;
        uint32_t next = 0;
        for (const KxArc& arc : g_.Arcs(x)) {
          if (!ringBond_[arc.bond] || e_[arc.nbr] == kAroExcluded) continue;
          next = arc.nbr;
          if (++count == 2) break;
        }
        if (count >= 2) break;
        e_[x] = kAroExcluded;
        if (count == 0) break;
        x = next;
      }
    }
  }

  void Search() {
    // The arrays start cleared; a repeated search clears them again.
    if (searched_) {
      std::fill(atomFound_.begin(), atomFound_.end(), 0);
      std::fill(bondFound_.begin(), bondFound_.end(), 0);
      std::fill(state_.begin(), state_.end(), 0);
    }
    searched_ = true;
    if (!AnyAllowed()) return;
    if (AllPartsAreCycles() && DecideCycles()) return;
    ClosureScan();
    for (const uint32_t a : g_.AtomIdxs())
      if (state_[a] == 2) SmallRingsFrom(a);
    if (limit_ <= 6 || !UndecidedPartReaches(7)) return;
    if (noRingUpTo_.empty()) noRingUpTo_ = arena_.Array<uint32_t>(g_.BondBound(), 0);
    else std::fill(noRingUpTo_.begin(), noRingUpTo_.end(), 0);
    if (limit_ >= 11) {
      for (;;) {
        if (!SelectStarts()) return;
        if (!LargeIteration(9)) break;
      }
      // The last iteration found nothing. Every undecided bond that a start
      // of the next pass can leave by was left by one of its starts, whose
      // walk tried every ring of up to 10 atoms through that bond; where no
      // ring can be larger, the next pass finds nothing either.
      if (!UndecidedPartReaches(11)) return;
    }
    if (limit_ > 6) {
      for (;;) {
        if (!SelectStarts()) return;
        if (!LargeIteration(limit_ - 1)) break;
      }
    }
  }

  // Atoms not found are excluded; so are found atoms keeping a double bond
  // that was not found. True when an atom of the second kind was.
  bool Exclude() {
    bool changed = false;
    for (const uint32_t x : g_.AtomIdxs()) {
      if (!atomFound_[x]) {
        e_[x] = kAroExcluded;
        continue;
      }
      for (const KxArc& arc : g_.Arcs(x)) {
        if (!bondFound_[arc.bond] && doubleBond_[arc.bond]) {
          e_[x] = kAroExcluded;
          changed = true;
          break;
        }
      }
    }
    return changed;
  }

  void Apply(bool clearFirst) {
    for (const uint32_t a : g_.AtomIdxs()) {
      const bool found = atomFound_[a] != 0;
      if (clearFirst || found) g_.SetAtomAromatic(a, found);
    }
    for (const uint32_t b : g_.BondIdxs()) {
      const bool found = bondFound_[b] != 0;
      if (clearFirst || found) g_.SetBondAromatic(b, found);
    }
    if (clearFirst)
      for (KxBondBase* bond : g_.DanglingBonds()) bond->SetAromatic(false);
  }

 private:
  // Depth-first over ring bonds: wherever the walk meets an atom it has
  // already reached, that atom becomes a search start, so every ring of
  // allowed atoms holds at least one start.
  void ClosureScan() {
    for (const uint32_t r : g_.AtomIdxs()) {
      if (state_[r] != 0 || !g_.AtomIsInRing(r)) continue;
      state_[r] = 1;
      size_t top = 0;
      scan_[top++] = {r, kAroNoBond, 0};
      while (top != 0) {
        AroScanFrame& f = scan_[top - 1];
        const uint32_t x = f.atom;
        KxArc arc;
        if (!g_.NextRingArc(f, ringBond_, arc)) {
          --top;
          continue;
        }
        const uint32_t y = arc.nbr;
        if (state_[y] == 0) {
          state_[y] = 1;
          scan_[top++] = {y, arc.bond, 0};
        } else if (state_[y] == 1 && e_[x] != kAroExcluded && e_[y] != kAroExcluded && state_[x] != 2) {
          state_[y] = 2;
        }
      }
    }
  }

  // Every qualifying ring of up to 6 atoms through start `s`; the first
  // ring bond is skipped because a ring leaves s by two bonds.
  void SmallRingsFrom(uint32_t s) {
    bool any = false, skipped = false;
    for (const KxArc& arc : g_.Arcs(s)) {
      if (!ringBond_[arc.bond]) continue;
      if (!skipped) {
        skipped = true;
        continue;
      }
      if (SmallWalk(arc.nbr, arc.bond, s, e_[s], 5)) {
        bondFound_[arc.bond] = 1;
        any = true;
      }
    }
    if (any) atomFound_[s] = 1;
  }

  // At most 6 deep: recursion is bounded.
  bool SmallWalk(uint32_t x, uint32_t via, uint32_t s, unsigned int sum, unsigned int steps) {
    if (x == s) return sum % 4 == 2;
    if (steps == 0 || e_[x] == kAroExcluded || state_[x] == 3) return false;
    const uint8_t saved = state_[x];
    state_[x] = 3;
    sum += e_[x];
    bool any = false;
    for (const KxArc& arc : g_.Arcs(x)) {
      if (arc.bond == via || !ringBond_[arc.bond]) continue;
      if (SmallWalk(arc.nbr, arc.bond, s, sum, steps - 1)) {
        bondFound_[arc.bond] = 1;
        any = true;
      }
    }
    state_[x] = saved;
    if (any) atomFound_[x] = 1;
    return any;
  }

  // Without allowed atoms there is no ring to find.
  bool AnyAllowed() const {
    for (const uint32_t a : g_.AtomIdxs())
      if (e_[a] != kAroExcluded) return true;
    return false;
  }

  // Whether every part (allowed atoms joined by ring bonds) is one simple
  // ring: each allowed atom has exactly two allowed ring neighbours, over
  // two bonds, neither back to itself.
  bool AllPartsAreCycles() const {
    for (const uint32_t a : g_.AtomIdxs()) {
      if (e_[a] == kAroExcluded) continue;
      unsigned int count = 0;
      uint32_t seen = kAroNoBond;
      for (const KxArc& arc : g_.Arcs(a)) {
        if (!ringBond_[arc.bond] || e_[arc.nbr] == kAroExcluded) continue;
        if (arc.nbr == a || arc.bond == seen || ++count > 2) return false;
        seen = arc.bond;
      }
      if (count != 2) return false;
    }
    return true;
  }

  // The search's outcome where every part is one simple ring: a ring holds
  // a start, so the small-ring pass finds it when it qualifies and has up
  // to 6 atoms; a larger one is the only ring its starts can walk, so the
  // large passes find it when it qualifies and the limit reaches its size.
  // Found rings get every atom and bond. False, with the arrays cleared,
  // where the atoms' bond lists do not pair up (the general search then
  // decides).
  bool DecideCycles() {
    for (const uint32_t s : g_.AtomIdxs()) {
      if (e_[s] == kAroExcluded || state_[s] != 0) continue;
      uint32_t size = 0;
      unsigned int sum = 0;
      if (!WalkCycle(s, [&](uint32_t x, uint32_t) {
            if (state_[x] != 0) return false;
            state_[x] = 1;
            ++size;
            sum += e_[x];
            return true;
          })) {
        std::fill(state_.begin(), state_.end(), 0);
        std::fill(atomFound_.begin(), atomFound_.end(), 0);
        std::fill(bondFound_.begin(), bondFound_.end(), 0);
        return false;
      }
      if (sum % 4 != 2 || (size > 6 && size > limit_)) continue;
      WalkCycle(s, [&](uint32_t x, uint32_t bond) {
        atomFound_[x] = 1;
        bondFound_[bond] = 1;
        return true;
      });
    }
    return true;
  }

  // Walks the ring of allowed atom `s` (every allowed atom having two
  // allowed ring arcs), giving each atom and the bond it is left by to
  // `visit`. False when `visit` refuses or the walk does not close back on
  // `s` by its other bond.
  template <class Visit>
  bool WalkCycle(uint32_t s, Visit&& visit) const {
    uint32_t x = s, via = kAroNoBond, first = kAroNoBond;
    do {
      const KxArc* next = nullptr;
      for (const KxArc& arc : g_.Arcs(x)) {
        if (!ringBond_[arc.bond] || e_[arc.nbr] == kAroExcluded || arc.bond == via) continue;
        next = &arc;
        break;
      }
      if (!next || !visit(x, next->bond)) return false;
      if (first == kAroNoBond) first = next->bond;
      via = next->bond;
      x = next->nbr;
    } while (x != s);
    return via != first;
  }

  // Whether an undecided ring bond between allowed atoms lies in a part
  // (allowed atoms joined by ring bonds) of `count` atoms or more, so that
  // a ring of that size can pass through it. With 7: whether the large-ring
  // passes can find anything. Every ring of allowed atoms holds a start, so
  // the small-ring pass has found every qualifying ring of up to 6 atoms;
  // the large passes only walk rings of allowed atoms that leave a start by
  // an undecided bond. Without such a ring of 7 atoms or more the passes
  // select their starts, find nothing and stop, and only the states of this
  // search change.
  bool UndecidedPartReaches(uint32_t count) {
    bool any = false;
    for (const uint32_t b : g_.BondIdxs()) {
      if (!ringBond_[b] || bondFound_[b]) continue;
      const uint32_t u = g_.BondBgn(b), v = g_.BondEnd(b);
      if (u >= g_.AtomBound() || v >= g_.AtomBound()) continue;
      if (e_[u] == kAroExcluded || e_[v] == kAroExcluded) continue;
      if (!any) {
        std::fill(partSeen_.begin(), partSeen_.end(), 0);
        any = true;
      }
      if (!partSeen_[u] && PartReaches(u, count)) return true;
    }
    return false;
  }

  // Marks the part of allowed atom `r`; true once it holds `count` atoms.
  // A part found smaller stays marked, so it is counted once.
  bool PartReaches(uint32_t r, uint32_t count) {
    uint32_t size = 0;
    size_t top = 0;
    partSeen_[r] = 1;
    partStack_[top++] = r;
    while (top != 0) {
      const uint32_t x = partStack_[--top];
      if (++size >= count) return true;
      for (const KxArc& arc : g_.Arcs(x)) {
        if (!ringBond_[arc.bond] || e_[arc.nbr] == kAroExcluded || partSeen_[arc.nbr]) continue;
        partSeen_[arc.nbr] = 1;
        partStack_[top++] = arc.nbr;
      }
    }
    return false;
  }

  // Marks one atom (state 3) of every undecided ring bond between allowed
  // atoms, preferring atoms already found, then search starts.
  bool SelectStarts() {
    bool any = false;
    for (const uint32_t b : g_.BondIdxs()) {
      if (!ringBond_[b] || bondFound_[b]) continue;
      const uint32_t u = g_.BondBgn(b), v = g_.BondEnd(b);
      if (u >= g_.AtomBound() || v >= g_.AtomBound()) continue;
      if (e_[u] == kAroExcluded || e_[v] == kAroExcluded || state_[u] == 3 || state_[v] == 3) continue;
      if (atomFound_[u]) {
        state_[u] = 3;
      } else if (atomFound_[v]) {
        state_[v] = 3;
      } else if (state_[u] == 2) {
        state_[u] = 3;
      } else if (state_[v] == 2) {
        state_[v] = 3;
      } else {
        continue;
      }
      any = true;
    }
    return any;
  }

  bool LargeIteration(unsigned int steps) {
    bool found = false;
    for (const uint32_t s : g_.AtomIdxs()) {
      if (state_[s] != 3) continue;
      if (LargeRingsFrom(s, steps)) found = true;
      state_[s] = 2;
    }
    return found;
  }

  bool LargeRingsFrom(uint32_t s, unsigned int steps) {
    DistancesTo(s, steps);
    bool any = false;
    for (const KxArc& arc : g_.Arcs(s)) {
      if (!ringBond_[arc.bond] || bondFound_[arc.bond]) continue;
      if (FirstRingWalk(arc.nbr, arc.bond, s, e_[s], steps)) {
        bondFound_[arc.bond] = 1;
        any = true;
      }
    }
    if (any) atomFound_[s] = 1;
    return any;
  }

  // Distances from `s` over ring bonds between allowed atoms, up to
  // `steps`: a walk standing `k` steps from its end at an atom further away
  // cannot close, so it is cut there without changing which ring is found
  // first. Walks of more than 9 steps have them by electron sum (below).
  // Entries of the previous start are reset first.
  void DistancesTo(uint32_t s, unsigned int steps) {
    bySum_ = steps > 9;
    if (bySum_) {
      DistancesBySumTo(s, steps);
      return;
    }
    if (!toStartReady_) {
      std::fill(toStart_.begin(), toStart_.end(), kAroFar);
      toStartReady_ = true;
    }
    for (size_t i = 0; i < numReached_; ++i) toStart_[reached_[i]] = kAroFar;
    numReached_ = 0;
    toStart_[s] = 0;
    reached_[numReached_++] = s;
    for (size_t head = 0; head < numReached_; ++head) {
      const uint32_t x = reached_[head];
      if (toStart_[x] >= steps) continue;
      for (const KxArc& arc : g_.Arcs(x)) {
        if (!ringBond_[arc.bond] || e_[arc.nbr] == kAroExcluded || toStart_[arc.nbr] != kAroFar) continue;
        toStart_[arc.nbr] = toStart_[x] + 1;
        reached_[numReached_++] = arc.nbr;
      }
    }
  }

  // The distances to `s` by the sum modulo 4 of the electrons of the atoms
  // passed between (entry 4 x + r: the fewest steps from x to s passing r
  // electrons, modulo 4; walks may turn back, so these are bounds below
  // those of the rings' paths). A walk standing `k` steps from its end at
  // an atom from which no path of at most `k` steps brings its sum to 2
  // modulo 4 cannot close a qualifying ring either: a long walk that finds
  // nothing, in a sheet of allowed atoms, spent most of its steps on such
  // paths.
  void DistancesBySumTo(uint32_t s, unsigned int steps) {
    if (toStartBySum_.empty()) {
      toStartBySum_ = arena_.Array<uint32_t>(g_.AtomBound() * size_t{4}, kAroFar);
      reachedBySum_ = arena_.Uninit<uint32_t>(g_.AtomBound() * size_t{4});
    }
    for (size_t i = 0; i < numReachedBySum_; ++i) toStartBySum_[reachedBySum_[i]] = kAroFar;
    numReachedBySum_ = 0;
    toStartBySum_[size_t{s} * 4] = 0;
    reachedBySum_[numReachedBySum_++] = s * 4;
    for (size_t head = 0; head < numReachedBySum_; ++head) {
      const uint32_t st = reachedBySum_[head];
      const uint32_t x = st / 4;
      const uint32_t d = toStartBySum_[st];
      if (d >= steps) continue;
      // The sum an atom one step further on passes: x's electrons are
      // added, but for s's own, counted at the walk's outset.
      const uint32_t r = x == s ? 0 : ((st & 3) + e_[x]) & 3;
      for (const KxArc& arc : g_.Arcs(x)) {
        if (!ringBond_[arc.bond] || e_[arc.nbr] == kAroExcluded || arc.nbr == s) continue;
        const uint32_t t = arc.nbr * 4 + r;
        if (toStartBySum_[t] != kAroFar) continue;
        toStartBySum_[t] = d + 1;
        reachedBySum_[numReachedBySum_++] = t;
      }
    }
  }

  // The small-ring walk that stops at its first success and marks only that
  // ring; its on-path mark (4) lets it pass other starts (3). A limit is
  // only bounded for molecules with many rings, so a large macrocycle can
  // ask for a walk around the whole ring: the path lives in `walk_`.
  //
  // Within one search the walk reads nothing that changes (atoms are
  // allowed or not, the on-path marks are its own), so it fails exactly
  // when no qualifying ring of up to steps + 1 atoms passes through `via`,
  // whichever end it starts from. Such a bond is noted: a later walk with
  // a bound no larger fails at once through it, and any walk with such a
  // bound leaves it out, as no ring it could close through it qualifies;
  // which ring is found first is unchanged. Where a ring nitrogen sits in
  // a large sheet with no qualifying ring around it, the exhaustive walks
  // into it were repeated from each neighbour and in every pass.
  bool FirstRingWalk(uint32_t x, uint32_t via, uint32_t s, unsigned int sum, unsigned int steps) {
    const uint32_t bound = steps + 1;
    if (noRingUpTo_[via] >= bound) return false;
    numWalk_ = 0;
    int entry = EnterFirstRing(x, via, s, sum, steps);
    if (entry >= 0) return entry == 1;
    while (numWalk_ != 0) {
      WalkFrame& f = walk_[numWalk_ - 1];
      KxArc arc;
      if (!g_.NextRingArc(f, ringBond_, arc)) {
        state_[f.atom] = f.saved;
        --numWalk_;
        continue;
      }
      if (noRingUpTo_[arc.bond] >= bound) continue;
      entry = EnterFirstRing(arc.nbr, arc.bond, s, f.sum, f.steps - 1);
      if (entry != 1) continue;
      // Closed: mark the ring back along the path.
      bondFound_[arc.bond] = 1;
      for (size_t i = numWalk_; i-- > 0;) {
        atomFound_[walk_[i].atom] = 1;
        bondFound_[walk_[i].via] = 1;
        state_[walk_[i].atom] = walk_[i].saved;
      }
      numWalk_ = 0;
      return true;
    }
    noRingUpTo_[via] = bound;
    return false;
  }

  // 1: closed at once; 0: failed at once; -1: a frame was pushed.
  int EnterFirstRing(uint32_t x, uint32_t via, uint32_t s, unsigned int sum, unsigned int steps) {
    if (x == s) return sum % 4 == 2 ? 1 : 0;
    if (steps == 0 || e_[x] == kAroExcluded || state_[x] == 4) return 0;
    // From x on, the sum (x's electrons in) must gain 2 - sum modulo 4.
    if (bySum_ ? toStartBySum_[size_t{x} * 4 + ((2u - sum - e_[x]) & 3u)] > steps : toStart_[x] > steps) return 0;
    walk_[numWalk_++] = {x, via, sum + e_[x], steps, 0, state_[x]};
    state_[x] = 4;
    return -1;
  }

  struct WalkFrame {
    uint32_t atom, via;
    unsigned int sum, steps;
    uint32_t pos;
    uint8_t saved;
  };

  const KxMolGraph& g_;
  KxScratchArena& arena_;
  uint32_t limit_;
  std::span<uint8_t> e_;
  std::span<uint8_t> ringBond_;
  std::span<uint8_t> doubleBond_;
  std::span<uint8_t> atomFound_;
  std::span<uint8_t> bondFound_;
  std::span<uint8_t> state_;
  std::span<uint32_t> toStart_;
  std::span<AroScanFrame> scan_;  // the closure scan's path: each atom once
  std::span<uint8_t> partSeen_;
  std::span<uint32_t> partStack_;  // each atom pushed once
  // Each atom is reached once per start and on the walk's path once.
  std::span<uint32_t> reached_;
  std::span<WalkFrame> walk_;
  // Per bond: no qualifying ring of up to this many atoms passes through
  // it (0: not known), for the search under way.
  std::span<uint32_t> noRingUpTo_;
  // Made at the first walk of more than 9 steps: four entries per atom,
  // each reached once per start.
  std::span<uint32_t> toStartBySum_;
  std::span<uint32_t> reachedBySum_;
  size_t numReachedBySum_ = 0;
  size_t numReached_ = 0;
  size_t numWalk_ = 0;
  bool toStartReady_ = false;
  bool searched_ = false;
  bool bySum_ = false;  // the walks of this start cut by toStartBySum_
};

uint32_t AroCountRingAtoms(const KxMolBase& mol) {
  uint32_t n = 0;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) n += it->Current().IsInRing() ? 1 : 0;
  return n;
}

// KxIsDenseRingSystem and KxGetAromaticRingSizeBound over the graph the
// aromaticity search walks too (each used to build its own of the whole
// molecule, a fifth of a protein read).
bool AroIsDenseRingSystem(const KxMolGraph& g, KxScratchArena& arena) {
  uint32_t ringAtoms = 0, ringBonds = 0;
  for (const KxAtomBase* atom : g.Atoms()) ringAtoms += atom->IsInRing() ? 1 : 0;
  for (const KxBondBase* bond : g.Bonds()) ringBonds += bond->IsInRing() ? 1 : 0;
  if (ringAtoms == 0) return false;
  const double r = static_cast<double>(ringBonds) / ringAtoms;
  if (r >= 1.3) return true;
  if (r < 1.2) return false;
  const std::span<unsigned int> systems = arena.Uninit<unsigned int>(g.AtomBound() + size_t{1});
  const unsigned int n = perception_internal::KxNumberRingSystems(g, arena, systems.data());
  if (n <= 1) return false;
  // One pass counts what a part predicate per system would.
  std::vector<uint32_t> atoms(n + 1, 0), bonds(n + 1, 0);
  for (const KxAtomBase* atom : g.Atoms()) ++atoms[systems[atom->GetIdx()]];
  for (const KxBondBase* bond : g.Bonds())
    if (bond->IsInRing()) ++bonds[systems[bond->GetBgn()->GetIdx()]];
  for (unsigned int p = 1; p <= n; ++p)
    if (atoms[p] != 0 && static_cast<double>(bonds[p]) / atoms[p] >= 1.3) return true;
  return false;
}

unsigned int AroRingSizeBound(const KxMolBase& mol, const KxMolGraph& g, KxScratchArena& arena,
                              unsigned int limit) {
  const unsigned int b = std::min(AroCountRingAtoms(mol), limit);
  if (b < 50) return b;
  const std::span<unsigned int> parts = arena.Uninit<unsigned int>(g.AtomBound() + size_t{1});
  const int64_t rings =
      int64_t{mol.NumBonds()} - int64_t{mol.NumAtoms()} + perception_internal::KxNumberComponents(g, parts.data());
  if (rings < 15) return b;
  if (rings < 30) return 50;
  return AroIsDenseRingSystem(g, arena) ? 30 : 50;
}

}  // namespace

unsigned int KxGetAromaticModel(const KxMolBase& mol) { return KxSystem::KxGetUIntData(mol, KxAroModelTag); }

void KxClearAromaticFlags(KxMolBase& mol) {
  AroSetAll(mol, false);
  mol.SetData<unsigned int>(KxAroModelTag, KxAroModel::None);
}

bool KxAssignAromaticFlags(KxMolBase& mol, unsigned int model, bool clearFirst, unsigned int maxRingSize,
                           bool excludeExocyclic) {
  if (model > KxAroModel::MDL) return FailAroModel(model);
  if (mol.HasPerceived(KxPerceived::Aromaticity) && KxGetAromaticModel(mol) == model) return true;
  if (model == KxAroModel::None) {
    KxClearAromaticFlags(mol);
    return true;
  }
  mol.SetPerceived(KxPerceived::Aromaticity, true);
  mol.SetData<unsigned int>(KxAroModelTag, model);
  mol.SetPerceived(KxPerceived::Chirality | KxPerceived::Hybridization, false);
  // Ring perception, on the graph this search walks as well.
  KxScratchArena arena;
  const KxMolGraph g(mol, arena);
  if (!mol.HasPerceived(KxPerceived::Rings)) {
    mol.SetPerceived(KxPerceived::Rings, true);
    perception_internal::KxMarkRingAtomsAndBonds(g, arena);
  }
  if (mol.GetMaxAtomIdx() == 0) return true;
  bool anyRing = false;
  for (const uint32_t a : g.AtomIdxs()) {
    if (g.AtomIsInRing(a)) {
      anyRing = true;
      break;
    }
  }
  if (!anyRing) {
    AroSetAll(mol, false);
    return true;
  }

  uint32_t limit = maxRingSize != 0 ? maxRingSize : mol.NumAtoms();
  if (limit >= 50) limit = AroRingSizeBound(mol, g, arena, limit);
  AroSearch search(g, arena, model, limit, excludeExocyclic);
  search.PruneDeadEnds();
  search.Search();
  if (excludeExocyclic) {
    while (search.Exclude()) {
      search.PruneDeadEnds();
      search.Search();
    }
  }
  search.Apply(clearFirst);
  return true;
}

unsigned int KxGetAromaticAtomClass(const KxAtomBase& atom) { return AroClassOf(atom); }

unsigned int KxGetAromaticRingSizeBound(const KxMolBase& mol, unsigned int limit) {
  KxScratchArena arena;
  const KxMolGraph g(mol, arena);
  return AroRingSizeBound(mol, g, arena, limit);
}

bool KxIsDenseRingSystem(const KxMolBase& mol) {
  KxScratchArena arena;
  const KxMolGraph g(mol, arena);
  return AroIsDenseRingSystem(g, arena);
}

bool KxIsGridShapedMolecule(const KxMolBase& mol) {
  if (mol.NumAtoms() < 121) return false;
  uint32_t c2 = 0, c3 = 0, c4 = 0;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase& atom = it->Current();
    if (atom.GetAtomicNum() <= 1) continue;
    if (atom.GetAtomicNum() != 6) return false;
    switch (atom.GetHvyDegree()) {
      case 2: ++c2; break;
      case 3: ++c3; break;
      case 4: ++c4; break;
      default: return false;
    }
  }
  const double n = c3 / 4;
  return c2 == 4 && 0.9 * c4 <= n * n && n * n <= 1.1 * c4;
}

bool KxSkipGridRingSubSearch(const KxMolBase& target, const KxMolBase& query) {
  if (!KxIsGridShapedMolecule(target)) return false;
  std::vector<unsigned int> systems(query.GetMaxAtomIdx() + size_t{1});
  if (KxDetermineRingSystems(query, systems.data()) == 0) return false;
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Skipping subsearch for ring in 2D grid shaped molecule");
  return true;
}

}  // namespace KxChem
