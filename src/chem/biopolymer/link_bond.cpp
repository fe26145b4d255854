/*
 * Checks one pair of atoms named by a link record and, when the pair passes, bonds and marks them.
 * The checks run in a fixed order: null atoms, metals, pairs of standard amino acids other than
 * two cysteines, then the distance window. Only the distance window can make the call return
 * false. The atoms are marked before the existing-bond test, so a record naming an already bonded
 * pair still marks both atoms but leaves that bond unmarked.
 */
#include "chem/biopolymer/link_bond.h"

#include <string>

#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/residue_names.h"
#include "chem/molecule/geometry.h"
#include "chem/perception/element_data.h"
#include "system/error_handler.h"
#include "system/tag_registry.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// The tag id is looked up on the first call and reused for every later atom and bond mark.
uint32_t LinkFlagTag() {
  static const uint32_t tag = KxSystem::KxGetTagId(KxLinkBondFlag);
  return tag;
}

// The four names of every message: atom name and residue label of each side.
struct PairLabels {
  std::string a, b;
  const char* aName;
  const char* bName;
  PairLabels(const KxAtomBase& x, const KxResidue& rx, const KxAtomBase& y, const KxResidue& ry)
      : a(KxGetResidueLabel(rx, " ")), b(KxGetResidueLabel(ry, " ")), aName(x.GetName()), bName(y.GetName()) {}
};

}  // namespace

bool KxFormLinkBond(KxAtomBase* a, KxAtomBase* b, KxMolBase& mol) {
  if (!a || !b) return true;
  const KxResidue& ra = KxAtomGetResidue(*a);
  const KxResidue& rb = KxAtomGetResidue(*b);
  // Copies: the references above die when the atoms' data change below.
  const PairLabels labels(*a, ra, *b, rb);
  if (a->IsMetal() || b->IsMetal()) {
    KxErrorHandler::Debug(KxGlobalErrorHandler, "Skipping metal atom LINK record bond between %s in %s and %s in %s",
                          labels.aName, labels.a.c_str(), labels.bName, labels.b.c_str());
    return true;
  }
  if (KxIsStandardAminoAcid(ra) && KxIsStandardAminoAcid(rb)) {
    static const KxResidueIndex cys = KxGetResidueIndexFromName("CYS");
    // Both residues must be CYS; a CYS paired with any other standard residue is still skipped.
    // The CYS index is resolved once, on the first pair of standard residues.
    if (KxGetResidueIndex(ra) != cys || KxGetResidueIndex(rb) != cys) {
      KxErrorHandler::Debug(KxGlobalErrorHandler,
                            "Incorrect LINK record bond between two standard amino acids between %s in %s and %s in "
                            "%s, skipped.",
                            labels.aName, labels.a.c_str(), labels.bName, labels.b.c_str());
      return true;
    }
  }
  const double d = KxGetDistance(mol, a, b);
  const double s = KxGetCovalentRadius(static_cast<int>(a->GetAtomicNum())) +
                   KxGetCovalentRadius(static_cast<int>(b->GetAtomicNum()));
  // Example for two carbons, whose radii sum to 1.36: the window is (0.68, 2.04), so 2.0 forms a
  // bond while 2.1 or 0.6 do not.
  const double upper = s * 1.5;
  const double lower = s * 0.5;
  // Both comparisons are strict and false for NaN, so an undefined distance falls through to the
  // rejection branch.
  if (d < upper && d > lower) {
    a->SetData<bool>(LinkFlagTag(), true);
    b->SetData<bool>(LinkFlagTag(), true);
    if (mol.GetBond(a, b)) {
      KxErrorHandler::Debug(KxGlobalErrorHandler, "Link record bond between %s in %s and %s in %s already exists, skipping",
                            labels.aName, labels.a.c_str(), labels.bName, labels.b.c_str());
      return true;
    }
    // The order is always 1 whatever the elements; the bond is marked only if NewBond returned
    // one.
    KxBondBase* bond = mol.NewBond(a, b, 1);
    if (bond) bond->SetData<bool>(LinkFlagTag(), true);
    KxErrorHandler::Debug(KxGlobalErrorHandler, "Forming LINK record bond between %s in %s and %s in %s with a distance of %f",
                          labels.aName, labels.a.c_str(), labels.bName, labels.b.c_str(), d);
    return true;
  }
  KxErrorHandler::Debug(KxGlobalErrorHandler,
                        "Incorrect LINK record bond skipped between %s in %s and %s in %s. The distance is %f, should be "
                        "between %f and %f",
                        labels.aName, labels.a.c_str(), labels.bName, labels.b.c_str(), d, lower, upper);
  return false;
}

}  // namespace KxChem
