/*
 * Checks the residue records byte for byte against hand-built layouts and through write-then-read
 * round trips. Entry rebuilds one entry the way a writer of a given version lays it out, with Put
 * and PutId mirroring the writer's host-order numbers and counted ids, and kHead supplies the two
 * head bytes. The ResidueRecords fixture registers the chem functors on its own handler. Each test
 * builds small molecules from SMILES, passes payloads through WriteWith or ReadWith, and inspects
 * residues by atom position through ResidueOf.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "binaryio/functor_templates.h"
#include "chem/biopolymer/residue.h"
#include "chem/records/chem_registration.h"
#include "chem/records/records_internal.h"
#include "chem/records/records_test_util.h"
#include "chem/records/residue_records.h"
#include "test_support.h"

namespace {

using namespace KxChem;
using KxSystem::KxBReturn;
using kxtest_records::FromSmiles;
using kxtest_records::PayloadOf;
using kxtest_records::ReadWith;
using kxtest_records::WriteWith;

// Appends host-order bytes, the same as the writer's Put, so expected and written payloads compare
// equal on one machine.
template <class V>
void Put(std::string& s, V v) {
  s.append(reinterpret_cast<const char*>(&v), sizeof v);
}
// Writes the count as int32, the same four bytes as the writer's uint32 for any length up to 256.
// Unlike the writer it never cuts, which lets a test build an over-long id.
void PutId(std::string& s, const std::string& id) {
  Put(s, static_cast<int32_t>(id.size()));
  s += id;
}

// One entry as a writer of `version` lays it out; fields not given keep the
// values below.
struct Entry {
  // Every default here differs from the UNL default record used below, so a read-back value shows
  // which entry it came from.
  std::string name = "ALA";
  float occupancy = 0.5f, bfactor = 12.5f;
  int32_t number = 7, serial = 3, model = 1, fragment = 2, ss = 0x0108;
  char altloc = 'B';
  int32_t seq = 4;
  std::string chain = "AB", subchain = "C", entity = "2";
  char insertion = 'X';
  char hetero = 1;

  // A version 1 entry ends after chain[0], the insertion code and the hetero byte. Versions 2 and
  // 3 add the sequence index and the counted ids, and version 3 appends the entity id last.
  std::string Bytes(int version) const {
    std::string s(name);
    s.push_back('\0');
    Put(s, occupancy);
    Put(s, bfactor);
    for (int32_t v : {number, serial, model, fragment, ss}) Put(s, v);
    s.push_back(altloc);
    if (version == 1) {
      s.push_back(chain[0]);
      s.push_back(insertion);
      s.push_back(hetero);
      return s;
    }
    Put(s, seq);
    PutId(s, chain);
    PutId(s, subchain);
    s.push_back(insertion);
    s.push_back(hetero);
    if (version == 3) PutId(s, entity);
    return s;
  }
};

// The integer order flag 1 and the float order mark '?', as two explicit bytes. The first test
// expects the writer to produce exactly this head.
const std::string kHead("\x01?", 2);

class ResidueRecords : public testing::Test {
 protected:
  // Each test gets its own handler with the chem functors registered on it.
  ResidueRecords() { KxSystem::KxBRegisterChemFunctors(handler_, false, false); }
  template <class Reader>
  KxBReturn Read(KxMolBase& mol, const std::string& payload) {
    return ReadWith<Reader>(mol, payload, handler_);
  }
  KxSystem::KxBinaryIOHandler handler_;
};

// Looks up position i in the same atom order the records use.
const KxResidue& ResidueOf(const KxMolBase& mol, size_t i) {
  return KxAtomGetResidue(*records_detail::AtomsInOrder(mol)[i]);
}

// Writing gives V3 then V2 with an entry for every atom; the V3 entry is
// laid out field by field, and reading V3 then V2 leaves the V3 residues.
TEST_F(ResidueRecords, WritesVersionThreeThenTwoAndReadsThemBack) {
  // Three atoms, with only the middle one carrying a residue, so the payload shows default entries
  // before and after it.
  auto mol = FromSmiles("CCO");
  const auto atoms = records_detail::AtomsInOrder(*mol);
  Entry e;
  KxResidue r;
  r.name = e.name, r.occupancy = e.occupancy, r.bfactor = e.bfactor, r.residue_number = e.number;
  r.serial_number = e.serial, r.model_number = e.model, r.fragment_number = e.fragment;
  r.secondary_structure = e.ss, r.alternate_location = e.altloc, r.sequence_index = e.seq;
  r.chain_id = e.chain, r.subchain_id = e.subchain, r.entity_id = e.entity, r.insertion_code = e.insertion;
  r.hetero = true;
  ASSERT_TRUE(KxAtomSetResidue(*atoms[1], r));  // atoms 0 and 2 have none

  const std::string v3 = WriteWith<KxMolResidueWriteFxnV3>(*mol, handler_);
  const std::string v2 = WriteWith<KxMolResidueWriteFxnV2>(*mol, handler_);
  Entry unl;  // the default record as an entry
  unl.name = "UNL", unl.occupancy = 1.0f, unl.bfactor = 20.0f, unl.number = 1, unl.serial = 0, unl.model = 0;
  unl.fragment = 0, unl.ss = 0, unl.altloc = ' ', unl.seq = -1, unl.chain = " ", unl.subchain = " ";
  unl.entity = " ", unl.insertion = ' ', unl.hetero = 0;
  // The default record fills atoms 0 and 2, so the V3 payload is the head followed by UNL, ALA,
  // UNL.
  EXPECT_EQ(PayloadOf(v3), kHead + unl.Bytes(3) + e.Bytes(3) + unl.Bytes(3));
  EXPECT_EQ(PayloadOf(v2), kHead + unl.Bytes(2) + e.Bytes(2) + unl.Bytes(2));

  // The V3 read sets all three atoms of this fresh molecule, so the V2 read below stops at atom 0,
  // which already has a residue.
  auto back = FromSmiles("CCO");
  ASSERT_EQ(Read<KxMolResidueReadFxnV3>(*back, PayloadOf(v3)), KxSystem::KxBSuccess);
  // A V2 record after it changes nothing, even one with other values.
  Entry other;
  other.name = "GLY";
  ASSERT_EQ(Read<KxMolResidueReadFxnV2>(*back, kHead + other.Bytes(2) + other.Bytes(2) + other.Bytes(2)),
            KxSystem::KxBSuccess);
  const KxResidue& got = ResidueOf(*back, 1);
  EXPECT_EQ(got.name, "ALA");
  EXPECT_EQ(got.occupancy, 0.5f);
  EXPECT_EQ(got.bfactor, 12.5f);
  EXPECT_EQ(got.residue_number, 7);
  EXPECT_EQ(got.serial_number, 3);
  EXPECT_EQ(got.model_number, 1);
  EXPECT_EQ(got.fragment_number, 2);
  EXPECT_EQ(got.secondary_structure, 0x0108);
  EXPECT_EQ(got.alternate_location, 'B');
  EXPECT_EQ(got.sequence_index, 4);
  EXPECT_EQ(got.chain_id, "AB");
  EXPECT_EQ(got.subchain_id, "C");
  EXPECT_EQ(got.entity_id, "2");
  EXPECT_EQ(got.insertion_code, 'X');
  EXPECT_TRUE(got.hetero);
  // Atoms that had no residue when written now hold the default record as a real one.
  for (size_t i : {0u, 2u}) {
    EXPECT_TRUE(KxHasResidue(*records_detail::AtomsInOrder(*back)[i]));
    EXPECT_EQ(ResidueOf(*back, i).name, "UNL");
    EXPECT_EQ(ResidueOf(*back, i).bfactor, 20.0f);
  }
}

TEST_F(ResidueRecords, NothingWrittenWithoutResidues) {
  auto plain = FromSmiles("CC");
  // A molecule with no residues and one with no atoms both write an empty string, which means no
  // record at all.
  EXPECT_EQ(WriteWith<KxMolResidueWriteFxnV3>(*plain, handler_), "");
  auto empty = kxtest_records::NewMol();
  EXPECT_EQ(WriteWith<KxMolResidueWriteFxnV2>(*empty, handler_), "");
}

// The older versions leave the fields they do not carry at their defaults.
TEST_F(ResidueRecords, OlderVersionsKeepDefaultsOfFieldsTheyLack) {
  Entry e;
  e.hetero = 2;  // any non-zero byte is true
  auto v1 = FromSmiles("C");
  // In version 1 the single chain byte 'A' becomes chain_id "A". The sequence index, subchain and
  // entity keep the defaults of the reader's record.
  ASSERT_EQ(Read<KxMolResidueReadFxn>(*v1, kHead + e.Bytes(1)), KxSystem::KxBSuccess);
  const KxResidue& r1 = ResidueOf(*v1, 0);
  EXPECT_EQ(r1.chain_id, "A");
  EXPECT_EQ(r1.insertion_code, 'X');
  EXPECT_TRUE(r1.hetero);
  EXPECT_EQ(r1.sequence_index, -1);
  EXPECT_EQ(r1.subchain_id, " ");
  EXPECT_EQ(r1.entity_id, " ");

  auto v2 = FromSmiles("C");
  // Version 2 brings the sequence index and the full chain id, but still no entity id.
  ASSERT_EQ(Read<KxMolResidueReadFxnV2>(*v2, kHead + e.Bytes(2)), KxSystem::KxBSuccess);
  EXPECT_EQ(ResidueOf(*v2, 0).chain_id, "AB");
  EXPECT_EQ(ResidueOf(*v2, 0).sequence_index, 4);
  EXPECT_EQ(ResidueOf(*v2, 0).entity_id, " ");
}

// Names: empty stays empty (not "UNL"), a NUL ends it, and bytes of 128 and
// above read back (they are written as they are).
TEST_F(ResidueRecords, NamesRoundTrip) {
  // Three names: empty, one with high bytes, and one with an embedded NUL. The writer stops at
  // that NUL, so "AB\0CD" comes back as "AB".
  for (const std::string& name : {std::string(), std::string("\xC8\xFFZ"), std::string("AB\0CD", 5)}) {
    auto mol = FromSmiles("C");
    KxResidue r;
    r.name = name;
    KxAtomSetResidue(*records_detail::AtomsInOrder(*mol)[0], r);
    auto back = FromSmiles("C");
    ASSERT_EQ(Read<KxMolResidueReadFxnV3>(*back, PayloadOf(WriteWith<KxMolResidueWriteFxnV3>(*mol, handler_))),
              KxSystem::KxBSuccess);
    // name.c_str() is the expected value because the writer appends the name only up to its first
    // NUL.
    EXPECT_EQ(ResidueOf(*back, 0).name, std::string(name.c_str()));
  }
}

// Ids longer than 256 bytes are cut with a warning, so that the record
// reads back; a hand-made one of 257 bytes is refused.
TEST_F(ResidueRecords, LongIdsAreCutOnWriting) {
  auto mol = FromSmiles("C");
  KxResidue r;
  // 300 bytes is over the limit and gets cut. 256 is exactly the limit and is written whole.
  r.chain_id = std::string(300, 'c');
  r.entity_id = std::string(256, 'e');
  KxAtomSetResidue(*records_detail::AtomsInOrder(*mol)[0], r);
  std::string record;
  {
    kxtest::StderrCapture capture;
    record = WriteWith<KxMolResidueWriteFxnV3>(*mol, handler_);
    // The warning from the global error handler reaches stderr, where this capture finds it.
    EXPECT_NE(capture.Text().find("cut to 256 bytes"), std::string::npos);
  }
  auto back = FromSmiles("C");
  ASSERT_EQ(Read<KxMolResidueReadFxnV3>(*back, PayloadOf(record)), KxSystem::KxBSuccess);
  EXPECT_EQ(ResidueOf(*back, 0).chain_id, std::string(256, 'c'));
  EXPECT_EQ(ResidueOf(*back, 0).entity_id, std::string(256, 'e'));

  Entry e;
  // Entry's PutId does not cut, so this payload carries a 257-byte chain id, which the reader
  // refuses.
  e.chain = std::string(257, 'c');
  auto refused = FromSmiles("C");
  EXPECT_EQ(Read<KxMolResidueReadFxnV2>(*refused, kHead + e.Bytes(2)), KxSystem::KxBIncorrectSize);
  // The failure comes before the residue is set, so the atom is left without one.
  EXPECT_FALSE(KxHasResidue(*records_detail::AtomsInOrder(*refused)[0]));
}

// Short and malformed payloads fail with 4 and keep what was filled.
TEST_F(ResidueRecords, ShortPayloads) {
  Entry e;
  // one is a complete V3 entry; the three-atom molecules below need three of them.
  const std::string one = e.Bytes(3);
  std::string hugeId = e.Bytes(3);
  // The chain id length set to 0xFFFFFFFF: no read past the payload.
  const size_t chainAt = e.name.size() + 1 + 8 + 20 + 1 + 4;
  std::memset(&hugeId[chainAt], 0xFF, 4);
  // what labels a failure, code is the expected return, and filled is how many atoms end up with a
  // residue.
  struct Case {
    const char* what;
    std::string payload;
    KxBReturn code;
    int filled;
  } cases[] = {
      {"length 1", "\x01", KxSystem::KxBIncorrectSize, 0},
      {"fewer entries than atoms", kHead + one + one, KxSystem::KxBIncorrectSize, 2},
      {"more entries than atoms", kHead + one + one + one + one, KxSystem::KxBSuccess, 3},
      {"name without NUL", kHead + "ALA", KxSystem::KxBIncorrectSize, 0},
      {"entry cut in its last field", kHead + one + one + one.substr(0, one.size() - 1), KxSystem::KxBIncorrectSize,
       2},
      {"id length past the payload", kHead + hugeId, KxSystem::KxBIncorrectSize, 0},
  };
  // Each case starts from a fresh three-atom molecule. Two entries fill two atoms and fail on the
  // third, and a fourth entry is ignored. A cut last field, the entity id, fails with two atoms
  // already set.
  for (const Case& c : cases) {
    auto mol = FromSmiles("CCC");
    EXPECT_EQ(Read<KxMolResidueReadFxnV3>(*mol, c.payload), c.code) << c.what;
    int filled = 0;
    for (const KxAtomBase* a : records_detail::AtomsInOrder(*mol)) filled += KxHasResidue(*a) ? 1 : 0;
    EXPECT_EQ(filled, c.filled) << c.what;
  }
  auto mol = FromSmiles("C");
  // Length 0 succeeds without reading anything.
  EXPECT_EQ(Read<KxMolResidueReadFxnV3>(*mol, ""), KxSystem::KxBSuccess);
}

// Foreign order marks reverse the numbers, string lengths included.
TEST_F(ResidueRecords, ForeignOrderReversesNumbers) {
  Entry e;
  // With an empty name the entry starts with its lone NUL.
  e.name = "";
  // Two zero head bytes, which the reader takes as foreign order for both the integers and the
  // floats.
  std::string s("\x00\x00", 2);
  s.push_back('\0');
  // Appends four bytes in the reverse of host order. With the zero head, the reader reverses them
  // back.
  auto putBE = [&](const void* p) {
    const char* b = static_cast<const char*>(p);
    for (int i = 3; i >= 0; --i) s.push_back(b[i]);
  };
  putBE(&e.occupancy);
  putBE(&e.bfactor);
  for (const int32_t* v : {&e.number, &e.serial, &e.model, &e.fragment, &e.ss}) putBE(v);
  s.push_back(e.altloc);
  putBE(&e.seq);
  const int32_t two = 2, one = 1;
  // Id counts are int32 and are reversed too: 2 for "AB" and 1 for "C".
  putBE(&two);
  s += "AB";
  putBE(&one);
  s += "C";
  // Insertion code X and hetero byte 1. A V2 entry ends here, with no entity id.
  s += "X\x01";
  auto mol = FromSmiles("C");
  ASSERT_EQ(Read<KxMolResidueReadFxnV2>(*mol, s), KxSystem::KxBSuccess);
  const KxResidue& r = ResidueOf(*mol, 0);
  EXPECT_EQ(r.occupancy, 0.5f);
  EXPECT_EQ(r.bfactor, 12.5f);
  EXPECT_EQ(r.secondary_structure, 0x0108);
  EXPECT_EQ(r.sequence_index, 4);
  EXPECT_EQ(r.chain_id, "AB");
  EXPECT_EQ(r.subchain_id, "C");
}

}  // namespace
