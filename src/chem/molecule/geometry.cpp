// Geometry on coordinates and the breadth-first walks over the bond graph.
#include "chem/molecule/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <numbers>
#include <typeinfo>
#include <vector>

#include "chem/molecule/graph_mol.h"
#include "chem/molecule/live_items.h"
#include "system/byte_stream.h"
#include "system/iterator_kinds.h"
#include "system/error_handler.h"

namespace KxChem {

// Formats the warning through the global error handler with the molecule's title, choosing "read"
// or "written" by `reading`; it only warns, so the caller carries on with the zeroed values.
void KxWarnNonFiniteCoordinates(const KxMolBase& mol, bool reading) {
  KxSystem::KxErrorHandler::Warning(KxSystem::KxGlobalErrorHandler, "Coordinates of %s that are not finite %s as 0",
                                    mol.GetTitle(), reading ? "read" : "written");
}
namespace {

using KxPlatform::KxScratchArray;
using KxSystem::KxDequePtrCacheIter;
using KxSystem::KxEmptyIter;
using KxSystem::KxVectorPtrCacheIter;

// A point widened to double; every measure below works on these, whatever the storage type.
struct Vec3 {
  double x, y, z;
};

inline double Widen(float v) { return v; }
inline double Widen(double v) { return v; }
// Half values reach double by way of float.
inline double Widen(KxHalfFloat v) { return static_cast<double>(static_cast<float>(v)); }

// Reads the three consecutive components starting at p, widening each.
template <class P>
inline Vec3 Load(const P* p) {
  return {Widen(p[0]), Widen(p[1]), Widen(p[2])};
}

inline Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Torsion from the normals u of plane (a,b,c) and w of plane (b,c,d): acos of their normalised dot
// product gives the size and the sign of w·b1 gives the sense. Example: a=(1,0,0), b=origin,
// c=(0,1,0), d=(0,1,1) give u=(0,0,-1) and w=(1,0,0), so the cosine is 0 and theta is pi/2, and
// w·b1 = -1 makes the result -pi/2.
double Dihedral(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  const Vec3 b1 = Sub(b, a), b2 = Sub(c, b), b3 = Sub(d, c);
  const Vec3 u = Cross(b1, b2), w = Cross(b2, b3);
  const double den = std::sqrt(Dot(u, u) * Dot(w, w));
  // A zero normal (three collinear points) or a NaN product from non-finite input gives 0 instead
  // of a division.
  if (!(den != 0.0) || std::isnan(den)) return 0.0;
  const double x = Dot(u, w) / den;
  // Rounding can push the cosine just outside [-1,1], where acos gives NaN. The ends are clamped
  // to 0 and pi, and pi returns before the sign step, so an anti-parallel case never yields -pi.
  if (x >= 1.0) return 0.0;
  if (x <= -1.0) return std::numbers::pi;
  const double theta = std::acos(x);
  return Dot(w, b1) >= 0.0 ? theta : -theta;
}

// Rodrigues rotation about the unit axis n = (q-p)/|q-p|, written out row by row, then t = p - m*p
// so that m*p + t = p. Example: p at the origin, q=(0,0,1), angle pi/2 give s=1 and c=0, so m[1]=1
// and m[3]=-1, and (1,0,0) maps to (0,-1,0).
template <class P>
bool AxisRotation(double* m, double* t, const P* pp, const P* qp, double angle) {
  const Vec3 p = Load(pp);
  const Vec3 d = Sub(Load(qp), p);
  const double len2 = Dot(d, d);
  // Coincident or non-finite p and q give no axis; the outputs are still filled with the identity
  // and a zero shift, so a caller that ignores the result moves nothing.
  if (!(len2 != 0.0) || std::isnan(len2)) {
    static constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(m, kIdentity, sizeof(kIdentity));
    t[0] = t[1] = t[2] = 0.0;
    return false;
  }
  const double inv = std::sqrt(1.0 / len2);
  const double nx = d.x * inv, ny = d.y * inv, nz = d.z * inv;
  // Fills both the sine and the cosine of the angle in one call.
  double s, c;
  ::sincos(angle, &s, &c);
  const double o = 1.0 - c;
  m[0] = o * nx * nx + c;
  m[1] = o * nx * ny + s * nz;
  m[2] = o * nx * nz - s * ny;
  m[3] = o * nx * ny - s * nz;
  m[4] = o * ny * ny + c;
  m[5] = o * ny * nz + s * nx;
  m[6] = o * nx * nz + s * ny;
  m[7] = o * ny * nz - s * nx;
  m[8] = o * nz * nz + c;
  t[0] = p.x - (m[0] * p.x + m[1] * p.y + m[2] * p.z);
  t[1] = p.y - (m[3] * p.x + m[4] * p.y + m[5] * p.z);
  t[2] = p.z - (m[6] * p.x + m[7] * p.y + m[8] * p.z);
  return true;
}

// Each point's three old components are read before any is written, so the product works in place;
// results are cast back to T.
template <class T>
void Rotate(T* xyz, const double* m, unsigned int count) {
  for (unsigned int i = 0; i < count; ++i, xyz += 3) {
    const double x = xyz[0], y = xyz[1], z = xyz[2];
    xyz[0] = static_cast<T>(m[0] * x + m[1] * y + m[2] * z);
    xyz[1] = static_cast<T>(m[3] * x + m[4] * y + m[5] * z);
    xyz[2] = static_cast<T>(m[6] * x + m[7] * y + m[8] * z);
  }
}

template <class T>
void Translate(T* xyz, const double* t, unsigned int count) {
  // The shift is converted to T once, so float arrays add a float-rounded shift in float
  // arithmetic.
  const T tx = static_cast<T>(t[0]), ty = static_cast<T>(t[1]), tz = static_cast<T>(t[2]);
  for (unsigned int i = 0; i < count; ++i, xyz += 3) {
    xyz[0] += tx;
    xyz[1] += ty;
    xyz[2] += tz;
  }
}

// Float points of four atoms; false when one is null.
bool AtomPoints(const KxMolBase& mol, const KxAtomBase* const (&atoms)[4], float (&pts)[4][3]) {
  for (int i = 0; i < 4; ++i) {
    // Stops at the first null atom; the points already read are discarded by the caller.
    if (!atoms[i]) return false;
    mol.GetCoords(atoms[i], pts[i]);
  }
  return true;
}

// Storage codes of KxConfBase::GetCoordsPtr: 2 double, 3 long double kept as
// double, 4 half; any other code is float.
enum class Storage { kFloat, kDouble, kHalf };
Storage StorageOf(unsigned int code) {
  if (code == 2 || code == 3) return Storage::kDouble;
  if (code == 4) return Storage::kHalf;
  return Storage::kFloat;
}

// Offsets are computed in size_t, so 3*idx cannot wrap in unsigned int. Every index must already
// be checked against the array.
template <class P>
double TorsionAt(const P* xyz, const KxAtomBase* a, const KxAtomBase* b, const KxAtomBase* c, const KxAtomBase* d) {
  return KxDihedral(xyz + 3 * size_t{a->GetIdx()}, xyz + 3 * size_t{b->GetIdx()}, xyz + 3 * size_t{c->GetIdx()},
                    xyz + 3 * size_t{d->GetIdx()});
}

// The side walk's list with the depth at which each level ends.
std::vector<KxAtomBase*> SideAtoms(const KxAtomBase* fixed, const KxAtomBase* start, int limit) {
  std::vector<KxAtomBase*> list;
  // The molecule comes from fixed when given, else from start; its largest atom index sizes the
  // visited table.
  const KxMolBase* mol = fixed ? fixed->GetParent() : start->GetParent();
  const size_t n = mol ? mol->GetMaxAtomIdx() : 0;
  KxScratchArray<unsigned char> visited(n);
  if (n) std::memset(visited.data(), 0, n);
  // Atoms whose index lies outside the table (not of this molecule) are
  // never entered, so a stray bond cannot write past it.
  auto mark = [&](const KxAtomBase* atom) {
    const unsigned int idx = atom->GetIdx();
    if (idx >= n || visited[idx]) return false;
    visited[idx] = 1;
    return true;
  };
  // Marking fixed before the walk is what keeps the walk from crossing it, and marking start stops
  // a ring from leading back into it.
  if (fixed) mark(fixed);
  mark(start);
  list.reserve(35);
  list.push_back(const_cast<KxAtomBase*>(start));
  // levelEnd is the list position where the current depth ends. When i reaches it, depth rises and
  // the new end is the list size, covering the atoms queued by the level just finished. Example
  // with fixed 1, start 2 and limit 1 on 0-1-2-3 with 4 on 2: i=0 queues 3 and 4; at i=1 depth
  // becomes 1, which meets the limit, so the list is {2,3,4}.
  size_t levelEnd = 1;
  unsigned int depth = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i == levelEnd) {
      ++depth;
      levelEnd = list.size();
    }
    // With limit k, atoms at depth k are kept but never expanded, so nothing deeper than k bonds
    // is added.
    if (limit != 0 && depth >= static_cast<unsigned int>(limit)) break;
    const KxAtomBase* atom = list[i];
    std::unique_ptr<KxIterBase<KxBondBase>> bonds(atom->GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      // Bonds whose GetNbr gives null are skipped.
      KxAtomBase* nbr = bonds->Current().GetNbr(atom);
      if (nbr && mark(nbr)) list.push_back(nbr);
    }
  }
  return list;
}

