/*
 * Tests the JSON generic-data layer end to end. Each test fills containers through SetData and
 * AddData, writes them with KxWriteContainerJSON into a string, and parses them back with
 * KxJSONReportParseError and KxReadContainerJSON. Results are checked by exact output text, by the
 * tag and type of each item, or by the warnings captured from stderr. The helpers at the top make
 * fresh tag names, wrap members in the fixed type-and-version prefix, and give item-level views of
 * a container's store. Tag ids and handler registrations are global to the process, so ids grow
 * from test to test and handlers registered in one test stay for the rest.
 */
#include "system/json_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "system/tag_registry.h"
#include "test_support.h"

namespace {

using namespace KxSystem;

// A tag name not seen before, registered now, so that its id is higher than
// every earlier one.
std::string Fresh(const std::string& base) {
  // Shared by every call, so two calls with the same base still give different names.
  static int counter = 0;
  // For example, Fresh("a") then Fresh("a") gives "a_1" and "a_2" when no other call came between
  // them. The counter is process-wide.
  std::string name = base + "_" + std::to_string(++counter);
  // Registering now matters because the writer orders members by tag id. Expected documents can
  // then list fresh names in the order the test created them.
  KxGetTagId(name);
  return name;
}

// Returns the whole container document, passing `flags` on to every item writer.
std::string Write(const KxContainer& c, uint32_t flags = 0) {
  rapidjson::StringBuffer buffer;
  KxJSONWriter writer(buffer);
  KxWriteContainerJSON(writer, c, flags);
  // Building from pointer and size keeps any NUL bytes inside the output; a plain C-string read
  // would stop at the first one.
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Parse and read in one step, using the std::string overload so that every byte of `text` is
// parsed.
bool Read(KxContainer& c, const std::string& text) {
  rapidjson::Document doc;
  // The && short-circuits, so a document that fails to parse, or whose root is not an object,
  // never reaches the container reader and leaves `c` untouched.
  return KxJSONReportParseError(doc, text) && KxReadContainerJSON(c, doc);
}

// "name:hash" of every item, in order.
std::vector<std::string> Signature(const KxBase& object) {
  // Empty when the object has no store yet (GetImpl is null). Comparing two signatures checks both
  // item order and item types.
  std::vector<std::string> out;
  if (object.GetImpl())
    for (const KxBaseData* item : object.GetImpl()->Items())
      out.push_back(std::string(KxGetTagName(item->GetTag())) + ":" + std::to_string(item->GetType()));
  return out;
}

// Number of items filed under the tag `name`. KxGetTagId registers the name when it is new, and
// the count is then 0.
size_t CountItems(const KxBase& object, const std::string& name) {
  size_t n = 0;
  const uint32_t tag = KxGetTagId(name);
  if (object.GetImpl())
    for (const KxBaseData* item : object.GetImpl()->Items()) n += item->GetTag() == tag;
  return n;
}

// Type hash of the item FindData returns for the tag, or 0 when there is none.
uint64_t FirstType(const KxBase& object, const std::string& name) {
  const KxBaseData* item = object.GetImpl() ? object.GetImpl()->FindData(KxGetTagId(name)) : nullptr;
  return item ? item->GetType() : 0;
}

// Drops the value, so that lookups returning different value types fit the single function-pointer
// type of the case table in TypedLookup.
template <class R>
KxJSONResult<int> Flags(const R& r) {
  return KxJSONResult<int>{r.found, r.error, 0};
}

// Example: Doc("\"x\":1") gives {"type":"container","version":"0.91","x":1}. An empty `members`
// adds no trailing comma.
std::string Doc(const std::string& members) {
  return "{\"type\":\"container\",\"version\":\"0.91\"" + (members.empty() ? "" : "," + members) + "}";
}

// Two ints under one tag become an array with hint "mi". The lone double gets no hint, because
// numbers read as double by default.
TEST(ContainerJSON, DocumentHasTypeVersionItemsAndHintLast) {
  const std::string a = Fresh("a"), b = Fresh("b");
  KxContainer c;
  c.AddData<int>(KxGetTagId(a), 1);
  c.AddData<int>(KxGetTagId(a), 2);
  c.SetData<double>(KxGetTagId(b), 2.5);
  // `a` comes before `b` because its fresh id is lower, and "kxhint" follows all data members.
  EXPECT_EQ(Write(c), Doc("\"" + a + "\":[1,2],\"" + b + "\":2.5,\"kxhint\":{\"" + a + "\":\"mi\"}"));

  KxContainer back;
  ASSERT_TRUE(Read(back, Write(c)));
  EXPECT_EQ(Signature(back), Signature(c));
  EXPECT_EQ(back.GetData<double>(KxGetTagId(b)), 2.5);
}

// which = (i * 7) % 3 equals i % 3 because 7 % 3 is 1. The tags therefore cycle 0, 1, 2, each gets
// 20 items, and the expected arrays list i in increasing order.
TEST(ContainerJSON, ItemsSharingATagKeepInsertionOrder) {
  // Enough interleaved items that an unstable sort would reorder them.
  const std::string names[] = {Fresh("a"), Fresh("b"), Fresh("c")};
  KxContainer c;
  std::string expected[3];
  for (int i = 0; i < 60; ++i) {
    const int which = (i * 7) % 3;
    c.AddData<int>(KxGetTagId(names[which]), i);
    expected[which] += (expected[which].empty() ? "" : ",") + std::to_string(i);
  }
  std::string members;
  for (int t = 0; t < 3; ++t) members += "\"" + names[t] + "\":[" + expected[t] + "],";
  members += "\"kxhint\":{\"" + names[0] + "\":\"mi\",\"" + names[1] + "\":\"mi\",\"" + names[2] + "\":\"mi\"}";
  EXPECT_EQ(Write(c), Doc(members));
}

// Covers every kind of value: scalars, vectors, multi-items of each basic type, a container, a
// vector of containers, multi-item containers and kept text. The second write must equal the
// first, so one read-write cycle changes nothing.
TEST(ContainerJSON, EveryValueTypeRoundTrips) {
  KxContainer inner;
  inner.SetData<int>(Fresh("deep").c_str(), 7);
  KxContainer c;
  auto tag = [](const char* base) { return KxGetTagId(Fresh(base)); };
  c.SetData<int>(tag("int"), -5);
  // Above INT32_MAX, so it must survive as an unsigned value and not as an int.
  c.SetData<unsigned int>(tag("uint"), 4000000000u);
  c.SetData<float>(tag("float"), 1.5f);
  c.SetData<double>(tag("double"), 0.1);
  c.SetData<bool>(tag("bool"), true);
  // The explicit length 4 keeps the embedded NUL and the quote, which the writer must escape and
  // the reader must restore.
  c.SetData<std::string>(tag("string"), std::string("a\0b\"", 4));
  c.SetData<std::vector<int>>(tag("vint"), {1, -2});
  c.SetData<std::vector<float>>(tag("vfloat"), {0.5f});
  c.SetData<std::vector<double>>(tag("vdouble"), {1.25, 2});
  c.SetData<std::vector<bool>>(tag("vbool"), {true, false});
  c.SetData<std::vector<std::string>>(tag("vstring"), {"p", "q"});
  const uint32_t floats = tag("floats"), doubles = tag("doubles"), bools = tag("bools"), texts = tag("texts");
  for (float f : {1.0f, 2.0f}) c.AddData<float>(floats, f);
  for (double d : {1.0, 2.0}) c.AddData<double>(doubles, d);
  for (bool v : {true, false}) c.AddData<bool>(bools, v);
  for (const char* s : {"s", "t"}) c.AddData<std::string>(texts, s);
  c.SetData<KxContainer>(tag("child"), inner);
  c.SetData<std::vector<KxContainer>>(tag("children"), {inner, inner});
  const uint32_t kids = tag("kids");
  c.AddData<KxContainer>(kids, inner);
  // An empty container as a multi-item, so it is written as an empty container document inside the
  // array.
  c.AddData<KxContainer>(kids, KxContainer());
  // Kept text is valid JSON here, so it must come back verbatim inside the document.
  c.SetData<JSONString>(tag("kept"), JSONString("{\"z\":[1,{\"y\":null}]}"));

  const std::string text = Write(c);
  KxContainer back;
  ASSERT_TRUE(Read(back, text)) << text;
  EXPECT_EQ(Signature(back), Signature(c)) << text;
  EXPECT_EQ(Write(back), text);
}

// Without a hint, the bare number 3 reads back as a Double.
TEST(GenericDataJSON, IntHintDecidesBetweenIntAndDouble) {
  const std::string k = Fresh("n");
  KxContainer c;
  c.SetData<int>(k.c_str(), 3);
  EXPECT_EQ(Write(c), Doc("\"" + k + "\":3,\"kxhint\":{\"" + k + "\":\"i\"}"));

  KxContainer without;
  ASSERT_TRUE(Read(without, Doc("\"" + k + "\":3")));
  EXPECT_EQ(FirstType(without, k), KxTypeHashes::Double);

  // Non-integers are truncated toward zero; a value beyond int range ignores
  // the hint, alone or in an array.
  struct Case {
    const char* value;
    const char* hint;
    uint64_t type;
    bool range_warning;
  };
  // Traced cases: "-2.9" with "i" truncates to Int -2 (checked below). 2147483648, -2147483649 and
  // NaN fall outside int, so each stays Double with one range warning. "f" keeps 1e300 as Float
  // without a warning. An "i" array becomes IntVector unless any element is out of range. "mi" and
  // "mf" give separate items. The unknown hint "x" is ignored, leaving DoubleVector.
  const Case cases[] = {
      {"-2.9", "i", KxTypeHashes::Int, false},          {"2147483647", "i", KxTypeHashes::Int, false},
      {"2147483648", "i", KxTypeHashes::Double, true},  {"-2147483649", "i", KxTypeHashes::Double, true},
      {"NaN", "i", KxTypeHashes::Double, true},         {"1e300", "f", KxTypeHashes::Float, false},
      {"[1.7,-2.9]", "i", KxTypeHashes::IntVector, false}, {"[1,3e10]", "i", KxTypeHashes::DoubleVector, true},
      {"[1,2]", "mi", KxTypeHashes::Int, false},        {"[1,2]", "mf", KxTypeHashes::Float, false},
      {"[1,2]", "x", KxTypeHashes::DoubleVector, false},
  };
  // A fresh capture for each case, so range warnings are counted per document.
  for (const Case& t : cases) {
    KxContainer r;
    kxtest::StderrCapture err;
    ASSERT_TRUE(Read(r, Doc("\"" + k + "\":" + t.value + ",\"kxhint\":{\"" + k + "\":\"" + t.hint + "\"}")))
        << t.value;
    EXPECT_EQ(FirstType(r, k), t.type) << t.value << " " << t.hint;
    EXPECT_EQ(err.CountStartingWith("Warning: JSON: Numeric value out of range for integer, key: " + k +
                                    ", ignoring hint"),
              t.range_warning ? 1 : 0)
        << t.value;
  }
  KxContainer r;
  ASSERT_TRUE(Read(r, Doc("\"" + k + "\":-2.9,\"kxhint\":{\"" + k + "\":\"i\"}")));
  EXPECT_EQ(r.GetData<int>(KxGetTagId(k)), -2);
}

// Names that collide with reserved keys are written with one more leading underscore: "type"
// becomes "_type" and "_version" becomes "__version". Reading strips one underscore again.
TEST(GenericDataJSON, ReservedNamesGetOneMoreUnderscore) {
  KxContainer c;
  c.SetData<std::string>("type", "mine");
  c.SetData<std::string>("_version", "v");
  const std::string text = Write(c);
  EXPECT_NE(text.find("\"_type\":\"mine\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"__version\":\"v\""), std::string::npos) << text;

  KxContainer back;
  ASSERT_TRUE(Read(back, text));
  EXPECT_EQ(back.GetData<std::string>(KxGetTagId("type")), "mine");
  EXPECT_EQ(back.GetData<std::string>(KxGetTagId("_version")), "v");
  EXPECT_EQ(Signature(back).size(), 2u);

  // The document's own members are never data.
  KxContainer plain;
  // A document holding only reserved members stores nothing, so the container never gets a store.
  ASSERT_TRUE(Read(plain, Doc("")));
  EXPECT_EQ(plain.GetImpl(), nullptr);

  // The list must be sorted by bytes: "kxhint" < "type" < "version".
  const char* const keys[] = {"kxhint", "type", "version"};
  struct Case {
    const char* key;
    bool reserved;
  };
  // "__kxhint" is reserved because all leading underscores are dropped before the lookup. "" and
  // "___" never are. "typ" and "types" show that only exact names match.
  for (const Case& t : {Case{"type", true}, Case{"__kxhint", true}, Case{"", false}, Case{"___", false},
                        Case{"typ", false}, Case{"types", false}})
    EXPECT_EQ(KxJSONIsReservedKey(keys, 3, t.key), t.reserved) << t.key;
  // A null list reserves nothing, even for a name that is reserved elsewhere.
  EXPECT_FALSE(KxJSONIsReservedKey(nullptr, 0, "type"));
}

// Only the text before the first '.' is compared, and it must be exactly "0". "00.1" fails on
// "00", and ".91" and "" fail on an empty major part.
TEST(JSONVersion, OnlyMajorZeroIsAccepted) {
  struct Case {
    const char* version;
    bool ok;
  };
  for (const Case& t : {Case{"0.91", true}, Case{"0", true}, Case{"0.", true}, Case{"1.0", false},
                        Case{"1", false}, Case{"00.1", false}, Case{"", false}, Case{".91", false}}) {
    kxtest::StderrCapture err;
    EXPECT_EQ(KxJSONCheckVersion(t.version), t.ok) << t.version;
    const std::vector<std::string> lines = err.Lines();
    if (t.ok) {
      EXPECT_TRUE(lines.empty()) << t.version;
    } else {
      ASSERT_EQ(lines.size(), 1u) << t.version;
      EXPECT_EQ(lines[0], std::string("Warning: JSON: document version ") + t.version +
                              ", not compatible with current reader version: 0.91");
    }
  }
  // A rejected version stops the read before any member is stored.
  KxContainer c;
  EXPECT_FALSE(Read(c, "{\"type\":\"container\",\"version\":\"1.0\",\"a\":1}"));
  EXPECT_EQ(c.GetImpl(), nullptr);
  kxtest::StderrCapture err;
  // A missing version produces only the required-attribute warning and no version warning.
  EXPECT_FALSE(Read(c, "{\"type\":\"container\"}"));
  EXPECT_EQ(err.Lines(), std::vector<std::string>{"Warning: JSON: missing required attribute, key: version"});
}

// Under k the string is left out and the ints are written as [1,2] with "mi". Under v the double
// is dropped, leaving only the int vector with "i". In both runs the items like the first one are
// kept, so the output reads back.
TEST(ContainerJSON, UnlikeItemsUnderOneTagNeverSpoilTheDocument) {
  // Such a store is what a document repeating a multi-item key used to
  // leave behind; its array mixed numbers and text and could not be read.
  const std::string k = Fresh("k"), v = Fresh("v");
  KxContainer c;
  c.AddData<int>(KxGetTagId(k), 1);
  c.AddData<std::string>(KxGetTagId(k), "a");
  c.AddData<int>(KxGetTagId(k), 2);
  c.AddData<std::vector<int>>(KxGetTagId(v), {1, 2});
  c.AddData<double>(KxGetTagId(v), 3.5);
  std::string text;
  {
    kxtest::StderrCapture err;
    text = Write(c);
    const std::string unlike = ", unlike items share the key";
    EXPECT_EQ(err.Lines(), (std::vector<std::string>{"Warning: JSON: Can not write object with key: " + k + unlike,
                                                     "Warning: JSON: Can not write object with key: " + v + unlike}));
  }
  EXPECT_EQ(text, Doc("\"" + k + "\":[1,2],\"" + v + "\":[1,2],\"kxhint\":{\"" + k + "\":\"mi\",\"" + v +
                      "\":\"i\"}"));
  KxContainer back;
  ASSERT_TRUE(Read(back, text));
  // The document with the dropped items reads back and rewrites to the same text.
  EXPECT_EQ(Write(back), text);

}

// Traced cases: an int array replaced by a string array under "m" gives two String items.
// Unreadable kept text replaced by a readable container gives one Container. A string replaced by
// 2.5 gives one Double. In each case exactly one member's items remain.
TEST(ContainerJSON, RepeatedMemberReplacesTheEarlierWhateverItsType) {
  // Before, a later member of another type either failed the read on the
  // type clash or left unlike items under one tag (kept text in place of a
  // readable container, numbers mixed with strings).
  const std::string k = Fresh("k"), inner = Fresh("inner");
  // A valid nested container document. Its lone member "z" makes it a non-empty container.
  const std::string container = "{\"type\":\"container\",\"version\":\"0.91\",\"z\":1}";
  struct Case {
    std::string members;
    uint64_t type;
    size_t items;
  };
  const Case cases[] = {
      {"\"" + k + "\":[1,2,3],\"" + k + "\":[\"a\",\"b\"],\"kxhint\":{\"" + k + "\":\"m\"}",
       KxTypeHashes::String, 2},
      {"\"" + k + "\":{\"type\":\"nosuch\"},\"" + k + "\":" + container, KxContainer().GetType(), 1},
      {"\"" + k + "\":\"text\",\"" + k + "\":2.5", KxTypeHashes::Double, 1},
  };
  for (const Case& t : cases) {
    KxContainer c;
    kxtest::StderrCapture err;
    ASSERT_TRUE(Read(c, Doc(t.members))) << t.members;
    EXPECT_EQ(FirstType(c, k), t.type) << t.members;
    EXPECT_EQ(CountItems(c, k), t.items) << t.members;
  }
  // Items the target held before the read still follow the set rules.
  KxContainer held;
  // This int was stored before the read, so a string under the same tag is a type clash and the
  // read returns false.
  held.SetData<int>(KxGetTagId(inner), 1);
  kxtest::StderrCapture err;
  EXPECT_FALSE(Read(held, Doc("\"" + inner + "\":\"text\"")));
}

// Objects without a readable "type", arrays of arrays, and arrays whose objects do not all resolve
// to one handler are each kept as compact text, with one warning per member.
TEST(GenericDataJSON, UnreadableObjectsAreKeptAndWrittenBackRaw) {
  const std::string k = Fresh("obj"), arr = Fresh("arr"), objs = Fresh("objs"), runs = Fresh("runs");
  // The space after the colon in the document is not kept, but member order inside the object is
  // ("b" before "a").
  const std::string object = "{\"b\":[1,2],\"a\":{\"c\":null}}";
  // The second element names an unregistered type, so the whole array is kept, including the
  // readable first element.
  const std::string mixed = "[{\"type\":\"container\",\"version\":\"0.91\"},{\"type\":\"nosuch\"}]";
  KxContainer c;
  kxtest::StderrCapture err;
  ASSERT_TRUE(Read(c, Doc("\"" + k + "\": " + object + ",\"" + arr + "\":[[1],[2]],\"" + objs + "\":" + mixed)));
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{
                             "Warning: JSON: Can not read JSON object with key: " + k + ", stored as JSONString",
                             "Warning: JSON: Can not read JSON array with key: " + arr + ", stored as JSONString",
                             "Warning: JSON: Can not read JSON array of objects with key: " + objs +
                                 ", stored as JSONString"}));
  EXPECT_EQ(c.GetData<JSONString>(KxGetTagId(k)).GetString(), object);
  EXPECT_EQ(c.GetData<JSONString>(KxGetTagId(arr)).GetString(), "[[1],[2]]");
  // The kept object goes back into the written document as raw JSON, not as a string.
  EXPECT_NE(Write(c).find("\"" + k + "\":" + object), std::string::npos);

