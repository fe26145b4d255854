// Fuzz target of the CIF metadata reader: any text parses or fails cleanly,
// and what the model writes reads back to the same model and the same text, the
// text gemmi's writer gives for the same items.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "chem/formats/cif/cif_metadata.h"
#include "system/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, 5);
  if (size > (1u << 20)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  KxChem::KxCIFMetadata first;
  if (!first.ParseText(text, KxChem::KxGetCIFMetadataSkipCategories())) return 0;
  std::string written;
  first.ToText(written);
  // The text written in one pass is what gemmi's writer makes of the items.
  KxChem::KxCIFTextBlock block;
  first.ToTextBlock(block);
  if (KxChem::KxWriteCIFBlock(block) != written) std::abort();
  KxChem::KxCIFMetadata second;
  if (!second.ParseText(written, KxChem::KxGetCIFMetadataSkipCategories())) std::abort();
  std::string again;
  second.ToText(again);
  if (again != written) std::abort();
  // Values edited in keep the written text readable.
  std::string name = text.substr(0, 64);
  second.SetBlockName(name);
  if (KxChem::KxCIFCategory* entry = second.GetCategory("_entry.")) entry->SetItem("title", text.substr(0, 200));
  second.ToText(again);
  KxChem::KxCIFMetadata third;
  if (!third.ParseText(again, {})) std::abort();
  return 0;
}
