#pragma once

#include <cstdint>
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

// The code pages a table's texts can be stored in, named by the language
// byte of its DBF header (byte 29).
enum class CodePage { kWindows1252, kCp437, kCp850 };

// The code page of a language byte: 0x01 and the other code-page-437 drivers
// code page 437, 0x02 and the other 850 drivers code page 850; 0x03, 0x57 to
// 0x59, 0 and every byte not known here Windows-1252, the system's own.
CodePage CodePageOfLanguageByte(uint8_t language);

// The language byte a new table in that code page gets (0x03, 0x01, 0x02).
uint8_t LanguageByteOf(CodePage page);

// "Windows-1252", "Codepage 437", "Codepage 850": for messages.
const char* CodePageName(CodePage page);

// Bytes of the code page in UTF-8. Every byte has a character of its own, so
// FromUtf8 gives back exactly the bytes that went in.
std::string ToUtf8(std::string_view bytes, CodePage page);

// The bytes of a UTF-8 text in the code page; nullopt when it is not UTF-8
// or holds a character the code page has no byte for. `refused`, when given,
// then receives that character (UTF-8), or stays empty for text that is not
// UTF-8.
std::optional<std::string> FromUtf8(std::string_view utf8, CodePage page,
                                    std::string* refused = nullptr);

}  // namespace kalvento::rt