  // A run of vectors is an array of arrays, which comes back as kept text.
  KxContainer v;
  // Two vector items under one tag are written as one array of arrays, which the reader cannot
  // type and so keeps as text.
  v.AddData<std::vector<int>>(KxGetTagId(runs), {1});
  v.AddData<std::vector<int>>(KxGetTagId(runs), {2, 3});
  KxContainer back;
  ASSERT_TRUE(Read(back, Write(v)));
  EXPECT_EQ(back.GetData<JSONString>(KxGetTagId(runs)).GetString(), "[[1],[2,3]]");
}

// Kept text that fails to parse as one JSON value is written as a string with the same bytes. The
// cases are a broken object, empty text, two roots, and a NUL followed by junk.
TEST(GenericDataJSON, KeptTextThatIsNotJSONIsWrittenAsAString) {
  const std::string k = Fresh("k");
  for (const std::string& text : {std::string("{oops"), std::string(), std::string("{}{}"), std::string("{}\0x", 4)}) {
    KxContainer c;
    c.SetData<JSONString>(k.c_str(), JSONString(text));
    const std::string out = Write(c);
    rapidjson::Document doc;
    ASSERT_TRUE(KxJSONReportParseError(doc, out)) << out;
    ASSERT_TRUE(doc[k.c_str()].IsString()) << out;
    // The comparison uses GetStringLength so that the NUL case compares all four bytes.
    EXPECT_EQ(std::string(doc[k.c_str()].GetString(), doc[k.c_str()].GetStringLength()), text);
  }
}

