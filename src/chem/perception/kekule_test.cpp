#include "chem/perception/kekule.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chem/molecule/mol_factory.h"
#include "chem/perception/mol_builder_test_util.h"
#include "test_support.h"

namespace KxChem {
namespace {

using Mol = std::unique_ptr<KxMolBase>;
using kxtest::AtomsOf;
using kxtest::BondsOf;

std::string Orders(const KxMolBase& mol) {
  std::string out;
  for (const KxBondBase* b : BondsOf(mol)) out += static_cast<char>('0' + b->GetOrder());
  return out;
}

// Whether every atom on a type-5 bond that lacks a double bond has
// valence below the carbon-like target (here: every such atom has exactly
// one double bond among its type-5 bonds, or none needed).
unsigned DoubleBondsAt(const KxAtomBase& atom) {
  unsigned n = 0;
  const std::unique_ptr<KxIterBase<KxBondBase>> it(atom.GetBonds());
  for (; it->IsValid(); it->Next()) n += it->Current().GetOrder() == 2 ? 1 : 0;
  return n;
}

// The first structure in bond index order, double before single, found
// the slow way: every assignment of the type-5 bonds in that order, the
// first in which each atom with `needs` set has exactly one double bond and
// no other atom has one. Empty when there is none.
struct Reference {
  std::vector<KxBondBase*> cand;
  std::vector<int> needs;  // by atom index: 1 needs a double bond
  std::vector<int> doubles;
  std::vector<char> choice;

