// Screen records read from arbitrary bytes: first as one screen payload
// (all of the input, or a length taken from the first byte), then as
// molecule records with the default registration, which nest primary
// screens. What reads back writes the same record again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "binaryio/functor_templates.h"
#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "chem/records/chem_registration.h"
#include "chem/screens/screen.h"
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

void ScreenPayload(const uint8_t* data, size_t size, uint64_t length) {
  KxPlatform::kxisstream in;
  if (!in.open(data, size, false)) return;
  KxChem::KxSubSearchScreen screen;
  if (KxChem::KxReadSubSearchScreen(in, screen, length) != KxSystem::KxBSuccess || !screen.HasScreenType()) return;
  KxSystem::KxBScratchOut out;
  if (!KxChem::KxWriteSubSearchScreen(out.Stream(), screen, "KxPrimarySubSearchScreen")) std::abort();
  const std::string record(out.Bytes());
  // Tag (1 byte) and a 1-byte length stand before the 106 or 122 bytes.
  KxPlatform::kxisstream again;
  again.open(record.data() + 2, record.size() - 2, false);
  KxChem::KxSubSearchScreen back;
  if (KxChem::KxReadSubSearchScreen(again, back, record.size() - 2) != KxSystem::KxBSuccess || !(back == screen))
    std::abort();
}

void Molecules(const uint8_t* data, size_t size) {
  KxPlatform::kxisstream in;
  if (!in.open(data, size, false)) return;
  for (int records = 0; records < 100 && !in.Exhausted(); ++records) {
    std::unique_ptr<KxChem::KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
    if (KxSystem::KxBReadObject<KxChem::KxMolBase>(in, *mol, Handler()) != KxSystem::KxBSuccess) break;
    KxSystem::KxBScratchOut out;
    KxSystem::KxBWriteObject<KxChem::KxMolBase>(out.Stream(), *mol, Handler());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, 5);
  const uint64_t length = (data[0] & 0x80) ? static_cast<uint64_t>(data[0] & 0x7f) : size - 1;
  ScreenPayload(data + 1, size - 1, length);
  Molecules(data + 1, size - 1);
  return 0;
}
