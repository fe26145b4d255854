/*
 * Tests for the compact molecule, each building its own molecules: a five-atom chain fixture, or
 * graph molecules made by the factory. Small helpers find atoms and bonds by index through the
 * predicate lookups of KxMolBase, read bond lists and atomic numbers through caller-owned
 * iterators, and check that every atom's bond list agrees with its degree. The tests cover the
 * change between storage modes, deletion and Sweep, the coordinate, dimension and energy holder,
 * CopyFrom and the copy paths, the size and value limits, and the perceived word. Warnings are
 * checked line by line through kxtest::StderrCapture, which collects what is printed while it
 * lives.
 */
#include "chem/molecule/compact_mol.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/group.h"
#include "chem/molecule/mol_factory.h"
#include "chem/molecule/sd_data.h"
#include "system/error_handler.h"
#include "test_support.h"

namespace KxChem {
namespace {

using KxSystem::KxGetTagId;

// Uses the predicate form of GetAtom (GetBond below) so the helpers work on any KxMolBase, graph
// copies included.
KxAtomBase* AtomAt(const KxMolBase& mol, unsigned int idx) { return mol.GetAtom(KxHasIdx<KxAtomBase>(idx)); }
KxBondBase* BondAt(const KxMolBase& mol, unsigned int idx) { return mol.GetBond(KxHasIdx<KxBondBase>(idx)); }

// Bond indices in the order the atom's list yields them; compact atoms give the newest or
// highest-indexed bond first, e.g. {2, 1}.
std::vector<unsigned int> BondIdxOf(const KxAtomBase* a) {
  std::vector<unsigned int> out;
  // GetBonds hands out a new iterator owned by the caller; unique_ptr deletes it.
  std::unique_ptr<KxIterBase<KxBondBase>> it(a->GetBonds());
  for (; it->IsValid(); it->Next()) out.push_back(it->Current().GetIdx());
  return out;
}

// Atomic numbers in GetAtoms order, which for a compact molecule is store order with deleted atoms
// skipped.
std::vector<unsigned int> AtomicNums(const KxMolBase& mol) {
  std::vector<unsigned int> out;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) out.push_back(it->Current().GetAtomicNum());
  return out;
}

// Every bond is on the lists of both its atoms and every atom's list holds
// exactly its degree of bonds, each naming the atom.
void ExpectListsConsistent(const KxMolBase& mol) {
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  unsigned int ends = 0;
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase& a = it->Current();
    std::unique_ptr<KxIterBase<KxBondBase>> bt(a.GetBonds());
    unsigned int n = 0;
    // GetNbr(&a) is non-null only when the bond has `a` as one of its ends.
    for (; bt->IsValid(); bt->Next(), ++n) EXPECT_NE(bt->Current().GetNbr(&a), nullptr) << "atom " << a.GetIdx();
    EXPECT_EQ(n, a.GetExplicitDegree()) << "atom " << a.GetIdx();
    ends += n;
  }
  // Each bond is counted once from each end, so the total is twice the bond count; a bond with a
  // null end would break this, and the helper is not used where such bonds exist.
  EXPECT_EQ(ends, 2 * mol.NumBonds());
}

// A chain C0-N1-O2-S3-P4 with coordinates x = index.
struct Chain {
  KxMiniMol mol;
  // Bond i joins atoms i and i + 1, so bond 2 is O2-S3 and bond 3 is S3-P4.
  Chain() {
    const unsigned int z[5] = {6, 7, 8, 16, 15};
    for (unsigned int i = 0; i < 5; ++i) mol.NewAtom(z[i]);
    for (unsigned int i = 0; i < 4; ++i) mol.NewBond(AtomAt(mol, i), AtomAt(mol, i + 1), 1);
    float xyz[15] = {};
    // Only x is set; atom 0 therefore sits at the origin, which matters for NewAtom's copy of
    // nonzero coordinates only.
    for (int i = 0; i < 5; ++i) xyz[3 * i] = static_cast<float>(i);
    mol.SetCoords(xyz);
    mol.SetTitle("chain");
  }
};

