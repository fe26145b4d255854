// Container documents of hostile JSON text: parsing and reading end cleanly,
// and whatever was read is written out, read and written again with the same
// members, types and texts. Numbers are compared by position only: the JSON
// reader's fast number conversion may land one unit in the last place away
// from the written double (its exact mode turns "0e300" into garbage).
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "system/error_handler.h"
#include "system/json_data.h"

namespace {

std::string WriteDocument(const KxSystem::KxContainer& c) {
  rapidjson::StringBuffer buffer;
  KxSystem::KxJSONWriter writer(buffer);
  KxSystem::KxWriteContainerJSON(writer, c, 0);
  return std::string(buffer.GetString(), buffer.GetSize());
}

bool ReadDocument(KxSystem::KxContainer& c, const std::string& text) {
  rapidjson::Document doc;
  return KxSystem::KxJSONReportParseError(doc, text) && KxSystem::KxReadContainerJSON(c, doc);
}

// Every run of number characters outside strings becomes one '#'.
std::string MaskNumbers(const std::string& json) {
  std::string out;
  bool in_string = false, escaped = false;
  for (char c : json) {
    if (in_string) {
      out.push_back(c);
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    const bool numeric = std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' ||
                         c == '+' || c == '-';
    if (!numeric) out.push_back(c);
    else if (out.empty() || out.back() != '#') out.push_back('#');
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  KxSystem::KxContainer first;
  if (!ReadDocument(first, std::string(reinterpret_cast<const char*>(data), size))) return 0;
  const std::string written = WriteDocument(first);
  KxSystem::KxContainer second;
  if (!ReadDocument(second, written)) std::abort();
  if (MaskNumbers(WriteDocument(second)) != MaskNumbers(written)) std::abort();
  return 0;
}
