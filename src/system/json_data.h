#pragma once
// Generic data as JSON: the plain container class, kept JSON text, the
// registry of per-class JSON handlers, and the support operations that every
// JSON document of the toolkit uses.
//
// Any `KxBase` can have its items written as members of a JSON object that
// the caller has opened, and read back from one:
//
//   KxJSONWriter writer(buffer);
//   writer.StartObject();
//   writer.Key("title"); writer.String("...");
//   KxWriteGenericDataJSON(writer, object, kReserved, 1, 0);
//   writer.EndObject();
//
// Numbers keep their int or float type, and repeated tags their multiplicity,
// through the member "kxhint" written last: it maps a member name to "i",
// "f" (one int or float item, or a vector of them), "mi", "mf" or "m" (several
// items under one tag, written as an array). Members that belong to the
// enclosing object itself are its reserved keys, a byte-sorted list; an item
// whose name collides with one is written with one more leading '_'.
//
// Items that are objects of a class (containers, grids, molecules) go through
// the handler registered for their type hash, and objects met while reading go
// to the handler named by their "type" member. An object or array that cannot
// be read into typed data is kept as `JSONString` and written back as it was.
//
// Every message is a warning (level 4) that begins "JSON: ". Documents of any
// shape are safe input: parsing does not recurse, and the reader refuses
// nesting deeper than `kKxJSONMaxDepth` levels.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "system/generic_data.h"

namespace KxSystem {

// The toolkit's JSON writer: compact output, NaN and the infinities written
// as NaN, Infinity and -Infinity (which the reader accepts).
using KxJSONWriter = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                       rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag>;

// The version written into every document, and the deepest nesting of objects
// and arrays that the generic-data reader follows.
inline constexpr const char* kKxJSONVersion = "0.91";
inline constexpr int kKxJSONMaxDepth = 64;

// Write flag: '<' and '>' in member names and string values become "&lt;"
// and "&gt;".
inline constexpr uint32_t kKxJSONEscapeMarkup = 0x800;

// ---------------------------------------------------------------------------
// Containers and kept JSON text.

// A bag of generic data with no fields of its own. Items may be containers
// themselves, so containers form trees. Copies are deep.
class KxContainer : public KxBase {
 public:
  KxContainer() = default;
  KxContainer(const KxContainer&) = default;
  KxContainer(KxContainer&&) noexcept = default;
  KxContainer& operator=(const KxContainer&) = default;
  KxContainer& operator=(KxContainer&&) noexcept = default;
  ~KxContainer() override;

  void Clear() override;
  // 0x59c8f61ff8cb93c3.
  uint64_t GetType() const override;
  // True for the container hash, else the KxBase check.
  bool IsType(uint64_t hash) const override;
  // A new container holding copies of every item; the caller owns it.
  KxBase* CreateCopy() const override;
};

// Header object of the tagged binary format. It adds and overrides nothing:
// it reports the container hash and copies into a plain container. Only the
// binary functors typed for it use its own hash (KxTypeHashes::Header).
class KxHeader : public KxContainer {
 public:
  KxHeader() = default;
  // Copies the generic data of `source`.
  explicit KxHeader(const KxBase& source) { AppendData(source); }
};

// Compact JSON text of an object or array that could not be read into typed
// data. The writer puts it back verbatim when it is valid JSON, else as a
// JSON string.
class JSONString {
 public:
  JSONString() = default;
  explicit JSONString(std::string text) : text_(std::move(text)) {}
  const std::string& GetString() const { return text_; }
  void SetString(std::string text) { text_ = std::move(text); }
  bool operator==(const JSONString& other) const { return text_ == other.text_; }

