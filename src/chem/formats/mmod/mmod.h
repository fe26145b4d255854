#pragma once
// Macromodel files: a header line with the atom count and the title, then
// one fixed-column line per atom with its Macromodel type code, up to six
// bond partners with orders, coordinates, residue data, partial charge and
// atom name. Bonds exist only as the partner lists.
//
// Reading turns each type code into element, implicit hydrogens and formal
// charge and keeps the code as the atom's integer type; writing prints each
// atom's integer type as its code.
#include <string_view>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

class kxmolistream;
class kxmolostream;

// One molecule into the cleared `mol` (dimension 3). False, without a
// message, when the header line is missing or shorter than 6 characters, or,
// with a non-zero count, when an atom line is missing or shorter than 4; a
// count of 0 reads atoms up to the first such line. A type code outside the
// table warns "unknown macromodel atomtype #%d" and gives atomic number 0.
// Each bond is taken from the line of its lower-numbered atom; partners
// beyond the atoms read are dropped. Atoms with residue records get serial
// numbers that follow the residue order, while the atoms keep file order.
bool KxReadMMODFile(kxmolistream& in, KxMolBase& mol);

// The two line shapes that frame a record. A header line: the count
// right-aligned in columns 1 to 6 (blanks, an optional '-', digits), then a
// blank or the line end. An atom line: the atom type right-aligned in columns
// 1 to 4. No atom line has the header's shape: its column 6 begins the
// five-column partner number, which has a digit there only when all five are
// digits.
bool KxMMODIsHeaderLine(std::string_view line);
bool KxMMODIsAtomLine(std::string_view line);

// The atom lines of one molecule: `count` of them (0: up to the first
// missing or short line), each atom appended to `atoms` and to `mol`.
bool ReadMMODAtoms(kxmolistream& in, KxMolBase& mol, std::vector<KxAtomBase*>& atoms, int count);

// The integer field rule: each digit appends to the value, a '-' anywhere
// makes it negative, every other character (blanks too) is passed over.
// Reads `width` characters or up to a NUL. Saturates instead of overflowing.
int ParseMMODInt(const char* field, int width);

// One molecule. Coordinates that do not fit their 12 columns are written as
// " 9999.999999" or " -999.999999", and atoms with more than six bonds get
// only their first six; each such loss is reported with a warning. The
// title is cut at its first line break and to 70 characters. True.
bool KxWriteMMODFile(kxmolostream& out, KxMolBase& mol);

}  // namespace KxChem
