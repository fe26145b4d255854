/*
 * Tests the compressed torsion records with a handler that keeps torsions: the exact bytes of
 * small records, when writers step aside or fail, the codes and conformer counts readers leave on
 * damaged payloads, and a whole multi-conformer record read back and written again. Butane builds
 * a four-atom molecule from reference and angle entries, and the fixture wraps writing and reading
 * one payload with its handler.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "binaryio/functor_templates.h"
#include "chem/records/chem_registration.h"
#include "chem/records/compression/compressed_torsion_records.h"
#include "chem/records/torsion_test_util.h"
#include "system/bit_vector.h"
#include "test_support.h"

namespace {

using namespace KxChem;
using KxSystem::KxBReturn;
using kxtest_records::ConfsOf;
using kxtest_records::PayloadOf;
using kxtest_records::TorsionEntry;

using kxtest_records::Hex;

// Butane with its middle bond as the one rotor.
std::unique_ptr<KxMCMolBase> Butane(const std::vector<TorsionEntry>& confs, unsigned type = KxMCMolBaseType::Float,
                                    unsigned references = 1) {
  return kxtest_records::Rotamers(4, {1}, confs, type, references);
}

class CompressedTorsions : public testing::Test {
 protected:
  CompressedTorsions() {
    kxtest_records::RegisterKeepingTorsions(keeping_);
  }
  template <class Writer = KxMCMolConfTorsionsCompressedWriteFxn>
  std::string Write(const KxMCMolBase& mol, bool* ok = nullptr) {
    return kxtest_records::WriteWith<Writer>(mol, keeping_, ok);
  }
  KxBReturn ReadPayload(KxMCMolBase& mol, const std::string& payload) {
    return kxtest_records::ReadWith<KxMCMolConfTorsionsCompressedReadFxn>(mol, payload, keeping_);
  }
  KxSystem::KxBinaryIOHandler keeping_;
};

// The second conformer is active, so the ordinal is written. Reading into a molecule with one
// conformer replaces it with two of equal coordinates. With the first one active the ordinal is
// left out and the payload is 12 bytes.
TEST_F(CompressedTorsions, TwoConformerExampleBytesAndReadBack) {
  auto mol = Butane({{0, {1.5}}, {0, {1.5}}});
  mol->SetActive(ConfsOf(*mol)[1]);
  const std::string record = Write(*mol);
  EXPECT_EQ(Hex(record), "32 8D 82 81 A0 00 00 00 00 00 00 C0 3F 50 81");

  auto back = Butane({{0, {0.0}}});
  ASSERT_EQ(ReadPayload(*back, PayloadOf(record)), KxSystem::KxBSuccess);
  const auto confs = ConfsOf(*back);
  ASSERT_EQ(confs.size(), 2u);
  EXPECT_EQ(back->GetActive(), confs[1]);
  std::vector<double> a(12), b(12);
  confs[0]->GetCoords(a.data());
  confs[1]->GetCoords(b.data());
  EXPECT_EQ(a, b);
  EXPECT_NE(a[11], 0.0);  // atom 3 turned off the reference plane
  EXPECT_EQ(confs[1]->GetData<KxConfTorsion>(KxGetConfTorsionTag()).torsions, std::vector<double>{1.5});

  mol->SetActive(ConfsOf(*mol)[0]);
  EXPECT_EQ(PayloadOf(Write(*mol)).size(), 12u);
}

// The ordinal follows the code stream; the reader finds it from the bits decoded, so three
// conformers with the third active read back with the right one active.
TEST_F(CompressedTorsions, CodeStreamEndsByItsBitsNotByTheDecodersReadAhead) {
  auto mol = Butane({{0, {1.0}}, {0, {2.0}}, {0, {0.0}}});
  mol->SetActive(ConfsOf(*mol)[2]);
  const std::string payload = PayloadOf(Write(*mol));
  EXPECT_EQ(Hex(payload), "83 82 68 00 00 80 3F 00 00 00 40 00 00 00 00 97 82");
  auto back = Butane({{0, {0.0}}});
  ASSERT_EQ(ReadPayload(*back, payload), KxSystem::KxBSuccess);
  ASSERT_EQ(back->NumConfs(), 3u);
  EXPECT_EQ(back->GetActive(), ConfsOf(*back)[2]);
}

TEST_F(CompressedTorsions, WritersStepAsideOrFail) {
  // Reference index 2049 is beyond what the record codes; 2048 is not.
  auto far = Butane({{2049, {1.0}}, {2049, {1.0}}}, KxMCMolBaseType::Float, 2050);
  EXPECT_TRUE(Write(*far).empty());
  EXPECT_TRUE(Write<KxMCMolConfTorsionsDoubleCompressedWriteFxn>(*far).empty());
  EXPECT_TRUE(Write<KxMCMolConfTorsionsHalfFloatCompressedWriteFxn>(*far).empty());
  EXPECT_FALSE(Write(*Butane({{2048, {1.0}}, {2048, {1.0}}}, KxMCMolBaseType::Float, 2049)).empty());

  // Coding must make the values strictly smaller.
  auto single = kxtest_records::Rotamers(5, {1, 2, 3}, {{0, {1.0, 2.0, 3.0}}});
  // One conformer with three angles gives four values, and coding them is not smaller, so the
  // writer steps aside.
  EXPECT_TRUE(Write(*single).empty());
  std::vector<TorsionEntry> ten;
  for (int i = 0; i < 10; ++i) ten.push_back({0, {1.0 + i % 3, 1.0 + (i * 2) % 3}});
  const std::string compressed = Write(*kxtest_records::Rotamers(5, {1, 2}, ten));
  // Ten conformers with two rotors give 30 float values, 120 bytes uncoded; coded, the payload is
  // 27 bytes.
  EXPECT_EQ(PayloadOf(compressed).size(), 27u);

  // Only the float writer acts for float coordinates.
  auto floats = Butane({{0, {1.5}}, {0, {1.5}}});
  // The half-float writer steps aside for a float molecule and writes for a half-float one.
  EXPECT_TRUE(Write<KxMCMolConfTorsionsHalfFloatCompressedWriteFxn>(*floats).empty());
  auto halves = Butane(std::vector<TorsionEntry>(10, {0, {1.5}}), KxMCMolBaseType::Half);
  EXPECT_FALSE(Write<KxMCMolConfTorsionsHalfFloatCompressedWriteFxn>(*halves).empty());

  // No angles fails the write, even before a conformer without torsion data.
  kxtest::StderrCapture err;
  // The first conformer has no angles and the added second one has no torsion data; the loop meets
  // the empty list first, so the write fails with a warning.
  auto empty = Butane({{0, {}}});
  empty->NewConf();
  bool ok = true;
  EXPECT_TRUE(Write(*empty, &ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_NE(err.Text().find("Corrupted KxConfTorsion data, number of torsions should be greater than zero"),
            std::string::npos);
}

// A zero count or one beyond the payload's bits is refused before the molecule changes, so the
// target keeps its three conformers. The other failures come after the conformers are cleared and
// leave the single conformer the reader adds.
TEST_F(CompressedTorsions, DamagedPayloadsFailWithTheirCodes) {
  const std::string good = PayloadOf(Write(*Butane({{0, {1.5}}, {0, {1.5}}})));
  std::string badIndex = good;
  badIndex[5] = '\x40';  // the value 0.0 becomes 2.0: no such reference conformer
  std::string fraction = good;
  fraction[6] = '\x3F';  // 0.0 becomes 0.5, not a whole index
  kxtest::StderrCapture err;
  const struct {
    const char* what;
    std::string payload;
    KxBReturn code;
    unsigned confs;
  } cases[] = {
      {"reference conformer not stored", badIndex, KxSystem::KxBCorruptHeader, 1},
      {"index not a whole number", fraction, KxSystem::KxBCorruptHeader, 1},
      {"count beyond the payload's bits", "\xC0" + good.substr(1), KxSystem::KxBIncorrectSize, 3},
      {"count of zero", "\x80" + good.substr(1), KxSystem::KxBIncorrectSize, 3},
      {"dictionary unreadable", std::string("\x82\x80", 2), KxSystem::KxBEndOfFile, 1},
      {"code stream missing", good.substr(0, 11), KxSystem::KxBEndOfFile, 1},
  };
  for (const auto& c : cases) {
    auto target = Butane({{0, {0.0}}, {0, {0.0}}, {0, {0.0}}});
    EXPECT_EQ(ReadPayload(*target, c.payload), c.code) << c.what;
    EXPECT_EQ(target->NumConfs(), c.confs) << c.what;
  }
  EXPECT_NE(err.Text().find("Unable to read the compression dictionary"), std::string::npos);
}

TEST_F(CompressedTorsions, MoleculeRoundTripsCompressedAndDefaultReadDropsTheRotorData) {
  std::vector<TorsionEntry> ten;
  for (int i = 0; i < 10; ++i) ten.push_back({0, {0.5 * (i % 3), -0.5 * (i % 2)}});
  auto mol = kxtest_records::Rotamers(5, {1, 2}, ten);
  // zstd compression, with the float compressed torsion writer admitted among the coordinate
  // writers.
  std::unique_ptr<KxSystem::KxCollectWriteFxn<KxMCMolBase>> writer(KxSystem::KxBMakeMCMolWriter(false, true, true));
  KxSystem::KxBScratchOut out;
  ASSERT_TRUE(writer->Write(out.Stream(), *mol, keeping_));
  const std::string bytes(out.Bytes());

  std::unique_ptr<KxMCMolBase> back(KxNewMCMolBase(KxMCMolBaseType::Float));
  KxPlatform::kxisstream in;
  in.open(bytes.data(), bytes.size(), false);
  ASSERT_EQ(KxSystem::KxBReadObject<KxMCMolBase>(in, *back, keeping_), KxSystem::KxBSuccess);
  KxSystem::KxBScratchOut again;
  ASSERT_TRUE(writer->Write(again.Stream(), *back, keeping_));
  // A handler that keeps torsions reads back all it needs, so writing again gives the same bytes.
  EXPECT_EQ(std::string(again.Bytes()), bytes);

  KxSystem::KxBinaryIOHandler plain;
  KxSystem::KxBRegisterChemFunctors(plain, false, false);
  std::unique_ptr<KxMCMolBase> cart(KxNewMCMolBase(KxMCMolBaseType::Float));
  KxPlatform::kxisstream in2;
  in2.open(bytes.data(), bytes.size(), false);
  // The plain handler's reader does not keep torsions: rotor data and per-conformer torsion data
  // are gone, but the rebuilt coordinates equal those of the kept read.
  ASSERT_EQ(KxSystem::KxBReadObject<KxMCMolBase>(in2, *cart, plain), KxSystem::KxBSuccess);
  EXPECT_FALSE(cart->HasData("KxMCMolRotorCart"));
  EXPECT_FALSE(ConfsOf(*cart)[3]->HasData(KxGetConfTorsionTag()));
  std::vector<double> a(15), b(15);
  ConfsOf(*cart)[4]->GetCoords(a.data());
  ConfsOf(*back)[4]->GetCoords(b.data());
  EXPECT_EQ(a, b);
}

}  // namespace
