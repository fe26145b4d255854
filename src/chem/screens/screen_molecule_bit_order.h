#pragma once
// The bit-order table of the 768-bit molecule screen: a permutation of 0 to
// 767 indexed by registration number.
#include <array>
#include <cstdint>

namespace KxChem {

extern const std::array<uint32_t, 768> kKxMoleculeScreenBitOrder;

}  // namespace KxChem
