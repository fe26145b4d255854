#include "system/merge_sort.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "system/byte_stream.h"

namespace KxSystem {

namespace {

// Element mover with the size fixed at compile time (the 32-bit word case) or
// carried at run time.  memcpy of a constant 4 compiles to one word move.
struct WordElements {
  static constexpr size_t size = 4;
  static void Copy(unsigned char* dst, const unsigned char* src) { std::memcpy(dst, src, 4); }
};

struct ByteElements {
  size_t size;
  void Copy(unsigned char* dst, const unsigned char* src) const { std::memcpy(dst, src, size); }
};

// Top-down merge sort of the n elements at `data`, leaving the result at
// `data` (to_scratch false) or at the same place in `scratch` (true).  The two
// halves are sorted into the buffer the result does not go to, then merged
// into it, so every level does one pass of copies and no level copies back.
template <typename Elements>
class Sorter {
 public:
  Sorter(Elements e, KxCompareFxn compare) : e_(e), compare_(compare) {}

  void Sort(unsigned char* data, unsigned char* scratch, size_t n, bool to_scratch) const {
    const size_t sz = e_.size;
    if (n == 1) {
      if (to_scratch) e_.Copy(scratch, data);
      return;
    }
    if (n == 2) {
      unsigned char* second = data + sz;
      const bool swap = compare_(second, data) < 0;
      if (to_scratch) {
        e_.Copy(scratch, swap ? second : data);
        e_.Copy(scratch + sz, swap ? data : second);
      } else if (swap) {
        e_.Copy(scratch, data);  // the scratch slot is free at this level
        e_.Copy(data, second);
        e_.Copy(second, scratch);
      }
      return;
    }
    const size_t left = n / 2;
    const size_t right = n - left;
    Sort(data, scratch, left, !to_scratch);
    Sort(data + left * sz, scratch + left * sz, right, !to_scratch);
    const unsigned char* from = to_scratch ? data : scratch;
    unsigned char* to = to_scratch ? scratch : data;
    Merge(from, left, from + left * sz, right, to);
  }

 private:
  // Takes from the left run unless the right element is strictly less, which
  // is what keeps equal elements in order.
  void Merge(const unsigned char* a, size_t na, const unsigned char* b, size_t nb,
             unsigned char* out) const {
    const size_t sz = e_.size;
    const unsigned char* const a_end = a + na * sz;
    const unsigned char* const b_end = b + nb * sz;
    while (a != a_end && b != b_end) {
      if (compare_(b, a) < 0) {
        e_.Copy(out, b);
        b += sz;
      } else {
        e_.Copy(out, a);
        a += sz;
      }
      out += sz;
    }
    if (a != a_end) std::memcpy(out, a, static_cast<size_t>(a_end - a));
    if (b != b_end) std::memcpy(out, b, static_cast<size_t>(b_end - b));
  }

  Elements e_;
  KxCompareFxn compare_;
};

}  // namespace

void KxMergeSort(void* base, size_t count, size_t size, KxCompareFxn compare) {
  if (count < 2 || size == 0 || base == nullptr || compare == nullptr) return;
  if (count > std::numeric_limits<size_t>::max() / size) throw std::bad_alloc();
  // Inline up to the stack limit, heap beyond; n + 16 overflowing throws.
  KxPlatform::KxScratchBuffer buffer(count * size);
  auto* scratch = static_cast<unsigned char*>(buffer.data());

  auto* data = static_cast<unsigned char*>(base);
  if (size == 4 && reinterpret_cast<uintptr_t>(base) % 4 == 0)
    Sorter<WordElements>(WordElements{}, compare).Sort(data, scratch, count, false);
  else
    Sorter<ByteElements>(ByteElements{size}, compare).Sort(data, scratch, count, false);
}

}  // namespace KxSystem
