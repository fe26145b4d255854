#pragma once
// Numbers and truth values as text, and back.  Byte-based and locale-free:
// the same text gives the same value whatever locale the host process set.
// Parsers never print; they answer false with a zero output.
#include <cstdint>
#include <string>

namespace KxSystem {

// ---- Formatting -----------------------------------------------------------

// Formats `value` with the printf conversion built as "%0." + precision +
// modifier + conversion (precision not 0) or "%" + modifier + conversion
// (precision 0).  Only the floating conversions e, f, g, E, F and G are
// accepted; any other conversion answers false and leaves `out` unchanged.
// The modifier is the printf length modifier: null or "" (double), "l" (no
// effect) or "L" (the value is passed as long double); any other text would
// make the format undefined and also answers false with `out` unchanged.
[[nodiscard]] bool KxFormatNumber(double value, std::string& out, char conversion,
                                  unsigned precision, const char* modifier);

// `KxFormatNumber` without a length modifier.
[[nodiscard]] bool KxFormatNumberDefault(double value, std::string& out, char conversion,
                                         unsigned precision);

// `value` as printf's "%.<precision>g" writes it (precision 1 to 17; a float
// as printf writes it promoted to double) into `out`, which holds at least
// 32 characters; returns the end. No terminating zero. Several times faster
// than printf, for writers of many numbers.
char* KxFormatG(char* out, double value, int precision);
char* KxFormatG(char* out, float value, int precision);

// `value` formatted as `KxFormatNumberDefault` does; "" when the conversion
// is refused.
std::string KxFloatToString(float value, char conversion, unsigned precision);

// Digits of `value` in `base` (2 to 36) from
// "0123456789abcdefghijklmnopqrstuvwxyz", most significant first; a negative
// value is '-' and the digits of its magnitude.  Always true for a valid base;
// a base outside 2..36 answers false and leaves `out` unchanged.
bool KxFormatInt(int64_t value, std::string& out, int base);
bool KxFormatUInt(uint64_t value, std::string& out, int base);

// The formatters above as a returned string ("" for a base outside 2..36).
std::string KxIntToString(int value, unsigned base = 10);
std::string KxUIntToString(uint64_t value, unsigned base = 10);
std::string KxUnsignedToString(uint32_t value, unsigned base = 10);

// "true" or "false".
std::string KxBoolToString(bool value);

// "(int)<value> is greater than the maximum (char)<maximum>", both numbers in
// decimal: the text of readers that refuse a value too big for a one-byte
// field.
std::string KxGreaterThanMaximumText(char maximum, int value);

// ---- Parsing --------------------------------------------------------------
// Integer text: optional leading blanks and TABs, an optional sign, at least
// one digit of `radix` ('0'-'9', then letters of either case), optional
// trailing blanks and TABs, nothing else.  Digits and overflow are checked
// one digit at a time, so no text can wrap.  A radix outside 2..36 refuses
// every text.

// Signed 32-bit range; '-' only as the first character after the blanks.
[[nodiscard]] bool KxParseSignedInRadix(const std::string& text, int64_t& out, unsigned radix);
// 0 to 4294967295; no '-'.
[[nodiscard]] bool KxParseUnsignedInRadix(const std::string& text, uint64_t& out,
                                          unsigned radix);
[[nodiscard]] bool KxStringToInt(const std::string& text, int& out, unsigned radix = 10);
[[nodiscard]] bool KxStringToUInt(const std::string& text, unsigned& out, unsigned radix = 10);

// Decimal conversion as `strtod` in the "C" locale (leading white space, sign,
// exponent, hexadecimal, inf and nan all as strtod takes them).  The text is
// accepted when the conversion ends the text, or when the first character
// left over is a blank or TAB and every later one a blank, TAB or line feed;
// so a text of blanks only is 0 and true.  An empty text is refused.
[[nodiscard]] bool KxStringToDouble(const std::string& text, double& out);
[[nodiscard]] bool KxStringToFloat(const std::string& text, float& out);

// "0"/"1", then, ignoring ASCII case, yes/on/y/t/true and no/off/n/f/false.
// Any other text (the empty one included) answers false and leaves `out`
// unchanged.
[[nodiscard]] bool KxStringToBool(const std::string& text, bool& out);

}  // namespace KxSystem