// P is the storage type and W the buffer's working type: half storage is turned in a float buffer
// because KxRotateCoords and KxTranslateCoords take only float or double.
template <class P, class W>
bool SetTorsionIn(KxConfBase& conf, P* xyz, const KxAtomBase* a, const KxAtomBase* b, const KxAtomBase* c,
                  const KxAtomBase* d, double target) {
  const unsigned int maxIdx = conf.GetMaxAtomIdx();
  // Every index is checked before any pointer arithmetic into xyz.
  for (const KxAtomBase* atom : {a, b, c, d})
    if (atom->GetIdx() >= maxIdx) return false;
  // Turning the c side by the difference between target and current torsion sets it; for example,
  // current 0.5 and target 1.0 give a turn of 0.5 rad.
  const double delta = target - TorsionAt(xyz, a, b, c, d);
  double m[9], t[3];
  // The axis runs from c towards b. When they coincide, the call returns false before anything is
  // written.
  if (!KxAxisRotationMatrix(m, t, xyz + 3 * size_t{c->GetIdx()}, xyz + 3 * size_t{b->GetIdx()}, delta))
    return false;

  // The c side with b as the wall and no depth limit; c itself is included and lies on the axis.
  const std::vector<KxAtomBase*> side = SideAtoms(b, c, 0);
  // The buffer holds maxIdx points, so count is capped at maxIdx below.
  KxScratchArray<W> buf(3 * size_t{maxIdx});
  bool metA = false, metD = false;
  unsigned int count = 0;
  for (const KxAtomBase* atom : side) {
    const unsigned int idx = atom->GetIdx();
    // Side atoms are copied out before any coordinate changes, so every refusal here or in the
    // check below leaves the conformer untouched.
    if (idx >= maxIdx || count >= maxIdx) return false;
    metA |= atom == a;
    metD |= atom == d;
    const P* p = xyz + 3 * size_t{idx};
    W* out = buf.data() + 3 * size_t{count++};
    for (int k = 0; k < 3; ++k) out[k] = static_cast<W>(p[k]);
  }
  // Reaching a from c means a ring the flags do not show, and an unreached d is not on the c side;
  // in either case turning would not give the requested torsion.
  if (metA || !metD) return false;

  // Rotation and then translation give m*x + t, the motion KxAxisRotationMatrix describes.
  KxRotateCoords(buf.data(), m, count);
  KxTranslateCoords(buf.data(), t, count);
  const W* in = buf.data();
  // Written back in the order copied out, cast to the storage type; atoms outside the side list
  // are not touched.
  for (const KxAtomBase* atom : side) {
    P* p = xyz + 3 * size_t{atom->GetIdx()};
    for (int k = 0; k < 3; ++k) p[k] = static_cast<P>(in[k]);
    in += 3;
  }
  return true;
}

}  // namespace

