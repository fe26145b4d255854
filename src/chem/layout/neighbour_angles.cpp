/*
 * Assigns each atom's neighbour angles, in radians in [0, 2π), indexed like the neighbour list,
 * with negative values meaning unset. KxAssignNeighbourAngles walks g.atomOrder and either fills
 * the unset angles into a gap found by KxFindAngularGap or picks a pattern by degree.
 * KxZigZagChainAngles carries alternating angles along non-ring chains and stops at any atom that
 * already holds an angle. KxFixChainDoubleBondStereo reads the angles to mark non-ring stereo
 * bonds whose drawing disagrees with their stored value.
 */
#include <algorithm>
#include <cmath>

#include "chem/layout/layout_internal.h"

namespace KxChem {

namespace {

constexpr float kTwoPiF = float(kKxTwoPi);

// Only a non-ring atom of degree 2 or 3 that is not linear lets a zig-zag walk pass through it.
bool IsZigZagCandidate(const KxLayoutGraph& g, uint32_t a) {
  const uint32_t d = g.Degree(a);
  if (g.ringAtom[a] || (d != 2 && d != 3)) return false;
  return !(d == 2 && KxIsLinearAtom(g, a));
}

void EvenSpread(float* angles, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) angles[i] = float(double(i) * kKxTwoPi / double(n));
}

// Likeness classes of the cross.
enum : unsigned { kTerminal = 1, kDouble = 2, kRing = 4, kHetero = 8, kCrowded = 16 };

// Scores placing two neighbour classes opposite each other, from the flags both share. For
// example, two terminal double-bonded neighbours score 190, but a terminal pair where only one
// side is double scores 21.
unsigned Likeness(unsigned x, unsigned y) {
  const unsigned c = x & y;
  if ((c & kTerminal) && (c & kDouble)) return 190;
  if (c & kDouble) return 94;
  if ((c & kTerminal) && ((x | y) & kDouble)) return 21;
  if (c & kTerminal) return 46;
  if (c & kCrowded) return 10;
  if (c & kRing) return 4;
  if (c & kHetero) return 1;
  return 0;
}

// Scores the three ways to pair four neighbours and places the best pairing's partners opposite
// each other, at 0/π and π/2/3π/2; ties favour R, then Q. Example: if neighbours 0 and 1 are
// terminal and double-bonded and 2 and 3 are plain, then P = 190 and Q = R = 0, so neighbour 0
// sits at 0 and neighbour 1 at π.
void Cross(const KxLayoutGraph& g, uint32_t a, float* A) {
  unsigned cls[4];
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t n = g.Nbr(a, k);
    unsigned v = 0;
    if (g.Degree(n) == 1) v |= kTerminal;
    if (g.order[g.NbrBond(a, k)] == 2) v |= kDouble;
    if (g.ringAtom[n]) v |= kRing;
    if (g.elem[n] != 6) v |= kHetero;
    if (g.Degree(n) >= 4) v |= kCrowded;
    cls[k] = v;
  }
  const unsigned P = Likeness(cls[0], cls[1]) + Likeness(cls[2], cls[3]);
  const unsigned Q = Likeness(cls[3], cls[1]) + Likeness(cls[2], cls[0]);
  const unsigned R = Likeness(cls[2], cls[1]) + Likeness(cls[3], cls[0]);
  const float h = float(kKxPi / 2), p = float(kKxPi), t = float(3 * kKxPi / 2);
  if (R >= P && R >= Q) {
    A[0] = 0, A[1] = h, A[2] = t, A[3] = p;
  } else if (Q >= P && Q >= R) {
    A[0] = 0, A[1] = h, A[2] = p, A[3] = t;
  } else {
    A[0] = 0, A[1] = p, A[2] = h, A[3] = t;
  }
}

// Angles 2pi/3 and 4pi/3 for the two chain neighbours `x` and `y` of `a`,
// each continuing its zig-zag.
void ChainPair(KxLayoutContext& c, uint32_t a, int x, int y) {
  float* A = c.atoms[a].angles;
  const float first = float(kKxTwoPi / 3), second = float(2 * kKxTwoPi / 3);
  A[x] = first;
  A[y] = second;
  for (int k : {x, y}) {
    const uint32_t n = c.g.Nbr(a, uint32_t(k));
    if (IsZigZagCandidate(c.g, n)) KxZigZagChainAngles(c, n, a, A[k]);
  }
}

}  // namespace

// Because the first test is !(a >= b), a NaN on either side gives -1.
int KxCompareAngles(float a, float b) {
  if (!(a >= b)) return -1;
  return a > b ? 1 : 0;
}

