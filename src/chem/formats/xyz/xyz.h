#pragma once
// XYZ files: an atom count line, a title line, then one line per atom with
// its element (symbol or atomic number), x, y, z and an optional partial
// charge. The format has no bonds; the read dispatch perceives them from the
// coordinates as the input flavor asks.
//
//   3
//   water
//   O      0.00000    0.00000    0.11730
//   H      0.00000    0.75720   -0.46920
//   H      0.00000   -0.75720   -0.46920
#include <string>

#include "chem/molecule/mol_base.h"

namespace KxChem {

class kxmolistream;
class kxmolostream;

// One record into the cleared `mol`, which gets dimension 3 first. The count
// line must be an unsigned decimal number (blanks, TABs and one leading '+'
// allowed around it); the title line is trimmed of blanks and TABs. Each atom
// line is split at runs of blanks and TABs: an element symbol (any case) or
// an atomic number, three coordinates and, when it converts, a partial
// charge; later fields are ignored. A label that is neither symbol nor
// number gives an atom of atomic number 0 named by the label. False, without
// a message, at the end of input before the record is complete, on a bad
// count line, or on an atom line with fewer than four fields or a coordinate
// that does not convert; what was read so far stays in `mol`. Nothing is
// sized from the count line, so a huge count costs only the atoms present.
bool KxReadXYZFile(kxmolistream& in, KxMolBase& mol);

// One record: the count, the title (cut at its first line break, so that it
// cannot forge further lines), and "%-3s %10.5f %10.5f %10.5f" per atom
// ("%23.18f" with `doublePrecision`). Labels are element symbols with
// `symbols` ("X" for atomic number 0, the number where there is no symbol),
// else atomic numbers. With `charges` and some non-zero partial charge, every
// atom line gets " %6.3f" with its charge.
void KxWriteXYZFile(kxmolostream& out, const KxMolBase& mol, bool charges, bool symbols, bool doublePrecision);

// The record text that KxWriteXYZFile writes, appended to `text`.
void KxAppendXYZRecord(std::string& text, const KxMolBase& mol, bool charges, bool symbols, bool doublePrecision);

}  // namespace KxChem
