#pragma once
// MOPAC input decks (written only): a keyword line, the molecule comment,
// the title, one geometry line per atom and an empty line. The geometry is
// Cartesian or a z-matrix whose references always follow molecule order:
// atom i + 1 refers to atoms i, i - 1 and i - 2.
#include <cstdint>

#include "chem/molecule/mol_base.h"

namespace KxChem {

class kxmolostream;

// The z-matrix construction over one molecule's atoms, taken in order. The
// three slots hold the last three points as a ring; from the fourth point on
// the oldest slot is overwritten.
struct KxZMatrixState {
  uint32_t step = 0;  // 0 before the first point, 1 and 2, then 3, 4, 5, 3, ...
  float a[3] = {0.0f, 0.0f, 0.0f};
  float b[3] = {0.0f, 0.0f, 0.0f};
  float c[3] = {0.0f, 0.0f, 0.0f};
};

// Replaces the point `p` by its distance, angle and dihedral (radians)
// relative to the points before it, and advances `state`. The first point
// gives 0, 0, 0; the second a distance; the third a distance and an angle.
// A state beyond step 5 leaves both unchanged.
void KxToInternalCoords(KxZMatrixState& state, float* p);

// One deck. Flavor bit 0x1: Cartesian coordinates ("XYZ " keyword), else
// internal ones; bit 0x2: each internal line ends with the atom's partial
// charge when some atom has a non-zero one. The keyword line carries
// "CHARGE=%d " for a non-zero net charge. The comment and the title are cut
// at their first line break, so that they cannot forge geometry lines.
void KxWriteMOPACFile(kxmolostream& out, KxMolBase& mol, unsigned int options);

}  // namespace KxChem
