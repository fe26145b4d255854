#pragma once
// Coordinates that place a drawing rather than a structure. A 2D drawing
// written to a coordinate format keeps every atom at one z: its bond lengths
// are a drawing's (often about 1 angstrom), its angles say nothing of
// hybridisation, so distances and angles must not decide its bonds.
//
//   if (KxHasDrawingCoordinates(mol)) ...   // keep the bonds the file lists
#include "chem/molecule/mol_base.h"

namespace KxChem {

// Every atom has coordinates and the same z (to 0.0001 angstrom, below
// what any coordinate format writes), and there are at least two atoms.
bool KxHasDrawingCoordinates(const KxMolBase& mol);

// At least two atoms, and no two of them apart: every atom at one point (a
// molecule without coordinates written to a coordinate format stands at
// the origin) or without coordinates. Such a file has no geometry at all:
// neither bonds nor bond orders nor stereo can be read from it.
bool KxAtomsInOnePlace(const KxMolBase& mol);

// The file's bonds reach every atom that could not stand alone: each atom
// but a metal, a halogen, a hydrogen or one the file gives a charge (which
// may be a free ion: a drawn proton, an ammonium without its hydrogens) has
// a bond. A hydrogen the list leaves bare stands alone: a drawn proton read
// without its charge (the default PDB read leaves the charge columns
// unread) is no bond left out, and bonding it by distance would send the
// whole drawing to a geometry that has none to give.
// A drawing whose list leaves some atom bare (a component record that left
// a bond out, a link between residues no record gives) is judged by its
// geometry, as before, rather than read in pieces.
bool KxBondsReachEveryAtom(const KxMolBase& mol);

// The bonds a drawing's file lists stand, though they leave atoms bare that
// could not stand alone (a drawn water, the methane of a mixture): no such
// atom lies within bonding reach (covalent radii plus 0.45 angstrom) of
// another bare one or of one whose listed bonds leave it short of a closed
// shell (KxNextAllowedValence), where a bond would be one the list left out
// (an old component record's). Such atoms stand alone rather than send the
// drawing to a geometry that has no orders to give. True as well where
// KxBondsReachEveryAtom holds. False where the bare atoms are so many that
// looking costs more than a geometry read (their count times the atoms'
// above 10 million), and for no bonds at all.
bool KxListedBondsStand(const KxMolBase& mol);

// What the structure writers write as a drawing, every bond with its order
// stated: a molecule without 3D coordinates, or one whose coordinates the
// readers take for a drawing's (a flat record that calls itself 3D, as
// MOL2 files of 2D sketches do), whose geometry gives no bond back.
bool KxWritesAsDrawing(const KxMolBase& mol);

}  // namespace KxChem
