/*
 * Chooses Hash and Wedge bond marks that show each stereocentre's stored atom stereo, and provides
 * the geometry and pattern helpers these choices use. KxMDLPerceiveBondStereo perceives rings,
 * strips every mark except Wavy and DoubleEither, then visits the atoms in turn. For each centre
 * the neighbours are put in clockwise order and their bonds scored, and places are chosen. With
 * four neighbours the places are checked against the mark-pattern table and completed where
 * needed. The places are then turned into Hash or Wedge by the stereo sense and written with the
 * centre as the bond's begin atom, where later centres see them.
 */
#include "chem/formats/mdl/mdl_wedges.h"

#include <cmath>
#include <memory>
#include <numbers>

#include "chem/molecule/atom_bond.h"
#include "chem/perception/predicates.h"
#include "chem/perception/rings.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// Indexed by ((m0 * 3 + m1) * 3 + m2) * 3 + m3: one row per (m0, m1), one
// column per (m2, m3).
constexpr unsigned char kMarkPatterns[81] = {
    0, 4, 3, 3, 5, 1, 4, 2, 5,  // 0 0
    4, 2, 5, 5, 4, 5, 2, 2, 5,  // 0 1
    3, 5, 1, 1, 5, 1, 5, 5, 3,  // 0 2
    3, 5, 1, 1, 3, 1, 5, 5, 5,  // 1 0
    5, 4, 5, 3, 5, 3, 5, 4, 5,  // 1 1
    1, 5, 1, 1, 3, 1, 5, 5, 3,  // 1 2
    4, 2, 5, 5, 5, 5, 2, 2, 4,  // 2 0
    2, 2, 5, 5, 4, 5, 2, 2, 4,  // 2 1
    5, 5, 3, 5, 5, 3, 4, 4, 5,  // 2 2
};

// Marked places that complete a lone or a three-mark choice, tried in order.
constexpr unsigned char kCompletions[11][4] = {
    {1, 0, 1, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 0, 1}, {1, 1, 0, 0}, {0, 1, 1, 0},
    {0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}, {1, 1, 1, 1},
};

// These marks are never removed here, and the choosing steps skip a bond that carries one.
bool IsBlockingMark(unsigned mark) { return mark == KxBondMark::Wavy || mark == KxBondMark::DoubleEither; }

// A Hash or Wedge that belongs to the other atom of the bond.
bool IsForeignMark(const KxBondBase& bond, unsigned mark, const KxAtomBase& centre) {
  return (mark == KxBondMark::Hash || mark == KxBondMark::Wedge) && bond.GetBgn() != &centre;
}

void CoordsOf(const KxMolBase& mol, const KxAtomBase* atom, float* xyz) {
  xyz[0] = xyz[1] = xyz[2] = 0.0f;
  mol.GetCoords(atom, xyz);
}

unsigned CountRingBonds(const KxAtomBase& atom) {
  unsigned n = 0;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) { n += bond->IsInRing(); });
  return n;
}

void RestoreMarks(const std::vector<std::pair<KxBondBase*, unsigned>>& removed) {
  for (const auto& [bond, mark] : removed) bond->SetData<unsigned>(KxBondMarkTag, mark);
}

}  // namespace

unsigned KxGetBondMark(const KxBondBase& bond) {
  const unsigned* mark = KxSystem::KxFindDataValue<unsigned>(bond, KxBondMarkTag);
  return mark ? *mark : KxBondMark::Undefined;
}

unsigned KxMarkPatternCode(const unsigned marks[4]) {
  unsigned index = 0;
  // Each place is a base-3 digit with place 0 most significant; values above 2 (Wavy 5,
  // DoubleEither 6) fold to 0, so the index stays within 0 to 80. Marks {2, 0, 2, 0} give
  // ((2*3+0)*3+2)*3+0 = 60.
  for (int i = 0; i < 4; ++i) index = index * 3 + (marks[i] <= 2 ? marks[i] : 0);
  return kMarkPatterns[index];
}

