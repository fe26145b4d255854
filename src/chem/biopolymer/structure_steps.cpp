#include "chem/biopolymer/structure_steps.h"

#include <memory>
#include <utility>

#include "chem/biopolymer/bond_order_listed_hydrogens.h"
#include "chem/biopolymer/bond_order_stated_charges.h"
#include "chem/biopolymer/bond_order_sulfuranes.h"
#include "chem/biopolymer/bond_order_valence.h"
#include "chem/biopolymer/bond_orders.h"
#include "chem/biopolymer/connectivity.h"
#include "chem/biopolymer/drawing_coordinates.h"
#include "chem/biopolymer/found_three_rings.h"
#include "chem/molecule/graph_mol.h"
#include "chem/molecule/live_items.h"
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
  if (const KxMolStorage* graph = KxGraphStorageOf(mol)) {
    // GetBonds' walk of a graph molecule's bond vector, without the heap
    // iterator.
    const std::vector<KxBondBase*>& all = graph->GetBondVector();
    const bool skipDeleted = graph->NumBonds() != all.size();
    for (const KxBondBase* bond : all)
      if ((!skipDeleted || !bond->IsDeleted()) && bond->GetOrder() > 1) stated.push_back(bond);
    return stated;
  }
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
  perception_internal::KxWalkAtoms(mol, [&](KxAtomBase& atom) {
    const unsigned int i = atom.GetIdx();
    if (i >= neutral.size() || !neutral[i]) atoms.push_back(&atom);
  });
  return atoms;
}

// What the steps ask of the atoms as the file gives them, found in one
// walk: whether any is a hydrogen atom (the steps for listed hydrogens do
// nothing without one), the atoms charged (by index; empty where none is)
// and the atoms charged positive, before perception sets charges of its
// own.
struct FileAtoms {
  bool hydrogen = false;
  std::vector<uint8_t> charged;
  std::vector<KxAtomBase*> cations;
};

FileAtoms ReadFileAtoms(const KxMolBase& mol, bool charged, bool cations) {
  FileAtoms found;
  perception_internal::KxWalkAtoms(mol, [&](KxAtomBase& atom) {
    found.hydrogen = found.hydrogen || atom.IsHydrogen();
    const int charge = atom.GetFormalCharge();
    if (charge == 0) return;
    if (charged) {
      if (found.charged.empty()) found.charged.assign(mol.GetMaxAtomIdx(), 0);
      if (atom.GetIdx() < found.charged.size()) found.charged[atom.GetIdx()] = 1;
    }
    if (cations && charge > 0) found.cations.push_back(&atom);
  });
  return found;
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
  if (geometry && steps.connectivity) {
    const uint32_t firstNew = mol.GetMaxBondIdx();
    KxDetermineConnectivity(mol, true);
    KxDropWideThreeRingBonds(mol, firstNew);
  }
  if (steps.rings) KxFindRingAtomsAndBonds(mol);
  std::vector<KxGivenBondOrder> given;
  if (steps.takeGivenOrders) given = steps.takeGivenOrders(mol);
  KxMolParts parts;  // found once for the hydrogen steps: orders change no part
  // No step adds or removes atoms: a molecule without hydrogen atoms keeps
  // none, and the steps for its listed hydrogens have none to look at.
  bool anyHydrogen = true;
  if (geometry && steps.bondOrders) {
    std::vector<const KxBondBase*> stated;
    if (steps.takeGivenOrders) {
      stated.reserve(given.size());
      for (const KxGivenBondOrder& g : given) stated.push_back(g.bond);
    } else {
      stated = FileMultipleBonds(mol);
    }
    // Only the fit to listed hydrogens asks which charges perception set,
    // and it has nothing to fit where the file lists no hydrogen atom.
    FileAtoms file = ReadFileAtoms(mol, steps.hydrogens || steps.everyHydrogenListed, steps.statedCations);
    anyHydrogen = file.hydrogen;
    const bool fit = (steps.hydrogens || steps.everyHydrogenListed) && anyHydrogen;
    const std::vector<uint8_t> charged = fit ? std::move(file.charged) : std::vector<uint8_t>{};
    const std::vector<KxAtomBase*>& cations = file.cations;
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
      if (anyHydrogen) KxClearHydrogensOfListedParts(mol, parts);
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
  std::vector<uint8_t> sulfuranes;
  if (steps.carbanions && geometry && steps.bondOrders && anyHydrogen &&
      KxKeepListedSulfuranesNeutral(mol, steps.everyHydrogenListed, *keep, sulfuranes))
    keep = &sulfuranes;
  if (steps.carbanions) {
    KxMergeAdjacentCarbanions(mol, *keep);
    KxChargeAtomsThatCannotExist(UnstatedAtoms(mol, neutral));
  }
}

}  // namespace KxChem
