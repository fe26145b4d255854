#pragma once
// Which bond orders the default PDB writer states in CONECT records (the
// partner repeated as often as the order). Every multiple bond that touches
// an atom of a HETATM record (ligands, ions, non-standard residues) is
// stated, Kekule orders as the molecule holds them, from both ends: that is
// what RDKit and Open Babel write, RDKit's reader takes orders from CONECT
// alone, and what other programs read of our files must not hang on what
// our own reader happens to perceive. Our reader takes a partner named
// twice as a double bond and keeps it.
//
// No read of our own is played to choose among them: our reader holds a
// ring bond of single length single where the file states the orders
// around it, so a crystal ligand's flat ring amide beside a stated C=O
// reads back as it was, and it takes the oxygen's charge column for an
// N-oxide whose stated double bond leaves O- or OH open (a crystal's N-O
// may be refined as long as an N-OH's).
//
// Standard residues are read by their names and geometry; a bond between
// their atoms is stated only where perception from the coordinates would
// not give its order back (a carboxylate's double bond on the other
// oxygen), so that a protein whose orders perception finds again writes no
// CONECT record.
//
//   std::vector<uint8_t> state = KxPDBOrdersToState(mol, chargesWritten);
//   if (bond.GetIdx() < state.size() && state[bond.GetIdx()]) ...  // repeat its partner
#include <cstdint>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// One entry per bond index (GetMaxBondIdx), 1 for a bond of order 2 to 4
// the file states; `chargesWritten`: the charge columns are written (so a
// reader of them may need the orders beside them). Empty when the molecule
// has no multiple bond.
std::vector<uint8_t> KxPDBOrdersToState(const KxMolBase& mol, bool chargesWritten);

}  // namespace KxChem
