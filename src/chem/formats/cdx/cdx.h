#pragma once
// ChemDraw CDX documents as molecules. One document is one molecule: the
// nodes of its fragments become atoms, its bonds bonds; abbreviations are
// expanded in place when the input flavor asks for it; wedges, hashes and
// CIP labels become stereo. The writer puts one molecule into one document
// (one page, one fragment) and writes back what the reader kept.
//
// Coordinates: 2D values are 1/65536 point with y growing downwards, 30
// points standing for 1.54 Angstrom; both sides mirror y about the mean y so
// that a document read and written again keeps its orientation. 3D values
// are Angstrom times 65536, never mirrored.
//
// Kept between reading and writing, as generic data:
//   atom  "CDXAtomNumHydrogens"  unsigned short  the stated hydrogen count (nonzero)
//   atom  "CDX Atom Number"      string          the atom number text
//   atom, bond "CDX Show Query", "CDX Show Stereo"; atom "CDX Show Atom Number": bool
// and the wedge marks under "KxBondStereo" (1 hash, 2 wedge, 6 either double).
// Atoms keep as integer type the hydrogen count that the file stated
// (0xFFFFFFFF when it stated none); bonds their integer type 1 to 5
// (5 aromatic).
#include "chem/molecule/mol_base.h"

namespace KxChem {

class kxmolistream;
class kxmolostream;

// Format-specific input flavor bit: expand abbreviations.
inline constexpr unsigned KxCDXExpandAbbreviations = 0x0001;

// One document into the cleared `mol`. False without a message at the end
// of input; false with a warning for a bad header or a document that cannot
// be read. A document cut short after its header gives what was read.
bool KxReadCDXFile(kxmolistream& in, KxMolBase& mol, unsigned int flavor);

// One document for `mol`. A molecule without atoms is refused ("KxWriteCDXFile:
// molecule not written because noatoms were found"); a stream failure warns
// "Error: WriteData failed at position: %d". False in both cases.
bool KxWriteCDXFile(kxmolostream& out, KxMolBase& mol);

// For a valid 2D molecule: every y becomes 2 m - y, m the mean y of the atoms
// summed in single precision in atom order. Other molecules are unchanged.
void FlipCDXYCoordinates(KxMolBase& mol);

// The bool item named `name`; false when absent, and after the type-mismatch
// warning when the item holds another type.
bool KxGetBoolDataByName(const KxBase& object, const char* name);

}  // namespace KxChem
