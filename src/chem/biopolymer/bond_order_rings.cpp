// Aromatic rings for the bond-order rules. Rings are found by a depth-first
// walk over trigonal ring atoms of at most six; each ring found works on the
// state the earlier ones left, so repairs made for one ring are seen by the
// rings that share its atoms. The walk meets the atoms of a ring system in
// the order their surroundings give (KxRankRingSystem), not the file's; a
// system whose outcome no order can change is settled without the walk.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/biopolymer/ring_pairing_check.h"
#include "chem/molecule/atom_bond.h"
#include "chem/molecule/geometry.h"
#include "chem/molecule/graph_mol.h"
#include "chem/molecule/live_items.h"
#include "chem/perception/dynamic_matching.h"

namespace KxChem::bond_orders_internal {

namespace {

constexpr int kElectrons[11] = {2, 1, 1, 0, 1, 1, 2, 2, 1, 0, 1};

bool IsChalcogen3(unsigned int z) { return z == 8 || z == 16 || z == 34; }

// The pairing test's matching over the places of the system walked, made
// at its first question in the system and kept while the walk goes on;
// `changed` lists the places whose unsat or aromatic state or exocyclic
// bond was written since it last heard. The walk writes only the system's
// own atoms and their exocyclic bonds, so what the test reads of an atom
// changes only where it is listed there.
struct PairingTest {
  KxDynamicMatching matching;
  bool made = false;
  std::vector<uint32_t> changed;
  std::vector<std::pair<uint32_t, uint32_t>> edges;
  std::vector<uint8_t> present;
  // By place, whether the atom closes on an exocyclic imine; `closers`
  // lists those places (and some that no longer close, dropped as met).
  std::vector<uint8_t> closes;
  std::vector<uint32_t> closers;
  std::vector<uint32_t> outside;
};

struct RingWalk {
  OrderState& s;
  KxAtomBase* atoms[6];
  KxBondBase* bonds[6];
  std::vector<uint8_t> visited;
  // Place of each atom of the system walked in its ranking, by atom index;
  // the ring bonds of the atom at place k to atoms of the system, with
  // those atoms, are arcs[first[k]] up to arcs[first[k + 1]], in the order
  // the walk takes them.
  std::vector<uint32_t> rank;
  std::vector<uint32_t> first;
  std::vector<std::pair<KxAtomBase*, KxBondBase*>> arcs;
  int size = 6;  // the size of the rings this pass judges
  // Whether this sweep may charge a ring atom to complete a sextet; the
  // first sweep over a system may not, and notes where it would have.
  bool charges = false;
  bool chargeWanted = false;
  const std::vector<KxAtomBase*>* ranked = nullptr;  // the system walked
  // By place: 1 for the atoms beside the walk's starting atom, 2 for those
  // two bonds from it (its own place too), 0 for the rest. A path whose
  // last atom lies farther from the start than the bonds left to close the
  // ring is not followed (in a fused system most ends are such); the walk
  // meets the same rings in the same order, as no rule changes a bond list
  // or a hybridisation.
  std::vector<uint8_t> near{};
  bool pruned = false;  // `near` is kept (the system is no single cycle)
  PairingTest* pairing = nullptr;
};

constexpr uint32_t kUnranked = std::numeric_limits<uint32_t>::max();

// Every write to what the pairing test reads goes through these two, so
// that its kept matching hears of it.
void Changed(RingWalk& w, const KxAtomBase* x) {
  if (!w.pairing->made) return;
  const uint32_t at = w.rank[w.s.Idx(x)];
  if (at != kUnranked) w.pairing->changed.push_back(at);
}

void SetUnsat(RingWalk& w, KxAtomBase* x, uint8_t unsat) {
  w.s.Unsat(x) = unsat;
  Changed(w, x);
}

// The ring step's buffers, RingWalk's among them; a large molecule's are
// let go.
struct RingBuffers {
  bool busy = false;
  std::vector<uint8_t> visited, seen, side, near;
  std::vector<uint32_t> rank, first, queue, changed;
  std::vector<std::pair<KxAtomBase*, KxBondBase*>> arcs;
  std::vector<KxAtomBase*> system, ranked;
  PairingTest pairing;

