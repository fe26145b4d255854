/*
 * Unit tests for the atom and bond classes behind a graph molecule. They cover bond lists and
 * their iterators, deletion and sweeping, bond reordering, setters that clear the molecule's
 * perceived flags, property storage, naming, copying and type identity. TestMol reads the
 * perceived flags back bit by bit as one 32-bit word, so a test can set every flag, call a setter
 * and see which bits it cleared. Star builds a centre carbon bonded to n neighbours in a known
 * order. Two atom classes derived from KxAtomOps check how naming and copying treat atoms of other
 * classes.
 */
#include "chem/molecule/atom_bond.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chem/molecule/mol_factory.h"
#include "test_support.h"

namespace molcore_test {

using namespace KxChem;

// The factory returns a raw pointer, which is wrapped here so the caller owns it.
std::unique_ptr<KxMolBase> NewTestMol() { return std::unique_ptr<KxMolBase>(KxNewMolBase(KxMolBaseType::Graph)); }

// A graph molecule with its perceived-flag word readable and settable as a
// whole.
class TestMol {
 public:
  TestMol() : mol_(NewTestMol()) {}
  KxMolBase* get() const { return mol_.get(); }
  KxAtomBase* NewAtom(unsigned int z) { return mol_->NewAtom(z); }
  KxAtomBase* NewAtom(const KxAtomBase& src) { return mol_->NewAtom(src); }
  KxBondBase* NewBond(KxAtomBase* b, KxAtomBase* e, unsigned int order) { return mol_->NewBond(b, e, order); }
  bool DeleteBond(KxBondBase* b) { return mol_->DeleteBond(b); }
  KxBondBase* GetBond(const KxAtomBase* a, const KxAtomBase* b) const { return mol_->GetBond(a, b); }
  // Probes each of the 32 bits separately with HasPerceived, so the word holds exactly the bits
  // reported as set.
  unsigned int Flags() const {
    unsigned int word = 0;
    for (unsigned int bit = 0; bit < 32; ++bit)
      if (mol_->HasPerceived(1u << bit)) word |= 1u << bit;
    return word;
  }
  void SetFlags(unsigned int word) {
    // The reset comes first, so bits absent from `word` end up cleared; kAllFlags sets them all.
    mol_->ResetPerceived();
    mol_->SetPerceived(word, true);
  }

