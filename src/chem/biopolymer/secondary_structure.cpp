#include "chem/biopolymer/secondary_structure.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/residue_names.h"
#include "chem/biopolymer/secondary_structure_internal.h"
#include "chem/molecule/atom_bond.h"
#include "chem/molecule/geometry.h"
#include "chem/molecule/graph_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/hybridization.h"
#include "chem/perception/hydrogen_placement.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/predicates.h"
#include "system/generic_data.h"

namespace KxChem {

namespace {

constexpr uint32_t kNone = UINT32_MAX;
constexpr uint32_t kSecondaryStructurePerceived = 512;

bool IsCAlpha(const KxAtomBase& atom) {
  // The name before the record: most carbons are ruled out by one look-up.
  return atom.IsCarbon() && KxIsAlphaCarbonName(atom.GetName()) && KxHasResidue(atom);
}

std::vector<KxAtomBase*> AlphaCarbons(const KxMolBase& mol) {
  std::vector<KxAtomBase*> out;
  if (bond_orders_internal::KxIsGraphMol(mol)) {
    // The atom list in place, and the element off each atom's fields: the
    // name is looked up for carbons only.
    for (KxAtomBase* atom : bond_orders_internal::KxAtomList(mol))
      if (static_cast<const bond_orders_internal::KxGraphAtom*>(atom)->GetImpl().atomicNum == 6 &&
          KxIsAlphaCarbonName(atom->GetName()) && KxHasResidue(*atom))
        out.push_back(atom);
    return out;
  }
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next())
    if (IsCAlpha(it->Current())) out.push_back(it->CurrentPtr());
  return out;
}

struct Backbone {
  const KxAtomBase* n = nullptr;
  const KxAtomBase* h = nullptr;
  const KxAtomBase* c = nullptr;
  const KxAtomBase* o = nullptr;
};

// The last neighbour of `atom` for which `pred` holds, or null.
template <class Pred>
const KxAtomBase* LastNbr(const KxAtomBase& atom, Pred&& pred) {
  const KxAtomBase* found = nullptr;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    const KxAtomBase* nbr = bond->GetNbr(&atom);
    if (nbr && pred(*nbr)) found = nbr;
  });
  return found;
}

// `nameIndex` gives an atom's PDB atom index (its name's).
template <class NameIndex>
Backbone FindBackbone(const KxAtomBase& ca, NameIndex&& nameIndex) {
  Backbone b;
  // The last neighbour named N and the last named C, each name read once.
  KxForEachLiveBond(ca, [&](KxBondBase* bond) {
    const KxAtomBase* nbr = bond->GetNbr(&ca);
    if (!nbr) return;
    const auto index = nameIndex(*nbr);
    if (index == 1) b.n = nbr;
    if (index == 3) b.c = nbr;
  });
  if (b.n) b.h = LastNbr(*b.n, [](const KxAtomBase& a) { return a.IsHydrogen(); });
  if (b.c) b.o = LastNbr(*b.c, [](const KxAtomBase& a) { return a.IsOxygen(); });
  return b;
}

