#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/code_page.h"
#include "runtime/date.h"
#include "runtime/db/store/table_store.h"

namespace kalvento::dbf {

// The tool's edge between the user's texts and a table's. Arguments, seek
// keys, CSV output and messages are UTF-8 (the locale of these systems); a
// table holds its texts in its code page: a DBF file's language byte names
// it, a table in the database holds the runtime's Windows-1252.

rt::CodePage TableCodePage(rt::db::TableStore& table);

// A UTF-8 text of the user as the table's bytes. A text that is not UTF-8,
// or a character the code page has no byte for, is a RuntimeError naming the
// character and `what` (e.g. "Feld NAME"), before anything is written.
std::string ToTable(std::string_view userText, rt::CodePage page, const std::string& what);

// A table's bytes as UTF-8 for the user.
std::string ToUser(std::string_view tableText, rt::CodePage page);

// A date as users type it: 31.01.2024 (also 1.2.2024), 20240131 or
// 2024-01-31; nullopt for anything else, an impossible day included.
std::optional<rt::Date> UserDate(std::string_view text);

// "1 Satz", "3 Sätze": a count with the noun in its number.
std::string Counted(uint64_t n, const char* one, const char* many);

}  // namespace kalvento::dbf
