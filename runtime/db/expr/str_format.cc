#include "runtime/db/expr/str_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kalvento::rt::db {
namespace {

// Below 2^53 every whole double is a whole number of at most 16 digits whose
// shortest decimal form is the number itself.
constexpr double kExactWholeLimit = 9007199254740992.0;

// The largest double has 309 digits before the point; with 30 decimals and a
// carry that is 340 digits.
constexpr size_t kMaxUnitDigits = 400;

// `magnitude` (finite, not negative) times 10^decimals rounded half away from
// zero, as decimal digits without leading zeros (none for zero), into `out`;
// returns how many. The rounding works on the shortest decimal form of the
// number, the digits that read back as the same double: 2.675 (stored as
// 2.67499999...) has the form "2.675" and rounds to 2.68, and no digit beyond
// those the number was written with is ever made up.
size_t RoundedUnits(double magnitude, int decimals, char* out) {
  const size_t zeros = static_cast<size_t>(decimals);
  if (magnitude < kExactWholeLimit && magnitude == std::trunc(magnitude)) {
    // The common case of a whole number, as an integer (several times faster).
    if (magnitude == 0) return 0;
    char* end = std::to_chars(out, out + 20, static_cast<uint64_t>(magnitude)).ptr;
    std::memset(end, '0', zeros);
    return static_cast<size_t>(end - out) + zeros;
  }
  // Shortest form in scientific notation: "d.ddde+XX", value 0.dddd * 10^point.
  char form[40];
  const char* end = std::to_chars(form, form + sizeof form, magnitude,
                                  std::chars_format::scientific).ptr;
  char digits[24];
  size_t count = 0;
  const char* p = form;
  digits[count++] = *p++;
  if (*p == '.') {
    for (++p; *p != 'e'; ++p) digits[count++] = *p;
  }
  ++p;  // 'e'
  if (*p == '+') ++p;
  int exponent = 0;
  std::from_chars(p, end, exponent);
  const long keep = static_cast<long>(exponent) + 1 + decimals;  // digits that stay
  if (keep < 0) return 0;  // below half a unit of the last place
  if (keep == 0) {
    if (digits[0] < '5') return 0;
    out[0] = '1';
    return 1;
  }
  const size_t kept = static_cast<size_t>(keep);
  if (kept >= count) {
    std::memcpy(out, digits, count);
    std::memset(out + count, '0', kept - count);
    return kept;
  }
  std::memcpy(out, digits, kept);
  if (digits[kept] < '5') return kept;
  size_t i = kept;
  while (i > 0 && out[i - 1] == '9') out[--i] = '0';
  if (i > 0) {
    ++out[i - 1];
    return kept;
  }
  std::memmove(out + 1, out, kept);  // 99.96 -> 100.0: one digit more
  out[0] = '1';
  return kept + 1;
}

}  // namespace

std::string FormatNumber(double value, int width, int decimals) {
  if (width <= 0) return std::string();
  const size_t size = static_cast<size_t>(width);
  decimals = std::clamp(decimals, 0, 30);
  if (!std::isfinite(value)) return std::string(size, '*');
  char units[kMaxUnitDigits];
  const size_t n = RoundedUnits(std::fabs(value), decimals, units);
  const size_t fraction = static_cast<size_t>(decimals);
  const bool minus = std::signbit(value) && n > 0;  // no "-0.00"
  const size_t whole = n > fraction ? n - fraction : 1;  // "0" before the point
  const size_t length = (minus ? 1 : 0) + whole + (fraction > 0 ? fraction + 1 : 0);
  if (length > size) return std::string(size, '*');
  std::string text(size, ' ');
  char* p = text.data() + (size - length);
  if (minus) *p++ = '-';
  if (n > fraction) {
    std::memcpy(p, units, n - fraction);
    p += n - fraction;
  } else {
    *p++ = '0';
  }
  if (fraction > 0) {
    *p++ = '.';
    const size_t given = std::min(n, fraction);
    std::memset(p, '0', fraction - given);
    std::memcpy(p + (fraction - given), units + (n - given), given);
  }
  return text;
}

}  // namespace kalvento::rt::db