// ---- points

double KxDihedral(const float* a, const float* b, const float* c, const float* d) {
  return Dihedral(Load(a), Load(b), Load(c), Load(d));
}
double KxDihedral(const double* a, const double* b, const double* c, const double* d) {
  return Dihedral(Load(a), Load(b), Load(c), Load(d));
}
double KxDihedral(const KxHalfFloat* a, const KxHalfFloat* b, const KxHalfFloat* c, const KxHalfFloat* d) {
  return Dihedral(Load(a), Load(b), Load(c), Load(d));
}

double KxAbsDihedral(const float* a, const float* b, const float* c, const float* d) {
  return std::fabs(KxDihedral(a, b, c, d));
}

double KxAngle(const float* p0, const float* p1, const float* p2) {
  // Vectors from the vertex p1 to the two other points; their normalised dot product is the
  // cosine.
  const Vec3 c = Load(p1);
  const Vec3 u = Sub(Load(p0), c), v = Sub(Load(p2), c);
  const double den = std::sqrt(Dot(u, u) * Dot(v, v));
  // A point coinciding with p1 makes a zero length and gives 0; the clamps below keep acos inside
  // its domain.
  if (den == 0.0) return 0.0;
  const double x = Dot(u, v) / den;
  if (x >= 1.0) return 0.0;
  if (x <= -1.0) return std::numbers::pi;
  return std::acos(x);
}