// Nulls and empty arrays only warn. A heterogeneous array fails, and its warning names the type of
// the first element. A non-object "kxhint" fails. A non-string hint fails for a numeric member,
// while a string member with the same hint reads with no warning. A wrong-typed "type", at any
// depth, fails silently. A nested container of another version warns twice and is kept as text.
TEST(GenericDataJSON, MemberOutcomes) {
  // Each document read into a fresh container: the result and the warnings.
  struct Case {
    std::string members;
    bool ok;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"\"n\":null", true, {"Warning: JSON: Null value ignored, key: n"}},
      {"\"e\":[]", true, {"Warning: JSON: Empty array ignored, key: e"}},
      {"\"h\":[1,\"a\"]", false, {"Warning: JSON: Heterogenous array of data found, key: h, expected type: number"}},
      {"\"h\":[\"a\",1]", false, {"Warning: JSON: Heterogenous array of data found, key: h, expected type: string"}},
      {"\"h\":[true,1]", false, {"Warning: JSON: Heterogenous array of data found, key: h, expected type: boolean"}},
      {"\"kxhint\":[]", false, {"Warning: JSON: must be an object type, key: kxhint"}},
      {"\"x\":1,\"kxhint\":{\"x\":1}", false, {}},
      {"\"x\":\"s\",\"kxhint\":{\"x\":1}", true, {}},
      {"\"o\":{\"type\":5}", false, {}},
      {"\"o\":[{\"type\":\"container\"},{\"type\":[]}]", false, {}},
      {"\"o\":{\"type\":\"container\",\"version\":\"2\"}",
       true,
       {"Warning: JSON: document version 2, not compatible with current reader version: 0.91",
        "Warning: JSON: Can not read JSON object with key: o, stored as JSONString"}},
  };
  for (const Case& t : cases) {
    KxContainer c;
    kxtest::StderrCapture err;
    EXPECT_EQ(Read(c, Doc(t.members)), t.ok) << t.members;
    EXPECT_EQ(err.Lines(), t.warnings) << t.members;
  }
  // The reader stops at the failing member and keeps what came before it.
  KxContainer c;
  // Held before the read, so the string member "clash" meets an int and fails.
  c.SetData<int>("clash", 1);
  kxtest::StderrCapture err;
  EXPECT_FALSE(Read(c, Doc("\"before\":true,\"clash\":\"text\",\"after\":true")));
  EXPECT_TRUE(c.HasData("before"));
  EXPECT_FALSE(c.HasData("after"));
  // The one warning comes from the generic-data store, which is why it lacks the "JSON: " prefix.
  EXPECT_EQ(err.Lines(), std::vector<std::string>{"Warning: data type mismatch found when using generic data"});
}