  void Keep(RingWalk& w) {
    busy = false;
    if (w.visited.capacity() > kKeptAtoms || pairing.matching.Capacity() > 4 * kKeptAtoms) {
      *this = RingBuffers();
      return;
    }
    visited = std::move(w.visited);
    rank = std::move(w.rank);
    first = std::move(w.first);
    arcs = std::move(w.arcs);
    near = std::move(w.near);
  }
  static constexpr size_t kKeptAtoms = size_t{1} << 16;
};

void SetExocyclicDouble(RingWalk& w, KxAtomBase* atom) {
  if (KxBondBase* exo = KxGetExocyclicBond(*atom)) exo->SetOrder(2);
  Changed(w, atom);
}

// Whether a ring carbon of type 2 has a C-O out of the ring in the double
// range: it is a carbonyl carbon, and the ring gets no sextet by reading it
// as an enol (an indol-3-one read as a 3-hydroxyindole would move its H and
// lengthen a C=O of 1.22). So too an imine's C=N by its length
// (KxHoldsImineByLength): read as an aminopyrazole's C-NH the ring would
// take a C=C of single length. Not beside a carbon still unpaired whose
// bond out of the ring is a C=C by its length (an indirubin oxime's link
// that the rule for bonds between rings left): the ring step pairs over
// ring bonds only, so that carbon would take a ring double bond instead.
bool ExocyclicSaysDouble(const OrderState& s, const KxAtomBase& atom) {
  const KxBondBase* exo = KxGetExocyclicBond(atom);
  if (!exo) return false;
  if (s.Z(s.Nbr(exo, &atom)) == 8) return KxOrderByLength(s, exo) == KxLengthSays::Double;
  if (s.Z(s.Nbr(exo, &atom)) != 7 || !KxHoldsImineByLength(s, atom)) return false;
  bool linked = false;
  s.ForEachBond(&atom, [&](const KxBondBase* ring) {
    const KxAtomBase* nbr = s.Nbr(ring, &atom);
    if (linked || ring == exo || !nbr || s.Z(nbr) != 6 || !s.unsat[s.Idx(nbr)]) return;
    const KxBondBase* out = KxGetExocyclicBond(*nbr);
    linked = out && s.Z(s.Nbr(out, nbr)) == 6 && s.Order(out) == 1 &&
             KxOrderByLength(s, out) == KxLengthSays::Double;
  });
  return !linked;
}

// Whether an atom of the system walked still needs a double bond within it.
bool NeedsPairing(OrderState& s, const KxAtomBase* x) {
  return s.Unsat(x) && (s.Hyb(x) == 0 || s.Hyb(x) == 2) && !(s.Z(x) == 7 && s.Degree(x) == 3 && !s.Aromatic(x));
}

// NeutralPairingExists's answer from the kept matching, mended first where
// the walk wrote since the last question.
bool KeptPairing(RingWalk& w, bool imineOutside) {
  OrderState& s = w.s;
  const std::vector<KxAtomBase*>& ranked = *w.ranked;
  PairingTest& t = *w.pairing;
  KxDynamicMatching& pairing = t.matching;
  auto noteCloser = [&](uint32_t at) {
    const bool closes = KxClosesOnExocyclicImine(s, *ranked[at]);
    if (closes && !t.closes[at]) t.closers.push_back(at);
    t.closes[at] = closes ? 1 : 0;
  };
  if (!t.made) {
    // The system's ring bonds, each once, between places.
    t.edges.clear();
    const auto n = static_cast<uint32_t>(ranked.size());
    for (uint32_t at = 0; at < n; ++at) {
      for (uint32_t k = w.first[at]; k < w.first[at + 1]; ++k) {
        const uint32_t to = w.rank[s.Idx(w.arcs[k].first)];
        if (to > at) t.edges.emplace_back(at, to);
      }
    }
    t.present.resize(n);
    for (uint32_t at = 0; at < n; ++at) t.present[at] = NeedsPairing(s, ranked[at]) ? 1 : 0;
    pairing.Assign(n, t.edges, t.present);
    t.closes.assign(n, 0);
    t.closers.clear();
    for (uint32_t at = 0; at < n; ++at) noteCloser(at);
    t.made = true;
  } else {
    for (const uint32_t at : t.changed) {
      pairing.Set(at, NeedsPairing(s, ranked[at]));
      noteCloser(at);
    }
    KxRingPairingCheck& check = KxRingPairingChecks();
    if (check.afresh) {
      ++check.asked;
      check.mended += !t.changed.empty();
    }
  }
  t.changed.clear();
  if (!imineOutside) return pairing.Perfect();
  // An atom that could pair outside the system (with an exocyclic amino N)
  // counts as needing its double bond within: paired outside, it would
  // carry the charge there. Taken out for the question, then put back.
  t.outside.clear();
  size_t kept = 0;
  for (const uint32_t at : t.closers) {
    if (!t.closes[at]) continue;
    t.closers[kept++] = at;
    if (!pairing.Present(at)) continue;
    t.outside.push_back(at);
    pairing.Set(at, false);
  }
  t.closers.resize(kept);
  const bool perfect = pairing.Perfect();
  for (const uint32_t at : t.outside) pairing.Set(at, true);
  return perfect;
}

// Whether the system's atoms that still need a double bond can all have
// one over the system's ring bonds: a neutral Kekule structure exists, and
// a charge there would be invented (a bridgehead N of two five-membered
// rings counts its lone pair in both, so each ring alone seems one electron
// over). `imineOutside`: a carbon whose bond out is a C=N by its length
// (KxClosesOnExocyclicImine) may pair there instead.
bool NeutralPairingExists(RingWalk& w, bool imineOutside = false) {
  const bool kept = KeptPairing(w, imineOutside);
  if (KxRingPairingCheck& check = KxRingPairingChecks(); check.afresh) {
    // The same question over a matching made anew from the state as it is.
    OrderState& s = w.s;
    const std::vector<KxAtomBase*>& ranked = *w.ranked;
    std::vector<uint8_t> present(ranked.size());
    for (uint32_t at = 0; at < ranked.size(); ++at)
      present[at] = NeedsPairing(s, ranked[at]) && !(imineOutside && KxClosesOnExocyclicImine(s, *ranked[at]));
    KxDynamicMatching fresh;
    fresh.Assign(static_cast<uint32_t>(ranked.size()), w.pairing->edges, present);
    check.wrong += fresh.Perfect() != kept;
  }
  return kept;
}

// With a ring carbonyl taken out, the place of a nitrogen of the ring that
// could hold an H (type 5) with which held so the system pairs, -1 for
// none: the ring's lone pair then comes from that NH, as a 4-quinolone's
// or a pyrazol-3-imine's does.
int PairsWithRingNH(RingWalk& w, KxAtomBase** a, const int* type, int n) {
  for (int j = 0; j < n; ++j) {
    if (type[j] != 5 || !w.s.Unsat(a[j])) continue;
    const uint8_t unsat = w.s.Unsat(a[j]);
    SetUnsat(w, a[j], 0);
    const bool pairs = NeutralPairingExists(w);
    SetUnsat(w, a[j], unsat);
    if (pairs) return j;
  }
  return -1;
}

// An amide nitrogen of the system outside the ring walked, its bonds as
// long as a ring NH's (KxHoldsRingAmideNH), that could hold an H (an
// enamide's NH in a ring a tetrahedral carbon keeps from being walked) with
// which held the system pairs; it then holds it, and true. The ring's own NH would otherwise take
// the H and read its C=N, double by its length, single.
bool HoldsNHElsewhere(RingWalk& w, KxAtomBase** a, int n) {
  OrderState& s = w.s;
  for (KxAtomBase* x : *w.ranked) {
    if (!s.Unsat(x) || s.Aromatic(x) || std::find(a, a + n, x) != a + n || !KxHoldsRingAmideNH(s, *x))
      continue;
    const uint8_t unsat = s.Unsat(x);
    SetUnsat(w, x, 0);
    if (NeutralPairingExists(w)) {
      x->SetImplicitHCount(1);
      return true;
    }
    SetUnsat(w, x, unsat);
  }
  return false;
}

void AssignRingAromaticity(RingWalk& w, KxAtomBase** a, KxBondBase** b, int n) {
  OrderState& s = w.s;
  int type[6];
  for (int i = 0; i < n; ++i) {
    type[i] = KxRingAtomType(s, *a[i]);
    if (type[i] < 0) return;
  }
  auto prev = [n](int i) { return (i + n - 1) % n; };
  auto next = [n](int i) { return (i + 1) % n; };
  for (int i = 0; i < n; ++i) {
    if (s.Unsat(a[prev(i)]) || s.Unsat(a[next(i)])) continue;
    if (type[i] == 2) {
      SetUnsat(w, a[i], 0);
      SetExocyclicDouble(w, a[i]);
      type[i] = 3;
    } else if (type[i] == 5) {
      SetUnsat(w, a[i], 0);
      a[i]->SetImplicitHCount(1);
      type[i] = 6;
    } else if (type[i] == 7) {
      SetUnsat(w, a[i], 0);
      type[i] = 6;
    }
  }
  // Only where the rest of the system can still pair without a charge: a
  // phenol's C-O that a poor structure shortens into the double range would
  // otherwise leave a ring carbon with no partner for its double bond.
  for (int i = 0; i < n; ++i) {
    if (type[i] != 2 || !ExocyclicSaysDouble(s, *a[i])) continue;
    const uint8_t unsat = s.Unsat(a[i]);
    SetUnsat(w, a[i], 0);
    const int nh = NeutralPairingExists(w) ? n : PairsWithRingNH(w, a, type, n);
    if (nh < 0) {
      SetUnsat(w, a[i], unsat);
      continue;
    }
    SetExocyclicDouble(w, a[i]);
    type[i] = 3;
    if (nh == n) continue;
    // That NH now: the count this ring adds up to could otherwise ask a
    // charge of it, or leave the H to a ring N the pairing has no room for.
    SetUnsat(w, a[nh], 0);
    a[nh]->SetImplicitHCount(1);
    type[nh] = 6;
  }
  int e = 0;
  int k = 0;
  for (int i = 0; i < n; ++i) {
    e += kElectrons[type[i]];
    k += type[i];
  }
  bool aromatic = false;
  if (n == 5 && e == 4 && k == 15) {
    static constexpr int kPattern[5] = {5, 3, 5, 1, 1};
    for (int st = 0; st < 5 && !aromatic; ++st) {
      bool match = true;
      for (int j = 0; j < 5 && match; ++j) match = type[(st + j) % 5] == kPattern[j];
      KxAtomBase* n1 = a[st];
      KxAtomBase* n2 = a[(st + 2) % 5];
      if (!match || !s.Unsat(n1) || !s.Unsat(n2)) continue;
      for (KxAtomBase* nh : {n1, n2}) {
        SetUnsat(w, nh, 0);
        nh->SetImplicitHCount(1);
      }
      type[st] = type[(st + 2) % 5] = 6;
      e = 6;
      aromatic = true;
    }
  }
  // Two ring N of one electron each joined by a single-length N-N: each
  // holds an H (a phthalhydrazide, an indazolone), the ring a sextet. Only
  // where the ring has one such pair, which no start of the walk changes.
  int hydrazine = -1;
  for (int st = 0; st < n && hydrazine != -2 && !aromatic && e % 4 == 0; ++st) {
    if (type[st] == 5 && type[next(st)] == 5 && s.Unsat(a[st]) && s.Unsat(a[next(st)]) &&
        KxIsRingHydrazine(s, *a[st], *a[next(st)]))
      hydrazine = hydrazine == -1 ? st : -2;
  }
  if (hydrazine >= 0) {
    const int st = hydrazine;
    KxAtomBase* n1 = a[st];
    KxAtomBase* n2 = a[next(st)];
    for (KxAtomBase* nh : {n1, n2}) {
      SetUnsat(w, nh, 0);
      nh->SetImplicitHCount(1);
    }
    type[st] = type[next(st)] = 6;
    e += 2;
    aromatic = true;
  }
  if (!aromatic && n == 6 && e == 6 && k == 8) {
    static constexpr int kPattern[6] = {2, 1, 1, 2, 1, 1};
    for (int st = 0; st < 6; ++st) {
      bool match = true;
      for (int j = 0; j < 6 && match; ++j) match = type[(st + j) % 6] == kPattern[j];
      if (!match) continue;
      KxAtomBase* c1 = a[st];
      KxAtomBase* c2 = a[(st + 3) % 6];
      KxBondBase* x1 = KxGetExocyclicBond(*c1);
      KxBondBase* x2 = KxGetExocyclicBond(*c2);
      if (!x1 || !x2) continue;
      if (!(KxGetDistance2(s.mol, x1->GetBgn(), x1->GetEnd()) < 1.65) ||
          !(KxGetDistance2(s.mol, x2->GetBgn(), x2->GetEnd()) < 1.65))
        continue;
      SetUnsat(w, c1, 0);
      SetUnsat(w, c2, 0);
      x1->SetOrder(2);
      x2->SetOrder(2);
      return;  // a quinone: not aromatic
    }
  }
  if (!aromatic) {
    // Of the ring atoms that could take the change, the one its
    // surroundings choose: the walk's starting atom and direction follow
    // the order of the file.
    auto pick = [&](auto pred) {
      int best = -1;
      for (int i = 0; i < n; ++i) {
        if (pred(i) && (best < 0 || KxCompareRingSites(s, a[i], a[best]) < 0)) best = i;
      }
      return best;
    };
    // The ring carbonyl of a C-O that could be either (a flavonol's C3-OH
    // beside its C4=O) is the one whose bond is short; of bonds alike in
    // length, one whose carbonyl leaves every other atom of the system a
    // partner for its double bond (a flavonol's C3=O would leave its C2
    // between the ring O and the carbonyl, read back as two sp3 carbons in a
    // flat ring), and only then the surroundings.
    auto pickCarbonyl = [&] {
      constexpr double kAlike = 0.04;  // angstrom
      double len[6];
      double shortest = std::numeric_limits<double>::infinity();
      for (int j = 0; j < n; ++j) {
        const KxBondBase* exo = type[j] == 2 ? KxGetExocyclicBond(*a[j]) : nullptr;
        len[j] = exo ? std::sqrt(KxGetDistance2(s.mol, exo->GetBgn(), exo->GetEnd())) : -1.0;
        if (len[j] >= 0.0 && len[j] < shortest) shortest = len[j];
      }
      bool alike[6] = {};
      int count = 0;
      // Not an enol's carbon by the lengths (KxIsRingEnolByLength).
      for (int j = 0; j < n; ++j)
        count += alike[j] = type[j] == 2 && !(len[j] > shortest + kAlike) &&
                            !KxIsRingEnolByLength(s, *a[j]);
      if (count == 0) return -1;
      // None of them where each would leave an atom of the system without
      // a partner even once a ring N holds an H, and the system pairs as it
      // stands: the flat carbon left over would be read as a CH2 (a
      // chromen-4-ol's C4-O of 1.38 beside a ring imine out by its length,
      // read as a chromone).
      bool pairs[6] = {};
      int pairing = 0;
      bool withNH = false;
      for (int j = 0; j < n; ++j) {
        if (!alike[j]) continue;
        const uint8_t unsat = s.Unsat(a[j]);
        SetUnsat(w, a[j], 0);
        pairing += pairs[j] = NeutralPairingExists(w);
        withNH = withNH || (!pairs[j] && PairsWithRingNH(w, a, type, n) >= 0);
        SetUnsat(w, a[j], unsat);
      }
      if (pairing == 0 && !withNH && NeutralPairingExists(w)) return -1;
      if (pairing != 0 && pairing != count)
        for (int j = 0; j < n; ++j) alike[j] = alike[j] && pairs[j];
      return pick([&](int j) { return alike[j]; });
    };
    int i = -1;
    if (e % 4 == 3 && (i = pick([&](int j) { return type[j] == 7; })) >= 0) {
      SetExocyclicDouble(w, a[i]);
      type[i] = 10;
      --e;
    }
    auto makeNH = [&](int j) {
      SetUnsat(w, a[j], 0);
      a[j]->SetImplicitHCount(1);
      type[j] = 6;
      ++e;
    };
    // A nitrogen whose C=N to a fusion carbon its length holds takes no H;
    // beside it, neither does another whose own C=N is as short (an
    // N3-substituted purine's N7, its imidazole no sextet). Only where the
    // system's open atoms can then all pair without a charge: otherwise the
    // NH keeps a flat carbon from being read as tetrahedral, unless a
    // ring amide's N elsewhere whose lengths say NH takes the H instead.
    bool fusionImine = false;
    for (int j = 0; j < n && !fusionImine && e % 4 == 1; ++j)
      fusionImine = type[j] == 5 && KxHoldsRingImine(s, *a[j], true);
    fusionImine = fusionImine && (NeutralPairingExists(w) || HoldsNHElsewhere(w, a, n));
    auto mayTakeH = [&](int j) { return type[j] == 5 && !(fusionImine && KxHoldsRingImine(s, *a[j], false)); };
    if (e % 4 == 1 &&
        (i = pick([&](int j) { return mayTakeH(j) && (type[prev(j)] == 3 || type[next(j)] == 3); })) >= 0)
      makeNH(i);
    if (e % 4 == 1 && (i = pick(mayTakeH)) >= 0) makeNH(i);
    if (e % 4 == 3 && (i = pickCarbonyl()) >= 0) {
      SetUnsat(w, a[i], 0);
      SetExocyclicDouble(w, a[i]);
      type[i] = 3;
      --e;
    }
    // A charge completes a sextet only where the system has no neutral
    // Kekule structure (an N-alkylpyridinium, a quinolizinium), and only
    // once every ring of the system has had its tautomer repairs: judged
    // earlier, a ring could charge an atom whose lone pair a neighbouring
    // ring's sextet takes.
    bool chargeable = false;
    for (int j = 0; j < n; ++j) chargeable = chargeable || (type[j] == 6 && !a[j]->IsAromatic()) || type[j] == 8;
    if (e % 4 == 3 && chargeable) {
      if (!w.charges) {
        w.chargeWanted = true;
      } else if (!NeutralPairingExists(w) && !NeutralPairingExists(w, true)) {
        if ((i = pick([&](int j) { return type[j] == 6 && !a[j]->IsAromatic(); })) >= 0) {
          a[i]->SetFormalCharge(1);
          type[i] = 4;
          --e;
        }
        // Not a carbon whose ring bond lies in the double range: it holds
        // that double bond, and a cation there would leave its partner a
        // CH2 (a pyridopyrimidinone's C=C beside its fusion C=N).
        const auto ringDouble = [&](int j) {
          return KxOrderByLength(s, b[j]) == KxLengthSays::Double ||
                 KxOrderByLength(s, b[prev(j)]) == KxLengthSays::Double;
        };
        if (e % 4 == 3 && (i = pick([&](int j) { return type[j] == 8 && !ringDouble(j); })) >= 0) {
          a[i]->SetFormalCharge(1);
          type[i] = 3;
          --e;
        }
      }
    }
  }
  if (e % 4 != 2) return;
  for (int i = 0; i < n; ++i) {
    if (type[i] == 0 || type[i] == 3 || type[i] == 6) SetUnsat(w, a[i], 0);
    a[i]->SetAromatic(true);
    Changed(w, a[i]);
    b[i]->SetAromatic(true);
  }
}

// The rings of five and six atoms of a system, each once, as places in the
// system in ring order; false where the system is too large or too dense
// to list them cheaply. `adj`: each place's neighbours, one bit a place.
struct SystemCycles {
  static constexpr uint32_t kMaxAtoms = 32;
  static constexpr uint32_t kMaxArcs = 96;
  static constexpr int kMaxCycles = 24;
  static constexpr int kMaxSteps = 4096;
  uint32_t adj[kMaxAtoms];
  uint8_t atoms[kMaxCycles][6];
  uint8_t size[kMaxCycles];
  int count = 0;
  int steps = 0;
  uint8_t path[6];
  // The places a path from path[0] may take next: above it (a ring is
  // listed from its lowest place), and for its fifth and sixth atoms within
  // two bonds and one of it, or the ring could not close.
  uint32_t above = 0, near1 = 0, near2 = 0;

