/*
 * Tests ring perception, the ring-size queries, the cached views, component and ring-system
 * numbering, and the part predicate, on molecules built from text and on carbon graphs built from
 * edge lists (cycles, cubane, dodecahedrane, square grids). The size queries and the numbering
 * read the in-ring flags as they stand, so the tests run KxFindRingAtomsAndBonds before asking
 * them. The view tests treat a fresh free query as the reference answer and compare every view
 * answer, ring order included, against it. The last test uses 100,000-atom rings and chains, where
 * a recursive walk would exhaust the native stack.
 */
#include "chem/perception/rings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chem/molecule/mol_factory.h"
#include "chem/perception/mol_builder_test_util.h"

namespace KxChem {
namespace {

using Mol = std::unique_ptr<KxMolBase>;
using kxtest::AtomsOf;
using kxtest::BondsOf;

// Carbons joined by single bonds as listed.
Mol FromEdges(unsigned n, const std::vector<std::pair<unsigned, unsigned>>& edges) {
  Mol mol(KxNewMolBase(KxMolBaseType::Graph));
  std::vector<KxAtomBase*> atoms;
  for (unsigned i = 0; i < n; ++i) atoms.push_back(mol->NewAtom(6));
  // Each pair indexes `atoms` in creation order, so both ends must be below n; every bond is a
  // single bond between carbons.
  for (const auto& [a, b] : edges) mol->NewBond(atoms[a], atoms[b], 1);
  return mol;
}

Mol Cycle(unsigned n) {
  std::vector<std::pair<unsigned, unsigned>> edges;
  // The modulo closes the cycle: for n = 4 the edges are 0-1, 1-2, 2-3 and 3-0.
  for (unsigned i = 0; i < n; ++i) edges.push_back({i, (i + 1) % n});
  return FromEdges(n, edges);
}

Mol Cubane() {
  // Two squares, 0-3 and 4-7, are joined by the rungs 0-4, 1-5, 2-6 and 3-7: 8 atoms of degree 3,
  // 12 bonds and six square faces.
  return FromEdges(8, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}});
}

// The dodecahedron as the generalised Petersen graph GP(10, 2).
Mol Dodecahedrane() {
  std::vector<std::pair<unsigned, unsigned>> edges;
  for (unsigned i = 0; i < 10; ++i) {
    edges.push_back({i, (i + 1) % 10});
    edges.push_back({i, 10 + i});
    // Inner atoms are joined two apart, making the pentagons 10-12-14-16-18 and 11-13-15-17-19.
    // With the outer ten-ring and the spokes, this gives 20 atoms of degree 3 and 30 bonds.
    edges.push_back({10 + i, 10 + (i + 2) % 10});
  }
  return FromEdges(20, edges);
}

Mol SquareGrid(unsigned rows, unsigned cols) {
  std::vector<std::pair<unsigned, unsigned>> edges;
  for (unsigned r = 0; r < rows; ++r)
    for (unsigned c = 0; c < cols; ++c) {
      // Atom (r, c) has index r * cols + c and is bonded right and down. A 3 by 4 grid gets 3 * 3
      // + 2 * 4 = 17 bonds.
      if (c + 1 < cols) edges.push_back({r * cols + c, r * cols + c + 1});
      if (r + 1 < rows) edges.push_back({r * cols + c, (r + 1) * cols + c});
    }
  return FromEdges(rows * cols, edges);
}

bool IsPathRing(const std::vector<KxAtomBase*>& ring) {
  for (size_t i = 0; i < ring.size(); ++i) {
    // The modulo checks that the last atom is bonded back to the first. The inner loop rejects a
    // repeated atom, in quadratic time, which for the 2000-atom ring is about two million
    // comparisons. An empty ring passes.
    if (!ring[i] || !ring[i]->IsConnected(ring[(i + 1) % ring.size()])) return false;
    for (size_t j = 0; j < i; ++j)
      if (ring[j] == ring[i]) return false;
  }
  return true;
}