// Member names are taken whole: "a" and "a\0x" are two members, and a
// written document gives both back.
TEST(GenericDataJSON, NamesDifferingAfterANulAreDifferentMembers) {
  KxContainer c;
  kxtest::StderrCapture err;
  ASSERT_TRUE(Read(c, Doc("\"a\":1,\"a\\u0000x\":\"s\"")));
  EXPECT_TRUE(err.Lines().empty());
  const uint32_t whole = KxGetTagIdWhole(std::string_view("a\0x", 3));
  ASSERT_NE(whole, KxGetTagId("a"));
  EXPECT_EQ(c.GetData<double>(KxGetTagId("a")), 1.0);
  EXPECT_EQ(c.GetData<std::string>(whole), "s");
  KxContainer again;
  ASSERT_TRUE(Read(again, Write(c)));
  EXPECT_EQ(again.GetData<double>(KxGetTagId("a")), 1.0);
  EXPECT_EQ(again.GetData<std::string>(whole), "s");
  // One item under "a" shows that the NUL name was written and read back as its own member.
  EXPECT_EQ(CountItems(again, "a"), 1u);
}

// Without a hint, an array of containers becomes one vector item. With "m", each element becomes
// its own Container item under the tag.
TEST(GenericDataJSON, ArraysOfContainers) {
  const std::string k = Fresh("list");
  const std::string one = "{\"type\":\"container\",\"version\":\"0.91\",\"v\":1}";
  KxContainer vec;
  ASSERT_TRUE(Read(vec, Doc("\"" + k + "\":[" + one + "," + one + "]")));
  ASSERT_EQ(FirstType(vec, k), KxTypeHashes::ContainerVector);
  const auto& held = vec.GetData<std::vector<KxContainer>>(KxGetTagId(k));
  ASSERT_EQ(held.size(), 2u);
  // "v" has no hint, so the nested 1 is a double.
  EXPECT_EQ(held[1].GetData<double>(KxGetTagId("v")), 1.0);

  KxContainer multi;
  ASSERT_TRUE(Read(multi, Doc("\"" + k + "\":[" + one + "," + one + "],\"kxhint\":{\"" + k + "\":\"m\"}")));
  EXPECT_EQ(CountItems(multi, k), 2u);
  EXPECT_EQ(FirstType(multi, k), KxTypeHashes::Container);
}

