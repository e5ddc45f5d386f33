#pragma once

#include <memory>
#include <string>

#include "runtime/db/dbf_table.h"
#include "runtime/db/store/table_store.h"

namespace kalvento::rt::db {

// The table store of DBF/DBT files with NTX orders: every operation is the
// DbfTable's or the NtxFile's own, so a work area on this store behaves as on
// the files themselves. Orders open shared when the table is shared.
// Not thread-safe: one work area, one thread.
class DbfStore : public TableStore {
 public:
  // As DbfTable::Open (a missing or damaged file is a RuntimeError).
  static OpenResult Open(const std::string& hostPath, bool exclusive, bool readOnly);
  explicit DbfStore(std::unique_ptr<DbfTable> table);

  const std::string& path() const override { return table_->path(); }
  const std::string& connection() const override;
  bool exclusive() const override { return table_->exclusive(); }
  bool readOnly() const override { return table_->readOnly(); }
  const std::vector<FieldInfo>& fields() const override { return table_->fields(); }
  uint32_t recordLength() const override { return table_->recordLength(); }
  bool hasMemo() const override { return table_->header().hasMemo(); }
  uint32_t recordCount() const override { return table_->recordCount(); }
  uint32_t refreshCount() override { return table_->refreshCount(); }
  void readRecord(uint32_t n, std::string* out) override { table_->readRecord(n, out); }
  void writeRecord(uint32_t n, std::string_view record) override {
    table_->writeRecord(n, record);
  }
  void writeDeletedFlag(uint32_t n, bool deleted) override {
    table_->writeDeletedFlag(n, deleted);
  }
  void writeFields(uint32_t n, std::string_view record) override {
    table_->writeFields(n, record);
  }
  uint32_t appendRecord(std::string_view record) override { return table_->appendRecord(record); }
  uint32_t tryAppendRecord(std::string_view record, const NewEntries& entries) override {
    const uint32_t n = table_->tryAppendRecord(record);
    if (n != 0) entries.insertAll(n);
    return n;
  }
  Value decodeField(int index, std::string_view record, uint32_t recNo) const override {
    return table_->decodeField(index, record, recNo);
  }
  void encodeField(int index, const Value& value, std::string* record) override {
    table_->encodeField(index, value, record);
  }
  void commit() override { table_->commit(); }
  TableJournal* journal() override { return table_->journal(); }
  void repairIfAbandoned() override { table_->repairIfAbandoned(); }
  bool lockRecord(uint32_t n) override { return table_->lockRecord(n); }
  void unlockRecord(uint32_t n) override { table_->unlockRecord(n); }
  bool lockFile() override { return table_->lockFile(); }
  bool fileLocked() const override { return table_->fileLocked(); }
  void unlockAll() override { table_->unlockAll(); }

  std::unique_ptr<TableOrder> openOrder(const std::string& path) override;
  void createOrder(const std::string& path, const std::string& expression, const KeySpec& spec,
                   bool unique, std::vector<KeyEntry> entries, bool descending) override;

  DbfTable* dbfFile() override { return table_.get(); }

 private:
  std::unique_ptr<DbfTable> table_;
};

}  // namespace kalvento::rt::db
