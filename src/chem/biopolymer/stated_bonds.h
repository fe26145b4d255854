#pragma once
// Atoms whose bonds within their residue a file states: the atoms of a
// chemical-component record that lists bonds (a component block, or the
// component loops of a macromolecular block). The bond search from
// coordinates (KxDetermineConnectivity) adds no bond inside a residue
// between two atoms whose bonds the record states, and leaves the stated
// bonds as they are: a close contact (an oxygen 1.5 angstrom from a
// carbon of four bonds, two sulfurs 2 angstrom apart across a ring) is no
// bond that the record leaves out.
//
//   KxMarkStatedBonds(atom, true);      // the reader, per record atom
//   KxDetermineConnectivity(mol, true);
//   KxClearStatedBondMarks(mol);        // the read dispatch, afterwards
//
// A record shared by several residues of its name states for each only the
// bonds they all share (a writer leaves out the bonds on which they differ,
// the double bond of one carboxylate on OD1 and of the next on OD2): a pair
// of names that several residues hold may be bonded where the record is
// silent, and is left to the coordinates. A pair that one residue alone
// holds is as the record states it.
#include <cstdint>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// How far a record states an atom's bonds: not at all, as one of several
// residues of its name that hold the atom's name, or as the only one.
enum class KxStatedBonds : uint8_t { None = 0, Shared = 1, Own = 2 };

// Marks `atom` with the bool item "__CIF_STATED_BONDS__": true for an atom
// whose name one residue of its name alone holds, false for one that
// several hold.
void KxMarkStatedBonds(KxAtomBase& atom, bool own);

// The marks of the atoms by atom index (KxStatedBonds values); empty when
// no atom carries one.
std::vector<uint8_t> KxStatedBondLevels(const KxMolBase& mol);
// One atom's mark (a KxStatedBonds value), for a caller that walks the atoms
// anyway; an atom without an item of KxStatedBondTag() has none.
uint8_t KxStatedBondLevel(const KxAtomBase& atom);
uint32_t KxStatedBondTag();

// Whether the record states that atoms of levels `a` and `b` of one residue
// are not bonded where it lists no bond between them: both are its atoms,
// and one residue alone holds at least one of their names.
inline bool KxStatedApart(uint8_t a, uint8_t b) {
  return a != 0 && b != 0 && (a == static_cast<uint8_t>(KxStatedBonds::Own) ||
                              b == static_cast<uint8_t>(KxStatedBonds::Own));
}

// Removes the marks from every atom.
void KxClearStatedBondMarks(KxMolBase& mol);

}  // namespace KxChem
