#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/date.h"

namespace kalvento::rt::db {

// The texts stored in DBF fields, read strictly: each parser returns the value
// of a sound field text and nothing for damage, so that a damaged field is
// reported instead of being read as some other value. Blank means blanks or
// NUL bytes (the padding some writers use). Pure functions; thread-safe.

// N and F fields: blank (0), or blanks, an optional sign, digits with an optional
// point and more digits, blanks. Nothing else ("1 2", "0x1F", "1e5", "12,5").
std::optional<double> ParseNumericText(std::string_view text);

// D fields: blank, or zeros and blanks only (an empty date as some writers store
// it), or YYYYMMDD naming a real day of the years 1 to 9999.
std::optional<Date> ParseDateText(std::string_view text);

// L fields: T t Y y true; F f N n false; '?' or blank unknown, read as false.
std::optional<bool> ParseLogicalText(char c);

// M fields: the first memo block as decimal digits with blanks or zeros before
// them; blank is 0 (no memo). The number is not limited to 32 bits, so that a
// reference beyond the memo file is seen as such rather than wrapping round.
std::optional<uint64_t> ParseMemoBlockText(std::string_view text);

}  // namespace kalvento::rt::db
