#pragma once
// Residues exist only as equal residue records on atoms, so code that works
// residue by residue asks here for the atoms of one residue (all atoms with
// an equal record, or only those reached through bonds within the residue)
// and for the distinct residues of a molecule.
//
//   KxIterBase<const KxAtomBase>* it =
//       KxGetResidueAtomsImpl(atom, KxResidueAtoms::Connected | KxResidueAtoms::Perceived);
//   for (; it->IsValid(); it->Next()) Use(it->Current());
//   delete it;
//
// Every iterator returned is new, owns its own list and is deleted by the
// caller; atom iterators point into the molecule and must not outlive its
// atoms, the residue list holds copies.
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/molecule/mol_base.h"

namespace KxChem {

// Flags of the KxGetResidueAtoms functions; other bits are ignored.
namespace KxResidueAtoms {
// Only the atoms that KxFloodFillResidue reaches from the given atom (or from
// the molecule's first atom carrying the record).
inline constexpr unsigned int Connected = 2;
// The caller promises that the atoms carry residue records. When clear, the
// functions on modifiable molecules perceive residues first and those on
// read-only molecules warn "Const molecule passed to KxGetResidueAtomsImpl
// must have perceived residues." and go on.
inline constexpr unsigned int Perceived = 4;
}  // namespace KxResidueAtoms

// Fills `out` (cleared first) with the atoms of `atom`'s residue that are
// connected to it through bonds between atoms of that residue: `atom` first,
// then breadth-first in bond order. Iterative; one visited byte per atom
// index. False, with the warning "KxFloodFillResidue: could not create
// temporary array" when that array cannot be had, or when `out` stays empty.
bool KxFloodFillResidue(const KxAtomBase& atom, std::vector<KxAtomBase*>& out);

// Memory that a run of flood fills over one molecule reuses: the visited
// bytes are cleared after each fill by the indices it marked, where a fresh
// array per fill cost a pass over every atom index.
struct KxFloodFillScratch {
  std::vector<unsigned char> visited;
  std::vector<unsigned int> touched;
  std::vector<KxAtomBase*> current, next;
};
// As above, with the scratch memory of the caller (std::bad_alloc passes).
bool KxFloodFillResidue(const KxAtomBase& atom, std::vector<KxAtomBase*>& out, KxFloodFillScratch& scratch);

// The atoms whose record equals `residue`, in atom order (possibly none);
// with Connected, the flood fill from the first of them.
KxIterBase<const KxAtomBase>* KxGetResidueAtomsImpl(const KxMolBase& mol, const KxResidue& residue,
                                                    unsigned int flags);
// With Connected the flood fill from `atom`; otherwise the molecule overload
// for the atom's molecule and record, with the same flags.
KxIterBase<const KxAtomBase>* KxGetResidueAtomsImpl(const KxAtomBase& atom, unsigned int flags);

// The same for modifiable molecules: without Perceived, residue perception
// (KxPerceiveResidues with all steps) runs first, and the atom's record is
// read after it.
KxIterBase<KxAtomBase>* KxGetResidueAtomsPerceiveImpl(KxMolBase& mol, const KxResidue& residue, unsigned int flags);
KxIterBase<KxAtomBase>* KxGetResidueAtomsOfAtomPerceiveImpl(KxAtomBase& atom, unsigned int flags);

// The distinct residue records of the atoms that carry one, in residue
// order, each listed once. A listed copy carries the per-atom fields (serial
// number, occupancy, alternate location...) of the residue's first atom in
// atom order. Empty when no atom carries a record.
KxIterBase<KxResidue>* KxGetResidues(const KxMolBase& mol);

}  // namespace KxChem
