/*
 * Converts texts between the user's UTF-8 and a table's code page, reads dates in the forms users
 * type, and builds counted nouns for messages. TableCodePage picks the page that ToTable and
 * ToUser then take as an argument. ToTable throws instead of returning a partial text, so a caller
 * can convert all input before it changes the table.
 */
#include "apps/kalvento-dbf/user_text.h"

#include "runtime/db/dbf_table.h"
#include "runtime/runtime_error.h"

namespace kalvento::dbf {

rt::CodePage TableCodePage(rt::db::TableStore& table) {
  // A store with no DBF file behind it (null here) gets Windows-1252; otherwise the header's
  // language byte decides.
  const rt::db::DbfTable* file = table.dbfFile();
  return file != nullptr ? rt::CodePageOfLanguageByte(file->header().language)
                         : rt::CodePage::kWindows1252;
}

std::string ToTable(std::string_view userText, rt::CodePage page, const std::string& what) {
  std::string refused;
  std::optional<std::string> bytes = rt::FromUtf8(userText, page, &refused);
  if (bytes) return std::move(*bytes);
  // FromUtf8 failed but named no refused character, so the input was not valid UTF-8.
  if (refused.empty())
    throw rt::RuntimeError(what + ": Text ist kein gültiges UTF-8");
  throw rt::RuntimeError(what + ": Zeichen \"" + refused + "\" gibt es in der Tabelle (" +
                         rt::CodePageName(page) + ") nicht");
}

std::string ToUser(std::string_view tableText, rt::CodePage page) {
  return rt::ToUtf8(tableText, page);
}

std::optional<rt::Date> UserDate(std::string_view text) {
  // Digits of one part: 1 to `most` of them.
  auto number = [](std::string_view part, size_t fewest, size_t most) -> std::optional<int> {
    // The length is checked before the digits, so a three-digit day fails at once, and at most
    // four digits keep `v` well inside int.
    if (part.size() < fewest || part.size() > most) return std::nullopt;
    int v = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  std::optional<int> year, month, day;
  const size_t dot = text.find('.');
  const size_t dash = text.find('-');
  // A dot wins over a dash, so "1.2.2024" is day 1, month 2, year 2024, even when a dash appears
  // later in the text.
  if (dot != std::string_view::npos) {
    const size_t second = text.find('.', dot + 1);
    if (second == std::string_view::npos) return std::nullopt;
    day = number(text.substr(0, dot), 1, 2);
    month = number(text.substr(dot + 1, second - dot - 1), 1, 2);
    // The year takes everything after the second dot, so "1.2.2024.5" fails on its fifth
    // character.
    year = number(text.substr(second + 1), 4, 4);
  } else if (dash != std::string_view::npos) {
    const size_t second = text.find('-', dash + 1);
    if (second == std::string_view::npos) return std::nullopt;
    year = number(text.substr(0, dash), 4, 4);
    // The dashed form needs two-digit month and day, so "2024-1-31" is refused.
    month = number(text.substr(dash + 1, second - dash - 1), 2, 2);
    day = number(text.substr(second + 1), 2, 2);
  } else if (text.size() == 8) {
    year = number(text.substr(0, 4), 4, 4);
    month = number(text.substr(4, 2), 2, 2);
    day = number(text.substr(6, 2), 2, 2);
  }
  if (!year || !month || !day) return std::nullopt;
  rt::Date d = rt::Date::FromYmd(*year, *month, *day);
  // An empty Date from FromYmd counts as an impossible day, such as 31.02.2024.
  if (d.empty()) return std::nullopt;
  return d;
}

std::string Counted(uint64_t n, const char* one, const char* many) {
  // Only exactly 1 takes the singular, so 0 reads "0 Sätze".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace kalvento::dbf
