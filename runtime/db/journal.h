#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/db/io.h"

namespace kalvento::rt::db {

// Whether each journaled operation is flushed to disk when it ends (the files
// it changed, then the cleared journal), so that it survives a power loss.
// Starts as the environment variable KALVENTO_DURABLE=1 says; SetDurable
// changes it for the process.
bool& DurableWrites();

// The undo journal of one table: NAME.kvj beside NAME.dbf, which other DBF
// programs ignore. While an operation of the engine changes the table, its
// memo file and its indexes, the journal receives the original bytes of every
// range before that range is first written, and the original size of every
// file before it first grows; the operation's end clears it. A writer in an
// operation holds a write lock on the journal's lock byte (an OFD lock at
// 1,000,000,000, far past its data), so a journal with entries whose lock byte
// is free was left by a writer that is gone. Whoever then takes the lock puts
// the original bytes back and cuts the files to their old sizes (`repair`)
// before anything else reads or writes: the table, its memos and indexes are
// again exactly as before the interrupted operation.
//
// Layout: a 512-byte header (a signature), then the entries of the current
// operation: each a 32-byte head (mark "KVJE", the operation's number, kind,
// file slot, offset, length, checksum) and its bytes. A file entry names a
// file and its size; a bytes entry holds original bytes of a file. The
// operation's end clears the first entry's mark. Entries of an earlier
// operation that still follow carry another number and are ignored.
//
// Shared tables: each operation is begin() ... end(); operations of all
// users of a table follow each other (the journal lock is taken before any
// other lock of the operation, so no two users wait for each other).
// Exclusive tables (setBatch): every write outside an operation begins one
// that lasts until finishBatch(), so that changes kept in memory and written
// in batches (appends, index pages) are undone together.
//
// Writes reach the journal through the file layer's watcher (WatchWrites):
// watch() the descriptors of the table's files. Not thread-safe: one table,
// one thread.
class TableJournal final : public WriteWatcher {
 public:
  // What a look at a table's journal finds (without changing anything).
  enum class State {
    kNone,       // no journal file
    kClean,      // no operation under way
    kLive,       // an operation of a living writer
    kAbandoned,  // left by a writer that is gone: repaired by the next open
  };
  static State Inspect(const std::string& dbfPath);
  static std::string PathFor(const std::string& dbfPath);

  // Opens the journal of the table (creating it when `create`), and repairs
  // one left by a writer that is gone. A table opened for reading only gets
  // no journal when there is none. A journal that must be repaired but
  // cannot (no write permission) is a RuntimeError naming it.
  static std::unique_ptr<TableJournal> Open(const std::string& dbfPath, bool create);
  ~TableJournal();
  TableJournal(const TableJournal&) = delete;
  TableJournal& operator=(const TableJournal&) = delete;

  const std::string& path() const { return path_; }
  void watch(int fd, const std::string& filePath);
  void setBatch(bool on) { batch_ = on; }

  // Operations nest; the outermost end() finishes it. end(true) after a
  // failure puts the original bytes back at once (shared tables).
  void begin();
  void end(bool failed);
  // Exclusive tables: everything held in memory has been written; the
  // operation under way ends.
  void finishBatch();
  bool inOperation() const { return locked_; }
  // Deletes the journal file when no operation is in it; only for the table's
  // sole user (an exclusive open), so that tables that come and go (working
  // copies) leave no journal behind.
  void removeIfClean();

  // Repairs a journal left by a writer that is gone; true if it did. Cheap
  // when there is nothing to repair (a look at a mapped byte).
  bool repairIfAbandoned();

  void beforeWrites(int fd, const WriteRange* ranges, size_t count) override;

 private:
  struct Slot {
    int fd = -1;
    std::string path;
    bool recorded = false;  // its file entry is in the journal
    uint64_t originalSize = 0;
  };
  TableJournal() = default;
  bool hasEntries() const;
  void lockAndRepair();
  void repairLocked();
  // Entries collect in pending_ and go out in one write before the change.
  void append(uint32_t kind, uint32_t slot, uint64_t offset, const std::string& bytes);
  void writeEntries();
  void finish();

  std::string path_;
  int fd_ = -1;
  bool writable_ = false;
  const unsigned char* map_ = nullptr;
  int depth_ = 0;
  bool batch_ = false;
  bool locked_ = false;  // the journal lock is ours: an operation is under way
  uint32_t number_ = 0;  // the operation's number
  uint64_t end_ = 0;     // where the next entry goes
  std::string pending_;
  std::vector<Slot> slots_;
  std::map<int, size_t> slotOf_;                               // descriptor -> slot
  std::map<std::pair<size_t, uint64_t>, uint64_t> journaled_;  // (slot, offset) -> length
};

// One operation of a shared table, for the extent of a scope; a failure
// leaving the scope undoes what the operation wrote. Null: no journal.
class JournalScope {
 public:
  explicit JournalScope(TableJournal* journal)
      : journal_(journal), exceptions_(std::uncaught_exceptions()) {
    if (journal_ != nullptr) journal_->begin();
  }
  ~JournalScope() noexcept(false) {
    if (journal_ != nullptr) journal_->end(std::uncaught_exceptions() > exceptions_);
  }
  JournalScope(const JournalScope&) = delete;
  JournalScope& operator=(const JournalScope&) = delete;

 private:
  TableJournal* journal_;
  int exceptions_;
};

}  // namespace kalvento::rt::db