double KxAngle2D(const float* a, const float* centre, const float* b) {
  const double ux = double(a[0]) - centre[0], uy = double(a[1]) - centre[1];
  const double vx = double(b[0]) - centre[0], vy = double(b[1]) - centre[1];
  const double den = std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
  if (den == 0.0) return 0.0;
  const double c = (ux * vx + uy * vy) / den;
  // Rounding can push the cosine just outside [-1, 1], where acos has no real result, so it is
  // clamped.
  if (c >= 1.0) return 0.0;
  if (c <= -1.0) return std::numbers::pi;
  return std::acos(c);
}

bool KxOrderNeighborsClockwise(KxAtomBase* nbrs[4], const KxMolBase& mol, const KxAtomBase& atom) {
  const unsigned degree = atom.GetExplicitDegree();
  if (degree != 3 && degree != 4) return false;
  unsigned n = 0;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    if (n < 4)
      if (KxAtomBase* nbr = bond->GetNbr(&atom)) nbrs[n++] = nbr;
  });
  if (n != degree) return false;
  float c[3], p[3];
  CoordsOf(mol, &atom, c);
  CoordsOf(mol, nbrs[0], p);
  // Angles are measured counterclockwise from the first neighbour using x and y only. With the
  // first neighbour at 90 degrees and the others at 0, 270 and 180, the relative angles are 270,
  // 180 and 90, so the descending sort leaves them as places 1, 2 and 3.
  const double base = std::atan2(double(p[1]) - c[1], double(p[0]) - c[0]);
  double ccw[4] = {0, 0, 0, 0};
  for (unsigned i = 1; i < n; ++i) {
    CoordsOf(mol, nbrs[i], p);
    double t = std::atan2(double(p[1]) - c[1], double(p[0]) - c[0]) - base;
    while (t < 0) t += 2 * std::numbers::pi;
    while (t >= 2 * std::numbers::pi) t -= 2 * std::numbers::pi;
    ccw[i] = t;
  }
  // Clockwise from the first: decreasing counterclockwise angle. A plain
  // exchange sort of places 1 to n-1; ties keep their neighbour order.
  for (unsigned i = 1; i + 1 < n; ++i)
    for (unsigned j = i + 1; j < n; ++j)
      if (ccw[j] > ccw[i]) {
        std::swap(ccw[i], ccw[j]);
        std::swap(nbrs[i], nbrs[j]);
      }
  return true;
}

unsigned KxWedgeBondScore(const KxBondBase& bond, const KxAtomBase& nbr) {
  if (bond.GetOrder() != 1) return 0;
  const bool nbrStereo = nbr.HasStereoSpecified(KxAnyStereoTag);
  // A marked bond that begins at `nbr`, when `nbr` is itself a stereocentre, already shows that
  // neighbour's stereo and is not reused.
  if (bond.HasData(KxBondMarkTag) && bond.GetBgn() == &nbr && nbrStereo) return 0;
  // A non-stereogenic neighbour starts 64 higher, more than every later bonus together (at most 48
  // + 13).
  unsigned score = nbrStereo ? 128 : 192;
  // A chain bond gains 48 to a chain atom or 32 to a ring atom. A ring bond gains 16 only when the
  // neighbour has fewer than three ring bonds.
  if (!bond.IsInRing())
    score += nbr.IsInRing() ? 32 : 48;
  else if (CountRingBonds(nbr) < 3)
    score += 16;
  const bool terminal = nbr.GetExplicitDegree() == 1;
  const unsigned z = nbr.GetAtomicNum();
  const bool nitroLike = z == 7 && KxAtomHasDoubleBondedOxygen(nbr);
  // Terminal hydrogen gains 13, terminal carbon 9 and other terminal atoms 11 (10 if nitro-like).
  // Non-terminal carbon gains 5 and other non-terminal atoms 1, except a nitro-like nitrogen,
  // which gains 0.
  if (terminal) {
    if (z == 1) score += 13;
    else if (z == 6) score += 9;
    else score += nitroLike ? 10 : 11;
  } else if (z == 6) {
    score += 5;
  } else if (!nitroLike) {
    score += 1;
  }
  return score;
}

