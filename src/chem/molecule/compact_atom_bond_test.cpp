/*
 * Exercises the compact atom and bond classes through a KxMiniMol. It covers the per-atom bond
 * lists and their iterators, attaching bond ends, the 255-bond and field-width limits with their
 * exact warnings, and the perceived flags each setter clears. It also covers properties kept in
 * generic data, copies from graph-class atoms and bonds, and bond swapping and deletion. Most
 * tests build the Star fixture, whose creation order fixes the expected list orders, and capture
 * stderr to compare warnings line by line.
 */
#include "chem/molecule/compact_atom_bond.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/compact_mol.h"
#include "chem/molecule/mol_factory.h"
#include "system/error_handler.h"
#include "test_support.h"

namespace KxChem {
namespace {

using Iter = std::unique_ptr<KxIterBase<KxBondBase>>;
using AtomIter = std::unique_ptr<KxIterBase<KxAtomBase>>;

// Collects an atom's bonds in the order its bond iterator yields them, so tests can compare that
// order against creation order; the unique_ptr owns the iterator.
std::vector<KxBondBase*> BondsOf(const KxAtomBase* a) {
  std::vector<KxBondBase*> out;
  Iter it(a->GetBonds());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

// Same as BondsOf but for neighbour atoms, so neighbour order can be checked against bond order.
std::vector<KxAtomBase*> NbrsOf(const KxAtomBase* a) {
  std::vector<KxAtomBase*> out;
  AtomIter it(a->GetAtoms());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

// A centre atom bonded to three others, in the order b0, b1, b2.
struct Star {
  // Members initialise in declaration order, so mol exists before the atoms and bonds are made in
  // it; b[1] is created with n[1] as begin and c as end, giving the centre's list one bond of each
  // orientation.
  KxMiniMol mol;
  KxAtomBase* c = mol.NewAtom(6);
  KxAtomBase* n[3] = {mol.NewAtom(7), mol.NewAtom(8), mol.NewAtom(9)};
  KxBondBase* b[3] = {mol.NewBond(c, n[0], 1), mol.NewBond(n[1], c, 2), mol.NewBond(c, n[2], 1)};
};

TEST(MiniAtomBondList, VisitsNewestFirstInBothPlacements) {
  Star s;
  // The same checks run before and after Compress, so both store layouts must give newest-first
  // order.
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "uncompressed");
    if (compressed) {
      ASSERT_TRUE(s.mol.Compress());
    }
    // Pointers do not survive a change of mode: look everything up again.
    KxAtomBase* c = s.mol.GetAtom(KxHasIdx<KxAtomBase>(0));
    // Newest first: b2 (index 2) heads the centre's list and b0 comes last.
    std::vector<KxBondBase*> bonds = BondsOf(c);
    ASSERT_EQ(bonds.size(), 3u);
    EXPECT_EQ(bonds[0]->GetIdx(), 2u);
    EXPECT_EQ(bonds[1]->GetIdx(), 1u);
    EXPECT_EQ(bonds[2]->GetIdx(), 0u);
    // Neighbours follow bond order, so the atomic numbers come out 9, 8, 7.
    std::vector<KxAtomBase*> nbrs = NbrsOf(c);
    ASSERT_EQ(nbrs.size(), 3u);
    EXPECT_EQ(nbrs[0]->GetAtomicNum(), 9u);
    EXPECT_EQ(nbrs[1]->GetAtomicNum(), 8u);
    EXPECT_EQ(nbrs[2]->GetAtomicNum(), 7u);
    EXPECT_EQ(c->GetExplicitDegree(), 3u);
    // Explicit valence sums the bond orders 1 + 2 + 1 = 4.
    EXPECT_EQ(c->GetExplicitValence(), 4u);
    EXPECT_TRUE(c->IsConnected(nbrs[1]));
    EXPECT_TRUE(nbrs[1]->IsConnected(c));
    EXPECT_FALSE(nbrs[0]->IsConnected(nbrs[1]));
    // Each neighbour finds its one bond from its own list.
    for (KxAtomBase* nb : nbrs) EXPECT_EQ(NbrsOf(nb), std::vector<KxAtomBase*>{c});
  }
}

TEST(MiniAtomBondIter, WalksBackwardsThroughTheList) {
  Star s;
  Iter it(s.c->GetBonds());
  // Prev from the head leaves the iterator invalid rather than wrapping round to the last bond.
  it->Prev();  // on the head: past the start
  EXPECT_FALSE(it->IsValid());

  it->SeekLast();
  std::vector<KxBondBase*> back;
  // Walking back from the last entry yields creation order b0, b1, b2, the reverse of the list.
  for (; it->IsValid(); it->Prev()) back.push_back(it->CurrentPtr());
  EXPECT_EQ(back, (std::vector<KxBondBase*>{s.b[0], s.b[1], s.b[2]}));

  it->SeekFirst().Forward(1);
  EXPECT_EQ(it->CurrentPtr(), s.b[1]);
  // The copy stays on b1 while the original moves on.
  Iter copy(it->CreateCopy());
  it->Forward(10);  // stops at the end
  EXPECT_FALSE(it->IsValid());
  it->Prev();  // from past the end back onto the last bond
  EXPECT_EQ(it->CurrentPtr(), s.b[0]);
  // Advance(-1) steps one back from b1 to the head of the list, b2.
  copy->Advance(-1);
  EXPECT_EQ(copy->CurrentPtr(), s.b[2]);
}

TEST(MiniAtomBondIter, AtomWithoutBondsYieldsNothing) {
  KxMiniMol mol;
  KxAtomBase* a = mol.NewAtom(6);
  // An atom with no bonds has an empty list, so both iterators start invalid and its valence is 0.
  EXPECT_TRUE(BondsOf(a).empty());
  EXPECT_TRUE(NbrsOf(a).empty());
  EXPECT_EQ(a->GetExplicitValence(), 0u);
}

TEST(MiniBondAttach, RefusesOccupiedEndsAndDetachedAtoms) {
  Star s;
  KxAtomBase* extra = s.mol.NewAtom(6);
  {
    // Every refusal in this block must print nothing: an end that is already set, a null atom and
    // an atom with no owning molecule are all turned down quietly.
    kxtest::StderrCapture err;
    EXPECT_FALSE(s.b[0]->SetBgn(extra));  // already has a begin atom: quietly
    EXPECT_FALSE(s.b[0]->SetEnd(extra));
    EXPECT_FALSE(s.b[0]->SetBgn(nullptr));
    KxMiniAtom detached;  // no owner
    KxBondBase* loose = s.mol.NewBond(nullptr, nullptr, 1);
    EXPECT_FALSE(loose->SetBgn(&detached));
    EXPECT_TRUE(err.Text().empty());
  }
  // Cleared: atoms gone, links still in use (b2 leads on to b1 on the
  // centre's list as begin atom, b1 to b0 as end atom).
  s.b[2]->Clear();
  s.b[1]->Clear();
  kxtest::StderrCapture err;
  EXPECT_FALSE(s.b[2]->SetBgn(extra));
  EXPECT_FALSE(s.b[1]->SetEnd(extra));
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{"Warning: Bond already has valid begin atom",
                                                     "Warning: Bond already has valid end atom"}));
}