bool Contains(const std::vector<uint32_t>& list, uint32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

using BackbonePoints = secondary_structure_internal::KxBackbonePoints;

// Residue indices by the cell of their backbone hydrogen. Cells are larger
// than the 3.5 angstrom of the hydrogen-bond test, so every hydrogen within
// it of a point lies in the point's cell or a neighbouring one. A hydrogen
// with a coordinate that is not finite or too far out for a cell index is a
// candidate everywhere (the distance test itself then decides). The cells
// are kept sorted by key, and, where the hydrogens' box of cells is not much
// larger than their number, also as a dense box whose cell contents are
// found without a search.
class HydrogenCells {
 public:
  // `dense`: use the dense box when it is small enough.
  HydrogenCells(const std::vector<BackbonePoints>& bb, bool dense) {
    cells_.reserve(bb.size());
    for (size_t j = 0; j < bb.size(); ++j) {
      if (!bb[j].donor) continue;
      uint64_t key;
      if (Key(bb[j].h, key))
        cells_.push_back({key, static_cast<uint32_t>(j)});
      else
        everywhere_.push_back(static_cast<uint32_t>(j));
    }
    std::sort(cells_.begin(), cells_.end());
    if (dense) BuildBox();
  }

  // The residues whose hydrogen may lie within the test's distance of `p`,
  // in ascending order.
  void Near(const float* p, std::vector<uint32_t>& out) const {
    out = everywhere_;
    int64_t c[3];
    if (!Cell(p, c)) {
      for (const auto& cell : cells_) out.push_back(cell.second);
    } else if (!start_.empty()) {
      // The box: the three cells along z of one (x, y) column lie side by
      // side, one range per column.
      int64_t z0 = c[2] - 1 - lo_[2], z1 = c[2] + 1 - lo_[2];
      z0 = std::max<int64_t>(z0, 0);
      z1 = std::min<int64_t>(z1, size_[2] - 1);
      for (int64_t x = c[0] - 1 - lo_[0]; x <= c[0] + 1 - lo_[0]; ++x)
        for (int64_t y = c[1] - 1 - lo_[1]; y <= c[1] + 1 - lo_[1]; ++y) {
          if (x < 0 || x >= size_[0] || y < 0 || y >= size_[1] || z0 > z1) continue;
          const size_t column = static_cast<size_t>((x * size_[1] + y) * size_[2]);
          out.insert(out.end(), byCell_.begin() + start_[column + z0], byCell_.begin() + start_[column + z1 + 1]);
        }
    } else {
      // The three cells along z of one (x, y) column have consecutive keys:
      // one range per column.
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
          const uint64_t first = Pack(c[0] + dx, c[1] + dy, c[2] - 1);
          const uint64_t last = Pack(c[0] + dx, c[1] + dy, c[2] + 1);
          auto it = std::lower_bound(cells_.begin(), cells_.end(), std::make_pair(first, uint32_t(0)));
          for (; it != cells_.end() && it->first <= last; ++it) out.push_back(it->second);
        }
    }
    std::sort(out.begin(), out.end());
  }

 private:
  static constexpr double kCell = 3.6;
  static constexpr double kFar = 1e6;
  static constexpr int64_t kBias = int64_t(1) << 20;

  // The cell numbers of `p`; false for a coordinate that is not finite or
  // too far out.
  static bool Cell(const float* p, int64_t* c) {
    for (int k = 0; k < 3; ++k) {
      const double v = p[k];
      if (!(std::fabs(v) < kFar)) return false;
      c[k] = static_cast<int64_t>(std::floor(v / kCell));
    }
    return true;
  }
  static uint64_t Pack(int64_t x, int64_t y, int64_t z) {
    uint64_t key = 0;
    for (const int64_t v : {x, y, z}) key = (key << 21) | static_cast<uint64_t>(v + kBias);
    return key;
  }
  static bool Key(const float* p, uint64_t& key) {
    int64_t c[3];
    if (!Cell(p, c)) return false;
    key = Pack(c[0], c[1], c[2]);
    return true;
  }
  static void Unpack(uint64_t key, int64_t* c) {
    for (int k = 2; k >= 0; --k) {
      c[k] = static_cast<int64_t>(key & ((uint64_t(1) << 21) - 1)) - kBias;
      key >>= 21;
    }
  }

  // The hydrogens counted into the cells of their bounding box, when the box
  // holds at most 64 cells per hydrogen (or 65,536).
  void BuildBox() {
    if (cells_.empty()) return;
    int64_t lo[3], hi[3], c[3];
    Unpack(cells_.front().first, lo);
    std::copy_n(lo, 3, hi);
    for (const auto& cell : cells_) {
      Unpack(cell.first, c);
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], c[k]);
        hi[k] = std::max(hi[k], c[k]);
      }
    }
    const int64_t limit = std::max<int64_t>(65536, 64 * static_cast<int64_t>(cells_.size()));
    int64_t total = 1;
    for (int k = 0; k < 3; ++k) {
      size_[k] = hi[k] - lo[k] + 1;
      total *= size_[k];
      if (total > limit) return;
    }
    std::copy_n(lo, 3, lo_);
    start_.assign(static_cast<size_t>(total) + 1, 0);
    byCell_.resize(cells_.size());
    // Sorted keys run in box order (x, then y, then z): each cell's
    // residues are consecutive already.
    for (size_t i = 0; i < cells_.size(); ++i) {
      Unpack(cells_[i].first, c);
      ++start_[static_cast<size_t>(((c[0] - lo_[0]) * size_[1] + (c[1] - lo_[1])) * size_[2] + (c[2] - lo_[2])) + 1];
      byCell_[i] = cells_[i].second;
    }
    for (size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
  }

  std::vector<std::pair<uint64_t, uint32_t>> cells_;
  std::vector<uint32_t> everywhere_;
  int64_t lo_[3] = {0, 0, 0};
  int64_t size_[3] = {0, 0, 0};
  std::vector<uint32_t> start_;
  std::vector<uint32_t> byCell_;
};

