// Fuzz target: formatted-checkpoint text of any shape never crashes, hangs
// or allocates beyond what it holds.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <streambuf>

#include "chem/molecule/mol_factory.h"
#include "python/fchk_handler.h"

namespace {

struct FchkMemoryBuffer : std::streambuf {
  FchkMemoryBuffer(const uint8_t* data, size_t size) {
    char* p = const_cast<char*>(reinterpret_cast<const char*>(data));
    setg(p, p, p + size);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FchkMemoryBuffer buffer(data, size);
  std::istream in(&buffer);
  KxChem::KxGraphMol mol;
  try {
    kxio::builtin::parse_fchk(in, *mol);
  } catch (const kxio::Error&) {
  }
  return 0;
}
