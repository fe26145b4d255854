/*
 * Parses JSON text into a RapidJSON document, reads typed attributes from it, and reads and writes
 * container data as JSON objects. Parsing goes through a handler that forwards every event to the
 * document but converts each number from its own text. The attribute getters report a missing
 * required member or a mistyped member as a warning plus an error flag, and the container reader
 * and writer build on them. Handlers are kept in a process-wide registry, indexed by tag of the
 * type name, by type hash and by vector type hash. The container handler adds itself to that
 * registry while the library initializes.
 */
#include "system/json_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <fast_float/fast_float.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "system/error_handler.h"
#include "system/tag_registry.h"

namespace KxSystem {

namespace {

// The members of a container document that are not its data; byte-sorted.
constexpr const char* kContainerReserved[] = {"kxhint", "type", "version"};
// Must equal the number of names in kContainerReserved, since the two are always passed together
// to the generic reader and writer.
constexpr size_t kContainerReservedCount = 3;

// Marked cold because it runs only when a member has the wrong type, so the compiler can keep it
// off the lookup paths.
[[gnu::cold]] void WarnWrongType(const char* type, const char* key) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: expects type of: %s, key: %s", type, key);
}

// The member `key` of `object`, or null. A missing member that is required
// warns and marks the result as an error.
template <class T>
const rapidjson::Value* FindAttribute(const rapidjson::Value& object, const char* key, bool required,
                                      KxJSONResult<T>& result) {
  // A null key or a non-object value falls through to the missing case; if the member is required,
  // the warning then prints an empty key.
  if (key && object.IsObject()) {
    const auto it = object.FindMember(key);
    if (it != object.MemberEnd()) {
      // Found is set for any present member, so a caller can tell a present but mistyped member
      // (found and error) from an absent one.
      result.found = true;
      return &it->value;
    }
  }
  // An optional member that is absent returns null and leaves the result untouched.
  if (required) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: missing required attribute, key: %s",
                            key ? key : "");
    result.error = true;
  }
  return nullptr;
}

// Codes that are not listed, including any added by RapidJSON later, map to "Unknown error."
const char* ParseErrorText(rapidjson::ParseErrorCode code) {
  switch (code) {
    case rapidjson::kParseErrorDocumentEmpty: return "The document is empty.";
    case rapidjson::kParseErrorDocumentRootNotSingular:
      return "The document root must not be followed by other values.";
    case rapidjson::kParseErrorValueInvalid: return "Invalid value.";
    case rapidjson::kParseErrorObjectMissName: return "Missing a name for object member.";
    case rapidjson::kParseErrorObjectMissColon: return "Missing a colon after a name of object member.";
    case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket:
      return "Missing a comma or '}' after an object member.";
    case rapidjson::kParseErrorArrayMissCommaOrSquareBracket:
      return "Missing a comma or ']' after an array element.";
    case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
      return "Incorrect hex digit after \\u escape in string.";
    case rapidjson::kParseErrorStringUnicodeSurrogateInvalid: return "The surrogate pair in string is invalid.";
    case rapidjson::kParseErrorStringEscapeInvalid: return "Invalid escape character in string.";
    case rapidjson::kParseErrorStringMissQuotationMark: return "Missing a closing quotation mark in string.";
    case rapidjson::kParseErrorStringInvalidEncoding: return "Invalid encoding in string.";
    case rapidjson::kParseErrorNumberTooBig: return "Number too big to be stored in double.";
    case rapidjson::kParseErrorNumberMissFraction: return "Miss fraction part in number.";
    case rapidjson::kParseErrorNumberMissExponent: return "Miss exponent in number.";
    case rapidjson::kParseErrorTermination: return "Terminate parsing due to Handler error.";
    case rapidjson::kParseErrorUnspecificSyntaxError: return "Unspecific syntax error.";
    default: return "Unknown error.";
  }
}

// The iterative parser keeps any nesting off the call stack; NaN and the
// infinities are accepted because the toolkit's writers emit them. Numbers
// arrive as text: RapidJSON's own conversion can land one step off the
// nearest double for long mantissas (a value written and read back changed),
// and its exact mode misreads a zero with a large exponent.
constexpr unsigned kParseFlags =
    rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag | rapidjson::kParseNumbersAsStringsFlag;

