/*
 * Tests the field-type registry, field descriptors and records: the exact bytes of record.v1
 * output, field ids and lookups, metadata flags, copies, keyed children and the refusal of records
 * that would contain themselves. Expected bytes are built by hand, section by section, each as a
 * length byte, the name, a length byte and the content. Round-trip tests write a record, read it
 * back and require the second write to give the same bytes. The damage test cuts the bytes of a
 * valid record at every position and flips each of its bytes in turn.
 */
#include "dataflow/record.h"

#include <gtest/gtest.h>

#include <climits>

#include "dataflow/field.h"
#include "dataflow/field_types.h"
#include "test_support.h"

namespace KxData {
namespace {

// Raw bytes of the string with no length prefix; expected outputs add their length bytes by hand.
KxBytes Text(const std::string& s) { return KxBytes(s.begin(), s.end()); }

// Joins byte strings in order, so expected output can be built piece by piece.
KxBytes Cat(std::initializer_list<KxBytes> parts) {
  KxBytes out;
  for (const KxBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A field of a given type name (the record cares only for the name).
KxFieldBase Typed(const std::string& name, const std::string& type) {
  // No-store 0 and flag 0, in the order the Descriptors test checks.
  KxFieldBase f(name, {}, 0, 0);
  f.typeName = type;
  return f;
}

// Each of the 15 basic names maps to a handler that reports that name. Lookup is exact, so a
// change of case or a trailing space misses, and basic types are not found in KxFieldTypeRegistry.
TEST(FieldTypes, BasicHandlersAndRegistryPriorities) {
  for (const std::string& name : KxBasicFieldTypeNames()) {
    const KxFieldTypeHandler* h = KxBasicFieldTypeByName(name);
    ASSERT_NE(h, nullptr) << name;
    EXPECT_EQ(h->GetTypeName(), name);
  }
  EXPECT_EQ(KxBasicFieldTypeNames().size(), 15u);
  EXPECT_EQ(KxBasicFieldTypeByName("int"), nullptr);
  EXPECT_EQ(KxBasicFieldTypeByName("Int "), nullptr);
  EXPECT_EQ(KxBasicFieldTypeByName("Chem.Grid"), nullptr);
  EXPECT_EQ(KxFindFieldType(KxFieldTypeRegistry(), "Int"), nullptr);
  EXPECT_TRUE(KxBasicFieldTypeByName("Record")->IsObjectType());
  EXPECT_TRUE(KxBasicFieldTypeByName("BoolVec")->IsPrimitiveType());
  EXPECT_FALSE(KxBasicFieldTypeByName("Link")->IsPrimitiveType());

  const std::string abc = "abc";
  // The String handler yields the text's bytes with no length prefix.
  EXPECT_EQ(KxBasicFieldTypeByName("String")->ValueToBytes(&abc), Text("abc"));
  const int64_t five = 5;
  EXPECT_TRUE(KxBasicFieldTypeByName("Int")->ValueToBytes(&five).empty());

  // A private registry, so the load-time one is left alone.
  struct Named : KxFieldTypeHandler {
    // Test handler that counts its own destruction, to show which handlers the registry deletes.
    std::string name;
    int* deleted;
    Named(std::string n, int* d) : name(std::move(n)), deleted(d) {}
    ~Named() override { ++*deleted; }
    std::string GetTypeName() const override { return name; }
    bool IsObjectType() const override { return true; }
    bool IsPrimitiveType() const override { return false; }
  };
  int deleted = 0;  // outlives the registry, whose handlers count into it
  KxFieldTypeRegistryImpl registry;
  auto* first = new Named("Chem.Mol", &deleted);
  KxRegisterFieldType(registry, first, 0);
  // Equal priority: the newcomer is refused and deleted, and the first handler stays.
  KxRegisterFieldType(registry, new Named("Chem.Mol", &deleted), 0);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(KxFindFieldType(registry, "Chem.Mol"), first);
  auto* second = new Named("Chem.Mol", &deleted);
  // A higher priority replaces the held handler, which is deleted.
  KxRegisterFieldType(registry, second, 1);
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(KxFindFieldType(registry, "Chem.Mol"), second);
  // A negative priority: the handler is deleted and never registered.
  KxRegisterFieldType(registry, new Named("New", &deleted), -1);
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(KxFindFieldType(registry, "New"), nullptr);
}

// The descriptor is namespace:name, with the colon present whenever a namespace is set, even when
// the name is empty.
TEST(Fields, DescriptorsAndCopies) {
  KxFieldBase f;
  EXPECT_EQ(f.GetTypeDescriptor(), "");
  EXPECT_EQ(f.GetFlag(), 0);
  EXPECT_EQ(f.IsNoStore(), 0);
  f.typeNamespace = "ns";
  EXPECT_EQ(f.GetTypeDescriptor(), "ns:");
  f.typeName = "Int";
  EXPECT_EQ(f.GetTypeDescriptor(), "ns:Int");

  KxFieldBase order("x", {}, 1, 7);  // no-store first, then the flag byte
  EXPECT_EQ(order.IsNoStore(), 1);
  EXPECT_EQ(order.GetFlag(), 7);

  const KxField<std::string> key = KxRecordKeyField();
  EXPECT_EQ(key.GetName(), "__kx__key");
  EXPECT_EQ(key.GetTypeDescriptor(), "String");
  EXPECT_EQ(KxField<KxRecordVec>("v").typeName, "RecordVec");
  EXPECT_EQ(KxField<std::vector<bool>>("v").typeName, "BoolVec");

  // Copying a field copies its metadata, so a flag added to the copy leaves the original empty.
  KxFieldBase copy = order;
  copy.meta.AddFlag(0x04000002u);
  EXPECT_TRUE(order.GetMeta().Empty());
}

TEST(RecordBytes, EmptyAndOneFieldRecords) {
  KxRecord empty;
  // Record.v1 with body length 13, holding only the version section (name version, content 0x03
  // 1.0); the empty sections leave no bytes.
  EXPECT_EQ(KxSerializeRecord(empty),
            Cat({{0x09}, Text("record.v1"), {0x0D, 0x07}, Text("version"), {0x04, 0x03}, Text("1.0")}));

  KxRecord one;
  EXPECT_EQ(one.SetValue(KxField<std::string>("name"), std::string("abc")), 1u);
  // Body 0x2E is 46 bytes. Version takes 13. Fields takes 22: a length byte, the 6 bytes of
  // fields, a length byte and 14 of content (name, id 1, String, flag 0). Data takes 11 (id 1,
  // then abc with its length). Adding 10 bytes for the outer name with its length and 1 body
  // length byte gives 57.
  const KxBytes expected =
      Cat({{0x09}, Text("record.v1"), {0x2E, 0x07}, Text("version"), {0x04, 0x03}, Text("1.0"), {0x06},
           Text("fields"), {0x0E, 0x04}, Text("name"), {0x01, 0x06}, Text("String"), {0x00, 0x04}, Text("data"),
           {0x05, 0x01, 0x03}, Text("abc")});
  EXPECT_EQ(expected.size(), 57u);
  EXPECT_EQ(KxSerializeRecord(one), expected);
}

TEST(RecordBytes, MetaSectionNullDataAndOrdering) {
  KxRecord rec;
  rec.Meta().AddFlag(0x04000002u);
  const KxBytes bytes = KxSerializeRecord(rec);
  // Meta content, 8 bytes: id 0 for the record, one flag in five bytes, then zero attributes.
  const KxBytes meta = Cat({{0x04}, Text("meta"), {0x08, 0x00, 0x01, 0x84, 0x02, 0x00, 0x00, 0x04, 0x00}});
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), meta.begin(), meta.end()), bytes.end());

