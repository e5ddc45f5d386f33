#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/db/io.h"

namespace kalvento::rt::db {

// Whether each journaled operation is flushed to disk when it ends (the files
// it changed, then the cleared journal), so that it survives a power loss.
// Starts as the environment variable KALVENTO_DURABLE=1 says; SetDurable
// changes it for the process.
bool& DurableWrites();

// The undo journal of one table: the table file's name with ".kvj" added
// (T.dbf.kvj beside T.dbf), which other DBF programs ignore. While an
// operation of the engine changes the table, its memo file and its indexes,
// the journal receives the original bytes of every range before that range is
// first written, the size of every file before it first grows, and for every
// write a hash of the range before and after it (journal_format.h); the
// operation's end clears it. A writer in an operation holds a write lock on
// the journal's operation byte, so a journal with entries whose lock byte is
// free was left by a writer that is gone. Whoever then takes the lock plays
// it back (journal_playback.h) before anything else reads or writes: the
// table, its memos and indexes are again exactly as before the interrupted
// operation, if they still hold what the dead writer left. If another
// program has changed them since, nothing is put back: the journal is kept
// aside (T.dbf.kvj-verworfen, which `kalvento-dbf check` reports) and cleared.
//
// The journal is created with the table file's permissions and group, so
// that whoever may write the table may use its journal. A writer keeps its
// first 16 KB mapped and stores the entries of an operation there (larger
// lists are written): stores into a shared mapping are in the file's pages
// at once, like written bytes, so a writer killed after them has left them
// for the next user. The file layers hand over what they have just read
// under their locks (WriteRange::before, the file's size), so that the
// journal need not read it again.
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
    kLive,       // an operation of a living writer (or a repair under way)
    kAbandoned,  // left by a writer that is gone: played back by the next open
    kChanged,    // left by a writer that is gone, but the files were changed
                 // since: the next open keeps it aside
    kRefused,    // no journal of this program's, or one naming other files
  };
  struct Report {
    State state = State::kNone;
    std::string detail;  // kChanged, kRefused: what was found
  };
  static Report Inspect(const std::string& dbfPath);
  static std::string PathFor(const std::string& dbfPath);
  // Where a journal that could not be played back is kept.
  static std::string AsidePathFor(const std::string& dbfPath);

  // Opens the journal of the table `dbfPath`, whose file the caller has open
  // as `tableFd` (for writing when `writable`), creating the journal when
  // `create`, and plays back one left by a writer that is gone. A table
  // opened for reading only gets no journal when there is none. A journal
  // that must be played back but cannot (no write permission) or that is
  // refused is a RuntimeError naming it.
  static std::unique_ptr<TableJournal> Open(const std::string& dbfPath, int tableFd,
                                            bool writable, bool create);
  ~TableJournal();
  TableJournal(const TableJournal&) = delete;
  TableJournal& operator=(const TableJournal&) = delete;

  const std::string& path() const { return path_; }
  // What a watched file is to the table.
  enum class Role { kTable, kMemo, kIndex };
  // Journals the writes to `fd` from now on. False (nothing watched) for a
  // file the journal cannot name: an index outside the table's folder or
  // reached through a link, a memo reached through a link of its own.
  bool watch(int fd, Role role, const std::string& filePath);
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

  // Plays back a journal left by a writer that is gone; true if it did (or
  // kept it aside). A repair another process has under way is waited for
  // (through the runtime clock, a few seconds at most). Cheap when there is
  // nothing to repair (a look at a mapped byte).
  bool repairIfAbandoned();

  void beforeWrites(int fd, const WriteRange* ranges, size_t count, bool announce,
                    uint64_t fileSize) override;

 private:
  struct Slot {
    int fd = -1;
    uint8_t role = 0;
    std::string name;        // in the journal: the file name in the table's folder
    std::string path;        // for messages
    bool recorded = false;   // its file entry is in the journal
    uint64_t originalSize = 0;
    uint64_t size = 0;       // as the operation's writes leave it
  };
  TableJournal() = default;
  // Makes the journal at least kWindow bytes long (a new one gets its header).
  void fillWindow();
  bool hasEntries() const;
  void lockAndRepair();
  // Under the operation lock: plays back (or keeps aside) a dead writer's
  // entries, or (`own`) undoes this writer's failed operation.
  void repairLocked(bool own = false);
  // Copies the journal's first `size` bytes beside it.
  void keepAside(uint64_t size);
  void clearEntries();
  // Entries collect in pending_ and go out in one write before the change.
  void append(uint16_t kind, size_t slot, uint64_t offset, const void* payload, size_t size);
  // `known`: the bytes the range holds now, as the writer handed them over
  // (null: read them).
  void journalRange(Slot& slot, size_t index, uint64_t offset, size_t size, const void* data,
                    const std::string_view* known);
  // The size of a file before the operation's first write to it (`first`);
  // the bytes of the range, when read on the way, go to `read`.
  uint64_t sizeBefore(Slot& slot, const WriteRange& first, std::string* read);
  void writeEntries();
  void finish();

  std::string path_;
  std::string tablePath_;
  int tableFd_ = -1;
  bool tableWritable_ = false;
  int fd_ = -1;
  bool writable_ = false;
  // The journal's first bytes: kWindow of them, writable, for a writer; a
  // page to look at for a reader.
  unsigned char* map_ = nullptr;
  size_t mapSize_ = 0;
  bool mapWritable_ = false;
  size_t window_ = 0;  // the mapped bytes inside the file that entries may go to
  int depth_ = 0;
  bool batch_ = false;
  bool locked_ = false;  // the journal lock is ours: an operation is under way
  uint32_t number_ = 0;  // the operation's number
  uint64_t end_ = 0;     // where the next entry goes
  std::string pending_;
  std::vector<Slot> slots_;
  std::map<int, size_t> slotOf_;  // descriptor -> slot
  // Per slot, the ranges of original bytes in the journal: start -> end.
  std::map<size_t, std::map<uint64_t, uint64_t>> journaled_;
  // Writes announced and journaled, still to come through PwriteAll.
  struct Announced {
    int fd;
    uint64_t offset;
    size_t size;
    const void* data;
  };
  std::vector<Announced> announced_;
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
