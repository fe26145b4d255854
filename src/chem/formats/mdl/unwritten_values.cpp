/*
 * Counts the isotopes and radicals that a writer without room for them loses, and words one
 * warning about them. KxIsRadicalAtom compares the MDL valence model's hydrogen count with the
 * atom's own, allowing for bonds to metals. KxCountIsotopesAndRadicals applies that test and the
 * isotope test to every atom. KxWarnUnwrittenValues turns these counts, plus charges counted by
 * the caller, into one message.
 */
#include "chem/formats/mdl/unwritten_values.h"

#include <memory>
#include <string>

#include "chem/formats/mdl/mdl_valence.h"
#include "chem/perception/allowed_valence.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// Builds a list of counts: a later part follows ", " or, when `last`, " and "; a zero count adds
// nothing.
void AddCount(std::string& text, unsigned count, const char* one, const char* many, bool last) {
  if (count == 0) return;
  if (!text.empty()) text += last ? " and " : ", ";
  text += std::to_string(count);
  text += ' ';
  text += count == 1 ? one : many;
}

}  // namespace

bool KxIsRadicalAtom(const KxAtomBase& atom) {
  // Only a non-metal with fewer hydrogens than the model gives it can be a radical.
  if (atom.IsMetal() || KxMDLImplicitHCount(atom) <= static_cast<int>(atom.GetImplicitHCount())) return false;
  // A bond to a metal may be dative (a porphyrin's nitrogen on its iron):
  // an atom whose valence without such bonds closes its shell has its
  // electrons paired.
  const unsigned int toMetals = KxBondOrdersToMetals(atom);
  const unsigned int valence = atom.GetValence();
  // With no bonds to metals, or with more metal bond order than valence, the missing hydrogens
  // make a radical.
  if (toMetals == 0 || toMetals > valence) return true;
  const unsigned int own = valence - toMetals;
  // Otherwise its electrons are paired only if its valence without the metal bonds is already
  // allowed; for example, own 3 with next allowed valence 3 gives false.
  return KxNextAllowedValence(atom.GetAtomicNum(), atom.GetFormalCharge(), own) != static_cast<int>(own);
}

KxUnwrittenValues KxCountIsotopesAndRadicals(const KxMolBase& mol) {
  KxUnwrittenValues lost;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase& atom = it->Current();
    if (atom.GetIsotope() != 0) ++lost.isotopes;
    if (KxIsRadicalAtom(atom)) ++lost.radicals;
  }
  return lost;
}

void KxWarnUnwrittenValues(const KxMolBase& mol, const char* format, const KxUnwrittenValues& lost) {
  if (lost.isotopes == 0 && lost.radicals == 0 && lost.charges == 0) return;
  std::string what;
  AddCount(what, lost.isotopes, "isotope", "isotopes", false);
  // Example: 2 isotopes, 1 radical and 1 charge give "2 isotopes, 1 radical and 1 formal charge";
  // with no charges the radical is joined by " and ".
  AddCount(what, lost.radicals, "radical", "radicals", lost.charges == 0);
  AddCount(what, lost.charges, "formal charge", "formal charges", true);
  KxErrorHandler::Warning(KxGlobalErrorHandler, "%s cannot carry %s of %s: not written", format, what.c_str(),
                          mol.GetTitle() ? mol.GetTitle() : "");
}

}  // namespace KxChem
