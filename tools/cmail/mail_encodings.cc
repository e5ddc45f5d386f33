#include "tools/cmail/mail_encodings.h"

#include <algorithm>

#include "tools/cmail/text_encoding.h"

namespace kalvento::cmail {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineLimit = 76;
// Bytes of text per encoded word: 36 bytes make 48 base64 characters, so that
// a word with its frame stays at 60 characters and a folded line below 78.
constexpr size_t kEncodedWordBytes = 36;

void AppendHex(std::string& out, unsigned char c) {
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0x0F]);
}

// The length of the UTF-8 character that starts with `lead`; 1 for a stray byte.
size_t CharLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

std::string SingleLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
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

// Encoded words of whole characters, separated by a folding CR LF and blank.
std::string EncodedWords(std::string_view utf8) {
  std::string out;
  size_t start = 0;
  while (start < utf8.size()) {
    size_t end = start;
    while (end < utf8.size()) {
      size_t next = end + CharLength(static_cast<unsigned char>(utf8[end]));
      if (next - start > kEncodedWordBytes) break;
      end = next;
    }
    if (end == start) {
      end = std::min(utf8.size(), start + CharLength(static_cast<unsigned char>(utf8[start])));
    }
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(utf8.substr(start, end - start)) + "?=";
    start = end;
  }
  return out;
}

// Printable ASCII folded at blanks so that lines stay within 78 characters
// where the words allow it; unfolding gives the text back unchanged.
std::string FoldAtBlanks(std::string_view text, size_t used) {
  std::string out;
  size_t lineLength = used;
  size_t start = 0;
  while (start < text.size()) {
    size_t blank = text.find(' ', start + 1);
    if (blank == std::string_view::npos) blank = text.size();
    std::string_view word = text.substr(start, blank - start);  // with its leading blank
    if (start > 0 && lineLength + word.size() > 78 && word.front() == ' ') {
      out += "\r\n";
      lineLength = 0;
    }
    out += word;
    lineLength += word.size();
    start = blank;
  }
  return out;
}

bool NeedsEncodedWords(std::string_view text) {
  if (!IsPrintableAscii(text) || text.find("=?") != std::string_view::npos) return true;
  size_t start = 0;
  while (start < text.size()) {
    size_t blank = text.find(' ', start);
    if (blank == std::string_view::npos) blank = text.size();
    if (blank - start > 70) return true;
    start = blank + 1;
  }
  return false;
}

}  // namespace

// Writes the base64 form of `count` bytes (at most 3 in the last quantum) to `out`
// and returns the end of what it wrote.
char* EncodeBase64(const unsigned char* p, size_t count, char* out) {
  for (; count >= 3; count -= 3, p += 3) {
    unsigned v = p[0] << 16 | p[1] << 8 | p[2];
    *out++ = kBase64[v >> 18];
    *out++ = kBase64[(v >> 12) & 63];
    *out++ = kBase64[(v >> 6) & 63];
    *out++ = kBase64[v & 63];
  }
  if (count > 0) {
    unsigned v = p[0] << 16 | (count > 1 ? p[1] << 8 : 0);
    *out++ = kBase64[v >> 18];
    *out++ = kBase64[(v >> 12) & 63];
    *out++ = count > 1 ? kBase64[(v >> 6) & 63] : '=';
    *out++ = '=';
  }
  return out;
}

std::string Base64(std::string_view bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  EncodeBase64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data());
  return out;
}

void AppendBase64Lines(std::string& out, std::string_view bytes) {
  constexpr size_t kBytesPerLine = kLineLimit / 4 * 3;
  size_t lines = (bytes.size() + kBytesPerLine - 1) / kBytesPerLine;
  size_t start = out.size();
  out.resize(start + (bytes.size() + 2) / 3 * 4 + lines * 2);
  char* next = out.data() + start;
  auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t line = 0; line < bytes.size(); line += kBytesPerLine) {
    next = EncodeBase64(p + line, std::min(kBytesPerLine, bytes.size() - line), next);
    *next++ = '\r';
    *next++ = '\n';
  }
}

std::string QuotedPrintable(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  size_t lineLength = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
      lineLength = 0;
      continue;
    }
    bool atLineEnd = i + 1 == text.size() || text[i + 1] == '\r' || text[i + 1] == '\n';
    bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !atLineEnd);
    size_t width = literal ? 1 : 3;
    // A soft break ("=" at the end) keeps every line within 76 characters; the
    // last character of a line may use the place the "=" would take.
    size_t room = atLineEnd ? kLineLimit : kLineLimit - 1;
    if (lineLength + width > room) {
      out += "=\r\n";
      lineLength = 0;
    }
    if (literal) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('=');
      AppendHex(out, c);
    }
    lineLength += width;
  }
  return out;
}

std::string HeaderText(std::string_view utf8, size_t nameLength) {
  std::string text = SingleLine(utf8);
  if (NeedsEncodedWords(text)) return EncodedWords(text);
  return FoldAtBlanks(text, nameLength);
}

std::string HeaderPhrase(std::string_view utf8) {
  std::string text = SingleLine(utf8);
  if (NeedsEncodedWords(text)) return EncodedWords(text);
  // A long phrase is quoted and folded at its blanks, so that its line keeps
  // within 998 octets beside a long address; unfolding gives it back.
  constexpr size_t kLongestUnfolded = 500;
  bool plain =
      text.size() <= kLongestUnfolded &&
      text.find_first_not_of(
          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 !#$%&'*+-/=?^_`{|}~") ==
          std::string::npos;
  if (plain) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted += "\"";
  return quoted.size() > kLongestUnfolded ? FoldAtBlanks(quoted, 0) : quoted;
}

std::string MimeParameter(std::string_view name, std::string_view utf8) {
  // The quoted form only while the value with its escapes keeps to 60
  // characters: a name of quotes or backslashes doubles in length.
  if (IsPrintableAscii(utf8) && utf8.size() <= 60) {
    std::string quoted;
    for (char c : utf8) {
      if (c == '"' || c == '\\') quoted.push_back('\\');
      quoted.push_back(c);
    }
    if (quoted.size() <= 60) return ";\r\n " + std::string(name) + "=\"" + quoted + "\"";
  }
  // Percent escapes in sections of at most 60 characters, each on its own line.
  std::string escaped = "UTF-8''";
  std::string out;
  int section = 0;
  auto flush = [&] {
    out += ";\r\n " + std::string(name) + "*" + std::to_string(section++) + "*=" + escaped;
    escaped.clear();
  };
  for (unsigned char c : utf8) {
    bool literal = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                   c == '.' || c == '-' || c == '_' || c == '!' || c == '~';
    if (escaped.size() + (literal ? 1 : 3) > 60) flush();
    if (literal) {
      escaped.push_back(static_cast<char>(c));
    } else {
      escaped.push_back('%');
      AppendHex(escaped, c);
    }
  }
  if (!escaped.empty() || section == 0) flush();
  return out;
}

std::string Xtext(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= '!' && c <= '~' && c != '+' && c != '=') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('+');
      AppendHex(out, c);
    }
  }
  return out;
}

}  // namespace kalvento::cmail
