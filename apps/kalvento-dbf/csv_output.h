#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/db/dbf_header.h"
#include "runtime/value.h"

namespace kalvento::dbf {

// One CSV line (RFC 4180: fields with comma, quote or line break are quoted,
// quotes doubled), ended with "\n".
void WriteCsvLine(std::ostream& out, const std::vector<std::string>& fields);

// A field as CSV text, from its value as read and the bytes `stored` in the
// record: character fields without their padding (trailing blanks, NUL bytes
// read as blanks), memo texts whole, numbers as the digits stored (a blank
// number as 0 with the field's decimals), dates as YYYY-MM-DD (empty for the
// empty date), logicals T/F.
std::string CsvText(const rt::Value& value, const rt::db::FieldInfo& field,
                    std::string_view stored);

}  // namespace kalvento::dbf
