/*
 * Builds a whole MOPAC deck in one string, then hands it to the stream's byte stream in a single
 * write and flush. The keyword line comes first, then the comment and the title, each cut at its
 * first CR or LF. Each atom's coordinates pass through KxFiniteCoordinate, which raises one flag
 * so that a single warning follows the loop. The coordinates then print as Cartesian, or go
 * through KxToInternalCoords, whose KxZMatrixState keeps the last three points for the next atom.
 */
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "chem/formats/mopac/mopac.h"
#include "chem/molecule/geometry.h"
#include "chem/molecule/mc_mol.h"
#include "chem/perception/element_data.h"
#include "chem/perception/predicates.h"
#include "chem/streams/mol_stream.h"

namespace KxChem {

namespace {

// Works in double and narrows once, so the squared float differences are not rounded along the
// way.
float Distance(const float* p, const float* q) {
  const double dx = static_cast<double>(p[0]) - q[0];
  const double dy = static_cast<double>(p[1]) - q[1];
  const double dz = static_cast<double>(p[2]) - q[2];
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

void Copy(float* to, const float* from) {
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
}

// The point relative to the last three: prev the newest, prev3 the oldest.
void Internal(float* p, const float* prev, const float* prev2, const float* prev3) {
  const float distance = Distance(prev, p);
  const float angle = static_cast<float>(KxAngle(p, prev, prev2));
  const float dihedral = static_cast<float>(KxDihedral(p, prev, prev2, prev3));
  // All three measures read p, so it is overwritten only after they are taken.
  p[0] = distance;
  p[1] = angle;
  p[2] = dihedral;
}

void AppendLine(std::string& text, std::string_view line) {
  // find_first_of gives npos when there is no break, and substr then keeps the whole text.
  text.append(line.substr(0, line.find_first_of("\r\n")));
  text += '\n';
}

}  // namespace

// The slots fill a, b, c in turn, then the oldest is overwritten. At step 3 the newest is c and
// the oldest a; the new point replaces a, so step 4 measures from a, c, b and step 5 from b, a, c.
void KxToInternalCoords(KxZMatrixState& s, float* p) {
  float point[3];
  // p is overwritten before its slot is filled, so the raw point is kept first.
  Copy(point, p);
  switch (s.step) {
    case 0:
      p[0] = p[1] = p[2] = 0.0f;
      Copy(s.a, point);
      break;
    case 1:
      p[0] = Distance(s.a, point);
      p[1] = p[2] = 0.0f;
      Copy(s.b, point);
      break;
    case 2:
      p[0] = Distance(s.b, point);
      p[1] = static_cast<float>(KxAngle(point, s.b, s.a));
      p[2] = 0.0f;
      Copy(s.c, point);
      break;
    case 3:
      Internal(p, s.c, s.b, s.a);
      Copy(s.a, point);
      break;
    case 4:
      Internal(p, s.a, s.c, s.b);
      Copy(s.b, point);
      break;
    case 5:
      Internal(p, s.b, s.a, s.c);
      Copy(s.c, point);
      // Wraps to 3 and returns, so the increment below cannot take the step to 6.
      s.step = 3;
      return;
    default:
      return;
  }
  ++s.step;
}

void KxWriteMOPACFile(kxmolostream& out, KxMolBase& mol, unsigned int options) {
  const bool cartesian = (options & 0x1) != 0;
  std::string text;
  if (cartesian) text += "XYZ ";
  const int charge = KxGetNetCharge(mol);
  if (charge != 0) text += "CHARGE=" + std::to_string(charge) + " ";
  text += "AM1\n";
  AppendLine(text, KxGetMolComment(mol));
  AppendLine(text, mol.GetTitle());

  // The column needs internal lines, bit 0x2 and a non-zero partial charge on some atom.
  const bool chargeColumn = !cartesian && (options & 0x2) != 0 && KxHasPartialCharges(mol);
  // Degrees per radian, 180 / pi.
  constexpr float kDegrees = 57.29577951308232f;
  KxZMatrixState state;
  int i = 0;
  char line[512];
  bool nonFinite = false;
  const std::unique_ptr<KxIterBase<KxAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    const KxAtomBase& atom = atoms->Current();
    const char* symbol = KxGetAtomicSymbol(atom.GetAtomicNum());
    if (*symbol == '\0') symbol = "Xx";
    float p[3] = {0.0f, 0.0f, 0.0f};
    mol.GetCoords(&atom, p);
    for (float& c : p) c = KxFiniteCoordinate(c, nonFinite);
    int n = 0;
    if (cartesian) {
      n = std::snprintf(line, sizeof(line), " %3s %10.5f 1 %10.5f 1 %10.5f 1", symbol, static_cast<double>(p[0]),
                        static_cast<double>(p[1]), static_cast<double>(p[2]));
    } else {
      // i is the atom's position, and the references print as i, i - 1 and i - 2, or 0 where no
      // such atom exists. The fourth atom, i = 3, prints 3 2 1: the 1-based numbers of the three
      // atoms before it.
      KxToInternalCoords(state, p);
      // In float, as the z-matrix keeps them: a half turn stored as the
      // float nearest pi prints as 180.00000.
      p[1] *= kDegrees;
      p[2] *= kDegrees;
      n = std::snprintf(line, sizeof(line), " %3s %10.5f 1 %10.5f 1 %10.5f 1 %4d %4d %4d", symbol,
                        static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2]), i,
                        i >= 2 ? i - 1 : 0, i >= 3 ? i - 2 : 0);
      // The charge is appended only when the first snprintf neither failed nor filled the buffer.
      if (chargeColumn && n >= 0 && static_cast<size_t>(n) < sizeof(line)) {
        n += std::snprintf(line + n, sizeof(line) - static_cast<size_t>(n), " %8.5f", atom.GetPartialCharge());
      }
      ++i;
    }
    // A float prints at most 47 characters with five decimals, so a line
    // always fits.
    if (n > 0) text.append(line, std::min(static_cast<size_t>(n), sizeof(line) - 1));
    text += '\n';
  }
  text += '\n';
  if (nonFinite) KxWarnNonFiniteCoordinates(mol);
  KxPlatform::kxostream& bytes = out.GetStream();
  bytes.write(text);
  bytes.flush();
}

}  // namespace KxChem
