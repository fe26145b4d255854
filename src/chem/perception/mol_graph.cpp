#include "chem/perception/mol_graph.h"

#include <memory>

#include "chem/molecule/atom_bond.h"
#include "chem/molecule/graph_mol.h"
#include "chem/molecule/mc_mol.h"

namespace KxChem::perception_internal {
namespace {

// Any molecule class: through the interfaces and their iterators.
struct KxAnyMolAccess {
  const KxMolBase& mol;
  template <class Fn>
  void ForEachAtom(Fn&& fn) const {
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) fn(it->CurrentPtr());
  }
  template <class Fn>
  void ForEachBond(Fn&& fn) const {
    const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
    for (; it->IsValid(); it->Next()) fn(it->CurrentPtr());
  }
  static uint32_t AtomIdx(const KxAtomBase* atom) { return atom->GetIdx(); }
  static uint32_t BondIdx(const KxBondBase* bond) { return bond->GetIdx(); }
  static KxAtomBase* Bgn(const KxBondBase* bond) { return bond->GetBgn(); }
  static KxAtomBase* End(const KxBondBase* bond) { return bond->GetEnd(); }
  template <class Fn>
  static void ForEachAtomBond(const KxAtomBase& atom, Fn&& fn) {
    KxForEachLiveBond(atom, fn);
  }
  // The other end of a bond listed in the graph, and its index; false when
  // it has none that the graph holds.
  static bool Nbr(const KxMolGraph& g, const KxBondBase* bond, const KxAtomBase* atom, uint32_t& n) {
    const KxAtomBase* nbr = bond->GetNbr(atom);
    if (!nbr) return false;
    n = nbr->GetIdx();
    return n < g.AtomBound() && g.Atom(n) == nbr;
  }
};

// The graph storage of a molecule without deleted items: its item vectors
// are exactly what its iterators yield, and its atoms and bonds are of the
// storage's own final classes (their calls are direct). Bonds reached
// through an atom's list are only taken as such once the graph has them by
// index.
struct KxGraphMolAccess {
  const KxMolStorage& store;
  template <class Fn>
  void ForEachAtom(Fn&& fn) const {
    for (KxAtomBase* atom : store.GetAtomVector()) fn(atom);
  }
  template <class Fn>
  void ForEachBond(Fn&& fn) const {
    for (KxBondBase* bond : store.GetBondVector()) fn(bond);
  }
  static uint32_t AtomIdx(const KxAtomBase* atom) { return static_cast<const KxGraphAtom*>(atom)->GetIdx(); }
  static uint32_t BondIdx(const KxBondBase* bond) { return static_cast<const KxGraphBond*>(bond)->GetIdx(); }
  static KxAtomBase* Bgn(const KxBondBase* bond) { return static_cast<const KxGraphBond*>(bond)->GetBgn(); }
  static KxAtomBase* End(const KxBondBase* bond) { return static_cast<const KxGraphBond*>(bond)->GetEnd(); }
  // KxForEachLiveBond's own walk of a graph atom's list.
  template <class Fn>
  static void ForEachAtomBond(const KxAtomBase& atom, Fn&& fn) {
    const auto& graphAtom = static_cast<const KxGraphAtom&>(atom);
    const bool skipDeleted = graphAtom.GetDeletedBondCount() != 0;
    for (KxBondBase* bond : graphAtom.GetBondList()) {
      if (!bond) break;
      if (!skipDeleted || !bond->IsDeleted()) fn(bond);
    }
  }
  // GetNbr of the bond's own class; the ends' indices were read when the
  // bond was listed.
  static bool Nbr(const KxMolGraph& g, const KxBondBase* bond, const KxAtomBase* atom, uint32_t& n) {
    const auto* own = static_cast<const KxGraphBond*>(bond);
    const KxAtomBase* nbr;
    if (atom == own->GetBgn()) {
      nbr = own->GetEnd();
      n = g.BondEnd(own->GetIdx());
    } else if (atom == own->GetEnd()) {
      nbr = own->GetBgn();
      n = g.BondBgn(own->GetIdx());
    } else {
      return false;
    }
    return n < g.AtomBound() && g.Atom(n) == nbr;
  }
};

// One heap block per thread outlives its arena for the next one: a
// structure of a few thousand atoms needs more than the inline block in
// every perception step, and a block freed at the top of the heap is given
// back to the system only to be asked for again (with page faults) by the
// next step, which cost more than the steps' own work. Blocks above
// kKeptBlockBytes are let go.
constexpr size_t kKeptBlockBytes = size_t{8} << 20;

struct KeptBlock {
  std::unique_ptr<unsigned char[]> data;
  size_t size = 0;
};

KeptBlock& ThreadKeptBlock() {
  thread_local KeptBlock kept;
  return kept;
}

}  // namespace

KxScratchArena::~KxScratchArena() {
  if (heap_.empty()) return;
  KeptBlock& kept = ThreadKeptBlock();
  for (HeapBlock& b : heap_) {
    if (b.size > kKeptBlockBytes || b.size <= kept.size) continue;
    kept.data = std::move(b.data);
    kept.size = b.size;
  }
}