// Every skipped name, and the empty name of tag 0, is left out. Only the fresh tag appears, with
// its int hint.
TEST(GenericDataJSON, SkippedTagsAreNotWritten) {
  KxContainer c;
  for (const char* name : {"SDTagData", "KxGroup", "KxContainer", "KxMolTitle", "snark", "CDXAtomNumHydrogens"})
    c.SetData<int>(name, 1);
  c.SetData<int>(0u, 1);  // the empty name
  const std::string kept = Fresh("kept");
  c.SetData<int>(kept.c_str(), 2);
  EXPECT_EQ(Write(c), Doc("\"" + kept + "\":2,\"kxhint\":{\"" + kept + "\":\"i\"}"));

  struct Case {
    const char* name;
    bool skipped;
  };
  // Matching is exact and case-sensitive: "KxGroupPOD" and "KxStyleList3" are written, while
  // "KxGroup" and "KxStyleList" are not.
  for (const Case& t : {Case{"Gaussian Grid", true}, Case{"KxBasePOD", true}, Case{"sdtagdata", false},
                        Case{"KxGroupPOD", false}, Case{"KxStyleList", true}, Case{"KxStyleList3", false}})
    EXPECT_EQ(KxJSONSkippedTags(t.name), t.skipped) << t.name;
}

// A pair has no handler. The lone pair vanishes with a warning. In the run, the pair is dropped
// and the single int left is written as a scalar with hint "i", not as an array with "mi".
TEST(GenericDataJSON, ItemWithoutHandlerIsLeftOutAndDocumentStaysValid) {
  const std::string lone = Fresh("lone"), run = Fresh("run");
  KxContainer c;
  c.SetData<std::pair<unsigned, unsigned>>(lone.c_str(), {1, 2});
  c.AddData<int>(KxGetTagId(run), 5);
  c.AddData<std::pair<unsigned, unsigned>>(KxGetTagId(run), {3, 4});
  kxtest::StderrCapture err;
  const std::string text = Write(c);
  EXPECT_EQ(text, Doc("\"" + run + "\":5,\"kxhint\":{\"" + run + "\":\"i\"}"));
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{
                             "Warning: JSON: Can not write object with key: " + lone +
                                 ", no handler for internal generic data type: 0xe4139c754151111",
                             "Warning: JSON: Can not write object with key: " + run +
                                 ", no handler for internal generic data type: 0xe4139c754151111"}));
  KxContainer back;
  ASSERT_TRUE(Read(back, text));
  EXPECT_EQ(back.GetData<int>(KxGetTagId(run)), 5);
}

// Non-finite doubles are written as bare NaN, Infinity and -Infinity, and read back as the same
// values.
TEST(GenericDataJSON, NaNAndInfinityRoundTrip) {
  const std::string k = Fresh("nan");
  KxContainer c;
  c.SetData<std::vector<double>>(k.c_str(), {std::nan(""), std::numeric_limits<double>::infinity(),
                                             -std::numeric_limits<double>::infinity()});
  const std::string text = Write(c);
  EXPECT_EQ(text, Doc("\"" + k + "\":[NaN,Infinity,-Infinity]"));
  KxContainer back;
  ASSERT_TRUE(Read(back, text));
  const auto& v = back.GetData<std::vector<double>>(KxGetTagId(k));
  ASSERT_EQ(v.size(), 3u);
  EXPECT_TRUE(std::isnan(v[0]));
  EXPECT_EQ(v[1], std::numeric_limits<double>::infinity());
  EXPECT_EQ(v[2], -std::numeric_limits<double>::infinity());
}

