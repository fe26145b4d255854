/*
 * Tests KxIsRotatableBond, the KxIsRotor predicate and the default IsRotor of bonds on small
 * carbon chains. A Chain builds a linear molecule from bond orders and can hang explicit hydrogens
 * on its atoms. Each test then edits ring flags, implicit hydrogen counts or end atoms to reach
 * one branch of the rotor test.
 */
#include "chem/molecule/rotor.h"

#include <gtest/gtest.h>

#include <memory>

namespace molcore_test {

using namespace KxChem;

// atom_bond_test.cpp: a minimal molecule over the atom and bond classes.
std::unique_ptr<KxMolBase> NewTestMol();

namespace {

// Builds a chain of heavy atoms with the given bond orders; `hydrogens[i]`
// explicit hydrogens hang on atom i.
struct Chain {
  // Declared before the vectors and set by its initializer, so the molecule exists when the
  // constructor body adds atoms.
  std::unique_ptr<KxMolBase> mol = NewTestMol();
  std::vector<KxAtomBase*> atoms;
  std::vector<KxBondBase*> bonds;
  // Each order adds one atom, so bonds[i] always joins atoms[i] and atoms[i + 1]; `hydrogens` may
  // be shorter than `atoms`.
  Chain(std::vector<unsigned int> orders, std::vector<unsigned int> hydrogens = {}) {
    atoms.push_back(mol->NewAtom(6));
    for (unsigned int order : orders) {
      atoms.push_back(mol->NewAtom(6));
      bonds.push_back(mol->NewBond(atoms[atoms.size() - 2], atoms.back(), order));
    }
    for (size_t i = 0; i < hydrogens.size(); ++i)
      for (unsigned int h = 0; h < hydrogens[i]; ++h) mol->NewBond(atoms[i], mol->NewAtom(1), 1);
  }
};

// Butane bonds[0] ends at atom 0, which has one bond and no explicit hydrogens, so its count stays
// at 1 with either option. The check with hydrogens relies on a new atom having no implicit
// hydrogens.
TEST(RotatableBond, ButaneCentreRotatesEthaneOnlyWithHydrogens) {
  const Chain butane({1, 1, 1});
  EXPECT_TRUE(KxIsRotatableBond(*butane.bonds[1], false));
  EXPECT_FALSE(KxIsRotatableBond(*butane.bonds[0], false));  // to a methyl
  EXPECT_TRUE(KxIsRotatableBond(*butane.bonds[0], true) == false);  // the methyl has no hydrogens here

  // Each ethane carbon has one carbon bond and three hydrogen bonds: 1 counted connection without
  // hydrogens, 4 with them.
  const Chain ethane({1}, {3, 3});
  EXPECT_FALSE(KxIsRotatableBond(*ethane.bonds[0], false));
  EXPECT_TRUE(KxIsRotatableBond(*ethane.bonds[0], true));

  // Implicit hydrogens count like explicit ones.
  const Chain implicitEthane({1});
  implicitEthane.atoms[0]->SetImplicitHCount(3);
  implicitEthane.atoms[1]->SetImplicitHCount(3);
  EXPECT_TRUE(KxIsRotatableBond(*implicitEthane.bonds[0], true));
  EXPECT_FALSE(KxIsRotatableBond(*implicitEthane.bonds[0], false));
}

// Propyne bonds[0] fails because atom 1 carries the triple bond. In pentane, bonds[2] joins atoms
// 2 and 3, which each have two carbon neighbours, so only the ring flag on bonds[1] makes that
// bond fail.
TEST(RotatableBond, NeverNextToATripleBondInARingOrNotSingle) {
  const Chain propyne({1, 3}, {3});
  EXPECT_FALSE(KxIsRotatableBond(*propyne.bonds[0], true));
  const Chain pentane({1, 1, 1, 1});
  pentane.bonds[1]->SetInRing(true);
  EXPECT_FALSE(KxIsRotatableBond(*pentane.bonds[1], false));
  EXPECT_TRUE(KxIsRotatableBond(*pentane.bonds[2], false));
  const Chain butene({1, 2, 1});
  EXPECT_FALSE(KxIsRotatableBond(*butene.bonds[1], true));
  EXPECT_TRUE(KxIsRotatableBond(*butene.bonds[0], true) == false);  // a methyl end without hydrogens
}

TEST(RotatableBond, ABondWithoutBothAtomsIsNotARotor) {
  Chain c({1, 1});
  // A bond with a null end atom reaches the missing-atom check in KxIsRotatableBond.
  KxBondBase* loose = c.mol->NewBond(c.atoms[1], nullptr, 1);
  EXPECT_FALSE(KxIsRotatableBond(*loose, true));
}

TEST(RotatableBond, PredicateAndDefaultIsRotorUseTheTest) {
  const Chain ethane({1}, {3, 3});
  const KxIsRotor withH(true);
  // The copy keeps the stored option, so it agrees with `withH`.
  std::unique_ptr<KxUnaryPredicate<KxBondBase>> copy(withH.CreateCopy());
  EXPECT_TRUE(withH(*ethane.bonds[0]));
  EXPECT_TRUE((*copy)(*ethane.bonds[0]));
  EXPECT_FALSE(KxIsRotor(false)(*ethane.bonds[0]));
  // IsRotor with no argument gives the same results as the test without hydrogens: false for
  // ethane, true for the butane centre.
  EXPECT_FALSE(ethane.bonds[0]->IsRotor());
  const Chain butane({1, 1, 1});
  EXPECT_TRUE(butane.bonds[1]->IsRotor());
}

}  // namespace
}  // namespace molcore_test
