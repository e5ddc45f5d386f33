#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace kalvento::dbf {

// Pieces that pack and reindex share for files and for database tables.
// They work on the calling thread's work areas.

// Closes work area `area` on the way out of a failure, whose error is the
// one to see (a failure to close is not reported).
void CloseAreaQuietly(int area);

// The line that says an index was built anew:
// "PATH: neu aufgebaut, Schlüssel EXPR[ (eindeutig)][ (absteigend)], N Sätze".
void ReportRebuilt(std::ostream& out, const std::string& path, const std::string& expression,
                   bool unique, bool descending, long records);

// The line that says a table was packed: "PATH: 2 gelöschte Sätze entfernt,
// 3 Sätze bleiben, 1 Index neu aufgebaut" (each noun in its number).
void ReportPacked(std::ostream& out, const std::string& path, uint64_t removed, uint64_t kept,
                  size_t indexes);

}  // namespace kalvento::dbf
