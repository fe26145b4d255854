#pragma once
// KxColor: an RGBA colour of four bytes, with clamping constructors, a packed
// integer form and HTML-style hexadecimal text ("#rrggbb" or "#rrggbbaa").
//
// Two text parsers exist on purpose. `SetText` (and the text constructor) are
// for program logic: a malformed text is an error-level message, which the
// error handler treats as fatal. `TrySetText` is for text that comes from
// files or from callers outside the toolkit: the same messages are warnings
// and the result is false, so bad data never ends the process.
#include <cstdint>
#include <string>

namespace KxSystem {

class KxColor {
 public:
  // Opaque white.
  constexpr KxColor() = default;
  constexpr KxColor(const KxColor&) = default;
  constexpr KxColor& operator=(const KxColor&) = default;

  // Components above 255 are limited to 255; when any is limited, one warning
  // "KxColor() accepts color values between 0 and 255. Values have been
  // limited to this range." is issued. Alpha is 255.
  constexpr KxColor(unsigned int r, unsigned int g, unsigned int b)
      : r_(Clamp(r)), g_(Clamp(g)), b_(Clamp(b)) {
    if (r > 255 || g > 255 || b > 255) WarnLimited();
  }
  // As above, alpha limited the same way; at most one warning per colour.
  constexpr KxColor(unsigned int r, unsigned int g, unsigned int b, unsigned int a)
      : r_(Clamp(r)), g_(Clamp(g)), b_(Clamp(b)), a_(Clamp(a)) {
    if (r > 255 || g > 255 || b > 255 || a > 255) WarnLimited();
  }
  // The colour that `SetText(text)` gives, starting from opaque white.
  // Program logic only: a malformed text is fatal (see `SetText`).
  explicit KxColor(const std::string& text) { SetText(text); }

  constexpr bool operator!=(const KxColor& o) const {
    return r_ != o.r_ || g_ != o.g_ || b_ != o.b_ || a_ != o.a_;
  }
  constexpr bool operator==(const KxColor& o) const { return !(*this != o); }

  constexpr uint8_t GetRed() const { return r_; }
  constexpr uint8_t GetGreen() const { return g_; }
  constexpr uint8_t GetBlue() const { return b_; }
  constexpr uint8_t GetAlpha() const { return a_; }

  // red + green*2^8 + blue*2^16 + alpha*2^24; orders colours.
  constexpr uint32_t GetPacked() const {
    return uint32_t{r_} | uint32_t{g_} << 8 | uint32_t{b_} << 16 | uint32_t{a_} << 24;
  }

  // "#" and two lower-case hex digits for red, green, blue, and alpha too when
  // `withAlpha` is set (whatever the alpha value).
  std::string GetText(bool withAlpha = false) const;

  // Parses "#" followed by three or four two-character fields, each read by
  // KxStringToInt in radix 16 (low byte kept); alpha is 255 with 7
  // characters. An empty text reports "KxColor::SetText(const std::string
  // &text) - Empty paramater", any other form that is not 7 or 9 characters
  // starting with '#' reports "... - Invalid paramater '<text>'"; both leave
  // the colour unchanged. A field that does not convert sets red, green and
  // blue to 255 (alpha keeps its parsed value) and reports the invalid-text
  // message. All messages are error level, fatal under the handler's fixed
  // settings: never pass text from data here, use `TrySetText`.
  void SetText(const std::string& text);

  // The same parse for text from data: the same messages at warning level,
  // false on failure with the colour left unchanged, true otherwise.
  [[nodiscard]] bool TrySetText(const std::string& text);

 private:
  static constexpr uint8_t Clamp(unsigned int v) { return static_cast<uint8_t>(v > 255 ? 255 : v); }
  [[gnu::cold]] static void WarnLimited();

  uint8_t r_ = 255;
  uint8_t g_ = 255;
  uint8_t b_ = 255;
  uint8_t a_ = 255;
};

// Named colours, fixed before any dynamic initialiser runs. All opaque except
// KxNamedColor57, which is white with alpha 0.
extern const KxColor KxNamedColor01, KxNamedColor02, KxNamedColor03, KxNamedColor04,
    KxNamedColor05, KxNamedColor06, KxNamedColor07, KxNamedColor08, KxNamedColor09,
    KxNamedColor10, KxNamedColor11, KxNamedColor12, KxNamedColor13, KxNamedColor14,
    KxNamedColor15, KxNamedColor16, KxNamedColor17, KxNamedColor18, KxNamedColor19,
    KxNamedColor20, KxNamedColor21, KxNamedColor22, KxNamedColor23, KxNamedColor24,
    KxNamedColor25, KxNamedColor26, KxNamedColor27, KxNamedColor28, KxNamedColor29,
    KxNamedColor30, KxNamedColor31, KxNamedColor32, KxNamedColor33, KxNamedColor34,
    KxNamedColor35, KxNamedColor36, KxNamedColor37, KxNamedColor38, KxNamedColor39,
    KxNamedColor40, KxNamedColor41, KxNamedColor42, KxNamedColor43, KxNamedColor44,
    KxNamedColor45, KxNamedColor46, KxNamedColor47, KxNamedColor48, KxNamedColor49,
    KxNamedColor50, KxNamedColor51, KxNamedColor52, KxNamedColor53, KxNamedColor54,
    KxNamedColor55, KxNamedColor56, KxNamedColor57;

}  // namespace KxSystem