TEST(MiniMolCompressed, StructuralEditsAreRefusedUntilUnCompressed) {
  Chain c;
  // Taken before Compress only to be replaced: atom pointers do not survive a change of mode.
  KxAtomBase* a0 = AtomAt(c.mol, 0);
  // A lone compact atom used only as a NewAtom template.
  KxMiniAtom foreign;
  ASSERT_TRUE(c.mol.Compress());
  a0 = AtomAt(c.mol, 0);
  {
    kxtest::StderrCapture err;
    EXPECT_EQ(c.mol.NewAtom(6u), nullptr);
    EXPECT_EQ(c.mol.NewAtom(foreign), nullptr);
    EXPECT_EQ(c.mol.NewBond(a0, AtomAt(c.mol, 4), 1), nullptr);
    EXPECT_FALSE(c.mol.DeleteBond(BondAt(c.mol, 0)));
    EXPECT_FALSE(c.mol.DeleteAtom(a0));
    const std::string tail = " method is not allowed in compressed mode!";
    // The warnings come in call order; NewBond, DeleteBond and DeleteAtom name no signature.
    EXPECT_EQ(err.Lines(), (std::vector<std::string>{
                               "Warning: KxMiniMol::NewAtom(unsigned int)" + tail,
                               "Warning: KxMiniMol::NewAtom(const KxAtomBase&)" + tail,
                               "Warning: KxMiniMol::NewBond()" + tail,
                               "Warning: KxMiniMol::DeleteBond()" + tail,
                               "Warning: KxMiniMol::DeleteAtom()" + tail,
                           }));
  }
  // Everything else works in place.
  EXPECT_TRUE(a0->SetName("first"));
  // Kind 1 counts atoms (5) and kind 2 bonds (4), read from the element store.
  EXPECT_EQ(c.mol.CountOf(1), 5u);
  EXPECT_EQ(c.mol.CountOf(2), 4u);
  // Sweep in compressed mode reports success and removes nothing, since nothing can be deleted
  // there.
  EXPECT_TRUE(c.mol.Sweep());
  EXPECT_FALSE(c.mol.IsDeleted(a0));
  c.mol.ResetPerceived();
  EXPECT_TRUE(c.mol.IsCompressed());
  // Clearing all 32 bits leaves kCompressedBit, because SetPerceived never touches it.
  c.mol.SetPerceived(0xFFFFFFFFu, false);  // the mode bit is no perceived flag
  EXPECT_TRUE(c.mol.IsCompressed());

  ASSERT_TRUE(c.mol.UnCompress());
  // UnCompress always returns true, even when the molecule is already uncompressed.
  ASSERT_TRUE(c.mol.UnCompress());  // a no-op now
  // The atom's name crosses both changes of mode on rebuilt atoms.
  EXPECT_STREQ(AtomAt(c.mol, 0)->GetName(), "first");
  KxAtomBase* added = c.mol.NewAtom(9u);
  ASSERT_NE(added, nullptr);
  EXPECT_NE(c.mol.NewBond(AtomAt(c.mol, 4), added, 1), nullptr);
  ExpectListsConsistent(c.mol);
}

TEST(MiniMolCompress, RenumbersLiveAtomsAndBondsAndMovesCoordinates) {
  Chain c;
  // Deleting N1 also deletes its bonds 0 (C0-N1) and 1 (N1-O2); with bond 2 gone, only bond 3
  // (S3-P4) stays live.
  ASSERT_TRUE(c.mol.DeleteAtom(AtomAt(c.mol, 1)));
  ASSERT_TRUE(c.mol.DeleteBond(BondAt(c.mol, 2)));  // O2-S3
  ASSERT_EQ(c.mol.NumAtoms(), 4u);
  ASSERT_EQ(c.mol.NumBonds(), 1u);
  // Renumbering in store order: atoms C0, O2, S3, P4 become 0..3, and bond 3 becomes bond 0
  // between new atoms 2 and 3.
  ASSERT_TRUE(c.mol.Compress());
  EXPECT_TRUE(c.mol.Compress());  // already compressed: nothing more
  EXPECT_EQ(c.mol.GetMaxAtomIdx(), 4u);
  EXPECT_EQ(c.mol.GetMaxBondIdx(), 1u);
  EXPECT_EQ(AtomicNums(c.mol), (std::vector<unsigned int>{6, 8, 16, 15}));
  float xyz[12];
  ASSERT_TRUE(c.mol.GetCoords(xyz));
  // The x values are the old indices, showing the coordinates moved with their atoms.
  const float x[4] = {0, 2, 3, 4};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(xyz[3 * i], x[i]) << i;
  KxBondBase* sp = BondAt(c.mol, 0);
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ(sp->GetBgnIdx(), 2u);
  EXPECT_EQ(sp->GetEndIdx(), 3u);
  EXPECT_EQ(sp->GetBgn()->GetAtomicNum(), 16u);
  // GetBond finds the bond whichever end is given first.
  EXPECT_EQ(c.mol.GetBond(AtomAt(c.mol, 3), AtomAt(c.mol, 2)), sp);
  ExpectListsConsistent(c.mol);
}

TEST(MiniMolCompress, AllAtomsDeletedGivesAnEmptyCompressedMolecule) {
  Chain c;
  // Each DeleteAtom also deletes that atom's remaining bonds, so no bond stays live either.
  for (unsigned int i = 0; i < 5; ++i) ASSERT_TRUE(c.mol.DeleteAtom(AtomAt(c.mol, i)));
  ASSERT_TRUE(c.mol.Compress());
  EXPECT_TRUE(c.mol.IsCompressed());
  EXPECT_EQ(c.mol.NumAtoms(), 0u);
  EXPECT_EQ(c.mol.NumBonds(), 0u);
  EXPECT_EQ(c.mol.GetMaxAtomIdx(), 0u);
  std::unique_ptr<KxIterBase<KxAtomBase>> it(c.mol.GetAtoms());
  EXPECT_FALSE(it->IsValid());
  ASSERT_TRUE(c.mol.UnCompress());
  // With both stores empty, UnCompress still gives a molecule that accepts new atoms.
  EXPECT_NE(c.mol.NewAtom(6u), nullptr);
}

