/*
 * Reads and writes CCP4 density maps in terms of the grid classes. Reading takes a 1024-byte
 * header, detects byte order from the first word, and skips symmetry records. It then reads mode-2
 * words or mode-0 bytes, reorders them from file column/row/section order into x-fastest memory,
 * and passes them to KxZarbGridFromCellMap, which extends periodic axes and derives dimensions,
 * unit cell, spacing and mid. Writing first fills a KxCCP4Map, either from a scalar grid resampled
 * onto an odd lattice or from a zarb grid with a cell matrix, and KxCCP4MapTakeValues supplies the
 * statistics. KxWriteCCP4Map then emits the header, symmetry records and values.
 */
#include "grid/formats/ccp4_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "grid/formats/grd_grid.h"
#include "grid/formats/grid_formats_internal.h"
#include "grid/grid_convert.h"
#include "grid/skew_grid.h"
#include "system/error_handler.h"

namespace KxSystem {

using KxPlatform::kxistream;
using KxPlatform::kxostream;
namespace gfi = grid_formats_internal;

// Frees the value and symmetry storage and blanks the skew, reserved and label fields. Dimensions,
// mode, axes, cell and statistics are left untouched here.
void KxCCP4Map::Reset() {
  symmetry.clear();
  symmetry.shrink_to_fit();
  values.clear();
  values.shrink_to_fit();
  nsymbt = 0;
  nlabl = 0;
  lskflg = 0;
  std::fill(std::begin(skwmat), std::end(skwmat), 0.0f);
  std::fill(std::begin(skwtrn), std::end(skwtrn), 0.0f);
  std::fill(std::begin(reserved), std::end(reserved), 0);
  std::memset(labels, ' ', sizeof labels);
}

// Maps file indices (column c, row r, section s) to an x-fastest memory index, choosing the
// formula from the mapc/mapr pair; maps is implied by the pair. Worked: mapc 2 with mapr 1 is case
// 21, so r varies fastest in memory. Any other pair, such as equal axes or values outside 1..3,
// gives -1.
int64_t KxCCP4MemoryIndex(const KxCCP4Map& m, int64_t c, int64_t r, int64_t s) {
  const int64_t NC = m.nc, NR = m.nr, NS = m.ns;
  switch (m.mapc * 10 + m.mapr) {
    case 12: return (s * NR + r) * NC + c;
    case 13: return (r * NS + s) * NC + c;
    case 21: return (s * NC + c) * NR + r;
    case 23: return (r * NC + c) * NS + s;
    case 31: return (c * NS + s) * NR + r;
    case 32: return (c * NR + r) * NS + s;
    default: return -1;
  }
}

namespace {

// Word `n` (1-based) of a 1024-byte header.
int32_t HeaderInt(const unsigned char* head, int n, bool swap) {
  // Word n sits at byte offset 4(n - 1), so word 24 is at offset 92. memcpy avoids unaligned
  // loads, and any swap is applied to the raw bits before they become a signed value.
  uint32_t raw;
  std::memcpy(&raw, head + 4 * (n - 1), 4);
  if (swap) raw = gfi::Swap32(raw);
  int32_t v;
  std::memcpy(&v, &raw, 4);
  return v;
}

// The float is the bit pattern of the possibly swapped integer, so swapped files need no separate
// float path.
float HeaderFloat(const unsigned char* head, int n, bool swap) {
  const int32_t i = HeaderInt(head, n, swap);
  float v;
  std::memcpy(&v, &i, 4);
  return v;
}

// Words are stored in native byte order; nothing is swapped when writing.
void PutInt(unsigned char* head, int n, int32_t v) { std::memcpy(head + 4 * (n - 1), &v, 4); }
void PutFloat(unsigned char* head, int n, float v) { std::memcpy(head + 4 * (n - 1), &v, 4); }

// Mode-0 bytes as values, read in pieces so that the count from the header
// never allocates ahead of the input.
bool ReadCCP4ByteValues(kxistream& in, std::vector<float>& out, uint64_t count, float amin, float amax) {
  // Each signed byte b becomes amin + step * (b + 128), so -128 maps exactly to amin.
  const float step = (amax - amin) * 0.00392f;
  signed char buf[65536];
  while (count > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, sizeof buf));
    const size_t got = in.read(buf, n);
    // Bytes from a short read are still appended before the function fails, so out may hold a
    // partial count.
    for (size_t i = 0; i < got; ++i) out.push_back(amin + step * static_cast<float>(buf[i] + 128));
    if (got < n) return false;
    count -= n;
  }
  return true;
}