// Passes every event to the document, numbers converted from their text.
class ExactNumbers {
 public:
  // Holds a reference, so the document must outlive the handler; KxJSONParse keeps both inside one
  // lambda call.
  explicit ExactNumbers(rapidjson::Document& document) : d_(document) {}
  bool Null() { return d_.Null(); }
  bool Bool(bool b) { return d_.Bool(b); }
  bool Int(int i) { return d_.Int(i); }
  bool Uint(unsigned u) { return d_.Uint(u); }
  bool Int64(int64_t i) { return d_.Int64(i); }
  bool Uint64(uint64_t u) { return d_.Uint64(u); }
  bool Double(double v) { return d_.Double(v); }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return d_.String(s, n, copy); }
  bool StartObject() { return d_.StartObject(); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return d_.Key(s, n, copy); }
  bool EndObject(rapidjson::SizeType members) { return d_.EndObject(members); }
  bool StartArray() { return d_.StartArray(); }
  bool EndArray(rapidjson::SizeType elements) { return d_.EndArray(elements); }

  // The reader has checked the syntax (and refused exponents out of range).
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    const char* end = s + n;
    const bool minus = n > 0 && *s == '-';
    if (std::find_if(s, end, [](char c) { return c == '.' || c == 'e' || c == 'E' || c == 'N' || c == 'I'; }) ==
        end) {
      // Integers as RapidJSON gives them: 32 bits where they fit, else 64,
      // else a double.
      uint64_t magnitude = 0;
      // Parses only the digits after any minus sign; more than 64 bits gives an error code, and
      // such text falls through to the double path.
      const auto [at, ec] = std::from_chars(s + (minus ? 1 : 0), end, magnitude);
      if (ec == std::errc() && at == end) {
        // For example, "4294967295" fits 32 bits and becomes Uint, while "4294967296" becomes
        // Uint64.
        if (!minus) return magnitude <= UINT32_MAX ? d_.Uint(static_cast<unsigned>(magnitude)) : d_.Uint64(magnitude);
        // 0x80000000 is 2^31, so "-2147483648" still fits Int; the negation is done in 64 bits so
        // it cannot overflow an int.
        if (magnitude <= 0x80000000u) return d_.Int(static_cast<int>(-static_cast<int64_t>(magnitude)));
        // Negates in unsigned arithmetic: "-9223372036854775808" has magnitude 2^63, and ~m+1
        // yields the same bits, which is INT64_MIN. "-9223372036854775809" is past this test and
        // is read as a double.
        if (magnitude <= 0x8000000000000000u) return d_.Int64(static_cast<int64_t>(~magnitude + 1));
      }
    }
    double value = 0;
    // fast_float reads the sign itself and also accepts the NaN and infinity spellings that the
    // reader lets through.
    const fast_float::from_chars_result r = fast_float::from_chars(s, end, value);
    // Out of range gives the infinity or zero it rounds to, as before.
    if (r.ptr != end) return false;
    // Returning false above makes the reader stop with a termination error instead of storing a
    // partial number.
    return d_.Double(value);
  }

 private:
  rapidjson::Document& d_;
};

// Succeeds only for a clean parse whose root is an object; the offset in the warning is the byte
// offset given by the reader.
bool CheckParsed(const rapidjson::Document& document, const rapidjson::ParseResult& parsed) {
  if (parsed.IsError()) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: parse error offset %d: %s",
                            static_cast<int>(parsed.Offset()), ParseErrorText(parsed.Code()));
    return false;
  }
  if (!document.IsObject()) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: Top level document must be an object");
    return false;
  }
  return true;
}

// The hash is checked before the static_cast, because casting an item of another type would be
// undefined.
const KxContainer* HeldContainer(const KxBaseData& item) {
  if (item.GetType() != KxTypeHashes::Container) return nullptr;
  return &static_cast<const KxBaseDataT<KxContainer>&>(item).GetValue();
}

// The same guard applies to vector items, which use the ContainerVector hash.
const std::vector<KxContainer>* HeldContainers(const KxBaseData& item) {
  if (item.GetType() != KxTypeHashes::ContainerVector) return nullptr;
  return &static_cast<const KxBaseDataT<std::vector<KxContainer>>&>(item).GetValue();
}

}  // namespace

