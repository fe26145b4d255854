#include "system/byte_order.h"

#include <algorithm>
#include <cstring>

#include "system/byte_stream.h"
#include "system/file_stream.h"

namespace KxPlatform {

namespace {

[[gnu::cold]] void ReportBlockSize(size_t size) {
  kxstderr << "Error: undefined block size - " << static_cast<unsigned long long>(size) << kxendl;
}

// Reverses the bytes of each of `n` elements of size S in place.
template <size_t S>
void SwapEach(unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i, p += S) {
    if constexpr (S == 2) {
      uint16_t v;
      std::memcpy(&v, p, 2);
      v = __builtin_bswap16(v);
      std::memcpy(p, &v, 2);
    } else if constexpr (S == 4) {
      uint32_t v;
      std::memcpy(&v, p, 4);
      v = __builtin_bswap32(v);
      std::memcpy(p, &v, 4);
    } else {
      uint64_t v;
      std::memcpy(&v, p, 8);
      v = __builtin_bswap64(v);
      std::memcpy(p, &v, 8);
    }
  }
}

void SwapEach(size_t size, unsigned char* p, size_t n) {
  switch (size) {
    case 2: SwapEach<2>(p, n); break;
    case 4: SwapEach<4>(p, n); break;
    default: SwapEach<8>(p, n); break;
  }
}

// count × size, or false when the product does not fit (no such array exists).
bool BlockBytes(size_t size, uint32_t count, size_t& total) {
  return !__builtin_mul_overflow(size, static_cast<size_t>(count), &total);
}

}  // namespace

size_t KxReadSwapped(kxistream& in, void* array, size_t elementSize, uint32_t count) {
  if (!array || elementSize == 0) return 0;
  if (elementSize != 1 && elementSize != 2 && elementSize != 4 && elementSize != 8) {
    size_t total = 0;
    const size_t got = BlockBytes(elementSize, count, total) ? in.read(array, total) : 0;
    ReportBlockSize(elementSize);
    return got;
  }
  if (count == 0) return 0;
  // One bulk read; the swap afterwards gives the same bytes as element-by-
  // element reads that stop at the first short element.
  const size_t total = elementSize * count;
  const size_t got = in.read(array, total);
  if (elementSize == 1) return got;
  auto* bytes = static_cast<unsigned char*>(array);
  const size_t whole = got / elementSize;
  const size_t partial = got % elementSize;
  SwapEach(elementSize, bytes, whole);
  if (got == total) return elementSize;
  if (partial) {
    // The short element is reversed over its full width like the others, so
    // in a zeroed array a field cut short keeps its leading bytes on top.
    std::reverse(bytes + whole * elementSize, bytes + (whole + 1) * elementSize);
  }
  return partial;
}

size_t KxWriteSwapped(kxostream& out, const void* array, size_t elementSize, uint32_t count) {
  if (!array || elementSize == 0) return 0;
  if (elementSize != 1 && elementSize != 2 && elementSize != 4 && elementSize != 8) {
    size_t total = 0;
    const size_t wrote = BlockBytes(elementSize, count, total) ? out.write(array, total) : 0;
    ReportBlockSize(elementSize);
    return wrote;
  }
  const size_t total = elementSize * count;
  if (elementSize == 1) return out.write(array, total);
  // Swapped through a scratch block so that the caller's array stays as it is.
  constexpr size_t kChunk = 4096;  // a multiple of every element size
  unsigned char scratch[kChunk];
  const auto* src = static_cast<const unsigned char*>(array);
  size_t done = 0;
  while (done < total) {
    const size_t n = std::min(kChunk, total - done);
    std::memcpy(scratch, src + done, n);
    SwapEach(elementSize, scratch, n / elementSize);
    const size_t wrote = out.write(scratch, n);
    done += wrote;
    if (wrote != n) break;  // the stream refused the bytes; report what it took
  }
  return done;
}

}  // namespace KxPlatform