// Inverse of a row-major 3 x 3 matrix by cofactors; false when singular.
bool InvertMatrix(const double m[9], double inv[9]) {
  // The cofactors of the first row give the determinant. A zero or non-finite determinant is
  // refused, so no division by zero follows.
  const double c00 = m[4] * m[8] - m[5] * m[7];
  const double c01 = m[5] * m[6] - m[3] * m[8];
  const double c02 = m[3] * m[7] - m[4] * m[6];
  const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  if (det == 0.0 || !std::isfinite(det)) return false;
  const double k = 1.0 / det;
  inv[0] = c00 * k;
  inv[1] = (m[2] * m[7] - m[1] * m[8]) * k;
  inv[2] = (m[1] * m[5] - m[2] * m[4]) * k;
  inv[3] = c01 * k;
  inv[4] = (m[0] * m[8] - m[2] * m[6]) * k;
  inv[5] = (m[2] * m[3] - m[0] * m[5]) * k;
  inv[6] = c02 * k;
  inv[7] = (m[1] * m[6] - m[0] * m[7]) * k;
  inv[8] = (m[0] * m[4] - m[1] * m[3]) * k;
  return true;
}

// Reset keeps nothing from an earlier fill. Axes 1, 2, 3 make file order equal memory order, which
// KxWriteCCP4Map writes out without regathering.
void FillWriteDefaults(KxCCP4Map& map) {
  map.Reset();
  map.mode = 2;
  map.mapc = 1;
  map.mapr = 2;
  map.maps = 3;
  std::memcpy(map.stamp, "MAP ", 4);
  const unsigned char machst[4] = {0x44, 0x41, 0x00, 0x00};
  std::memcpy(map.machst, machst, 4);
}

}  // namespace

// Tiles an nx x ny x nz block (x fastest) into an nx2 x ny2 x nz2 block by wrapping each index
// modulo the smaller extent. Worked: with nx 4 and nx2 5, x = 4 takes the value at x = 0, so the
// first plane repeats. values must already hold the smaller block, and a failed check leaves
// values as they were.
bool KxExtendPeriodicValues(int nx, int ny, int nz, int nx2, int ny2, int nz2, std::vector<float>& values) {
  if (nx < 1 || ny < 1 || nz < 1) return false;
  const int64_t total = KxGridCountFits(nx2, ny2, nz2);
  if (total < 1 || nx2 < 1 || ny2 < 1) return false;
  if (static_cast<uint64_t>(nx) * static_cast<uint64_t>(ny) * static_cast<uint64_t>(nz) > values.size()) return false;
  // The output is built separately and swapped in at the end, so the source block stays readable
  // while out is being filled.
  std::vector<float> out(static_cast<size_t>(total), 0.0f);
  size_t k = 0;
  for (int z = 0; z < nz2; ++z) {
    const size_t zo = static_cast<size_t>(z % nz) * static_cast<size_t>(ny);
    for (int y = 0; y < ny2; ++y) {
      const float* row = values.data() + (zo + static_cast<size_t>(y % ny)) * static_cast<size_t>(nx);
      for (int x = 0; x < nx2; ++x) out[k++] = row[x % nx];
    }
  }
  values.swap(out);
  return true;
}

