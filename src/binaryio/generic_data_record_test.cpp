/*
 * Tests the generic-data record against exact bytes and round trips. Objects are filled through
 * KxContainer and written by the Write helper. They are read back either from a bare payload or,
 * through ReadRecord, from a whole record whose tag and length are consumed first. The expected
 * bytes show the payload layout: order flag 1, mark '?', then for each item a tag (0, a length
 * byte 0x80|n and the name, or one id byte), a type code and the value. The annotation tests give
 * one handler the annotation functors and leave another bare, so a handled block is either parsed
 * by its reader or kept whole.
 */
#include "binaryio/generic_data_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "binaryio/functor_templates.h"
#include "system/half_float.h"
#include "system/json_data.h"
#include "binaryio/binary_test_util.h"
#include "test_support.h"

namespace {

using namespace KxSystem;
using KxPlatform::KxHalfFloat;
using KxPlatform::kxisstream;
using KxPlatform::kxosstream;

using kxtest::Bytes;

uint32_t Tag(const char* name) { return KxGetTagId(name); }

// The write must succeed. With the default tag the result is a whole record; with an empty tag it
// is the bare payload.
std::string Write(const KxBase& object, KxBinaryIOHandlerBase& handler, const char* tag = "KxBasePOD") {
  kxosstream out;
  EXPECT_TRUE(KxBWriteGenericData(out, object, tag, handler));
  return out.str();
}

// Reads a whole "KxBasePOD" record (tag and length included) into `object`.
KxBReturn ReadRecord(const std::string& record, KxBase& object, KxBinaryIOHandlerBase& handler) {
  kxisstream in;
  in.open(record);
  // The record's tag is read into this scratch buffer and thrown away. Only the payload length,
  // bounded by kKxBMaxPayload, is kept, and the stream is left at the payload's first byte.
  char name[1024];
  uint8_t id = 0;
  EXPECT_TRUE(KxBReadTag(in, name, id));
  const uint64_t length = KxBReadDataLength(in, kKxBMaxPayload);
  return KxBReadGenericData(in, object, length, handler);
}

TEST(GenericDataRecord, OneIntItemExactBytes) {
  KxBinaryIOHandler handler;
  KxContainer c;
  c.SetData<int>(Tag("a"), 7);
  // In record form the payload follows one tag byte and the length 0x8A, which is 0x80 | 10 for
  // the 10 payload bytes: flag 1, '?', the tag 0 0x81 'a', type code 1, and 7 as four
  // little-endian bytes.
  EXPECT_EQ(Write(c, handler), Bytes({0x01, 0x8A, 0x01, 0x3F, 0x00, 0x81, 0x61, 0x01, 0x07, 0x00, 0x00, 0x00}));
  KxContainer empty;
  // An object with no items writes nothing at all, not even a record tag.
  EXPECT_EQ(Write(empty, handler), "");
  // With an empty tag the same call yields only the payload, two bytes shorter than the record.
  EXPECT_EQ(Write(c, handler, ""), Bytes({0x01, 0x3F, 0x00, 0x81, 0x61, 0x01, 0x07, 0x00, 0x00, 0x00}));
}

TEST(GenericDataRecord, SmallValueEncodings) {
  struct Case {
    const char* what;
    std::function<void(KxContainer&)> set;
    std::string item;  // the bytes after the tag of "a"
  };
  // Each expected string starts with the type code. The length after it is one byte 0x80 | count
  // and counts bytes, not elements: "xyz" gives 0x83, and a single short gives 0x82.
  const Case cases[] = {
      {"bool true", [](KxContainer& c) { c.SetData<bool>(Tag("a"), true); }, Bytes({2, 1})},
      // A false one is kept too: its presence means something to readers.
      {"bool false", [](KxContainer& c) { c.SetData<bool>(Tag("a"), false); }, Bytes({2, 0})},
      {"string", [](KxContainer& c) { c.SetData<std::string>(Tag("a"), "xyz"); }, Bytes({16, 0x83}) + "xyz"},
      {"empty string", [](KxContainer& c) { c.SetData<std::string>(Tag("a"), ""); }, Bytes({16, 0x80})},
      {"char vector", [](KxContainer& c) { c.SetData(Tag("a"), std::vector<char>{'p', 'q'}); },
       Bytes({81, 0x82}) + "pq"},
      {"short vector", [](KxContainer& c) { c.SetData(Tag("a"), std::vector<short>{1}); },
       Bytes({83, 1, 0x82, 1, 0})},
      {"bool vector", [](KxContainer& c) { c.SetData(Tag("a"), std::vector<bool>{true, false}); },
       Bytes({80, 0x82, 1, 0})},
  };
  KxBinaryIOHandler handler;
  for (const Case& c : cases) {
    KxContainer object;
    c.set(object);
    const std::string payload = Write(object, handler, "");
    // Every payload shares the flag, the mark and the tag of "a"; only the bytes after that
    // differ.
    EXPECT_EQ(payload, Bytes({1, '?', 0, 0x81, 'a'}) + c.item) << c.what;
  }
}

TEST(GenericDataRecord, EveryTypeCodeRoundTrips) {
  KxContainer c;
  const int ints[] = {-1, 2, 3};
  const unsigned uints[] = {4000000000u, 5};
  const float floats[] = {1.5f, -2.25f};
  const double doubles[] = {3.125, -0.5};
  const char chars[] = {'a', '\0', 'b'};
  const unsigned char uchars[] = {0, 255};
  const bool bools[] = {true, false, true};
  const KxHalfFloat halves[] = {KxHalfFloat(1.0f), KxHalfFloat(-0.5f)};
  c.SetData<int>(Tag("int"), -42);
  c.SetData<unsigned int>(Tag("uint"), 4000000000u);
  c.SetData<bool>(Tag("bool"), true);
  c.SetData<float>(Tag("float"), 1.25f);
  c.SetData<double>(Tag("double"), -2.5);
  c.SetData<std::string>(Tag("string"), std::string("a\0b", 3));
  c.SetArrayData(Tag("boolArray"), bools, 3);
  c.SetArrayData(Tag("floatArray"), floats, 2);
  c.SetArrayData(Tag("charArray"), chars, 3);
  c.SetArrayData(Tag("ucharArray"), uchars, 2);
  c.SetArrayData(Tag("doubleArray"), doubles, 2);
  c.SetArrayData(Tag("halfArray"), halves, 2);
  c.SetArrayData(Tag("intArray"), ints, 3);
  c.SetArrayData(Tag("uintArray"), uints, 2);
  // An array with no elements and a null pointer must still write and read back as an item of size
  // 0.
  c.SetArrayData<int>(Tag("emptyArray"), nullptr, 0);
  c.SetData(Tag("boolVector"), std::vector<bool>{true, false, true});
  c.SetData(Tag("charVector"), std::vector<char>{'x', 'y'});
  c.SetData(Tag("ucharVector"), std::vector<unsigned char>{1, 2, 250});
  c.SetData(Tag("shortVector"), std::vector<short>{-3, 300});
  c.SetData(Tag("ushortVector"), std::vector<unsigned short>{65535});
  c.SetData(Tag("intVector"), std::vector<int>{-7, 8});
  c.SetData(Tag("uintVector"), std::vector<unsigned int>{9});
  c.SetData(Tag("floatVector"), std::vector<float>{0.5f});
  c.SetData(Tag("doubleVector"), std::vector<double>{1e300, -1e-300});
  c.SetData(Tag("halfVector"), std::vector<KxHalfFloat>{KxHalfFloat(2.0f)});
  c.SetData(Tag("emptyVector"), std::vector<double>{});

  KxBinaryIOHandler handler;
  const std::string record = Write(c, handler);
  KxContainer back;
  ASSERT_EQ(ReadRecord(record, back, handler), KxBSuccess);
  const auto& a = c.GetImpl()->Items();
  const auto& b = back.GetImpl()->Items();
  ASSERT_EQ(a.size(), b.size());
  // Items come back in the order they were written, each with the same tag, type hash and size.
  // Values are proved by the rewrite below.
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i]->GetTag(), b[i]->GetTag()) << i;
    EXPECT_EQ(a[i]->GetType(), b[i]->GetType()) << KxGetTagName(a[i]->GetTag());
    EXPECT_EQ(a[i]->GetSize(), b[i]->GetSize()) << KxGetTagName(a[i]->GetTag());
  }
  // Writing what was read gives the same bytes, so every value came back.
  EXPECT_EQ(Write(back, handler), record);
  // These spot checks cover values that a signed read, a stop at an embedded NUL or a wrong
  // element width would lose.
  EXPECT_EQ(back.GetData<unsigned int>(Tag("uint")), 4000000000u);
  EXPECT_EQ(back.GetData<std::string>(Tag("string")), std::string("a\0b", 3));
  EXPECT_EQ(back.GetData<std::vector<short>>(Tag("shortVector")), (std::vector<short>{-3, 300}));
}