  bool Search(size_t k) {
    if (k == cand.size()) {
      for (size_t a = 0; a < needs.size(); ++a)
        if (needs[a] == 1 && doubles[a] != 1) return false;
      return true;
    }
    const unsigned u = cand[k]->GetBgnIdx(), v = cand[k]->GetEndIdx();
    if (needs[u] == 1 && needs[v] == 1 && doubles[u] == 0 && doubles[v] == 0) {
      ++doubles[u], ++doubles[v];
      choice[k] = '2';
      if (Search(k + 1)) return true;
      --doubles[u], --doubles[v];
    }
    choice[k] = '1';
    return Search(k + 1);
  }
};

std::vector<KxBondBase*> AtomBonds(const KxAtomBase& atom) {
  std::vector<KxBondBase*> out;
  const std::unique_ptr<KxIterBase<KxBondBase>> it(atom.GetBonds());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

// The backtracking search written out plainly, recursion and all, over
// the molecule's own bond lists: what the failure path must leave behind
// to the byte. Carbons only; one needs a double bond when its valence,
// aromatic bonds counted single, is below 4.
struct Literal {
  std::vector<KxBondBase*> bonds;  // by bond index
  std::vector<unsigned> need, fixed;
  std::vector<unsigned char> order;

  bool Propagate(const KxAtomBase* atom, unsigned s) {
    const unsigned a = atom->GetIdx();
    std::vector<KxBondBase*> open;
    for (KxBondBase* b : AtomBonds(*atom))
      if (fixed[b->GetIdx()] == 0) open.push_back(b);
    if (open.empty()) return need[a] != 0;
    if (need[a] != 0) {
      for (KxBondBase* b : AtomBonds(*atom)) {
        if (fixed[b->GetIdx()] != 0) continue;
        order[b->GetIdx()] = 1;
        fixed[b->GetIdx()] = s;
        if (!Propagate(b->GetNbr(atom), s)) return false;
      }
      return true;
    }
    if (open.size() > 1) return true;
    need[a] = s;
    order[open[0]->GetIdx()] = 2;
    fixed[open[0]->GetIdx()] = s;
    const KxAtomBase* other = open[0]->GetNbr(atom);
    if (need[other->GetIdx()] != 0) return false;
    need[other->GetIdx()] = s;
    return Propagate(other, s);
  }

  bool Assign(const std::vector<KxBondBase*>& cand, unsigned start, unsigned s) {
    unsigned i = start;
    while (i < cand.size() && (!cand[i] || fixed[i] != 0)) ++i;
    if (i == cand.size()) return true;
    order[i] = 2;
    fixed[i] = s;
    need[cand[i]->GetBgnIdx()] = need[cand[i]->GetEndIdx()] = s + 1;
    if (Propagate(cand[i]->GetBgn(), s + 1) && Propagate(cand[i]->GetEnd(), s + 2) && Assign(cand, i + 1, s + 3))
      return true;
    for (unsigned& n : need) n = n >= s + 1 ? 0 : n;
    for (unsigned& f : fixed) f = f >= s + 1 ? 0 : f;
    order[i] = 1;
    if (!Propagate(cand[i]->GetBgn(), s + 1) || !Propagate(cand[i]->GetEnd(), s + 2)) return false;
    return Assign(cand, i + 1, s + 3);
  }

  void Collect(const KxAtomBase* atom, std::vector<KxBondBase*>& in, unsigned& k) {
    for (KxBondBase* b : AtomBonds(*atom)) {
      if (fixed[b->GetIdx()] != 0 || in[b->GetIdx()]) continue;
      in[b->GetIdx()] = b;
      ++k;
      Collect(b->GetNbr(atom), in, k);
    }
  }

  bool Search() {
    bool result = true;
    unsigned s = 2;
    for (unsigned i = 0; i < bonds.size(); ++i) {
      if (!bonds[i] || fixed[i] != 0) continue;
      std::vector<KxBondBase*> in(bonds.size(), nullptr);
      in[i] = bonds[i];
      unsigned k = 0;
      Collect(bonds[i]->GetBgn(), in, k);
      Collect(bonds[i]->GetEnd(), in, k);
      if (!Assign(in, i, s)) result = false;
      s += 1 + k;
    }
    return result;
  }

  // KxKekulize's result and orders (in GetBonds order), worked this way.
  std::pair<bool, std::string> Kekulize(const KxMolBase& mol) {
    const std::vector<KxBondBase*> all = BondsOf(mol);
    bonds.assign(mol.GetMaxBondIdx(), nullptr);
    need.assign(mol.GetMaxAtomIdx(), 1);
    fixed.assign(bonds.size(), 1);
    order.assign(bonds.size(), 1);
    for (KxBondBase* b : all) {
      if (b->GetIntType() != 5) {
        order[b->GetIdx()] = static_cast<unsigned char>(b->GetIntType());
        continue;
      }
      bonds[b->GetIdx()] = b;
      fixed[b->GetIdx()] = 0;
    }
    for (const KxAtomBase* atom : AtomsOf(mol)) {
      unsigned valence = atom->GetImplicitHCount(), onAromatic = 0;
      for (const KxBondBase* b : AtomBonds(*atom)) {
        valence += b->GetIntType() == 5 ? 1 : b->GetIntType();
        onAromatic += b->GetIntType() == 5 ? 1 : 0;
      }
      need[atom->GetIdx()] = onAromatic != 0 && valence < 4 ? 0 : 1;
    }
    for (KxBondBase*& b : bonds)
      if (b && (need[b->GetBgnIdx()] != 0 || need[b->GetEndIdx()] != 0)) {
        fixed[b->GetIdx()] = 1;
        b = nullptr;
      }
    bool ok = true;
    if (mol.GetMaxAtomIdx() < 256) {
      ok = Assign(bonds, 0, 2);
      if (!ok) Search();
    } else {
      ok = Search();
    }
    std::string out;
    for (const KxBondBase* b : all) out += static_cast<char>('0' + order[b->GetIdx()]);
    return {ok, out};
  }
};

TEST(Kekulize, SuccessesGiveTheFirstStructureInBondOrder) {
  struct Case {
    const char* name;
    const char* text;
    const char* orders;  // expected bond orders in GetBonds order; empty: checked against the reference only
  };
  const Case cases[] = {
      {"benzene", "c1ccccc1", "212121"},
      {"pyridine", "c1ccncc1", "212121"},
      {"pyrrole", "c1cc[nH]c1", "12112"},
      {"thiophene", "c1cc[s]c1", "12112"},
      {"naphthalene", "c1ccc2ccccc2c1", ""},
      {"azulene", "c1ccc2cccc2cc1", ""},
      {"anthracene", "c1ccc2cc3ccccc3cc2c1", ""},
      {"phenanthrene", "c1ccc2c(c1)ccc1ccccc21", ""},
      {"pyrene", "c1cc2ccc3cccc4ccc(c1)c2c34", ""},
      {"indole", "c1ccc2[nH]ccc2c1", ""},
      {"purine", "c1ncc2[nH]cnc2n1", ""},
      {"biphenylene", "c1ccc2c(c1)c1ccccc21", ""},
      {"toluene with plain bonds", "Cc1ccccc1", "1212121"},
      {"no aromatic bonds", "C=CC#N", "213"},
  };
  for (const Case& c : cases) {
    const Mol mol = kxtest::BuildMol(c.text);
    Reference ref;
    ref.needs.assign(mol->GetMaxAtomIdx(), 0);
    for (KxBondBase* b : BondsOf(*mol))
      if (b->GetIntType() == 5) {
        ref.cand.push_back(b);
        ref.needs[b->GetBgnIdx()] = ref.needs[b->GetEndIdx()] = 1;
      }
    for (const KxBondBase* b : BondsOf(*mol)) {  // [nH], [s]: saturated, never double
      for (const KxAtomBase* a : {b->GetBgn(), b->GetEnd()})
        if (a->GetAtomicNum() != 6 && a->GetExplicitDegree() + a->GetImplicitHCount() == 3) ref.needs[a->GetIdx()] = 0;
      if (b->GetBgn()->GetAtomicNum() == 16) ref.needs[b->GetBgnIdx()] = 0;
      if (b->GetEnd()->GetAtomicNum() == 16) ref.needs[b->GetEndIdx()] = 0;
    }
    ref.doubles.assign(ref.needs.size(), 0);
    ref.choice.assign(ref.cand.size(), '1');
    ASSERT_TRUE(ref.Search(0)) << c.name;

    EXPECT_TRUE(KxKekulize(*mol)) << c.name;
    std::string got;
    for (KxBondBase* b : ref.cand) got += static_cast<char>('0' + b->GetOrder());
    EXPECT_EQ(got, std::string(ref.choice.begin(), ref.choice.end())) << c.name;
    if (*c.orders) {
      EXPECT_EQ(Orders(*mol), c.orders) << c.name;
    }
    for (const KxBondBase* b : ref.cand) EXPECT_EQ(b->GetIntType(), 5u) << c.name;
  }
}

// Graph and multi-conformer molecules are read in place, other molecules
// (and those with deleted items) through their iterators: the same orders.
TEST(Kekulize, SameOrdersOnEveryMoleculeClass) {
  for (const char* text : {"c1ccc2ccccc2c1-c1cc[nH]c1", "c1ccccc1.c1cccc1C", "c1ccc2cc3ccccc3cc2c1"}) {
    const Mol plain = kxtest::BuildMol(text);
    const bool ok = KxKekulize(*plain);
    const std::string expected = Orders(*plain);

    const Mol deleted = kxtest::BuildMol(text);
    deleted->DeleteAtom(deleted->NewAtom(6));
    EXPECT_EQ(KxKekulize(*deleted), ok) << text;
    EXPECT_EQ(Orders(*deleted), expected) << text;

    const Mol compact(KxNewMolBase(*kxtest::BuildMol(text), KxMolBaseType::Compact));
    EXPECT_EQ(KxKekulize(*compact), ok) << text;
    EXPECT_EQ(Orders(*compact), expected) << text;

    const std::unique_ptr<KxMCMolBase> mc(KxNewMCMolBase(*kxtest::BuildMol(text), KxMCMolBaseType::Double));
    EXPECT_EQ(KxKekulize(*mc), ok) << text;
    EXPECT_EQ(Orders(*mc), expected) << text;
  }
}

TEST(Kekulize, RandomGraphsAgreeWithExhaustiveSearch) {
  // Carbons of up to three aromatic bonds, each needing one double bond;
  // fixed seed, so the same graphs every run.
  uint64_t seed = 0x2545f4914f6cdd1dull;
  auto next = [&seed](unsigned n) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<unsigned>(seed % n);
  };
  unsigned solved = 0, unsolvable = 0;
  for (int round = 0; round < 400; ++round) {
    Mol mol(KxNewMolBase(KxMolBaseType::Graph));
    const unsigned n = 4 + next(11);
    std::vector<KxAtomBase*> atoms;
    for (unsigned i = 0; i < n; ++i) atoms.push_back(mol->NewAtom(6));
    const unsigned tries = n + next(n);
    for (unsigned t = 0; t < tries; ++t) {
      KxAtomBase* a = atoms[next(n)];
      KxAtomBase* b = atoms[next(n)];
      if (a == b || a->IsConnected(b) || a->GetExplicitDegree() == 3 || b->GetExplicitDegree() == 3) continue;
      mol->NewBond(a, b, 1)->SetIntType(5);
    }
    Reference ref;
    ref.needs.assign(n, 0);
    for (KxAtomBase* a : atoms) {
      a->SetImplicitHCount(3 - a->GetExplicitDegree());
      ref.needs[a->GetIdx()] = a->GetExplicitDegree() > 0 ? 1 : 0;
    }
    ref.cand = BondsOf(*mol);
    ref.doubles.assign(n, 0);
    ref.choice.assign(ref.cand.size(), '1');
    const bool exists = ref.Search(0);
    const auto [literalOk, literalOrders] = Literal().Kekulize(*mol);
    ASSERT_EQ(literalOk, exists) << "round " << round;
    ASSERT_EQ(KxKekulize(*mol), exists) << "round " << round;
    if (!exists) {
      ++unsolvable;
      EXPECT_EQ(Orders(*mol), literalOrders) << "round " << round;
      continue;
    }
    ++solved;
    EXPECT_EQ(Orders(*mol), std::string(ref.choice.begin(), ref.choice.end())) << "round " << round;
  }
  EXPECT_GT(solved, 50u);
  EXPECT_GT(unsolvable, 50u);
}

TEST(Kekulize, SingleRingsWithBondsMadeInAnyOrder) {
  // Even rings alone and beside a fused pair, their bonds made in rotated
  // and reversed orders, so that the lowest bond sits anywhere on the ring.
  for (const unsigned size : {4u, 6u, 8u, 5u}) {
    for (unsigned rotate = 0; rotate < size; ++rotate) {
      for (const bool reversed : {false, true}) {
        for (const bool withNaphthalene : {false, true}) {
          const Mol mol = withNaphthalene ? kxtest::BuildMol("c1ccc2ccccc2c1") : Mol(KxNewMolBase(KxMolBaseType::Graph));
          std::vector<KxAtomBase*> atoms;
          for (unsigned i = 0; i < size; ++i) atoms.push_back(mol->NewAtom(6));
          for (unsigned k = 0; k < size; ++k) {
            const unsigned i = (reversed ? size - k : k) + rotate;
            mol->NewBond(atoms[i % size], atoms[(i + 1) % size], 1)->SetIntType(5);
          }
          Reference ref;
          ref.needs.assign(mol->GetMaxAtomIdx(), 0);
          for (KxAtomBase* a : AtomsOf(*mol)) {
            a->SetImplicitHCount(3 - a->GetExplicitDegree());
            ref.needs[a->GetIdx()] = 1;
          }
          ref.cand = BondsOf(*mol);
          ref.doubles.assign(ref.needs.size(), 0);
          ref.choice.assign(ref.cand.size(), '1');
          const bool exists = ref.Search(0);
          const std::string what = std::to_string(size) + " rotated " + std::to_string(rotate) +
                                   (reversed ? " reversed" : "") + (withNaphthalene ? " with naphthalene" : "");
          ASSERT_EQ(KxKekulize(*mol), exists) << what;
          EXPECT_EQ(exists, size % 2 == 0) << what;
          if (exists) {
            EXPECT_EQ(Orders(*mol), std::string(ref.choice.begin(), ref.choice.end())) << what;
          }
        }
      }
    }
  }
}

// Carbons joined by aromatic bonds in the order given, each with
// hydrogens up to three bonds: every one needs a double bond.
Mol CarbonGraph(unsigned numAtoms, const std::vector<std::pair<unsigned, unsigned>>& bonds) {
  Mol mol(KxNewMolBase(KxMolBaseType::Graph));
  std::vector<KxAtomBase*> a;
  for (unsigned i = 0; i < numAtoms; ++i) a.push_back(mol->NewAtom(6));
  for (const auto& [p, q] : bonds) mol->NewBond(a[p], a[q], 1)->SetIntType(5);
  for (KxAtomBase* atom : a) atom->SetImplicitHCount(3 - atom->GetExplicitDegree());
  return mol;
}

std::vector<std::pair<unsigned, unsigned>> Chain(unsigned from, unsigned n, bool closed) {
  std::vector<std::pair<unsigned, unsigned>> out;
  for (unsigned i = 0; i + 1 < n; ++i) out.emplace_back(from + i, from + i + 1);
  if (closed) out.emplace_back(from + n - 1, from);
  return out;
}

// Without a Kekule structure every candidate keeps what the last attempt of
// the search left: bonds of a failed attempt may stay double (an atom can
// end with two), and a set that has a structure may get its second one.
TEST(Kekulize, FailuresLeaveTheLastAttempt) {
  struct Case {
    const char* name;
    Mol mol;
    const char* orders;  // worked by hand; empty: the plain search's only
  };
  std::vector<Case> cases;
  cases.push_back({"five-ring", kxtest::BuildMol("c1cccc1"), "11212"});
  cases.push_back({"seven-ring", kxtest::BuildMol("c1cccccc1"), ""});
  // The benzene's first structure was undone with everything after it: the
  // last attempt has its first bond single. In the chain of five the last
  // attempt leaves its first bond single and the last double; the second,
  // left open by the undo, is then a set of its own and gets double.
  cases.push_back({"benzene beside a saturated ring", kxtest::BuildMol("c1ccccc1.c1cc[cH2]cc1"), "121212121112"});
  cases.push_back({"odd ring, then benzene", kxtest::BuildMol("c1cccc1.c1ccccc1"), ""});
  cases.push_back({"indenyl", kxtest::BuildMol("c1ccc2cccc2c1"), ""});
  cases.push_back({"naphthalene and a five-ring", kxtest::BuildMol("c1ccc2ccccc2c1-c1cccc1"), ""});
  cases.push_back({"three-chain", CarbonGraph(3, Chain(0, 3, false)), ""});
  cases.push_back({"five-chain from its middle", CarbonGraph(5, {{2, 3}, {3, 4}, {2, 1}, {1, 0}}), ""});
  cases.push_back({"eleven-ring bonds reversed", CarbonGraph(11, [] {
                     auto b = Chain(0, 11, true);
                     return std::vector(b.rbegin(), b.rend());
                   }()),
                   ""});
  {
    // 263 atom indices: the component search alone, an odd ring first and
    // a seven-ring among benzenes.
    std::vector<std::pair<unsigned, unsigned>> bonds = Chain(0, 5, true);
    unsigned n = 5;
    for (unsigned r = 0; r < 43; ++r, n += 6)
      for (const auto& b : r == 20 ? Chain(n, 7, true) : Chain(n, 6, true)) bonds.push_back(b);
    ++n;
    cases.push_back({"263 atoms", CarbonGraph(n, bonds), ""});
  }
  for (Case& c : cases) {
    const auto [ok, orders] = Literal().Kekulize(*c.mol);
    EXPECT_FALSE(ok) << c.name;
    if (*c.orders) {
      EXPECT_EQ(orders, c.orders) << c.name;
    }
    EXPECT_FALSE(KxKekulize(*c.mol)) << c.name;
    EXPECT_EQ(Orders(*c.mol), orders) << c.name;
  }

  // The component search on caller arrays, as bond perception from 3D uses
  // it: indenyl, then benzene.
  const Mol mol = kxtest::BuildMol("c1ccc2cccc2c1.c1ccccc1");
  Literal ref;
  ref.bonds = BondsOf(*mol);
  ref.need.assign(mol->GetMaxAtomIdx(), 0);
  ref.fixed.assign(ref.bonds.size(), 0);
  ref.order.assign(ref.bonds.size(), 1);
  std::vector<KxBondBase*> cand = ref.bonds;
  std::vector<unsigned> need = ref.need, fixed = ref.fixed;
  std::vector<unsigned char> order = ref.order;
  EXPECT_FALSE(ref.Search());
  EXPECT_FALSE(KxKekuleSearch(cand.data(), need.data(), static_cast<unsigned>(need.size()), fixed.data(),
                              static_cast<unsigned>(fixed.size()), order.data()));
  EXPECT_EQ(order, ref.order);
  EXPECT_EQ(need, ref.need);
  EXPECT_EQ(fixed, ref.fixed);
}

TEST(Kekulize, InvalidTypes) {
  for (unsigned bad : {0u, 6u}) {
    const Mol mol = kxtest::BuildMol("c1ccccc1CC");
    const std::vector<KxBondBase*> bonds = BondsOf(*mol);
    bonds[0]->SetOrder(2);
    bonds[6]->SetIntType(bad);
    bonds[7]->SetOrder(3);
    kxtest::StderrCapture err;
    EXPECT_FALSE(KxKekulize(*mol));
    EXPECT_EQ(err.Lines(), std::vector<std::string>{"Warning: KxKekulize invalid integer bond type!"});
    EXPECT_EQ(Orders(*mol), "11111113");  // converted up to the bad bond, untouched after it
  }
}

// A square grid of atoms joined by type-5 bonds, every atom needing one
// double bond (nitrogen with hydrogens up to valence 4, target 5).
Mol AromaticGrid(unsigned rows, unsigned cols) {
  Mol mol(KxNewMolBase(KxMolBaseType::Graph));
  std::vector<KxAtomBase*> a;
  for (unsigned i = 0; i < rows * cols; ++i) a.push_back(mol->NewAtom(7));
  for (unsigned r = 0; r < rows; ++r)
    for (unsigned c = 0; c < cols; ++c) {
      if (c + 1 < cols) mol->NewBond(a[r * cols + c], a[r * cols + c + 1], 1)->SetIntType(5);
      if (r + 1 < rows) mol->NewBond(a[r * cols + c], a[(r + 1) * cols + c], 1)->SetIntType(5);
    }
  for (KxAtomBase* atom : a) atom->SetImplicitHCount(4 - atom->GetExplicitDegree());
  return mol;
}

Mol AromaticRing(unsigned n) {
  Mol mol(KxNewMolBase(KxMolBaseType::Graph));
  std::vector<KxAtomBase*> a;
  for (unsigned i = 0; i < n; ++i) a.push_back(mol->NewAtom(6));
  for (unsigned i = 0; i < n; ++i) mol->NewBond(a[i], a[(i + 1) % n], 1)->SetIntType(5);
  for (KxAtomBase* atom : a) atom->SetImplicitHCount(1);
  return mol;
}

TEST(Kekulize, LargeAndDenselyFusedSystemsFinish) {
  // 121 atoms that all need a double bond: no structure, and a search
  // trying choices would meet an exponential number of dead ends.
  // Past its work budget the search gives way to the matching: at most one
  // double bond per atom, as many as fit.
  const Mol odd = AromaticGrid(11, 11);
  EXPECT_FALSE(KxKekulize(*odd));
  unsigned oddDoubles = 0;
  for (const KxAtomBase* atom : AtomsOf(*odd)) {
    ASSERT_LE(DoubleBondsAt(*atom), 1u);
    oddDoubles += DoubleBondsAt(*atom);
  }
  EXPECT_EQ(oddDoubles, 120u);
  const Mol even = AromaticGrid(10, 12);
  EXPECT_TRUE(KxKekulize(*even));
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(even->GetAtoms());
  for (; it->IsValid(); it->Next()) ASSERT_EQ(DoubleBondsAt(it->Current()), 1u);

  // Dodecahedrane with every bond aromatic: twenty three-connected carbons,
  // a cage of fused five-rings.
  Mol cage(KxNewMolBase(KxMolBaseType::Graph));
  std::vector<KxAtomBase*> c;
  for (unsigned i = 0; i < 20; ++i) c.push_back(cage->NewAtom(6));
  for (unsigned i = 0; i < 10; ++i) {
    cage->NewBond(c[i], c[(i + 1) % 10], 1)->SetIntType(5);
    cage->NewBond(c[i], c[10 + i], 1)->SetIntType(5);
    cage->NewBond(c[10 + i], c[10 + (i + 2) % 10], 1)->SetIntType(5);
  }
  EXPECT_TRUE(KxKekulize(*cage));
  for (const KxAtomBase* atom : c) EXPECT_EQ(DoubleBondsAt(*atom), 1u);

  const Mol big = AromaticRing(100000);
  EXPECT_TRUE(KxKekulize(*big));
  const std::vector<KxBondBase*> bonds = BondsOf(*big);
  EXPECT_EQ(bonds[0]->GetOrder(), 2u);
  EXPECT_EQ(bonds[99999]->GetOrder(), 1u);
  EXPECT_FALSE(KxKekulize(*AromaticRing(99999)));
}

TEST(KekuleSearch, CallerArraysAndClosedAtoms) {
  // Benzene bonds as candidates, atom 0 closed: its two bonds stay single,
  // the chain of five atoms cannot be completed.
  const Mol mol = kxtest::BuildMol("C1CCCCC1");
  std::vector<KxBondBase*> cand = BondsOf(*mol);
  std::vector<unsigned> need(6, 0), fixed(6, 0);
  std::vector<unsigned char> order(6, 1);
  need[0] = 1;
  EXPECT_FALSE(KxKekuleSearch(cand.data(), need.data(), 6, fixed.data(), 6, order.data()));
  EXPECT_EQ(order[0], 1);
  EXPECT_EQ(order[5], 1);
  for (unsigned f : fixed) EXPECT_NE(f, 0u);

  need.assign(6, 0);
  fixed.assign(6, 0);
  EXPECT_TRUE(KxKekuleSearch(cand.data(), need.data(), 6, fixed.data(), 6, order.data()));
  EXPECT_EQ(std::string(order.begin(), order.end()), std::string("\2\1\2\1\2\1", 6));
  for (unsigned n : need) EXPECT_NE(n, 0u);
  EXPECT_TRUE(KxKekuleSearch(cand.data(), need.data(), 6, fixed.data(), 0, order.data()));
}

}  // namespace
}  // namespace KxChem