 private:
  std::unique_ptr<KxMolBase> mol_;
};

// Pointers an iterator yields, in order; the iterator is deleted.
template <class T>
std::vector<T*> Collect(KxIterBase<T>* it) {
  std::unique_ptr<KxIterBase<T>> owned(it);
  std::vector<T*> out;
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

namespace {

constexpr unsigned int kAllFlags = 0xFFFFFFFFu;

// A central carbon with four neighbours joined in this order.
struct Star {
  TestMol mol;
  KxAtomBase* c;
  std::vector<KxAtomBase*> nbrs;
  std::vector<KxBondBase*> bonds;
  // Neighbour i has atomic number 9 + i and is joined to the centre by bonds[i] with order 1.
  explicit Star(unsigned int n = 4) {
    c = mol.NewAtom(6);
    for (unsigned int i = 0; i < n; ++i) {
      nbrs.push_back(mol.NewAtom(9 + i));
      bonds.push_back(mol.NewBond(c, nbrs.back(), 1));
    }
  }
};

TEST(Atom, DeletedBondStaysListedUntilSweep) {
  Star s(2);
  s.mol.DeleteBond(s.bonds[0]);
  auto* atom = static_cast<KxAtomTmplt<KxAtomBaseImpl>*>(s.c);
  // Degree and valence count only the live bond, while the raw list keeps both entries until
  // Sweep.
  EXPECT_EQ(atom->GetExplicitDegree(), 1u);
  EXPECT_EQ(atom->GetExplicitValence(), 1u);
  EXPECT_EQ(Collect(atom->GetBonds()), std::vector<KxBondBase*>{s.bonds[1]});
  EXPECT_EQ(Collect(atom->GetAtoms()), std::vector<KxAtomBase*>{s.nbrs[1]});
  EXPECT_FALSE(atom->IsConnected(s.nbrs[0]));
  EXPECT_EQ(atom->GetBondList().size(), 2u);
  EXPECT_TRUE(atom->Sweep());
  EXPECT_EQ(atom->GetBondList(), std::vector<KxBondBase*>{s.bonds[1]});
  // Sweep also brings the deleted-bond count back to zero.
  EXPECT_EQ(atom->GetDeletedBondCount(), 0u);
  EXPECT_EQ(atom->GetExplicitDegree(), 1u);
}

TEST(Atom, IteratorsWithPredicatesSkipDeletedBonds) {
  Star s(3);
  s.bonds[2]->SetOrder(2);
  const KxSystem::KxIsTrue<KxBondBase> any;
  EXPECT_EQ(Collect(s.c->GetBonds(any)).size(), 3u);
  s.mol.DeleteBond(s.bonds[0]);
  EXPECT_EQ(Collect(s.c->GetBonds(any)), (std::vector<KxBondBase*>{s.bonds[1], s.bonds[2]}));
  EXPECT_EQ(Collect(s.c->GetAtoms(KxSystem::KxIsTrue<KxAtomBase>())),
            (std::vector<KxAtomBase*>{s.nbrs[1], s.nbrs[2]}));
  // A copy of the neighbour iterator walks on its own.
  std::unique_ptr<KxIterBase<KxAtomBase>> it(s.c->GetAtoms());
  // The copy is taken while the iterator is on nbrs[1], the first live neighbour, and stays there
  // when the original moves on.
  std::unique_ptr<KxIterBase<KxAtomBase>> copy(it->CreateCopy());
  it->Next();
  EXPECT_EQ(copy->CurrentPtr(), s.nbrs[1]);
  EXPECT_EQ(it->CurrentPtr(), s.nbrs[2]);
}

TEST(Atom, OrderBondsPutsGivenBondsFirstOrRefuses) {
  Star other(1);
  struct Case {
    std::vector<int> order;  // indices into the star's bonds; -1 is a foreign bond
    bool ok;
    std::vector<int> result;
  };
  // The given bonds move to the front in the given order, and the rest keep their relative order:
  // {2, 0} gives 2, 0, 1, 3. A foreign or repeated bond refuses the whole call and leaves the list
  // as it was.
  const Case cases[] = {
      {{2, 0}, true, {2, 0, 1, 3}},
      {{}, true, {0, 1, 2, 3}},
      {{3, 2, 1, 0}, true, {3, 2, 1, 0}},
      {{1, -1}, false, {0, 1, 2, 3}},
      {{1, 1}, false, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    Star s;
    std::vector<KxBondBase*> order;
    for (int i : c.order) order.push_back(i < 0 ? other.bonds[0] : s.bonds[i]);
    EXPECT_EQ(s.c->OrderBonds(order), c.ok) << testing::PrintToString(c.order);
    std::vector<KxBondBase*> want;
    for (int i : c.result) want.push_back(s.bonds[i]);
    EXPECT_EQ(static_cast<KxAtomTmplt<KxAtomBaseImpl>*>(s.c)->GetBondList(), want) << testing::PrintToString(c.order);
  }
  // Deleted bonds keep their place and their count.
  Star s;
  s.mol.DeleteBond(s.bonds[1]);
  EXPECT_TRUE(s.c->OrderBonds({s.bonds[3]}));
  EXPECT_EQ(Collect(s.c->GetBonds()), (std::vector<KxBondBase*>{s.bonds[3], s.bonds[0], s.bonds[2]}));
  EXPECT_EQ(s.c->GetExplicitDegree(), 3u);
}

// Past the room the atom keeps in place (4 bonds) the list moves to the
// heap; order, deletion, sweeping and reordering behave the same.
TEST(Atom, LongBondListsKeepOrderThroughOrderBondsDeleteAndSweep) {
  // The sizes lie on both sides of the in-place room of 4 bonds.
  for (unsigned n : {4u, 5u, 9u, 17u, 40u}) {
    Star s(n);
    const auto* atom = static_cast<KxAtomTmplt<KxAtomBaseImpl>*>(s.c);
    EXPECT_EQ(atom->GetBondList(), s.bonds) << n;
    EXPECT_EQ(Collect(s.c->GetAtoms()), s.nbrs) << n;
    const std::vector<KxBondBase*> reversed(s.bonds.rbegin(), s.bonds.rend());
    ASSERT_TRUE(s.c->OrderBonds(reversed)) << n;
    EXPECT_EQ(atom->GetBondList(), reversed) << n;
    // A repeated bond is refused at any size, and the reversed order stays.
    EXPECT_FALSE(s.c->OrderBonds({s.bonds[1], s.bonds[1]})) << n;
    EXPECT_EQ(atom->GetBondList(), reversed) << n;

    std::vector<KxBondBase*> live;
    std::vector<KxAtomBase*> liveNbrs;
    for (unsigned i = 0; i < n; ++i) {
      // Deletes every third entry of the reversed list. For n = 5 that is positions 0 and 3, i.e.
      // bonds[4] and bonds[1], leaving bonds 3, 2, 0 live.
      if (i % 3 == 0) {
        s.mol.DeleteBond(reversed[i]);
      } else {
        live.push_back(reversed[i]);
        liveNbrs.push_back(reversed[i]->GetNbr(s.c));
      }
    }
    EXPECT_EQ(Collect(s.c->GetBonds()), live) << n;
    EXPECT_EQ(Collect(s.c->GetAtoms()), liveNbrs) << n;
    EXPECT_EQ(Collect(s.c->GetAtoms(KxSystem::KxIsTrue<KxAtomBase>())), liveNbrs) << n;
    EXPECT_EQ(s.c->GetExplicitDegree(), live.size()) << n;
    // The raw list still holds all n entries until Sweep.
    EXPECT_EQ(atom->GetBondList().size(), n) << n;
    EXPECT_TRUE(s.c->Sweep());
    EXPECT_EQ(atom->GetBondList(), live) << n;
  }
}

TEST(Atom, FilteredBondIteratorMovesBothWaysAndStopsAtANullEntry) {
  Star s(6);
  for (int i : {0, 3, 5}) s.mol.DeleteBond(s.bonds[i]);
  std::unique_ptr<KxIterBase<KxBondBase>> it(s.c->GetBonds());
  // With bonds 0, 3 and 5 deleted, a new iterator starts on the first live bond, b1.
  EXPECT_EQ(it->CurrentPtr(), s.bonds[1]);
  it->SeekLast();
  EXPECT_EQ(it->CurrentPtr(), s.bonds[4]);
  // Prev skips the deleted b3.
  it->Prev();
  EXPECT_EQ(it->CurrentPtr(), s.bonds[2]);
  std::unique_ptr<KxIterBase<KxBondBase>> copy(it->CreateCopy());
  it->Prev();
  EXPECT_EQ(it->CurrentPtr(), s.bonds[1]);
  it->Prev();
  // Stepping back from the first live bond leaves the iterator invalid.
  EXPECT_FALSE(it->IsValid());
  it->SeekFirst();
  EXPECT_EQ(it->CurrentPtr(), s.bonds[1]);
  EXPECT_EQ(copy->CurrentPtr(), s.bonds[2]);
  // Advance(1) from b2 skips the deleted b3 and lands on b4.
  copy->Advance(1);
  EXPECT_EQ(copy->CurrentPtr(), s.bonds[4]);
  copy->Next();
  // The last entry, b5, is deleted, so Next from b4 runs off the end.
  EXPECT_FALSE(copy->IsValid());

  // A null entry (AddBond checks nothing) ends the walk over live bonds.
  KxBondBase* extra = s.mol.NewBond(s.nbrs[0], s.nbrs[1], 1);
  s.c->AddBond(nullptr);
  s.c->AddBond(extra);
  // extra is live but sits behind the null, so the walk never reaches it.
  EXPECT_EQ(Collect(s.c->GetBonds()), (std::vector<KxBondBase*>{s.bonds[1], s.bonds[2], s.bonds[4]}));
  EXPECT_TRUE(s.mol.get()->DeleteAtom(s.c));
  // extra is on c's list but joins two neighbours, and deleting c leaves it undeleted.
  EXPECT_FALSE(extra->IsDeleted());
}

TEST(Atom, SettersClearTheParentsFlagsTheyInvalidate) {
  TestMol mol;
  KxAtomBase* a = mol.NewAtom(0u);
  mol.SetFlags(kAllFlags);
  a->SetAtomicNum(6);  // from the wild card: nothing invalidated
  EXPECT_EQ(mol.Flags(), kAllFlags);
  // Changing 6 to 7 clears exactly aromaticity, chirality and atom stereo.
  a->SetAtomicNum(7);
  EXPECT_EQ(mol.Flags(), kAllFlags & ~(KxPerceived::Aromaticity | KxPerceived::Chirality | KxPerceived::AtomStereo));
  mol.SetFlags(kAllFlags);
  a->SetFormalCharge(-1);
  EXPECT_EQ(mol.Flags(), kAllFlags & ~KxPerceived::Aromaticity);
  mol.SetFlags(kAllFlags);
  a->SetImplicitHCount(2);
  EXPECT_EQ(mol.Flags(), kAllFlags & ~KxPerceived::Aromaticity);
  mol.SetFlags(kAllFlags);
  a->SetIsotope(15);
  a->SetHyb(3);
  a->SetAromatic(true);
  a->SetPartialCharge(0.5);
  // Isotope, hybridisation, aromatic flag and partial charge leave every flag set.
  EXPECT_EQ(mol.Flags(), kAllFlags);
}

TEST(Atom, NarrowFieldsKeepTheirLowBits) {
  TestMol mol;
  KxAtomBase* a = mol.NewAtom(6);
  a->SetFormalCharge(0x10001);
  a->SetImplicitHCount(257);
  a->SetHyb(0x103);
  // Each value reads back its low bits: 0x10001 gives 1, 257 (0x101) gives 1 and 0x103 gives 3.
  EXPECT_EQ(a->GetFormalCharge(), 1);
  EXPECT_EQ(a->GetImplicitHCount(), 1u);
  EXPECT_EQ(a->GetHyb(), 3u);
  a->SetFormalCharge(-3);
  // A negative charge keeps its sign.
  EXPECT_EQ(a->GetFormalCharge(), -3);
}

TEST(Atom, PropertiesWithoutValuesReadAsDefaults) {
  TestMol mol;
  KxAtomBase* a = mol.NewAtom(6);
  EXPECT_EQ(a->GetPartialCharge(), 0.0);
  EXPECT_STREQ(a->GetName(), "");
  EXPECT_STREQ(a->GetStringType(), "");
  EXPECT_EQ(a->GetIntType(), 0u);
  EXPECT_FALSE(a->IsDeleted());
  // A null name is accepted and still reads as empty.
  a->SetName(static_cast<const char*>(nullptr));
  EXPECT_STREQ(a->GetName(), "");
  a->SetPartialCharge(-0.25);
  // The integer type keeps all 32 bits.
  a->SetIntType(0xFFFFFFFFu);
  a->SetStringType(std::string("C.3"));
  a->SetName("CA");
  EXPECT_EQ(a->GetPartialCharge(), -0.25);
  EXPECT_EQ(a->GetIntType(), 0xFFFFFFFFu);
  EXPECT_STREQ(a->GetStringType(), "C.3");
  EXPECT_STREQ(a->GetName(), "CA");
}

TEST(Atom, StringTypeOverAnotherValueTypeFailsWithTheMismatchWarning) {
  TestMol mol;
  KxAtomBase* a = mol.NewAtom(6);
  // An int stored under the string-type id makes the later string set fail.
  a->SetData<int>(KxProperty::AtomStringType, 4);
  kxtest::StderrCapture err;
  EXPECT_FALSE(a->SetStringType("N.ar"));
  EXPECT_STREQ(a->GetStringType(), "");
  EXPECT_EQ(err.Lines(), std::vector<std::string>(2, "Warning: data type mismatch found when using generic data"));
}

// An atom of another class that keeps the texts SetName is given.
class NameRecordingAtom final : public KxAtomOps<KxAtomBase, KxAtomBaseImpl> {
 public:
  explicit NameRecordingAtom(KxMolBase* parent) : KxAtomOps(parent, 0) {}
  uint64_t GetType() const override { return 0xabcdf0; }
  KxBase* CreateCopy() const override { return nullptr; }
  // Records the text instead of storing it, so the name id stays without data (checked below).
  bool SetName(const char* name) override {
    names.emplace_back(name);
    return true;
  }
  std::vector<std::string> names;
};

// KxSetAtomName stores a graph atom's name itself; it must leave what
// SetName of the text up to the first NUL leaves, over no name, a short or a
// long earlier one, or another type's item under the name's id, and hand
// atoms of other classes to their own SetName.
TEST(Atom, SetAtomNameStoresWhatSetNameStores) {
  using namespace std::string_view_literals;
  // string_view literals keep embedded NULs, and each text is cut at the first one: "C\0A " gives
  // "C", and "\0CA" gives the empty text.
  const std::string_view names[] = {""sv, "C"sv, "CA"sv, " CA "sv, "HD21"sv, "O5'"sv, "C\0A "sv, "\0CA"sv,
                                    "CA\0\0"sv, "a name longer than a string keeps in place"sv};
  enum Earlier { kNone, kShort, kLong, kOtherType };
  for (const std::string_view name : names) {
    const std::string text(name.substr(0, name.find('\0')));
    for (const Earlier earlier : {kNone, kShort, kLong, kOtherType}) {
      SCOPED_TRACE(text + " over earlier " + std::to_string(earlier));
      TestMol mol;
      KxAtomBase* fast = mol.NewAtom(6);
      KxAtomBase* general = mol.NewAtom(6);
      for (KxAtomBase* a : {fast, general}) {
        a->SetData<bool>(KxProperty::Chiral, true);  // an item before the name
        if (earlier == kShort) a->SetName("N");
        if (earlier == kLong) a->SetName("an earlier name longer than the new ones");
        if (earlier == kOtherType) a->SetData<int>(KxProperty::AtomName, 4);
      }
      std::vector<std::string> fastWarnings, generalWarnings;
      {
        kxtest::StderrCapture err;
        KxSetAtomName(*fast, name);
        fastWarnings = err.Lines();
      }
      {
        kxtest::StderrCapture err;
        general->SetName(text.c_str());
        generalWarnings = err.Lines();
      }
      EXPECT_EQ(fastWarnings, generalWarnings);
      // Equal item counts show that neither path added or left behind an extra item.
      EXPECT_EQ(fast->GetImpl()->Items().size(), general->GetImpl()->Items().size());

      NameRecordingAtom other(mol.get());
      KxSetAtomName(other, name);
      // An atom of another class gets exactly one SetName call with the cut text.
      EXPECT_EQ(other.names, std::vector<std::string>{text});
      EXPECT_FALSE(other.HasData(KxProperty::AtomName));

      if (earlier == kOtherType) {  // both refused, with the mismatch warning
        EXPECT_EQ(fastWarnings.size(), 1u);
        EXPECT_EQ(fast->GetData<int>(KxProperty::AtomName), 4);
        EXPECT_EQ(general->GetData<int>(KxProperty::AtomName), 4);
        continue;
      }
      // The stored text whole (GetName would stop at a NUL kept by mistake).
      const auto stored = [](const KxAtomBase* a) { return a->GetData<std::string>(KxProperty::AtomName); };
      EXPECT_EQ(stored(fast), text);
      EXPECT_EQ(stored(general), text);
      EXPECT_EQ(std::string(fast->GetName()), text);
      // Renamed once more, each with the other path.
      KxSetAtomName(*general, "CB");
      fast->SetName("CB");
      EXPECT_EQ(stored(fast), stored(general));
      EXPECT_EQ(stored(general), "CB");
    }
  }
}

TEST(Atom, CopyKeepsTheWholeAtomicNumberAndItsOwnPlace) {
  Star s(1);
  TestMol other;
  KxAtomBase* src = other.NewAtom(300);
  src->SetIsotope(13);
  src->SetFormalCharge(2);
  src->SetMapIdx(7);
  src->SetName("X1");
  s.mol.SetFlags(kAllFlags);
  // The molecule's flags are all set, to check below that Copy clears none of them.
  ASSERT_TRUE(s.c->Copy(*src));
  EXPECT_EQ(s.c->GetAtomicNum(), 300u);  // not 44
  EXPECT_EQ(s.c->GetIsotope(), 13u);
  EXPECT_EQ(s.c->GetFormalCharge(), 2);
  EXPECT_EQ(s.c->GetMapIdx(), 7u);
  EXPECT_STREQ(s.c->GetName(), "X1");
  EXPECT_EQ(s.c->GetIdx(), 0u);
  EXPECT_EQ(s.c->GetParent(), s.mol.get());
  // After Copy the centre reports degree 0 although it had one bond, while it keeps index 0 and
  // its molecule.
  EXPECT_EQ(s.c->GetExplicitDegree(), 0u);
  EXPECT_EQ(s.mol.Flags(), kAllFlags);

  std::unique_ptr<KxBase> copy(src->CreateCopy());
  auto* ca = static_cast<KxAtomBase*>(copy.get());
  EXPECT_EQ(ca->GetAtomicNum(), 300u);
  // The heap copy keeps the source's molecule and index.
  EXPECT_EQ(ca->GetParent(), other.get());
  EXPECT_EQ(ca->GetIdx(), src->GetIdx());
  // Its generic data is its own.
  ca->SetName("Y");
  EXPECT_STREQ(src->GetName(), "X1");
}

TEST(Atom, CopyAndCopyConstructionFromAGraphAtomTakeEveryField) {
  TestMol other;
  KxAtomBase* src = other.NewAtom(7);
  src->SetMapIdx(3);
  src->SetSymmetryClass(4);
  src->SetIsotope(15);
  src->SetFormalCharge(-2);
  src->SetImplicitHCount(2);
  src->SetHyb(3);
  src->SetAromatic(true);
  src->SetInRing(true);
  src->SetPartialCharge(0.25);
  auto same = [&](const KxAtomBase& a, const char* how) {
    EXPECT_EQ(a.GetAtomicNum(), 7u) << how;
    EXPECT_EQ(a.GetMapIdx(), 3u) << how;
    EXPECT_EQ(a.GetSymmetryClass(), 4u) << how;
    EXPECT_EQ(a.GetIsotope(), 15u) << how;
    EXPECT_EQ(a.GetFormalCharge(), -2) << how;
    EXPECT_EQ(a.GetImplicitHCount(), 2u) << how;
    EXPECT_EQ(a.GetHyb(), 3u) << how;
    EXPECT_TRUE(a.IsAromatic()) << how;
    EXPECT_TRUE(a.IsInRing()) << how;
    EXPECT_EQ(a.GetPartialCharge(), 0.25) << how;
  };
  TestMol mol;
  KxAtomBase* copied = mol.NewAtom(6);
  ASSERT_TRUE(copied->Copy(*src));
  same(*copied, "Copy");
  // Copy construction from an atom of another molecule yields the same fields as Copy.
  same(*mol.NewAtom(*src), "NewAtom");
}

// An atom of another class that keeps name, types, charge and chirality in
// fields, as the compact atom does.
class FieldAtom final : public KxAtomOps<KxAtomBase, KxAtomBaseImpl> {
 public:
  // This class gives its name, types, charge and chirality only through these overrides, so Copy
  // and NewAtom must read them through the virtual getters.
  explicit FieldAtom(KxMolBase* parent) : KxAtomOps(parent, 5) {}
  uint64_t GetType() const override { return 0xabcdef; }
  KxBase* CreateCopy() const override { return nullptr; }
  const char* GetName() const override { return "FLD"; }
  const char* GetStringType() const override { return "T1"; }
  unsigned int GetIntType() const override { return 17; }
  double GetPartialCharge() const override { return 0.5; }
  bool IsChiral() const override { return true; }
};

TEST(Atom, CopyFromAnotherClassTakesWhatItKeepsInFields) {
  TestMol mol;
  FieldAtom src(mol.get());
  src.SetAtomicNum(8);
  KxAtomBase* a = mol.NewAtom(6);
  ASSERT_TRUE(a->Copy(src));
  EXPECT_STREQ(a->GetName(), "FLD");
  EXPECT_STREQ(a->GetStringType(), "T1");
  EXPECT_EQ(a->GetIntType(), 17u);
  EXPECT_EQ(a->GetPartialCharge(), 0.5);
  EXPECT_TRUE(a->IsChiral());
  // Copy-construction does the same.
  KxAtomBase* b = mol.NewAtom(src);
  EXPECT_EQ(b->GetAtomicNum(), 8u);
  EXPECT_STREQ(b->GetName(), "FLD");
  EXPECT_TRUE(b->IsChiral());
}

TEST(Atom, ClearResetsFieldsButKeepsIndexAndParent) {
  Star s(2);
  s.c->SetName("C1");
  s.c->SetFormalCharge(1);
  s.mol.SetFlags(kAllFlags);
  s.c->Clear();
  EXPECT_EQ(s.c->GetAtomicNum(), 0u);
  EXPECT_EQ(s.c->GetFormalCharge(), 0);
  EXPECT_STREQ(s.c->GetName(), "");
  // Clear also leaves the atom with no bonds, yet clears no flags of the molecule.
  EXPECT_EQ(s.c->GetExplicitDegree(), 0u);
  EXPECT_EQ(s.c->GetIdx(), 0u);
  EXPECT_EQ(s.c->GetParent(), s.mol.get());
  EXPECT_EQ(s.mol.Flags(), kAllFlags);
}

TEST(Atom, CountsIncludeImplicitHydrogensAndSkipDeletedBonds) {
  TestMol mol;
  KxAtomBase* c = mol.NewAtom(6);
  KxAtomBase* o = mol.NewAtom(8);
  KxAtomBase* h1 = mol.NewAtom(1);
  KxAtomBase* h2 = mol.NewAtom(1);
  mol.NewBond(c, o, 2);
  mol.NewBond(c, h1, 1);
  KxBondBase* ch2 = mol.NewBond(c, h2, 1);
  c->SetImplicitHCount(1);
  // Worked numbers: C=O contributes 2 and two C–H bonds 1 each, giving explicit valence 4. The
  // implicit H brings valence to 5 and degree to 3 + 1 = 4. Heavy valence is 2 and heavy degree is
  // 1, from the C=O alone.
  EXPECT_EQ(c->GetExplicitValence(), 4u);
  EXPECT_EQ(c->GetValence(), 5u);
  EXPECT_EQ(c->GetDegree(), 4u);
  EXPECT_EQ(c->GetExplicitHCount(), 2u);
  EXPECT_EQ(c->GetTotalHCount(), 3u);
  EXPECT_EQ(c->GetHvyValence(), 2u);
  EXPECT_EQ(c->GetHvyDegree(), 1u);
  mol.DeleteBond(ch2);
  // With ch2 deleted: explicit H 1, explicit valence 2 + 1 = 3, degree 2 bonds + 1 implicit = 3.
  EXPECT_EQ(c->GetExplicitHCount(), 1u);
  EXPECT_EQ(c->GetExplicitValence(), 3u);
  EXPECT_EQ(c->GetDegree(), 3u);
}

TEST(Bond, SetBgnAndSetEndAttachOnceToAnAtomOfTheSameMolecule) {
  TestMol mol, other;
  KxAtomBase* a = mol.NewAtom(6);
  KxAtomBase* b = mol.NewAtom(6);
  KxAtomBase* foreign = other.NewAtom(6);
  // A bond with no ends, so that SetBgn and SetEnd can be tested from scratch.
  KxBondBase* bond = mol.NewBond(nullptr, nullptr, 1);
  mol.SetFlags(kAllFlags);
  EXPECT_FALSE(bond->SetBgn(nullptr));
  EXPECT_FALSE(bond->SetBgn(foreign));
  // Refused attempts clear no flags.
  EXPECT_EQ(mol.Flags(), kAllFlags);
  EXPECT_TRUE(bond->SetBgn(a));
  // A successful attach clears atom and bond stereo only.
  EXPECT_EQ(mol.Flags(), kAllFlags & ~(KxPerceived::AtomStereo | KxPerceived::BondStereo));
  // An end is attached only once; b is not given the bond.
  EXPECT_FALSE(bond->SetBgn(b));
  EXPECT_EQ(bond->GetBgn(), a);
  EXPECT_EQ(b->GetExplicitDegree(), 0u);
  EXPECT_TRUE(bond->SetEnd(b));
  EXPECT_EQ(a->GetBond(b), bond);
  EXPECT_EQ(b->GetBond(a), bond);
  EXPECT_EQ(mol.GetBond(a, b), bond);
  EXPECT_EQ(mol.GetBond(b, foreign), nullptr);
  // A bond without a parent attaches nothing.
  KxBondTmplt<KxBondBaseImpl> orphan(nullptr, 0);
  // Without a parent there is no molecule to check `a` against, so the call is refused.
  EXPECT_FALSE(orphan.SetBgn(a));
}

TEST(Bond, SetOrderClearsFlagsOnlyWhenAnOrderWasSet) {
  TestMol mol;
  KxAtomBase* a = mol.NewAtom(6);
  KxAtomBase* b = mol.NewAtom(6);
  KxBondBase* bond = mol.NewBond(a, b, 0);
  mol.SetFlags(kAllFlags);
  // Going from order 0 to 1 clears nothing; going from 1 to 2 clears aromaticity and bond stereo.
  bond->SetOrder(1);
  EXPECT_EQ(mol.Flags(), kAllFlags);
  bond->SetOrder(2);
  EXPECT_EQ(mol.Flags(), kAllFlags & ~(KxPerceived::Aromaticity | KxPerceived::BondStereo));
}

TEST(Bond, GetNbrAndSwapEnds) {
  TestMol mol;
  KxAtomBase* a = mol.NewAtom(6);
  KxAtomBase* b = mol.NewAtom(7);
  KxAtomBase* c = mol.NewAtom(8);
  KxBondBase* bond = mol.NewBond(a, b, 1);
  EXPECT_EQ(bond->GetNbr(a), b);
  EXPECT_EQ(bond->GetNbr(b), a);
  EXPECT_EQ(bond->GetNbr(c), nullptr);
  EXPECT_EQ(bond->GetNbr(nullptr), nullptr);
  bond->SetData<unsigned int>(KxBondStereoTag, KxStereo::Cis);
  mol.SetFlags(kAllFlags);
  EXPECT_TRUE(bond->SwapEnds());
  EXPECT_EQ(bond->GetBgn(), b);
  EXPECT_EQ(bond->GetEnd(), a);
  // Atom a has index 0 and b has index 1, so the end indices swap as well.
  EXPECT_EQ(bond->GetBgnIdx(), 1u);
  EXPECT_EQ(bond->GetEndIdx(), 0u);
  EXPECT_EQ(bond->GetData<unsigned int>(KxBondStereoTag), KxStereo::Cis);
  // The Cis tag stays as it was, and no flag is cleared.
  EXPECT_EQ(mol.Flags(), kAllFlags);
}

TEST(Bond, DetachedCopyHasItsOwnGenericData) {
  TestMol mol;
  KxAtomBase* a = mol.NewAtom(6);
  KxAtomBase* b = mol.NewAtom(6);
  KxBondBase* bond = mol.NewBond(a, b, 2);
  bond->SetStringType("ar");
  bond->SetIntType(9);
  // The copy shares the ends, order and molecule but has its own generic data.
  std::unique_ptr<KxBase> copy(bond->CreateCopy());
  auto* cb = static_cast<KxBondBase*>(copy.get());
  EXPECT_EQ(cb->GetBgn(), a);
  EXPECT_EQ(cb->GetEnd(), b);
  EXPECT_EQ(cb->GetOrder(), 2u);
  EXPECT_EQ(cb->GetIntType(), 9u);
  EXPECT_EQ(cb->GetParent(), mol.get());
  cb->SetStringType(std::string("am"));
  EXPECT_STREQ(bond->GetStringType(), "ar");
  EXPECT_STREQ(cb->GetStringType(), "am");
  EXPECT_EQ(a->GetExplicitDegree(), 1u);  // the atoms do not list the copy
}

TEST(Bond, CopyTakesPropertiesButKeepsEndsIndexAndFlags) {
  TestMol mol;
  KxAtomBase* a = mol.NewAtom(6);
  KxAtomBase* b = mol.NewAtom(6);
  KxBondBase* target = mol.NewBond(a, b, 1);
  KxBondBase* src = mol.NewBond(b, a, 3);
  src->SetAromatic(true);
  src->SetInRing(true);
  src->SetIntType(9);
  src->SetStringType("t");
  mol.SetFlags(kAllFlags);
  ASSERT_TRUE(target->Copy(*src));
  EXPECT_EQ(target->GetOrder(), 3u);
  EXPECT_TRUE(target->IsAromatic());
  EXPECT_TRUE(target->IsInRing());
  EXPECT_EQ(target->GetIntType(), 9u);
  EXPECT_STREQ(target->GetStringType(), "t");
  EXPECT_EQ(target->GetBgn(), a);
  // Copy takes the properties while keeping the target's ends, index and the molecule's flags.
  EXPECT_EQ(target->GetIdx(), 0u);
  EXPECT_EQ(mol.Flags(), kAllFlags);
  target->Clear();
  EXPECT_EQ(target->GetBgn(), nullptr);
  // Unlike an atom's Clear, a bond's Clear drops its ends and its molecule.
  EXPECT_EQ(target->GetParent(), nullptr);
  EXPECT_STREQ(target->GetStringType(), "");
}

TEST(AtomBondIdentity, IsTypeFollowsTheClassChain) {
  TestMol mol;
  KxAtomBase* a = mol.NewAtom(6);
  KxBondBase* b = mol.NewBond(a, mol.NewAtom(6), 1);
  struct Case {
    uint64_t hash;
    bool atom, bond;
  };
  // Each object answers true for its own class and base hashes up to KxTypeHashes::Base, and false
  // for the molecule's hash.
  const Case cases[] = {
      {KxMolTypeHashes::Atom, true, false},     {KxMolTypeHashes::AtomBase, true, false},
      {KxMolTypeHashes::Bond, false, true},     {KxMolTypeHashes::BondBase, false, true},
      {KxSystem::KxTypeHashes::Base, true, true}, {KxMolTypeHashes::MolBase, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(a->IsType(c.hash), c.atom) << std::hex << c.hash;
    EXPECT_EQ(b->IsType(c.hash), c.bond) << std::hex << c.hash;
  }
  EXPECT_EQ(a->GetType(), KxMolTypeHashes::Atom);
  EXPECT_EQ(b->GetType(), KxMolTypeHashes::Bond);
}

}  // namespace
}  // namespace molcore_test
