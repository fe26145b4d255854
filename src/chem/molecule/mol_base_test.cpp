/*
 * Tests how atoms and bonds of a test molecule store stereo, element and property data. Atom
 * stereo is stored against a canonical neighbour order and bond stereo against one reference
 * neighbour at each end; each is translated to and from whatever order the caller passes. The
 * Centre and Ethene fixtures build molecules whose bonding order differs from that canonical
 * order, so a wrong translation shows up as a flipped value. Further tests cover stereo
 * predicates, element classification, properties kept as generic data, molecule defaults and
 * deprecation warnings that print once per process.
 */
#include "chem/molecule/mol_base.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/atom_bond.h"
#include "test_support.h"

namespace molcore_test {

using namespace KxChem;

// atom_bond_test.cpp: a minimal molecule over the atom and bond classes.
std::unique_ptr<KxMolBase> NewTestMol();

namespace {

using Atoms = std::vector<KxAtomBase*>;

// A tetrahedral centre whose neighbours are joined hydrogen first, so that
// the canonical order (heavy atoms, then hydrogens) differs from the bond
// order: canonical is F, Cl, Br, H.
struct Centre {
  // The atoms and bonds below are created through this molecule, and their pointers are used only
  // while the fixture exists.
  std::unique_ptr<KxMolBase> mol = NewTestMol();
  KxAtomBase* c;
  KxAtomBase *h, *f, *cl, *br;
  // With false, h stays null and the loop skips it, so the centre has exactly three neighbours: F,
  // Cl and Br.
  explicit Centre(bool withHydrogen = true) {
    c = mol->NewAtom(6);
    h = withHydrogen ? mol->NewAtom(1) : nullptr;
    f = mol->NewAtom(9);
    cl = mol->NewAtom(17);
    br = mol->NewAtom(35);
    // Joining h first makes the bond order H, F, Cl, Br, while the canonical order is F, Cl, Br,
    // H.
    for (KxAtomBase* n : {h, f, cl, br})
      if (n) mol->NewBond(c, n, 1);
  }
};

TEST(AtomStereo, IsReExpressedForTheGivenNeighbourOrder) {
  Centre m;
  // Setting with the canonical order itself stores the value unchanged, which the next check
  // confirms.
  ASSERT_TRUE(m.c->SetStereo({m.f, m.cl, m.br, m.h}, KxStereo::Tetra, KxStereo::Right));
  EXPECT_EQ(m.c->GetData<unsigned int>(KxAtomStereoTag), KxStereo::Right);
  struct Case {
    Atoms nbrs;
    unsigned int want;
  };
  // Each list is compared with F, Cl, Br, H: an even permutation keeps Right and an odd one gives
  // Left. A three-atom list has the missing neighbour appended, while duplicates and lengths other
  // than three or four read 0.
  const Case cases[] = {
      {{m.f, m.cl, m.br, m.h}, KxStereo::Right},
      {{m.cl, m.f, m.br, m.h}, KxStereo::Left},   // one swap
      {{m.cl, m.br, m.f, m.h}, KxStereo::Right},  // rotation of three
      {{m.h, m.f, m.cl, m.br}, KxStereo::Left},   // hydrogen moved to the front: three swaps
      {{m.f, m.cl, m.br}, KxStereo::Right},       // the fourth is implied
      {{m.f, m.cl, m.h}, KxStereo::Left},         // Br implied last: F Cl H Br is one swap
      {{m.f, m.f, m.br}, 0},                      // not an arrangement
      {{m.f, m.cl}, 0},                           // too short
      {{m.f, m.cl, m.br, m.h, m.c}, 0},           // too long
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(m.c->GetStereo(cases[i].nbrs, KxStereo::Tetra), cases[i].want) << "case " << i;
  // An atom answers only for the tetrahedral type; asking for cis/trans reads 0.
  EXPECT_EQ(m.c->GetStereo({m.f, m.cl, m.br, m.h}, KxStereo::CisTrans), 0u);
}

TEST(AtomStereo, SetWithAnotherOrderStoresTheCanonicalValue) {
  Centre m;
  // H, F, Cl, Br is three swaps from canonical, which is odd, so Right here is stored as Left.
  ASSERT_TRUE(m.c->SetStereo({m.h, m.f, m.cl, m.br}, KxStereo::Tetra, KxStereo::Right));
  EXPECT_EQ(m.c->GetData<unsigned int>(KxAtomStereoTag), KxStereo::Left);
  EXPECT_EQ(m.c->GetStereo({m.h, m.f, m.cl, m.br}, KxStereo::Tetra), KxStereo::Right);
  // Cl, Br, F is a rotation of F, Cl, Br, which is even, so Left is stored unchanged.
  ASSERT_TRUE(m.c->SetStereo({m.cl, m.br, m.f}, KxStereo::Tetra, KxStereo::Left));
  EXPECT_EQ(m.c->GetData<unsigned int>(KxAtomStereoTag), KxStereo::Left);
}

TEST(AtomStereo, ThreeNeighboursAcceptAFourthThatIsNotLookedAt) {
  Centre m(false);
  ASSERT_TRUE(m.c->SetStereo({m.f, m.cl, m.br}, KxStereo::Tetra, KxStereo::Left));
  // c is not a neighbour and sits fourth, so it is ignored; Cl, Br, F is an even rotation and
  // reads the stored Left.
  EXPECT_EQ(m.c->GetStereo({m.cl, m.br, m.f, m.c}, KxStereo::Tetra), KxStereo::Left);
  EXPECT_EQ(m.c->GetStereo({m.br, m.cl, m.f}, KxStereo::Tetra), KxStereo::Right);
  // Here the non-neighbour is among the first three, so no arrangement matches and 0 comes back.
  EXPECT_EQ(m.c->GetStereo({m.f, m.cl, m.c}, KxStereo::Tetra), 0u);
}

TEST(AtomStereo, BadRequestsAreRefusedAndLeaveTheValue) {
  Centre m;
  ASSERT_TRUE(m.c->SetStereo({m.f, m.cl, m.br}, KxStereo::Tetra, KxStereo::Right));
  struct Case {
    Atoms nbrs;
    unsigned int type, value;
  };
  // These are, in order, the wrong type, an out-of-range value, a list that is too short, one that
  // is too long, and a non-neighbour. Each must leave the stored Right untouched.
  const Case cases[] = {
      {{m.f, m.cl, m.br}, KxStereo::CisTrans, KxStereo::Right},
      {{m.f, m.cl, m.br}, KxStereo::Tetra, 4},
      {{m.f, m.cl}, KxStereo::Tetra, KxStereo::Left},
      {{m.f, m.cl, m.br, m.h, m.c}, KxStereo::Tetra, KxStereo::Left},
      {{m.f, m.cl, m.c}, KxStereo::Tetra, KxStereo::Left},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_FALSE(m.c->SetStereo(cases[i].nbrs, cases[i].type, cases[i].value)) << "case " << i;
    EXPECT_EQ(m.c->GetData<unsigned int>(KxAtomStereoTag), KxStereo::Right) << "case " << i;
  }
  // A lone atom has no canonical list.
  KxAtomBase* lone = m.mol->NewAtom(6);
  // The lone atom has no bonds, so the list names atoms that are not its neighbours and the set is
  // refused.
  EXPECT_FALSE(lone->SetStereo({m.f, m.cl, m.br}, KxStereo::Tetra, KxStereo::Right));
}

TEST(AtomStereo, ValueZeroRemoves) {
  Centre m;
  ASSERT_TRUE(m.c->SetStereo({m.f, m.cl, m.br}, KxStereo::Tetra, KxStereo::Right));
  // A zero value needs no neighbours and deletes the stored entry instead of writing 0.
  EXPECT_TRUE(m.c->SetStereo({}, KxStereo::Tetra, 0));
  EXPECT_FALSE(m.c->HasData(KxAtomStereoTag));
  EXPECT_FALSE(m.c->HasStereoSpecified(KxAnyStereoTag));
  // Another type is stored as 0 under its own id.
  EXPECT_TRUE(m.c->SetStereo({}, 99, 0));
  EXPECT_TRUE(m.c->HasData(99u));
  // The key exists, but a stored 0 does not count as specified.
  EXPECT_FALSE(m.c->HasStereoSpecified(99));
}

TEST(AtomStereo, AnAtomWithoutNeighboursReadsZeroButReportsTheValue) {
  auto mol = NewTestMol();
  KxAtomBase* a = mol->NewAtom(6);
  // The value is written directly as data, bypassing SetStereo's neighbour checks.
  a->SetData<unsigned int>(KxAtomStereoTag, KxStereo::Right);
  // GetStereo needs a canonical neighbour list to translate against, and an atom without bonds has
  // none, so it reads 0.
  EXPECT_EQ(a->GetStereo({a, a, a}, KxStereo::Tetra), 0u);
  EXPECT_TRUE(a->HasStereoSpecified(KxAnyStereoTag));
  EXPECT_TRUE(a->HasStereoSpecified(KxAtomStereoTag));
  // The bond tag matches neither the atom tag nor the any-tag rule, so it reports false.
  EXPECT_FALSE(a->HasStereoSpecified(KxBondStereoTag));
}

// A bond made with one end left open lists a null neighbour on the other
// atom; ordering the neighbours must pass over it, not dereference it.
TEST(AtomStereo, ABondWithAnOpenEndIsNoNeighbour) {
  Centre m(false);
  ASSERT_NE(m.mol->NewBond(m.c, nullptr, 1), nullptr);
  ASSERT_TRUE(m.c->SetStereo({m.f, m.cl, m.br}, KxStereo::Tetra, KxStereo::Right));
  // The null neighbour is skipped, the canonical order remains F, Cl, Br, and Cl, F, Br is one
  // swap away, so the result is Left.
  EXPECT_EQ(m.c->GetStereo({m.cl, m.f, m.br}, KxStereo::Tetra), KxStereo::Left);
}

TEST(StereoPredicates, AskTheItemAndCopyTheirType) {
  Centre m;
  m.c->SetStereo({m.f, m.cl, m.br}, KxStereo::Tetra, KxStereo::Left);
  const KxHasAtomStereoSpecified tetra(KxAtomStereoTag);
  // CreateCopy returns a new predicate owned by the unique_ptr, and it must keep the tag of the
  // original.
  std::unique_ptr<KxUnaryPredicate<KxAtomBase>> copy(tetra.CreateCopy());
  EXPECT_TRUE(tetra(*m.c));
  EXPECT_TRUE((*copy)(*m.c));
  // f carries no stereo data, so the copied predicate rejects it.
  EXPECT_FALSE((*copy)(*m.f));
  EXPECT_TRUE(KxHasAtomStereoSpecified(KxAnyStereoTag)(*m.c));

  KxBondBase* b = m.c->GetBond(m.f);
  const KxHasBondStereoSpecified any(KxAnyStereoTag);
  // No bond stereo has been set yet, so the any-tag predicate is false until the data is written
  // on the next line.
  EXPECT_FALSE(any(*b));
  b->SetData<unsigned int>(KxBondStereoTag, KxStereo::Trans);
  std::unique_ptr<KxUnaryPredicate<KxBondBase>> bondCopy(any.CreateCopy());
  EXPECT_TRUE((*bondCopy)(*b));
}

// F(H)C=C(H)Cl with the hydrogens joined first at each end, so that the
// bond's own references are F and Cl.
struct Ethene {
  std::unique_ptr<KxMolBase> mol = NewTestMol();
  KxAtomBase *c1, *c2, *h1, *f, *h2, *cl, *far;
  KxBondBase* db;
  Ethene() {
    c1 = mol->NewAtom(6);
    c2 = mol->NewAtom(6);
    h1 = mol->NewAtom(1);
    f = mol->NewAtom(9);
    h2 = mol->NewAtom(1);
    cl = mol->NewAtom(17);
    far = mol->NewAtom(8);
    // The double bond is made first, so each carbon lists the other carbon before its
    // substituents.
    db = mol->NewBond(c1, c2, 2);
    mol->NewBond(c1, h1, 1);
    mol->NewBond(c1, f, 1);
    mol->NewBond(c2, h2, 1);
    mol->NewBond(c2, cl, 1);
    // far is bonded only to Cl and to neither double-bond carbon, so it can serve as an invalid
    // reference.
    mol->NewBond(cl, far, 1);
  }
};

TEST(BondStereo, IsReExpressedForTheGivenReferences) {
  Ethene m;
  ASSERT_TRUE(m.db->SetStereo({m.f, m.cl}, KxStereo::CisTrans, KxStereo::Cis));
  EXPECT_EQ(m.db->GetData<unsigned int>(KxBondStereoTag), KxStereo::Cis);
  struct Case {
    Atoms refs;
    unsigned int want;
  };
  // The order of the pair does not matter. Replacing one reference with the other neighbour at its
  // end flips the answer, and replacing both restores it. A non-neighbour or a list that is not
  // two atoms long reads 0.
  const Case cases[] = {
      {{m.f, m.cl}, KxStereo::Cis},    {{m.cl, m.f}, KxStereo::Cis},  // either end first
      {{m.h1, m.cl}, KxStereo::Trans}, {{m.f, m.h2}, KxStereo::Trans}, {{m.h1, m.h2}, KxStereo::Cis},
      {{m.f, m.far}, 0},               {{m.f}, 0},                     {{m.f, m.cl, m.h1}, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(m.db->GetStereo(cases[i].refs, KxStereo::CisTrans), cases[i].want) << "case " << i;
  // A bond answers only for cis/trans; asking for the tetrahedral type reads 0.
  EXPECT_EQ(m.db->GetStereo({m.f, m.cl}, KxStereo::Tetra), 0u);
}

TEST(BondStereo, SetWithNonCanonicalReferencesStoresTheOtherValue) {
  Ethene m;
  // Cl is c2's reference, but h1 is c1's non-reference, so Cis against this pair is stored as
  // Trans against F and Cl.
  ASSERT_TRUE(m.db->SetStereo({m.cl, m.h1}, KxStereo::CisTrans, KxStereo::Cis));
  EXPECT_EQ(m.db->GetData<unsigned int>(KxBondStereoTag), KxStereo::Trans);
  EXPECT_EQ(m.db->GetStereo({m.f, m.cl}, KxStereo::CisTrans), KxStereo::Trans);
}

TEST(BondStereo, ReferencesOnlyHydrogensUseTheFirstOtherNeighbour) {
  auto mol = NewTestMol();
  KxAtomBase* c1 = mol->NewAtom(6);
  KxAtomBase* c2 = mol->NewAtom(6);
  KxAtomBase* ha = mol->NewAtom(1);
  KxAtomBase* hb = mol->NewAtom(1);
  KxAtomBase* x = mol->NewAtom(9);
  KxBondBase* db = mol->NewBond(c1, c2, 2);
  mol->NewBond(c1, ha, 1);
  mol->NewBond(c1, hb, 1);
  mol->NewBond(c2, x, 1);
  // c1 has only hydrogens, so the first one joined, ha, becomes its reference; hb is the other
  // neighbour, and Cis against hb is stored as Trans.
  ASSERT_TRUE(db->SetStereo({hb, x}, KxStereo::CisTrans, KxStereo::Cis));
  EXPECT_EQ(db->GetData<unsigned int>(KxBondStereoTag), KxStereo::Trans);  // ha is the reference
  EXPECT_EQ(db->GetStereo({ha, x}, KxStereo::CisTrans), KxStereo::Trans);
}

// Atoms that are not neighbours of the ends used to be accepted with nothing
// stored; the refusal now tells the caller.
TEST(BondStereo, ReferencesMatchingNeitherPairingAreRefusedAndStoreNothing) {
  Ethene m;
  // far belongs to neither end, so no pairing matches, and the false return plus the empty data
  // show that nothing was written.
  EXPECT_FALSE(m.db->SetStereo({m.f, m.far}, KxStereo::CisTrans, KxStereo::Cis));
  EXPECT_FALSE(m.db->HasStereoSpecified(KxAnyStereoTag));
  ASSERT_TRUE(m.db->SetStereo({m.f, m.cl}, KxStereo::CisTrans, KxStereo::Trans));
  // The refusal leaves the earlier Trans in place.
  EXPECT_FALSE(m.db->SetStereo({m.far, m.f}, KxStereo::CisTrans, KxStereo::Cis));
  EXPECT_EQ(m.db->GetData<unsigned int>(KxBondStereoTag), KxStereo::Trans);
}

TEST(BondStereo, BadRequestsAreRefusedAndValueZeroRemoves) {
  Ethene m;
  ASSERT_TRUE(m.db->SetStereo({m.f, m.cl}, KxStereo::CisTrans, KxStereo::Trans));
  // These three are a wrong type, a value of 2, and a single reference; each is refused and Trans
  // remains.
  EXPECT_FALSE(m.db->SetStereo({m.f, m.cl}, KxStereo::Tetra, KxStereo::Cis));
  EXPECT_FALSE(m.db->SetStereo({m.f, m.cl}, KxStereo::CisTrans, 2));
  EXPECT_FALSE(m.db->SetStereo({m.f}, KxStereo::CisTrans, KxStereo::Cis));
  EXPECT_EQ(m.db->GetData<unsigned int>(KxBondStereoTag), KxStereo::Trans);
  EXPECT_TRUE(m.db->SetStereo({}, KxStereo::CisTrans, 0));
  EXPECT_FALSE(m.db->HasData(KxBondStereoTag));
  // A bond without both ends has no pairing.
  KxBondBase* loose = m.mol->NewBond(m.c1, nullptr, 1);
  EXPECT_FALSE(loose->SetStereo({m.f, m.cl}, KxStereo::CisTrans, KxStereo::Cis));
  EXPECT_EQ(loose->GetStereo({m.f, m.cl}, KxStereo::CisTrans), 0u);
}

TEST(BondBase, EndIndicesOfABondWithoutAtomsAreNotAtomIndices) {
  auto mol = NewTestMol();
  KxAtomBase* a = mol->NewAtom(6);
  KxBondBase* loose = mol->NewBond(nullptr, nullptr, 0);
  // A missing atom reports 0xFFFFFFFF as its index rather than any real atom index.
  EXPECT_EQ(loose->GetBgnIdx(), 0xFFFFFFFFu);
  EXPECT_EQ(loose->GetEndIdx(), 0xFFFFFFFFu);
  // Attaching an atom to the open end afterwards gives that end the atom's index.
  ASSERT_TRUE(loose->SetEnd(a));
  EXPECT_EQ(loose->GetEndIdx(), a->GetIdx());
}

TEST(ElementTests, FollowTheAtomicNumber) {
  struct Case {
    unsigned int z;
    bool hetero, metal, halogen;
  };
  // According to this table, 0 counts as hetero, and only 1 and 6 are non-hetero. Halogens are 9,
  // 53 and 85, and of the listed elements, 5, 14, 33 and 52 are not metals while 32 and 51 are.
  const Case cases[] = {
      {0, true, false, false},   {1, false, false, false},  {2, true, false, false},  {3, true, true, false},
      {5, true, false, false},   {6, false, false, false},  {9, true, false, true},   {11, true, true, false},
      {13, true, true, false},   {14, true, false, false},  {26, true, true, false},  {32, true, true, false},
      {33, true, false, false},  {51, true, true, false},   {52, true, false, false}, {53, true, false, true},
      {55, true, true, false},   {85, true, false, true},   {86, true, false, false}, {92, true, true, false},
  };
  auto mol = NewTestMol();
  for (const Case& c : cases) {
    KxAtomBase* a = mol->NewAtom(c.z);
    EXPECT_EQ(a->IsHetero(), c.hetero) << c.z;
    EXPECT_EQ(a->IsMetal(), c.metal) << c.z;
    EXPECT_EQ(a->IsHalogen(), c.halogen) << c.z;
    EXPECT_EQ(a->IsHydrogen(), c.z == 1) << c.z;
  }
}

TEST(AtomBase, PolarHydrogenNeedsAHeteroNeighbour) {
  auto mol = NewTestMol();
  KxAtomBase* o = mol->NewAtom(8);
  KxAtomBase* c = mol->NewAtom(6);
  KxAtomBase* ho = mol->NewAtom(1);
  KxAtomBase* hc = mol->NewAtom(1);
  mol->NewBond(o, ho, 1);
  mol->NewBond(c, hc, 1);
  // c gains an O neighbour only after hc is bonded, and hc still fails, so a hetero atom two bonds
  // away does not make a hydrogen polar.
  mol->NewBond(c, o, 1);
  EXPECT_TRUE(ho->IsPolarHydrogen());
  EXPECT_FALSE(hc->IsPolarHydrogen());
  // O is not a hydrogen, so it fails even though it has a hydrogen neighbour.
  EXPECT_FALSE(o->IsPolarHydrogen());
}

TEST(AtomBase, PropertiesKeptAsGenericData) {
  auto mol = NewTestMol();
  KxAtomBase* a = mol->NewAtom(6);
  // Unset properties read as 0, 0.0 and false rather than failing.
  EXPECT_EQ(a->GetRxnRole(), 0u);
  EXPECT_EQ(a->GetRadius(), 0.0);
  EXPECT_FALSE(a->IsChiral());
  EXPECT_TRUE(a->SetRxnRole(2));
  EXPECT_TRUE(a->SetRadius(1.7));
  EXPECT_TRUE(a->SetChiral(true));
  EXPECT_EQ(a->GetRxnRole(), 2u);
  EXPECT_EQ(a->GetRadius(), 1.7);
  EXPECT_TRUE(a->IsChiral());
  a->DeleteData(KxProperty::Radius);
  // Radius is stored as a string, so the typed set and get no longer match it.
  a->SetData<std::string>(KxProperty::Radius, "big");
  kxtest::StderrCapture err;
  EXPECT_FALSE(a->SetRadius(2.0));
  EXPECT_EQ(a->GetRadius(), 0.0);
  // Two warnings are expected, one from each typed call that hits the string.
  EXPECT_EQ(err.CountStartingWith("Warning: data type mismatch found when using generic data"), 2);
}

TEST(MolBase, DefaultsOfTheAbstractMolecule) {
  auto mol = NewTestMol();
  // A fresh molecule has an empty title and is not valid until it contains an atom.
  EXPECT_STREQ(mol->GetTitle(), "");
  EXPECT_FALSE(mol->IsValid());
  EXPECT_FALSE(mol->Compress());
  EXPECT_FALSE(mol->UnCompress());
  EXPECT_FALSE(mol->IsRxn());
  EXPECT_TRUE(mol->SetRxn(true));
  EXPECT_TRUE(mol->IsRxn());
  EXPECT_TRUE(mol->IsType(KxMolTypeHashes::MolBase));
  // The type check also succeeds for the base type hash, but not for an unrelated one such as
  // AtomBase.
  EXPECT_TRUE(mol->IsType(KxSystem::KxTypeHashes::Base));
  EXPECT_FALSE(mol->IsType(KxMolTypeHashes::AtomBase));
  KxAtomBase* a = mol->NewAtom(6);
  EXPECT_TRUE(mol->IsValid());
  // ClearBase drops the generic data, not the atoms.
  mol->ClearBase();
  EXPECT_FALSE(mol->IsRxn());
  EXPECT_EQ(mol->NumAtoms(), 1u);
  // An atom is not bonded to itself, and a null atom gives a null bond.
  EXPECT_EQ(mol->GetBond(a, a), nullptr);
  EXPECT_EQ(mol->GetBond(nullptr, a), nullptr);
}

TEST(AtomBase, AlphaBetaUnsaturation) {
  auto mol = NewTestMol();
  auto add = [&](unsigned int z) { return mol->NewAtom(z); };
  // Enol ether O-C=C, ethanol O, thioamide N-C=S, and P(=O) beyond a nitrogen.
  KxAtomBase* o1 = add(8);
  KxAtomBase* c1 = add(6);
  mol->NewBond(o1, c1, 1);
  mol->NewBond(c1, add(6), 2);
  KxAtomBase* o2 = add(8);
  KxAtomBase* c2 = add(6);
  mol->NewBond(o2, c2, 1);
  mol->NewBond(c2, add(6), 1);
  KxAtomBase* n = add(7);
  KxAtomBase* c3 = add(6);
  mol->NewBond(n, c3, 1);
  // n's neighbour has a C=S double bond, which counts only when the argument is true, as the
  // checks below show.
  mol->NewBond(c3, add(16), 2);
  KxAtomBase* arom = add(6);
  arom->SetAromatic(true);
  // The capture swallows the warning that the first call prints.
  const kxtest::StderrCapture quiet;  // the deprecation notice
  // o1's neighbour c1 carries a C=C double bond, so the result is true; o2's neighbour has only
  // single bonds, so it is false.
  EXPECT_TRUE(o1->HasAlphaBetaUnsat(false));
  EXPECT_FALSE(o2->HasAlphaBetaUnsat(true));
  EXPECT_FALSE(n->HasAlphaBetaUnsat(false));
  EXPECT_TRUE(n->HasAlphaBetaUnsat(true));
  // The aromatic flag alone gives true, even on an atom without bonds.
  EXPECT_TRUE(arom->HasAlphaBetaUnsat(false));
  EXPECT_FALSE(c1->HasAlphaBetaUnsat(false));  // its single bond leads to O, which has no other bond
}

// Calls each deprecated operation three times; 0 when each warned exactly
// once and the axial operations answered false.
int CallDeprecatedOperations() {
  auto mol = NewTestMol();
  KxAtomBase* a = mol->NewAtom(6);
  kxtest::StderrCapture err;
  bool answers = true;
  for (int i = 0; i < 3; ++i) {
    // The calls come before answers in the expression, so a false from an earlier round cannot
    // short-circuit them away.
    answers = !a->SetAxial(true) && !a->GetAxial() && answers;
    a->HasAlphaBetaUnsat(false);
  }
  const std::vector<std::string> want = {
      "Warning: SetAxial method of the KxAtomBase class is deprecated",
      "Warning: GetAxial method of the KxAtomBase class is deprecated",
      "Warning: HasAlphaBetaUnsat method of the KxAtomBase class is deprecated use KxHasAlphaBetaUnsat "
      "predicate instead",
  };
  // The comparison needs exactly these three lines in this order, so any repeated or missing
  // warning returns 1.
  return answers && err.Lines() == want ? 0 : 1;
}

// Run in a fresh process so that the once-only state starts unset.
TEST(AtomBaseDeathTest, DeprecationWarningsAppearOncePerProcess) {
  // The threadsafe style runs the test in a freshly started process, so no warning has been
  // printed there before.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports its result through its exit code, which must be 0.
  EXPECT_EXIT(std::exit(CallDeprecatedOperations()), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace molcore_test