TEST(RingPerception, FlagsOnSmallMolecules) {
  struct Case {
    const char* text;
    const char* atomsInRing;  // one digit per atom in GetAtoms order
    const char* bondsInRing;  // one digit per bond in GetBonds order
  };
  // The bond strings follow GetBonds order. In the biphenyl-like case, the single 0 is the bond
  // linking the two rings, which is a bridge.
  const Case cases[] = {
      {"C", "0", ""},
      {"CCO", "000", "00"},
      {"C1CCCCC1", "111111", "111111"},
      {"C1CCCCC1C1CCCCC1", "111111111111", "1111110111111"},   // biphenyl-like: the link is a bridge
      {"CC1CC1", "0111", "0111"},
      {"C1CCC2(C1)CCCCC2", "1111111111", "11111111111"},       // spiro
      {"C1CC2CCC1C2", "1111111", "11111111"},                  // bridged (norbornane)
  };
  for (const Case& c : cases) {
    const Mol mol = kxtest::BuildMol(c.text);
    KxFindRingAtomsAndBonds(*mol);
    EXPECT_TRUE(mol->HasPerceived(KxPerceived::Rings)) << c.text;
    std::string atoms, bonds;
    for (const KxAtomBase* a : AtomsOf(*mol)) atoms += a->IsInRing() ? '1' : '0';
    for (const KxBondBase* b : BondsOf(*mol)) bonds += b->IsInRing() ? '1' : '0';
    EXPECT_EQ(atoms, c.atomsInRing) << c.text;
    EXPECT_EQ(bonds, c.bondsInRing) << c.text;
  }
}

// Graph and multi-conformer molecules are walked over their own bond lists;
// with a deleted item or a bond missing an end, and for other classes, the
// flat copy is walked instead. Both give the same flags.
TEST(RingPerception, SameFlagsOnEveryWalk) {
  // The '|' separates atom flags from bond flags, so a flag moved from an atom to a bond cannot
  // compare equal.
  const auto flags = [](const KxMolBase& mol) {
    std::string out;
    for (const KxAtomBase* a : AtomsOf(mol)) out += a->IsInRing() ? '1' : '0';
    out += '|';
    for (const KxBondBase* b : BondsOf(mol)) out += b->IsInRing() ? '1' : '0';
    return out;
  };
  for (const char* text : {"C1CCC2(C1)CCCCC2CC1CC2CCC1C2", "c1ccc2ccccc2c1-c1ccncc1.C1CC1CCO", "CCC.C"}) {
    const Mol plain = kxtest::BuildMol(text);
    KxFindRingAtomsAndBonds(*plain);
    const std::string expected = flags(*plain);

    // An atom is added, bonded to atom 0 and deleted. This leaves a deleted item, which sends
    // perception to the flat-copy walk; the flags must still equal those of the plain molecule.
    const Mol deleted = kxtest::BuildMol(text);
    KxAtomBase* extra = deleted->NewAtom(6);
    deleted->NewBond(extra, AtomsOf(*deleted)[0], 1);
    deleted->DeleteAtom(extra);
    KxFindRingAtomsAndBonds(*deleted);
    EXPECT_EQ(flags(*deleted), expected) << text;

    const Mol dangling = kxtest::BuildMol(text);
    // A bond with no end atom is pre-marked as in a ring. Perception must clear it: it is the last
    // bond, hence the appended '0'.
    KxBondBase* loose = dangling->NewBond(AtomsOf(*dangling)[0], nullptr, 1);
    loose->SetInRing(true);
    KxFindRingAtomsAndBonds(*dangling);
    EXPECT_EQ(flags(*dangling), expected + '0') << text;

    for (unsigned type : {KxMolBaseType::Compact, KxMolBaseType::Graph}) {
      const Mol copy(KxNewMolBase(*plain, type));
      // The flags are cleared and the perceived mark reset; otherwise the call would return at
      // once and the copied flags would pass unchecked.
      for (KxAtomBase* a : AtomsOf(*copy)) a->SetInRing(false);
      for (KxBondBase* b : BondsOf(*copy)) b->SetInRing(false);
      copy->ResetPerceived();
      KxFindRingAtomsAndBonds(*copy);
      EXPECT_EQ(flags(*copy), expected) << text << " type " << type;
    }
    const std::unique_ptr<KxMCMolBase> mc(KxNewMCMolBase(*plain, KxMCMolBaseType::Float));
    for (KxAtomBase* a : AtomsOf(*mc)) a->SetInRing(false);
    mc->ResetPerceived();
    KxFindRingAtomsAndBonds(*mc);
    EXPECT_EQ(flags(*mc), expected) << text << " multi-conformer";
  }
}

