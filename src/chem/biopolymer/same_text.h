#pragma once
// Equality of the short ids and names of residue records.
#include <cstddef>
#include <string>

namespace KxChem {

// Equal strings: a few bytes as a rule, compared in a loop where the
// library's compare costs a call for each (residue records are compared
// for every atom against its neighbours). Forced inline: left to itself the
// compiler calls it from the per-atom walks, at more than the loop's cost.
[[gnu::always_inline]] inline bool KxSameShortText(const std::string& a, const std::string& b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  for (size_t i = 0; i < n; ++i)
    if (p[i] != q[i]) return false;
  return true;
}

}  // namespace KxChem
