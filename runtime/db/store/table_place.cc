/*
 * Decides for each table or index name whether it lives in a file or in a database, then routes
 * open, create, erase, exist and move to PgStore or to the file side. LocateTable adds the default
 * extension and looks for a drive letter. If the environment names a connection for that drive,
 * the name becomes a normalized drive path in that database; otherwise HostPath turns it into a
 * file path. The other functions only branch on inDatabase().
 */
#include "runtime/db/store/table_place.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "runtime/db/store/dbf_store.h"
#include "runtime/db/store/pg/pg_store.h"
#include "runtime/host_path.h"
#include "runtime/runtime_error.h"
#include "runtime/text.h"

namespace kalvento::rt::db {
namespace {

// "C:\lumo\..\Daten\x.dbf" -> "C:/DATEN/X.DBF".
std::string DrivePath(char drive, std::string_view rest) {
  std::vector<std::string> parts;
  std::string part;
  // Closes one path component. ".." drops the last folder but never goes above the drive. "." and
  // the empty parts from doubled separators vanish.
  auto end = [&] {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(Upper(part));
    }
    part.clear();
  };
  for (char c : rest) {
    if (c == '\\' || c == '/') {
      end();
    } else {
      part.push_back(c);
    }
  }
  end();
  std::string out(1, drive);
  out += ":";
  for (const std::string& p : parts) out += "/" + p;
  return out;
}

}  // namespace

std::string WithDefaultExtension(std::string_view name, std::string_view defaultExtension) {
  std::string path(name);
  while (!path.empty() && path.back() == ' ') path.pop_back();
  // A dot before the last separator or drive colon belongs to a folder, so "C:\a.b\x" still gets
  // the default extension.
  size_t sep = path.find_last_of("\\/:");
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) path += defaultExtension;
  return path;
}

TablePlace LocateTable(std::string_view name, std::string_view defaultExtension) {
  std::string path = WithDefaultExtension(name, defaultExtension);
  size_t start = path.find_first_not_of(' ');
  // Only a letter followed by ':' after leading blanks counts as a drive, e.g. "  c:\x" gives
  // drive 'C'.
  if (start != std::string::npos && path.size() >= start + 2 && path[start + 1] == ':') {
    char letter = path[start];
    if ((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z')) {
      // Clearing bit 0x20 upper-cases an ASCII letter, so "c:" and "C:" both read
      // KALVENTO_TABLES_C.
      char drive = static_cast<char>(letter & ~0x20);
      const char* uri = std::getenv((std::string("KALVENTO_TABLES_") + drive).c_str());
      // A variable that is set but empty counts as unset: the name stays a file.
      if (uri != nullptr && *uri != '\0')
        return TablePlace{uri, DrivePath(drive, std::string_view(path).substr(start + 2))};
    }
  }
  return TablePlace{{}, HostPath(path)};
}

TableStore::OpenResult OpenTableStore(const TablePlace& place, bool exclusive, bool readOnly) {
  if (place.inDatabase()) return PgStore::Open(place.connection, place.path, exclusive, readOnly);
  return DbfStore::Open(place.path, exclusive, readOnly);
}

void CreateTableStore(const TablePlace& place, std::vector<FieldInfo> fields, uint8_t language) {
  if (place.inDatabase()) {
    PgStore::Create(place.connection, place.path, std::move(fields));
    return;
  }
  DbfTable::Create(place.path, std::move(fields), language);
}

std::optional<bool> EraseTableStore(const TablePlace& place) {
  if (place.inDatabase()) return PgStore::Erase(place.connection, place.path);
  // A missing file is nullopt (no table there); any other unlink failure is false.
  if (::unlink(place.path.c_str()) == 0) return true;
  if (errno == ENOENT) return std::nullopt;
  return false;
}

bool MoveDatabaseTable(const TablePlace& from, const TablePlace& to,
                       const std::vector<std::pair<std::string, std::string>>& orders) {
  // Only a database table can move, and only within its own connection, because PgStore does the
  // rename there in one step.
  if (!from.inDatabase() || from.connection != to.connection)
    throw RuntimeError("Tabelle kann nicht verschoben werden: " + from.path, to.path);
  std::vector<std::pair<std::string, std::string>> paths;
  for (const auto& [old, now] : orders)
    paths.emplace_back(LocateTable(old, ".ntx").path, LocateTable(now, ".ntx").path);
  return PgStore::Rename(from.connection, from.path, to.path, paths);
}

bool TableStoreExists(const TablePlace& place) {
  if (place.inDatabase()) return PgStore::Exists(place.connection, place.path);
  // A filesystem error while checking counts as no table.
  std::error_code ignored;
  return std::filesystem::exists(place.path, ignored);
}

}  // namespace kalvento::rt::db
