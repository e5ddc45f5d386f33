#pragma once

#include <optional>
#include <string>

namespace kalvento::tables {

// Opening tables that other users share, in the current work area of the
// calling thread (no new area is selected). Both block that thread while they
// pause or ask; see retry.h for the pauses. Work areas are per thread, so other
// threads are not affected.

// One bounded open: tries to open `file` (a DOS name or path), exclusively when
// `exUse`, otherwise with the engine's program-wide default mode, for `wait`
// seconds, one attempt a second (0 = until it opens). True once the table is
// open, false when the time ran out. Only a table that other users hold is
// retried; a missing or damaged file is the runtime error naming it.
bool Net_use(const std::string& file, bool exUse, double wait);

// Opens a table for a caller: resolves `dat` (and `ind`, when given) by the
// rules of table_names.h, opens exclusively when `schalt` begins with "E",
// otherwise without exclusive use, and tries for five seconds at a time.
// When that fails it asks "Nochmal versuchen=JA - Programmabbruch=NEIN" under
// the title "Datei <path> kann nicht geöffnet werden!"; Yes tries again, any
// other answer ends the program (it does not return). With the table open, the
// work area's indexes are closed and `ind` is opened. Sets upfehl (and vara to
// the open mode) in the flags in use and returns upfehl, which is 0.
int DBaufmachen(const std::string& dat, const std::optional<std::string>& ind,
                const std::string& schalt);

}  // namespace kalvento::tables
