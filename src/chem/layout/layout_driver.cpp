/*
 * Computes 2D coordinates for a molecule. KxLayoutGraph copies the molecule into tables indexed by
 * atom and bond index, with neighbour lists held as offsets into flat arrays, and KxLayoutContext
 * adds per-atom and per-bond working records over it. A connected molecule then goes through these
 * steps in order: bond lengths, fragment numbering, ring placement, angles, chain E/Z fixing and
 * overlap resolution. When a stored ring E/Z comes out drawn the wrong way, two other ring routes
 * are tried and the best drawing is kept. Several components are laid out one copy each and set in
 * a row, and the coordinates are written back only when every copy succeeded.
 */
#include <algorithm>
#include <cmath>
#include <memory>

#include "chem/layout/layout.h"
#include "chem/layout/layout_internal.h"
#include "chem/molecule/mol_copy.h"
#include "chem/molecule/mol_factory.h"
#include "chem/molecule/atom_bond.h"
#include "chem/perception/depiction_checks.h"
#include "chem/perception/rings.h"

namespace KxChem {

// ---------------------------------------------------------------------------
// The flat graph and the working tables.

KxLayoutGraph::KxLayoutGraph(const KxMolBase& m)
    : mol(&m), maxAtoms(m.GetMaxAtomIdx()), maxBonds(m.GetMaxBondIdx()) {
  // Every table is indexed up to the molecule's maximum atom or bond index. Unused indices stay as
  // null pointers and kKxNoIdx ends.
  atomPtr.assign(maxAtoms, nullptr);
  elem.assign(maxAtoms, 0);
  ringAtom.assign(maxAtoms, 0);
  // This has one entry more than there are atoms: counts go into i + 1 and become start offsets
  // after the prefix sum.
  nbrStart.assign(maxAtoms + 1, 0);
  bondPtr.assign(maxBonds, nullptr);
  bgn.assign(maxBonds, kKxNoIdx);
  end.assign(maxBonds, kKxNoIdx);
  order.assign(maxBonds, 0);
  ringBond.assign(maxBonds, 0);
  atomOrder.reserve(m.NumAtoms());
  bondOrder.reserve(m.NumBonds());
  std::unique_ptr<KxIterBase<KxAtomBase>> it(m.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase& a = it->Current();
    const uint32_t i = a.GetIdx();
    if (i >= maxAtoms) continue;
    atomPtr[i] = &a;
    atomOrder.push_back(i);
    elem[i] = uint16_t(a.GetAtomicNum());
    ringAtom[i] = a.IsInRing() ? 1 : 0;
  }
  {
    std::unique_ptr<KxIterBase<KxBondBase>> bt(m.GetBonds());
    for (; bt->IsValid(); bt->Next()) {
      KxBondBase& b = bt->Current();
      const uint32_t i = b.GetIdx(), x = b.GetBgnIdx(), y = b.GetEndIdx();
      // Bonds that are out of range, that have an end which is no listed atom, or that join an
      // atom to itself are left out, so later passes need not test for them.
      if (i >= maxBonds || x >= maxAtoms || y >= maxAtoms || !atomPtr[x] || !atomPtr[y] || x == y) continue;
      bondPtr[i] = &b;
      bondOrder.push_back(i);
      bgn[i] = x;
      end[i] = y;
      order[i] = uint8_t(std::min(b.GetOrder(), 255u));
      ringBond[i] = b.IsInRing() ? 1 : 0;
    }
  }
  // Neighbour lists in each atom's own bond order, gathered in one pass and
  // laid out by atom index; a bond whose other end is not an atom of the
  // molecule is left out.
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  pairs.reserve(size_t(2) * bondOrder.size());
  for (uint32_t i : atomOrder) {
    std::unique_ptr<KxIterBase<KxBondBase>> bit(atomPtr[i]->GetBonds());
    for (; bit->IsValid(); bit->Next()) {
      const uint32_t b = bit->Current().GetIdx();
      if (b >= maxBonds || !bondPtr[b]) continue;
      const uint32_t n = bgn[b] == i ? end[b] : bgn[b];
      if (n >= maxAtoms || !atomPtr[n] || n == i) continue;
      pairs.emplace_back(i, b);
      ++nbrStart[i + 1];
    }
  }
  // Example: degrees 2, 1, 3 for atoms 0, 1, 2 turn nbrStart from 0, 2, 1, 3 into 0, 2, 3, 6, so
  // atom 2's neighbours sit in slots 3 to 5.
  for (uint32_t i = 0; i < maxAtoms; ++i) nbrStart[i + 1] += nbrStart[i];
  nbrAtom.assign(pairs.size(), kKxNoIdx);
  nbrBond.assign(pairs.size(), kKxNoIdx);
  // Each atom has a write cursor starting at its offset. Pairs arrive in each atom's own bond
  // order, so that order is kept.
  std::vector<uint32_t> fill(nbrStart.begin(), nbrStart.end() - 1);
  for (const auto& [i, b] : pairs) {
    const uint32_t k = fill[i]++;
    nbrBond[k] = b;
    nbrAtom[k] = bgn[b] == i ? end[b] : bgn[b];
  }
}

KxLayoutContext::KxLayoutContext(KxMolBase& m) : mol(m), g(m) {
  atoms.assign(g.maxAtoms, KxLayoutAtomRecord{});
  bonds.assign(g.maxBonds, KxLayoutBondRecord{});
  // There is one angle slot per neighbour slot, with -1 meaning unset. Each atom gets its own
  // stretch of slots, handed out in atom iteration order.
  pool.assign(g.nbrAtom.size(), -1.0f);
  size_t next = 0;
  for (uint32_t a : g.atomOrder) {
    KxLayoutAtomRecord& r = atoms[a];
    if (root == kKxNoIdx) root = a;
    r.degree = uint16_t(std::min<uint32_t>(g.Degree(a), 0xFFFF));
    // Atoms without neighbours get no angle storage.
    r.angles = g.Degree(a) && next + g.Degree(a) <= pool.size() ? pool.data() + next : nullptr;
    next += g.Degree(a);
    r.placed = 0;
    r.preferred = -1.0f;
  }
}

// ---------------------------------------------------------------------------
// Bond lengths.

bool KxIsLinearAtom(const KxLayoutGraph& g, uint32_t a) {
  // The atom is linear if it has any triple bond or two or more double bonds, or if it is not
  // carbon and has at least two neighbours of degree 4 or more.
  unsigned doubles = 0, heavyNbrs = 0;
  for (uint32_t k = 0; k < g.Degree(a); ++k) {
    const uint8_t o = g.order[g.NbrBond(a, k)];
    if (o == 3) return true;
    if (o == 2) ++doubles;
    if (g.Degree(g.Nbr(a, k)) >= 4) ++heavyNbrs;
  }
  if (doubles >= 2) return true;
  return g.elem[a] != 6 && heavyNbrs >= 2;
}

bool KxIsStretchedChainAtom(const KxLayoutGraph& g, uint32_t a) {
  // This is a two-neighbour chain atom between two atoms of degree 4 or more; its bonds get the
  // longer 1.2 length.
  if (g.ringAtom[a] || g.Degree(a) != 2 || KxIsLinearAtom(g, a)) return false;
  return g.Degree(g.Nbr(a, 0)) >= 4 && g.Degree(g.Nbr(a, 1)) >= 4;
}

bool KxIsCrowdedAtom(const KxLayoutGraph& g, uint32_t a) {
  if (g.Degree(a) < 4) return false;
  unsigned high = 0;
  bool middle = false;
  for (uint32_t k = 0; k < g.Degree(a); ++k) {
    const uint32_t d = g.Degree(g.Nbr(a, k));
    if (d >= 4) ++high;
    if (d == 2 || d == 3) middle = true;
  }
  return high >= 3 || (high == 2 && middle);
}

void KxAssignBondLengths(KxLayoutContext& c) {
  const KxLayoutGraph& g = c.g;
  for (uint32_t b : g.bondOrder) {
    const uint32_t x = g.bgn[b], y = g.end[b];
    KxLayoutBondRecord& r = c.bonds[b];
    // Degrees come from the records, which are capped at 0xFFFF. A terminal end makes the bond not
    // rotatable.
    r.rotatable = !g.ringBond[b] && c.atoms[x].degree > 1 && c.atoms[y].degree > 1;
    const bool hx = g.elem[x] == 1, hy = g.elem[y] == 1;
    // A bond with exactly one hydrogen end, whose heavy end has no specified stereo, gets the
    // short 0.75 length. H-H and heavy-heavy bonds go on to the other cases.
    if (hx != hy && !g.atomPtr[hx ? y : x]->HasStereoSpecified(KxAnyStereoTag))
      r.length = 0.75f;
    else if (KxIsStretchedChainAtom(g, x) || KxIsStretchedChainAtom(g, y))
      r.length = 1.2f;
    else
      r.length = 1.0f;
    // Only chain bonds can stretch, and only when an end is a ring atom or a crowded atom.
    r.stretchable = !g.ringBond[b] && (g.ringAtom[x] || g.ringAtom[y] || KxIsCrowdedAtom(g, x) ||
                                       KxIsCrowdedAtom(g, y));
    r.ringMark = 0;
    r.mirror = 0;
  }
}

// ---------------------------------------------------------------------------
// Fragment numbers: the depth-first recursion run on an explicit stack, so a
// chain of any length cannot exhaust the call stack.

uint32_t KxNumberLayoutFragments(KxLayoutContext& c, uint32_t atom, uint32_t fromBond, uint32_t fragment,
                                 uint32_t next) {
  struct Frame {
    uint32_t atom, from, fragment, next, k;
  };
  // A non-zero fragment marks a visited atom, so numbering must start at 1. An atom that already
  // has a number returns next unchanged.
  if (c.atoms[atom].fragment) return next;
  std::vector<Frame> stack;
  c.atoms[atom].fragment = fragment;
  // A frame's next is the first number not yet handed out; taking one for this atom advances it.
  stack.push_back({atom, fromBond, fragment, fragment == next ? next + 1 : next, 0});
  uint32_t result = next;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.k == c.g.Degree(f.atom)) {
      result = f.next;
      stack.pop_back();
      // The parent continues from the child's counter, so numbers used further down are never
      // handed out again.
      if (!stack.empty()) stack.back().next = result;
      continue;
    }
    const uint32_t k = f.k++;
    const uint32_t b = c.g.NbrBond(f.atom, k);
    if (b == f.from) continue;
    const uint32_t n = c.g.Nbr(f.atom, k);
    if (c.atoms[n].fragment) continue;
    // A ring bond keeps the current fragment and a chain bond opens the next number. Example: the
    // chain A-B-C started at 1 with next 1 gives A 1, B 2 and C 3, and returns 4.
    const uint32_t nf = c.g.ringBond[b] ? f.fragment : f.next;
    const uint32_t nn = nf == f.next ? f.next + 1 : f.next;
    c.atoms[n].fragment = nf;
    stack.push_back({n, b, nf, nn, 0});
  }
  return result;
}