TEST(GenericDataRecord, ForeignIntegerFlagReversesIntegersOnly) {
  // Order flag 2: ints, int arrays and int vectors reversed; the float's mark
  // is '?', so it is taken as it is.
  std::string payload = Bytes({2, '?'});
  // Each item is tag 0 0x81 name, a type code, then bytes. The int (code 1) bytes 00 00 00 07
  // reversed give 7. The array (code 32) bytes 00 00 01 00 reversed give 256. The vector (code 85)
  // gives 9. The float (code 4) bytes 00 00 C0 3F are taken as they are: little-endian 1.5f.
  payload += Bytes({0, 0x81, 'i', 1, 0, 0, 0, 7});
  payload += Bytes({0, 0x81, 'a', 32, 0x84, 0, 0, 1, 0});
  payload += Bytes({0, 0x81, 'v', 85, 0x84, 0, 0, 0, 9});
  payload += Bytes({0, 0x81, 'f', 4, 0, 0, 0xC0, 0x3F});
  kxisstream in;
  in.open(payload);
  KxBinaryIOHandler handler;
  KxContainer c;
  ASSERT_EQ(KxBReadGenericData(in, c, payload.size(), handler), KxBSuccess);
  EXPECT_EQ(c.GetData<int>(Tag("i")), 7);
  // Arrays are not read through GetData. The item is looked up and cast to the pointer-holding
  // data class to reach its elements.
  const auto* array = static_cast<const KxBaseDataTPtr<int*>*>(c.GetImpl()->FindData(Tag("a")));
  EXPECT_EQ(array->GetArray()[0], 256);
  EXPECT_EQ(c.GetData<std::vector<int>>(Tag("v")), std::vector<int>{9});
  EXPECT_EQ(c.GetData<float>(Tag("f")), 1.5f);
}