TEST(MiniBondAttach, DegreeCountsEachAttachmentOnce) {
  KxMiniMol mol;
  KxAtomBase* a = mol.NewAtom(6);
  KxAtomBase* b = mol.NewAtom(6);
  KxBondBase* bond = mol.NewBond(nullptr, nullptr, 1);
  // A bond made with no ends and attached later counts once toward each atom's degree and takes
  // the atoms' molecule as its parent.
  ASSERT_TRUE(bond->SetBgn(a));
  ASSERT_TRUE(bond->SetEnd(b));
  EXPECT_EQ(a->GetExplicitDegree(), 1u);
  EXPECT_EQ(b->GetExplicitDegree(), 1u);
  EXPECT_EQ(bond->GetParent(), &mol);
  EXPECT_EQ(BondsOf(b), std::vector<KxBondBase*>{bond});
}

TEST(MiniBondAttach, RefusesTheTwoHundredFiftySixthBondOfAnAtom) {
  KxMiniMol mol;
  KxAtomBase* hub = mol.NewAtom(6);
  // 255 bonds fill the hub, the most its degree byte can count.
  for (int i = 0; i < 255; ++i) ASSERT_NE(mol.NewBond(hub, mol.NewAtom(1), 1), nullptr);
  KxAtomBase* last = mol.NewAtom(1);
  kxtest::StderrCapture err;
  // Both routes to a 256th bond, NewBond and SetEnd, refuse it with their own warning, and last
  // stays unattached.
  EXPECT_EQ(mol.NewBond(last, hub, 1), nullptr);
  KxBondBase* loose = mol.NewBond(nullptr, nullptr, 1);
  EXPECT_FALSE(loose->SetEnd(hub));
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{"Warning: KxMiniMol::NewBond() a compact atom holds at most 255 bonds",
                                                     "Warning: KxMiniBond::SetEnd() a compact atom holds at most 255 bonds"}));
  EXPECT_EQ(hub->GetExplicitDegree(), 255u);
  EXPECT_EQ(last->GetExplicitDegree(), 0u);
  EXPECT_EQ(BondsOf(hub).size(), 255u);
}

