#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/db/dbf_header.h"
#include "runtime/db/store/table_store.h"

namespace kalvento::rt::db {

// Where a table or index of a given name lives. A name on a drive X whose
// tables the environment variable KALVENTO_TABLES_X puts into a database (a
// libpq connection URI) lives there under its drive path: upper case, '/'
// between folders, "." and ".." resolved ("C:\lumo\daten\Adressen.dbf" ->
// "C:/LUMO/DATEN/ADRESSEN.DBF"), so that names match without regard to case
// as in folders. Every other name is a file, its host path as HostPath gives.
// Reads the environment on each call; thread-safe.
struct TablePlace {
  std::string connection;  // empty for a file
  std::string path;        // host path, or drive path in the database
  bool inDatabase() const { return !connection.empty(); }
};

// `name` with `defaultExtension` (".dbf", ".ntx") added when it has none,
// trailing blanks dropped.
std::string WithDefaultExtension(std::string_view name, std::string_view defaultExtension);

// `defaultExtension` is added to a name without one.
TablePlace LocateTable(std::string_view name, std::string_view defaultExtension);

// Opens the table at `place` (files: DbfStore; database: PgStore). A table that
// is not there or is damaged is a RuntimeError naming it.
TableStore::OpenResult OpenTableStore(const TablePlace& place, bool exclusive, bool readOnly);

// Creates an empty table at `place`, replacing one of that name that nobody
// uses (a table in use is a RuntimeError). Fields are checked as for files.
// A file gets `language` as its code page byte; a database keeps its texts as
// the runtime's Windows-1252 whatever the byte.
void CreateTableStore(const TablePlace& place, std::vector<FieldInfo> fields,
                      uint8_t language = 0x03);

// Moves the database table at `from`, with the orders of `orders` (pairs of
// index names, as for LocateTable with ".ntx"), to the names beside `to`, in
// one step, unless there is a table at `to`: then nothing moves, false. A
// table built under a name of its own so becomes visible whole or not at
// all. Both places must be in one database.
bool MoveDatabaseTable(const TablePlace& from, const TablePlace& to,
                       const std::vector<std::pair<std::string, std::string>>& orders);

// Is there a table at `place`?
bool TableStoreExists(const TablePlace& place);

// Removes the table at `place` (a file: that file; a table in the database
// with its orders): nullopt when there is none, false when it cannot be
// removed (in use, or the file may not be removed).
std::optional<bool> EraseTableStore(const TablePlace& place);

}  // namespace kalvento::rt::db
