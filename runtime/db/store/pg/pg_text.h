#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvento::rt::db {

// Conversions between the bytes of a table's fields and what the database
// holds. Pure functions; thread-safe.

// Windows-1252 bytes as UTF-8. Every byte has its own character (the five that
// 1252 leaves unassigned become the C1 controls of the same number), so that
// Utf8ToCp1252 gives back exactly the bytes that went in. NUL has no place in a
// database text: nullopt.
std::optional<std::string> Cp1252ToUtf8(std::string_view bytes);
// The inverse; nullopt for a character that no byte stands for (a text some
// other program put into the database).
std::optional<std::string> Utf8ToCp1252(std::string_view utf8);

// Key bytes as a bytea literal ("\x41ff") and back from the server's hex output.
std::string ByteaLiteral(std::string_view bytes);
std::string FromByteaHex(std::string_view text);

}  // namespace kalvento::rt::db
