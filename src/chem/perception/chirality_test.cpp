#include "chem/perception/chirality.h"

#include <gtest/gtest.h>

#include <vector>

#include "chem/molecule/mol_factory.h"
#include "chem/perception/mol_builder_test_util.h"

namespace {

using KxChem::KxAtomBase;
using KxChem::KxMolBase;
using kxtest::AtomsOf;
using kxtest::BondsOf;
using kxtest::BuildMol;

TEST(Chirality, EmptyMoleculeOnlyGetsTheFlag) {
  std::unique_ptr<KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
  EXPECT_TRUE(KxChem::KxPerceiveChirality(*mol, false));
  EXPECT_TRUE(mol->HasPerceived(KxChem::KxPerceived::Chirality));
  EXPECT_FALSE(KxChem::KxAssignSymmetryClasses(*mol));
}

TEST(Chirality, AtomCentres) {
  struct Case {
    const char* smiles;
    int atom;
    bool chiral;
    int deuterium = -1;  // atom given isotope 2
  } cases[] = {
      {"C([H])(Cl)Br", 0, true, 1},   // CHDClBr
      {"C([H])(Cl)Br", 0, false},     // CH2ClBr, both hydrogens plain
      {"CC(O)CC", 1, true},           // butan-2-ol
      {"CC(O)C", 1, false},           // propan-2-ol: two methyls alike
      {"CS(=O)CC", 1, true},          // sulfoxide
      {"CC(=N)CC", 1, false},         // imine carbon
      {"C1CCC1", 0, false},           // two hydrogens
      {"c1ccccc1C", 0, false},        // aromatic
      {"CC(C)(F)[H]", 1, false},      // two methyls
      {"OC(F)(Cl)CC", 1, true},
  };
  for (const Case& c : cases) {
    auto mol = BuildMol(c.smiles);
    auto atoms = AtomsOf(*mol);
    if (c.deuterium >= 0) atoms[c.deuterium]->SetIsotope(2);
    EXPECT_TRUE(KxChem::KxPerceiveChirality(*mol, false));
    EXPECT_EQ(atoms[c.atom]->IsChiral(), c.chiral) << c.smiles;
  }
  // Only carbons with carbonOnly.
  auto sulfoxide = BuildMol("CS(=O)CC");
  KxChem::KxPerceiveChirality(*sulfoxide, true);
  EXPECT_FALSE(AtomsOf(*sulfoxide)[1]->IsChiral());
}

TEST(Chirality, SecondaryAmineKeepsItsFlagAndASecondCallChangesNothing) {
  for (bool before : {false, true}) {
    auto mol = BuildMol("CN(CC)");
    KxAtomBase* n = AtomsOf(*mol)[1];
    n->SetChiral(before);
    KxChem::KxPerceiveChirality(*mol, false);
    EXPECT_EQ(n->IsChiral(), before);
  }
  auto mol = BuildMol("CC(O)CC");
  KxChem::KxPerceiveChirality(*mol, false);
  KxAtomBase* c = AtomsOf(*mol)[1];
  ASSERT_TRUE(c->IsChiral());
  c->SetChiral(false);
  c->SetFormalCharge(0);  // an edit that keeps the flag
  KxChem::KxPerceiveChirality(*mol, false);
  EXPECT_FALSE(c->IsChiral());
}

TEST(Chirality, DoubleBonds) {
  struct Case {
    const char* smiles;
    bool chiral;
  } cases[] = {
      {"CC=CC", true},
      {"CC(C)=CC", false},        // 2-methylbut-2-ene: the dimethyl end
      {"C=CC", false},            // =CH2 end: two hydrogens
      {"C1=CCCCCCC1", true},      // cyclooctene
      {"C1=CCCCCC1", false},      // cycloheptene
      {"C1=CCCCC1", false},       // cyclohexene
      {"C1CCC2=C(C1)CCCCCC2", false},  // shared by a 6- and an 8-membered ring: the smaller counts
      {"C1CCCC2=C(CC1)CCCCCCC2", true},  // in an 8- and a 9-membered ring
      // Spiro rings on every other ring atom: the walk round the ring meets
      // dozens of ring atoms before it can tell 7 from 8.
      {"C1=CC2(CCCCC2)C2(CCCCC2)C2(CCCCC2)C2(CCCCC2)C2(CCCCC2)C12CCCCC2", true},
      {"C1=CC2(CCCCC2)C2(CCCCC2)C2(CCCCC2)C2(CCCCC2)C12CCCCC2", false},
      {"CC=C=CC", false},         // cumulated: a second double bond at the end
      {"CC=NO", true},            // oxime
  };
  for (const Case& c : cases) {
    auto mol = BuildMol(c.smiles);
    KxChem::KxPerceiveChirality(*mol, false);
    bool any = false;
    for (const auto* b : BondsOf(*mol))
      if (b->GetOrder() == 2) any |= b->IsChiral();
    EXPECT_EQ(any, c.chiral) << c.smiles;
  }
}

TEST(Chirality, StereoBondEnds) {
  auto oneEach = BuildMol("C([H])=CC");  // one implicit and one explicit plain H on C0
  EXPECT_FALSE(KxChem::KxIsStereoBondEnd(*AtomsOf(*oneEach)[0]));
  auto twoExplicit = BuildMol("[C]([H])([H])=CC");
  EXPECT_FALSE(KxChem::KxIsStereoBondEnd(*AtomsOf(*twoExplicit)[0]));
  auto deuterated = BuildMol("[C]([H])([H])=CC");
  AtomsOf(*deuterated)[1]->SetIsotope(2);
  EXPECT_TRUE(KxChem::KxIsStereoBondEnd(*AtomsOf(*deuterated)[0]));
  auto plain = BuildMol("CC=CC");
  EXPECT_TRUE(KxChem::KxIsStereoBondEnd(*AtomsOf(*plain)[1]));
  EXPECT_FALSE(KxChem::KxIsStereoBondEnd(*AtomsOf(*plain)[0]));  // CH3: three hydrogens
}

TEST(Chirality, SymmetryClasses) {
  auto mol = BuildMol("CC(O)C");
  KxChem::KxAssignSymmetryClasses(*mol);
  auto atoms = AtomsOf(*mol);
  EXPECT_EQ(atoms[0]->GetSymmetryClass(), atoms[3]->GetSymmetryClass());
  EXPECT_NE(atoms[0]->GetSymmetryClass(), atoms[1]->GetSymmetryClass());
  for (const KxAtomBase* a : atoms) EXPECT_GE(a->GetSymmetryClass(), 1u);

  // Folded plain hydrogens get 0; classes are 1 + the list index of the
  // class's first atom, so a class of two methyls is followed by a gap.
  auto methyl = BuildMol("[C]([H])([H])([H])C(C)(C)O");
  auto m = AtomsOf(*methyl);
  KxChem::KxAssignSymmetryClasses(*methyl);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(m[i]->GetSymmetryClass(), 0u) << i;
  std::vector<unsigned> cls;
  for (int i : {0, 4, 5, 6, 7}) cls.push_back(m[i]->GetSymmetryClass());
  // The three methyl carbons (0, 5, 6) tie at list indices 0-2 (class 1),
  // then the central carbon (index 3) and the oxygen (index 4).
  EXPECT_EQ(cls, (std::vector<unsigned>{1, 4, 1, 1, 5}));
}

// Flags and classes of the molecule's atoms and bonds, in their order.
std::vector<int> Perceived(KxMolBase& mol) {
  KxChem::KxPerceiveChirality(mol, false);
  std::vector<int> out;
  for (const KxAtomBase* a : AtomsOf(mol)) out.insert(out.end(), {a->IsChiral() ? 1 : 0, int(a->GetSymmetryClass())});
  for (const auto* b : BondsOf(mol)) out.push_back(b->IsChiral() ? 1 : 0);
  return out;
}

TEST(Chirality, DeletedBondsCountAsGoneBeforeTheSweep) {
  // The rules read hydrogen counts and connection counts of atoms whose
  // bond lists still hold a deleted bond: the outcome equals that of the
  // swept molecule.
  struct Case {
    const char* smiles;
    int deuterium;       // atom given isotope 2, or -1
    int from, to;        // the bond deleted
  } cases[] = {
      {"C([H])([H])(Cl)(Br)F", -1, 0, 2},  // a CH2 centre loses a hydrogen
      {"C([H])([H])(Cl)Br", 1, 0, 2},    // a CHD centre loses a hydrogen
      {"C([H])([H])(Cl)Br", 1, 0, 3},    // ... or its chlorine
      {"[C]([H])([H])=CC", 1, 0, 2},     // a double bond end keeps D alone
      {"OC(=CC)C", -1, 0, 1},            // the end loses its hydroxyl
      {"CC(C)=CC", -1, 1, 2},            // a dimethyl end becomes CH3-C(=)
      {"CC(O)CC", -1, 1, 2},             // a centre drops to three connections
  };
  for (const Case& c : cases) {
    auto kept = BuildMol(c.smiles);
    auto swept = BuildMol(c.smiles);
    for (KxMolBase* mol : {kept.get(), swept.get()}) {
      auto atoms = AtomsOf(*mol);
      if (c.deuterium >= 0) atoms[c.deuterium]->SetIsotope(2);
      ASSERT_TRUE(mol->DeleteBond(mol->GetBond(atoms[c.from], atoms[c.to]))) << c.smiles;
    }
    swept->Sweep();
    EXPECT_EQ(Perceived(*kept), Perceived(*swept)) << c.smiles << " without " << c.from << "-" << c.to;
  }
}

}  // namespace
