#pragma once
// Formal charges from valence, for molecules read from formats that give
// bonds and bond orders but no charges (PDB after bond orders from 3D, XYZ,
// MOL2). Run after implicit hydrogens are assigned: valences count them.
//
//   KxAssignImplicitHydrogens(mol);
//   KxMergeAdjacentCarbanions(mol);   // N(v4) +1, O(v1) -1, Fe ions +2 ...
#include <cstdint>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// Gives every uncharged atom the formal charge its element and valence
// imply, then turns pairs of bonded carbanions made that way back into
// neutral C=C: each trivalent carbanion, in atom order, takes at most one
// such partner (so no carbon gains two new double bonds).
// Atoms flagged in `keep` (by index; the atoms whose file states their
// charge) are given none.
void KxMergeAdjacentCarbanions(KxMolBase& mol, const std::vector<uint8_t>& keep = {});

// The per-atom rule: does nothing for a null atom or one with a formal
// charge. Metal ions without bonds take their charge from a partial charge
// (truncated toward zero) or their residue name ("FE" +3, "CU1" +1 ...).
// Every trivalent carbon met (+1 beside N, O or S, else -1) is appended to
// `candidates`.
void KxAssignFormalChargeFromValence(KxAtomBase* atom, std::vector<KxAtomBase*>& candidates);

// The charge the per-atom rule would give the atom were it uncharged, from
// its element and valence (GetValence) as they are; 0 for none.
int KxChargeFromValence(const KxAtomBase& atom);

}  // namespace KxChem
