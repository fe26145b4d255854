#pragma once
// The bit-order table of the 896-bit SMARTS screen: a permutation of 0 to
// 895 indexed by registration number. Stored screens depend on it; never
// change it.
#include <array>
#include <cstdint>

namespace KxChem {

extern const std::array<uint32_t, 896> kKxSMARTSScreenBitOrder;

}  // namespace KxChem
