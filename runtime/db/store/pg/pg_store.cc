/*
 * Keeps a DBF-style table in PostgreSQL: catalog tables map program paths to SQL tables, field
 * lists, record counts and order key columns, and each record is a row numbered by kv$recno with a
 * deleted flag and one column per field. Reads turn rows into fixed-length record images
 * (imageFromRow), cached in rows_ until readRecord takes them; writes of one record gather in
 * pending_ and leave as a single sent statement from flushPending, order keys included. Record,
 * table and use locks are session advisory locks keyed by the table's oid. Each statement of an
 * open store goes through guarded, which reconnects after a lost session and turns lost locks or
 * unsent changes into TableUnavailable.
 */
#include "runtime/db/store/pg/pg_store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/clock.h"
#include "runtime/code_page.h"
#include "runtime/db/field_codec.h"
#include "runtime/db/field_text.h"
#include "runtime/db/store/pg/pg_order.h"
#include "runtime/db/store/pg/pg_text.h"
#include "runtime/runtime_error.h"
#include "runtime/text.h"

namespace kalvento::rt::db {
namespace {

// The advisory locks of a table are (lock id, n), the lock id being the SQL
// table's oid (unique in the database, whatever schema holds the catalog):
// n > 0 the record lock of
// record n; kRecordShare, held shared by every holder of record locks and by
// each append while it runs, exclusive as the table lock; kUse, shared by
// every shared user, exclusive by an exclusive one. Catalog changes take
// (kCatalog, 0) for their transaction.
constexpr int kRecordShare = -1;
constexpr int kUse = -2;
// Paired with 0 for the whole catalog (Create, Erase, keepCount) and with a table id while an
// order of that table is made.
constexpr int kCatalog = -1;
// Long enough for other appenders; short, because callers retry on their own rhythm.
constexpr Clock::Duration kAppendLockPatience{100};

// Made if missing inside Create under the catalog lock; next_key numbers the key columns of a
// table's orders, and sql_name is filled in once the serial id is known.
const char* kCatalogTables =
    "CREATE TABLE IF NOT EXISTS kalvento_tables ("
    " id serial PRIMARY KEY, path text UNIQUE NOT NULL, sql_name text NOT NULL,"
    " fields text NOT NULL,"
    " next_key integer NOT NULL DEFAULT 1)";
const char* kCatalogOrders =
    "CREATE TABLE IF NOT EXISTS kalvento_orders ("
    " path text PRIMARY KEY,"
    " table_id integer NOT NULL REFERENCES kalvento_tables (id) ON DELETE CASCADE,"
    " key_column text NOT NULL, expression text NOT NULL, key_size integer NOT NULL,"
    " key_decimals integer NOT NULL, is_unique boolean NOT NULL,"
    " is_descending boolean NOT NULL DEFAULT false)";
const char* kCatalogCounts =
    "CREATE TABLE IF NOT EXISTS kalvento_counts ("
    " table_id integer PRIMARY KEY REFERENCES kalvento_tables (id) ON DELETE CASCADE,"
    " n integer NOT NULL)";
// The SQLSTATE of a missing relation: before the first Create there are no catalog tables, and
// Open, Exists and readCount take this as no entry.
const char* kUndefinedTable = "42P01";

std::string Num(long n) { return std::to_string(n); }

// An oid (0 ... 2^32 - 1) as the int4 key of an advisory lock.
int LockId(std::string_view oid) {
  // The oid text is read as unsigned and wrapped into int: oid 3000000000 becomes -1294967296;
  // distinct oids still give distinct ids.
  return static_cast<int>(static_cast<uint32_t>(std::strtoull(std::string(oid).c_str(), nullptr,
                                                              10)));
}

// Inside a transaction that holds the catalog lock: drops the table of
// `path` with its catalog entry (its orders go with it). nullopt when there is
// no such table, false when someone uses it.
std::optional<bool> DropUnused(PgConnection& db, const std::string& path) {
  PgResult old = db.exec(
      "SELECT id, sql_name, to_regclass(quote_ident(sql_name))::oid::bigint"
      " FROM kalvento_tables WHERE path = $1",
      {path});
  if (old.rows() == 0) return std::nullopt;
  std::string id(old.text(0, 0));
  // The transaction-level exclusive try on (oid, kUse) is granted only while no session holds that
  // lock in either mode, that is while nobody has the table open; it ends with the transaction.
  PgResult free = db.exec("SELECT pg_try_advisory_xact_lock($1, $2)",
                          {Num(LockId(old.text(0, 2))), Num(kUse)});
  if (free.text(0, 0) != "t") return false;
  db.exec("DROP TABLE IF EXISTS " + QuoteIdentifier(std::string(old.text(0, 1))));
  // Deleting the catalog row takes its orders and count with it through ON DELETE CASCADE.
  db.exec("DELETE FROM kalvento_tables WHERE id = $1", {id});
  return true;
}

// Lowercased, then quoted: a field NAME lives in column "name".
std::string ColumnOf(const FieldInfo& f) { return QuoteIdentifier(Lower(f.name)); }

const char* SqlType(const FieldInfo& f) {
  switch (f.type) {
    case 'N':
    case 'F':
      return "numeric";
    case 'D':
      return "date";
    case 'L':
      return "boolean";
    default:
      return "text";
  }
}

// A numeric field keeps its width and decimals: N with length 10 and 2 decimals becomes
// numeric(10,2).
std::string ColumnDefinition(const FieldInfo& f) {
  if (f.type == 'N' || f.type == 'F')
    return ColumnOf(f) + " numeric(" + Num(f.length) + "," + Num(f.decimals) + ")";
  return ColumnOf(f) + " " + SqlType(f);
}

// One name:type:length:decimals item per field, comma-joined, e.g. NAME:C:20:0,PRICE:N:10:2;
// ParseFields reads this text back.
std::string FieldsText(const std::vector<FieldInfo>& fields) {
  std::string out;
  for (const FieldInfo& f : fields) {
    if (!out.empty()) out += ",";
    out += f.name + ":" + std::string(1, f.type) + ":" + Num(f.length) + ":" + Num(f.decimals);
  }
  return out;
}

// Field list of the catalog, with offsets and record length as a DBF has them.
DbfHeader ParseFields(std::string_view text, const std::string& path) {
  DbfHeader h;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view one = text.substr(start, end - start);
    FieldInfo f;
    size_t a = one.find(':'), b = one.find(':', a + 1), c = one.find(':', b + 1);
    // b must be a + 2: the type between the first two colons is a single character.
    if (a == std::string_view::npos || b == std::string_view::npos ||
        c == std::string_view::npos || b != a + 2)
      throw RuntimeError("Tabelle beschädigt: " + path, "Feldliste im Katalog unlesbar");
    f.name = std::string(one.substr(0, a));
    f.type = one[a + 1];
    f.length = std::atoi(std::string(one.substr(b + 1, c - b - 1)).c_str());
    f.decimals = std::atoi(std::string(one.substr(c + 1)).c_str());
    h.fields.push_back(f);
    start = end + 1;
  }
  BuildDbfHeader(&h);
  return h;
}

// The sequence that numbered a table's records before counts were kept.
std::string CounterName(std::string_view sqlName) { return std::string(sqlName) + "$n"; }

// Paths are Windows-1252 bytes in the program, UTF-8 in the catalog.
std::string CatalogPath(const std::string& path) { return AnsiToUtf8(path); }

// Example: id 7 and path /data/Kunden-2.dbf give kv_7_kunden2: directory and extension dropped,
// lowercased, only a-z, 0-9 and _ kept, at most 40 of them; the id keeps names apart.
std::string SqlNameFor(int id, const std::string& path) {
  size_t slash = path.rfind('/');
  std::string base = Lower(path.substr(slash == std::string::npos ? 0 : slash + 1));
  size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  std::string clean;
  for (char c : base) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') clean.push_back(c);
    if (clean.size() >= 40) break;
  }
  return "kv_" + Num(id) + (clean.empty() ? "" : "_" + clean);
}