// The working copy that the search runs on: the caller's live atoms and
// bonds in order with their element, charge, hydrogen count, hybridisation,
// ring and aromatic fields, every atom listing its bonds in its source
// atom's order, the coordinates as floats and the perceived flags: all that
// placing polar hydrogens and the search read. Generic data (residue
// records, names, anisotropic factors, header records) stays behind: the
// search takes alpha carbons and names from the caller's atoms, through
// `Source`. Kept per thread from one structure to the next with its maps,
// so its item blocks and arrays are reused; a copy of a large structure is
// let go at once.
class WorkingCopy {
 public:
  explicit WorkingCopy(const KxMolBase& mol) : s_(Shared()), copy_(s_.copy) { Build(mol); }
  ~WorkingCopy() {
    // The maps run to the caller's index bounds, which deleted atoms and
    // bonds can leave far above the copy's own size.
    if (copy_.GetMaxAtomIdx() <= kKeptAtoms && copyOf_.capacity() <= kKeptAtoms && source_.capacity() <= kKeptAtoms &&
        bondOf_.capacity() <= 2 * kKeptAtoms && xyz_.capacity() <= 3 * size_t{kKeptAtoms})
      return;
    copy_.Clear();
    std::vector<KxAtomBase*>().swap(copyOf_);
    std::vector<const KxAtomBase*>().swap(source_);
    std::vector<KxBondBase*>().swap(bondOf_);
    std::vector<float>().swap(xyz_);
  }
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;
  KxMolBase& Get() { return copy_; }
  // The copy of a caller's atom, or null.
  KxAtomBase* CopyOf(const KxAtomBase& atom) const {
    return atom.GetIdx() < copyOf_.size() ? copyOf_[atom.GetIdx()] : nullptr;
  }
  // The caller's atom of a copied one; null for an atom added to the copy.
  const KxAtomBase* Source(const KxAtomBase& copied) const {
    return copied.GetIdx() < source_.size() ? source_[copied.GetIdx()] : nullptr;
  }

 private:
  static constexpr uint32_t kKeptAtoms = 20000;
  // The copy and its maps, kept per thread.
  struct State {
    KxGraphMolecule copy;
    std::vector<KxAtomBase*> copyOf;
    std::vector<const KxAtomBase*> source;
    std::vector<KxBondBase*> bondOf;
    std::vector<float> xyz;
  };
  static State& Shared() {
    thread_local State state;
    return state;
  }

  void Build(const KxMolBase& mol) {
    KxMolStorage& storage = copy_.GetStorage();
    storage.ClearGraph();
    copy_.KxBase::Clear();
    storage.SetGraphFields(mol.GetDimension(), static_cast<float>(mol.GetEnergy()), "");
    storage.ReserveGraph(mol.NumAtoms(), mol.NumBonds());
    const uint32_t maxAtomIdx = mol.GetMaxAtomIdx();
    copyOf_.assign(maxAtomIdx, nullptr);
    source_.clear();
    {
      const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
      for (; it->IsValid(); it->Next()) {
        const KxAtomBase& atom = it->Current();
        KxAtomBase* copy = copy_.NewAtom(atom.GetAtomicNum());
        copy->SetIsotope(atom.GetIsotope());
        copy->SetFormalCharge(atom.GetFormalCharge());
        copy->SetImplicitHCount(atom.GetImplicitHCount());
        copy->SetHyb(atom.GetHyb());
        copy->SetAromatic(atom.IsAromatic());
        copy->SetInRing(atom.IsInRing());
        if (atom.GetIdx() < maxAtomIdx) copyOf_[atom.GetIdx()] = copy;
        source_.push_back(&atom);
      }
    }
    if (maxAtomIdx != 0) {
      xyz_.assign(size_t{3} * maxAtomIdx, 0.0f);
      if (!mol.GetCoords(xyz_.data())) std::fill(xyz_.begin(), xyz_.end(), 0.0f);
      float* out = storage.ZeroedCoordsForCopy();
      for (uint32_t i = 0; i < maxAtomIdx; ++i)
        if (const KxAtomBase* copy = copyOf_[i])
          std::copy_n(xyz_.data() + size_t{3} * i, 3, out + size_t{3} * copy->GetIdx());
    }
    bondOf_.assign(mol.GetMaxBondIdx(), nullptr);
    {
      const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
      for (; it->IsValid(); it->Next()) {
        const KxBondBase& bond = it->Current();
        KxBondBase* copy = copy_.NewBond(nullptr, nullptr, 0);
        copy->SetOrder(bond.GetOrder());
        copy->SetIntType(bond.GetIntType());
        copy->SetAromatic(bond.IsAromatic());
        copy->SetInRing(bond.IsInRing());
        if (bond.GetIdx() < bondOf_.size()) bondOf_[bond.GetIdx()] = copy;
      }
    }
    // Each source atom's bonds in its order, attached as begin or end: an
    // attached end joins that atom's list, so every copy lists its bonds as
    // its source does.
    for (const KxAtomBase* atom : source_) {
      KxAtomBase* copy = copyOf_[atom->GetIdx()];
      KxForEachLiveBond(*atom, [&](const KxBondBase* bond) {
        KxBondBase* bondCopy = bond->GetIdx() < bondOf_.size() ? bondOf_[bond->GetIdx()] : nullptr;
        if (!bondCopy) return;
        if (!bondCopy->GetBgn() && bond->GetBgn() == atom)
          bondCopy->SetBgn(copy);
        else if (!bondCopy->GetEnd() && bond->GetEnd() == atom)
          bondCopy->SetEnd(copy);
      });
    }
    uint32_t word = 0;
    for (uint32_t bit = 0; bit < 32; ++bit)
      if (mol.HasPerceived(1u << bit)) word |= 1u << bit;
    storage.SetPerceivedWord(word);
  }

