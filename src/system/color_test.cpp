/*
 * Tests KxColor: the clamping constructors and their single warning, equality, the packed integer,
 * text output, both text parsers, and the 57 named constants. For the parsers the tests check the
 * messages and the colour left after bad input. Warnings are checked on standard error through
 * kxtest::StderrCapture. The fatal path of SetText runs in death tests, and a KxErrorLevelScope
 * shows what SetText stores once messages are dropped below the threshold.
 */
#include "system/color.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "system/error_handler.h"
#include "test_support.h"

namespace {

using KxSystem::KxColor;

// The exact line on standard error: the handler adds "Warning: " and puts KxColor into the
// message's "%s()".
constexpr char kLimitedLine[] =
    "Warning: KxColor() accepts color values between 0 and 255. Values have been limited to this range.";

struct Rgba {
  unsigned r, g, b, a;
};

// Compares each byte in turn; the label names the failing case.
void ExpectColor(const KxColor& c, Rgba want, const std::string& what) {
  EXPECT_EQ(c.GetRed(), want.r) << what;
  EXPECT_EQ(c.GetGreen(), want.g) << what;
  EXPECT_EQ(c.GetBlue(), want.b) << what;
  EXPECT_EQ(c.GetAlpha(), want.a) << what;
}

TEST(KxColor, ComponentsAboveByteRangeAreLimitedWithOneWarning) {
  struct Case {
    unsigned r, g, b, a;
    bool withAlpha;
    Rgba want;
    int warnings;
  };
  // Several out-of-range components in one call still give a single warning, and 4000000000 is
  // limited to 255 like any other large value. A three-argument call ignores the a column and
  // gives alpha 255.
  const Case cases[] = {
      {300, 0, 0, 0, false, {255, 0, 0, 255}, 1},
      {256, 999, 4000000000u, 0, false, {255, 255, 255, 255}, 1},
      {0, 0, 0, 256, true, {0, 0, 0, 255}, 1},
      {256, 0, 0, 256, true, {255, 0, 0, 255}, 1},
      {255, 255, 255, 255, true, {255, 255, 255, 255}, 0},
      {1, 2, 3, 0, false, {1, 2, 3, 255}, 0},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.r) + "," + std::to_string(c.g) + "," +
                             std::to_string(c.b) + (c.withAlpha ? "," + std::to_string(c.a) : "");
    // Created for each case so that Lines() holds only that case's output.
    kxtest::StderrCapture err;
    const KxColor col = c.withAlpha ? KxColor(c.r, c.g, c.b, c.a) : KxColor(c.r, c.g, c.b);
    ExpectColor(col, c.want, what);
    const auto lines = err.Lines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(c.warnings)) << what;
    if (c.warnings) {
      EXPECT_EQ(lines[0], kLimitedLine) << what;
    }
  }
}

TEST(KxColor, DefaultIsOpaqueWhiteAndCopiesAreBytewise) {
  const KxColor white;
  ExpectColor(white, {255, 255, 255, 255}, "default");
  const KxColor c(1, 2, 3, 4);
  const KxColor copy(c);
  EXPECT_FALSE(copy != c);
  EXPECT_EQ(copy.GetPacked(), c.GetPacked());
}

TEST(KxColor, NotEqualWhenAnyByteDiffers) {
  const KxColor base(10, 20, 30, 40);
  EXPECT_FALSE(base != KxColor(10, 20, 30, 40));
  EXPECT_TRUE(base != KxColor(11, 20, 30, 40));
  EXPECT_TRUE(base != KxColor(10, 21, 30, 40));
  EXPECT_TRUE(base != KxColor(10, 20, 31, 40));
  EXPECT_TRUE(base != KxColor(10, 20, 30, 41));
}

TEST(KxColor, PackedFormHasRedInTheLowestByte) {
  // 67305985 is 0x04030201: 1 + 2 * 256 + 3 * 65536 + 4 * 16777216.
  EXPECT_EQ(KxColor(1, 2, 3, 4).GetPacked(), 67305985u);
  EXPECT_EQ(KxColor(0, 0, 0, 255).GetPacked(), 0xff000000u);
  EXPECT_EQ(KxColor().GetPacked(), 0xffffffffu);
}

TEST(KxColor, TextIsLowerCaseHexWithLeadingZeros) {
  // 10 and 200 give "0a" and "c8": every byte is written as two digits.
  EXPECT_EQ(KxColor(10, 200, 255).GetText(false), "#0ac8ff");
  EXPECT_EQ(KxColor(10, 200, 255).GetText(), "#0ac8ff");
  EXPECT_EQ(KxColor().GetText(true), "#ffffffff");
  EXPECT_EQ(KxColor(0, 1, 15, 16).GetText(true), "#00010f10");
  // Alpha is written whenever asked for, opaque or not.
  EXPECT_EQ(KxColor(1, 2, 3).GetText(true), "#010203ff");
}

