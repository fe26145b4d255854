// Container documents of hostile JSON text: parsing and reading end cleanly,
// and whatever was read is written out, read and written again unchanged.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  KxSystem::KxContainer first;
  if (!ReadDocument(first, std::string(reinterpret_cast<const char*>(data), size))) return 0;
  const std::string written = WriteDocument(first);
  KxSystem::KxContainer second;
  if (!ReadDocument(second, written)) std::abort();
  if (WriteDocument(second) != written) std::abort();
  return 0;
}