void KxStoreLayoutCoords(KxLayoutContext& c) {
  for (uint32_t a : c.g.atomOrder) {
    const float xyz[3] = {c.atoms[a].x, c.atoms[a].y, 0.0f};
    c.mol.SetCoords(c.g.atomPtr[a], xyz);
  }
}

namespace {
constexpr double kSinMinReferenceAngle = 0.08715574274765817;  // sin 5 degrees
}  // namespace

unsigned KxCountMisdrawnRingBondStereo(const KxLayoutContext& c) {
  const KxLayoutGraph& g = c.g;
  unsigned bad = 0;
  std::vector<KxAtomBase*> refs(2);
  for (uint32_t b : g.bondOrder) {
    if (!g.ringBond[b] || g.order[b] != 2 || !g.bondPtr[b]->HasStereoSpecified(KxBondStereoTag)) continue;
    const uint32_t x = g.bgn[b], y = g.end[b];
    const double bx = c.atoms[x].x, by = c.atoms[x].y;
    const double ex = double(c.atoms[y].x) - bx, ey = double(c.atoms[y].y) - by;
    // Side of the bond line: the sign of the cross product; 0 within 5
    // degrees of the line, where stereo from coordinates sees no side.
    auto side = [&](uint32_t a, double ox, double oy, double dx, double dy) {
      const double px = double(c.atoms[a].x) - ox, py = double(c.atoms[a].y) - oy;
      const double v = dx * py - dy * px;
      // |v| equals |d| times |p| times the sine of the angle between them, so this compares that
      // sine with the 5-degree limit. A zero-length vector gives 0.
      const double limit = kSinMinReferenceAngle * std::sqrt((dx * dx + dy * dy) * (px * px + py * py));
      return v > limit ? 1 : v < -limit ? -1 : 0;
    };
    bool wrong = false;
    for (uint32_t i = 0; i < g.Degree(x) && !wrong; ++i) {
      const uint32_t n = g.Nbr(x, i);
      if (n == y) continue;
      for (uint32_t k = 0; k < g.Degree(y) && !wrong; ++k) {
        const uint32_t m = g.Nbr(y, k);
        if (m == x) continue;
        refs[0] = g.atomPtr[n], refs[1] = g.atomPtr[m];
        const unsigned stored = g.bondPtr[b]->GetStereo(refs, KxBondStereoTag);
        if (stored != KxStereo::Cis && stored != KxStereo::Trans) continue;
        // seen from the far end, so that both sides are measured alike
        const int product = side(n, bx, by, ex, ey) * -side(m, bx + ex, by + ey, -ex, -ey);
        wrong = stored == KxStereo::Cis ? product != 1 : product != -1;
      }
    }
    // A bond counts once, however many of its neighbour pairs disagree.
    bad += wrong;
  }
  return bad;
}

