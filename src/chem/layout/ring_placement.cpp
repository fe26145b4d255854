/*
 * Places each ring system of the molecule by drawing a separate copy of it and moving the copy's
 * geometry into the layout context. KxPlaceRingSystems first sets every layout atom's map index to
 * its graph index, so each copy atom carries its source there, and restores the saved indices at
 * the end. It then cuts out each ring system and draws it by the macrocycle route, the ring
 * dictionary or a ring template. KxRingCopyAtoms lists the copy's atoms with their sources and
 * coordinates. KxTakeOverRingGeometry turns that list into bond lengths, neighbour angles,
 * preferred angles and placed flags, and RootChoice picks which system supplies the walk's root
 * and first direction.
 */
#include <cmath>
#include <cstring>
#include <memory>

#include "chem/layout/layout_internal.h"
#include "chem/layout/ring_dictionary.h"
#include "chem/layout/ring_templates.h"
#include "chem/molecule/mol_copy.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/rings.h"

namespace KxChem {

namespace {

// The ring system that gives the walk its root: hetero atoms first, then
// nitrogen, then more rings, then more atoms; ties keep the earlier one.
struct RootChoice {
  bool chosen = false;
  bool hetero = false;
  bool nitrogen = false;
  int rings = 0;
  unsigned atoms = 0;

