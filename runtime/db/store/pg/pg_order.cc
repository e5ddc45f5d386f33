/*
 * Keeps an order of a PostgreSQL table as one bytea key column and walks it as a cursor through
 * PgStore. Key changes ride on the store's pending record write (setKey). fetch reads a page of
 * (key, record number) pairs by keyset queries that follow the index on (key, kv$recno), hands
 * their rows to the store's cache, and always leaves page_ ascending. stand moves onto a page
 * entry and toEof drops the position. step moves inside the page while no change has gone through
 * the store since it was read, and otherwise queries from the current entry; first, last, next and
 * prev turn a descending order into reversed steps.
 */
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

// The key reaches the row only with the record's next flushed write; success is reported at once,
// and a unique order filters duplicates when reading.
bool PgOrder::insert(std::string_view key, uint32_t recNo) {
  store_.setKey(recNo, def_.column, std::string(key));
  return true;
}

// The key is not needed: the column becomes NULL for the record, and fetch skips rows whose key is
// NULL.
bool PgOrder::remove(std::string_view, uint32_t recNo) {
  store_.setKey(recNo, def_.column, std::nullopt);
  return true;
}

void PgOrder::flush() { store_.flushPending(); }

// The store's change counter moves with every flushed write, so a page read before a change is
// never stepped through.
bool PgOrder::pageCurrent() const {
  return !page_.empty() && pageChanges_ == store_.changes();
}

bool PgOrder::fetch(const std::string& where, const std::vector<std::string>& bounds,
                    bool ascending, int rows) {
  // Flushing first lets the query see the record's own unsent write.
  store_.flushPending();
  const char* dir = ascending ? "" : " DESC";
  std::string sql = "SELECT " + column_ + ", " + store_.rowColumns() + " FROM " +
                    store_.sqlTable() + " r WHERE " + column_ + " IS NOT NULL";
  if (!where.empty()) sql += " AND " + where;
  // Of several rows with one key only the one with the lowest record number passes.
  if (def_.unique)
    sql += " AND NOT EXISTS (SELECT 1 FROM " + store_.sqlTable() + " d WHERE d." + column_ +
           " = r." + column_ + " AND d.\"kv$recno\" < r.\"kv$recno\")";
  // Both columns sort the same way, so the LIMIT keeps the entries nearest the bound: descending
  // with kBefore from (K, 7) reads the largest entries below it.
  sql += " ORDER BY " + column_ + dir + ", \"kv$recno\"" + dir + " LIMIT " + std::to_string(rows);
  PgParams params;
  for (const std::string& b : bounds) params.push_back(b);
  PgResult r = store_.query(sql, params);
  page_.clear();
  for (int row = 0; row < r.rows(); ++row)
    page_.emplace_back(FromByteaHex(r.text(row, 0)), static_cast<uint32_t>(r.number(row, 1)));
  // A descending read is turned round so that page_ stays ascending for stand and step.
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
// Row comparisons order by key, then record number, as the index does, so a query continues just
// after, from, or just before the given entry; {c} takes the quoted column.
const char* kAfter = "(r.{c}, r.\"kv$recno\") > ($1::bytea, $2::integer)";
const char* kFrom = "(r.{c}, r.\"kv$recno\") >= ($1::bytea, $2::integer)";
const char* kBefore = "(r.{c}, r.\"kv$recno\") < ($1::bytea, $2::integer)";

std::string With(const char* pattern, const std::string& column) {
  std::string s = pattern;
  size_t at = s.find("{c}");
  return s.replace(at, 3, column);
}
}  // namespace

// For the greatest entry the read runs descending so the LIMIT keeps the top ones; after the
// reversal it is the page's last.
bool PgOrder::toEnd(bool greatest) {
  if (!fetch("", {}, !greatest, kPositionRows)) return false;
  stand(greatest ? page_.size() - 1 : 0);
  return true;
}

bool PgOrder::step(bool up) {
  // Inside a current page a step needs no query.
  if (pageCurrent()) {
    if (up && pos_ + 1 < page_.size()) {
      stand(pos_ + 1);
      return true;
    }
    if (!up && pos_ > 0) {
      stand(pos_ - 1);
      return true;
    }
  }
  // Otherwise the query starts from the entry stood on, which works even when the page was dropped
  // or its rows have changed.
  if (!fetch(With(up ? kAfter : kBefore, column_), {ByteaLiteral(key_), std::to_string(recNo_)},
             up, PgStore::kPageRows))
    return false;
  // Going down, the reversed page ends with the nearest entry below.
  stand(up ? 0 : page_.size() - 1);
  return true;
}

void PgOrder::first() {
  // In a descending order the first entry is the greatest; an empty order sets both eof and bof.
  if (!toEnd(def_.descending)) {
    toEof();
    bof_ = true;
  }
}

void PgOrder::last() {
  if (!toEnd(!def_.descending)) {
    toEof();
    bof_ = true;
  }
}

void PgOrder::next() {
  if (eof_) return;
  if (!step(!def_.descending)) toEof();
}

void PgOrder::prev() {
  if (eof_) {
    last();
    return;
  }
  // A failed step leaves page_ empty; a one-entry page made from the current entry, stamped with
  // the current change count, keeps the cursor on it.
  std::string key = key_;
  uint32_t recNo = recNo_;
  if (!step(def_.descending)) {
    // Before the first entry: stays on it.
    page_.assign(1, {key, recNo});
    pageChanges_ = store_.changes();
    stand(0);
    bof_ = true;
  }
}

bool PgOrder::seek(std::string_view key, bool soft) {
  bool found;
  if (!def_.descending) {
    // The first entry from the key up.
    found = fetch("r." + column_ + " >= $1::bytea", {ByteaLiteral(key)}, true, kPositionRows);
    if (found) stand(0);
  } else {
    // From the greatest key down: the last entry that begins with the key or
    // lies below it, i.e. the greatest entry below the least byte string
    // that follows every key beginning with it.
    std::string above(key);
    while (!above.empty() && static_cast<unsigned char>(above.back()) == 0xFF) above.pop_back();
    // Example: key "AB" gives the bound "AC"; trailing 0xFF bytes go first, so "A" followed by
    // 0xFF gives "B"; an empty or all-0xFF key has no bound and the read starts from the greatest
    // entry.
    if (above.empty()) {
      found = fetch("", {}, false, kPositionRows);
    } else {
      above.back() = static_cast<char>(static_cast<unsigned char>(above.back()) + 1);
      found = fetch("r." + column_ + " < $1::bytea", {ByteaLiteral(above)}, false, kPositionRows);
    }
    if (found) stand(page_.size() - 1);
  }
  if (!found) {
    toEof();
    return false;
  }
  // A seek succeeds when the entry stood on begins with the sought key; a soft seek that misses
  // stays on the nearest entry, a hard one goes to eof.
  if (key_.compare(0, key.size(), key) == 0) return true;
  if (!soft) toEof();
  return false;
}

// Only an entry equal in both key and record number is stood on; in a unique order a record that
// is not its key's lowest is not found.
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