// ---------------------------------------------------------------------------
// One component.

namespace {

// Lays out a connected molecule into its records; false when the
// macrocycle route failed.
bool LayoutRecords(KxLayoutContext& c, bool macrocycle) {
  if (c.root == kKxNoIdx) return true;
  KxAssignBondLengths(c);
  KxNumberLayoutFragments(c, c.root, kKxNoIdx, 1, 1);
  const KxRingPlacementResult placed = KxPlaceRingSystems(c, c.root, 1.0f, 0.0f, nullptr, macrocycle);
  if (placed.failed) return false;
  KxAssignRingAnglesFromRings(c);
  KxAssignNeighbourAngles(c, nullptr);
  KxFixChainDoubleBondStereo(c);
  // The placed root is put at the origin before overlaps are resolved, with the placement
  // direction passed on.
  c.atoms[placed.root].x = 0.0f;
  c.atoms[placed.root].y = 0.0f;
  KxResolveLayoutOverlaps(c, placed.root, placed.dirX, placed.dirY);
  return true;
}

// The layout of a connected molecule, null when the macrocycle route
// failed. A ring template or the dictionary draws a ring skeleton in one
// shape whatever its double bonds: when that shows a stored E/Z the other
// way round, the ring systems that hold one are drawn again by the ring
// fallback and then by the macrocycle route, and the drawing with the
// fewest misdrawn bonds is kept (the first on a tie).
std::unique_ptr<KxLayoutContext> LayoutWithRingStereo(KxMolBase& mol, bool macrocycle, bool& misdrawn) {
  auto c = std::make_unique<KxLayoutContext>(mol);
  if (!LayoutRecords(*c, macrocycle)) return nullptr;
  unsigned bad = KxCountMisdrawnRingBondStereo(*c);
  // Routes 1 and 2 are tried only while the best drawing still has misdrawn bonds. An alternative
  // whose layout fails is passed over, so only the first attempt's failure returns null; the
  // strict less-than keeps the earlier drawing on a tie.
  for (uint8_t route = 1; route <= 2 && bad != 0; ++route) {
    auto other = std::make_unique<KxLayoutContext>(mol);
    other->stereoRingRoute = route;
    if (!LayoutRecords(*other, macrocycle)) continue;
    const unsigned otherBad = KxCountMisdrawnRingBondStereo(*other);
    if (otherBad < bad) c = std::move(other), bad = otherBad;
  }
  // The flag is or-ed in, so a misdrawn bond in any component stays recorded.
  misdrawn = misdrawn || bad != 0;
  return c;
}

bool LayoutComponent(KxMolBase& mol, bool macrocycle, bool& misdrawn) {
  const std::unique_ptr<KxLayoutContext> c = LayoutWithRingStereo(mol, macrocycle, misdrawn);
  if (!c) return false;
  KxStoreLayoutCoords(*c);
  return true;
}

}  // namespace

