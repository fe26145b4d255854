#pragma once
// Atom stereo from the wedge and hash marks of a 2D drawing. Each centre's
// marks are read against the clockwise order of its neighbours: the usual
// one-, two- and three-mark drawings are accepted, ambiguous ones are read
// with a "corrected" warning, contradictory ones are refused with a warning
// and leave the centre as it was. Nothing here fails a read.
//
//   KxStereoFromWedges(mol, correct);   // after reading a 2D molecule with marks
#include "chem/molecule/mol_base.h"

namespace KxChem {

// Every begin atom of a Hash or Wedge bond (without `correct`, only those
// without stereo yet) gets its stereo from the marks; begin atoms of another
// degree than 3 or 4 lose their tetrahedral stereo. `correct` also perceives
// rings first and redraws the marks of centres whose drawing needed help
// (a mark that might be meant for a hydrogen, or marks on ring bonds beside
// an unmarked chain bond). Marks atom stereo as perceived. Always true.
bool KxStereoFromWedges(KxMolBase& mol, bool correct);

// One centre with exactly three (four) neighbours; others are left alone.
void KxStereoFromWedgesOf3Connected(KxMolBase& mol, KxAtomBase& atom, bool correct);
void KxStereoFromWedgesOf4Connected(KxMolBase& mol, KxAtomBase& atom, bool correct);

// The warning for a mark-pattern code: 3 and 4 "Stereochemistry corrected on
// atom number %d of %s", 5 "Invalid stereochemistry specified for atom number
// %d of %s", 1 and 2 "Investigating stereomark changes on atom number %d of
// %s" (index + 1, title); nothing for other codes.
void KxReportStereoMarkCheck(const KxAtomBase& atom, unsigned code);

}  // namespace KxChem
