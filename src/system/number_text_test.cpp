/*
 * Tests the toolkit's conversions between numbers and text. Integers are formatted in bases 2 to
 * 36. Floating values are formatted printf-style from a conversion letter, a precision and a
 * length modifier, and the fast %g is compared with snprintf over many values. Text is parsed in a
 * radix into 32-bit ranges, and text is parsed into double, float and bool. Most tests are a table
 * of cases run in a loop, with the failing case streamed into the message. A sentinel in the
 * output shows whether a refusal leaves it untouched or zeroes it.
 */
#include "system/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace KxSystem;

TEST(FormatInt, DigitsInAnyBaseWithSignOfMagnitude) {
  struct Case { int64_t value; int base; const char* text; };
  // The int64_t minimum is included because its magnitude has no positive int64_t counterpart, yet
  // its full digits are expected in both bases.
  const Case cases[] = {
      {-255, 16, "-ff"},
      {-2147483648LL, 10, "-2147483648"},
      {0, 2, "0"},
      {255, 2, "11111111"},
      {35, 36, "z"},
      {std::numeric_limits<int64_t>::min(), 10, "-9223372036854775808"},
      {std::numeric_limits<int64_t>::min(), 16, "-8000000000000000"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_TRUE(KxFormatInt(c.value, out, c.base));
    EXPECT_EQ(out, c.text) << c.value << " base " << c.base;
  }
  std::string out;
  // The unsigned maximum shows all 64 bits come out: sixteen hex digits of f.
  EXPECT_TRUE(KxFormatUInt(std::numeric_limits<uint64_t>::max(), out, 16));
  EXPECT_EQ(out, "ffffffffffffffff");
}

TEST(FormatInt, BaseOutsideTwoToThirtySixIsRefused) {
  for (int base : {-1, 0, 1, 37}) {
    // "kept" shows that a refused base writes nothing, in both the signed and unsigned forms.
    std::string out = "kept";
    EXPECT_FALSE(KxFormatInt(5, out, base)) << base;
    EXPECT_FALSE(KxFormatUInt(5, out, base)) << base;
    EXPECT_EQ(out, "kept");
  }
  // The string-returning forms give empty text for a base they refuse.
  EXPECT_EQ(KxIntToString(5, 1), "");
  EXPECT_EQ(KxUIntToString(5, 37), "");
}

TEST(FormatInt, StringForms) {
  EXPECT_EQ(KxIntToString(-42, 10), "-42");
  EXPECT_EQ(KxUIntToString(18446744073709551615ULL, 10), "18446744073709551615");
  EXPECT_EQ(KxUnsignedToString(4294967295u, 16), "ffffffff");
  EXPECT_EQ(KxBoolToString(true), "true");
  EXPECT_EQ(KxBoolToString(false), "false");
  // The first argument is named as the (char) maximum and the second as the (int) value.
  EXPECT_EQ(KxGreaterThanMaximumText(127, 200), "(int)200 is greater than the maximum (char)127");
}

TEST(FormatNumber, PrecisionAndModifierGoBeforeTheConversion) {
  // A null modifier is accepted like an empty one; the E case below passes nullptr.
  struct Case { double value; char conversion; unsigned precision; const char* modifier; const char* text; };
  const Case cases[] = {
      {3.14159, 'f', 2, "", "3.14"},
      {2.5, 'f', 0, "", "2.500000"},  // precision 0 means printf's default, not "%0.0f"
      {31415.9, 'e', 3, "", "3.142e+04"},
      {31415.9, 'E', 2, nullptr, "3.14E+04"},
      {0.0001, 'g', 0, "", "0.0001"},
      {1e20, 'G', 3, "l", "1E+20"},
      {-1.25, 'F', 1, "L", "-1.2"},
      {1.0 / 3.0, 'f', 300, "", nullptr},  // longer than the first buffer
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(KxFormatNumber(c.value, out, c.conversion, c.precision, c.modifier)) << c.conversion;
    if (c.text) {
      EXPECT_EQ(out, c.text) << c.value << ' ' << c.conversion << ' ' << c.precision;
    } else {
      // 302 is "0." plus the 300 requested digits.
      EXPECT_EQ(out.size(), 302u);
      EXPECT_EQ(out.substr(0, 6), "0.3333");
    }
  }
}

TEST(FormatNumber, OtherConversionsAndModifiersLeaveTheOutputAlone) {
  // Only the f, F, e, E, g and G conversions are accepted; integer, string, percent, hex-float and
  // NUL letters are refused.
  for (char conversion : {'d', 'x', 's', '%', 'a', '\0'}) {
    std::string out = "kept";
    EXPECT_FALSE(KxFormatNumber(1.0, out, conversion, 2, "")) << conversion;
    EXPECT_EQ(out, "kept");
  }
  // Accepted modifiers are "", null, "l" and "L"; anything else, even "L" with a trailing blank,
  // is refused.
  for (const char* modifier : {"h", "ll", "%s", "L "}) {
    std::string out = "kept";
    EXPECT_FALSE(KxFormatNumber(1.0, out, 'f', 2, modifier)) << modifier;
    EXPECT_EQ(out, "kept");
  }
  EXPECT_EQ(KxFloatToString(1.5f, 'f', 1), "1.5");
  // The float string form returns empty text when the conversion is refused.
  EXPECT_EQ(KxFloatToString(1.5f, 'd', 1), "");
}

// The fast %g must be printf's, digit for digit: random bit patterns reach
// every magnitude (subnormal, huge, not finite), decimal-looking values the
// shortest-digit path, and ties the rounding rule.
TEST(FormatG, SameTextAsPrintf) {
  // An xorshift generator with a fixed seed, so every run checks the same values.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  // Hand-picked edges: both zeros, exact ties such as 2.5 and 0.125, the 1e-5 and 1e-4 points
  // where %g changes form, values that round up a digit, subnormal and normal limits, the maximum,
  // both infinities and NaN.
  std::vector<double> doubles = {0.0, -0.0, 0.5, 2.5, 0.125, 1e-5, 1e-4, 0.00012345, 99999.95, 123456789.0,
                                 999999999.5, 1e15, 1e16, 4.94065645841246544e-324, 2.2250738585072014e-308,
                                 std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  // Each round adds two values. The first is raw bits. The second is an integer in [-1000000,
  // 1000000] over 10^k with k in 0..11; for example 1500000 - 1000000 = 500000 with k = 3 gives
  // 500.0.
  for (int i = 0; i < 20000; ++i) {
    const uint64_t bits = next();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    doubles.push_back(d);
    // Short decimals of every size, as coordinates and factors are.
    doubles.push_back(static_cast<double>(static_cast<int64_t>(next() % 2000001) - 1000000) /
                      std::pow(10.0, static_cast<int>(next() % 12)));
  }
  char buf[64];
  char ours[64];
  for (const double d : doubles)
    for (const int precision : {1, 3, 6, 7, 9, 15, 16, 17}) {
      std::snprintf(buf, sizeof buf, "%.*g", precision, d);
      // KxFormatG writes no terminator and returns the end pointer, so the text is taken as the
      // range [ours, end).
      const char* end = KxFormatG(ours, d, precision);
      ASSERT_EQ(std::string(static_cast<const char*>(ours), end), buf) << precision;
      // The float overload is checked against printf of the float widened back to double.
      const float f = static_cast<float>(d);
      std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(f));
      const char* fend = KxFormatG(ours, f, precision);
      ASSERT_EQ(std::string(static_cast<const char*>(ours), fend), buf) << precision << " float";
    }
}

// Blanks and tabs may surround the text, one sign is allowed and digits take either case. The
// range is 32-bit signed, so "80000000" in hex is refused while "-80000000" is accepted. A
// trailing line feed is refused.
TEST(ParseInRadix, SignedTextsAndRange) {
  struct Case { const char* text; unsigned radix; bool ok; int64_t value; };
  const Case cases[] = {
      {" \t-12 \t", 10, true, -12},
      {"+7", 10, true, 7},
      {"7fffffff", 16, true, 2147483647},
      {"-80000000", 16, true, -2147483648LL},
      {"-2147483648", 10, true, -2147483648LL},
      {"Ff", 16, true, 255},
      {"zZ", 36, true, 35 * 36 + 35},
      {"-0", 10, true, 0},
      {"80000000", 16, false, 0},
      {"2147483648", 10, false, 0},
      {"-2147483649", 10, false, 0},
      {"99999999999999999999999", 10, false, 0},
      {"12x", 10, false, 0},
      {"", 10, false, 0},
      {" ", 10, false, 0},
      {"--1", 10, false, 0},
      {"- 1", 10, false, 0},
      {"+-1", 10, false, 0},
      {"1 2", 10, false, 0},
      {"12\n", 10, false, 0},
      {"2", 2, false, 0},
      {"g", 16, false, 0},
      {"1", 1, false, 0},
      {"1", 37, false, 0},
  };
  for (const Case& c : cases) {
    // The value starts at 99, so a refusal is shown to write 0.
    int64_t value = 99;
    EXPECT_EQ(KxParseSignedInRadix(c.text, value, c.radix), c.ok) << '"' << c.text << "\" radix " << c.radix;
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

// Unsigned parsing takes "+" but refuses any "-", even "-0", and tops out at 32 bits.
TEST(ParseInRadix, UnsignedTextsAndRange) {
  struct Case { const char* text; unsigned radix; bool ok; uint64_t value; };
  const Case cases[] = {
      {"ffffffff", 16, true, 4294967295u},
      {" +4294967295\t", 10, true, 4294967295u},
      {"100000000", 16, false, 0},
      {"4294967296", 10, false, 0},
      {"-1", 10, false, 0},
      {"-0", 10, false, 0},
  };
  for (const Case& c : cases) {
    uint64_t value = 99;
    EXPECT_EQ(KxParseUnsignedInRadix(c.text, value, c.radix), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

TEST(ParseInRadix, NarrowForms) {
  // The narrow forms zero their output on refusal as well.
  int i = 1;
  EXPECT_TRUE(KxStringToInt("-2147483648", i));
  EXPECT_EQ(i, std::numeric_limits<int>::min());
  EXPECT_FALSE(KxStringToInt("x", i));
  EXPECT_EQ(i, 0);
  unsigned u = 1;
  EXPECT_TRUE(KxStringToUInt("FFFFFFFF", u, 16));
  EXPECT_EQ(u, 4294967295u);
  EXPECT_FALSE(KxStringToUInt("-1", u));
  EXPECT_EQ(u, 0u);
}

// Trailing text may hold blanks, tabs and line feeds only when it starts with a blank or tab, so
// "1.5\t \n" passes and "1.5\n" fails. All blanks give true with 0.0, while empty text fails. The
// embedded NUL case shows that the whole string length is read.
TEST(StringToDouble, OnlyBlanksTabsAndLineFeedsMayFollowStartingWithABlankOrTab) {
  struct Case { std::string text; bool ok; double value; };
  const Case cases[] = {
      {"1.5", true, 1.5},
      {"1.5 ", true, 1.5},
      {"1.5\t \n", true, 1.5},
      {"  -2e3", true, -2000.0},
      {"   ", true, 0.0},
      {"1.5x", false, 0.0},
      {"1.5\nx", false, 0.0},
      {"1.5\n", false, 0.0},
      {"1.5 x", false, 0.0},
      {"", false, 0.0},
      {"x", false, 0.0},
      {std::string("1.5\0 ", 5), false, 0.0},
  };
  for (const Case& c : cases) {
    double d = 99.0;
    EXPECT_EQ(KxStringToDouble(c.text, d), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(d, c.value) << '"' << c.text << '"';
  }
  float f = 99.0f;
  EXPECT_TRUE(KxStringToFloat("0.1", f));
  EXPECT_EQ(f, 0.1f);
  EXPECT_FALSE(KxStringToFloat("0.1;", f));
  EXPECT_EQ(f, 0.0f);
}

TEST(StringToBool, WordsInAnyCaseAndOutputKeptWhenRefused) {
  struct Case { std::string text; bool ok; bool value; };
  const Case cases[] = {
      {"TRUE", true, true}, {"Yes", true, true}, {"1", true, true}, {"on", true, true},
      {"y", true, true},    {"T", true, true},   {"OFF", true, false}, {"0", true, false},
      {"no", true, false},  {"N", true, false},  {"f", true, false},   {"False", true, false},
  };
  for (const Case& c : cases) {
    // b starts at the opposite of the expected value, so a pass proves the call wrote it.
    bool b = !c.value;
    EXPECT_EQ(KxStringToBool(c.text, b), c.ok) << c.text;
    EXPECT_EQ(b, c.value) << c.text;
  }
  // Nothing is trimmed or matched by prefix, and a NUL inside the string counts as a character.
  const std::vector<std::string> refused_texts = {"2", "yess", "", " yes", "true ", "falsey", std::string("y\0", 2)};
  for (const std::string& refused : refused_texts) {
    // Both starting values are tried, so a refusal is shown never to write b.
    bool b = true;
    EXPECT_FALSE(KxStringToBool(refused, b)) << refused;
    EXPECT_TRUE(b);
    b = false;
    EXPECT_FALSE(KxStringToBool(refused, b));
    EXPECT_FALSE(b);
  }
}

}  // namespace
