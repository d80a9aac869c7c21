/*
 * Scales 32-bit integers through a 64-bit product, which cannot overflow.
 */
#include "platform/win_types.h"

#include <algorithm>
#include <limits>

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  int64_t num = static_cast<int64_t>(a) * b;
  int64_t den = c;
  // With the sign moved to the numerator one rounding rule serves: 7 * 1 / -2 becomes (-7 - 1) / 2
  // = -4.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  // Round half away from zero.
  int64_t q = num >= 0 ? (num + den / 2) / den : (num - den / 2) / den;
  // The lowest 32-bit value, -2147483648, is refused too.
  if (q > std::numeric_limits<int32_t>::max() || q < -std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(q);
}
