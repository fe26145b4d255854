/*
 * Maps each atom to a Macromodel integer type by atomic number. Hydrogen, carbon, nitrogen, oxygen
 * and sulfur go to helpers that branch on formal charge, degree, bond orders and implicit hydrogen
 * count. Other elements get a fixed type, or 0 when none applies. KxAssignMacromodelAtomTypes
 * stores each result on its atom and reports whether any atom came out 0.
 */
#include "chem/perception/macromodel_types.h"

#include <cstddef>

#include "chem/perception/atom_walk_internal.h"
#include "chem/perception/predicates.h"

namespace KxChem {
namespace {

using perception_internal::KxFindNbr;
using perception_internal::KxWalkAtoms;
using perception_internal::KxWalkNbrs;

// The type by hydrogen count from a row of a table; `other` past its end.
template <size_t N>
unsigned int ByHCount(unsigned int h, const unsigned int (&types)[N], unsigned int other) {
  // h picks a column of the row; with {2, 7, 8}, h = 1 gives 7 and h = 3 gives `other`.
  return h < N ? types[h] : other;
}

unsigned int MacromodelHydrogenType(const KxAtomBase& atom) {
  // A hydrogen is typed by its first neighbour; the neighbour's charge is tested before its
  // element, so a hydrogen on N+ gets 44, not 43.
  const KxAtomBase* nbr = KxGetFirstNbr(atom);
  if (!nbr) return 48;
  if (nbr->GetFormalCharge() > 0) return 44;
  if (nbr->GetFormalCharge() < 0) return 45;
  if (nbr->IsNitrogen()) return 43;
  if (nbr->IsOxygen()) return 42;
  return 41;
}

unsigned int MacromodelCarbonType(const KxAtomBase& atom) {
  // Charge overrides everything else for carbon.
  const int charge = atom.GetFormalCharge();
  if (charge > 0) return 11;
  if (charge < 0) return 10;
  const unsigned int degree = atom.GetDegree();
  const unsigned int h = atom.GetImplicitHCount();
  // Degree includes implicit hydrogens: an ethene carbon has degree 3 and h 2, giving 8, while
  // methane has degree 4 and h 4, which falls past the row and gives 14.
  switch (degree) {
    case 0:
    case 1:
      return 14;
    case 2:
      return ByHCount(h, {1, 9}, 14);
    case 3:
      return ByHCount(h, {2, 7, 8}, 14);
    default:
      return ByHCount(h, {3, 4, 5, 6}, 14);
  }
}

bool IsPlanarNitrogen(const KxAtomBase& atom, unsigned int doubleBonds) {
  // It is only reached with 0 or 1 double bonds, because the caller has already returned for two
  // or more.
  if (doubleBonds == 1) return true;
  if (atom.IsAromatic()) return true;
  return KxFindNbr(atom, [](const KxBondBase&, const KxAtomBase& nbr) {
           return nbr.IsAromatic() || KxAtomHasDoubleBond(nbr);
         }) != nullptr;
}

unsigned int MacromodelNitrogenType(const KxAtomBase& atom) {
  unsigned int doubleBonds = 0;
  bool triple = false;
  // Only orders 2 and 3 are counted; a triple bond decides the type before any other test.
  KxWalkNbrs(atom, [&](KxBondBase& bond, KxAtomBase&) {
    if (bond.GetOrder() == 3) triple = true;
    if (bond.GetOrder() == 2) ++doubleBonds;
  });
  if (triple) return 24;
  if (doubleBonds == 2) return 26;
  if (doubleBonds >= 3) return 40;
  const int charge = atom.GetFormalCharge();
  const unsigned int h = atom.GetImplicitHCount();
  if (IsPlanarNitrogen(atom, doubleBonds)) {
    if (charge == -1) return 39;
    // A neutral planar nitrogen with one hydrogen, such as an amide's, gets 29.
    if (charge == 0) return ByHCount(h, {25, 29, 30}, 40);
    if (charge == 1) return ByHCount(h, {31, 36, 37}, 40);
    return 40;
  }
  // A tetrahedral neutral nitrogen with no hydrogen gets 26, the same type as a nitrogen with two
  // double bonds.
  if (charge == 0) return ByHCount(h, {26, 27, 28, 29}, 40);
  if (charge == 1) return ByHCount(h, {32, 33, 34, 35}, 40);
  return 40;
}

unsigned int MacromodelOxygenType(const KxAtomBase& atom) {
  const int charge = atom.GetFormalCharge();
  const unsigned int degree = atom.GetDegree();
  if (charge == -1) return 18;
  if (charge == 0) {
    if (degree == 1) return 15;
    // A neutral two-connected oxygen: an ether gives 16, a hydroxyl 17, and water 19.
    if (degree == 2) return ByHCount(atom.GetImplicitHCount(), {16, 17, 19}, 23);
    return 23;
  }
  if (charge == 1) return degree == 2 ? 20 : degree == 3 ? 21 : 23;
  return 23;
}

unsigned int MacromodelSulfurType(const KxAtomBase& atom) {
  const int charge = atom.GetFormalCharge();
  if (charge == -1) return 51;
  if (charge == 1) return 100;
  if (charge != 0) return 52;
  const unsigned int h = atom.GetImplicitHCount();
  // A neutral sulfur with no hydrogen gets 101 when it has a single bond, as in a thione, and 49
  // otherwise; two or more hydrogens give 52.
  if (h == 0) return atom.GetDegree() == 1 ? 101 : 49;
  return h == 1 ? 50 : 52;
}

}  // namespace

unsigned int KxGetMacromodelAtomType(const KxAtomBase& atom) {
  switch (atom.GetAtomicNum()) {
    case 1: return MacromodelHydrogenType(atom);
    case 5: return atom.GetDegree() == 4 ? 55 : 54;
    case 6: return MacromodelCarbonType(atom);
    case 7: return MacromodelNitrogenType(atom);
    case 8: return MacromodelOxygenType(atom);
    case 9: return 56;
    case 14: return 60;
    case 15: return 53;
    case 16: return MacromodelSulfurType(atom);
    case 17: {
      const int charge = atom.GetFormalCharge();
      // Chlorine is typed only at charge 0 or -1; any other charge gives 0.
      return charge == -1 ? 102 : charge == 0 ? 57 : 0;
    }
    case 35: return 58;
    case 53: return 59;
    default: return 0;
  }
}

bool KxAssignMacromodelAtomTypes(KxMolBase& mol) {
  bool allTyped = true;
  // The walk does not stop at an untyped atom, so every atom still receives its type.
  KxWalkAtoms(mol, [&](KxAtomBase& atom) {
    const unsigned int type = KxGetMacromodelAtomType(atom);
    atom.SetIntType(type);
    if (type == 0) allTyped = false;
  });
  return allTyped;
}

}  // namespace KxChem
