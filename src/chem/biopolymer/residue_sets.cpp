#include "chem/biopolymer/residue_sets.h"

#include <algorithm>
#include <memory>
#include <new>

#include "chem/biopolymer/residue_perception.h"
#include "chem/molecule/atom_bond.h"
#include "system/byte_stream.h"
#include "system/error_handler.h"
#include "system/iterator_kinds.h"
#include "system/merge_sort.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;
using KxSystem::KxVectorCacheIter;
using KxSystem::KxVectorPtrCacheIter;

namespace {

void WarnNotPerceived() {
  KxErrorHandler::Warning(KxGlobalErrorHandler,
                          "Const molecule passed to KxGetResidueAtomsImpl must have perceived residues.");
}

// The atoms whose record equals `residue`, in atom order; `first` is the
// first of them (null when there is none).
std::vector<KxAtomBase*> AtomsWithRecord(const KxMolBase& mol, const KxResidue& residue, bool stopAtFirst,
                                         KxAtomBase*& first) {
  std::vector<KxAtomBase*> out;
  first = nullptr;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase& atom = it->Current();
    if (!(KxAtomGetResidue(atom) == residue)) continue;
    if (!first) {
      first = &atom;
      if (stopAtFirst) break;
    }
    out.push_back(&atom);
  }
  return out;
}

std::vector<const KxAtomBase*> AsConst(std::vector<KxAtomBase*> atoms) {
  return std::vector<const KxAtomBase*>(atoms.begin(), atoms.end());
}

// Breadth-first by generations from `start` through atoms whose record
// equals start's. Each atom's neighbours are queued once, when it is first
// reached, so the lists hold at most one entry per bond end.
// `touched`, when given, receives every index marked.
void FloodFill(const KxAtomBase& start, unsigned char* visited, unsigned int count, std::vector<KxAtomBase*>& out,
               std::vector<KxAtomBase*>& current, std::vector<KxAtomBase*>& next,
               std::vector<unsigned int>* touched) {
  const KxResidue& residue = KxAtomGetResidue(start);
  current.assign(1, const_cast<KxAtomBase*>(&start));
  next.clear();
  while (!current.empty()) {
    for (KxAtomBase* x : current) {
      const unsigned int idx = x->GetIdx();
      if (idx >= count || visited[idx]) continue;
      visited[idx] = 1;
      if (touched) touched->push_back(idx);
      if (!(KxAtomGetResidue(*x) == residue)) continue;
      out.push_back(x);
      KxForEachLiveBond(*x, [&](KxBondBase* bond) { next.push_back(bond->GetNbr(x)); });
    }
    current.swap(next);
    next.clear();
  }
}

int CompareResiduePtrs(const void* a, const void* b) {
  const KxResidue* ra = *static_cast<const KxResidue* const*>(a);
  const KxResidue* rb = *static_cast<const KxResidue* const*>(b);
  return ra->Compare(*rb);
}

}  // namespace

bool KxFloodFillResidue(const KxAtomBase& start, std::vector<KxAtomBase*>& out) {
  out.clear();
  const KxMolBase* mol = start.GetParent();
  if (!mol) return false;
  const unsigned int count = mol->GetMaxAtomIdx();
  try {
    KxPlatform::KxScratchArray<unsigned char> visited(count);  // on the stack while small
    std::fill_n(visited.data(), count, 0);
    std::vector<KxAtomBase*> current, next;
    FloodFill(start, visited.data(), count, out, current, next, nullptr);
  } catch (const std::bad_alloc&) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "KxFloodFillResidue: could not create temporary array");
    out.clear();
    return false;
  }
  return !out.empty();
}

bool KxFloodFillResidue(const KxAtomBase& start, std::vector<KxAtomBase*>& out, KxFloodFillScratch& scratch) {
  out.clear();
  const KxMolBase* mol = start.GetParent();
  if (!mol) return false;
  const unsigned int count = mol->GetMaxAtomIdx();
  if (scratch.visited.size() < count) scratch.visited.resize(count, 0);
  FloodFill(start, scratch.visited.data(), count, out, scratch.current, scratch.next, &scratch.touched);
  for (const unsigned int idx : scratch.touched) scratch.visited[idx] = 0;
  scratch.touched.clear();
  return !out.empty();
}

