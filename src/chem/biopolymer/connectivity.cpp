// The bond search keeps its own work entries (coordinates, radius, cell key)
// so the pair test reads contiguous memory; the graph and residue checks come
// after the distance test because almost every candidate pair fails on
// distance.
#include "chem/biopolymer/connectivity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/biopolymer/found_bond_caps.h"
#include "chem/biopolymer/monovalent_partners.h"
#include "chem/biopolymer/nearest_nbrs.h"
#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/residue_names.h"
#include "chem/biopolymer/same_text.h"
#include "chem/biopolymer/stated_bonds.h"
#include "chem/perception/atom_walk_internal.h"
#include "chem/perception/element_data.h"
#include "system/byte_stream.h"
#include "system/error_handler.h"
#include "system/merge_sort.h"
#include "system/tag_registry.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;
using bond_orders_internal::KxAtomList;
using bond_orders_internal::KxBondList;
using connectivity_internal::KxBondLength2;
using connectivity_internal::KxDropFoundBondsPastValence;
using connectivity_internal::KxKeepOneMonovalentBond;

namespace {

constexpr char kLinkFlag[] = "__LINK_BOND_FLAG__";
constexpr char kSpecFlag[] = "__MMCIF_SPEC_BOND_FLAG__";
constexpr double kFarSquared = 19.63;        // (4.43 angstrom)^2, the longest bond possible
constexpr double kTolerance = 0.45;
constexpr double kCellInverse = 0.22573363431151244;  // 1 / 4.43
constexpr double kSweepReach = 2.44;         // largest radius + tolerance

struct Entry {
  KxAtomBase* atom;
  float x, y, z;
  float radius;
  int32_t key;
  int32_t next;
  // The atom's residue record, looked up once, and the first entry of the
  // run of entries before it whose records are the same in every field the
  // residue rules read (see SameRecord).
  const KxResidue* residue;
  int32_t record;
};

struct Names {
  uint32_t specTag;
  KxResidueIndex cys;
  KxPDBAtomIndex sg;
  KxResidueIndex loners[9];
};

struct Context {
  KxMolBase& mol;
  bool altLocAware;
  uint32_t specTag;
  KxResidueIndex cys;
  KxPDBAtomIndex sg;
  KxResidueIndex loners[9];
  // KxStatedBondLevels by atom index; empty when no record states bonds.
  std::vector<uint8_t> stated = {};
};

// Two atoms of one residue that its component record states unbonded
// (KxStatedApart).
bool StatedApart(const Context& ctx, const KxAtomBase& a, const KxAtomBase& b) {
  const size_t i = a.GetIdx(), j = b.GetIdx();
  return i < ctx.stated.size() && j < ctx.stated.size() && KxStatedApart(ctx.stated[i], ctx.stated[j]);
}

bool HasSpecialBond(const KxAtomBase& atom, uint32_t tag) {
  const std::unique_ptr<KxIterBase<KxBondBase>> it(atom.GetBonds());
  for (; it->IsValid(); it->Next()) {
    if (it->CurrentPtr()->HasData(tag)) return true;
  }
  return false;
}

bool IsSolventName(const std::string& name) {
  static const char* const kSolvents[] = {" OH", "ACY", "AZI", "HEX", "OCT", "PER", "TRD", "UND"};
  if (name.size() < 3) return false;
  for (const char* s : kSolvents) {
    if (name.compare(0, 3, s) == 0) return true;
  }
  return false;
}

bool IsLoner(const Context& ctx, const KxResidue& r) {
  const KxResidueIndex idx = KxGetResidueIndex(r);
  if (idx == 0) return false;
  return std::find(std::begin(ctx.loners), std::end(ctx.loners), idx) != std::end(ctx.loners);
}

// Atoms closer than 0.01 angstrom stand at one place: the same coordinates
// as the file writes them, a copy of an atom rather than a neighbour.
constexpr double kTwinSquared = 1e-4;

// Set when the search met two atoms at one place (SeparateTwins then runs);
// written only on the rare too-close branch of the pair test.
thread_local bool twinsMet = false;

// The pair is within bonding distance of its radii (and not on top of each
// other). A plain arithmetic test: which search finds the pair changes no
// answer. Inlined into the pair loops, which make most of the search.
// `far` may be lowered to a square no pair of `a` passes the last test at
// (and above 0.16): the partial sums only grow, so the early exits then
// give the same answers sooner.
template <class A, class B>
[[gnu::always_inline]] inline bool WithinReach(const A& a, const B& b, double far = kFarSquared) {
  const double dx = static_cast<double>(a.x) - static_cast<double>(b.x);
  double d2 = dx * dx;
  if (d2 > far) return false;
  const double dy = static_cast<double>(a.y) - static_cast<double>(b.y);
  d2 += dy * dy;
  if (d2 > far) return false;
  const double dz = static_cast<double>(a.z) - static_cast<double>(b.z);
  d2 += dz * dz;
  if (d2 > far) return false;
  if (!(d2 >= 0.16)) {  // too close, or NaN
    if (d2 < kTwinSquared) twinsMet = true;
    return false;
  }
  const double r = static_cast<double>(a.radius + b.radius) + kTolerance;
  return !(d2 > r * r);
}

// Every check is a plain test without side effects, so their order changes
// no answer: the distance comes first, the graph walks only for the few pairs
// within bonding reach.
bool MayBond(const Context& ctx, const Entry& a, const Entry& b) {
  if (a.atom->IsConnected(b.atom)) return false;
  if (a.atom->IsHydrogen() && HasSpecialBond(*a.atom, ctx.specTag)) return false;
  if (b.atom->IsHydrogen() && HasSpecialBond(*b.atom, ctx.specTag)) return false;
  // One record: same model and fragment, equal residues, same alternate
  // location, which the tests below all pass.
  if (a.record == b.record) return ctx.stated.empty() || !StatedApart(ctx, *a.atom, *b.atom);

  const KxResidue& ra = *a.residue;
  const KxResidue& rb = *b.residue;
  if (ra.model_number != rb.model_number) return false;
  if (ra.fragment_number != rb.fragment_number) {
    const bool disulfide = KxGetResidueIndex(ra) == ctx.cys && KxGetResidueIndex(rb) == ctx.cys &&
                           KxGetPDBAtomIndex(*a.atom) == ctx.sg && KxGetPDBAtomIndex(*b.atom) == ctx.sg;
    if (!disulfide) return false;
  }
  if (ra == rb) {
    if (!ctx.stated.empty() && StatedApart(ctx, *a.atom, *b.atom)) return false;
    if (ctx.altLocAware && ra.alternate_location != ' ' && rb.alternate_location != ' ')
      return ra.alternate_location == rb.alternate_location;
    return true;
  }
  if (a.atom->IsMetal() || b.atom->IsMetal()) return false;
  if (IsLoner(ctx, ra) || IsLoner(ctx, rb)) return false;
  return !IsSolventName(ra.name) && !IsSolventName(rb.name);
}

// WithinReach's answer without its early exits, for the short loops of a
// small molecule, where which exit a pair takes is a coin toss the branch
// predictor loses: the partial sums of squares only grow, so a pair leaves
// early exactly when its whole sum is past `far`, and the whole sum, taken in
// the same order, decides alike. `twins` is set where WithinReach would set
// twinsMet.
[[gnu::always_inline]] inline bool WithinReachFlat(const Entry& a, const Entry& b, double far, bool& twins) {
  const double dx = static_cast<double>(a.x) - static_cast<double>(b.x);
  const double dy = static_cast<double>(a.y) - static_cast<double>(b.y);
  const double dz = static_cast<double>(a.z) - static_cast<double>(b.z);
  double d2 = dx * dx;
  d2 += dy * dy;
  d2 += dz * dz;
  const double r = static_cast<double>(a.radius + b.radius) + kTolerance;
  twins |= d2 < kTwinSquared;
  return (d2 <= far) & (d2 >= 0.16) & (d2 <= r * r);
}

// Inlined into the pair loops: nearly every pair fails on distance, and a
// call per pair cost more than the test.
[[gnu::always_inline]] inline void TryBondFlat(const Context& ctx, const Entry& a, const Entry& b, double far,
                                               bool& twins) {
  if (WithinReachFlat(a, b, far, twins)) [[unlikely]] {
    if (MayBond(ctx, a, b)) ctx.mol.NewBond(a.atom, b.atom, 1);
  }
}

int CompareEntryZ(const void* a, const void* b) {
  const float za = static_cast<const Entry*>(a)->z;
  const float zb = static_cast<const Entry*>(b)->z;
  return za > zb ? 1 : (zb > za ? -1 : 0);
}

// The order in which the search of cells 4.43 angstrom wide meets the pairs,
// which fixes the order of the new bonds (their indices and every atom's
// bond list): each entry in turn, with the earlier entries of its 27
// neighbouring cells in probe order (KxCellProbeOffsets), within a cell the
// latest entry first. The cell keys alias (a sum of the cell numbers), so a
// pair is met when its keys differ by a probe offset, wherever its cells lie.
// Index of each key difference of -389..389 among the probe offsets (the 27
// are distinct), or -1.
class ProbeOrder {
 public:
  ProbeOrder() {
    std::fill(std::begin(index_), std::end(index_), int8_t{-1});
    for (int p = 26; p >= 0; --p) index_[KxCellProbeOffsets[p] + kReach] = static_cast<int8_t>(p);
  }
  // The probe that meets an entry of key `other` from one of key `key`, or -1.
  int Of(int32_t key, int32_t other) const {
    const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(other) - static_cast<uint32_t>(key));
    return d >= -kReach && d <= kReach ? index_[d + kReach] : -1;
  }

