#include "runtime/db/store/pg/pg_order.h"

#include <algorithm>

#include "runtime/db/store/pg/pg_store.h"
#include "runtime/db/store/pg/pg_text.h"

namespace kalvento::rt::db {

PgOrder::PgOrder(PgStore& store, Definition def)
    : store_(store), def_(std::move(def)), column_(QuoteIdentifier(def_.column)) {}

const std::string& PgOrder::condition() const {
  static const std::string none;
  return none;
}

bool PgOrder::insert(std::string_view key, uint32_t recNo) {
  store_.setKey(recNo, def_.column, std::string(key));
  return true;
}

bool PgOrder::remove(std::string_view, uint32_t recNo) {
  store_.setKey(recNo, def_.column, std::nullopt);
  return true;
}

void PgOrder::flush() { store_.flushPending(); }

bool PgOrder::pageCurrent() const {
  return !page_.empty() && pageChanges_ == store_.changes();
}

bool PgOrder::fetch(const std::string& where, const std::vector<std::string>& bounds,
                    bool ascending, int rows) {
  store_.flushPending();
  const char* dir = ascending ? "" : " DESC";
  std::string sql = "SELECT " + column_ + ", " + store_.rowColumns() + " FROM " +
                    store_.sqlTable() + " r WHERE " + column_ + " IS NOT NULL";
  if (!where.empty()) sql += " AND " + where;
  if (def_.unique)
    sql += " AND NOT EXISTS (SELECT 1 FROM " + store_.sqlTable() + " d WHERE d." + column_ +
           " = r." + column_ + " AND d.\"kv$recno\" < r.\"kv$recno\")";
  sql += " ORDER BY " + column_ + dir + ", \"kv$recno\"" + dir + " LIMIT " + std::to_string(rows);
  PgParams params;
  for (const std::string& b : bounds) params.push_back(b);
  PgResult r = store_.session().exec(sql, params);
  page_.clear();
  for (int row = 0; row < r.rows(); ++row)
    page_.emplace_back(FromByteaHex(r.text(row, 0)), static_cast<uint32_t>(r.number(row, 1)));
  if (!ascending) std::reverse(page_.begin(), page_.end());
  store_.keepRows(r, 1);
  pageChanges_ = store_.changes();
  return !page_.empty();
}

void PgOrder::stand(size_t pos) {
  pos_ = pos;
  key_ = page_[pos].first;
  recNo_ = page_[pos].second;
  eof_ = false;
  bof_ = false;
}

void PgOrder::toEof() {
  eof_ = true;
  key_.clear();
  recNo_ = 0;
  page_.clear();
}

namespace {
const char* kAfter = "(r.{c}, r.\"kv$recno\") > ($1::bytea, $2::integer)";
const char* kFrom = "(r.{c}, r.\"kv$recno\") >= ($1::bytea, $2::integer)";
const char* kBefore = "(r.{c}, r.\"kv$recno\") < ($1::bytea, $2::integer)";

std::string With(const char* pattern, const std::string& column) {
  std::string s = pattern;
  size_t at = s.find("{c}");
  return s.replace(at, 3, column);
}
}  // namespace

void PgOrder::first() {
  if (!fetch("", {}, true, kPositionRows)) {
    toEof();
    bof_ = true;
    return;
  }
  stand(0);
}

void PgOrder::last() {
  if (!fetch("", {}, false, kPositionRows)) {
    toEof();
    bof_ = true;
    return;
  }
  stand(page_.size() - 1);
}

void PgOrder::next() {
  if (eof_) return;
  if (pageCurrent() && pos_ + 1 < page_.size()) {
    stand(pos_ + 1);
    return;
  }
  if (!fetch(With(kAfter, column_), {ByteaLiteral(key_), std::to_string(recNo_)}, true,
             PgStore::kPageRows)) {
    toEof();
    return;
  }
  stand(0);
}

void PgOrder::prev() {
  if (eof_) {
    last();
    return;
  }
  if (pageCurrent() && pos_ > 0) {
    stand(pos_ - 1);
    return;
  }
  std::string key = key_;
  uint32_t recNo = recNo_;
  if (!fetch(With(kBefore, column_), {ByteaLiteral(key), std::to_string(recNo)}, false,
             PgStore::kPageRows)) {
    // Before the first entry: stays on it.
    page_.assign(1, {key, recNo});
    pageChanges_ = store_.changes();
    stand(0);
    bof_ = true;
    return;
  }
  stand(page_.size() - 1);
}

bool PgOrder::seek(std::string_view key, bool soft) {
  if (!fetch("r." + column_ + " >= $1::bytea", {ByteaLiteral(key)}, true, kPositionRows)) {
    toEof();
    return false;
  }
  stand(0);
  if (key_.compare(0, key.size(), key) == 0) return true;
  if (!soft) toEof();
  return false;
}

bool PgOrder::gotoEntry(std::string_view key, uint32_t recNo) {
  if (fetch(With(kFrom, column_), {ByteaLiteral(key), std::to_string(recNo)}, true,
            kPositionRows) &&
      page_[0].first == key && page_[0].second == recNo) {
    stand(0);
    return true;
  }
  toEof();
  return false;
}

}  // namespace kalvento::rt::db