// A blank or zero-padded date is no date.
bool BlankDate(std::string_view raw) {
  return raw.find_first_not_of(" 0") == std::string_view::npos;
}

// Trailing spaces and NUL bytes both count as padding.
std::string_view TrimmedRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
  return s.substr(0, e);
}

}  // namespace

// The catalog row gives the table's id, SQL name, field list and oid; a missing catalog (42P01) or
// a missing row means the table cannot be opened.
TableStore::OpenResult PgStore::Open(const std::string& uri, const std::string& path,
                                     bool exclusive, bool readOnly) {
  std::unique_ptr<PgStore> s(new PgStore);
  s->db_ = std::make_unique<PgConnection>(uri, path);
  s->uri_ = uri;
  s->path_ = path;
  s->catalogPath_ = CatalogPath(path);
  s->exclusive_ = exclusive;
  s->readOnly_ = readOnly;
  std::optional<PgResult> r = s->db_->execUnless(
      kUndefinedTable,
      "SELECT id, sql_name, fields, to_regclass(quote_ident(sql_name))::oid::bigint"
      " FROM kalvento_tables WHERE path = $1",
      {s->catalogPath_});
  if (!r || r->rows() == 0)
    throw RuntimeError("Tabelle kann nicht geöffnet werden: " + path, "nicht in der Datenbank");
  s->id_ = static_cast<int>(r->number(0, 0));
  s->lockId_ = LockId(r->text(0, 3));
  s->sqlName_ = std::string(r->text(0, 1));
  s->sqlTable_ = QuoteIdentifier(s->sqlName_);
  DbfHeader h = ParseFields(r->text(0, 2), path);
  s->fields_ = h.fields;
  s->recordLength_ = h.recordLength;
  s->hasMemo_ = h.hasMemo();
  // Without the use lock the table is held by another user: no store, with true, as for a table
  // locked in SQL below.
  if (!s->takeUse()) return OpenResult{nullptr, true};
  s->rowColumns_ = "\"kv$recno\", \"kv$deleted\"";
  for (const FieldInfo& f : s->fields_) {
    // Dates come back as YYYYMMDD, the form imageFromRow copies into the record.
    if (f.type == 'D') {
      s->rowColumns_ += ", to_char(" + ColumnOf(f) + ", 'YYYYMMDD')";
    } else {
      s->rowColumns_ += ", " + ColumnOf(f);
    }
  }
  // The count after the use lock: an exclusive user's appends are all in. A
  // table that another program holds with a lock in SQL is busy, as one held
  // by another user.
  try {
    // Reading zero rows still waits for an SQL lock on the table, ending after lock_timeout as
    // 55P03.
    s->db_->exec("SELECT 1 FROM " + s->sqlTable_ + " LIMIT 0");
    s->count_ = s->readCount();
  } catch (const PgError& e) {
    if (!e.lockNotAvailable()) throw;
    return OpenResult{nullptr, true};
  }
  return OpenResult{std::move(s), false};
}

// A session-level try lock, so opening never waits: exclusive for a writing exclusive user, shared
// otherwise; it lasts until the destructor's unlock-all or the session's end.
bool PgStore::takeUse() {
  // Read-only users count as shared ones, as on files.
  const bool alone = exclusive_ && !readOnly_;
  PgResult got = db_->exec(alone ? "SELECT pg_try_advisory_lock($1, $2)"
                                 : "SELECT pg_try_advisory_lock_shared($1, $2)",
                           {Num(lockId_), Num(kUse)});
  return got.text(0, 0) == "t";
}

void PgStore::Create(const std::string& uri, const std::string& path,
                     std::vector<FieldInfo> fields) {
  NormalizeFieldDefinitions(&fields, path);
  DbfHeader h;
  h.fields = std::move(fields);
  BuildDbfHeader(&h);
  PgConnection db(uri, path);
  const std::string catalogPath = CatalogPath(path);
  // All in one transaction under the catalog lock, so concurrent creates run one after another;
  // the catalog tables are made if missing, and an existing table of the path is replaced unless
  // someone uses it.
  db.transaction([&] {
    db.exec("SELECT pg_advisory_xact_lock($1, 0)", {Num(kCatalog)});
    db.exec(kCatalogTables);
    db.exec(kCatalogOrders);
    db.exec(kCatalogCounts);
    std::optional<bool> dropped = DropUnused(db, catalogPath);
    if (dropped && !*dropped)
      throw RuntimeError("Tabelle wird benutzt und kann nicht neu angelegt werden: " + path);
    // sql_name is set by the update below, because the name holds the serial id this insert
    // returns.
    PgResult made = db.exec(
        "INSERT INTO kalvento_tables (path, sql_name, fields) VALUES ($1, '', $2) RETURNING id",
        {catalogPath, FieldsText(h.fields)});
    int id = static_cast<int>(made.number(0, 0));
    std::string name = SqlNameFor(id, path);
    db.exec("UPDATE kalvento_tables SET sql_name = $2 WHERE id = $1", {Num(id), name});
    std::string sql = "CREATE TABLE " + QuoteIdentifier(name) +
                      " (\"kv$recno\" integer PRIMARY KEY,"
                      " \"kv$deleted\" boolean NOT NULL DEFAULT false";
    for (const FieldInfo& f : h.fields) sql += ", " + ColumnDefinition(f);
    db.exec(sql + ")");
    // A new table starts with count 0, so its appends number from 1.
    db.exec("INSERT INTO kalvento_counts (table_id, n) VALUES ($1, 0)", {Num(id)});
  });
}

