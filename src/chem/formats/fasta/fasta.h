#pragma once
// FASTA protein sequences: a title line beginning with '>', then one-letter
// residue codes over any number of lines, up to the next title line.
//
//   >Id 1ABC
//   ACDEF
//
// The reader turns each letter into a full-atom standard residue from the
// residue templates, chained by peptide bonds, with a residue record on every
// atom; a bracketed field can bring in a residue written as SMILES whose
// attachment points ("[*:1]", "[*:3]") bond to residues already built. The
// writer emits one record per chain, 72 letters to a line.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_base.h"

namespace KxChem {

class kxmolistream;
class kxmolostream;

// One record into the cleared `mol`. Title: the first 80 characters of the
// '>' line, less a directly following "Id", leading and trailing blanks.
// Letters A-I, K-N, P-T, V-Z in either case; line ends are skipped; a '>'
// ends the record and stays in the stream. With `customResidues` or
// `smilesResidues`, "[text]" (brackets nest) is a registered custom residue
// or, with `smilesResidues`, a SMILES residue; a letter after it starts a new
// chain. A chain start is NH3+, a chain end gets an " OXT" of charge -1.
// False without a message when no '>' line can be read (a line that is no
// title line is consumed); false after its warning on any other byte, an
// unknown custom residue, a bracket that is no SMILES, an attachment that
// finds no partner, a bracket text longer than KxMaxFASTABracketText, and a
// record that grows past KxMaxFASTAAtoms atoms (its remaining lines are then
// skipped). What was built stays in `mol`.
bool KxReadFASTAFile(kxmolistream& in, KxMolBase& mol, bool customResidues, bool smilesResidues);

// The most atoms one record may grow to: some 120,000 residues, several
// times the longest known protein, and a bound on memory for a genome read
// by mistake.
inline constexpr uint32_t KxMaxFASTAAtoms = 1000000;
// The longest bracketed field: far beyond any residue written as SMILES.
inline constexpr size_t KxMaxFASTABracketText = 1024;

// Adds `residue` (parsed SMILES) to `target`. Every atom of atomic number 0
// is an attachment point: its one neighbour bonds to the first atom of
// `target` with residue number equal to the point's map index that is a
// backbone N (map index 1, "[$(NCC=O)]") or a backbone carbonyl C (any other
// index, "[$(C(=O)CN)]"); nitrogens of the new bonds become neutral NH.
// Attachment atoms are deleted from `residue`; the rest is appended, each
// atom with `record` and the next `serial`. False, after its warning and
// before anything is appended, when a point has not exactly one neighbour
// or its neighbour is itself a point, or no partner atom is found.
bool AddFASTASMILESResidue(KxMolBase& target, KxMolBase& residue, KxResidue& record, uint32_t& serial);

// Appends `residue` to `target` (atom map filled, indexed by the residue's
// atom indices) and gives each new atom, in the residue's atom order,
// `record` with the next `serial`.
void AppendFASTAResidueAtoms(KxMolBase& target, const KxMolBase& residue, std::vector<KxAtomBase*>& atomMap,
                             KxResidue& record, uint32_t& serial);

// A residue that a bracketed field may name: its molecule and the atoms that
// link it to the residue before and after.
struct KxFASTACustomResidue {
  KxMol mol;
  unsigned int incomingLinkIdx = 0;
  unsigned int outgoingLinkIdx = 0;
};

// The registered custom residues by name: created empty on first use and
// never filled (nothing registers one), so every lookup misses. Read-only;
// thread-safe.
const std::map<std::string, KxFASTACustomResidue>& KxGetFASTACustomResidues();

// One record per chain: '>', `prefix`, the chain id unless it is one blank,
// a blank and the title (cut at its first line break) when there is one,
// then the one-letter codes of the residues in atom order, 72 to a line.
// Atoms without a residue record or whose residue has no letter are passed
// over. False, with nothing written, when no atom gave a letter.
bool KxWriteFASTAFile(kxmolostream& out, KxMolBase& mol, const char* prefix);

// The text KxWriteFASTAFile writes, appended to `text`; false when empty.
bool KxAppendFASTARecords(std::string& text, const KxMolBase& mol, const char* prefix);

}  // namespace KxChem