  KxRecord two;
  // Fields are written in name order, so a, with id 200, comes before b, with id 1.
  two.AddField(Typed("b", "Int"), 1, false);
  two.AddField(Typed("a", "Int"), 200, true);
  two.Impl().data[200] = {0x01};
  two.Impl().data[1] = {0x02};
  // childBytes are written in id order, and they survive serialisation because no keyed children
  // replace them.
  two.Impl().childBytes[1] = {0x00};
  two.Impl().childBytes[200] = {0x00};
  KxByteWriter data;
  KxWriteRecordData(two, data);
  // a (id 200 as 0x82 0xC8 0x00) first and null despite its bytes; then b.
  EXPECT_EQ(data.bytes, (KxBytes{0x82, 0xC8, 0x00, 0x80, 0x01, 0x01, 0x02}));
  const KxBytes all = KxSerializeRecord(two);
  // Children content, 8 bytes: id 1 with one zero byte, then id 200 with one zero byte.
  const KxBytes children = Cat({Text("children"), {0x08, 0x01, 0x01, 0x00, 0x82, 0xC8, 0x00, 0x01, 0x00}});
  EXPECT_NE(std::search(all.begin(), all.end(), children.begin(), children.end()), all.end());
}

TEST(RecordBytes, RecordVectorAndPreservedSections) {
  auto a = std::make_shared<KxRecord>();
  auto c = std::make_shared<KxRecord>();
  // A preserved section of 6 bytes: the name xyz and one byte of content.
  c->AddPreservedSection(Cat({{0x03}, Text("xyz"), {0x01, 0x07}}));
  const KxBytes vec = KxSerializeRecordVector({a, nullptr, c});
  const KxBytes ea = KxSerializeRecord(*a), ec = KxSerializeRecord(*c);
  // After the count 3 the records follow back to back, with 0x80 for the null pointer.
  EXPECT_EQ(vec, Cat({{0x03}, ea, {0x80}, ec}));
  EXPECT_EQ(ec.size(), 24u + 6u);
  // Index 10 holds the body length, which grows from 0x0D by the 6 preserved bytes that end the
  // record.
  EXPECT_EQ(ec[10], 0x0D + 6);
  EXPECT_EQ(KxBytes(ec.end() - 6, ec.end()), Cat({{0x03}, Text("xyz"), {0x01, 0x07}}));
}

TEST(Records, FieldIdsTypeSuffixesAndStatus) {
  KxRecord rec;
  const KxFieldBase a = Typed("a", "Int"), b = Typed("b", "Int"), c = Typed("c", "Int");
  rec.AddField(a, rec.NextFieldId(a), false);
  rec.AddField(b, rec.NextFieldId(b), false);
  EXPECT_EQ(rec.FindFieldId(b), 2u);
  rec.DeleteField(b);
  // NextFieldId gives one more than the highest id in use: 2 once b is deleted, then 3 once a is
  // deleted while b holds 2.
  EXPECT_EQ(rec.NextFieldId(c), 2u);
  rec.AddField(b, 2, false);
  rec.DeleteField(a);
  EXPECT_EQ(rec.NextFieldId(c), 3u);

  rec.AddField(Typed("m", "Chem.Mol"), 7, false);
  // A type name without its dotted prefix still matches Chem.Mol, and an empty one matches any
  // type, but Chem matches neither.
  EXPECT_EQ(rec.FindFieldId(Typed("m", "Mol")), 7u);
  EXPECT_EQ(rec.FindFieldId(Typed("m", "")), 7u);
  EXPECT_EQ(rec.FindFieldId(Typed("m", "Chem")), kKxNoFieldId);
  EXPECT_EQ(rec.GetFieldStatus(Typed("m", "Chem"), false), KxFieldStatus::TypeMismatch);
  EXPECT_EQ(rec.GetFieldStatus(Typed("zz", "Int"), false), KxFieldStatus::NoSuchField);
  EXPECT_EQ(rec.GetFieldStatus(Typed("m", "Mol"), false), KxFieldStatus::NoValue);
  KxFieldBase withMeta = Typed("m", "Chem.Mol");
  withMeta.meta.AddFlag(0x04000002u);
  // With the metadata check on, a lookup whose metadata differs from the stored field's is a
  // MetaMismatch.
  EXPECT_EQ(rec.GetFieldStatus(withMeta, true), KxFieldStatus::MetaMismatch);

  rec.SetBytes(b, {0x05});
  EXPECT_EQ(rec.GetFieldStatus(b, false), KxFieldStatus::HasValue);
  // Re-adding b with the same type and null set marks the field null but keeps its bytes.
  rec.AddField(b, 2, true);
  EXPECT_EQ(rec.GetFieldStatus(b, false), KxFieldStatus::NullValue);
  EXPECT_NE(rec.GetBytes(b), nullptr);  // same type: the bytes stay

  // Match by type: found by descriptor and metadata, not by name.
  KxFieldBase byType = Typed("other", "Chem.Mol");
  byType.matchByType = true;
  EXPECT_EQ(rec.ResolveFieldName(byType), "m");
  EXPECT_EQ(rec.FindFieldId(byType), 7u);
}

TEST(Records, ExclusiveFlagsAcrossFields) {
  KxRecord rec;
  KxFieldBase a = Typed("a", "Int"), b = Typed("b", "Int"), c = Typed("c", "Int");
  a.meta.AddFlag(0x04000001u).AddFlag(0x04000002u);
  b.meta.AddFlag(0x04000002u);
  c.meta.AddFlag(0x04000001u);
  rec.AddField(a, 1, false);
  rec.AddField(b, 2, false);
  rec.AddField(c, 3, false);
  // Only one field may hold 0x04000001: adding c takes it from a, while 0x04000002 stays on both a
  // and b.
  const auto fields = rec.GetFields();
  EXPECT_EQ(fields[0].meta.Flags(), (std::vector<uint32_t>{0x04000002u}));
  EXPECT_EQ(fields[1].meta.Flags(), (std::vector<uint32_t>{0x04000002u}));
  EXPECT_EQ(fields[2].meta.Flags(), (std::vector<uint32_t>{0x04000001u}));
}

TEST(Records, ReplacingWithAnotherTypeDropsTheOldValue) {
  KxRecord rec;
  rec.SetValue(KxField<std::string>("x"), std::string("text"));
  // Re-adding x as Int drops its String bytes, so neither the text nor a data section reaches the
  // output.
  rec.AddField(Typed("x", "Int"), 1, false);
  EXPECT_EQ(rec.GetBytes(Typed("x", "Int")), nullptr);
  const KxBytes bytes = KxSerializeRecord(rec);
  EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin("text"), std::end("text") - 1), bytes.end());
  EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin("data"), std::end("data") - 1), bytes.end());
}