TEST(MiniAtom, FormalChargeKeepsSixSignedBitsAndTheFlagBits) {
  KxMiniMol mol;
  KxAtomBase* a = mol.NewAtom(7);
  a->SetAromatic(true);
  a->SetInRing(true);
  // -31 and 31 are the extreme accepted charges; the aromatic and ring flags must survive every
  // charge write.
  for (int q : {-31, 31, 1, 2, -1, 0}) {
    ASSERT_TRUE(a->SetFormalCharge(q)) << q;
    EXPECT_EQ(a->GetFormalCharge(), q);
    EXPECT_TRUE(a->IsAromatic()) << q;
    EXPECT_TRUE(a->IsInRing()) << q;
  }
  a->SetFormalCharge(-5);
  // Out-of-range charges are refused with one warning each and leave the previous value, -5, in
  // place.
  for (int q : {32, -32, 1000}) {
    kxtest::StderrCapture err;
    EXPECT_FALSE(a->SetFormalCharge(q));
    EXPECT_EQ(a->GetFormalCharge(), -5);
    EXPECT_EQ(err.Lines(), std::vector<std::string>{"Warning: KxMiniAtom::SetFormalCharge() formal charge " +
                                                     std::to_string(q) + " does not fit a compact atom (-31 to 31)"});
  }
}

TEST(MiniAtom, AtomicNumberAboveEightBitsIsRefused) {
  KxMiniMol mol;
  KxAtomBase* a = mol.NewAtom(6);
  kxtest::StderrCapture err;
  // 300 does not fit eight bits, so the atom keeps 6; NewAtom(256) creates nothing, so the atom
  // count stays 1.
  EXPECT_FALSE(a->SetAtomicNum(300));
  EXPECT_EQ(a->GetAtomicNum(), 6u);
  EXPECT_EQ(mol.NewAtom(256u), nullptr);
  EXPECT_EQ(err.Lines(),
            (std::vector<std::string>{
                "Warning: KxMiniAtom::SetAtomicNum() atomic number 300 does not fit a compact atom (at most 255)",
                "Warning: KxMiniMol::NewAtom(unsigned int) atomic number 256 does not fit a compact atom (at most 255)"}));
  EXPECT_EQ(mol.NumAtoms(), 1u);
}

