#pragma once
// A flat copy of a molecule's connection table for the walks of ring,
// aromaticity and Kekule perception (folder-internal). Atoms and bonds are
// reached by index; each atom's live bonds are listed in the order its own
// GetBonds yields them, so a walk can keep its place in an explicit stack
// rather than recursing through heap iterators. Built in O(atoms + bonds)
// with a handful of allocations; the molecule must not change while a copy
// is in use.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "chem/molecule/atom_bond.h"
#include "chem/molecule/graph_mol.h"
#include "chem/molecule/mol_base.h"

namespace KxChem::perception_internal {

// Scratch memory of one call: arrays are carved off in turn from a block
// inside the object (on the caller's stack, within the 4 KiB that scratch
// arrays may take there) and from heap blocks once that is used up; all of
// it goes when the arena does. A drug-sized molecule costs no allocation.
class KxScratchArena {
 public:
  KxScratchArena() = default;
  ~KxScratchArena();
  KxScratchArena(const KxScratchArena&) = delete;
  KxScratchArena& operator=(const KxScratchArena&) = delete;

  // `n` elements left as they are, for arrays written before they are read.
  // A byte count that overflows throws std::bad_alloc (here and in Array).
  template <class T>
  [[gnu::always_inline]] std::span<T> Uninit(size_t n) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return {static_cast<T*>(Take(n * sizeof(T), alignof(T))), n};
  }
  // `n` elements, each set to `fill`. Inlined at every call, so that a
  // constant fill becomes a plain memset.
  template <class T>
  [[gnu::always_inline]] std::span<T> Array(size_t n, T fill) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    T* p = static_cast<T*>(Take(n * sizeof(T), alignof(T)));
    std::fill_n(p, n, fill);
    return {p, n};
  }

 private:
  // Carves from the current block; a request that does not fit starts a
  // heap block of at least kHeapBlock bytes, so a molecule just beyond the
  // inline block costs one allocation per call rather than one per array.
  [[gnu::always_inline]] void* Take(size_t bytes, size_t align) {
    size_t at = (used_ + align - 1) & ~(align - 1);
    if (at > size_ || bytes > size_ - at) [[unlikely]] {
      at = 0;
      NewBlock(bytes);
    }
    used_ = at + bytes;
    return block_ + at;
  }
  [[gnu::noinline]] void NewBlock(size_t bytes);

  static constexpr size_t kHeapBlock = 16384;
  alignas(std::max_align_t) unsigned char inline_[4096 - 96];
  unsigned char* block_ = inline_;
  size_t size_ = sizeof(inline_);
  size_t used_ = 0;
  struct HeapBlock {
    std::unique_ptr<unsigned char[]> data;
    size_t size;
  };
  std::vector<HeapBlock> heap_;
};

// The atom and bond classes of the graph molecule: final, so calls through
// them are direct.
using KxGraphAtom = KxAtomTmplt<KxAtomBaseImpl>;
using KxGraphBond = KxBondTmplt<KxBondBaseImpl>;

// The graph storage of a graph or multi-conformer molecule without deleted
// items, else null: its item vectors hold exactly what the molecule's
// iterators yield, every one of the classes above.
const KxMolStorage* KxPlainGraphStorage(const KxMolBase& mol);

// One bond seen from one of its atoms.
struct KxArc {
  uint32_t nbr;   // index of the other atom
  uint32_t bond;  // index of the bond
};

class KxMolGraph {
 public:
  // Live atoms and bonds of `mol`, kept in `arena`. Items whose index lies
  // at or beyond the molecule's index bounds, and bonds missing an end, are
  // left out of the arcs (bonds missing an end are listed in DanglingBonds).
  KxMolGraph(const KxMolBase& mol, KxScratchArena& arena);