TEST(RingPerception, EmptyMoleculeAndSecondCallWithFlagSet) {
  const Mol empty(KxNewMolBase(KxMolBaseType::Graph));
  KxFindRingAtomsAndBonds(*empty);
  EXPECT_TRUE(empty->HasPerceived(KxPerceived::Rings));
  // The array has one slot because a zero-length array is not allowed. An empty molecule numbers
  // nothing and returns 0 from both calls.
  unsigned none[1] = {7};
  EXPECT_EQ(KxDetermineComponents(*empty, none), 0u);
  EXPECT_EQ(KxDetermineRingSystems(*empty, none), 0u);

  const Mol mol = kxtest::BuildMol("C1CCCCC1");
  KxFindRingAtomsAndBonds(*mol);
  KxAtomBase* first = AtomsOf(*mol)[0];
  first->SetInRing(false);  // an edit that leaves flag 1 set
  // The Rings perceived flag is still set, so this call returns at once and leaves the hand-edited
  // flag false.
  KxFindRingAtomsAndBonds(*mol);
  EXPECT_FALSE(first->IsInRing());
  // Clearing the perceived flag makes the next call walk again and mark the atom once more.
  mol->SetPerceived(KxPerceived::Rings, false);
  KxFindRingAtomsAndBonds(*mol);
  EXPECT_TRUE(first->IsInRing());
}

TEST(RingSizes, SmallestRingAndRingSizeQueries) {
  struct Case {
    const char* name;
    Mol mol;
    unsigned atom;          // atom index asked
    unsigned smallest;
    std::vector<unsigned> sizesYes;
    std::vector<unsigned> sizesNo;
  };
  // In these sizes, cubane is bipartite, so it has no odd cycle. A spiro atom meets its two rings
  // only at itself, so no simple cycle through it holds 9 or 10 atoms. The one-atom norbornane
  // bridge lies on both five-rings but not on the six-ring formed by the other bridges.
  Case cases[] = {
      {"cyclohexane", kxtest::BuildMol("C1CCCCC1"), 0, 6, {6}, {1, 2, 3, 4, 5, 7}},
      {"cycloheptane", kxtest::BuildMol("C1CCCCCC1"), 3, 7, {7}, {6, 8}},
      {"naphthalene fusion atom", kxtest::BuildMol("C1=CC=C2C=CC=CC2=C1"), 3, 6, {6, 10}, {5, 8}},
      {"cubane", Cubane(), 0, 4, {4, 6, 8}, {3, 5, 7}},
      {"spiro atom", kxtest::BuildMol("C1CCC2(C1)CCCCC2"), 3, 5, {5, 6}, {10, 9}},
      {"norbornane bridgehead", kxtest::BuildMol("C1CC2CCC1C2"), 2, 5, {5, 6}, {7}},
      {"norbornane bridge", kxtest::BuildMol("C1CC2CCC1C2"), 6, 5, {5}, {6}},
      {"dodecahedrane", Dodecahedrane(), 0, 5, {5, 8, 9, 20}, {3, 4, 6, 7}},
      {"chain atom", kxtest::BuildMol("CC1CCCCC1"), 0, 0, {}, {3, 6}},
  };
  for (Case& c : cases) {
    KxFindRingAtomsAndBonds(*c.mol);
    const KxAtomBase& atom = *AtomsOf(*c.mol)[c.atom];
    EXPECT_EQ(KxAtomGetSmallestRingSize(atom), c.smallest) << c.name;
    for (unsigned s : c.sizesYes) {
      EXPECT_TRUE(KxAtomIsInRingSize(atom, s)) << c.name << " size " << s;
      // The ring starts with a stale null entry, so a successful call must replace the old
      // contents, and a failing one must leave the vector empty.
      std::vector<KxAtomBase*> ring{nullptr};
      ASSERT_TRUE(KxGetAtomRingOfSize(&atom, s, ring)) << c.name << " size " << s;
      EXPECT_EQ(ring.size(), s);
      EXPECT_EQ(ring[0], &atom);
      EXPECT_TRUE(IsPathRing(ring)) << c.name << " size " << s;
    }
    for (unsigned s : c.sizesNo) {
      EXPECT_FALSE(KxAtomIsInRingSize(atom, s)) << c.name << " size " << s;
      std::vector<KxAtomBase*> ring{nullptr};
      EXPECT_FALSE(KxGetAtomRingOfSize(&atom, s, ring)) << c.name << " size " << s;
      EXPECT_TRUE(ring.empty());
    }
  }
  std::vector<KxAtomBase*> ring;
  EXPECT_FALSE(KxGetAtomRingOfSize(nullptr, 6, ring));
}

