#pragma once
// Residue perception: gives every atom of a molecule a residue record and a
// PDB-style atom name from its connection table alone (elements, bonds of
// nonzero order, hydrogens, atom indices; coordinates break one tie).
// Peptide chains with their end caps (ACE, FOR, NME, NHE), nucleic-acid
// chains with their bases, 21 common ligands, single-atom ions and water are
// recognised; the rest ends in "UNK" and "UNL" residues. Chains are lettered
// in the order found (A-Z, a-z, 0-9), residues numbered from 1 along each
// chain; ligands, ions and waters are numbered in a sequence of their own.
//
//   KxPerceiveResidues(mol, KxPerceiveResiduesAll);  // keep names already there
//   KxPerceiveResidues(mol, 0);                      // rename every atom
//
// Nothing recurses on the molecule graph, so any input size is safe.
#include <string>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// Every flag bit: each keeps a field of the residue record an atom carries
// before the call instead of the perceived value (1 chain, 2 residue number,
// 4 residue name, 8 serial number, 16 alternate location, 32 insertion code,
// 64 hetero flag, 256 fragment number, 512 B-factor, 1024 occupancy); 128
// keeps atom names that are not empty; 8 also numbers only atoms without a
// serial number, after the largest one there.
inline constexpr unsigned int KxPerceiveResiduesAll = 4095;

// Replaces the residue record and name of every atom (as far as the flags
// allow), names hydrogens after their heavy atoms, orders atoms by residue
// and numbers their serials. A molecule without atoms is left unchanged.
void KxPerceiveResidues(KxMolBase& mol, unsigned int flags);

// Bonds of nonzero order to atoms other than hydrogen.
unsigned int KxCountHeavyConnections(const KxAtomBase& atom);

// Serial numbers 1, 2, ... in atom order into the residue records; an atom
// without a record skips a number (two after an atom with one), and a change
// of fragment number leaves a gap of one.
void KxNumberAtomSerials(KxMolBase& mol);
// Numbers only the atoms whose serial number is 0, after the largest serial
// number present; KxNumberAtomSerials when there is none.
void KxNumberNewAtomSerials(KxMolBase& mol);

// A known ligand: residue name, the canonical SMILES of its heavy-atom
// skeleton with single bonds only, and its four-character atom names
// concatenated in the canonical order of that skeleton.
struct KxKnownLigand {
  const char* name;
  const char* key;
  const char* atomNames;
};
extern const KxKnownLigand KxKnownLigandTable[21];

// The SMILES writer sits above this folder; it installs this hook when the
// library loads: fn(out, mol) writes mol's canonical SMILES without stereo,
// isotopes or maps. Without a hook no ligand is recognised by name.
using KxLigandKeyFn = void (*)(std::string& out, const KxMolBase& mol);
void KxSetLigandKeyHook(KxLigandKeyFn fn);

}  // namespace KxChem
