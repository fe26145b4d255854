#pragma once
// Puts the atoms of a molecule into the order PDB and similar files list
// them: residue by residue in residue order; within a residue non-hetero
// before hetero, heavy atoms before hydrogens, then the customary order of
// the residue's atom names, alternate locations last; atoms without a
// residue record at the end (heavy atoms first). Atoms are only permuted;
// their records and names are not changed.
//
// The residue order is not transitive (see residue.h), so the sorts here are
// stable merge sorts: they stay within bounds and terminate whatever the
// comparisons answer, keep equivalent atoms in input order, and only in the
// non-transitive cases may place atoms in an order no consistent ranking
// would give.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "chem/biopolymer/residue.h"
#include "chem/molecule/mol_base.h"

namespace KxChem {

// Sorts the atoms stably by KxResidueAtomLess and hands the order to
// KxMolBase::OrderAtoms. With `regroupChains`, sorts the result again stably
// by KxChainOrderLess (chains by the byte sum of their ids, residues within a
// chain by first appearance in the input) and sweeps the molecule. Always
// true.
bool KxOrderAtomsByResidue(KxMolBase& mol, bool regroupChains);

// a before b, decided by the first that tells them apart: an atom with a
// residue record before one without (two without: heavy before hydrogen,
// otherwise equivalent); the residue order; non-hetero before hetero; heavy
// before hydrogen; KxCompareAtomNamesInResidue; alternate-location bytes
// unsigned (blank before 'A' before 'B').
bool KxResidueAtomLess(const KxAtomBase& a, const KxAtomBase& b);

// Below 0 when atom name `a` comes first in residue `residueName`, above 0
// when `b` does, 0 when equivalent. Names are taken as their first four
// characters, blank-filled. Standard and most modified amino acids order by
// KxPDBAtomIndex (known names first); "UNK", "LIG", "MOL" and "UNL" keep
// input order (0); nucleotides, modified bases and common hetero groups
// follow a fixed name list (listed names first); everything else, and names
// that no rule ranks, the general name order: a name ending in a blank
// first, then the third, fourth, first and second characters as signed
// characters (" CA " < " CB ", " CG " < " CG1", " CD1" < " ND1").
int KxCompareAtomNamesInResidue(const char* residueName, const char* a, const char* b);

// Ordinal of each residue within its chain, in order of first appearance
// among the atoms with records; models share the ordinals. Keyed by chain id,
// residue number and insertion code as values, so no two residues can share
// a key.
struct KxChainOrderKeyMap {
  std::map<std::tuple<std::string, int32_t, char>, uint32_t> ordinals;
};

KxChainOrderKeyMap KxChainOrderKeys(const KxMolBase& mol);

// The key of an atom: s * 1000000 + o in unsigned 32-bit arithmetic, s the
// sum of its chain id's bytes as signed characters, o its residue's ordinal
// (0 when not in `keys`); atoms without a record use the default record.
uint32_t KxChainOrderKey(const KxChainOrderKeyMap& keys, const KxAtomBase& atom);
// a's key is smaller than b's.
bool KxChainOrderLess(const KxChainOrderKeyMap& keys, const KxAtomBase& a, const KxAtomBase& b);

}  // namespace KxChem
