#pragma once
// The stereo steps that the molfile readers and writers call: atom stereo
// from wedge and hash marks or from atom parities, MDL stereo groups, the
// chiral flag and the marks written for atom stereo.  Until the MDL stereo
// work lands these leave the molecule as it is (the chiral flag is read from
// "MDLParity" as stored), so molfiles read and write without stereo
// conversion.
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// Atom stereo from the Hash/Wedge marks; `correct` also redraws doubtful
// drawings.  True.
bool KxStereoFromWedges(KxMolBase& mol, bool correct);
// Atom stereo from the "MDLAtomParity" values.
bool KxMDLParityToStereo(KxMolBase& mol);
// Puts the stereocentres outside every MDL stereo group into a new group.
bool KxAddMissingMDLStereoGroup(KxMolBase& mol);
// Whether writing should compute parities ("MDLParity" semantics).
bool KxApplyMDLParity(KxMolBase& mol);
// "MDLAtomParity" values from the atom stereo.
bool KxPerceiveMDLParity(KxMolBase& mol);
// Drops every "MDLAtomParity" value.
bool KxClearMDLParity(KxMolBase& mol);
// Hash/Wedge marks for the atom stereo of a 2D molecule.
bool KxMDLPerceiveBondStereo(KxMolBase& mol);
// The molfile chiral flag ("MDLParity").
bool KxHasMDLParity(const KxMolBase& mol);
// Stereo from 3D coordinates before writing; `operation` names the caller
// in messages.
bool KxPerceiveStereoFrom3D(KxMolBase& mol, const char* operation);
// Whether the 2D drawing shows the atom stereo correctly.
bool KxHasCorrectAtomStereoDepiction(const KxMolBase& mol);
// 2D layout with misleading stereo removed and marks assigned.
bool KxClearMisleading2DStereo(KxMolBase& mol, bool option, bool wrongDepiction);
// Stereocentres (atoms with specified tetrahedral stereo), in molecule order.
std::vector<KxAtomBase*> KxGetStereoCollectionBasis(const KxMolBase& mol);

}  // namespace KxChem
