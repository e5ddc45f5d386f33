#pragma once

#include <string>
#include <string_view>

namespace kalvento::cmail {

// Texts reach the client as bytes. Valid UTF-8 is taken as UTF-8; anything
// else is read as Windows-1252, the code page the dispatcher's own texts use.
// Pure functions, safe from any thread.

bool IsValidUtf8(std::string_view bytes);

// `bytes` as UTF-8: unchanged when valid UTF-8, else decoded from Windows-1252
// (the five bytes Windows-1252 leaves unused stand for the C1 controls).
std::string ToUtf8(std::string_view bytes);

// `bytes` as UTF-8 (as ToUtf8) with every control character, C0, DEL and C1
// alike, replaced by "?": safe to show on a terminal, which would act on them.
std::string ForTerminal(std::string_view bytes);

// True when every byte is printable ASCII (blank to tilde).
bool IsPrintableAscii(std::string_view text);

// `text` without blanks, tabs and line ends at either end.
std::string Trim(std::string_view text);

}  // namespace kalvento::cmail
