/*
 * Converts text between code page 850, Windows-1252 and UTF-8 using only constant tables.
 * Utf8ToAnsi refuses whatever IsUtf8 rejects, and AsUtf8 uses IsUtf8 to choose between keeping the
 * text and converting it. AnsiToUtf8 and Utf8ToAnsi use the same table for bytes 0x80 to 0x9F, so
 * one reverses the other.
 */
#include "runtime/code_page.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kalvento::rt {
namespace {

// Code page 850 bytes 0x80 to 0xFF as code page 1252 bytes; 0x3F ("?") where 1252
// has no such character.
constexpr std::array<uint8_t, 128> kCp850To1252 = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, 0x83,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0xC1, 0xC2, 0xC0, 0xA9, 0x3F, 0x3F, 0x3F, 0x3F, 0xA2, 0xA5, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0xE3, 0xC3, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0xA4,
    0xF0, 0xD0, 0xCA, 0xCB, 0xC8, 0x3F, 0xCD, 0xCE, 0xCF, 0x3F, 0x3F, 0x3F, 0x3F, 0xA6, 0xCC, 0x3F,
    0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0xFE, 0xDE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0xB4,
    0xAD, 0xB1, 0x3F, 0xBE, 0xB6, 0xA7, 0xF7, 0xB8, 0xB0, 0xA8, 0xB7, 0xB9, 0xB3, 0xB2, 0x3F, 0xA0,
};

// Windows-1252 code points for the bytes 0x80 to 0x9F; the byte itself where
// 1252 leaves it unassigned.
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes one to three bytes, enough for any code up to 0xFFFF; callers pass single bytes or
// entries of a 16-bit table. Byte 0xE9 gives 0xC3 0xA9.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

bool IsUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const uint8_t c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) low = 0xA0;   // no overlong forms
      if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
      // Lead bytes 0x80 to 0xC1 and 0xF5 and above fail: continuation bytes cannot start a
      // sequence, and 0xC0 and 0xC1 could only start overlong forms.
      return false;
    }
    // The length check comes first, so no byte past the end is read; only the second byte has a
    // narrowed range, the rest need the 10xxxxxx pattern.
    if (n - i < len || p[i + 1] < low || p[i + 1] > high) return false;
    for (size_t k = 2; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

std::string AnsiToUtf8(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size() + cp1252.size() / 8);
  for (char c : cp1252) {
    auto byte = static_cast<uint8_t>(c);
    // Only 0x80 to 0x9F go through the table; every other byte keeps its own value as its code
    // point.
    AppendUtf8(out, byte >= 0x80 && byte <= 0x9F ? kCp1252High[byte - 0x80] : byte);
  }
  return out;
}

std::optional<std::string> Utf8ToAnsi(std::string_view utf8) {
  if (!IsUtf8(utf8)) return std::nullopt;
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<uint8_t>(utf8[i]);
    const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // 0x7F >> len keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. C3 A9 gives 3 << 6 | 0x29 = 0xE9, written as byte 0xE9.
    uint32_t code = len == 1 ? lead : lead & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) code = (code << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    i += len;
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
      out += static_cast<char>(code);
      continue;
    }
    // Codes from 0x80 to 0x9F, and those above 0xFF, are looked up in the table; the place found
    // plus 0x80 is the byte. Four-byte characters exceed every 16-bit entry and so end in nullopt.
    auto high = std::find(kCp1252High.begin(), kCp1252High.end(), code);
    if (high == kCp1252High.end()) return std::nullopt;
    out += static_cast<char>(0x80 + (high - kCp1252High.begin()));
  }
  return out;
}

std::string AsUtf8(std::string_view text) {
  return IsUtf8(text) ? std::string(text) : AnsiToUtf8(text);
}

std::string ConvToAnsiCP(std::string_view cp850) {
  std::string out(cp850);
  for (char& c : out) {
    auto byte = static_cast<uint8_t>(c);
    // Bytes below 0x80 stay as they are; the others index the table at byte minus 0x80.
    if (byte >= 0x80) c = static_cast<char>(kCp850To1252[byte - 0x80]);
  }
  return out;
}

}  // namespace kalvento::rt
