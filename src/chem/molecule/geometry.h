#pragma once
// Geometric measures taken from coordinates (distance, bond angle, torsion),
// rigid motions of point arrays, the setting of a conformer torsion by turning
// one side of a bond, and two breadth-first walks over the bond graph: the
// atoms on one side of a bond and a shortest path between two atoms.
//
//   double t = KxGetTorsion(mol, a, b, c, d);           // radians, (-pi, pi]
//   KxIterBase<KxAtomBase>* side = KxBondSideAtoms(b, c, 0);
//
// A point is three consecutive values x, y, z (float, double or KxHalfFloat);
// atom i of a coordinate array sits at entries 3i..3i+2. Everything is
// computed in double: floats are widened, halves go through float. Moved
// points are written back in their storage precision. The functions keep no
// state and may run in any thread on objects that thread owns.
#include <cmath>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// Writers put no infinite or NaN coordinate in a file, where no reader could
// take it back: such a value is written as 0 (`replaced` is set), and the
// writer warns once per molecule. Readers that read bad numbers as 0 do the
// same with such a value.
inline float KxFiniteCoordinate(float v, bool& replaced) {
  if (std::isfinite(v)) [[likely]]
    return v;
  replaced = true;
  return 0.0f;
}
inline double KxFiniteCoordinate(double v, bool& replaced) {
  if (std::isfinite(v)) [[likely]]
    return v;
  replaced = true;
  return 0.0;
}
// "Coordinates of %s that are not finite written as 0" with the title
// ("read as 0" with `reading`).
void KxWarnNonFiniteCoordinates(const KxMolBase& mol, bool reading = false);

// What the torsion functions give for a missing atom: the largest finite
// float, as a double.
inline constexpr double KxNoTorsion = 3.4028234663852886e38;

// ---- points

// Signed torsion a-b-c-d in (-pi, pi]. Seen along b->c, a positive torsion
// turns the bond to a clockwise onto the bond to d. Degenerate points (a
// zero plane normal) give 0; an anti-parallel arrangement gives pi, never
// -pi.
double KxDihedral(const float* a, const float* b, const float* c, const float* d);
double KxDihedral(const double* a, const double* b, const double* c, const double* d);
double KxDihedral(const KxHalfFloat* a, const KxHalfFloat* b, const KxHalfFloat* c, const KxHalfFloat* d);

// |KxDihedral|.
double KxAbsDihedral(const float* a, const float* b, const float* c, const float* d);

// Angle p0-p1-p2 at p1 in [0, pi]; 0 when p0 or p2 coincides with p1.
double KxAngle(const float* p0, const float* p1, const float* p2);

// The rigid motion (row-order 3x3 matrix `m`, translation `t`) that turns
// points by `angle` radians about the axis through p towards q and keeps p in
// place: x becomes m*x + t. Seen from q looking towards p, a positive angle
// turns clockwise; with p = origin, q = +z and angle pi/2, (1,0,0) goes to
// (0,-1,0). False, with the identity and a zero translation, when p and q
// coincide.
bool KxAxisRotationMatrix(double* m, double* t, const float* p, const float* q, double angle);
bool KxAxisRotationMatrix(double* m, double* t, const double* p, const double* q, double angle);
bool KxAxisRotationMatrix(double* m, double* t, const KxHalfFloat* p, const KxHalfFloat* q, double angle);

// Each of `count` points x becomes m*x in place (computed in double, float
// arrays rounded back).
void KxRotateCoords(float* xyz, const double* m, unsigned int count);
void KxRotateCoords(double* xyz, const double* m, unsigned int count);
// Each of `count` points gets t added in place; for float arrays each
// component of t is rounded to float first and added in float.
void KxTranslateCoords(float* xyz, const double* t, unsigned int count);
void KxTranslateCoords(double* xyz, const double* t, unsigned int count);

// ---- atoms of a molecule (coordinates through KxMolBase::GetCoords(atom,
// float*), so a multi-conformer molecule answers from its active conformer)

// KxDihedral of the four atoms; KxNoTorsion when any atom is null.
double KxGetTorsion(const KxMolBase& mol, const KxAtomBase* a, const KxAtomBase* b, const KxAtomBase* c,
                    const KxAtomBase* d);
// |KxGetTorsion|; KxNoTorsion when any atom is null.
double KxGetAbsTorsion(const KxMolBase& mol, const KxAtomBase* a, const KxAtomBase* b, const KxAtomBase* c,
                       const KxAtomBase* d);
// The atoms must not be null.
double KxGetAngle(const KxMolBase& mol, const KxAtomBase* a, const KxAtomBase* b, const KxAtomBase* c);
double KxGetDistance2(const KxMolBase& mol, const KxAtomBase* a, const KxAtomBase* b);
double KxGetDistance(const KxMolBase& mol, const KxAtomBase* a, const KxAtomBase* b);

// ---- conformers (worked on in the conformer's own storage precision)

// Torsion a-b-c-d of the conformer; KxNoTorsion when any atom is null.
double KxGetTorsion(const KxConfBase& conf, const KxAtomBase* a, const KxAtomBase* b, const KxAtomBase* c,
                    const KxAtomBase* d);
// Turns the c side of bond b-c (every atom reachable from c without passing
// b) so that the torsion a-b-c-d becomes `angle`; the a side never moves.
// False, with no coordinate changed, when b and c are not bonded, their bond
// is in a ring, b and c coincide, a lies on the c side (an unflagged ring) or
// d does not. The atoms must not be null.
bool KxSetTorsion(KxConfBase& conf, const KxAtomBase* a, const KxAtomBase* b, const KxAtomBase* c,
                  const KxAtomBase* d, double angle);

// ---- graph walks (new iterators that the caller deletes)

// The atoms reachable from `start` without passing through `fixed`, start
// first, in breadth-first order over live bonds in bond-list order; `limit`
// 0 walks without a depth limit, otherwise atoms deeper than `limit` bonds
// are not taken. An empty iterator when `start` is null.
KxIterBase<KxAtomBase>* KxBondSideAtoms(const KxAtomBase* fixed, const KxAtomBase* start, int limit);

// The atoms of a shortest path from `from` to `to`, both included, never
// crossing a bond that `excluded` accepts; `from` alone when both are the
// same atom. An empty iterator when either atom is null or `to` cannot be
// reached.
KxIterBase<KxAtomBase>* KxGetPathAtoms(const KxAtomBase* from, const KxAtomBase* to,
                                       const KxUnaryPredicate<KxBondBase>& excluded);

}  // namespace KxChem