TEST(MiniMolCompress, RoundTripListsBondsFromHighestIndexDown) {
  KxMiniMol mol;
  KxAtomBase* a[4];
  for (auto& p : a) p = mol.NewAtom(6);
  // Attach out of index order on atom 0, and once as end atom.
  mol.NewBond(a[0], a[1], 1);  // 0
  // Atom 0 is the end of this bond, so list rebuilding must handle both ends, not only begin
  // atoms.
  mol.NewBond(a[2], a[0], 2);  // 1
  mol.NewBond(a[0], a[3], 1);  // 2
  mol.NewBond(a[1], a[2], 1);  // 3
  ASSERT_TRUE(mol.Compress());
  ASSERT_TRUE(mol.UnCompress());
  // Compress rebuilds each list from the highest bond index down; UnCompress keeps both the lists
  // and the numbering, so atom 0 gives 2, 1, 0.
  EXPECT_EQ(BondIdxOf(AtomAt(mol, 0)), (std::vector<unsigned int>{2, 1, 0}));
  EXPECT_EQ(BondIdxOf(AtomAt(mol, 1)), (std::vector<unsigned int>{3, 0}));
  EXPECT_EQ(BondIdxOf(AtomAt(mol, 2)), (std::vector<unsigned int>{3, 1}));
  EXPECT_EQ(BondAt(mol, 1)->GetOrder(), 2u);
  // The rebuilt bond keeps its ends as they were (begin 2, end 0) rather than putting the lower
  // index first.
  EXPECT_EQ(BondAt(mol, 1)->GetBgnIdx(), 2u);
  ExpectListsConsistent(mol);
}

TEST(MiniMolCompress, AtomlessLiveBondSurvivesWithoutAtoms) {
  Chain c;
  // NewBond accepts null ends; this bond has neither atom and sits on no list.
  KxBondBase* loose = c.mol.NewBond(nullptr, nullptr, 1);
  KxBondBase* half = c.mol.NewBond(AtomAt(c.mol, 0), nullptr, 2);
  ASSERT_NE(loose, nullptr);
  ASSERT_NE(half, nullptr);
  // Deleting O2 deletes bonds 1 and 2; the live bonds 0, 3, loose (4) and half (5) become 0..3 on
  // compression.
  ASSERT_TRUE(c.mol.DeleteAtom(AtomAt(c.mol, 2)));
  ASSERT_TRUE(c.mol.Compress());
  EXPECT_EQ(c.mol.NumBonds(), 4u);  // two chain bonds, the loose one, the half one
  KxBondBase* b2 = BondAt(c.mol, 2);
  EXPECT_EQ(b2->GetBgn(), nullptr);
  EXPECT_EQ(b2->GetEnd(), nullptr);
  EXPECT_EQ(BondAt(c.mol, 3)->GetBgn(), AtomAt(c.mol, 0));
  EXPECT_EQ(BondAt(c.mol, 3)->GetEnd(), nullptr);
  ASSERT_TRUE(c.mol.UnCompress());
  // Atom 0 holds bond 0 and the half bond, now 3, listed highest first.
  EXPECT_EQ(BondIdxOf(AtomAt(c.mol, 0)), (std::vector<unsigned int>{3, 0}));
}

TEST(MiniMolGroups, OnlyStereoGroupsSurviveAChangeOfMode) {
  Chain c;
  std::vector<KxAtomBase*> atoms = {AtomAt(c.mol, 3), AtomAt(c.mol, 4)};
  // An MDL stereo group with both atoms and a bond, beside a user group over the same atoms.
  ASSERT_NE(c.mol.NewGroup(KxGroupType::Abs, atoms, {BondAt(c.mol, 3)}), nullptr);
  ASSERT_NE(c.mol.NewGroup(KxGroupType::User, atoms), nullptr);
  // Deleting atom 0 forces renumbering, so old atoms 3 and 4 become 2 and 3.
  ASSERT_TRUE(c.mol.DeleteAtom(AtomAt(c.mol, 0)));
  {
    kxtest::StderrCapture err;
    ASSERT_TRUE(c.mol.Compress());
    // One line for the dropped user group and one for the stereo group's bond; each ends with the
    // molecule's title.
    EXPECT_EQ(err.Lines(), (std::vector<std::string>{"Warning: KxGroup information will be lost: chain",
                                                       "Warning: KxGroup bond information will be lost: chain"}));
  }
  ASSERT_EQ(c.mol.NumGroups(), 1u);
  KxGroupBase* g = c.mol.GetGroup(KxSystem::KxIsTrue<KxGroupBase>());
  EXPECT_EQ(g->GetGroupType(), KxGroupType::Abs);
  EXPECT_EQ(g->NumBonds(), 0u);
  ASSERT_EQ(g->NumAtoms(), 2u);
  EXPECT_TRUE(g->HasAtom(AtomAt(c.mol, 2)));  // renumbered from 3
  EXPECT_TRUE(g->HasAtom(AtomAt(c.mol, 3)));

  // The second change of mode carries the stereo group silently: it no longer has bonds and no
  // other group remains.
  kxtest::StderrCapture err;
  ASSERT_TRUE(c.mol.UnCompress());
  EXPECT_TRUE(err.Text().empty());
  g = c.mol.GetGroup(KxSystem::KxIsTrue<KxGroupBase>());
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->HasAtom(AtomAt(c.mol, 2)));
  EXPECT_TRUE(g->HasAtom(AtomAt(c.mol, 3)));
}

