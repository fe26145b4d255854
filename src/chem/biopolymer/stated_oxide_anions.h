#pragma once
// Oxygens whose line states them an anion where the read takes no charge
// from the file: a PDB atom line with its element columns filled and "1-"
// in its charge columns, read without KxIFlavor::PDB::FormalCharges. Once a
// file states the double bond at an N-oxide's nitrogen, the nitrogen holds
// four bonds whatever its oxygen holds, and only the oxygen's charge or
// hydrogen is open; heavy-atom coordinates guess it from the N-O length,
// which a crystal may refine as long as an N-OH's. The file's own column
// answers it (KxAssignStatedNOxides takes it), and nothing else of the read
// changes: every other charge stays perception's.
//
//   KxMarkStatedOxideAnion(atom, mol);    // the reader, per such line
//   KxPerceiveBondOrders(mol);            // asks KxStatesOxideAnion
//   KxClearStatedOxideAnionMarks(mol);    // the read dispatch, afterwards
//
// The marks are the atom indices in one item of the molecule (unsigned int
// vector "__PDB_STATED_OXIDE_ANIONS__"): a file of carboxylates marks many
// oxygens, and one item is cleared at once where marks on atoms would take
// a walk over every atom.
#include "chem/molecule/mol_base.h"

namespace KxChem {

// Marks `atom`, an oxygen of `mol`.
void KxMarkStatedOxideAnion(const KxAtomBase& atom, KxMolBase& mol);

// Whether the atom carries the mark (in the molecule that holds it).
bool KxStatesOxideAnion(const KxAtomBase& atom);

// Removes the marks of the molecule.
void KxClearStatedOxideAnionMarks(KxMolBase& mol);

}  // namespace KxChem
