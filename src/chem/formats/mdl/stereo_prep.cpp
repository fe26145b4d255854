/*
 * Runs the stereo steps that prepare a molecule for writing. KxPerceiveStereoFrom3D derives
 * chirality, bond stereo and atom stereo from 3D coordinates. KxMarkUnmarkedStereocentres draws
 * wedge and hash marks for 2D centres that have none. KxClearMisleading2DStereo makes or repairs a
 * 2D drawing, then either clears the stereo that the drawing shows wrongly or drops the drawing.
 * Each step changes the molecule in place and reports problems as warnings, never as failures.
 */
#include "chem/formats/mdl/stereo_prep.h"

#include <memory>
#include <vector>

#include "chem/formats/mdl/mdl_wedges.h"
#include "chem/molecule/atom_bond.h"
#include "chem/molecule/mol_counts.h"
#include "chem/perception/chirality.h"
#include "chem/perception/depiction_checks.h"
#include "chem/perception/hydrogens_2d.h"
#include "chem/perception/rings.h"
#include "chem/perception/stereo_3d.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

void KxPerceiveStereoFrom3D(KxMolBase& mol, bool clearChirality, const char* operation) {
  // A molecule of any other dimension is returned unchanged.
  if (mol.GetDimension() != 3) return;
  if (!operation) operation = "";
  // Clearing the perceived flag makes the next call perceive chirality afresh instead of keeping
  // an earlier result.
  if (clearChirality) mol.SetPerceived(KxPerceived::Chirality, false);
  KxPerceiveChirality(mol, false);
  // Each failing step warns but does not stop the next one; a null `operation` is printed as an
  // empty string.
  if (!Kx3DToBondStereo(mol, nullptr))
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Kx3DToBondStereo had a problem during %s when writing '%s'",
                            operation, mol.GetTitle());
  if (!Kx3DToAtomStereo(mol))
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Kx3DToAtomStereo had a problem during %s when writing '%s'",
                            operation, mol.GetTitle());
}

void KxMarkUnmarkedStereocentres(KxMolBase& mol) {
  if (mol.GetDimension() != 2) return;
  bool ringsFound = false;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase& atom = it->Current();
    // Only atoms with stereo are considered, and one that already has a Hash or Wedge bond
    // beginning at it keeps its marks.
    if (!atom.HasStereoSpecified(KxAtomStereoTag)) continue;
    bool marked = false;
    KxForEachLiveBond(atom, [&](KxBondBase* bond) {
      const unsigned mark = KxGetBondMark(*bond);
      marked = marked || (bond->GetBgn() == &atom && (mark == KxBondMark::Hash || mark == KxBondMark::Wedge));
    });
    if (marked) continue;
    // Rings are perceived once, and only when the first unmarked centre needs marks, so a molecule
    // whose centres are all marked skips ring perception.
    if (!ringsFound) {
      KxFindRingAtomsAndBonds(mol);
      ringsFound = true;
    }
    KxMDLPerceiveBondStereoOfStereocenter(atom, false, "KxWriteMolecule()");
  }
}

void KxClearMisleading2DStereo(KxMolBase& mol, bool clearStereo, bool keepLayout) {
  // Exactly two non-zero axes mean a flat drawing that can be kept; any other count makes a fresh
  // layout with its stereo checked.
  if (keepLayout && KxCountNonZeroAxes(mol) == 2)
    KxPlaceMolHydrogens2D(mol);
  else
    KxLayout2DAndCheckStereo(mol);

  // With `clearStereo`, each atom and bond whose stereo the drawing shows wrongly loses it. The
  // checks run only for a 2D molecule with atoms, but marks are perceived in every case.
  if (clearStereo) {
    if (mol.NumAtoms() != 0 && mol.GetDimension() == 2) {
      int atoms = 0;
      {
        const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
        for (; it->IsValid(); it->Next()) {
          KxAtomBase& atom = it->Current();
          if (!atom.HasStereoSpecified(KxAtomStereoTag) || KxCheckAtomStereoDepiction(atom)) continue;
          atom.SetStereo({}, KxAtomStereoTag, 0);
          ++atoms;
        }
      }
      // The plural follows the count: 1 gives "clearing 1 stereo" and 2 gives "clearing 2
      // stereos".
      if (atoms > 0)
        KxErrorHandler::Warning(KxGlobalErrorHandler,
                                "Structure has misleading tetrahedral stereochemistry inferred from 2D layout, "
                                "clearing %d stereo%s",
                                atoms, atoms > 1 ? "s" : "");
      int bonds = 0;
      const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
      for (; it->IsValid(); it->Next()) {
        KxBondBase& bond = it->Current();
        if (!bond.HasStereoSpecified(KxBondStereoTag) || KxCheckBondStereoDepiction(&bond)) continue;
        bond.SetStereo({}, KxBondStereoTag, 0);
        ++bonds;
      }
      if (bonds > 0)
        KxErrorHandler::Warning(KxGlobalErrorHandler,
                                "Structure has misleading E/Z stereochemistry inferred from 2D layout, "
                                "clearing %d bond stereo%s",
                                bonds, bonds > 1 ? "s" : "");
    }
    KxMDLPerceiveBondStereo(mol);
    return;
  }
  // A molecule the layout left without a 2D drawing cannot show its stereo:
  // it goes out without one, and without the checks' warning about the
  // missing drawing, which would otherwise come with every such write.
  if (mol.GetDimension() == 2 && KxHasCorrectAtomStereoDepiction(mol) && KxHasCorrectBondStereoDepiction(mol)) {
    KxMDLPerceiveBondStereo(mol);
    return;
  }
  // Otherwise the drawing is dropped: dimension 0, and zeros for x, y and z of every atom index
  // below GetMaxAtomIdx. Atom and bond stereo are kept.
  mol.SetDimension(0);
  const std::vector<float> zeros(3 * static_cast<size_t>(mol.GetMaxAtomIdx()), 0.0f);
  mol.SetCoords(zeros.data());
  KxClearTag55Data(mol);
}

}  // namespace KxChem