TEST(MiniMolSweep, RenumbersBondsAndAtomsKeepingEveryList) {
  Chain c;
  // Removing N1-O2 leaves bonds 0, 2 and 3, which Sweep renumbers to 0, 1 and 2.
  ASSERT_TRUE(c.mol.DeleteBond(BondAt(c.mol, 1)));  // N1-O2
  ASSERT_TRUE(c.mol.Sweep());
  EXPECT_EQ(c.mol.GetMaxBondIdx(), 3u);
  EXPECT_EQ(BondIdxOf(AtomAt(c.mol, 1)), std::vector<unsigned int>{0});
  EXPECT_EQ(BondIdxOf(AtomAt(c.mol, 2)), std::vector<unsigned int>{1});
  // S3's list keeps its order with the new numbers: S3-P4 (was 3) before O2-S3 (was 2).
  EXPECT_EQ(BondIdxOf(AtomAt(c.mol, 3)), (std::vector<unsigned int>{2, 1}));
  ExpectListsConsistent(c.mol);

  // Also deletes C0-N1, leaving two bonds after the next Sweep; atoms 1..4 become 0..3.
  ASSERT_TRUE(c.mol.DeleteAtom(AtomAt(c.mol, 0)));
  ASSERT_TRUE(c.mol.Sweep());
  EXPECT_EQ(c.mol.GetMaxAtomIdx(), 4u);
  EXPECT_EQ(c.mol.GetMaxBondIdx(), 2u);
  float xyz[3];
  ASSERT_TRUE(c.mol.GetCoords(AtomAt(c.mol, 0), xyz));
  // The coordinate array is compacted with the atoms, so the new atom 0 reads x = 1.
  EXPECT_EQ(xyz[0], 1.0f);  // N, formerly atom 1
  EXPECT_EQ(AtomicNums(c.mol), (std::vector<unsigned int>{7, 8, 16, 15}));
  ExpectListsConsistent(c.mol);
}

TEST(MiniMolDelete, IsDeletedReportsItemsDeletedHere) {
  Chain c;
  KxMiniMol other;
  KxAtomBase* foreign = other.NewAtom(6);
  // A deleted atom of another molecule, used to show that IsDeleted and DeleteAtom reject foreign
  // atoms.
  other.DeleteAtom(foreign);
  KxAtomBase* a1 = AtomAt(c.mol, 1);
  KxBondBase* b0 = BondAt(c.mol, 0);
  KxBondBase* b3 = BondAt(c.mol, 3);
  EXPECT_FALSE(c.mol.IsDeleted(a1));
  ASSERT_TRUE(c.mol.DeleteAtom(a1));
  ASSERT_TRUE(c.mol.DeleteBond(b3));
  EXPECT_TRUE(c.mol.IsDeleted(a1));
  // Bond 0 (C0-N1) went with atom 1, as did bond 1, leaving only bond 2 live.
  EXPECT_TRUE(c.mol.IsDeleted(b0));  // went with atom 1
  EXPECT_TRUE(c.mol.IsDeleted(b3));
  EXPECT_FALSE(c.mol.IsDeleted(BondAt(c.mol, 2)));
  EXPECT_FALSE(c.mol.IsDeleted(foreign));
  EXPECT_FALSE(c.mol.IsDeleted(static_cast<const KxAtomBase*>(nullptr)));
  // Repeated or foreign deletions fail.
  EXPECT_FALSE(c.mol.DeleteAtom(a1));
  EXPECT_FALSE(c.mol.DeleteBond(b3));
  EXPECT_FALSE(c.mol.DeleteAtom(foreign));
  // An end from another molecule is refused; the call still adds a live atom to `other`.
  EXPECT_EQ(c.mol.NewBond(AtomAt(c.mol, 0), other.NewAtom(6), 1), nullptr);
  EXPECT_EQ(c.mol.NumAtoms(), 4u);
  EXPECT_EQ(c.mol.NumBonds(), 1u);
  ExpectListsConsistent(c.mol);
}

TEST(MiniMolCoords, ShorterArrayReadsAsStoredValuesThenZeros) {
  KxMiniMol mol;
  float none[3] = {7, 7, 7};
  mol.NewAtom(6);
  // Without a coordinate array GetCoords writes zeros and returns false.
  EXPECT_FALSE(mol.GetCoords(none));
  EXPECT_EQ(none[0], 0.0f);

  const float two[6] = {1, 2, 3, 4, 5, 6};
  mol.NewAtom(6);
  // Two atoms exist here, so the array holds six values.
  ASSERT_TRUE(mol.SetCoords(two));
  KxAtomBase* third = mol.NewAtom(6);
  double all[9];
  // The array is now shorter than the three atoms, yet the getter returns true and zero-fills the
  // third atom.
  ASSERT_TRUE(mol.GetCoords(all));
  EXPECT_EQ(std::vector<double>(all, all + 9), (std::vector<double>{1, 2, 3, 4, 5, 6, 0, 0, 0}));
  float one[3];
  // The single-atom getter is false for an atom past the end of the array.
  EXPECT_FALSE(mol.GetCoords(third, one));

  // Setting the new atom's values extends the array and keeps the others.
  const double t[3] = {7, 8, 9};
  ASSERT_TRUE(mol.SetCoords(third, t));
  KxPlatform::KxHalfFloat half[9];
  ASSERT_TRUE(mol.GetCoords(half));
  // Every value 1..9 is exact in half precision, so direct equality is sound.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(half[i].ToFloat(), static_cast<float>(i + 1)) << i;
  KxMiniMol other;
  // An atom of another molecule is refused.
  EXPECT_FALSE(mol.SetCoords(other.NewAtom(6), t));
}

TEST(MiniMolCoords, DeletedAtomKeepsItsCoordinatesUntilSwept) {
  Chain c;
  KxAtomBase* a2 = AtomAt(c.mol, 2);
  ASSERT_TRUE(c.mol.DeleteAtom(a2));
  float xyz[3] = {};
  // DeleteAtom leaves the atom's slot and its coordinates in place until Sweep.
  EXPECT_TRUE(c.mol.GetCoords(a2, xyz));
  EXPECT_EQ(xyz[0], 2.0f);
  double dxyz[3] = {};
  EXPECT_TRUE(c.mol.GetCoords(a2, dxyz));
  EXPECT_EQ(dxyz[0], 2.0);
  // A deleted atom of another molecule stays foreign.
  KxMiniMol other;
  KxAtomBase* f = other.NewAtom(6u);
  const float at[3] = {4, 4, 4};
  other.SetCoords(f, at);
  ASSERT_TRUE(other.DeleteAtom(f));
  // The deleted atom is foreign here, so the getter zero-fills and returns false.
  EXPECT_FALSE(c.mol.GetCoords(f, xyz));
  EXPECT_EQ(xyz[0], 0.0f);
}

