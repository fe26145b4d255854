// Fragment assembly of small-molecule CIF blocks by lattice translation.
#include "chem/formats/cif/cif_assembly.h"

#include <cmath>
#include <limits>
#include <memory>

#include "chem/perception/element_data.h"
#include "chem/perception/rings.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// Two atoms are taken to touch when their distance is at most the sum of their covalent radii plus
// this margin. The same margin is part of the search distance d built in
// GetCombinedMolFromCentralMolAndMolToBeTranslated.
constexpr double kContactTolerance = 0.45;
// In the orientation checks, components whose magnitude is at most this count as zero, and
// diagonal components must be larger than it.
constexpr double kAxisEpsilon = 5e-8;

double AtomRadius(uint32_t atomicNum) { return KxGetCovalentRadius(static_cast<int>(atomicNum)); }

// The Cartesian displacement of translation t is m times the integer vector, so column k of the
// row-major matrix is cell axis k. For example, t = (1, 0, 0) gives (m[0], m[3], m[6]), which is
// axis A.
std::array<double, 3> Shift(const std::vector<double>& m, const KxLatticeTranslation& t) {
  return {m[0] * t[0] + m[1] * t[1] + m[2] * t[2], m[3] * t[0] + m[4] * t[1] + m[5] * t[2],
          m[6] * t[0] + m[7] * t[1] + m[8] * t[2]};
}

// The contacts of `fragment` moved by `shift` with `central`; the image is
// only built once a translation is known to touch.
void ShiftedContacts(std::vector<KxCifContact>& contacts, const CifFragment& central, const CifFragment& fragment,
                     const std::array<double, 3>& shift, const std::array<double, 3>& r,
                     const std::array<double, 3>& s, double d) {
  // The list is cleared so that it holds only the contacts of this one shift, because the caller
  // reuses it across translations.
  contacts.clear();
  for (uint32_t a = 0; a < fragment.NumAtoms(); ++a) {
    const std::array<double, 3> p = {fragment.xyz[a][0] + shift[0], fragment.xyz[a][1] + shift[1],
                                     fragment.xyz[a][2] + shift[2]};
    // An atom outside the central box grown by d on any axis is farther than d from every central
    // atom. With d at least the largest contact limit, as the caller builds it, skipping such
    // atoms loses no contact.
    if (p[0] < r[0] - d || p[0] > s[0] + d || p[1] < r[1] - d || p[1] > s[1] + d || p[2] < r[2] - d ||
        p[2] > s[2] + d)
      continue;
    const double ra = AtomRadius(fragment.atomicNum[a]);
    for (uint32_t b = 0; b < central.NumAtoms(); ++b) {
      const double limit = AtomRadius(central.atomicNum[b]) + ra + kContactTolerance;
      const double limit2 = limit * limit;
      double sum = 0;
      bool within = true;
      // Squared components are summed one axis at a time, and the loop stops as soon as the sum
      // passes the squared limit. Comparing squares avoids a square root.
      for (int k = 0; k < 3 && within; ++k) {
        const double delta = central.xyz[b][k] - p[k];
        sum += delta * delta;
        within = sum <= limit2;
      }
      // A contact is stored as (central index, fragment index). The image is a shifted copy, so
      // the fragment index is also the image atom's index.
      if (within) contacts.emplace_back(b, a);
    }
  }
}

// [lo, hi] of one loop of the translation search, or false when the range
// cannot be searched (not finite, or more steps than allowed).
bool LoopRange(double lowerSpan, double upperSpan, double axis, long& lo, long& hi) {
  // The moved box reaches the grown central box when k*axis >= -lowerSpan and k*axis <= upperSpan,
  // so k runs from ceil(-lowerSpan/axis) = -floor(lowerSpan/axis) to floor(upperSpan/axis). For
  // example, axis 10, lowerSpan 25 and upperSpan 13 give k from -2 to 1.
  const double l = -std::floor(lowerSpan / axis), h = std::floor(upperSpan / axis);
  // NaN or infinite coordinates, or spans that overflow, make the bounds non-finite, and the
  // search is refused.
  if (!std::isfinite(l) || !std::isfinite(h)) return false;
  // No step can reach the box. The range [1, 0] makes the caller's loop run zero times while still
  // reporting success.
  if (l > h) {
    lo = 1;
    hi = 0;
    return true;
  }
  // The step count is checked while still a double, before the casts below.
  if (h - l >= static_cast<double>(kMaxLatticeStepsPerAxis)) return false;
  lo = static_cast<long>(l);
  hi = static_cast<long>(h);
  return true;
}

