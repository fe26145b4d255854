// Molecule records read from arbitrary bytes with the default registration:
// each record read into a fresh graph molecule (or, when the first byte is
// odd, a multi-conformer molecule), what was read written back and read
// again, and the second write compared with the first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>

#include "binaryio/functor_templates.h"
#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "chem/records/chem_registration.h"
#include "system/error_handler.h"

namespace {

KxSystem::KxBinaryIOHandler& Handler() {
  static KxSystem::KxBinaryIOHandler* handler = [] {
    auto* h = new KxSystem::KxBinaryIOHandler;
    KxSystem::KxBRunDefaultInitializers(*h);
    return h;
  }();
  return *handler;
}

template <class T>
std::string WriteBack(const T& mol) {
  KxSystem::KxBScratchOut out;
  KxSystem::KxBWriteObject<T>(out.Stream(), mol, Handler());
  return std::string(out.Bytes());
}

template <class T>
void ReadWriteRead(const uint8_t* data, size_t size, T* (*make)()) {
  KxPlatform::kxisstream in;
  if (!in.open(data, size, false)) return;
  for (int records = 0; records < 1000 && !in.Exhausted(); ++records) {
    std::unique_ptr<T> mol(make());
    if (KxSystem::KxBReadObject<T>(in, *mol, Handler()) != KxSystem::KxBSuccess) break;
    const std::string first = WriteBack(*mol);
    KxPlatform::kxisstream again;
    again.open(first.data(), first.size(), false);
    std::unique_ptr<T> back(make());
    if (KxSystem::KxBReadObject<T>(again, *back, Handler()) != KxSystem::KxBSuccess) continue;
    // A molecule read back from our own bytes writes those bytes again.
    if (WriteBack(*back) != first) std::abort();
  }
}

KxChem::KxMolBase* NewGraph() { return KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph); }
KxChem::KxMCMolBase* NewMC() { return KxChem::KxNewMCMolBase(1); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, 5);
  if (data[0] & 1) ReadWriteRead<KxChem::KxMCMolBase>(data + 1, size - 1, NewMC);
  else ReadWriteRead<KxChem::KxMolBase>(data + 1, size - 1, NewGraph);
  return 0;
}