// Offsets count bytes from the start of the text. For example, "{\"a\":1" is six bytes long and
// fails at offset 6, its end. A non-object root gets its own warning. NaN, -Inf and Infinity parse
// without any warning.
TEST(JSONParse, ErrorsGiveOffsetAndMessage) {
  struct Case {
    std::string text;
    std::string warning;
  };
  const Case cases[] = {
      {"", "JSON: parse error offset 0: The document is empty."},
      {"{\"a\":1", "JSON: parse error offset 6: Missing a comma or '}' after an object member."},
      {"{} x", "JSON: parse error offset 3: The document root must not be followed by other values."},
      {"{\"a\":tru}", "JSON: parse error offset 8: Invalid value."},
      {"{\"a\":\"\\x\"}", "JSON: parse error offset 6: Invalid escape character in string."},
      {"{\"a\":1.}", "JSON: parse error offset 7: Miss fraction part in number."},
      {"{\"a\":[1 2]}", "JSON: parse error offset 8: Missing a comma or ']' after an array element."},
      {"[1]", "JSON: Top level document must be an object"},
      {"{\"a\":NaN,\"b\":-Inf,\"c\":Infinity}", ""},
  };
  for (const Case& t : cases) {
    rapidjson::Document doc;
    kxtest::StderrCapture err;
    EXPECT_EQ(KxJSONReportParseError(doc, t.text), t.warning.empty()) << t.text;
    EXPECT_EQ(err.Lines(), t.warning.empty() ? std::vector<std::string>{}
                                             : std::vector<std::string>{"Warning: " + t.warning})
        << t.text;
  }
  rapidjson::Document doc;
  // The zero-terminated overload reads up to the NUL.
  EXPECT_TRUE(KxJSONReportParseError(doc, static_cast<const char*>("{}")));
}

// Numbers read as the nearest double, integers in RapidJSON's kinds: a long
// mantissa read one step off would change a value on every write and read.
TEST(JSONParse, NumbersAreExact) {
  // "long" has more digits than a double holds and must round to the nearest double. "big" is
  // 2^64, one past the uint64 range, so it becomes a double. "-0" stays an integer kind.
  rapidjson::Document doc;
  ASSERT_TRUE(KxJSONReportParseError(
      doc, std::string("{\"long\":1115111111111111111111,\"zero\":0e300,\"tiny\":4.9e-324,\"pi\":3.141592653589793,"
                       "\"i\":-2147483648,\"u\":4294967295,\"i64\":-9223372036854775808,"
                       "\"u64\":18446744073709551615,\"big\":18446744073709551616,\"nz\":-0,\"nan\":NaN,"
                       "\"ninf\":-Infinity}")));
  EXPECT_EQ(doc["long"].GetDouble(), 1115111111111111111111.0);
  EXPECT_EQ(doc["zero"].GetDouble(), 0.0);
  EXPECT_EQ(doc["tiny"].GetDouble(), 4.9e-324);
  EXPECT_EQ(doc["pi"].GetDouble(), 3.141592653589793);
  EXPECT_TRUE(doc["i"].IsInt());
  EXPECT_EQ(doc["i"].GetInt(), INT32_MIN);
  EXPECT_TRUE(doc["u"].IsUint() && !doc["u"].IsInt());
  EXPECT_TRUE(doc["i64"].IsInt64() && !doc["i64"].IsInt());
  EXPECT_EQ(doc["i64"].GetInt64(), INT64_MIN);
  EXPECT_TRUE(doc["u64"].IsUint64() && !doc["u64"].IsInt64());
  EXPECT_TRUE(doc["big"].IsDouble());
  EXPECT_EQ(doc["big"].GetDouble(), 18446744073709551616.0);
  EXPECT_TRUE(doc["nz"].IsInt());
  EXPECT_TRUE(std::isnan(doc["nan"].GetDouble()));
  EXPECT_EQ(doc["ninf"].GetDouble(), -std::numeric_limits<double>::infinity());
}

// Arrays, plain objects and nested container documents each 100000 levels deep. Each must fail
// with exactly one depth warning, since the parser does not recurse and the reader stops at level
// 64.
TEST(GenericDataJSON, DeepNestingFailsCleanly) {
  constexpr int kLevels = 100000;
  // Each prefix opens a container whose member "c" holds the next one. The loop closes them all
  // with as many '}'.
  const std::string container_open = "{\"type\":\"container\",\"version\":\"0.91\",\"c\":";
  std::string nested_containers;
  for (int i = 0; i < kLevels; ++i) nested_containers += container_open;
  nested_containers += "1";
  nested_containers.append(kLevels, '}');
  const std::string cases[] = {
      "{\"version\":\"0.91\",\"a\":" + std::string(kLevels, '[') + std::string(kLevels, ']') + "}",
      "{\"version\":\"0.91\",\"a\":" + [] {
        std::string s;
        for (int i = 0; i < kLevels; ++i) s += "{\"b\":";
        return s + "0" + std::string(kLevels, '}');
      }() + "}",
      nested_containers,
  };
  for (const std::string& text : cases) {
    KxContainer c;
    kxtest::StderrCapture err;
    EXPECT_FALSE(Read(c, text)) << text.substr(0, 60);
    EXPECT_EQ(err.Lines(), std::vector<std::string>{"Warning: JSON: document nested deeper than 64 levels"})
        << text.substr(0, 60);
  }
  // Within the limit, nested containers read and write back.
  KxContainer tree;
  // Builds 30 nested containers by wrapping the current tree in a new parent each round. 30 is
  // under the 64-level limit.
  for (int i = 0; i < 30; ++i) {
    KxContainer parent;
    parent.SetData<KxContainer>("c", tree);
    tree = std::move(parent);
  }
  KxContainer back;
  ASSERT_TRUE(Read(back, Write(tree)));
  EXPECT_EQ(Write(back), Write(tree));
}