 private:
  static constexpr int32_t kReach = 239 + 137 + 13;
  int8_t index_[2 * kReach + 1];
};

// Cells as wide as the longest bond the structure's elements allow (about
// 2.5 angstrom for proteins, where the 4.43 of the widest elements held
// five times the atoms around each one): the pairs within reach of an entry
// lie in its 27 neighbouring cells. The pairs found are then taken in the
// order of the wide search (ProbeOrder), so the bonds come out as they did.
class FineCells {
 public:
  static constexpr int64_t kLimit = (int64_t{1} << 20) - 2;

  FineCells(size_t m, double edge) : inverse_(1.0 / edge) {
    size_t capacity = 16;
    int bits = 4;
    for (; capacity < 2 * m; capacity *= 2) ++bits;
    slots_.assign(capacity, Slot{kEmpty, -1});
    mask_ = capacity - 1;
    shift_ = 64 - bits;
  }

  uint64_t KeyOf(const Entry& e) const {
    return Pack(Index(e.x, inverse_), Index(e.y, inverse_), Index(e.z, inverse_));
  }
  // Cell numbers are kept within 21 bits so that a neighbour's stays within
  // its 22-bit field; far-out coordinates share the border cells, which only
  // widens the candidates.
  static int64_t Index(float v, double inverse) {
    const double c = std::floor(static_cast<double>(v) * inverse);
    return c <= -static_cast<double>(kLimit) ? -kLimit : c >= static_cast<double>(kLimit) ? kLimit : static_cast<int64_t>(c);
  }
  static uint64_t Neighbour(uint64_t key, int dx, int dy, int dz) {
    return key + static_cast<uint64_t>(static_cast<int64_t>(dx) * (int64_t{1} << 44) +
                                       static_cast<int64_t>(dy) * (int64_t{1} << 22) + dz);
  }
  // The latest entry of a cell, or -1.
  int32_t Head(uint64_t key) const {
    for (size_t s = Hash(key);; s = (s + 1) & mask_) {
      if (slots_[s].key == key) return slots_[s].head;
      if (slots_[s].key == kEmpty) return -1;
    }
  }
  // Makes entry `i` the cell's latest; returns the one before it, or -1.
  int32_t Push(uint64_t key, int32_t i) {
    size_t s = Hash(key);
    while (slots_[s].key != key && slots_[s].key != kEmpty) s = (s + 1) & mask_;
    slots_[s].key = key;
    return std::exchange(slots_[s].head, i);
  }