TEST(GenericDataRecord, UnknownKxBItemNames) {
  KxBinaryIOHandler handler;
  KxContainer c;
  c.SetData<int>(Tag("UnknownKxB57"), 1);
  const std::string payload = Write(c, handler, "");
  // The name "UnknownKxB57", with 57 unassigned, is written as the single id byte 57 instead of 0,
  // a length and the name. It reads back under the same name.
  EXPECT_EQ(payload, Bytes({1, '?', 57, 1, 1, 0, 0, 0}));
  KxContainer back;
  kxisstream in;
  in.open(payload);
  ASSERT_EQ(KxBReadGenericData(in, back, payload.size(), handler), KxBSuccess);
  EXPECT_EQ(back.GetData<int>(Tag("UnknownKxB57")), 1);

  // A predefined id would read back as its predefined name: written in full.
  KxContainer predefined;
  // 10 is a predefined id, so a one-byte form would read back as that record's name. The full name
  // is written instead, and no "KxMolBase" item appears.
  predefined.SetData<int>(Tag("UnknownKxB10"), 2);
  KxContainer back2;
  ASSERT_EQ(ReadRecord(Write(predefined, handler), back2, handler), KxBSuccess);
  EXPECT_EQ(back2.GetData<int>(Tag("UnknownKxB10")), 2);
  EXPECT_FALSE(back2.HasData("KxMolBase"));

  KxContainer refused;
  refused.SetData<int>(Tag("x"), 1);
  refused.SetData<int>(Tag("UnknownKxB200"), 3);
  kxosstream out;
  // Id 200 has no one-byte form, so the whole write fails. The output stays empty: even the valid
  // item "x" written before it never reaches the stream.
  EXPECT_FALSE(KxBWriteGenericData(out, refused, "KxBasePOD", handler));
  EXPECT_TRUE(out.str().empty());
}