// nullopt when there is no catalog or no entry for the path, false when the table is in use, true
// when it was dropped.
std::optional<bool> PgStore::Erase(const std::string& uri, const std::string& path) {
  PgConnection db(uri, path);
  std::optional<bool> dropped;
  db.transaction([&] {
    db.exec("SELECT pg_advisory_xact_lock($1, 0)", {Num(kCatalog)});
    PgResult catalog = db.exec("SELECT to_regclass('kalvento_tables') IS NOT NULL");
    if (catalog.text(0, 0) == "t") dropped = DropUnused(db, CatalogPath(path));
  });
  return dropped;
}

bool PgStore::Rename(const std::string& uri, const std::string& from, const std::string& to,
                     const std::vector<std::pair<std::string, std::string>>& orders) {
  PgConnection db(uri, from);
  bool renamed = false;
  db.transaction([&] {
    db.exec("SELECT pg_advisory_xact_lock($1, 0)", {Num(kCatalog)});
    // An existing target leaves everything unchanged and returns false.
    if (db.exec("SELECT 1 FROM kalvento_tables WHERE path = $1", {CatalogPath(to)}).rows() > 0)
      return;
    PgResult moved = db.exec("UPDATE kalvento_tables SET path = $2 WHERE path = $1 RETURNING id",
                             {CatalogPath(from), CatalogPath(to)});
    if (moved.rows() == 0)
      throw RuntimeError("Tabelle kann nicht umbenannt werden: " + from, "nicht in der Datenbank");
    // path is the primary key of kalvento_orders, so a stale row must go before the update can
    // take its name; only orders of the moved table are renamed.
    for (const auto& [old, now] : orders) {
      // An order of that name left from a table no longer there goes.
      db.exec("DELETE FROM kalvento_orders WHERE path = $1", {CatalogPath(now)});
      db.exec("UPDATE kalvento_orders SET path = $2 WHERE path = $1 AND table_id = $3",
              {CatalogPath(old), CatalogPath(now), std::string(moved.text(0, 0))});
    }
    renamed = true;
  });
  return renamed;
}

bool PgStore::Exists(const std::string& uri, const std::string& path) {
  PgConnection db(uri, path);
  std::optional<PgResult> r =
      db.execUnless(kUndefinedTable, "SELECT 1 FROM kalvento_tables WHERE path = $1",
                    {CatalogPath(path)});
  return r && r->rows() > 0;
}

// A child that inherited the session leaves it alone. The pending write goes out and is awaited
// before the locks are released, so it lands while the record is still locked.
PgStore::~PgStore() {
  if (!db_ || !db_->ownedHere()) return;
  try {
    flushPending();
    db_->drain();
  } catch (const RuntimeError&) {
    // Closing cannot report; commit() is where write errors surface.
  }
  try {
    // The server would free them too when the session ends, but only a
    // moment after: whoever waits for them gets them as soon as we close.
    db_->exec("SELECT pg_advisory_unlock_all()");
  } catch (const RuntimeError&) {
  }
}

uint32_t PgStore::readCount() {
  // A table from before counts were kept has no row, and a catalog without kalvento_counts gives
  // 42P01: either way keepCount makes it once and the loop reads again; a second miss is damage.
  for (int attempt = 0;; ++attempt) {
    std::optional<PgResult> r = db_->execUnless(
        kUndefinedTable, "SELECT n FROM kalvento_counts WHERE table_id = $1", {Num(id_)});
    if (r && r->rows() > 0) return static_cast<uint32_t>(r->number(0, 0));
    if (attempt > 0)
      throw RuntimeError("Tabelle beschädigt: " + path_, "keine Satzzahl im Katalog");
    keepCount();
  }
}

void PgStore::keepCount() {
  const std::string recno = "\"kv$recno\"";
  // Under the catalog lock and rechecked inside, so two sessions converting the same table make
  // one count row.
  db_->transaction([&] {
    db_->exec("SELECT pg_advisory_xact_lock($1, 0)", {Num(kCatalog)});
    db_->exec(kCatalogCounts);
    if (db_->exec("SELECT 1 FROM kalvento_counts WHERE table_id = $1", {Num(id_)}).rows() > 0)
      return;
    // Gaps get empty rows, e.g. rows 1, 2 and 5 gain 3 and 4, so that every number up to the count
    // has its row, which flushPending's UPDATE relies on; the count is the greatest number.
    db_->exec("INSERT INTO " + sqlTable_ + " (" + recno + ") SELECT g FROM generate_series(1,"
              " (SELECT coalesce(max(" + recno + "), 0) FROM " + sqlTable_ + ")) AS g"
              " WHERE NOT EXISTS (SELECT 1 FROM " + sqlTable_ + " r WHERE r." + recno + " = g)");
    db_->exec("INSERT INTO kalvento_counts (table_id, n) SELECT $1, coalesce(max(" + recno +
                  "), 0) FROM " + sqlTable_,
              {Num(id_)});
    db_->exec("DROP SEQUENCE IF EXISTS " + QuoteIdentifier(CounterName(sqlName_)));
  });
}

// A session found lost before the statement is recovered first. A server refusal passes through,
// 55P03 as TableUnavailable; a loss during the statement reconnects and runs it once more, unless
// recover throws because a change or lock was lost. Example: a read after a server restart with no
// pending change and no lock simply succeeds on the new session.
template <class F>
auto PgStore::guarded(bool change, F statement) -> decltype(statement()) {
  // Between operations only a change not yet sent, or locks, can be lost.
  if (db_->lost()) recover(pending_ || !recordLocks_.empty() || fileLocked_, "");
  try {
    return statement();
  } catch (const PgError& e) {
    if (!e.sessionLost()) {
      if (e.lockNotAvailable()) throw TableUnavailable(e.description(), e.operation());
      throw;
    }
    recover(change || e.ofSent() || pending_ || !recordLocks_.empty() || fileLocked_, e.server());
    return statement();
  }
}

