#pragma once
// Test-only molecule builder from a small line notation: the organic subset
// (B C N O P S F Cl Br I, lowercase for aromatic atoms), bracket atoms with
// an H count and charge ([nH], [C-], [N+], [Te], [O-]), bonds '-' '=' '#'
// (integer type = order) and ':' or two aromatic atoms side by side (order 1,
// integer type 5), branches, ring-closure digits and '.' between fragments.
// Atoms outside brackets get implicit hydrogens up to their lowest normal
// valence, an aromatic atom counting one extra bond. Malformed text fails
// the calling test.
#include <memory>
#include <string_view>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace kxtest {

std::unique_ptr<KxChem::KxMolBase> BuildMol(std::string_view text);

// The live atoms (bonds) in GetAtoms (GetBonds) order.
std::vector<KxChem::KxAtomBase*> AtomsOf(const KxChem::KxMolBase& mol);
std::vector<KxChem::KxBondBase*> BondsOf(const KxChem::KxMolBase& mol);
// The atom's neighbours in its own (bond-list) order.
std::vector<KxChem::KxAtomBase*> NbrsOf(const KxChem::KxAtomBase& atom);
// Sets the atom's coordinates (in double precision).
void PlaceAtom(KxChem::KxMolBase& mol, KxChem::KxAtomBase* atom, double x, double y, double z = 0);

}  // namespace kxtest