 private:
  struct Slot {
    uint64_t key;
    int32_t head;
  };
  static constexpr uint64_t kEmpty = ~uint64_t{0};
  static uint64_t Pack(int64_t x, int64_t y, int64_t z) {
    constexpr int64_t kBias = int64_t{1} << 21;
    return (static_cast<uint64_t>(x + kBias) << 44) | (static_cast<uint64_t>(y + kBias) << 22) |
           static_cast<uint64_t>(z + kBias);
  }
  // The top bits of the product, which every field of the key reaches.
  size_t Hash(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }

  double inverse_;
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  int shift_ = 60;
};

// A pair within reach, met from entry `i` (the later one) as the wide-cell
// search meets it.
struct Met {
  int32_t i;
  int probe;
  int32_t j;
};

// The same cells numbered in a dense box over the structure's extent, with a
// border cell on every side, and the entries sorted by cell (in entry order
// within one): the three cells along z of a column are one run of the
// sorted entries, so an entry meets its earlier neighbours in contiguous
// memory instead of along 27 chains. Only for a box of moderate volume.
class DenseCells {
 public:
  // The entry fields the pair test reads, in cell order.
  struct Packed {
    float x, y, z, radius;
    int32_t index;  // of the entry
    int32_t key;    // its wide-cell key
  };

  // False when the box would hold more than `limit` cells. `border` cells
  // on every side let a search reach that many cells out.
  bool Fit(const Entry* entries, size_t m, double edge, size_t limit, int border = 1) {
    inverse_ = 1.0 / edge;
    border_ = border;
    for (int k = 0; k < 3; ++k) {
      lo_[k] = INT64_MAX;
      int64_t hi = INT64_MIN;
      for (size_t i = 0; i < m; ++i) {
        const int64_t c = Index((&entries[i].x)[k]);
        lo_[k] = std::min(lo_[k], c);
        hi = std::max(hi, c);
      }
      span_[k] = static_cast<uint64_t>(hi - lo_[k]) + 1 + 2 * static_cast<uint64_t>(border);
    }
    return span_[0] <= limit && span_[1] <= limit && span_[2] <= limit && span_[0] * span_[1] <= limit &&
           span_[0] * span_[1] * span_[2] <= limit;
  }
  // Sorts the entries (their wide-cell keys set) that `keep` accepts by
  // cell; `cellOf` gets every entry's cell.
  template <class Keep>
  void Sort(const Entry* entries, size_t m, std::vector<uint32_t>& cellOf, Keep&& keep) {
    const size_t cells = span_[0] * span_[1] * span_[2];
    start_.assign(cells + 1, 0);
    cellOf.resize(m);
    size_t kept = 0;
    for (size_t i = 0; i < m; ++i) {
      cellOf[i] = static_cast<uint32_t>(KeyOf(entries[i]));
      if (keep(entries[i])) {
        ++start_[cellOf[i] + 1];
        ++kept;
      }
    }
    for (size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
    packed_.resize(kept);
    fill_.assign(start_.begin(), start_.end() - 1);
    for (size_t i = 0; i < m; ++i) {
      const Entry& e = entries[i];
      if (keep(e)) packed_[fill_[cellOf[i]]++] = Packed{e.x, e.y, e.z, e.radius, static_cast<int32_t>(i), e.key};
    }
  }
  // The kept entries in cell order.
  const Packed* Begin() const { return packed_.data(); }
  size_t Size() const { return packed_.size(); }
  // The entries of the cells from `first` to `last` (numbers of one column).
  const Packed* RunBegin(uint64_t first) const { return packed_.data() + start_[first]; }
  const Packed* RunEnd(uint64_t last) const { return packed_.data() + start_[last + 1]; }
  // The cell (x, y, z) numbers run z fastest: the cells of a column are
  // consecutive.
  // Lets go of the arrays when they grew large: the object is kept per
  // thread from one structure to the next, so that the arrays of a usual
  // one are reused.
  // Every array counts: a structure of many atoms in a small box grows the
  // entry and pair lists far past the cell array.
  void Release() {
    const size_t bytes =
        (start_.capacity() + fill_.capacity() + cellOf.capacity() + byEntry.capacity()) * sizeof(uint32_t) +
        packed_.capacity() * sizeof(Packed) + wide.capacity() * sizeof(int32_t) +
        (met.capacity() + ordered.capacity()) * sizeof(Met);
    if (bytes <= kKeptBytes) return;
    *this = DenseCells();
  }
  // What the arrays may keep: those of the cell box limit and a little over.
  static constexpr size_t kKeptBytes = size_t{6} << 20;

  // The search's own lists, kept with the arrays.
  std::vector<uint32_t> cellOf;
  std::vector<int32_t> wide;
  std::vector<Met> met, ordered;
  std::vector<uint32_t> byEntry;

  uint64_t Cell(uint64_t column, int dz) const { return column + static_cast<uint64_t>(static_cast<int64_t>(dz)); }
  uint64_t Column(uint64_t cell, int dx, int dy) const {
    return cell + static_cast<uint64_t>((static_cast<int64_t>(dx) * static_cast<int64_t>(span_[1]) + dy) *
                                        static_cast<int64_t>(span_[2]));
  }

 private:
  uint64_t KeyOf(const Entry& e) const {
    uint64_t key = 0;
    for (int k = 0; k < 3; ++k) key = key * span_[k] + static_cast<uint64_t>(Index((&e.x)[k]) - lo_[k] + border_);
    return key;
  }
  int64_t Index(float v) const { return FineCells::Index(v, inverse_); }

  double inverse_ = 1.0;
  int border_ = 1;
  int64_t lo_[3] = {0, 0, 0};
  uint64_t span_[3] = {1, 1, 1};

  std::vector<uint32_t> start_, fill_;
  std::vector<Packed> packed_;
};

// The pairs in the order the wide-cell search meets them: by the later
// entry, then by probe, then the earlier entry latest first. The later
// entries are counted into place (`start` and `out` are the caller's, kept
// for reuse), and each has only a few pairs left to order: a sort of the
// whole list cost a tenth of the search.
const std::vector<Met>& OrderMet(const std::vector<Met>& met, size_t m, std::vector<uint32_t>& start,
                                 std::vector<Met>& out) {
  start.assign(m + 1, 0);
  for (const Met& p : met) ++start[static_cast<size_t>(p.i) + 1];
  for (size_t i = 0; i < m; ++i) start[i + 1] += start[i];
  out.resize(met.size());
  for (const Met& p : met) out[start[static_cast<size_t>(p.i)]++] = p;
  const auto before = [](const Met& a, const Met& b) { return a.probe != b.probe ? a.probe < b.probe : a.j > b.j; };
  // start[i] now ends entry i's pairs. Atoms piled up in one spot give an
  // entry many pairs: those are sorted.
  size_t first = 0;
  for (size_t i = 0; i < m; first = start[i++]) {
    const size_t last = start[i];
    if (last - first > 16) {
      std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.begin() + static_cast<std::ptrdiff_t>(last),
                before);
      continue;
    }
    for (size_t k = first + 1; k < last; ++k) {
      const Met p = out[k];
      size_t h = k;
      for (; h != first && before(p, out[h - 1]); --h) out[h] = out[h - 1];
      out[h] = p;
    }
  }
  return out;
}

