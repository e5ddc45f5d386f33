#pragma once

#include <string>
#include <string_view>

namespace kalvento::rt {

// Converts a text from the DOS code page 850 into the Windows ANSI code page
// 1252. Bytes below 128 stay; every letter and sign that 1252 also has maps to
// its place there; the rest (box drawing, a few rare letters) becomes "?".
// Pure; safe from any thread.
std::string ConvToAnsiCP(std::string_view cp850);

}  // namespace kalvento::rt