// Everything the old session held is forgotten: pending write, cached rows, locks (lockEpoch_
// advances when any were held). The new session takes its use lock again and rereads the count,
// which other users may have moved. When something held was lost, the caller gets TableUnavailable
// naming the server's reason or its goodbye.
void PgStore::recover(bool held, const std::string& why) {
  const std::string reason = !why.empty() ? why : db_->goodbye();
  pending_.reset();
  dropRows();
  if (held || !recordLocks_.empty() || fileLocked_) {
    recordLocks_.clear();
    fileLocked_ = false;
    ++lockEpoch_;
  }
  const std::string lost = "Verbindung zum Datenbankserver unterbrochen: " + path_;
  try {
    db_->reconnect();
  } catch (const RuntimeError& e) {
    throw TableUnavailable(lost, e.operation());
  }
  if (!takeUse())
    throw RuntimeError("Tabelle wird inzwischen von einem anderen Benutzer allein benutzt: " +
                       path_);
  count_ = readCount();
  if (held)
    throw TableUnavailable(lost, "die letzte Änderung ist nicht gespeichert, bitte noch einmal"
                                 " speichern (" + reason + ")");
}

PgResult PgStore::query(const std::string& sql, const PgParams& params) {
  return guarded(false, [&] { return db_->exec(sql, params); });
}

uint32_t PgStore::refreshCount() {
  flushPending();
  count_ = guarded(false, [&] { return readCount(); });
  return count_;
}

void PgStore::damaged(uint32_t n, const FieldInfo& f, const std::string& what) const {
  throw RuntimeError(
      "Feldinhalt beschädigt: " + path_ + ", Satz " + std::to_string(n) + ", Feld " + f.name, what);
}

// Memo texts live only in this process: the image holds a handle, numbered 1 to 999999999 and then
// from 1 again, and only the last kMemoKept handles are kept, the oldest dropped first.
uint32_t PgStore::registerMemo(std::string text) {
  uint32_t handle = nextMemo_++;
  if (nextMemo_ > 999999999) nextMemo_ = 1;
  memos_[handle] = std::move(text);
  memoOrder_.push_back(handle);
  if (memoOrder_.size() > kMemoKept) {
    memos_.erase(memoOrder_.front());
    memoOrder_.pop_front();
  }
  return handle;
}

// Null for a blank or zero handle or one already dropped.
const std::string* PgStore::memoText(std::string_view slot) const {
  std::optional<uint64_t> handle = ParseMemoBlockText(slot);
  if (!handle || *handle == 0) return nullptr;
  auto it = memos_.find(static_cast<uint32_t>(*handle));
  return it == memos_.end() ? nullptr : &it->second;
}

// Columns start at `first`: kv$recno, kv$deleted, then the fields in order, as rowColumns_ lists
// them. Example: numeric text 12.50 in an N field of length 8 is right-aligned behind three
// spaces; character text stays left with blanks after it.
void PgStore::imageFromRow(const PgResult& r, int row, int first, std::string* out) {
  const uint32_t n = static_cast<uint32_t>(r.number(row, first));
  out->assign(recordLength_, ' ');
  (*out)[0] = r.text(row, first + 1) == "t" ? '*' : ' ';
  for (size_t i = 0; i < fields_.size(); ++i) {
    const FieldInfo& f = fields_[i];
    const int column = first + 2 + static_cast<int>(i);
    if (r.isNull(row, column)) {
      // A logical without a value is one not yet set, as "?" says in a file;
      // every other field without one is blank.
      if (f.type == 'L') (*out)[static_cast<size_t>(f.offset)] = '?';
      continue;
    }
    std::string_view text = r.text(row, column);
    char* at = out->data() + f.offset;
    const size_t len = static_cast<size_t>(f.length);
    switch (f.type) {
      case 'C':
      case 'M': {
        std::optional<std::string> bytes = Utf8ToAnsi(text);
        if (!bytes) damaged(n, f, "Zeichen ohne Entsprechung in Windows-1252");
        if (f.type == 'M') {
          // An empty memo leaves the slot blank; otherwise the slot holds a handle to the text
          // kept in memory.
          if (!bytes->empty()) EncodeMemoReference(registerMemo(std::move(*bytes)), at);
        } else {
          if (bytes->size() > len) damaged(n, f, "Text länger als das Feld");
          std::memcpy(at, bytes->data(), bytes->size());
        }
        break;
      }
      case 'N':
      case 'F':
        if (text.size() > len) damaged(n, f, "Zahl breiter als das Feld: " + std::string(text));
        std::memcpy(at + len - text.size(), text.data(), text.size());
        break;
      case 'D':
        // An eight-character YYYYMMDD is all a DBF date slot holds.
        if (text.size() != 8) damaged(n, f, "Datum außerhalb der Jahre 1 bis 9999");
        std::memcpy(at, text.data(), 8);
        break;
      case 'L':
        *at = text == "t" ? 'T' : 'F';
        break;
      default:
        break;
    }
  }
}

void PgStore::keepRows(const PgResult& r, int first) {
  for (int row = 0; row < r.rows(); ++row) {
    std::string image;
    imageFromRow(r, row, first, &image);
    rows_[static_cast<uint32_t>(r.number(row, first))] = std::move(image);
  }
}

void PgStore::readRecord(uint32_t n, std::string* out) {
  // A pending write is flushed first so that the read returns it.
  flushPending();
  if (n == 0 || n > count_)
    throw RuntimeError("Satznummer außerhalb der Tabelle: " + path_, std::to_string(n));
  auto it = rows_.find(n);
  // On a miss the cache is refilled: the record after the last one read fetches up to kPageRows
  // records, capped at the count (after record 10, reading 11 fetches 11 onward); any other read
  // fetches that record only. A cached image is moved out and forgotten, so reading it again
  // queries the server.
  if (it == rows_.end()) {
    dropRows();
    // The next record after the last one read: a walk in natural order reads on.
    uint32_t last = n == lastRead_ + 1 ? std::min<uint32_t>(count_, n + kPageRows - 1) : n;
    keepRows(query("SELECT " + rowColumns_ + " FROM " + sqlTable_ +
                       " WHERE \"kv$recno\" BETWEEN $1 AND $2",
                   {Num(n), Num(last)}),
             0);
    it = rows_.find(n);
    if (it == rows_.end()) {
      // Numbered but not written yet (its appender still has it, or went
      // away before writing it): a blank record, as a file has it.
      out->assign(recordLength_, ' ');
      lastRead_ = n;
      return;
    }
  }
  *out = std::move(it->second);
  rows_.erase(it);
  lastRead_ = n;
}

