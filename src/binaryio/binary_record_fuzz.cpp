// Fuzz target: binary records read into a container through a handler that
// knows the generic-data, container, header and annotation records, and the
// records read back written again.
#include <cstddef>
#include <cstdint>

#include "binaryio/functor_templates.h"
#include "system/error_handler.h"
#include "system/json_data.h"

using namespace KxSystem;

namespace {

KxBinaryIOHandler& Handler() {
  static KxBinaryIOHandler* handler = [] {
    auto* h = new KxBinaryIOHandler;
    KxBRunDefaultInitializers(*h);
    h->AddWriter(KxCollectWriteFxn<KxContainer>("KxContainer", false, "gz"), false);
    h->AddReader(KxGroupReadFxn<KxContainer, KxContainer>("KxContainer"), false);
    h->AddReader(KxBasePODReadFxn<KxContainer>(), false);
    h->AddReader(KxGroupReadFxn<KxContainer, KxBase>("KxBase"), false);
    h->AddReader(KxBasePODReadFxn<KxBase>(), false);
    h->AddReader(KxGroupReadFxn<KxBase, KxBase>("KxBase"), false);
    KxBRegisterDataFunctorPair<KxContainer>(*h, "KxBaseKxContainer");
    KxBRegisterAnnotationFunctors(*h);
    return h;
  }();
  return *handler;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Warnings are the expected answer to bad input; keep the run quiet.
  KxErrorHandler::SetLevel(KxGlobalErrorHandler, KxErrorLevel::Error);
  KxPlatform::kxisstream in;
  if (!in.open(data, size, false)) return 0;
  KxContainer object;
  for (int records = 0; records < 1000 && !in.Exhausted(); ++records)
    if (KxBReadObject<KxContainer>(in, object, Handler()) != KxBSuccess) break;
  KxPlatform::kxosstream out;
  KxBWriteObject<KxContainer>(out, object, Handler());
  return 0;
}
