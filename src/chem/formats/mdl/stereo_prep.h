#pragma once
// The stereo steps writers run on the molecule they are about to write (it
// is changed: writers that must leave the caller's molecule alone work on a
// copy). Messages are warnings.
#include "chem/molecule/mol_base.h"

namespace KxChem {

// For a 3D molecule only: chirality (perceived afresh with `clearChirality`),
// then bond and atom stereo from the coordinates. A failing step warns
// "Kx3DToBondStereo had a problem during %s when writing '%s'" (or the same
// with Kx3DToAtomStereo) with `operation` and the title.
void KxPerceiveStereoFrom3D(KxMolBase& mol, bool clearChirality, const char* operation);

// Wedge and hash marks for the stereocentres of a 2D molecule that carry
// none of their own: a drawing made apart from the writer (a layout call of
// its own) has atom stereo but no marks, and a reader of a 2D record takes
// its centres from the marks. Centres already marked keep their marks.
void KxMarkUnmarkedStereocentres(KxMolBase& mol);

// Gives the molecule a 2D drawing that shows its stereo, then its wedge and
// hash marks. With `keepLayout` and coordinates on exactly two axes the
// drawing is kept and only explicit hydrogens move; otherwise it is laid out
// afresh and repaired. Stereo the drawing still shows wrongly is cleared
// with a warning (`clearStereo`), or else the molecule goes out without a
// drawing: dimension 0, every coordinate 0, no marks.
void KxClearMisleading2DStereo(KxMolBase& mol, bool clearStereo, bool keepLayout);

}  // namespace KxChem
