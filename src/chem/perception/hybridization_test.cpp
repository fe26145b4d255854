/*
 * Checks per-atom hybridisation codes on small built molecules. Also checks that the assigning
 * entry point keeps an aromatic model already in force, stores the codes, and does no work once
 * its perceived flag is set.
 */
#include "chem/perception/hybridization.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chem/perception/aromaticity.h"
#include "chem/perception/mol_builder_test_util.h"

namespace KxChem {
namespace {

// Steps a fresh atom iterator k places forward, so k follows GetAtoms order, which the case table
// relies on to pick its atom.
KxAtomBase* AtomAt(const KxMolBase& mol, unsigned k) {
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  it->Forward(k);
  return it->CurrentPtr();
}

TEST(Hybridization, CodesByElementChargeValenceAndDegree) {
  struct Case {
    const char* text;
    unsigned atom;  // position in GetAtoms order
    unsigned code;
  };
  // Codes are 0 unknown, 1 SP, 2 SP2, 3 SP3, and 4 or 5 for hypervalent halogens. In C[Fe](C)(C)C
  // iron is excluded by its atomic number before degree 4 could make it SP3, while sodium passes
  // and is SP3.
  const Case cases[] = {
      {"C", 0, 3},                                  // methane
      {"C=C", 0, 2},                                // ethene
      {"C#C", 0, 1},                                // ethyne
      {"O=C=O", 1, 1},                              // carbon dioxide
      {"C1=CC=CC=C1", 0, 2},                        // aromatic
      {"C1=CC=CS1", 4, 2},                          // aromatic sulfur
      {"O", 0, 3},                                  // water
      {"CC=O", 2, 2},                               // carbonyl oxygen
      {"C[O-]", 1, 0},                              // alkoxide: valence 1
      {"CN(C)C", 1, 3},                             // trimethylamine
      {"NC=O", 0, 2},                               // formamide
      {"NC1=CC=CC=C1", 0, 3},                       // aniline
      {"C1=CC=CC=C1NC1=CC=CC=C1", 6, 2},            // diphenylamine
      {"C1=CC=CN1", 4, 2},                          // pyrrole (aromatic)
      {"CC#N", 2, 1},                               // nitrile
      {"[NH4+]", 0, 3},                             // ammonium
      {"C[N-]C", 1, 3},                             // amide anion, no conjugation
      {"C=C[N-]C=C", 2, 2},                         // amide anion between double bonds
      {"CN(C)[CH2+]", 1, 2},                        // next to a carbocation
      {"CS(=O)C", 1, 3},                            // dimethyl sulfoxide
      {"CC(=S)C", 2, 2},                            // thione
      {"C[I-]", 1, 0},                              // iodide bonded once
      {"ClI(Cl)Cl", 1, 4},                          // iodine trichloride
      {"FI(F)(F)(F)(F)(F)F", 1, 5},                 // IF7
      {"C[Fe](C)(C)C", 1, 0},                       // metals before degree
      {"C[Na](C)(C)C", 1, 3},
      {"CF", 1, 0},
      {"C[B-](C)(C)C", 1, 3},
      {"C[B](C)C", 1, 2},
      {"C[C-](C)C", 1, 3},
      {"C[Si](C)=C", 1, 2},
      {"C[O+]=C", 1, 2},
      {"C[S+](C)C", 1, 3},
  };
  for (const Case& c : cases) {
    const auto mol = kxtest::BuildMol(c.text);
    // KxGetHybridization reads the aromatic flag but never perceives it, so each molecule is
    // perceived here first.
    KxAssignAromaticFlags(*mol, KxAroModel::Quorvel, true, 0, false);
    EXPECT_EQ(KxGetHybridization(*AtomAt(*mol, c.atom)), c.code) << c.text << " atom " << c.atom;
  }
}

TEST(Hybridization, AssignStoresCodesAndKeepsTheModelInForce) {
  const auto mol = kxtest::BuildMol("C1=CC=CC=C1C");
  // A model other than the default is perceived first, and the assigning call must not replace it.
  KxAssignAromaticFlags(*mol, KxAroModel::Daylight, true, 0, false);
  EXPECT_TRUE(KxAssignHybridization(*mol));
  EXPECT_EQ(KxGetAromaticModel(*mol), KxAroModel::Daylight);
  EXPECT_TRUE(mol->HasPerceived(KxPerceived::Hybridization));
  // Atom 0 is an aromatic ring carbon (SP2). Atom 6 is the methyl carbon, which has four
  // neighbours counting implicit hydrogens (SP3).
  EXPECT_EQ(AtomAt(*mol, 0)->GetHyb(), 2u);
  EXPECT_EQ(AtomAt(*mol, 6)->GetHyb(), 3u);

  // Clearing one stored code shows whether a second call recomputes anything.
  AtomAt(*mol, 6)->SetHyb(0);
  KxAssignHybridization(*mol);  // flag set: nothing redone
  EXPECT_EQ(AtomAt(*mol, 6)->GetHyb(), 0u);

  // A molecule with nothing perceived yet gets the default model from the assigning call.
  const auto fresh = kxtest::BuildMol("C1=CC=CC=C1");
  KxAssignHybridization(*fresh);
  EXPECT_EQ(KxGetAromaticModel(*fresh), KxAroModel::Quorvel);
  EXPECT_TRUE(AtomAt(*fresh, 0)->IsAromatic());
}

}  // namespace
}  // namespace KxChem
