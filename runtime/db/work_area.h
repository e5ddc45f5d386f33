#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/db/store/table_store.h"
#include "runtime/db/expr/expression.h"
#include "runtime/db/notifications.h"
#include "runtime/value.h"

namespace kalvento::rt::db {

// Settings that hold for the whole process.
struct EngineSettings {
  bool exclusiveDefault = false;  // DbUseArea without a sharing argument
  bool deletedHidden = false;     // navigation and DbSeek skip deleted records
  bool softSeek = false;          // DbSeek without its soft argument
};
EngineSettings& Settings();

// One index order of a work area: the open order (an .ntx file or an order in
// the database), its parsed key expression and key shape.
struct IndexOrder {
  std::unique_ptr<TableOrder> file;
  Expression expression;
  KeySpec spec;
  std::string name;  // file name without folder and extension, upper case
};

// A work area with its table open: the current record (a buffer written back
// when the pointer moves, on commit, unlock or close), end/begin-of-file state,
// the index orders and the one in focus (0 = natural order), the record and
// file locks it holds, and its notification clients.
//
// In a shared table a field write needs a lock of the record (or the file); an
// appended record is locked by its append. Deleting and recalling write only the
// deletion flag, so they never overwrite another user's fields. Every open index
// is kept up to date when a record is appended, written, deleted or recalled.
// Each such change of a shared table (an append with the blank record's
// entries, a write of the buffer with the entries it moves, a delete or
// recall) is one journaled operation (journal.h): a process killed inside it
// leaves the table, its memos and its indexes as before it.
class WorkArea : public RecordSource {
 public:
  WorkArea(int number, std::string alias, std::unique_ptr<TableStore> table);
  // Writes the buffer and closes table and indexes; errors are lost (use close()).
  ~WorkArea() override;
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  // Writes the buffer and tells clients the area is closing.
  void close();

  int number() const { return number_; }
  const std::string& alias() const { return alias_; }
  TableStore& table() { return *table_; }
  NotificationList& notifications() { return notifications_; }

  // RecordSource on the current record buffer.
  int fieldIndex(std::string_view name) const override { return table_->fieldIndex(name); }
  Value fieldValue(int index) const override;
  char fieldType(int index) const override;
  int fieldLength(int index) const override;
  int fieldDecimals(int index) const override;
  uint32_t recNo() const override { return recNo_; }
  bool deleted() const override { return rec()[0] == '*'; }
  // The current record's deletion mark as the table file holds it now (in a
  // shared table another user may have set or cleared it since the record was
  // read); false at end of file.
  bool deletedOnDisk();

  // Fields by 0-based index; a bad index is a RuntimeError.
  Value fieldGet(int index) const;
  void fieldPut(int index, const Value& value);

  uint32_t lastRec();
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }

  void goTo(uint32_t n);
  void goTop();
  void goBottom();
  void skip(long n);
  bool seek(const Value& key, bool soft);
  // The errors seek() would raise for `key` in order `order` (0 = natural):
  // no such order, the natural order, a key of another type than the order's.
  // Moves and changes nothing.
  void requireSeekable(int order, const Value& key) const;

  // False with nothing appended when the table's append lock stays held by
  // another user; `releaseLocks` drops this area's other record locks first.
  bool append(bool releaseLocks);
  void deleteRecord();
  void recall();

  bool rlock();              // current record, releasing the area's other locks first
  bool dbRLock(uint32_t n);  // adds a lock
  void dbRUnlock(uint32_t n);
  void unlockAll();
  // Locks the store lost (a database session that ended) are not held.
  bool locked() const { return locksCurrent() && (fileLocked_ || !locks_.empty()); }
  bool locked(uint32_t n) const { return locksCurrent() && (fileLocked_ || locks_.count(n) > 0); }
  bool flock();
  const std::set<uint32_t>& lockedRecords() const { return locks_; }

