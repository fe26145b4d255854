#include "system/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <locale.h>
#include <string_view>

namespace KxSystem {

namespace {

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Digit value of each byte in the largest radix; 255 for bytes that are no
// digit in any radix.
constexpr std::array<uint8_t, 256> kDigitValue = [] {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = 255;
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<uint8_t>(c - '0');
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<uint8_t>(c - 'A' + 10);
  return t;
}();

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

bool IsFloatingConversion(char c) {
  switch (c) {
    case 'e': case 'f': case 'g': case 'E': case 'F': case 'G':
      return true;
    default:
      return false;
  }
}

// snprintf of one argument into `out`: once through a stack buffer, a second
// time straight into the string when the text is longer.  False (out
// untouched) when the runtime refuses the format or memory runs out.
template <typename T>
bool FormatOne(std::string& out, const char* format, T arg) {
  char buf[256];
  const int len = std::snprintf(buf, sizeof buf, format, arg);
  if (len < 0) return false;
  if (static_cast<size_t>(len) < sizeof buf) {
    out.assign(buf, static_cast<size_t>(len));
    return true;
  }
  try {
    std::string text(static_cast<size_t>(len), '\0');
    std::snprintf(text.data(), text.size() + 1, format, arg);
    out.swap(text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Shared core of the two integer parsers.  `limit` is the largest magnitude
// for a positive value; a negative one may reach limit + 1.
bool ParseInRadix(const std::string& text, unsigned radix, bool allow_minus, uint64_t limit,
                  int64_t& value) {
  value = 0;
  if (radix < 2 || radix > 36) return false;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && IsBlankOrTab(text[i])) ++i;
  bool negative = false;
  if (i < n && text[i] == '-' && allow_minus) {
    negative = true;
    ++i;
  } else if (i < n && text[i] == '+') {
    ++i;
  }
  if (negative) ++limit;
  const size_t first_digit = i;
  uint64_t magnitude = 0;
  for (; i < n; ++i) {
    const unsigned d = kDigitValue[static_cast<unsigned char>(text[i])];
    if (d >= radix) break;
    if (magnitude > (limit - d) / radix) return false;  // the next step would pass the limit
    magnitude = magnitude * radix + d;
  }
  if (i == first_digit) return false;
  while (i < n && IsBlankOrTab(text[i])) ++i;
  if (i != n) return false;
  value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// strtod must not see the host's locale: a process that set a German locale
// would otherwise read "1.5" as 1.
locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

bool KxFormatNumber(double value, std::string& out, char conversion, unsigned precision,
                    const char* modifier) {
  if (!IsFloatingConversion(conversion)) return false;
  if (!modifier) modifier = "";
  bool long_double = false;
  if (std::strcmp(modifier, "L") == 0) {
    long_double = true;
  } else if (modifier[0] != '\0' && std::strcmp(modifier, "l") != 0) {
    return false;
  }
  char format[32];
  if (precision != 0)
    std::snprintf(format, sizeof format, "%%0.%u%s%c", precision, modifier, conversion);
  else
    std::snprintf(format, sizeof format, "%%%s%c", modifier, conversion);
  return long_double ? FormatOne(out, format, static_cast<long double>(value))
                     : FormatOne(out, format, value);
}

bool KxFormatNumberDefault(double value, std::string& out, char conversion, unsigned precision) {
  return KxFormatNumber(value, out, conversion, precision, "");
}

namespace {

// A value that is a short decimal (most numbers in data files: 12.345,
// 0.5) is found by scaling by ten until a whole number r divides back to
// the value exactly; the decimal r / 10^k then lies within half a unit in
// the last place of the value. Where it has no more digits than the
// precision it is the decimal printf rounds to, as long as the precision's
// decimals lie further apart than that unit: up to 15 digits for a double
// and 6 for a float, for normal values (a subnormal one's last place can be
// as large as the last digit). It is written in printf's fixed form here;
// everything else takes to_chars with the precision, which rounds as
// printf does but costs several times more.
template <typename T>
char* FormatG(char* out, T value, int precision) {
  if (value == 0) {
    char* o = out;
    if (std::signbit(value)) *o++ = '-';
    *o++ = '0';
    return o;
  }
  const T magnitude = std::fabs(value);
  if (precision <= std::numeric_limits<T>::digits10 && magnitude >= std::numeric_limits<T>::min() &&
      magnitude < static_cast<T>(1e15)) {
    const double v = static_cast<double>(value);
    double scale = 1.0;
    for (int k = 0; k <= precision + 4; ++k, scale *= 10.0) {
      const double r = std::nearbyint(v * scale);
      if (std::fabs(r) >= 1e15) break;
      if (static_cast<T>(r / scale) != value) continue;
      auto u = static_cast<uint64_t>(std::fabs(r));
      int places = k;
      for (; places > 0 && u % 10 == 0; --places) u /= 10;
      char digits[24];  // least significant first
      int m = 0;
      for (; u != 0; u /= 10) digits[m++] = static_cast<char>('0' + u % 10);
      const int exponent = m - 1 - places;  // of the leading digit
      if (m > precision || exponent < -4 || exponent >= precision) break;
      char* o = out;
      if (value < 0) *o++ = '-';
      if (exponent < 0) {
        *o++ = '0';
        *o++ = '.';
        for (int i = -1; i > exponent; --i) *o++ = '0';
        for (int i = m - 1; i >= 0; --i) *o++ = digits[i];
      } else {
        for (int i = m - 1; i >= 0; --i) {
          *o++ = digits[i];
          if (i == places && places > 0) *o++ = '.';
        }
      }
      return o;
    }
  }
  return std::to_chars(out, out + 32, static_cast<double>(value), std::chars_format::general, precision).ptr;
}

}  // namespace

char* KxFormatG(char* out, double value, int precision) { return FormatG(out, value, precision); }
char* KxFormatG(char* out, float value, int precision) { return FormatG(out, value, precision); }

std::string KxFloatToString(float value, char conversion, unsigned precision) {
  std::string text;
  if (!KxFormatNumberDefault(value, text, conversion, precision)) text.clear();
  return text;
}

bool KxFormatUInt(uint64_t value, std::string& out, int base) {
  if (base < 2 || base > 36) return false;
  char buf[64];
  char* p = buf + sizeof buf;
  const auto b = static_cast<uint64_t>(base);
  do {
    *--p = kDigits[value % b];
    value /= b;
  } while (value != 0);
  out.assign(p, static_cast<size_t>(buf + sizeof buf - p));
  return true;
}

bool KxFormatInt(int64_t value, std::string& out, int base) {
  if (base < 2 || base > 36) return false;
  if (value >= 0) return KxFormatUInt(static_cast<uint64_t>(value), out, base);
  // Negating in unsigned arithmetic keeps the magnitude of INT64_MIN.
  std::string digits;
  KxFormatUInt(0 - static_cast<uint64_t>(value), digits, base);
  out.assign(1, '-');
  out += digits;
  return true;
}

std::string KxIntToString(int value, unsigned base) {
  std::string text;
  if (base <= 36) KxFormatInt(value, text, static_cast<int>(base));
  return text;
}

std::string KxUIntToString(uint64_t value, unsigned base) {
  std::string text;
  if (base <= 36) KxFormatUInt(value, text, static_cast<int>(base));
  return text;
}

std::string KxUnsignedToString(uint32_t value, unsigned base) {
  return KxUIntToString(value, base);
}

std::string KxBoolToString(bool value) { return value ? "true" : "false"; }

std::string KxGreaterThanMaximumText(char maximum, int value) {
  return "(int)" + std::to_string(value) + " is greater than the maximum (char)" +
         std::to_string(static_cast<int>(maximum));
}

bool KxParseSignedInRadix(const std::string& text, int64_t& out, unsigned radix) {
  return ParseInRadix(text, radix, true, 2147483647u, out);
}

bool KxParseUnsignedInRadix(const std::string& text, uint64_t& out, unsigned radix) {
  int64_t value = 0;
  const bool ok = ParseInRadix(text, radix, false, 4294967295u, value);
  out = static_cast<uint64_t>(value);
  return ok;
}

bool KxStringToInt(const std::string& text, int& out, unsigned radix) {
  int64_t value = 0;
  const bool ok = KxParseSignedInRadix(text, value, radix);
  out = static_cast<int>(value);
  return ok;
}

bool KxStringToUInt(const std::string& text, unsigned& out, unsigned radix) {
  uint64_t value = 0;
  const bool ok = KxParseUnsignedInRadix(text, value, radix);
  out = static_cast<unsigned>(value);
  return ok;
}

bool KxStringToDouble(const std::string& text, double& out) {
  out = 0.0;
  if (text.empty()) return false;
  const char* s = text.c_str();
  char* end = nullptr;
  const locale_t loc = CLocale();
  const double value = loc ? strtod_l(s, &end, loc) : std::strtod(s, &end);
  size_t i = static_cast<size_t>(end - s);
  if (i < text.size()) {
    // What is left must start with a blank or TAB (a NUL inside the text does
    // not) and hold nothing but blanks, TABs and line feeds.
    if (!IsBlankOrTab(text[i])) return false;
    for (++i; i < text.size(); ++i)
      if (!IsBlankOrTab(text[i]) && text[i] != '\n') return false;
  }
  out = value;
  return true;
}

bool KxStringToFloat(const std::string& text, float& out) {
  double value = 0.0;
  const bool ok = KxStringToDouble(text, value);
  out = static_cast<float>(value);
  return ok;
}

bool KxStringToBool(const std::string& text, bool& out) {
  if (text.empty()) return false;
  if (text.size() == 1) {
    if (text[0] == '0') { out = false; return true; }
    if (text[0] == '1') { out = true; return true; }
  }
  if (text.size() > 5) return false;
  char lower[6] = {};
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // The text may hold a NUL: compare lengths as well as bytes.
  const std::string_view word(lower, text.size());
  for (const char* t : {"yes", "on", "y", "t", "true"})
    if (word == t) { out = true; return true; }
  for (const char* f : {"no", "off", "n", "f", "false"})
    if (word == f) { out = false; return true; }
  return false;
}

}  // namespace KxSystem