bool KxAxisRotationMatrix(double* m, double* t, const float* p, const float* q, double angle) {
  return AxisRotation(m, t, p, q, angle);
}
bool KxAxisRotationMatrix(double* m, double* t, const double* p, const double* q, double angle) {
  return AxisRotation(m, t, p, q, angle);
}
bool KxAxisRotationMatrix(double* m, double* t, const KxHalfFloat* p, const KxHalfFloat* q, double angle) {
  return AxisRotation(m, t, p, q, angle);
}

void KxRotateCoords(float* xyz, const double* m, unsigned int count) { Rotate(xyz, m, count); }
void KxRotateCoords(double* xyz, const double* m, unsigned int count) { Rotate(xyz, m, count); }
void KxTranslateCoords(float* xyz, const double* t, unsigned int count) { Translate(xyz, t, count); }
void KxTranslateCoords(double* xyz, const double* t, unsigned int count) { Translate(xyz, t, count); }

// ---- atoms

double KxGetTorsion(const KxMolBase& mol, const KxAtomBase* a, const KxAtomBase* b, const KxAtomBase* c,
                    const KxAtomBase* d) {
  float p[4][3] = {};
  // A null atom yields the KxNoTorsion marker in place of an angle.
  if (!AtomPoints(mol, {a, b, c, d}, p)) return KxNoTorsion;
  return KxDihedral(p[0], p[1], p[2], p[3]);
}

double KxGetAbsTorsion(const KxMolBase& mol, const KxAtomBase* a, const KxAtomBase* b, const KxAtomBase* c,
                       const KxAtomBase* d) {
  float p[4][3] = {};
  if (!AtomPoints(mol, {a, b, c, d}, p)) return KxNoTorsion;
  return KxAbsDihedral(p[0], p[1], p[2], p[3]);
}

double KxGetAngle(const KxMolBase& mol, const KxAtomBase* a, const KxAtomBase* b, const KxAtomBase* c) {
  float p[3][3] = {};  // a refused atom reads as the origin, never as stack garbage
  mol.GetCoords(a, p[0]);
  mol.GetCoords(b, p[1]);
  mol.GetCoords(c, p[2]);
  return KxAngle(p[0], p[1], p[2]);
}