// The closed intervals [lo, hi] and [centralLo - d, centralHi + d] intersect; touching ends count.
bool Overlaps(double lo, double hi, double centralLo, double centralHi, double d) {
  return hi >= centralLo - d && lo <= centralHi + d;
}

}  // namespace

// For an empty fragment, the result is an inverted box: minimum at the largest double and maximum
// at its negative.
void GetBoundingBox(std::array<double, 3>& minimum, std::array<double, 3>& maximum, const CifFragment& fragment) {
  minimum.fill(std::numeric_limits<double>::max());
  maximum.fill(-std::numeric_limits<double>::max());
  for (const auto& p : fragment.xyz)
    for (int k = 0; k < 3; ++k) {
      if (p[k] < minimum[k]) minimum[k] = p[k];
      if (p[k] > maximum[k]) maximum[k] = p[k];
    }
}

// An empty fragment gives 0.
double GetMaxCovalentRadius(const CifFragment& fragment) {
  double best = 0;
  for (uint32_t num : fragment.atomicNum) best = std::max(best, AtomRadius(num));
  return best;
}

// The result is a copy of the fragment with only its coordinates moved; names, elements and bond
// indices stay as they are.
void TranslateMolByLatticeVector(CifFragment& out, const CifFragment& fragment, const KxLatticeTranslation& t,
                                 const std::vector<double>& m) {
  const std::array<double, 3> shift = Shift(m, t);
  out = fragment;
  for (auto& p : out.xyz)
    for (int k = 0; k < 3; ++k) p[k] += shift[k];
}

// The image is already in place, so the shift is zero, and r, s and d still let atoms far from the
// central box be skipped.
void GetContactsBetweenMols(std::vector<KxCifContact>& contacts, const CifFragment& central,
                            const CifFragment& image, const std::array<double, 3>& r, const std::array<double, 3>& s,
                            double d) {
  ShiftedContacts(contacts, central, image, {0, 0, 0}, r, s, d);
}

// Image atoms are appended after the n central atoms, so image atom i becomes n + i. Each contact
// becomes a bond, and the image's own bonds are renumbered. For example, with 5 central atoms,
// contact (2, 0) becomes bond (2, 5).
void CombineMolsWithContactBonds(CifFragment& out, const CifFragment& central, const CifFragment& image,
                                 const std::vector<KxCifContact>& contacts) {
  out = central;
  const auto n = static_cast<uint32_t>(central.NumAtoms());
  out.atomicNum.insert(out.atomicNum.end(), image.atomicNum.begin(), image.atomicNum.end());
  out.name.insert(out.name.end(), image.name.begin(), image.name.end());
  out.xyz.insert(out.xyz.end(), image.xyz.begin(), image.xyz.end());
  out.bonds.reserve(out.bonds.size() + contacts.size() + image.bonds.size());
  for (const KxCifContact& c : contacts) out.bonds.emplace_back(c.first, n + c.second);
  for (const auto& b : image.bonds) out.bonds.emplace_back(n + b.first, n + b.second);
}