  bool From(uint32_t start) {
    path[0] = static_cast<uint8_t>(start);
    above = start + 1 < kMaxAtoms ? ~uint32_t{0} << (start + 1) : 0;
    near1 = adj[start];
    near2 = near1;
    for (uint32_t m = near1; m; m &= m - 1) near2 |= adj[std::countr_zero(m)];
    return Extend(1, uint32_t{1} << start);
  }

  bool Extend(int depth, uint32_t on) {
    const uint32_t last = path[depth - 1];
    if (depth >= 5 && (near1 >> last & 1) && path[1] < last) {
      if (count == kMaxCycles) return false;
      std::copy(path, path + depth, atoms[count]);
      size[count++] = static_cast<uint8_t>(depth);
    }
    if (depth == 6) return true;
    uint32_t next = adj[last] & above & ~on;
    if (depth == 4) next &= near2;
    if (depth == 5) next &= near1;
    for (; next; next &= next - 1) {
      if (++steps > kMaxSteps) return false;
      const auto to = static_cast<uint32_t>(std::countr_zero(next));
      path[depth] = static_cast<uint8_t>(to);
      if (!Extend(depth + 1, on | uint32_t{1} << to)) return false;
    }
    return true;
  }
};

// Settles the system gathered in `w` (ranked as listed) as the walk would
// in every order, where every order ends alike, and says whether it did;
// elsewhere changes nothing. The order only tells where an examination
// chooses (a repair, a tie among sites, a charge, a quinone) and which
// rings get examined (one whose atoms other rings flagged first is passed
// by, as triphenylene's centre). So the outcome is fixed when every ring of
// the system the walk could meet leaves the examination only "flag it
// aromatic" or "leave it", the same at every look: its types show no
// repair or choice, and no type 2, 5 or 7 of it keeps both ring neighbours
// saturated even once every ring that flags has cleared its atoms (the
// first loop of the examination then changes nothing); nothing but flags
// and those clearings changes, so the types stay as they are. And every
// ring that flags holds an unsaturated atom that no other ring flags: the
// walk starts from that atom unless the ring was examined already, so every
// such ring is examined in any order, and the outcome is theirs flagged.
bool SettleInAnyOrder(RingWalk& w, const std::vector<KxAtomBase*>& system) {
  OrderState& s = w.s;
  const auto n = static_cast<uint32_t>(system.size());
  if (n > SystemCycles::kMaxAtoms || w.arcs.size() > SystemCycles::kMaxArcs) return false;
  SystemCycles c;
  uint8_t to[SystemCycles::kMaxArcs];
  for (uint32_t k = 0; k < w.arcs.size(); ++k) to[k] = static_cast<uint8_t>(w.rank[s.Idx(w.arcs[k].first)]);
  // Each arc to another atom, once, with its reverse over the same bond:
  // the ring bonds then make a simple graph, whose rings the walk's closed
  // paths are.
  for (uint32_t at = 0; at < n; ++at) {
    uint32_t& bits = c.adj[at];
    bits = 0;
    for (uint32_t k = w.first[at]; k < w.first[at + 1]; ++k) {
      const uint32_t bit = uint32_t{1} << to[k];
      if (to[k] == at || (bits & bit)) return false;
      bits |= bit;
      bool back = false;
      for (uint32_t m = w.first[to[k]]; m < w.first[to[k] + 1] && !back; ++m)
        back = to[m] == at && w.arcs[m].second == w.arcs[k].second;
      if (!back) return false;
    }
  }
  bool single = w.arcs.size() == 2 * size_t{n};
  for (uint32_t at = 0; at < n && single; ++at) single = w.first[at + 1] - w.first[at] == 2;
  if (single) {
    // One cycle through every atom (the usual lone ring): read round it.
    if (n == 5 || n == 6) {
      uint32_t at = 0, from = n;
      for (uint32_t i = 0; i < n; ++i) {
        c.atoms[0][i] = static_cast<uint8_t>(at);
        const uint32_t k = w.first[at];
        const uint32_t next = to[k] != from ? to[k] : to[k + 1];
        from = at;
        at = next;
      }
      c.size[0] = static_cast<uint8_t>(n);
      c.count = 1;
    }
  } else {
    for (uint32_t at = 0; at < n; ++at)
      if (!c.From(at)) return false;
  }
  if (c.count == 0) return true;
  int type[SystemCycles::kMaxAtoms];
  bool unsat[SystemCycles::kMaxAtoms];
  for (uint32_t at = 0; at < n; ++at) {
    type[at] = KxRingAtomType(s, *system[at]);
    unsat[at] = s.unsat[s.Idx(system[at])] != 0;
  }
  bool flags[SystemCycles::kMaxCycles] = {};
  bool inert[SystemCycles::kMaxCycles] = {};
  bool cleared[SystemCycles::kMaxAtoms] = {};
  uint8_t flaggedBy[SystemCycles::kMaxAtoms] = {};
  for (int r = 0; r < c.count; ++r) {
    const uint8_t* a = c.atoms[r];
    const int len = c.size[r];
    int e = 0, k = 0;
    bool has[11] = {};
    for (int i = 0; i < len && !inert[r]; ++i) {
      inert[r] = type[a[i]] < 0;  // every look returns at once
      if (inert[r]) break;
      e += kElectrons[type[a[i]]];
      k += type[a[i]];
      has[type[a[i]]] = true;
    }
    if (inert[r]) continue;
    if (e % 4 == 2) {
      if (len == 6 && e == 6 && k == 8 && has[2]) return false;  // could be a quinone
      flags[r] = true;
      for (int i = 0; i < len; ++i) {
        ++flaggedBy[a[i]];
        cleared[a[i]] = cleared[a[i]] || type[a[i]] == 0 || type[a[i]] == 3 || type[a[i]] == 6;
      }
    } else {
      if (len == 5 && e == 4 && k == 15 && has[5]) return false;
      if (e % 4 == 1 && has[5]) return false;
      for (int i = 0; i < len && e % 4 == 0; ++i) {
        const int j = (i + 1) % len;
        if (type[a[i]] == 5 && type[a[j]] == 5 && KxIsRingHydrazine(s, *system[a[i]], *system[a[j]])) return false;
      }
      if (e % 4 == 3 && (has[2] || has[6] || has[7] || has[8])) return false;
    }
  }
  for (int r = 0; r < c.count; ++r) {
    if (inert[r]) continue;
    const uint8_t* a = c.atoms[r];
    const int len = c.size[r];
    bool own = !flags[r];
    for (int i = 0; i < len; ++i) {
      own = own || (flaggedBy[a[i]] == 1 && unsat[a[i]] && !s.Aromatic(system[a[i]]));
      const int t = type[a[i]];
      if (t != 2 && t != 5 && t != 7) continue;
      if (t == 2 && ExocyclicSaysDouble(s, *system[a[i]])) return false;
      const uint8_t p = a[(i + len - 1) % len], q = a[(i + 1) % len];
      if (!(unsat[p] && !cleared[p]) && !(unsat[q] && !cleared[q])) return false;
    }
    if (!own) return false;
  }
  for (int r = 0; r < c.count; ++r) {
    if (!flags[r]) continue;
    const uint8_t* a = c.atoms[r];
    const int len = c.size[r];
    for (int i = 0; i < len; ++i) {
      const uint32_t at = a[i], next = a[(i + 1) % len];
      uint32_t k = w.first[at];
      while (k + 1 < w.first[at + 1] && to[k] != next) ++k;
      KxAtomBase* atom = system[at];
      if (type[at] == 0 || type[at] == 3 || type[at] == 6) SetUnsat(w, atom, 0);
      atom->SetAromatic(true);
      Changed(w, atom);
      w.arcs[k].second->SetAromatic(true);
    }
  }
  return true;
}

// Flattened: the ring examination and the atom types it asks for six
// times a ring are inlined into the walk.
[[gnu::flatten]] void ExtendRingPath(RingWalk& w, int depth) {
  KxAtomBase* last = w.atoms[depth - 1];
  // The walk changes charges, hydrogen counts, orders and flags, never a
  // bond list or a hybridisation: the arcs gathered for the system hold, and
  // each leads to an atom of the system, trigonal as it was gathered.
  const uint32_t at = w.rank[w.s.Idx(last)];
  const uint32_t end = w.first[at + 1];
  if (depth >= w.size) {
    for (uint32_t k = w.first[at]; k < end && depth == w.size; ++k) {
      if (w.arcs[k].first != w.atoms[0]) continue;
      w.bonds[depth - 1] = w.arcs[k].second;
      AssignRingAromaticity(w, w.atoms, w.bonds, depth);
    }
    return;
  }
  for (uint32_t k = w.first[at]; k < end; ++k) {
    auto [nbr, bond] = w.arcs[k];
    if (nbr == w.atoms[0]) continue;
    const unsigned int x = w.s.Idx(nbr);
    if (w.visited[x]) continue;
    if (w.pruned && depth + 2 >= w.size) {
      const uint8_t dist = w.near[w.rank[x]];
      if (dist == 0 || depth + dist > w.size) continue;
    }
    w.bonds[depth - 1] = bond;
    w.atoms[depth] = nbr;
    w.visited[x] = 1;
    ExtendRingPath(w, depth + 1);
    w.visited[x] = 0;
  }
}

}  // namespace

bool KxIsGraphMol(const KxMolBase& mol) { return mol.GetType() == KxMolTypeHashes::GraphMol; }

std::vector<KxAtomBase*> KxAtomList(const KxMolBase& mol) { return KxListLiveAtoms(mol); }

std::vector<KxBondBase*> KxBondList(const KxMolBase& mol) { return KxListLiveBonds(mol); }

std::vector<KxBondBase*> KxBondList(const KxAtomBase& atom) {
  const KxLiveBonds bonds(atom);
  return std::vector<KxBondBase*>(bonds.begin(), bonds.end());
}

KxLiveBonds::KxLiveBonds(const KxAtomBase& atom) {
  KxForEachLiveBond(atom, [&](KxBondBase* bond) { push_back(bond); });
}

namespace {

constexpr uint32_t kUnreached = std::numeric_limits<uint32_t>::max();

}  // namespace

// The view's flat copy holds the live atoms by index (the first one met
// keeps an index), the bonds with both ends by index, and as an atom's arcs
// the bonds of its list so held whose other end it holds. It stops listing
// arcs once there are two per bond, which only bond lists naming a bond
// twice reach: with more list entries than that, the walk declines.
KxRingWalk::Tables& KxRingWalk::TablesFor(std::unique_ptr<Tables>& own) {
  thread_local Tables shared;
  if (!shared.busy) return shared;
  own = std::make_unique<Tables>();
  return *own;
}

KxRingWalk::KxRingWalk(const KxMolBase& mol, const std::vector<KxAtomBase*>& atoms)
    : mol_(mol), numAtoms_(mol.NumAtoms()), t_(TablesFor(own_)) {
  t_.busy = true;
  const uint32_t atomBound = mol.GetMaxAtomIdx();
  t_.atomAt.assign(atomBound, nullptr);
  t_.bondAt.assign(mol.GetMaxBondIdx(), nullptr);
  t_.dist.assign(atomBound, kUnreached);
  t_.mark.assign(atomBound, 0);
  t_.arcFirst.assign(atomBound, 0);
  t_.arcCount.assign(atomBound, 0);
  t_.touched.clear();
  t_.frames.clear();
  t_.arcs.clear();
  size_t entries = 0;
  for (KxAtomBase* atom : atoms) {
    const uint32_t a = atom->GetIdx();
    if (a < t_.atomAt.size() && !t_.atomAt[a]) t_.atomAt[a] = atom;
    entries += atom->GetExplicitDegree();
  }
  size_t held = 0;
  auto hold = [&](const KxBondBase* bond, uint32_t b) {
    if (b >= t_.bondAt.size() || t_.bondAt[b]) return;
    t_.bondAt[b] = bond;
    ++held;
  };
  // A graph molecule without deleted bonds lists exactly what its iterator
  // yields, in its own final classes: read without a virtual call per bond.
  const KxMolStorage* store = KxIsGraphMol(mol) ? &static_cast<const KxGraphMolecule&>(mol).GetStorage() : nullptr;
  if (store && store->GetBondVector().size() == store->NumBonds()) {
    for (const KxBondBase* bond : store->GetBondVector()) {
      const auto* own = static_cast<const KxBondTmplt<KxBondBaseImpl>*>(bond);
      if (own->GetBgn() && own->GetEnd()) hold(bond, own->GetIdx());
    }
  } else {
    const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
    for (; it->IsValid(); it->Next()) {
      const KxBondBase* bond = it->CurrentPtr();
      if (bond->GetBgn() && bond->GetEnd()) hold(bond, bond->GetIdx());
    }
  }
  usable_ = entries <= 2 * held;
}

KxRingWalk::~KxRingWalk() {
  t_.busy = false;
  constexpr size_t kKept = 50000;
  if (t_.atomAt.capacity() <= kKept && t_.bondAt.capacity() <= 2 * kKept) return;
  t_ = Tables();
}

std::span<const KxRingWalk::Arc> KxRingWalk::RingArcs(uint32_t x) {
  if (t_.arcFirst[x] == 0) {
    const KxAtomBase* atom = t_.atomAt[x];
    t_.arcFirst[x] = static_cast<uint32_t>(t_.arcs.size()) + 1;
    KxForEachLiveBond(*atom, [&](const KxBondBase* bond) {
      const uint32_t b = bond->GetIdx();
      if (b >= t_.bondAt.size() || t_.bondAt[b] != bond) return;
      const KxAtomBase* nbr = bond->GetNbr(atom);
      if (!nbr) return;
      const uint32_t n = nbr->GetIdx();
      if (n >= t_.atomAt.size() || t_.atomAt[n] != nbr || !bond->IsInRing()) return;
      t_.arcs.push_back({n, b});
    });
    t_.arcCount[x] = static_cast<uint32_t>(t_.arcs.size()) + 1 - t_.arcFirst[x];
  }
  return {t_.arcs.data() + t_.arcFirst[x] - 1, t_.arcCount[x]};
}

void KxRingWalk::SetDist(uint32_t x, uint32_t d) {
  if (t_.dist[x] == kUnreached) t_.touched.push_back(x);
  t_.dist[x] = d;
}

void KxRingWalk::Reset() {
  for (const uint32_t x : t_.touched) {
    t_.dist[x] = kUnreached;
    t_.mark[x] = 0;
  }
  t_.touched.clear();
}

// 1: back on the start after `size` bonds; 0: a dead end; -1: a frame was
// pushed.
int KxRingWalk::Enter(uint32_t x, uint32_t remaining, uint32_t size, std::vector<KxAtomBase*>& ring) {
  if (remaining == 0) return t_.mark[x] == 2 ? 1 : 0;
  if (t_.mark[x] != 0 || t_.dist[x] > remaining) return 0;
  t_.mark[x] = 1;
  ring[size - remaining] = t_.atomAt[x];
  return -1;
}

bool KxRingWalk::Run(uint32_t x, uint32_t via, uint32_t size, std::vector<KxAtomBase*>& ring) {
  const int entry = Enter(x, size - 1, size, ring);
  if (entry >= 0) return entry == 1;
  t_.frames.assign(1, {x, via, size - 1, 0});
  while (!t_.frames.empty()) {
    Frame& f = t_.frames.back();
    const std::span<const Arc> arcs = RingArcs(f.atom);
    bool pushed = false;
    while (f.pos < arcs.size()) {
      const Arc arc = arcs[f.pos++];
      if (arc.bond == f.via) continue;
      const uint32_t remaining = f.remaining - 1;
      const int e = Enter(arc.nbr, remaining, size, ring);
      if (e == 1) {
        t_.frames.clear();
        return true;
      }
      if (e < 0) {
        t_.frames.push_back({arc.nbr, arc.bond, remaining, 0});  // f dangles from here
        pushed = true;
        break;
      }
    }
    if (pushed) continue;
    t_.mark[t_.frames.back().atom] = 0;
    t_.frames.pop_back();
  }
  return false;
}

int KxRingWalk::AtomRingOfSize(const KxAtomBase* atom, unsigned int size, std::vector<KxAtomBase*>& ring) {
  ring.clear();
  if (!usable_ || (atom && atom->GetParent() != &mol_)) return -1;
  if (!atom || size < 3 || !atom->IsInRing() || atom->IsDeleted() || numAtoms_ < size) return 0;
  const uint32_t start = atom->GetIdx();
  if (start >= t_.atomAt.size() || !t_.atomAt[start]) return 0;
  ring.assign(size, nullptr);
  ring[0] = const_cast<KxAtomBase*>(atom);
  // Shortest distances from the start over ring arcs, as far as size - 1: a
  // path cannot go on from an atom further from the start than it has bonds
  // left.
  SetDist(start, 0);
  for (size_t head = 0; head < t_.touched.size(); ++head) {
    const uint32_t x = t_.touched[head];
    const uint32_t dx = t_.dist[x];
    if (dx >= size - 1) continue;
    for (const Arc& arc : RingArcs(x))
      if (t_.dist[arc.nbr] == kUnreached) SetDist(arc.nbr, dx + 1);
  }
  t_.mark[start] = 2;
  // From the far atom of every ring arc of the start but the last.
  bool found = false;
  const size_t numArcs = RingArcs(start).size();
  for (size_t i = 1; i < numArcs && !found; ++i) {
    const Arc arc = RingArcs(start)[i - 1];
    found = Run(arc.nbr, arc.bond, size, ring);
  }
  Reset();
  if (!found) ring.clear();
  return found ? 1 : 0;
}

KxBondBase* KxGetExocyclicBond(const KxAtomBase& atom) {
  KxBondBase* exo = nullptr;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    if (!exo && !bond->IsInRing()) exo = bond;
  });
  return exo;
}

