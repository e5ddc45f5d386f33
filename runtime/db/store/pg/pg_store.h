#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/clock.h"
#include "runtime/db/store/pg/pg_connection.h"
#include "runtime/db/store/table_store.h"

namespace kalvento::rt::db {

// A table kept in a PostgreSQL database: one SQL table per table, named in the
// catalog table kalvento_tables by its drive path (in UTF-8), with the record
// number ("kv$recno", dense from 1), the deletion mark ("kv$deleted") and a
// typed column per field (C text without its trailing blanks, Windows-1252
// bytes as their characters; N F numeric(len,dec); D date; L boolean; M text;
// a blank field is NULL). The count is kept in kalvento_counts and moves in
// the same transaction as the rows: a number never exists without its row.
// Orders live in kalvento_orders; each has a key column of the table (bytea,
// the key bytes the engine computes, B-tree on key and record number), so the
// database sorts them exactly as the NTX files do.
//
// Each object has its own session, so its locks are its own: record locks,
// the table lock and the shared/exclusive use are advisory locks of the
// session, always tried, never waited for. Every change is one statement and
// so one transaction. A shared append is one statement: the count moves, the
// row is made with the keys of the orders open in its work area, and the new
// record's lock is taken. A record's fields, mark and the keys it moves go
// out as one write when the work area has written the record (with the
// record's unlock when that follows at once), sent without waiting for the
// answer: the next statement reads it (so an append and the write of the
// one before cost one round trip), commit() waits for it. Reads of the next
// records in natural order and every order page bring up to a page of rows
// along; a row so read serves one read of that record, so that a lock taken
// or any other move reads the record afresh.
//
// A session that the server ended (a restart, a standby taking over) is made
// again at the next statement, and that statement runs; what the old session
// held is gone with it, so a lock or change it held is refused with
// TableUnavailable naming the lost connection (lockEpoch() moves). A lock
// held in SQL by another program that outlasts the session's lock_timeout is
// a lock held by another user: lock and append attempts fail, other
// statements raise TableUnavailable "Datensatz ist zur Zeit gesperrt". Any
// other failure is a RuntimeError naming the table and the server's message.
class PgStore : public TableStore {
 public:
  static constexpr int kPageRows = 256;

  static OpenResult Open(const std::string& uri, const std::string& path, bool exclusive,
                         bool readOnly);
  // Creates the catalog when missing; replaces a table of that path that
  // nobody uses, else a RuntimeError.
  static void Create(const std::string& uri, const std::string& path,
                     std::vector<FieldInfo> fields);
  static bool Exists(const std::string& uri, const std::string& path);
  // Gives the table of `from` the path `to`, and each order of `orders`
  // (pairs of its path and its new path) its new path, in one transaction,
  // unless a table of path `to` exists: then nothing changes, false.
  static bool Rename(const std::string& uri, const std::string& from, const std::string& to,
                     const std::vector<std::pair<std::string, std::string>>& orders);
  // Drops the table of `path` and its orders: nullopt when there is no such
  // table, false when someone uses it.
  static std::optional<bool> Erase(const std::string& uri, const std::string& path);

  ~PgStore() override;

  const std::string& path() const override { return path_; }
  const std::string& connection() const override { return uri_; }
  bool exclusive() const override { return exclusive_; }
  bool readOnly() const override { return readOnly_; }
  const std::vector<FieldInfo>& fields() const override { return fields_; }
  uint32_t recordLength() const override { return recordLength_; }
  bool hasMemo() const override { return hasMemo_; }
  uint32_t recordCount() const override { return count_; }
  uint32_t refreshCount() override;

  void readRecord(uint32_t n, std::string* out) override;
  void writeRecord(uint32_t n, std::string_view record) override;
  void writeDeletedFlag(uint32_t n, bool deleted) override;
  void writeFields(uint32_t n, std::string_view record) override;
  uint32_t appendRecord(std::string_view record) override;
  uint32_t tryAppendRecord(std::string_view record, const NewEntries& entries) override;
  Value decodeField(int index, std::string_view record, uint32_t recNo) const override;
  void encodeField(int index, const Value& value, std::string* record) override;
  void endChange() override { flushPending(); }
  void commit() override;
  bool lockRecord(uint32_t n) override;
  void unlockRecord(uint32_t n) override;
  bool lockFile() override;
  bool fileLocked() const override { return fileLocked_; }
  void unlockAll() override;
  uint64_t lockEpoch() const override { return lockEpoch_; }

