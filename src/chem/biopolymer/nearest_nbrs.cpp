// Pair search over 3D coordinates. The pair test takes differences in double
// from float coordinates and rejects axis by axis, so far pairs cost little.
#include "chem/biopolymer/nearest_nbrs.h"

#include <cmath>
#include <memory>

#include "system/byte_stream.h"
#include "system/iterator_kinds.h"
#include "system/merge_sort.h"

namespace KxChem {

using KxPlatform::KxScratchArray;
using KxSystem::KxEmptyIter;
using KxSystem::KxVectorCacheIter;

namespace {

// Larger cell indices would let 239 * ix overflow into neighbouring keys of
// near cells only by wrapping, which the exact key match tolerates; the clamp
// exists so that the float-to-int conversion is always defined.
constexpr double kCellClamp = 268435456.0;

// Keeps a copy of the coordinates next to the atom, so sorting moves each atom together with its
// coordinates, and &x serves as a float triple for the pair test.
struct Point {
  KxAtomBase* atom;
  float x, y, z;
};

bool Finite(const float* xyz) { return std::isfinite(xyz[0]) && std::isfinite(xyz[1]) && std::isfinite(xyz[2]); }

// Squared distance when below c2, else a negative value.
double PairDistance2(const float* a, const float* b, double c2) {
  const double dx = static_cast<double>(a[0]) - static_cast<double>(b[0]);
  double d2 = dx * dx;
  // Rejecting after each axis skips the remaining subtractions for pairs already too far apart
  // along x, or along x and y.
  if (d2 > c2) return -1.0;
  const double dy = static_cast<double>(a[1]) - static_cast<double>(b[1]);
  d2 += dy * dy;
  if (d2 > c2) return -1.0;
  const double dz = static_cast<double>(a[2]) - static_cast<double>(b[2]);
  d2 += dz * dz;
  return d2 < c2 ? d2 : -1.0;  // a NaN sum fails too
}

// The atoms in iteration order with finite coordinates inside the array.
std::vector<Point> CollectPoints(const KxMolBase& mol, const float* coords) {
  std::vector<Point> pts;
  pts.reserve(mol.NumAtoms());
  const unsigned int maxIdx = mol.GetMaxAtomIdx();
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase* atom = it->CurrentPtr();
    const unsigned int idx = atom->GetIdx();
    // The coordinate array holds three floats per index below GetMaxAtomIdx; an atom with a larger
    // index has no slot and is left out.
    if (idx >= maxIdx) continue;
    const float* xyz = coords + 3 * static_cast<size_t>(idx);
    if (!Finite(xyz)) continue;
    pts.push_back({atom, xyz[0], xyz[1], xyz[2]});
  }
  return pts;
}

void AllPairs(const std::vector<Point>& pts, double c2, std::vector<KxNbrs>& out) {
  for (size_t i = 0; i < pts.size(); ++i) {
    // j starts after i, so each pair is tested once and its first atom is the one met earlier in
    // atom order.
    for (size_t j = i + 1; j < pts.size(); ++j) {
      const double d2 = PairDistance2(&pts[i].x, &pts[j].x, c2);
      if (d2 >= 0.0) out.push_back({pts[i].atom, pts[j].atom, d2});
    }
  }
}

int CompareZ(const void* a, const void* b) {
  const float za = static_cast<const Point*>(a)->z;
  const float zb = static_cast<const Point*>(b)->z;
  return za > zb ? 1 : (zb > za ? -1 : 0);
}

void SweepZ(std::vector<Point>& pts, double cutoff, double c2, std::vector<KxNbrs>& out) {
  KxSystem::KxMergeSort(pts.data(), pts.size(), sizeof(Point), CompareZ);
  for (size_t i = 0; i < pts.size(); ++i) {
    const double limit = static_cast<double>(pts[i].z) + cutoff;
    // The points are ascending in z, so once one lies more than the cutoff above point i, all
    // later ones do too and the scan stops. Pairs inside the slab still take the full distance
    // test, and the lower point in z comes first.
    for (size_t j = i + 1; j < pts.size() && static_cast<double>(pts[j].z) <= limit; ++j) {
      const double d2 = PairDistance2(&pts[i].x, &pts[j].x, c2);
      if (d2 >= 0.0) out.push_back({pts[i].atom, pts[j].atom, d2});
    }
  }
}

int32_t KeyOf(const float* xyz, double inverse) {
  return KxCellKey(KxCellIndex(xyz[0], inverse), KxCellIndex(xyz[1], inverse), KxCellIndex(xyz[2], inverse));
}

}  // namespace

