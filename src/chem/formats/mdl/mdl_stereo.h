#pragma once
// The MDL stereo steps that the molfile readers and writers call: atom
// stereo from wedge and hash marks or from atom parities, MDL stereo groups
// and the parities written.  Until the MDL stereo work lands these are weak
// stand-ins that leave the molecule as it is, so that molfiles read and
// write without stereo conversion; its real definitions replace them at
// link time.  The chiral flag, parity clearing, bond marks and the stereo
// preparation for writing are reached through the format entry points.
#include <vector>

#include "chem/molecule/mol_base.h"
#include "chem/streams/format_entry_points.h"

namespace KxChem {

// Atom stereo from the Hash/Wedge marks; `correct` also redraws doubtful
// drawings.  True.
bool KxStereoFromWedges(KxMolBase& mol, bool correct);
// Atom stereo from the "MDLAtomParity" values.
bool KxMDLParityToStereo(KxMolBase& mol);
// Puts the stereocentres outside every MDL stereo group into a new group.
bool KxAddMissingMDLStereoGroup(KxMolBase& mol);
// Whether writing should compute parities.
bool KxApplyMDLParity(KxMolBase& mol);
// "MDLAtomParity" values from the atom stereo.
bool KxPerceiveMDLParity(KxMolBase& mol);
// Whether the 2D drawing shows the atom stereo correctly.
bool KxHasCorrectAtomStereoDepiction(const KxMolBase& mol);
// Stereocentres (atoms with specified tetrahedral stereo), in molecule order.
std::vector<KxAtomBase*> KxGetStereoCollectionBasis(const KxMolBase& mol);

}  // namespace KxChem
