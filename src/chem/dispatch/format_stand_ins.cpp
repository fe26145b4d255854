// What the dispatch gets from a format that is not part of the library: the
// dispatch's own "not supported" warning and a failure, or no effect for a
// preparation step. Every definition is weak, so that the format's real
// definition takes its place when it is linked in.
#include <string>

#include "chem/dispatch/format_entry_points.h"
#include "chem/molecule/conformer.h"
#include "chem/molecule/mol_base.h"
#include "system/error_handler.h"
#include "system/generic_data.h"

#define KX_STAND_IN [[gnu::weak]]

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

bool NotReadable() {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "File format not supported for reading.");
  return false;
}

bool NotWritable() {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Output molecule format not correctly defined.");
  return false;
}

// Writers without a result have only this mark to fail with; the dispatch
// takes it right after the call.
thread_local bool resultlessWriterRefused = false;

}  // namespace

void KxMarkResultlessWriterRefusal() { resultlessWriterRefused = true; }

bool KxTakeResultlessWriterRefusal() {
  const bool refused = resultlessWriterRefused;
  resultlessWriterRefused = false;
  return refused;
}



KX_STAND_IN bool KxReadCDXFile(kxmolistream&, KxMolBase&, unsigned int) { return NotReadable(); }
KX_STAND_IN bool KxWriteCDXFile(kxmolostream&, KxMolBase&) { return NotWritable(); }
KX_STAND_IN bool KxReadSKCFile(kxmolistream&, KxMolBase&) { return NotReadable(); }

}  // namespace KxChem

namespace KxSystem {

KX_STAND_IN KxRotorOffsetConverter KxMakeRotorOffsetConverter(KxChem::KxMCMolBase&) { return {nullptr, nullptr}; }

KX_STAND_IN bool KxHasRotorOffsetData(const KxBase& object) { return object.HasData("KxMCMolRotorCart"); }

KX_STAND_IN uint32_t KxGetMCMolCoordType(const KxChem::KxMCMolBase& mol) {
  const KxChem::KxConfBase* conf = mol.GetActive();
  if (!conf) {
    std::unique_ptr<KxIterBase<KxChem::KxConfBase>> it(mol.GetConfs());
    if (it && it->IsValid()) conf = it->CurrentPtr();
  }
  if (!conf) return 0;
  const void* coords = nullptr;
  return conf->GetCoordsPtr(coords);
}

KX_STAND_IN bool KxIsRotorOffsetConverterValid(const KxRotorOffsetConverter& converter) {
  return converter.first && converter.first->HasReference();
}

}  // namespace KxSystem

#undef KX_STAND_IN