bool KxZarbGridFromCellMap(KxZarbGrid& grid, std::vector<float>& values, const float cell[6], int nx, int ny,
                           int nz, int last[3], const int first[3], unsigned periodic) {
  // Bit i of periodic marks axis i as spanning one whole period. Such an axis gains one point, a
  // copy of its first plane, and its last index grows by one. Worked: first 0 and last 4 give d 4
  // and d2 5, and last becomes 5.
  if (periodic & 7u) {
    int d[3], d2[3];
    for (int i = 0; i < 3; ++i) {
      const int64_t di = static_cast<int64_t>(last[i]) - first[i];
      if (di < 0 || di >= INT32_MAX) return false;
      d[i] = static_cast<int>(di);
      d2[i] = d[i] + ((periodic >> i) & 1u ? 1 : 0);
    }
    if (!KxExtendPeriodicValues(d[0], d[1], d[2], d2[0], d2[1], d2[2], values)) return false;
    for (int i = 0; i < 3; ++i)
      if ((periodic >> i) & 1u) ++last[i];
  }
  int64_t dims[3];
  for (int i = 0; i < 3; ++i) {
    dims[i] = static_cast<int64_t>(last[i]) - first[i];
    // Dimensions are taken after the extension, so a periodic axis includes the added point.
    if (dims[i] < 0 || dims[i] > INT32_MAX) return false;
  }
  if (!grid.SetDimensions(static_cast<unsigned>(dims[0]), static_cast<unsigned>(dims[1]),
                          static_cast<unsigned>(dims[2])))
    return false;
  const uint32_t size = grid.GetSize();
  if (values.size() < size) return false;
  // Only grid.GetSize() values are copied; any values beyond that are ignored.
  std::memcpy(grid.GetFloatGrids().GetValues(), values.data(), size * sizeof(float));

  // A cell that gives no finite, positive step or no finite matrix would
  // leave the grid without a usable geometry.
  if (nx < 1 || ny < 1 || nz < 1) return false;
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(cell[i])) return false;
  // The expected spacing is the smallest cell length per interval. Worked: cell 20, 30, 40 with
  // intervals 40, 60, 80 gives 0.5 on every axis.
  const float step =
      std::min(cell[0] / static_cast<float>(nx), std::min(cell[1] / static_cast<float>(ny), cell[2] / static_cast<float>(nz)));
  if (!(step > 0.0f) || !std::isfinite(step)) return false;
  grid.SetUnitCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], static_cast<unsigned>(nx),
                   static_cast<unsigned>(ny), static_cast<unsigned>(nz));
  float m[9];
  grid.GetCellMatrix(m);
  for (float v : m)
    if (!std::isfinite(v)) return false;
  const double s = grid.GetSpacing();
  // SetUnitCell derives the grid's own spacing, and the map is refused unless that spacing matches
  // step exactly.
  if (grid.GetSpacing() != step) return false;

  double sum[3];
  // first + last - 1 is twice the centre index, so s / 2 times the cell matrix applied to it gives
  // the centre's position. Worked: first 0 and last 5 give 4, so the centre index is 2.
  for (int i = 0; i < 3; ++i) sum[i] = static_cast<double>(first[i]) + static_cast<double>(last[i]) - 1.0;
  float mid[3];
  for (int i = 0; i < 3; ++i)
    mid[i] = static_cast<float>(s / 2.0 * (m[3 * i] * sum[0] + m[3 * i + 1] * sum[1] + m[3 * i + 2] * sum[2]));
  if (!grid.SetMid(mid[0], mid[1], mid[2])) return false;
  // All three flags are set, whatever periodic held.
  grid.SetPeriodicFlags(7);
  return true;
}

