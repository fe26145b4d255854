#pragma once
// Stable sort of a raw array, for callers that sort records of any size with
// a qsort-style comparator and need equal records to keep their order.
#include <cstddef>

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

}  // namespace KxSystem