// ---------------------------------------------------------------------------
// KxContainer

KxContainer::~KxContainer() = default;

// Has no state of its own to reset, so clearing is left entirely to KxBase.
void KxContainer::Clear() { KxBase::Clear(); }

uint64_t KxContainer::GetType() const { return KxTypeHashes::Container; }

// Answers true for its own hash and for any hash the base recognises, so a container also passes
// checks for its base type.
bool KxContainer::IsType(uint64_t hash) const {
  return hash == KxTypeHashes::Container || KxBase::IsType(hash);
}

// Returns a new heap copy that the caller owns.
KxBase* KxContainer::CreateCopy() const { return new KxContainer(*this); }

// ---------------------------------------------------------------------------
// Registry

KxJSONHandlerBase::~KxJSONHandlerBase() = default;

// The function-local static is built on first use, so handlers that register during static
// initialization in other files always find it constructed.
KxJSONHandlerRegistry& KxJSONHandlerRegistry::Instance() {
  static KxJSONHandlerRegistry registry;
  return registry;
}

// A null handler is ignored but still reports success; the result is always true so that it can
// initialize a static bool.
bool KxJSONHandlerRegistry::Register(KxJSONHandlerBase* handler) {
  if (!handler) return true;
  // A later handler with the same name or hash replaces the earlier one; a zero hash is not
  // indexed.
  by_name_[KxGetTagId(handler->GetTypeName())] = handler;
  if (const uint64_t hash = handler->GetType()) by_type_[hash] = handler;
  if (const uint64_t hash = handler->GetVectorType()) by_vector_type_[hash] = handler;
  return true;
}

KxJSONHandlerBase* KxJSONHandlerRegistry::FindByTag(uint32_t tag) const {
  const auto it = by_name_.find(tag);
  return it == by_name_.end() ? nullptr : it->second;
}

KxJSONHandlerBase* KxJSONHandlerRegistry::FindByType(uint64_t hash) const {
  const auto it = by_type_.find(hash);
  return it == by_type_.end() ? nullptr : it->second;
}

KxJSONHandlerBase* KxJSONHandlerRegistry::FindByVectorType(uint64_t hash) const {
  const auto it = by_vector_type_.find(hash);
  return it == by_vector_type_.end() ? nullptr : it->second;
}

bool KxRegisterJSONHandler(KxJSONHandlerBase* handler) {
  return KxJSONHandlerRegistry::Instance().Register(handler);
}

// The name goes through KxGetTagId, as in Register, so lookups use the same key the handler was
// stored under.
KxJSONHandlerBase* KxFindJSONHandlerByName(const std::string& name) {
  return KxJSONHandlerRegistry::Instance().FindByTag(KxGetTagId(name));
}

KxJSONHandlerBase* KxFindJSONHandlerByType(uint64_t hash) {
  return KxJSONHandlerRegistry::Instance().FindByType(hash);
}

KxJSONHandlerBase* KxFindJSONHandlerByVectorType(uint64_t hash) {
  return KxJSONHandlerRegistry::Instance().FindByVectorType(hash);
}

// ---------------------------------------------------------------------------
// Attribute lookup

KxJSONResult<std::string> KxJSONGetString(const rapidjson::Value& object, const char* key, bool required) {
  // Copies with the explicit length, so any NUL characters inside the string are kept.
  KxJSONResult<std::string> result;
  if (const rapidjson::Value* v = FindAttribute(object, key, required, result)) {
    if (v->IsString())
      result.value.assign(v->GetString(), v->GetStringLength());
    else {
      WarnWrongType("string", key);
      result.error = true;
    }
  }
  return result;
}

KxJSONResult<bool> KxJSONGetBool(const rapidjson::Value& object, const char* key, bool required) {
  KxJSONResult<bool> result;
  if (const rapidjson::Value* v = FindAttribute(object, key, required, result)) {
    if (v->IsBool())
      result.value = v->GetBool();
    else {
      WarnWrongType("boolean", key);
      result.error = true;
    }
  }
  return result;
}

