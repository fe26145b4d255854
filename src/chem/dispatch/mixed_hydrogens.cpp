/*
 * Spots non-hydrogen atoms with implicit hydrogens and a bonded hydrogen atom, and builds a graph
 * copy in which such atoms hold all their hydrogens as atoms.
 */
#include "chem/dispatch/mixed_hydrogens.h"

#include <vector>

#include "chem/biopolymer/drawing_coordinates.h"
#include "chem/molecule/atom_bond.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/hydrogen_placement.h"
#include "chem/perception/hydrogens.h"

namespace KxChem {

namespace {

bool Mixed(const KxAtomBase& atom) {
  // An atom without implicit hydrogens, or a hydrogen itself, is never mixed, so its bonds go
  // unwalked.
  if (atom.GetImplicitHCount() == 0 || atom.IsHydrogen()) return false;
  bool hydrogen = false;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    const KxAtomBase* nbr = bond->GetNbr(&atom);
    hydrogen = hydrogen || (nbr && nbr->IsHydrogen());
  });
  return hydrogen;
}

}  // namespace

bool KxHoldsMixedHydrogens(const KxMolBase& mol) {
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next())
    if (Mixed(it->Current())) return true;
  return false;
}

std::unique_ptr<KxMolBase> KxCopyWithMixedHydrogensStated(const KxMolBase& mol) {
  std::unique_ptr<KxMolBase> copy(KxNewMolBase(mol, KxMolBaseType::Graph));
  // Collected first so that no atom is added to the copy while its atom iterator runs.
  std::vector<KxAtomBase*> mixed;
  {
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(copy->GetAtoms());
    for (; it->IsValid(); it->Next())
      if (Mixed(it->Current())) mixed.push_back(it->CurrentPtr());
  }
  for (KxAtomBase* atom : mixed) KxAddAtomHydrogens(*copy, *atom);
  if (copy->GetDimension() == 3 && !KxWritesAsDrawing(*copy)) KxPlaceHydrogens(*copy);
  return copy;
}

}  // namespace KxChem
