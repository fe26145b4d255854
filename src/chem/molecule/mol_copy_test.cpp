/*
 * Tests the copy, subset and append operations of mol_copy.h, mostly on graph molecules, with a
 * compact molecule and a multi-conformer molecule in a few cases. Small helpers build sources
 * (atoms from a list of atomic numbers, carbon chains) and read results back (an atom's bond
 * indices or neighbour elements in list order, a molecule's atoms and groups, a group's atoms, and
 * how many generic-data items carry a tag). Each test builds its own molecules and checks maps,
 * indices, coordinates, flags, titles and groups against values worked out by hand in the comments
 * below. No state is shared between tests.
 */
#include "chem/molecule/mol_copy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chem/molecule/compact_mol.h"
#include "chem/molecule/graph_mol.h"
#include "chem/molecule/group.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/molecule/styles.h"
#include "system/tag_registry.h"

namespace KxChem {
namespace {

using Mol = KxGraphMolecule;

// One new atom per listed atomic number, returned in creation order; in a fresh molecule entry i
// of the result is the atom with index i, which the tests rely on when they index maps.
std::vector<KxAtomBase*> AddAtoms(KxMolBase& mol, std::initializer_list<unsigned> elements) {
  std::vector<KxAtomBase*> atoms;
  for (unsigned e : elements) atoms.push_back(mol.NewAtom(e));
  return atoms;
}

// Atoms of a chain of carbons 0-1-2-..., single bonds in order.
std::vector<KxAtomBase*> Chain(KxMolBase& mol, unsigned n) {
  std::vector<KxAtomBase*> atoms;
  for (unsigned i = 0; i < n; ++i) {
    atoms.push_back(mol.NewAtom(6u));
    if (i > 0) mol.NewBond(atoms[i - 1], atoms[i], 1);
  }
  return atoms;
}

// Accepts the atoms whose index is in the set.
class IdxIn : public KxUnaryPredicate<KxAtomBase> {
 public:
  // The set is held by value, so a predicate copied through CreateCopy keeps its own set.
  explicit IdxIn(std::set<unsigned> keep) : keep_(std::move(keep)) {}
  bool operator()(const KxAtomBase& atom) const override { return keep_.count(atom.GetIdx()) != 0; }
  // Copies are made only here, since the copy constructor below is private.
  IdxIn* CreateCopy() const override { return new IdxIn(*this); }