TEST(RingSizes, BondQueriesOnNaphthaleneAndCubane) {
  const Mol naph = kxtest::BuildMol("C1=CC=C2C=CC=CC2=C1");
  KxFindRingAtomsAndBonds(*naph);
  const std::vector<KxBondBase*> bonds = BondsOf(*naph);
  ASSERT_EQ(bonds.size(), 11u);
  for (const KxBondBase* b : bonds) {
    EXPECT_EQ(KxBondGetSmallestRingSize(*b), 6u);
    // Only the central naphthalene bond has both ends of degree 3. The ten-ring is the perimeter
    // and skips that bond, so it alone fails for size 10.
    const bool fusion = b->GetBgn()->GetExplicitDegree() == 3 && b->GetEnd()->GetExplicitDegree() == 3;
    EXPECT_TRUE(KxBondIsInRingSize(*b, 6));
    EXPECT_EQ(KxBondIsInRingSize(*b, 10), !fusion) << b->GetIdx();
    EXPECT_FALSE(KxBondIsInRingSize(*b, 2));
  }
  const Mol cube = Cubane();
  KxFindRingAtomsAndBonds(*cube);
  for (const KxBondBase* b : BondsOf(*cube)) {
    EXPECT_EQ(KxBondGetSmallestRingSize(*b), 4u);
    // Each cubane bond lies on an eight-atom cycle through all the atoms, but on no five-ring,
    // since the graph has no odd cycle.
    EXPECT_TRUE(KxBondIsInRingSize(*b, 8));
    EXPECT_FALSE(KxBondIsInRingSize(*b, 5));
  }
  const Mol chain = kxtest::BuildMol("CCC");
  KxFindRingAtomsAndBonds(*chain);
  EXPECT_EQ(KxBondGetSmallestRingSize(*BondsOf(*chain)[0]), 0u);
  EXPECT_FALSE(KxBondIsInRingSize(*BondsOf(*chain)[0], 3));
}