// The matrix is upper-triangular after the checks below. So a translation's z depends only on kz,
// its y on ky and kz, and its x on all three. That is why the loops nest z, y, x, and each inner
// range is computed with the outer shifts applied.
bool GetAllLatticeTranslatesOfABoxWithinDistanceAboutCentralBox(std::vector<KxLatticeTranslation>& out,
                                                                const std::array<double, 3>& p,
                                                                const std::array<double, 3>& q,
                                                                const std::array<double, 3>& r,
                                                                const std::array<double, 3>& s, double d,
                                                                const std::vector<double>& m) {
  out.clear();
  // A cell matrix must have exactly nine entries, row-major.
  if (m.size() != 9) {
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "GetAllLatticeTranslatesOfABoxWithinDistanceAboutCentralBox: unitCellMatrix wrong size!");
    return false;
  }
  // The checks are written as !(value > eps) so that a NaN component fails them too.
  if (!(m[0] > kAxisEpsilon) || std::fabs(m[3]) > kAxisEpsilon || std::fabs(m[6]) > kAxisEpsilon) {
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "GetLoopLimitsForLatticeTranslations...: unit cell axis-A must be along positive x-axis");
    return false;
  }
  if (!(m[4] > kAxisEpsilon) || std::fabs(m[7]) > kAxisEpsilon) {
    KxErrorHandler::Warning(
        KxGlobalErrorHandler,
        "GetLoopLimitsForLatticeTranslations...: unit cell axis-B must be in xy plane with positive y-coeff");
    return false;
  }
  if (!(m[8] > kAxisEpsilon)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "GetLoopLimitsForLatticeTranslations...: z-component of unit cell axis-C must be positive");
    return false;
  }
  // Partial output is dropped, so a caller never sees a truncated list of translations.
  auto refuse = [&out]() {
    out.clear();
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "GetAllLatticeTranslatesOfABoxWithinDistanceAboutCentralBox: too many lattice translations "
                            "for the cell");
    return false;
  };
  long kz0 = 0, kz1 = 0;
  // The z range comes first, from the z spans of the two boxes and axis C's z-component m[8].
  if (!LoopRange(q[2] - (r[2] - d), s[2] + d - p[2], m[8], kz0, kz1)) return refuse();
  for (long kz = kz0; kz <= kz1; ++kz) {
    // Only kz values whose moved z-interval meets the grown central z-interval go on to the y
    // loop.
    if (!Overlaps(p[2] + kz * m[8], q[2] + kz * m[8], r[2], s[2], d)) continue;
    // Axis C also leans in y by m[5] per kz step, so the y range depends on kz.
    const double yShift = kz * m[5];
    long ky0 = 0, ky1 = 0;
    if (!LoopRange(q[1] + yShift - (r[1] - d), s[1] + d - (p[1] + yShift), m[4], ky0, ky1)) return refuse();
    for (long ky = ky0; ky <= ky1; ++ky) {
      if (!Overlaps(p[1] + yShift + ky * m[4], q[1] + yShift + ky * m[4], r[1], s[1], d)) continue;
      // Axes B and C both lean in x, by m[1] per ky step and m[2] per kz step.
      const double xShift = ky * m[1] + kz * m[2];
      long kx0 = 0, kx1 = 0;
      if (!LoopRange(q[0] + xShift - (r[0] - d), s[0] + d - (p[0] + xShift), m[0], kx0, kx1)) return refuse();
      for (long kx = kx0; kx <= kx1; ++kx) {
        if (!Overlaps(p[0] + xShift + kx * m[0], q[0] + xShift + kx * m[0], r[0], s[0], d)) continue;
        // The total is capped as well as each axis, since three ranges each just under the
        // per-axis limit could still multiply to a very large count.
        if (out.size() >= kMaxLatticeTranslations) return refuse();
        out.push_back({static_cast<int>(kx), static_cast<int>(ky), static_cast<int>(kz)});
      }
    }
  }
  return true;
}

