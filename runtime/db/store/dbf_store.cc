/*
 * Makes DBF tables with NTX index files serve as a generic table store. NtxOrder owns one NtxFile
 * and forwards every TableOrder call to it unchanged. DbfStore opens orders with read-only and
 * sharing modes taken from its table, and builds new index files through NtxFile::Create.
 * TableStore::fieldIndex looks up a field by name in whatever fields() the store reports.
 */
#include "runtime/db/store/dbf_store.h"

#include "runtime/text.h"

namespace kalvento::rt::db {
namespace {

// An NTX file as an order of its table.
class NtxOrder : public TableOrder {
 public:
  explicit NtxOrder(std::unique_ptr<NtxFile> file) : file_(std::move(file)) {}

  const std::string& path() const override { return file_->path(); }
  const std::string& expression() const override { return file_->expression(); }
  const std::string& condition() const override { return file_->condition(); }
  int keySize() const override { return file_->keySize(); }
  int keyDecimals() const override { return file_->keyDecimals(); }
  bool unique() const override { return file_->unique(); }
  bool descending() const override { return file_->descending(); }
  void setKeyType(char type) override { file_->setKeyType(type); }
  bool interrupted() const override { return file_->interrupted(); }
  void requireComplete() const override { file_->requireComplete(); }
  bool insert(std::string_view key, uint32_t recNo) override { return file_->insert(key, recNo); }
  bool remove(std::string_view key, uint32_t recNo) override { return file_->remove(key, recNo); }
  bool seek(std::string_view key, bool soft) override { return file_->seek(key, soft); }
  bool gotoEntry(std::string_view key, uint32_t recNo) override {
    return file_->gotoEntry(key, recNo);
  }
  void first() override { file_->first(); }
  void last() override { file_->last(); }
  void next() override { file_->next(); }
  void prev() override { file_->prev(); }
  bool eof() const override { return file_->eof(); }
  bool bof() const override { return file_->bof(); }
  uint32_t recNo() const override { return file_->recNo(); }
  const std::string& key() const override { return file_->key(); }
  void lock() override { file_->lock(); }
  void unlock() override { file_->unlock(); }
  void flush() override { file_->flush(); }
  void journalWith(TableJournal& journal) override { file_->journalWith(journal); }

 private:
  // The order is the file's only owner, so the index file lives exactly as long as the order.
  std::unique_ptr<NtxFile> file_;
};

}  // namespace

// Linear scan that ignores case and returns the first match, so duplicate names resolve to the
// lower index; returns -1 when no field matches or the table has no fields.
int TableStore::fieldIndex(std::string_view name) const {
  const std::vector<FieldInfo>& all = fields();
  for (size_t i = 0; i < all.size(); ++i) {
    if (EqualsIgnoreCase(all[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

TableStore::OpenResult DbfStore::Open(const std::string& hostPath, bool exclusive,
                                      bool readOnly) {
  DbfTable::OpenResult opened = DbfTable::Open(hostPath, exclusive, readOnly);
  // A busy table yields no store and busy set to true, so callers can tell a file held elsewhere
  // apart from an opened one.
  if (opened.busy) return OpenResult{nullptr, true};
  return OpenResult{std::make_unique<DbfStore>(std::move(opened.table)), false};
}

DbfStore::DbfStore(std::unique_ptr<DbfTable> table) : table_(std::move(table)) {}

const std::string& DbfStore::connection() const {
  // A DBF table has no server connection; the static empty string keeps the returned reference
  // valid after the call.
  static const std::string none;
  return none;
}

std::unique_ptr<TableOrder> DbfStore::openOrder(const std::string& path) {
  NtxOpenMode mode;
  // The index follows the table: a read-only table gives a read-only order, and a table not held
  // exclusively shares its index too.
  mode.readOnly = table_->readOnly();
  mode.shared = !table_->exclusive();
  return std::make_unique<NtxOrder>(NtxFile::Open(path, mode));
}

void DbfStore::createOrder(const std::string& path, const std::string& expression,
                           const KeySpec& spec, bool unique, std::vector<KeyEntry> entries,
                           bool descending) {
  // The handle Create returns is released at once; using the new index takes a later openOrder.
  NtxFile::Create(path, expression, spec, unique, std::move(entries), {}, descending).reset();
}

}  // namespace kalvento::rt::db
