// Writing and reading the generic data of any KxBase as JSON members.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <rapidjson/reader.h>

#include "system/binary_io_iface.h"
#include "system/error_handler.h"
#include "system/json_data.h"
#include "system/string_util.h"
#include "system/tag_registry.h"

namespace KxSystem {

namespace {

// Tags of records that other formats keep for themselves.
constexpr std::string_view kSkippedTagNames[] = {
    "snark",        "SDTagData",        "PDBTagData",       "__rotorTag__",        "KX_unit_cell",
    "ReceptorData", "KxStyleList2",     "Gaussian Grid",    "PLP Annotation",      "CIFBlockTagData",
    "KxUnknownKxBData", "MiniMolTagDataTag", "CDXAtomNumHydrogens",
};

constexpr unsigned kKeptTextParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag;

bool Contains(const char* hint, char c) { return hint && std::strchr(hint, c); }

// ---- Writing ---------------------------------------------------------------

enum class WriteKind {
  None,
  Int,
  Float,
  Double,
  Bool,
  String,
  Text,
  IntVector,
  FloatVector,
  DoubleVector,
  BoolVector,
  StringVector,
  Handler,
  VectorHandler
};

struct WriteRoute {
  WriteKind kind = WriteKind::None;
  KxJSONHandlerBase* handler = nullptr;
};

WriteRoute RouteOf(uint64_t hash) {
  switch (hash) {
    case KxTypeHashes::Int: return {WriteKind::Int};
    case KxTypeHashes::Float: return {WriteKind::Float};
    case KxTypeHashes::Double: return {WriteKind::Double};
    case KxTypeHashes::Bool: return {WriteKind::Bool};
    case KxTypeHashes::String: return {WriteKind::String};
    case KxTypeHashes::JSONString: return {WriteKind::Text};
    case KxTypeHashes::IntVector: return {WriteKind::IntVector};
    case KxTypeHashes::FloatVector: return {WriteKind::FloatVector};
    case KxTypeHashes::DoubleVector: return {WriteKind::DoubleVector};
    case KxTypeHashes::BoolVector: return {WriteKind::BoolVector};
    case KxTypeHashes::StringVector: return {WriteKind::StringVector};
    default: break;
  }
  if (KxJSONHandlerBase* h = KxFindJSONHandlerByType(hash)) return {WriteKind::Handler, h};
  if (KxJSONHandlerBase* h = KxFindJSONHandlerByVectorType(hash)) return {WriteKind::VectorHandler, h};
  return {};
}

template <class T>
const T& ValueOf(const KxBaseData& item) {
  return static_cast<const KxBaseDataT<T>&>(item).GetValue();
}

void WriteText(KxJSONWriter& writer, const std::string& text, bool escape) {
  if (escape && text.find_first_of("<>") != std::string::npos) {
    std::string escaped = text;
    KxJSONEscape(escaped);
    writer.String(escaped.data(), static_cast<rapidjson::SizeType>(escaped.size()));
  } else {
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  }
}

// Whether `text` is one complete JSON value that can go out as it is. Kept
// text normally comes from the reader, but an item set by program logic may
// hold anything, and raw garbage would corrupt the whole document.
bool IsValidJSON(const std::string& text) {
  if (text.empty() || std::memchr(text.data(), '\0', text.size())) return false;
  rapidjson::Reader reader;
  rapidjson::BaseReaderHandler<> sink;
  rapidjson::StringStream in(text.c_str());
  return !reader.Parse<kKeptTextParseFlags>(in, sink).IsError();
}

// Writes one item's value; returns its hint, or null for none.
const char* WriteValue(KxJSONWriter& writer, const KxBaseData& item, const WriteRoute& route, bool in_run,
                       uint32_t flags) {
  const bool escape = flags & kKxJSONEscapeMarkup;
  switch (route.kind) {
    case WriteKind::Int:
      writer.Int(ValueOf<int>(item));
      return in_run ? "mi" : "i";
    case WriteKind::Float:
      writer.Double(ValueOf<float>(item));
      return in_run ? "mf" : "f";
    case WriteKind::Double:
      writer.Double(ValueOf<double>(item));
      return in_run ? "m" : nullptr;
    case WriteKind::Bool:
      writer.Bool(ValueOf<bool>(item));
      return in_run ? "m" : nullptr;
    case WriteKind::String:
      WriteText(writer, ValueOf<std::string>(item), escape);
      return in_run ? "m" : nullptr;
    case WriteKind::Text: {
      const std::string& text = ValueOf<JSONString>(item).GetString();
      if (IsValidJSON(text))
        writer.RawValue(text.data(), text.size(), rapidjson::kObjectType);
      else
        writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
      return nullptr;
    }
    case WriteKind::IntVector:
      writer.StartArray();
      for (const int v : ValueOf<std::vector<int>>(item)) writer.Int(v);
      writer.EndArray();
      return "i";
    case WriteKind::FloatVector:
      writer.StartArray();
      for (const float v : ValueOf<std::vector<float>>(item)) writer.Double(v);
      writer.EndArray();
      return "f";
    case WriteKind::DoubleVector:
      writer.StartArray();
      for (const double v : ValueOf<std::vector<double>>(item)) writer.Double(v);
      writer.EndArray();
      return nullptr;
    case WriteKind::BoolVector:
      writer.StartArray();
      for (const bool v : ValueOf<std::vector<bool>>(item)) writer.Bool(v);
      writer.EndArray();
      return nullptr;
    case WriteKind::StringVector:
      writer.StartArray();
      for (const std::string& v : ValueOf<std::vector<std::string>>(item)) WriteText(writer, v, escape);
      writer.EndArray();
      return nullptr;
    case WriteKind::Handler:
      route.handler->Write(item, writer, route.handler->GetWriteFlags());
      return in_run ? "m" : nullptr;
    case WriteKind::VectorHandler:
      route.handler->WriteVector(item, writer, route.handler->GetWriteFlags());
      return nullptr;
    case WriteKind::None: break;
  }
  return nullptr;
}

// ---- Reading ---------------------------------------------------------------

// Nesting of the reads in progress on this thread. Handlers of other classes
// call back into the reader, so the count cannot travel as an argument.
struct ReadDepth {
  int depth = 0;
  bool too_deep = false;  // set when a level refused; outer levels then fail without fallback
};
thread_local ReadDepth read_depth;

class DepthGuard {
 public:
  DepthGuard() {
    if (read_depth.depth == 0) read_depth.too_deep = false;
    ++read_depth.depth;
  }
  ~DepthGuard() { --read_depth.depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

[[gnu::cold]] bool FailTooDeep() {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: document nested deeper than %d levels", kKxJSONMaxDepth);
  read_depth.too_deep = true;
  return false;
}

// True when `value` nests at most `limit` levels of arrays and objects. The
// walk stops descending past the limit, so it never recurses deeper.
bool DepthWithin(const rapidjson::Value& value, int limit) {
  if (value.IsArray()) {
    if (limit <= 0) return false;
    for (const rapidjson::Value& e : value.GetArray())
      if (!DepthWithin(e, limit - 1)) return false;
  } else if (value.IsObject()) {
    if (limit <= 0) return false;
    for (const auto& m : value.GetObject())
      if (!DepthWithin(m.value, limit - 1)) return false;
  }
  return true;
}

// Keeps `value` as JSON text after the warning `message` (which takes the key).
bool StoreAsText(KxBase& target, uint32_t tag, const std::string& key, const rapidjson::Value& value,
                 const char* message) {
  if (!DepthWithin(value, kKxJSONMaxDepth - read_depth.depth)) return FailTooDeep();
  KxErrorHandler::Warning(KxGlobalErrorHandler, message, key.c_str());
  // A clash with an item already under the tag has its own warning; the
  // member is then lost but the read goes on, as for unreadable members.
  target.SetData<JSONString>(tag, JSONString(KxJSONValueToText(value)));
  return true;
}

bool IsReservedExact(const char* const* reserved, size_t count, std::string_view name) {
  if (!reserved || count == 0) return false;
  const char* const* end = reserved + count;
  const char* const* it =
      std::lower_bound(reserved, end, name, [](const char* a, std::string_view b) { return std::string_view(a) < b; });
  return it != end && std::string_view(*it) == name;
}

float ToFloat(double d) {
  if (d > FLT_MAX) return std::numeric_limits<float>::infinity();
  if (d < -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

// The int that an "i" hint asks for: integers as they are, other numbers
// truncated toward zero; false when the value does not fit.
bool ToInt(const rapidjson::Value& v, int& out) {
  if (v.IsInt()) {
    out = v.GetInt();
    return true;
  }
  const double d = v.GetDouble();
  if (!(d >= -2147483648.0 && d <= 2147483647.999)) return false;
  out = static_cast<int>(d);
  return true;
}

[[gnu::cold]] void WarnIntRange(const std::string& key) {
  KxErrorHandler::Warning(KxGlobalErrorHandler,
                          "JSON: Numeric value out of range for integer, key: %s, ignoring hint", key.c_str());
}

bool ReadNumber(KxBase& target, uint32_t tag, const std::string& key, const rapidjson::Value& v,
                const char* hint) {
  if (Contains(hint, 'i')) {
    int n = 0;
    if (ToInt(v, n) && target.SetData<int>(tag, n)) return true;
    WarnIntRange(key);
  } else if (Contains(hint, 'f')) {
    if (target.SetData<float>(tag, ToFloat(v.GetDouble()))) return true;
  }
  return target.SetData<double>(tag, v.GetDouble());
}

// One vector item, or (multi) one item per element. Failed stores have
// warned and do not fail the read.
template <class T>
void StoreElements(KxBase& target, uint32_t tag, std::vector<T>&& values, bool multi) {
  if (!multi) {
    target.SetData<std::vector<T>>(tag, std::move(values));
    return;
  }
  for (size_t i = 0; i < values.size(); ++i) {
    if (i == 0)
      target.SetData<T>(tag, values[0]);
    else
      target.AddData<T>(tag, values[i]);
  }
}

[[gnu::cold]] bool FailHeterogeneous(const std::string& key, const char* type) {
  KxErrorHandler::Warning(KxGlobalErrorHandler,
                          "JSON: Heterogenous array of data found, key: %s, expected type: %s", key.c_str(), type);
  return false;
}

bool ReadNumberArray(KxBase& target, uint32_t tag, const std::string& key, const rapidjson::Value& array,
                     const char* hint, bool multi) {
  for (const rapidjson::Value& e : array.GetArray())
    if (!e.IsNumber()) return FailHeterogeneous(key, "number");
  if (Contains(hint, 'i')) {
    std::vector<int> values(array.Size());
    bool fits = true;
    for (rapidjson::SizeType i = 0; fits && i < array.Size(); ++i) fits = ToInt(array[i], values[i]);
    if (fits) {
      StoreElements(target, tag, std::move(values), multi);
      return true;
    }
    // A value beyond the int range keeps the whole array as doubles rather
    // than wrapping it; the same rule as for a single number.
    WarnIntRange(key);
  } else if (Contains(hint, 'f')) {
    std::vector<float> values;
    values.reserve(array.Size());
    for (const rapidjson::Value& e : array.GetArray()) values.push_back(ToFloat(e.GetDouble()));
    StoreElements(target, tag, std::move(values), multi);
    return true;
  }
  std::vector<double> values;
  values.reserve(array.Size());
  for (const rapidjson::Value& e : array.GetArray()) values.push_back(e.GetDouble());
  StoreElements(target, tag, std::move(values), multi);
  return true;
}

// 1: read by the handler; 0: keep as text; -1: fail the read.
int ReadObjectArray(KxBase& target, const std::string& key, const rapidjson::Value& array, bool multi) {
  const rapidjson::Value* first_type = nullptr;
  bool same = true;
  for (const rapidjson::Value& e : array.GetArray()) {
    if (!e.IsObject()) {
      same = false;
      continue;
    }
    const auto type = e.FindMember("type");
    if (type == e.MemberEnd()) {
      same = false;
      continue;
    }
    if (!type->value.IsString()) return -1;
    if (!first_type) {
      if (&e != &array[0]) same = false;
      first_type = &type->value;
    } else if (type->value != *first_type) {
      same = false;
    }
  }
  if (!same || !first_type) return 0;
  KxJSONHandlerBase* handler =
      KxFindJSONHandlerByName(std::string(first_type->GetString(), first_type->GetStringLength()));
  if (handler && handler->ReadVector(target, key, array, multi)) return 1;
  return read_depth.too_deep ? -1 : 0;
}

bool ReadArray(KxBase& target, uint32_t tag, const std::string& key, const rapidjson::Value& array,
               const char* hint) {
  if (array.Empty()) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: Empty array ignored, key: %s", key.c_str());
    return true;
  }
  const bool multi = Contains(hint, 'm');
  const rapidjson::Value& first = array[0];
  if (first.IsString()) {
    std::vector<std::string> values;
    values.reserve(array.Size());
    for (const rapidjson::Value& e : array.GetArray()) {
      if (!e.IsString()) return FailHeterogeneous(key, "string");
      values.emplace_back(e.GetString(), e.GetStringLength());
    }
    StoreElements(target, tag, std::move(values), multi);
    return true;
  }
  if (first.IsBool()) {
    std::vector<bool> values;
    values.reserve(array.Size());
    for (const rapidjson::Value& e : array.GetArray()) {
      if (!e.IsBool()) return FailHeterogeneous(key, "boolean");
      values.push_back(e.GetBool());
    }
    StoreElements(target, tag, std::move(values), multi);
    return true;
  }
  if (first.IsNumber()) return ReadNumberArray(target, tag, key, array, hint, multi);
  if (first.IsObject()) {
    const int read = ReadObjectArray(target, key, array, multi);
    if (read != 0) return read > 0;
    return StoreAsText(target, tag, key, array,
                       "JSON: Can not read JSON array of objects with key: %s, stored as JSONString");
  }
  return StoreAsText(target, tag, key, array, "JSON: Can not read JSON array with key: %s, stored as JSONString");
}

bool ReadObject(KxBase& target, uint32_t tag, const std::string& key, const rapidjson::Value& value) {
  const auto type = value.FindMember("type");
  if (type != value.MemberEnd()) {
    if (!type->value.IsString()) return false;
    KxJSONHandlerBase* handler =
        KxFindJSONHandlerByName(std::string(type->value.GetString(), type->value.GetStringLength()));
    if (handler && handler->Read(target, key, value)) return true;
    if (read_depth.too_deep) return false;
  }
  return StoreAsText(target, tag, key, value, "JSON: Can not read JSON object with key: %s, stored as JSONString");
}

}  // namespace

// ---------------------------------------------------------------------------

bool KxJSONSkippedTags(std::string_view name) {
  if (name.empty()) return true;
  for (const std::string_view skipped : kSkippedTagNames)
    if (name == skipped) return true;
  return KxBGetPredefinedTagId(name.data(), static_cast<int64_t>(name.size())) != 0;
}

bool KxJSONIsReservedKey(const char* const* reserved, size_t count, std::string_view key) {
  if (!reserved || count == 0) return false;
  const size_t start = key.find_first_not_of('_');
  if (start == std::string_view::npos) return false;  // empty, or only '_'
  return IsReservedExact(reserved, count, key.substr(start));
}

void KxWriteGenericDataJSON(KxJSONWriter& writer, const KxBase& object, const char* const* reserved, size_t count,
                            uint32_t flags) {
  const KxBaseImpl* store = object.GetImpl();
  if (!store || store->Items().empty()) return;
  // Items sharing a tag must be adjacent to form one array; a stable sort
  // keeps them in insertion order, so the output is the same on every run.
  std::vector<const KxBaseData*> items(store->Items().begin(), store->Items().end());
  std::stable_sort(items.begin(), items.end(),
                   [](const KxBaseData* a, const KxBaseData* b) { return a->GetTag() < b->GetTag(); });

  std::map<std::string, const char*> hints;
  std::string key;
  std::vector<std::pair<const KxBaseData*, WriteRoute>> run;
  for (size_t i = 0; i < items.size();) {
    const uint32_t tag = items[i]->GetTag();
    size_t end = i;
    while (end < items.size() && items[end]->GetTag() == tag) ++end;
    const std::string_view name = KxGetTagNameView(tag);
    if (KxJSONSkippedTags(name)) {
      i = end;
      continue;
    }
    key.clear();
    if (KxJSONIsReservedKey(reserved, count, name)) key += '_';
    key += name;
    if (flags & kKxJSONEscapeMarkup) KxJSONEscape(key);

    // One key carries one array of like values, and the reader turns it back
    // into one item per element: items of another kind under the same tag
    // could only be written as an array the reader must refuse, so they are
    // left out with a warning rather than spoiling the document.
    run.clear();
    for (; i < end; ++i) {
      const KxBaseData& item = *items[i];
      const WriteRoute route = RouteOf(item.GetType());
      if (route.kind == WriteKind::None) {
        KxErrorHandler::Warning(KxGlobalErrorHandler,
                                "JSON: Can not write object with key: %s, no handler for internal generic data type: %p",
                                key.c_str(), reinterpret_cast<void*>(static_cast<uintptr_t>(item.GetType())));
        continue;
      }
      if (!run.empty() && (route.kind != run.front().second.kind || route.handler != run.front().second.handler)) {
        KxErrorHandler::Warning(KxGlobalErrorHandler,
                                "JSON: Can not write object with key: %s, unlike items share the key", key.c_str());
        continue;
      }
      run.emplace_back(&item, route);
    }
    if (run.empty()) continue;
    writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
    const bool in_run = run.size() > 1;
    if (in_run) writer.StartArray();
    for (const auto& [item, route] : run)
      if (const char* hint = WriteValue(writer, *item, route, in_run, flags)) hints[key] = hint;
    if (in_run) writer.EndArray();
  }
  if (hints.empty()) return;
  writer.Key("kxhint");
  writer.StartObject();
  for (const auto& [k, hint] : hints) {
    writer.Key(k.data(), static_cast<rapidjson::SizeType>(k.size()));
    writer.String(hint);
  }
  writer.EndObject();
}

bool KxReadGenericDataJSON(KxBase& target, const rapidjson::Value& object, const char* const* reserved,
                           size_t count) {
  if (!object.IsObject()) return false;
  if (read_depth.depth >= kKxJSONMaxDepth) return FailTooDeep();
  const DepthGuard guard;

  const KxJSONResult<const rapidjson::Value*> hint_object = KxJSONGetObject(object, "kxhint", false);
  if (hint_object.error) return false;
  // Hints by member name, the first of a repeated name winning as with
  // FindMember, whose walk per member would make reading quadratic.
  std::unordered_map<std::string_view, const rapidjson::Value*> hints;
  if (hint_object.value) {
    hints.reserve(hint_object.value->MemberCount());
    for (const auto& h : hint_object.value->GetObject())
      hints.emplace(std::string_view(h.name.GetString(), h.name.GetStringLength()), &h.value);
  }

  std::string key;
  // Tags this object has set so far: a repeated member replaces what the
  // earlier one left, whatever its type, instead of failing on the type
  // clash or piling unlike items under one tag. Items the target held before
  // the read are left to the ordinary set rules.
  std::unordered_set<uint32_t> seen;
  seen.reserve(object.MemberCount());
  for (const auto& member : object.GetObject()) {
    const std::string_view name(member.name.GetString(), member.name.GetStringLength());
    if (IsReservedExact(reserved, count, name)) continue;
    if (name.size() > 1 && name[0] == '_' && KxJSONIsReservedKey(reserved, count, name.substr(1)))
      key.assign(name.substr(1));
    else
      key.assign(name);
    // The whole name: members differing only after a NUL are different.
    const uint32_t tag = KxGetTagIdWhole(key);
    if (!seen.insert(tag).second) target.DeleteData(tag);

    // Only numbers and arrays consult their hint; one that is not a string
    // fails the read there.
    const rapidjson::Value& value = member.value;
    const rapidjson::Value* hint_value = nullptr;
    if (!hints.empty() && (value.IsNumber() || value.IsArray())) {
      const auto h = hints.find(name);
      if (h != hints.end()) hint_value = h->second;
    }
    const bool bad_hint = hint_value && !hint_value->IsString();
    const char* hint = hint_value && !bad_hint ? hint_value->GetString() : nullptr;
    if (bad_hint) return false;
    bool ok = true;
    switch (value.GetType()) {
      case rapidjson::kNullType:
        KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: Null value ignored, key: %s", key.c_str());
        break;
      case rapidjson::kFalseType:
      case rapidjson::kTrueType: ok = target.SetData<bool>(tag, value.GetBool()); break;
      case rapidjson::kStringType:
        ok = target.SetData<std::string>(tag, std::string(value.GetString(), value.GetStringLength()));
        break;
      case rapidjson::kNumberType: ok = ReadNumber(target, tag, key, value, hint); break;
      case rapidjson::kObjectType: ok = ReadObject(target, tag, key, value); break;
      case rapidjson::kArrayType: ok = ReadArray(target, tag, key, value, hint); break;
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace KxSystem
