#pragma once
// Wedge and hash marks of 2D drawings, in both directions: choosing the
// marks that show each stereocentre's atom stereo before writing, and the
// geometry and mark tables that reading them back (stereo_from_wedges.h)
// shares.
//
// A mark is an unsigned item under the built-in tag 55 ("KxBondStereo") on a
// bond. A Hash or Wedge belongs to the bond's begin atom (the narrow end of
// the mark); Wavy and DoubleEither are never made or removed here and keep
// their bond from carrying another mark.
//
//   KxMDLPerceiveBondStereo(mol);   // marks for every stereocentre of a 2D molecule
#include <cstdint>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

inline constexpr uint32_t KxBondMarkTag = 55;

namespace KxBondMark {
inline constexpr unsigned Undefined = 0;
inline constexpr unsigned Hash = 1;
inline constexpr unsigned Wedge = 2;
inline constexpr unsigned Wavy = 5;
inline constexpr unsigned DoubleEither = 6;
}  // namespace KxBondMark

// The bond's mark; Undefined without an item (or with an item of another
// type).
unsigned KxGetBondMark(const KxBondBase& bond);

// Codes of the mark-pattern table: no marks, the sense read, the sense read
// after a correction, or an invalid drawing.
namespace KxMarkCode {
inline constexpr unsigned None = 0;
inline constexpr unsigned Left = 1;
inline constexpr unsigned Right = 2;
inline constexpr unsigned LeftCorrected = 3;
inline constexpr unsigned RightCorrected = 4;
inline constexpr unsigned Invalid = 5;
}  // namespace KxMarkCode

// The code for the marks at the four clockwise places (0 none, 1 Hash,
// 2 Wedge; values above 2 read as 0).
unsigned KxMarkPatternCode(const unsigned marks[4]);

// Marks for every stereocentre (rings perceived first; every mark other than
// Wavy and DoubleEither removed first). Marks placed for earlier atoms are
// seen by later ones. True when some centre set a mark.
bool KxMDLPerceiveBondStereo(KxMolBase& mol);

// The marks of one centre. With `clearOwnMarks` its own earlier marks are
// removed first and put back when no new pattern can be drawn. `name` (or
// the function's name when null) heads the warning "%s bond between atoms is
// not found". True when a mark was removed or set.
bool KxMDLPerceiveBondStereoOfStereocenter(KxAtomBase& atom, bool clearOwnMarks, const char* name);

// For an atom of explicit degree 3 or 4: its first neighbour, then the others
// clockwise around it in the x-y plane (y up). False for other degrees.
bool KxOrderNeighborsClockwise(KxAtomBase* nbrs[4], const KxMolBase& mol, const KxAtomBase& atom);

// Unsigned angle a-centre-b in radians from x and y only; 0 when an arm has
// no length.
double KxAngle2D(const float* a, const float* centre, const float* b);

// How fit the bond from the centre to `nbr` is for a mark (higher is better;
// 0 unusable): single bonds only, not one another centre already marked,
// preferring non-stereogenic, acyclic, terminal neighbours and hydrogens.
unsigned KxWedgeBondScore(const KxBondBase& bond, const KxAtomBase& nbr);

// Turns chosen places (nonzero) into mark values for `count` 3 or 4
// neighbours: all Wedge (Right) or all Hash (Left) with three; Wedge on
// places 0 and 2 and Hash on 1 and 3 for Right, the reverse for Left, with
// four. False when count is not 3 or 4 or nothing is chosen.
bool KxAssignWedgePattern(unsigned marks[], unsigned count, bool isLeft);

// A single mark among four neighbours: unless the marked bond and its two
// neighbouring bonds span at least `limit` radians, code 3 becomes 1 and 4
// becomes 2. Other codes, and no mark, pass unchanged.
unsigned KxCheckLoneMarkAngle(const KxAtomBase& atom, unsigned code, const unsigned marks[4],
                              KxAtomBase* const nbrs[4], double limit);

// A single mark among three neighbours that lies inside the acute angle of
// the other two bonds reads the other way round. A NaN coordinate warns
// "Unable to handle NaN in acute bisector calculation, check input
// coordinates: %s" and gives false.
bool KxIsMarkInsideAcuteAngle(const KxMolBase& mol, const KxAtomBase& atom, KxAtomBase* const nbrs[3],
                              const unsigned marks[3]);

// 181 degrees in radians: the lone-mark limit.
inline constexpr double KxLoneMarkLimit = 3.159045946109736;

}  // namespace KxChem
