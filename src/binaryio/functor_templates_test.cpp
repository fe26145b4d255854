/*
 * Tests the binary functor templates: the collecting and pick-one writers built from scripted
 * sub-writers, the group reader that keeps unknown records, the reader and writer pair that stores
 * an object as a container item, the base-class writer, and a read-write-read pass over a stored
 * file. StubWriter scripts each sub-writer's outcome and counts its calls through a shared
 * counter, so a test can see which sub-writers ran. RegisterContainer gives a handler whose
 * container writer and group reader share the tag "KxContainer", so the reader takes back what the
 * writer writes.
 */
#include "binaryio/functor_templates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "system/compress.h"
#include "system/json_data.h"
#include "binaryio/binary_test_util.h"
#include "test_support.h"

namespace {

using namespace KxSystem;
using KxPlatform::kxisstream;
using KxPlatform::kxosstream;

using kxtest::Bytes;

// Writes the record `tag` with payload `payload` (nothing when empty), or
// fails; counts its calls.
class StubWriter : public KxWriteFxn<KxContainer> {
 public:
  // The counter is held through a shared pointer, so copies made through CreateCopy still count
  // into the test's one int.
  StubWriter(std::string tag, std::string payload, bool ok, std::shared_ptr<int> calls)
      : tag_(std::move(tag)), payload_(std::move(payload)), ok_(ok), calls_(std::move(calls)) {}
  const char* GetTagName() const override { return tag_.c_str(); }
  StubWriter* CreateCopy() const override { return new StubWriter(*this); }
  bool Write(kxostream& out, const KxContainer&, KxBinaryIOHandlerBase&) override {
    ++*calls_;
    if (!ok_) return false;
    // A succeeding stub with an empty payload returns true having written nothing, which is the
    // case the containing writers treat as no output.
    return payload_.empty() || KxBWriteRecord(out, tag_, payload_);
  }