TEST(Records, CopiesFlushValuesAndShareChildren) {
  KxRecord rec;
  rec.Meta().SetStringAttribute(0x01000001u, "id-1");
  auto inner = std::make_shared<KxRecord>();
  inner->SetValue(KxField<int64_t>("n"), int64_t{4});
  rec.SetRecordValue(KxField<KxRecord>("inner"), inner);
  auto child = std::make_shared<KxRecord>();
  child->SetValue(KxField<int64_t>("k"), int64_t{1});
  ASSERT_TRUE(rec.AddChild(KxField<KxRecord>("kids"), "a", child));

  // The copy lacks the record's string attribute 0x01000001 and starts with an empty cache. The
  // inner record reaches it as bytes equal to a fresh write of inner, while children stay shared
  // pointers.
  KxRecord copy(rec);
  EXPECT_TRUE(copy.Meta().GetAttributes(0x01000001u).empty());
  EXPECT_EQ(rec.Meta().GetAttributes(0x01000001u).size(), 1u);
  EXPECT_TRUE(copy.Impl().cache.empty());
  ASSERT_NE(copy.GetBytes(KxField<KxRecord>("inner")), nullptr);
  EXPECT_EQ(*copy.GetBytes(KxField<KxRecord>("inner")), KxSerializeRecord(*inner));
  EXPECT_FALSE(rec.Impl().cache.begin()->second.serialised);
  EXPECT_EQ(copy.GetChild(KxField<KxRecord>("kids"), "a"), child);
}

