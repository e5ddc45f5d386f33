/*
 * Turns decoded field values into CSV text and writes CSV lines. CsvText chooses by field type.
 * Number fields come from the stored bytes rather than from the value, and character fields lose
 * their padding. WriteCsvLine quotes only fields that need it.
 */
#include "apps/kalvento-dbf/csv_output.h"

namespace kalvento::dbf {
namespace {

// Blanks and NUL bytes both count as padding around stored digits.
bool IsPad(char c) { return c == ' ' || c == '\0'; }

}  // namespace

void WriteCsvLine(std::ostream& out, const std::vector<std::string>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out << ',';
    const std::string& f = fields[i];
    // A field without comma, quote, CR or LF is written as it is.
    if (f.find_first_of(",\"\r\n") == std::string::npos) {
      out << f;
      continue;
    }
    out << '"';
    for (char c : f) {
      // Quotes are doubled inside the quoted field: a"b becomes "a""b".
      if (c == '"') out << '"';
      out << c;
    }
    out << '"';
  }
  out << '\n';
}

std::string CsvText(const rt::Value& value, const rt::db::FieldInfo& field,
                    std::string_view stored) {
  switch (field.type) {
    case 'C': {
      // NUL bytes are padding some writers use in place of blanks.
      std::string t = value.text();
      for (char& c : t) {
        if (c == '\0') c = ' ';
      }
      while (!t.empty() && t.back() == ' ') t.pop_back();
      return t;
    }
    case 'M':
      return value.text();
    case 'N':
    case 'F': {
      // The digits as stored: a double would change numbers of more than 15 digits.
      size_t b = 0, e = stored.size();
      while (b < e && IsPad(stored[b])) ++b;
      while (e > b && IsPad(stored[e - 1])) --e;
      if (b < e) return std::string(stored.substr(b, e - b));
      // A blank number field with 2 decimals gives "0.00"; with none, "0".
      return field.decimals > 0 ? "0." + std::string(static_cast<size_t>(field.decimals), '0')
                                : "0";
    }
    case 'L':
      return value.logical() ? "T" : "F";
    case 'D': {
      if (value.date().empty()) return {};
      std::string d = value.date().Dtos();
      // Dtos gives YYYYMMDD, and dashes are inserted after the year and the month.
      return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
    }
    default:
      // Any other field type yields an empty cell.
      return {};
  }
}

}  // namespace kalvento::dbf
