#include "chem/perception/stereo_3d.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "chem/molecule/atom_bond.h"
#include "chem/molecule/geometry.h"
#include "chem/perception/chirality.h"
#include "chem/perception/perceived.h"
#include "chem/perception/predicates.h"
#include "chem/perception/rings.h"
#include "system/error_handler.h"
#include "system/iterator_kinds.h"

namespace KxChem {
namespace {

constexpr double kStereoMinDist2 = 1e-6;
constexpr double kFlatTorsion = 2.8797932657906444;     // 165 degrees
constexpr double kMinValenceAngle = 0.08726646259971649;  // 5 degrees
constexpr double kMaxValenceAngle = 3.054326190990077;    // 175 degrees
constexpr double kCisLimit = 0.5235987755982989;          // 30 degrees
constexpr double kTransLimit = 2.617993877991495;         // 150 degrees

double Dist2(const float* a, const float* b) {
  double d = 0;
  for (int k = 0; k < 3; ++k) d += (double(a[k]) - double(b[k])) * (double(a[k]) - double(b[k]));
  return d;
}

// The first neighbour of `end` other than `across` that is not on top of it
// and makes a usable angle with the bond; null when there is none.
KxAtomBase* ReferenceOf(const KxMolBase& mol, const KxAtomBase& end, const KxAtomBase* across, const float* pe,
                        const float* pa) {
  KxAtomBase* found = nullptr;
  KxForEachLiveBond(end, [&](KxBondBase* bond) {
    KxAtomBase* n = bond->GetNbr(&end);
    if (found || !n || n == across) return;
    float pn[3];
    mol.GetCoords(n, pn);
    if (!(Dist2(pn, pe) > kStereoMinDist2)) return;
    const double angle = KxAngle(pn, pe, pa);
    if (angle > kMinValenceAngle && angle < kMaxValenceAngle) found = n;
  });
  return found;
}

// The torsion a-b-c-d as a configuration: false when an atom sits on the
// next one or three in a row lie on a line, so that no side of a plane is
// defined (coordinates all zero, for one, give no configuration at all).
bool TorsionDefined(const KxMolBase& mol, const KxAtomBase* a, const KxAtomBase* b, const KxAtomBase* c,
                    const KxAtomBase* d) {
  float p[4][3];
  mol.GetCoords(a, p[0]);
  mol.GetCoords(b, p[1]);
  mol.GetCoords(c, p[2]);
  mol.GetCoords(d, p[3]);
  double v[3][3];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) v[i][k] = double(p[i + 1][k]) - double(p[i][k]);
  auto normal2 = [](const double* x, const double* y) {
    const double n[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
    const double xx = x[0] * x[0] + x[1] * x[1] + x[2] * x[2], yy = y[0] * y[0] + y[1] * y[1] + y[2] * y[2];
    // sine of the angle between the arms above 1e-4: a row of three is no plane
    return n[0] * n[0] + n[1] * n[1] + n[2] * n[2] > 1e-8 * xx * yy;
  };
  for (const double* x : v)
    if (!(x[0] * x[0] + x[1] * x[1] + x[2] * x[2] > kStereoMinDist2)) return false;
  return normal2(v[0], v[1]) && normal2(v[1], v[2]);
}

[[gnu::cold]] void WarnFlat(const KxMolBase& mol, const KxAtomBase& atom) {
  KxSystem::KxErrorHandler::Warning(
      KxSystem::KxGlobalErrorHandler,
      "Kx3DToAtomStereo is unable to perceive atom stereo from a flat geometry on atom %d of molecule '%s'",
      static_cast<int>(atom.GetIdx()), mol.GetTitle());
}

}  // namespace

KxInSamePart::KxInSamePart(const unsigned int* parts, uint32_t length, bool sense)
    : parts_(new unsigned int[length ? length : 1]), length_(parts ? length : 0), sense_(sense) {
  for (uint32_t i = 0; i < length_; ++i) parts_[i] = parts[i];
}

KxInSamePart::KxInSamePart(const KxInSamePart& other)
    : KxSystem::KxBinaryPredicate<KxAtomBase, KxAtomBase>(),
      parts_(new unsigned int[other.length_ ? other.length_ : 1]),
      length_(other.length_),
      sense_(other.sense_) {
  std::copy_n(other.parts_.get(), length_, parts_.get());
}

KxInSamePart& KxInSamePart::operator=(const KxInSamePart& other) {
  if (this != &other) {
    std::unique_ptr<unsigned int[]> copy(new unsigned int[other.length_ ? other.length_ : 1]);
    std::copy_n(other.parts_.get(), other.length_, copy.get());
    parts_ = std::move(copy);
    length_ = other.length_;
    sense_ = other.sense_;
  }
  return *this;
}

unsigned int KxInSamePart::PartOf(const KxAtomBase& atom) const {
  return atom.GetIdx() < length_ ? parts_[atom.GetIdx()] : 0;
}

bool KxInSamePart::operator()(const KxAtomBase& a, const KxAtomBase& b) const {
  const unsigned int pa = PartOf(a);
  return (pa != 0 && pa == PartOf(b)) == sense_;
}

namespace {

// Ring atoms that are stereogenic only with other stereo in their ring
// system: two ring neighbours alike, one or two unlike others. With
// `pseudo`, also a lone one whose ring system holds a chiral atom (its two
// alike branches then differ by configuration, as in a cyclitol); false
// keeps only those with another such atom in their ring system.
//
// The two atoms of a fusion bond are such a pair too (cis- and
// trans-decalin): each has three ring neighbours, two alike and the other
// fusion atom. They are kept only together, as a lone fusion atom (next to
// an invertible nitrogen, say) or the bridgeheads of a bridged system that
// admits one arrangement only are no stereocentres.
// Whether chirality counts as perceived without the symmetry classes that
// perception assigns with the chiral flags: a molecule read from a record
// that carries the flags and the perceived bit but not the classes (a JSON
// document). Assigned classes start at 1 for every atom but plain hydrogens.
bool ClassesMissing(const KxMolBase& mol) {
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next())
    if (it->Current().GetAtomicNum() != 1 && it->Current().GetSymmetryClass() == 0) return true;
  return false;
}

std::vector<KxAtomBase*> RingPairedCentres(KxMolBase& mol, bool pseudo) {
  KxPerceiveChirality(mol, false);
  // Without the classes every neighbour would look alike, and no ring atom
  // would be a centre.
  if (ClassesMissing(mol)) KxAssignSymmetryClasses(mol);
  std::vector<KxAtomBase*> candidates, chiral;
  // the other fusion atom of each fusion candidate (null for the others)
  std::vector<const KxAtomBase*> fusedWith;
  {
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      KxAtomBase* atom = it->CurrentPtr();
      if (pseudo && atom->IsInRing() && atom->IsChiral()) chiral.push_back(atom);
      if (!atom->IsInRing() || atom->IsChiral() || atom->GetTotalHCount() >= 2) continue;
      const unsigned z = atom->GetAtomicNum(), degree = atom->GetDegree();
      if (!((z == 16 && degree == 3) || ((z == 6 || z == 15) && degree == 4))) continue;
      const KxAtomBase* ring[4] = {};
      const KxAtomBase* other[3] = {};
      unsigned nRing = 0, nOther = 0;
      KxForEachLiveBond(*atom, [&](KxBondBase* bond) {
        const KxAtomBase* nbr = bond->GetNbr(atom);
        if (!nbr) return;
        if (bond->IsInRing()) {
          if (nRing < 4) ring[nRing] = nbr;
          ++nRing;
        } else {
          if (nOther < 3) other[nOther] = nbr;
          ++nOther;
        }
      });
      const auto alike = [](const KxAtomBase* a, const KxAtomBase* b) {
        return a->GetSymmetryClass() == b->GetSymmetryClass();
      };
      if (nRing == 3 && nOther <= 1) {
        // the ring neighbour unlike the other two is the fusion partner
        const KxAtomBase* partner = nullptr;
        for (unsigned k = 0; k < 3; ++k) {
          const KxAtomBase* a = ring[(k + 1) % 3];
          const KxAtomBase* b = ring[(k + 2) % 3];
          if (alike(a, b) && !alike(a, ring[k]) && (nOther == 0 || !alike(a, other[0]))) partner = ring[k];
        }
        if (!partner) continue;
        candidates.push_back(atom);
        fusedWith.push_back(partner);
        continue;
      }
      if (nRing != 2 || !alike(ring[0], ring[1])) continue;
      if (nOther < 1 || nOther > 2) continue;
      if (nOther == 2 && alike(other[0], other[1])) continue;
      candidates.push_back(atom);
      fusedWith.push_back(nullptr);
    }
  }
  std::vector<KxAtomBase*> kept;
  if (candidates.size() >= 2 || (!candidates.empty() && !chiral.empty())) {
    std::vector<unsigned int> systems(mol.GetMaxAtomIdx() ? mol.GetMaxAtomIdx() : 1, 0);
    KxDetermineRingSystems(mol, systems.data());
    const KxInSamePart same(systems.data(), mol.GetMaxAtomIdx(), true);
    for (size_t i = 0; i < candidates.size(); ++i) {
      KxAtomBase* c = candidates[i];
      bool partner = false;
      if (fusedWith[i]) {
        for (size_t j = 0; j < candidates.size(); ++j)
          partner = partner || (candidates[j] == fusedWith[i] && fusedWith[j] == c);
      } else {
        for (size_t j = 0; j < candidates.size(); ++j)
          partner = partner || (!fusedWith[j] && j != i && same(*c, *candidates[j]));
        for (KxAtomBase* d : chiral) partner = partner || same(*c, *d);
      }
      if (partner) kept.push_back(c);
    }
  }
  return kept;
}

}  // namespace

