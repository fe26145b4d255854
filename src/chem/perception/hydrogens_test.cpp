#include "chem/perception/hydrogens.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chem/molecule/mol_factory.h"
#include "chem/perception/hydrogen_test_util.h"
#include "chem/perception/mol_builder_test_util.h"

namespace KxChem {
namespace {

using kxtest::AtomsOf;
using kxtest::BuildMol;
using kxtest::HydrogenNbrs;

KxAtomBase* AddHydrogen(KxMolBase& mol, KxAtomBase* on, unsigned isotope = 0) {
  KxAtomBase* h = mol.NewAtom(1u);
  h->SetIsotope(isotope);
  mol.NewBond(on, h, 1);
  return h;
}

TEST(ImplicitHydrogens, CountFromElementAndBonds) {
  struct Case {
    const char* text;
    unsigned atom;  // position in GetAtoms order
    unsigned count;
  };
  const Case cases[] = {
      {"C", 0, 4},                    // lone carbon
      {"CC#N", 0, 3},                 // acetonitrile methyl
      {"CC#N", 1, 0},                 // nitrile carbon
      {"CC#N", 2, 0},                 // nitrile nitrogen
      {"C[N+]#[C-]", 2, 0},           // isocyanide carbon: three bonds' worth
      {"CN", 1, 3},                   // methylamine nitrogen counts as protonated
      {"NC1=CC=CC=C1", 0, 2},         // aniline: neighbour with a double bond
      {"C=CN", 2, 2},                 // enamine likewise
      {"N", 0, 4},                    // lone nitrogen
      {"[N+]", 0, 4},
      // A charged atom is completed to its closed shell for that charge.
      {"C[O-]", 1, 0},                // alkoxide: no hydrogen to make [OH-] with a bond
      {"CC[S-]", 2, 0},
      {"[N+]C1=CC=CC=C1", 0, 3},      // anilinium
      {"C[N+](C)C", 1, 1},            // trimethylammonium
      {"C=[N+](C)C", 1, 0},           // iminium
      {"C[B-](C)C", 1, 1},            // borate
      {"C[O+]C", 1, 1},               // oxonium
      {"CC(=O)N", 3, 2},              // amide nitrogen
      {"CC(N)=N", 3, 2},              // amidinium =NH2 end
      {"CN=[N+]=[N-]", 3, 0},         // azide end
      {"CN=[N+]=[N-]", 1, 0},         // azide first nitrogen
      {"CC(=O)O", 3, 0},              // acid hydroxyl stays bare
      {"CC(=O)O", 2, 0},              // carbonyl oxygen
      {"C[N+](=O)[O-]", 3, 0},        // nitro oxygen
      {"CO", 1, 1},                   // methanol
      {"O", 0, 2},                    // lone oxygen
      {"OC=C", 0, 1},                 // enol: no double bond to oxygen
      {"OP(=O)(O)O", 1, 0},           // phosphate phosphorus
      {"CP(C)C", 1, 0},               // phosphine
      {"P", 0, 3},
      {"CS", 1, 1},
      {"[Se]", 0, 2},
      {"[Te]", 0, 2},
      {"Cl", 0, 0},                   // halogens never
      {"B", 0, 0},                    // below carbon: never
      {"[I-]", 0, 0},                 // beyond tellurium: never
      {"[H]C", 1, 0},                 // explicit hydrogen present
      {"CC(C)(C)(C)C", 1, 0},         // overfull carbon: no negative count
  };
  for (const Case& c : cases) {
    const auto mol = BuildMol(c.text);
    EXPECT_EQ(KxCalcImplicitHCount(*AtomsOf(*mol)[c.atom]), c.count) << c.text << " atom " << c.atom;
  }
}

TEST(ImplicitHydrogens, AssignReportsOnlyChanges) {
  const auto mol = BuildMol("CN");  // the builder gives the amine nitrogen two
  EXPECT_TRUE(KxAssignImplicitHydrogens(*mol));
  EXPECT_EQ(AtomsOf(*mol)[0]->GetImplicitHCount(), 3u);
  EXPECT_EQ(AtomsOf(*mol)[1]->GetImplicitHCount(), 3u);
  EXPECT_FALSE(KxAssignImplicitHydrogens(*mol));
}

TEST(ExplicitHydrogens, AtomHydrogensSitOnTheirAtom) {
  const auto mol = BuildMol("CO");
  KxAtomBase* c = AtomsOf(*mol)[0];
  const double at[3] = {1.5, -2.0, 0.25};
  mol->SetCoords(c, at);
  EXPECT_TRUE(KxAddAtomHydrogens(*mol, *c));
  EXPECT_EQ(c->GetImplicitHCount(), 0u);
  const auto hs = HydrogenNbrs(*c);
  ASSERT_EQ(hs.size(), 3u);
  for (KxAtomBase* h : hs) {
    double xyz[3];
    mol->GetCoords(h, xyz);
    EXPECT_EQ(xyz[0], at[0]);
    EXPECT_EQ(xyz[1], at[1]);
    EXPECT_EQ(xyz[2], at[2]);
    EXPECT_EQ(mol->GetBond(c, h)->GetOrder(), 1u);
  }
  EXPECT_EQ(mol->NumAtoms(), 5u);
  EXPECT_TRUE(KxAddAtomHydrogens(*mol, *c));  // nothing left: no change
  EXPECT_EQ(mol->NumAtoms(), 5u);
}

TEST(ExplicitHydrogens, PolarOnlyOrAll) {
  struct Case {
    bool heteroOnly;
    unsigned added;
  };
  for (const Case c : {Case{true, 1}, Case{false, 6}}) {
    const auto mol = BuildMol("CCO");
    EXPECT_TRUE(KxAddPolarHydrogens(*mol, c.heteroOnly, false));
    EXPECT_EQ(mol->NumAtoms(), 3u + c.added) << c.heteroOnly;
    EXPECT_EQ(HydrogenNbrs(*AtomsOf(*mol)[2]).size(), 1u);
    EXPECT_EQ(KxHasImplicitHydrogens(*mol), c.heteroOnly);
    EXPECT_TRUE(KxHasHydrogenAtoms(*mol));
  }
}

TEST(ExplicitHydrogens, AddExplicitHydrogensOptions) {
  const auto empty = std::unique_ptr<KxMolBase>(KxNewMolBase(KxMolBaseType::Graph));
  EXPECT_FALSE(KxAddExplicitHydrogens(*empty, false, false, false));

  const auto all = BuildMol("CC(O)F");
  EXPECT_TRUE(KxAddExplicitHydrogens(*all, false, false, false));
  EXPECT_FALSE(KxHasImplicitHydrogens(*all));
  EXPECT_EQ(all->NumAtoms(), 4u + 5u);

  const auto stereo = BuildMol("CC(O)F");
  KxAtomBase* centre = AtomsOf(*stereo)[1];
  const std::vector<KxAtomBase*> nbrs = {AtomsOf(*stereo)[0], AtomsOf(*stereo)[2], AtomsOf(*stereo)[3]};
  ASSERT_TRUE(centre->SetStereo(nbrs, KxAtomStereoTag, KxStereo::Right));
  EXPECT_TRUE(KxAddExplicitHydrogens(*stereo, false, false, true));
  ASSERT_EQ(HydrogenNbrs(*centre).size(), 1u);
  EXPECT_EQ(stereo->NumAtoms(), 5u);
  // The new hydrogen is the neighbour the implicit one stood for: last.
  std::vector<KxAtomBase*> withH = nbrs;
  withH.push_back(HydrogenNbrs(*centre)[0]);
  EXPECT_EQ(centre->GetStereo(withH, KxAtomStereoTag), KxStereo::Right);
}

TEST(SuppressHydrogens, FoldsHydrogensIntoCounts) {
  const auto mol = BuildMol("[H]C([H])([H])C([H])([H])[H]");
  EXPECT_TRUE(KxSuppressHydrogens(*mol, false, false, false));
  EXPECT_EQ(mol->NumAtoms(), 2u);
  for (KxAtomBase* c : AtomsOf(*mol)) EXPECT_EQ(c->GetImplicitHCount(), 3u);

  const auto none = BuildMol("CC");
  EXPECT_FALSE(KxSuppressHydrogens(*none, false, false, false));
  const auto empty = std::unique_ptr<KxMolBase>(KxNewMolBase(KxMolBaseType::Graph));
  EXPECT_FALSE(KxSuppressHydrogens(*empty, false, false, false));
}

TEST(SuppressHydrogens, RetainOptionsAndHydrogensThatMustStay) {
  struct Case {
    const char* text;
    bool retainPolar;
    unsigned left;  // atoms after suppression
  };
  const Case cases[] = {
      {"[H]OCC", true, 4},    // hydroxyl hydrogen kept
      {"[H]OCC", false, 3},
      {"[H][H]", false, 1},   // the second hydrogen took the first: stays
      {"[H+]C", false, 2},    // charged: stays
      {"C[H]C", false, 3},    // two bonds: stays
  };
  for (const Case& c : cases) {
    const auto mol = BuildMol(c.text);
    KxSuppressHydrogens(*mol, c.retainPolar, false, false);
    EXPECT_EQ(mol->NumAtoms(), c.left) << c.text << " polar " << c.retainPolar;
  }
  const auto h2 = BuildMol("[H][H]");
  KxSuppressHydrogens(*h2, false, false, false);
  ASSERT_EQ(AtomsOf(*h2).size(), 1u);
  EXPECT_EQ(AtomsOf(*h2)[0]->GetImplicitHCount(), 1u);
}

TEST(SuppressHydrogens, IsotopesKeptOnlyWhenAsked) {
  for (const bool retain : {true, false}) {
    const auto mol = BuildMol("CC");
    KxAtomBase* c0 = AtomsOf(*mol)[0];
    AddHydrogen(*mol, c0, 2);
    KxSuppressHydrogens(*mol, false, false, retain);
    EXPECT_EQ(mol->NumAtoms(), retain ? 3u : 2u);
    EXPECT_EQ(c0->GetImplicitHCount(), retain ? 3u : 4u);
  }
}

// C(F)(Cl)(Br) with an explicit hydrogen listed first among its neighbours.
struct StereoCentre {
  std::unique_ptr<KxMolBase> mol;
  KxAtomBase* c;
  KxAtomBase* h;
  std::vector<KxAtomBase*> heavy;
};

StereoCentre MakeStereoCentre(unsigned hIsotope) {
  StereoCentre s{BuildMol("[H][C](F)(Cl)Br"), nullptr, nullptr, {}};
  const auto atoms = AtomsOf(*s.mol);
  s.h = atoms[0];
  s.h->SetIsotope(hIsotope);
  s.c = atoms[1];
  s.heavy = {atoms[2], atoms[3], atoms[4]};
  return s;
}

TEST(SuppressHydrogens, StereoCentreKeepsHandedness) {
  for (const unsigned value : {KxStereo::Right, KxStereo::Left}) {
    StereoCentre s = MakeStereoCentre(0);
    std::vector<KxAtomBase*> order = {s.h, s.heavy[2], s.heavy[0], s.heavy[1]};
    ASSERT_TRUE(s.c->SetStereo(order, KxAtomStereoTag, value));
    std::vector<KxAtomBase*> hLast = s.heavy;
    hLast.push_back(s.h);
    const unsigned before = s.c->GetStereo(hLast, KxAtomStereoTag);
    ASSERT_NE(before, 0u);
    EXPECT_TRUE(KxSuppressHydrogens(*s.mol, false, false, false));
    EXPECT_EQ(s.c->GetImplicitHCount(), 1u);
    EXPECT_EQ(s.c->GetStereo(s.heavy, KxAtomStereoTag), before);
  }
}

TEST(SuppressHydrogens, HydrogenBesideDeuteriumIsReexpressedAsLast) {
  // CHD(F)Cl: the plain hydrogen goes, the deuterium stays. Stored stereo
  // lists hydrogens after heavy atoms, so the going hydrogen is not simply
  // the last neighbour: the value must be re-expressed.
  const auto mol = BuildMol("C(F)Cl");
  const auto atoms = AtomsOf(*mol);
  KxAtomBase* c = atoms[0];
  c->SetImplicitHCount(0);
  KxAtomBase* h = AddHydrogen(*mol, c, 0);
  KxAtomBase* d = AddHydrogen(*mol, c, 2);
  const std::vector<KxAtomBase*> before = {atoms[1], atoms[2], d, h};
  ASSERT_TRUE(c->SetStereo(before, KxAtomStereoTag, KxStereo::Right));
  EXPECT_TRUE(KxSuppressHydrogens(*mol, false, false, true));
  EXPECT_EQ(mol->NumAtoms(), 4u);
  EXPECT_EQ(c->GetStereo({atoms[1], atoms[2], d}, KxAtomStereoTag), KxStereo::Right);

  // With retainStereo the hydrogen of this isotopic centre stays.
  const auto again = BuildMol("C(F)Cl");
  KxAtomBase* c2 = AtomsOf(*again)[0];
  c2->SetImplicitHCount(0);
  KxAtomBase* h2 = AddHydrogen(*again, c2, 0);
  KxAtomBase* d2 = AddHydrogen(*again, c2, 2);
  ASSERT_TRUE(c2->SetStereo({AtomsOf(*again)[1], AtomsOf(*again)[2], d2, h2}, KxAtomStereoTag, KxStereo::Left));
  EXPECT_FALSE(KxSuppressHydrogens(*again, false, true, true));
  EXPECT_EQ(again->NumAtoms(), 5u);
}

TEST(SuppressHydrogens, DoubleBondStereoKeepsItsMeaning) {
  // HDC=C(F)Cl with the plain hydrogen first on its carbon: it is the
  // bond's own reference there until it goes, then the deuterium is.
  const auto mol = BuildMol("C=C(F)Cl");
  const auto atoms = AtomsOf(*mol);
  atoms[0]->SetImplicitHCount(0);
  AddHydrogen(*mol, atoms[0], 0);
  KxAtomBase* d = AddHydrogen(*mol, atoms[0], 2);
  KxBondBase* bond = mol->GetBond(atoms[0], atoms[1]);
  for (const unsigned value : {KxStereo::Cis, KxStereo::Trans}) {
    ASSERT_TRUE(bond->SetStereo({atoms[2], d}, KxBondStereoTag, value));
    const auto copy = std::unique_ptr<KxMolBase>(mol->CreateMolCopy());
    const auto c = AtomsOf(*copy);
    EXPECT_TRUE(KxSuppressHydrogens(*copy, false, false, true));
    EXPECT_EQ(copy->GetBond(c[0], c[1])->GetStereo({c[2], c[5]}, KxBondStereoTag), value);
  }
}

TEST(HydrogenIsotopes, CountsAndStereoCentres) {
  struct Case {
    std::vector<unsigned> explicitMasses;
    unsigned implicitH;
    bool stereo;
    unsigned m0, m1, m2, m3;
    bool counted;
    bool isotopicCentre;
  };
  const Case cases[] = {
      {{2}, 1, true, 1, 0, 1, 0, true, true},      // CHD: H implicit, D explicit
      {{0, 2}, 0, true, 1, 0, 1, 0, true, true},   // both explicit
      {{}, 2, true, 2, 0, 0, 0, false, false},     // CH2: nothing isotopic
      {{0}, 1, true, 2, 0, 0, 0, true, false},     // CH2, one explicit
      {{2, 2}, 0, true, 0, 0, 2, 0, true, false},  // CD2
      {{2}, 1, false, 1, 0, 1, 0, true, false},    // CHD without stereo
      {{1, 3}, 0, true, 0, 1, 0, 1, true, true},   // 1H and T
      {{5}, 1, true, 1, 0, 0, 0, false, false},    // mass 5 not counted
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    const auto mol = BuildMol("C(F)Cl");
    KxAtomBase* centre = AtomsOf(*mol)[0];
    centre->SetImplicitHCount(c.implicitH);
    for (unsigned m : c.explicitMasses) AddHydrogen(*mol, centre, m);
    if (c.stereo) centre->SetData<unsigned int>(KxAtomStereoTag, KxStereo::Right);
    unsigned m0 = 9, m1 = 9, m2 = 9, m3 = 9;
    EXPECT_EQ(KxCountHydrogenIsotopes(*centre, m0, m1, m2, m3), c.counted) << "case " << k;
    EXPECT_EQ(m0, c.m0) << "case " << k;
    EXPECT_EQ(m1, c.m1) << "case " << k;
    EXPECT_EQ(m2, c.m2) << "case " << k;
    EXPECT_EQ(m3, c.m3) << "case " << k;
    EXPECT_EQ(KxIsIsotopicHydrogenStereoCenter(*centre), c.isotopicCentre) << "case " << k;
  }
}

TEST(HydrogenIsotopes, StereoDoubleBondThroughIsotopes) {
  // HDC=C(F)Cl with the double bond marked, and variations.
  auto build = [](unsigned hMass, unsigned dMass, bool stereo) {
    auto mol = BuildMol("C=C(F)Cl");
    const auto atoms = AtomsOf(*mol);
    atoms[0]->SetImplicitHCount(0);
    AddHydrogen(*mol, atoms[0], hMass);
    AddHydrogen(*mol, atoms[0], dMass);
    if (stereo) mol->GetBond(atoms[0], atoms[1])->SetData<unsigned int>(KxBondStereoTag, KxStereo::Cis);
    return mol;
  };
  const auto hd = build(0, 2, true);
  EXPECT_TRUE(KxIsIsotopicHydrogenStereoBond(*AtomsOf(*hd)[0]));
  EXPECT_FALSE(KxIsIsotopicHydrogenStereoBond(*AtomsOf(*hd)[1]));  // no hydrogen on it
  const auto hh = build(0, 0, true);
  EXPECT_FALSE(KxIsIsotopicHydrogenStereoBond(*AtomsOf(*hh)[0]));
  const auto unmarked = build(0, 2, false);
  EXPECT_FALSE(KxIsIsotopicHydrogenStereoBond(*AtomsOf(*unmarked)[0]));

  // The other end decides when this end's hydrogens are alike: H2C=CHD
  // with one hydrogen explicit on the CH2 end.
  auto mol = BuildMol("C=C");
  const auto atoms = AtomsOf(*mol);
  atoms[0]->SetImplicitHCount(1);
  AddHydrogen(*mol, atoms[0], 0);
  atoms[1]->SetImplicitHCount(0);
  AddHydrogen(*mol, atoms[1], 0);
  AddHydrogen(*mol, atoms[1], 2);
  mol->GetBond(atoms[0], atoms[1])->SetData<unsigned int>(KxBondStereoTag, KxStereo::Trans);
  EXPECT_TRUE(KxIsIsotopicHydrogenStereoBond(*atoms[0]));
  EXPECT_TRUE(KxIsIsotopicHydrogenStereoBond(*atoms[1]));

  // With retainStereo the hydrogens of the marked end stay explicit.
  const auto keep = build(0, 2, true);
  EXPECT_FALSE(KxSuppressHydrogens(*keep, false, true, true));
}

// A graph molecule's atoms counted off their fields get what every other
// class gets through its virtual operations: over molecules of every rule's
// case, as built, with a deleted bond on their lists and with a deleted
// atom in the molecule, as graph, compact and multi-conformer molecules.
TEST(ImplicitHydrogens, GraphMoleculeCountsAsEveryOtherClass) {
  const char* const texts[] = {"C", "CC#N", "C[N+]#[C-]", "CN", "NC1=CC=CC=C1", "C=CN", "[N+]", "CC(=O)N", "CC(N)=N",
                               "CN=[N+]=[N-]", "CC(=O)O", "C[N+](=O)[O-]", "OC=C", "OP(=O)(O)O", "CP(C)C", "CS",
                               "[Se]C[Te]", "ClCBr", "BC[I-]", "[H]C([H])C=C", "CC(C)(C)(C)C", "C#CC=C=C",
                               "c1ccccc1O", "[H]C(F)(Cl)[H]", "C1CC[NH2+]CC1", "C=[Se]", "S(=O)(=O)(N)c1ccccc1"};
  size_t atoms = 0;
  for (const char* text : texts) {
    for (int variant = 0; variant < 3; ++variant) {
      const auto graph = BuildMol(text);
      if (variant == 1 && graph->NumBonds() != 0) graph->DeleteBond(kxtest::BondsOf(*graph).front());
      if (variant == 2) graph->DeleteAtom(graph->NewAtom(6));
      for (KxAtomBase* atom : AtomsOf(*graph)) atom->SetImplicitHCount(7);
      const std::unique_ptr<KxMolBase> compact(KxNewMolBase(*graph, KxMolBaseType::Compact));
      const std::unique_ptr<KxMCMolBase> mc(KxNewMCMolBase(*graph, KxMCMolBaseType::Double));
      ASSERT_TRUE(compact && mc) << text;
      ASSERT_EQ(graph->GetType(), KxMolTypeHashes::GraphMol);
      const bool changed = KxAssignImplicitHydrogens(*graph);
      EXPECT_EQ(KxAssignImplicitHydrogens(*compact), changed) << text << " variant " << variant;
      EXPECT_EQ(KxAssignImplicitHydrogens(*mc), changed) << text << " variant " << variant;
      std::vector<unsigned> want, got, gotMc;
      for (const KxAtomBase* atom : AtomsOf(*compact)) want.push_back(atom->GetImplicitHCount());
      for (const KxAtomBase* atom : AtomsOf(*graph)) got.push_back(atom->GetImplicitHCount());
      for (const KxAtomBase* atom : AtomsOf(*mc)) gotMc.push_back(atom->GetImplicitHCount());
      EXPECT_EQ(got, want) << text << " variant " << variant;
      EXPECT_EQ(gotMc, want) << text << " variant " << variant;
      atoms += got.size();
    }
  }
  EXPECT_GT(atoms, 200u);
}

}  // namespace
}  // namespace KxChem