  State& s_;
  KxGraphMolecule& copy_;
  std::vector<KxAtomBase*>& copyOf_ = s_.copyOf;
  std::vector<const KxAtomBase*>& source_ = s_.source;
  std::vector<KxBondBase*>& bondOf_ = s_.bondOf;
  std::vector<float>& xyz_ = s_.xyz;
};

// The residues each residue's C=O takes a hydrogen bond from (by the
// electrostatic energy of the two groups), in residue order; with `turns`,
// the residues starting a turn of 3, 4 and 5.
void FindHydrogenBonds(const std::vector<BackbonePoints>& bb, bool dense, std::vector<std::vector<uint32_t>>& hbonds,
                       std::vector<uint32_t>* turns) {
  const size_t n = bb.size();
  hbonds.assign(n, {});
  auto dist = [&](const float* p, const float* q) {
    const double dx = static_cast<double>(p[0]) - q[0], dy = static_cast<double>(p[1]) - q[1],
                 dz = static_cast<double>(p[2]) - q[2];
    return dx * dx + dy * dy + dz * dz;
  };
  // The hydrogens of the residues in cells of kCell angstrom: an acceptor
  // oxygen looks only at the hydrogens of its own and the 26 surrounding
  // cells, taken in residue order, which finds the same bonds in the same
  // order as looking at every residue (comparing every pair made large
  // structures quadratic).
  const HydrogenCells cells(bb, dense);
  std::vector<uint32_t> near;
  near.reserve(std::min<size_t>(n, 64));
  for (size_t i = 0; i < n; ++i) {
    if (!bb[i].acceptor) continue;
    cells.Near(bb[i].o, near);
    for (const uint32_t j : near) {
      if (j + 1 == i || j == i || j == i + 1 || !bb[j].donor) continue;
      if (dist(bb[j].h, bb[i].o) > 12.25) continue;
      const double rON = std::sqrt(dist(bb[i].o, bb[j].n)), rCH = std::sqrt(dist(bb[i].c, bb[j].h)),
                   rOH = std::sqrt(dist(bb[i].o, bb[j].h)), rCN = std::sqrt(dist(bb[i].c, bb[j].n));
      if (rON < 0.5 || rCH < 0.5 || rOH < 0.5 || rCN < 0.5) continue;
      const double e = 27.888 / rCH + 27.888 / rON - 27.888 / rOH - 27.888 / rCN;
      if (!(e < -0.5)) continue;
      hbonds[i].push_back(static_cast<uint32_t>(j));
      if (turns && j > i && j - i >= 3 && j - i <= 5) turns[j - i - 3].push_back(static_cast<uint32_t>(i));
    }
  }
}

class SecondaryStructure {
 public:
  // `ca` are alpha carbons of `mol` (whose coordinates give the helix
  // torsions); `bb` their residues' backbone points.
  SecondaryStructure(const KxMolBase& mol, std::vector<KxAtomBase*> ca, std::vector<BackbonePoints> bb)
      : mol_(mol), ca_(std::move(ca)), bb_(std::move(bb)) {
    const size_t n = ca_.size();
    hbonds_.resize(n);
    bridge_.assign(n, 0);
    code_.assign(n, 0);
    element_.assign(n, 0);
    strandNumber_.assign(n, 0);
  }

  void Run() {
    FindHBonds();
    AssignHelices();
    AssignTurns();
    FindBridges();
    FindStrands();
    AssignSheets();
  }

  size_t Size() const { return ca_.size(); }
  bool Any() const {
    return std::any_of(code_.begin(), code_.end(), [](uint32_t c) { return c != 0; });
  }
  int32_t Packed(size_t k) const {
    return static_cast<int32_t>(code_[k] + (element_[k] % 65536) * 256 + (strandNumber_[k] % 256) * 16777216u);
  }

 private:
  void FindHBonds() { FindHydrogenBonds(bb_, true, hbonds_, turns_); }