// The built-in id 67 (an atom's anisotropic factors) has no name, yet comes
// back to its own id; other unnamed built-in ids are properties that records
// of their own carry and stay out; a name of that form for any other id is an
// ordinary name.
TEST(GenericDataRecord, UnnamedBuiltinTagsComeBack) {
  KxBinaryIOHandler handler;
  KxContainer c;
  const unsigned factors[] = {1, 2, 3, 4, 5, 6};
  c.SetArrayData(67u, factors, 6);
  c.SetData<std::string>(45u, "CA");          // an atom name: the names record carries it
  c.SetData<int>(Tag("KxBuiltinTag55"), 7);    // 55 is named "KxBondStereo"
  c.SetData<int>(Tag("KxBuiltinTag1024"), 8);  // not built in
  c.SetData<int>(Tag("KxBuiltinTag067"), 9);
  KxContainer back;
  ASSERT_EQ(ReadRecord(Write(c, handler), back, handler), KxBSuccess);
  // Id 67 has no name, yet it returns under its own id with its unsigned array type and all six
  // values.
  ASSERT_TRUE(back.HasData(67u));
  const KxBaseData* item = back.GetImpl()->FindData(67u);
  ASSERT_EQ(item->GetType(), KxTypeHashes::UIntArray);
  const auto* array = static_cast<const KxBaseDataTPtr<unsigned*>*>(item);
  ASSERT_EQ(array->GetSize(), 6u);
  EXPECT_EQ(array->GetArray()[5], 6u);
  // The name "KxBuiltinTag55" stays an ordinary name, since 55 has a name of its own. 1024 is not
  // built in, and the form with a leading zero is not taken as 67.
  EXPECT_EQ(back.GetData<int>(Tag("KxBuiltinTag55")), 7);
  EXPECT_FALSE(back.HasData(55u));
  // Neither id appears: the name was not turned into 55, and the atom name under 45 was not
  // written.
  EXPECT_FALSE(back.HasData(45u));
  EXPECT_EQ(back.GetData<int>(Tag("KxBuiltinTag1024")), 8);
  EXPECT_EQ(back.GetData<int>(Tag("KxBuiltinTag067")), 9);
}

// The chiral flag (built-in id 8) comes back when set; an unset one is left
// out, since it reads as absent.
TEST(GenericDataRecord, ChiralFlagComesBackWhenSet) {
  KxBinaryIOHandler handler;
  for (const bool chiral : {true, false}) {
    KxContainer c;
    c.SetData<bool>(8u, chiral);
    c.SetData<int>(Tag("KxChiralTestItem"), 1);  // so the record is never empty
    KxContainer back;
    ASSERT_EQ(ReadRecord(Write(c, handler), back, handler), KxBSuccess);
    // A false chiral flag is not written, so after the read HasData follows the flag's value.
    // GetData of the absent item still yields false.
    EXPECT_EQ(back.HasData(8u), chiral);
    EXPECT_EQ(back.GetData<bool>(8u), chiral);
  }
}

TEST(GenericDataRecord, MalformedPayloadsFail) {
  struct Case {
    const char* what;
    std::string payload;
    KxBReturn result;
  };
  // Each payload is read with its own size as the length, so every failure comes from the content.
  // A missing mark, unknown code 9, a three-byte int, 3 bytes for an int vector (code 85) and an
  // array length beyond the payload each give 4. A tag ending the payload, id 200, and a handled
  // block (0x60) whose inner tag is followed by 'R' or by length 0 each give 6.
  const Case cases[] = {
      {"flag only", Bytes({1}), KxBIncorrectSize},
      {"unknown type code", Bytes({1, '?', 0, 0x81, 'a', 9, 0, 0}), KxBIncorrectSize},
      {"int cut short", Bytes({1, '?', 0, 0x81, 'a', 1, 0, 0}), KxBIncorrectSize},
      {"vector length not a multiple", Bytes({1, '?', 0, 0x81, 'a', 85, 0x83, 0, 0, 0}), KxBIncorrectSize},
      {"array longer than payload", Bytes({1, '?', 0, 0x81, 'a', 32, 0x7F, 0x7F, 0x7F, 0x7F, 0x8F}),
       KxBIncorrectSize},
      {"tag ending the payload", Bytes({1, '?', 0, 0x81, 'a'}), KxBReadTagFailed},
      {"unassigned id above 127", Bytes({1, '?', 200, 1, 0, 0, 0, 0}), KxBReadTagFailed},
      {"handled block without Q", Bytes({1, '?', 0, 0x81, 'a', 0x60, 0, 0x81, 'b', 'R', 0x81, 0}), KxBReadTagFailed},
      {"handled block of length 0", Bytes({1, '?', 0, 0x81, 'a', 0x60, 0, 0x81, 'b', 'Q', 0x80}), KxBReadTagFailed},
  };
  KxBinaryIOHandler handler;
  for (const Case& c : cases) {
    kxtest::StderrCapture quiet;
    kxisstream in;
    in.open(c.payload);
    KxContainer object;
    EXPECT_EQ(KxBReadGenericData(in, object, c.payload.size(), handler), c.result) << c.what;
  }
  // A payload shorter than announced reads no item at all.
  kxisstream in;
  in.open(Bytes({1, '?', 0, 0x81, 'a', 1, 7, 0, 0, 0}));
  KxContainer object;
  // Ten bytes arrive but 20 are announced. The shortfall is caught before any item is parsed, so
  // the object never gets an item store.
  EXPECT_EQ(KxBReadGenericData(in, object, 20, handler), KxBIncorrectSize);
  EXPECT_EQ(object.GetImpl(), nullptr);
}

