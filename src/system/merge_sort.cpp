/*
 * Sorts a raw array stably by turning the qsort-style comparator into a strict "comes before" test
 * for the header's Sorter, which merges between the array and one scratch buffer. Four-byte
 * elements at an aligned base use the fixed-size mover.
 */
#include "system/merge_sort.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "system/byte_stream.h"

namespace KxSystem {

void KxMergeSort(void* base, size_t count, size_t size, KxCompareFxn compare) {
  if (count < 2 || size == 0 || base == nullptr || compare == nullptr) return;
  // Refuses before any allocation or write, so count * size cannot wrap. For example, SIZE_MAX / 2
  // elements of 4 bytes throw.
  if (count > std::numeric_limits<size_t>::max() / size) throw std::bad_alloc();
  // Inline up to the stack limit, heap beyond; n + 16 overflowing throws.
  KxPlatform::KxScratchBuffer buffer(count * size);
  auto* scratch = static_cast<unsigned char*>(buffer.data());

  auto* data = static_cast<unsigned char*>(base);
  // True only when compare answers below zero, so equal elements never count as "before" and keep
  // their input order.
  auto before = [compare](const unsigned char* b, const unsigned char* a) { return compare(b, a) < 0; };
  using merge_sort_internal::Sorter;
  // Only base is checked, because each later element sits a multiple of 4 bytes further on and so
  // is aligned too.
  if (size == 4 && reinterpret_cast<uintptr_t>(base) % 4 == 0)
    Sorter(merge_sort_internal::FixedElements<4>{}, before).Sort(data, scratch, count, false);
  else
    Sorter(merge_sort_internal::ByteElements{size}, before).Sort(data, scratch, count, false);
}

}  // namespace KxSystem