namespace {

// A graph molecule's own atom's stored coordinates (the origin past the
// stored ones), read in place as the molecule's GetCoords reads them; false,
// with `xyz` untouched, where that call must answer. The rules measure
// bonds by the thousand, each through two virtual calls per atom otherwise.
// Where GraphAtomCoords would copy from: the stored point, or the origin.
const float* GraphAtomPoint(const KxMolStorage& graph, const KxAtomBase* atom) {
  using GraphAtom = KxAtomTmplt<KxAtomBaseImpl>;
  // Returned for atoms past the stored coordinates.
  static constexpr float kOrigin[3] = {0.0f, 0.0f, 0.0f};
  // Only the exact graph atom type is read in place; any other dynamic type gives null, which
  // sends the caller to the virtual path.
  if (!atom || &typeid(*atom) != &typeid(GraphAtom)) return nullptr;
  const KxAtomBaseImpl& own = static_cast<const GraphAtom*>(atom)->GetImpl();
  // An atom of another molecule would index the wrong array.
  if (own.parent != graph.GetOwner()) return nullptr;
  const float* stored = graph.GetCoordArray();
  return stored && own.idx < graph.GetCoordCapacity() ? stored + size_t{own.idx} * 3 : kOrigin;
}

// Copies from where GraphAtomPoint points; false leaves xyz unwritten so the caller asks the
// molecule instead.
bool GraphAtomCoords(const KxMolStorage& graph, const KxAtomBase* atom, float* xyz) {
  const float* point = GraphAtomPoint(graph, atom);
  if (!point) return false;
  std::memcpy(xyz, point, 3 * sizeof(float));
  return true;
}

}  // namespace

double KxGetDistance2(const KxMolBase& mol, const KxAtomBase* a, const KxAtomBase* b) {
  // Both atoms the graph molecule's own (nearly every call): read in place,
  // the arithmetic below's without the copies.
  const KxMolStorage* graph = KxGraphStorageOf(mol);
  // Atom b is looked up only when a succeeds; either failing drops to the per-atom path below.
  if (graph) {
    const float* pa = GraphAtomPoint(*graph, a);
    const float* pb = pa ? GraphAtomPoint(*graph, b) : nullptr;
    if (pb) {
      const Vec3 d = Sub(Load(pa), Load(pb));
      return Dot(d, d);
    }
  }
  // Each atom is read separately, in place where possible, otherwise through GetCoords; the zero
  // fill makes an unread point the origin.
  float p[2][3] = {};
  if (!graph || !GraphAtomCoords(*graph, a, p[0])) mol.GetCoords(a, p[0]);
  if (!graph || !GraphAtomCoords(*graph, b, p[1])) mol.GetCoords(b, p[1]);
  const Vec3 d = Sub(Load(p[0]), Load(p[1]));
  return Dot(d, d);
}

// Square root of KxGetDistance2, so both share its in-place path.
double KxGetDistance(const KxMolBase& mol, const KxAtomBase* a, const KxAtomBase* b) {
  return std::sqrt(KxGetDistance2(mol, a, b));
}

// ---- conformers

double KxGetTorsion(const KxConfBase& conf, const KxAtomBase* a, const KxAtomBase* b, const KxAtomBase* c,
                    const KxAtomBase* d) {
  if (!a || !b || !c || !d) return KxNoTorsion;
  const void* xyz = nullptr;
  // GetCoordsPtr sets xyz to the coordinate array and returns its storage code.
  const unsigned int code = conf.GetCoordsPtr(xyz);
  // An atom beyond the array reads nothing; the conformer has no point for it.
  const unsigned int maxIdx = conf.GetMaxAtomIdx();
  // No array, or an index past it, gives 0 rather than the marker.
  if (!xyz) return 0.0;
  for (const KxAtomBase* atom : {a, b, c, d})
    if (atom->GetIdx() >= maxIdx) return 0.0;
  // The float path serves both the float case and every unknown code, reached after the switch.
  switch (StorageOf(code)) {
    case Storage::kDouble:
      return TorsionAt(static_cast<const double*>(xyz), a, b, c, d);
    case Storage::kHalf:
      return TorsionAt(static_cast<const KxHalfFloat*>(xyz), a, b, c, d);
    case Storage::kFloat:
      break;
  }
  return TorsionAt(static_cast<const float*>(xyz), a, b, c, d);
}