TEST(Records, FlatteningWritesKeyedChildrenInKeyOrder) {
  KxRecord rec;
  const KxField<KxRecord> kids("kids");
  auto b = std::make_shared<KxRecord>(), a = std::make_shared<KxRecord>(), none = std::make_shared<KxRecord>();
  b->SetValue(KxField<int64_t>("v"), int64_t{2});
  a->SetValue(KxField<int64_t>("v"), int64_t{1});
  a->SetValue(KxField<std::string>("__kx__key"), std::string("stale"));
  ASSERT_TRUE(rec.AddChild(kids, "b", b));
  ASSERT_TRUE(rec.AddChild(kids, "a", a));
  ASSERT_TRUE(rec.AddChild(kids, "c", none));  // no fields: left out
  // Serialising flattens the children in key order, giving each a key field that holds its key,
  // which overrides a's stale value in the written bytes.
  KxSerializeRecord(rec);

  std::map<std::string, std::shared_ptr<KxRecord>> back;
  ASSERT_TRUE(KxReadRecordChildren(rec, kids, back));
  ASSERT_EQ(back.size(), 2u);
  int64_t v = 0;
  EXPECT_TRUE(back["a"]->GetValue(KxField<int64_t>("v"), v));
  EXPECT_EQ(v, 1);
  KxRecordVec list;
  ASSERT_TRUE(KxReadRecordVector(rec.Impl().childBytes.begin()->second, list));
  std::string key;
  ASSERT_TRUE(list[0]->GetValue(KxRecordKeyField(), key));
  EXPECT_EQ(key, "a");
  EXPECT_EQ(a->FindFieldId(KxRecordKeyField()), kKxNoFieldId);  // the child itself has none afterwards

  KxRecord lone;
  ASSERT_TRUE(lone.AddChild(kids, "x", std::make_shared<KxRecord>()));
  // Once the field's only child is empty, the stale bytes are dropped and no vector is written,
  // leaving childBytes empty.
  lone.Impl().childBytes[1] = {0x00};
  KxSerializeRecord(lone);
  EXPECT_TRUE(lone.Impl().childBytes.empty());

  KxRecord plain;
  // childBytes with no children behind them are kept as they are.
  plain.Impl().childBytes[5] = {0x00};
  KxSerializeRecord(plain);
  EXPECT_EQ(plain.Impl().childBytes.size(), 1u);
}

