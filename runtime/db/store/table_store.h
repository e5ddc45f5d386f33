#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/db/dbf_header.h"
#include "runtime/db/ntx/ntx_file.h"
#include "runtime/runtime_error.h"
#include "runtime/value.h"

namespace kalvento::rt::db {

class DbfTable;
class TableJournal;

// A change, lock or read the store could not make for now, and did not make:
// the connection to the database server was lost (and with it the record
// locks held), or a lock held in SQL by another program outlasted the wait.
// description() says so in the user's words; whoever still has the change
// (a window's edits) may keep it and try again.
class TableUnavailable : public RuntimeError {
 public:
  using RuntimeError::RuntimeError;
};

// One index order of an open table: an NTX file beside a DBF table, or an order
// kept in the database beside a database table. The meaning of every operation
// is NtxFile's (see ntx_file.h): fixed-size keys compared byte by byte, equal
// keys in record-number order, a unique order showing the first record of each
// key, one cursor. Not thread-safe: one work area, one thread.
class TableOrder {
 public:
  virtual ~TableOrder() = default;

  virtual const std::string& path() const = 0;
  virtual const std::string& expression() const = 0;
  virtual const std::string& condition() const = 0;
  virtual int keySize() const = 0;
  virtual int keyDecimals() const = 0;
  virtual bool unique() const = 0;
  virtual bool descending() const = 0;
  virtual void setKeyType(char type) = 0;
  // A change some killed writer left unfinished (NTX files only).
  virtual bool interrupted() const = 0;
  virtual void requireComplete() const = 0;

  virtual bool insert(std::string_view key, uint32_t recNo) = 0;
  virtual bool remove(std::string_view key, uint32_t recNo) = 0;

  virtual bool seek(std::string_view key, bool soft) = 0;
  virtual bool gotoEntry(std::string_view key, uint32_t recNo) = 0;
  virtual void first() = 0;
  virtual void last() = 0;
  virtual void next() = 0;
  virtual void prev() = 0;
  virtual bool eof() const = 0;
  virtual bool bof() const = 0;
  virtual uint32_t recNo() const = 0;
  virtual const std::string& key() const = 0;

  // Holds the order still across a run of changes (nests).
  virtual void lock() = 0;
  virtual void unlock() = 0;
  virtual void flush() = 0;

  // From now on every write of the order goes through its table's journal
  // (files only; a database order changes inside the table's transactions).
  virtual void journalWith(TableJournal&) {}
};

// Where the records of one open table live, as the work area sees them: a
// numbered run of records, each a record image in the DBF layout (deletion flag,
// then the fields' texts back to back; fields()' offsets say where), with
// record and table locks of the multi-user protocol and the table's orders.
//
// Two implementations: DBF/DBT/NTX files (DbfStore) and a PostgreSQL database
// (PgStore). A record image read from one is written back only to the same
// store object (memo fields may hold store-private references). One object is
// one user of the table: its locks conflict with every other object's, in this
// process or another. Not thread-safe: one work area, one thread.
class TableStore {
 public:
  struct OpenResult {
    std::unique_ptr<TableStore> store;  // null when `busy`
    bool busy = false;                  // held by another user in a conflicting mode
  };

  virtual ~TableStore() = default;

  // The table's name in messages: a host path, or the drive path of a
  // database table ("C:/LUMO/MWSTDAT.DBF").
  virtual const std::string& path() const = 0;
  // Empty for files; the connection text of a database table. An index goes
  // with a table only when both name the same place.
  virtual const std::string& connection() const = 0;
  virtual bool exclusive() const = 0;
  virtual bool readOnly() const = 0;
  virtual const std::vector<FieldInfo>& fields() const = 0;
  int fieldIndex(std::string_view name) const;  // -1 if none; without regard to case
  virtual uint32_t recordLength() const = 0;
  virtual bool hasMemo() const = 0;

  // The count as last read or written; refreshCount() asks again (shared use).
  virtual uint32_t recordCount() const = 0;
  virtual uint32_t refreshCount() = 0;

  virtual void readRecord(uint32_t n, std::string* out) = 0;
  virtual void writeRecord(uint32_t n, std::string_view record) = 0;
  virtual void writeDeletedFlag(uint32_t n, bool deleted) = 0;
  // The fields only; the deletion mark stays as it is in the store.
  virtual void writeFields(uint32_t n, std::string_view record) = 0;
  virtual uint32_t appendRecord(std::string_view record) = 0;
  // The entries a record appended by a work area makes in the orders open
  // there: orders[i] gets keysFor(n)[i], n being the number it gets.
  struct NewEntries {
    std::vector<TableOrder*> orders;
    std::function<std::vector<std::string>(uint32_t n)> keysFor;
    void insertAll(uint32_t n) const {
      if (orders.empty()) return;
      std::vector<std::string> keys = keysFor(n);
      for (size_t i = 0; i < orders.size(); ++i) orders[i]->insert(keys[i], n);
    }
  };
  // As appendRecord, but 0 when the append lock stays with another user; on a
  // shared table the new record comes back locked, with its entries made (a
  // store that can makes record and entries in one step, so that no other
  // user ever sees the one without the other).
  virtual uint32_t tryAppendRecord(std::string_view record, const NewEntries& entries) = 0;
  std::string blankRecord() const { return std::string(recordLength(), ' '); }

  virtual Value decodeField(int index, std::string_view record, uint32_t recNo) const = 0;
  virtual void encodeField(int index, const Value& value, std::string* record) = 0;

  // The work area has written one record's change (fields, mark, the keys it
  // moves): a store that gathers them sends them now, as one transaction.
  virtual void endChange() {}
  virtual void commit() = 0;

  // The journal that makes one change of the table whole or absent (files);
  // null where the store's own transactions do that (database).
  virtual TableJournal* journal() { return nullptr; }
  // Undoes what a writer killed inside a change left (files; nothing to do
  // in a database, whose transactions never stay half done).
  virtual void repairIfAbandoned() {}

  // Unlocking first sends a change gathered since endChange() (a store that
  // gathers changes may send both in one step).
  virtual bool lockRecord(uint32_t n) = 0;
  virtual void unlockRecord(uint32_t n) = 0;
  // Counts the times the store lost every lock it held (a database session
  // that ended): a work area that took locks before forgets them.
  virtual uint64_t lockEpoch() const { return 0; }
  virtual bool lockFile() = 0;
  virtual bool fileLocked() const = 0;
  virtual void unlockAll() = 0;

  // Orders. `path` names the order as the table's place does (a host path of
  // an .ntx file, a drive path in the database).
  virtual std::unique_ptr<TableOrder> openOrder(const std::string& path) = 0;
  // Writes the order anew from `entries` (any order), replacing one of that name.
  virtual void createOrder(const std::string& path, const std::string& expression,
                           const KeySpec& spec, bool unique, std::vector<KeyEntry> entries,
                           bool descending) = 0;

  // Removes the deleted records where the table lives and numbers the others
  // densely in their order (exclusive use); returns how many remain. nullopt
  // for a store whose tables are packed by writing new files (the DBF files;
  // kalvento-dbf's pack does that).
  virtual std::optional<uint32_t> packInPlace() { return std::nullopt; }

  // The DBF file behind a file store; null for a database table.
  virtual DbfTable* dbfFile() { return nullptr; }
};

}  // namespace kalvento::rt::db
