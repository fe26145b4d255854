#pragma once
// Number scanning shared by the cube and formatted-checkpoint readers of
// this folder. Locale-free: a host process that set a locale with a decimal
// comma reads the same numbers.
#include <string>
#include <string_view>

namespace kxio::builtin {

// The C-locale strtod conversion of the text from `text` to `limit` (where a
// NUL must stand): leading white space skipped, then the longest number
// strtod takes (decimal, hexadecimal, inf, nan). `*end` receives the first
// character not converted (`text` itself when nothing was); `*range_error`
// is true when the conversion reported a range error. Decimal numbers take a
// fast path with the same result; either way the cost is that of the
// characters converted, so scanning a line number by number stays linear.
double scan_c_double(const char* text, const char* limit, const char** end, bool* range_error);

// One token (no white space inside) as a signed 32-bit integer; the
// messages of parse_int_token.
int parse_int_view(std::string_view token, const std::string& what);

// C-locale white space: blank, TAB, LF, VT, FF, CR.
constexpr bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace kxio::builtin