  // Fields are compared in rank order, so a hetero candidate beats a carbon-only one whatever its
  // ring count. A candidate equal in every field returns false, which keeps the earlier system.
  bool Better(bool h, bool n, int r, unsigned a) const {
    if (!chosen) return true;
    if (h != hetero) return h;
    if (n != nitrogen) return n;
    if (r != rings) return r > rings;
    return a > atoms;
  }
};


// Two literal skeletons whose substituted atoms are pointed away from given
// partners (atom places in the copy's canonical order).
struct SpecialSkeleton {
  const char* key;
  std::vector<std::pair<int, int>> pairs;
};

// Each pair points the first atom's substituents away from the second. The pairs apply only when a
// template drew the system and the lookup key equals the listed key.
const std::vector<SpecialSkeleton>& SpecialSkeletons() {
  static const std::vector<SpecialSkeleton> list = {
      {"C1CCC2C(C1)CCC3C2CCC4C3CCC4", {{13, 11}, {11, 13}, {16, 10}, {15, 9}, {12, 14}, {14, 12}}},
      {"C1CC2CC3CCCC45C3CCCC4CC(C52)C1", {{15, 6}, {16, 17}}},
  };
  return list;
}

}  // namespace

std::vector<KxRingCopyAtom> KxRingCopyAtoms(const KxMolBase& copy, std::vector<uint32_t>& copyPlace) {
  std::vector<KxRingCopyAtom> atoms;
  // Copy atom index to position in the returned list; atoms the iterator never visits stay
  // kKxNoIdx.
  copyPlace.assign(copy.GetMaxAtomIdx(), kKxNoIdx);
  std::unique_ptr<KxIterBase<KxAtomBase>> it(copy.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase& a = it->Current();
    float xyz[3] = {0, 0, 0};
    copy.GetCoords(&a, xyz);
    // Recorded before the push, so it equals the atom's position in the list.
    copyPlace[a.GetIdx()] = uint32_t(atoms.size());
    atoms.push_back({&a, a.GetMapIdx(), xyz[0], xyz[1]});
  }
  return atoms;
}

bool KxTakeOverRingGeometry(KxLayoutContext& c, const std::vector<KxRingCopyAtom>& atoms,
                            const std::vector<uint32_t>& copyPlace, bool takeRoot, uint32_t& root, float& dirX,
                            float& dirY) {
  using CopyAtom = KxRingCopyAtom;
  struct Angle {
    uint32_t atom;
    int k;
    float theta;
    bool preferred;
  };
  std::vector<Angle> angles;
  std::vector<std::pair<uint32_t, float>> lengths;
  uint32_t newRoot = kKxNoIdx;
  float ux0 = 0, uy0 = 0;
  for (const CopyAtom& ca : atoms) {
    const uint32_t o = ca.source;
    // All checks run before any write to the context, so a false return leaves the context
    // unchanged.
    if (o >= c.g.maxAtoms || !c.g.atomPtr[o]) return false;
    if (!std::isfinite(ca.x) || !std::isfinite(ca.y)) return false;
    float rx = 0, ry = 0;
    bool first = true;
    std::unique_ptr<KxIterBase<KxAtomBase>> it(ca.atom->GetAtoms());
    for (; it->IsValid(); it->Next()) {
      const KxAtomBase& nb = it->Current();
      const uint32_t pn = copyPlace[nb.GetIdx()];
      if (pn == kKxNoIdx || pn >= atoms.size()) continue;
      const CopyAtom& cn = atoms[pn];
      const uint32_t m = cn.source;
      // A bond present in the copy but absent from the layout graph contributes neither a length
      // nor an angle.
      const int k = c.g.NbrIndex(o, m);
      if (k < 0) continue;
      const double vx = double(cn.x) - ca.x, vy = double(cn.y) - ca.y;
      const double len = std::sqrt(vx * vx + vy * vy);
      // A zero-length or non-finite bond rejects the whole system.
      if (!(len > 1e-4) || !std::isfinite(len)) return false;
      const double ux = vx / len, uy = vy / len;
      lengths.emplace_back(c.g.NbrBond(o, uint32_t(k)), float(len));
      // The first neighbour is the reference at angle 0; later ones are measured clockwise from
      // it. With reference (1,0), neighbour (0,-1) gives pi/2 and neighbour (0,1) gives 3pi/2.
      if (first) {
        first = false;
        if (takeRoot && newRoot == kKxNoIdx) {
          newRoot = o;
          ux0 = float(ux), uy0 = float(uy);
        }
        angles.push_back({o, k, 0.0f, false});
        rx = float(ux), ry = float(uy);
        continue;
      }
      const double dot = ux * rx + uy * ry;
      // The clamp keeps acos defined when rounding pushes dot just above 1.
      double theta = dot <= -1.0 ? kKxPi : std::acos(std::min(1.0, dot));
      if (rx * uy - ry * ux > 0) theta = kKxTwoPi - theta;
      if (theta >= kKxTwoPi) theta -= kKxTwoPi;
      angles.push_back({o, k, float(theta), ca.atom->GetIntType() != 0});
    }
  }
  for (const CopyAtom& ca : atoms) c.atoms[ca.source].placed = 1;
  for (const auto& [b, len] : lengths) c.bonds[b].length = len;
  for (const Angle& a : angles) {
    KxLayoutAtomRecord& r = c.atoms[a.atom];
    if (r.angles) r.angles[a.k] = a.theta;
    // Half the angle, lifted by pi when the angle exceeds pi: 2pi/3 gives pi/3, 4pi/3 gives 5pi/3.
    // A later preferred angle of the same atom overwrites an earlier one.
    if (a.preferred) r.preferred = a.theta > kKxPi ? float(a.theta / 2 + kKxPi) : a.theta / 2;
  }
  // Unchanged when takeRoot was false or no atom had a usable neighbour.
  if (newRoot != kKxNoIdx) {
    root = newRoot;
    dirX = ux0, dirY = uy0;
  }
  return true;
}

KxRingPlacementResult KxPlaceRingSystems(KxLayoutContext& c, uint32_t root, float dirX, float dirY,
                                         const uint8_t* mask, bool macrocycle) {
  KxRingPlacementResult result{root, dirX, dirY, false};
  const KxLayoutGraph& g = c.g;
  // At least one element, so data() is valid for an empty graph.
  std::vector<unsigned> systems(g.maxAtoms ? g.maxAtoms : 1, 0);
  const unsigned count = KxDetermineRingSystems(c.mol, systems.data());
  if (count == 0) return result;
  std::vector<unsigned> savedMaps(g.maxAtoms, 0);
  for (uint32_t a : g.atomOrder) {
    savedMaps[a] = g.atomPtr[a]->GetMapIdx();
    g.atomPtr[a]->SetMapIdx(a);
  }
  RootChoice choice;
  std::string key;
  for (unsigned s = 1; s <= count; ++s) {
    if (mask) {
      bool open = false;
      // With a mask, a system is drawn only if at least one of its atoms has mask 0.
      for (uint32_t a : g.atomOrder) open |= systems[a] == s && mask[a] == 0;
      if (!open) continue;
    }
    KxGraphMol holder(KxMolBaseType::Graph);
    KxMolBase& copy = holder.Get();
    KxSubsetMol(copy, c.mol, KxPartPredT<KxAtomBase>(systems.data(), g.maxAtoms, s), false, false);
    // Cyclomatic number of the copy; naphthalene has 11 bonds and 10 atoms, giving 2.
    const int rings = int(copy.NumBonds()) - int(copy.NumAtoms()) + 1;
    bool hetero = false, nitrogen = false;
    {
      std::unique_ptr<KxIterBase<KxAtomBase>> it(copy.GetAtoms());
      for (; it->IsValid(); it->Next()) {
        KxAtomBase& a = it->Current();
        // Cleared so that a nonzero int type after drawing is what marks an angle as preferred.
        a.SetIntType(0);
        hetero |= a.GetAtomicNum() != 6;
        nitrogen |= a.GetAtomicNum() == 7;
      }
    }
    bool stereoRing = false;
    if (c.stereoRingRoute != 0)
      for (uint32_t b : g.bondOrder)
        if (g.ringBond[b] && g.order[b] == 2 && systems[g.bgn[b]] == s &&
            g.bondPtr[b]->HasStereoSpecified(KxBondStereoTag)) {
          stereoRing = true;
          break;
        }
    // A retry of a misdrawn ring E/Z: the fallback draws such a system, or
    // the macrocycle route, whose failure then only leaves it to the
    // fallback.
    if (stereoRing && c.stereoRingRoute == 1) continue;
    const bool retry = stereoRing && c.stereoRingRoute == 2;
    bool placed = false;
    // When the retry route fails, result.failed is not set and the system is skipped at the next
    // check.
    if ((macrocycle || retry) && KxIsMacrocycleLayoutCase(copy, 9)) {
      placed = KxLayoutMacrocycle(copy);
      if (!placed && !retry) result.failed = true;
    }
    if (retry && !placed) continue;
    if (!placed) {
      const KxRingDictionary& dict = KxGetRingDictionary();
      // The dictionary is tried before the template table; a system that neither covers stays
      // unplaced.
      if (KxRingDictionaryIsLoaded(dict)) placed = KxAssignRingCoordsFromDictionary(dict, copy);
    }
    int index = -1;
    if (!placed) {
      index = KxLookupRingTemplate(copy, key);
      if (index < 0) continue;
      KxApplyRingTemplate(copy, index, g.atomPtr.data(), g.maxAtoms);
    }
    // The copy's atoms in its (now canonical) order with their sources.
    std::vector<uint32_t> copyPlace;
    const std::vector<KxRingCopyAtom> atoms = KxRingCopyAtoms(copy, copyPlace);
    // Decided before the geometry is taken over, but the choice is recorded only once that
    // succeeds, so a rejected system never becomes the root.
    const bool becomesRoot = choice.Better(hetero, nitrogen, rings, copy.NumAtoms());
    if (!KxTakeOverRingGeometry(c, atoms, copyPlace, becomesRoot, result.root, result.dirX, result.dirY)) continue;
    if (becomesRoot) choice = {true, hetero, nitrogen, rings, copy.NumAtoms()};
    // Substituted fusion atoms point their substituents away from the
    // fusion partner.
    std::unique_ptr<KxLayoutGraph> cg;
    {
      std::unique_ptr<KxIterBase<KxBondBase>> it(copy.GetBonds());
      for (; it->IsValid(); it->Next()) {
        KxBondBase& b = it->Current();
        // Both ends have three bonds inside the copy; the next check also needs at least one end
        // to have four or more in the full graph.
        if (b.GetBgn()->GetExplicitDegree() != 3 || b.GetEnd()->GetExplicitDegree() != 3) continue;
        const uint32_t o1 = atoms[copyPlace[b.GetBgnIdx()]].source, o2 = atoms[copyPlace[b.GetEndIdx()]].source;
        if (g.Degree(o1) < 4 && g.Degree(o2) < 4) continue;
        // The layout graph of the copy is built once, and only when a candidate bond needs it.
        if (!cg) cg = std::make_unique<KxLayoutGraph>(copy);
        if (!KxIsTwoRingFusionBond(*cg, b.GetIdx())) continue;
        KxSetPreferredAngleAwayFrom(c, o1, o2);
        KxSetPreferredAngleAwayFrom(c, o2, o1);
      }
    }
    // key keeps its value from earlier lookups, so this runs only when this system's own template
    // lookup succeeded.
    if (index >= 0)
      for (const SpecialSkeleton& sk : SpecialSkeletons()) {
        if (key != sk.key) continue;
        for (const auto& [x, y] : sk.pairs)
          if (size_t(x) < atoms.size() && size_t(y) < atoms.size())
            KxSetPreferredAngleAwayFrom(c, atoms[size_t(x)].source, atoms[size_t(y)].source);
      }
  }
  // Restored even for skipped systems, since every continue stays inside the loop.
  for (uint32_t a : g.atomOrder) g.atomPtr[a]->SetMapIdx(savedMaps[a]);
  return result;
}

}  // namespace KxChem