struct Found {
  int probe;
  int32_t j;
};

// Orders the pairs found for one entry as the wide-cell search meets them
// and bonds those the residue rules allow.
void BondFound(const Context& ctx, Entry& e, Entry* entries, std::vector<Found>& found) {
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.probe != b.probe ? a.probe < b.probe : a.j > b.j; });
  for (const Found& f : found)
    if (MayBond(ctx, e, entries[f.j])) ctx.mol.NewBond(e.atom, entries[f.j].atom, 1);
}

template <class Cells>
void CellSearch(const Context& ctx, Entry* entries, size_t m, Cells& cells) {
  static const ProbeOrder probeOrder;
  std::vector<Found> found;
  for (size_t i = 0; i < m; ++i) {
    Entry& e = entries[i];
    e.key = KxCellKey(KxCellIndex(e.x, kCellInverse), KxCellIndex(e.y, kCellInverse), KxCellIndex(e.z, kCellInverse));
    const uint64_t cell = cells.KeyOf(e);
    found.clear();
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz)
          for (int32_t j = cells.Head(cells.Neighbour(cell, dx, dy, dz)); j >= 0; j = entries[j].next) {
            if (!WithinReach(e, entries[j])) continue;
            const int probe = probeOrder.Of(e.key, entries[j].key);
            if (probe >= 0) found.push_back({probe, j});
          }
    BondFound(ctx, e, entries, found);
    e.next = cells.Push(cell, static_cast<int32_t>(i));
  }
}

// Entries of radius up to kSmallRadius (hydrogen, carbon, nitrogen, oxygen,
// fluorine: nearly every atom of a biomolecule) are found in cells as wide
// as their own longest bond; the few wider atoms (sulfur, phosphorus,
// metals) look for their partners further out in the same cells, and among
// themselves pair by pair. All pairs within reach are then bonded in the
// wide-cell search's order.
constexpr float kSmallRadius = 0.7f;