 private:
  std::string tag_, payload_;
  bool ok_;
  std::shared_ptr<int> calls_;
};

// Handler with the container records and the container-as-data pair.
void RegisterContainer(KxBinaryIOHandler& h) {
  // The base writer stands before the unknown-data writer, which fixes the order inside a written
  // record: generic data first, then kept unknown records, as the GroupReader test checks.
  KxCollectWriteFxn<KxContainer> writer("KxContainer", false, "gz");
  writer.AddWriter(KxBaseWriteFxn<KxContainer>());
  writer.AddWriter(KxUnknownDataWriteFxn<KxContainer>());
  h.AddWriter(writer, false);
  // The reader's tag matches the collecting writer's, so records round trip through this handler.
  h.AddReader(KxGroupReadFxn<KxContainer, KxContainer>("KxContainer"), false);
  h.AddReader(KxBasePODReadFxn<KxContainer>(), false);
  // Lets a container be stored as an item of another container under this name, as the
  // ObjectAsData tests use.
  KxBRegisterDataFunctorPair<KxContainer>(h, "KxBaseKxContainer");
}

// A collecting writer whose sub-writers all write nothing writes no record at all, not even its
// tag; one whose sub-writer fails stops there and returns false.
TEST(CollectWriter, EmptyAndFailingSubWritersWriteNothing) {
  KxBinaryIOHandler handler;
  KxContainer c;
  auto calls = std::make_shared<int>(0);
  KxCollectWriteFxn<KxContainer> quiet("C", false, "gz");
  quiet.AddWriter(StubWriter("a", "", true, calls));
  quiet.AddWriter(StubWriter("b", "", true, calls));
  kxosstream out;
  EXPECT_TRUE(quiet.Write(out, c, handler));
  EXPECT_TRUE(out.str().empty());

  KxCollectWriteFxn<KxContainer> failing("C", false, "gz");
  failing.AddWriter(StubWriter("a", "x", true, calls));
  failing.AddWriter(StubWriter("b", "", false, calls));
  failing.AddWriter(StubWriter("c", "y", true, calls));
  *calls = 0;
  EXPECT_FALSE(failing.Write(out, c, handler));
  // Two calls, a and the failing b; c, after the failure, is never run.
  EXPECT_EQ(*calls, 2);
  // The bytes a wrote before the failure are not left in the stream.
  EXPECT_TRUE(out.str().empty());

  // A copy runs copies of the sub-writers, in order.
  std::unique_ptr<KxCollectWriteFxn<KxContainer>> copy(quiet.CreateCopy());
  // Added to the copy only; quiet keeps its two silent sub-writers.
  copy->AddWriter(StubWriter("z", "q", true, calls));
  EXPECT_TRUE(copy->Write(out, c, handler));
  // The silent copies add nothing, so the record holds only z's output.
  EXPECT_EQ(out.str(), Bytes({0, 0x81, 'C', 0x85, 0, 0x81, 'z', 0x81, 'q'}));
}

TEST(CollectWriter, CompressedPayloadAndPlainTag) {
  KxBinaryIOHandler handler;
  KxContainer c;
  auto calls = std::make_shared<int>(0);
  // Three hundred equal bytes give a real zstd stream that the test can unpack.
  const std::string inner(300, 'r');
  KxCollectWriteFxn<KxContainer> zipped("Z", true, "zstd");
  zipped.AddWriter(StubWriter("a", inner, true, calls));
  kxosstream out;
  ASSERT_TRUE(zipped.Write(out, c, handler));
  const std::string record = out.str();
  kxisstream in;
  in.open(record);
  char name[1024];
  uint8_t id = 0;
  // The record's tag stays uncompressed; only the payload after the length is packed.
  ASSERT_TRUE(KxBReadTag(in, name, id));
  EXPECT_STREQ(name, "Z");
  const uint64_t length = KxBReadDataLength(in, kKxBMaxPayload);
  std::string packed(length, '\0');
  ASSERT_EQ(in.read(packed.data(), length), length);
  // Nothing follows the packed payload.
  EXPECT_TRUE(in.Exhausted());
  std::string unpacked;
  ASSERT_TRUE(KxPlatform::KxDecompressBuffer(unpacked, packed.data(), packed.size(), "zstd"));
  kxosstream plain;
  KxBWriteRecord(plain, "a", inner);
  // Unpacked, the payload is exactly the sub-writer's own plain record.
  EXPECT_EQ(unpacked, plain.str());
}

// Generic data split over two records, with a record no reader knows between them, reads into one
// container, and the unknown record is kept as an item under the unknown-data tag.
TEST(GroupReader, KnownRecordsReadUnknownKeptAndWrittenBackInPlace) {
  KxBinaryIOHandler handler;
  RegisterContainer(handler);
  KxContainer c;
  c.SetData<int>(KxGetTagId("a"), 1);
  kxosstream pod;
  KxBWriteGenericData(pod, c, "KxBasePOD", handler);
  kxosstream pod2;
  KxContainer d;
  d.SetData<int>(KxGetTagId("b"), 2);
  KxBWriteGenericData(pod2, d, "KxBasePOD", handler);
  // A hand-built record under a tag no registered reader handles.
  const std::string unknown = Bytes({0, 0x83}) + "Odd" + Bytes({0x82, 'o', 'k'});
  kxosstream record;
  KxBWriteRecord(record, "KxContainer", pod.str() + unknown + pod2.str());

  kxisstream in;
  in.open(record.str());
  KxContainer back;
  ASSERT_EQ(KxBReadObject(in, back, handler), KxBSuccess);
  EXPECT_EQ(back.GetData<int>(KxGetTagId("a")), 1);
  EXPECT_EQ(back.GetData<int>(KxGetTagId("b")), 2);
  EXPECT_TRUE(back.HasData(KxGetUnknownDataTag()));

  // Written again: the generic data first, then the kept record where the
  // unknown-data writer stands.
  kxosstream again;
  ASSERT_TRUE(KxBWriteObject(again, back, handler));
  KxContainer both;
  both.SetData<int>(KxGetTagId("a"), 1);
  both.SetData<int>(KxGetTagId("b"), 2);
  kxosstream podBoth;
  KxBWriteGenericData(podBoth, both, "KxBasePOD", handler);
  kxosstream expected;
  KxBWriteRecord(expected, "KxContainer", podBoth.str() + unknown);
  EXPECT_EQ(again.str(), expected.str());
}

// Alternatives are tried in order: a writes nothing so b is tried, b's output ends the search, and
// c is never called, which makes two calls.
TEST(WriteOne, FirstAlternativeWithOutputWinsAndFailureEnds) {
  KxBinaryIOHandler handler;
  KxContainer c;
  auto calls = std::make_shared<int>(0);
  KxWriteOneFxn<KxContainer> one;
  one.AddWriter(StubWriter("a", "", true, calls));
  one.AddWriter(StubWriter("b", "x", true, calls));
  one.AddWriter(StubWriter("c", "", false, calls));
  std::unique_ptr<KxWriteOneFxn<KxContainer>> copy(one.CreateCopy());
  kxosstream out;
  EXPECT_TRUE(copy->Write(out, c, handler));
  EXPECT_EQ(out.str(), Bytes({0, 0x81, 'b', 0x81, 'x'}));
  EXPECT_EQ(*calls, 2);

  // A failing first alternative ends the write with false; the second, which would have written,
  // is not tried.
  KxWriteOneFxn<KxContainer> failing;
  failing.AddWriter(StubWriter("a", "", false, calls));
  failing.AddWriter(StubWriter("b", "x", true, calls));
  kxosstream out2;
  EXPECT_FALSE(failing.Write(out2, c, handler));
  EXPECT_TRUE(out2.str().empty());
  // The pick-one writer has no tag of its own; GetTagName returns this fixed text.
  EXPECT_STREQ(failing.GetTagName(), "This tag should never end up in a file");
}

// A container holding another container as an item round trips through the registered data pair.
TEST(ObjectAsData, ContainerItemRoundTripsAndTagOnlyGivesDefault) {
  KxBinaryIOHandler handler;
  RegisterContainer(handler);
  KxContainer inner;
  inner.SetData<int>(KxGetTagId("x"), 9);
  KxContainer outer;
  outer.AddData<KxContainer>(KxGetTagId("child"), inner);

  kxosstream out;
  ASSERT_TRUE(KxBWriteObject(out, outer, handler));
  kxisstream in;
  in.open(out.str());
  KxContainer back;
  ASSERT_EQ(KxBReadObject(in, back, handler), KxBSuccess);
  EXPECT_EQ(back.GetData<KxContainer>(KxGetTagId("child")).GetData<int>(KxGetTagId("x")), 9);

  // A payload holding only the item's tag attaches a default value.
  KxBaseKxBReadFxn<KxContainer> reader("KxBaseKxContainer");
  const std::string tagOnly = Bytes({0, 0x81, 'e'});
  kxisstream in2;
  in2.open(tagOnly);
  KxContainer target;
  ASSERT_EQ(reader.Read(in2, target, tagOnly.size(), handler), KxBSuccess);
  EXPECT_TRUE(target.HasData("e"));

  // A nested record that fails passes its code on and attaches nothing.
  const std::string failing = Bytes({0, 0x81, 'f', 53, 0x80, 0});
  kxisstream in3;
  in3.open(failing);
  KxContainer none;
  EXPECT_EQ(reader.Read(in3, none, failing.size(), handler), KxBReadLengthFailed);
  EXPECT_FALSE(none.HasData("f"));
}

// The object-as-data writer returns true without output for an item of another value type, and
// false when the handler's writer for the value fails.
TEST(ObjectAsData, WriterOfAnotherClassOrFailingValueWritesNothing) {
  KxBinaryIOHandler handler;
  auto calls = std::make_shared<int>(0);
  // Registered under the container's tag, this stub makes every container write fail.
  handler.AddWriter(StubWriter("KxContainer", "", false, calls), false);
  KxBaseKxBWriteFxn<KxContainer> writer("KxBaseKxContainer");
  KxBaseDataT<int> other(KxGetTagId("i"), 3);
  kxosstream out;
  EXPECT_TRUE(writer.Write(out, other, handler));
  KxBaseDataT<KxContainer> item(KxGetTagId("c"), KxContainer());
  EXPECT_FALSE(writer.Write(out, item, handler));
  EXPECT_TRUE(out.str().empty());  // no tag left without its length
}

// Writing through the base class gives exactly the generic data record of the same object.
TEST(Transmog, WritesTheObjectAsItsBaseClass) {
  KxBinaryIOHandler handler;
  handler.AddWriter(KxBasePODWriteFxn(), false);
  KxContainer c;
  c.SetData<int>(KxGetTagId("a"), 1);
  kxosstream out;
  ASSERT_TRUE((KxTransmogWriteFxn<KxContainer, KxBase>().Write(out, c, handler)));
  kxosstream pod;
  KxBWriteGenericData(pod, c, "KxBasePOD", handler);
  EXPECT_EQ(out.str(), pod.str());
}

}  // namespace