TEST(MiniAtom, SettersClearThePerceivedFlagsTheyInvalidate) {
  // All sixteen low perceived bits are set before each edit; afterwards exactly the bits listed in
  // cleared must be off.
  constexpr unsigned int kAll = 0xFFFFu;
  struct Case {
    const char* name;
    void (*edit)(KxAtomBase* atom, KxBondBase* bond, KxAtomBase* other);
    unsigned int cleared;
  };
  const Case cases[] = {
      {"atomic number", [](KxAtomBase* a, KxBondBase*, KxAtomBase*) { a->SetAtomicNum(7); },
       KxPerceived::Aromaticity | KxPerceived::Chirality | KxPerceived::AtomStereo},
      {"formal charge", [](KxAtomBase* a, KxBondBase*, KxAtomBase*) { a->SetFormalCharge(1); },
       KxPerceived::Aromaticity},
      {"implicit H", [](KxAtomBase* a, KxBondBase*, KxAtomBase*) { a->SetImplicitHCount(2); },
       KxPerceived::Aromaticity},
      {"bond order", [](KxAtomBase*, KxBondBase* b, KxAtomBase*) { b->SetOrder(2); },
       KxPerceived::Aromaticity | KxPerceived::BondStereo},
      {"attach", [](KxAtomBase*, KxBondBase* b, KxAtomBase* o) { b->SetEnd(o); },
       KxPerceived::AtomStereo | KxPerceived::BondStereo},
      {"hybridisation", [](KxAtomBase* a, KxBondBase*, KxAtomBase*) { a->SetHyb(3); }, 0},
  };
  for (const Case& c : cases) {
    KxMiniMol mol;
    KxAtomBase* a = mol.NewAtom(6);
    KxAtomBase* o = mol.NewAtom(6);
    // The bond has only a begin atom, so the attach case can still set its end to o.
    KxBondBase* b = mol.NewBond(a, nullptr, 1);
    mol.SetPerceived(kAll, true);
    c.edit(a, b, o);
    // Checks each of the sixteen bits from 0x1 to 0x8000 in turn.
    for (unsigned int bit = 1; bit <= 0x8000u; bit <<= 1)
      EXPECT_EQ(mol.HasPerceived(bit), (c.cleared & bit) == 0) << c.name << " bit " << bit;
  }
  // A first atomic number or bond order invalidates nothing.
  KxMiniMol mol;
  // Atomic number 0 and order 0 act as unset, so moving to 6 and to 1 leaves aromaticity
  // perceived.
  KxAtomBase* a = mol.NewAtom(0u);
  KxBondBase* b = mol.NewBond(a, nullptr, 0);
  mol.SetPerceived(kAll, true);
  a->SetAtomicNum(6);
  b->SetOrder(1);
  EXPECT_TRUE(mol.HasPerceived(KxPerceived::Aromaticity));
}

TEST(MiniAtom, RarePropertiesLiveInGenericData) {
  KxMiniMol mol;
  KxAtomBase* a = mol.NewAtom(6);
  EXPECT_EQ(a->GetIsotope(), 0u);
  EXPECT_EQ(a->GetPartialCharge(), 0.0);
  EXPECT_STREQ(a->GetName(), "");
  // These setters keep their values as generic data on the atom, readable by KxProperty key with
  // the types shown below.
  a->SetHyb(2);
  a->SetIsotope(13);
  a->SetPartialCharge(-0.5);
  a->SetIntType(17);
  // A null string type is stored as an empty string, so HasData still reports it.
  a->SetStringType(nullptr);
  a->SetName("CA");
  a->SetMapIdx(4);
  a->SetSymmetryClass(9);
  EXPECT_EQ(a->GetData<unsigned int>(KxProperty::Hybridization), 2u);
  EXPECT_EQ(a->GetData<unsigned int>(KxProperty::Isotope), 13u);
  EXPECT_EQ(a->GetData<float>(KxProperty::PartialCharge), -0.5f);
  EXPECT_EQ(a->GetIntType(), 17u);
  EXPECT_TRUE(a->HasData(KxProperty::AtomStringType));
  EXPECT_STREQ(a->GetStringType(), "");
  EXPECT_STREQ(a->GetName(), "CA");
  EXPECT_EQ(a->GetMapIdx(), 4u);
  EXPECT_EQ(a->GetSymmetryClass(), 9u);

  KxAtomBase* b = mol.NewAtom(6);
  // MapIdx is stored with the wrong type, so GetMapIdx falls back to 0 and reports one mismatch.
  b->SetData<std::string>(KxProperty::MapIdx, "x");
  kxtest::StderrCapture err;
  EXPECT_EQ(b->GetMapIdx(), 0u);
  EXPECT_EQ(err.Lines(), std::vector<std::string>{"Warning: data type mismatch found when using generic data"});
}