int KxRingAtomType(const OrderState& s, const KxAtomBase& atom) {
  const unsigned int z = s.Z(&atom);
  if (z != 6 && z != 7 && z != 8 && z != 16 && z != 34 && z != 52) return -1;
  const KxAtomBaseImpl* impl = s.graph ? &static_cast<const KxGraphAtom&>(atom).GetImpl() : nullptr;
  const int charge = impl ? impl->formalCharge : atom.GetFormalCharge();
  if (charge < -1 || charge > 1) return -1;
  const unsigned int hcount = impl ? impl->implicitHCount : atom.GetImplicitHCount();
  if (hcount > 1) return -1;
  unsigned int single = hcount;
  unsigned int d = 0;
  const KxAtomBase* exoSingle = nullptr;
  const KxAtomBase* exoDouble = nullptr;
  bool triple = false;
  s.ForEachBond(&atom, [&](const KxBondBase* bond) {
    if (triple) return;
    const unsigned int order = s.Order(bond);
    if (order >= 3) {
      triple = true;
    } else if (order == 2) {
      ++d;
      if (!s.InRing(bond)) exoDouble = s.Nbr(bond, &atom);
    } else {
      ++single;
      if (!s.InRing(bond)) exoSingle = s.Nbr(bond, &atom);
    }
  });
  if (triple) return -1;
  if (single + d > 3) return -1;
  const unsigned int singleZ = exoSingle ? s.Z(exoSingle) : 0;
  const unsigned int doubleZ = exoDouble ? s.Z(exoDouble) : 0;
  if (z == 6) {
    if (charge != 0) return -1;
    if (single == 1) return d == 1 ? 1 : -1;
    // An exocyclic C=N that its length holds (KxHoldsImineByLength) gives
    // the ring no electron, as a carbonyl's C=O does: counted as one, a
    // ring it leaves with an odd count takes an H on a ring N and a sextet
    // the carbon beside it has no partner in.
    if (single == 2)
      return d == 1 && (IsChalcogen3(doubleZ) || (doubleZ == 7 && KxHoldsImineByLength(s, atom))) ? 3 : 1;
    if (single == 3) {
      if (singleZ == 6) return KxHoldsExocyclicAlkene(s, atom, *exoSingle) ? -1 : 8;
      if (singleZ == 7 && KxHoldsExocyclicImine(s, atom, *exoSingle)) return 2;
      if (IsChalcogen3(singleZ) && s.Degree(exoSingle) == 1) return 2;
      return 1;
    }
    return -1;
  }
  if (z == 7) {
    if (charge == 1) return 4;
    if (charge == -1) return -1;
    if (single == 1) return 4;
    if (single == 2) return d == 0 ? 5 : (doubleZ == 8 ? 10 : 4);
    if (single == 3) return singleZ == 8 && s.Degree(exoSingle) == 1 ? 7 : 6;
    return -1;
  }
  return charge == 0 && single == 2 && d == 0 ? 0 : -1;
}