 private:
  IdxIn(const IdxIn&) = default;
  std::set<unsigned> keep_;
};

// Bond indices in the order the atom's bond list holds them, which is what the order-keeping tests
// compare.
std::vector<unsigned> BondIdxList(const KxAtomBase& atom) {
  std::vector<unsigned> out;
  std::unique_ptr<KxIterBase<KxBondBase>> it(atom.GetBonds());
  for (; it->IsValid(); it->Next()) out.push_back(it->Current().GetIdx());
  return out;
}

std::vector<KxAtomBase*> Atoms(const KxMolBase& mol) {
  std::vector<KxAtomBase*> out;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

std::vector<KxGroupBase*> Groups(const KxMolBase& mol) {
  std::vector<KxGroupBase*> out;
  std::unique_ptr<KxIterBase<KxGroupBase>> it(mol.GetGroups());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

std::vector<KxAtomBase*> GroupAtoms(const KxGroupBase& group) {
  std::vector<KxAtomBase*> out;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(group.GetAtoms());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

// Walks the raw item list instead of GetData, so repeated tags are each counted; an object without
// a data store has no items and yields 0.
int CountItems(const KxBase& object, const char* name) {
  const KxSystem::KxBaseImpl* store = object.GetImpl();
  if (!store) return 0;
  int n = 0;
  for (const KxSystem::KxBaseData* item : store->Items()) n += item->GetTag() == KxSystem::KxGetTagId(name);
  return n;
}

// ---------------------------------------------------------------------------
// Graph copy and copy with maps

TEST(CopyMolWithMaps, GapsGiveDenseIndicesAndNullMapEntries) {
  // Atoms 0 to 3 with bonds 0 (0-1), 1 (1-2) and 2 (2=3); deleting atom 1 also takes bonds 0 and
  // 1, leaving source indices 0, 2, 3 for atoms and 2 for the double bond.
  Mol src;
  std::vector<KxAtomBase*> a = AddAtoms(src, {6, 7, 8, 9});
  src.NewBond(a[0], a[1], 1);
  src.NewBond(a[1], a[2], 1);
  src.NewBond(a[2], a[3], 2);
  const float xyz[12] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 1, -1};
  src.SetCoords(xyz);
  src.DeleteAtom(a[1]);  // no sweep: indices keep their gap

  Mol dst;
  // Stale contents must be cleared, not kept.
  Mol other;
  std::vector<KxAtomBase*> stale = Chain(other, 2);
  // Both maps start filled with pointers into another molecule, so any entry the copy fails to
  // clear would show as a non-null stale pointer.
  std::vector<KxAtomBase*> am(src.GetMaxAtomIdx(), stale[0]);
  std::vector<KxBondBase*> bm(src.GetMaxBondIdx(), other.GetBond(stale[0], stale[1]));
  KxCopyMolWithMaps(dst, src, am.data(), bm.data());

  // Dense indices in the copy: source atoms 0, 2, 3 become 0, 1, 2, and source bond 2 becomes bond
  // 0.
  ASSERT_EQ(dst.NumAtoms(), 3u);
  EXPECT_EQ(dst.GetMaxAtomIdx(), 3u);
  EXPECT_EQ(am[1], nullptr);
  ASSERT_NE(am[3], nullptr);
  EXPECT_EQ(am[0]->GetIdx(), 0u);
  EXPECT_EQ(am[2]->GetIdx(), 1u);
  EXPECT_EQ(am[3]->GetIdx(), 2u);
  EXPECT_EQ(am[3]->GetAtomicNum(), 9u);
  EXPECT_EQ(am[3]->GetParent(), &dst);
  EXPECT_EQ(bm[0], nullptr);
  EXPECT_EQ(bm[1], nullptr);
  ASSERT_NE(bm[2], nullptr);
  EXPECT_EQ(bm[2]->GetIdx(), 0u);
  EXPECT_EQ(bm[2]->GetBgn(), am[2]);
  EXPECT_EQ(bm[2]->GetEnd(), am[3]);
  EXPECT_EQ(bm[2]->GetOrder(), 2u);
  // Source atom 3 had (3, 1, -1); the copy holds it at index 2, so this checks coordinates follow
  // the index shift.
  float got[3];
  ASSERT_TRUE(dst.GetCoords(am[3], got));
  EXPECT_EQ(got[0], 3.0f);
  EXPECT_EQ(got[1], 1.0f);
  EXPECT_EQ(got[2], -1.0f);
}

// Every builder creates bonds without atoms and wires them afterwards, so
// that each copy lists its bonds in its source atom's order, and begin and
// end stay where they were.
TEST(MolCopy, EveryBuilderKeepsEachAtomsBondOrder) {
  using Builder = std::function<void(KxMolBase& dst, const KxMolBase& src, KxAtomBase** am)>;
  // All three builders share one signature, so a single loop checks them against the same source;
  // the subset keeps every atom through an always-true predicate.
  const std::pair<const char*, Builder> builders[] = {
      {"CopyMolWithMaps", [](KxMolBase& d, const KxMolBase& s, KxAtomBase** am) { KxCopyMolWithMaps(d, s, am); }},
      {"SubsetMol",
       [](KxMolBase& d, const KxMolBase& s, KxAtomBase** am) {
         KxSubsetMol(d, s, KxSystem::KxIsTrue<KxAtomBase>(), false, false, am);
       }},
      {"AppendMol", [](KxMolBase& d, const KxMolBase& s, KxAtomBase** am) { KxAppendMol(d, s, am); }},
  };
  Mol src;
  std::vector<KxAtomBase*> a = AddAtoms(src, {6, 7, 8, 9});
  // Bond indices are 0, 1, 2 in creation order, so atom 0 natively lists y (1) then z (2); the
  // reorder below makes it list 2 then 1, which creation order alone would not reproduce.
  src.NewBond(a[1], a[2], 1);                  // 0
  KxBondBase* y = src.NewBond(a[0], a[3], 2);  // 1
  KxBondBase* z = src.NewBond(a[1], a[0], 1);  // 2, atom 0 at its end
  ASSERT_TRUE(a[0]->OrderBonds({z, y}));
  ASSERT_EQ(BondIdxList(*a[0]), (std::vector<unsigned>{2, 1}));

  for (const auto& [name, build] : builders) {
    Mol dst;
    std::vector<KxAtomBase*> am(src.GetMaxAtomIdx(), nullptr);
    build(dst, src, am.data());
    ASSERT_EQ(dst.NumBonds(), 3u) << name;
    // The destinations start empty and every bond is kept, so the copied bonds carry the source
    // bond indices; atom 1 lists bond 0 before bond 2 as it was built.
    EXPECT_EQ(BondIdxList(*am[0]), (std::vector<unsigned>{2, 1})) << name;
    EXPECT_EQ(BondIdxList(*am[1]), (std::vector<unsigned>{0, 2})) << name;
    // z was created from atom 1 to atom 0, so its copy must still begin at atom 1's copy even
    // though atom 0 lists it first.
    const KxBondBase* zc = dst.GetBond(am[1], am[0]);
    ASSERT_NE(zc, nullptr) << name;
    EXPECT_EQ(zc->GetBgn(), am[1]) << name;
    EXPECT_EQ(zc->GetEnd(), am[0]) << name;
    EXPECT_EQ(dst.GetBond(am[0], am[3])->GetOrder(), 2u) << name;
  }
}

// Neighbours' atomic numbers in bond-list order.
std::vector<unsigned> NbrElements(const KxAtomBase& atom) {
  std::vector<unsigned> out;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(atom.GetAtoms());
  for (; it->IsValid(); it->Next()) out.push_back(it->Current().GetAtomicNum());
  return out;
}

// A hub with more bonds than an atom keeps in place, reordered, with deleted
// bonds and a deleted neighbour not yet swept: the copies list the live
// bonds in the same order.
TEST(MolCopy, LongBondListsWithDeletionsCopyInOrder) {
  // The hub has nine neighbours of atomic numbers 11 to 19 through bonds 0 to 8; reordering puts
  // bonds 7, 2, 8 first, then the deletions drop the neighbours 13 and 15 (bonds 2, 4) and the
  // atom 17 at the end of bond 6, giving the expected list.
  Mol src;
  KxAtomBase* hub = src.NewAtom(6);
  std::vector<KxBondBase*> bonds;
  for (unsigned z = 1; z <= 9; ++z) bonds.push_back(src.NewBond(hub, src.NewAtom(z + 10), 1));
  ASSERT_TRUE(hub->OrderBonds({bonds[7], bonds[2], bonds[8]}));
  src.DeleteBond(bonds[2]);
  src.DeleteBond(bonds[4]);
  src.DeleteAtom(bonds[6]->GetEnd());
  const std::vector<unsigned> want = {18, 19, 11, 12, 14, 16};
  ASSERT_EQ(NbrElements(*hub), want);

  Mol copied;
  copied.CopyFrom(src);
  EXPECT_EQ(NbrElements(*Atoms(copied)[0]), want);
  Mol subset;
  KxSubsetMol(subset, src, KxSystem::KxIsTrue<KxAtomBase>(), false, false);
  EXPECT_EQ(NbrElements(*Atoms(subset)[0]), want);
  Mol appended;
  // The destination already has one atom, so the hub's appended copy sits at position 1 and the
  // check covers appending with an index offset.
  appended.NewAtom(1u);
  KxAppendMol(appended, src);
  EXPECT_EQ(NbrElements(*Atoms(appended)[1]), want);
}

TEST(GraphCopy, ReportsExactlyTheSourcesPerceivedFlags) {
  Mol src;
  Chain(src, 3);
  // The bits include the top bit and bits above the low byte, while the destination's own bit 4
  // must not survive; checking each bit separately matches how the copy reads the flags.
  src.SetPerceived(1 | 2 | 8 | 16 | 0x100 | 512 | 0x80000000u, true);
  Mol dst;
  Chain(dst, 1);
  dst.SetPerceived(4, true);
  dst.CopyFrom(src);
  for (unsigned bit = 0; bit < 32; ++bit)
    EXPECT_EQ(dst.HasPerceived(1u << bit), src.HasPerceived(1u << bit)) << "bit " << bit;
}

TEST(GraphCopy, CarriesFieldsDataAndCoordinates) {
  Mol src;
  // 40 atoms and 39 bonds; every coordinate i * 0.5 is distinct, so any shifted or missing triple
  // breaks the whole-array comparison.
  std::vector<KxAtomBase*> a = Chain(src, 40);  // past one block of 32
  std::vector<float> xyz(3 * 40);
  for (size_t i = 0; i < xyz.size(); ++i) xyz[i] = static_cast<float>(i) * 0.5f;
  src.SetCoords(xyz.data());
  src.SetTitle("benzene?");
  // -12.25 is exact in a 32-bit float, so the energy survives the graph copy's float storage and
  // still compares equal as a double.
  src.SetEnergy(-12.25);
  src.SetDimension(3);
  src.SetData<int>(KxSystem::KxGetTagId("molcopy.note"), 7);
  // An atom name checks that per-atom data comes along with Copy, read from the sixth atom of the
  // copy.
  a[5]->SetName("C6");

  Mol dst;
  dst.SetTitle("old");
  dst.CopyFrom(src);
  EXPECT_STREQ(dst.GetTitle(), "benzene?");
  EXPECT_EQ(dst.GetEnergy(), -12.25);
  EXPECT_EQ(dst.GetDimension(), 3u);
  EXPECT_EQ(dst.GetData<int>(KxSystem::KxGetTagId("molcopy.note")), 7);
  ASSERT_EQ(dst.NumAtoms(), 40u);
  EXPECT_EQ(dst.NumBonds(), 39u);
  std::vector<float> got(3 * 40, -1.0f);
  dst.GetCoords(got.data());
  EXPECT_EQ(got, xyz);
  EXPECT_STREQ(Atoms(dst)[5]->GetName(), "C6");
}

TEST(GraphCopy, GroupsAreRebuiltOnTheCopyOrLeftOut) {
  Mol src;
  std::vector<KxAtomBase*> a = Chain(src, 3);
  // One group of type Abs holding atoms 0 and 1 and the bond between them.
  KxGroupBase* g = src.NewGroup(KxGroupType::Abs, {a[0], a[1]}, {src.GetBond(a[0], a[1])});
  ASSERT_NE(g, nullptr);

  Mol withGroups;
  withGroups.CopyFrom(src);
  std::vector<KxGroupBase*> groups = Groups(withGroups);
  ASSERT_EQ(groups.size(), 1u);
  // The rebuilt group is a new object owned by the copy, with the copy's atoms as members.
  EXPECT_NE(groups[0], g);
  EXPECT_EQ(groups[0]->GetParent(), &withGroups);
  EXPECT_EQ(groups[0]->GetGroupType(), KxGroupType::Abs);
  EXPECT_EQ(GroupAtoms(*groups[0]), (std::vector<KxAtomBase*>{Atoms(withGroups)[0], Atoms(withGroups)[1]}));
  EXPECT_EQ(groups[0]->NumBonds(), 1u);

  // The generic data copy brings the source's list along; without groups it
  // must go again.
  Mol without;
  std::vector<KxAtomBase*> am(src.GetMaxAtomIdx(), nullptr);
  // Called on the storage directly to reach the path with copyCoords true and copyGroups false;
  // the map must still be filled with the new atoms.
  KxCopyGraph(without.GetStorage(), src, true, false, am.data());
  EXPECT_EQ(without.NumGroups(), 0u);
  EXPECT_EQ(am[2]->GetParent(), &without);
  // Copying without groups leaves the source's own group list alone.
  EXPECT_EQ(src.NumGroups(), 1u);
}

TEST(GraphCopy, CopyOfItselfKeepsTheMolecule) {
  Mol mol;
  std::vector<KxAtomBase*> a = Chain(mol, 3);
  mol.SetTitle("self");
  mol.NewGroup(KxGroupType::User, std::vector<KxAtomBase*>{a[1]});
  // CopyFrom on itself keeps the molecule, and walking the same atoms on both sides makes the map
  // the identity, so it must equal the original atom list.
  std::vector<KxAtomBase*> am(3, nullptr);
  KxCopyMolWithMaps(mol, mol, am.data());
  EXPECT_EQ(mol.NumAtoms(), 3u);
  EXPECT_EQ(mol.NumBonds(), 2u);
  EXPECT_EQ(mol.NumGroups(), 1u);
  EXPECT_STREQ(mol.GetTitle(), "self");
  EXPECT_EQ(am, a);
}

// ---------------------------------------------------------------------------
// Subset copy

TEST(SubsetMol, CapsTheCutBondAsTheFlagsSay) {
  // Each case gives the capping flags and the expected atom count, bond count and implicit
  // hydrogen count of atom 1's copy.
  struct Case {
    bool hydrogens, rAtoms;
    unsigned atoms, bonds, hCount;
  };
  const Case cases[] = {
      {false, false, 2, 1, 0},
      {true, false, 2, 1, 1},
      {false, true, 3, 2, 0},
      {true, true, 2, 1, 1},  // hydrogens win
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "H " << c.hydrogens << " R " << c.rAtoms);
    Mol src;
    // Keeping atoms 0 and 1 cuts bond 1 (1-2) on atom 1's side only.
    std::vector<KxAtomBase*> a = Chain(src, 3);  // C1-C2-C3
    Mol dst;
    std::vector<KxAtomBase*> am(3, nullptr);
    std::vector<KxBondBase*> bm(2, nullptr);
    KxSubsetMol(dst, src, IdxIn({0, 1}), c.hydrogens, c.rAtoms, am.data(), bm.data());
    EXPECT_EQ(dst.NumAtoms(), c.atoms);
    EXPECT_EQ(dst.NumBonds(), c.bonds);
    ASSERT_NE(am[1], nullptr);
    EXPECT_EQ(am[1]->GetImplicitHCount(), c.hCount);
    // Atom 0 lies on no cut bond, so no case changes its hydrogen count.
    EXPECT_EQ(am[0]->GetImplicitHCount(), 0u);
    // With R atoms only, the new cap atom takes the map entry of source atom 2, which has no copy
    // of its own, and the cap bond takes the entry of cut bond 1.
    if (c.rAtoms && !c.hydrogens) {
      ASSERT_NE(am[2], nullptr);
      EXPECT_EQ(am[2]->GetAtomicNum(), 0u);
      EXPECT_EQ(am[2]->GetMapIdx(), 1u);
      EXPECT_TRUE(am[1]->IsConnected(am[2]));
      ASSERT_NE(bm[1], nullptr);
      EXPECT_EQ(bm[1], dst.GetBond(am[1], am[2]));
      EXPECT_EQ(bm[1]->GetOrder(), 1u);
    } else {
      EXPECT_EQ(am[2], nullptr);
      EXPECT_EQ(bm[1], nullptr);
    }
  }
}

TEST(SubsetMol, RAtomsAreNumberedPerCapAndNeverCapAWildCard) {
  Mol src;
  // 0 (kept, C) bonded to 1 and 2 (cut); 3 (kept, wild card) bonded to 4 (cut).
  std::vector<KxAtomBase*> a = AddAtoms(src, {6, 8, 7, 0, 6});
  // Bonds 0 (0=1), 1 (2-0) and 2 (3-4) are cut in that order: the first two get R atoms numbered 1
  // and 2, while the third's kept side is the wild card atom 3, which is never capped and does not
  // advance the count.
  src.NewBond(a[0], a[1], 2);
  src.NewBond(a[2], a[0], 1);
  src.NewBond(a[3], a[4], 1);
  Mol dst;
  std::vector<KxAtomBase*> am(5, nullptr);
  KxSubsetMol(dst, src, IdxIn({0, 3}), false, true, am.data());
  // Two kept atoms plus two R atoms; the R atom for bond 0 carries its double order.
  EXPECT_EQ(dst.NumAtoms(), 4u);
  ASSERT_NE(am[1], nullptr);
  ASSERT_NE(am[2], nullptr);
  EXPECT_EQ(am[1]->GetMapIdx(), 1u);
  EXPECT_EQ(am[2]->GetMapIdx(), 2u);
  EXPECT_EQ(dst.GetBond(am[0], am[1])->GetOrder(), 2u);
  EXPECT_EQ(am[4], nullptr);
  EXPECT_EQ(am[3]->GetExplicitDegree(), 0u);
}

TEST(SubsetMol, CarriesDataCoordinatesAndReverseIndex) {
  Mol src;
  std::vector<KxAtomBase*> a = AddAtoms(src, {6, 7, 8, 9});
  src.NewBond(a[0], a[1], 1);
  src.NewBond(a[2], a[3], 1);
  const float xyz[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  src.SetCoords(xyz);
  src.SetTitle("parent");
  src.SetRxn(true);
  src.SetDimension(3);
  src.SetData<int>(KxSystem::KxGetTagId("molcopy.note"), 3);
  src.SetPerceived(1, true);
  // Deleting atom 0 removes bond 0, and keeping atoms 1 and 3 cuts bond 1, so no bond is left and,
  // without capping, nothing is added.
  src.DeleteAtom(a[0]);

  Mol dst;
  std::vector<uint32_t> reverse(4, 99);
  std::vector<KxAtomBase*> am(4, nullptr);
  // Copies get indices 0 and 1, so the reverse index receives 1 and 3 in its first two entries;
  // the rest keep 99 and are not checked.
  KxSubsetMol(dst, src, IdxIn({1, 3}), false, false, am.data(), nullptr, reverse.data());
  ASSERT_EQ(dst.NumAtoms(), 2u);
  EXPECT_EQ(dst.NumBonds(), 0u);
  EXPECT_STREQ(dst.GetTitle(), "parent");
  EXPECT_TRUE(dst.IsRxn());
  EXPECT_EQ(dst.GetDimension(), 3u);
  EXPECT_EQ(dst.GetData<int>(KxSystem::KxGetTagId("molcopy.note")), 3);
  // The flag set on the source does not survive the reset the subset performs.
  EXPECT_FALSE(dst.HasPerceived(0xFFFFFFFFu));
  EXPECT_EQ(reverse[0], 1u);
  EXPECT_EQ(reverse[1], 3u);
  float got[6];
  dst.GetCoords(got);
  // The coordinates of source atoms 1 and 3, packed at the copies' indices 0 and 1.
  EXPECT_EQ(std::vector<float>(got, got + 6), (std::vector<float>{4, 5, 6, 10, 11, 12}));
  EXPECT_EQ(am[3]->GetAtomicNum(), 9u);
}

// Centre 0 with neighbours N 1, O 2, F 3, Cl 4 and stereo set in that order.
TEST(SubsetMol, AtomStereoSurvivesOnlyWithThreeMappedNeighbours) {
  struct Case {
    std::set<unsigned> keep;
    bool rAtoms;
    bool stereo;
  };
  // Keeping 0, 1, 2 leaves two mapped neighbours, fewer than three, so the stereo is dropped; the
  // other cases leave three or more.
  const Case cases[] = {
      {{0, 1, 2}, false, false},
      {{0, 1, 2, 3}, false, true},
      {{0, 2, 3, 4}, false, true},
      {{0, 1, 2}, true, true},  // R atoms stand in for the cut neighbours
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "keep " << c.keep.size() << " R " << c.rAtoms);
    Mol src;
    std::vector<KxAtomBase*> a = AddAtoms(src, {6, 7, 8, 9, 17});
    for (int i = 1; i <= 4; ++i) src.NewBond(a[0], a[i], 1);
    ASSERT_TRUE(a[0]->SetStereo({a[1], a[2], a[3], a[4]}, KxStereo::Tetra, KxStereo::Right));
    Mol dst;
    std::vector<KxAtomBase*> am(5, nullptr);
    // Capping runs before stereo is carried, so with R atoms the caps standing in for atoms 3 and
    // 4 are in the atom map and count as neighbours.
    KxSubsetMol(dst, src, IdxIn(c.keep), false, c.rAtoms, am.data());
    EXPECT_EQ(am[0]->HasStereoSpecified(KxAnyStereoTag), c.stereo);
    if (!c.stereo) continue;
    std::vector<KxAtomBase*> from, to;
    // The first three mapped neighbours in the centre's bond order, paired with their copies, so
    // both sides are asked about matching atoms.
    for (unsigned i = 1; i <= 4 && from.size() < 3; ++i)
      if (am[i]) {
        from.push_back(a[i]);
        to.push_back(am[i]);
      }
    EXPECT_EQ(am[0]->GetStereo(to, KxStereo::Tetra), a[0]->GetStereo(from, KxStereo::Tetra));
  }
}

// NewBond accepts an open end; the subset copy must not map a missing neighbour.
TEST(SubsetMol, StereoAtomWithAnOpenEndedBondIsCopied) {
  Mol src;
  std::vector<KxAtomBase*> a = AddAtoms(src, {6, 7, 8, 9, 17});
  for (int i = 1; i <= 4; ++i) src.NewBond(a[0], a[i], 1);
  ASSERT_TRUE(a[0]->SetStereo({a[1], a[2], a[3], a[4]}, KxStereo::Tetra, KxStereo::Right));
  // A bond with no end atom: neighbour iteration yields null for it, which the subset skips, and
  // the four real neighbours keep the stereo.
  src.NewBond(a[0], nullptr, 1);
  Mol dst;
  std::vector<KxAtomBase*> am(5, nullptr);
  KxSubsetMol(dst, src, IdxIn({0, 1, 2, 3, 4}), false, false, am.data());
  ASSERT_NE(am[0], nullptr);
  EXPECT_TRUE(am[0]->HasStereoSpecified(KxAnyStereoTag));
}

// C0-C1=C2-C3 and a second substituent O4 on C1 listed first.
TEST(SubsetMol, BondStereoFollowsTheFirstMappedNeighbours) {
  struct Case {
    std::set<unsigned> keep;
    bool stereo;
  };
  const Case cases[] = {
      {{0, 1, 2, 3, 4}, true},
      {{0, 1, 2, 3}, true},  // O4 gone: C0 becomes C1's reference
      {{1, 2, 3, 4}, true},
      {{1, 2, 3}, false},  // nothing left on C1's side
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "keep " << c.keep.size());
    Mol src;
    std::vector<KxAtomBase*> a = AddAtoms(src, {6, 6, 6, 6, 8});
    // Bond 0 (1-4) is made first, so C1 lists O4, then C0, then C2; the subset takes the first
    // kept neighbour other than C2 as C1's reference.
    src.NewBond(a[1], a[4], 1);
    src.NewBond(a[0], a[1], 1);
    KxBondBase* db = src.NewBond(a[1], a[2], 2);
    src.NewBond(a[2], a[3], 1);
    // The stereo is given on C0 and C3, while with O4 kept the copy is expressed through O4
    // instead.
    ASSERT_TRUE(db->SetStereo({a[0], a[3]}, KxStereo::CisTrans, KxStereo::Cis));
    Mol dst;
    std::vector<KxAtomBase*> am(5, nullptr);
    std::vector<KxBondBase*> bm(4, nullptr);
    KxSubsetMol(dst, src, IdxIn(c.keep), false, false, am.data(), bm.data());
    // Atoms 1 and 2 are kept in every case, so the double bond, source bond 2, always has a copy.
    ASSERT_NE(bm[2], nullptr);
    EXPECT_EQ(bm[2]->HasStereoSpecified(KxAnyStereoTag), c.stereo);
    // Whichever reference atom was stored, asking about C0 and C3 on the copy must still give Cis.
    if (c.stereo && am[0]) {
      EXPECT_EQ(bm[2]->GetStereo({am[0], am[3]}, KxStereo::CisTrans), KxStereo::Cis);
    }
    if (c.stereo && am[4]) {
      // The expected value comes from the source's own answer for O4 and C3 instead of being
      // written out.
      EXPECT_EQ(bm[2]->GetStereo({am[4], am[3]}, KxStereo::CisTrans),
                db->GetStereo({a[4], a[3]}, KxStereo::CisTrans));
    }
  }
}

TEST(SubsetMol, GroupsKeepMappedMembersButNotCaps) {
  for (bool rAtoms : {false, true}) {
    SCOPED_TRACE(rAtoms);
    Mol src;
    std::vector<KxAtomBase*> a = Chain(src, 3);
    // The Comp group has atoms 1 and 2 and the bond 1-2; keeping 0 and 1 leaves it only atom 1,
    // and the User group, holding atom 2 alone, has no kept member.
    src.NewGroup(KxGroupType::Comp, {a[1], a[2]}, {src.GetBond(a[1], a[2])});
    src.NewGroup(KxGroupType::User, std::vector<KxAtomBase*>{a[2]});  // nothing of it is kept
    Mol dst;
    std::vector<KxAtomBase*> am(3, nullptr);
    // With R atoms, source atom 2 maps to an R atom and bond 1 to a cap bond; the group copy must
    // see neither, so the result equals the run without caps.
    KxSubsetMol(dst, src, IdxIn({0, 1}), false, rAtoms, am.data());
    std::vector<KxGroupBase*> groups = Groups(dst);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->GetGroupType(), KxGroupType::Comp);
    EXPECT_EQ(GroupAtoms(*groups[0]), (std::vector<KxAtomBase*>{am[1]}));
    EXPECT_EQ(groups[0]->NumBonds(), 0u);
    EXPECT_EQ(groups[0]->GetParent(), &dst);
  }
}

// A multi-conformer molecule keeps its groups on the active conformer; copies
// must land where its group operations look.
TEST(SubsetMol, GroupsReachAMultiConformerDestination) {
  Mol src;
  std::vector<KxAtomBase*> a = Chain(src, 3);
  src.NewGroup(KxGroupType::Comp, {a[0], a[1]}, {src.GetBond(a[0], a[1])});
  // A multi-conformer destination of the Double kind, created through the factory.
  std::unique_ptr<KxMCMolBase> dst(KxNewMCMolBase(KxMCMolBaseType::Double));
  std::vector<KxAtomBase*> am(3, nullptr);
  KxSubsetMol(*dst, src, IdxIn({0, 1}), false, false, am.data());
  std::vector<KxGroupBase*> groups = Groups(*dst);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(GroupAtoms(*groups[0]), (std::vector<KxAtomBase*>{am[0], am[1]}));
  EXPECT_EQ(groups[0]->NumBonds(), 1u);
  EXPECT_EQ(groups[0]->GetParent(), dst.get());
  EXPECT_FALSE(KxRemoveGroupList(*dst));  // no list left on the molecule's own data
}

TEST(SubsetMol, SubsetOfItselfMapsTheMoleculesOwnIndices) {
  Mol mol;
  std::vector<KxAtomBase*> a = Chain(mol, 4);
  // The predicate knows atoms only by address; because a subset into itself reads from a working
  // copy, it is reached through the wrapper that passes the original atom.
  KxAtomBase* keepA = a[1];
  const KxAtomBase* keepB = a[2];
  // A predicate that knows atoms by identity must still be asked about them.
  class Is : public KxUnaryPredicate<KxAtomBase> {
   public:
    Is(const KxAtomBase* x, const KxAtomBase* y) : x_(x), y_(y) {}
    bool operator()(const KxAtomBase& atom) const override { return &atom == x_ || &atom == y_; }
    Is* CreateCopy() const override { return new Is(x_, y_); }

   private:
    const KxAtomBase* x_;
    const KxAtomBase* y_;
  };
  std::vector<KxAtomBase*> am(4, nullptr);
  std::vector<KxBondBase*> bm(3, nullptr);
  std::vector<uint32_t> reverse(4, 99);
  // Deleting atom 3 removes bond 2; keeping atoms 1 and 2 cuts bond 0 (0-1) on atom 1's side,
  // capped with one hydrogen since its order is 1.
  mol.DeleteAtom(a[3]);
  mol.SetTitle("self");
  // The molecule is cleared and rebuilt during the call; after it, only the maps, not the atoms in
  // a, point at the molecule's atoms.
  KxSubsetMol(mol, mol, Is(keepA, keepB), true, false, am.data(), bm.data(), reverse.data());
  ASSERT_EQ(mol.NumAtoms(), 2u);
  EXPECT_EQ(mol.NumBonds(), 1u);
  EXPECT_STREQ(mol.GetTitle(), "self");
  EXPECT_EQ(am[0], nullptr);
  ASSERT_NE(am[1], nullptr);
  ASSERT_NE(am[2], nullptr);
  EXPECT_EQ(am[1]->GetParent(), &mol);
  EXPECT_EQ(am[1]->GetImplicitHCount(), 1u);  // capped towards atom 0
  EXPECT_EQ(bm[1], mol.GetBond(am[1], am[2]));
  EXPECT_EQ(bm[0], nullptr);
  // The reverse index holds the molecule's own original indices, 1 and 2, not those of the working
  // copy.
  EXPECT_EQ(reverse[am[1]->GetIdx()], 1u);
  EXPECT_EQ(reverse[am[2]->GetIdx()], 2u);
}

// ---------------------------------------------------------------------------
// Append

TEST(AppendMol, JoinsTitlesWithTheSeparator) {
  struct Case {
    const char* dst;
    const char* src;
    const char* separator;
    const char* title;
  };
  // Both empty titles leave the title empty, a null separator leaves the destination title
  // unchanged, and an empty title on either side still gets the separator.
  const Case cases[] = {
      {"B", "A", "_", "B_A"}, {"B", "", "_", "B_"}, {"", "B", "_", "_B"},
      {"", "", "_", ""},      {"B", "A", nullptr, "B"}, {"B", "A", " + ", "B + A"},
  };
  for (const Case& c : cases) {
    Mol dst, src;
    dst.SetTitle(c.dst);
    src.SetTitle(c.src);
    KxAppendMolWithSeparator(dst, src, c.separator);
    EXPECT_STREQ(dst.GetTitle(), c.title) << c.dst << "|" << c.src;
  }
  Mol dst, src;
  dst.SetTitle("B");
  src.SetTitle("A");
  // The plain append uses "_" as separator.
  KxAppendMol(dst, src);
  EXPECT_STREQ(dst.GetTitle(), "B_A");
}

TEST(AppendMol, AppendingToItselfCopiesOnce) {
  Mol mol;
  std::vector<KxAtomBase*> a = Chain(mol, 3);
  const float xyz[9] = {1, 0, 0, 2, 0, 0, 3, 0, 0};
  mol.SetCoords(xyz);
  mol.SetEnergy(1.5);
  mol.SetTitle("X");
  mol.NewGroup(KxGroupType::Abs, std::vector<KxAtomBase*>{a[0]});
  std::vector<KxAtomBase*> am(3, nullptr);
  std::vector<KxBondBase*> bm(2, nullptr);
  // Maps sized for three atoms and two bonds suffice, since the sizes are taken before the
  // molecule grows.
  KxAppendMol(mol, mol, am.data(), bm.data());
  // Three atoms and two bonds become six and four; the energy 1.5 doubles to 3.0, the title
  // becomes "X_X" and the Abs group is appended once more.
  EXPECT_EQ(mol.NumAtoms(), 6u);
  EXPECT_EQ(mol.NumBonds(), 4u);
  EXPECT_EQ(mol.GetEnergy(), 3.0);
  EXPECT_STREQ(mol.GetTitle(), "X_X");
  EXPECT_EQ(mol.NumGroups(), 2u);
  ASSERT_NE(am[2], nullptr);
  // The copies get indices 3, 4 and 5, so the copy of atom 2 is 5; bond 1 (1-2) is copied
  // beginning at atom 1's copy, and its x coordinate 3 comes along.
  EXPECT_EQ(am[2]->GetIdx(), 5u);
  EXPECT_EQ(bm[1]->GetBgn(), am[1]);
  float got[3];
  mol.GetCoords(am[2], got);
  EXPECT_EQ(got[0], 3.0f);
}

// The compact molecule's coordinate and energy holder is its own storage:
// appending must not bring the source's along as generic data.
TEST(AppendMol, CompactMoleculesKeepOneCoordinateHolder) {
  KxMiniMol dst;
  const float d[3] = {1, 2, 3};
  dst.SetCoords(dst.NewAtom(6u), d);
  KxMiniMol src;
  const float s[3] = {5, 6, 7};
  src.SetCoords(src.NewAtom(7u), s);
  src.SetEnergy(5.0);
  // The destination energy starts at zero here, so the sum is the source's 5.0.
  KxAppendMol(dst, src);
  EXPECT_EQ(CountItems(dst, "MiniMolTagDataTag"), 1);
  EXPECT_EQ(dst.GetEnergy(), 5.0);
  std::vector<KxAtomBase*> atoms = Atoms(dst);
  ASSERT_EQ(atoms.size(), 2u);
  float xyz[3];
  ASSERT_TRUE(dst.GetCoords(atoms[0], xyz));
  EXPECT_EQ(xyz[0], 1.0f);
  ASSERT_TRUE(dst.GetCoords(atoms[1], xyz));
  EXPECT_EQ(xyz[2], 7.0f);
  // Writing all coordinates at once and reading one atom back shows the only holder is the one
  // both calls use: atom 1's x is -4.
  const float all[6] = {-1, -2, -3, -4, -5, -6};  // what is written is what is read
  ASSERT_TRUE(dst.SetCoords(all));
  ASSERT_TRUE(dst.GetCoords(atoms[1], xyz));
  EXPECT_EQ(xyz[0], -4.0f);
}

TEST(AppendMol, DimensionIsTakenOnlyByAnUnsetDestination) {
  // Each row gives the destination dimension, the source dimension and the expected result.
  const unsigned cases[][3] = {{0, 3, 3}, {2, 3, 2}, {0, 0, 0}, {3, 2, 3}};
  for (const auto& c : cases) {
    Mol dst, src;
    dst.SetDimension(c[0]);
    src.SetDimension(c[1]);
    Chain(src, 1);
    KxAppendMol(dst, src);
    EXPECT_EQ(dst.GetDimension(), c[2]) << c[0] << " " << c[1];
  }
}

TEST(AppendMol, KeepsContentsAndMergesDataFlagsAndGroups) {
  Mol dst;
  std::vector<KxAtomBase*> d = Chain(dst, 2);
  const float dxyz[6] = {9, 9, 9, 8, 8, 8};
  dst.SetCoords(dxyz);
  dst.SetData<int>(KxSystem::KxGetTagId("molcopy.note"), 1);
  dst.NewGroup(KxGroupType::Or, std::vector<KxAtomBase*>{d[0]});
  dst.SetEnergy(2.0);
  dst.SetPerceived(1 | 2, true);

  Mol src;
  std::vector<KxAtomBase*> s = AddAtoms(src, {8, 7});
  src.NewBond(s[0], s[1], 3);
  const float sxyz[6] = {1, 2, 3, 4, 5, 6};
  src.SetCoords(sxyz);
  src.SetData<int>(KxSystem::KxGetTagId("molcopy.note"), 2);
  src.NewGroup(KxGroupType::And, std::vector<KxAtomBase*>{s[1]});
  src.SetEnergy(0.5);
  src.SetPerceived(2 | 4, true);

  std::vector<KxAtomBase*> am(2, nullptr);
  // Destination atoms keep indices 0 and 1; the source's oxygen and nitrogen follow at 2 and 3,
  // with their coordinates after the destination's.
  KxAppendMol(dst, src, am.data());
  ASSERT_EQ(dst.NumAtoms(), 4u);
  EXPECT_EQ(dst.NumBonds(), 2u);
  EXPECT_EQ(d[0]->GetAtomicNum(), 6u);
  EXPECT_EQ(am[0]->GetAtomicNum(), 8u);
  EXPECT_EQ(dst.GetBond(am[0], am[1])->GetOrder(), 3u);
  float got[12];
  dst.GetCoords(got);
  EXPECT_EQ(std::vector<float>(got, got + 12), (std::vector<float>{9, 9, 9, 8, 8, 8, 1, 2, 3, 4, 5, 6}));
  // Energies 2.0 and 0.5 add up to 2.5, and both notes are kept; reading the tag returns the
  // destination's own value 1.
  EXPECT_EQ(dst.GetEnergy(), 2.5);
  EXPECT_EQ(CountItems(dst, "molcopy.note"), 2);  // tags repeat
  EXPECT_EQ(dst.GetData<int>(KxSystem::KxGetTagId("molcopy.note")), 1);
  // Only the bits both had (both have an energy).
  EXPECT_TRUE(dst.HasPerceived(2));
  EXPECT_TRUE(dst.HasPerceived(0x100));
  EXPECT_FALSE(dst.HasPerceived(1 | 4));
  std::vector<KxGroupBase*> groups = Groups(dst);
  ASSERT_EQ(groups.size(), 2u);
  // The second group is the source's And group, mapped onto the copy of source atom 1.
  EXPECT_EQ(GroupAtoms(*groups[1]), (std::vector<KxAtomBase*>{am[1]}));
  EXPECT_EQ(groups[1]->GetParent(), &dst);
  EXPECT_EQ(Groups(src).size(), 1u);
}

// ---------------------------------------------------------------------------
// Styles (merging is tested with the style classes)

class StylesTest : public testing::Test {
 protected:
  // Any existing list is deleted first, so the molecule holds only the new text under the style
  // list tag.
  static void SetList(KxBase& mol, const std::string& text) {
    mol.DeleteData(KxStyleListTag());
    mol.SetData<std::string>(KxStyleListTag(), text);
  }
  static const std::string& List(const KxBase& mol) { return mol.GetData<std::string>(KxStyleListTag()); }
  static unsigned Id(const KxAtomBase* atom) { return atom->GetData<unsigned int>(KxStyleAtomIDTag()); }
  static bool HasId(const KxAtomBase* atom) { return atom->HasData(KxStyleAtomIDTag()); }
};

// Clearing removes only the molecule's style list; the atom's style id stays, and clearing again
// without a list still leaves none.
TEST_F(StylesTest, ClearStylesRemovesTheListOnly) {
  Mol mol;
  std::vector<KxAtomBase*> a = Chain(mol, 1);
  SetList(mol, "list");
  a[0]->SetData<unsigned int>(KxStyleAtomIDTag(), 1);
  KxClearStyles(mol);
  EXPECT_FALSE(mol.HasData(KxStyleListTag()));
  EXPECT_TRUE(HasId(a[0]));
  KxClearStyles(mol);  // nothing to remove
  EXPECT_FALSE(mol.HasData(KxStyleListTag()));
}

// The source has no style list, so neither the append nor a direct style copy creates one on the
// destination, and the destination atom keeps its id 3.
TEST_F(StylesTest, NothingHappensWithoutASourceList) {
  Mol dst, src;
  std::vector<KxAtomBase*> d = Chain(dst, 1);
  d[0]->SetData<unsigned int>(KxStyleAtomIDTag(), 3);
  Chain(src, 1);
  std::vector<KxAtomBase*> am(1, nullptr);
  KxAppendMol(dst, src, am.data());
  KxCopyStyles(dst, src, am.data());
  EXPECT_FALSE(dst.HasData(KxStyleListTag()));
  EXPECT_EQ(Id(d[0]), 3u);
}

}  // namespace
}  // namespace KxChem
