#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvento::rt::db {

// Conversions between the bytes of a table's fields and what the database
// holds. Pure functions; thread-safe.

// Windows-1252 bytes as UTF-8 (AnsiToUtf8: every byte has its own character,
// so Utf8ToAnsi gives back exactly the bytes that went in). NUL has no place
// in a database text: nullopt.
std::optional<std::string> Cp1252ToUtf8(std::string_view bytes);

// Key bytes as a bytea literal ("\x41ff") and back from the server's hex output.
std::string ByteaLiteral(std::string_view bytes);
std::string FromByteaHex(std::string_view text);

}  // namespace kalvento::rt::db