bool KxAssignWedgePattern(unsigned marks[], unsigned count, bool isLeft) {
  if (count != 3 && count != 4) return false;
  bool any = false;
  for (unsigned i = 0; i < count; ++i) any = any || marks[i] != 0;
  if (!any) return false;
  for (unsigned i = 0; i < count; ++i) {
    if (!marks[i]) continue;
    // With three neighbours every chosen place gets the same mark; with four the mark alternates
    // by parity of the place.
    bool wedge = count == 3 ? true : i % 2 == 0;
    if (isLeft) wedge = !wedge;
    marks[i] = wedge ? KxBondMark::Wedge : KxBondMark::Hash;
  }
  return true;
}

unsigned KxCheckLoneMarkAngle(const KxAtomBase& atom, unsigned code, const unsigned marks[4],
                              KxAtomBase* const nbrs[4], double limit) {
  int marked = -1;
  for (int i = 0; i < 4; ++i)
    if (marks[i]) marked = i;
  if (marked < 0) return code;
  const KxMolBase* mol = atom.GetParent();
  if (!mol) return code;
  float c[3], m[3], before[3], after[3];
  CoordsOf(*mol, &atom, c);
  CoordsOf(*mol, nbrs[marked], m);
  // Places run clockwise, so (marked + 3) % 4 is the place before the mark and (marked + 1) % 4
  // the place after it.
  CoordsOf(*mol, nbrs[(marked + 3) % 4], before);
  CoordsOf(*mol, nbrs[(marked + 1) % 4], after);
  // Centre at the origin, mark at 180 degrees, neighbours at 270 and 90: the sum is 90 + 90 = 180
  // degrees, under the 181-degree limit, so a corrected code drops to the plain one. With the mark
  // at 160 and neighbours at 300 and 90, the sum is 140 + 70 = 210 degrees and the code is kept.
  if (KxAngle2D(m, c, before) + KxAngle2D(m, c, after) >= limit) return code;
  if (code == KxMarkCode::LeftCorrected) return KxMarkCode::Left;
  if (code == KxMarkCode::RightCorrected) return KxMarkCode::Right;
  return code;
}

bool KxIsMarkInsideAcuteAngle(const KxMolBase& mol, const KxAtomBase& atom, KxAtomBase* const nbrs[3],
                              const unsigned marks[3]) {
  int marked = -1, count = 0;
  for (int i = 0; i < 3; ++i)
    if (marks[i]) {
      marked = i;
      ++count;
    }
  if (count != 1) return false;
  const KxAtomBase* m = nbrs[marked];
  const KxAtomBase* p = nbrs[(marked + 1) % 3];
  const KxAtomBase* q = nbrs[(marked + 2) % 3];
  float c[3], pm[3], pp[3], pq[3];
  CoordsOf(mol, &atom, c);
  CoordsOf(mol, m, pm);
  CoordsOf(mol, p, pp);
  CoordsOf(mol, q, pq);
  for (const float* v : {c, pm, pp, pq})
    for (int k = 0; k < 3; ++k)
      if (std::isnan(v[k])) {
        KxErrorHandler::Warning(KxGlobalErrorHandler,
                                "Unable to handle NaN in acute bisector calculation, check input coordinates: %s",
                                mol.GetTitle());
        return false;
      }
  auto unit = [&](const float* v, double& x, double& y) {
    x = double(v[0]) - c[0];
    y = double(v[1]) - c[1];
    const double n = std::hypot(x, y);
    if (n != 0.0) {
      x /= n;
      y /= n;
    }
  };
  double upx, upy, uqx, uqy, umx, umy;
  unit(pp, upx, upy);
  unit(pq, uqx, uqy);
  unit(pm, umx, umy);
  // s is the sum of the unit directions to p and q, along the bisector of their smaller angle. a
  // projects the mark onto it, and b projects p, which gives the same value as q.
  const double sx = upx + uqx, sy = upy + uqy;
  const double a = umx * sx + umy * sy;
  const double b = upx * sx + upy * sy;
  // The mark is inside when it reaches farther along the bisector than the arms, and near ties at
  // four decimals count as outside. With the mark at 90, p at 60 and q at 120: s = (0, 1.732), a =
  // 1.732 and b = 1.5, so true. With the mark at 210, p at 0 and q at 60: a = -1.732 and b = 1.5,
  // so false.
  return b < a && std::floor(10000 * b + 0.5) != std::floor(10000 * a + 0.5) &&
         std::floor(10000 * b + 0.51) != std::floor(10000 * a + 0.51);
}

