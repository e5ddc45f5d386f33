#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvento::rt {

// Converts a text from the DOS code page 850 into the Windows ANSI code page
// 1252. Bytes below 128 stay; every letter and sign that 1252 also has maps to
// its place there; the rest (box drawing, a few rare letters) becomes "?".
// Pure; safe from any thread.
std::string ConvToAnsiCP(std::string_view cp850);

// True when the bytes are well-formed UTF-8: no overlong forms, no encoded
// surrogates, nothing past U+10FFFF, no sequence cut short.
bool IsUtf8(std::string_view bytes);

// Windows-1252 bytes in UTF-8; the five bytes 1252 leaves unassigned (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters of that number.
std::string AnsiToUtf8(std::string_view cp1252);

// The inverse of AnsiToUtf8: the Windows-1252 bytes of a UTF-8 text; nullopt
// for bytes that are not UTF-8 or a character that no byte stands for.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8);

// The text in UTF-8: unchanged when it is UTF-8 already, else read as
// Windows-1252. Texts joined from pieces of both kinds stay readable when
// each piece goes through this first.
std::string AsUtf8(std::string_view text);

}  // namespace kalvento::rt