namespace {

// Every record of the stored file is read, written, read again and written again; the two writes
// must match byte for byte, so nothing is lost or reordered on a second pass. The file's own bytes
// are not compared with either write.
TEST(BinaryFile, ReadWriteReadGivesTheSameRecords) {
  // Containers with generic data of every kind, a nested container held as
  // data, and a record of an unassigned id between them.
  KxBinaryIOHandler handler;
  RegisterContainer(handler);
  const std::string bytes = kxtest::ReadFileBytes(kxtest::DataPath("binaryio/container.kxb"));
  // Stops at the first record that does not read with success; the slot added for it stays in the
  // vector.
  const auto readAll = [&](const std::string& text, std::vector<KxContainer>& out) {
    kxisstream in;
    in.open(text);
    while (!in.Exhausted()) {
      out.emplace_back();
      if (KxBReadObject(in, out.back(), handler) != KxBSuccess) return false;
    }
    return true;
  };
  std::vector<KxContainer> first;
  ASSERT_TRUE(readAll(bytes, first));
  // The stored file holds three containers.
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].GetData<KxContainer>(KxGetTagId("child")).GetData<std::string>(KxGetTagId("s")), "xyz");
  kxosstream out;
  for (const KxContainer& c : first) ASSERT_TRUE(KxBWriteObject(out, c, handler));
  std::vector<KxContainer> second;
  ASSERT_TRUE(readAll(out.str(), second));
  kxosstream again;
  for (const KxContainer& c : second) ASSERT_TRUE(KxBWriteObject(again, c, handler));
  EXPECT_EQ(again.str(), out.str());
}

}  // namespace

namespace {

// A tag-only payload for a bit vector attaches its default value, which has 32 bits, all clear.
TEST(ObjectAsData, BitVectorTagOnlyGivesThirtyTwoClearBits) {
  KxBinaryIOHandler handler;
  KxBaseKxBReadFxn<KxBitVector> reader("KxBaseKxBitVector");
  const std::string tagOnly = Bytes({0, 0x81, 'b'});
  kxisstream in;
  in.open(tagOnly);
  KxContainer target;
  ASSERT_EQ(reader.Read(in, target, tagOnly.size(), handler), KxBSuccess);
  const KxBitVector& bits = target.GetData<KxBitVector>(KxGetTagId("b"));
  EXPECT_EQ(bits.GetSize(), 32u);
  EXPECT_EQ(bits.Count(), 0);
}

}  // namespace