// The DBF slot as parameter text; nullopt is sent as SQL NULL.
std::optional<std::string> PgStore::columnText(const FieldInfo& f, std::string_view raw) const {
  switch (f.type) {
    case 'C': {
      std::optional<std::string> text = Cp1252ToUtf8(TrimmedRight(raw));
      if (!text)
        throw RuntimeError("Feld " + f.name + " enthält ein Nullbyte, das die Datenbank nicht"
                           " speichern kann", path_);
      return text;
    }
    case 'M': {
      // A memo slot whose handle is blank or no longer kept sends NULL.
      const std::string* memo = memoText(raw);
      if (memo == nullptr) return std::nullopt;
      std::optional<std::string> text = Cp1252ToUtf8(*memo);
      if (!text)
        throw RuntimeError("Memo " + f.name + " enthält ein Nullbyte, das die Datenbank nicht"
                           " speichern kann", path_);
      return text;
    }
    case 'N':
    case 'F': {
      std::string_view t = TrimmedRight(raw);
      // The count 2 puts the NUL byte into the set; a blank number is NULL.
      size_t b = t.find_first_not_of(" \0", 0, 2);
      if (b == std::string_view::npos) return std::nullopt;
      // Validated on the raw slot, sent without its leading padding.
      if (!ParseNumericText(raw))
        throw RuntimeError("Feldinhalt beschädigt: " + path_ + ", Feld " + f.name,
                           "keine Zahl: " + QuotedFieldText(raw));
      return std::string(t.substr(b));
    }
    case 'D': {
      if (BlankDate(raw)) return std::nullopt;
      if (!ParseDateText(raw))
        throw RuntimeError("Feldinhalt beschädigt: " + path_ + ", Feld " + f.name,
                           "kein Datum: " + QuotedFieldText(raw));
      // YYYYMMDD becomes YYYY-MM-DD for the date column.
      return std::string(raw.substr(0, 4)) + "-" + std::string(raw.substr(4, 2)) + "-" +
             std::string(raw.substr(6, 2));
    }
    case 'L':
      // '?' or a blank logical is NULL, the unset value imageFromRow turns back into '?'.
      switch (raw[0]) {
        case 'T': case 't': case 'Y': case 'y':
          return std::string("t");
        case 'F': case 'f': case 'N': case 'n':
          return std::string("f");
        default:
          return std::nullopt;
      }
    default:
      return std::nullopt;
  }
}

void PgStore::fieldParams(std::string_view image, PgParams* params) const {
  for (const FieldInfo& f : fields_)
    params->push_back(columnText(
        f, image.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.length))));
}

// Only one record is pending at a time: touching another sends the current one first.
PgStore::Pending& PgStore::pendingFor(uint32_t n) {
  if (readOnly_) throw RuntimeError("Tabelle ist nur zum Lesen geöffnet: " + path_);
  if (pending_ && pending_->recNo != n) flushPending();
  if (!pending_) {
    // Built first and moved in: clang does not see a nested struct with member
    // initialisers as default-constructible inside its own class.
    Pending fresh;
    fresh.recNo = n;
    pending_ = std::move(fresh);
  }
  return *pending_;
}

void PgStore::writeRecord(uint32_t n, std::string_view record) {
  Pending& p = pendingFor(n);
  p.image = std::string(record);
  // The first byte of an image is the deleted mark; writeFields leaves the mark alone,
  // writeDeletedFlag sets only the mark.
  p.mark = record[0] == '*';
}

void PgStore::writeFields(uint32_t n, std::string_view record) {
  pendingFor(n).image = std::string(record);
}

void PgStore::writeDeletedFlag(uint32_t n, bool deleted) { pendingFor(n).mark = deleted; }

// nullopt writes NULL, which takes the record out of the order.
void PgStore::setKey(uint32_t n, const std::string& column, std::optional<std::string> key) {
  pendingFor(n).keys[column] = std::move(key);
}

void PgStore::flushPending(uint32_t thenUnlock) {
  if (!pending_) {
    if (thenUnlock != 0) releaseRecord(thenUnlock);
    return;
  }
  guarded(true, [&] {
    // Moved out and reset before sending, so a failure does not send the same write twice; the
    // cache is dropped and changes_ advanced so order pages are read again.
    Pending p = std::move(*pending_);
    pending_.reset();
    dropRows();
    ++changes_;
    PgParams params{Num(p.recNo)};
    std::string names = "\"kv$recno\"", values = "$1::integer", sets;
    // Each value becomes the next parameter, cast to its column type, and joins both the INSERT
    // lists and the UPDATE SET list.
    auto add = [&](const std::string& column, const char* type, std::optional<std::string> v) {
      params.push_back(std::move(v));
      const std::string value = "$" + Num(static_cast<long>(params.size())) + "::" + type;
      names += ", " + column;
      values += ", " + value;
      sets += (sets.empty() ? "" : ", ") + column + " = " + value;
    };
    // Example: a mark and three fields give $1 the record number, $2 the mark, $3 to $5 the
    // fields.
    if (p.mark) add("\"kv$deleted\"", "boolean", std::string(*p.mark ? "t" : "f"));
    if (p.image) {
      PgParams fieldValues;
      fieldParams(*p.image, &fieldValues);
      for (size_t i = 0; i < fields_.size(); ++i)
        add(ColumnOf(fields_[i]), SqlType(fields_[i]), std::move(fieldValues[i]));
    }
    for (auto& [column, key] : p.keys)
      add(column, "bytea", key ? std::optional<std::string>(ByteaLiteral(*key)) : std::nullopt);
    const std::string what = "Satz " + std::to_string(p.recNo) + " nicht gespeichert";
    if (p.setCount) {
      // An exclusive append: the count moves with the row.
      params.push_back(Num(id_));
      const std::string id = "$" + Num(static_cast<long>(params.size())) + "::integer";
      // The count becomes at least this record's number and never drops below what it was.
      db_->send("WITH c AS (UPDATE kalvento_counts SET n = greatest(n, $1::integer) WHERE"
                " table_id = " + id + ") INSERT INTO " + sqlTable_ + " (" + names +
                    ") VALUES (" + values + ")",
                params, what);
      return;
    }
    // Nothing was set: no statement goes out.
    if (sets.empty()) return;
    // Every numbered record has its row (an append makes it).
    const std::string write = "UPDATE " + sqlTable_ + " SET " + sets + " WHERE \"kv$recno\" = $1";
    if (thenUnlock == 0) {
      db_->send(write, params, what);
      return;
    }
    // The unlock reads the write's result, so it runs only after the write
    // has succeeded; a failed write gives up the lock on its own.
    const std::string lock = "$" + Num(static_cast<long>(params.size() + 1)) + "::integer";
    // Example: seven parameters so far put the lock id at $8, the record-share key at $9 and the
    // record number at $10; the undo statement numbers its own $1 to $3.
    const std::string share = "$" + Num(static_cast<long>(params.size() + 2)) + "::integer";
    const std::string record = "$" + Num(static_cast<long>(params.size() + 3)) + "::integer";
    params.push_back(Num(lockId_));
    params.push_back(Num(kRecordShare));
    params.push_back(Num(thenUnlock));
    const std::string unlock = "SELECT pg_advisory_unlock(" + lock + ", " + record +
                               "), pg_advisory_unlock_shared(" + lock + ", " + share + ")";
    db_->send("WITH w AS (" + write + " RETURNING 1) " + unlock +
                  " FROM (SELECT count(*) FROM w) AS written",
              params, what,
              "SELECT pg_advisory_unlock($1::integer, $3::integer),"
              " pg_advisory_unlock_shared($1::integer, $2::integer)",
              {Num(lockId_), Num(kRecordShare), Num(thenUnlock)});
  });
}

