// The mark through which a writer that returns nothing (the CIF entry, say)
// tells the write dispatch that it refused its molecule: the dispatch takes
// it right after the call, so a molecule that was not written is never
// counted as written.
#include "chem/dispatch/format_entry_points.h"

namespace KxChem {

namespace {

thread_local bool resultlessWriterRefused = false;

}  // namespace

void KxMarkResultlessWriterRefusal() { resultlessWriterRefused = true; }

bool KxTakeResultlessWriterRefusal() {
  const bool refused = resultlessWriterRefused;
  resultlessWriterRefused = false;
  return refused;
}

}  // namespace KxChem