int32_t KxCellIndex(double coord, double inverseEdge) {
  double v = coord * inverseEdge;
  // The negated test catches NaN, mapped to 0, as well as values at or above the clamp. Example:
  // coordinate 3.7 with inverse edge 1/1.5 gives 2.47, so index 2; -0.4 gives -0.27, which
  // truncates to 0.
  if (!(v < kCellClamp)) v = std::isnan(v) ? 0.0 : kCellClamp;
  if (v < -kCellClamp) v = -kCellClamp;
  return static_cast<int32_t>(v);
}

int32_t KxCellKey(int32_t ix, int32_t iy, int32_t iz) {
  // Unsigned arithmetic makes the wrap defined. Example: (1, 2, 3) gives 239 + 274 + 39 = 552.
  // Different cells can share a key; the distance test rejects any far atoms this brings in.
  const uint32_t key = 239u * static_cast<uint32_t>(ix) + 137u * static_cast<uint32_t>(iy) +
                       13u * static_cast<uint32_t>(iz);
  return static_cast<int32_t>(key);
}

// The 27 values are all distinct, so a stored cell's key matches at most one probe, and each pair
// is reported once per query.
const int32_t KxCellProbeOffsets[27] = {
    -239 - 137 - 13, -239 - 137, -239 - 137 + 13, -239 - 13, -239, -239 + 13, -239 + 137 - 13, -239 + 137,
    -239 + 137 + 13, -137 - 13,  -137,            -137 + 13, -13,  0,         13,              137 - 13,
    137,             137 + 13,   239 - 137 - 13,  239 - 137, 239 - 137 + 13, 239 - 13, 239, 239 + 13,
    239 + 137 - 13,  239 + 137,  239 + 137 + 13};

// ---------------------------------------------------------------------------
// Spatial hash

template <class Policy>
KxLocalHashImpl<Policy>::KxLocalHashImpl(const KxMolBase& mol, const float* coords, double cutoff)
    : cutoff2_(cutoff * cutoff), cutoff_(cutoff), inverseCutoff_(1.0 / cutoff) {
  const unsigned int n = mol.NumAtoms();
  while (bucketCount_ * 2 <= n && bucketCount_ < (1u << 30)) bucketCount_ *= 2;
  bucketMask_ = bucketCount_ - 1;
  // Holds one cell per atom, at least one so the array is never zero-sized; the trailing ()
  // value-initialises every bucket head to null.
  cells_ = new Cell[n > 0 ? n : 1];
  heads_ = new Cell*[bucketCount_]();
  results_ = new std::vector<KxNbrs>();
  const unsigned int maxIdx = mol.GetMaxAtomIdx();
  unsigned int used = 0;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid() && used < n; it->Next()) {
    KxAtomBase* atom = it->CurrentPtr();
    const unsigned int idx = atom->GetIdx();
    if (idx >= maxIdx) continue;
    const float* xyz = coords + 3 * static_cast<size_t>(idx);
    if (!Finite(xyz)) continue;
    Cell& cell = cells_[used++];
    cell.atom = atom;
    cell.x = xyz[0];
    cell.y = xyz[1];
    cell.z = xyz[2];
    cell.key = KeyOf(xyz, inverseCutoff_);
    // Probing before inserting matches this atom only against atoms stored earlier. This gives no
    // self pair, each pair once, and the stored atom first.
    Probe(xyz, atom, *results_);
    const uint32_t bucket = static_cast<uint32_t>(cell.key) & bucketMask_;
    cell.next = heads_[bucket];
    heads_[bucket] = &cell;
  }
}

template <class Policy>
KxLocalHashImpl<Policy>::~KxLocalHashImpl() {
  delete[] cells_;
  delete[] heads_;
  delete results_;
}

template <class Policy>
std::vector<KxNbrs>* KxLocalHashImpl<Policy>::TakeResults() {
  // Hands over the vector and leaves null behind, so the destructor's delete no longer frees it.
  std::vector<KxNbrs>* r = results_;
  results_ = nullptr;
  return r;
}

