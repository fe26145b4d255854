// The screen record: its bytes, its failures, and a molecule's primary
// screen travelling inside the molecule record.
#include "chem/screens/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "binaryio/binary_framing.h"
#include "binaryio/functor_templates.h"
#include "chem/molecule/mol_factory.h"
#include "chem/screens/screen_creator.h"
#include "chem/screens/screen_records.h"
#include "chem/screens/screens_test_util.h"
#include "system/byte_stream.h"
#include "test_support.h"

namespace {

using namespace KxChem;
using KxSystem::KxBReturn;

const KxSubSearchScreenType* Type(uint32_t id) { return KxSubSearchScreenRegistry::Instance().FindType(id); }

// A screen of `type` with the given bits set.
KxSubSearchScreen ScreenOf(uint32_t type, std::initializer_list<uint32_t> bits) {
  // Setting the type first sizes the screen to the type's bit count, which is 768 for type 1 as
  // NewScreenAndSetScreenType shows, so the bits set next fall inside it.
  KxSubSearchScreen s;
  s.SetScreenType(Type(type));
  for (uint32_t b : bits) s.SetBit(b);
  return s;
}

// Writes one whole record of `s` under `tag` (tag, length, then payload) into a scratch stream and
// returns its bytes. When the writer refuses, the string is empty and `*ok` is false.
std::string Written(const KxSubSearchScreen& s, const char* tag = "KxSubSearchScreen", bool* ok = nullptr) {
  KxSystem::KxBScratchOut out;
  const bool r = KxWriteSubSearchScreen(out.Stream(), s, tag);
  if (ok) *ok = r;
  return std::string(out.Bytes());
}

// The payload of one whole record (tag and length skipped).
std::string PayloadOf(const std::string& record) {
  // Reads the record's tag and variable-length size off the front, then returns everything after
  // the stream position. The cap ~0ull accepts any size the framing can encode, and a front that
  // cannot be read gives an empty string.
  KxPlatform::kxisstream in;
  in.open(record.data(), record.size(), false);
  char name[1024];
  uint8_t id = 0;
  uint64_t length = 0;
  if (!KxSystem::KxBReadTag(in, name, id) || !KxSystem::KxBReadDataLengthChecked(in, ~0ull, length)) return "";
  return record.substr(static_cast<size_t>(in.tell()));
}

// Reads `payload` as a screen of `length` bytes. `length` may differ from payload.size(), and the
// failure cases use this to present input that stops short of the declared length or runs past it.
KxBReturn ReadPayload(const std::string& payload, KxSubSearchScreen& s, uint64_t length) {
  KxPlatform::kxisstream in;
  in.open(payload.data(), payload.size(), false);
  return KxReadSubSearchScreen(in, s, length);
}

// Builds the 10-byte payload header by hand, each field big-endian: 4 bytes of type, 2 of version,
// 4 of bit count. Header(1, 144, 768) gives 00 00 00 01 00 90 00 00 03 00, the same bytes the
// writer emits in TypeOneRecordBytesAndRoundTrip.
std::string Header(uint32_t type, uint16_t version, uint32_t count) {
  const unsigned char h[10] = {static_cast<unsigned char>(type >> 24),  static_cast<unsigned char>(type >> 16),
                               static_cast<unsigned char>(type >> 8),   static_cast<unsigned char>(type),
                               static_cast<unsigned char>(version >> 8), static_cast<unsigned char>(version),
                               static_cast<unsigned char>(count >> 24), static_cast<unsigned char>(count >> 16),
                               static_cast<unsigned char>(count >> 8),  static_cast<unsigned char>(count)};
  return std::string(reinterpret_cast<const char*>(h), 10);
}

TEST(ScreenVersionCode, FromVersionText) {
  struct Case { const char* text; uint16_t code; };
  // The expected codes fit major*4096 + minor*16 + patch. "1.2.3" is 4096+32+3 = 4131, "1.9" takes
  // patch 0 for 4096+144 = 4240, and "15.255.15" fills all 16 bits as 65535. A non-numeric part,
  // empty text or a major of 16 gives 0.
  const Case cases[] = {{"0.9.0", 144}, {"1.0.0", 4096}, {"1.2.3", 4131}, {"0.x.0", 0},
                        {"1.9", 4240},  {"", 0},         {"15.255.15", 65535}, {"16.0.0", 0}};
  for (const Case& c : cases) EXPECT_EQ(KxScreenVersionCode(c.text), c.code) << c.text;
}

TEST(ScreenRegistry, KnowsTheThreeTypes) {
  // Captures stderr so the test can check that building the registry, including the SMARTS type's
  // patterns, prints nothing.
  kxtest::StderrCapture err;
  struct Case { uint32_t id; const char* name; uint32_t bits; };
  const Case cases[] = {{1, "Molecule SubSearch Screen", 768},
                        {2, "MDL SubSearch Screen", 896},
                        {3, "SMARTS SubSearch Screen", 896}};
  for (const Case& c : cases) {
    // Version 144 is the code of "0.9.0" above, and each of the three types answers to it.
    const KxSubSearchScreenType* t = KxGetSubSearchScreenType(c.id, 144);
    ASSERT_NE(t, nullptr) << c.id;
    EXPECT_EQ(t->GetName(), c.name);
    EXPECT_EQ(t->GetBitCount(), c.bits);
    EXPECT_EQ(t->GetVersion(), 144);
  }
  EXPECT_EQ(err.CountStartingWith("Warning: Unable to parse SMARTS"), 0);
  EXPECT_EQ(err.Text(), "");
}

TEST(ScreenRegistry, ConcurrentFirstLookupsSeeOneRegistry) {
  const KxSubSearchScreenType* seen[2] = {};
  // Either thread may be the one that builds the registry first. Equal non-null pointers show that
  // one registry was built and both threads share it.
  std::thread a([&] { seen[0] = KxGetSubSearchScreenType(2, 144); });
  std::thread b([&] { seen[1] = KxGetSubSearchScreenType(2, 144); });
  a.join();
  b.join();
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
}

TEST(ScreenLookup, UnknownTypeAndOtherVersionWarnAndFail) {
  kxtest::StderrCapture err;
  // Type 4 is not registered, and type 1 is found only at version 144. Each failed lookup prints
  // its own warning, in call order.
  EXPECT_EQ(KxGetSubSearchScreenType(4, 144), nullptr);
  EXPECT_EQ(KxGetSubSearchScreenType(1, 145), nullptr);
  EXPECT_EQ(err.Text(),
            "Warning: KxGetSubSearchScreenType() : cannot find screen type!\n"
            "Warning: KxGetSubSearchScreenType() : screen type version mismatch!\n");
}

TEST(Screen, NewScreenAndSetScreenType) {
  KxSubSearchScreen s;
  // An untyped screen still has a default size of 32 bits.
  EXPECT_EQ(s.GetSize(), 32u);
  EXPECT_FALSE(s.HasScreenType());
  s = ScreenOf(1, {0, 767});
  EXPECT_EQ(s.GetSize(), 768u);
  EXPECT_EQ(s.Count(), 2);
  // Clearing the type keeps the 768-bit size but drops every set bit.
  s.SetScreenType(nullptr);
  EXPECT_FALSE(s.HasScreenType());
  EXPECT_EQ(s.GetSize(), 768u);
  EXPECT_EQ(s.Count(), 0);
}

TEST(ScreenRecord, TypeOneRecordBytesAndRoundTrip) {
  const KxSubSearchScreen s = ScreenOf(1, {0, 9, 300, 767});
  bool ok = false;
  // The tag name picks the tag id. "KxPrimarySubSearchScreen" gives id 56, the id the molecule
  // record uses further down.
  const std::string record = Written(s, "KxPrimarySubSearchScreen", &ok);
  ASSERT_TRUE(ok);
  // 108 = 1 tag byte + 1 length byte + 10 header bytes + 768/8 = 96 bit bytes.
  ASSERT_EQ(record.size(), 108u);
  EXPECT_EQ(static_cast<unsigned char>(record[0]), 0x38);  // tag 56
  // The length 106 fits in seven bits (0x6A). The high bit 0x80 marks the last length byte, which
  // gives 0xEA.
  EXPECT_EQ(static_cast<unsigned char>(record[1]), 0xEA);  // 106, stop bit set
  const std::string payload = record.substr(2);
  EXPECT_EQ(payload.substr(0, 10), std::string("\x00\x00\x00\x01\x00\x90\x00\x00\x03\x00", 10));
  // Bits are packed least significant first. Bit 0 is 0x01 of bit byte 0, bit 9 is 0x02 of bit
  // byte 1 (9 = 8 + 1), and bit 767 is the top bit of bit byte 95.
  EXPECT_EQ(static_cast<unsigned char>(payload[10]), 0x01);       // bit 0
  EXPECT_EQ(static_cast<unsigned char>(payload[11]), 0x02);       // bit 9
  EXPECT_EQ(static_cast<unsigned char>(payload[10 + 95]), 0x80);  // bit 767

  KxSubSearchScreen back;
  ASSERT_EQ(ReadPayload(payload, back, payload.size()), KxSystem::KxBSuccess);
  EXPECT_TRUE(back == s);
  // The type pointer is checked apart from the bits, so the reader must resolve the very registry
  // entry the writer used.
  EXPECT_EQ(back.GetScreenType(), s.GetScreenType());
  // Type 2 has 896 bits, so its payload is 10 + 896/8 = 122 bytes.
  EXPECT_EQ(PayloadOf(Written(ScreenOf(2, {895}))).size(), 122u);
}

TEST(ScreenRecord, FailuresLeaveTheScreenAsSpecified) {
  // Every case starts from this typed screen with bit 5 set, so an untouched screen can be told
  // apart after a failure.
  const KxSubSearchScreen before = ScreenOf(1, {5});
  const std::string bits96(96, '\x00');
  const std::string bits112(112, '\x00');
  struct Case {
    const char* what;
    std::string payload;
    uint64_t length;
    KxBReturn code;
    const char* warning;
    uint32_t typeAfter;  // 0: untouched
  };
  // A length of 0 reads nothing and succeeds. In the truncation cases, 200 asks for more than the
  // 106 bytes present, 60 stops after 50 of the 96 bit bytes, and 7 stops inside the 10-byte
  // header. Where typeAfter is set, the type has already been applied when the later check fails,
  // so the result is an empty screen of that type.
  const Case cases[] = {
      {"length 0", "", 0, KxSystem::KxBSuccess, "", 0},
      {"type 4", Header(4, 144, 768) + bits96, 106, KxSystem::KxBCheckFailed,
       "Warning: KxGetSubSearchScreenType() : cannot find screen type!\n", 0},
      {"version 145", Header(1, 145, 768) + bits96, 106, KxSystem::KxBCheckFailed,
       "Warning: KxGetSubSearchScreenType() : screen type version mismatch!\n", 0},
      {"type 2 with 768 bits", Header(2, 144, 768) + bits96, 106, KxSystem::KxBCheckFailed, "", 2},
      {"input ends inside the payload", Header(1, 144, 768) + bits96, 200, KxSystem::KxBIncorrectSize, "", 0},
      {"payload ends inside the bits", Header(1, 144, 768) + std::string(50, '\xff'), 60,
       KxSystem::KxBIncorrectSize, "", 0},
      {"payload ends inside the header", Header(3, 144, 896).substr(0, 7), 7, KxSystem::KxBCheckFailed, "", 3},
      {"huge count", Header(2, 144, 0xFFFFFFFFu) + bits112, 122, KxSystem::KxBCheckFailed, "", 2},
      {"huge length", Header(1, 144, 768) + bits96, ~0ull, KxSystem::KxBIncorrectSize, "", 0},
  };
  for (const Case& c : cases) {
    KxSubSearchScreen s = before;
    kxtest::StderrCapture err;
    EXPECT_EQ(ReadPayload(c.payload, s, c.length), c.code) << c.what;
    EXPECT_EQ(err.Text(), c.warning) << c.what;
    // typeAfter 0 means the reader must not touch the screen at all: the same bits and the same
    // type pointer as before.
    if (c.typeAfter == 0) {
      EXPECT_TRUE(s == before) << c.what;
      EXPECT_EQ(s.GetScreenType(), before.GetScreenType()) << c.what;
    } else {
      EXPECT_EQ(s.GetScreenType(), Type(c.typeAfter)) << c.what;
      EXPECT_EQ(s.GetSize(), Type(c.typeAfter)->GetBitCount()) << c.what;
      EXPECT_EQ(s.Count(), 0) << c.what;
    }
  }
}

TEST(ScreenRecord, TrailingBytesAreSkippedAndTheNextRecordFollows) {
  // The declared length covers the screen payload plus the eight bytes of "trailing". The reader
  // must consume all of them so that the stream then sits on "NEXT".
  const std::string payload = PayloadOf(Written(ScreenOf(1, {3}))) + "trailing";
  const std::string next = "NEXT";
  KxPlatform::kxisstream in;
  const std::string all = payload + next;
  in.open(all.data(), all.size(), false);
  KxSubSearchScreen s;
  ASSERT_EQ(KxReadSubSearchScreen(in, s, payload.size()), KxSystem::KxBSuccess);
  EXPECT_TRUE(s.IsSet(3));
  // Five zeroed bytes leave room for the terminator that EXPECT_STREQ needs after the four bytes
  // read.
  char rest[5] = {};
  EXPECT_EQ(in.read(rest, 4), 4u);
  EXPECT_STREQ(rest, "NEXT");
}

TEST(ScreenRecord, WriterRefusesScreensThatCouldNotBeReadBack) {
  bool ok = true;
  // A default screen has no type, so the writer emits no bytes and returns false.
  EXPECT_EQ(Written(KxSubSearchScreen(), "KxSubSearchScreen", &ok), "");
  EXPECT_FALSE(ok);

  KxSubSearchScreen longer = ScreenOf(2, {});
  // Bit 900 lies past the 896 bits of type 2, so the screen's size no longer matches its type.
  longer.SetBit(900);  // a setter past the type's end lengthens the screen
  kxtest::StderrCapture err;
  ok = true;
  EXPECT_EQ(Written(longer, "KxSubSearchScreen", &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(err.Text(), "Warning: KxWriteSubSearchScreen() : screen size differs from its screen type!\n");
}

// A stream that takes nothing.
class RefusingStream : public KxPlatform::kxostream {
 protected:
  // With Flush failing the stream can never drain, so writes start failing once its buffer is
  // full.
  bool Flush() override { return false; }
};

TEST(ScreenRecord, WriteReportsTheStreamsStatus) {
  RefusingStream out;
  // Once the stream's buffer is full every write must fail.
  const KxSubSearchScreen s = ScreenOf(3, {1});
  bool ok = true;
  // Each record of type 3 is 1 + 1 + 10 + 112 = 124 bytes. The 100000 cap only bounds the loop if
  // the stream never fills.
  for (int i = 0; i < 100000 && ok; ++i) ok = KxWriteSubSearchScreen(out, s, "KxSubSearchScreen");
  EXPECT_FALSE(ok);
}

// ------------------------------------------------------------- primary screens

KxSystem::KxBinaryIOHandler& Handler() {
  // Built on the first call with the default readers and writers installed, and never freed, so
  // the same handler serves every test until the process ends.
  static KxSystem::KxBinaryIOHandler* handler = [] {
    auto* h = new KxSystem::KxBinaryIOHandler;
    KxSystem::KxBRunDefaultInitializers(*h);
    return h;
  }();
  return *handler;
}

// The sub-records of a "KxMolBase" record as (tag id, whole sub-record).
std::vector<std::pair<int, std::string>> SubRecords(const std::string& molRecord) {
  // Unwraps the molecule record, then walks its payload one sub-record at a time. Each step reads
  // a tag and a length and skips that many bytes, and the slice from `start` to the new position
  // is the whole sub-record, tag and length included. A bad header or a skip past the end stops
  // the walk.
  const std::string payload = PayloadOf(molRecord);
  std::vector<std::pair<int, std::string>> out;
  KxPlatform::kxisstream in;
  in.open(payload.data(), payload.size(), false);
  while (!in.Exhausted()) {
    const uint64_t start = in.tell();
    char name[1024];
    uint8_t id = 0;
    uint64_t length = 0;
    if (!KxSystem::KxBReadTag(in, name, id) || !KxSystem::KxBReadDataLengthChecked(in, ~0ull, length)) break;
    if (!in.skip(static_cast<int64_t>(length))) break;
    out.emplace_back(id, payload.substr(static_cast<size_t>(start), static_cast<size_t>(in.tell() - start)));
  }
  return out;
}

std::string WriteMol(const KxMolBase& mol) {
  KxSystem::KxBScratchOut out;
  // Writes the molecule as a "KxMolBase" record through the shared handler. A failed write fails
  // the calling test, but the function still returns whatever bytes were written.
  EXPECT_TRUE(KxSystem::KxBWriteObject<KxMolBase>(out.Stream(), mol, Handler()));
  return std::string(out.Bytes());
}

TEST(PrimaryScreen, TravelsOnceAndUnchangedInTheMoleculeRecord) {
  auto mol = kxtest_screens::Smiles("c1ccccc1O phenol");
  const KxPrimarySubSearchScreen screen(ScreenOf(1, {1, 100, 700}));
  mol->AddData<KxPrimarySubSearchScreen>(KxPrimarySubSearchScreenTag(), screen);
  const std::string first = WriteMol(*mol);

  int count = 0;
  std::string record;
  for (const auto& [id, bytes] : SubRecords(first))
    if (id == 56) ++count, record = bytes;
  ASSERT_EQ(count, 1);
  // The sub-record must match, byte for byte, the record the screen writer makes on its own.
  EXPECT_EQ(record, Written(screen, "KxPrimarySubSearchScreen"));

  std::unique_ptr<KxMolBase> back(KxNewMolBase(KxMolBaseType::Graph));
  KxPlatform::kxisstream in;
  in.open(first.data(), first.size(), false);
  ASSERT_EQ(KxSystem::KxBReadObject<KxMolBase>(in, *back, Handler()), KxSystem::KxBSuccess);
  const auto* read = KxSystem::KxFindDataValue<KxPrimarySubSearchScreen>(*back, KxPrimarySubSearchScreenTag());
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(*read == screen);
  EXPECT_EQ(read->GetScreenType(), screen.GetScreenType());
  // Writing the read molecule again must give the same bytes, so a read-then-write round trip
  // neither loses nor adds data.
  EXPECT_EQ(WriteMol(*back), first);
}

TEST(PrimaryScreen, SecondRecordIsRejectedAndItsPayloadConsumed) {
  auto mol = kxtest_screens::Smiles("CC");
  // The molecule already carries a screen with bit 7, and the record to be read has bit 8.
  mol->AddData<KxPrimarySubSearchScreen>(KxPrimarySubSearchScreenTag(), KxPrimarySubSearchScreen(ScreenOf(1, {7})));
  const std::string payload = PayloadOf(Written(ScreenOf(1, {8})));
  const std::string all = payload + "X";
  KxPlatform::kxisstream in;
  in.open(all.data(), all.size(), false);
  KxPrimarySubSearchScreenReadFxn reader;
  // A second primary screen is refused with KxBCheckFailed. The reader must still skip its whole
  // payload, so the next byte is the 'X' after it, and the first screen stays as it was.
  EXPECT_EQ(reader.Read(in, *mol, payload.size(), Handler()), KxSystem::KxBCheckFailed);
  EXPECT_EQ(in.get(), 'X');
  const auto* kept = KxSystem::KxFindDataValue<KxPrimarySubSearchScreen>(*mol, KxPrimarySubSearchScreenTag());
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->IsSet(7));
  EXPECT_FALSE(kept->IsSet(8));
}

TEST(PrimaryScreen, FailedReadAttachesNothing) {
  auto mol = kxtest_screens::Smiles("CC");
  // Version 145 is not registered, so reading the screen fails, and the reader then attaches no
  // screen to the molecule.
  const std::string payload = Header(1, 145, 768) + std::string(96, '\0');
  KxPlatform::kxisstream in;
  in.open(payload.data(), payload.size(), false);
  kxtest::StderrCapture err;
  KxPrimarySubSearchScreenReadFxn reader;
  EXPECT_EQ(reader.Read(in, *mol, payload.size(), Handler()), KxSystem::KxBCheckFailed);
  EXPECT_FALSE(mol->HasData(KxPrimarySubSearchScreenTag()));
}

TEST(PrimaryScreen, WriterCases) {
  KxPrimarySubSearchScreenWriteFxn writer;
  auto write = [&](const KxMolBase& m, bool* ok) {
    KxSystem::KxBScratchOut out;
    *ok = writer.Write(out.Stream(), m, Handler());
    return std::string(out.Bytes());
  };
  bool ok = false;
  // No atoms, no screen: nothing, true.
  std::unique_ptr<KxMolBase> empty(KxNewMolBase(KxMolBaseType::Graph));
  // A molecule with no atoms writes nothing and reports success, even though it carries a typed
  // screen.
  empty->AddData<KxPrimarySubSearchScreen>(KxPrimarySubSearchScreenTag(), KxPrimarySubSearchScreen(ScreenOf(1, {})));
  EXPECT_EQ(write(*empty, &ok), "");
  EXPECT_TRUE(ok);
  // A molecule with atoms but no screen also writes nothing and succeeds.
  EXPECT_EQ(write(*kxtest_screens::Smiles("C"), &ok), "");
  EXPECT_TRUE(ok);

  // Another data type under the tag: the warning, then the untyped default
  // screen is refused.
  auto odd = kxtest_screens::Smiles("C");
  odd->AddData<int>(KxPrimarySubSearchScreenTag(), 3);
  // Capture starts only here, so the single warning compared below comes from this write alone.
  kxtest::StderrCapture err;
  EXPECT_EQ(write(*odd, &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(err.Text(), "Warning: data type mismatch found when using generic data\n");
}

TEST(PrimaryScreen, MultiConformerMoleculeWritesNone) {
  auto mol = kxtest_screens::Smiles("CCO");
  std::unique_ptr<KxMCMolBase> mc(KxNewMCMolBase(*mol, 1));
  mc->AddData<KxPrimarySubSearchScreen>(KxPrimarySubSearchScreenTag(), KxPrimarySubSearchScreen(ScreenOf(1, {1})));
  KxSystem::KxBScratchOut out;
  KxPrimarySubSearchScreenWriteFxn writer;
  // For a multi-conformer molecule the writer succeeds without emitting a byte, even with a screen
  // attached.
  EXPECT_TRUE(writer.Write(out.Stream(), *mc, Handler()));
  EXPECT_EQ(out.Size(), 0u);
}

}  // namespace