KxJSONResult<int32_t> KxJSONGetInt(const rapidjson::Value& object, const char* key, bool required) {
  KxJSONResult<int32_t> result;
  if (const rapidjson::Value* v = FindAttribute(object, key, required, result)) {
    // IsInt holds only for values that fit in int32; 3000000000 is stored as Uint and is rejected
    // here with a warning.
    if (v->IsInt())
      result.value = v->GetInt();
    else {
      WarnWrongType("integer", key);
      result.error = true;
    }
  }
  return result;
}

KxJSONResult<uint32_t> KxJSONGetUnsigned(const rapidjson::Value& object, const char* key, bool required) {
  KxJSONResult<uint32_t> result;
  // Negative numbers are not Uint and fail here, even when the member is present.
  if (const rapidjson::Value* v = FindAttribute(object, key, required, result)) {
    if (v->IsUint())
      result.value = v->GetUint();
    else {
      WarnWrongType("unsigned", key);
      result.error = true;
    }
  }
  return result;
}

KxJSONResult<double> KxJSONGetDouble(const rapidjson::Value& object, const char* key, bool required) {
  KxJSONResult<double> result;
  if (const rapidjson::Value* v = FindAttribute(object, key, required, result)) {
    // Any numeric kind is accepted and converted; 64-bit integers above 2^53 may round to the
    // nearest double.
    if (v->IsNumber())
      result.value = v->GetDouble();
    else {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: expects type of: Double, key: %s", key);
      result.error = true;
    }
  }
  return result;
}

KxJSONResult<const rapidjson::Value*> KxJSONGetArray(const rapidjson::Value& object, const char* key,
                                                      bool required) {
  KxJSONResult<const rapidjson::Value*> result;
  if (const rapidjson::Value* v = FindAttribute(object, key, required, result)) {
    // The returned pointer refers into the document and is valid only as long as that document
    // lives.
    if (v->IsArray())
      result.value = v;
    else {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: must be an array type, key: %s", key);
      result.error = true;
    }
  }
  return result;
}

KxJSONResult<const rapidjson::Value*> KxJSONGetObject(const rapidjson::Value& object, const char* key,
                                                       bool required) {
  KxJSONResult<const rapidjson::Value*> result;
  if (const rapidjson::Value* v = FindAttribute(object, key, required, result)) {
    if (v->IsObject())
      result.value = v;
    else {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: must be an object type, key: %s", key);
      result.error = true;
    }
  }
  return result;
}

// ---------------------------------------------------------------------------
// Parsing, version, text helpers

rapidjson::ParseResult KxJSONParse(rapidjson::Document& document, const char* text, size_t length) {
  // Populate passes the document as the event handler. The lambda's return value tells it whether
  // to adopt the built root, and the parse result is copied out through the capture so the caller
  // sees the code and the offset.
  rapidjson::ParseResult result;
  auto generate = [&](rapidjson::Document& target) {
    rapidjson::MemoryStream bytes(text, length);
    rapidjson::Reader reader;
    ExactNumbers handler(target);
    result = reader.Parse<kParseFlags>(bytes, handler);
    return !result.IsError();
  };
  document.Populate(generate);
  return result;
}

bool KxJSONReportParseError(rapidjson::Document& document, const char* text) {
  // Null text is parsed as an empty string, which gives the empty-document error.
  const char* t = text ? text : "";
  return CheckParsed(document, KxJSONParse(document, t, std::strlen(t)));
}

bool KxJSONReportParseError(rapidjson::Document& document, const std::string& text) {
  return CheckParsed(document, KxJSONParse(document, text.data(), text.size()));
}

// Compares the text before the first dot, or the whole string if there is no dot, with "0": "0.3"
// and "0" pass, while "1.0" and "00.1" fail.
bool KxJSONCheckVersion(const std::string& version) {
  const size_t dot = version.find('.');
  if (version.compare(0, dot, "0") == 0) return true;
  KxErrorHandler::Warning(KxGlobalErrorHandler,
                          "JSON: document version %s, not compatible with current reader version: %s",
                          version.c_str(), kKxJSONVersion);
  return false;
}