// The record lock and the shared record-share lock each record lock holds are released together;
// sent without waiting, so a failure comes with the next exec or drain.
void PgStore::releaseRecord(uint32_t n) {
  guarded(false, [&] {
    db_->send("SELECT pg_advisory_unlock($1::integer, $3::integer),"
              " pg_advisory_unlock_shared($1::integer, $2::integer)",
              {Num(lockId_), Num(kRecordShare), Num(n)}, "Satz " + std::to_string(n));
  });
}

uint32_t PgStore::appendRecord(std::string_view record) {
  if (readOnly_) throw RuntimeError("Tabelle ist nur zum Lesen geöffnet: " + path_);
  if (!exclusive_) {
    // A shared table waits for the append as long as it takes.
    for (;;) {
      uint32_t n = tryAppendRecord(record, NewEntries{});
      if (n != 0) {
        // The caller of appendRecord keeps no lock on the new record.
        unlockRecord(n);
        return n;
      }
    }
  }
  // Exclusive: nobody else appends, so the number is the count plus one, and the insert waits in
  // pending_ with setCount, moving the count with the row.
  flushPending();
  const uint32_t n = count_ + 1;
  Pending& p = pendingFor(n);
  p.insert = true;
  p.setCount = true;
  p.image = std::string(record);
  p.mark = record[0] == '*';
  count_ = n;
  return n;
}

const std::string& PgStore::appendSql(const std::vector<std::string>& keyColumns) {
  // The text is the same for every append of a work area: made once.
  if (appendColumns_ == keyColumns && !appendSql_.empty()) return appendSql_;
  appendColumns_ = keyColumns;
  // $1 lock id, $2 the record-share key, $3 table id, $4 mark, then the
  // fields, then the keys.
  std::string names = "\"kv$recno\", \"kv$deleted\"", values = "n, $4::boolean";
  // Example: with 3 fields and one order, the fields are $5 to $7 and the key $8.
  int param = 5;
  for (const FieldInfo& f : fields_) {
    names += ", " + ColumnOf(f);
    values += ", $" + Num(param++) + "::" + SqlType(f);
  }
  for (const std::string& column : keyColumns) {
    names += ", " + QuoteIdentifier(column);
    values += ", $" + Num(param++) + "::bytea";
  }
  // The record-share lock for the statement (another user's table lock keeps
  // it from us: no append then); the count moves (waiting for another
  // appender's statement only); the row with its keys; the new record's
  // lock, which holds the record-share lock as every record lock does.
  appendSql_ =
         "WITH s AS (SELECT pg_try_advisory_xact_lock_shared($1::integer, $2::integer) AS ok),"
         " c AS (UPDATE kalvento_counts SET n = n + 1 WHERE table_id = $3::integer"
         " AND (SELECT ok FROM s) RETURNING n),"
         " w AS (INSERT INTO " + sqlTable_ + " (" + names + ") SELECT " + values +
         " FROM c RETURNING \"kv$recno\" AS n)"
         " SELECT n, pg_try_advisory_lock($1::integer, n), pg_advisory_lock_shared($1::integer,"
         " $2::integer) FROM w";
  return appendSql_;
}

// A shared append computes keys for the likely number, then tries the statement until
// kAppendLockPatience runs out, an empty answer meaning a table lock held elsewhere; 0 tells the
// caller to try again.
uint32_t PgStore::tryAppendRecord(std::string_view record, const NewEntries& entries) {
  if (readOnly_) throw RuntimeError("Tabelle ist nur zum Lesen geöffnet: " + path_);
  if (exclusive_) {
    const uint32_t n = appendRecord(record);
    entries.insertAll(n);
    return n;
  }
  flushPending();
  dropRows();
  std::vector<std::string> columns;
  for (TableOrder* o : entries.orders) {
    auto* order = dynamic_cast<PgOrder*>(o);
    // Keys can only go to key columns of this store's own orders.
    if (order == nullptr) throw RuntimeError("Index gehört nicht zur Tabelle: " + path_, o->path());
    columns.push_back(order->column());
  }
  // The keys for the number the record most likely gets; set anew below in
  // the rare order whose key depends on the number, when it gets another.
  const uint32_t guess = count_ + 1;
  std::vector<std::string> keys =
      columns.empty() ? std::vector<std::string>() : entries.keysFor(guess);
  PgParams params{Num(lockId_), Num(kRecordShare), Num(id_),
                  std::string(record[0] == '*' ? "t" : "f")};
  fieldParams(record, &params);
  for (const std::string& key : keys) params.push_back(ByteaLiteral(key));
  const std::string& sql = appendSql(columns);
  Clock& clock = CurrentClock();
  const Clock::TimePoint deadline = clock.now() + kAppendLockPatience;
  for (;;) {
    std::optional<PgResult> r;
    try {
      r = guarded(true, [&] { return db_->exec(sql, params); });
    } catch (const TableUnavailable& e) {
      // Another program's lock in SQL outlasted the wait: as an append lock
      // held by another user.
      if (std::string(e.description()).rfind("Datensatz ist zur Zeit gesperrt", 0) != 0) throw;
      return 0;
    }
    if (r->rows() > 0) {
      const uint32_t n = static_cast<uint32_t>(r->number(0, 0));
      ++changes_;
      count_ = std::max(count_, n);
      // Nobody can know the number before the statement ends; a user who
      // locked it anyway (past the count) gets it back from us after a while.
      if (r->text(0, 1) != "t") {
        db_->exec("SELECT pg_advisory_unlock_shared($1::integer, $2::integer)",
                  {Num(lockId_), Num(kRecordShare)});
        if (!fileLocked_ && !lockRecordWithin(n, deadline))
          throw RuntimeError("Neuer Satz ist von einem anderen Benutzer gesperrt: " + path_,
                             "Satz " + std::to_string(n));
      }
      recordLocks_.insert(n);
      // Example: guessed 41, but others appended and the statement returned 43: keys that differ
      // for 43 are written through setKey with the record's next write.
      if (n != guess && !columns.empty()) {
        std::vector<std::string> right = entries.keysFor(n);
        for (size_t i = 0; i < columns.size(); ++i) {
          if (right[i] != keys[i]) setKey(n, columns[i], right[i]);
        }
      }
      return n;
    }
    if (clock.now() >= deadline) return 0;
    clock.sleepFor(Clock::Duration(1));
  }
}