TEST(GenericDataRecord, ReadingAddsBesideExistingItems) {
  KxBinaryIOHandler handler;
  KxContainer c;
  c.SetData<int>(Tag("a"), 7);
  KxContainer into;
  into.SetData<int>(Tag("a"), 1);
  ASSERT_EQ(ReadRecord(Write(c, handler), into, handler), KxBSuccess);
  ASSERT_EQ(into.GetImpl()->Items().size(), 2u);
  // Reading appends: the read "a" = 7 sits beside the existing "a" = 1, and GetData returns the
  // earlier one.
  EXPECT_EQ(into.GetData<int>(Tag("a")), 1);
}

// The annotation holds one int item "v", which becomes the inner generic data of its handled
// block.
KxAnnotation NoteWith(int value) {
  KxAnnotation note;
  note.SetData<int>(Tag("v"), value);
  return note;
}

TEST(Annotation, WrittenAsHandledBlockAndReadBack) {
  KxBinaryIOHandler handler;
  KxBRegisterAnnotationFunctors(handler);
  KxContainer c;
  c.AddData<KxAnnotation>(Tag("N"), NoteWith(5));
  c.AddData<KxAnnotation>(Tag("E"), KxAnnotation());
  const std::string record = Write(c, handler);
  // N, 0x60, "!HandledKxBTag:N", 'Q', length, "KxBaseKxAnnotation"[N, "KxAnnotation"["KxBasePOD"[v]]].
  const std::string expectedStart = Bytes({0, 0x81, 'N', 0x60, 0, 0x90}) + "!HandledKxBTag:N" + "Q";
  EXPECT_NE(record.find(expectedStart), std::string::npos);
  // The pair record for "E" has a three-byte payload (0x83) holding only the item tag 0 0x81 'E'.
  // An annotation with no items adds no inner data.
  EXPECT_NE(record.find(Bytes({0, 0x92}) + "KxBaseKxAnnotation" + Bytes({0x83, 0, 0x81, 'E'})), std::string::npos)
      << "an empty annotation carries only its name";

  KxContainer back;
  ASSERT_EQ(ReadRecord(record, back, handler), KxBSuccess);
  EXPECT_EQ(back.GetData<KxAnnotation>(Tag("N")).GetData<int>(Tag("v")), 5);
  EXPECT_TRUE(back.HasData("E"));
  // The empty annotation reads back as present but with no item store.
  EXPECT_EQ(back.GetData<KxAnnotation>(Tag("E")).GetImpl(), nullptr);
}

TEST(Annotation, KeptByteForByteByAHandlerWithoutItsFunctors) {
  KxBinaryIOHandler full;
  KxBRegisterAnnotationFunctors(full);
  KxContainer c;
  c.AddData<KxAnnotation>(Tag("N"), NoteWith(5));
  const std::string record = Write(c, full);

  KxBinaryIOHandler bare;
  KxContainer kept;
  ASSERT_EQ(ReadRecord(record, kept, bare), KxBSuccess);
  // A handler without the annotation functors keeps the block as UnknownKxBData. Rewriting it
  // gives the original record bytes.
  EXPECT_EQ(kept.GetImpl()->Items()[0]->GetType(), KxTypeHashes::UnknownKxBData);
  EXPECT_EQ(Write(kept, bare), record);

  // The same through the fresh-handler reader; then an empty annotation,
  // whose block holds nothing after the item's tag, gives 11.
  kxisstream in;
  // Dropping the record's tag byte and its one-byte length leaves the bare payload for the
  // fresh-handler reader.
  in.open(record.substr(2));
  KxContainer kept2;
  EXPECT_EQ(KxBReadGenericDataWithHandler(in, kept2, record.size() - 2), KxBSuccess);
  KxContainer e;
  e.AddData<KxAnnotation>(Tag("E"), KxAnnotation());
  KxContainer refused;
  // The empty annotation's block holds only the item tag. A bare handler refuses it with 11,
  // KxBIncorrectHandlerType.
  EXPECT_EQ(ReadRecord(Write(e, full), refused, bare), KxBIncorrectHandlerType);
}

}  // namespace
