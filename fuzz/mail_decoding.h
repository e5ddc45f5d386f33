#pragma once

// Decoders for the mail client's encodings, written apart from the client's
// encoders so that a fuzz target can read back what they made. Each returns
// nothing when its input is not in the form the encoder promises.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvento::fuzz {

// Line ends of any kind (CR LF, CR, LF) as one blank, as header fields take them.
inline std::string OneLine(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.push_back(' ');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case is not what the encoders write
}

inline std::optional<std::string> DecodeBase64(std::string_view text) {
  static const std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 4) {
    unsigned v = 0;
    int pad = 0;
    for (size_t j = 0; j < 4; ++j) {
      char c = text[i + j];
      if (c == '=') {
        if (i + 4 != text.size() || j < 2) return std::nullopt;
        ++pad;
        v <<= 6;
        continue;
      }
      if (pad > 0) return std::nullopt;
      size_t at = alphabet.find(c);
      if (at == std::string_view::npos) return std::nullopt;
      v = v << 6 | static_cast<unsigned>(at);
    }
    out.push_back(static_cast<char>(v >> 16));
    if (pad < 2) out.push_back(static_cast<char>(v >> 8 & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(v & 0xFF));
  }
  return out;
}

// The lines of a text with CR LF line ends; nothing when a CR or LF stands
// alone. A final CR LF adds no empty line.
inline std::optional<std::vector<std::string>> CrlfLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (line.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
  return lines;
}

// A folded header value unfolded: each CR LF must be followed by a blank,
// which stays.
inline std::optional<std::string> Unfold(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\r') {
      if (i + 2 >= value.size() || value[i + 1] != '\n' || value[i + 2] != ' ') {
        return std::nullopt;
      }
      ++i;
      continue;
    }
    if (value[i] == '\n') return std::nullopt;
    out.push_back(value[i]);
  }
  return out;
}

// An unfolded value made only of "=?UTF-8?B?...?=" words separated by single
// blanks, decoded; `words` receives each word's own bytes.
inline std::optional<std::string> DecodeEncodedWords(std::string_view value,
                                                     std::vector<std::string>* words = nullptr) {
  std::string out;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(' ', start);
    if (end == std::string_view::npos) end = value.size();
    std::string_view word = value.substr(start, end - start);
    if (word.size() > 75 || !word.starts_with("=?UTF-8?B?") || !word.ends_with("?=") ||
        word.size() < 12) {
      return std::nullopt;
    }
    auto bytes = DecodeBase64(word.substr(10, word.size() - 12));
    if (!bytes) return std::nullopt;
    if (words != nullptr) words->push_back(*bytes);
    out += *bytes;
    start = end + 1;
  }
  return out;
}

}  // namespace kalvento::fuzz