// Every proper prefix of a valid document must fail to parse with one warning, before anything is
// stored. The content covers a nested container, a float vector, non-ASCII and escaped text, and
// kept text.
TEST(GenericDataJSON, EveryTruncationFailsCleanly) {
  KxContainer inner;
  inner.SetData<std::vector<bool>>("flags", {true});
  KxContainer c;
  c.AddData<KxContainer>(KxGetTagId(Fresh("kids")), inner);
  c.SetData<std::vector<float>>(Fresh("v").c_str(), {0.25f, -1});
  c.SetData<std::string>(Fresh("s").c_str(), "\u00e9\"");
  c.SetData<JSONString>(Fresh("j").c_str(), JSONString("{\"a\":[NaN]}"));
  const std::string text = Write(c);
  kxtest::StderrCapture err;
  for (size_t n = 0; n < text.size(); ++n) {
    KxContainer back;
    EXPECT_FALSE(Read(back, text.substr(0, n))) << n;
    EXPECT_EQ(back.GetImpl(), nullptr) << n;
  }
  // One parse warning per prefix, n = 0 to size - 1, so the total equals text.size().
  EXPECT_EQ(err.CountStartingWith("Warning: JSON: parse error offset "), static_cast<int>(text.size()));
}

// Successful lookups emit nothing. A signed int also reads as a double, and array and object
// results point at the document's own nodes.
TEST(JSONAttributes, TypedLookup) {
  rapidjson::Document doc;
  ASSERT_TRUE(KxJSONReportParseError(
      doc, "{\"s\":\"t\",\"b\":true,\"i\":-3,\"u\":4000000000,\"d\":1.5,\"a\":[1],\"o\":{},\"big\":3000000000}"));
  kxtest::StderrCapture err;
  EXPECT_EQ(KxJSONGetString(doc, "s", true).value, "t");
  EXPECT_TRUE(KxJSONGetBool(doc, "b", true).value);
  EXPECT_EQ(KxJSONGetInt(doc, "i", true).value, -3);
  EXPECT_EQ(KxJSONGetUnsigned(doc, "u", true).value, 4000000000u);
  EXPECT_EQ(KxJSONGetDouble(doc, "i", true).value, -3.0);
  EXPECT_EQ(KxJSONGetArray(doc, "a", true).value, &doc["a"]);
  EXPECT_EQ(KxJSONGetObject(doc, "o", true).value, &doc["o"]);
  const auto absent = KxJSONGetInt(doc, "zz", false);
  EXPECT_FALSE(absent.found || absent.error);
  EXPECT_TRUE(err.Lines().empty());

  struct Case {
    // Captureless lambdas convert to this pointer type, which is why each one wraps its lookup
    // with Flags.
    KxJSONResult<int> (*get)(const rapidjson::Value&, const char*);
    const char* key;
    bool found;
    const char* warning;
  };
  // A wrong type is an error even when not required ("b" asks for a bool with required false).
  // "big" (3000000000) fails "integer" because it exceeds int32. Only the missing key gives found
  // false.
  const Case cases[] = {
      {[](const rapidjson::Value& o, const char* k) { return Flags(KxJSONGetString(o, k, true)); }, "i", true,
       "Warning: JSON: expects type of: string, key: i"},
      {[](const rapidjson::Value& o, const char* k) { return Flags(KxJSONGetBool(o, k, false)); }, "s", true,
       "Warning: JSON: expects type of: boolean, key: s"},
      {[](const rapidjson::Value& o, const char* k) { return Flags(KxJSONGetInt(o, k, true)); }, "d", true,
       "Warning: JSON: expects type of: integer, key: d"},
      {[](const rapidjson::Value& o, const char* k) { return Flags(KxJSONGetInt(o, k, true)); }, "big", true,
       "Warning: JSON: expects type of: integer, key: big"},
      {[](const rapidjson::Value& o, const char* k) { return Flags(KxJSONGetUnsigned(o, k, true)); }, "i", true,
       "Warning: JSON: expects type of: unsigned, key: i"},
      {[](const rapidjson::Value& o, const char* k) { return Flags(KxJSONGetDouble(o, k, true)); }, "s", true,
       "Warning: JSON: expects type of: Double, key: s"},
      {[](const rapidjson::Value& o, const char* k) { return Flags(KxJSONGetArray(o, k, true)); }, "o", true,
       "Warning: JSON: must be an array type, key: o"},
      {[](const rapidjson::Value& o, const char* k) { return Flags(KxJSONGetObject(o, k, true)); }, "a", true,
       "Warning: JSON: must be an object type, key: a"},
      {[](const rapidjson::Value& o, const char* k) { return Flags(KxJSONGetObject(o, k, true)); }, "zz", false,
       "Warning: JSON: missing required attribute, key: zz"},
  };
  for (const Case& t : cases) {
    kxtest::StderrCapture capture;
    const KxJSONResult<int> r = t.get(doc, t.key);
    EXPECT_EQ(r.found, t.found) << t.warning;
    EXPECT_TRUE(r.error) << t.warning;
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{t.warning});
  }
  // A node that is not an object has no members.
  const auto none = KxJSONGetString(doc["a"], "s", false);
  EXPECT_FALSE(none.found || none.error);
}

// A handler that makes the writer's choices visible: Write emits the flags it was given,
// WriteVector emits "vector", and both reads fail.
class FakeHandler : public KxJSONHandlerBase {
 public:
  FakeHandler(std::string name, uint64_t type, uint64_t vtype) : name_(std::move(name)), type_(type), vtype_(vtype) {}
  bool Read(KxBase&, const std::string&, const rapidjson::Value&) override { return false; }
  bool ReadVector(KxBase&, const std::string&, const rapidjson::Value&, bool) override { return false; }
  void Write(const KxBaseData&, KxJSONWriter& w, uint32_t flags) override { w.Uint(flags); }
  void WriteVector(const KxBaseData&, KxJSONWriter& w, uint32_t) override { w.String("vector"); }
  std::string GetTypeName() const override { return name_; }
  uint64_t GetType() const override { return type_; }
  uint64_t GetVectorType() const override { return vtype_; }
  // 0x4397 is 17303 in decimal, the number the writer test expects in its output.
  uint32_t GetWriteFlags() const override { return 0x4397; }