 private:
  std::string text_;
};

template <> struct KxTypeHashOf<KxContainer> : KxTypeHashIs<KxTypeHashes::Container> {};
template <> struct KxTypeHashOf<KxHeader> : KxTypeHashIs<KxTypeHashes::Header> {};
template <> struct KxTypeHashOf<std::vector<KxContainer>> : KxTypeHashIs<KxTypeHashes::ContainerVector> {};
template <> struct KxTypeHashOf<JSONString> : KxTypeHashIs<KxTypeHashes::JSONString> {};

// ---------------------------------------------------------------------------
// Handlers of class-valued items.

// Reader and writer of one class of generic-data values. Handlers are
// registered once, at load, and live until the process ends.
class KxJSONHandlerBase {
 public:
  virtual ~KxJSONHandlerBase();
  // Reads the object `value` and stores it on `target` under the tag named
  // `key` (its whole text, as KxGetTagIdWhole takes it: the name of a
  // document member may hold a NUL); false when the object cannot be read
  // or stored.
  virtual bool Read(KxBase& target, const std::string& key, const rapidjson::Value& value) = 0;
  // Reads the array `array` of such objects. Without `multi` they become one
  // vector item; with it one item each, all under the tag named `key`.
  virtual bool ReadVector(KxBase& target, const std::string& key, const rapidjson::Value& array,
                          bool multi) = 0;
  // Writes the value held by `item` as one JSON object.
  virtual void Write(const KxBaseData& item, KxJSONWriter& writer, uint32_t flags) = 0;
  // Writes the std::vector held by `item` as a JSON array of objects.
  virtual void WriteVector(const KxBaseData& item, KxJSONWriter& writer, uint32_t flags) = 0;
  // The "type" text that marks this handler's objects.
  virtual std::string GetTypeName() const = 0;
  // Hash of the handled class, and of std::vector of it; 0 for none.
  virtual uint64_t GetType() const = 0;
  virtual uint64_t GetVectorType() const = 0;
  // The flags the generic-data writer passes to Write and WriteVector.
  virtual uint32_t GetWriteFlags() const = 0;
};

// The handler of `KxContainer` items, type name "container", write flags 0.
class KxContainerJSONHandler : public KxJSONHandlerBase {
 public:
  bool Read(KxBase& target, const std::string& key, const rapidjson::Value& value) override;
  bool ReadVector(KxBase& target, const std::string& key, const rapidjson::Value& array,
                  bool multi) override;
  void Write(const KxBaseData& item, KxJSONWriter& writer, uint32_t flags) override;
  void WriteVector(const KxBaseData& item, KxJSONWriter& writer, uint32_t flags) override;
  std::string GetTypeName() const override { return "container"; }
  uint64_t GetType() const override { return KxTypeHashes::Container; }
  uint64_t GetVectorType() const override { return KxTypeHashes::ContainerVector; }
  uint32_t GetWriteFlags() const override { return 0; }
};

// The process-wide handler registry, created on first use. Handlers are not
// owned. It is filled by static initialisers while the library loads and only
// read afterwards, so lookups take no lock.
class KxJSONHandlerRegistry {
 public:
  static KxJSONHandlerRegistry& Instance();

  // Enters `handler` under the tag id of its type name, its type hash and its
  // vector type hash (the hashes only when not 0). A later handler under the
  // same key replaces the earlier one. True.
  bool Register(KxJSONHandlerBase* handler);
  KxJSONHandlerBase* FindByTag(uint32_t tag) const;
  KxJSONHandlerBase* FindByType(uint64_t hash) const;
  KxJSONHandlerBase* FindByVectorType(uint64_t hash) const;

