#pragma once
// Arrays of 1-, 2-, 4- and 8-byte numbers moved between memory and a byte
// stream with each element's byte order reversed: the binary object format
// keeps numbers most significant byte first on a little-endian host.
#include <cstddef>
#include <cstdint>

namespace KxPlatform {

class kxistream;
class kxostream;

// Reads `count` elements of `elementSize` bytes into `array`, reversing the
// bytes of each element of size 2, 4 or 8; size 1 reads plain bytes.
// Returns:
//   - 0 for a null array or size 0 (nothing read);
//   - size 1: the number of bytes read;
//   - sizes 2, 4, 8: the byte count of the last element's read, so `size` when
//     everything arrived and less when the input ended.  Reading stops at the
//     first short element (that element is still reversed, so a field cut
//     short in a zeroed array reads as its leading bytes); the elements after
//     it are left untouched;
//   - any other size: the count × size bytes are read unswapped, "Error:
//     undefined block size - <size>" is printed on kxstderr, and the number
//     of bytes read is returned.
size_t KxReadSwapped(kxistream& in, void* array, size_t elementSize, uint32_t count);

// Writes `count` elements of `elementSize` bytes from `array`, each element of
// size 2, 4 or 8 with its bytes reversed (the array is not changed); size 1
// and unknown sizes are written as they are, the latter after printing the
// same undefined-block-size message.  Returns the number of bytes the stream
// accepted: count × size on success, less once a write fails (writing stops
// there), 0 for a null array or size 0.
size_t KxWriteSwapped(kxostream& out, const void* array, size_t elementSize, uint32_t count);

}  // namespace KxPlatform
