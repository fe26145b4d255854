#include "chem/biopolymer/structure_steps.h"

#include <memory>

#include "chem/biopolymer/bond_order_listed_hydrogens.h"
#include "chem/biopolymer/bond_order_stated_charges.h"
#include "chem/biopolymer/bond_order_valence.h"
#include "chem/biopolymer/bond_orders.h"
#include "chem/biopolymer/connectivity.h"
#include "chem/biopolymer/drawing_coordinates.h"
#include "chem/perception/atom_walk_internal.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/impossible_valence_charges.h"
#include "chem/perception/listed_hydrogens.h"
#include "chem/perception/listed_radicals.h"
#include "chem/perception/rings.h"
#include "chem/perception/valence_charges.h"

namespace KxChem {

namespace {

// The bonds whose order the file gave: the multiple bonds a reader made
// (repeated CONECT partners of a PDB file, for one).
std::vector<const KxBondBase*> FileMultipleBonds(const KxMolBase& mol) {
  std::vector<const KxBondBase*> stated;
  const std::unique_ptr<KxIterBase<KxBondBase>> bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next())
    if (bonds->Current().GetOrder() > 1) stated.push_back(bonds->CurrentPtr());
  return stated;
}

// The atoms whose charge the file leaves to perception: all but those
// flagged in `neutral`.
std::vector<KxAtomBase*> UnstatedAtoms(const KxMolBase& mol, const std::vector<uint8_t>& neutral) {
  std::vector<KxAtomBase*> atoms;
  atoms.reserve(mol.NumAtoms());
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const unsigned int i = it->Current().GetIdx();
    if (i >= neutral.size() || !neutral[i]) atoms.push_back(it->CurrentPtr());
  }
  return atoms;
}

// The atoms the file gives a charge (by index); empty where it gives none.
std::vector<uint8_t> ChargedAtoms(const KxMolBase& mol) {
  std::vector<uint8_t> charged;
  perception_internal::KxWalkAtoms(mol, [&](const KxAtomBase& atom) {
    if (atom.GetFormalCharge() == 0) return;
    if (charged.empty()) charged.assign(mol.GetMaxAtomIdx(), 0);
    if (atom.GetIdx() < charged.size()) charged[atom.GetIdx()] = 1;
  });
  return charged;
}

// The atoms the file gives a positive charge, before perception adds its
// own.
std::vector<KxAtomBase*> StatedCations(const KxMolBase& mol) {
  std::vector<KxAtomBase*> atoms;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next())
    if (it->Current().GetFormalCharge() > 0) atoms.push_back(it->CurrentPtr());
  return atoms;
}

}  // namespace

// With given orders (blocks with component records), perception decides
// only the bonds that no record gives: those keep the record's order, and
// the hydrogens are counted from it. Orders perceived from 3D never leave
// an atom that cannot exist, and the file's charges stand
// (KxSettlePerceivedValences), a stated cation's the only one of its
// amidinium or guanidinium (KxGiveStatedCationsTheirDoubleBonds); a part of
// the molecule whose hydrogens the file lists gets none added, and its
// perceived orders close the shells those hydrogens leave open
// (KxFitOrdersToListedHydrogens).
void KxRunStructureSteps(KxMolBase& mol, const KxStructureSteps& steps) {
  static const std::vector<uint8_t> kNone;
  const std::vector<uint8_t>& neutral = steps.neutral ? *steps.neutral : kNone;
  const bool geometry = steps.alwaysGeometry || ((mol.NumBonds() == 0 || !KxHasDrawingCoordinates(mol) ||
                                                  !KxListedBondsStand(mol)) &&
                                                 !KxAtomsInOnePlace(mol));
  if (geometry && steps.connectivity) KxDetermineConnectivity(mol, true);
  if (steps.rings) KxFindRingAtomsAndBonds(mol);
  std::vector<KxGivenBondOrder> given;
  if (steps.takeGivenOrders) given = steps.takeGivenOrders(mol);
  KxMolParts parts;  // found once for the hydrogen steps: orders change no part
  if (geometry && steps.bondOrders) {
    std::vector<const KxBondBase*> stated;
    if (steps.takeGivenOrders) {
      stated.reserve(given.size());
      for (const KxGivenBondOrder& g : given) stated.push_back(g.bond);
    } else {
      stated = FileMultipleBonds(mol);
    }
    // Only the fit to listed hydrogens asks which charges perception set.
    const bool fit = steps.hydrogens || steps.everyHydrogenListed;
    const std::vector<uint8_t> charged = fit ? ChargedAtoms(mol) : std::vector<uint8_t>{};
    const std::vector<KxAtomBase*> cations = steps.statedCations ? StatedCations(mol) : std::vector<KxAtomBase*>();
    KxPerceiveBondOrders(mol);
    std::vector<const KxBondBase*> lowered;
    for (const KxGivenBondOrder& g : given) {
      if (g.bond->GetOrder() == g.order) continue;
      if (g.bond->GetOrder() > g.order) lowered.push_back(g.bond);
      g.bond->SetOrder(g.order);
    }
    KxSettlePerceivedValences(mol, stated, lowered, neutral);
    KxGiveStatedCationsTheirDoubleBonds(mol, cations, stated);
    if (fit)
      KxFitOrdersToListedHydrogens(mol, stated, &parts, steps.everyHydrogenListed, charged);
  }
  // The atoms whose charge stands: those the file states uncharged, and in
  // a drawing the radicals it draws.
  const std::vector<uint8_t>* keep = &neutral;
  std::vector<uint8_t> radicals;
  if (steps.hydrogens) {
    KxAssignImplicitHydrogens(mol);
    if (geometry) {
      KxAssignStatedNeutralHydrogens(mol, neutral);
      KxClearHydrogensOfListedParts(mol, parts);
    } else {
      // A drawing shows the hydrogens of its stereocentres as atoms and
      // leaves the others to be computed: an N or O the file states neutral
      // keeps the hydrogens of that charge though no carbon is left short.
      // Only a drawing of radicals lists them all.
      KxClearHydrogensOfListedParts(mol, parts, true);
      KxAssignStatedNeutralHydrogens(mol, neutral);
      radicals = neutral;
      if (KxKeepRadicalsOfListedParts(mol, parts, radicals)) keep = &radicals;
    }
  }
  if (steps.carbanions) {
    KxMergeAdjacentCarbanions(mol, *keep);
    KxChargeAtomsThatCannotExist(UnstatedAtoms(mol, neutral));
  }
}

}  // namespace KxChem
