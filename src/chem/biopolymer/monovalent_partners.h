#pragma once
// Which one of its bonds a hydrogen or fluorine keeps when the bond search
// (KxDetermineConnectivity) found it within reach of several atoms: a clash
// in the coordinates (two groups of a strained ligand 2 angstrom apart, a
// hydrogen placed into a neighbour's shell) puts it as near another atom as
// its own.
//
//   KxKeepOneMonovalentBond(mol, hydrogensOfSeveralBonds, firstNew);
#include <cstdint>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem::connectivity_internal {

// Squared length of a bond as the connectivity repairs measure it: the
// differences of the 32-bit coordinates, squared and summed in 64 bits.
double KxBondLength2(const KxMolBase& mol, const KxBondBase* bond);

// Whether an atom of element `z` can have `bonds` bonds at charge -1, 0 or
// +1 (an ammonium N four, an oxonium O three, a borate B four).
bool KxCanHoldBonds(unsigned int z, unsigned int bonds);

// Leaves each atom of `contested` (hydrogens and fluorines of two bonds or
// more) with at most one bond.
// A bond the file gave (index below `firstNew`) outranks the ones the
// distances found; a found bond to another hydrogen or fluorine stays only
// where the atom has no other (H2, F2, HF: a drawing's fluorines of two
// CF2 groups stand as near each other as their carbons); then the shorter
// (on a tie, the earlier in the atom's bond list). A heavier atom takes the hydrogens and fluorines the distances
// gave it only while its bonds stay within the most any of its charges
// -1, 0 or +1 allows (four for C and N, three for O): the contested bonds
// are handed out over the whole molecule shortest first, so a hydrogen
// within reach of a full atom goes to the next one that can take it, and
// one that no atom can take keeps no bond, since no read may hold an atom
// whose valence cannot exist. The file's bonds are kept whatever the count.
void KxKeepOneMonovalentBond(KxMolBase& mol, const std::vector<KxAtomBase*>& contested, uint32_t firstNew);

}  // namespace KxChem::connectivity_internal