KxIterBase<const KxAtomBase>* KxGetResidueAtomsImpl(const KxMolBase& mol, const KxResidue& residue,
                                                    unsigned int flags) {
  if (!(flags & KxResidueAtoms::Perceived)) WarnNotPerceived();
  const bool connected = flags & KxResidueAtoms::Connected;
  KxAtomBase* first = nullptr;
  std::vector<KxAtomBase*> atoms = AtomsWithRecord(mol, residue, connected, first);
  if (connected && first) return KxGetResidueAtomsImpl(*first, 15);
  return new KxVectorPtrCacheIter<const KxAtomBase>(AsConst(std::move(atoms)));
}

KxIterBase<const KxAtomBase>* KxGetResidueAtomsImpl(const KxAtomBase& atom, unsigned int flags) {
  if (!(flags & KxResidueAtoms::Perceived)) WarnNotPerceived();
  if (flags & KxResidueAtoms::Connected) {
    std::vector<KxAtomBase*> atoms;
    KxFloodFillResidue(atom, atoms);
    return new KxVectorPtrCacheIter<const KxAtomBase>(AsConst(std::move(atoms)));
  }
  if (!atom.GetParent()) return new KxVectorPtrCacheIter<const KxAtomBase>({});
  return KxGetResidueAtomsImpl(*atom.GetParent(), KxAtomGetResidue(atom), flags);
}

KxIterBase<KxAtomBase>* KxGetResidueAtomsPerceiveImpl(KxMolBase& mol, const KxResidue& residue, unsigned int flags) {
  // Perception may rewrite the records, the caller's among them when it
  // points into an atom: work on a copy.
  const KxResidue wanted = residue;
  if (!(flags & KxResidueAtoms::Perceived)) KxPerceiveResidues(mol, KxPerceiveResiduesAll);
  const bool connected = flags & KxResidueAtoms::Connected;
  KxAtomBase* first = nullptr;
  std::vector<KxAtomBase*> atoms = AtomsWithRecord(mol, wanted, connected, first);
  if (connected && first) return KxGetResidueAtomsOfAtomPerceiveImpl(*first, 15);
  return new KxVectorPtrCacheIter<KxAtomBase>(std::move(atoms));
}

KxIterBase<KxAtomBase>* KxGetResidueAtomsOfAtomPerceiveImpl(KxAtomBase& atom, unsigned int flags) {
  if (!atom.GetParent()) return new KxVectorPtrCacheIter<KxAtomBase>({});
  KxMolBase& mol = *atom.GetParent();
  if (!(flags & KxResidueAtoms::Perceived)) KxPerceiveResidues(mol, KxPerceiveResiduesAll);
  if (flags & KxResidueAtoms::Connected) {
    std::vector<KxAtomBase*> atoms;
    KxFloodFillResidue(atom, atoms);
    return new KxVectorPtrCacheIter<KxAtomBase>(std::move(atoms));
  }
  return KxGetResidueAtomsPerceiveImpl(mol, KxResidue(KxAtomGetResidue(atom)), flags);
}

KxIterBase<KxResidue>* KxGetResidues(const KxMolBase& mol) {
  // One entry per run of atoms with equal records: residues are contiguous
  // as a rule, so this list is short before it is sorted.
  std::vector<const KxResidue*> runs;
  {
    std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      const KxAtomBase& atom = it->Current();
      if (!KxHasResidue(atom)) continue;
      const KxResidue& r = KxAtomGetResidue(atom);
      if (runs.empty() || !(r == *runs.back())) runs.push_back(&r);
    }
  }
  // Stable, and safe with the order's non-transitive cases.
  KxSystem::KxMergeSort(runs.data(), runs.size(), sizeof(runs[0]), CompareResiduePtrs);
  // Drops each record equal to the last one kept, so no listed residue is
  // equal to the one before it.
  auto* list = new std::vector<KxResidue>;
  list->reserve(runs.size());
  for (const KxResidue* r : runs)
    if (list->empty() || !(*r == list->back())) list->push_back(*r);
  return new KxVectorCacheIter<KxResidue>(list, true);
}

}  // namespace KxChem
