// pack and reindex: tables and indexes rebuilt beside the old files and
// renamed into place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "apps/kalvento-dbf/database_rebuild.h"
#include "apps/kalvento-dbf/maintenance.h"
#include "apps/kalvento-dbf/rebuild_steps.h"
#include "runtime/date.h"
#include "runtime/db/dbf_table.h"
#include "runtime/db/io.h"
#include "runtime/db/ntx/ntx_file.h"
#include "runtime/db/store/table_place.h"
#include "runtime/db/table_functions.h"
#include "runtime/db/work_areas.h"
#include "runtime/files.h"
#include "runtime/runtime_error.h"

namespace kalvento::dbf {
namespace {

using rt::FileErrorText;
using rt::RuntimeError;
using rt::Value;
namespace db = rt::db;

constexpr uint32_t kRecordsPerRead = 4096;

// "/x/kunden.dbf" -> "/x/kunden.kvneu.dbf": the name a new file is built under.
std::string NewFilePath(const std::string& path) {
  std::filesystem::path p(path);
  return (p.parent_path() / (p.stem().string() + ".kvneu" + p.extension().string())).string();
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

struct IndexDefinition {
  std::string path;
  std::string newPath;
  db::NtxDefinition stored;
};

// What each index file's header says it indexes; nothing is built when one of
// them cannot be read or rebuilt as it is. Only the header is read, so an
// index whose pages are damaged or cut away is rebuilt too.
std::vector<IndexDefinition> ReadIndexDefinitions(const std::string& table,
                                                  const std::vector<std::string>& names) {
  std::vector<IndexDefinition> defs;
  for (const std::string& name : names) {
    IndexDefinition def;
    def.path = db::TableHostPath(name, ".ntx");
    try {
      def.stored = db::NtxFile::ReadDefinition(def.path);
    } catch (const RuntimeError& e) {
      // Without its header the key is unknown: only the user can give it.
      throw RuntimeError(e.what(), "neu anlegen mit: kalvento-dbf index " + table + " " +
                                       def.path + " AUSDRUCK [--unique]");
    }
    if (!def.stored.condition.empty())
      throw RuntimeError("Index mit Bedingung kann nicht neu aufgebaut werden", def.path);
    def.newPath = NewFilePath(def.path);
    defs.push_back(std::move(def));
  }
  return defs;
}

// Builds `def` anew from the table open in the current work area.
void Rebuild(const IndexDefinition& def) {
  db::WorkAreas::ForThread()
      .used("reindex")
      .ordCreate(def.newPath, def.stored.expression, def.stored.unique, def.stored.descending);
}

// Opens the table exclusively in the lowest free work area.
db::DbfTable& OpenForItself(const std::string& path, const char* command) {
  db::DbSelectArea(Value(0));
  db::DbUseArea(Value(), Value(), Value(path), Value(), Value(false));
  if (db::NetErr())
    throw RuntimeError("Tabelle wird von einem anderen Benutzer verwendet",
                       path + " (" + command + " braucht sie für sich allein)");
  return *db::WorkAreas::ForThread().used(command).table().dbfFile();
}

void RemoveIfThere(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    throw RuntimeError("Datei kann nicht gelöscht werden: " + path, FileErrorText(errno));
}

void RemoveLeftovers(const std::string& tablePath, const std::vector<IndexDefinition>& defs) {
  std::string newTable = NewFilePath(tablePath);
  RemoveIfThere(newTable);
  RemoveIfThere(db::DbfTable::MemoPathFor(newTable));
  for (const IndexDefinition& def : defs) RemoveIfThere(def.newPath);
}

// After a failure: whatever of the new files exists goes, errors ignored.
void RemoveQuietly(const std::string& tablePath, const std::vector<IndexDefinition>& defs) {
  std::string newTable = NewFilePath(tablePath);
  ::unlink(newTable.c_str());
  ::unlink(db::DbfTable::MemoPathFor(newTable).c_str());
  for (const IndexDefinition& def : defs) ::unlink(def.newPath.c_str());
}

void RenameInto(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    throw RuntimeError("Datei kann nicht ersetzt werden: " + to, FileErrorText(errno));
}

void SyncFolderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

// Writes the header of `table` with today's date and the records not marked as
// deleted to `newPath` (synced to disk); returns how many records it wrote.
uint32_t WriteKeptRecords(db::DbfTable& table, const std::string& newPath) {
  db::DbfHeader header = table.header();
  std::string head(header.headerLength, '\0');
  {
    Fd in(::open(table.path().c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
      throw RuntimeError("Tabelle kann nicht gelesen werden: " + table.path(),
                         FileErrorText(errno));
    db::PreadExact(in.get(), head.data(), head.size(), 0, table.path());
  }
  struct stat st {};
  mode_t mode = ::stat(table.path().c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  Fd out(::open(newPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (out.get() < 0)
    throw RuntimeError("Datei kann nicht angelegt werden: " + newPath, FileErrorText(errno));

  const uint32_t length = table.recordLength();
  uint64_t offset = header.headerLength;
  uint32_t kept = 0;
  std::string chunk, keptChunk;
  for (uint32_t first = 1; first <= header.recordCount; first += kRecordsPerRead) {
    uint32_t count = std::min(kRecordsPerRead, header.recordCount - first + 1);
    table.readRecords(first, count, &chunk);
    keptChunk.clear();
    for (uint32_t i = 0; i < count; ++i) {
      std::string_view record(chunk.data() + static_cast<size_t>(i) * length, length);
      if (record[0] == '*') continue;
      keptChunk.append(record);
      ++kept;
    }
    db::PwriteAll(out.get(), keptChunk.data(), keptChunk.size(), offset, newPath);
    offset += keptChunk.size();
  }
  const char eof = 0x1A;
  db::PwriteAll(out.get(), &eof, 1, offset, newPath);

  header.recordCount = kept;
  rt::Date::Today().ToYmd(&header.year, &header.month, &header.day);
  db::EncodeHeaderPrefix(header, reinterpret_cast<unsigned char*>(head.data()));
  db::PwriteAll(out.get(), head.data(), head.size(), 0, newPath);
  if (::fdatasync(out.get()) != 0)
    throw RuntimeError("Datei kann nicht geschrieben werden: " + newPath, FileErrorText(errno));
  return kept;
}

// The new table reads the old memo file: a second name for the same file.
void ShareMemoFile(const std::string& tablePath, const std::string& newTablePath) {
  std::string memo = db::DbfTable::MemoPathFor(tablePath);
  std::string newMemo = db::DbfTable::MemoPathFor(newTablePath);
  if (::link(memo.c_str(), newMemo.c_str()) == 0) return;
  std::string name = std::filesystem::path(memo).filename().string();
  if (::symlink(name.c_str(), newMemo.c_str()) != 0)
    throw RuntimeError("Memodatei kann nicht übernommen werden: " + memo, FileErrorText(errno));
}

void Notify(const RebuildObserver& observer, RebuildStep step) {
  if (observer) observer(step);
}

}  // namespace

int Pack(const std::string& table, const std::vector<std::string>& indexes, std::ostream& out,
         const RebuildObserver& observer) {
  if (db::LocateTable(table, ".dbf").inDatabase()) return PackInDatabase(table, indexes, out);
  const std::string path = db::LocateTable(table, ".dbf").path;
  db::DbfTable& old = OpenForItself(path, "pack");
  const int oldArea = db::Select();
  const std::string newPath = NewFilePath(path);
  const uint32_t before = old.recordCount();
  const bool memo = old.header().hasMemo();
  uint32_t kept = 0;
  std::vector<IndexDefinition> defs;
  try {
    defs = ReadIndexDefinitions(path, indexes);
    RemoveLeftovers(path, defs);
    kept = WriteKeptRecords(old, newPath);
    Notify(observer, RebuildStep::kTableWritten);
    if (memo) ShareMemoFile(path, newPath);
    // The new table stays open for itself until every file is in place, so no
    // other user opens it with an index of the old one.
    OpenForItself(newPath, "pack");
    for (const IndexDefinition& def : defs) {
      Rebuild(def);
      Notify(observer, RebuildStep::kIndexWritten);
    }
    db::DbCommit();
  } catch (...) {
    // The old files are untouched; the half-built new ones go, and so do the
    // work areas this run opened.
    if (db::Select() != oldArea) CloseAreaQuietly(db::Select());
    CloseAreaQuietly(oldArea);
    RemoveQuietly(path, defs);
    throw;
  }
  RenameInto(newPath, path);
  Notify(observer, RebuildStep::kTableReplaced);
  for (const IndexDefinition& def : defs) {
    RenameInto(def.newPath, def.path);
    Notify(observer, RebuildStep::kIndexReplaced);
  }
  SyncFolderOf(path);
  if (memo) RemoveIfThere(db::DbfTable::MemoPathFor(newPath));
  db::DbCloseArea();
  db::DbSelectArea(Value(oldArea));
  db::DbCloseArea();

  ReportPacked(out, path, before - kept, kept, defs.size());
  return 0;
}

int Reindex(const std::string& table, const std::vector<std::string>& indexes, std::ostream& out,
            const RebuildObserver& observer) {
  if (db::LocateTable(table, ".dbf").inDatabase()) return ReindexInDatabase(table, indexes, out);
  const std::string path = db::LocateTable(table, ".dbf").path;
  OpenForItself(path, "reindex");
  const int area = db::Select();
  try {
    std::vector<IndexDefinition> defs = ReadIndexDefinitions(path, indexes);
    RemoveLeftovers(path, defs);
    for (const IndexDefinition& def : defs) {
      Rebuild(def);
      Notify(observer, RebuildStep::kIndexWritten);
      RenameInto(def.newPath, def.path);
      Notify(observer, RebuildStep::kIndexReplaced);
      ReportRebuilt(out, def.path, def.stored.expression, def.stored.unique,
                    def.stored.descending, db::LastRec());
    }
    SyncFolderOf(path);
  } catch (...) {
    CloseAreaQuietly(area);
    throw;
  }
  db::DbCloseArea();
  // The cure for a table another program changed after an interrupted write
  // is done: the journal kept aside has nothing more to say.
  ::unlink(db::TableJournal::AsidePathFor(path).c_str());
  return 0;
}

}  // namespace kalvento::dbf