// Polls once per clock tick until the deadline; true once locked.
bool PgStore::lockRecordWithin(uint32_t n, Clock::TimePoint deadline) {
  Clock& clock = CurrentClock();
  for (;;) {
    if (lockRecord(n)) return true;
    if (clock.now() >= deadline) return false;
    clock.sleepFor(Clock::Duration(1));
  }
}

Value PgStore::decodeField(int index, std::string_view record, uint32_t recNo) const {
  const FieldInfo& f = fields_[static_cast<size_t>(index)];
  std::string_view raw =
      record.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.length));
  if (f.type == 'M') {
    if (raw.find_first_not_of(' ') == std::string_view::npos) return Value(std::string());
    const std::string* text = memoText(raw);
    // Later registrations can drop a memo handle from memory; rereading the record registers its
    // text again.
    if (text == nullptr) damaged(recNo, f, "Memo nicht mehr im Speicher, Satz neu lesen");
    return Value(*text);
  }
  std::string fault;
  std::optional<Value> v = DecodePlainField(f, raw, &fault);
  if (!v) damaged(recNo, f, fault);
  return std::move(*v);
}

void PgStore::encodeField(int index, const Value& value, std::string* record) {
  const FieldInfo& f = fields_[static_cast<size_t>(index)];
  char* out = record->data() + f.offset;
  EncodePlainField(f, value, out);
  // A memo slot gets a reference to its text only when the text is not empty.
  if (f.type != 'M' || value.text().empty()) return;
  EncodeMemoReference(registerMemo(value.text()), out);
}

void PgStore::commit() {
  flushPending();
  // Writes sent earlier are awaited here, so their failures reach the caller now; a lost session
  // counts as a lost change.
  guarded(true, [&] { db_->drain(); });
}

bool PgStore::lockRecord(uint32_t n) {
  // Covered by the table lock or already held: no round trip.
  if (fileLocked_ || recordLocks_.count(n) > 0) return true;
  flushPending();
  dropRows();
  // The row comes along (whoever locks a record reads it next). Reading it
  // waits for another program's lock of the table in SQL, which so keeps
  // the lock from us as another user's lock would.
  try {
    // One statement tries the shared record-share lock, then the record lock; if the record lock
    // fails the shared one is released and NOT of its true result gives false. The LEFT JOIN
    // returns the row only when locked, and it is cached for the read that follows.
    PgResult r = guarded(false, [&] {
      return db_->exec(
          "SELECT l.ok, " + rowColumns_ + " FROM (SELECT CASE WHEN"
          " pg_try_advisory_lock_shared($1::integer, $2::integer) THEN"
          " CASE WHEN pg_try_advisory_lock($1::integer, $3::integer) THEN true"
          " ELSE NOT pg_advisory_unlock_shared($1::integer, $2::integer) END"
          " ELSE false END AS ok) AS l LEFT JOIN " + sqlTable_ +
              " ON l.ok AND \"kv$recno\" = $3::integer",
          {Num(lockId_), Num(kRecordShare), Num(n)});
    });
    if (r.text(0, 0) != "t") return false;
    if (!r.isNull(0, 1)) keepRows(r, 1);
  } catch (const TableUnavailable& e) {
    // Only a TableUnavailable whose message starts so counts as a lock held elsewhere; any other
    // passes on.
    if (std::string(e.description()).rfind("Datensatz ist zur Zeit gesperrt", 0) != 0) throw;
    return false;
  }
  recordLocks_.insert(n);
  return true;
}

void PgStore::unlockRecord(uint32_t n) {
  if (fileLocked_ || recordLocks_.count(n) == 0) return;
  recordLocks_.erase(n);
  if (pending_) {
    flushPending(n);
  } else {
    releaseRecord(n);
  }
}

// The table lock is the exclusive record-share lock: granted only while no record lock and no
// running append holds it shared.
bool PgStore::lockFile() {
  if (fileLocked_) return true;
  flushPending();
  dropRows();
  try {
    PgResult r = guarded(false, [&] {
      // Reading the table waits for another program's lock of it in SQL.
      return db_->exec("SELECT pg_try_advisory_lock($1::integer, $2::integer) FROM (SELECT"
                       " count(*) FROM (SELECT 1 FROM " + sqlTable_ + " LIMIT 0) AS e) AS touch",
                       {Num(lockId_), Num(kRecordShare)});
    });
    fileLocked_ = r.text(0, 0) == "t";
  } catch (const TableUnavailable& e) {
    if (std::string(e.description()).rfind("Datensatz ist zur Zeit gesperrt", 0) != 0) throw;
    return false;
  }
  return fileLocked_;
}

void PgStore::unlockAll() {
  // The first record's unlock carries a pending change.
  while (!recordLocks_.empty()) {
    uint32_t n = *recordLocks_.begin();
    // unlockRecord returns early while the table is locked, so the flag is cleared around each
    // call.
    bool wasFile = fileLocked_;
    fileLocked_ = false;
    unlockRecord(n);
    fileLocked_ = wasFile;
  }
  flushPending();
  // Sent after the pending write in the same pipeline, so the write goes first.
  if (fileLocked_) {
    fileLocked_ = false;
    guarded(false, [&] {
      db_->send("SELECT pg_advisory_unlock($1::integer, $2::integer)",
                {Num(lockId_), Num(kRecordShare)}, "Tabellensperre");
    });
  }
}

