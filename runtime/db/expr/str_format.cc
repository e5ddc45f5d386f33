#include "runtime/db/expr/str_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kalvento::rt::db {
namespace {

double Pow10(int n) {
  static const double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
  return n >= 0 && n <= 10 ? kPowers[n] : std::pow(10.0, n);
}

// The decimal digits of a whole, non-negative double, exactly.
std::string WholeDigits(double units) {
  char buf[400];  // the largest double has 309 digits
  std::to_chars_result r;
  if (units < 1e18)  // the common case, as an integer (several times faster)
    r = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned long long>(units));
  else
    r = std::to_chars(buf, buf + sizeof buf, units, std::chars_format::fixed, 0);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

}  // namespace

std::string FormatNumber(double value, int width, int decimals) {
  if (width <= 0) return std::string();
  const std::string stars(static_cast<size_t>(width), '*');
  decimals = std::clamp(decimals, 0, 30);
  if (!std::isfinite(value)) return stars;
  double scaled = value * Pow10(decimals);
  // A nudge of a few units in the last place, so that 2.675 (stored as
  // 2.67499999...) rounds to 2.68 as it reads.
  scaled += std::copysign(std::fabs(scaled) * 1e-13, scaled);
  double units = std::round(std::fabs(scaled));  // half away from zero
  if (!std::isfinite(units)) return stars;
  std::string digits = WholeDigits(units);
  if (digits.size() <= static_cast<size_t>(decimals))
    digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
  std::string text;
  if (std::signbit(scaled) && units != 0) text.push_back('-');  // no "-0.00"
  text.append(digits, 0, digits.size() - static_cast<size_t>(decimals));
  if (decimals > 0) {
    text.push_back('.');
    text.append(digits, digits.size() - static_cast<size_t>(decimals));
  }
  if (text.size() > static_cast<size_t>(width)) return stars;
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

}  // namespace kalvento::rt::db