bool KxReadCCP4Map(kxistream& in, KxZarbGrid& grid) {
  unsigned char head[1024];
  if (!gfi::ReadExact(in, head, sizeof head)) return false;
  int32_t first_word;
  std::memcpy(&first_word, head, 4);
  // The first word is the column count. If its native reading falls outside -131072..131072, the
  // header is taken as byte-swapped.
  const bool swap = !(first_word >= -131072 && first_word <= 131072);

  KxCCP4Map map;
  map.nc = HeaderInt(head, 1, swap);
  map.nr = HeaderInt(head, 2, swap);
  map.ns = HeaderInt(head, 3, swap);
  map.mode = HeaderInt(head, 4, swap);
  // Only modes 0 and 2 are accepted, and any other mode fails before a value is read.
  if (map.mode != 0 && map.mode != 2) return false;
  map.ncstart = HeaderInt(head, 5, swap);
  map.nrstart = HeaderInt(head, 6, swap);
  map.nsstart = HeaderInt(head, 7, swap);
  map.nx = HeaderInt(head, 8, swap);
  map.ny = HeaderInt(head, 9, swap);
  map.nz = HeaderInt(head, 10, swap);
  for (int i = 0; i < 6; ++i) map.cell[i] = HeaderFloat(head, 11 + i, swap);
  map.mapc = HeaderInt(head, 17, swap);
  map.mapr = HeaderInt(head, 18, swap);
  map.maps = HeaderInt(head, 19, swap);
  for (int32_t a : {map.mapc, map.mapr, map.maps})
    if (a < 1 || a > 3) return false;
  map.amin = HeaderFloat(head, 20, swap);
  map.amax = HeaderFloat(head, 21, swap);
  map.amean = HeaderFloat(head, 22, swap);
  map.ispg = HeaderInt(head, 23, swap);
  // nsymbt is the byte count of the symmetry records. Only whole 80-byte records are skipped: 100
  // skips 80, and anything below 80 skips nothing.
  map.nsymbt = HeaderInt(head, 24, swap);
  map.arms = HeaderFloat(head, 55, swap);
  map.nlabl = HeaderInt(head, 56, swap);
  // Symmetry records are skipped, not kept.
  if (map.nsymbt >= 80 && !in.skip(static_cast<int64_t>(map.nsymbt / 80) * 80)) return false;

  if (map.nc < 1 || map.nr < 1 || map.ns < 1) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid CCP4 grid dimensions: %i %i %i", map.nc, map.nr, map.ns);
    return false;
  }
  // count must be at least 1; a product that KxGridCountFits refuses stops the read here.
  const int64_t count = KxGridCountFits(map.nc, map.nr, map.ns);
  if (count < 1) return false;

  std::vector<float> raw;
  const bool got = map.mode == 2 ? gfi::AppendWords(in, raw, static_cast<uint64_t>(count), swap)
                                 : ReadCCP4ByteValues(in, raw, static_cast<uint64_t>(count), map.amin, map.amax);
  if (!got) return false;

  const int ac = map.mapc - 1, ar = map.mapr - 1, as = map.maps - 1;
  // The axes must be a permutation of 1, 2, 3. This is checked only after the values are read, so
  // on failure the input has already been consumed.
  if (ac == ar || ac == as || ar == as) return false;

  // Cell-axis extents and strides of the X-fastest memory order.
  int64_t ext[3];
  ext[ac] = map.nc;
  ext[ar] = map.nr;
  ext[as] = map.ns;
  // ext holds the point count along each cell axis, and stride holds the x-fastest step for each
  // axis. Worked: mapc 3, mapr 1, maps 2 gives ext {nr, ns, nc}, so a column step is nr * ns and a
  // row step is 1.
  const int64_t stride[3] = {1, ext[0], ext[0] * ext[1]};
  map.values.resize(raw.size());
  {
    const int64_t sc = stride[ac], sr = stride[ar], ss = stride[as];
    size_t k = 0;
    for (int64_t s = 0; s < map.ns; ++s)
      for (int64_t r = 0; r < map.nr; ++r) {
        // The file runs column fastest, then row, then section, and each element is scattered to
        // its cell-axis position.
        float* base = map.values.data() + s * ss + r * sr;
        for (int64_t c = 0; c < map.nc; ++c) base[c * sc] = raw[k++];
      }
  }
  // Swapping with an empty vector frees raw before the grid is built, so only one full copy of the
  // values is alive.
  std::vector<float>().swap(raw);

  int first[3], last[3];
  const int32_t starts[3] = {map.ncstart, map.nrstart, map.nsstart};
  const int32_t counts[3] = {map.nc, map.nr, map.ns};
  const int axes[3] = {ac, ar, as};
  for (int k = 0; k < 3; ++k) {
    // Computed in 64 bits so that start + count is checked against INT32_MAX before it is
    // narrowed.
    const int64_t l = static_cast<int64_t>(starts[k]) + counts[k];  // one past the last index
    if (l > INT32_MAX) return false;
    first[axes[k]] = starts[k];
    last[axes[k]] = static_cast<int>(l);
  }
  const int32_t intervals[3] = {map.nx, map.ny, map.nz};
  unsigned periodic = 0;
  // An axis is periodic when its interval count equals its point extent, meaning the map covers
  // one whole cell along that axis.
  for (int i = 0; i < 3; ++i)
    if (static_cast<int64_t>(intervals[i]) == static_cast<int64_t>(last[i]) - first[i]) periodic |= 1u << i;

  // The grid is cleared first, so after a success nothing of its earlier content remains. A later
  // failure leaves whatever was set up to that point.
  grid.Clear();
  if (!KxZarbGridFromCellMap(grid, map.values, map.cell, map.nx, map.ny, map.nz, last, first, periodic))
    return false;
  grid.SetTitle("ccp4 map");
  grid.SetSpaceGroup(static_cast<unsigned>(map.ispg));
  grid.SetData<float>("AMEAN", map.amean);
  grid.SetData<float>("AMIN", map.amin);
  grid.SetData<float>("AMAX", map.amax);
  grid.SetData<float>("ARMS", map.arms);
  return true;
}

