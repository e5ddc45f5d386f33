// Fuzzes the mail client's encoders: base64, quoted-printable, header texts,
// display names, MIME parameters and xtext. The first byte picks the encoder
// (and a header name's length), the rest is the text. Every output is read
// back with decoders of its own and must give the text again, in lines the
// mail rules allow.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "fuzz/mail_decoding.h"
#include "tools/cmail/mail_encodings.h"
#include "tools/cmail/text_encoding.h"

using namespace kalvento::cmail;
using kalvento::fuzz::Require;
namespace fz = kalvento::fuzz;

namespace {

// True when every byte is printable 7-bit or a CR or LF; a tab or any other control byte makes it
// false.
bool AsciiHeaderValue(std::string_view value) {
  for (unsigned char c : value) {
    if (c >= 0x7F || (c < 0x20 && c != '\r' && c != '\n')) return false;
  }
  return true;
}

// A header value: 7-bit, folded only before blanks, no line over 998 octets
// (`used` taken by the field's name on the first); its unfolded text.
std::string CheckedUnfold(std::string_view value, size_t used) {
  Require(AsciiHeaderValue(value), "a header value is 7-bit text");
  auto lines = fz::CrlfLines(value);
  Require(lines.has_value(), "a header value has CR LF line ends only");
  for (size_t i = 0; i < lines->size(); ++i) {
    Require((i == 0 ? used : 0) + (*lines)[i].size() <= 998, "a header line of 998 octets");
  }
  auto unfolded = fz::Unfold(value);
  Require(unfolded.has_value(), "a header value is folded before blanks only");
  return *unfolded;
}

// The decoder fills the words list, and each word is checked on its own, so no encoded word may
// split a UTF-8 sequence.
void CheckEncodedWords(const std::string& unfolded, const std::string& expected) {
  std::vector<std::string> words;
  auto decoded = fz::DecodeEncodedWords(unfolded, &words);
  Require(decoded.has_value(), "encoded words of at most 75 characters");
  Require(*decoded == expected, "encoded words give the text back");
  for (const std::string& word : words) {
    Require(IsValidUtf8(word), "an encoded word holds whole characters");
  }
}

// nameLength stands for the header field name's length, which the first line must also make room
// for.
void HeaderTextRoundTrip(std::string_view text, size_t nameLength) {
  const std::string utf8 = ToUtf8(text);
  const std::string value = HeaderText(utf8, nameLength);
  const std::string unfolded = CheckedUnfold(value, nameLength);
  // A value that starts with =? is read as encoded words; any other value must equal the text put
  // on one line.
  if (unfolded.starts_with("=?")) {
    CheckEncodedWords(unfolded, fz::OneLine(utf8));
  } else {
    Require(unfolded == fz::OneLine(utf8), "a plain header text is the text");
  }
}

// Checks all three forms HeaderPhrase may give: encoded words, a quoted string or a bare phrase.
void HeaderPhraseRoundTrip(std::string_view text) {
  const std::string utf8 = ToUtf8(text);
  const std::string unfolded = CheckedUnfold(HeaderPhrase(utf8), 0);
  if (unfolded.starts_with("=?")) {
    CheckEncodedWords(unfolded, fz::OneLine(utf8));
  } else if (unfolded.starts_with("\"")) {
    Require(unfolded.size() >= 2 && unfolded.back() == '"', "a quoted phrase");
    std::string plain;
    for (size_t i = 1; i + 1 < unfolded.size(); ++i) {
      char c = unfolded[i];
      Require(c != '"', "no bare quote inside a quoted phrase");
      if (c == '\\') {
        // Requiring i + 2 < size keeps the escaped character before the closing quote, so a
        // backslash can never escape that quote.
        Require(i + 2 < unfolded.size(), "an escape inside the quotes");
        c = unfolded[++i];
      }
      plain.push_back(c);
    }
    Require(plain == fz::OneLine(utf8), "a quoted phrase gives the name back");
  } else {
    Require(unfolded == fz::OneLine(utf8), "a plain phrase is the name");
    // A bare phrase may hold none of the characters that would end or split a display name.
    Require(unfolded.find_first_of("\"(),.:;<>@[\\]") == std::string::npos,
            "a plain phrase has no special characters");
  }
}

void QuotedPrintableRoundTrip(std::string_view text) {
  const std::string encoded = QuotedPrintable(text);
  auto lines = fz::CrlfLines(encoded);
  Require(lines.has_value(), "quoted-printable has CR LF line ends only");
  std::string decoded;
  // Rebuilds the text line by line: a line ending in = is soft and joins the next line, and any
  // other line adds CR LF.
  for (size_t n = 0; n < lines->size(); ++n) {
    const std::string& line = (*lines)[n];
    Require(line.size() <= 76, "a quoted-printable line of 76 characters");
    Require(line.empty() || (line.back() != ' ' && line.back() != '\t'),
            "no blank at a quoted-printable line's end");
    bool soft = false;
    for (size_t i = 0; i < line.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      Require(c == '\t' || (c >= 0x20 && c < 0x7F), "quoted-printable is 7-bit text");
      if (c != '=') {
        decoded.push_back(static_cast<char>(c));
      } else if (i + 1 == line.size()) {
        soft = true;
      } else {
        // An = that is not at the line's end needs two hex digits: =3D decodes to 3*16+13 = 61.
        Require(i + 2 < line.size(), "an escape of two hex digits");
        int high = fz::HexValue(line[i + 1]), low = fz::HexValue(line[i + 2]);
        Require(high >= 0 && low >= 0, "an escape of two hex digits");
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
      }
    }
    if (!soft && n + 1 < lines->size()) decoded += "\r\n";
    // The last line gets its CR LF back only when the encoded output itself ends in one.
    if (!soft && n + 1 == lines->size() && encoded.ends_with("\r\n")) decoded += "\r\n";
  }
  std::string expected;
  // The expected text turns every line end into CR LF, whether it was CR LF, a lone CR or a lone
  // LF; so "a\nb\r" is expected as "a\r\nb\r\n".
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      expected += "\r\n";
    } else {
      expected.push_back(text[i]);
    }
  }
  Require(decoded == expected, "quoted-printable gives the text back");
}