// One view answers many questions with one scratch that each question puts
// back as it found it: asked in turn of every atom and bond for every size
// (smallest sizes in between), it must answer each as a fresh free query
// does, and give the same ring in the same order.
TEST(RingSizeView, AnswersAsTheFreeQueriesInAnyOrder) {
  std::vector<std::pair<const char*, Mol>> mols;
  mols.emplace_back("naphthalene and benzene", kxtest::BuildMol("C1=CC=C2C=CC=CC2=C1.c1ccccc1CC1CC1"));
  mols.emplace_back("spiro and bridged", kxtest::BuildMol("C1CCC2(C1)CCC1CC2C1"));
  mols.emplace_back("cubane", Cubane());
  mols.emplace_back("dodecahedrane", Dodecahedrane());
  mols.emplace_back("grid", SquareGrid(3, 4));
  mols.emplace_back("ring of 30 with a chain", kxtest::BuildMol("C1CCCCCCCCCCCCCCCCCCCCCCCCCCCCC1CCO"));
  for (auto& [name, mol] : mols) {
    KxFindRingAtomsAndBonds(*mol);
    KxRingSizeView view(*mol);
    EXPECT_EQ(&view.Mol(), mol.get());
    const unsigned n = mol->NumAtoms();
    std::vector<KxAtomBase*> got, want;
    // Sizes run from 0 to NumAtoms + 1, covering sizes below 3 and above the atom count.
    // Smallest-size queries are interleaved so that any scratch state left behind by a walk would
    // change later answers.
    for (unsigned size = 0; size <= n + 1; ++size) {
      for (const KxAtomBase* a : AtomsOf(*mol)) {
        SCOPED_TRACE(std::string(name) + " atom " + std::to_string(a->GetIdx()) + " size " + std::to_string(size));
        EXPECT_EQ(view.AtomIsInRingSize(*a, size), KxAtomIsInRingSize(*a, size));
        EXPECT_EQ(view.AtomRingOfSize(a, size, got), KxGetAtomRingOfSize(a, size, want));
        // Whole vectors are compared, so the view must return the same atoms in the same path
        // order as the free query.
        EXPECT_EQ(got, want);
        EXPECT_EQ(view.AtomSmallestRingSize(*a), KxAtomGetSmallestRingSize(*a));
      }
      for (const KxBondBase* b : BondsOf(*mol)) {
        SCOPED_TRACE(std::string(name) + " bond " + std::to_string(b->GetIdx()) + " size " + std::to_string(size));
        EXPECT_EQ(view.BondIsInRingSize(*b, size), KxBondIsInRingSize(*b, size));
        EXPECT_EQ(view.BondSmallestRingSize(*b), KxBondGetSmallestRingSize(*b));
      }
    }
  }
  // An atom or bond of another molecule is answered for its own molecule.
  const Mol ring = Cycle(7), other = Cycle(9);
  KxFindRingAtomsAndBonds(*ring);
  KxFindRingAtomsAndBonds(*other);
  KxRingSizeView view(*ring);
  const KxAtomBase& foreign = *AtomsOf(*other)[0];
  // The atom belongs to the nine-ring, not to the viewed seven-ring, so the view must hand it to
  // the free functions.
  EXPECT_TRUE(view.AtomIsInRingSize(foreign, 9));
  EXPECT_EQ(view.AtomSmallestRingSize(foreign), 9u);
  EXPECT_TRUE(view.BondIsInRingSize(*BondsOf(*other)[0], 9));
  std::vector<KxAtomBase*> path;
  EXPECT_TRUE(view.AtomRingOfSize(&foreign, 9, path));
  // A null atom fails and empties `path`, which held the nine atoms from the previous call.
  EXPECT_FALSE(view.AtomRingOfSize(nullptr, 7, path));
  EXPECT_TRUE(path.empty());
}

// While a view is in use for a molecule, the free queries on its items
// answer from it, as they answer without it; other molecules are answered
// for themselves, and an inner use for another molecule hides the outer.
TEST(RingSizeView, InUseTheFreeQueriesAnswerAsBefore) {
  std::vector<Mol> mols;
  mols.push_back(kxtest::BuildMol("C1CCC2(C1)CCC1CC2C1"));
  mols.push_back(Cubane());
  mols.push_back(SquareGrid(3, 4));
  mols.push_back(kxtest::BuildMol("C1=CC=C2C=CC=CC2=C1.c1ccccc1CC1CC1"));
  // Every answer is flattened into one vector, with booleans as 0 or 1 and ring atom indices
  // appended. Any change in an answer or in ring order makes the vectors differ.
  const auto answers = [](const KxMolBase& mol) {
    std::vector<unsigned> out;
    std::vector<KxAtomBase*> ring;
    for (unsigned size = 0; size <= mol.NumAtoms() + 1; ++size) {
      for (const KxAtomBase* a : AtomsOf(mol)) {
        out.push_back(KxAtomIsInRingSize(*a, size));
        out.push_back(KxGetAtomRingOfSize(a, size, ring));
        for (const KxAtomBase* r : ring) out.push_back(r->GetIdx());
        out.push_back(KxAtomGetSmallestRingSize(*a));
      }
      for (const KxBondBase* b : BondsOf(mol)) {
        out.push_back(KxBondIsInRingSize(*b, size));
        out.push_back(KxBondGetSmallestRingSize(*b));
      }
    }
    return out;
  };
  for (Mol& mol : mols) {
    KxFindRingAtomsAndBonds(*mol);
    // The reference answers are taken before any in-use view exists on this thread.
    const std::vector<unsigned> fresh = answers(*mol);
    const Mol other = Cycle(9);
    KxFindRingAtomsAndBonds(*other);
    {
      KxRingSizeViewInUse use(*mol);
      EXPECT_EQ(KxRingSizeViewInUse::For(mol.get()), &use);
      EXPECT_EQ(KxRingSizeViewInUse::For(other.get()), nullptr);
      EXPECT_EQ(answers(*mol), fresh);
      // `other` has no view in use, so it is answered for itself: its smallest ring is its whole
      // nine-atom cycle.
      EXPECT_EQ(KxAtomGetSmallestRingSize(*AtomsOf(*other)[0]), 9u);
      {
        KxRingSizeViewInUse inner(*other);
        // The inner use is for `other`, so the innermost is not for `mol`, and For gives null; the
        // free queries on `mol` must still answer as before.
        EXPECT_EQ(KxRingSizeViewInUse::For(mol.get()), nullptr);
        EXPECT_EQ(answers(*mol), fresh);
        EXPECT_TRUE(KxAtomIsInRingSize(*AtomsOf(*other)[0], 9));
      }
      // Destroying the inner use makes the outer one innermost again.
      EXPECT_EQ(KxRingSizeViewInUse::For(mol.get()), &use);
    }
    EXPECT_EQ(KxRingSizeViewInUse::For(mol.get()), nullptr);
  }
}

