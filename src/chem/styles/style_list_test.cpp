/*
 * Tests of the style list: storing, reading and clearing it, an item of the wrong type under its
 * tag, KxAddStyle's reduction against style 0, pruning with renumbering, and the merge KxAppendMol
 * runs through the copy-styles hook. The constant styles each set one property, so lists can be
 * compared directly. Ids reports -1 for an atom without an id, which tells "no id" apart from an
 * explicit id 0, and many checks depend on that difference.
 */
#include "chem/styles/style_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/graph_mol.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_copy.h"
#include "test_support.h"

namespace KxChem {
namespace {

namespace P = KxStyleProperty;
using Mol = KxGraphMolecule;
using Styles = std::vector<Kx3DMolStyle>;

// A style with only the property id set to value.
Kx3DMolStyle Style(uint32_t id, uint32_t value) {
  Kx3DMolStyle style;
  style.SetValue(id, value);
  return style;
}

// a's properties with b's laid over them; the tests combine two styles that set different
// properties.
Kx3DMolStyle Both(const Kx3DMolStyle& a, const Kx3DMolStyle& b) {
  Kx3DMolStyle style(a);
  style.Overlay(b);
  return style;
}

const Kx3DMolStyle kEmpty;
const Kx3DMolStyle kStick = Style(P::AtomStyle, KxAtomStyle::Stick);
const Kx3DMolStyle kCPK = Style(P::AtomStyle, KxAtomStyle::CPK);
const Kx3DMolStyle kAllH = Style(P::HydrogenVis, 2);
const Kx3DMolStyle kAlpha = Style(P::SurfaceAlpha, 40);

std::vector<KxAtomBase*> AddAtoms(KxMolBase& mol, unsigned n) {
  std::vector<KxAtomBase*> atoms;
  for (unsigned i = 0; i < n; ++i) atoms.push_back(mol.NewAtom(6u));
  return atoms;
}

// The style id of each atom, -1 for an atom without one.
std::vector<int> Ids(const std::vector<KxAtomBase*>& atoms) {
  std::vector<int> ids;
  for (const KxAtomBase* atom : atoms)
    ids.push_back(atom->HasData(KxStyleAtomIDTag()) ? static_cast<int>(KxGetStyleID(*atom)) : -1);
  return ids;
}

TEST(StyleList, SetGetAndClear) {
  Mol mol;
  std::vector<KxAtomBase*> a = AddAtoms(mol, 2);
  EXPECT_FALSE(KxHasStyles(mol));
  EXPECT_TRUE(KxGetStyleList(mol).empty());
  EXPECT_STREQ(KxStyleListTypeName(), "KxStyleList2");

  // a[0] has no id and reads as 0, which is the molecule-wide style.
  KxSetStyleList(mol, {kEmpty, kStick});
  KxSetStyleID(*a[1], 1);
  EXPECT_EQ(KxGetStyleList(mol), (Styles{kEmpty, kStick}));
  EXPECT_EQ(KxGetStyleID(*a[0]), 0u);
  EXPECT_EQ(KxGetStyleID(*a[1]), 1u);

  // One empty style is no styles at all: the list and the ids go.
  KxSetStyleList(mol, {kEmpty});
  EXPECT_FALSE(KxHasStyles(mol));
  EXPECT_EQ(Ids(a), (std::vector<int>{-1, -1}));

  // An empty vector is stored.
  KxSetStyleList(mol, {});
  EXPECT_TRUE(KxHasStyles(mol));
  EXPECT_TRUE(KxGetStyleList(mol).empty());

  // Clearing the list alone keeps the ids.
  KxSetStyleList(mol, {kStick});
  KxSetStyleID(*a[0], 0);
  KxClearStyles(mol);
  EXPECT_FALSE(KxHasStyles(mol));
  EXPECT_EQ(Ids(a), (std::vector<int>{0, -1}));
}

// An item of another type reads as an empty list and is neither replaced nor removed; each of the
// two calls gives one type-mismatch warning.
TEST(StyleList, ItemOfAnotherTypeIsAbsentAndKept) {
  Mol mol;
  mol.SetData<std::string>(KxStyleListTag(), "not styles");
  kxtest::StderrCapture err;
  EXPECT_TRUE(KxGetStyleList(mol).empty());
  KxSetStyleList(mol, {kEmpty, kStick});
  EXPECT_EQ(mol.GetData<std::string>(KxStyleListTag()), "not styles");
  EXPECT_EQ(err.CountStartingWith("Warning: data type mismatch found when using generic data"), 2);
}

TEST(StyleList, ClearStyleDataOnMoleculesAndConformers) {
  KxMol mc(1);
  std::vector<KxAtomBase*> a = AddAtoms(*mc, 2);
  KxConfBase* c0 = mc->NewConf();
  KxConfBase* c1 = mc->NewConf();
  KxSetStyleList(*mc, {kEmpty, kStick});
  KxSetStyleID(*a[0], 1);
  KxSetStyleID(*c0, 1);
  KxSetStyleID(*c1, 1);

  KxClearStyleData(*c0);  // that conformer only
  EXPECT_FALSE(c0->HasData(KxStyleAtomIDTag()));
  EXPECT_EQ(KxGetStyleID(*c1), 1u);
  EXPECT_TRUE(KxHasStyles(*mc));

  // Clearing the molecule also reaches its conformers and every atom.
  KxClearStyleData(*mc);
  EXPECT_FALSE(KxHasStyles(*mc));
  EXPECT_FALSE(c1->HasData(KxStyleAtomIDTag()));
  EXPECT_EQ(Ids(a), (std::vector<int>{-1, -1}));
}

TEST(StyleList, AddStyleAgainstStyleZero) {
  Mol mol;
  // An empty style reduces to nothing, so 0 is returned and no list is created.
  EXPECT_EQ(KxAddStyle(mol, kEmpty), 0u);
  EXPECT_FALSE(KxHasStyles(mol));

  // The first real style makes the list [empty, stick] and gets index 1.
  EXPECT_EQ(KxAddStyle(mol, kStick), 1u);
  EXPECT_EQ(KxGetStyleList(mol), (Styles{kEmpty, kStick}));
  EXPECT_EQ(KxAddStyle(mol, kCPK), 2u);
  // An equal style already in the list returns its index instead of being appended again.
  EXPECT_EQ(KxAddStyle(mol, kCPK), 2u);
  EXPECT_EQ(KxAddStyle(mol, kEmpty), 0u);
  EXPECT_EQ(KxGetStyleList(mol).size(), 3u);

  // What a style repeats of style 0 does not count.
  Mol based;
  KxSetStyleList(based, {kAllH, kStick});
  // Style 0 is allH here: adding allH leaves nothing, and Both(stick, allH) reduces to stick,
  // which is index 1.
  EXPECT_EQ(KxAddStyle(based, kAllH), 0u);
  EXPECT_EQ(KxAddStyle(based, Both(kStick, kAllH)), 1u);
  EXPECT_EQ(KxAddStyle(based, Both(kCPK, kAllH)), 2u);
  EXPECT_EQ(KxGetStyleList(based), (Styles{kAllH, kStick, kCPK}));

  // A stored empty list gains an empty style 0 first.
  Mol empty;
  KxSetStyleList(empty, {});
  EXPECT_EQ(KxAddStyle(empty, kStick), 1u);
  EXPECT_EQ(KxGetStyleList(empty), (Styles{kEmpty, kStick}));
}

TEST(StyleList, PruneKeepsUsedStylesAndRenumbers) {
  Mol mol;
  std::vector<KxAtomBase*> a = AddAtoms(mol, 4);
  // Used ids are {0, 3}; 9 names nothing and a[3] has no id, so only allH survives besides style
  // 0.
  KxSetStyleList(mol, {kEmpty, kStick, kCPK, kAllH, kAlpha});
  KxSetStyleID(*a[0], 0);
  KxSetStyleID(*a[1], 3);
  KxSetStyleID(*a[2], 9);  // names no style
  KxPruneStyles(mol);
  EXPECT_EQ(KxGetStyleList(mol), (Styles{kEmpty, kAllH}));
  EXPECT_EQ(Ids(a), (std::vector<int>{0, 1, 0, -1}));

  // Nothing used and style 0 empty: no style data left.
  KxSetStyleID(*a[1], 0);
  // Only style 0 is named, and it is empty, so the pruned list [empty] clears all style data, ids
  // included.
  KxPruneStyles(mol);
  EXPECT_FALSE(KxHasStyles(mol));
  EXPECT_EQ(Ids(a), (std::vector<int>{-1, -1, -1, -1}));
}

TEST(StyleList, PruneAfterDeleteAndSweep) {
  Mol mol;
  std::vector<KxAtomBase*> a = AddAtoms(mol, 3);
  KxSetStyleList(mol, {kAlpha, kStick, kCPK});
  KxSetStyleID(*a[0], 1);
  KxSetStyleID(*a[2], 2);
  mol.DeleteAtom(a[0]);
  // a[0] is deleted, so stick is no longer named: cpk moves from 2 to 1 and a[2] follows it.
  KxPruneStyles(mol);  // deleted atoms are not walked, swept or not
  EXPECT_EQ(KxGetStyleList(mol), (Styles{kAlpha, kCPK}));
  EXPECT_EQ(KxGetStyleID(*a[2]), 1u);
  mol.DeleteAtom(a[2]);
  mol.Sweep();
  KxPruneStyles(mol);
  // With a[2] deleted too, nothing names cpk; the non-empty style 0 alone is stored.
  EXPECT_EQ(KxGetStyleList(mol), (Styles{kAlpha}));
}

TEST(StyleList, CopyStylesIntoMoleculeWithoutStyles) {
  Mol src, dst;
  AddAtoms(src, 2);
  std::vector<KxAtomBase*> own = AddAtoms(dst, 1);
  // The target has no list, so its atoms' ids are cleared before the merge.
  KxSetStyleID(*own[0], 5);  // stale: dst has no list
  KxSetStyleList(src, {kStick});
  std::vector<KxAtomBase*> map(2, nullptr);
  KxAppendMol(dst, src, map.data());
  EXPECT_EQ(KxGetStyleList(dst), (Styles{kEmpty, kStick}));
  // The source's only style, stick, is its style 0. Against the target's empty style 0 it becomes
  // index 1, and both copied atoms, which had no id, get 1.
  EXPECT_EQ(Ids({own[0], map[0], map[1]}), (std::vector<int>{-1, 1, 1}));
  EXPECT_EQ(KxGetStyleList(src), (Styles{kStick}));  // the source is untouched
}

TEST(StyleList, CopyStylesBetweenEqualListsChangesNothing) {
  Mol src, dst;
  AddAtoms(src, 1);
  std::vector<KxAtomBase*> own = AddAtoms(dst, 1);
  KxSetStyleList(src, {kStick});
  KxSetStyleList(dst, {kStick});
  std::vector<KxAtomBase*> map(1, nullptr);
  // Source stick against target stick reduces to nothing, so copied atoms get no id, and pruning
  // leaves the one-style list as it was.
  KxAppendMol(dst, src, map.data());
  EXPECT_EQ(KxGetStyleList(dst), (Styles{kStick}));
  EXPECT_EQ(Ids({own[0], map[0]}), (std::vector<int>{-1, -1}));
}

TEST(StyleList, AppendMergesListsThroughTheAtomMap) {
  const Kx3DMolStyle mesh = Style(P::ContourStyle, 2);
  Mol dst;
  std::vector<KxAtomBase*> d = AddAtoms(dst, 2);
  KxSetStyleList(dst, {kAllH, kAlpha, mesh});
  KxSetStyleID(*d[0], 1);  // mesh is used by no atom: pruned by the merge

  Mol src;
  std::vector<KxAtomBase*> s = AddAtoms(src, 4);
  KxSetStyleList(src, {kAllH, Both(kCPK, kAllH), kStick});
  KxSetStyleID(*s[1], 1);
  KxSetStyleID(*s[2], 2);
  KxSetStyleID(*s[3], 7);  // names no style in the source

  std::vector<KxAtomBase*> map(4, nullptr);
  KxAppendMol(dst, src, map.data());
  // Source styles are seen against the target's style 0 (here the same).
  EXPECT_EQ(KxGetStyleList(dst), (Styles{kAllH, kAlpha, kCPK, kStick}));
  EXPECT_EQ(Ids({d[0], d[1]}), (std::vector<int>{1, -1}));
  // Trace: allH gives 0, Both(cpk, allH) appends cpk as 3, stick appends as 4; s[3]'s id 7 becomes
  // 0, and s[0] without an id stays without, since style 0 maps to 0. Pruning then drops the
  // unnamed mesh at 2, so 3 becomes 2 and 4 becomes 3.
  EXPECT_EQ(Ids(map), (std::vector<int>{-1, 2, 3, 0}));
}

// The source's style 0, cpk, is not in the target's empty style 0, so it is appended as 2 and the
// copied atom without an id gets 2.
TEST(StyleList, SourceStyleZeroReachesAtomsWithoutIds) {
  Mol dst, src;
  std::vector<KxAtomBase*> d = AddAtoms(dst, 1);
  KxSetStyleList(dst, {kEmpty, kStick});
  KxSetStyleID(*d[0], 1);
  AddAtoms(src, 1);
  KxSetStyleList(src, {kCPK});
  std::vector<KxAtomBase*> map(1, nullptr);
  KxAppendMol(dst, src, map.data());
  EXPECT_EQ(KxGetStyleList(dst), (Styles{kEmpty, kStick, kCPK}));
  EXPECT_EQ(Ids({d[0], map[0]}), (std::vector<int>{1, 2}));
}

TEST(StyleList, AppendToItselfKeepsOneListAndTheIds) {
  Mol mol;
  std::vector<KxAtomBase*> a = AddAtoms(mol, 3);
  KxSetStyleList(mol, {kAllH, kStick, kCPK});
  KxSetStyleID(*a[1], 1);
  KxSetStyleID(*a[2], 2);
  std::vector<KxAtomBase*> map(3, nullptr);
  // The source list is copied before the merge. Each style then reduces against its own style 0 to
  // its own index, so nothing is appended and the ids map one to one.
  KxAppendMol(mol, mol, map.data());
  EXPECT_EQ(KxGetStyleList(mol), (Styles{kAllH, kStick, kCPK}));
  EXPECT_EQ(Ids(a), (std::vector<int>{-1, 1, 2}));
  EXPECT_EQ(Ids(map), (std::vector<int>{-1, 1, 2}));
}

// Both KxCopyMolWithMaps and CreateMolCopy carry the list and the atom ids, with the copied atoms
// in the source's order.
TEST(StyleList, CopiesKeepTheirStyles) {
  Mol src;
  std::vector<KxAtomBase*> s = AddAtoms(src, 3);
  KxSetStyleList(src, {kEmpty, kStick, kCPK});
  KxSetStyleID(*s[0], 1);
  KxSetStyleID(*s[2], 2);

  Mol copy;
  std::vector<KxAtomBase*> map(3, nullptr);
  KxCopyMolWithMaps(copy, src, map.data());
  EXPECT_EQ(KxGetStyleList(copy), KxGetStyleList(src));
  EXPECT_EQ(Ids(map), (std::vector<int>{1, -1, 2}));

  const std::unique_ptr<KxMolBase> clone(src.CreateMolCopy());
  std::unique_ptr<KxIterBase<KxAtomBase>> it(clone->GetAtoms());
  std::vector<KxAtomBase*> cloned;
  for (; it->IsValid(); it->Next()) cloned.push_back(it->CurrentPtr());
  EXPECT_EQ(KxGetStyleList(*clone), KxGetStyleList(src));
  EXPECT_EQ(Ids(cloned), (std::vector<int>{1, -1, 2}));
}

}  // namespace
}  // namespace KxChem
