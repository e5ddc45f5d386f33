#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/db/store/table_store.h"

namespace kalvento::rt::db {

class PgStore;

// An order of a database table: the rows of its key column, sorted by key
// and record number (the B-tree on both answers every step). A unique order
// shows the row with the lowest record number of each key; rows without a key
// (appended by a program that did not keep this order) are not in it.
//
// A descending order is read from the greatest entry down, as an NTX file
// with the descending flag: the same entries, the cursor's steps reversed.
//
// The cursor reads a page of entries with their rows at a time (keyset
// queries from the entry it stands on), so a walk costs one round trip per
// page; a seek or jump reads a few only. After a change sent through its table the next step reads afresh
// from the entry it stands on, so it stays on its entry or the next one.
// Changes of keys go out with the record's next write (PgStore::setKey).
// Not thread-safe: one work area, one thread.
class PgOrder : public TableOrder {
 public:
  struct Definition {
    std::string path;
    std::string column;
    std::string expression;
    int keySize = 0;
    int keyDecimals = 0;
    bool unique = false;
    bool descending = false;
  };
  PgOrder(PgStore& store, Definition def);

  const std::string& path() const override { return def_.path; }
  // The key column in the table (unquoted).
  const std::string& column() const { return def_.column; }
  const std::string& expression() const override { return def_.expression; }
  const std::string& condition() const override;
  int keySize() const override { return def_.keySize; }
  int keyDecimals() const override { return def_.keyDecimals; }
  bool unique() const override { return def_.unique; }
  bool descending() const override { return def_.descending; }
  void setKeyType(char) override {}
  bool interrupted() const override { return false; }
  void requireComplete() const override {}

  bool insert(std::string_view key, uint32_t recNo) override;
  bool remove(std::string_view key, uint32_t recNo) override;

  bool seek(std::string_view key, bool soft) override;
  bool gotoEntry(std::string_view key, uint32_t recNo) override;
  void first() override;
  void last() override;
  void next() override;
  void prev() override;
  bool eof() const override { return eof_; }
  bool bof() const override { return bof_; }
  uint32_t recNo() const override { return eof_ ? 0 : recNo_; }
  const std::string& key() const override { return key_; }

  void lock() override {}
  void unlock() override {}
  void flush() override;

 private:
  // A seek or a jump reads only a few entries: most are followed by no walk.
  static constexpr int kPositionRows = 4;
  // Reads up to `rows` entries after (`where`, with $1 key and $2 record
  // number) in ascending or descending order; false when there are none.
  bool fetch(const std::string& where, const std::vector<std::string>& bounds, bool ascending,
             int rows);
  void stand(size_t pos);
  // Stands on the smallest (or greatest) entry; false when there is none.
  bool toEnd(bool greatest);
  // One entry up (to the next greater) or down from the current one; false,
  // with the page gone, when there is none.
  bool step(bool up);
  void toEof();
  bool pageCurrent() const;

  PgStore& store_;
  Definition def_;
  std::string column_;  // quoted
  std::vector<std::pair<std::string, uint32_t>> page_;  // ascending
  size_t pos_ = 0;
  uint64_t pageChanges_ = 0;
  bool eof_ = true;
  bool bof_ = false;
  std::string key_;
  uint32_t recNo_ = 0;
};

}  // namespace kalvento::rt::db