void KxJSONEscape(std::string& text) {
  // Text without angle brackets returns at once without allocating.
  if (text.find_first_of("<>") == std::string::npos) return;
  std::string out;
  // Each replacement adds three characters, so eight extra bytes cover two of them before the
  // string has to grow.
  out.reserve(text.size() + 8);
  for (const char c : text) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  text.swap(out);
}

double KxRoundToScale(double x, int scale) { return std::floor(x * scale + 0.5) / scale; }

// ---------------------------------------------------------------------------
// The container handler

bool KxReadContainerJSON(KxContainer& container, const rapidjson::Value& object) {
  // The version is required; if it is missing or not a string, the read fails before any data is
  // touched.
  const KxJSONResult<std::string> version = KxJSONGetString(object, "version", true);
  if (!version.found || version.error) return false;
  if (!KxJSONCheckVersion(version.value)) return false;
  // The reserved names are passed so that "kxhint", "type" and "version" are not read back as
  // data.
  return KxReadGenericDataJSON(container, object, kContainerReserved, kContainerReservedCount);
}

void KxWriteContainerJSON(KxJSONWriter& writer, const KxContainer& container, uint32_t flags) {
  // Writes "type" and "version" first, then the data; the reserved list keeps the generic writer
  // from emitting those names again.
  writer.StartObject();
  writer.Key("type");
  writer.String("container");
  writer.Key("version");
  writer.String(kKxJSONVersion);
  KxWriteGenericDataJSON(writer, container, kContainerReserved, kContainerReservedCount, flags);
  writer.EndObject();
}

bool KxContainerJSONHandler::Read(KxBase& target, const std::string& key, const rapidjson::Value& value) {
  KxContainer container;
  if (!KxReadContainerJSON(container, value)) return false;
  // The key becomes a tag through KxGetTagIdWhole, and the result of SetData is returned.
  return target.SetData<KxContainer>(KxGetTagIdWhole(key), std::move(container));
}

bool KxContainerJSONHandler::ReadVector(KxBase& target, const std::string& key, const rapidjson::Value& array,
                                        bool multi) {
  // A value that is not an array is refused before the target is touched.
  if (!array.IsArray()) return false;
  const uint32_t tag = KxGetTagIdWhole(key);
  std::vector<KxContainer> containers;
  containers.reserve(array.Size());
  for (const rapidjson::Value& element : array.GetArray()) {
    containers.emplace_back();
    // Stops at the first element that fails, dropping everything read so far; the target is left
    // unchanged.
    if (!KxReadContainerJSON(containers.back(), element)) return false;
  }
  // Without multi, the whole vector is stored as one item under the tag.
  if (!multi) {
    target.SetData<std::vector<KxContainer>>(tag, std::move(containers));
    return true;
  }
  // With multi, the first container replaces the tag's data through SetData and the rest are
  // appended one by one with AddData under the same tag.
  for (size_t i = 0; i < containers.size(); ++i) {
    if (i == 0)
      target.SetData<KxContainer>(tag, std::move(containers[0]));
    else
      target.AddData<KxContainer>(tag, containers[i]);
  }
  return true;
}

void KxContainerJSONHandler::Write(const KxBaseData& item, KxJSONWriter& writer, uint32_t flags) {
  // Called only for items of the container hash; anything else still gets a
  // value so that the member's key is never left dangling.
  const KxContainer* container = HeldContainer(item);
  if (!container) {
    writer.Null();
    return;
  }
  KxWriteContainerJSON(writer, *container, flags);
}

void KxContainerJSONHandler::WriteVector(const KxBaseData& item, KxJSONWriter& writer, uint32_t flags) {
  // An item that does not hold containers is written as an empty array, so the array is always
  // closed.
  writer.StartArray();
  if (const std::vector<KxContainer>* containers = HeldContainers(item))
    for (const KxContainer& container : *containers) KxWriteContainerJSON(writer, container, flags);
  writer.EndArray();
}

namespace {
// Registered while the library loads; lives (like the registry) until exit.
KxContainerJSONHandler container_handler;
// Runs during dynamic initialization; Instance's function-local static makes this safe no matter
// which file initializes first.
[[maybe_unused]] const bool container_handler_registered = KxRegisterJSONHandler(&container_handler);
}  // namespace

}  // namespace KxSystem