bool KxLayout2DComponent(KxMolBase& mol, bool macrocycle) {
  bool misdrawn = false;
  return LayoutComponent(mol, macrocycle, misdrawn);
}

// ---------------------------------------------------------------------------
// The entry.

namespace {

struct SavedRoles {
  bool reaction = false;
  std::vector<uint8_t> roles;
};

SavedRoles TakeReactionRoles(KxMolBase& mol, const std::vector<KxAtomBase*>& atoms) {
  SavedRoles s;
  // A molecule counts as a reaction when it is flagged as one or when any atom has a role;
  // otherwise nothing is saved or changed.
  s.reaction = mol.IsRxn();
  for (KxAtomBase* a : atoms)
    if (a && a->GetRxnRole() != 0) s.reaction = true;
  if (!s.reaction) return s;
  s.roles.assign(atoms.size(), 0);
  for (size_t i = 0; i < atoms.size(); ++i) {
    if (!atoms[i]) continue;
    s.roles[i] = uint8_t(atoms[i]->GetRxnRole());
    // Roles are cleared for the duration of the layout, and the reaction flag is switched off
    // below.
    atoms[i]->SetRxnRole(0);
  }
  mol.SetRxn(false);
  return s;
}

void RestoreReactionRoles(KxMolBase& mol, const std::vector<KxAtomBase*>& atoms, const SavedRoles& s) {
  if (!s.reaction) return;
  for (size_t i = 0; i < atoms.size(); ++i)
    if (atoms[i]) atoms[i]->SetRxnRole(s.roles[i]);
  mol.SetRxn(true);
}

// Lays out every component on a copy of its own; the coordinates go onto
// the molecule only once every component has succeeded.
bool LayoutComponents(KxMolBase& mol, bool macrocycle, const std::vector<KxAtomBase*>& atoms,
                      const std::vector<unsigned>& parts, unsigned count, const SavedRoles& roles, bool& misdrawn) {
  const uint32_t maxAtoms = uint32_t(atoms.size());
  std::vector<unsigned> savedMaps(maxAtoms, 0);
  // Each atom's map index temporarily holds its own index, and the atoms of a component copy are
  // traced back through it to their source atoms. The old values are put back before either
  // return.
  for (uint32_t i = 0; i < maxAtoms; ++i)
    if (atoms[i]) {
      savedMaps[i] = atoms[i]->GetMapIdx();
      atoms[i]->SetMapIdx(i);
    }
  // Coordinates collect here by source index and reach the molecule only after every component has
  // succeeded.
  std::vector<float> xy(size_t(2) * maxAtoms, 0.0f);
  bool ok = true;
  float offset = 0.0f;
  const KxAtomBase* previous = nullptr;
  for (unsigned part = 1; part <= count && ok; ++part) {
    KxGraphMol holder(KxMolBaseType::Graph);
    KxMolBase& copy = holder.Get();
    KxSubsetMol(copy, mol, KxPartPredT<KxAtomBase>(parts.data(), maxAtoms, part), false, false);
    if (copy.NumAtoms() == 0) continue;
    const std::unique_ptr<KxLayoutContext> laid = LayoutWithRingStereo(copy, macrocycle, misdrawn);
    if (!laid) {
      ok = false;
      break;
    }
    const KxLayoutContext& c = *laid;
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool first = true;
    for (uint32_t a : c.g.atomOrder) {
      const KxLayoutAtomRecord& r = c.atoms[a];
      if (first) {
        minX = maxX = r.x;
        minY = maxY = r.y;
        first = false;
      }
      minX = std::min(minX, r.x);
      maxX = std::max(maxX, r.x);
      minY = std::min(minY, r.y);
      maxY = std::max(maxY, r.y);
    }
    const uint32_t firstSource = c.g.atomPtr[c.root]->GetMapIdx();
    const KxAtomBase* source = firstSource < maxAtoms ? atoms[firstSource] : nullptr;
    // Adjacent components whose root atoms hold different reaction roles are set 2 units further
    // apart, which makes a 4-unit gap.
    if (roles.reaction && previous && source && roles.roles[previous->GetIdx()] != roles.roles[firstSource])
      offset += 2.0f;
    previous = source;
    // Each component's left edge goes to the current offset and its vertical middle to y = 0.
    // Example: with offset 0 and x from -1 to 3, atoms shift by 1 to span 0 to 4, and the next
    // component's left edge is at 6.
    offset -= minX;
    const float dy = -0.5f * minY - 0.5f * maxY;
    for (uint32_t a : c.g.atomOrder) {
      const uint32_t s = c.g.atomPtr[a]->GetMapIdx();
      if (s >= maxAtoms) continue;
      xy[2 * s] = c.atoms[a].x + offset;
      xy[2 * s + 1] = c.atoms[a].y + dy;
    }
    offset = offset + maxX + 2.0f;
  }
  for (uint32_t i = 0; i < maxAtoms; ++i)
    if (atoms[i]) atoms[i]->SetMapIdx(savedMaps[i]);
  if (!ok) return false;
  for (uint32_t i = 0; i < maxAtoms; ++i) {
    // Atoms outside every component keep their coordinates.
    if (!atoms[i] || parts[i] == 0) continue;
    const float xyz[3] = {xy[2 * i], xy[2 * i + 1], 0.0f};
    mol.SetCoords(atoms[i], xyz);
  }
  return true;
}

}  // namespace