TEST(Records, ARecordIsNeverItsOwnDescendant) {
  auto a = std::make_shared<KxRecord>();
  auto b = std::make_shared<KxRecord>();
  const KxField<KxRecord> kids("kids");
  // A record may not become its own child, either directly or through b.
  EXPECT_FALSE(a->AddChild(kids, "self", a));
  ASSERT_TRUE(a->AddChild(kids, "b", b));
  EXPECT_FALSE(b->AddChild(kids, "a", a));
  // The record setters refuse a cycle by returning kKxNoFieldId.
  EXPECT_EQ(b->SetRecordValue(KxField<KxRecord>("v"), a), kKxNoFieldId);
  EXPECT_EQ(b->SetRecordVector(KxField<KxRecordVec>("vv"), {nullptr, a}), kKxNoFieldId);
  EXPECT_EQ(b->SetObject(KxField<KxRecord>("v"), a), kKxNoFieldId);  // only through the checked setters
  auto copy = std::make_shared<KxRecord>(*a);  // shares b: b cannot take the copy either
  EXPECT_TRUE(copy->Reaches(b.get()));
  EXPECT_FALSE(b->AddChild(kids, "c", copy));
  // With the cycles refused, a still writes bytes that read back.
  KxRecord back;
  EXPECT_TRUE(KxReadRecord(KxSerializeRecord(*a), back));
}

