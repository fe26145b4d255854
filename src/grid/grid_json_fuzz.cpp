// Fuzz target: grid JSON documents read as scalar and as skew grids, and a
// container document whose members may hold grids; what was read is written
// again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "grid/grid_json.h"
#include "system/error_handler.h"

using namespace KxSystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Warnings are the expected answer to bad input; keep the run quiet.
  KxErrorHandler::SetLevel(KxGlobalErrorHandler, KxErrorLevel::Error);
  const std::string text(reinterpret_cast<const char*>(data), size);
  KxScalarGrid scalar;
  if (KxScalarGridFromJSON(scalar, text)) KxScalarGridToJSON(scalar, kKxGridJSONWriteFlags);
  KxSkewGrid skew;
  if (KxSkewGridFromJSON(skew, text)) KxSkewGridToJSON(skew, kKxGridJSONWriteFlags);
  rapidjson::Document doc;
  if (KxJSONReportParseError(doc, text)) {
    KxContainer container;
    KxReadContainerJSON(container, doc);
    rapidjson::StringBuffer buffer;
    KxJSONWriter writer(buffer);
    KxWriteContainerJSON(writer, container, 0);
  }
  return 0;
}
