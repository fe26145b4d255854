#pragma once
// Stereo marks of written SMILES: after the writer's depth-first numbering
// and before any text, the stored stereo is re-expressed for the writing
// order as the tetrahedral mark of each centre ('@@' for code 2, '@' for 3)
// and the direction mark ('\' code 1, '/' code 2) of the single bonds
// around each stereo double bond.
#include "chem/perception/canonical_rank.h"

namespace KxChem {

// Chirality code 2 or 3 of every stereo centre whose written neighbours
// (predecessor, ring closures in digit order, branches in text order, a
// folded hydrogen first or second) give a value. A centre with more than six
// written bonds is not written as stereo (code 0): no neighbour order of
// that size can be expressed with '@'.
void KxSmilesAssignChirality(KxSmilesState& state, const KxMolBase& mol);

// The double bond's stored stereo is one the direction marks can express:
// order 2, stereo specified, each end of total degree 3 or less with a
// single bond or an implicit hydrogen, and no smallest ring of 7 or fewer
// atoms. Only such stereo takes part in the canonical order, since stereo
// that is not written cannot order the atoms of the text read back.
bool KxSmilesWritesBondStereo(const KxBondBase& bond);

// Direction codes of the single bonds around each stereo double bond. A
// conflict (both ends already directed) warns "bond stereochemistry may be
// assigned incorrectly for molecule %s" and drops the direction of the bond
// that led there; the text is still written.
void KxSmilesAssignBondDirections(KxSmilesState& state, const KxMolBase& mol);

// The direction code of `bond` as written after atom `from`: 0 none, 1 '\',
// 2 '/'.
int KxSmilesWrittenDirection(const KxSmilesState& state, const KxAtomBase& from, const KxBondBase& bond);

}  // namespace KxChem
