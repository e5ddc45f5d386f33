#pragma once

#include <string>
#include <string_view>

namespace kalvento::cmail {

// The transfer encodings a mail message is built from. Inputs are bytes
// (texts in UTF-8); outputs are 7-bit ASCII with CR LF line ends. Pure
// functions, safe from any thread.

// Appends `bytes` in base64, in lines of 76 characters, each ended by CR LF.
void AppendBase64Lines(std::string& out, std::string_view bytes);
// Base64 on one line, without a line end.
std::string Base64(std::string_view bytes);

// Quoted-printable: line ends of any kind (CR LF, LF, CR) become hard CR LF
// breaks; lines longer than 76 characters get soft breaks; blanks and tabs at
// a line end, "=" and every byte outside printable ASCII are escaped.
std::string QuotedPrintable(std::string_view text);

// The value of an unstructured header field (a subject) for a field whose name
// and ": " take `nameLength` characters. Line breaks in the text become single
// blanks. Printable ASCII is folded at blanks; anything else becomes encoded
// words ("=?UTF-8?B?...?="), each holding whole characters only.
std::string HeaderText(std::string_view utf8, size_t nameLength);

// A display name as a phrase: as it stands when made of plain words, quoted
// when it holds other ASCII or is longer than 500 octets (then folded at its
// blanks), encoded words when it holds more than ASCII.
std::string HeaderPhrase(std::string_view utf8);

// A MIME parameter ("; filename=..."), folded onto its own line: quoted when
// the value is printable ASCII of at most 60 characters with its escapes, else
// in the extended form with character set and percent escapes, split into
// numbered sections of whole escapes. No line is longer than 78 characters
// for a name of up to 8.
std::string MimeParameter(std::string_view name, std::string_view utf8);

// The xtext form of a value for SMTP parameters: "+", "=" and every byte
// outside "!" to "~" become "+" and two hex digits.
std::string Xtext(std::string_view bytes);

}  // namespace kalvento::cmail
