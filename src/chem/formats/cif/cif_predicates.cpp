/*
 * Implements the residue predicates and the PDB atom-name layout, where the set and check
 * functions both use KxPDBAlignedAtomName, so a name set one way matches when checked.
 */
#include "chem/formats/cif/cif_predicates.h"

#include "chem/perception/element_data.h"

namespace KxChem {

namespace {

// Elements whose symbol is one letter stand in the second column of a PDB name.
bool HasOneLetterSymbol(unsigned int atomicNum) {
  const char* symbol = KxGetAtomicSymbol(atomicNum);
  // This is true for exactly one character: "C" passes, while "Fe" and an empty symbol fail.
  return symbol[0] != '\0' && symbol[1] == '\0';
}

}  // namespace

bool KxAtomIsInResidue::operator()(const KxAtomBase& atom) const {
  // Checking for a record first keeps atoms without one out, whatever record KxAtomGetResidue
  // would give them.
  return KxHasResidue(atom) && KxAtomGetResidue(atom) == residue_;
}

bool KxIsIntraResidueBond::operator()(const KxBondBase& bond) const {
  const KxAtomBase* bgn = bond.GetBgn();
  const KxAtomBase* end = bond.GetEnd();
  // A bond that is missing either end atom is never intra-residue.
  return bgn && end && KxInSameResidue(*bgn, *end);
}

std::string KxPDBAlignedAtomName(const KxAtomBase& atom, const std::string& name) {
  std::string aligned = name;
  // The blank goes in before the padding. For example, "CA" on carbon becomes " CA" and then " CA
  // ", while "OXT" on oxygen reaches four characters with the blank alone.
  if (aligned.size() < 4 && HasOneLetterSymbol(atom.GetAtomicNum())) aligned.insert(0, 1, ' ');
  if (aligned.size() < 4) aligned.append(4 - aligned.size(), ' ');
  return aligned;
}

bool KxSetPDBAlignedAtomName(KxAtomBase& atom, const std::string& name) {
  return atom.SetName(KxPDBAlignedAtomName(atom, name));
}

bool KxHasPDBAlignedAtomName(const KxAtomBase& atom, const std::string& name) {
  const char* current = atom.GetName();
  // An atom with a null name never matches.
  return current && KxPDBAlignedAtomName(atom, name) == current;
}

}  // namespace KxChem
