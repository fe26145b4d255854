// Values read from file text and binary records: numbers, truth values,
// colours, hexadecimal bit vectors and the binary form of parameters. The
// first byte picks the reader; results that read must write back and read
// again to the same value.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "system/bit_vector.h"
#include "system/color.h"
#include "system/error_handler.h"
#include "system/number_text.h"
#include "system/parameters.h"

using namespace KxSystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KxErrorLevelScope quiet(KxGlobalErrorHandler, KxErrorLevel::Error);
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The low three bits pick the reader: 0 to 5 each have a case and 6 and 7 fall to the default.
  // For example, pick 43 gives 43 % 8 = 3, the colour reader.
  switch (pick % 8) {
    case 0: {
      // The outputs start at 1, so a failed conversion must have set them to 0. The check aborts
      // only when a failure leaves them nonzero.
      double d = 1;
      float f = 1;
      if (!KxStringToDouble(text, d) && d != 0) std::abort();
      if (!KxStringToFloat(text, f) && f != 0) std::abort();
      break;
    }
    case 1: {
      // The upper five bits give the radix, 2 to 33. For example, pick 33 is case 1, and 33 >> 3 =
      // 4 gives radix 6.
      const unsigned radix = 2 + (pick >> 3) % 35;
      int64_t s = 1;
      uint64_t u = 1;
      if (KxParseSignedInRadix(text, s, radix)) {
        // A successful signed parse must fit in 32 bits. The text KxIntToString writes for it must
        // then parse back to the same value.
        if (s < INT32_MIN || s > INT32_MAX) std::abort();
        int64_t back = 0;
        if (!KxParseSignedInRadix(KxIntToString(static_cast<int>(s), radix), back, radix) || back != s)
          std::abort();
      } else if (s != 0) {
        std::abort();
      }
      if (KxParseUnsignedInRadix(text, u, radix) && u > UINT32_MAX) std::abort();
      // These conversions are only required to return without crashing; their results go
      // unchecked.
      int i = 0;
      unsigned ui = 0;
      (void)KxStringToInt(text, i, radix);
      (void)KxStringToUInt(text, ui, radix);
      break;
    }
    case 2: {
      bool b = false;
      (void)KxStringToBool(text, b);
      break;
    }
    case 3: {
      KxColor c;
      if (c.TrySetText(text)) {
        KxColor back;
        // Colours are compared by their text form: the text read back must write out the same text
        // again.
        if (!back.TrySetText(c.GetText(true)) || back.GetText(true) != c.GetText(true)) std::abort();
      }
      break;
    }
    case 4: {
      KxBitVector v;
      if (v.FromHex(text)) {
        std::string hex;
        v.ToString(hex);
        KxBitVector back;
        // The hexadecimal text written from the vector must read back to an equal vector.
        if (!back.FromHex(hex) || !(back == v)) std::abort();
      }
      break;
    }
    case 5: {
      KxBoolParameter p("fuzz", false);
      std::vector<unsigned char> bytes(text.begin(), text.end());
      if (p.Read(bytes.data(), bytes.size()) > bytes.size() + 1) std::abort();
      // The output is sized by BinarySize, so Write must fill it exactly. The second parameter
      // starts true, so Read must overwrite it, and writing it again must give identical bytes.
      std::vector<unsigned char> out(p.BinarySize());
      const size_t n = p.Write(out.data());
      KxBoolParameter back("fuzz", true);
      if (n != out.size() || back.Read(out.data(), n) != n) std::abort();
      std::vector<unsigned char> again(back.BinarySize());
      if (back.Write(again.data()) != n || again != out) std::abort();
      break;
    }
    default: {
      KxBoolParameter p("fuzz", false);
      (void)p.SetFromText(text);
      (void)p.IsLegal(text);
      (void)p.HasValue(text);
      break;
    }
  }
  return 0;
}