 private:
  std::string name_;
  uint64_t type_, vtype_;
};

// The literal hashes must equal the container handler's GetType and GetVectorType. Pairs have no
// handler, and an unregistered name finds nothing.
TEST(JSONHandlerRegistry, FindsByNameTypeAndVectorType) {
  KxJSONHandlerBase* container = KxFindJSONHandlerByName("container");
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->GetTypeName(), "container");
  EXPECT_EQ(KxFindJSONHandlerByType(0x59c8f61ff8cb93c3ull), container);
  EXPECT_EQ(KxFindJSONHandlerByVectorType(0x77850d26c3c8a0f7ull), container);
  EXPECT_EQ(KxFindJSONHandlerByName(Fresh("unknown")), nullptr);
  EXPECT_EQ(KxFindJSONHandlerByType(KxTypeHashes::UIntPair), nullptr);

  // Later registrations replace earlier ones key by key; a zero hash is no key.
  static FakeHandler first(Fresh("fake"), KxTypeHashes::UShort, 0);
  static FakeHandler second(Fresh("fake"), KxTypeHashes::UShort, KxTypeHashes::ShortVector);
  EXPECT_TRUE(KxRegisterJSONHandler(&first));
  EXPECT_TRUE(KxRegisterJSONHandler(&second));
  // The names differ, so the lookup by name still finds `first`. Only the shared UShort key was
  // replaced.
  EXPECT_EQ(KxFindJSONHandlerByName(first.GetTypeName()), &first);
  EXPECT_EQ(KxFindJSONHandlerByType(KxTypeHashes::UShort), &second);
  EXPECT_EQ(KxFindJSONHandlerByVectorType(KxTypeHashes::ShortVector), &second);
  // Neither handler registers 0 as a key, even though `first` has vector type 0.
  EXPECT_EQ(KxFindJSONHandlerByVectorType(0), nullptr);

  // The writer hands items to them with their own flags, "m" in a run.
  const std::string one = Fresh("one"), two = Fresh("two"), vec = Fresh("vec");
  KxContainer c;
  c.SetData<unsigned short>(one.c_str(), 1);
  c.AddData<unsigned short>(KxGetTagId(two), 1);
  c.AddData<unsigned short>(KxGetTagId(two), 2);
  c.SetData<std::vector<short>>(vec.c_str(), {1});
  EXPECT_EQ(Write(c), Doc("\"" + one + "\":17303,\"" + two + "\":[17303,17303],\"" + vec +
                          "\":\"vector\",\"kxhint\":{\"" + two + "\":\"m\"}"));
}

// The escape flag rewrites '<' and '>' in member names, scalar strings and vector strings. Without
// it the text is written unchanged.
TEST(GenericDataJSON, EscapeFlagAndTextHelpers) {
  const std::string k = Fresh("a<b>");
  KxContainer c;
  c.SetData<std::string>(k.c_str(), "<i>");
  c.SetData<std::vector<std::string>>(Fresh("v").c_str(), {"x>y"});
  const std::string plain = Write(c), escaped = Write(c, kKxJSONEscapeMarkup);
  EXPECT_NE(plain.find("\"" + k + "\":\"<i>\""), std::string::npos) << plain;
  EXPECT_NE(escaped.find("&lt;b&gt;_"), std::string::npos) << escaped;
  EXPECT_NE(escaped.find("\"&lt;i&gt;\""), std::string::npos) << escaped;
  EXPECT_NE(escaped.find("[\"x&gt;y\"]"), std::string::npos) << escaped;

  std::string s = "<a href=\"x\">&</a>";
  KxJSONEscape(s);
  // Only angle brackets change: '&' and quotes stay as they are.
  EXPECT_EQ(s, "&lt;a href=\"x\"&gt;&&lt;/a&gt;");

  // 1.234567 * 100 + 0.5 = 123.9567, which floors to 123 and divides to 1.23. -1.5 + 0.5 = -1
  // gives -1, and 2.5 + 0.5 = 3 gives 3. NaN passes through.
  EXPECT_EQ(KxRoundToScale(1.234567, 100), 1.23);
  EXPECT_EQ(KxRoundToScale(-1.5, 1), -1.0);  // halves round up, not away from zero
  EXPECT_EQ(KxRoundToScale(2.5, 1), 3.0);
  EXPECT_TRUE(std::isnan(KxRoundToScale(std::nan(""), 1000)));
}

// The copy keeps the inner value 1 after the original's nested container is changed to 2, so
// CreateCopy copies nested containers too.
TEST(KxContainerClass, CopiesAreDeepAndTypesAnswer) {
  KxContainer inner;
  inner.SetData<int>("x", 1);
  KxContainer outer;
  outer.SetData<KxContainer>("in", inner);
  std::unique_ptr<KxBase> copy(outer.CreateCopy());
  ASSERT_EQ(copy->GetType(), KxTypeHashes::Container);
  outer.GetImpl()->FindData(KxGetTagId("in"))->GetBaseValue()->SetData<int>("x", 2);
  const KxContainer& copied_inner = copy->GetData<KxContainer>(KxGetTagId("in"));
  EXPECT_EQ(copied_inner.GetData<int>(KxGetTagId("x")), 1);
  EXPECT_TRUE(outer.IsType(KxTypeHashes::Container));
  EXPECT_TRUE(outer.IsType(KxTypeHashes::Base));
  EXPECT_FALSE(outer.IsType(KxTypeHashes::Header));
  outer.Clear();
  EXPECT_FALSE(outer.HasData("in"));

  // The header copies the items, reports the container hash, and copies into a plain KxContainer
  // rather than a KxHeader.
  const KxHeader header(*copy);
  EXPECT_EQ(header.GetType(), KxTypeHashes::Container);
  EXPECT_TRUE(header.HasData("in"));
  std::unique_ptr<KxBase> header_copy(header.CreateCopy());
  EXPECT_NE(dynamic_cast<KxContainer*>(header_copy.get()), nullptr);
  EXPECT_EQ(dynamic_cast<KxHeader*>(header_copy.get()), nullptr);
}

}  // namespace