template <class Policy>
void KxLocalHashImpl<Policy>::Probe(const float* xyz, KxAtomBase* query, std::vector<KxNbrs>& out) const {
  if (!Finite(xyz)) return;
  const int32_t key = KeyOf(xyz, inverseCutoff_);
  for (const int32_t off : KxCellProbeOffsets) {
    // Uses the same unsigned wrap as KxCellKey, so the probe equals the key the neighbouring cell
    // would get.
    const int32_t probe = static_cast<int32_t>(static_cast<uint32_t>(key) + static_cast<uint32_t>(off));
    for (const Cell* c = heads_[static_cast<uint32_t>(probe) & bucketMask_]; c; c = c->next) {
      // A bucket mixes keys that share low bits, so only an exact key match counts.
      if (c->key != probe) continue;
      const double d2 = PairDistance2(&c->x, xyz, cutoff2_);
      if (d2 >= 0.0) out.push_back({c->atom, query, d2});
    }
  }
}

template <class Policy>
KxIterBase<KxNbrs>* KxLocalHashImpl<Policy>::GetPointNbrs(float x, float y, float z) const {
  auto* out = new std::vector<KxNbrs>();
  const float xyz[3] = {x, y, z};
  Probe(xyz, nullptr, *out);
  return new KxVectorCacheIter<KxNbrs>(out, true);
}

template <class Policy>
KxIterBase<KxNbrs>* KxLocalHashImpl<Policy>::GetAtomNbrs(KxAtomBase* atom) const {
  auto* out = new std::vector<KxNbrs>();
  float xyz[3];
  // An atom without a parent or coordinates yields an empty iterator. With a positive cutoff, a
  // stored atom also meets itself at distance 0.
  if (atom && atom->GetParent() && atom->GetParent()->GetCoords(atom, xyz)) Probe(xyz, atom, *out);
  return new KxVectorCacheIter<KxNbrs>(out, true);
}

template <class Policy>
KxIterBase<KxNbrs>* KxLocalHashImpl<Policy>::GetMolNbrs(const KxMolBase& mol) const {
  auto* out = new std::vector<KxNbrs>();
  float xyz[3];
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    if (mol.GetCoords(it->CurrentPtr(), xyz)) Probe(xyz, it->CurrentPtr(), *out);
  }
  return new KxVectorCacheIter<KxNbrs>(out, true);
}

template class KxLocalHashImpl<DoSelfLookup>;

// ---------------------------------------------------------------------------

KxIterBase<KxNbrs>* KxGetNearestNbrs(const KxMolBase& mol, double cutoff, unsigned int method) {
  const size_t count = 3 * static_cast<size_t>(mol.GetMaxAtomIdx());
  // Allocates three floats per index up to GetMaxAtomIdx, never fewer than three, so the scratch
  // array is not empty.
  KxScratchArray<float> coords(count > 0 ? count : 3);
  if (!mol.GetCoords(coords.data())) return nullptr;
  return KxGetNearestNbrsFromCoords(mol, coords.data(), cutoff, method);
}

KxIterBase<KxNbrs>* KxGetNearestNbrsFromCoords(const KxMolBase& mol, const float* coords, double cutoff,
                                               unsigned int method) {
  const unsigned int n = mol.NumAtoms();
  // The negated comparison also turns away a NaN cutoff.
  if (n < 2 || !(cutoff > 0.0) || !coords) return new KxEmptyIter<KxNbrs>();
  // Example: 12 atoms choose all pairs, 50 choose the sweep, and 101 choose the hash.
  if (method == 0) method = n < 13 ? 1 : (n <= 100 ? 2 : 3);
  const double c2 = cutoff * cutoff;
  std::vector<KxNbrs>* out = nullptr;
  if (method == 1 || method == 2) {
    std::vector<Point> pts = CollectPoints(mol, coords);
    out = new std::vector<KxNbrs>();
    if (method == 1) {
      AllPairs(pts, c2, *out);
    } else {
      SweepZ(pts, cutoff, c2, *out);
    }
  } else {
    KxLocalHashImpl<DoSelfLookup> hash(mol, coords, cutoff);
    // The results are taken before the local hash is destroyed; the hash's cell and bucket arrays
    // are freed with it.
    out = hash.TakeResults();
  }
  return new KxVectorCacheIter<KxNbrs>(out, true);
}

}  // namespace KxChem