bool KxSetTorsion(KxConfBase& conf, const KxAtomBase* a, const KxAtomBase* b, const KxAtomBase* c,
                  const KxAtomBase* d, double angle) {
  if (!a || !b || !c || !d) return false;
  // Without a b-c bond, or with a ring bond, the c side cannot be turned on its own.
  const KxBondBase* bond = b->GetBond(c);
  if (!bond || bond->IsInRing()) return false;
  void* xyz = nullptr;
  const unsigned int code = conf.GetCoordsPtr(xyz);
  if (!xyz) return false;
  // The storage code picks the element type and the working type: doubles are turned in double,
  // halves and floats in float.
  switch (StorageOf(code)) {
    case Storage::kDouble:
      return SetTorsionIn<double, double>(conf, static_cast<double*>(xyz), a, b, c, d, angle);
    case Storage::kHalf:
      return SetTorsionIn<KxHalfFloat, float>(conf, static_cast<KxHalfFloat*>(xyz), a, b, c, d, angle);
    case Storage::kFloat:
      break;
  }
  return SetTorsionIn<float, float>(conf, static_cast<float*>(xyz), a, b, c, d, angle);
}

// ---- graph walks

KxIterBase<KxAtomBase>* KxBondSideAtoms(const KxAtomBase* fixed, const KxAtomBase* start, int limit) {
  // A null start has no molecule to walk, so an empty iterator is returned and callers loop the
  // same way.
  if (!start) return new KxEmptyIter<KxAtomBase>();
  return new KxVectorPtrCacheIter<KxAtomBase>(SideAtoms(fixed, start, limit));
}

KxIterBase<KxAtomBase>* KxGetPathAtoms(const KxAtomBase* from, const KxAtomBase* to,
                                       const KxUnaryPredicate<KxBondBase>& excluded) {
  if (!from || !to) return new KxEmptyIter<KxAtomBase>();
  const KxMolBase* mol = from->GetParent();
  const size_t n = mol ? mol->GetMaxAtomIdx() : 0;
  // A from index outside the table cannot be marked. A null parent makes n 0 and lands here too.
  if (from->GetIdx() >= n) return new KxEmptyIter<KxAtomBase>();
  // pred doubles as the visited mark: non-null means already queued. from is its own predecessor,
  // so it is never re-entered and the backtrack below stops on it.
  KxScratchArray<const KxAtomBase*> pred(n);
  std::fill_n(pred.data(), n, nullptr);
  pred[from->GetIdx()] = from;

  std::vector<const KxAtomBase*> queue;
  std::vector<const KxAtomBase*> refused;  // neighbours of the current atom whose first bond was excluded
  queue.push_back(from);
  bool found = false;
  // The queue is a vector read from head in queued order, so when to first comes up it is at the
  // least bond count from from.
  for (size_t head = 0; head < queue.size(); ++head) {
    const KxAtomBase* x = queue[head];
    // to is checked when dequeued, so from == to is found before any bond is judged and gives from
    // alone even when every bond is excluded.
    if (x == to) {
      found = true;
      break;
    }
    // refused holds neighbours of x only, so it is cleared for each atom.
    refused.clear();
    std::unique_ptr<KxIterBase<KxBondBase>> bonds(x->GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      const KxBondBase& bond = bonds->Current();
      const KxAtomBase* y = bond.GetNbr(x);
      if (!y || y->GetIdx() >= n || pred[y->GetIdx()]) continue;
      // The bond judged is x's first live bond to y: a second bond to the
      // same neighbour never opens a way the first one closed.
      if (std::find(refused.begin(), refused.end(), y) != refused.end()) continue;
      if (excluded(bond)) {
        refused.push_back(y);
        continue;
      }
      // The first reach sets the predecessor; later, longer ways to y are skipped by the pred
      // check.
      pred[y->GetIdx()] = x;
      queue.push_back(y);
    }
  }
  if (!found) return new KxEmptyIter<KxAtomBase>();

  // Follows pred from to back to from, pushing each atom to the front so the path reads from
  // first.
  auto* path = new std::deque<KxAtomBase*>();
  for (const KxAtomBase* atom = to;; atom = pred[atom->GetIdx()]) {
    path->push_front(const_cast<KxAtomBase*>(atom));
    if (atom == from) break;
  }
  return new KxDequePtrCacheIter<KxAtomBase>(path, true);
}

}  // namespace KxChem
