#include "chem/perception/canonical_rank.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "chem/molecule/mol_factory.h"
#include "chem/perception/canonical_rank_test_util.h"
#include "chem/perception/mol_builder_test_util.h"
#include "chem/perception/rings.h"
#include "test_support.h"

namespace {

using KxChem::KxAtomBase;
using KxChem::KxMolBase;
using KxChem::KxSmilesState;

std::unique_ptr<KxSmilesState> Rank(KxMolBase& mol, bool breakTies = false) {
  return kxtest::RankAllAtoms(mol, breakTies);
}

size_t ClassCount(const KxSmilesState& s) {
  size_t n = 0;
  for (const KxAtomBase* a : s.list) n += s.atoms[a->GetIdx()].classSize ? 1 : 0;
  return n;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(CanonicalRank, InvariantUnderAtomAndBondOrderOnRealMolecules) {
  std::vector<std::unique_ptr<KxMolBase>> mols;
  for (const char* f : {"sdf/obabel_Samples.sdf", "sdf/obabel_SamplesTechMan.sdf", "sdf/rdkit_NCI_aids_few.sdf",
                        "sdf/rdkit_Issue381.sdf"}) {
    auto part = kxtest::ReadV2000Records(ReadFile(kxtest::DataPath(f)));
    for (auto& m : part) mols.push_back(std::move(m));
  }
  ASSERT_GE(mols.size(), 100u);
  // The class ranks never depend on the input order. The order after tie
  // breaking is canonical wherever each remaining tie is a symmetry; in the
  // two fullerenes given with one Kekule structure the refinement cannot tell
  // apart atoms that the bond orders make different, so the fixed tie rule
  // gives an order that depends on the input.
  std::set<size_t> formDiffers;  // record numbers
  for (size_t m = 0; m < mols.size(); ++m) {
    KxMolBase& mol = *mols[m];
    const std::vector<uint32_t> ranks = kxtest::ClassRanks(mol);
    const std::string form = kxtest::CanonicalForm(mol);
    for (uint64_t seed = 1; seed <= 20; ++seed) {
      std::vector<KxAtomBase*> image;
      auto copy = kxtest::ShuffledCopy(mol, seed, image);
      const std::vector<uint32_t> copyRanks = kxtest::ClassRanks(*copy);
      for (KxAtomBase* a : kxtest::AtomsOf(mol))
        ASSERT_EQ(copyRanks[image[a->GetIdx()]->GetIdx()], ranks[a->GetIdx()])
            << "record " << m << " (" << mol.GetTitle() << ") seed " << seed << " atom " << a->GetIdx();
      if (kxtest::CanonicalForm(*copy) != form) formDiffers.insert(m);
    }
  }
  EXPECT_EQ(formDiffers, (std::set<size_t>{5, 6}));  // the two fullerenes of obabel_Samples.sdf
}

// The same comparators behind other pointers: the ranking then calls them
// one pair at a time, with none of its shortcuts (packed invariant keys,
// pairs decided by one comparison, the signature pass of uniform classes).
int InvariantsViaPointer(KxSmilesState& s, const KxAtomBase& a, const KxAtomBase& b) {
  return KxChem::KxSmilesCompareInvariantsIsotope(s, a, b);
}
int NeighboursViaPointer(KxSmilesState& s, const KxAtomBase& a, const KxAtomBase& b) {
  return KxChem::KxSmilesCompareNeighbours(s, a, b);
}
int SignaturesViaPointer(KxSmilesState& s, const KxAtomBase& a, const KxAtomBase& b) {
  return KxChem::KxSmilesCompareRingSignatures(s, a, b);
}

// List order, ranks and class sizes of `mol` ranked as symmetry classes are.
std::vector<uint32_t> RankedLayout(KxMolBase& mol, bool shortcuts) {
  KxChem::KxFindRingAtomsAndBonds(mol);
  KxSmilesState s(mol, 0);
  if (shortcuts) {
    KxChem::KxSmilesListForSymmetry(s);
    KxChem::KxCanonRankFromInvariants(s);
  } else {
    KxChem::KxSmilesAdjustHCounts(s, true, false, false);
    for (KxAtomBase* a : kxtest::AtomsOf(mol))
      if (s.atoms[a->GetIdx()].state != KxChem::KxSmilesAtomState::FoldedH) s.list.push_back(a);
    KxChem::KxSmilesCountBonds(s);
    KxChem::KxSmilesInitClasses(s);
    KxChem::KxSmilesFirstPass(s, InvariantsViaPointer);
    KxChem::KxSmilesFlagClasses(s);
    KxChem::KxSmilesRefineClasses(s, NeighboursViaPointer);
    KxChem::KxSmilesFlagClasses(s);
    KxChem::KxSmilesRefineClasses(s, SignaturesViaPointer);
  }
  std::vector<uint32_t> layout;
  for (const KxAtomBase* a : s.list) {
    layout.push_back(a->GetIdx());
    layout.push_back(s.atoms[a->GetIdx()].rank);
    layout.push_back(s.atoms[a->GetIdx()].classSize);
  }
  return layout;
}

TEST(CanonicalRank, ShortcutsRankAsTheComparatorsDo) {
  std::vector<std::unique_ptr<KxMolBase>> mols;
  for (const char* f : {"sdf/obabel_Samples.sdf", "sdf/rdkit_NCI_aids_few.sdf"}) {
    auto part = kxtest::ReadV2000Records(ReadFile(kxtest::DataPath(f)));
    for (auto& m : part) mols.push_back(std::move(m));
  }
  mols.push_back(kxtest::Fullerene60());
  mols.push_back(kxtest::Dodecahedrane());
  // Values outside the packed keys' fields (an atomic number above 65535),
  // map numbers on wild cards, isotopes and charges of both signs.
  for (bool packable : {false, true}) {
    auto odd = kxtest::BuildMol("CC(C)(C)C1CC(C)C1C(N)(O)[O-]");
    auto atoms = kxtest::AtomsOf(*odd);
    atoms[0]->SetAtomicNum(0);
    atoms[2]->SetAtomicNum(0);
    atoms[0]->SetMapIdx(7);
    atoms[2]->SetMapIdx(3);
    atoms[3]->SetIsotope(13);
    atoms[10]->SetFormalCharge(1);
    if (!packable) atoms[8]->SetAtomicNum(70000);
    mols.push_back(std::move(odd));
  }
  // Explicit hydrogens, folded or kept (H2, charged, deuterium), and more
  // than four counted bonds on one atom.
  for (const char* smiles : {"[H]C([H])([H])C([H])([H])[H]", "[H][H]", "FS(F)(F)(F)(F)F.FS(F)(F)(F)(F)F"}) {
    auto mol = kxtest::BuildMol(smiles);
    if (std::string(smiles).front() == '[') {
      auto atoms = kxtest::AtomsOf(*mol);
      if (atoms.size() > 4) atoms[2]->SetIsotope(2), atoms[3]->SetFormalCharge(1);
    }
    mols.push_back(std::move(mol));
  }
  // More atoms than the one-word neighbour keys hold ranks for.
  std::vector<std::pair<uint32_t, uint32_t>> chain;
  for (uint32_t i = 0; i + 1 < 300; ++i) chain.emplace_back(i, i + 1);
  chain.emplace_back(150, 0);
  mols.push_back(kxtest::Carbons(300, chain));
  for (size_t m = 0; m < mols.size(); ++m)
    EXPECT_EQ(RankedLayout(*mols[m], true), RankedLayout(*mols[m], false)) << "molecule " << m;
}

TEST(CanonicalRank, InvariantsOrderAtoms) {
  // Lower atomic number first; fewer counted bonds first whatever the ring
  // membership; a ring atom before a chain atom of the same degree; more
  // hydrogens first.
  struct Case {
    const char* smiles;
    int first, second;  // atom positions in the text: `first` ranks before `second`
  } cases[] = {
      {"CN", 0, 1},          // C before N
      {"C1CC1C", 3, 0},      // methyl (one bond) before a ring carbon (two)
      {"C1CCC1CCC", 1, 5},   // ring CH2 before chain CH2
      {"CC=C", 0, 2},        // CH3 before =CH2
  };
  for (const Case& c : cases) {
    auto mol = kxtest::BuildMol(c.smiles);
    auto s = Rank(*mol);
    auto atoms = kxtest::AtomsOf(*mol);
    EXPECT_LT(s->atoms[atoms[c.first]->GetIdx()].rank, s->atoms[atoms[c.second]->GetIdx()].rank) << c.smiles;
  }
}

TEST(CanonicalRank, ReactionRolesComeFirstInRoleOrder) {
  auto mol = kxtest::BuildMol("O.C.N.S.F");
  const unsigned roles[] = {3, 1, 0, 4, 2};  // product, reactant, none, catalyst, agent
  auto atoms = kxtest::AtomsOf(*mol);
  for (size_t i = 0; i < atoms.size(); ++i) atoms[i]->SetRxnRole(roles[i]);
  mol->SetRxn(true);
  auto s = Rank(*mol, true);
  std::vector<unsigned> z;
  for (const KxAtomBase* a : s->list) z.push_back(a->GetAtomicNum());
  EXPECT_EQ(z, (std::vector<unsigned>{7, 6, 9, 16, 8}));
  mol->SetRxn(false);
  auto plain = Rank(*mol, true);
  z.clear();
  for (const KxAtomBase* a : plain->list) z.push_back(a->GetAtomicNum());
  EXPECT_EQ(z, (std::vector<unsigned>{6, 7, 8, 9, 16}));
}

TEST(CanonicalRank, RingSignaturesSeparateThreeFromSixRings) {
  auto mol = kxtest::BuildMol("C1CC1.C1CCCCC1");
  KxChem::KxFindRingAtomsAndBonds(*mol);
  KxSmilesState s(*mol, 0);
  KxChem::KxSmilesInitHCounts(s);
  for (KxAtomBase* a : kxtest::AtomsOf(*mol)) s.list.push_back(a);
  KxChem::KxSmilesCountBonds(s);
  KxChem::KxSmilesInitClasses(s);
  KxChem::KxSmilesFirstPass(s, KxChem::KxSmilesCompareInvariants);
  KxChem::KxSmilesFlagClasses(s);
  KxChem::KxSmilesRefineClasses(s, KxChem::KxSmilesCompareNeighbours);
  EXPECT_EQ(ClassCount(s), 1u);
  KxChem::KxSmilesFlagClasses(s);
  KxChem::KxSmilesRefineClasses(s, KxChem::KxSmilesCompareRingSignatures);
  ASSERT_EQ(ClassCount(s), 2u);
  EXPECT_EQ(s.atoms[s.list[0]->GetIdx()].classSize, 3u);  // shorter signature first
}

TEST(CanonicalRank, TiesBreakWithTheLastAtomTakingTheHighestIndex) {
  auto mol = kxtest::BuildMol("c1ccccc1");
  auto s = Rank(*mol);
  ASSERT_EQ(ClassCount(*s), 1u);
  KxChem::KxSmilesBreakTies(*s, KxChem::KxSmilesCompareNeighbours);
  // The sixth atom in list order split off first and went to index 5; its
  // neighbours (atoms 0 and 4) come next to last, the opposite atom first.
  auto atoms = kxtest::AtomsOf(*mol);
  EXPECT_EQ(s->list[5], atoms[5]);
  EXPECT_EQ(s->list[0], atoms[2]);
  for (const KxAtomBase* a : s->list) EXPECT_EQ(s->atoms[a->GetIdx()].classSize, 1u);
}

TEST(CanonicalRank, FoldedHydrogensLeaveTheListAndCountOnTheirNeighbour) {
  auto mol = kxtest::BuildMol("C([H])([H])([H])[H]");
  auto atoms = kxtest::AtomsOf(*mol);
  atoms[2]->SetFormalCharge(1);  // charged: stays an atom
  atoms[3]->SetIsotope(2);       // deuterium: stays with keepIsotopicH
  atoms[4]->SetMapIdx(7);        // mapped: stays with the AtomMaps flavour
  KxSmilesState s(*mol, KxChem::KxSmilesFlavor::AtomMaps);
  KxChem::KxSmilesAdjustHCounts(s, true, false, false);
  EXPECT_EQ(s.atoms[atoms[0]->GetIdx()].hCount, 1u);
  EXPECT_EQ(s.atoms[atoms[1]->GetIdx()].state, KxChem::KxSmilesAtomState::FoldedH);
  for (int i = 2; i <= 4; ++i) EXPECT_EQ(s.atoms[atoms[i]->GetIdx()].state, 0u) << i;
  EXPECT_EQ(s.bonds[mol->GetBond(atoms[0], atoms[1])->GetIdx()].fromAtom, KxChem::KxSmilesFoldedHBond);
  // Without the options the isotope and the map index no longer keep them.
  KxSmilesState plain(*mol, 0);
  KxChem::KxSmilesAdjustHCounts(plain, false, false, false);
  EXPECT_EQ(plain.atoms[atoms[0]->GetIdx()].hCount, 3u);
  // A hydrogen with two bonds is never folded.
  auto bridge = kxtest::BuildMol("C[H]C");
  KxSmilesState b(*bridge, 0);
  KxChem::KxSmilesAdjustHCounts(b, true, false, false);
  EXPECT_EQ(b.atoms[kxtest::AtomsOf(*bridge)[1]->GetIdx()].state, 0u);
}

TEST(CanonicalRank, CanonicalOrderAtomsGivesOneOrderForEveryInputOrder) {
  auto one = kxtest::BuildMol("C");
  KxAtomBase* only = kxtest::AtomsOf(*one)[0];
  KxChem::KxCanonicalOrderAtoms(*one);
  EXPECT_EQ(kxtest::AtomsOf(*one)[0], only);

  auto a = kxtest::BuildMol("OCC(N)C(=O)Cl");
  auto b = kxtest::BuildMol("ClC(=O)C(N)CO");
  KxChem::KxCanonicalOrderAtoms(*a);
  KxChem::KxCanonicalOrderAtoms(*b);
  std::vector<std::pair<unsigned, unsigned>> za, zb;
  for (const KxAtomBase* x : kxtest::AtomsOf(*a)) za.push_back({x->GetAtomicNum(), x->GetDegree()});
  for (const KxAtomBase* x : kxtest::AtomsOf(*b)) zb.push_back({x->GetAtomicNum(), x->GetDegree()});
  EXPECT_EQ(za, zb);
}

// Symmetric graphs: refinement must end with the orbits and tie breaking
// must finish without search.
using kxtest::Carbons;
using kxtest::Dodecahedrane;
using kxtest::Fullerene60;

TEST(CanonicalRank, HighlySymmetricGraphsRankToTheirOrbitsAndResolve) {
  struct Case {
    const char* name;
    std::unique_ptr<KxMolBase> mol;
    size_t atoms, bonds, classes;
  };
  std::vector<std::pair<uint32_t, uint32_t>> grid, chain;
  for (uint32_t r = 0; r < 10; ++r)
    for (uint32_t c = 0; c < 10; ++c) {
      if (c + 1 < 10) grid.push_back({r * 10 + c, r * 10 + c + 1});
      if (r + 1 < 10) grid.push_back({r * 10 + c, (r + 1) * 10 + c});
    }
  for (uint32_t i = 0; i + 1 < 5000; ++i) chain.push_back({i, i + 1});
  Case cases[] = {
      {"fullerene", Fullerene60(), 60, 90, 1},
      {"dodecahedrane", Dodecahedrane(), 20, 30, 1},
      {"grid", Carbons(100, grid), 100, 180, 15},  // the orbits of a square's symmetry
      {"chain", Carbons(5000, chain), 5000, 4999, 2500},
  };
  for (Case& c : cases) {
    ASSERT_EQ(c.mol->NumAtoms(), c.atoms) << c.name;
    ASSERT_EQ(c.mol->NumBonds(), c.bonds) << c.name;
    auto s = Rank(*c.mol);
    EXPECT_EQ(ClassCount(*s), c.classes) << c.name;
    KxChem::KxSmilesBreakTies(*s, KxChem::KxSmilesCompareNeighbours);
    EXPECT_EQ(ClassCount(*s), c.atoms) << c.name;
  }
}

}  // namespace