  void AssignHelices() {
    uint32_t h = 0;
    for (uint32_t n = 3; n <= 5; ++n) {
      const uint32_t kind = n == 3 ? 1 : n == 4 ? 2 : 4;
      const std::vector<uint32_t>& list = turns_[n - 3];
      uint32_t s = kNone, p = kNone, e = 0;
      for (size_t x = 0; x < list.size(); ++x) {
        const uint32_t t = list[x];
        if (p != kNone && t > p && t - p <= 2) {
          e = t + n - 1;
          if (x + 1 != list.size()) {
            p = t;
            continue;
          }
        }
        if (e <= s) {
          s = t;
          p = t;
          continue;
        }
        uint32_t code = 8 + kind;
        if (static_cast<size_t>(s) + 4 < ca_.size() &&
            KxGetTorsion(mol_, ca_[s + 1], ca_[s + 2], ca_[s + 3], ca_[s + 4]) < 0.0)
          code += 0x80;
        ++h;
        for (uint32_t r = s + 1; r <= e && r < ca_.size(); ++r) {
          code_[r] = code;
          element_[r] = h;
        }
        s = t;
        p = t;
      }
    }
  }

  void AssignTurns() {
    uint32_t counter = 0;
    for (uint32_t n = 3; n <= 5; ++n) {
      const uint32_t kind = n == 3 ? 1 : n == 4 ? 2 : 4;
      for (uint32_t i : turns_[n - 3]) {
        if (static_cast<size_t>(i) + n >= ca_.size()) continue;
        bool helix = false;
        for (uint32_t r = i; r <= i + n; ++r) helix |= (code_[r] & 0x08) != 0;
        if (helix) continue;
        ++counter;
        for (uint32_t r = i; r <= i + n; ++r) {
          code_[r] = 16 + kind;
          element_[r] = counter;
        }
      }
    }
  }

  void FindBridges() {
    const uint32_t n = static_cast<uint32_t>(ca_.size());
    for (uint32_t i = 0; i < n; ++i) {
      for (uint32_t j : hbonds_[i]) {
        for (uint32_t x : hbonds_[j]) {
          if (x == i) {
            bridge_[i] = 2;
            break;
          }
          if (x == i + 2) {
            bridge_[i + 1] = 1;
            bridge_[j] = 1;
            break;
          }
        }
        if ((j > i + 2 || j + 2 < i) && j >= 2 && i + 2 < n && Contains(hbonds_[j - 2], i + 2)) bridge_[i + 1] = 2;
      }
    }
  }

  void FindStrands() {
    const uint32_t n = static_cast<uint32_t>(ca_.size());
    bool open = false, gap = false;
    uint32_t a = 0, b = 0;
    auto close = [&] {
      if (open) strands_.push_back({a, b});
      open = false;
      gap = false;
    };
    for (uint32_t r = 0; r < n; ++r) {
      if (bridge_[r] != 0) {
        b = r;
        if (!open) a = r;
        open = true;
        gap = false;
        if ((r + 2 < n && Contains(hbonds_[r], r + 2) && Contains(hbonds_[r + 2], r)) || r + 1 == n) close();
      } else if (open && !gap) {
        gap = true;
        if (r + 1 == n) close();
      } else {
        close();
      }
    }
    strandOf_.assign(n, kNone);
    for (uint32_t k = 0; k < strands_.size(); ++k)
      for (uint32_t r = strands_[k].first; r <= strands_[k].last; ++r)
        if (strandOf_[r] == kNone) strandOf_[r] = k;
  }

  void MarkStrand(uint32_t strand, uint32_t code, uint32_t sheet, uint32_t number) {
    for (uint32_t r = strands_[strand].first; r <= strands_[strand].last; ++r) {
      code_[r] = code;
      element_[r] = sheet;
      strandNumber_[r] = number;
    }
  }

  void AssignSheets() {
    uint32_t k = 0;
    std::unordered_map<uint32_t, uint32_t> strandCount;
    for (;;) {
      uint32_t first = kNone;
      for (uint32_t s = 0; s < strands_.size() && first == kNone; ++s)
        for (uint32_t r = strands_[s].first; r <= strands_[s].last; ++r)
          if (element_[r] == 0) {
            first = strandOf_[r];
            break;
          }
      if (first == kNone) return;
      ++k;
      strandCount[k] = 1;
      MarkStrand(first, 32, k, 1);
      for (const Strand& strand : strands_)
        for (uint32_t r = strand.first; r <= strand.last; ++r) {
          const uint32_t v = element_[r];
          if (v == 0) continue;
          for (uint32_t j : hbonds_[r]) {
            if (element_[j] != 0) continue;
            const uint32_t count = ++strandCount[v];
            const uint32_t direction = (code_[r] & 0x40) ^ (bridge_[r] == 2 ? 0x40 : 0);
            if (bridge_[r] == bridge_[j] && strandOf_[j] != kNone)
              MarkStrand(strandOf_[j], 32 | direction, v, count);
          }
        }
    }
  }

  struct Strand {
    uint32_t first;
    uint32_t last;
  };

