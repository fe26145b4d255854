#pragma once
// Chemical-component records made from a molecule's residues, written as
// the component loops of a CIF block: what a component block, or the
// component part of a macromolecular block, says about the molecule.
//
//   KxCIFTextBlock block;  block.name = "ATP";
//   KxMolToChemComp(block, mol, true);
//   std::string text = KxWriteCIFBlock(block);
#include <vector>

#include "chem/formats/cif/cif_document.h"
#include "chem/formats/cif/mmcif_structure.h"
#include "chem/molecule/mol_base.h"

namespace KxChem {

// One record per distinct residue name (names in byte order), each made
// from the residue that represents its name: of the runs of consecutive
// atoms with equal residue records, the longest of that name (the earliest
// of equals; a run of default records joins the next run unless it is the
// last). Atom ids and the record name are trimmed; the charge is the formal
// charge; coordinates only when `withCoordinates` (the record then has them
// when any is not 0). Bonds are those of the residue's atoms to atoms of
// the same residue label (name, number, insertion code, chain), one per
// pair of names, with the order as bond type (Unspec beyond 3); bonds of a
// name that two atoms of one alternate location share are left out with a
// warning. A molecule
// without residue records gives one record UNL without atoms.
std::vector<KxCIFChemComp> KxMolToChemCompRecords(const KxMolBase& mol, bool withCoordinates);

// The records of KxMolToChemCompRecords made to hold for every residue of
// their name, as the mmCIF reader gives each residue the bonds of its
// name's record: a record bond that some residue of the name lacks, or has
// with another order (the double bond of a phosphate or carboxylate on the
// other oxygen), is left out, and reading perceives that bond from each
// residue's coordinates and charges.
std::vector<KxCIFChemComp> KxMolToFittedChemCompRecords(const KxMolBase& mol, bool withCoordinates);

// The records of a drawing (a molecule whose geometry gives nothing back),
// made to state all that its residues share: each name's record holds the
// atoms and bonds of every residue of that name (by atom name), so that no
// residue is left to perception, as the default record (UNL 1) was. A bond
// order or stereo label on which residues of a name differ is left out,
// the label with a warning. With `labels` the stereocentres state their R/S
// labels (a molecule without coordinates).
std::vector<KxCIFChemComp> KxMolToDrawingChemCompRecords(const KxMolBase& mol, bool labels);

// `records` appended to `block` as in KxMolToChemComp. True.
bool KxChemCompRecordsToBlock(KxCIFTextBlock& block, const std::vector<KxCIFChemComp>& records);

// The records of KxMolToChemCompRecords appended to `block` as its
// _chem_comp_atom and _chem_comp_bond loops (made when missing), in the
// columns the mmCIF reader reads back: value_order, pdbx_aromatic_flag and
// pdbx_stereo_config for bonds, model_Cartn_x/y/z for the coordinates of
// records that have them. True.
bool KxMolToChemComp(KxCIFTextBlock& block, const KxMolBase& mol, bool withCoordinates);

}  // namespace KxChem