TEST(MiniMolCoords, CoordinatesDimensionAndEnergyLiveInTheHolder) {
  Chain c;
  c.mol.SetDimension(3);
  c.mol.SetEnergy(-12.5);
  c.mol.SetPerceived(KxPerceived::AtomStereo | KxPerceived::Rings, true);
  // The holder is an item of the molecule's generic data, found under its tag id.
  const KxTagData* holder = KxGetLastTagData(c.mol, KxGetTagId("MiniMolTagDataTag"));
  ASSERT_NE(holder, nullptr);
  EXPECT_TRUE(holder->HasData(KxGetTagId("MiniMolAtomCoordsTag")));
  EXPECT_EQ(holder->GetData<unsigned int>(KxGetTagId("MiniMolDimensionTag")), 3u);
  EXPECT_EQ(holder->GetData<double>(KxGetTagId("MiniMolEnergyTag")), -12.5);

  // The copy rebuilds its own holder from this molecule's getters.
  std::unique_ptr<KxMolBase> copy(c.mol.CreateMolCopy());
  EXPECT_EQ(copy->GetType(), KxMolTypeHashes::MiniMol);
  EXPECT_EQ(copy->GetEnergy(), -12.5);
  EXPECT_EQ(copy->GetDimension(), 3u);

  // ClearCoords keeps the energy item and clears only the stereo perceived bits; Rings survives.
  c.mol.ClearCoords();
  EXPECT_EQ(c.mol.GetDimension(), 0u);
  EXPECT_EQ(c.mol.GetEnergy(), -12.5);
  EXPECT_FALSE(c.mol.HasPerceived(KxPerceived::AtomStereo));
  EXPECT_TRUE(c.mol.HasPerceived(KxPerceived::Rings));
  float xyz[15];
  EXPECT_FALSE(c.mol.GetCoords(xyz));
  float one[3];
  // The copy's coordinates are its own, untouched by ClearCoords on the source.
  ASSERT_TRUE(copy->GetCoords(AtomAt(*copy, 4), one));
  EXPECT_EQ(one[0], 4.0f);
}

TEST(MiniMolCopyFrom, CopiesAGraphMoleculeWithStereoEnergyAndGroups) {
  std::unique_ptr<KxMolBase> g(KxNewMolBase(KxMolBaseType::Graph));
  // A stereo centre C0 with neighbours N1, O2, F3 and a double bond C5=C6
  // whose begin atom also carries Cl4. The copy lists bonds newest first, so
  // C0 sees its neighbours reversed (an odd arrangement) and C5 takes Cl4 as
  // its own reference instead of N1: both stored values must be
  // re-expressed.
  KxAtomBase* a[8];
  const unsigned int z[8] = {6, 7, 8, 9, 17, 6, 6, 35};
  for (int i = 0; i < 8; ++i) a[i] = g->NewAtom(z[i]);
  // Bonds 0..2 run from C0 to N1, O2 and F3; then N1-C5 (3), C5=C6 (4), C5-Cl4 (5) and C6-Br7 (6):
  // seven bonds.
  for (int i = 1; i <= 3; ++i) g->NewBond(a[0], a[i], 1);
  g->NewBond(a[1], a[5], 1);
  KxBondBase* dbl = g->NewBond(a[5], a[6], 2);
  g->NewBond(a[5], a[4], 1);
  g->NewBond(a[6], a[7], 1);
  ASSERT_TRUE(a[0]->SetStereo({a[1], a[2], a[3]}, KxStereo::Tetra, KxStereo::Right));
  ASSERT_TRUE(dbl->SetStereo({a[1], a[7]}, KxStereo::CisTrans, KxStereo::Trans));
  float xyz[24] = {};
  // Only Br7's z is nonzero, to show the copy places coordinates by atom.
  xyz[3 * 7 + 2] = 5.0f;
  g->SetCoords(xyz);
  g->SetTitle("graph");
  g->SetEnergy(3.25);
  g->SetDimension(3);
  g->SetPerceived(KxPerceived::Rings | KxPerceived::Chirality, true);
  ASSERT_NE(g->NewGroup(KxGroupType::User, std::vector<KxAtomBase*>{a[2], a[3]}), nullptr);
  KxSetSDData(*g, "MW", "123");

  KxMiniMol mol;
  // Content already present must be replaced, not appended to.
  mol.NewAtom(1u);  // replaced
  ASSERT_TRUE(mol.CopyFrom(*g));
  EXPECT_FALSE(mol.IsCompressed());
  EXPECT_STREQ(mol.GetTitle(), "graph");
  EXPECT_EQ(AtomicNums(mol), (std::vector<unsigned int>{6, 7, 8, 9, 17, 6, 6, 35}));
  EXPECT_EQ(mol.NumBonds(), 7u);
  EXPECT_EQ(mol.GetEnergy(), 3.25);
  EXPECT_EQ(mol.GetDimension(), 3u);
  EXPECT_TRUE(mol.HasPerceived(KxPerceived::Rings));
  EXPECT_TRUE(mol.HasPerceived(KxPerceived::Chirality));
  EXPECT_FALSE(mol.HasPerceived(KxPerceived::Aromaticity));
  // SD data travels with the generic data.
  EXPECT_EQ(KxGetSDData(mol, KxGetTagId("MW"), KxSDDataTag()), "123");
  float z7[3];
  ASSERT_TRUE(mol.GetCoords(AtomAt(mol, 7), z7));
  EXPECT_EQ(z7[2], 5.0f);
  ExpectListsConsistent(mol);

  // The neighbour order differs (newest bond first); stereo still means the
  // same arrangement.
  KxAtomBase* m[8];
  for (int i = 0; i < 8; ++i) m[i] = AtomAt(mol, i);
  EXPECT_EQ(m[0]->GetStereo({m[1], m[2], m[3]}, KxStereo::Tetra), KxStereo::Right);
  // Swapping two neighbours flips the parity, so Right reads as Left.
  EXPECT_EQ(m[0]->GetStereo({m[2], m[1], m[3]}, KxStereo::Tetra), KxStereo::Left);
  KxBondBase* mdbl = mol.GetBond(m[5], m[6]);
  ASSERT_NE(mdbl, nullptr);
  EXPECT_EQ(mdbl->GetStereo({m[1], m[7]}, KxStereo::CisTrans), KxStereo::Trans);
  // Exchanging N1 for C5's other substituent Cl4 turns trans into cis.
  EXPECT_EQ(mdbl->GetStereo({m[4], m[7]}, KxStereo::CisTrans), KxStereo::Cis);

  ASSERT_EQ(mol.NumGroups(), 1u);
  KxGroupBase* grp = mol.GetGroup(KxSystem::KxIsTrue<KxGroupBase>());
  // The group is rebuilt on this molecule's atoms, with this molecule as parent.
  EXPECT_EQ(grp->GetParent(), &mol);
  EXPECT_TRUE(grp->HasAtom(m[2]));
  EXPECT_TRUE(grp->HasAtom(m[3]));
}

