#pragma once
// Which bond orders a structure file must state for a reader to get the
// molecule back. A reader of a coordinate file without orders (PDB records
// whose CONECT lines name partners once, XYZ) gives each atom the orders,
// charges and hydrogens that perception from 3D finds; where the molecule
// holds others (a file stated them: a carboxylate's double bond on the
// other oxygen, a histidine's hydrogen on the other nitrogen), the writer
// states those bonds, and only those, so that files whose orders perception
// recovers anyway stay as they are.
//
//   std::vector<uint8_t> state = KxBondOrdersToState(mol, false);
//   if (bond.GetIdx() < state.size() && state[bond.GetIdx()]) ...  // repeat its partner
#include <cstdint>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// One entry per bond index (GetMaxBondIdx), 1 for a bond of order 2 to 4
// that the file must state. The read is played on a copy as a reader sees
// the written file: the same bonds, all of order 1, coordinates to the
// 0.001 angstrom of the written columns, no charges, then the orders,
// valences, hydrogens and charges perceived from 3D, with the bonds chosen
// so far stated. Where an atom comes back with another sum of bond orders,
// its multiple bonds are chosen, and the read is played again until no atom
// that has one differs. With `chargesWritten` the read of the charge
// columns (charges as written, N and O without one stated neutral) is
// played next, and the bonds it needs are added where the read without the
// columns then gets no atom wrong that it got right. Empty when the
// molecule has no multiple bond (nothing could be stated).
std::vector<uint8_t> KxBondOrdersToState(const KxMolBase& mol, bool chargesWritten);

}  // namespace KxChem
