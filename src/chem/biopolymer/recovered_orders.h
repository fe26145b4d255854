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

// The bonds (by index, as above) a file states for our read and for
// `more`, those other readers need: `more` alone when our default read of
// the file stating them (charge columns unread, bonds by distance beside
// those listed) gives every atom the molecule's own charge, hydrogens and
// sum of bond orders, unless `ownOrders` (the molecule holds bonds our
// read may need that `more` leaves out). Otherwise KxBondOrdersToState,
// with `more` added where a file that states them too reads back as the
// same molecule as the file without them, all at once or else one
// conjugated system of them at a time (a ring system, a carbonyl): every atom with the hydrogens it
// had and the net charge as it was, and each atom whose charge or orders
// change taking the molecule's own (a nitro group's charge on the oxygen
// the file names; a ring's Kekule form changes no atom). Orders a file
// states are kept by the read's perception and steer what it does around
// them (a flat ring amide beside a stated C=O reads as an aromatic
// pyridinium), so bonds stated for other readers must be checked against
// ours.
// Whether the molecule holds a pyridine-type N-oxide (a ring nitrogen
// charged +1 between two ring carbons, one double bonded, and a one-bond
// oxygen charged -1) that our read of a file stating its ring takes for an
// N-OH: the N-O as long as an N-OH (a crystal's, refined to 1.42
// angstrom). Our default read leaves the charge columns unread, and an
// N-hydroxypyridinium's ring states the same orders: only a file that
// leaves the ring to the coordinates reads as the oxide. The writer plays
// our read (KxOrdersToStateForEveryReader) for these alone.
bool KxHoldsLongStatedNOxide(const KxMolBase& mol);

std::vector<uint8_t> KxOrdersToStateForEveryReader(const KxMolBase& mol, bool chargesWritten,
                                                  const std::vector<uint8_t>& more, bool ownOrders);

}  // namespace KxChem