TEST(MiniMolCopyFrom, SourceWithoutAtomsGivesTitleAndGenericDataOnly) {
  std::unique_ptr<KxMolBase> g(KxNewMolBase(KxMolBaseType::Graph));
  g->SetTitle("empty");
  KxSetSDData(*g, "note", "x");
  g->SetDimension(3);
  g->SetPerceived(KxPerceived::Aromaticity, true);
  Chain c;
  ASSERT_TRUE(c.mol.CopyFrom(*g));
  EXPECT_EQ(c.mol.NumAtoms(), 0u);
  EXPECT_EQ(c.mol.GetMaxAtomIdx(), 0u);
  EXPECT_STREQ(c.mol.GetTitle(), "empty");
  EXPECT_EQ(KxGetSDData(c.mol, KxGetTagId("note"), KxSDDataTag()), "x");
  // No atoms means no holder is built, and so no dimension.
  EXPECT_FALSE(c.mol.HasData(KxGetTagId("MiniMolTagDataTag")));
  EXPECT_EQ(c.mol.GetDimension(), 0u);
  // Perceived flags are not copied from an atomless source.
  EXPECT_FALSE(c.mol.HasPerceived(KxPerceived::Aromaticity));
}

// The source's holder is indexed by its own atom indices, gaps included.
TEST(MiniMolCopyFrom, CoordinatesFollowLiveAtomsNotStaleIndices) {
  KxMiniMol src;
  KxAtomBase* gone = src.NewAtom(6u);
  src.NewAtom(7u);
  // The deleted atom stands at 9,9,9; the survivor is at the origin.
  const float xyz[6] = {9, 9, 9, 0, 0, 0};
  src.SetCoords(xyz);
  ASSERT_TRUE(src.DeleteAtom(gone));
  KxMiniMol viaCopyFrom;
  ASSERT_TRUE(viaCopyFrom.CopyFrom(src));
  // An uncompressed source makes the copy constructor go through CopyFrom, so all three paths must
  // agree.
  KxMiniMol viaConstructor(src);
  std::unique_ptr<KxMolBase> viaCreate(src.CreateMolCopy());
  const std::vector<const KxMolBase*> copies = {&viaCopyFrom, &viaConstructor, viaCreate.get()};
  for (const KxMolBase* copy : copies) {
    ASSERT_EQ(AtomicNums(*copy), std::vector<unsigned int>{7});
    // Started at 1 so a written zero can be told apart; the return value is not checked, as the
    // surviving atom sits at the origin.
    float got[3] = {1, 1, 1};
    copy->GetCoords(AtomAt(*copy, 0), got);
    EXPECT_EQ(got[0], 0.0f);
    EXPECT_EQ(got[2], 0.0f);
  }
}

TEST(MiniMolCopyFrom, OntoItselfChangesNothing) {
  Chain c;
  c.mol.SetEnergy(1.5);
  // Copying onto itself must return before clearing anything, or the source would be emptied
  // first.
  ASSERT_TRUE(c.mol.CopyFrom(c.mol));
  EXPECT_EQ(c.mol.NumAtoms(), 5u);
  EXPECT_EQ(c.mol.NumBonds(), 4u);
  EXPECT_EQ(c.mol.GetEnergy(), 1.5);
  EXPECT_STREQ(c.mol.GetTitle(), "chain");
}