  // One transaction: the deleted rows go, a numbered record without a row
  // becomes a blank row, the rows are numbered anew from 1 and the count
  // follows. Each row keeps its keys, so the orders stay in step.
  std::optional<uint32_t> packInPlace() override;
  std::unique_ptr<TableOrder> openOrder(const std::string& path) override;
  void createOrder(const std::string& path, const std::string& expression, const KeySpec& spec,
                   bool unique, std::vector<KeyEntry> entries, bool descending) override;

  // For the orders of this table: a read, run as every statement of the
  // store is (a session the server ended is made again first).
  PgResult query(const std::string& sql, const PgParams& params);
  const std::string& sqlTable() const { return sqlTable_; }
  int tableId() const { return id_; }
  // The select list of a whole row: record number, deletion mark, fields.
  const std::string& rowColumns() const { return rowColumns_; }
  // Keeps rows (columns from `first` on as rowColumns() lists them) for the
  // next read of each.
  void keepRows(const PgResult& r, int first);
  // Sets an order's key of record n with the record's next write.
  void setKey(uint32_t n, const std::string& column, std::optional<std::string> key);
  // Sends the pending write; every read and lock does so first. With
  // `thenUnlock`, the same statement then gives up that record's lock (which
  // this object holds), saving the unlock its own round trip.
  void flushPending(uint32_t thenUnlock = 0);
  // Counts every change this object sent; orders re-read their pages when it moved.
  uint64_t changes() const { return changes_; }

 private:
  PgStore() = default;
  struct Pending {
    uint32_t recNo = 0;
    bool insert = false;    // the record's first write: its row is made
    bool setCount = false;  // an exclusive append: the count follows
    std::optional<std::string> image;  // fields to write
    std::optional<bool> mark;          // the deletion mark to write
    std::map<std::string, std::optional<std::string>> keys;
  };
  Pending& pendingFor(uint32_t n);
  void imageFromRow(const PgResult& r, int row, int first, std::string* out);
  void fieldParams(std::string_view image, PgParams* params) const;
  std::optional<std::string> columnText(const FieldInfo& f, std::string_view raw) const;
  uint32_t registerMemo(std::string text);
  const std::string* memoText(std::string_view slot) const;
  void dropRows() { rows_.clear(); }
  // Gives up the lock of record n, taken by this object.
  void releaseRecord(uint32_t n);
  // Tries to lock record n until `deadline` of the current clock.
  bool lockRecordWithin(uint32_t n, Clock::TimePoint deadline);
  uint32_t readCount();
  // Takes the table's use lock in this object's mode; false when another
  // user's use conflicts.
  bool takeUse();
  // Gives a table made before counts were kept its count: the highest
  // record number, a blank row for every number below it without one.
  void keepCount();
  // Runs `statement` (a change when `change`) on a live session: one the
  // server ended is made again first, or after the statement failed with
  // it, then the statement runs once more unless it was a change or the
  // old session held locks or changes (refused: TableUnavailable).
  template <class F>
  auto guarded(bool change, F statement) -> decltype(statement());
  // The session is gone: a new one with the use lock. `held` says whether
  // the old one held locks or a change (raised as TableUnavailable).
  void recover(bool held, const std::string& why);
  // The statement of a shared append that makes the entries of `keyColumns`.
  const std::string& appendSql(const std::vector<std::string>& keyColumns);
  [[noreturn]] void damaged(uint32_t n, const FieldInfo& f, const std::string& what) const;

  std::unique_ptr<PgConnection> db_;
  std::string uri_;
  std::string path_;
  std::string sqlTable_;
  std::string sqlName_;   // unquoted
  std::string catalogPath_;  // the path as the catalog has it (UTF-8)
  int id_ = 0;
  int lockId_ = 0;  // the first key of the table's advisory locks
  bool exclusive_ = false;
  bool readOnly_ = false;
  bool hasMemo_ = false;
  std::vector<FieldInfo> fields_;
  uint32_t recordLength_ = 1;
  uint32_t count_ = 0;
  std::string rowColumns_;
  std::vector<std::string> appendColumns_;
  std::string appendSql_;
  std::unordered_map<uint32_t, std::string> rows_;
  uint32_t lastRead_ = 0;
  std::optional<Pending> pending_;
  uint64_t changes_ = 0;
  std::set<uint32_t> recordLocks_;
  uint64_t lockEpoch_ = 0;
  bool fileLocked_ = false;
  // Memo texts of the records read and written: the M field of an image holds
  // the number of its text here. The oldest are let go beyond kMemoKept.
  static constexpr size_t kMemoKept = 4096;
  std::unordered_map<uint32_t, std::string> memos_;
  std::deque<uint32_t> memoOrder_;
  uint32_t nextMemo_ = 1;
};

}  // namespace kalvento::rt::db