bool KxCCP4MapTakeValues(KxCCP4Map& map, const KxBase& holder, const float* values, uint32_t count) {
  map.values.assign(values, values + count);
  // With kx_no_norm and a cached SIGMA, the copied values are multiplied back by sigma. A sigma of
  // 0 makes the function fail instead.
  if (holder.HasData("kx_no_norm") && holder.HasData("SIGMA")) {
    const float sigma = holder.GetData<float>(KxGetTagId("SIGMA"));
    if (sigma == 0.0f) {
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "KxWriteCCP4: cached SIGMA value is 0.0, grid values will be zero, failing...");
      return false;
    }
    KxErrorHandler::Detail(KxGlobalErrorHandler, "Unnormalizing by sigma %1.19f", static_cast<double>(sigma));
    for (float& v : map.values) v = static_cast<float>(static_cast<double>(v) * sigma);
  }
  double sum = 0.0;
  // lo and hi start at the float extremes, so the first value replaces both.
  float lo = 3.4028235e38f, hi = -3.4028235e38f;
  for (float v : map.values) {
    sum += v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // An empty vector divides by 1 instead of 0, giving a mean and rms of 0.
  const double n = map.values.empty() ? 1.0 : static_cast<double>(map.values.size());
  const double mean = sum / n;
  double dev = 0.0;
  for (float v : map.values) dev += (v - mean) * (v - mean);
  // AMIN and AMAX come from the holder only when all four statistics are cached there. AMEAN and
  // ARMS are always recomputed from the values, with ARMS as the root mean square deviation from
  // the mean.
  if (holder.HasData("ARMS") && holder.HasData("AMEAN") && holder.HasData("AMIN") && holder.HasData("AMAX")) {
    map.amin = holder.GetData<float>(KxGetTagId("AMIN"));
    map.amax = holder.GetData<float>(KxGetTagId("AMAX"));
  } else {
    map.amin = lo;
    map.amax = hi;
  }
  map.amean = static_cast<float>(mean);
  map.arms = static_cast<float>(std::sqrt(dev / n));
  return true;
}

bool KxCCP4MapFromScalarGrid(KxCCP4Map& map, const KxScalarGrid& grid) {
  FillWriteDefaults(map);
  map.cell[3] = map.cell[4] = map.cell[5] = 90.0f;
  // The cell is only a frame around the values: no symmetry may be applied
  // to them, so the map declares P 1.
  map.ispg = 1;
  const unsigned dims[3] = {grid.GetXDim(), grid.GetYDim(), grid.GetZDim()};
  int32_t odd[3];
  for (int i = 0; i < 3; ++i) {
    // Bounded so that 2 * nc still fits in int32 later on.
    if (dims[i] >= static_cast<unsigned>(INT32_MAX / 2)) return false;
    // Each dimension is rounded up to odd, so 4 becomes 5 and 5 stays 5.
    odd[i] = static_cast<int32_t>((dims[i] & ~1u) + 1);
  }
  if (KxGridCountFits(odd[0], odd[1], odd[2]) < 1) return false;
  map.nc = odd[0];
  map.nr = odd[1];
  map.ns = odd[2];
  // With the interval count twice the point count, no axis spans a whole cell, so KxReadCCP4Map
  // extends none of them.
  map.nx = 2 * map.nc;
  map.ny = 2 * map.nr;
  map.nz = 2 * map.ns;
  const float s = grid.GetSpacing();
  if (!(s > 0.0f) || !std::isfinite(s)) return false;
  const float mid_in[3] = {grid.GetXMid(), grid.GetYMid(), grid.GetZMid()};
  float mid[3];
  // The mid is snapped to a whole number of spacings so that lattice points fall on integer map
  // indices.
  for (int i = 0; i < 3; ++i)
    mid[i] = static_cast<float>(gfi::RoundHalfTowardZero(static_cast<double>(mid_in[i] / s))) * s;
  KxScalarGrid lattice(static_cast<unsigned>(map.nc), static_cast<unsigned>(map.nr), static_cast<unsigned>(map.ns),
                       mid[0], mid[1], mid[2], s, "", nullptr);
  // The source values are interpolated onto the odd lattice around the snapped mid.
  KxInterpolateScalarGrid(lattice, grid);
  int32_t* starts[3] = {&map.ncstart, &map.nrstart, &map.nsstart};
  const int32_t n[3] = {map.nc, map.nr, map.ns};
  // Each start is the index of the lattice's first point, (mid - (n - 1) / 2 * s) / s. Worked: n
  // 5, s 0.5 and mid 1.5 give 1.
  for (int i = 0; i < 3; ++i)
    *starts[i] = gfi::RoundHalfTowardZero(
        static_cast<double>((mid[i] - static_cast<float>(n[i] - 1) * 0.5f * s) / s));
  // The cell spans all intervals at spacing s, with the 90 degree angles set above.
  map.cell[0] = static_cast<float>(map.nx) * s;
  map.cell[1] = static_cast<float>(map.ny) * s;
  map.cell[2] = static_cast<float>(map.nz) * s;
  return KxCCP4MapTakeValues(map, grid, lattice.GetValues(), lattice.GetSize());
}