 private:
  KxJSONHandlerRegistry() = default;
  std::map<uint32_t, KxJSONHandlerBase*> by_name_;
  std::map<uint64_t, KxJSONHandlerBase*> by_type_;
  std::map<uint64_t, KxJSONHandlerBase*> by_vector_type_;
};

// KxJSONHandlerRegistry::Register on the process-wide registry. True.
bool KxRegisterJSONHandler(KxJSONHandlerBase* handler);
// The handler whose type name is `name` (registered as a tag when new), or
// null.
KxJSONHandlerBase* KxFindJSONHandlerByName(const std::string& name);
// The handler of the class, or of std::vector of the class, with `hash`; null
// when none.
KxJSONHandlerBase* KxFindJSONHandlerByType(uint64_t hash);
KxJSONHandlerBase* KxFindJSONHandlerByVectorType(uint64_t hash);

// ---------------------------------------------------------------------------
// Support operations.

// Result of a typed attribute lookup.
template <class T>
struct KxJSONResult {
  bool found = false;  // the member exists
  bool error = false;  // required and missing, or of the wrong type
  T value{};
};

// Member `key` of the object `object`. Missing: found false, and when
// `required` also error true and "JSON: missing required attribute, key: %s".
// Present with the wrong type: found true, error true and "JSON: expects type
// of: %s, key: %s" (with "string", "boolean", "integer" - a number that is a
// signed 32-bit integer - or "unsigned" - one that is an unsigned 32-bit
// integer), "JSON: expects type of: Double, key: %s" (doubles accept every
// number), "JSON: must be an array type, key: %s" or "JSON: must be an object
// type, key: %s". A node that is not an object has no members. The pointers
// point into the node's document.
KxJSONResult<std::string> KxJSONGetString(const rapidjson::Value& object, const char* key, bool required);
KxJSONResult<bool> KxJSONGetBool(const rapidjson::Value& object, const char* key, bool required);
KxJSONResult<int32_t> KxJSONGetInt(const rapidjson::Value& object, const char* key, bool required);
KxJSONResult<uint32_t> KxJSONGetUnsigned(const rapidjson::Value& object, const char* key, bool required);
KxJSONResult<double> KxJSONGetDouble(const rapidjson::Value& object, const char* key, bool required);
KxJSONResult<const rapidjson::Value*> KxJSONGetArray(const rapidjson::Value& object, const char* key,
                                                      bool required);
KxJSONResult<const rapidjson::Value*> KxJSONGetObject(const rapidjson::Value& object, const char* key,
                                                       bool required);

// Parses `length` bytes of `text` into `document` without any message: the
// iterative parser, NaN, Inf and Infinity accepted, and every decimal number
// converted to the nearest double (so a double written with enough digits
// reads back as itself). Integers keep RapidJSON's int/unsigned/64-bit kinds.
// On failure the result holds the error and `document` is unchanged.
rapidjson::ParseResult KxJSONParse(rapidjson::Document& document, const char* text, size_t length);

// Parses `text` into `document`, accepting NaN, Inf and Infinity as numbers
// (which the writers emit). A parse error warns "JSON: parse error offset %d:
// %s" with the offset and the English message of the error; a root that is
// not an object warns "JSON: Top level document must be an object". False in
// both cases. Parsing keeps the call stack flat whatever the nesting. The
// zero-terminated form ends at the first NUL; the string form reads every
// byte.
bool KxJSONReportParseError(rapidjson::Document& document, const char* text);
bool KxJSONReportParseError(rapidjson::Document& document, const std::string& text);

// True when the text before the first '.' (the whole text without one) is
// exactly "0"; else "JSON: document version %s, not compatible with current
// reader version: %s" with `version` and "0.91", and false.
bool KxJSONCheckVersion(const std::string& version);

// Every '<' becomes "&lt;" and every '>' "&gt;", in place.
void KxJSONEscape(std::string& text);

// floor(x * scale + 0.5) / scale.
double KxRoundToScale(double x, int scale);

// True for a tag name that is never written: empty, one of the tags of other
// formats' own records ("SDTagData", "KxStyleList2", ...), or a predefined
// record tag of the binary format ("KxGroup", "KxContainer", ...).
bool KxJSONSkippedTags(std::string_view name);

// Whether `key` names a member of the enclosing object: false for a null or
// empty list, an empty key and a key made only of '_'; otherwise the key
// without its leading '_' is looked up in `reserved` (`count` names sorted
// by bytes, ascending).
bool KxJSONIsReservedKey(const char* const* reserved, size_t count, std::string_view key);

// ---------------------------------------------------------------------------
// Generic data.

// Writes the items of `object` as members of the JSON object that the caller
// has opened, in tag-id order (items sharing a tag in insertion order, as one
// array), then "kxhint" when any item needs a hint. Items of skipped tags are
// left out; an item of a type with no handler is left out with "JSON: Can not
// write object with key: %s, no handler for internal generic data type: %p".
// Never fails.
void KxWriteGenericDataJSON(KxJSONWriter& writer, const KxBase& object, const char* const* reserved,
                            size_t count, uint32_t flags);

// Stores the members of the JSON object `object` on `target`, skipping the
// reserved ones. Nulls and empty arrays are ignored with a warning; objects
// and arrays that cannot be read are kept as `JSONString` items. False at the
// first member that cannot be stored (a heterogeneous array, a hint or a
// "type" of the wrong JSON type, a type clash with an item already there,
// nesting deeper than kKxJSONMaxDepth), keeping what was stored before it.
bool KxReadGenericDataJSON(KxBase& target, const rapidjson::Value& object, const char* const* reserved,
                           size_t count);

// Reads a container document: the string member "version" is required and
// must pass KxJSONCheckVersion; then the generic data, with "kxhint", "type"
// and "version" reserved. "type" itself is not checked.
bool KxReadContainerJSON(KxContainer& container, const rapidjson::Value& object);

// Writes the container document: {"type":"container","version":"0.91", the
// generic data, "kxhint"}.
void KxWriteContainerJSON(KxJSONWriter& writer, const KxContainer& container, uint32_t flags);

}  // namespace KxSystem
