#include "chem/formats/cif/cif_predicates.h"

namespace KxChem {

namespace {

// The elements whose symbol is one letter (H B C N O F P S K V Y I W U):
// in PDB names their symbol stands in the second column.
bool HasOneLetterSymbol(unsigned int atomicNum) {
  switch (atomicNum) {
    case 1: case 5: case 6: case 7: case 8: case 9: case 15: case 16:
    case 19: case 23: case 39: case 53: case 74: case 92:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool KxAtomIsInResidue::operator()(const KxAtomBase& atom) const {
  return KxHasResidue(atom) && KxAtomGetResidue(atom) == residue_;
}

bool KxIsIntraResidueBond::operator()(const KxBondBase& bond) const {
  const KxAtomBase* bgn = bond.GetBgn();
  const KxAtomBase* end = bond.GetEnd();
  return bgn && end && KxInSameResidue(*bgn, *end);
}

std::string KxPDBAlignedAtomName(const KxAtomBase& atom, const std::string& name) {
  std::string aligned = name;
  if (aligned.size() < 4 && HasOneLetterSymbol(atom.GetAtomicNum())) aligned.insert(0, 1, ' ');
  if (aligned.size() < 4) aligned.append(4 - aligned.size(), ' ');
  return aligned;
}

bool KxSetPDBAlignedAtomName(KxAtomBase& atom, const std::string& name) {
  return atom.SetName(KxPDBAlignedAtomName(atom, name));
}

bool KxHasPDBAlignedAtomName(const KxAtomBase& atom, const std::string& name) {
  const char* current = atom.GetName();
  return current && KxPDBAlignedAtomName(atom, name) == current;
}

}  // namespace KxChem
