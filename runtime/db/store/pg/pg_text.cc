/*
 * Converts a table's field bytes into forms the database takes and back. Windows-1252 text becomes
 * UTF-8, and is refused when it holds a NUL. Raw key bytes become bytea hex literals and are
 * decoded again from the server's hex output.
 */
#include "runtime/db/store/pg/pg_text.h"

#include "runtime/code_page.h"

namespace kalvento::rt::db {
namespace {

// Any character that is not a hex digit counts as 0.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace

std::optional<std::string> Cp1252ToUtf8(std::string_view bytes) {
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  return AnsiToUtf8(bytes);
}

std::string ByteaLiteral(std::string_view bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string out = "\\x";
  out.reserve(2 + bytes.size() * 2);
  for (char ch : bytes) {
    unsigned char b = static_cast<unsigned char>(ch);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

std::string FromByteaHex(std::string_view text) {
  // The leading backslash-x is optional. The loop bound drops an odd trailing digit, so "\x41ff"
  // gives the two bytes 0x41 and 0xff, and "\x41f" gives only 0x41.
  if (text.size() >= 2 && text[0] == '\\' && text[1] == 'x') text.remove_prefix(2);
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<char>(HexValue(text[i]) * 16 + HexValue(text[i + 1])));
  return out;
}

}  // namespace kalvento::rt::db
