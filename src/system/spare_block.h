#pragma once
// KxSpareBlock<T>: the storage of the last T freed on a thread, kept for the
// next T made there.
//
// For a class whose objects are too large for the allocator's own caches
// (a file stream with its 64 KiB buffer) and that a loop makes and frees once
// per file read: each such allocation otherwise searches the allocator's
// bins, after merging every small block freed since, which a small file's
// read pays in full. A class takes it up through its own operator new and
// delete:
//
//   static void* operator new(size_t size) { return KxSpareBlock<X>::New(size); }
//   static void operator delete(void* p, size_t size) { KxSpareBlock<X>::Delete(p, size); }
//
// At most one block per class and thread is kept, released when the thread
// ends; a block freed on another thread than it was made on simply joins
// that thread. Only blocks of exactly sizeof(T) are kept (a derived class of
// another size allocates as usual). The object is built anew in the block
// all the same: nothing of the freed one remains but memory. The address
// sanitizer builds keep none, so that a use after free is still caught.
#include <cstddef>
#include <new>
#include <utility>

namespace KxSystem {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kKxKeepSpareBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kKxKeepSpareBlocks = false;
#else
inline constexpr bool kKxKeepSpareBlocks = true;
#endif
#else
inline constexpr bool kKxKeepSpareBlocks = true;
#endif

template <class T>
class KxSpareBlock {
 public:
  static void* New(std::size_t size) {
    if (size == sizeof(T)) {
      if (void* p = std::exchange(spare_, nullptr)) return p;
    }
    return ::operator new(size);
  }

  static void Delete(void* p, std::size_t size) {
    if (kKxKeepSpareBlocks && p != nullptr && size == sizeof(T) && spare_ == nullptr && !released_) {
      // Made on first use, so that its release runs at the thread's exit.
      thread_local Release release;
      spare_ = p;
      return;
    }
    ::operator delete(p);
  }

 private:
  struct Release {
    ~Release() {
      ::operator delete(std::exchange(spare_, nullptr));
      // An object freed later in the thread's exit is freed at once.
      released_ = true;
    }
  };

  static thread_local inline void* spare_ = nullptr;
  static thread_local inline bool released_ = false;
};

}  // namespace KxSystem