KxIterBase<KxAtomBase>* KxGetRingPairedStereoCentres(KxMolBase& mol) {
  return new KxSystem::KxVectorPtrCacheIter<KxAtomBase>(RingPairedCentres(mol, false));
}

bool Kx3DToAtomStereo(KxMolBase& mol) {
  if (mol.GetDimension() != 3) return false;
  if (KxHasPerceivedWithPrerequisites(mol, KxPerceived::AtomStereo)) return true;
  KxPerceiveChirality(mol, false);
  mol.SetPerceived(KxPerceived::AtomStereo, true);
  bool result = true;
  std::vector<uint8_t> paired(mol.GetMaxAtomIdx(), 0);
  for (const KxAtomBase* atom : RingPairedCentres(mol, true))
    if (atom->GetIdx() < paired.size()) paired[atom->GetIdx()] = 1;
  const std::vector<KxAtomBase*> none;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase& atom = it->Current();
    // Ring centres stereogenic only with other ring stereo (cis/trans on a
    // ring, a cyclitol's lone centre) are read from the coordinates as
    // wedges would give them, stored stereo or none.
    const bool centre = atom.IsChiral() || (atom.GetIdx() < paired.size() && paired[atom.GetIdx()]);
    if (!centre) {
      atom.SetStereo(none, KxAtomStereoTag, 0);
      continue;
    }
    std::vector<KxAtomBase*> nbrs = KxLiveNbrs(atom);
    if (nbrs.size() < 3 || nbrs.size() > 4) {
      atom.SetStereo(none, KxAtomStereoTag, 0);
      continue;
    }
    std::stable_sort(nbrs.begin(), nbrs.end(), [](const KxAtomBase* a, const KxAtomBase* b) {
      const bool ha = a->GetAtomicNum() == 1, hb = b->GetAtomicNum() == 1;
      if (ha != hb) return hb;
      return a->GetIdx() < b->GetIdx();
    });
    // An undefined torsion (atoms on top of each other) counts as flat.
    auto torsion = [&](KxAtomBase* last) {
      return TorsionDefined(mol, nbrs[0], &atom, nbrs[1], last) ? KxGetTorsion(mol, nbrs[0], &atom, nbrs[1], last)
                                                                 : std::numbers::pi;
    };
    // Flat at either end: in a plane the third neighbour stands on the
    // first one's side of the second (0 degrees) as often as across (180).
    const auto flat = [](double t) {
      return std::fabs(t) >= kFlatTorsion || std::fabs(t) <= std::numbers::pi - kFlatTorsion;
    };
    double t = torsion(nbrs[2]);
    bool usedZ = false;
    if (flat(t) && nbrs.size() == 4 && nbrs[3]->GetAtomicNum() != 1) {
      t = torsion(nbrs[3]);
      usedZ = true;
    }
    if (!flat(t)) {
      const bool right = usedZ ? t <= 0 : t > 0;
      atom.SetStereo(nbrs, KxAtomStereoTag, right ? KxStereo::Right : KxStereo::Left);
      continue;
    }
    atom.SetStereo(none, KxAtomStereoTag, 0);
    const bool mayBeFlat =
        atom.GetAtomicNum() == 7 && (KxIsInvertibleNitrogen()(atom) || KxHasAlphaBetaUnsat(true)(atom));
    if (!mayBeFlat) {
      WarnFlat(mol, atom);
      result = false;
    }
  }
  return result;
}