void KxScratchArena::NewBlock(size_t bytes) {
  size_t size = std::max(bytes, kHeapBlock);
  KeptBlock& kept = ThreadKeptBlock();
  std::unique_ptr<unsigned char[]> block;
  if (kept.data && kept.size >= size) {
    block = std::move(kept.data);
    size = kept.size;
    kept.size = 0;
  } else {
    block.reset(new unsigned char[size]);
  }
  block_ = block.get();
  size_ = size;
  heap_.push_back({std::move(block), size});
}

const KxMolStorage* KxPlainGraphStorage(const KxMolBase& mol) {
  const KxMolStorage* store;
  switch (mol.GetType()) {
    case KxMolTypeHashes::GraphMol:
      store = &static_cast<const KxGraphMolecule&>(mol).GetStorage();
      break;
    // The multi-conformer molecules keep the same storage and forward their
    // item walks to it.
    case KxMolTypeHashes::MCMolFloat:
      store = &static_cast<const KxMCMolOf<float>&>(mol).GetStorage();
      break;
    case KxMolTypeHashes::MCMolDouble:
      store = &static_cast<const KxMCMolOf<double>&>(mol).GetStorage();
      break;
    case KxMolTypeHashes::MCMolLongDouble:
      store = &static_cast<const KxMCMolOf<long double>&>(mol).GetStorage();
      break;
    case KxMolTypeHashes::MCMolHalf:
      store = &static_cast<const KxMCMolOf<KxHalfFloat>&>(mol).GetStorage();
      break;
    default:
      return nullptr;
  }
  if (store->GetAtomVector().size() != store->NumAtoms() || store->GetBondVector().size() != store->NumBonds())
    return nullptr;
  return store;
}

KxMolGraph::KxMolGraph(const KxMolBase& mol, KxScratchArena& arena)
    : atomBound_(mol.GetMaxAtomIdx()),
      bondBound_(mol.GetMaxBondIdx()),
      graphMol_(false),
      atomAt_(arena.Array<KxAtomBase*>(atomBound_, nullptr)),
      bondAt_(arena.Array<KxBondBase*>(bondBound_, nullptr)),
      bgn_(arena.Uninit<uint32_t>(bondBound_)),
      end_(arena.Uninit<uint32_t>(bondBound_)),
      first_(arena.Array<uint32_t>(atomBound_, 0)),
      last_(arena.Array<uint32_t>(atomBound_, 0)) {
  if (const KxMolStorage* store = KxPlainGraphStorage(mol)) {
    graphMol_ = true;
    Fill(KxGraphMolAccess{*store}, arena);
  } else {
    Fill(KxAnyMolAccess{mol}, arena);
  }
}

template <class Access>
void KxMolGraph::Fill(const Access& access, KxScratchArena& arena) {
  // Live items are at most the index bounds, whatever the counts say.
  std::span<KxAtomBase*> atoms = arena.Uninit<KxAtomBase*>(atomBound_);
  std::span<uint32_t> atomIdx = arena.Uninit<uint32_t>(atomBound_);
  std::span<KxBondBase*> bonds = arena.Uninit<KxBondBase*>(bondBound_);
  std::span<uint32_t> bondIdx = arena.Uninit<uint32_t>(bondBound_);
  size_t numAtoms = 0, numBonds = 0;
  access.ForEachAtom([&](KxAtomBase* atom) {
    const uint32_t a = Access::AtomIdx(atom);
    if (a >= atomBound_ || atomAt_[a]) return;
    atomAt_[a] = atom;
    atomIdx[numAtoms] = a;
    atoms[numAtoms++] = atom;
  });
  access.ForEachBond([&](KxBondBase* bond) {
    const KxAtomBase* bgn = Access::Bgn(bond);
    const KxAtomBase* end = Access::End(bond);
    if (!bgn || !end) {
      dangling_.push_back(bond);
      return;
    }
    const uint32_t b = Access::BondIdx(bond);
    if (b >= bondBound_ || bondAt_[b]) return;
    bondAt_[b] = bond;
    bgn_[b] = bgn->GetIdx();
    end_[b] = end->GetIdx();
    bondIdx[numBonds] = b;
    bonds[numBonds++] = bond;
  });
  atoms_ = atoms.first(numAtoms);
  atomIdx_ = atomIdx.first(numAtoms);
  bonds_ = bonds.first(numBonds);
  bondIdx_ = bondIdx.first(numBonds);
  // Every arc is one end of a listed bond: two per bond at most.
  std::span<KxArc> arcs = arena.Uninit<KxArc>(2 * numBonds);
  size_t numArcs = 0;
  for (size_t i = 0; i < numAtoms; ++i) {
    const KxAtomBase* atom = atoms_[i];
    const uint32_t a = atomIdx_[i];
    first_[a] = static_cast<uint32_t>(numArcs);
    Access::ForEachAtomBond(*atom, [&](KxBondBase* bond) {
      const uint32_t b = bond->GetIdx();
      if (b >= bondBound_ || bondAt_[b] != bond || numArcs == arcs.size()) return;
      uint32_t n;
      if (!Access::Nbr(*this, bond, atom, n)) return;
      arcs[numArcs++] = {n, b};
    });
    last_[a] = static_cast<uint32_t>(numArcs);
  }
  arcs_ = arcs.first(numArcs);
}

}  // namespace KxChem::perception_internal
