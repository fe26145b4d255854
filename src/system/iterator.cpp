/*
 * Defines the out-of-line report that an empty iterator issues when dereferenced.
 */
#include "system/iterator.h"

#include "system/error_handler.h"

namespace KxSystem::iterator_internal {

void ReportEmptyDereference() {
  KxErrorHandler::Error(KxGlobalErrorHandler, "Dereferencing empty iterator");
}

}  // namespace KxSystem::iterator_internal