bool Kx3DToBondStereo(KxMolBase& mol, const unsigned char* bondMask) {
  if (mol.GetDimension() == 0) return false;
  if (KxHasPerceivedWithPrerequisites(mol, KxPerceived::BondStereo)) return true;
  KxPerceiveChirality(mol, false);
  mol.SetPerceived(KxPerceived::BondStereo, true);
  const std::vector<KxAtomBase*> none;
  const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    KxBondBase& bond = it->Current();
    if (bondMask && !bondMask[bond.GetIdx()]) continue;
    bond.SetStereo(none, KxBondStereoTag, 0);
    if (!bond.IsChiral()) continue;
    KxAtomBase* b = bond.GetBgn();
    KxAtomBase* e = bond.GetEnd();
    if (!b || !e) continue;
    float pb[3], pe[3];
    mol.GetCoords(b, pb);
    mol.GetCoords(e, pe);
    if (Dist2(pb, pe) < kStereoMinDist2) continue;
    KxAtomBase* n = ReferenceOf(mol, *b, e, pb, pe);
    if (!n) continue;
    KxAtomBase* m = ReferenceOf(mol, *e, b, pe, pb);
    if (!m) continue;
    float pn[3], pm[3];
    mol.GetCoords(n, pn);
    mol.GetCoords(m, pm);
    const double t = std::fabs(KxDihedral(pn, pb, pe, pm));
    unsigned value = 0;
    if (t < kCisLimit) value = KxStereo::Cis;
    else if (t > kTransLimit) value = KxStereo::Trans;
    if (value) bond.SetStereo({n, m}, KxBondStereoTag, value);
  }
  return true;
}

}  // namespace KxChem
