#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace kalvento::dbf {

// The tool's maintenance commands. Paths are host or drive paths (".dbf" /
// ".ntx" added to names without extension). Each writes what it did to `out` and returns 0;
// bad input and busy tables raise the runtime's RuntimeError with a clear
// German message before any file of the table is changed. They use the
// calling thread's work areas and, when they succeed, leave none open (pack
// and reindex close theirs when they fail too).
//
// pack and reindex need the table for themselves (an exclusive open, refused
// while another process has it open) and replace files only by renaming
// complete new ones over them, so a kill at any moment leaves the old or the
// new table whole:
//  - the packed table is written as "<name>.kvneu.dbf" beside the old one; its
//    memo file stays the same file (the records keep their memo blocks; the
//    space of removed records' memos is not reclaimed);
//  - each index is built as "<name>.kvneu.ntx" from the new table;
//  - then the table is renamed into place, then each index. A kill between
//    those renames can leave an index of the old table beside the new table;
//    `check` reports it and `reindex` cures it.
// Leftover ".kvneu" files of a killed run are removed by the next pack or
// reindex of that table.
// A table in a database (its drive's KALVENTO_TABLES_X) is packed and
// reindexed where it lives, by the server's transactions (database_rebuild.h).

// Where a pack or reindex has got to; a test may stop the run at each step.
enum class RebuildStep { kTableWritten, kIndexWritten, kTableReplaced, kIndexReplaced };
using RebuildObserver = std::function<void(RebuildStep)>;

// Removes the deleted records and rebuilds `indexes` (each from its header, as
// Reindex does) for the remaining ones.
int Pack(const std::string& table, const std::vector<std::string>& indexes, std::ostream& out,
         const RebuildObserver& observer = {});

// Rebuilds each index of `table` from its header page alone (key expression,
// unique and descending flags), so an index whose pages are damaged or cut
// away is cured. An index whose header page cannot be read is refused with the
// `index` command that builds it anew; one with a FOR condition is refused.
int Reindex(const std::string& table, const std::vector<std::string>& indexes, std::ostream& out,
            const RebuildObserver& observer = {});

// Creates a new empty table from field descriptions "NAME:TYPE:LENGTH[:DECIMALS]"
// (several in one argument separated by commas, or in several arguments; the
// length may be left out for L, D and M). An existing table is never replaced.
int Create(const std::string& table, const std::vector<std::string>& fieldSpecs, std::ostream& out);

// Appends one record to a table shared with other users (under the append
// lock, retried for five seconds while another user holds it) and fills the
// fields from "FIELD=VALUE" assignments in UTF-8: text as given (stored in the
// table's code page; a character it cannot hold is refused), numbers with a
// point or comma, dates as DD.MM.YYYY, YYYYMMDD or YYYY-MM-DD, logicals as
// T/F, J/N or Y/N, memo fields as text. Every assignment is checked before
// the record is added. The record goes into each index of `indexes`; a key
// that a unique one among them holds already is refused before anything is
// written (the table is locked from that check to the append). Index files
// beside the table whose key uses its fields and that `indexes` does not
// name are named on `err`: the new record is missing from them.
int Append(const std::string& table, const std::vector<std::string>& indexes,
           const std::vector<std::string>& assignments, std::ostream& out, std::ostream& err);

// Copies `source` (with its memos) into a new table `target`, each in its
// store (a drive whose tables are in a database, or files), the records in
// their order with their deletion marks and values, then builds each index of
// `indexes` (read from the source's side: key expression, unique flag) anew
// at the target, under the index's file name in the target's folder. An
// existing target is never replaced.
int Copy(const std::string& source, const std::string& target,
         const std::vector<std::string>& indexes, std::ostream& out);

}  // namespace kalvento::dbf