// Finds a gap [low, high] between the assigned (non-negative) angles; high can pass 2π when the
// gap wraps. If wanted < 0, it takes the widest gap, and only a strictly wider gap replaces the
// wrap gap: angles 0 and π/2 give π/2..2π. Otherwise it takes the first gap that contains wanted,
// or else the wrap gap.
void KxFindAngularGap(unsigned n, const float* angles, float& low, float& high, float wanted) {
  float buf[16];
  std::vector<float> heap;
  float* a = buf;
  if (n > 16) {
    heap.resize(n);
    a = heap.data();
  }
  unsigned m = 0;
  for (unsigned i = 0; i < n; ++i)
    if (angles[i] >= 0.0f) a[m++] = angles[i];
  std::sort(a, a + m, [](float x, float y) { return KxCompareAngles(x, y) < 0; });
  if (m == 0) {
    low = 0.0f;
    high = kTwoPiF;
    return;
  }
  if (m == 1) {
    low = a[0];
    high = a[0] + kTwoPiF;
    return;
  }
  if (wanted < 0.0f) {
    low = a[m - 1];
    high = a[0] + kTwoPiF;
    for (unsigned i = 1; i < m; ++i)
      if (a[i] - a[i - 1] > high - low) {
        low = a[i - 1];
        high = a[i];
      }
    return;
  }
  for (unsigned i = 1; i < m; ++i)
    if (a[i - 1] <= wanted && wanted <= a[i]) {
      low = a[i - 1];
      high = a[i];
      return;
    }
  low = a[m - 1];
  high = a[0] + kTwoPiF;
}

// Starting at x, reached via `from`, the back bond gets 0 and the onward neighbour gets θ. The
// next atom repeats this with 2π − θ, so the angles alternate 2π/3, 4π/3, and so on.
void KxZigZagChainAngles(KxLayoutContext& c, uint32_t x, uint32_t from, float theta) {
  const KxLayoutGraph& g = c.g;
  // A chain is followed in a loop: each step hands on one atom.
  for (;;) {
    float* A = c.atoms[x].angles;
    const uint32_t d = g.Degree(x);
    // Any angle already set ends the walk, so earlier assignments are never overwritten.
    if (!A) return;
    for (uint32_t k = 0; k < d; ++k)
      if (A[k] >= 0.0f) return;
    const float back = kTwoPiF - theta;
    if (d == 2) {
      const int f = g.NbrIndex(x, from);
      if (f < 0) return;
      const int o = 1 - f;
      A[f] = 0.0f;
      A[o] = theta;
      const uint32_t y = g.Nbr(x, uint32_t(o));
      if (!IsZigZagCandidate(g, y)) return;
      from = x, x = y, theta = back;
      continue;
    }
    if (d != 3) return;
    const int fi = g.NbrIndex(x, from);
    if (fi < 0) return;
    int F = -1, G = -1;
    for (int k = 0; k < 3; ++k)
      if (k != fi) (F < 0 ? F : G) = k;
    A[fi] = 0.0f;
    // A lone terminal neighbour takes 2π − θ and the other neighbour carries the chain on; failing
    // that, a lone single bond carries it on. If neither case holds, only the 0 is set and the
    // other two angles stay unset.
    const bool fTerm = g.Degree(g.Nbr(x, uint32_t(F))) == 1, gTerm = g.Degree(g.Nbr(x, uint32_t(G))) == 1;
    int go;  // the neighbour that takes theta and goes on
    if (fTerm && !gTerm) {
      go = G;
    } else if (gTerm && !fTerm) {
      go = F;
    } else {
      const bool fSingle = g.order[g.NbrBond(x, uint32_t(F))] == 1;
      const bool gSingle = g.order[g.NbrBond(x, uint32_t(G))] == 1;
      if (gSingle && !fSingle)
        go = G;
      else if (fSingle && !gSingle)
        go = F;
      else
        return;
    }
    const int other = go == F ? G : F;
    A[go] = theta;
    A[other] = back;
    const uint32_t y = g.Nbr(x, uint32_t(go));
    if (!IsZigZagCandidate(g, y)) return;
    from = x, x = y, theta = back;
  }
}