void Base64RoundTrip(std::string_view bytes) {
  auto one = fz::DecodeBase64(Base64(bytes));
  Require(one.has_value() && *one == bytes, "base64 gives the bytes back");
  // The leading X shows whether AppendBase64Lines appends to out or replaces what is there.
  std::string out = "X";
  AppendBase64Lines(out, bytes);
  Require(out[0] == 'X', "base64 lines are appended");
  auto lines = fz::CrlfLines(std::string_view(out).substr(1));
  Require(lines.has_value(), "base64 lines end in CR LF");
  // Empty input may give no lines at all; any other input must end with CR LF.
  Require(bytes.empty() || out.ends_with("\r\n"), "the last base64 line ends too");
  std::string joined;
  for (const std::string& line : *lines) {
    // Each line must be non-empty and at most 76 characters; joined, the lines must decode to the
    // input bytes.
    Require(line.size() <= 76 && !line.empty(), "a base64 line of 76 characters");
    joined += line;
  }
  auto decoded = fz::DecodeBase64(joined);
  Require(decoded.has_value() && *decoded == bytes, "base64 lines give the bytes back");
}

void MimeParameterRoundTrip(std::string_view text) {
  const std::string utf8 = ToUtf8(text);
  const std::string out = MimeParameter("filename", utf8);
  Require(AsciiHeaderValue(out), "a MIME parameter is 7-bit text");
  auto lines = fz::CrlfLines(out);
  // The output begins with a line holding only the ; that precedes the parameter.
  Require(lines.has_value() && !lines->empty() && (*lines)[0] == ";", "parameters on lines");
  std::string value;
  for (size_t n = 1; n < lines->size(); ++n) {
    const std::string& line = (*lines)[n];
    Require(line.size() <= 78, "a parameter line of 78 characters");
    // The quoted form is allowed only as the single parameter line; its value starts after the 11
    // characters of ' filename="'.
    if (line.starts_with(" filename=\"")) {
      Require(lines->size() == 2 && line.back() == '"' && line.size() >= 12, "a quoted value");
      for (size_t i = 11; i + 1 < line.size(); ++i) {
        char c = line[i];
        Require(c != '"', "no bare quote in a quoted value");
        if (c == '\\') c = line[++i];
        value.push_back(c);
      }
      continue;
    }
    const std::string head = " filename*" + std::to_string(n - 1) + "*=";
    Require(line.starts_with(head), "numbered sections");
    std::string_view part = std::string_view(line).substr(head.size());
    // Each section but the last ends with the ";" that starts the next.
    if (n + 1 < lines->size()) {
      Require(part.ends_with(";"), "sections separated by semicolons");
      part.remove_suffix(1);
    }
    if (n == 1) {
      Require(part.starts_with("UTF-8''"), "the first section names its character set");
      part.remove_prefix(7);
    }
    for (size_t i = 0; i < part.size(); ++i) {
      if (part[i] != '%') {
        // Only letters, digits and the marks ! - . _ ~ may stand unescaped; every other byte must
        // be % followed by two hex digits.
        Require(std::string_view("!-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~")
                        .find(part[i]) != std::string_view::npos,
                "only plain characters stand unescaped");
        value.push_back(part[i]);
        continue;
      }
      // Each escape must lie wholly in one section and never run across a line break.
      Require(i + 2 < part.size(), "a whole escape in each section");
      int high = fz::HexValue(part[i + 1]), low = fz::HexValue(part[i + 2]);
      Require(high >= 0 && low >= 0, "an escape of two hex digits");
      value.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    }
  }
  Require(value == utf8, "a MIME parameter gives the value back");
}

void XtextRoundTrip(std::string_view bytes) {
  const std::string out = Xtext(bytes);
  std::string decoded;
  for (size_t i = 0; i < out.size(); ++i) {
    // Output bytes lie between ! and ~ but exclude =, and + always starts a two-digit escape, so a
    // literal + must be written +2B.
    Require(out[i] >= '!' && out[i] <= '~' && out[i] != '=', "xtext is printable");
    if (out[i] != '+') {
      decoded.push_back(out[i]);
      continue;
    }
    Require(i + 2 < out.size(), "an xtext escape of two hex digits");
    int high = fz::HexValue(out[i + 1]), low = fz::HexValue(out[i + 2]);
    Require(high >= 0 && low >= 0, "an xtext escape of two hex digits");
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  Require(decoded == bytes, "xtext gives the bytes back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Empty input has no selector byte, and inputs over 64 KiB are not run.
  if (size < 1 || size > 64 * 1024) return 0;
  // The text to encode is everything after the selector byte.
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // data[0] % 6 picks the encoder. For header text, data[0] / 6 % 30 adds 0 to 29 to a base of 2:
  // byte 66 gives case 0 and a name length of 2 + 11 = 13.
  switch (data[0] % 6) {
    case 0: HeaderTextRoundTrip(text, 2 + data[0] / 6 % 30); break;
    case 1: HeaderPhraseRoundTrip(text); break;
    case 2: QuotedPrintableRoundTrip(text); break;
    case 3: Base64RoundTrip(text); break;
    case 4: MimeParameterRoundTrip(text); break;
    default: XtextRoundTrip(text); break;
  }
  return 0;
}