TEST(MiniMolCopyFrom, RefusesSourcesBeyondTheCompactLimits) {
  struct Case {
    const char* name;
    void (*build)(KxMolBase& g);
    const char* warning;
  };
  const Case cases[] = {
      {"atomic number", [](KxMolBase& g) { g.NewAtom(6); g.NewAtom(300); },
       "Warning: KxMiniMol::CopyFrom() atomic number 300 does not fit a compact atom (at most 255)"},
      {"charge", [](KxMolBase& g) { g.NewAtom(6)->SetFormalCharge(-40); },
       "Warning: KxMiniMol::CopyFrom() formal charge -40 does not fit a compact atom (-31 to 31)"},
      {"degree",
       [](KxMolBase& g) {
         KxAtomBase* hub = g.NewAtom(6);
         // 256 bonds on one atom exceed the 255 per-atom limit.
         for (int i = 0; i < 256; ++i) g.NewBond(hub, g.NewAtom(1), 1);
       },
       "Warning: KxMiniMol::CopyFrom() a compact atom holds at most 255 bonds"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<KxMolBase> g(KxNewMolBase(KxMolBaseType::Graph));
    c.build(*g);
    Chain chain;
    kxtest::StderrCapture err;
    EXPECT_FALSE(chain.mol.CopyFrom(*g)) << c.name;
    EXPECT_EQ(err.Lines(), std::vector<std::string>{c.warning}) << c.name;
    // The refusal comes before any change, so the chain and its title stay.
    EXPECT_EQ(chain.mol.NumAtoms(), 5u) << c.name;
    EXPECT_STREQ(chain.mol.GetTitle(), "chain") << c.name;
  }
}

TEST(MiniMolLimits, SixteenBitIndicesAreNeverExceeded) {
  KxMiniMol mol;
  // Indices 0..65535 fill the 16-bit range.
  for (uint32_t i = 0; i < 65536; ++i) ASSERT_NE(mol.NewAtom(6u), nullptr) << i;
  for (uint32_t i = 0; i + 1 < 65536; ++i)
    ASSERT_NE(mol.NewBond(nullptr, nullptr, 1), nullptr) << i;
  kxtest::StderrCapture err;
  // One atom and one bond past the limits: null results and a warning each.
  EXPECT_EQ(mol.NewAtom(6u), nullptr);
  EXPECT_EQ(mol.NewBond(nullptr, nullptr, 1), nullptr);
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{
                             "Warning: KxMiniMol::NewAtom(unsigned int) a compact molecule holds at most 65536 atoms",
                             "Warning: KxMiniMol::NewBond() a compact molecule holds at most 65535 bonds"}));
  EXPECT_EQ(mol.GetMaxAtomIdx(), 65536u);
  EXPECT_EQ(mol.GetMaxBondIdx(), 65535u);
}

TEST(MiniMolFlags, EditsKeepThePerceivedWordHonest) {
  Chain c;
  // Sets every low bit, so any bit left after an edit would show.
  c.mol.SetPerceived(0xFFFFu, true);
  c.mol.NewAtom(6u);
  EXPECT_FALSE(c.mol.HasPerceived(0xFFFFu));
  c.mol.SetPerceived(0xFFFFu, true);
  // DeleteBond clears the perceived word as NewAtom does.
  c.mol.DeleteBond(BondAt(c.mol, 0));
  EXPECT_FALSE(c.mol.HasPerceived(0xFFFFu));
  c.mol.SetPerceived(KxPerceived::Rings | KxPerceived::AtomStereo, true);
  // Neither Sweep nor either change of mode is counted as an edit.
  ASSERT_TRUE(c.mol.Sweep());
  ASSERT_TRUE(c.mol.Compress());
  EXPECT_TRUE(c.mol.HasPerceived(KxPerceived::AtomStereo));  // rebuilding the lists is no edit
  ASSERT_TRUE(c.mol.UnCompress());
  EXPECT_TRUE(c.mol.HasPerceived(KxPerceived::Rings | KxPerceived::AtomStereo));
}

TEST(MiniMolCopy, CompressedCopyKeepsNumberingListsAndStereoGroups) {
  Chain c;
  // An MDL stereo group, the only kind a change of mode keeps.
  ASSERT_NE(c.mol.NewGroup(KxGroupType::Or, std::vector<KxAtomBase*>{AtomAt(c.mol, 1)}), nullptr);
  AtomAt(c.mol, 2)->SetName("O");
  c.mol.SetDimension(2);
  ASSERT_TRUE(c.mol.Compress());
  // Set after compression to show the copy takes the current flag word.
  c.mol.SetPerceived(KxPerceived::Rings, true);
  // A compressed source gives a compressed copy with the same numbering.
  KxMiniMol copy(c.mol);
  EXPECT_TRUE(copy.IsCompressed());
  EXPECT_TRUE(copy.HasPerceived(KxPerceived::Rings));
  EXPECT_STREQ(copy.GetTitle(), "chain");
  EXPECT_EQ(copy.GetDimension(), 2u);
  EXPECT_STREQ(AtomAt(copy, 2)->GetName(), "O");
  EXPECT_EQ(AtomAt(copy, 2)->GetParent(), &copy);
  // Atom 2's list is the one Compress rebuilt, highest index first, copied as it stands.
  EXPECT_EQ(BondIdxOf(AtomAt(copy, 2)), (std::vector<unsigned int>{2, 1}));
  ExpectListsConsistent(copy);
  ASSERT_EQ(copy.NumGroups(), 1u);
  KxGroupBase* g = copy.GetGroup(KxSystem::KxIsTrue<KxGroupBase>());
  EXPECT_TRUE(g->HasAtom(AtomAt(copy, 1)));
  // The copy's group refers to the copy's atoms, not to the source's.
  EXPECT_FALSE(g->HasAtom(AtomAt(c.mol, 1)));
}

