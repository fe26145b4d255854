#pragma once
// Around the screen counters: the checks that decide whether a query can be
// screened, and the molecule preparation shared by every creator.
#include <cstdint>
#include <memory>
#include <set>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// Whether every expression type used by the query's atoms (recursive
// patterns entered) is in `allowed`; false for a query without atoms or
// without atom expressions.
bool KxQueryAtomExprTypesAllowed(const KxQMolBase& query, const std::set<uint32_t>& allowed);
// The same for bond expressions; false when bonds carry no expressions, or
// expressions are found without bonds; a query without bonds passes.
bool KxQueryBondExprTypesAllowed(const KxQMolBase& query, const std::set<uint32_t>& allowed);
// The query has atoms, and every query atom and bond has an expression.
bool KxQueryHasAllExprs(const KxQMolBase& query);

// Every hydrogen becomes an implicit count on its neighbour: implicit
// hydrogens are first made explicit, then every hydrogen atom is deleted
// after adding one to each neighbour's implicit count. Molecular hydrogen
// leaves nothing, and hydrogen isotopes are lost.
void KxScreenMakeHydrogensImplicit(KxMolBase& mol);
// Rings, aromaticity (model 2 unless already recorded), hybridisation, then
// atom stereo (3D coordinates, else wedge marks, else MDL parities) and bond
// stereo from coordinates, each only when not yet perceived.
void KxScreenPerceiveMolecule(KxMolBase& mol);
// Some atom carries the MDL parity 1 or 2.
bool KxHasMDLAtomParity(const KxMolBase& mol);

// The shared preparation of the creators: both steps above. Changes the
// molecule; screen a copy (KxMakeMoleculeScreenOf) to keep yours. True.
bool KxScreenPrepareMolecule(KxMolBase& mol);

// The molecule the screen features are read from: `mol` itself, or, for a
// graph molecule still holding deleted atoms or bonds (the hydrogens the
// preparation deleted), a swept copy kept in `holder`. Deleted items hold
// the same features but make every one of the hundreds of pattern searches
// of a screen skip them one by one; the copy is made once instead.
const KxMolBase& KxScreenSweptMolecule(const KxMolBase& mol, std::unique_ptr<KxMolBase>& holder);

}  // namespace KxChem