  void commit();
  // Writes the current record buffer if it changed.
  void flush();
  // Commits when an exclusive table's journaled operation is under way: before
  // an index file is built or added, everything held in memory is written.
  void settle();

  // Index orders, numbered from 1; `path` names the order as the table's
  // store does (TableStore::openOrder). ordListAdd builds an index that a killed
  // writer left unfinished (NtxFile::interrupted) anew from the table when
  // this area has the table to itself (exclusive, writable) and the index has
  // no FOR condition; otherwise it refuses it with the "bitte neu aufbauen" error.
  void ordListAdd(const std::string& path);
  void ordListClear();
  int ordNumber() const { return focus_; }
  int ordCount() const { return static_cast<int>(orders_.size()); }
  // Order by number (0 = natural) or by name; returns the previous focus.
  int ordSetFocus(int order);
  int ordByName(std::string_view name) const;  // 0 if none
  const IndexOrder& order(int number) const { return orders_[static_cast<size_t>(number - 1)]; }
  // Builds an index of every record on `expression` and adds it as the focus;
  // `descending` sets the header flag that reads it from the greatest key down.
  void ordCreate(const std::string& path, const std::string& expression, bool unique,
                 bool descending = false);

 private:
  class View;
  void notify(int kind) { notifications_.send(kind); }
  void load(uint32_t n);  // record n, or the blank end-of-file record
  std::string& rec() const;
  void toEof();
  std::vector<std::string> keysOf(std::string_view record, uint32_t recNo) const;
  void markDirty();
  bool locksCurrent() const { return lockEpoch_ == table_->lockEpoch(); }
  // Forgets the locks the store lost.
  void forgetLostLocks();
  // Writes the deletion flag at once (or into the changed buffer) and moves
  // the record's entries in the indexes whose key depends on it.
  void setDeletionMark(bool deleted);
  // Moves the current record's entry in `file` from key `from` to key `to`.
  // Hands the changed buffer, its deletion mark and the index entries it
  // moves to the store; false when nothing changed. flush() then ends the
  // change; an unlock sends it with the unlock.
  bool writeBuffer();
  void moveEntry(TableOrder& file, const std::string& from, const std::string& to);
  bool hidden() const { return Settings().deletedHidden && !eof_ && deleted(); }
  void skipHiddenForward();
  void skipHiddenBackward();
  // Index-order positioning.
  IndexOrder* focusOrder() {
    return focus_ == 0 ? nullptr : &orders_[static_cast<size_t>(focus_ - 1)];
  }
  // The order a seek in order `order` searches; the error when there is none.
  const IndexOrder& seekOrder(int order) const;
  void syncCursor(IndexOrder& order);
  void loadFromCursor(IndexOrder& order);
  void stepNatural(int direction);
  void stepIndex(IndexOrder& order, int direction);
  void acquired(uint32_t n);
  // Writes the order of every record on `text` (replacing one of that name).
  void buildIndex(const std::string& path, const std::string& text, bool unique,
                  bool descending);

  int number_;
  std::string alias_;
  std::unique_ptr<TableStore> table_;
  uint32_t recNo_ = 0;
  // The current record; read from the table on first use after a move (rec()).
  mutable std::string record_;
  mutable bool stale_ = false;
  bool eof_ = true;
  bool bof_ = true;
  bool found_ = false;
  bool dirty_ = false;
  bool pendingAppend_ = false;  // exclusive append not yet on disk
  bool isNew_ = false;          // appended: index entries still to insert
  bool appended_ = false;       // appended shared: written whole, entries to move
  bool flagChanged_ = false;    // the buffer's deletion flag differs from the file's
  std::vector<std::string> oldKeys_;
  std::set<uint32_t> locks_;
  bool fileLocked_ = false;
  uint64_t lockEpoch_ = 0;  // the store's lockEpoch() when locks_ was last right
  std::vector<IndexOrder> orders_;
  int focus_ = 0;
  bool cursorOnRecord_ = false;
  NotificationList notifications_;
};

}  // namespace kalvento::rt::db
