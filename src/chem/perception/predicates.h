#pragma once
// Small chemical tests on atoms, bonds and molecules: predicate objects for
// the iterator machinery, and free functions over an atom's bond pattern.
// "First" always means first in the atom's bond-list order. None of them
// reports anything or changes the molecule; ring and aromatic flags are read
// as perception last left them, never perceived here.
//
//   KxCountAtoms(mol, KxHasAtomicNum(0));        // dummy atoms
//   if (KxIsInvertibleNitrogen()(atom)) ...      // may a flat N invert?
//
// The rotatable-bond test (KxIsRotatableBond, KxIsRotor) lives with the
// molecule model in rotor.h, the neighbour function KxGetNbrAtom in
// mol_base.h; both are part of this family.
#include "chem/molecule/mol_base.h"
#include "chem/molecule/rotor.h"

namespace KxChem {

// The atom's atomic number equals the held one.
class KxHasAtomicNum : public KxUnaryPredicate<KxAtomBase> {
 public:
  explicit KxHasAtomicNum(unsigned int atomicNum) : atomicNum_(atomicNum) {}
  bool operator()(const KxAtomBase& atom) const override { return atom.GetAtomicNum() == atomicNum_; }
  KxHasAtomicNum* CreateCopy() const override { return new KxHasAtomicNum(atomicNum_); }

 private:
  unsigned int atomicNum_;
};

// True when the atom X has a singly bonded neighbour A that carries a bond,
// other than the one back to X, of an order other than 1 or aromatic
// (X-A=B, X-A:B). Without `includePS`, bonds from A to phosphorus or sulfur
// do not count, so a thioamide nitrogen passes only with it.
class KxHasAlphaBetaUnsat : public KxUnaryPredicate<KxAtomBase> {
 public:
  explicit KxHasAlphaBetaUnsat(bool includePS) : includePS_(includePS) {}
  bool operator()(const KxAtomBase& atom) const override;
  KxHasAlphaBetaUnsat* CreateCopy() const override { return new KxHasAlphaBetaUnsat(includePS_); }

 private:
  bool includePS_;
};

// A nitrogen of degree 3 and valence 3 (implicit hydrogens included), not
// aromatic, with fewer than three ring bonds: a bridgehead cannot invert.
class KxIsInvertibleNitrogen : public KxUnaryPredicate<KxAtomBase> {
 public:
  KxIsInvertibleNitrogen() = default;
  bool operator()(const KxAtomBase& atom) const override;
  KxIsInvertibleNitrogen* CreateCopy() const override { return new KxIsInvertibleNitrogen(); }
};

// The peptide bond of a protein backbone: both atoms carry residue records
// of standard amino acids, and the bond joins a nitrogen named " N  " to a
// carbon named " C  " (either way round). The flag is kept and copied for
// callers that hold one; the test does not read it.
class KxIsAmideBond : public KxUnaryPredicate<KxBondBase> {
 public:
  explicit KxIsAmideBond(bool flag = false) : flag_(flag) {}
  bool operator()(const KxBondBase& bond) const override;
  KxIsAmideBond* CreateCopy() const override { return new KxIsAmideBond(flag_); }
  bool GetFlag() const { return flag_; }

 private:
  bool flag_;
};

// A bond between the " SG " sulfurs of two CYS residue records.
class KxIsDisulfideBridgeBond : public KxUnaryPredicate<KxBondBase> {
 public:
  KxIsDisulfideBridgeBond() = default;
  bool operator()(const KxBondBase& bond) const override;
  KxIsDisulfideBridgeBond* CreateCopy() const override { return new KxIsDisulfideBridgeBond(); }
};

// Bonds of order 2.
unsigned int KxCountDoubleBonds(const KxAtomBase& atom);
// Bonds of order 2 to oxygen.
unsigned int KxCountDoubleBondedOxygens(const KxAtomBase& atom);
// Neighbouring oxygens of degree 1 (GetDegree: implicit hydrogens count, so
// a hydroxyl oxygen with its hydrogen is not terminal). The form the MOL2
// atom typing uses.
unsigned int KxCountTerminalOxygens(const KxAtomBase& atom);
// Neighbouring oxygens with exactly one heavy neighbour (GetHvyDegree: a
// hydroxyl oxygen is terminal). The form the acid-centre test of the query
// code uses.
unsigned int KxCountHvyTerminalOxygens(const KxAtomBase& atom);

// A bond of order 2; of order 3; of order above 1; of order 2 to oxygen.
bool KxAtomHasDoubleBond(const KxAtomBase& atom);
bool KxAtomHasTripleBond(const KxAtomBase& atom);
bool KxAtomHasMultipleBond(const KxAtomBase& atom);
bool KxAtomHasDoubleBondedOxygen(const KxAtomBase& atom);
// Whether the atom can carry a hydrogen or a singly bonded substituent: an
// implicit hydrogen, or any bond of order 1 whatever the neighbour.
bool KxAtomHasHydrogen(const KxAtomBase& atom);

// The neighbour across the first bond of order 2 (3), or null.
KxAtomBase* KxGetDoubleBondNbr(const KxAtomBase& atom);
KxAtomBase* KxGetTripleBondNbr(const KxAtomBase& atom);
// The first live bond, or null.
KxBondBase* KxGetFirstBond(const KxAtomBase& atom);
// The first neighbour, or null.
KxAtomBase* KxGetFirstNbr(const KxAtomBase& atom);
// The first neighbour that is not `other`, or null.
KxAtomBase* KxGetNbrOtherThan(const KxAtomBase& atom, const KxAtomBase* other);

// Some atom's partial charge is below or above 0.0 (NaN does not count).
bool KxHasPartialCharges(const KxMolBase& mol);
// With partial charges: their sum rounded half away from zero (0.5 gives 1,
// -0.5 gives -1). Otherwise the sum of the formal charges. Sums beyond the
// int range give INT_MIN or INT_MAX.
int KxGetNetCharge(const KxMolBase& mol);

}  // namespace KxChem
