#include "chem/molecule/live_items.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chem/molecule/compact_mol.h"
#include "chem/molecule/graph_mol.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/query_mol.h"

namespace KxChem {
namespace {

// What the iterator walks, in order.
template <class T>
std::vector<T*> Walked(KxIterBase<T>* iter) {
  std::vector<T*> out;
  const std::unique_ptr<KxIterBase<T>> it(iter);
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

// A ring of `n` carbons, atom i bonded to atom i + 1.
void MakeRing(KxMolBase& mol, unsigned n) {
  std::vector<KxAtomBase*> atoms;
  for (unsigned i = 0; i < n; ++i) atoms.push_back(mol.NewAtom(6));
  for (unsigned i = 0; i < n; ++i) mol.NewBond(atoms[i], atoms[(i + 1) % n], 1);
}

// The lists read off a graph molecule's item vectors must be what its
// iterators walk, in the same order, through every state of the molecule:
// fresh, past the embedded blocks, with atoms and bonds deleted but not yet
// swept, reordered, swept. Other classes (multi-conformer, query, compact)
// are walked and must give the same lists too.
TEST(LiveItems, EqualTheIteratorWalksInEveryState) {
  const auto check = [](const KxMolBase& mol, const char* state) {
    SCOPED_TRACE(state);
    EXPECT_EQ(KxListLiveAtoms(mol), Walked(mol.GetAtoms()));
    EXPECT_EQ(KxListLiveBonds(mol), Walked(mol.GetBonds()));
    EXPECT_EQ(KxListLiveAtoms(mol).size(), mol.NumAtoms());
    EXPECT_EQ(KxListLiveBonds(mol).size(), mol.NumBonds());
  };
  KxGraphMolecule graph;
  check(graph, "empty");
  EXPECT_NE(KxGraphStorageOf(graph), nullptr);
  MakeRing(graph, 40);
  check(graph, "fresh");
  std::vector<KxAtomBase*> atoms = Walked(graph.GetAtoms());
  std::vector<KxBondBase*> bonds = Walked(graph.GetBonds());
  ASSERT_TRUE(graph.DeleteBond(bonds[3]));
  ASSERT_TRUE(graph.DeleteAtom(atoms[0]));
  ASSERT_TRUE(graph.DeleteAtom(atoms[17]));
  check(graph, "deleted, not swept");
  EXPECT_EQ(KxListLiveAtoms(graph).size(), 38u);
  atoms = Walked(graph.GetAtoms());
  bonds = Walked(graph.GetBonds());
  ASSERT_TRUE(graph.OrderAtoms({atoms[5], atoms[2], atoms[30]}));
  ASSERT_TRUE(graph.OrderBonds({bonds[7], bonds[1]}));
  check(graph, "reordered");
  EXPECT_EQ(KxListLiveAtoms(graph).front(), atoms[5]);
  ASSERT_TRUE(graph.Sweep());
  check(graph, "swept");

  std::unique_ptr<KxMCMolBase> conformers(KxNewMCMolOfPrecision(graph, 1));
  ASSERT_NE(conformers, nullptr);
  EXPECT_EQ(KxGraphStorageOf(*conformers), nullptr);
  check(*conformers, "multi-conformer");
  KxQueryMolecule query;
  MakeRing(query, 6);
  EXPECT_EQ(KxGraphStorageOf(query), nullptr);
  check(query, "query");
  std::unique_ptr<KxMolBase> compact(KxNewMiniMol(graph));
  EXPECT_EQ(KxGraphStorageOf(*compact), nullptr);
  check(*compact, "compact");
}

}  // namespace
}  // namespace KxChem
