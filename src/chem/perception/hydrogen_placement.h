#pragma once
// 3D coordinates for hydrogens that were just made explicit. Such a hydrogen
// sits exactly on its heavy atom (all three coordinates equal); it is moved
// to the standard X-H bond length for the element and hybridisation, at the
// standard H-X-Y angle from a placed neighbour, with its torsion taken from
// a reference atom beyond that neighbour. Hydroxyl and thiol hydrogens turn
// towards a terminal O or S within hydrogen-bond reach.
//
//   KxAddAtomHydrogens(mol, *oxygen);   // hydrogens on the oxygen
//   KxPlaceHydrogens(mol);              // ... now 0.95 away at 104.5 degrees
//
// Coordinates are read and written in double precision; lengths in
// angstrom, angles in radians. Vectors are three doubles; a zero-length
// vector is never normalised (it stays zero).
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// Places every unplaced hydrogen. An atom whose hydrogens cannot all be
// placed (more than four neighbours and hydrogens together, a hybridisation
// without a rule, two hydrogens left on a trigonal atom with two placed
// neighbours, three placed neighbours on a non-tetrahedral atom) makes the
// result false; its remaining hydrogens stay on it. True when all found a
// place, also when there were none.
bool KxPlaceHydrogens(KxMolBase& mol);

// Standard X-H bond length for the atom's element; for carbon by `hyb` (1.06
// sp, 1.08 sp2, 1.1 otherwise); 1.5 for elements without a value.
double KxGetHydrogenBondLength(const KxAtomBase& atom, unsigned int hyb);

// The H-A-B angle for a hydrogen on `a` beside the placed neighbour `b`:
// for a two-connected A, 112 degrees on N=B, 104.5 on water-like O (B a
// hydrogen), 103 on P=B, 102 on S; otherwise 109.5 for `hyb` 3 and 120 for
// any other code.
double KxGetHydrogenBondAngle(const KxAtomBase& a, const KxAtomBase& b, unsigned int hyb);

// Direction `dir` (three doubles) from the hydroxyl or thiol atom `a` (at
// `aXYZ`) to the nearest terminal O or S among `acceptors` (none of them A
// or B) lying within 3.0 on every axis and within 3.0 in all; only for an O
// or S atom A whose placed neighbour B (at `bXYZ`) is not a hydrogen. False
// when none qualifies. `mol` is the molecule holding them.
bool KxFindHydrogenBondPartner(const KxMolBase& mol, double* dir, const KxAtomBase& b, const double* bXYZ,
                               const KxAtomBase& a, const double* aXYZ,
                               const std::vector<const KxAtomBase*>& acceptors);

// A direction beyond the neighbour B (at `bXYZ`) of the sp3 atom A that
// fixes the new hydrogen's torsion: a reference atom on B, the ring normal of
// an aromatic carbon B, or the direction from B's first other neighbour to
// B. False when B offers none.
bool KxGetSp3ReferenceVector(const KxMolBase& mol, double* dir, const KxAtomBase& b, const double* bXYZ,
                             const KxAtomBase& a);

// The same for an sp2 atom A: the normal of the far substituent plane across
// an allene centre B, else the direction to B's first reference neighbour
// (or its last placed neighbour other than A). False when B offers none.
bool KxGetSp2ReferenceVector(const KxMolBase& mol, double* dir, const KxAtomBase& b, const double* bXYZ,
                             const KxAtomBase& a);

// An atom whose lone pair orients a neighbouring hydrogen: a ring nitrogen of
// degree 2 with a formal charge below 1; an O, S, Se or Te that is terminal
// (degree 1), or in a ring and uncharged.
bool KxIsHydrogenReferenceAtom(const KxAtomBase& atom);

// The placement rules: each writes one hydrogen's coordinates to `h`, given
// the heavy atom `a` and neighbour coordinates.
// At `theta` from the bond to `b`, the torsion fixed by the coordinate axes.
void KxPlaceHydrogenAtAngle(double* h, const double* a, const double* b, double theta, double len);
// At `theta` from the bond to `b`, in the plane of that bond and the
// direction `r`, on the side of `r`.
void KxPlaceHydrogenInPlane(double* h, const double* a, const double* b, const double* r, double theta, double len);
// In the plane of `b` and `c`, pointing away from both along their bisector.
void KxPlaceTrigonalHydrogen(double* h, const double* a, const double* b, const double* c, double len);
// One of the two tetrahedral places beside `b` and `c`; exchanging them
// gives the other.
void KxPlaceTetrahedralHydrogen2(double* h, const double* a, const double* b, const double* c, double len);
// Along the normal of the plane of `b`, `c` and `d`, on A's side.
void KxPlaceTetrahedralHydrogen3(double* h, const double* a, const double* b, const double* c, const double* d,
                                 double len);

}  // namespace KxChem
