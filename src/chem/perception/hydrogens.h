#pragma once
// Implicit and explicit hydrogens: the implicit count of each heavy atom
// from its bonds, turning implicit counts into hydrogen atoms and back, and
// the hydrogen-isotope tests that decide whether a stereocentre or a stereo
// double bond exists only through D or T.
//
//   KxAssignImplicitHydrogens(mol);                    // after reading PDB, XYZ
//   KxAddPolarHydrogens(mol, true, true);              // N-H, O-H ... placed in 3D
//   KxSuppressHydrogens(mol, false, false, true);      // keep D and T explicit
//
// Tetrahedral stereo survives both directions: an implicit hydrogen counts
// as the last neighbour of its atom, and so does a hydrogen atom, so adding
// one keeps the stored handedness, and suppression re-expresses it over the
// remaining neighbours with the removed hydrogen taken last.
#include <cstdint>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// The implicit hydrogen count the atom's element and bonds call for. An
// uncharged atom follows its element's rule: saturated amine nitrogens count
// as protonated (four bonds in all) and a singly bonded oxygen beside a C=O,
// N=O ... as deprotonated; 0 for atomic numbers outside 6 to 52 other than
// those with a rule (C, N, O, P, S, Se, Te). A charged atom takes the
// hydrogens that close its shell for that charge (KxNextAllowedValence: one
// on an [N+] of three bonds, none on an [O-] of one, none on a metal). 0
// for an atom with an explicit hydrogen neighbour; never negative.
unsigned int KxCalcImplicitHCount(const KxAtomBase& atom);

// Stores KxCalcImplicitHCount on every atom where it differs from the
// stored count; true when some count changed.
bool KxAssignImplicitHydrogens(KxMolBase& mol);

// The atoms flagged in `neutral` (by index), whose file states them
// uncharged, take the hydrogens that close their neutral shell in place of
// the element rule's guess at a charge: an amine nitrogen of three bonds
// none, an oxygen of one bond beside C=O one, a halogen without bonds one
// (elements whose rule is the neutral one keep it). Run after
// KxAssignImplicitHydrogens; true when some count changed.
bool KxAssignStatedNeutralHydrogens(KxMolBase& mol, const std::vector<uint8_t>& neutral);

// Residue code sits above this folder and names the hydrogens that
// KxAddAtomHydrogens adds to an atom through this hook, which it installs
// when the library loads; `fn` gives them PDB names when the atom carries a
// residue record. Without a hook the new hydrogens stay unnamed.
using KxHydrogenNamingFn = void (*)(KxAtomBase& atom);
void KxSetHydrogenNamingHook(KxHydrogenNamingFn fn);

// Makes the atom's implicit hydrogens explicit: one hydrogen atom per count,
// bonded with order 1 and given exactly the atom's coordinates (the mark
// KxPlaceHydrogens looks for); the count becomes 0; then the naming hook
// runs on the atom. Always true.
bool KxAddAtomHydrogens(KxMolBase& mol, KxAtomBase& atom);

// KxAddAtomHydrogens on every atom with implicit hydrogens (with
// `heteroOnly`, only on atoms that are neither hydrogen nor carbon). When
// some atom got hydrogens, `place3D` is set and the molecule's dimension is
// 3, the result is KxPlaceHydrogens's; otherwise true.
bool KxAddPolarHydrogens(KxMolBase& mol, bool heteroOnly, bool place3D);
// The same without the naming hook, for a working copy whose hydrogens only
// serve their positions (naming them cost a tenth of a structure read).
bool KxAddUnnamedPolarHydrogens(KxMolBase& mol, bool heteroOnly, bool place3D);

// Every implicit hydrogen made explicit, bonded and with coordinates, the
// counts left 0. `heteroOnly` and `place3D` act as in KxAddPolarHydrogens;
// `stereoOnly` limits the change to atoms with tetrahedral stereo specified
// (the hydrogens a depiction draws at stereocentres). False for a molecule
// without atoms (nothing done) and when 3D placement failed; otherwise true.
bool KxAddExplicitHydrogens(KxMolBase& mol, bool heteroOnly, bool place3D, bool stereoOnly);

// Folds explicit hydrogens into their neighbour's implicit count and deletes
// them (they stay until the molecule is swept). A hydrogen stays explicit
// when it carries hydrogens itself (the second atom of H2), a charge, more
// than one bond or a bond order above 1; with `retainPolar` when it sits on
// an atom other than hydrogen or carbon; with `retainIsotopes` when it has a
// mass number; with `retainStereo` when its atom is a stereocentre or stereo
// double-bond end only through hydrogen isotopes. Atom stereo of a parent,
// and cis/trans stereo of its double bonds, keep their meaning. False, nothing changed, for a molecule without atoms or when no
// hydrogen could go; true when some hydrogen was removed.
bool KxSuppressHydrogens(KxMolBase& mol, bool retainPolar, bool retainStereo, bool retainIsotopes);

// The atom that would take over `hydrogen` in KxSuppressHydrogens: `parent`
// when given and bonded to it, else its first neighbour; null when the
// hydrogen must stay explicit under the three options.
KxAtomBase* KxGetSuppressibleHydrogenParent(const KxAtomBase& hydrogen, const KxAtomBase* parent, bool retainPolar,
                                            bool retainStereo, bool retainIsotopes);

// Counts the atom's hydrogens by mass number: explicit hydrogen neighbours of
// mass number 0 to 3 (others are not counted) and, in `mass0Count`, the
// implicit ones. True when there is a D, T or explicit 1H, or an explicit
// hydrogen of natural mass.
bool KxCountHydrogenIsotopes(const KxAtomBase& atom, unsigned int& mass0Count, unsigned int& mass1Count,
                             unsigned int& mass2Count, unsigned int& mass3Count);

// A non-hydrogen atom with tetrahedral stereo specified whose hydrogens all
// differ in mass number (CHD(R1)(R2), not CH2(R1)(R2) or CD2(R1)(R2)).
bool KxIsIsotopicHydrogenStereoCenter(const KxAtomBase& atom);

// An atom with a hydrogen on a double bond that has bond stereo specified,
// where that atom's hydrogens, or else those of the other end, all differ in
// mass number (HDC=C(R1)(R2)).
bool KxIsIsotopicHydrogenStereoBond(const KxAtomBase& atom);

// Some atom has atomic number 1.
bool KxHasHydrogenAtoms(const KxMolBase& mol);
// Some atom has a nonzero implicit hydrogen count.
bool KxHasImplicitHydrogens(const KxMolBase& mol);

}  // namespace KxChem
