/*
 * Tests the graph molecule's storage and editing. Atoms, bonds and their data first take slots
 * held by the molecule, then slots in growing blocks. Coordinates live in one float array indexed
 * by atom index, and deletion only marks items until Sweep compacts indices, bond lists and
 * coordinates. Helpers at the top turn the molecule's heap iterators into vectors and build carbon
 * chains with known x values, so each test can compare pointers, indices and positions directly.
 * The tests also pin which edits clear perceived flags, how items of another molecule or atom
 * class are refused, and that copies, Clear and reused item rooms keep contents without growing
 * the item blocks.
 */
#include "chem/molecule/graph_mol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/compact_mol.h"
#include "chem/molecule/query_mol.h"
#include "test_support.h"

namespace KxChem {
namespace {

using Mol = KxGraphMolecule;

// Collects live atoms in iteration order; deleted atoms are skipped, as the deletion tests show.
// The iterator comes from the heap and is deleted here, so the vector holds only pointers owned by
// the molecule.
std::vector<KxAtomBase*> Atoms(const KxMolBase& mol) {
  std::vector<KxAtomBase*> out;
  KxIterBase<KxAtomBase>* it = mol.GetAtoms();
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  delete it;
  return out;
}

// Same walk over the bonds; after OrderBonds this gives the new order, not index order.
std::vector<KxBondBase*> Bonds(const KxMolBase& mol) {
  std::vector<KxBondBase*> out;
  KxIterBase<KxBondBase>* it = mol.GetBonds();
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  delete it;
  return out;
}

// Reads current indices, which change at Sweep and OrderBonds, so call it after the step whose
// numbering is checked.
std::vector<unsigned> Indices(const std::vector<KxAtomBase*>& atoms) {
  std::vector<unsigned> out;
  for (const KxAtomBase* a : atoms) out.push_back(a->GetIdx());
  return out;
}

// A chain of carbons 0-1-...-(n-1) with x = 10 * index.
std::vector<KxAtomBase*> MakeChain(KxMolBase& mol, unsigned n) {
  std::vector<KxAtomBase*> atoms;
  for (unsigned i = 0; i < n; ++i) {
    atoms.push_back(mol.NewAtom(6));
    // y and z are fixed at 1 and 2 so tests need only check x; atom 3, for example, sits at x =
    // 30.
    const double xyz[3] = {10.0 * i, 1.0, 2.0};
    mol.SetCoords(atoms.back(), xyz);
    // Bond i-1 joins atoms i-1 and i, so Bonds(mol)[k] links atoms k and k+1 until bonds are
    // reordered or deleted.
    if (i > 0) mol.NewBond(atoms[i - 1], atoms[i], 1);
  }
  return atoms;
}

// The atom's whole bond list, deleted bonds included until Sweep.
const KxBondList& BondList(const KxAtomBase* atom) {
  // The cast holds only for atoms of the graph molecule's own atom class; unlike the atom's
  // iterator, this list still shows deleted bonds.
  return static_cast<const KxAtomTmplt<KxAtomBaseImpl>*>(atom)->GetBondList();
}

double X(const KxMolBase& mol, const KxAtomBase* atom) {
  // Prefilled with -1 so an x of 0 proves a write; refused reads zero the buffer, as the
  // foreign-atom tests show.
  double xyz[3] = {-1, -1, -1};
  mol.GetCoords(atom, xyz);
  return xyz[0];
}

TEST(GraphMol, NewMoleculeIsEmpty) {
  Mol mol;
  EXPECT_EQ(mol.NumAtoms(), 0u);
  EXPECT_EQ(mol.NumBonds(), 0u);
  EXPECT_FALSE(mol.IsValid());
  EXPECT_STREQ(mol.GetTitle(), "");
  EXPECT_EQ(mol.GetEnergy(), 0.0);
  EXPECT_EQ(mol.GetDimension(), 0u);
  EXPECT_FALSE(mol.HasPerceived(~0u));
  EXPECT_EQ(mol.GetMaxAtomIdx(), 0u);
  // The type hash is pinned as a literal; IsType then accepts the graph and base hashes and
  // rejects the atom hash.
  EXPECT_EQ(mol.GetType(), 0xd4313c97a5eefb8dull);
  EXPECT_TRUE(mol.IsType(KxMolTypeHashes::GraphMol));
  EXPECT_TRUE(mol.IsType(KxMolTypeHashes::MolBase));
  EXPECT_FALSE(mol.IsType(KxMolTypeHashes::Atom));
}

TEST(GraphMol, ItemsComeFromGrowingBlocks) {
  Mol mol;
  std::vector<KxAtomBase*> atoms;
  // The first 32 atoms fit in slots held by the molecule itself, so no block exists yet; the 33rd,
  // index 32, opens the first block.
  for (int i = 0; i < 32; ++i) atoms.push_back(mol.NewAtom(6));
  EXPECT_EQ(mol.GetStorage().NumAtomBlocks(), 0u);
  atoms.push_back(mol.NewAtom(6));
  EXPECT_EQ(mol.GetStorage().NumAtomBlocks(), 1u);
  EXPECT_EQ(atoms.back()->GetIdx(), 32u);
  // 32 more atoms fill that 32-slot block at indices 32 to 63, and the last one, index 64, opens a
  // second block.
  for (int i = 0; i < 32; ++i) atoms.push_back(mol.NewAtom(6));
  EXPECT_EQ(mol.GetStorage().NumAtomBlocks(), 2u);
  // 32 in the molecule, then blocks of 32, 64, 128, 256 and 512 slots.
  Mol big;
  // 1024 atoms exactly fill the molecule's slots and the five blocks; one more opens a sixth, and
  // 511 after it still fit, so that block holds at least 512.
  for (int i = 0; i < 32 + 32 + 64 + 128 + 256 + 512; ++i) big.NewAtom(6);
  EXPECT_EQ(big.GetStorage().NumAtomBlocks(), 5u);
  big.NewAtom(6);
  EXPECT_EQ(big.GetStorage().NumAtomBlocks(), 6u);
  for (int i = 0; i < 511; ++i) big.NewAtom(6);
  EXPECT_EQ(big.GetStorage().NumAtomBlocks(), 6u);
  // 33 bonds open exactly one bond block, as 33 atoms opened one atom block.
  for (int i = 0; i < 33; ++i) mol.NewBond(atoms[i], atoms[i + 1], 1);
  EXPECT_EQ(mol.GetStorage().NumBondBlocks(), 1u);
  EXPECT_EQ(mol.NumAtoms(), 65u);
  EXPECT_EQ(mol.NumBonds(), 33u);
  EXPECT_TRUE(mol.IsValid());

  // Swept slots are reused, last freed first, before any new block.
  for (int i = 0; i < 10; ++i) mol.DeleteAtom(atoms[40 + i]);
  // Deleted atoms 40 to 49 become reusable only at Sweep; atom 49 was freed last and comes out
  // first, so no third block opens.
  mol.Sweep();
  KxAtomBase* reused = mol.NewAtom(8);
  EXPECT_EQ(reused, atoms[49]);
  EXPECT_EQ(mol.GetStorage().NumAtomBlocks(), 2u);
}

TEST(GraphMol, NewAtomsHaveZeroCoordinates) {
  Mol mol;
  for (int i = 0; i < 3; ++i) mol.NewAtom(6);
  // Prefilled with 7 so zeros must come from the molecule.
  double xyz[9];
  std::fill_n(xyz, 9, 7.0);
  EXPECT_TRUE(mol.GetCoords(xyz));
  for (double v : xyz) EXPECT_EQ(v, 0.0);

  // Across the array's growths, on a heap that held other values: atoms
  // given coordinates keep them, the others read 0.
  Mol big;
  std::vector<KxAtomBase*> atoms;
  for (unsigned i = 0; i < 2000; ++i) {
    // Each freed vector leaves 7.0f on the heap, so a coordinate array that grew without zeroing
    // its new space could read 7 instead of 0.
    auto junk = std::make_unique<std::vector<float>>(3 * i + 3, 7.0f);  // freed for the next allocations
    ASSERT_EQ(junk->back(), 7.0f);
    junk.reset();
    atoms.push_back(big.NewAtom(6));
    if (i % 3 == 0) {
      const float p[3] = {float(i), 1.0f, 2.0f};
      big.SetCoords(atoms.back(), p);
    }
  }
  std::vector<float> all(3 * 2000, 7.0f);
  EXPECT_TRUE(big.GetCoords(all.data()));
  for (unsigned i = 0; i < 2000; ++i) {
    const bool set = i % 3 == 0;
    // Only every third atom got a position, so atoms 0, 3, 6 and so on read x = index and z = 2,
    // and the rest read zeros.
    EXPECT_EQ(all[3 * i], set ? float(i) : 0.0f) << i;
    EXPECT_EQ(all[3 * i + 2], set ? 2.0f : 0.0f) << i;
  }
}

TEST(GraphMol, CoordinateCapacityGrowth) {
  struct Case { unsigned atoms; uint32_t capacity; };
  // Each case pairs an atom count with the coordinate capacity expected after one bulk SetCoords;
  // a change to the growth rule must update this table.
  const Case cases[] = {{0, 64}, {1, 32}, {31, 32}, {32, 96}, {33, 64}, {160, 224}, {161, 322}, {500, 1000}};
  for (const Case& c : cases) {
    Mol mol;
    for (unsigned i = 0; i < c.atoms; ++i) mol.NewAtom(6);
    // Three spare floats keep the buffer non-empty, so even zero atoms pass a non-null pointer and
    // SetCoords succeeds.
    std::vector<float> xyz(c.atoms * 3 + 3, 1.5f);
    EXPECT_TRUE(mol.SetCoords(xyz.data()));
    EXPECT_EQ(mol.GetStorage().GetCoordCapacity(), c.capacity) << c.atoms << " atoms";
  }
}

TEST(GraphMol, CoordinatesAreStoredAsFloats) {
  Mol mol;
  KxAtomBase* a = mol.NewAtom(6);
  const double d[3] = {1.1, -2.2, 3.3};
  mol.SetCoords(a, d);
  double back[3];
  mol.GetCoords(a, back);
  // Doubles round through float storage, so 1.1 reads back as the float nearest it.
  EXPECT_EQ(back[0], static_cast<double>(1.1f));
  EXPECT_EQ(back[1], static_cast<double>(-2.2f));

  const long double ld[3] = {0.1L, 0.2L, 0.3L};
  mol.SetCoords(ld);
  long double ldBack[3];
  mol.GetCoords(ldBack);
  // The bulk long double overload rounds the same way.
  EXPECT_EQ(ldBack[0], static_cast<long double>(static_cast<float>(0.1)));

  // 0.5, -1 and 2 are exact in half precision, so they read back unchanged as float and as half.
  const KxHalfFloat h[3] = {KxHalfFloat(0.5f), KxHalfFloat(-1.0f), KxHalfFloat(2.0f)};
  mol.SetCoords(a, h);
  float f[3];
  mol.GetCoords(a, f);
  EXPECT_EQ(f[0], 0.5f);
  EXPECT_EQ(f[1], -1.0f);
  KxHalfFloat hBack[3];
  mol.GetCoords(hBack);
  EXPECT_EQ(hBack[2].ToFloat(), 2.0f);
}

TEST(GraphMol, CoordinatesOfForeignAtomsAreRefused) {
  Mol mol, other;
  mol.NewAtom(6);
  KxAtomBase* foreign = other.NewAtom(6);
  for (int i = 0; i < 40; ++i) other.NewAtom(6);
  // other holds 42 atoms, so this one has index 41, past mol's single atom; foreign has index 0,
  // in range, yet is refused because its molecule differs.
  KxAtomBase* farAway = other.NewAtom(6);  // index beyond this molecule's array
  const double xyz[3] = {1, 2, 3};
  EXPECT_FALSE(mol.SetCoords(farAway, xyz));
  EXPECT_FALSE(mol.SetCoords(foreign, xyz));
  double out[3] = {9, 9, 9};
  EXPECT_FALSE(mol.GetCoords(foreign, out));
  // A refused read zeroes the output instead of leaving it as it was.
  EXPECT_EQ(out[0], 0.0);
  // A null bulk source is refused.
  EXPECT_FALSE(mol.SetCoords(static_cast<const double*>(nullptr)));
}

TEST(GraphMol, EditingClearsPerceivedFlags) {
  Mol mol;
  std::vector<KxAtomBase*> atoms = MakeChain(mol, 3);
  // One mask of flags set at once; each edit below shows which flags it clears.
  const unsigned all = 0x39f;
  mol.SetPerceived(all, true);
  const double xyz[9] = {};
  // Writing or clearing coordinates clears only the stereo flags; rings and aromaticity stay
  // perceived.
  mol.SetCoords(xyz);
  EXPECT_FALSE(mol.HasPerceived(KxPerceived::AtomStereo | KxPerceived::BondStereo));
  EXPECT_TRUE(mol.HasPerceived(KxPerceived::Rings));

  mol.SetPerceived(all, true);
  mol.ClearCoords();
  EXPECT_FALSE(mol.HasPerceived(KxPerceived::AtomStereo | KxPerceived::BondStereo));
  EXPECT_TRUE(mol.HasPerceived(KxPerceived::Aromaticity));

  mol.SetPerceived(all, true);
  // Adding an atom or a bond clears every flag, since the graph changed.
  mol.NewAtom(8);
  EXPECT_FALSE(mol.HasPerceived(~0u));
  mol.SetPerceived(all, true);
  mol.NewBond(atoms[0], atoms[2], 1);
  EXPECT_FALSE(mol.HasPerceived(~0u));

  mol.SetPerceived(KxPerceived::Rings, true);
  // SetEnergy stores a float and marks Energy perceived without clearing other flags;
  // ResetPerceived clears them all.
  EXPECT_TRUE(mol.SetEnergy(1.1));
  EXPECT_EQ(mol.GetEnergy(), static_cast<double>(1.1f));
  EXPECT_TRUE(mol.HasPerceived(KxPerceived::Energy));
  EXPECT_TRUE(mol.HasPerceived(KxPerceived::Rings));
  mol.SetPerceived(KxPerceived::Rings, false);
  EXPECT_FALSE(mol.HasPerceived(KxPerceived::Rings));
  mol.ResetPerceived();
  EXPECT_FALSE(mol.HasPerceived(~0u));
}

TEST(GraphMol, DeleteThenSweepRenumbersAndMovesCoordinates) {
  Mol mol;
  std::vector<KxAtomBase*> a = MakeChain(mol, 3);
  mol.SetPerceived(KxPerceived::Rings, true);
  // Deleting the middle atom deletes both its bonds and clears all perceived flags, but indices
  // and the max index stay until Sweep.
  EXPECT_TRUE(mol.DeleteAtom(a[1]));
  EXPECT_FALSE(mol.HasPerceived(~0u));
  EXPECT_EQ(mol.NumAtoms(), 2u);
  EXPECT_EQ(mol.NumBonds(), 0u);
  EXPECT_EQ(mol.CountOf(1), 2u);
  EXPECT_EQ(mol.CountOf(2), 0u);
  EXPECT_EQ(mol.GetMaxAtomIdx(), 3u);
  EXPECT_TRUE(mol.IsDeleted(a[1]));
  EXPECT_EQ(Atoms(mol), (std::vector<KxAtomBase*>{a[0], a[2]}));
  EXPECT_TRUE(Bonds(mol).empty());
  EXPECT_FALSE(mol.DeleteAtom(a[1]));  // already deleted

  mol.SetPerceived(KxPerceived::Rings, true);
  // Sweep compacts and keeps the flags: a[2] moves from index 2 to 1 and its x = 20 moves with it,
  // the capacity shrinks to the two live atoms, and the bond swept from a[0]'s list leaves it at
  // degree 0.
  EXPECT_TRUE(mol.Sweep());
  EXPECT_TRUE(mol.HasPerceived(KxPerceived::Rings));  // sweeping keeps the flags
  EXPECT_EQ(Indices(Atoms(mol)), (std::vector<unsigned>{0, 1}));
  EXPECT_EQ(mol.GetMaxAtomIdx(), 2u);
  EXPECT_EQ(mol.GetMaxBondIdx(), 0u);
  EXPECT_EQ(X(mol, a[2]), 20.0);
  EXPECT_EQ(a[2]->GetIdx(), 1u);
  EXPECT_EQ(mol.GetStorage().GetCoordCapacity(), 2u);
  EXPECT_EQ(a[0]->GetExplicitDegree(), 0u);
  EXPECT_EQ(BondList(a[0]).size(), 0u);  // the atom's list lost the swept bond
}

TEST(GraphMol, SweepAfterBondDeletionRenumbersBonds) {
  Mol mol;
  std::vector<KxAtomBase*> a = MakeChain(mol, 4);
  std::vector<KxBondBase*> b = Bonds(mol);
  // Deleting bond 1-2 drops a[1] to degree 1 and hides the bond from lookup; a second delete
  // fails.
  EXPECT_TRUE(mol.DeleteBond(b[1]));
  EXPECT_FALSE(mol.DeleteBond(b[1]));
  EXPECT_EQ(mol.NumBonds(), 2u);
  EXPECT_EQ(a[1]->GetExplicitDegree(), 1u);
  EXPECT_EQ(mol.GetBond(a[1], a[2]), nullptr);
  EXPECT_EQ(mol.GetBond(a[2], a[3]), b[2]);
  // Sweep renumbers bonds 0 and 2 to 0 and 1 and purges the dead bond from a[2]'s list.
  mol.Sweep();
  EXPECT_EQ(b[0]->GetIdx(), 0u);
  EXPECT_EQ(b[2]->GetIdx(), 1u);
  EXPECT_EQ(mol.GetMaxBondIdx(), 2u);
  EXPECT_EQ(BondList(a[2]), (std::vector<KxBondBase*>{b[2]}));
  EXPECT_EQ(X(mol, a[3]), 30.0);  // no atom deleted: coordinates stay put
}

TEST(GraphMol, ItemsOfAnotherMoleculeAreNotDeleted) {
  Mol mol, other;
  MakeChain(mol, 2);
  std::vector<KxAtomBase*> o = MakeChain(other, 2);
  mol.SetPerceived(0xff, true);
  // A refused delete of another molecule's bond or atom still clears this molecule's flags, and
  // the other molecule keeps its items; null is refused too.
  EXPECT_FALSE(mol.DeleteBond(Bonds(other)[0]));
  EXPECT_FALSE(mol.HasPerceived(~0u));
  mol.SetPerceived(0xff, true);
  EXPECT_FALSE(mol.DeleteAtom(o[0]));
  EXPECT_FALSE(mol.HasPerceived(~0u));
  EXPECT_FALSE(mol.DeleteAtom(nullptr));
  EXPECT_EQ(other.NumBonds(), 1u);
  EXPECT_FALSE(o[0]->IsDeleted());
}

TEST(GraphMol, IterationAndLookupSkipDeletedItems) {
  Mol mol;
  std::vector<KxAtomBase*> a = MakeChain(mol, 5);
  a[3]->SetAtomicNum(8);
  KxSystem::KxIsTrue<KxAtomBase> any;
  // KxIsTrue matches everything, so GetAtom returns the first live atom: a[0], then a[1] once a[0]
  // is deleted.
  EXPECT_EQ(mol.GetAtom(any), a[0]);
  mol.DeleteAtom(a[0]);
  EXPECT_EQ(mol.GetAtom(any), a[1]);
  EXPECT_EQ(mol.GetBond(KxSystem::KxIsTrue<KxBondBase>()), Bonds(mol)[0]);
  // Deleting a[0] also took bond 0-1, leaving three of the four bonds.
  EXPECT_EQ(Bonds(mol).size(), 3u);

  KxHasIdx<KxAtomBase> idx3(3);
  // KxHasIdx filters by index; the iterator is heap-owned and deleted below.
  KxIterBase<KxAtomBase>* it = mol.GetAtoms(idx3);
  ASSERT_TRUE(it->IsValid());
  EXPECT_EQ(it->CurrentPtr(), a[3]);
  it->Next();
  EXPECT_FALSE(it->IsValid());
  delete it;
  KxHasIdx<KxAtomBase> idx0(0);
  EXPECT_EQ(mol.GetAtom(idx0), nullptr);  // deleted
  // A filter on a deleted index yields nothing, from GetAtom or from the iterator.
  EXPECT_EQ(KxSystem::KxCountItems(mol.GetAtoms(idx0)), 0u);
  EXPECT_EQ(KxSystem::KxCountItems(mol.GetBonds(KxSystem::KxIsTrue<KxBondBase>())), 3u);
}

TEST(GraphMol, CountOfRotors) {
  Mol mol;
  // Butane: only the middle C-C bond turns.
  MakeChain(mol, 4);
  EXPECT_EQ(mol.CountOf(5), 1u);
  EXPECT_EQ(mol.CountOf(3), 0u);
  EXPECT_EQ(mol.CountOf(99), 0u);
}

TEST(GraphMol, OrderAtomsChangesIterationUntilSweepRenumbers) {
  Mol mol;
  std::vector<KxAtomBase*> a = MakeChain(mol, 3);
  std::vector<KxAtomBase*> reversed(a.rbegin(), a.rend());
  // OrderAtoms changes iteration order only; indices stay 2, 1, 0 until Sweep renumbers atoms by
  // their place.
  EXPECT_TRUE(mol.OrderAtoms(reversed));
  EXPECT_EQ(Atoms(mol), reversed);
  EXPECT_EQ(Indices(Atoms(mol)), (std::vector<unsigned>{2, 1, 0}));
  mol.Sweep();
  EXPECT_EQ(Indices(Atoms(mol)), (std::vector<unsigned>{0, 1, 2}));
  EXPECT_EQ(Atoms(mol), reversed);
  EXPECT_EQ(X(mol, a[2]), 20.0);
  float xyz[9];
  // After Sweep the coordinate array follows the new order: slot 0 holds a[2] at x = 20 and slot 2
  // holds a[0] at x = 0.
  mol.GetCoords(xyz);
  EXPECT_EQ(xyz[0], 20.0f);
  EXPECT_EQ(xyz[6], 0.0f);
}

TEST(GraphMol, OrderAtomsIgnoresNullsForeignAtomsAndRepeats) {
  Mol mol, other;
  std::vector<KxAtomBase*> a = MakeChain(mol, 4);
  KxAtomBase* foreign = other.NewAtom(6);  // index 0, like a[0]
  // The null, the foreign atom and the repeated a[2] are skipped; atoms not named keep their
  // former order after the named ones, giving a2, a1, a0, a3.
  EXPECT_TRUE(mol.OrderAtoms({a[2], nullptr, foreign, a[2], a[1]}));
  EXPECT_EQ(Atoms(mol), (std::vector<KxAtomBase*>{a[2], a[1], a[0], a[3]}));
  // An empty order succeeds and changes nothing.
  EXPECT_TRUE(mol.OrderAtoms({}));
  EXPECT_EQ(Atoms(mol), (std::vector<KxAtomBase*>{a[2], a[1], a[0], a[3]}));
}

TEST(GraphMol, OrderBondsRenumbersAtOnceDeletedBondsIncluded) {
  Mol mol;
  MakeChain(mol, 4);
  std::vector<KxBondBase*> b = Bonds(mol);
  // Unlike OrderAtoms, OrderBonds renumbers at once.
  EXPECT_TRUE(mol.OrderBonds({b[2], b[1], b[0]}));
  EXPECT_EQ(Bonds(mol), (std::vector<KxBondBase*>{b[2], b[1], b[0]}));
  EXPECT_EQ(b[2]->GetIdx(), 0u);
  EXPECT_EQ(b[0]->GetIdx(), 2u);

  mol.DeleteBond(b[1]);
  Mol other;
  MakeChain(other, 2);
  // b[0] comes first, and the foreign bond and the repeat are dropped; b[2] and the deleted b[1]
  // follow in current order and take indices 1 and 2.
  EXPECT_TRUE(mol.OrderBonds({b[0], Bonds(other)[0], b[0]}));
  EXPECT_EQ(b[0]->GetIdx(), 0u);
  EXPECT_EQ(b[2]->GetIdx(), 1u);
  EXPECT_EQ(b[1]->GetIdx(), 2u);  // deleted, still numbered by its place
  EXPECT_TRUE(mol.OrderBonds({}));
  EXPECT_EQ(Bonds(mol), (std::vector<KxBondBase*>{b[0], b[2]}));
}

TEST(GraphMol, TitleIsCutTo4091Bytes) {
  Mol mol;
  const std::string longTitle(5000, 'x');
  // Both overloads cut at 4091 bytes; a null title clears it.
  mol.SetTitle(longTitle);
  EXPECT_EQ(std::string(mol.GetTitle()), longTitle.substr(0, 4091));
  mol.SetTitle(longTitle.c_str());
  EXPECT_EQ(std::string(mol.GetTitle()).size(), 4091u);
  mol.SetTitle("benzene");
  EXPECT_STREQ(mol.GetTitle(), "benzene");
  mol.SetTitle(static_cast<const char*>(nullptr));
  EXPECT_STREQ(mol.GetTitle(), "");
}

TEST(GraphMol, NewAtomFromAtomOfAnotherMolecule) {
  Mol source;
  std::vector<KxAtomBase*> s = MakeChain(source, 3);
  s[2]->SetFormalCharge(-1);
  s[2]->SetName("O1");
  // The source atom is deleted, yet copying it makes a live atom.
  source.DeleteAtom(s[2]);

  Mol mol;
  mol.NewAtom(6);
  mol.SetPerceived(KxPerceived::Rings, true);
  // The copy takes the charge, the name and the source coordinates (x = 20) but no bonds. It gets
  // the next index, belongs to mol and clears mol's flags.
  KxAtomBase* copy = mol.NewAtom(*s[2]);
  EXPECT_FALSE(copy->IsDeleted());
  EXPECT_EQ(copy->GetParent(), &mol);
  EXPECT_EQ(copy->GetIdx(), 1u);
  EXPECT_EQ(copy->GetFormalCharge(), -1);
  EXPECT_STREQ(copy->GetName(), "O1");
  EXPECT_EQ(copy->GetExplicitDegree(), 0u);
  EXPECT_EQ(X(mol, copy), 20.0);
  EXPECT_FALSE(mol.HasPerceived(~0u));
  EXPECT_EQ(mol.GetStorage().GetCoordCapacity(), 32u);

  // A detached copy still names its source's molecule, which gives the
  // coordinates.
  KxBase* detached = s[1]->CreateCopy();
  // The copy is owned here and deleted at the end; its coordinates (x = 10) come from source
  // through the molecule it still names.
  auto* loose = dynamic_cast<KxAtomBase*>(detached);
  ASSERT_NE(loose, nullptr);
  KxAtomBase* fromLoose = mol.NewAtom(*loose);
  EXPECT_EQ(X(mol, fromLoose), 10.0);
  EXPECT_EQ(fromLoose->GetIdx(), 2u);
  delete detached;
}

TEST(GraphMol, NewBondRefusesAtomsOfAnotherMolecule) {
  Mol mol, other;
  KxAtomBase* a = mol.NewAtom(6);
  KxAtomBase* b = mol.NewAtom(6);
  KxAtomBase* foreign = other.NewAtom(6);
  mol.SetPerceived(KxPerceived::Rings, true);
  {
    kxtest::StderrCapture err;
    // Both calls are refused with one warning each, and nothing changes: no bond, no index, empty
    // lists and the flags kept.
    EXPECT_EQ(mol.NewBond(a, foreign, 1), nullptr);
    EXPECT_EQ(mol.NewBond(foreign, nullptr, 1), nullptr);
    EXPECT_EQ(err.Lines(), (std::vector<std::string>(
                                2, "Warning: KxMolBase::NewBond() not allowed to bond atoms of another molecule!")));
  }
  EXPECT_EQ(mol.NumBonds(), 0u);
  EXPECT_EQ(mol.GetMaxBondIdx(), 0u);
  EXPECT_TRUE(BondList(a).empty());
  EXPECT_TRUE(BondList(foreign).empty());
  EXPECT_TRUE(mol.HasPerceived(KxPerceived::Rings));

  // Open ends are attached later, as the copy routines do.
  KxBondBase* open = mol.NewBond(nullptr, nullptr, 0);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->GetOrder(), 0u);
  // Ends set afterward make the bond findable from either atom order.
  EXPECT_TRUE(open->SetBgn(a));
  EXPECT_TRUE(open->SetEnd(b));
  EXPECT_EQ(mol.GetBond(b, a), open);
}

// The atom's live bonds as its own iterator gives them (any atom class).
std::vector<KxBondBase*> IteratedBonds(const KxAtomBase* atom) {
  std::vector<KxBondBase*> out;
  // The unique_ptr deletes the heap iterator the atom returns.
  std::unique_ptr<KxIterBase<KxBondBase>> it(atom->GetBonds());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

// The coordinate accessors and NewBond read an atom of the molecule's own
// class in place and ask an atom of any other class through its operations.
// Both ways must answer alike: own atoms agree with the whole coordinate
// array and the bond lists (a detached copy still names the molecule and
// its index, and reads as its original); atoms of another molecule are
// refused the same way whatever their class.
TEST(GraphMol, OwnAndOtherAtomClassesGetTheSameAnswers) {
  Mol mol;
  const std::vector<KxAtomBase*> chain = MakeChain(mol, 40);  // past the embedded blocks
  std::vector<double> all(chain.size() * 3);
  ASSERT_TRUE(mol.GetCoords(all.data()));
  // Each single-atom read must equal the bulk array entry and x = 10 * index, including atoms
  // stored in blocks.
  for (std::size_t i = 0; i < chain.size(); ++i) {
    float xyz[3] = {-1, -1, -1};
    ASSERT_TRUE(mol.GetCoords(chain[i], xyz));
    EXPECT_EQ(xyz[0], all[i * 3]);
    EXPECT_EQ(xyz[0], 10.0f * static_cast<float>(i));
    EXPECT_EQ(xyz[2], 2.0f);
  }
  // Each bond must appear exactly once in each end atom's iterator.
  for (KxBondBase* bond : Bonds(mol)) {
    for (const KxAtomBase* end : {bond->GetBgn(), bond->GetEnd()}) {
      const std::vector<KxBondBase*> listed = IteratedBonds(end);
      EXPECT_EQ(std::count(listed.begin(), listed.end(), bond), 1);
    }
  }

  Mol otherGraph;
  KxAtomBase* graphAtom = otherGraph.NewAtom(6);
  KxQueryMolecule query;
  KxAtomBase* queryAtom = query.NewAtom(6);
  std::unique_ptr<KxMolBase> compact(KxNewMiniMol());
  KxAtomBase* compactAtom = compact->NewAtom(6);
  // The detached copy still names mol and index 1, so mol reads it as chain[1] at x = 10.
  std::unique_ptr<KxAtomBase> detached(static_cast<KxAtomBase*>(chain[1]->CreateCopy()));
  double copied[3] = {};
  EXPECT_TRUE(mol.GetCoords(detached.get(), copied));
  EXPECT_EQ(copied[0], 10.0);
  const double kPlace[3] = {7, 8, 9};
  // Atoms of another graph molecule, a query molecule and a compact molecule are refused alike: no
  // write, a zeroed read, one warning per refused bond and no bond attached.
  for (KxAtomBase* foreign : {graphAtom, queryAtom, compactAtom}) {
    SCOPED_TRACE(foreign->GetType());
    EXPECT_FALSE(mol.SetCoords(foreign, kPlace));
    double xyz[3] = {9, 9, 9};
    EXPECT_FALSE(mol.GetCoords(foreign, xyz));
    EXPECT_EQ(xyz[0], 0.0);
    kxtest::StderrCapture err;
    EXPECT_EQ(mol.NewBond(chain[0], foreign, 1), nullptr);
    EXPECT_EQ(mol.NewBond(foreign, nullptr, 1), nullptr);
    EXPECT_EQ(err.Lines().size(), 2u);
    EXPECT_TRUE(IteratedBonds(foreign).empty());
  }
  // The refusals left mol unchanged: chain[1] is still at x = 10, there are 39 bonds, and an end
  // atom keeps one bond.
  EXPECT_EQ(X(mol, chain[1]), 10.0);
  EXPECT_EQ(mol.NumBonds(), 39u);
  EXPECT_EQ(IteratedBonds(chain[0]).size(), 1u);

  // The query molecule's own class is another: the same answers there.
  KxAtomBase* queryNbr = query.NewAtom(7);
  // Within the query molecule, its own atoms bond and take coordinates normally.
  KxBondBase* queryBond = query.NewBond(queryAtom, queryNbr, 2);
  ASSERT_NE(queryBond, nullptr);
  EXPECT_EQ(IteratedBonds(queryAtom), std::vector<KxBondBase*>{queryBond});
  EXPECT_EQ(IteratedBonds(queryNbr), std::vector<KxBondBase*>{queryBond});
  EXPECT_TRUE(query.SetCoords(queryNbr, kPlace));
  double xyz[3] = {};
  EXPECT_TRUE(query.GetCoords(queryNbr, xyz));
  EXPECT_EQ(xyz[2], 9.0);
  kxtest::StderrCapture err;
  // A graph atom is refused by the query molecule, and chain[2] keeps its two chain bonds.
  EXPECT_EQ(query.NewBond(queryAtom, chain[2], 1), nullptr);
  EXPECT_FALSE(query.SetCoords(chain[2], kPlace));
  EXPECT_EQ(query.NumBonds(), 1u);
  EXPECT_EQ(IteratedBonds(chain[2]).size(), 2u);
}

TEST(GraphMol, ClearReleasesBlocksAndRestarts) {
  Mol mol;
  MakeChain(mol, 100);
  mol.SetTitle("t");
  mol.SetEnergy(2.0);
  mol.SetDimension(3);
  // Data at a user key is also dropped by Clear.
  mol.SetData<int>(1500u, 7);
  EXPECT_GT(mol.GetStorage().NumAtomBlocks(), 0u);
  // Clear releases the atom and bond blocks and the coordinate array, resets the title, energy,
  // dimension and flags, and restarts indices at 0.
  mol.Clear();
  EXPECT_EQ(mol.GetStorage().NumAtomBlocks(), 0u);
  EXPECT_EQ(mol.GetStorage().NumBondBlocks(), 0u);
  EXPECT_EQ(mol.GetStorage().GetCoordCapacity(), 0u);
  EXPECT_EQ(mol.NumAtoms(), 0u);
  EXPECT_STREQ(mol.GetTitle(), "");
  EXPECT_EQ(mol.GetEnergy(), 0.0);
  EXPECT_EQ(mol.GetDimension(), 0u);
  EXPECT_FALSE(mol.HasPerceived(~0u));
  EXPECT_FALSE(mol.HasData(1500u));
  EXPECT_EQ(mol.NewAtom(6)->GetIdx(), 0u);
}

TEST(GraphMol, SweepKeepsGroupsOnTheirRenumberedAtoms) {
  Mol mol;
  std::vector<KxAtomBase*> a = MakeChain(mol, 4);
  KxGroupBase* keep = mol.NewGroup(1, std::vector<KxAtomBase*>{a[1], a[2], a[3]});
  KxGroupBase* gone = mol.NewGroup(2, std::vector<KxAtomBase*>{a[0]});
  ASSERT_NE(keep, nullptr);
  ASSERT_NE(gone, nullptr);
  // Removing a[0] empties group gone, so it goes at once; keep loses a[2] but holds a[1] and a[3].
  mol.DeleteAtom(a[0]);
  mol.DeleteAtom(a[2]);
  EXPECT_EQ(mol.NumGroups(), 1u);
  // Sweep renumbers a[1] to 0 and a[3] to 1, and keep still points at those atoms.
  mol.Sweep();
  ASSERT_EQ(mol.NumGroups(), 1u);
  KxGroupBase* g = mol.GetGroup(KxSystem::KxIsTrue<KxGroupBase>());
  EXPECT_EQ(g, keep);
  EXPECT_EQ(g->NumAtoms(), 2u);
  EXPECT_TRUE(g->HasAtom(a[3]));
  EXPECT_EQ(a[3]->GetIdx(), 1u);
}

TEST(GraphMol, CopiesHoldTheSameContents) {
  Mol mol;
  std::vector<KxAtomBase*> a = MakeChain(mol, 40);
  mol.SetTitle("chain");
  mol.SetEnergy(-3.5);
  mol.SetDimension(3);
  // Deleting a[5] also deletes its two bonds, so 39 of 40 atoms and 37 of 39 bonds remain.
  mol.DeleteAtom(a[5]);  // an index gap in the source
  mol.SetPerceived(KxPerceived::Rings | KxPerceived::Aromaticity, true);

  // The copy compacts: indices run 0 to 38, so the max index is 39, and each atom belongs to the
  // copy.
  std::unique_ptr<KxMolBase> copy(mol.CreateMolCopy());
  ASSERT_EQ(copy->GetType(), KxMolTypeHashes::GraphMol);
  EXPECT_EQ(copy->NumAtoms(), 39u);
  EXPECT_EQ(copy->NumBonds(), 37u);
  EXPECT_EQ(copy->GetMaxAtomIdx(), 39u);
  EXPECT_STREQ(copy->GetTitle(), "chain");
  EXPECT_EQ(copy->GetEnergy(), -3.5);
  EXPECT_EQ(copy->GetDimension(), 3u);
  EXPECT_TRUE(copy->HasPerceived(KxPerceived::Aromaticity));
  std::vector<KxAtomBase*> c = Atoms(*copy);
  EXPECT_EQ(X(*copy, c[5]), 60.0);  // old atom 6 closes the gap
  EXPECT_EQ(c[5]->GetParent(), copy.get());

  Mol assigned;
  MakeChain(assigned, 3);
  EXPECT_TRUE(assigned.CopyFrom(*copy));
  EXPECT_EQ(assigned.NumAtoms(), 39u);
  // Copying from itself returns true and keeps all 39 atoms.
  EXPECT_TRUE(assigned.CopyFrom(assigned));  // from itself: unchanged
  EXPECT_EQ(assigned.NumAtoms(), 39u);
  Mol constructed(*copy);
  EXPECT_EQ(constructed.NumBonds(), 37u);
}

// The items a structure reader leaves on every atom (a name, a longer
// text, six factors) and a text on every bond: kept through deletion,
// sweeping, copies and refills, and freed rooms taken again instead of the
// molecule's item blocks growing.
TEST(GraphMol, AtomAndBondItemsSurviveEditsWithoutGrowingTheirBlocks) {
  // Three user keys, plus kText + 10 for an int.
  const uint32_t kText = 2000u, kFactors = 2001u, kBondText = 2002u;
  auto text = [](unsigned i) { return "atom text number " + std::to_string(i); };
  auto fill = [&](KxAtomBase* atom, unsigned i) {
    atom->SetName(i % 2 ? "CA" : "OXT");
    atom->SetData<std::string>(kText, text(i));
    const float factors[6] = {float(i), 1, 2, 3, 4, 5};
    atom->SetArrayData<float>(kFactors, factors, 6);
    atom->SetData<int>(kText + 10, static_cast<int>(i));
  };
  // The factors are read straight from the atom's data store, checking only the first value, which
  // carries the index.
  auto holds = [&](const KxAtomBase* atom, unsigned i) {
    const auto* factors =
        static_cast<const KxSystem::KxBaseDataTPtr<float*>*>(atom->GetImpl()->FindData(kFactors));
    return atom->GetName() == std::string(i % 2 ? "CA" : "OXT") && atom->GetData<std::string>(kText) == text(i) &&
           factors && factors->GetArray()[0] == float(i) && atom->GetData<int>(kText + 10) == static_cast<int>(i);
  };

  std::unique_ptr<KxBase> detachedAtom, detachedBond;
  std::string bondText;
  {
    Mol mol;
    std::vector<KxAtomBase*> atoms = MakeChain(mol, 100);
    for (unsigned i = 0; i < 100; ++i) fill(atoms[i], i);
    for (KxBondBase* bond : Bonds(mol))
      bond->SetData<std::string>(kBondText, "bond text " + std::to_string(bond->GetIdx()));
    // The block count after the first fill is the ceiling every later step is held to.
    const std::size_t blocks = mol.GetStorage().NumItemBlocks();
    EXPECT_GT(blocks, 0u);
    bondText = Bonds(mol)[4]->GetData<std::string>(kBondText);
    detachedBond.reset(Bonds(mol)[4]->CreateCopy());

    // Deleting and setting items again, atoms deleted and new ones made in
    // their place: the freed rooms serve.
    for (int round = 0; round < 10; ++round) {
      // Ten rounds of deleting and refilling the same items must reuse the freed rooms.
      for (unsigned i = 0; i < 100; ++i) {
        atoms[i]->DeleteData(KxProperty::AtomName);
        atoms[i]->DeleteData(kText);
        atoms[i]->DeleteData(kFactors);
        fill(atoms[i], i);
      }
    }
    // Deleting every even atom also deletes every bond, since each chain bond touches one; after
    // Sweep the odd atoms take indices 0 to 49.
    for (unsigned i = 0; i < 100; i += 2) mol.DeleteAtom(atoms[i]);
    mol.Sweep();
    // New atoms take indices 50 to 99 in the order i = 0, 2, ... 98.
    for (unsigned i = 0; i < 100; i += 2) {
      atoms[i] = mol.NewAtom(7);
      fill(atoms[i], i);
    }
    // New bonds join atoms i and i + 1; bond 0 links atoms[0] at index 50 with atoms[1] at index
    // 0.
    for (unsigned i = 0; i + 1 < 100; ++i)
      mol.NewBond(atoms[i], atoms[i + 1], 1)->SetData<std::string>(kBondText, "new bond text " + std::to_string(i));
    EXPECT_EQ(mol.GetStorage().NumItemBlocks(), blocks);
    for (unsigned i = 0; i < 100; ++i) EXPECT_TRUE(holds(atoms[i], i)) << i;

    // Data moved off an atom ends its store; the next store made in its room
    // takes its items from the arena again.
    static_cast<KxBase&>(*atoms[1]) = std::move(static_cast<KxBase&>(*atoms[0]));
    EXPECT_EQ(atoms[0]->GetImpl(), nullptr);
    EXPECT_TRUE(holds(atoms[1], 0));
    fill(atoms[0], 0);
    fill(atoms[1], 1);
    EXPECT_TRUE(holds(atoms[0], 0));
    EXPECT_TRUE(holds(atoms[1], 1));
    EXPECT_EQ(mol.GetStorage().NumItemBlocks(), blocks);

    // Copies of every kind are independent of the molecule's blocks.
    detachedAtom.reset(atoms[3]->CreateCopy());
    static_cast<KxAtomBase*>(detachedAtom.get())->SetName("copy name, past the in-string room");
    std::unique_ptr<KxMolBase> copy(mol.CreateMolCopy());
    // An atom with no data and one holding data are both copied into new atoms.
    KxAtomBase* fromPlain = mol.NewAtom(*mol.NewAtom(6));   // no data to clone
    KxAtomBase* fromFilled = mol.NewAtom(*atoms[5]);        // data cloned
    fromPlain->SetName("NEW");
    EXPECT_STREQ(fromPlain->GetName(), "NEW");
    EXPECT_TRUE(holds(fromFilled, 5));
    // ClearGraph empties the molecule but keeps its item blocks.
    mol.GetStorage().ClearGraph();  // the blocks stay for the next fill
    EXPECT_EQ(mol.GetStorage().NumItemBlocks(), blocks);
    // The copy still holds the bond text set on bond 0, between indices 0 and 50.
    EXPECT_EQ(copy->GetBond(copy->GetAtom(KxHasIdx<KxAtomBase>(0)), copy->GetAtom(KxHasIdx<KxAtomBase>(50)))
                  ->GetData<std::string>(kBondText),
              "new bond text 0");
    std::vector<KxAtomBase*> copied = Atoms(*copy);
    ASSERT_EQ(copied.size(), 100u);
    // Copied atoms 0 to 49 are the odd survivors 1, 3, ... 99, and 50 to 99 are the new even
    // atoms, so k = 50 holds atom 0's items.
    for (unsigned k = 0; k < 100; ++k) EXPECT_TRUE(holds(copied[k], k < 50 ? 2 * k + 1 : 2 * (k - 50))) << k;

    // Refilling 100 atoms after ClearGraph stays within the kept blocks; Clear then frees them,
    // and a later fill starts from nothing.
    for (KxAtomBase* atom : MakeChain(mol, 100)) fill(atom, 1);
    EXPECT_EQ(mol.GetStorage().NumItemBlocks(), blocks);
    mol.Clear();
    EXPECT_EQ(mol.GetStorage().NumItemBlocks(), 0u);
    fill(mol.NewAtom(6), 8);
    EXPECT_TRUE(holds(Atoms(mol)[0], 8));
  }
  // The detached atom and bond outlive the molecule and keep their own data.
  EXPECT_STREQ(static_cast<KxAtomBase*>(detachedAtom.get())->GetName(), "copy name, past the in-string room");
  EXPECT_EQ(detachedAtom->GetData<std::string>(kText), text(3));
  EXPECT_EQ(detachedBond->GetData<std::string>(kBondText), bondText);
}

}  // namespace
}  // namespace KxChem