// Needs exclusive, writable use. In one transaction: gaps filled with blank rows, marked rows
// deleted, the rest renumbered from 1 in their order, the count set to those kept.
std::optional<uint32_t> PgStore::packInPlace() {
  if (!exclusive_ || readOnly_)
    throw RuntimeError("Tabelle muss zum Packen allein geöffnet sein: " + path_);
  flushPending();
  dropRows();
  ++changes_;
  const std::string recno = "\"kv$recno\"";
  uint32_t kept = 0;
  guarded(true, [&] { db_->transaction([&] {
    db_->exec("INSERT INTO " + sqlTable_ + " (" + recno + ") SELECT n FROM generate_series(1, " +
              Num(count_) + ") AS n WHERE NOT EXISTS (SELECT 1 FROM " + sqlTable_ + " r WHERE r." +
              recno + " = n)");
    db_->exec("DELETE FROM " + sqlTable_ + " WHERE \"kv$deleted\"");
    // Through negative numbers, so that no two rows share one on the way.
    db_->exec("UPDATE " + sqlTable_ + " SET " + recno + " = -" + recno);
    // After negation, descending order of the negative numbers is the previous ascending order: 2,
    // 5, 9 become -2, -5, -9 and then 1, 2, 3.
    db_->exec("UPDATE " + sqlTable_ + " t SET " + recno + " = m.n FROM (SELECT " + recno +
              " AS old, row_number() OVER (ORDER BY " + recno + " DESC) AS n FROM " + sqlTable_ +
              ") AS m WHERE t." + recno + " = m.old");
    kept = static_cast<uint32_t>(db_->exec("SELECT count(*) FROM " + sqlTable_).number(0, 0));
    db_->exec("UPDATE kalvento_counts SET n = $1 WHERE table_id = $2", {Num(kept), Num(id_)});
  }); });
  count_ = kept;
  return kept;
}

// Only an order registered for this table opens; its key column comes from the catalog.
std::unique_ptr<TableOrder> PgStore::openOrder(const std::string& path) {
  flushPending();
  PgResult r = query(
      "SELECT key_column, expression, key_size, key_decimals, is_unique, is_descending"
      " FROM kalvento_orders"
      " WHERE path = $1 AND table_id = $2",
      {CatalogPath(path), Num(id_)});
  if (r.rows() == 0)
    throw RuntimeError("Index kann nicht geöffnet werden: " + path,
                       "nicht in der Datenbank bei Tabelle " + path_);
  PgOrder::Definition def;
  def.path = path;
  def.column = std::string(r.text(0, 0));
  def.expression = std::string(r.text(0, 1));
  def.keySize = static_cast<int>(r.number(0, 2));
  def.keyDecimals = static_cast<int>(r.number(0, 3));
  def.unique = r.text(0, 4) == "t";
  def.descending = r.text(0, 5) == "t";
  return std::make_unique<PgOrder>(*this, std::move(def));
}

void PgStore::createOrder(const std::string& path, const std::string& expression,
                          const KeySpec& spec, bool unique, std::vector<KeyEntry> entries,
                          bool descending) {
  if (readOnly_) throw RuntimeError("Tabelle ist nur zum Lesen geöffnet: " + path_);
  flushPending();
  dropRows();
  ++changes_;
  // Keys go to the server as COPY text, one line per entry: record number, a tab, then the bytea
  // literal.
  std::string keys;
  for (const KeyEntry& e : entries)
    keys += Num(e.recNo) + "\t\\" + ByteaLiteral(e.key) + "\n";
  const std::string catalogPath = CatalogPath(path);
  guarded(true, [&] { db_->transaction([&] {
    // The lock on (kCatalog, table id) keeps two sessions from making orders of one table at once.
    db_->exec("SELECT pg_advisory_xact_lock($1, $2)", {Num(kCatalog), Num(id_)});
    PgResult old = db_->exec(
        "SELECT key_column, table_id FROM kalvento_orders WHERE path = $1", {catalogPath});
    std::string column;
    // An order of this path on this table keeps its column; one registered for another table loses
    // its catalog row, and a new column kv$keyN is numbered from next_key, with the index on (key,
    // kv$recno) that PgOrder's keyset reads use.
    if (old.rows() > 0 && old.number(0, 1) == id_) {
      column = std::string(old.text(0, 0));
    } else {
      if (old.rows() > 0)
        db_->exec("DELETE FROM kalvento_orders WHERE path = $1", {catalogPath});
      PgResult next = db_->exec(
          "UPDATE kalvento_tables SET next_key = next_key + 1 WHERE id = $1 RETURNING next_key - 1",
          {Num(id_)});
      column = "kv$key" + std::string(next.text(0, 0));
      db_->exec("ALTER TABLE " + sqlTable_ + " ADD COLUMN " + QuoteIdentifier(column) + " bytea");
      db_->exec("CREATE INDEX ON " + sqlTable_ + " (" + QuoteIdentifier(column) +
                ", \"kv$recno\")");
    }
    db_->exec(
        "INSERT INTO kalvento_orders (path, table_id, key_column, expression, key_size,"
        " key_decimals, is_unique, is_descending) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"
        " ON CONFLICT (path) DO UPDATE SET expression = $4, key_size = $5, key_decimals = $6,"
        " is_unique = $7, is_descending = $8",
        {catalogPath, Num(id_), column, expression, Num(spec.size), Num(spec.decimals),
         std::string(unique ? "t" : "f"), std::string(descending ? "t" : "f")});
    // All keys are cleared before the load, so records without an entry stay outside the order.
    db_->exec("UPDATE " + sqlTable_ + " SET " + QuoteIdentifier(column) + " = NULL");
    // Dropped at commit, so each creation starts with an empty staging table.
    db_->exec("CREATE TEMP TABLE kv_new_keys (recno integer, k bytea) ON COMMIT DROP");
    db_->copyIn("COPY kv_new_keys FROM STDIN", keys);
    // Every record the table reports gets its entry, even one whose row a
    // table kept before counts were may lack.
    db_->exec("INSERT INTO " + sqlTable_ + " (\"kv$recno\") SELECT recno FROM kv_new_keys n"
              " WHERE NOT EXISTS (SELECT 1 FROM " + sqlTable_ + " r WHERE r.\"kv$recno\" = n.recno)");
    db_->exec("UPDATE " + sqlTable_ + " t SET " + QuoteIdentifier(column) +
              " = n.k FROM kv_new_keys n WHERE t.\"kv$recno\" = n.recno");
  }); });
}

}  // namespace kalvento::rt::db