// The search margin d is the largest possible contact limit between any atom of the two pieces.
// Translations are tried in search order, and the first one giving any contact is used.
bool GetCombinedMolFromCentralMolAndMolToBeTranslated(bool& combinedFlag, CifFragment& joined,
                                                      const CifFragment& central, const CifFragment& fragment,
                                                      const std::vector<double>& m) {
  combinedFlag = false;
  // joined is reset, so a result with combinedFlag false leaves it empty.
  joined = CifFragment();
  const double d = GetMaxCovalentRadius(central) + GetMaxCovalentRadius(fragment) + kContactTolerance;
  std::array<double, 3> r{}, s{}, p{}, q{};
  GetBoundingBox(r, s, central);
  GetBoundingBox(p, q, fragment);
  std::vector<KxLatticeTranslation> translations;
  // A refused search, for a bad matrix or too many steps, is passed up as failure.
  if (!GetAllLatticeTranslatesOfABoxWithinDistanceAboutCentralBox(translations, p, q, r, s, d, m)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "KxGetAllLatticeTranslatesOfABoxWithinCutoffAboutCentralBox failed!");
    return false;
  }
  std::vector<KxCifContact> contacts;
  for (const KxLatticeTranslation& t : translations) {
    ShiftedContacts(contacts, central, fragment, Shift(m, t), r, s, d);
    // This translation leaves every image atom out of reach, so the next one is tried.
    if (contacts.empty()) continue;
    CifFragment image;
    TranslateMolByLatticeVector(image, fragment, t, m);
    CombineMolsWithContactBonds(joined, central, image, contacts);
    combinedFlag = true;
    return true;
  }
  // Success with combinedFlag false: the search ran, but no translation brings the piece into
  // contact.
  return true;
}

// The fragments are taken by value and moved from; the caller's copies are not used afterwards.
bool GetCombinedMolFromCentralMolAndOneFragmentFromVecOfFragmentMols(CifFragment& combined,
                                                                     std::vector<CifFragment>& leftOver,
                                                                     const CifFragment& central,
                                                                     std::vector<CifFragment> fragments,
                                                                     const std::vector<double>& m) {
  combined = CifFragment();
  leftOver.clear();
  CifFragment current = central;
  std::vector<CifFragment> list = std::move(fragments);
  // Each pass scans the list until one piece joins. The pieces scanned before it, then those after
  // it, form the next list. So a piece that failed against the smaller assembly is tried again
  // against the larger one.
  while (!list.empty()) {
    leftOver.clear();
    bool joinedAny = false;
    size_t i = 0;
    for (; i < list.size(); ++i) {
      bool flag = false;
      CifFragment joined;
      if (!GetCombinedMolFromCentralMolAndMolToBeTranslated(flag, joined, current, list[i], m)) {
        KxErrorHandler::Warning(KxGlobalErrorHandler, "GetCombinedMolFromCentralMolAndMolToBeTranslated failed!");
        KxErrorHandler::Warning(KxGlobalErrorHandler,
                                "GetCombinedMolFromCentralMolAndOneFragmentFromVecOfFragmentMols failed!");
        return false;
      }
      if (flag) {
        current = std::move(joined);
        joinedAny = true;
        break;
      }
      // Pieces that did not join are kept in their original order.
      leftOver.push_back(std::move(list[i]));
    }
    // A whole pass without a join ends the growth, and leftOver then holds every remaining piece
    // in order.
    if (!joinedAny) break;
    // Pre-incrementing i skips the piece just joined.
    for (++i; i < list.size(); ++i) leftOver.push_back(std::move(list[i]));
    // For example, with list [A, B, C] where B joins, leftOver is [A], C is appended, and the next
    // pass scans [A, C].
    list = std::move(leftOver);
    leftOver.clear();
  }
  // The central piece is returned grown, or unchanged if nothing joined.
  combined = std::move(current);
  return true;
}

