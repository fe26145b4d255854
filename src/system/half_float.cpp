#include "system/half_float.h"

#include <cmath>

namespace KxPlatform {

namespace half_detail {

[[gnu::cold, gnu::noinline]] void RaiseOverflow() {
  // volatile keeps the compiler from folding the product at build time, so
  // the multiplication really runs and sets the overflow flag.
  volatile float x = 1e10f;
  for (int i = 0; i < 10; ++i) x = x * x;
}

}  // namespace half_detail

bool KxIsNaNOrInf(float f) {
  const int c = std::fpclassify(f);
  return c == FP_NAN || c == FP_INFINITE;
}

bool KxIsNaNOrInf(double d) {
  const int c = std::fpclassify(d);
  return c == FP_NAN || c == FP_INFINITE;
}

}  // namespace KxPlatform
