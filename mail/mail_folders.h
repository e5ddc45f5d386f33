#pragma once

#include <string>

namespace kalvento::mail {

// The routines behind the dispatcher window's two text views and its
// "Wiederholen" button. Each reads cDatver and CRLF from the current
// DispatcherContext, puts CRLF before every line it adds and none after.
// Listings are sorted by name; the mask "*.ausg" matches without regard to
// case. Names are shown in UTF-8 (a name that is not is read as
// Windows-1252), so that the texts stay in one encoding. One thread.

// The text with the outbox's jobs, or "MailAusgang ist leer.", appended.
std::string MailAusgang(std::string cMessage);

// The text with the failure folder's jobs (" - Fehler" after each name), or
// "Failure-Ordner ist leer.", appended.
std::string SendeFehler(std::string cMessage);

// Moves every job of the failure folder back into the outbox (result files
// stay) and answers the outbox text with the moved names appended; a
// placeholder or blank text is replaced first by the heading "ACHTUNG" /
// "neue Einträge aus dem Failure-Ordner:". Nothing is replaced: a job whose
// name the outbox holds already, in any case, stays where it is, as does one
// that cannot be moved; its line says so and why.
std::string Wiederholen(std::string cString2);

// True for a text that is empty or holds only blanks and line ends.
bool IsBlank(const std::string& text);

// True when a view's text is a placeholder to be replaced: it holds "leer"
// (as "ist leer." and "geleert." do) or is blank.
bool IsPlaceholder(const std::string& text);

}  // namespace kalvento::mail
