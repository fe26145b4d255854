#include "system/platform.h"

#include <atomic>

namespace KxPlatform {

uint32_t KxThreadId() {
  static std::atomic<uint32_t> next{1};
  thread_local const uint32_t id = next.fetch_add(1, std::memory_order_relaxed);
  return id;
}

namespace {
// Runs during the library's static initialisation, on the loading thread.
const uint32_t kLoadingThread = KxThreadId();
}  // namespace

uint32_t KxLoadingThreadId() { return kLoadingThread; }

}  // namespace KxPlatform