// KxDetermineComponents labels each atom index with its component number. Labels run from 1, and
// atoms labelled 0 are left out, so label L fills fragments[L - 1].
std::vector<CifFragment> GetCifFragments(const KxMolBase& mol) {
  const unsigned int bound = mol.GetMaxAtomIdx();
  std::vector<unsigned int> parts(bound + 1, 0);
  const unsigned int count = KxDetermineComponents(mol, parts.data());
  std::vector<CifFragment> fragments(count);
  // Position of each atom inside its piece, by atom index.
  std::vector<uint32_t> position(bound + 1, 0);
  for (std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms()); it->IsValid(); it->Next()) {
    const KxAtomBase& atom = it->Current();
    const unsigned int idx = atom.GetIdx();
    if (idx >= bound || parts[idx] == 0) continue;
    CifFragment& f = fragments[parts[idx] - 1];
    // The position is taken before the push, so it equals the atom's index inside its piece. The
    // bond loop below needs these positions.
    position[idx] = static_cast<uint32_t>(f.NumAtoms());
    std::array<double, 3> xyz{};
    mol.GetCoords(&atom, xyz.data());
    f.atomicNum.push_back(atom.GetAtomicNum());
    f.name.emplace_back(atom.GetName());
    f.xyz.push_back(xyz);
  }
  for (std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds()); it->IsValid(); it->Next()) {
    const unsigned int b = it->Current().GetBgnIdx(), e = it->Current().GetEndIdx();
    // Only bonds whose two ends lie in the same piece are kept, renumbered to positions inside
    // that piece.
    if (b >= bound || e >= bound || parts[b] == 0 || parts[b] != parts[e]) continue;
    fragments[parts[b] - 1].bonds.emplace_back(position[b], position[e]);
  }
  return fragments;
}

bool AssembleFragmentsByLatticeTranslation(KxMolBase& mol, const std::vector<double>& m) {
  std::vector<CifFragment> fragments = GetCifFragments(mol);
  // A molecule with no atoms yields no pieces and is left as it is.
  if (fragments.empty()) return false;
  // A single piece has nothing to join, and the molecule is not rebuilt.
  if (fragments.size() == 1) return true;
  std::vector<CifFragment> assemblies;
  CifFragment central = std::move(fragments[0]);
  std::vector<CifFragment> rest(std::make_move_iterator(fragments.begin() + 1),
                                std::make_move_iterator(fragments.end()));
  for (;;) {
    CifFragment combined;
    std::vector<CifFragment> leftOver;
    // Failure returns here, before the molecule is cleared, so it is left unchanged.
    if (!GetCombinedMolFromCentralMolAndOneFragmentFromVecOfFragmentMols(combined, leftOver, central, std::move(rest), m))
      return false;
    assemblies.push_back(std::move(combined));
    // When nothing is left over, every piece has been placed in some assembly.
    if (leftOver.empty()) break;
    // The pieces that could not join seed the next assembly: the first becomes the new centre, and
    // the rest are tried against it.
    central = std::move(leftOver[0]);
    rest.assign(std::make_move_iterator(leftOver.begin() + 1), std::make_move_iterator(leftOver.end()));
    // A single leftover piece has nothing to join and becomes an assembly by itself.
    if (rest.empty()) {
      assemblies.push_back(std::move(central));
      break;
    }
  }
  // The molecule is cleared only now that every assembly is made; it keeps
  // its title.
  const std::string title = mol.GetTitle();
  // Clearing drops all atoms and bonds. The title was saved above and is set again.
  mol.Clear();
  mol.SetDimension(3);
  mol.SetTitle(title);
  for (const CifFragment& a : assemblies) {
    std::vector<KxAtomBase*> atoms;
    atoms.reserve(a.NumAtoms());
    for (size_t i = 0; i < a.NumAtoms(); ++i) {
      // Each atom is created with element 0 and then given its piece's element, name and Cartesian
      // coordinates.
      KxAtomBase* atom = mol.NewAtom(0u);
      atom->SetAtomicNum(a.atomicNum[i]);
      atom->SetName(a.name[i]);
      mol.SetCoords(atom, a.xyz[i].data());
      atoms.push_back(atom);
    }
    for (const auto& b : a.bonds) {
      // Pieces carry no bond orders, so every bond, whether from the input or made from a contact,
      // is written as a single bond.
      KxBondBase* bond = mol.NewBond(atoms[b.first], atoms[b.second], 0);
      bond->SetIntType(1);
      bond->SetStringType("1");
      bond->SetOrder(1);
    }
  }
  return true;
}

}  // namespace KxChem