  uint32_t AtomBound() const { return atomBound_; }
  uint32_t BondBound() const { return bondBound_; }
  // Live atoms in the molecule's GetAtoms order; live bonds in GetBonds order.
  std::span<KxAtomBase* const> Atoms() const { return atoms_; }
  std::span<KxBondBase* const> Bonds() const { return bonds_; }
  // Their indices, in the same orders.
  std::span<const uint32_t> AtomIdxs() const { return atomIdx_; }
  std::span<const uint32_t> BondIdxs() const { return bondIdx_; }
  const std::vector<KxBondBase*>& DanglingBonds() const { return dangling_; }
  // Null for an index without a live item.
  KxAtomBase* Atom(uint32_t idx) const { return atomAt_[idx]; }
  KxBondBase* Bond(uint32_t idx) const { return bondAt_[idx]; }
  // The end atom indices of a listed bond (as GetBgn/GetEnd give them; an
  // end may lie at or beyond AtomBound for a foreign atom).
  uint32_t BondBgn(uint32_t bondIdx) const { return bgn_[bondIdx]; }
  uint32_t BondEnd(uint32_t bondIdx) const { return end_[bondIdx]; }
  // The atom's bonds in its own order; empty for an index without an atom.
  std::span<const KxArc> Arcs(uint32_t atomIdx) const {
    return {arcs_.data() + first_[atomIdx], arcs_.data() + last_[atomIdx]};
  }
  // One step of a walk kept in explicit frames (fields atom, via, pos): the
  // next arc of the frame's atom over a bond marked in `ringBond`, other
  // than the bond `via` it was entered by. False when they are used up.
  template <class Frame>
  bool NextRingArc(Frame& f, std::span<const uint8_t> ringBond, KxArc& arc) const {
    const std::span<const KxArc> arcs = Arcs(f.atom);
    while (f.pos < arcs.size()) {
      arc = arcs[f.pos++];
      if (arc.bond != f.via && ringBond[arc.bond]) return true;
    }
    return false;
  }

  // Properties of listed items by index. Atoms and bonds of a graph
  // molecule are of its own final classes, so these calls are direct there:
  // every perception walk asks them once per item.
  bool AtomIsInRing(uint32_t a) const { return graphMol_ ? GraphAtom(a).IsInRing() : atomAt_[a]->IsInRing(); }
  bool BondIsInRing(uint32_t b) const { return graphMol_ ? GraphBond(b).IsInRing() : bondAt_[b]->IsInRing(); }
  unsigned int BondOrder(uint32_t b) const { return graphMol_ ? GraphBond(b).GetOrder() : bondAt_[b]->GetOrder(); }
  unsigned int AtomicNum(uint32_t a) const {
    return graphMol_ ? GraphAtom(a).GetAtomicNum() : atomAt_[a]->GetAtomicNum();
  }
  // A graph molecule's flag setters store the flag and nothing else: its
  // inline getter decides whether the out-of-line call is needed at all.
  void SetAtomInRing(uint32_t a, bool v) const {
    if (!graphMol_) atomAt_[a]->SetInRing(v);
    else if (GraphAtom(a).IsInRing() != v) GraphAtom(a).SetInRing(v);
  }
  void SetBondInRing(uint32_t b, bool v) const {
    if (!graphMol_) bondAt_[b]->SetInRing(v);
    else if (GraphBond(b).IsInRing() != v) GraphBond(b).SetInRing(v);
  }
  void SetAtomAromatic(uint32_t a, bool v) const {
    if (!graphMol_) atomAt_[a]->SetAromatic(v);
    else if (GraphAtom(a).IsAromatic() != v) GraphAtom(a).SetAromatic(v);
  }
  void SetBondAromatic(uint32_t b, bool v) const {
    if (!graphMol_) bondAt_[b]->SetAromatic(v);
    else if (GraphBond(b).IsAromatic() != v) GraphBond(b).SetAromatic(v);
  }
  // The atom of a graph molecule as its own class, null otherwise.
  const KxGraphAtom* AsGraphAtom(uint32_t a) const { return graphMol_ ? &GraphAtom(a) : nullptr; }

 private:
  KxGraphAtom& GraphAtom(uint32_t a) const {
    return *static_cast<KxGraphAtom*>(atomAt_[a]);
  }
  KxGraphBond& GraphBond(uint32_t b) const {
    return *static_cast<KxGraphBond*>(bondAt_[b]);
  }
  template <class Access>
  void Fill(const Access& access, KxScratchArena& arena);

  uint32_t atomBound_;
  uint32_t bondBound_;
  bool graphMol_ = false;
  std::span<KxAtomBase*> atoms_;
  std::span<KxBondBase*> bonds_;
  std::span<uint32_t> atomIdx_;
  std::span<uint32_t> bondIdx_;
  std::vector<KxBondBase*> dangling_;
  std::span<KxAtomBase*> atomAt_;
  std::span<KxBondBase*> bondAt_;
  std::span<uint32_t> bgn_;
  std::span<uint32_t> end_;
  std::span<uint32_t> first_;
  std::span<uint32_t> last_;
  std::span<KxArc> arcs_;
};

// The bridge (low-link) rule over `g`: every atom and bond gets its in-ring
// flag (rings.cpp). KxFindRingAtomsAndBonds without the flag test, for a
// caller that has the graph already.
void KxMarkRingAtomsAndBonds(const KxMolGraph& g, KxScratchArena& arena);

}  // namespace KxChem::perception_internal
