#pragma once
// The perception a read of a structure file (PDB, mmCIF, XYZ, CIF) runs
// once its atoms and the bonds the file lists are in: connectivity from 3D,
// rings, bond orders, implicit hydrogens and charges from valence (an atom
// that no neutral atom of its element could be takes the charge that lets it
// exist, where the file states none: KxChargeAtomsThatCannotExist). The read
// dispatch runs it after each reader, and the PDB writer runs it on a copy
// of what it writes, to learn which bond orders a reader would not get back
// (KxBondOrdersToState): one list of steps, so that the two cannot differ.
//
//   KxStructureSteps steps;
//   steps.connectivity = steps.rings = steps.bondOrders = true;
//   steps.hydrogens = steps.carbanions = true;
//   KxRunStructureSteps(mol, steps);
#include <cstdint>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// A bond whose order a record of the file gives (a chemical-component
// bond of an mmCIF block), and that order.
struct KxGivenBondOrder {
  KxBondBase* bond;
  unsigned int order;
};

struct KxStructureSteps {
  // Bonds from the distances of the atoms, where the file's own bonds leave
  // that to the geometry (below).
  bool connectivity = false;
  bool rings = false;
  // Orders from 3D, never leaving an atom that cannot exist, and fitted to
  // the hydrogens a part lists (with `hydrogens`).
  bool bondOrders = false;
  bool hydrogens = false;
  // The file lists every hydrogen (an XYZ file that holds hydrogen atoms):
  // perception adds none, and the orders are fitted to them all the same.
  bool everyHydrogenListed = false;
  // Charges from valence, carbanion pairs merged.
  bool carbanions = false;
  // Taken once the bonds are made, before orders are perceived: the bonds
  // whose order a record gives, which perception leaves as given; null
  // where every multiple bond the file made is its statement.
  std::vector<KxGivenBondOrder> (*takeGivenOrders)(KxMolBase&) = nullptr;
  // The geometry decides whatever bonds the molecule holds: a replay of a
  // read on a copy that holds every bond of a file that lists few of them
  // (the reader meets bare atoms, and a drawing's list no longer keeps it).
  bool alwaysGeometry = false;
  // Atoms (by index) the file states uncharged: perception gives them
  // neither a charge nor the hydrogens of one.
  const std::vector<uint8_t>* neutral = nullptr;
  // A cation the file states on a nitrogen of an amidinium, guanidinium or
  // imidazolium takes the group's double bond
  // (KxGiveStatedCationsTheirDoubleBonds).
  bool statedCations = true;
};

// Runs the steps asked for, in order. A drawing (KxHasDrawingCoordinates)
// whose file lists the bonds of every atom keeps them as listed, orders
// too: its distances and angles decide nothing; one whose list leaves atoms
// bare has only its geometry to go by. Atoms that all stand in one place
// (KxAtomsInOnePlace: a molecule written without coordinates) give no
// geometry at all: only what the file lists.
void KxRunStructureSteps(KxMolBase& mol, const KxStructureSteps& steps);

}  // namespace KxChem
