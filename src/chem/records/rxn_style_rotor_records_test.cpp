/*
 * Tests the reaction, style and rotor records on small molecules built from SMILES. Each test
 * writes with one functor, takes the payload with PayloadOf, and reads it back with the matching
 * read functor. It then compares payload bytes, checks the restored atom, bond or conformer data,
 * and captures stderr where a refusal should leave a warning. Every test uses the fixture's
 * handler, which the chem registration call fills.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binaryio/functor_templates.h"
#include "chem/molecule/mol_factory.h"
#include "chem/records/chem_registration.h"
#include "chem/records/records_internal.h"
#include "chem/records/records_test_util.h"
#include "chem/records/rxn_style_rotor_records.h"
#include "chem/styles/style_json.h"
#include "system/tag_registry.h"
#include "test_support.h"

namespace {

using namespace KxChem;
using KxSystem::KxBReturn;
using kxtest_records::FromSmiles;
using kxtest_records::PayloadOf;
using kxtest_records::ReadWith;
using kxtest_records::WriteWith;
using RotorPair = std::pair<unsigned int, unsigned int>;

// Fixture holding a binary I/O handler plus helpers that list atoms and bonds through
// records_detail, so that index i in a test is entry i in the records.
class SmallRecords : public testing::Test {
 protected:
  // gtest builds a new fixture for every test, so each test registers the chem functors on its own
  // handler.
  SmallRecords() { KxSystem::KxBRegisterChemFunctors(handler_, false, false); }
  std::vector<KxAtomBase*> Atoms(const KxMolBase& mol) { return records_detail::AtomsInOrder(mol); }
  std::vector<KxBondBase*> Bonds(const KxMolBase& mol) { return records_detail::BondsInOrder(mol); }
  KxSystem::KxBinaryIOHandler handler_;
};

// The same name KxGetRotorTag registers, so bond data set under this id is what the rotor records
// read and write.
uint32_t RotorTag() { return KxSystem::KxGetTagId("__rotorTag__"); }

// ---------------------------------------------------------------- reactions

TEST_F(SmallRecords, ReactionRolesAndMapsRoundTrip) {
  auto mol = FromSmiles("CCO");
  // With the flag set, the writer emits a record even when no atom has a role or map.
  mol->SetRxn(true);
  // Neither roles nor maps: both lengths 0.
  const std::string bare = WriteWith<KxMolRxnComponentWriteFxn>(*mol, handler_);
  EXPECT_EQ(PayloadOf(bare), std::string("\x81\x01\x80\x80", 4));
  // A fresh CCO is not a reaction, so the IsRxn check below shows that reading the bare record
  // sets the flag.
  auto back = FromSmiles("CCO");
  ASSERT_EQ(ReadWith<KxMolRxnComponentReadFxn>(*back, PayloadOf(bare), handler_), KxSystem::KxBSuccess);
  EXPECT_TRUE(back->IsRxn());

  const auto atoms = Atoms(*mol);
  // A role only on atoms 0 and 2 and a map only on atom 1, so reading back checks both that the
  // set values arrive and that unset atoms read 0.
  atoms[0]->SetRxnRole(1);
  atoms[2]->SetRxnRole(2);
  atoms[1]->SetMapIdx(7);
  auto full = FromSmiles("CCO");
  ASSERT_EQ(ReadWith<KxMolRxnComponentReadFxn>(*full, PayloadOf(WriteWith<KxMolRxnComponentWriteFxn>(*mol, handler_)),
                                               handler_),
            KxSystem::KxBSuccess);
  const auto got = Atoms(*full);
  EXPECT_EQ(got[0]->GetRxnRole(), 1u);
  EXPECT_EQ(got[1]->GetRxnRole(), 0u);
  EXPECT_EQ(got[2]->GetRxnRole(), 2u);
  EXPECT_EQ(got[1]->GetMapIdx(), 7u);
  EXPECT_EQ(got[0]->GetMapIdx(), 0u);

  // No record for a molecule that is not a reaction, and none for a reaction with no atoms.
  EXPECT_EQ(WriteWith<KxMolRxnComponentWriteFxn>(*FromSmiles("CCO"), handler_), "");  // not a reaction
  auto empty = kxtest_records::NewMol();
  empty->SetRxn(true);
  EXPECT_EQ(WriteWith<KxMolRxnComponentWriteFxn>(*empty, handler_), "");
}

TEST_F(SmallRecords, ReactionArraysOfTheWrongSize) {
  // A role array whose declared size does not fit the three atoms of CCO.
  const std::string roles4 = std::string("\x81\x01\x90", 3) + std::string(16, '\x01');  // 4 x 3 atoms + 4
  auto mol = FromSmiles("CCO");
  {
    kxtest::StderrCapture capture;
    EXPECT_EQ(ReadWith<KxMolRxnComponentReadFxn>(*mol, roles4, handler_), KxSystem::KxBIncorrectSize);
    EXPECT_NE(capture.Text().find("size of atom role array appears to be corrupt"), std::string::npos);
  }
  // The flag is set even though the read failed, so the reader applies it before it checks the
  // array sizes.
  EXPECT_TRUE(mol->IsRxn());
  auto maps = FromSmiles("CCO");
  {
    kxtest::StderrCapture capture;
    EXPECT_EQ(ReadWith<KxMolRxnComponentReadFxn>(*maps, std::string("\x81\x01\x80\x84\x01\x00\x00\x00", 8), handler_),
              KxSystem::KxBIncorrectSize);
    EXPECT_NE(capture.Text().find("size of atom aamap array appears to be corrupt"), std::string::npos);
  }
  auto zero = FromSmiles("C");
  EXPECT_EQ(ReadWith<KxMolRxnComponentReadFxn>(*zero, std::string("\x80\x01\x80\x80", 4), handler_),
            KxSystem::KxBIncorrectSize);
  // Here the read fails before the flag is applied, unlike the role-array case above.
  EXPECT_FALSE(zero->IsRxn());
  // Role length right, bytes missing.
  EXPECT_EQ(ReadWith<KxMolRxnComponentReadFxn>(*zero, std::string("\x81\x01\x84\x01", 4), handler_),
            KxSystem::KxBIncorrectSize);
}

// The reaction flag of a conformer is its molecule's, so every conformer of
// a reaction gets a record with its number.
TEST_F(SmallRecords, ConformerReactionsOnePerReactionConformer) {
  std::unique_ptr<KxMCMolBase> mc(KxNewMCMolBase(*FromSmiles("CO"), 1));
  mc->NewConf();
  // Two conformers and no reaction flag give no records at all.
  EXPECT_EQ(WriteWith<KxMCMolRxnComponentWriteFxn>(*mc, handler_), "");
  mc->GetActive()->SetRxn(true);
  Atoms(*mc)[1]->SetRxnRole(2);
  const std::string records = WriteWith<KxMCMolRxnComponentWriteFxn>(*mc, handler_);
  // One record per conformer, and both carry the same body, so the output splits into two equal
  // halves.
  ASSERT_EQ(records.size() % 2, 0u);
  const std::string body("\x81\x01\x88\x00\x00\x00\x00\x02\x00\x00\x00\x80", 12);
  EXPECT_EQ(PayloadOf(records), "\x80" + body);
  const std::string second = PayloadOf(records.substr(records.size() / 2));
  // The two payloads differ only in their leading byte, which is why each half is compared against
  // the one shared body.
  EXPECT_EQ(second, "\x81" + body);

  std::unique_ptr<KxMCMolBase> back(KxNewMCMolBase(*FromSmiles("CO"), 1));
  back->NewConf();
  KxMCMolRxnComponentReadFxn reader;
  KxPlatform::kxisstream in;
  in.open(second.data(), second.size(), false);
  // The second record alone is fed to the functor, so the flag and role must land on conformer 1,
  // picked by the record's own leading field.
  ASSERT_EQ(reader.Read(in, *back, second.size(), handler_), KxSystem::KxBSuccess);
  EXPECT_TRUE(back->GetConf(KxHasIdx<KxConfBase>(1))->IsRxn());
  EXPECT_EQ(Atoms(*back)[1]->GetRxnRole(), 2u);
  const std::string missing = "\x85" + body;
  in.open(missing.data(), missing.size(), false);
  // Changing only that leading field makes the reader answer KxBNoParentClass instead of touching
  // some other conformer.
  EXPECT_EQ(reader.Read(in, *back, missing.size(), handler_), KxSystem::KxBNoParentClass);
}

// ---------------------------------------------------------------- styles

TEST_F(SmallRecords, StyleListAsJSONText) {
  const std::string json = R"({"stylelist":[{"atomstyle":"stick"}]})";
  auto mol = FromSmiles("CC");
  ASSERT_TRUE(KxStyleListFromJSONText(*mol, json, false));
  const std::string record = WriteWith<KxMolStyleWriteFxn>(*mol, handler_);
  // The payload is the JSON text itself, so the text read back must match it exactly.
  EXPECT_EQ(PayloadOf(record), json);
  auto back = FromSmiles("CC");
  ASSERT_EQ(ReadWith<KxMolStyleReadFxn>(*back, json, handler_), KxSystem::KxBSuccess);
  EXPECT_EQ(KxStyleListToJSONText(*back), json);
  {
    kxtest::StderrCapture capture;
    EXPECT_EQ(ReadWith<KxMolStyleReadFxn>(*back, "{\"stylelist\":[", handler_), KxSystem::KxBCheckFailed);
    // The input is 14 characters long and breaks off after the opening bracket, so the parser
    // reports the error at offset 14, its end.
    EXPECT_NE(capture.Text().find("JSON parse error offset 14: "), std::string::npos);
  }
  // A molecule with no styles writes no record.
  EXPECT_EQ(WriteWith<KxMolStyleWriteFxn>(*FromSmiles("CC"), handler_), "");
  // Every style refused leaves an empty list, which the reader would refuse
  // (and the molecule with it) if it were written.
  {
    kxtest::StderrCapture capture;
    auto refused = FromSmiles("CC");
    // Parsing succeeds and KxHasStyles is true, yet the writer still emits nothing.
    ASSERT_TRUE(KxStyleListFromJSONText(*refused, R"({"stylelist":[{"atomstyle":"sôick"}]})", false));
    EXPECT_TRUE(KxHasStyles(*refused));
    EXPECT_EQ(WriteWith<KxMolStyleWriteFxn>(*refused, handler_), "");
  }

  // A multi-conformer molecule: its own form writes, the molecule form not.
  std::unique_ptr<KxMCMolBase> mc(KxNewMCMolBase(*mol, 1));
  ASSERT_TRUE(KxStyleListFromJSONText(*mc, json, false));
  // The cast selects the single-molecule writer, which writes nothing for a multi-conformer
  // molecule; only KxMCMolStyleWriteFxn below carries the JSON.
  EXPECT_EQ(WriteWith<KxMolStyleWriteFxn>(static_cast<const KxMolBase&>(*mc), handler_), "");
  EXPECT_EQ(PayloadOf(WriteWith<KxMCMolStyleWriteFxn>(*mc, handler_)), json);
}

// ---------------------------------------------------------------- rotors

TEST_F(SmallRecords, RotorMarksRoundTripWithTheirFixedEnd) {
  auto mol = FromSmiles("CCCC");
  const auto bonds = Bonds(*mol);
  const unsigned b1 = bonds[1]->GetBgn()->GetIdx(), e1 = bonds[1]->GetEnd()->GetIdx();
  const unsigned b2 = bonds[2]->GetBgn()->GetIdx(), e2 = bonds[2]->GetEnd()->GetIdx();
  // Bond 1 is marked with its end atom first and bond 2 with its begin atom first, so the round
  // trip must keep which end is fixed in each orientation.
  bonds[1]->SetData<RotorPair>(RotorTag(), {e1, b1});
  bonds[2]->SetData<RotorPair>(RotorTag(), {b2, e2});
  const std::string record = WriteWith<KxMolRotorWriteFxn>(*mol, handler_);
  // The literal is split so that each hex escape ends before its letter; written as one literal,
  // "\x81e" would be read as a single escape.
  EXPECT_EQ(PayloadOf(record), "\x82\x81" "e\x82" "b");
  auto back = FromSmiles("CCCC");
  ASSERT_EQ(ReadWith<KxMolRotorReadFxn>(*back, PayloadOf(record), handler_), KxSystem::KxBSuccess);
  const auto got = Bonds(*back);
  // An unmarked bond must stay unmarked after reading.
  EXPECT_FALSE(got[0]->HasData(RotorTag()));
  EXPECT_EQ(got[1]->GetData<RotorPair>(RotorTag()), RotorPair(e1, b1));
  EXPECT_EQ(got[2]->GetData<RotorPair>(RotorTag()), RotorPair(b2, e2));
}

// A mark naming neither end of its bond fails the rotor writer, and with it
// the whole molecule record.
TEST_F(SmallRecords, CorruptRotorMarkFailsTheMoleculeWrite) {
  auto mol = FromSmiles("CCCC");
  Bonds(*mol)[0]->SetData<RotorPair>(RotorTag(), {3, 2});
  kxtest::StderrCapture capture;
  bool ok = true;
  EXPECT_EQ(WriteWith<KxMolRotorWriteFxn>(*mol, handler_, &ok), "");
  // The writer reports the failure through the ok flag as well as by returning no bytes.
  EXPECT_FALSE(ok);
  KxSystem::KxBScratchOut out;
  EXPECT_FALSE(KxSystem::KxBWriteObject<KxMolBase>(out.Stream(), *mol, handler_));
  // The whole-object write fails and the scratch stream stays empty, so a failed rotor record
  // leaves no partial molecule behind.
  EXPECT_EQ(out.Size(), 0u);
  EXPECT_NE(capture.Text().find("Corrupted rotor data"), std::string::npos);
}

TEST_F(SmallRecords, RotorReadFailures) {
  auto mol = FromSmiles("CCC");
  {
    kxtest::StderrCapture capture;
    // Bond 9 does not exist: warned and skipped, bond 1 still marked.
    EXPECT_EQ(ReadWith<KxMolRotorReadFxn>(*mol, "\x82\x89" "b\x81" "e", handler_), KxSystem::KxBSuccess);
    EXPECT_NE(capture.Text().find("rotor bond not found"), std::string::npos);
  }
  EXPECT_TRUE(Bonds(*mol)[1]->HasData(RotorTag()));
  // An end letter other than the two the writer uses fails the check, while a count larger than
  // the entries present, or an entry cut short, is a size error.
  EXPECT_EQ(ReadWith<KxMolRotorReadFxn>(*mol, "\x81\x80x", handler_), KxSystem::KxBCheckFailed);
  EXPECT_EQ(ReadWith<KxMolRotorReadFxn>(*mol, "\x82\x80" "b", handler_), KxSystem::KxBIncorrectSize);
  EXPECT_EQ(ReadWith<KxMolRotorReadFxn>(*mol, "\x81\x80", handler_), KxSystem::KxBIncorrectSize);
  // An item of another type under the tag stays.
  auto typed = FromSmiles("CC");
  Bonds(*typed)[0]->SetData<int>(RotorTag(), 5);
  kxtest::StderrCapture capture;
  // The read still succeeds, but the bond's existing int item under the rotor tag is left in
  // place, as the next line checks.
  EXPECT_EQ(ReadWith<KxMolRotorReadFxn>(*typed, "\x81\x80" "b", handler_), KxSystem::KxBSuccess);
  EXPECT_EQ(Bonds(*typed)[0]->GetData<int>(RotorTag()), 5);
}

}  // namespace