TEST(MiniAtom, CopyFromAnotherClassTakesOnlyNonzeroProperties) {
  std::unique_ptr<KxMolBase> graph(KxNewMolBase(KxMolBaseType::Graph));
  KxAtomBase* src = graph->NewAtom(8);
  src->SetFormalCharge(-1);
  src->SetImplicitHCount(1);
  src->SetAromatic(true);
  src->SetIsotope(18);
  src->SetName("O1");
  src->SetChiral(true);
  KxMiniMol mol;
  KxAtomBase* a = mol.NewAtom(6);
  // Copy takes the source's values, while the target keeps its own parent and index; zero-valued
  // generic properties are not carried over.
  ASSERT_TRUE(a->Copy(*src));
  EXPECT_EQ(a->GetAtomicNum(), 8u);
  EXPECT_EQ(a->GetFormalCharge(), -1);
  EXPECT_EQ(a->GetImplicitHCount(), 1u);
  EXPECT_TRUE(a->IsAromatic());
  EXPECT_FALSE(a->IsInRing());
  EXPECT_EQ(a->GetIsotope(), 18u);
  EXPECT_STREQ(a->GetName(), "O1");
  EXPECT_TRUE(a->IsChiral());
  EXPECT_FALSE(a->HasData(KxProperty::PartialCharge));  // 0.0 is not copied
  EXPECT_FALSE(a->HasData(KxProperty::MapIdx));
  EXPECT_EQ(a->GetParent(), &mol);
  EXPECT_EQ(a->GetIdx(), 0u);
}

TEST(MiniAtom, CopyRefusesValuesBeyondTheCompactFields) {
  std::unique_ptr<KxMolBase> graph(KxNewMolBase(KxMolBaseType::Graph));
  KxAtomBase* heavy = graph->NewAtom(300);
  KxAtomBase* charged = graph->NewAtom(7);
  charged->SetFormalCharge(40);
  KxMiniMol mol;
  KxAtomBase* a = mol.NewAtom(6);
  a->SetName("keep");
  kxtest::StderrCapture err;
  // Each refused copy warns once and leaves the target unchanged, its name included.
  EXPECT_FALSE(a->Copy(*heavy));
  EXPECT_FALSE(a->Copy(*charged));
  EXPECT_EQ(err.Lines(),
            (std::vector<std::string>{
                "Warning: KxMiniAtom::Copy() atomic number 300 does not fit a compact atom (at most 255)",
                "Warning: KxMiniAtom::Copy() formal charge 40 does not fit a compact atom (-31 to 31)"}));
  EXPECT_EQ(a->GetAtomicNum(), 6u);
  EXPECT_STREQ(a->GetName(), "keep");
}

TEST(MiniAtom, CreateCopyNamesTheOwnerButIsOnNoList) {
  Star s;
  s.c->SetName("centre");
  // The copy reports the centre's owner, degree and name, but it is threaded on no bond list and
  // is not added to the molecule.
  std::unique_ptr<KxAtomBase> copy(static_cast<KxAtomBase*>(s.c->CreateCopy()));
  EXPECT_EQ(copy->GetType(), KxMolTypeHashes::MiniAtom);
  EXPECT_EQ(copy->GetParent(), &s.mol);
  EXPECT_EQ(copy->GetExplicitDegree(), 3u);
  EXPECT_STREQ(copy->GetName(), "centre");
  EXPECT_TRUE(BondsOf(copy.get()).empty());
  EXPECT_EQ(s.mol.NumAtoms(), 4u);
}

