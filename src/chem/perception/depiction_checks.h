#pragma once
// Whether a 2D drawing shows the stereo a molecule carries, and repairs of
// a fresh layout that does not. A layout places atoms without regard to
// stereo: two bonds of a stereocentre may fall on one line, a hydrogen may
// sit on its centre, or the substituents of a stereo double bond may land on
// the wrong side. The checks read atom and bond stereo and never change it;
// the repairs move atoms in x and y (z becomes 0). What stays misdrawn is the
// caller's to clear.
//
//   if (!KxLayout2DAndCheckStereo(mol)) { /* clear the stereo that cannot be drawn */ }
//
// Angles and torsions are measured in three dimensions from double
// coordinates (z is 0 after a 2D layout).
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// The 2D layout sits above perception, so it reaches this code through a
// hook it installs when it loads: hook(mol, macrocycle) lays the molecule out
// in 2D and sets its dimension to 2, true on success. Without a hook there is
// no layout, and every molecule with atoms fails to lay out.
using KxLayout2DFn = bool (*)(KxMolBase& mol, bool macrocycle);
void KxSetLayout2DHook(KxLayout2DFn fn);

// Lays the molecule out afresh (the layout hook, macrocycle false), then
// checks and, where needed, repairs first the atom and then the bond stereo
// depiction, and deletes every bond's wedge or hash mark (the layout made
// them stale). False at once when the layout fails; otherwise true when both
// atom and bond stereo end up correctly drawn.
bool KxLayout2DAndCheckStereo(KxMolBase& mol);

// True for a molecule without atoms, and when every atom (bond) with stereo
// specified passes the single test below. A molecule that is not 2D warns
// "%s : molecule has to have 2D coordinates!" with the function's name and
// gives false.
bool KxHasCorrectAtomStereoDepiction(const KxMolBase& mol);
bool KxHasCorrectBondStereoDepiction(const KxMolBase& mol);

// One stereocentre: false when a hydrogen neighbour lies within 0.1 of the
// centre or two of its bonds point the same way (within 0.01 degrees); the
// direction of wedges is not examined. True for an atom without stereo.
bool KxCheckAtomStereoDepiction(const KxAtomBase& atom);

// One double bond: every pair of reference atoms (a neighbour of each end
// other than the other end) must pass the pair test. False for null; true
// when an end has no other neighbour.
bool KxCheckBondStereoDepiction(const KxBondBase* bond);

// The pair test: exactly two references, the first bonded to the begin and
// the second to the end atom; Cis needs the absolute torsion at most 1
// degree, Trans at least 179 degrees; no stereo passes.
bool KxCheckBondStereoPairDepiction(const KxBondBase& bond, const std::vector<KxAtomBase*>& references);

// The repairs, each ending with the whole-molecule test above and returning
// its result. Atoms: bonds of a centre that overlap are turned apart about
// the centre by growing angles (10 degrees more for every pair examined),
// moving a whole non-ring branch, or a lone ring neighbour. Bonds: one
// neighbour of an end is turned about that end through fixed steps until
// the bond passes.
bool KxRepairAtomStereoDepiction(KxMolBase& mol);
bool KxRepairBondStereoDepiction(KxMolBase& mol);

// Empties `out`, then lists the atom's neighbours except `exclude`: terminal
// neighbours (one explicit bond) first, the last one met foremost, then the
// others in neighbour order.
void KxGetStereoBondNeighbours(std::vector<KxAtomBase*>& out, const KxAtomBase& atom, const KxAtomBase* exclude);

// Tries the rotations +30, -30, +60, -60, +90, -90, +120, -120 degrees of
// `moved` about `centre`; keeps the first that leaves the angle
// moved-centre-other strictly between 5 and 175 degrees and makes the bond
// pass. False, with `moved` back where it was, when none does. Only the one
// atom moves.
bool KxTryRotateStereoBondNeighbour(KxMolBase& mol, const KxBondBase& bond, KxAtomBase& moved,
                                    const KxAtomBase& centre, const KxAtomBase& other);

// Deletes the wedge or hash mark item (built-in tag 55, "KxBondStereo") of
// every bond. Always true.
bool KxClearTag55Data(KxMolBase& mol);

}  // namespace KxChem
