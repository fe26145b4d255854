/*
 * Tests the annotation record functors (SD, PDB and CIF entry lists, for a molecule and per
 * conformer) and the group record functors through a KxBinaryIOHandler with the chem functors
 * registered. Each test builds molecules from SMILES and attaches data or groups. It writes a
 * record with one functor and feeds the payload, with tag and length removed by PayloadOf, to the
 * matching reader. Helpers turn holders, groups and member atoms into strings, so expectations
 * compare plain text. Hand-made payloads go straight to readers to check the return code and what
 * stays on the molecule after a failure.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "binaryio/functor_templates.h"
#include "chem/molecule/group.h"
#include "chem/molecule/mol_factory.h"
#include "chem/molecule/sd_data.h"
#include "chem/records/annotation_records.h"
#include "chem/records/chem_registration.h"
#include "chem/records/group_records.h"
#include "chem/records/records_internal.h"
#include "chem/records/records_test_util.h"
#include "system/generic_data_holder.h"
#include "system/tag_registry.h"
#include "test_support.h"

namespace {

using namespace KxChem;
using KxSystem::KxBReturn;
using kxtest_records::FromSmiles;
using kxtest_records::PayloadOf;
using kxtest_records::ReadWith;
using kxtest_records::WriteWith;

// Looked up by the same names that HolderTag in annotation_records.cpp uses, so the test reads the
// holders the writers fill.
uint32_t PDBHolder() { return KxSystem::KxGetTagId("PDBTagData"); }
uint32_t CIFHolder() { return KxSystem::KxGetTagId("CIFBlockTagData"); }

// Adds rather than sets, so repeated keys such as the two REMARK entries stay separate items in
// insertion order.
void AddPDB(KxBase& object, const std::string& key, const std::string& text) {
  KxAddSDData(object, KxSystem::KxGetTagId(key), text, PDBHolder());
}

// "tag=value" per item of a holder, joined by '|'.
std::string Pairs(const KxBase& object, uint32_t holder) {
  std::unique_ptr<KxIterBase<KxSDDataPair>> it(KxSystem::KxGetHolderPairs(object, holder));
  std::string out;
  // The separator depends on out already holding text, so the first pair has no leading '|'; an
  // empty value still yields "tag=", as for LINK below.
  for (; it->IsValid(); it->Next()) out += (out.empty() ? "" : "|") + it->Current().tag + "=" + it->Current().value;
  return out;
}

// Writes `mol` with the writer and reads the written record (tag and length
// taken off) with the reader into `into`.
template <class Writer, class Reader, class T>
KxBReturn Pass(const T& mol, T& into, KxSystem::KxBinaryIOHandlerBase& handler, std::string* record = nullptr) {
  KxSystem::KxBScratchOut out;
  Writer writer;
  // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
  // returning void.
  EXPECT_TRUE(writer.Write(out.Stream(), mol, handler));
  const std::string bytes(out.Bytes());
  // The whole record, tag and length included, so callers can check its framing or strip it with
  // PayloadOf themselves.
  if (record) *record = bytes;
  const std::string payload = PayloadOf(bytes);
  KxPlatform::kxisstream in;
  in.open(payload.data(), payload.size(), false);
  Reader reader;
  // The reader gets the payload size as the record length, as it would from the record framing.
  return reader.Read(in, into, payload.size(), handler);
}

class AnnotationRecords : public testing::Test {
 protected:
  // Filling handler_ with the chem functors lets nested writes such as KxBWriteObject<KxMolBase>
  // reach the group and annotation functors.
  AnnotationRecords() { KxSystem::KxBRegisterChemFunctors(handler_, false, false); }
  KxSystem::KxBinaryIOHandler handler_;
};

TEST_F(AnnotationRecords, PDBRecordsKeepKeysBlanksAndOrder) {
  auto mol = FromSmiles("C");
  AddPDB(*mol, "HEADER", "PLANT PROTEIN");
  AddPDB(*mol, "REMARK", "   2 RESOLUTION.");
  // A key with trailing spaces and an empty value checks that keys are not trimmed and empty
  // values survive.
  AddPDB(*mol, "LINK  ", "");
  AddPDB(*mol, "REMARK", "   3");
  auto back = FromSmiles("C");
  // The extra parentheses keep the template argument comma from splitting the macro arguments.
  ASSERT_EQ((Pass<KxMolPDBDataWriteFxn, KxMolPDBDataReadFxn>(*mol, *back, handler_)), KxSystem::KxBSuccess);
  EXPECT_EQ(Pairs(*back, PDBHolder()), "HEADER=PLANT PROTEIN|REMARK=   2 RESOLUTION.|LINK  =|REMARK=   3");
  // A molecule without PDB data writes no bytes at all, not an empty record.
  EXPECT_EQ(WriteWith<KxMolPDBDataWriteFxn>(*FromSmiles("C"), handler_), "");
}

TEST_F(AnnotationRecords, CIFEntriesAppendToTheBlock) {
  auto mol = FromSmiles("C");
  // The CIF block is one value stored under the CIF holder, keyed by the holder tag itself.
  KxSetSDData(*mol, CIFHolder(), "data_x\n_a 1\n", CIFHolder());
  auto back = FromSmiles("C");
  ASSERT_EQ((Pass<KxMolCIFBlockWriteFxn, KxMolCIFBlockReadFxn>(*mol, *back, handler_)), KxSystem::KxBSuccess);
  EXPECT_EQ(KxGetSDData(*back, CIFHolder(), CIFHolder()), "data_x\n_a 1\n");

  // Two entries abc and def (any name), then one cut short: the block
  // holds abcdef and the read fails with 4.
  const std::string two("\x00\x81q\x83" "abc" "\x00\x81q\x83" "def", 14);
  auto joined = FromSmiles("C");
  // The cut entry stops the read with KxBIncorrectSize, yet the pieces joined before it are still
  // stored, as the next check shows.
  EXPECT_EQ(ReadWith<KxMolCIFBlockReadFxn>(*joined, two + std::string("\x00\x81q\x85" "gh", 6), handler_),
            KxSystem::KxBIncorrectSize);
  EXPECT_EQ(KxGetSDData(*joined, CIFHolder(), CIFHolder()), "abcdef");
}

TEST_F(AnnotationRecords, ConformerRecordsCarryTheConformerNumber) {
  std::unique_ptr<KxMCMolBase> mc(KxNewMCMolBase(*FromSmiles("CO"), 1));
  mc->NewConf();
  // The molecule starts with one conformer, so after two NewConf calls this one has index 2.
  KxConfBase* third = mc->NewConf();
  KxAddSDData(*third, "E", "1.5");
  AddPDB(*third, "REMARK", "r");
  std::string record;
  std::unique_ptr<KxMCMolBase> back(KxNewMCMolBase(*FromSmiles("CO"), 1));
  back->NewConf();
  // back needs the same number of conformers, or index 2 would find no target.
  back->NewConf();
  ASSERT_EQ((Pass<KxMCMolConfSDDataWriteFxn, KxMCMolConfSDDataReadFxn>(*mc, *back, handler_, &record)),
            KxSystem::KxBSuccess);
  // Conformers 0 and 1 have no SD data and produce no record, so only conformer 2's record is
  // written.
  EXPECT_EQ(PayloadOf(record), std::string("\x82\x00\x81" "E\x83" "1.5", 8));  // one record, number 2
  EXPECT_EQ(Pairs(*back->GetConf(KxHasIdx<KxConfBase>(2)), KxSDDataTag()), "E=1.5");
  EXPECT_FALSE(KxHasSDData(*back->GetConf(KxHasIdx<KxConfBase>(0))));
  ASSERT_EQ((Pass<KxMCMolConfPDBDataWriteFxn, KxMCMolConfPDBDataReadFxn>(*mc, *back, handler_)),
            KxSystem::KxBSuccess);
  EXPECT_EQ(Pairs(*back->GetConf(KxHasIdx<KxConfBase>(2)), PDBHolder()), "REMARK=r");

  // A number that names no conformer: 1 and nothing changed.
  std::unique_ptr<KxMCMolBase> one(KxNewMCMolBase(*FromSmiles("CO"), 1));
  KxMCMolConfPDBDataReadFxn reader;
  KxPlatform::kxisstream in;
  // one has only its first conformer, so the number in this payload finds none and no entry is
  // read.
  const std::string payload("\x82\x00\x81q\x81x", 6);
  in.open(payload.data(), payload.size(), false);
  EXPECT_EQ(reader.Read(in, *one, payload.size(), handler_), KxSystem::KxBNoParentClass);
  EXPECT_FALSE(KxSystem::KxHasHolderItems(*one->GetActive(), PDBHolder()));
}

// ---------------------------------------------------------------- groups

class GroupRecords : public AnnotationRecords {
 protected:
  // Uses the same ordering helpers as the writers, so the atom and bond indices here match the
  // numbers in the records.
  std::vector<KxAtomBase*> Atoms(const KxMolBase& mol) { return records_detail::AtomsInOrder(mol); }
  std::vector<KxBondBase*> Bonds(const KxMolBase& mol) { return records_detail::BondsInOrder(mol); }
  std::vector<KxGroupBase*> Groups(const KxMolBase& mol) {
    std::vector<KxGroupBase*> out;
    std::unique_ptr<KxIterBase<KxGroupBase>> it(mol.GetGroups());
    for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
    return out;
  }
  // Member atom indices of a group, in member order.
  std::string AtomIdx(const KxGroupBase& g) {
    std::string out;
    std::unique_ptr<KxIterBase<KxAtomBase>> it(g.GetAtoms());
    // Each index is followed by a space, so the expected strings end with one.
    for (; it->IsValid(); it->Next()) out += std::to_string(it->Current().GetIdx()) + " ";
    return out;
  }
  KxBReturn ReadBody(KxMolBase& mol, const std::string& payload) {
    // Runs the group body reader on a raw payload, without a surrounding record.
    return ReadWith<KxMolKxGroupBaseReadFxn>(mol, payload, handler_);
  }
};

// Members are numbered by their place among the live atoms, so a molecule
// with a deleted atom comes back compacted with the same members; only the
// second group has data, so the data record has one entry, for group 1.
TEST_F(GroupRecords, RoundTripThroughTheMoleculeRecord) {
  auto mol = FromSmiles("CCCCO");
  const auto atoms = Atoms(*mol);
  const auto bonds = Bonds(*mol);
  mol->NewGroup(KxGroupType::Abs, {atoms[1], atoms[3]}, {bonds[2]});
  KxGroupBase* second = mol->NewGroup(KxGroupType::User, std::vector<KxAtomBase*>{atoms[4], atoms[0]});
  second->SetData<int>(KxSystem::KxGetTagId("note"), 42);
  // After this deletion, old atoms 1 and 3 become 0 and 2, old atom 4 becomes 3, and the second
  // group keeps only that atom.
  mol->DeleteAtom(atoms[0]);

  const std::string pod = WriteWith<KxMolKxGroupPODWriteFxn>(*mol, handler_);
  EXPECT_EQ(PayloadOf(pod).substr(0, 2), "\x81\x81");  // one entry, group number 1

  KxSystem::KxBScratchOut out;
  // Writes the whole molecule, so the group records are nested inside the molecule record through
  // the handler.
  ASSERT_TRUE(KxSystem::KxBWriteObject<KxMolBase>(out.Stream(), *mol, handler_));
  const std::string first(out.Bytes());
  auto back = kxtest_records::NewMol();
  KxPlatform::kxisstream in;
  in.open(first.data(), first.size(), false);
  ASSERT_EQ(KxSystem::KxBReadObject<KxMolBase>(in, *back, handler_), KxSystem::KxBSuccess);
  const auto groups = Groups(*back);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0]->GetGroupType(), KxGroupType::Abs);
  EXPECT_EQ(AtomIdx(*groups[0]), "0 2 ");
  ASSERT_EQ(groups[0]->NumBonds(), 1u);
  std::unique_ptr<KxIterBase<KxBondBase>> bond(groups[0]->GetBonds());
  // Summing both end indices identifies the bond whatever its direction.
  EXPECT_EQ(bond->Current().GetBgn()->GetIdx() + bond->Current().GetEnd()->GetIdx(), 3u);  // atoms 1 and 2
  EXPECT_EQ(groups[1]->GetGroupType(), KxGroupType::User);
  EXPECT_EQ(AtomIdx(*groups[1]), "3 ");
  EXPECT_EQ(groups[1]->GetData<int>(KxSystem::KxGetTagId("note")), 42);
  // The data stays with the group it was written for and is not copied to the other one.
  EXPECT_FALSE(groups[0]->HasData(KxSystem::KxGetTagId("note")));

  KxSystem::KxBScratchOut again;
  ASSERT_TRUE(KxSystem::KxBWriteObject<KxMolBase>(again.Stream(), *back, handler_));
  // Writing the read-back molecule again gives the same bytes, so the round trip neither drops nor
  // reorders anything.
  EXPECT_EQ(std::string(again.Bytes()), first);
}

TEST_F(GroupRecords, WhatIsWritten) {
  auto none = FromSmiles("CC");
  // A None-type group is not written: both the body and the data writer produce nothing.
  none->NewGroup(KxGroupType::None, Atoms(*none));
  EXPECT_EQ(WriteWith<KxMolKxGroupBaseWriteFxn>(*none, handler_), "");
  EXPECT_EQ(WriteWith<KxMolKxGroupPODWriteFxn>(*none, handler_), "");

  auto gone = FromSmiles("CC");
  const auto atoms = Atoms(*gone);
  gone->NewGroup(KxGroupType::Or, std::vector<KxAtomBase*>{atoms[1]});
  gone->DeleteAtom(atoms[1]);  // its only member
  // A group whose members are all deleted is left out as well.
  EXPECT_EQ(WriteWith<KxMolKxGroupBaseWriteFxn>(*gone, handler_), "");

  auto plain = FromSmiles("CC");
  plain->NewGroup(KxGroupType::Comp, Atoms(*plain));
  // A Comp group with no data still gets both records, unlike the None-type group above.
  EXPECT_EQ(PayloadOf(WriteWith<KxMolKxGroupPODWriteFxn>(*plain, handler_)), "\x80");
  EXPECT_EQ(PayloadOf(WriteWith<KxMolKxGroupBaseWriteFxn>(*plain, handler_)),
            std::string("\x81\x01\x84" "comp" "\x82\x00\x00\x00\x00\x01\x00\x00\x00\x80", 17));
}

TEST_F(GroupRecords, MalformedBodies) {
  const std::string abs("\x83" "abs\x81\x01\x00\x00\x00\x80", 10);  // group of atom 1
  struct Case {
    const char* what;
    std::string payload;
    KxBReturn code;
    // The number of groups left on the molecule after the read, so groups read before a failure
    // count.
    size_t groups;
  } cases[] = {
      {"unknown type after a good group", "\x82\x01" + abs + "\x83xyz\x80\x80", KxSystem::KxBIncorrectSize, 1},
      {"atom number equal to the atom count", std::string("\x81\x01\x82or\x81\x03\x00\x00\x00\x80", 11),
       KxSystem::KxBIncorrectSize, 0},
      {"atom count above the atoms", std::string("\x81\x01\x82or\x85", 6), KxSystem::KxBIncorrectSize, 0},
      {"member numbers cut short", std::string("\x81\x01\x82or\x82\x01\x00\x00\x00\x02", 11),
       KxSystem::KxBIncorrectSize, 0},
      {"more groups than the payload holds", "\x82\x01" + abs, KxSystem::KxBIncorrectSize, 1},
      {"group without members skipped", "\x82\x01\x83" "and\x80\x80" + abs, KxSystem::KxBSuccess, 1},
      {"count 0", "\x80\x01", KxSystem::KxBSuccess, 0},
  };
  for (const Case& c : cases) {
    // A fresh molecule for each case, so groups from an earlier case cannot leak into the next
    // count.
    auto mol = FromSmiles("CCC");
    EXPECT_EQ(ReadBody(*mol, c.payload), c.code) << c.what;
    EXPECT_EQ(Groups(*mol).size(), c.groups) << c.what;
  }
  // A data entry naming a group that does not exist.
  auto mol = FromSmiles("CCC");
  // A valid body gives the molecule one group; the data record below then names another group
  // number.
  ASSERT_EQ(ReadBody(*mol, "\x81\x01" + abs), KxSystem::KxBSuccess);
  EXPECT_EQ(ReadWith<KxMolKxGroupPODReadFxn>(*mol, std::string("\x81\x81\x80", 3), handler_),
            KxSystem::KxBIncorrectSize);
}

// Every conformer's groups are written, whichever conformer is active.
TEST_F(GroupRecords, EveryConformerIsLookedAt) {
  std::unique_ptr<KxMCMolBase> mc(KxNewMCMolBase(*FromSmiles("CCO"), 1));
  KxConfBase* second = mc->NewConf();
  mc->NewConf();
  // Conformer 0 stays active while the group is put on conformer 1, so the record shows that the
  // writer walks all conformers.
  ASSERT_EQ(mc->GetActive()->GetIdx(), 0u);
  second->NewGroup(KxGroupType::And, Atoms(*second));
  std::string record;
  std::unique_ptr<KxMCMolBase> back(KxNewMCMolBase(*FromSmiles("CCO"), 1));
  back->NewConf();
  back->NewConf();
  ASSERT_EQ((Pass<KxMCMolKxGroupBaseWriteFxn, KxMCMolKxGroupBaseReadFxn>(*mc, *back, handler_, &record)),
            KxSystem::KxBSuccess);
  EXPECT_EQ(PayloadOf(record)[0], '\x81');  // conformer number 1
  EXPECT_EQ(Groups(*back->GetConf(KxHasIdx<KxConfBase>(1))).size(), 1u);
  // Conformer 0 had no groups and receives none.
  EXPECT_EQ(Groups(*back->GetConf(KxHasIdx<KxConfBase>(0))).size(), 0u);
  // The data writer also emits a record for conformer 1, although its group has no data.
  EXPECT_EQ(PayloadOf(WriteWith<KxMCMolKxGroupPODWriteFxn>(*mc, handler_)), "\x81\x80");
}

}  // namespace