bool KxCCP4MapFromZarbGrid(KxCCP4Map& map, const KxZarbGrid& grid) {
  // Without a cell matrix, or with space group 0, the grid is regularized and written through the
  // scalar path.
  if (!grid.HasCellMatrix() || grid.GetSpaceGroup() == 0) {
    KxZarbGrid regular;
    if (!KxRegularizeZarbGrid(regular, grid, 0.0f)) return false;
    KxScalarGrid scalar(regular.GetFloatGrids().GetGrid(0));
    scalar.UpdateData(KxScalarGrid());  // no statistics carried: they are computed
    return KxCCP4MapFromScalarGrid(map, scalar);
  }
  FillWriteDefaults(map);
  unsigned dx, dy, dz;
  grid.GetDimensions(dx, dy, dz);
  // Dimensions must fit in int32 header words.
  if (dx > INT32_MAX || dy > INT32_MAX || dz > INT32_MAX) return false;
  map.nc = static_cast<int32_t>(dx);
  map.nr = static_cast<int32_t>(dy);
  map.ns = static_cast<int32_t>(dz);
  unsigned na, nb, nc;
  grid.GetIntervals(na, nb, nc);
  map.nx = static_cast<int32_t>(na);
  map.ny = static_cast<int32_t>(nb);
  map.nz = static_cast<int32_t>(nc);
  map.ispg = static_cast<int32_t>(grid.GetSpaceGroup());
  grid.GetUnitCell(map.cell[0], map.cell[1], map.cell[2], map.cell[3], map.cell[4], map.cell[5]);

  float p[3];
  grid.GetPointXYZ(0, p[0], p[1], p[2]);
  const double s = grid.GetSpacing();
  float mf[9];
  grid.GetCellMatrix(mf);
  double m[9], inv[9];
  for (int i = 0; i < 9; ++i) m[i] = mf[i];
  if (!InvertMatrix(m, inv)) return false;
  int32_t* starts[3] = {&map.ncstart, &map.nrstart, &map.nsstart};
  // The inverse cell matrix times the position of point 0, divided by the spacing, gives the index
  // of point 0. This undoes position = s * M * index as the read side uses it.
  for (int i = 0; i < 3; ++i)
    *starts[i] = gfi::RoundHalfTowardZero((inv[3 * i] * p[0] + inv[3 * i + 1] * p[1] + inv[3 * i + 2] * p[2]) / s);

  const float* values = grid.GetFloatValues();
  if (!values) return false;
  return KxCCP4MapTakeValues(map, grid, values, grid.GetSize());
}

