#pragma once
// ISIS sketch files: binary drawings made of typed records (an op code, a
// 16-bit length counting itself, the data) in the byte order that the
// 4-byte header names. The reader gathers the atoms and bonds of the drawn
// structures with element, charge, isotope, radical, valence, map number,
// R-group, comment and alias, and the drawn wedges; a single reaction arrow
// splits the drawing into reactants and products. One file is one molecule.
//
// Atoms keep as integer type the stated valence (above 0), -1 for a doublet
// radical, -2 for a singlet or triplet radical, 0 otherwise; bonds the drawn
// stereo code (1 wedge, 6 hash, 3 either double).
#include "chem/molecule/mol_base.h"

namespace KxChem {

class kxmolistream;

// Reads the rest of the input as one drawing into the cleared `mol`. False,
// without a message, for a missing or wrong header and for any malformed
// record (what was read stays in `mol`); the one message is "SKC file
// contains a bond to the same atom index!".
bool KxReadSKCFile(kxmolistream& in, KxMolBase& mol);

// Four bytes as a float, reversed when `swap` is set; false at the end of
// input.
bool ReadSKCFloat(kxmolistream& in, float& value, bool swap);

// A 16-bit value in the given byte order; -1 at the end of input.
int ReadSKCShort(kxmolistream& in, bool littleEndian);

// Atoms nearer the head point (drawing coordinates) become products (role
// 3), the others reactants (role 1), and the molecule a reaction; unless a
// bond joins the two sides, which gives false and changes nothing.
bool SplitSKCReaction(KxMolBase& mol, const float tail[2], const float head[2]);

// Wedge marks from the drawn bond stereo codes, then atom stereo from them
// and cis/trans stereo from the coordinates for double bonds not drawn as
// either.
void FinishSKCBondStereo(KxMolBase& mol);

}  // namespace KxChem
