/*
 * Splits the "value" array of a JSON document into one compact JSON string per element, for the
 * sequence field types to parse each element on its own.
 */
#include "dataflow/dataflow_internal.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace KxData {

bool KxJSONValueArrayElements(const std::string& text, std::vector<std::string>& elements) {
  rapidjson::Document doc;
  if (!KxSystem::KxJSONReportParseError(doc, text)) return false;
  const auto array = KxSystem::KxJSONGetArray(doc, "value", true);
  if (array.error || !array.value) return false;
  // Cleared only after the checks pass, so a false return leaves the caller's elements as they
  // were.
  elements.clear();
  elements.reserve(array.value->Size());
  for (const auto& e : array.value->GetArray()) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    e.Accept(writer);
    elements.emplace_back(buffer.GetString(), buffer.GetSize());
  }
  return true;
}

}  // namespace KxData