TEST(RingSystems, NumberingOfComponentsAndSystems) {
  struct Case {
    const char* text;
    unsigned components;
    std::vector<unsigned> parts;
    unsigned systems;
    std::vector<unsigned> sys;
  };
  const Case cases[] = {
      {"C", 1, {1}, 0, {0}},
      {"CC.CCC", 2, {1, 1, 2, 2, 2}, 0, {0, 0, 0, 0, 0}},
      {"C1CC1CC.C1CC1", 2, {1, 1, 1, 1, 1, 2, 2, 2}, 2, {1, 1, 1, 0, 0, 2, 2, 2}},
      {"C1CCCCC1C1CCCCC1", 1, std::vector<unsigned>(12, 1), 2, {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}},
      {"C1CCC2(C1)CCCCC2", 1, std::vector<unsigned>(10, 1), 1, std::vector<unsigned>(10, 1)},
      {"C1=CC=C2C=CC=CC2=C1", 1, std::vector<unsigned>(10, 1), 1, std::vector<unsigned>(10, 1)},
  };
  for (const Case& c : cases) {
    const Mol mol = kxtest::BuildMol(c.text);
    KxFindRingAtomsAndBonds(*mol);
    // The arrays are prefilled with 99, so an entry the call fails to write, including 0 for a
    // chain atom, shows up in the comparison.
    std::vector<unsigned> parts(mol->GetMaxAtomIdx(), 99), sys(mol->GetMaxAtomIdx(), 99);
    EXPECT_EQ(KxDetermineComponents(*mol, parts.data()), c.components) << c.text;
    EXPECT_EQ(parts, c.parts) << c.text;
    EXPECT_EQ(KxDetermineRingSystems(*mol, sys.data()), c.systems) << c.text;
    EXPECT_EQ(sys, c.sys) << c.text;
  }
}

TEST(RingSystems, DeletedAtomsNumberZero) {
  const Mol mol = kxtest::BuildMol("CCC.C");
  // Deleting the middle atom splits the chain into atoms 0 and 2. GetMaxAtomIdx stays 4, and the
  // deleted index numbers 0. No ring perception is run, since component numbering does not read
  // the ring flags.
  mol->DeleteAtom(AtomsOf(*mol)[1]);
  std::vector<unsigned> parts(mol->GetMaxAtomIdx(), 99);
  EXPECT_EQ(KxDetermineComponents(*mol, parts.data()), 3u);
  EXPECT_EQ(parts, (std::vector<unsigned>{1, 0, 2, 3}));
}