// `smallRadius` parts the tiers; `reachCells` is how far out the wide
// atoms look.
void DenseSearch(const Context& ctx, Entry* entries, size_t m, DenseCells& cells, float smallRadius, int reachCells) {
  static const ProbeOrder probeOrder;
  for (size_t i = 0; i < m; ++i) {
    Entry& e = entries[i];
    e.key = KxCellKey(KxCellIndex(e.x, kCellInverse), KxCellIndex(e.y, kCellInverse), KxCellIndex(e.z, kCellInverse));
  }
  auto small = [smallRadius](const Entry& e) { return e.radius <= smallRadius; };
  std::vector<uint32_t>& cellOf = cells.cellOf;
  cells.Sort(entries, m, cellOf, small);
  std::vector<int32_t>& wide = cells.wide;
  std::vector<Met>& met = cells.met;
  wide.clear();
  met.clear();
  auto meet = [&](int32_t a, int32_t b) {
    const int32_t i = std::max(a, b), j = std::min(a, b);
    const int probe = probeOrder.Of(entries[i].key, entries[j].key);
    if (probe >= 0) met.push_back({i, probe, j});
  };
  // A wide entry with its small partners, before or after it, up to
  // reachCells out.
  for (size_t i = 0; i < m; ++i) {
    const Entry& e = entries[i];
    if (small(e)) continue;
    wide.push_back(static_cast<int32_t>(i));
    for (int dx = -reachCells; dx <= reachCells; ++dx)
      for (int dy = -reachCells; dy <= reachCells; ++dy) {
        const uint64_t column = cells.Column(cellOf[i], dx, dy);
        const DenseCells::Packed* end = cells.RunEnd(cells.Cell(column, reachCells));
        for (const DenseCells::Packed* p = cells.RunBegin(cells.Cell(column, -reachCells)); p != end; ++p)
          if (WithinReach(e, *p)) meet(static_cast<int32_t>(i), p->index);
      }
  }
  // The small pairs cell by cell, in memory order: each entry with the
  // entries before it in its own cell and with those of the 13 neighbouring
  // cells that follow its cell in (x, y, z) order, so that every pair is
  // tested once. Those are the next cell of its column and three cells of
  // each of four columns, which lie together in the sorted entries: five
  // runs. The order of the pairs found is put right by OrderMet.
  static constexpr int kForwardColumns[4][2] = {{0, 1}, {1, -1}, {1, 0}, {1, 1}};
  const DenseCells::Packed* const first = cells.Begin();
  const DenseCells::Packed* const last = first + cells.Size();
  auto meetRun = [&](const DenseCells::Packed* run, const DenseCells::Packed* runEnd, const DenseCells::Packed* other,
                     const DenseCells::Packed* otherEnd) {
    for (const DenseCells::Packed* p = run; p != runEnd; ++p)
      for (const DenseCells::Packed* q = other; q != otherEnd; ++q)
        if (WithinReach(*p, *q)) meet(p->index, q->index);
  };
  for (const DenseCells::Packed* run = first; run != last;) {
    const uint64_t cell = cellOf[static_cast<size_t>(run->index)];
    const DenseCells::Packed* const runEnd = cells.RunEnd(cell);
    for (const DenseCells::Packed* p = run; p != runEnd; ++p)
      for (const DenseCells::Packed* q = run; q != p; ++q)
        if (WithinReach(*p, *q)) meet(p->index, q->index);
    meetRun(run, runEnd, runEnd, cells.RunEnd(cells.Cell(cell, 1)));
    for (const auto& d : kForwardColumns) {
      const uint64_t column = cells.Column(cell, d[0], d[1]);
      meetRun(run, runEnd, cells.RunBegin(cells.Cell(column, -1)), cells.RunEnd(cells.Cell(column, 1)));
    }
    run = runEnd;
  }
  for (size_t a = 0; a < wide.size(); ++a)
    for (size_t b = 0; b < a; ++b)
      if (WithinReach(entries[wide[a]], entries[wide[b]])) meet(wide[a], wide[b]);
  for (const Met& p : OrderMet(met, m, cells.byEntry, cells.ordered))
    if (MayBond(ctx, entries[p.i], entries[p.j])) ctx.mol.NewBond(entries[p.i].atom, entries[p.j].atom, 1);
}

// The arrays kept per thread. Reached through a call: a search that the
// compiler specialises for the thread's object itself asks the runtime for
// its address at every use, in the pair loops too.
[[gnu::noinline]] DenseCells& ThreadCells() {
  thread_local DenseCells dense;
  return dense;
}

void HashSearch(const Context& ctx, Entry* entries, size_t m) {
  float widest = 0.0f, widestSmall = 0.0f;
  size_t wideCount = 0;
  for (size_t i = 0; i < m; ++i) {
    widest = std::max(widest, entries[i].radius);
    if (entries[i].radius <= kSmallRadius) widestSmall = std::max(widestSmall, entries[i].radius);
    else ++wideCount;
  }
  // Cells a little wider than the reach of the two widest radii, so that
  // rounding never puts a pair within reach two cells apart.
  auto edgeFor = [](float radius) { return (2.0 * static_cast<double>(radius) + kTolerance) * 1.001 + 0.001; };
  const double edge = edgeFor(widest);
  DenseCells& dense = ThreadCells();
  // The tiers pay while the wide atoms are few: each pairs with every other.
  if (wideCount <= 64 && widestSmall > 0.0f) {
    const double smallEdge = edgeFor(widestSmall);
    const int reachCells = static_cast<int>(std::floor(edge / smallEdge)) + 1;
    if (dense.Fit(entries, m, smallEdge, 32 * m + 4096, reachCells)) {
      DenseSearch(ctx, entries, m, dense, kSmallRadius, reachCells);
      dense.Release();
      return;
    }
  }
  if (dense.Fit(entries, m, edge, 16 * m + 4096)) {
    DenseSearch(ctx, entries, m, dense, widest, 1);  // every entry in the one tier
    dense.Release();
    return;
  }
  FineCells cells(m, edge);
  CellSearch(ctx, entries, m, cells);
}