TEST(Records, EveryScalarTypeRoundTrips) {
  KxRecord rec;
  rec.SetValue(KxField<int64_t>("int"), int64_t{INT64_MIN});
  rec.SetValue(KxField<std::string>("string"), std::string("caf\xC3\xA9\n"));
  rec.SetValue(KxField<double>("float"), -0.125);
  rec.SetValue(KxField<KxBytes>("blob"), KxBytes{0, 0x80, 0xFF});
  rec.SetValue(KxField<bool>("bool"), true);
  rec.SetValue(KxField<std::vector<int64_t>>("ints"), std::vector<int64_t>{0, 128, -129, INT64_MAX});
  rec.SetValue(KxField<std::vector<std::string>>("strings"), std::vector<std::string>{"", "b", "aa"});
  rec.SetValue(KxField<std::vector<double>>("floats"), std::vector<double>{1.0, 1e300});
  rec.SetValue(KxField<std::vector<KxBytes>>("blobs"), std::vector<KxBytes>{{}, {1, 2}});
  rec.SetValue(KxField<std::vector<bool>>("bools"), std::vector<bool>{true, false});
  auto inner = std::make_shared<KxRecord>();
  inner->SetValue(KxField<std::string>("deep"), std::string("x"));
  rec.SetRecordValue(KxField<KxRecord>("record"), inner);
  rec.SetRecordVector(KxField<KxRecordVec>("records"), {inner, nullptr});
  // Besides the values, the record carries a null field, a namespaced descriptor with flag 3,
  // field metadata of all three attribute kinds, record metadata and a keyed child, so every
  // section is written.
  rec.SetNull(KxField<double>("nothing"));
  KxFieldBase described = Typed("described", "Int");
  described.typeNamespace = "ns";
  described.flag = 3;
  described.meta.SetDoubleAttribute(0x09000002u, 2.5).SetIntAttribute(0x06020001u, -7).AddFlag(0x08140003u);
  rec.SetBytes(described, {0x07});
  rec.Meta().SetStringAttribute(0x02000002u, "me").AddFlag(0x04000002u);
  rec.AddChild(KxField<KxRecord>("kids"), "k", inner);

  const KxBytes first = KxSerializeRecord(rec);
  KxRecord back;
  ASSERT_TRUE(KxReadRecord(first, back));
  // The read record must write the very same bytes, not just equal values.
  EXPECT_EQ(KxSerializeRecord(back), first);

  int64_t i = 0;
  EXPECT_TRUE(back.GetValue(KxField<int64_t>("int"), i));
  EXPECT_EQ(i, INT64_MIN);
  std::string s;
  EXPECT_TRUE(back.GetValue(KxField<std::string>("string"), s));
  EXPECT_EQ(s, "caf\xC3\xA9\n");
  double d = 0;
  EXPECT_TRUE(back.GetValue(KxField<double>("float"), d));
  EXPECT_EQ(d, -0.125);
  bool flag = false;
  EXPECT_TRUE(back.GetValue(KxField<bool>("bool"), flag));
  EXPECT_TRUE(flag);
  std::vector<int64_t> ints;
  EXPECT_TRUE(back.GetValue(KxField<std::vector<int64_t>>("ints"), ints));
  EXPECT_EQ(ints, (std::vector<int64_t>{0, 128, -129, INT64_MAX}));
  std::vector<std::string> strings;
  EXPECT_TRUE(back.GetValue(KxField<std::vector<std::string>>("strings"), strings));
  EXPECT_EQ(strings, (std::vector<std::string>{"", "b", "aa"}));
  std::vector<double> floats;
  EXPECT_TRUE(back.GetValue(KxField<std::vector<double>>("floats"), floats));
  EXPECT_EQ(floats, (std::vector<double>{1.0, 1e300}));
  std::vector<KxBytes> blobs;
  EXPECT_TRUE(back.GetValue(KxField<std::vector<KxBytes>>("blobs"), blobs));
  EXPECT_EQ(blobs, (std::vector<KxBytes>{{}, {1, 2}}));
  std::vector<bool> bools;
  EXPECT_TRUE(back.GetValue(KxField<std::vector<bool>>("bools"), bools));
  EXPECT_EQ(bools, (std::vector<bool>{true, false}));
  KxRecord nested;
  ASSERT_TRUE(back.GetValue(KxField<KxRecord>("record"), nested));
  EXPECT_TRUE(nested.GetValue(KxField<std::string>("deep"), s));
  EXPECT_EQ(s, "x");
  KxRecordVec records;
  ASSERT_TRUE(back.GetValue(KxField<KxRecordVec>("records"), records));
  ASSERT_EQ(records.size(), 2u);
  // The null entry of the record vector reads back as nullptr.
  EXPECT_EQ(records[1], nullptr);
  EXPECT_EQ(back.GetFieldStatus(KxField<double>("nothing"), false), KxFieldStatus::NullValue);
  const auto fields = back.GetFields();
  const auto it = std::find_if(fields.begin(), fields.end(), [](const KxFieldBase& f) { return f.name == "described"; });
  ASSERT_NE(it, fields.end());
  EXPECT_EQ(it->GetTypeDescriptor(), "ns:Int");
  EXPECT_EQ(it->flag, 3);
  EXPECT_EQ(it->meta.Attributes(), described.meta.Attributes());
  EXPECT_EQ(back.Meta().Flags(), rec.Meta().Flags());
}

