/*
 * Converts between typed values and the fixed-width texts of a record's fields. Reading goes
 * through the strict parsers of field_text, and DecodePlainField turns their failure into a fault
 * message built with QuotedFieldText. Writing checks the value's type first and only then fills
 * the field's bytes, with numbers laid out by FormatNumber. Memo references are written by their
 * own function as ten right-aligned digits.
 */
#include "runtime/db/field_codec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/db/expr/str_format.h"
#include "runtime/db/field_text.h"
#include "runtime/runtime_error.h"

namespace kalvento::rt::db {
namespace {

// A number as a person would write it (12345, 0.1, 1e+20), not with the six
// fixed decimals of std::to_string.
std::string ShortestNumber(double v) {
  // %.15g gives at most fifteen significant digits and drops trailing zeros, so 0.1 prints as
  // "0.1" and 1e20 as "1e+20".
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

}  // namespace

std::string QuotedFieldText(std::string_view raw) {
  std::string out = "\"";
  for (char c : raw) {
    unsigned char u = static_cast<unsigned char>(c);
    // Control bytes below 0x20 and DEL become \xNN, so "1\t2" shows as "1\x092" inside the quotes;
    // bytes from 0x80 up are kept as they are.
    if (u >= 0x20 && u != 0x7F) {
      out.push_back(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    }
  }
  return out + "\"";
}

std::optional<Value> DecodePlainField(const FieldInfo& f, std::string_view raw,
                                      std::string* fault) {
  switch (f.type) {
    case 'C':
      return Value(std::string(raw));
    case 'N':
    case 'F': {
      std::optional<double> v = ParseNumericText(raw);
      // A failed parse leaves the switch by break and reaches the fault message below instead of
      // returning a value.
      if (!v) break;
      return Value(*v);
    }
    case 'L': {
      std::optional<bool> v = ParseLogicalText(raw[0]);
      if (!v) break;
      return Value(*v);
    }
    case 'D': {
      std::optional<Date> v = ParseDateText(raw);
      if (!v) break;
      return Value(*v);
    }
    default:
      // Field types without a case here, memos included, decode to a nil Value and never set
      // `fault`.
      return Value();
  }
  const char* what = f.type == 'L' ? "kein logischer Wert: " : f.type == 'D' ? "kein Datum: "
                                                                               : "keine Zahl: ";
  *fault = what + QuotedFieldText(raw);
  return std::nullopt;
}

void EncodePlainField(const FieldInfo& f, const Value& value, char* out) {
  const size_t len = static_cast<size_t>(f.length);
  // The type is checked before anything is copied, so throwing here leaves `out` untouched.
  auto wrongType = [&](const char* wanted) {
    throw RuntimeError("data type error", "Feld " + f.name + " erwartet " + wanted + ", erhalten " +
                                              std::string(1, value.typeLetter()));
  };
  switch (f.type) {
    case 'C': {
      if (!value.isText()) wrongType("Text");
      const std::string& t = value.text();
      size_t n = std::min(len, t.size());
      std::memcpy(out, t.data(), n);
      std::memset(out + n, ' ', len - n);
      return;
    }
    case 'N':
    case 'F': {
      if (!value.isNumber()) wrongType("Zahl");
      double v = value.number();
      // FormatNumber always returns exactly f.length characters for a positive length, so all len
      // bytes are copied; a number too wide for the field comes back as all asterisks, which the
      // next check catches.
      std::string text = FormatNumber(v, f.length, f.decimals);
      // A number that does not fit would be stored as asterisks, losing it.
      if (text[0] == '*')
        throw RuntimeError("Zahl passt nicht in das Feld " + f.name,
                           ShortestNumber(v) + " bei Länge " + std::to_string(f.length));
      std::memcpy(out, text.data(), len);
      return;
    }
    case 'L':
      if (!value.isLogical()) wrongType("logischen Wert");
      *out = value.logical() ? 'T' : 'F';
      return;
    case 'D':
      if (!value.isDate()) wrongType("Datum");
      std::memcpy(out, value.date().Dtos().data(), 8);
      return;
    case 'M':
      if (!value.isText()) wrongType("Text");
      // A memo with text leaves `out` unchanged here; its reference is written separately through
      // EncodeMemoReference.
      if (value.text().empty()) std::memset(out, ' ', len);
      return;
    default:
      return;
  }
}

void EncodeMemoReference(uint32_t number, char* out) {
  char text[16];
  // The largest uint32_t has ten digits, so %10u always yields exactly ten characters, padded with
  // blanks on the left, and the 16-byte buffer also holds the terminating NUL.
  std::snprintf(text, sizeof text, "%10u", number);
  std::memcpy(out, text, 10);
}

}  // namespace kalvento::rt::db