// `largest` is the largest radius among the entries: no partner lies
// further along z than the entry's radius, that radius and the tolerance
// (with a margin for the rounding of the float sums), so the sweep stops
// there rather than at the reach of the widest element.
void SweepSearch(const Context& ctx, Entry* entries, size_t m, float largest) {
  constexpr size_t kFew = 100;  // the most entries the callers sweep
  if (m > kFew) {
    KxSystem::KxMergeSortTyped(entries, m, [](const Entry& a, const Entry& b) { return CompareEntryZ(&a, &b) < 0; });
  } else {
    // The merge sort's order (equal z keep their entry order) from a stable
    // insertion sort of the z keys and one gather of the entries: far fewer
    // moves of whole entries for the few atoms swept here.
    struct Key {
      float z;
      uint32_t at;
    };
    // keys[0] is below every finite z (the entries' are finite), so the
    // shifting loop stops there without a test of its own.
    std::array<Key, kFew + 1> keys;
    keys[0] = Key{-HUGE_VALF, 0};
    for (size_t i = 0; i < m; ++i) keys[i + 1] = Key{entries[i].z, static_cast<uint32_t>(i)};
    for (size_t i = 2; i <= m; ++i) {
      const Key k = keys[i];
      Key* at = &keys[i];
      for (; at[-1].z > k.z; --at) *at = at[-1];
      *at = k;
    }
    std::array<Entry, kFew> sorted;
    for (size_t i = 0; i < m; ++i) sorted[i] = entries[keys[i + 1].at];
    std::copy_n(sorted.begin(), m, entries);
  }
  const double reach = std::min(kSweepReach, static_cast<double>(largest) + kTolerance + 0.01);
  bool twins = false;
  for (size_t i = 0; i < m; ++i) {
    const Entry& a = entries[i];
    const double limit = static_cast<double>(a.z + a.radius) + reach;
    // The pair test's bound with the largest radius for the partner's, in
    // its own arithmetic (float sum, then double): never below the bound of
    // any pair of this entry, and above 0.16 (the tolerance alone is more).
    const double most = static_cast<double>(a.radius + largest) + kTolerance;
    const double far = std::min(kFarSquared, most * most);
    for (size_t j = i + 1; j < m && !(static_cast<double>(entries[j].z) > limit); ++j)
      TryBondFlat(ctx, a, entries[j], far, twins);
  }
  twinsMet = twinsMet || twins;
}

// The fields that MayBond's residue rules read are equal (the residue
// order's and the alternate location): records equal this way are equal
// residues, and the relation is transitive, unlike the residue order's
// equality with its unset fragment numbers.
bool SameRecord(const KxResidue& a, const KxResidue& b) {
  return a.model_number == b.model_number && a.fragment_number == b.fragment_number &&
         a.residue_number == b.residue_number && a.insertion_code == b.insertion_code &&
         a.alternate_location == b.alternate_location && KxSameShortText(a.chain_id, b.chain_id) &&
         KxSameShortText(a.entity_id, b.entity_id) && KxSameShortText(a.name, b.name);
}