  const KxMolBase& mol_;
  std::vector<KxAtomBase*> ca_;
  std::vector<BackbonePoints> bb_;
  std::vector<uint32_t> turns_[3];
  std::vector<std::vector<uint32_t>> hbonds_;
  std::vector<uint32_t> bridge_, code_, element_, strandNumber_, strandOf_;
  std::vector<Strand> strands_;
};

// The backbone points of the old way: polar hydrogens added to a working
// copy and placed there.
class CopiedBackbone {
 public:
  explicit CopiedBackbone(const KxMolBase& mol) : holder_(mol) {}

  // False when an alpha carbon has no copy.
  bool Build(const std::vector<KxAtomBase*>& original) {
    KxMolBase& copy = holder_.Get();
    ca_.reserve(original.size());
    for (const KxAtomBase* atom : original) ca_.push_back(holder_.CopyOf(*atom));
    if (std::find(ca_.begin(), ca_.end(), nullptr) != ca_.end()) return false;
    KxAddUnnamedPolarHydrogens(copy, true, copy.GetDimension() == 3);
    // Names are read on the caller's atoms; an atom added to the copy has
    // none.
    auto nameIndex = [&](const KxAtomBase& a) {
      const KxAtomBase* source = holder_.Source(a);
      return KxGetPDBAtomIndex(source ? *source : a);
    };
    bb_.assign(ca_.size(), {});
    std::vector<float> xyz(static_cast<size_t>(copy.GetMaxAtomIdx()) * 3, 0.0f);
    if (!copy.GetCoords(xyz.data())) return true;
    auto put = [&](const KxAtomBase* a, float* out) { std::copy_n(xyz.data() + size_t{3} * a->GetIdx(), 3, out); };
    for (size_t k = 0; k < ca_.size(); ++k) {
      const Backbone b = FindBackbone(*ca_[k], nameIndex);
      BackbonePoints& p = bb_[k];
      if (b.n && b.h) {
        p.donor = true;
        put(b.n, p.n);
        put(b.h, p.h);
      }
      if (b.c && b.o) {
        p.acceptor = true;
        put(b.c, p.c);
        put(b.o, p.o);
      }
    }
    return true;
  }
  const KxMolBase& Mol() { return holder_.Get(); }
  std::vector<KxAtomBase*>& CAlphas() { return ca_; }
  std::vector<BackbonePoints>& Points() { return bb_; }

 private:
  WorkingCopy holder_;
  std::vector<KxAtomBase*> ca_;
  std::vector<BackbonePoints> bb_;
};

