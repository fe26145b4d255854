// Line, token, number and block reading of hostile text, the way every text
// reader consumes its input: the first bytes choose the sequence of calls,
// the rest is the text. Reading always ends, and never goes backwards.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "system/byte_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t* script = data;
  constexpr size_t kScript = 4;
  KxPlatform::kxisstream in;
  in.open(data + kScript, size - kScript, false);
  std::string line;
  char token[64];
  char small[8];
  uint64_t last = in.tell();
  for (size_t step = 0; !in.Exhausted(); ++step) {
    if (step > size + 8) std::abort();  // every call consumes input or ends it
    switch ((script[step % kScript] >> (2 * (step / kScript % 4))) & 7) {
      case 0: in.getline(line); break;
      case 1: in.getline(small, sizeof small); break;
      case 2: in.gettoken(token, sizeof token); break;
      case 3: {
        double d;
        in >> d;
        in.get();
        break;
      }
      case 4: {
        int i;
        unsigned u;
        in >> i >> u;
        in.get();
        break;
      }
      case 5: in.skipline(); break;
      case 6: in.readstring(line, 3); break;
      default: in.get(); break;
    }
    const uint64_t now = in.tell();
    if (now < last || now > size - kScript) std::abort();
    last = now;
  }
  return 0;
}