unsigned int MaxDegree(unsigned int z) {
  switch (z) {
    case 1: case 9: case 35: return 1;
    case 8: return 2;
    case 5: case 53: return 3;
    default: return 4;
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool Adjacent(const KxResidue& ra, const KxResidue& rn) {
  const bool ba = IsBlank(ra.insertion_code);
  const bool bn = IsBlank(rn.insertion_code);
  const int64_t na = ra.residue_number;
  const int64_t nn = rn.residue_number;
  if (!ba && !bn) return na == nn && std::abs(static_cast<int>(ra.insertion_code) - rn.insertion_code) == 1;
  if (ba && bn) return std::abs(na - nn) == 1;
  if (!ba && nn == na + 1) return true;
  if (!bn && na == nn + 1) return true;
  return na == nn && (ra.insertion_code == 'A' || rn.insertion_code == 'A');
}

bool LinkFlagged(const KxAtomBase& atom, uint32_t tag) {
  const bool* v = KxSystem::KxFindDataValue<bool>(atom, tag);
  return v && *v;
}

void BreakResidueBonds(KxMolBase& mol, const KxResidue& r1, const KxResidue& r2, uint32_t linkTag) {
  for (KxBondBase* bond : KxBondList(mol)) {
    if (LinkFlagged(*bond->GetBgn(), linkTag) && LinkFlagged(*bond->GetEnd(), linkTag)) continue;
    const KxResidue& a = KxAtomGetResidue(*bond->GetBgn());
    const KxResidue& b = KxAtomGetResidue(*bond->GetEnd());
    if ((a == r1 && b == r2) || (a == r2 && b == r1)) mol.DeleteBond(bond);
  }
}

unsigned int CountDistinctNbrNames(const KxAtomBase& atom) {
  std::set<std::string> names;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(atom.GetAtoms());
  for (; it->IsValid(); it->Next()) names.insert(it->CurrentPtr()->GetName());
  return static_cast<unsigned int>(names.size());
}

void CapExplicitDegree(KxMolBase& mol) {
  const uint32_t linkTag = KxSystem::KxGetTagId(kLinkFlag);
  for (KxAtomBase* atom : KxAtomList(mol)) {
    const unsigned int max = MaxDegree(atom->GetAtomicNum());
    if (atom->GetExplicitDegree() <= max) continue;
    const KxResidue ra = KxAtomGetResidue(*atom);
    std::vector<KxResidue> adjacent;
    std::vector<KxResidue> other;
    auto listed = [&](const KxResidue& r) {
      return std::find(adjacent.begin(), adjacent.end(), r) != adjacent.end() ||
             std::find(other.begin(), other.end(), r) != other.end();
    };
    {
      const std::unique_ptr<KxIterBase<KxAtomBase>> it(atom->GetAtoms());
      for (; it->IsValid(); it->Next()) {
        const KxResidue& rn = KxAtomGetResidue(*it->CurrentPtr());
        if (rn == ra || listed(rn)) continue;
        (KxSameChain(ra, rn) && Adjacent(ra, rn) ? adjacent : other).push_back(rn);
      }
    }
    const std::string raLabel = KxGetResidueLabel(ra, " ");
    for (const KxResidue& r : other) {
      KxErrorHandler::Debug(KxGlobalErrorHandler,
                            "Breaking the bond(s) between %s and %s: maximum explicit degree exceeded for %s",
                            raLabel.c_str(), KxGetResidueLabel(r, " ").c_str(), atom->GetName());
      BreakResidueBonds(mol, ra, r, linkTag);
    }
    if (CountDistinctNbrNames(*atom) <= max) continue;
    for (const KxResidue& r : adjacent) {
      KxErrorHandler::Debug(
          KxGlobalErrorHandler,
          "Breaking the bond(s) between adjacent residues, %s and %s: maximum explicit degree exceeded for %s",
          raLabel.c_str(), KxGetResidueLabel(r, " ").c_str(), atom->GetName());
      BreakResidueBonds(mol, ra, r, linkTag);
    }
  }
}

// Hydrogen and fluorine first, so a heavier halogen measures its bonds to
// the hydrogens that stay.
void PruneHydrogenHalogenBonds(KxMolBase& mol, uint32_t firstNew) {
  std::vector<KxAtomBase*> monovalent, halogens;
  for (KxAtomBase* atom : KxAtomList(mol)) {
    if (atom->GetExplicitDegree() < 2) continue;
    const unsigned int z = atom->GetAtomicNum();
    if (z == 1 || z == 9) monovalent.push_back(atom);
    else if (z == 17 || z == 35 || z == 53) halogens.push_back(atom);
  }
  KxKeepOneMonovalentBond(mol, monovalent, firstNew);
  for (KxAtomBase* atom : halogens) {
    std::vector<KxBondBase*> bonds = KxBondList(*atom);
    double shortest = HUGE_VAL;
    for (const KxBondBase* b : bonds) shortest = std::min(shortest, KxBondLength2(mol, b));
    for (KxBondBase* b : bonds) {
      if (KxBondLength2(mol, b) > 1.4 * shortest) mol.DeleteBond(b);
    }
  }
}

// a has a neighbour of atomic number `z` that is bonded to b.
bool SharesNbr(const KxAtomBase* a, const KxAtomBase* b, unsigned int z) {
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(a->GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase* n = it->CurrentPtr();
    if (n->GetAtomicNum() == z && n->IsConnected(b)) return true;
  }
  return false;
}

void PruneIronSulfurBonds(KxMolBase& mol) {
  for (KxBondBase* bond : KxBondList(mol)) {
    if (bond->IsDeleted()) continue;
    KxAtomBase* a = bond->GetBgn();
    KxAtomBase* b = bond->GetEnd();
    const unsigned int za = a->GetAtomicNum();
    const unsigned int zb = b->GetAtomicNum();
    bool drop = false;
    if (za == 16 && zb == 16) {
      drop = SharesNbr(a, b, 26);
    } else if (za == 26 && zb == 26) {
      drop = SharesNbr(a, b, 16);
    } else if ((za == 16 && zb == 26) || (za == 26 && zb == 16)) {
      const KxAtomBase* iron = za == 26 ? a : b;
      float p[3] = {0, 0, 0};
      float q[3] = {0, 0, 0};
      mol.GetCoords(a, p);
      mol.GetCoords(b, q);
      double d2 = 0.0;
      for (int k = 0; k < 3; ++k) {
        const double d = static_cast<double>(p[k]) - static_cast<double>(q[k]);
        d2 += d * d;
      }
      drop = iron->GetExplicitDegree() > 3 && d2 > 14.2884;
    }
    if (drop) mol.DeleteBond(bond);
  }
}

// Two alternate locations of one atom, which may stand at one place.
bool Alternatives(const KxAtomBase& a, const KxAtomBase& b) {
  const char la = KxAtomGetResidue(a).alternate_location, lb = KxAtomGetResidue(b).alternate_location;
  return la != ' ' && lb != ' ' && la != lb;
}

bool Twins(const KxMolBase& mol, const KxAtomBase* a, const KxAtomBase* b) {
  float p[3], q[3];
  if (!mol.GetCoords(a, p) || !mol.GetCoords(b, q)) return false;
  double d2 = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double d = static_cast<double>(p[k]) - static_cast<double>(q[k]);
    d2 += d * d;
  }
  return d2 < kTwinSquared;
}

// Of two bonds of one atom to atoms that stand at one place, the one to
// give up: one found by distance (index from `firstNew` on) before one
// the file gave, one to another residue before one within the atom's own,
// else the later.
KxBondBase* CrossBond(const KxAtomBase& atom, KxBondBase* b1, KxBondBase* b2, uint32_t firstNew) {
  const bool new1 = b1->GetIdx() >= firstNew, new2 = b2->GetIdx() >= firstNew;
  if (new1 != new2) return new1 ? b1 : b2;
  const KxResidue& own = KxAtomGetResidue(atom);
  const bool other1 = !(KxAtomGetResidue(*b1->GetNbr(&atom)) == own);
  const bool other2 = !(KxAtomGetResidue(*b2->GetNbr(&atom)) == own);
  if (other1 != other2) return other1 ? b1 : b2;
  return b1->GetIdx() > b2->GetIdx() ? b1 : b2;
}

// Two copies of a molecule at the same coordinates (a salt's two anions
// written in one place) stand within bonding distance of each other's
// atoms: every atom would bond to its partner and to the partner's twin.
// No atom bonds to two atoms that stand at one place.
void SeparateTwins(KxMolBase& mol, uint32_t firstNew) {
  for (KxAtomBase* atom : KxAtomList(mol)) {
    for (bool again = true; again;) {
      again = false;
      const std::vector<KxBondBase*> bonds = KxBondList(*atom);
      for (size_t i = 0; i < bonds.size() && !again; ++i)
        for (size_t j = i + 1; j < bonds.size() && !again; ++j) {
          const KxAtomBase* n1 = bonds[i]->GetNbr(atom);
          const KxAtomBase* n2 = bonds[j]->GetNbr(atom);
          if (!n1 || !n2 || Alternatives(*n1, *n2) || !Twins(mol, n1, n2)) continue;
          mol.DeleteBond(CrossBond(*atom, bonds[i], bonds[j], firstNew));
          again = true;
        }
    }
  }
}

}  // namespace

