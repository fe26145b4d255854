#pragma once
// Helpers shared by the SMILES parser's sources (main grammar, bracket
// atoms, extended fields). Not for use outside this folder.
#include <cstdint>

namespace KxChem::KxSmilesParse {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
inline bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// Reads a run of decimal digits at `p` (at least one must be there) and
// leaves `p` after it. False when the value exceeds `limit`; the rest of the
// run is still skipped so the caret lands after the number. Numbers of any
// length are read in constant space: the value saturates above the limit.
inline bool ReadNumber(const char*& p, uint64_t limit, uint64_t& value) {
  uint64_t v = 0;
  bool over = false;
  while (IsDigit(*p)) {
    if (!over) {
      v = v * 10 + static_cast<uint64_t>(*p - '0');
      if (v > limit) over = true;
    }
    ++p;
  }
  value = v;
  return !over;
}

inline constexpr uint64_t kMaxUnsigned32 = 0xffffffffull;
inline constexpr uint64_t kMaxSigned32 = 0x7fffffffull;

inline constexpr const char* kProblemParsing = "Problem parsing SMILES:";
// Inputs this long or longer are not echoed in reports.
inline constexpr unsigned kEchoLimit = 2048;

}  // namespace KxChem::KxSmilesParse
