/*
 * Checks that each factory code maps to the right class, identified by its GetType hash. Warnings
 * for unknown codes are captured from stderr with kxtest::StderrCapture and counted. The tests
 * also check that copies carry the source's atoms, bonds, coordinates, title and data. For
 * KxGraphMol they check ownership, copying, assignment and its use as a generic-data value.
 */
#include "chem/molecule/mol_factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/graph_mol.h"
#include "test_support.h"

namespace KxChem {
namespace {

// Whole warning line as captured; tests compare full line lists with it or count the lines that
// start with it.
const std::string kNoMolBase = "Warning: nonexistent KxMolBase type requested";

// Two bonded atoms with coordinates, a title and one data item.
void FillSmall(KxMolBase& mol) {
  KxAtomBase* c = mol.NewAtom(6);
  KxAtomBase* o = mol.NewAtom(8);
  mol.NewBond(c, o, 2);
  // x, y, z of the carbon, then of the oxygen, so the oxygen's x is xyz[3] = 1.25, the value the
  // copy tests read back.
  const double xyz[6] = {0, 0, 0, 1.25, 0, 0};
  mol.SetCoords(xyz);
  mol.SetTitle("formaldehyde");
  // A data item of value 42 under the numeric key 1500; copies must return it under the same key.
  mol.SetData<int>(1500u, 42);
}

TEST(NewMolBase, GraphCodeMakesAnEmptyGraphMoleculeQuietly) {
  kxtest::StderrCapture err;
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  ASSERT_NE(mol, nullptr);
  EXPECT_EQ(mol->GetType(), 0xd4313c97a5eefb8dull);
  EXPECT_EQ(mol->NumAtoms(), 0u);
  EXPECT_EQ(mol->GetImpl(), nullptr) << "no generic data";
  EXPECT_EQ(err.Text(), "");
}

TEST(NewMolBase, CompactCodeMakesACompactMolecule) {
  KxGraphMolecule source;
  FillSmall(source);
  // Capture starts only after the source is built, so only warnings from the factory calls below
  // are seen.
  kxtest::StderrCapture err;
  std::unique_ptr<KxMolBase> empty(KxNewMolBase(KxMolBaseType::Compact));
  std::unique_ptr<KxMolBase> copy(KxNewMolBase(source, KxMolBaseType::Compact));
  EXPECT_EQ(empty->GetType(), KxMolTypeHashes::MiniMol);
  EXPECT_EQ(copy->GetType(), KxMolTypeHashes::MiniMol);
  EXPECT_EQ(copy->NumBonds(), 1u);
  EXPECT_EQ(err.Text(), "");

  // A holder built from a compact molecule holds a compact molecule.
  KxGraphMol held(*copy);
  EXPECT_EQ(held->GetType(), KxMolTypeHashes::MiniMol);
  EXPECT_EQ(held->NumAtoms(), 2u);
}

TEST(NewMolBase, UnknownCodesWarnOnceAndFallBackToGraph) {
  // 0 lies below the set, 4 is just past Compact (3), and 1000 is far out. Each pass opens its own
  // capture, so exactly one warning line is expected per code.
  for (unsigned type : {0u, 4u, 1000u}) {
    kxtest::StderrCapture err;
    std::unique_ptr<KxMolBase> mol(KxNewMolBase(type));
    ASSERT_NE(mol, nullptr);
    EXPECT_EQ(mol->GetType(), KxMolTypeHashes::GraphMol) << type;
    EXPECT_EQ(err.Lines(), std::vector<std::string>{kNoMolBase}) << type;
  }
}

TEST(NewMolBase, CopyHoldsTheSourceContents) {
  KxGraphMolecule source;
  FillSmall(source);
  // Code 1 is known and 9 is not. Both must give a full graph copy, and only the warning count
  // differs.
  for (unsigned type : {1u, 9u}) {
    kxtest::StderrCapture err;
    std::unique_ptr<KxMolBase> copy(KxNewMolBase(source, type));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(err.CountStartingWith(kNoMolBase), type == 1 ? 0 : 1);
    EXPECT_EQ(copy->GetType(), KxMolTypeHashes::GraphMol);
    EXPECT_EQ(copy->NumAtoms(), 2u);
    EXPECT_EQ(copy->NumBonds(), 1u);
    EXPECT_STREQ(copy->GetTitle(), "formaldehyde");
    EXPECT_EQ(copy->GetData<int>(1500u), 42);
    double xyz[6];
    copy->GetCoords(xyz);
    // xyz[3] is the oxygen's x, 1.25 from FillSmall.
    EXPECT_EQ(xyz[3], 1.25);
  }
}

TEST(NewMCMolBase, CodesPickThePrecisionAndUnknownOnesWarn) {
  KxGraphMolecule source;
  FillSmall(source);
  struct Case { unsigned type; uint64_t hash; bool warns; };
  // The four precision codes map to their own hashes. Codes 0 and 9 fall back to the float kind
  // and warn.
  const Case cases[] = {
      {1, KxMolTypeHashes::MCMolFloat, false},      {2, KxMolTypeHashes::MCMolDouble, false},
      {3, KxMolTypeHashes::MCMolLongDouble, false}, {4, KxMolTypeHashes::MCMolHalf, false},
      {0, KxMolTypeHashes::MCMolFloat, true},       {9, KxMolTypeHashes::MCMolFloat, true},
  };
  for (const Case& c : cases) {
    kxtest::StderrCapture err;
    std::unique_ptr<KxMCMolBase> empty(KxNewMCMolBase(c.type));
    std::unique_ptr<KxMCMolBase> copy(KxNewMCMolBase(source, c.type));
    ASSERT_NE(empty, nullptr) << c.type;
    ASSERT_NE(copy, nullptr) << c.type;
    EXPECT_EQ(empty->GetType(), c.hash) << c.type;
    EXPECT_EQ(copy->GetType(), c.hash) << c.type;
    EXPECT_EQ(copy->NumAtoms(), 2u) << c.type;
    // An unknown code warns twice in one capture, once from the empty factory and once from the
    // copying one.
    EXPECT_EQ(err.CountStartingWith("Warning: nonexistent KxMCMolBase type requested"), c.warns ? 2 : 0) << c.type;
  }
}

TEST(NewQMolBase, UnknownCodesWarnAndStillMakeAQueryMolecule) {
  KxGraphMolecule source;
  FillSmall(source);
  for (unsigned type : {1u, 7u}) {
    kxtest::StderrCapture err;
    std::unique_ptr<KxQMolBase> empty(KxNewQMolBase(type));
    std::unique_ptr<KxQMolBase> built(KxNewQMolBase(source, type));
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(empty->GetType(), KxMolTypeHashes::QMol);
    EXPECT_EQ(built->NumBonds(), 1u);
    // Code 7 warns twice, once per factory call, and code 1 not at all.
    EXPECT_EQ(err.CountStartingWith("Warning: nonexistent KxQMolBase type requested"), type == 1 ? 0 : 2);
  }
}

TEST(GraphMolHolder, FromAMultiConformerMoleculeHoldsAGraphWithTheActiveCoordinates) {
  KxGraphMolecule source;
  FillSmall(source);
  std::unique_ptr<KxMCMolBase> mc(KxNewMCMolBase(source, KxMCMolBaseType::Double));
  ASSERT_NE(mc, nullptr);
  // The second conformer puts the oxygen at (7, 7, 7), so x = 7 tells it apart from the first
  // conformer's 1.25.
  const double moved[6] = {5, 5, 5, 7, 7, 7};
  KxConfBase* second = mc->NewConf(moved);
  ASSERT_NE(second, nullptr);
  mc->SetActive(second);
  // From a multi-conformer source the holder gets a graph molecule carrying the active conformer's
  // coordinates only.
  KxGraphMol held(*mc);
  EXPECT_EQ(held->GetType(), KxMolTypeHashes::GraphMol);
  EXPECT_EQ(held->NumAtoms(), 2u);
  double xyz[6];
  held->GetCoords(xyz);
  EXPECT_EQ(xyz[3], 7.0);

  // The graph factory copying from the multi-conformer molecule takes the same active coordinates.
  std::unique_ptr<KxMolBase> graph(KxNewMolBase(*mc, KxMolBaseType::Graph));
  EXPECT_EQ(graph->GetType(), KxMolTypeHashes::GraphMol);
  EXPECT_EQ(graph->NumBonds(), 1u);
  graph->GetCoords(xyz);
  EXPECT_EQ(xyz[3], 7.0);
}

TEST(GraphMolHolder, HoldsItsOwnMolecule) {
  KxGraphMol empty;
  EXPECT_EQ(empty->GetType(), KxMolTypeHashes::GraphMol);
  {
    kxtest::StderrCapture err;
    // 17 is no KxMolBase code: the holder constructor warns once and still holds a graph molecule.
    KxGraphMol fallback(17u);
    EXPECT_EQ(fallback->GetType(), KxMolTypeHashes::GraphMol);
    EXPECT_EQ(err.Lines(), std::vector<std::string>{kNoMolBase});
  }

  KxGraphMolecule source;
  FillSmall(source);
  KxGraphMol held(source);
  EXPECT_NE(&held.Get(), static_cast<KxMolBase*>(&source));
  EXPECT_EQ(held->NumAtoms(), 2u);
  // The holder owns its own copy, so an atom added to the source afterwards leaves its count at 2.
  source.NewAtom(7);
  EXPECT_EQ(held->NumAtoms(), 2u);

  KxGraphMol copied(held);
  EXPECT_NE(&copied.Get(), &held.Get());
  EXPECT_STREQ(copied->GetTitle(), "formaldehyde");
}

TEST(GraphMolHolder, AssignmentReplacesTheMoleculeExceptOnItself) {
  KxGraphMolecule source;
  FillSmall(source);
  KxGraphMol a(source);
  KxGraphMol b;
  KxMolBase* before = &a.Get();
  KxGraphMol& self = a;
  // Assigning through a reference to itself hits the self check, so the held molecule's address is
  // unchanged.
  a = self;
  EXPECT_EQ(&a.Get(), before);
  EXPECT_EQ(a->NumAtoms(), 2u);

  KxMolBase* old = &b.Get();
  b = a;
  // b's old molecule is replaced by a new copy, which is shared with neither its old self nor a.
  EXPECT_NE(&b.Get(), old);
  EXPECT_NE(&b.Get(), &a.Get());
  EXPECT_EQ(b->NumBonds(), 1u);
}

TEST(GraphMolHolder, IsAGenericDataValue) {
  KxGraphMolecule source;
  FillSmall(source);
  KxGraphMolecule carrier;
  // The holder is stored as generic data under key 1600. CreateMolCopy of the carrier below must
  // copy that item deeply, giving a different held molecule.
  EXPECT_TRUE(carrier.SetData<KxGraphMol>(1600u, KxGraphMol(source)));
  const KxGraphMol& stored = carrier.GetData<KxGraphMol>(1600u);
  EXPECT_EQ(stored->NumAtoms(), 2u);
  std::unique_ptr<KxMolBase> copy(carrier.CreateMolCopy());
  EXPECT_EQ(copy->GetData<KxGraphMol>(1600u)->NumBonds(), 1u);
  EXPECT_NE(&copy->GetData<KxGraphMol>(1600u).Get(), &stored.Get());
}

TEST(ParseInChIText, NullTextIsRefused) {
  KxGraphMolecule mol;
  // A null text is refused before the parser is reached.
  EXPECT_FALSE(KxParseInChIText(nullptr, mol));
}

}  // namespace
}  // namespace KxChem