void KxDetermineConnectivity(KxMolBase& mol, bool altLocAware) {
  if (mol.NumAtoms() == 0) return;
  if (mol.GetDimension() != 3) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "%s requires 3D coordinates!", "KxDetermineConnectivity()");
    return;
  }
  // The registry lookups are the same for every molecule: done once.
  static const Names names = [] {
    Names n{KxSystem::KxGetTagId(kSpecFlag), KxGetResidueIndexFromName("CYS"), KxGetPDBAtomIndexFromName(" SG "), {}};
    const char* const loners[9] = {" BR", " CL", "EOH", "HOH", "IOD", "MOH", "PER", "PO4", "SO4"};
    for (int i = 0; i < 9; ++i) n.loners[i] = KxGetResidueIndexFromName(loners[i]);
    return n;
  }();
  Context ctx{mol, altLocAware, names.specTag, names.cys, names.sg, {}};
  std::copy(std::begin(names.loners), std::end(names.loners), ctx.loners);

  KxPlatform::KxScratchArray<Entry> entries(mol.NumAtoms());
  size_t m = 0;
  // The elements whose bonds the last two repairs may drop are present.
  bool hydrogenOrHalogen = false, iron = false;
  float largest = 0.0f;
  {
    bool unseen = false;  // atoms not looked at
    const uint32_t statedTag = KxStatedBondTag();
    perception_internal::KxWalkAtoms(mol, [&](KxAtomBase& each) {
      if (m >= entries.size()) {
        unseen = true;
        return;
      }
      KxAtomBase* atom = &each;
      // KxStatedBondLevels, in the walk made here anyway (nearly no atom
      // carries a mark).
      if (atom->HasData(statedTag)) {
        if (const uint8_t level = KxStatedBondLevel(*atom)) {
          if (ctx.stated.empty()) ctx.stated.assign(static_cast<size_t>(mol.GetMaxAtomIdx()) + 1, 0);
          if (atom->GetIdx() < ctx.stated.size()) ctx.stated[atom->GetIdx()] = level;
        }
      }
      const unsigned int z = atom->GetAtomicNum();
      hydrogenOrHalogen = hydrogenOrHalogen || z == 1 || z == 9 || z == 17 || z == 35 || z == 53;
      iron = iron || z == 26;
      const float radius = static_cast<float>(KxGetCovalentRadius(static_cast<int>(z)));
      if (!(radius > 0.0f)) return;
      float xyz[3];
      if (!mol.GetCoords(atom, xyz)) return;
      // Non-finite positions bond to nothing and would make cell keys undefined.
      if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) return;
      const KxResidue* residue = &KxAtomGetResidue(*atom);
      const int32_t record = m != 0 && SameRecord(*residue, *entries[m - 1].residue) ? entries[m - 1].record
                                                                                     : static_cast<int32_t>(m);
      entries[m] = Entry{atom, xyz[0], xyz[1], xyz[2], radius, 0, -1, residue, record};
      largest = std::max(largest, radius);
      ++m;
    });
    // The atoms past the entries' room carry marks the walk did not read.
    if (unseen) {
      hydrogenOrHalogen = iron = true;
      ctx.stated = KxStatedBondLevels(mol);
    }
  }
  const uint32_t firstNew = mol.GetMaxBondIdx();
  twinsMet = false;
  if (m >= 101) {
    HashSearch(ctx, entries.data(), m);
  } else if (m >= 13) {
    SweepSearch(ctx, entries.data(), m, largest);
  } else {
    bool twins = false;
    for (size_t i = 0; i + 1 < m; ++i) {
      for (size_t j = i + 1; j < m; ++j) TryBondFlat(ctx, entries[i], entries[j], kFarSquared, twins);
    }
    twinsMet = twins;
  }
  if (twinsMet) SeparateTwins(mol, firstNew);
  // The caps act only at an atom above its own: the entries hold every atom
  // when none was passed over, and their walk needs no list of the atoms.
  bool overCap = m != mol.NumAtoms();
  for (size_t i = 0; i < m && !overCap; ++i)
    overCap = entries[i].atom->GetExplicitDegree() > MaxDegree(entries[i].atom->GetAtomicNum());
  if (overCap) CapExplicitDegree(mol);
  // Each walks every atom or bond to act only at its own elements.
  if (hydrogenOrHalogen) PruneHydrogenHalogenBonds(mol, firstNew);
  if (iron) PruneIronSulfurBonds(mol);
  // Only an atom over its element's count above can be past every valence.
  if (overCap) KxDropFoundBondsPastValence(mol, firstNew);
}

void KxClearMMCIFSpecialBondFlags(KxMolBase& mol) {
  const uint32_t tag = KxSystem::KxGetTagId(kSpecFlag);
  for (KxBondBase* bond : KxBondList(mol)) bond->DeleteData(tag);
}

}  // namespace KxChem
