#pragma once
// Which residues that the PDB write perceived itself go out as HETATM
// records. Perception names every amino acid and nucleotide it finds, also
// in a small molecule; but a standard residue belongs in ATOM records only
// as part of a polymer. Two kinds of perceived residue are no such part:
//
// - one that shares its chain and number with atoms perception left
//   unnamed (a side chain grown on, a group hanging on its backbone): a
//   modified residue, which the PDB writes as HETATM whole;
// - one bonded to no other standard residue (after the first kind is
//   taken out): a free amino acid or nucleotide, a ligand as the PDB writes
//   it.
//
// Their atoms become hetero atoms, so every multiple bond they hold is
// stated in CONECT like any ligand's: readers that take orders from CONECT
// (or that perceive the rest of a molecule around stated rings) then read
// the record's molecule, where templates of the residue name could not
// give it. Residues a file brought keep their records as read.
//
//   KxPerceiveResidues(mol, 0xFFF);
//   KxPDBMarkLigandResidues(mol);
#include "chem/molecule/mol_base.h"

namespace KxChem {

// Sets the hetero flag of the atoms of such residues; returns how many
// atoms changed.
size_t KxPDBMarkLigandResidues(KxMolBase& mol);

}  // namespace KxChem