TEST(PartPredicate, SelectsOnePartAndCopiesOwnArray) {
  const Mol mol = kxtest::BuildMol("C1CC1CC.C1CC1");
  KxFindRingAtomsAndBonds(*mol);
  std::vector<unsigned> sys(mol->GetMaxAtomIdx());
  KxDetermineRingSystems(*mol, sys.data());
  auto pred = std::make_unique<KxPartPredT<KxAtomBase>>(sys.data(), static_cast<uint32_t>(sys.size()), 2u);
  // The original predicate is destroyed and the source array zeroed before use. The copy must
  // still select system 2, the last three atoms, from its own array.
  std::unique_ptr<KxUnaryPredicate<KxAtomBase>> copy(pred->CreateCopy());
  pred.reset();
  sys.assign(sys.size(), 0);
  const std::vector<KxAtomBase*> atoms = AtomsOf(*mol);
  std::string picked;
  for (const KxAtomBase* a : atoms) picked += (*copy)(*a) ? '1' : '0';
  EXPECT_EQ(picked, "00000111");

  // Bond parts; an index past the array is never selected.
  std::vector<unsigned> bondParts = {1, 1, 1};
  // Only bond indices 0 to 2 fall inside the three-entry array. The other five bonds of the eight
  // are past its end and come out false.
  const KxPartPredT<KxBondBase> bondPred(bondParts.data(), 3, 1);
  std::string bonds;
  for (const KxBondBase* b : BondsOf(*mol)) bonds += bondPred(*b) ? '1' : '0';
  EXPECT_EQ(bonds, "11100000");
}

TEST(RingScale, LargeRingsChainsGridsAndCagesStayIterative) {
  // Recursion over these would need a native stack frame per atom.
  const Mol big = Cycle(100000);
  KxFindRingAtomsAndBonds(*big);
  const std::vector<KxAtomBase*> bigAtoms = AtomsOf(*big);
  EXPECT_TRUE(bigAtoms[50000]->IsInRing());
  // The only ring holds every atom, so the smallest size equals the atom count, 100,000.
  EXPECT_EQ(KxAtomGetSmallestRingSize(*bigAtoms[0]), 100000u);
  EXPECT_EQ(KxBondGetSmallestRingSize(*BondsOf(*big)[7]), 100000u);
  EXPECT_TRUE(KxAtomIsInRingSize(*bigAtoms[3], 100000));
  EXPECT_FALSE(KxAtomIsInRingSize(*bigAtoms[3], 99999));

  std::vector<std::pair<unsigned, unsigned>> chainEdges;
  for (unsigned i = 1; i < 100000; ++i) chainEdges.push_back({i - 1, i});
  const Mol chain = FromEdges(100000, chainEdges);
  KxFindRingAtomsAndBonds(*chain);
  std::vector<unsigned> parts(chain->GetMaxAtomIdx());
  EXPECT_EQ(KxDetermineComponents(*chain, parts.data()), 1u);
  // The array is reused; a chain has no ring atom, so it yields no ring system.
  EXPECT_EQ(KxDetermineRingSystems(*chain, parts.data()), 0u);

  const Mol macro = Cycle(2000);
  KxFindRingAtomsAndBonds(*macro);
  std::vector<KxAtomBase*> ring;
  ASSERT_TRUE(KxGetAtomRingOfSize(AtomsOf(*macro)[10], 2000, ring));
  EXPECT_TRUE(IsPathRing(ring));

  const Mol grid = SquareGrid(11, 11);
  KxFindRingAtomsAndBonds(*grid);
  for (const KxBondBase* b : BondsOf(*grid)) ASSERT_TRUE(b->IsInRing());
  // Index 60 is row 5, column 5 of the 11 by 11 grid: the centre atom, which lies on four squares.
  const KxAtomBase& centre = *AtomsOf(*grid)[60];
  EXPECT_EQ(KxAtomGetSmallestRingSize(centre), 4u);
  // An eight-atom cycle through the centre is the border of a 2 by 2 block of squares with the
  // centre at one corner.
  EXPECT_TRUE(KxAtomIsInRingSize(centre, 8));
  EXPECT_FALSE(KxAtomIsInRingSize(centre, 9));  // a square grid has no odd cycle
  std::vector<unsigned> sys(grid->GetMaxAtomIdx());
  EXPECT_EQ(KxDetermineRingSystems(*grid, sys.data()), 1u);
}

}  // namespace
}  // namespace KxChem
