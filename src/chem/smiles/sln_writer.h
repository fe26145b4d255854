#pragma once
// The SLN writer: atoms by element symbol with hydrogen counts and bracketed
// attributes (ring-closure id, charge, isotope, partial charge), bonds by
// order characters, branches in parentheses, ring closures as "@" and the
// id of an earlier atom, parts joined by ".", and with flavour 0x10 the
// title as a "<name=...>" attribute. No stereo is written.
//
//   std::string sln;
//   KxGenerateSln(sln, mol, 0x10);  // "C[1]H2CH2CH2CH2CH2CH2@1" for cyclohexane
#include <string>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// SLN flavour bits.
namespace KxSlnFlavor {
inline constexpr unsigned Isotopes = 0x01;        // isotopic hydrogens kept; "I=%d" written
inline constexpr unsigned KeepExplicitH = 0x02;   // every explicit hydrogen stays an atom
inline constexpr unsigned Canonical = 0x04;       // canonical atom order
inline constexpr unsigned AtomStereoH = 0x08;     // stereo hydrogens kept; aromatic bonds by order
inline constexpr unsigned BondStereoH = 0x10;     // stereo hydrogens kept; title written
inline constexpr unsigned PartialCharges = 0x20;  // "fcharge=%.4f" written; mapped hydrogens kept
}  // namespace KxSlnFlavor

// Replaces `out` by the SLN text of `mol`; never fails (an empty molecule
// gives "", or only the title attribute).
void KxGenerateSln(std::string& out, const KxMolBase& mol, unsigned int flavour);

}  // namespace KxChem