TEST(KxColor, SetTextReadsSixOrEightHexDigitsInEitherCase) {
  struct Case {
    const char* text;
    Rgba want;
  };
  const Case cases[] = {
      {"#0AC8FF", {10, 200, 255, 255}},
      {"#0ac8ff", {10, 200, 255, 255}},
      {"#0ac8ff80", {10, 200, 255, 128}},
      {"#00000000", {0, 0, 0, 0}},
      {"#FfFfFf", {255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    // Starts from a colour no case expects, so every component must be written. The text
    // constructor and TrySetText must give the same result.
    KxColor col(1, 2, 3, 4);
    col.SetText(c.text);
    ExpectColor(col, c.want, c.text);
    ExpectColor(KxColor(std::string(c.text)), c.want, c.text);
    KxColor tried(1, 2, 3, 4);
    EXPECT_TRUE(tried.TrySetText(c.text)) << c.text;
    EXPECT_FALSE(tried != col) << c.text;
  }
}

TEST(KxColor, TextRoundTripsWithAndWithoutAlpha) {
  const KxColor c(0x12, 0xab, 0x05, 0x7f);
  KxColor back;
  // With alpha, the round trip restores all four bytes; without it, the parse sets alpha to 255.
  back.SetText(c.GetText(true));
  EXPECT_FALSE(back != c);
  back.SetText(c.GetText(false));
  ExpectColor(back, {0x12, 0xab, 0x05, 255}, "without alpha");
}

TEST(KxColorDeathTest, BadTextFromProgramLogicIsFatal) {
  // Error-level messages end the process with exit code 1 and a "Fatal: " prefix. The parentheses
  // are escaped because the last argument is a regular expression.
  EXPECT_EXIT(KxColor().SetText(""), testing::ExitedWithCode(1),
              "Fatal: KxColor::SetText\\(const std::string &text\\) - Empty paramater");
  EXPECT_EXIT(KxColor().SetText("#12345"), testing::ExitedWithCode(1),
              "Fatal: KxColor::SetText\\(const std::string &text\\) - Invalid paramater '#12345'");
  // The text constructor goes through the same fatal path.
  EXPECT_EXIT(KxColor(std::string("#12zz56")), testing::ExitedWithCode(1),
              "Fatal: KxColor::SetText\\(const std::string &text\\) - Invalid paramater '#12zz56'");
}

TEST(KxColor, SetTextBelowTheThresholdCarriesOn) {
  // With the thread's threshold above the error level, the message is
  // dropped and SetText carries on.
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, 6);
  struct Case {
    const char* text;
    Rgba want;
  };
  // Form errors leave (1, 2, 3, 4). Bad digits give white red, green and blue and keep the parsed
  // alpha, which is 0 when its own pair does not convert.
  const Case cases[] = {
      {"", {1, 2, 3, 4}},                    // empty: unchanged
      {"123456#", {1, 2, 3, 4}},             // no '#': unchanged
      {"#1234567", {1, 2, 3, 4}},            // length 8: unchanged
      {"#zz0000", {255, 255, 255, 255}},     // bad digits: white, alpha parsed
      {"#000000zz", {255, 255, 255, 0}},     // bad alpha pair reads as 0
      {"#00zz0080", {255, 255, 255, 128}},
  };
  for (const Case& c : cases) {
    kxtest::StderrCapture err;
    KxColor col(1, 2, 3, 4);
    col.SetText(c.text);
    ExpectColor(col, c.want, c.text);
    // Below the threshold nothing is printed.
    EXPECT_EQ(err.Text(), "") << c.text;
  }
}

TEST(KxColor, TrySetTextWarnsAndFailsOnBadTextLeavingTheColour) {
  struct Case {
    const char* text;
    const char* line;
  };
  // One warning per failure, with the text quoted. "#%s%n%s" checks that the text is printed
  // literally and not used as a format.
  const Case cases[] = {
      {"", "Warning: KxColor::SetText(const std::string &text) - Empty paramater"},
      {"#12345", "Warning: KxColor::SetText(const std::string &text) - Invalid paramater '#12345'"},
      {"0ac8ff8", "Warning: KxColor::SetText(const std::string &text) - Invalid paramater '0ac8ff8'"},
      {"#0ac8ff8", "Warning: KxColor::SetText(const std::string &text) - Invalid paramater '#0ac8ff8'"},
      {"#0ac8gg", "Warning: KxColor::SetText(const std::string &text) - Invalid paramater '#0ac8gg'"},
      {"#0ac8ffgg", "Warning: KxColor::SetText(const std::string &text) - Invalid paramater '#0ac8ffgg'"},
      {"#%s%n%s", "Warning: KxColor::SetText(const std::string &text) - Invalid paramater '#%s%n%s'"},
  };
  for (const Case& c : cases) {
    kxtest::StderrCapture err;
    KxColor col(1, 2, 3, 4);
    // TrySetText must leave (1, 2, 3, 4) on every failure, bad digits included, unlike SetText.
    EXPECT_FALSE(col.TrySetText(c.text)) << c.text;
    ExpectColor(col, {1, 2, 3, 4}, c.text);
    EXPECT_EQ(err.Lines(), std::vector<std::string>{c.line}) << c.text;
  }
}

TEST(KxNamedColor, FiftySevenConstantsWithTheirTexts) {
  struct Case {
    const KxColor* color;
    const char* text;
    unsigned alpha;
  };
  using namespace KxSystem;
  const Case cases[] = {
      {&KxNamedColor01, "#000000", 255},
      {&KxNamedColor02, "#0000ff", 255},
      {&KxNamedColor03, "#afd6ff", 255},
      {&KxNamedColor04, "#dcaf5a", 255},
      {&KxNamedColor05, "#af7559", 255},
      {&KxNamedColor06, "#f5af91", 255},
      {&KxNamedColor07, "#00ffff", 255},
      {&KxNamedColor08, "#000080", 255},
      {&KxNamedColor09, "#660000", 255},
      {&KxNamedColor10, "#008080", 255},
      {&KxNamedColor11, "#008000", 255},
      {&KxNamedColor12, "#404040", 255},
      {&KxNamedColor13, "#800080", 255},
      {&KxNamedColor14, "#aa5500", 255},
      {&KxNamedColor15, "#5e005e", 255},
      {&KxNamedColor16, "#aa0000", 255},
      {&KxNamedColor17, "#a00042", 255},
      {&KxNamedColor18, "#ff4c4c", 255},
      {&KxNamedColor19, "#808000", 255},
      {&KxNamedColor20, "#ffdc46", 255},
      {&KxNamedColor21, "#00ff00", 255},
      {&KxNamedColor22, "#2e8b57", 255},
      {&KxNamedColor23, "#98ffb3", 255},
      {&KxNamedColor24, "#b4b4b4", 255},
      {&KxNamedColor25, "#ff0065", 255},
      {&KxNamedColor26, "#a0a0ff", 255},
      {&KxNamedColor27, "#b8a042", 255},
      {&KxNamedColor28, "#a0ffa0", 255},
      {&KxNamedColor29, "#bfbfbf", 255},
      {&KxNamedColor30, "#ff8c4b", 255},
      {&KxNamedColor31, "#ff8cff", 255},
      {&KxNamedColor32, "#ff7c70", 255},
      {&KxNamedColor33, "#aaff00", 255},
      {&KxNamedColor34, "#c000c0", 255},
      {&KxNamedColor35, "#ff9c00", 255},
      {&KxNamedColor36, "#7070ff", 255},
      {&KxNamedColor37, "#8c704c", 255},
      {&KxNamedColor38, "#8cff8c", 255},
      {&KxNamedColor39, "#ff7042", 255},
      {&KxNamedColor40, "#ff00ff", 255},
      {&KxNamedColor41, "#ff7070", 255},
      {&KxNamedColor42, "#ffff70", 255},
      {&KxNamedColor43, "#4f4600", 255},
      {&KxNamedColor44, "#455e45", 255},
      {&KxNamedColor45, "#534c42", 255},
      {&KxNamedColor46, "#ff8000", 255},
      {&KxNamedColor47, "#8c8c87", 255},
      {&KxNamedColor48, "#ff0080", 255},
      {&KxNamedColor49, "#ffabbb", 255},
      {&KxNamedColor50, "#aa00ff", 255},
      {&KxNamedColor51, "#ff0000", 255},
      {&KxNamedColor52, "#ff4500", 255},
      {&KxNamedColor53, "#4747b8", 255},
      {&KxNamedColor54, "#00fa6d", 255},
      {&KxNamedColor55, "#f0f0eb", 255},
      {&KxNamedColor56, "#3a90ff", 255},
      {&KxNamedColor57, "#ffffff", 0},
  };
  // Fails if the table does not list exactly 57 entries, one per constant.
  ASSERT_EQ(std::size(cases), 57u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    // GetText(false) leaves out alpha, so alpha is checked separately; only KxNamedColor57 has 0.
    EXPECT_EQ(cases[i].color->GetText(false), cases[i].text) << "KxNamedColor" << i + 1;
    EXPECT_EQ(cases[i].color->GetAlpha(), cases[i].alpha) << "KxNamedColor" << i + 1;
  }
}

}  // namespace
