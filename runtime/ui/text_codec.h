#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace kalvento::rt::ui {

// Texts are bytes; windows show them decoded as UTF-8 when they are valid
// UTF-8 (a byte order mark not shown), else in a single-byte code page:
// Windows-1252, its five unassigned bytes standing for the control characters
// of the same number, so every byte is one character and back.
QString DecodeForDisplay(std::string_view bytes);

// The bytes for a text the user edited in a window whose text came from
// `original`; `shown` separates its lines with "\n". The original's code page
// is kept: UTF-8 (with its byte order mark) for UTF-8 with non-ASCII
// characters; the single-byte code page for other non-ASCII text, where a
// character without a place becomes "?"; for plain ASCII, Windows-1252 while
// every character has a place there, else UTF-8. Lines the user left as they
// were keep their line ends, each its own; changed lines take the ends of the
// lines they replace; new lines get the original's most used line end (CR LF
// when it has none).
std::string EncodeEdited(const QString& shown, std::string_view original);

// The text a label or title shows for a caption: "~" marks the shortcut
// character and shows as Qt's mnemonic underline; a literal "&" is doubled.
QString CaptionForDisplay(std::string_view caption);
// The caption as a person reads it, for assistive technology: without the
// shortcut marker ("Na~me" reads "Name"), an "&" as it is.
QString CaptionForReading(std::string_view caption);

}  // namespace kalvento::rt::ui