bool KxMDLPerceiveBondStereoOfStereocenter(KxAtomBase& atom, bool clearOwnMarks, const char* name) {
  KxMolBase* mol = atom.GetParent();
  if (!mol || !atom.HasStereoSpecified(KxAnyStereoTag)) return false;
  const unsigned degree = atom.GetExplicitDegree();
  KxAtomBase* nbrs[4] = {nullptr, nullptr, nullptr, nullptr};
  if ((degree != 3 && degree != 4) || !KxOrderNeighborsClockwise(nbrs, *mol, atom)) return false;

  bool changed = false;
  std::vector<std::pair<KxBondBase*, unsigned>> removed;
  // Only the centre's own marks go; Wavy, DoubleEither and marks begun by the other atom stay.
  // Each removed mark is recorded so it can be put back.
  if (clearOwnMarks) {
    KxForEachLiveBond(atom, [&](KxBondBase* bond) {
      const unsigned mark = KxGetBondMark(*bond);
      if (IsBlockingMark(mark) || IsForeignMark(*bond, mark, atom)) return;
      if (bond->DeleteData(KxBondMarkTag)) {
        removed.emplace_back(bond, mark);
        changed = true;
      }
    });
  }

  KxBondBase* bonds[4] = {nullptr, nullptr, nullptr, nullptr};
  unsigned scores[4] = {0, 0, 0, 0};
  unsigned best = 0, atBest = 0;
  for (unsigned i = 0; i < degree; ++i) {
    bonds[i] = atom.GetBond(nbrs[i]);
    if (!bonds[i]) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "%s bond between atoms is not found",
                              name ? name : "KxMDLPerceiveBondStereoOfStereocenter");
      continue;
    }
    scores[i] = KxWedgeBondScore(*bonds[i], *nbrs[i]);
    if (scores[i] == 0) continue;
    if (scores[i] > best) {
      best = scores[i];
      atBest = 1;
    } else if (scores[i] == best) {
      ++atBest;
    }
  }
  if (best == 0) {
    RestoreMarks(removed);
    return false;
  }

  unsigned chosen[4] = {0, 0, 0, 0};
  if (degree == 3) {
    // With three neighbours exactly one mark is drawn, on the first best-scoring place in
    // clockwise order whose bond is neither blocked nor foreign.
    for (unsigned i = 0; i < 3; ++i) {
      if (!bonds[i] || scores[i] != best) continue;
      const unsigned mark = KxGetBondMark(*bonds[i]);
      if (IsBlockingMark(mark) || IsForeignMark(*bonds[i], mark, atom)) continue;
      chosen[i] = 1;
      break;
    }
  } else {
    // When three or more bonds tie at the best score, every free chain bond with a nonzero score
    // becomes a candidate; otherwise only best-scoring ones do.
    const unsigned threshold = atBest >= 3 ? 0 : best;
    // kind 0 is a free single chain bond, 1 a single ring bond, 2 a bond of higher order and 3 a
    // missing, blocked or foreign bond. Later tests override earlier ones.
    unsigned kind[4] = {3, 3, 3, 3};
    unsigned ringBonds = 0, candidates = 0;
    for (unsigned i = 0; i < 4; ++i) {
      if (!bonds[i]) continue;
      kind[i] = 0;
      if (bonds[i]->IsInRing()) {
        kind[i] = 1;
        ++ringBonds;
      }
      if (bonds[i]->GetOrder() != 1) kind[i] = 2;
      const unsigned mark = KxGetBondMark(*bonds[i]);
      if (IsBlockingMark(mark) || IsForeignMark(*bonds[i], mark, atom)) kind[i] = 3;
      if (scores[i] != 0 && scores[i] >= threshold && kind[i] == 0) {
        chosen[i] = 1;
        ++candidates;
      }
    }
    // With no free candidate, every single ring bond is chosen instead.
    if (candidates == 0)
      for (unsigned i = 0; i < 4; ++i)
        if (kind[i] == 1) {
          chosen[i] = 1;
          ++candidates;
        }
    unsigned code = KxMarkPatternCode(chosen);
    if ((code == KxMarkCode::LeftCorrected || code == KxMarkCode::RightCorrected) && candidates == 1)
      code = KxCheckLoneMarkAngle(atom, code, chosen, nbrs, KxLoneMarkLimit);
    if (code == KxMarkCode::LeftCorrected || code == KxMarkCode::RightCorrected) {
      // The first completion row that holds every chosen place is taken. Its other places must be
      // free chain bonds in pass 0, and may also be ring bonds in pass 1, which runs only when
      // there are ring bonds. With no fit, the choice stays as it was.
      for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && ringBonds == 0) break;
        const unsigned free = pass == 0 ? 0 : 1;  // the second pass lets ring bonds take marks
        const unsigned char* fit = nullptr;
        for (const auto& row : kCompletions) {
          bool ok = true;
          for (unsigned i = 0; i < 4 && ok; ++i) {
            if (chosen[i] && !row[i]) ok = false;
            if (row[i] && kind[i] != 0 && kind[i] > free) ok = false;
          }
          if (ok) {
            fit = row;
            break;
          }
        }
        if (fit) {
          for (unsigned i = 0; i < 4; ++i) chosen[i] = fit[i];
          break;
        }
      }
    }
  }

  std::vector<KxAtomBase*> order(nbrs, nbrs + degree);
  const unsigned stereo = atom.GetStereo(order, KxAtomStereoTag);
  if (stereo == 0) return changed;
  if (!KxAssignWedgePattern(chosen, degree, stereo == KxStereo::Left)) {
    RestoreMarks(removed);
    return false;
  }
  // A lone mark among three inside the acute angle of the other two reads the opposite way, so it
  // is flipped between Hash and Wedge.
  if (degree == 3 && KxIsMarkInsideAcuteAngle(*mol, atom, nbrs, chosen)) {
    for (unsigned i = 0; i < 3; ++i)
      if (chosen[i]) {
        chosen[i] = chosen[i] == KxBondMark::Hash ? KxBondMark::Wedge : KxBondMark::Hash;
        break;
      }
  }
  for (unsigned i = 0; i < degree; ++i) {
    if (!chosen[i] || !bonds[i] || bonds[i]->GetOrder() != 1) continue;
    bonds[i]->SetData<unsigned>(KxBondMarkTag, chosen[i]);
    // A Hash or Wedge belongs to the bond's begin atom, so the bond is turned to begin at the
    // centre.
    if (bonds[i]->GetBgn() != &atom) bonds[i]->SwapEnds();
    changed = true;
  }
  return changed;
}

bool KxMDLPerceiveBondStereo(KxMolBase& mol) {
  // Scoring and the kinds of bonds read IsInRing, so ring membership is perceived first.
  KxFindRingAtomsAndBonds(mol);
  {
    const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
    for (; it->IsValid(); it->Next()) {
      KxBondBase& bond = it->Current();
      if (!IsBlockingMark(KxGetBondMark(bond))) bond.DeleteData(KxBondMarkTag);
    }
  }
  bool changed = false;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next())
    changed = KxMDLPerceiveBondStereoOfStereocenter(it->Current(), false, "KxMDLPerceiveBondStereo()") || changed;
  return changed;
}

}  // namespace KxChem
