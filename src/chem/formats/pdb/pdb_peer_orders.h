#pragma once
// Which bond orders our PDB files state for other programs. Our reader
// perceives orders from 3D and is told only those it would not get back
// (KxBondOrdersToState); other readers go their own ways. RDKit's perceives
// no orders at all: a bond its CONECT records do not repeat is single. Open
// Babel's perceives them from the geometry without regard to the charges in
// columns 79-80, so a nitro group of single CONECT entries reads
// [N+](=O)=[O-], an N with five bonds. Charges and orders must agree: a
// connected part that holds a charged atom states every multiple bond, as
// their own writers do, and then reads right in both (a charge's effect on
// the orders runs through rings and chains, so no smaller unit serves).
//
//   std::vector<uint8_t> peers = KxPDBOrdersForOtherReaders(mol);
//   if (bond.GetIdx() < peers.size() && peers[bond.GetIdx()]) ...  // repeat its partner
#include <cstdint>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// One entry per bond index (GetMaxBondIdx), 1 for a bond of order 2 to 4
// that lies in a connected part holding an atom whose charge the charge
// columns state (-9 to 9, not 0) and that has an atom of a HETATM record at
// one end (the bonds that get CONECT entries in any case: standard residues
// are read by their templates). Empty when there is none.
std::vector<uint8_t> KxPDBOrdersForOtherReaders(const KxMolBase& mol);

}  // namespace KxChem
