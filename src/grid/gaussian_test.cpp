/*
 * Google Test cases for the Gaussian value object and its two binary records. The handler
 * registers all four functors plus the generic-data records, so nested KxBase data can be written
 * and read back. The tests cover copy and type behaviour, the exact bytes written for a default
 * Gaussian, round trips with generic data, and how descriptor bits steer byte reversal. They also
 * check which error codes come back for malformed payloads, and that a failed read leaves the
 * target's values unchanged.
 */
#include "grid/gaussian.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "binaryio/functor_templates.h"
#include "system/iterator.h"

#include "binaryio/binary_test_util.h"

namespace {

using namespace KxSystem;
using KxPlatform::kxisstream;
using KxPlatform::kxosstream;

using kxtest::Bytes;

// Generic-data records must be registered too, or the nested KxBase record written after the
// fields could not be handled.
std::unique_ptr<KxBinaryIOHandler> Handler() {
  auto h = std::make_unique<KxBinaryIOHandler>();
  h->AddWriter(KxGaussianWriteFxn(), false);
  h->AddReader(KxGaussianReadFxn(), false);
  h->AddWriter(KxGaussianContainerWriteFxn(), false);
  h->AddReader(KxGaussianContainerReadFxn(), false);
  kxtest::RegisterGenericDataRecords(*h);
  return h;
}

KxGaussian Sample() {
  KxGaussian g;
  const float c[] = {1, -2, 3.5f};
  g.SetCenter(c);
  g.SetA(0.25f);
  g.SetB(-8);
  g.SetN(-3);
  return g;
}

void ExpectSame(const KxGaussianBase& a, const KxGaussianBase& b) {
  EXPECT_EQ(a.GetX(), b.GetX());
  EXPECT_EQ(a.GetY(), b.GetY());
  EXPECT_EQ(a.GetZ(), b.GetZ());
  EXPECT_EQ(a.GetA(), b.GetA());
  EXPECT_EQ(a.GetB(), b.GetB());
  EXPECT_EQ(a.GetN(), b.GetN());
}

// Feeds a bare payload, with no record header, straight to the reader, giving the payload size as
// the record length.
KxBReturn ReadPayload(const std::string& payload, KxGaussianBase& g, KxBinaryIOHandlerBase& h) {
  kxisstream in;
  in.open(payload.data(), payload.size(), true);
  return KxGaussianReadFxn().Read(in, g, payload.size(), h);
}

TEST(Gaussian, ValueObjectBasics) {
  KxGaussian g = Sample();
  g.SetData<int>(KxGetTagId("x"), 1);
  // Clear drops the generic data but keeps the six values, as the next three checks confirm.
  g.Clear();
  EXPECT_EQ(g.GetA(), 0.25f);
  EXPECT_EQ(g.GetN(), -3);
  EXPECT_FALSE(g.HasData("x"));
  // KxGaussian's IsType skips KxGaussianBase's hash and answers only for its own hash and
  // KxBase's.
  EXPECT_FALSE(g.IsType(KxTypeHashes::GaussianBase));
  EXPECT_TRUE(g.IsType(KxTypeHashes::Gaussian));
  EXPECT_TRUE(g.IsType(KxTypeHashes::Base));
  // A null centre is ignored, so z is still the 3.5 set by Sample.
  g.SetCenter(nullptr);
  EXPECT_EQ(g.GetZ(), 3.5f);
}

TEST(GaussianRecord, DefaultPayloadAndRoundTrip) {
  auto h = Handler();
  KxGaussian empty;
  kxosstream out;
  ASSERT_TRUE(KxBWriteObject<KxGaussianBase>(out, empty, *h));
  std::string six;
  // Six fields, each a descriptor of 1 followed by four zero bytes; an object without generic data
  // adds nothing after them.
  for (int i = 0; i < 6; ++i) six += Bytes({1, 0, 0, 0, 0});
  EXPECT_EQ(out.str(), Bytes({0, 0x8A}) + "KxGaussian" + Bytes({0x9E}) + six);

  KxGaussian g = Sample();
  g.SetData<std::string>(KxGetTagId("label"), "s");
  kxosstream out2;
  ASSERT_TRUE(KxBWriteObject<KxGaussianBase>(out2, g, *h));
  kxisstream in;
  in.open(out2.str());
  KxGaussian back;
  ASSERT_EQ(KxBReadObject<KxGaussianBase>(in, back, *h), KxBSuccess);
  ExpectSame(back, g);
  EXPECT_EQ(back.GetData<std::string>(KxGetTagId("label")), "s");
}

TEST(GaussianRecord, DescriptorsSteerByteOrderAndRefuseBadBytes) {
  auto h = Handler();
  // a with 0x81 (float, reversed), n with 0x41 (integer, reversed), b with
  // 0x41 (integer bit on a float: not reversed).
  std::string payload = Bytes({0x81, 0x3F, 0x80, 0, 0}) + Bytes({0x41, 0, 0, 0x80, 0x3F}) +
                        Bytes({0x41, 0, 0, 0, 5}) + Bytes({1, 0, 0, 0, 0}) + Bytes({1, 0, 0, 0, 0}) +
                        Bytes({1, 0, 0, 0, 0});
  KxGaussian g;
  ASSERT_EQ(ReadPayload(payload, g, *h), KxBSuccess);
  EXPECT_EQ(g.GetA(), 1.0f);
  EXPECT_EQ(g.GetB(), 1.0f);
  EXPECT_EQ(g.GetN(), 5);

  struct Case {
    std::string payload;
    KxBReturn result;
  };
  // In order: a descriptor whose low bits are 2, an empty payload where `get()` fails, and a
  // second field cut off after one data byte.
  const Case cases[] = {
      {Bytes({2, 0, 0, 0x80, 0x3F}), KxBCheckFailed},
      {"", KxBIncorrectSize},
      {Bytes({1, 0, 0, 0x80, 0x3F, 1, 0}), KxBIncorrectSize},
  };
  for (const Case& c : cases) {
    KxGaussian same = Sample();
    EXPECT_EQ(ReadPayload(c.payload, same, *h), c.result) << c.payload.size();
    // Sample's values survive each failed read because the reader only calls the setters after all
    // six fields are read.
    ExpectSame(same, Sample());
  }
}

TEST(GaussianContainerRecord, RoundTripEmptyAndBadCount) {
  auto h = Handler();
  KxGaussianContainer c;
  // AddGaussian copies, so passing the temporary from Sample is fine.
  c.AddGaussian(Sample());
  KxGaussian second;
  second.SetN(9);
  c.AddGaussian(second);
  c.SetData<int>(KxGetTagId("k"), 4);
  kxosstream out;
  ASSERT_TRUE(KxBWriteObject<KxGaussianContainerBase>(out, c, *h));
  kxisstream in;
  in.open(out.str());
  KxGaussianContainer back;
  ASSERT_EQ(KxBReadObject<KxGaussianContainerBase>(in, back, *h), KxBSuccess);
  ASSERT_EQ(back.NumGaussians(), 2u);
  std::unique_ptr<KxIterBase<KxGaussianBase>> it(back.GetGaussians());
  // Iteration follows insertion order, so the first item is the Sample copy.
  ExpectSame(it->Current(), Sample());
  it->Next();
  EXPECT_EQ(it->Current().GetN(), 9);
  EXPECT_EQ(back.GetData<int>(KxGetTagId("k")), 4);

  KxGaussianContainer none;
  kxosstream out2;
  ASSERT_TRUE(KxBWriteObject<KxGaussianContainerBase>(out2, none, *h));
  kxisstream in2;
  in2.open(out2.str());
  KxGaussianContainer back2;
  EXPECT_EQ(KxBReadObject<KxGaussianContainerBase>(in2, back2, *h), KxBSuccess);
  EXPECT_EQ(back2.NumGaussians(), 0u);

  kxisstream nothing;
  // With length zero there is no count descriptor to read, so the count read fails and gives
  // KxBCheckFailed.
  EXPECT_EQ(KxGaussianContainerReadFxn().Read(nothing, back2, 0, *h), KxBCheckFailed);
  // A count far beyond the records present ends at the first missing one.
  const std::string hostile = Bytes({1, 0xFF, 0xFF, 0xFF, 0xFF});
  kxisstream in3;
  in3.open(hostile);
  // The maximal count is not trusted: the first nested read finds no record and its tag error ends
  // the loop.
  EXPECT_EQ(KxGaussianContainerReadFxn().Read(in3, back2, hostile.size(), *h), KxBReadTagFailed);
}

}  // namespace
