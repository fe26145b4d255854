#pragma once
// Operating-system layer of the toolkit (Linux).  Everything above this file
// is written for a little-endian host with UTF-8 file names.
#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "the toolkit's binary formats assume a little-endian host");

namespace KxPlatform {

// Small per-process thread number (1 for the first thread that asks, then 2,
// 3, ...); stable for the life of the thread.
uint32_t KxThreadId();

// Thread number of the thread that loaded the library.
uint32_t KxLoadingThreadId();

}  // namespace KxPlatform
