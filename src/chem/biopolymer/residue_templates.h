#pragma once
// The 23 compiled-in amino-acid templates (the 20 standard amino acids,
// "UNK", "ASX" and "GLX") and the call that appends one templated residue to
// a molecule. Called once per residue with the carbonyl carbon the previous
// call returned, it builds a peptide chain in order (the FASTA reader turns
// one-letter sequences into molecules this way):
//
//   KxResidue rec;
//   rec.chain_id = "A";
//   uint32_t serial = 1;
//   KxAtomBase* c = nullptr;
//   for (int i = 0; i < n; ++i) {
//     rec.name = KxGetResidueName(seq[i] + 1);
//     rec.residue_number = i + 1;
//     c = KxAddTemplateResidue(mol, c, seq[i], rec, serial, true, i == n - 1);
//   }
#include <cstdint>
#include <span>

#include "chem/biopolymer/residue.h"
#include "chem/molecule/mol_base.h"

namespace KxChem {

// Template numbers are KxResidueIndex - 1: 0 "ALA" ... 19 "VAL", 20 "UNK",
// 21 "ASX", 22 "GLX".
inline constexpr unsigned int KxNumResidueTemplates = 23;

struct KxTemplateAtom {
  uint8_t atomic_number;  // 0 for the wild-card atoms of "UNK", "ASX", "GLX"
  uint8_t hydrogens;      // implicit
  int8_t charge;
  const char* name;       // PDB column layout
};

struct KxTemplateBond {
  uint32_t first, second;  // places in the template's atom list
  uint8_t order;
};

// A template's heavy atoms and bonds; both empty for a number of 23 or more.
struct KxResidueTemplate {
  std::span<const KxTemplateAtom> atoms;
  std::span<const KxTemplateBond> bonds;
};
KxResidueTemplate KxGetResidueTemplate(unsigned int templateNumber);

// Appends the template's heavy atoms (element, PDB name, implicit hydrogens,
// formal charge, and a copy of `residue` with the next `serial` number each),
// its bonds, and Left tetrahedral stereo on the alpha carbon (and on the
// beta carbon of "ILE" and "THR"), each centre marked chiral.
// - `previous` non-null: a single bond from it to the new N.
// - `previous` null: N gets one more implicit hydrogen; with
//   `chargeNTerminus` one more again and charge +1.
// - `terminalOxygen`: an " OXT" oxygen of charge -1, bonded to C, with the
//   next serial number.
// `residue.serial_number` is left at the last number given. Returns the
// carbonyl carbon " C  " for the next call; a template number of 23 or more
// warns and returns null without touching the molecule.
KxAtomBase* KxAddTemplateResidue(KxMolBase& mol, KxAtomBase* previous, unsigned int templateNumber,
                                 KxResidue& residue, uint32_t& serial, bool chargeNTerminus, bool terminalOxygen);

}  // namespace KxChem