TEST(Records, ReaderRefusesDamagedRecords) {
  KxRecord rec;
  rec.SetValue(KxField<std::string>("name"), std::string("abc"));
  rec.Meta().SetIntAttribute(0x06020001u, 5);
  const KxBytes good = KxSerializeRecord(rec);
  KxRecord back;
  kxtest::StderrCapture err;  // refusals warn, nothing more
  // Every cut and every single-byte change is refused or read cleanly.
  for (size_t n = 0; n < good.size(); ++n) {
    // Every proper prefix, from empty to one byte short, is refused, and the failed read leaves
    // back with no fields.
    EXPECT_FALSE(KxReadRecord(KxBytes(good.begin(), good.begin() + n), back)) << n;
    EXPECT_TRUE(back.Impl().fields.empty());
    KxBytes bad = good;
    bad[n] ^= 0xFF;
    // A flipped byte may still read; the rewrite must then have the same length, though not
    // necessarily the same bytes.
    if (KxReadRecord(bad, back)) {
      EXPECT_EQ(KxSerializeRecord(back).size(), bad.size());
    }
  }
  // A single byte after a whole record is refused as well.
  EXPECT_FALSE(KxReadRecord(Cat({good, {0x00}}), back));
  // Every captured line must carry the prefix that Fail writes, so refusals produce warnings and
  // nothing else.
  for (const std::string& line : err.Lines()) EXPECT_EQ(line.rfind("Warning: Record: ", 0), 0u) << line;
}

}  // namespace
}  // namespace KxData

namespace KxData {
namespace {

// The seeds of the reader's fuzz target are written in the shortest forms and
// in the writer's order, so each reads and writes back byte for byte.
TEST(Records, SeedRecordsReadAndWriteBackUnchanged) {
  for (const char* name : {"empty.record", "one_field.record", "rich.record"}) {
    const std::string file = kxtest::ReadFileBytes(kxtest::DataPath(std::string("dataflow/") + name));
    const KxBytes bytes(file.begin(), file.end());
    KxRecord rec;
    ASSERT_TRUE(KxReadRecord(bytes, rec)) << name;
    EXPECT_EQ(KxSerializeRecord(rec), bytes) << name;
  }
  const std::string file = kxtest::ReadFileBytes(kxtest::DataPath("dataflow/rich.record"));
  KxRecord rec;
  ASSERT_TRUE(KxReadRecord(KxBytes(file.begin(), file.end()), rec));
  int64_t v = 0;
  EXPECT_TRUE(rec.GetValue(KxField<int64_t>("min"), v));
  EXPECT_EQ(v, INT64_MIN);
  std::map<std::string, std::shared_ptr<KxRecord>> kids;
  ASSERT_TRUE(KxReadRecordChildren(rec, KxField<KxRecord>("kids"), kids));
  ASSERT_EQ(kids.count("a"), 1u);
  EXPECT_TRUE(kids["a"]->GetValue(KxField<int64_t>("v"), v));
  EXPECT_EQ(v, -129);
  // rich.record holds an INT64_MIN value, a keyed child a and one section the reader does not
  // know, which is kept whole in preserved and written back in place.
  EXPECT_EQ(rec.Impl().preserved.size(), 1u);
}

}  // namespace
}  // namespace KxData
