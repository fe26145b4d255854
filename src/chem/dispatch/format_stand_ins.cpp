// What the dispatch gets from a format that is not part of the library: the
// writers' "not correctly defined" warning and a failure, or no effect for a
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

bool NotWritable() {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Output molecule format not correctly defined.");
  return false;
}

// Writers without a result have only this mark to fail with; the dispatch
// takes it right after the call.
thread_local bool resultlessWriterRefused = false;

void RefuseResultless() {
  NotWritable();
  resultlessWriterRefused = true;
}

}  // namespace

bool KxTakeResultlessWriterRefusal() {
  const bool refused = resultlessWriterRefused;
  resultlessWriterRefused = false;
  return refused;
}

KX_STAND_IN void KxWriteCIFFile(kxmolostream&, KxMolBase&, unsigned int) { RefuseResultless(); }

}  // namespace KxChem

#undef KX_STAND_IN
