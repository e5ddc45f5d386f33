#pragma once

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

}  // namespace kalvento::dbf
