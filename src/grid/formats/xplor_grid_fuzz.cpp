// Fuzz target: XPLOR grid files of any shape never crash, hang or allocate
// beyond what the input holds.
#include "grid/formats/grid_formats_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kxgridfuzz::FuzzGridFile(data, size, KxSystem::KxGridFileType::XPLOR);
}