bool SameXYZ(const double* a, const double* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// Whether an atom's hydrogen neighbours keep the coordinates they have
// while the working copy's hydrogens are placed: placing moves only a
// hydrogen that sits on a neighbour.
bool HydrogensStay(const KxMolBase& mol, const KxAtomBase& atom) {
  bool stay = true;
  KxForEachLiveBond(atom, [&](const KxBondBase* bond) {
    const KxAtomBase* h = bond->GetNbr(&atom);
    if (!stay || !h || !h->IsHydrogen()) return;
    double p[3];
    if (!mol.GetCoords(h, p)) stay = false;
    KxForEachLiveBond(*h, [&](const KxBondBase* other) {
      const KxAtomBase* x = other->GetNbr(h);
      double q[3];
      if (x && (!mol.GetCoords(x, q) || SameXYZ(p, q))) stay = false;
    });
  });
  return stay;
}

// The point the working copy gives the last hydrogen of the backbone
// nitrogen `n` (the one the energy reads), worked out on the caller's
// molecule by the placement rules themselves: 1 with the point, 0 when the
// copy would have no hydrogen there, -1 for a case this does not follow
// (the copy then decides). Only cases whose every input is the same on the
// caller's molecule as on the copy are followed: no neighbour of N on top
// of it, no hydrogen that placing would move, and for an N with one heavy
// neighbour B, no hydrogens to be added on B.
int BackboneHydrogen(const KxMolBase& mol, const KxAtomBase& n, float* out) {
  const unsigned int added = n.IsHetero() ? n.GetImplicitHCount() : 0;
  if (added == 0) {
    const KxAtomBase* h = LastNbr(n, [](const KxAtomBase& a) { return a.IsHydrogen(); });
    if (!h) return 0;
    if (!HydrogensStay(mol, n) || !mol.GetCoords(h, out)) return -1;
    return 1;
  }
  if (!n.IsNitrogen() || added > 4) return -1;
  double a[3];
  if (!mol.GetCoords(&n, a)) return -1;
  double slot[5][3];
  unsigned int numPlaced = 0;
  const KxAtomBase* last = nullptr;
  bool followed = true;
  KxForEachLiveBond(n, [&](const KxBondBase* bond) {
    const KxAtomBase* nbr = bond->GetNbr(&n);
    if (!nbr) return;
    double p[3];
    if (!mol.GetCoords(nbr, p) || SameXYZ(p, a) || (nbr->IsHydrogen() && nbr->GetExplicitDegree() != 1))
      followed = false;
    std::copy_n(p, 3, slot[numPlaced]);
    if (numPlaced < 4) ++numPlaced;
    last = nbr;
  });
  if (!followed || numPlaced == 0) return -1;
  auto give = [&](const double* p) {
    for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(p[k]);
    return 1;
  };
  // A site that cannot be placed keeps its hydrogens on the atom.
  if (added + numPlaced > 4) return give(a);
  unsigned int hyb = n.GetHyb();
  if (hyb == 0) hyb = KxGetHybridization(n);
  const double len = KxGetHydrogenBondLength(n, hyb);
  double h[5][3];
  unsigned int next = 0;
  if (numPlaced == 1) {
    if (hyb != 2 && hyb != 3) return hyb == 1 ? -1 : give(a);
    const KxAtomBase& b = *last;
    if ((b.IsHetero() && b.GetImplicitHCount() != 0) || !HydrogensStay(mol, b)) return -1;
    if (hyb == 2 && b.IsCarbon() && b.GetExplicitDegree() == 2 && KxCountDoubleBonds(b) == 2) return -1;
    const double theta = KxGetHydrogenBondAngle(n, b, hyb);
    double r[3];
    const bool haveRef = hyb == 3 ? KxGetSp3ReferenceVector(mol, r, b, slot[0], n)
                                  : KxGetSp2ReferenceVector(mol, r, b, slot[0], n);
    if (haveRef)
      KxPlaceHydrogenInPlane(h[next], a, slot[0], r, theta, len);
    else
      KxPlaceHydrogenAtAngle(h[next], a, slot[0], theta, len);
    std::copy_n(h[next], 3, slot[1]);
    ++next;
    numPlaced = 2;
  }
  if (next < added && numPlaced == 2) {
    if (hyb == 2) {
      KxPlaceTrigonalHydrogen(h[next++], a, slot[1], slot[0], len);
    } else if (hyb == 3) {
      KxPlaceTetrahedralHydrogen2(h[next++], a, slot[1], slot[0], len);
      if (next < added) KxPlaceTetrahedralHydrogen2(h[next++], a, slot[0], slot[1], len);
    }
  } else if (next < added && numPlaced == 3 && hyb == 3) {
    KxPlaceTetrahedralHydrogen3(h[next++], a, slot[2], slot[1], slot[0], len);
  }
  return give(next == added ? h[added - 1] : a);
}

// The backbone points read from the caller's molecule, with each backbone
// hydrogen where the working copy would place it; false when some residue
// needs the copy.
bool DirectBackbone(const KxMolBase& mol, const std::vector<KxAtomBase*>& ca, std::vector<BackbonePoints>& bb) {
  // The copy keeps coordinates as floats, as a graph molecule does: one
  // keeping doubles would read differently here.
  bb.clear();
  if (ca.empty()) return true;
  if (mol.GetType() != KxMolTypeHashes::GraphMol || mol.GetDimension() != 3) return false;
  std::vector<float> xyz(static_cast<size_t>(mol.GetMaxAtomIdx()) * 3, 0.0f);
  if (!mol.GetCoords(xyz.data())) return false;
  auto put = [&](const KxAtomBase* a, float* out) {
    if (a->GetIdx() >= mol.GetMaxAtomIdx()) return false;
    std::copy_n(xyz.data() + size_t{3} * a->GetIdx(), 3, out);
    return true;
  };
  auto nameIndex = [](const KxAtomBase& a) { return KxGetPDBAtomIndex(a); };
  bb.assign(ca.size(), {});
  for (size_t k = 0; k < ca.size(); ++k) {
    const Backbone b = FindBackbone(*ca[k], nameIndex);
    BackbonePoints& p = bb[k];
    if (b.n) {
      const int h = BackboneHydrogen(mol, *b.n, p.h);
      if (h < 0) return false;
      if (h > 0) {
        if (!put(b.n, p.n)) return false;
        p.donor = true;
      }
    }
    if (b.c && b.o) {
      if (!put(b.c, p.c) || !put(b.o, p.o)) return false;
      p.acceptor = true;
    }
  }
  return true;
}

// KxFloodFillResidue with the scratch memory, reached atoms paired with
// their stored record: the record each atom is compared by is the one its
// code is written to, so the atom's data is searched once, not twice. For a
// graph molecule the indices and bond ends are read off the fields.
class ResidueFill {
 public:
  struct Reached {
    KxAtomBase* atom;
    KxResidue* stored;  // null: the atom has no record of the residue type
  };
  explicit ResidueFill(const KxMolBase& mol) : graph_(bond_orders_internal::KxIsGraphMol(mol)) {
    // Room for a large residue and the atoms bonded to it, so the lists do
    // not grow step by step on the first fills.
    touched_.reserve(64);
    out_.reserve(64);
    current_.reserve(16);
    next_.reserve(16);
  }

  const std::vector<Reached>& From(const KxAtomBase& start) {
    out_.clear();
    const KxMolBase* mol = start.GetParent();
    if (!mol) return out_;
    const unsigned int count = mol->GetMaxAtomIdx();
    if (visited_.size() < count) visited_.resize(count, 0);
    const KxResidue& residue = KxAtomGetResidue(start);
    current_.assign(1, const_cast<KxAtomBase*>(&start));
    next_.clear();
    while (!current_.empty()) {
      for (KxAtomBase* x : current_) {
        const unsigned int idx = Idx(x);
        if (idx >= count || visited_[idx]) continue;
        visited_[idx] = 1;
        touched_.push_back(idx);
        KxResidue* stored = KxSystem::KxFindDataValue<KxResidue>(*x, KxResidueDataTag);
        // Without a record of the type, the general read (default value or
        // the type warning) as the fill always did.
        if (!(stored ? *stored == residue : KxAtomGetResidue(*x) == residue)) continue;
        out_.push_back({x, stored});
        KxForEachLiveBond(*x, [&](KxBondBase* bond) {
          next_.push_back(graph_ ? bond_orders_internal::KxGraphNbr(bond, x) : bond->GetNbr(x));
        });
      }
      current_.swap(next_);
      next_.clear();
    }
    for (const unsigned int idx : touched_) visited_[idx] = 0;
    touched_.clear();
    return out_;
  }

 private:
  unsigned int Idx(const KxAtomBase* a) const {
    return graph_ ? static_cast<const bond_orders_internal::KxGraphAtom*>(a)->GetImpl().idx : a->GetIdx();
  }

  bool graph_;
  std::vector<unsigned char> visited_;
  std::vector<unsigned int> touched_;
  std::vector<KxAtomBase*> current_, next_;
  std::vector<Reached> out_;
};

}  // namespace