TEST(MiniMol, CountsRotorsAndFindsBondsByAtoms) {
  KxMiniMol mol;
  KxAtomBase* a[4];
  for (auto& p : a) p = mol.NewAtom(6);
  mol.NewBond(a[0], a[1], 1);
  KxBondBase* mid = mol.NewBond(a[1], a[2], 1);
  mol.NewBond(a[2], a[3], 1);
  // Kind 5 counts rotatable bonds: only the middle C1-C2 of this four-carbon chain qualifies.
  EXPECT_EQ(mol.CountOf(5), 1u);
  // Kinds other than 1, 2 and 5 count 0.
  EXPECT_EQ(mol.CountOf(3), 0u);
  EXPECT_EQ(mol.GetBond(a[2], a[1]), mid);
  EXPECT_EQ(mol.GetBond(a[0], a[3]), nullptr);
  // A null atom gives no bond.
  EXPECT_EQ(mol.GetBond(nullptr, a[3]), nullptr);
}

TEST(MiniMol, NewAtomFromTemplateTakesPropertiesAndCoordinates) {
  Chain c;
  KxMiniMol mol;
  KxAtomBase* s = AtomAt(c.mol, 3);
  // Set on the template only, to show NewAtom copies properties beyond the atomic number.
  s->SetIsotope(34);
  KxAtomBase* a = mol.NewAtom(*s);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetAtomicNum(), 16u);
  EXPECT_EQ(a->GetIsotope(), 34u);
  EXPECT_EQ(a->GetIdx(), 0u);
  float xyz[3];
  ASSERT_TRUE(mol.GetCoords(a, xyz));
  // S3's coordinates (x = 3) come along with it.
  EXPECT_EQ(xyz[0], 3.0f);
  // Atom 0 of the chain is at the origin, and zero coordinates are not copied.
  KxAtomBase* origin = mol.NewAtom(*AtomAt(c.mol, 0));  // at 0,0,0: no coordinates stored for it
  EXPECT_FALSE(mol.GetCoords(origin, xyz));
}

// A graph atom marks its deletion in its generic data, which the template
// copy takes over.
TEST(MiniMol, NewAtomFromADeletedTemplateIsLive) {
  std::unique_ptr<KxMolBase> g(KxNewMolBase(KxMolBaseType::Graph));
  KxAtomBase* s = g->NewAtom(8u);
  ASSERT_TRUE(g->DeleteAtom(s));
  KxMiniMol mol;
  // The template's deletion mark rides in its generic data; the new atom must still be live.
  KxAtomBase* a = mol.NewAtom(*s);
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->IsDeleted());
  // A graph copy of the compact molecule must also give a live atom that can be deleted.
  std::unique_ptr<KxMolBase> copy(KxNewMolBase(mol, KxMolBaseType::Graph));
  KxAtomBase* c = AtomAt(*copy, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->IsDeleted());
  EXPECT_TRUE(copy->DeleteAtom(c));
  EXPECT_EQ(copy->NumAtoms(), 0u);
}

TEST(MiniMol, OrderingOperationsAreFatal) {
  Chain c;
  // Error level ends the process with code 1 after printing the message.
  EXPECT_EXIT(c.mol.OrderAtoms({}), testing::ExitedWithCode(1),
              "Fatal: KxMiniMol::OrderAtoms\\(\\) method is not implemented yet!");
  EXPECT_EXIT(c.mol.OrderBonds({}), testing::ExitedWithCode(1),
              "Fatal: KxMiniMol::OrderBonds\\(\\) method is not implemented yet!");
  // Under this error-level scope the handler returns quietly, so the call prints nothing and gives
  // false.
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, 7);
  kxtest::StderrCapture err;
  EXPECT_FALSE(c.mol.OrderAtoms({}));
  EXPECT_TRUE(err.Text().empty());
}

TEST(MiniMol, ClearLeavesAnEmptyUncompressedMolecule) {
  Chain c;
  c.mol.SetEnergy(2.0);
  // Clear must also leave compressed mode, freeing the element stores.
  ASSERT_TRUE(c.mol.Compress());
  c.mol.Clear();
  EXPECT_FALSE(c.mol.IsCompressed());
  EXPECT_EQ(c.mol.NumAtoms(), 0u);
  EXPECT_STREQ(c.mol.GetTitle(), "");
  // The holder was dropped with the generic data, so the energy reads 0.0.
  EXPECT_EQ(c.mol.GetEnergy(), 0.0);
  EXPECT_NE(c.mol.NewAtom(6u), nullptr);
}

TEST(MiniMol, FactoryFunctionsMakeCompactMolecules) {
  std::unique_ptr<KxMolBase> empty(KxNewMiniMol());
  EXPECT_TRUE(empty->IsType(KxMolTypeHashes::MiniMol));
  // IsType also answers for the base molecule hash.
  EXPECT_TRUE(empty->IsType(KxMolTypeHashes::MolBase));
  Chain c;
  std::unique_ptr<KxMolBase> copy(KxNewMiniMol(c.mol));
  EXPECT_EQ(copy->GetType(), KxMolTypeHashes::MiniMol);
  EXPECT_EQ(copy->NumBonds(), 4u);
}

}  // namespace
}  // namespace KxChem
