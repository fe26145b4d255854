/*
 * Converts KxColor to and from "#rrggbb" or "#rrggbbaa" text. ParseColorText checks the form and
 * converts every pair into a ParsedColor, returning a status. SetText and TrySetText share it and
 * differ in message level and in what they store on bad digits; on every other failure the colour
 * is left unchanged. WarnLimited holds the message used by the clamping constructors. The text
 * reaches KxGlobalErrorHandler as a format argument, so a '%' in it is printed, not interpreted.
 */
#include "system/color.h"

#include "system/error_handler.h"
#include "system/string_util.h"

namespace KxSystem {
namespace {

// color_test.cpp compares these message texts character for character.
constexpr char kEmptyText[] = "KxColor::SetText(const std::string &text) - Empty paramater";
constexpr char kInvalidText[] = "KxColor::SetText(const std::string &text) - Invalid paramater '%s'";

enum class TextStatus { kOk, kEmpty, kBadForm, kBadDigits };

struct ParsedColor {
  uint8_t r = 255, g = 255, b = 255, a = 255;
};

// One two-character field through the radix-16 integer parser, so that its
// rules (blanks, sign) hold here too; the low byte of the value is kept.
bool ParsePair(const std::string& text, size_t pos, uint8_t& out) {
  // Starts at 0: the tests expect a pair that does not convert to leave 0, as in "#000000zz",
  // which gives alpha 0.
  int value = 0;
  const bool ok = KxStringToInt(text.substr(pos, 2), value, 16);
  // The cast through unsigned keeps the low byte even for a negative value: "-1" gives 255.
  out = static_cast<uint8_t>(static_cast<unsigned int>(value) & 0xffu);
  return ok;
}

// Every field is converted even after a failure, as the alpha value of a bad
// text is kept.
TextStatus ParseColorText(const std::string& text, ParsedColor& out) {
  if (text.empty()) return TextStatus::kEmpty;
  // Only texts of 7 or 9 characters that start with '#' reach the digits; "#1234567" stops here.
  if (text[0] != '#' || (text.size() != 7 && text.size() != 9)) return TextStatus::kBadForm;
  bool ok = ParsePair(text, 1, out.r);
  ok &= ParsePair(text, 3, out.g);
  ok &= ParsePair(text, 5, out.b);
  // Alpha is set to 255 before the optional fourth pair, so a 7-character text gives an opaque
  // colour.
  out.a = 255;
  if (text.size() == 9) ok &= ParsePair(text, 7, out.a);
  return ok ? TextStatus::kOk : TextStatus::kBadDigits;
}

}  // namespace

void KxColor::WarnLimited() {
  KxErrorHandler::Warning(KxGlobalErrorHandler,
                          "%s() accepts color values between 0 and 255. Values have been limited to this range.",
                          "KxColor");
}

std::string KxColor::GetText(bool withAlpha) const {
  static constexpr char kHex[] = "0123456789abcdef";
  // Pre-filled with '#'. Only index 0 keeps it; the loop writes two digits per byte, so 10 gives
  // "0a" at indexes 1 and 2.
  std::string s(withAlpha ? 9 : 7, '#');
  const uint8_t bytes[4] = {r_, g_, b_, a_};
  for (size_t i = 0; i < (withAlpha ? 4u : 3u); ++i) {
    s[1 + 2 * i] = kHex[bytes[i] >> 4];
    s[2 + 2 * i] = kHex[bytes[i] & 0xf];
  }
  return s;
}

void KxColor::SetText(const std::string& text) {
  ParsedColor p;
  switch (ParseColorText(text, p)) {
    case TextStatus::kEmpty:
      KxErrorHandler::Error(KxGlobalErrorHandler, kEmptyText);
      return;
    case TextStatus::kBadForm:
      KxErrorHandler::Error(KxGlobalErrorHandler, kInvalidText, text.c_str());
      return;
    case TextStatus::kBadDigits:
      // Bad digits give white red, green and blue, but the alpha parsed from the text is kept.
      r_ = g_ = b_ = 255;
      a_ = p.a;
      KxErrorHandler::Error(KxGlobalErrorHandler, kInvalidText, text.c_str());
      return;
    case TextStatus::kOk:
      break;
  }
  r_ = p.r;
  g_ = p.g;
  b_ = p.b;
  a_ = p.a;
}

bool KxColor::TrySetText(const std::string& text) {
  ParsedColor p;
  switch (ParseColorText(text, p)) {
    case TextStatus::kEmpty:
      KxErrorHandler::Warning(KxGlobalErrorHandler, kEmptyText);
      return false;
    case TextStatus::kBadForm:
    case TextStatus::kBadDigits:
      KxErrorHandler::Warning(KxGlobalErrorHandler, kInvalidText, text.c_str());
      return false;
    case TextStatus::kOk:
      break;
  }
  // Members are written only after kOk, so any failure leaves the colour as it was.
  r_ = p.r;
  g_ = p.g;
  b_ = p.b;
  a_ = p.a;
  return true;
}

}  // namespace KxSystem
