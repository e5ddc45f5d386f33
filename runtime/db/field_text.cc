/*
 * Parses field texts strictly. Numbers are checked character by character before from_chars
 * converts them, dates must be eight digits that Date::FromDtos accepts, and memo references are
 * built up digit by digit with an overflow bound. Numbers and memo blocks are stripped of blank or
 * NUL padding by Trimmed, while dates check their padding themselves.
 */
#include "runtime/db/field_text.h"

#include <charconv>
#include <cmath>

namespace kalvento::rt::db {
namespace {

bool IsPad(char c) { return c == ' ' || c == '\0'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text without its padding on either side.
std::string_view Trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsPad(s[b])) ++b;
  while (e > b && IsPad(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

std::optional<double> ParseNumericText(std::string_view text) {
  std::string_view t = Trimmed(text);
  // A blank field reads as 0 rather than as damage.
  if (t.empty()) return 0.0;
  size_t i = 0;
  bool negative = false;
  if (t[0] == '-' || t[0] == '+') negative = t[i++] == '-';
  size_t digits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    size_t after = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++after;
    if (after == 0) return std::nullopt;
    digits += after;
  }
  if (digits == 0 || i != t.size()) return std::nullopt;
  // The sign is cut off because from_chars does not accept a leading '+'; the sign is applied
  // afterwards.
  std::string_view number = t.substr(t[0] == '-' || t[0] == '+' ? 1 : 0);
  double v = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(v))
    return std::nullopt;
  return negative ? -v : v;
}

std::optional<Date> ParseDateText(std::string_view text) {
  bool empty = true;
  // An empty text, or one made only of blanks, NULs and zeros such as "00000000", gives the empty
  // date.
  for (char c : text) empty = empty && (IsPad(c) || c == '0');
  if (empty) return Date();
  if (text.size() != 8) return std::nullopt;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
  }
  Date d = Date::FromDtos(text);
  if (d.empty()) return std::nullopt;
  return d;
}

std::optional<bool> ParseLogicalText(char c) {
  switch (c) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
      return true;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
    case '?':
    case ' ':
    case '\0':
      return false;
    default:
      return std::nullopt;
  }
}

std::optional<uint64_t> ParseMemoBlockText(std::string_view text) {
  std::string_view t = Trimmed(text);
  uint64_t block = 0;
  for (char c : t) {
    // Twenty digits would overflow; no memo file holds that many blocks.
    if (!IsDigit(c) || block > 100000000000000000ull) return std::nullopt;
    block = block * 10 + static_cast<uint64_t>(c - '0');
  }
  return block;
}

}  // namespace kalvento::rt::db
