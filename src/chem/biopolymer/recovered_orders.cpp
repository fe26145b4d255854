#include "chem/biopolymer/recovered_orders.h"

#include <cmath>
#include <memory>

#include "chem/biopolymer/structure_steps.h"
#include "chem/molecule/mol_copy.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/aromaticity.h"

namespace KxChem {

namespace {

template <class T>
using IterPtr = std::unique_ptr<KxIterBase<T>>;

bool Stateable(const KxBondBase& b) { return b.GetOrder() >= 2 && b.GetOrder() <= 4; }

// The copy as the reader meets the written file: the bonds of order 1 but
// those stated, no aromatic flags, the coordinates of the written columns,
// no charges, hydrogens or partial charges but those the file holds.
void AsWritten(KxMolBase& copy, bool chargesWritten, const std::vector<uint8_t>& state,
               const std::vector<KxBondBase*>& bondMap, const KxMolBase& mol) {
  KxClearAromaticFlags(copy);
  for (IterPtr<KxBondBase> b(copy.GetBonds()); b->IsValid(); b->Next()) b->Current().SetOrder(1);
  for (IterPtr<KxBondBase> b(mol.GetBonds()); b->IsValid(); b->Next()) {
    const unsigned int i = b->Current().GetIdx();
    if (i < state.size() && state[i] && bondMap[i]) bondMap[i]->SetOrder(b->Current().GetOrder());
  }
  float xyz[3];
  for (IterPtr<KxAtomBase> a(copy.GetAtoms()); a->IsValid(); a->Next()) {
    KxAtomBase& atom = a->Current();
    if (!chargesWritten || atom.GetFormalCharge() < -9 || atom.GetFormalCharge() > 9) atom.SetFormalCharge(0);
    atom.SetImplicitHCount(0);
    atom.SetPartialCharge(0.0);
    if (!copy.GetCoords(&atom, xyz)) continue;
    for (float& v : xyz) v = static_cast<float>(std::nearbyint(static_cast<double>(v) * 1000.0) / 1000.0);
    copy.SetCoords(&atom, xyz);
  }
}

// The orders, charges and hydrogens a read of the file perceives from 3D,
// as the read dispatch runs its steps. The copy holds every bond, the file
// only those its CONECT records list: the reader goes by the geometry.
void PerceiveAsRead(KxMolBase& copy) {
  KxStructureSteps steps;
  steps.rings = steps.bondOrders = steps.hydrogens = steps.carbanions = true;
  steps.alwaysGeometry = true;
  // The orders around a cation that the file states stay written: readers
  // that do not give the cation its group's double bond get them back too.
  steps.statedCations = false;
  KxRunStructureSteps(copy, steps);
}

// The sum of bond orders: a double bond on another atom shows there (a
// charge or hydrogen that moved follows from it), while a Kekule structure
// other than the molecule's gives every atom the same. Charges and
// hydrogens alone are no CONECT record's to state, and a molecule built
// without hydrogen counts would differ everywhere.
bool SameAtom(const KxAtomBase& a, const KxAtomBase& b) { return a.GetExplicitValence() == b.GetExplicitValence(); }

}  // namespace

std::vector<uint8_t> KxBondOrdersToState(const KxMolBase& mol, bool chargesWritten) {
  bool any = false;
  for (IterPtr<KxBondBase> b(mol.GetBonds()); b->IsValid() && !any; b->Next()) any = Stateable(b->Current());
  if (!any) return {};
  std::vector<uint8_t> state(mol.GetMaxBondIdx(), 0);
  std::vector<KxAtomBase*> atomMap(mol.GetMaxAtomIdx());
  std::vector<KxBondBase*> bondMap(mol.GetMaxBondIdx());
  KxGraphMol copy;
  // Each round states the multiple bonds of the atoms that still differ; a
  // ring whose hydrogen moved needs its second double bond once the first
  // is stated.
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    KxCopyMolWithMaps(copy, mol, atomMap.data(), bondMap.data());
    AsWritten(copy, chargesWritten, state, bondMap, mol);
    PerceiveAsRead(copy);
    bool added = false;
    for (IterPtr<KxAtomBase> a(mol.GetAtoms()); a->IsValid(); a->Next()) {
      const KxAtomBase& atom = a->Current();
      const KxAtomBase* read = atomMap[atom.GetIdx()];
      if (!read || SameAtom(atom, *read)) continue;
      for (IterPtr<KxBondBase> b(atom.GetBonds()); b->IsValid(); b->Next()) {
        const KxBondBase& bond = b->Current();
        if (!Stateable(bond) || state[bond.GetIdx()]) continue;
        state[bond.GetIdx()] = 1;
        added = true;
      }
    }
    if (!added) break;
  }
  return state;
}

}  // namespace KxChem