bool KxWriteCCP4Map(kxostream& out, KxCCP4Map& map) {
  // Empty values, a mode other than 2, or a mapc/mapr pair that KxCCP4MemoryIndex rejects all fail
  // before any byte is written.
  if (map.values.empty()) return false;
  if (map.mode != 2) {
    KxErrorHandler::Error(KxGlobalErrorHandler, "KxCCP4Map::Can only write CCP4 Maps of type 2 (Real Numbers)");
    return false;
  }
  if (KxCCP4MemoryIndex(map, 0, 0, 0) < 0) {
    KxErrorHandler::Error(KxGlobalErrorHandler, "KxCCP4Map::indices not independent!");
    return false;
  }
  const uint64_t count = static_cast<uint64_t>(std::max(map.nc, 0)) * static_cast<uint64_t>(std::max(map.nr, 0)) *
                         static_cast<uint64_t>(std::max(map.ns, 0));
  // The values must cover the point count computed from the clamped dimensions.
  if (count == 0 || count > map.values.size()) return false;

  unsigned char head[1024] = {};
  PutInt(head, 1, map.nc);
  PutInt(head, 2, map.nr);
  PutInt(head, 3, map.ns);
  PutInt(head, 4, map.mode);
  PutInt(head, 5, map.ncstart);
  PutInt(head, 6, map.nrstart);
  PutInt(head, 7, map.nsstart);
  PutInt(head, 8, map.nx);
  PutInt(head, 9, map.ny);
  PutInt(head, 10, map.nz);
  for (int i = 0; i < 6; ++i) PutFloat(head, 11 + i, map.cell[i]);
  PutInt(head, 17, map.mapc);
  PutInt(head, 18, map.mapr);
  PutInt(head, 19, map.maps);
  PutFloat(head, 20, map.amin);
  PutFloat(head, 21, map.amax);
  PutFloat(head, 22, map.amean);
  PutInt(head, 23, map.ispg);
  PutInt(head, 24, map.nsymbt);
  PutInt(head, 25, map.lskflg);
  for (int i = 0; i < 9; ++i) PutFloat(head, 26 + i, map.skwmat[i]);
  for (int i = 0; i < 3; ++i) PutFloat(head, 35 + i, map.skwtrn[i]);
  for (int i = 0; i < 15; ++i) PutInt(head, 38 + i, map.reserved[i]);
  // The stamp and machine stamp take words 53 and 54, and the labels start at word 57.
  std::memcpy(head + 4 * 52, map.stamp, 4);
  std::memcpy(head + 4 * 53, map.machst, 4);
  PutFloat(head, 55, map.arms);
  PutInt(head, 56, map.nlabl);
  std::memcpy(head + 4 * 56, map.labels, sizeof map.labels);
  out.write(head, sizeof head);
  // Each symmetry record is cut or blank-padded to exactly 80 bytes.
  for (const std::string& rec : map.symmetry) {
    char line[80];
    std::memset(line, ' ', sizeof line);
    std::memcpy(line, rec.data(), std::min<size_t>(rec.size(), sizeof line));
    out.write(line, sizeof line);
  }

  // With mapc 1 and mapr 2, KxCCP4MemoryIndex is the identity, so the values go out in one piece.
  // Otherwise each file row is gathered from memory first.
  if (map.mapc == 1 && map.mapr == 2) {
    gfi::WriteWords(out, map.values.data(), static_cast<size_t>(count));
  } else {
    std::vector<float> row(static_cast<size_t>(map.nc));
    for (int64_t s = 0; s < map.ns; ++s)
      for (int64_t r = 0; r < map.nr; ++r) {
        for (int64_t c = 0; c < map.nc; ++c)
          row[static_cast<size_t>(c)] = map.values[static_cast<size_t>(KxCCP4MemoryIndex(map, c, r, s))];
        gfi::WriteWords(out, row.data(), row.size());
      }
  }
  out.flush();
  return true;
}

bool KxWriteCCP4FromZarbGrid(kxostream& out, const KxZarbGrid& grid) {
  KxCCP4Map map;
  const bool ok = KxCCP4MapFromZarbGrid(map, grid) && KxWriteCCP4Map(out, map);
  // Reset frees the value copy whether or not the write succeeded.
  map.Reset();
  return ok;
}

bool KxWriteCCP4FromScalarGrid(kxostream& out, const KxScalarGrid& grid) {
  KxCCP4Map map;
  const bool ok = KxCCP4MapFromScalarGrid(map, grid) && KxWriteCCP4Map(out, map);
  map.Reset();
  return ok;
}

}  // namespace KxSystem
