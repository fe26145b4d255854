#pragma once
// Stable sort of a raw array, for callers that sort records of any size with
// a qsort-style comparator and need equal records to keep their order.
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "system/byte_stream.h"

namespace KxSystem {

// qsort-style comparator: less than, equal to or greater than zero.
using KxCompareFxn = int (*)(const void*, const void*);

// Sorts `count` elements of `size` bytes at `base` in place, stably (equal
// elements keep their input order).  Takes one scratch array of count * size
// bytes: on the stack while that plus a 16-byte header fits
// `KxStackAllocLimit` (4096), else on the heap; a byte count that overflows
// throws std::bad_alloc.  Elements of 4 bytes at a 4-byte-aligned base move
// as 32-bit words.  No allocation per element; n log n comparisons.
void KxMergeSort(void* base, size_t count, size_t size, KxCompareFxn compare);

namespace merge_sort_internal {

// Element mover with the size fixed at compile time or carried at run time.
// memcpy of a constant size compiles to a few register moves.
template <size_t N>
struct FixedElements {
  static constexpr size_t size = N;
  static void Copy(unsigned char* dst, const unsigned char* src) { std::memcpy(dst, src, N); }
};

struct ByteElements {
  size_t size;
  void Copy(unsigned char* dst, const unsigned char* src) const { std::memcpy(dst, src, size); }
};

// Top-down merge sort of the n elements at `data`, leaving the result at
// `data` (to_scratch false) or at the same place in `scratch` (true).  The two
// halves are sorted into the buffer the result does not go to, then merged
// into it, so every level does one pass of copies and no level copies back.
template <typename Elements, typename Before>
class Sorter {
 public:
  Sorter(Elements e, Before before) : e_(e), before_(before) {}

  void Sort(unsigned char* data, unsigned char* scratch, size_t n, bool to_scratch) const {
    const size_t sz = e_.size;
    if (n == 1) {
      if (to_scratch) e_.Copy(scratch, data);
      return;
    }
    if (n == 2) {
      unsigned char* second = data + sz;
      const bool swap = before_(second, data);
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
  // Takes from the left run unless the right element comes strictly before, which
  // is what keeps equal elements in order.
  void Merge(const unsigned char* a, size_t na, const unsigned char* b, size_t nb,
             unsigned char* out) const {
    const size_t sz = e_.size;
    const unsigned char* const a_end = a + na * sz;
    const unsigned char* const b_end = b + nb * sz;
    while (a != a_end && b != b_end) {
      if (before_(b, a)) {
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
  Before before_;
};

}  // namespace merge_sort_internal

// The same sort of a typed array, with `before(a, b)` true where `a` must come
// before `b` (the comparator's "less than zero"): the same steps as
// KxMergeSort, so the same order even where the comparator is no strict weak
// order (NaN keys), with the comparison inlined and the element moves of a
// fixed size, for hot callers sorting a few dozen records per molecule.
template <typename T, typename Before>
void KxMergeSortTyped(T* base, size_t count, Before before) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (count < 2 || base == nullptr) return;
  if (count > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_alloc();
  KxPlatform::KxScratchBuffer buffer(count * sizeof(T));
  auto byBytes = [&before](const unsigned char* a, const unsigned char* b) {
    T x, y;  // the scratch buffer only promises 16-byte alignment
    std::memcpy(&x, a, sizeof(T));
    std::memcpy(&y, b, sizeof(T));
    return before(x, y);
  };
  merge_sort_internal::Sorter(merge_sort_internal::FixedElements<sizeof(T)>{}, byBytes)
      .Sort(reinterpret_cast<unsigned char*>(base), static_cast<unsigned char*>(buffer.data()), count, false);
}

}  // namespace KxSystem