KxRingPairingCheck& KxRingPairingChecks() {
  thread_local KxRingPairingCheck check;
  return check;
}

bool& KxSettleRingSystemsDirectly() {
  thread_local bool on = true;
  return on;
}

void KxFindAromaticRings(OrderState& s, const std::vector<KxAtomBase*>& atoms) {
  auto walked = [&](const KxAtomBase* a) { return s.Hyb(a) == 2 && s.InRing(a); };
  auto starts = [&](const KxAtomBase* a) {
    const unsigned int i = s.Idx(a);
    return s.unsat[i] && s.hyb[i] == 2 && s.InRing(a) && !s.Aromatic(a);
  };
  if (std::none_of(atoms.begin(), atoms.end(), starts)) return;
  const bool settle = KxSettleRingSystemsDirectly();
  // The buffers are kept per thread from one molecule to the next, where
  // fresh ones cost an allocation each and several more as they grow.
  thread_local RingBuffers kept;
  RingBuffers own;
  RingBuffers& buf = kept.busy ? own : kept;
  buf.busy = true;
  RingWalk w{s, {}, {}, std::move(buf.visited), std::move(buf.rank), std::move(buf.first), std::move(buf.arcs)};
  w.visited.assign(s.hyb.size(), 0);
  w.rank.assign(s.hyb.size(), kUnranked);
  w.near = std::move(buf.near);
  w.pairing = &buf.pairing;
  // The systems of trigonal ring atoms joined by ring bonds: a ring the walk
  // finds lies in one, and what it changes is read by no other, so each is
  // walked on its own. `seen` marks the atoms gathered (the walk's own marks
  // are clear again between systems).
  std::vector<uint8_t>& seen = buf.seen;
  seen.assign(s.hyb.size(), 0);
  std::vector<KxAtomBase*>& system = buf.system;
  std::vector<uint8_t>& side = buf.side;
  std::vector<uint32_t>& queue = buf.queue;
  for (KxAtomBase* seed : atoms) {
    if (!starts(seed) || seen[s.Idx(seed)]) continue;
    // Gathered with each atom's ring bonds within the system (the walk
    // passes the others by), ranked as listed: an atom's neighbours in the
    // system are all met by the time its bonds are read.
    system.assign(1, seed);
    seen[s.Idx(seed)] = 1;
    w.rank[s.Idx(seed)] = 0;
    w.first.assign(1, 0);
    w.arcs.clear();
    for (size_t i = 0; i < system.size(); ++i) {
      s.ForEachBond(system[i], [&](KxBondBase* bond) {
        if (!s.InRing(bond) || s.HeldSingle(bond)) return;
        KxAtomBase* nbr = s.Nbr(bond, system[i]);
        if (!nbr) return;
        const unsigned int x = s.Idx(nbr);
        if (!seen[x]) {
          if (!walked(nbr)) return;
          seen[x] = 1;
          w.rank[x] = static_cast<uint32_t>(system.size());
          system.push_back(nbr);
        }
        if (w.rank[x] != kUnranked) w.arcs.emplace_back(nbr, bond);
      });
      w.first.push_back(static_cast<uint32_t>(w.arcs.size()));
    }
    if (system.size() < 5 || (settle && SettleInAnyOrder(w, system))) {
      for (KxAtomBase* atom : system) w.rank[s.Idx(atom)] = kUnranked;
      continue;
    }
    // A ring of six carbons that each give one electron as they stand (a
    // phenyl ring, a phenol's with one ring carbon of type 2) comes out
    // alike from any atom: at most one atom can take a repair, and nothing
    // else changes what it sees. It is walked as listed.
    int phenolic = 0;
    const bool plain = system.size() == 6 && std::all_of(system.begin(), system.end(), [&](const KxAtomBase* a) {
      const int type = s.Z(a) == 6 ? KxRingAtomType(s, *a) : -1;
      phenolic += type == 2;
      return type == 1 || type == 8 || (type == 2 && phenolic == 1);
    });
    if (!plain) {
      // Each atom's ring bonds within the system again, by the ranks of the
      // atoms they lead to.
      KxRankRingSystem(s, system, buf.ranked);
      for (uint32_t k = 0; k < buf.ranked.size(); ++k) w.rank[s.Idx(buf.ranked[k])] = k;
      w.first.assign(1, 0);
      w.arcs.clear();
      for (KxAtomBase* atom : buf.ranked) {
        const size_t from = w.arcs.size();
        s.ForEachBond(atom, [&](KxBondBase* bond) {
          if (!s.InRing(bond) || s.HeldSingle(bond)) return;
          KxAtomBase* nbr = s.Nbr(bond, atom);
          if (nbr && w.rank[s.Idx(nbr)] != kUnranked) w.arcs.emplace_back(nbr, bond);
        });
        for (size_t i = from + 1; i < w.arcs.size(); ++i) {
          for (size_t j = i; j > from && w.rank[s.Idx(w.arcs[j].first)] < w.rank[s.Idx(w.arcs[j - 1].first)]; --j)
            std::swap(w.arcs[j], w.arcs[j - 1]);
        }
        w.first.push_back(static_cast<uint32_t>(w.arcs.size()));
      }
    }
    const std::vector<KxAtomBase*>& ranked = plain ? system : buf.ranked;
    // Five-membered rings first: an atom a five- and a six-membered ring
    // share (the bridgehead N of an indolizine or an imidazopyridine) gives
    // its lone pair to the five-membered ring, whose sextet needs it; judged
    // first within the six-membered ring, its seventh electron would be
    // mended by charging it, a quaternary bridgehead the rings around it
    // cannot bear. Which ring comes first would otherwise follow the walk.
    // A system whose atoms split in two sides with every ring bond across
    // holds no odd ring, so the five-membered pass would close none.
    bool oddRing = false;
    if (!plain) {
      side.assign(ranked.size(), 0);
      queue.clear();
      for (uint32_t root = 0; root < ranked.size() && !oddRing; ++root) {
        if (side[root]) continue;
        side[root] = 1;
        queue.assign(1, root);
        for (size_t i = 0; i < queue.size() && !oddRing; ++i) {
          const uint32_t at = queue[i];
          for (uint32_t k = w.first[at]; k < w.first[at + 1]; ++k) {
            const uint32_t to = w.rank[s.Idx(w.arcs[k].first)];
            if (!side[to]) {
              side[to] = static_cast<uint8_t>(3 - side[at]);
              queue.push_back(to);
            } else if (side[to] == side[at]) {
              oddRing = true;
              break;
            }
          }
        }
      }
    }
    w.ranked = &ranked;
    w.pairing->made = false;
    w.pruned = w.arcs.size() > 2 * ranked.size();
    if (w.pruned) w.near.assign(ranked.size(), 0);
    w.chargeWanted = false;
    for (const bool charges : {false, true}) {
      if (charges && !w.chargeWanted) break;
      w.charges = charges;
      for (const int size : {5, 6}) {
        if (size == 5 && !oddRing) continue;
        w.size = size;
        for (KxAtomBase* atom : ranked) {
          if (!starts(atom)) continue;
          const uint32_t at = w.rank[s.Idx(atom)];
          if (w.pruned) {
            for (uint32_t k = w.first[at]; k < w.first[at + 1]; ++k) w.near[w.rank[s.Idx(w.arcs[k].first)]] = 1;
            for (uint32_t k = w.first[at]; k < w.first[at + 1]; ++k) {
              const uint32_t by = w.rank[s.Idx(w.arcs[k].first)];
              for (uint32_t m = w.first[by]; m < w.first[by + 1]; ++m) {
                uint8_t& dist = w.near[w.rank[s.Idx(w.arcs[m].first)]];
                if (!dist) dist = 2;
              }
            }
          }
          w.visited[s.Idx(atom)] = 1;
          w.atoms[0] = atom;
          ExtendRingPath(w, 1);
          w.visited[s.Idx(atom)] = 0;
          if (w.pruned) {
            // Clear again where set, not over the whole system: a start
            // in a large sheet would otherwise cost the sheet's size.
            w.near[at] = 0;
            for (uint32_t k = w.first[at]; k < w.first[at + 1]; ++k) {
              const uint32_t by = w.rank[s.Idx(w.arcs[k].first)];
              w.near[by] = 0;
              for (uint32_t m = w.first[by]; m < w.first[by + 1]; ++m) w.near[w.rank[s.Idx(w.arcs[m].first)]] = 0;
            }
          }
        }
      }
    }
    for (KxAtomBase* atom : ranked) w.rank[s.Idx(atom)] = kUnranked;
  }
  buf.Keep(w);
}

}  // namespace KxChem::bond_orders_internal