bool KxGenerate2DCoordinates(KxMolBase& mol, bool macrocycle) {
  if (mol.NumAtoms() == 0) return true;
  // Ring flags are perceived first, because the layout graph reads them from each atom and bond.
  KxFindRingAtomsAndBonds(mol);
  const uint32_t maxAtoms = mol.GetMaxAtomIdx();
  std::vector<KxAtomBase*> atoms(maxAtoms, nullptr);
  {
    std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) atoms[it->Current().GetIdx()] = &it->Current();
  }
  const SavedRoles roles = TakeReactionRoles(mol, atoms);
  std::vector<unsigned> parts(maxAtoms ? maxAtoms : 1, 0);
  const unsigned count = KxDetermineComponents(mol, parts.data());
  bool misdrawn = false;
  // With one component the molecule itself is laid out in place; with several, each goes through
  // its own copy.
  const bool ok = count < 2 ? LayoutComponent(mol, macrocycle, misdrawn)
                            : LayoutComponents(mol, macrocycle, atoms, parts, count, roles, misdrawn);
  // Roles are restored before the failure return, so the molecule gets them back either way.
  RestoreReactionRoles(mol, atoms, roles);
  if (!ok) return false;
  // The dimension changes only on success.
  mol.SetDimension(2);
  // Wedges drawn on the old coordinates would read as other stereo on the
  // new ones; the writer marks the new drawing afresh.
  KxClearTag55Data(mol);
  // No route drew every ring E/Z: a neighbour of a misdrawn bond is turned
  // about its end, as the writer's own check does.
  if (misdrawn) KxRepairBondStereoDepiction(mol);
  return true;
}

namespace {
// The MDL writer draws molecules without coordinates through this hook.
const bool layout_hook_installed = (KxSetLayout2DHook(&KxGenerate2DCoordinates), true);
}  // namespace

}  // namespace KxChem