namespace secondary_structure_internal {

std::vector<std::vector<uint32_t>> KxHydrogenBondsOf(const std::vector<KxBackbonePoints>& bb, bool dense) {
  std::vector<std::vector<uint32_t>> hbonds;
  FindHydrogenBonds(bb, dense, hbonds, nullptr);
  return hbonds;
}

bool KxBackbonePointsOf(const KxMolBase& mol, bool copied, std::vector<KxBackbonePoints>& out) {
  out.clear();
  const std::vector<KxAtomBase*> ca = AlphaCarbons(mol);
  if (!copied) return DirectBackbone(mol, ca, out);
  CopiedBackbone copy(mol);
  if (!copy.Build(ca)) return false;
  out = std::move(copy.Points());
  return true;
}

}  // namespace secondary_structure_internal

bool KxPerceiveSecondaryStructure(KxMolBase& mol, bool force) {
  if (!force && mol.HasPerceived(kSecondaryStructurePerceived)) return true;
  // Without bonds no alpha carbon has a backbone, so no residue a hydrogen
  // bond (alpha-carbon-only files): nothing to find.
  if (mol.NumBonds() == 0) return false;
  const std::vector<KxAtomBase*> original = AlphaCarbons(mol);
  if (original.empty()) return false;
  // The backbone hydrogens are worked out where they would be placed; a
  // structure with a case that is not followed gets the working copy.
  std::vector<BackbonePoints> direct;
  std::optional<SecondaryStructure> found;
  if (DirectBackbone(mol, original, direct)) {
    found.emplace(mol, original, std::move(direct));
    found->Run();
  } else {
    // The copy keeps the atom order, so its k-th alpha carbon is the
    // caller's k-th: nothing needs to be stored on the caller's atoms to
    // find them back. The helix torsions are read on the copy while it
    // lives.
    CopiedBackbone copied(mol);
    if (!copied.Build(original)) return false;
    found.emplace(copied.Mol(), std::move(copied.CAlphas()), std::move(copied.Points()));
    found->Run();
  }
  const SecondaryStructure& ss = *found;
  if (!ss.Any()) return false;
  ResidueFill fill(mol);
  for (size_t k = 0; k < original.size(); ++k) {
    if (!KxHasResidue(*original[k])) continue;
    const int32_t packed = ss.Packed(k);
    for (const auto& [atom, stored] : fill.From(*original[k])) {
      // The stored record takes the code in place (a whole copy per atom
      // copied its name too); an atom without one gets it as before.
      if (stored) {
        stored->secondary_structure = packed;
        continue;
      }
      KxResidue res = KxAtomGetResidue(*atom);
      res.secondary_structure = packed;
      KxAtomSetResidue(*atom, res);
    }
  }
  mol.SetPerceived(kSecondaryStructurePerceived, true);
  return true;
}

}  // namespace KxChem