void KxAssignNeighbourAngles(KxLayoutContext& c, const uint8_t* mask) {
  const KxLayoutGraph& g = c.g;
  for (uint32_t a : g.atomOrder) {
    KxLayoutAtomRecord& r = c.atoms[a];
    const uint32_t n = g.Degree(a);
    float* A = r.angles;
    if (n == 0 || !A) continue;
    if (n == 1) {
      if (A[0] < 0.0f) A[0] = 0.0f;
      continue;
    }
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; ++i) k += A[i] >= 0.0f;
    if (k == n) continue;
    if (k > 0) {
      float low, high;
      KxFindAngularGap(n, A, low, high, r.preferred);
      // Degree 2 steps by π (linear) or 2π/3. Otherwise the gap is cut into n − k + 1 parts, and
      // the unset neighbours take the inner cut points in index order. Example: n = 4, k = 2 and a
      // gap of π/2..2π give π and 3π/2.
      const float step = n == 2 ? float(KxIsLinearAtom(g, a) ? kKxPi : kKxTwoPi / 3)
                                : (high - low) / float(n - k + 1);
      float v = low + step;
      for (uint32_t i = 0; i < n; ++i) {
        if (A[i] >= 0.0f) continue;
        A[i] = v >= kTwoPiF ? v - kTwoPiF : v;
        v += step;
      }
      // Shape 3 marks a degree-4 atom with exactly two preset angles, unless mask is given and is
      // nonzero for that atom.
      if ((!mask || mask[a] == 0) && n == 4 && k == 2) r.shape = 3;
      continue;
    }
    if (n == 2) {
      const bool linear = KxIsLinearAtom(g, a);
      A[0] = 0.0f;
      A[1] = float(linear ? kKxPi : kKxTwoPi / 3);
      if (!g.ringAtom[a] && !linear)
        for (uint32_t i = 0; i < 2; ++i) {
          const uint32_t nb = g.Nbr(a, i);
          if (IsZigZagCandidate(g, nb)) KxZigZagChainAngles(c, nb, a, float(i == 0 ? kKxTwoPi / 3 : 2 * kKxTwoPi / 3));
        }
      continue;
    }
    if (n == 3 && !g.ringAtom[a]) {
      int terminal = -1;
      unsigned T = 0, S = 0;
      int notSingle = -1;
      for (uint32_t i = 0; i < 3; ++i) {
        if (g.Degree(g.Nbr(a, i)) == 1) {
          ++T;
          terminal = int(i);
        }
        if (g.order[g.NbrBond(a, i)] == 1)
          ++S;
        else
          notSingle = int(i);
      }
      // A single terminal neighbour leads. Otherwise, unless all three neighbours are terminal,
      // the one non-single bond leads when the other two bonds are single. The leader gets 0 and
      // the other two go to ChainPair; with no leader, the angles are spread evenly.
      int lead = -1;
      if (T == 1)
        lead = terminal;
      else if (T != 3 && S == 2)
        lead = notSingle;
      if (lead >= 0) {
        A[lead] = 0.0f;
        int x = -1, y = -1;
        for (int i = 0; i < 3; ++i)
          if (i != lead) (x < 0 ? x : y) = i;
        ChainPair(c, a, x, y);
        continue;
      }
      EvenSpread(A, n);
      continue;
    }
    if (n == 4) {
      Cross(g, a, A);
      r.shape = 2;
      continue;
    }
    EvenSpread(A, n);
  }
}

void KxFixChainDoubleBondStereo(KxLayoutContext& c) {
  const KxLayoutGraph& g = c.g;
  for (uint32_t b : g.bondOrder) {
    KxBondBase* bond = g.bondPtr[b];
    if (g.ringBond[b] || !bond->HasStereoSpecified(KxBondStereoTag)) continue;
    const uint32_t a = g.bgn[b], e = g.end[b];
    // The references are the first neighbour at each end other than the partner atom.
    int xi = -1, yi = -1;
    for (uint32_t k = 0; k < g.Degree(a) && xi < 0; ++k)
      if (g.Nbr(a, k) != e) xi = int(k);
    for (uint32_t k = 0; k < g.Degree(e) && yi < 0; ++k)
      if (g.Nbr(e, k) != a) yi = int(k);
    if (xi < 0 || yi < 0) continue;
    const float* Aa = c.atoms[a].angles;
    const float* Ae = c.atoms[e].angles;
    double d1 = double(Aa[xi]) - double(Aa[g.NbrIndex(a, e)]);
    if (d1 < 0) d1 += kKxTwoPi;
    double d2 = double(Ae[yi]) - double(Ae[g.NbrIndex(e, a)]);
    if (d2 < 0) d2 += kKxTwoPi;
    // π is rounded to float so that an angle stored as float(π) compares equal. drawn is 4 when
    // both references leave on the same side of π (both below or both above) and 3 otherwise; an
    // exact π always gives 3.
    const double pi = double(float(kKxPi));
    unsigned drawn;
    if (d1 < pi)
      drawn = d2 >= pi ? 3 : 4;
    else if (d1 > pi)
      drawn = d2 > pi ? 4 : 3;
    else
      drawn = 3;
    const std::vector<KxAtomBase*> refs = {g.atomPtr[g.Nbr(a, uint32_t(xi))], g.atomPtr[g.Nbr(e, uint32_t(yi))]};
    const unsigned stored = bond->GetStereo(refs, KxBondStereoTag);
    // A stored value of 0 leaves the bond alone; otherwise mirror records whether the drawing
    // disagrees, and rotatable is cleared.
    if (stored != 0) {
      c.bonds[b].mirror = drawn != stored;
      c.bonds[b].rotatable = 0;
    }
  }
}

}  // namespace KxChem
