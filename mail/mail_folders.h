#pragma once

#include <string>

namespace kalvento::mail {

// The routines behind the dispatcher window's two text views and its
// "Wiederholen" button. Each reads cDatver and CRLF from the current
// DispatcherContext, puts CRLF before every line it adds and none after.
// Listings are sorted by name; the mask "*.ausg" matches without regard to
// case. One thread.

// The text with the outbox's jobs, or "MailAusgang ist leer.", appended.
std::string MailAusgang(std::string cMessage);

// The text with the failure folder's jobs (" - Fehler" after each name), or
// "Failure-Ordner ist leer.", appended.
std::string SendeFehler(std::string cMessage);

// Moves every job of the failure folder back into the outbox (replacing a job
// of that name there; result files stay) and answers the outbox text with the
// moved names appended; a placeholder or blank text is replaced first by the
// heading "ACHTUNG" / "neue Einträge aus dem Failure-Ordner:". A job that
// cannot be moved stays where it is and gets a line saying so and why.
std::string Wiederholen(std::string cString2);

// True for a text that is empty or holds only blanks and line ends.
bool IsBlank(const std::string& text);

// True when a view's text is a placeholder to be replaced: it holds "leer"
// (as "ist leer." and "geleert." do) or is blank.
bool IsPlaceholder(const std::string& text);

}  // namespace kalvento::mail
