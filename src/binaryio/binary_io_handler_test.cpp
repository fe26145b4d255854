/*
 * Unit tests of the handler and the record procedures, driven by IntReader, a reader that stores
 * id*100 plus the first payload byte so each result shows which reader ran. Records are built byte
 * by byte with Bytes and read through fresh streams. The tests cover tag-length limits,
 * first-match lookup, replacement order, deep copies, the two initialiser passes, result codes,
 * payload bounding, unknown-record round trips and the nesting cap. The initialiser test registers
 * into the process-wide list, which keeps its functions for any later test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "binaryio/functor_templates.h"
#include "system/error_handler.h"
#include "system/iterator.h"
#include "system/json_data.h"
#include "binaryio/binary_test_util.h"
#include "test_support.h"

namespace {

using namespace KxSystem;
using KxPlatform::kxisstream;
using KxPlatform::kxosstream;

using kxtest::Bytes;

// Reads its payload as one int item "n" (and counts its calls); the tag and
// the id are chosen per instance.
class IntReader : public KxReadFxn<KxContainer> {
 public:
  // The call counter is shared, so the copies the handler stores count into the caller's counter.
  IntReader(std::string tag, int id, std::shared_ptr<int> calls = std::make_shared<int>(0))
      : id_(id), tag_(std::move(tag)), calls_(std::move(calls)) {}
  const char* GetTagName() const override { return tag_.c_str(); }
  IntReader* CreateCopy() const override { return new IntReader(*this); }
  KxBReturn Read(kxistream& in, KxContainer& object, uint64_t, KxBinaryIOHandlerBase&) override {
    ++*calls_;
    // E.g. id 1 with payload byte 5 stores 105.
    object.AddData<int>(KxGetTagId("n"), id_ * 100 + in.get());
    return KxBSuccess;  // reads one byte, whatever the payload length
  }
  // Public so FirstId can read it through the cast.
  int id_;

 private:
  std::string tag_;
  std::shared_ptr<int> calls_;
};

// Takes ownership of the handler-allocated iterator and deletes it.
int Count(KxIterBase<KxReadFxnBase>* it) {
  std::unique_ptr<KxIterBase<KxReadFxnBase>> owner(it);
  int n = 0;
  for (; it->IsValid(); it->Next()) ++n;
  return n;
}

// Assumes a non-empty list whose first entry is an IntReader; the cast is unchecked.
int FirstId(KxIterBase<KxReadFxnBase>* it) {
  std::unique_ptr<KxIterBase<KxReadFxnBase>> owner(it);
  return static_cast<IntReader&>(it->Current()).id_;
}

KxBReturn ReadOne(const std::string& bytes, KxContainer& object, KxBinaryIOHandler& handler) {
  kxisstream in;
  in.open(bytes);
  return KxBReadObject(in, object, handler);
}

// 1023 characters plus the terminator is 1024, not above the limit; 1024 characters is. Abort is
// switched off so the refusals return instead of ending the test, then restored.
TEST(Handler, TagLengthLimitAtRegistration) {
  KxBinaryIOHandler handler;
  EXPECT_TRUE(handler.AddReader(IntReader(std::string(1023, 't'), 1), false));
  const bool abort = KxGlobalErrorHandler.GetImpl()->SetAbort(false);
  kxtest::StderrCapture err;
  EXPECT_FALSE(handler.AddReader(IntReader(std::string(1024, 't'), 2), false));
  EXPECT_FALSE(handler.AddWriter(KxCollectWriteFxn<KxContainer>(std::string(1024, 't'), false, "gz"), false));
  KxGlobalErrorHandler.GetImpl()->SetAbort(abort);
  EXPECT_EQ(err.CountStartingWith("Warning: Attempt to register reader function which has a tag length of > 1024 bytes"), 1)
      << err.Text();
  EXPECT_EQ(err.CountStartingWith("Warning: Attempt to register writer function which has a tag length of > 1024 bytes"), 1);
  // Only the accepted reader was appended.
  EXPECT_EQ(Count(handler.GetReaders()), 1);
}

TEST(Handler, FirstRegisteredWinsAndDefaultsStayOffTheLists) {
  KxBinaryIOHandler handler;
  auto calls = std::make_shared<int>(0);
  handler.AddReader(IntReader("R", 1, calls), false);
  handler.AddReader(IntReader("R", 2, calls), false);
  // HasReader compares type and tag only, so a different id still matches.
  EXPECT_TRUE(handler.HasReader(IntReader("R", 9)));
  EXPECT_FALSE(handler.HasReader(IntReader("S", 9)));
  KxContainer c;
  // Both readers match "R"; the first registered (id 1) reads byte 5, giving 105.
  ASSERT_EQ(ReadOne(Bytes({0, 0x81, 'R', 0x81, 5}), c, handler), KxBSuccess);
  EXPECT_EQ(c.GetData<int>(KxGetTagId("n")), 105);

  KxReadFxnBase* before = handler.GetDefaultReader();
  handler.AddReader(IntReader("D", 3), true);
  // The new default is not counted on the list.
  EXPECT_EQ(Count(handler.GetReaders()), 2);
  EXPECT_NE(handler.GetDefaultReader(), before);
  EXPECT_STREQ(handler.GetDefaultReader()->GetTagName(), "D");
}

TEST(Handler, ReplaceByOwnTagOrByNameKeepsTheOrder) {
  KxBinaryIOHandler handler;
  handler.AddReader(IntReader("A", 1), false);
  handler.AddReader(IntReader("B", 2), false);
  EXPECT_TRUE(handler.ReplaceReader(IntReader("A", 10), ""));
  EXPECT_EQ(FirstId(handler.GetReaders()), 10);
  // Found under the name "A" though the new reader is tagged "Z"; position 0 is kept.
  EXPECT_TRUE(handler.ReplaceReader(IntReader("Z", 11), "A"));  // replaced under its name, tag now Z
  EXPECT_EQ(FirstId(handler.GetReaders()), 11);
  // No "Q" entry, so nothing changes.
  EXPECT_FALSE(handler.ReplaceReader(IntReader("Q", 12), ""));
  EXPECT_EQ(Count(handler.GetReaders()), 2);
}

TEST(Handler, CopiesAreIndependent) {
  auto original = std::make_unique<KxBinaryIOHandler>();
  original->AddReader(IntReader("R", 4), false);
  std::unique_ptr<KxBinaryIOHandler> copy(static_cast<KxBinaryIOHandler*>(original->CreateCopy()));
  // The copy must work after the original is destroyed: 4*100 + 1 = 401.
  original.reset();
  KxContainer c;
  ASSERT_EQ(ReadOne(Bytes({0, 0x81, 'R', 0x81, 1}), c, *copy), KxBSuccess);
  EXPECT_EQ(c.GetData<int>(KxGetTagId("n")), 401);
  copy->Clear();
  EXPECT_EQ(Count(copy->GetReaders()), 0);
}

int first_pass_failures = 0;
// 0 > 0 is false on the first call only, so it passes on the second pass; the counter also makes
// it pass in later runs.
bool FailsOnce(KxBinaryIOHandler&) { return first_pass_failures++ > 0; }
bool AlwaysFails(KxBinaryIOHandler&) { return false; }

TEST(Handler, DefaultInitializersGetASecondPass) {
  const uint32_t before = KxBGetDefaultInitializerCount();
  KxBRegisterDefaultInitializer(FailsOnce);
  EXPECT_EQ(KxBGetDefaultInitializerCount(), before + 1);
  {
    kxtest::StderrCapture err;
    KxBinaryIOHandler handler;
    KxBRunDefaultInitializers(handler);
    // Any linked-in initialisers also ran; none of them may fail twice.
    EXPECT_EQ(err.CountStartingWith("Warning: Default Initializer failed during setup."), 0);
  }
  KxBRegisterDefaultInitializer(AlwaysFails);
  kxtest::StderrCapture err;
  KxBinaryIOHandler handler;
  KxBRunDefaultInitializers(handler);
  // FailsOnce now passes at once; only AlwaysFails fails twice, so there is exactly one warning.
  EXPECT_EQ(err.CountStartingWith("Warning: Default Initializer failed during setup."), 1);
}

TEST(ReadObject, ResultCodesOfTheFraming) {
  KxBinaryIOHandler handler;
  handler.AddReader(IntReader("R", 1), false);
  struct Case {
    std::string bytes;
    KxBReturn result;
  };
  const Case cases[] = {
      {"", KxBReadTagFailed},                                   // no tag byte
      {Bytes({0, 0x81, 0}), KxBReadTagFailed},                  // long-form name starting with NUL
      {Bytes({0, 0x81, 'R', 0x80}), KxBEndOfFile},             // zero length at the end
      {Bytes({0, 0x81, 'R', 0x80, 0}), KxBReadLengthFailed},   // zero length elsewhere
      {Bytes({0, 0x81, 'R', 0x83, 1}), KxBIncorrectSize},      // payload cut short
      {Bytes({0, 0x81, 'U', 0x83, 1}), KxBReadLengthFailed},   // unknown record cut short
  };
  for (const Case& c : cases) {
    KxContainer object;
    EXPECT_EQ(ReadOne(c.bytes, object, handler), c.result) << c.bytes.size();
    // No failing case leaves unknown data, not even the cut-short unknown 'U' record.
    EXPECT_FALSE(object.HasData(KxGetUnknownDataTag()));
  }
}

TEST(ReadObject, EachReaderSeesOnlyItsPayload) {
  // The reader takes one byte of a three-byte payload; the next record is
  // still found where it starts.
  KxBinaryIOHandler handler;
  handler.AddReader(IntReader("R", 1), false);
  kxisstream in;
  in.open(Bytes({0, 0x81, 'R', 0x83, 1, 2, 3, 0, 0x81, 'R', 0x81, 4}));
  KxContainer c;
  ASSERT_EQ(KxBReadObject(in, c, handler), KxBSuccess);
  ASSERT_EQ(KxBReadObject(in, c, handler), KxBSuccess);
  EXPECT_TRUE(in.Exhausted());
  // Both values stay as separate items under "n".
  EXPECT_EQ(c.GetImpl()->Items().size(), 2u);
  // Empty input is no tag, not end of file.
  EXPECT_EQ(ReadOne("", c, handler), KxBReadTagFailed);
}

TEST(ReadObject, UnknownRecordsAreKeptAndWrittenBackByteForByte) {
  // Every record takes the unknown path.
  KxBinaryIOHandler handler;  // knows nothing
  const std::string records = Bytes({7, 0x82, 'h', 'i'}) + Bytes({0, 0x8A}) + "KxMolTitle" + Bytes({0x81, 'x'}) +
                              Bytes({25, 0x81, 'y'});
  kxisstream in;
  in.open(records);
  KxContainer c;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(KxBReadObject(in, c, handler), KxBSuccess);
  const auto& first = c.GetData<KxUnknownKxBData>(KxGetUnknownDataTag());
  EXPECT_EQ(first.GetTagId(), 7);
  EXPECT_EQ(first.GetTagName(), "");
  // The type stored is the class the records were read as.
  EXPECT_EQ(first.GetType(), KxTypeHashes::Container);

  kxosstream out;
  ASSERT_TRUE(KxUnknownDataWriteFxn<KxContainer>().Write(out, c, handler));
  EXPECT_EQ(out.str(), records);
  // Records kept for another class stay out.
  kxosstream none;
  // Filtered by the KxBase hash, so the container's records stay out.
  ASSERT_TRUE(KxUnknownDataWriteFxn<KxBase>().Write(none, c, handler));
  EXPECT_TRUE(none.str().empty());
}

TEST(ReadObject, ReaderWithEmptyTagTakesUnassignedIds) {
  KxBinaryIOHandler handler;
  handler.AddReader(IntReader("", 6), false);
  KxContainer c;
  ASSERT_EQ(ReadOne(Bytes({9, 0x81, 3}), c, handler), KxBSuccess);
  // 6*100 + 3 = 603.
  EXPECT_EQ(c.GetData<int>(KxGetTagId("n")), 603);
}

TEST(ReadObject, NestingBeyondTheCapFailsWithIncorrectSize) {
  KxBinaryIOHandler handler;
  handler.AddReader(KxGroupReadFxn<KxContainer, KxContainer>("G"), false);
  handler.AddReader(IntReader("R", 1), false);
  // Wraps the R record in `depth` "G" compound records, so reading it makes depth+1 nested record
  // calls.
  const auto nest = [](int depth) {
    std::string record = Bytes({0, 0x81, 'R', 0x81, 1});
    for (int i = 0; i < depth; ++i) {
      kxosstream out;
      KxBWriteRecord(out, "G", record);
      record = out.str();
    }
    return record;
  };
  KxContainer ok;
  // kKxBMaxNesting-1 wrappers are the deepest accepted.
  EXPECT_EQ(ReadOne(nest(kKxBMaxNesting - 1), ok, handler), KxBSuccess);
  KxContainer deep;
  EXPECT_EQ(ReadOne(nest(kKxBMaxNesting), deep, handler), KxBIncorrectSize);
  // A far deeper input fails with the same code rather than recursing on.
  EXPECT_EQ(ReadOne(nest(5000), deep, handler), KxBIncorrectSize);
}

TEST(DefaultFunctors, SkipReportsAShortPayloadAndWriterWritesNothing) {
  KxBinaryIOHandler handler;
  kxisstream in;
  in.open(std::string("abc"));
  EXPECT_EQ(handler.GetDefaultReader()->Read(in, nullptr, 2, handler), KxBSuccess);
  // The first skip consumed "ab".
  EXPECT_EQ(in.get(), 'c');
  // Only one byte remains for a two-byte skip.
  EXPECT_EQ(handler.GetDefaultReader()->Read(in, nullptr, 2, handler), KxBIncorrectSize);
  kxosstream out;
  KxContainer c;
  // No writer is registered for the container, so the default writer runs: true, nothing written.
  EXPECT_TRUE(KxBWriteObject(out, c, handler));
  EXPECT_TRUE(out.str().empty());
}

}  // namespace
