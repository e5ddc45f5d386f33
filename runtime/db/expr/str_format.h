#pragma once

#include <string>

namespace kalvento::rt::db {

// STR(value, width, decimals): the number rounded half away from zero to
// `decimals` places (0 ... 30), right-aligned in `width` characters; a number
// that does not fit, or is not finite, gives `width` asterisks. The one number
// formatter of the table engine: STR, numeric index keys and numeric fields all
// show a number through it, so a stored value and the key sought for it agree.
// Pure; safe from any thread.
std::string FormatNumber(double value, int width, int decimals);

}  // namespace kalvento::rt::db