TEST(MiniAtom, ListEditingOperationsAreFatal) {
  Star s;
  // AddBond on a compact atom ends the process with exit code 1.
  EXPECT_EXIT(s.c->AddBond(s.b[0]), testing::ExitedWithCode(1),
              "Fatal: KxMiniAtom::AddBond method is not implemented yet!");
  // With the error level scoped to 7, RemoveBond returns true without output, while OrderBonds
  // still returns false.
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, 7);
  kxtest::StderrCapture err;
  EXPECT_TRUE(s.c->RemoveBond(s.b[0]));
  EXPECT_TRUE(err.Text().empty());
  EXPECT_FALSE(s.c->OrderBonds({s.b[0], s.b[1], s.b[2]}));
}

TEST(MiniBond, AtomlessBondIsLiveAndHasNoParent) {
  KxMiniBond bond;
  EXPECT_FALSE(bond.IsDeleted());
  EXPECT_EQ(bond.GetParent(), nullptr);
  EXPECT_EQ(bond.GetNbr(nullptr), nullptr);
  // 0x85 is 133; only the low seven bits are kept, so the order reads 5.
  bond.SetOrder(0x85);  // low 7 bits
  bond.SetInRing(true);
  bond.SetAromatic(true);
  // The int type is kept apart from the aromatic flag, so clearing aromaticity leaves it at 3.
  bond.SetIntType(3);
  EXPECT_EQ(bond.GetOrder(), 5u);
  EXPECT_TRUE(bond.IsInRing());
  EXPECT_TRUE(bond.IsAromatic());
  EXPECT_EQ(bond.GetIntType(), 3u);
  bond.SetAromatic(false);
  EXPECT_EQ(bond.GetIntType(), 3u);
}

TEST(MiniBond, SwapEndsKeepsBothListsIntact) {
  Star s;
  // Swapping moves c to the begin side, yet both atoms' lists keep their order and GetBond finds
  // the bond when asked from n[1].
  ASSERT_TRUE(s.b[1]->SwapEnds());
  EXPECT_EQ(s.b[1]->GetBgn(), s.c);
  EXPECT_EQ(s.b[1]->GetEnd(), s.n[1]);
  EXPECT_EQ(BondsOf(s.c), (std::vector<KxBondBase*>{s.b[2], s.b[1], s.b[0]}));
  EXPECT_EQ(BondsOf(s.n[1]), std::vector<KxBondBase*>{s.b[1]});
  EXPECT_EQ(s.mol.GetBond(s.n[1], s.c), s.b[1]);
  // Deletion unlinks b1 from the middle of the centre's list and from n[1]'s one-entry list.
  ASSERT_TRUE(s.mol.DeleteBond(s.b[1]));
  EXPECT_EQ(BondsOf(s.c), (std::vector<KxBondBase*>{s.b[2], s.b[0]}));
  EXPECT_TRUE(BondsOf(s.n[1]).empty());
}

TEST(MiniBond, CopyTakesFlagsTypeAndOrderButNoAtoms) {
  std::unique_ptr<KxMolBase> graph(KxNewMolBase(KxMolBaseType::Graph));
  KxBondBase* src = graph->NewBond(graph->NewAtom(6), graph->NewAtom(6), 2);
  src->SetAromatic(true);
  src->SetInRing(true);
  src->SetStringType("ar");
  Star s;
  // Copy takes the order, flags and string type but leaves the bond's atoms and list links as they
  // were.
  ASSERT_TRUE(s.b[0]->Copy(*src));
  EXPECT_EQ(s.b[0]->GetOrder(), 2u);
  EXPECT_TRUE(s.b[0]->IsAromatic());
  EXPECT_TRUE(s.b[0]->IsInRing());
  EXPECT_STREQ(s.b[0]->GetStringType(), "ar");
  EXPECT_EQ(s.b[0]->GetBgn(), s.c);
  EXPECT_EQ(BondsOf(s.n[0]), std::vector<KxBondBase*>{s.b[0]});
}

}  // namespace
}  // namespace KxChem
