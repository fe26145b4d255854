#pragma once
// PDB and mmCIF give a molecule's hydrogens as atoms or leave them to the
// reader, which takes an atom that holds hydrogen atoms to hold them all. An
// atom with implicit hydrogens besides hydrogen atoms (a CH2D, the methyl of
// a drawing that shows two of its three hydrogens) would come back short of
// the implicit ones, a radical or an ion. Such a molecule goes out from a
// copy whose atoms of both kinds hold every hydrogen as an atom.
//
//   if (KxHoldsMixedHydrogens(mol)) {
//     std::unique_ptr<KxMolBase> copy(KxCopyWithMixedHydrogensStated(mol));
//     ... write *copy ...
//   }
#include <memory>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// Some atom holds a hydrogen atom and implicit hydrogens.
bool KxHoldsMixedHydrogens(const KxMolBase& mol);

// A plain copy of the molecule whose such atoms hold all their hydrogens as
// atoms, placed where the molecule has 3D coordinates and otherwise at
// their atom's place (a drawing's bonds are listed, its geometry decides
// none).
std::unique_ptr<KxMolBase> KxCopyWithMixedHydrogensStated(const KxMolBase& mol);

}  // namespace KxChem
