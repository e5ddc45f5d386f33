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
constexpr int kCatalog = -1;
// Long enough for other appenders; short, because callers retry on their own rhythm.
constexpr Clock::Duration kAppendLockPatience{100};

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
const char* kUndefinedTable = "42P01";

std::string Num(long n) { return std::to_string(n); }

// An oid (0 ... 2^32 - 1) as the int4 key of an advisory lock.
int LockId(std::string_view oid) {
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
  PgResult free = db.exec("SELECT pg_try_advisory_xact_lock($1, $2)",
                          {Num(LockId(old.text(0, 2))), Num(kUse)});
  if (free.text(0, 0) != "t") return false;
  db.exec("DROP TABLE IF EXISTS " + QuoteIdentifier(std::string(old.text(0, 1))));
  db.exec("DELETE FROM kalvento_tables WHERE id = $1", {id});
  return true;
}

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

std::string ColumnDefinition(const FieldInfo& f) {
  if (f.type == 'N' || f.type == 'F')
    return ColumnOf(f) + " numeric(" + Num(f.length) + "," + Num(f.decimals) + ")";
  return ColumnOf(f) + " " + SqlType(f);
}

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

// The sequence that numbers a table's records: its last value is the count.
std::string CounterName(std::string_view sqlName) { return std::string(sqlName) + "$n"; }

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

std::string_view TrimmedRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
  return s.substr(0, e);
}

}  // namespace

TableStore::OpenResult PgStore::Open(const std::string& uri, const std::string& path,
                                     bool exclusive, bool readOnly) {
  std::unique_ptr<PgStore> s(new PgStore);
  s->db_ = std::make_unique<PgConnection>(uri, path);
  s->uri_ = uri;
  s->path_ = path;
  s->exclusive_ = exclusive;
  s->readOnly_ = readOnly;
  std::optional<PgResult> r = s->db_->execUnless(
      kUndefinedTable,
      "SELECT id, sql_name, fields, to_regclass(quote_ident(sql_name))::oid::bigint"
      " FROM kalvento_tables WHERE path = $1",
      {path});
  if (!r || r->rows() == 0)
    throw RuntimeError("Tabelle kann nicht geöffnet werden: " + path, "nicht in der Datenbank");
  s->id_ = static_cast<int>(r->number(0, 0));
  s->lockId_ = LockId(r->text(0, 3));
  s->sqlTable_ = QuoteIdentifier(std::string(r->text(0, 1)));
  s->sequence_ = QuoteIdentifier(CounterName(r->text(0, 1)));
  DbfHeader h = ParseFields(r->text(0, 2), path);
  s->fields_ = h.fields;
  s->recordLength_ = h.recordLength;
  s->hasMemo_ = h.hasMemo();
  // Read-only users count as shared ones, as on files.
  const bool alone = exclusive && !readOnly;
  PgResult got = s->db_->exec(alone ? "SELECT pg_try_advisory_lock($1, $2)"
                                    : "SELECT pg_try_advisory_lock_shared($1, $2)",
                              {Num(s->lockId_), Num(kUse)});
  if (got.text(0, 0) != "t") return OpenResult{nullptr, true};
  // The count after the use lock: an exclusive user's appends are all in.
  s->count_ = s->readCount();
  s->rowColumns_ = "\"kv$recno\", \"kv$deleted\"";
  for (const FieldInfo& f : s->fields_) {
    if (f.type == 'D') {
      s->rowColumns_ += ", to_char(" + ColumnOf(f) + ", 'YYYYMMDD')";
    } else {
      s->rowColumns_ += ", " + ColumnOf(f);
    }
  }
  return OpenResult{std::move(s), false};
}

void PgStore::Create(const std::string& uri, const std::string& path,
                     std::vector<FieldInfo> fields) {
  NormalizeFieldDefinitions(&fields, path);
  DbfHeader h;
  h.fields = std::move(fields);
  BuildDbfHeader(&h);
  PgConnection db(uri, path);
  db.transaction([&] {
    db.exec("SELECT pg_advisory_xact_lock($1, 0)", {Num(kCatalog)});
    db.exec(kCatalogTables);
    db.exec(kCatalogOrders);
    std::optional<bool> dropped = DropUnused(db, path);
    if (dropped && !*dropped)
      throw RuntimeError("Tabelle wird benutzt und kann nicht neu angelegt werden: " + path);
    PgResult made = db.exec(
        "INSERT INTO kalvento_tables (path, sql_name, fields) VALUES ($1, '', $2) RETURNING id",
        {path, FieldsText(h.fields)});
    int id = static_cast<int>(made.number(0, 0));
    std::string name = SqlNameFor(id, path);
    db.exec("UPDATE kalvento_tables SET sql_name = $2 WHERE id = $1", {Num(id), name});
    std::string sql = "CREATE TABLE " + QuoteIdentifier(name) +
                      " (\"kv$recno\" integer PRIMARY KEY,"
                      " \"kv$deleted\" boolean NOT NULL DEFAULT false";
    for (const FieldInfo& f : h.fields) sql += ", " + ColumnDefinition(f);
    db.exec(sql + ")");
    db.exec("CREATE SEQUENCE " + QuoteIdentifier(CounterName(name)) + " OWNED BY " +
            QuoteIdentifier(name) + ".\"kv$recno\"");
  });
}

std::optional<bool> PgStore::Erase(const std::string& uri, const std::string& path) {
  PgConnection db(uri, path);
  std::optional<bool> dropped;
  db.transaction([&] {
    db.exec("SELECT pg_advisory_xact_lock($1, 0)", {Num(kCatalog)});
    PgResult catalog = db.exec("SELECT to_regclass('kalvento_tables') IS NOT NULL");
    if (catalog.text(0, 0) == "t") dropped = DropUnused(db, path);
  });
  return dropped;
}

bool PgStore::Exists(const std::string& uri, const std::string& path) {
  PgConnection db(uri, path);
  std::optional<PgResult> r =
      db.execUnless(kUndefinedTable, "SELECT 1 FROM kalvento_tables WHERE path = $1", {path});
  return r && r->rows() > 0;
}

PgStore::~PgStore() {
  if (!db_ || !db_->ownedHere()) return;
  try {
    flushPending();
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
  return static_cast<uint32_t>(
      db_->exec("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM " + sequence_)
          .number(0, 0));
}

uint32_t PgStore::refreshCount() {
  flushPending();
  count_ = readCount();
  return count_;
}

void PgStore::damaged(uint32_t n, const FieldInfo& f, const std::string& what) const {
  throw RuntimeError(
      "Feldinhalt beschädigt: " + path_ + ", Satz " + std::to_string(n) + ", Feld " + f.name, what);
}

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

const std::string* PgStore::memoText(std::string_view slot) const {
  std::optional<uint64_t> handle = ParseMemoBlockText(slot);
  if (!handle || *handle == 0) return nullptr;
  auto it = memos_.find(static_cast<uint32_t>(*handle));
  return it == memos_.end() ? nullptr : &it->second;
}

void PgStore::imageFromRow(const PgResult& r, int row, int first, std::string* out) {
  const uint32_t n = static_cast<uint32_t>(r.number(row, first));
  out->assign(recordLength_, ' ');
  (*out)[0] = r.text(row, first + 1) == "t" ? '*' : ' ';
  for (size_t i = 0; i < fields_.size(); ++i) {
    const FieldInfo& f = fields_[i];
    const int column = first + 2 + static_cast<int>(i);
    if (r.isNull(row, column)) continue;
    std::string_view text = r.text(row, column);
    char* at = out->data() + f.offset;
    const size_t len = static_cast<size_t>(f.length);
    switch (f.type) {
      case 'C':
      case 'M': {
        std::optional<std::string> bytes = Utf8ToAnsi(text);
        if (!bytes) damaged(n, f, "Zeichen ohne Entsprechung in Windows-1252");
        if (f.type == 'M') {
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
  flushPending();
  if (n == 0 || n > count_)
    throw RuntimeError("Satznummer außerhalb der Tabelle: " + path_, std::to_string(n));
  auto it = rows_.find(n);
  if (it == rows_.end()) {
    dropRows();
    // The next record after the last one read: a walk in natural order reads on.
    uint32_t last = n == lastRead_ + 1 ? std::min<uint32_t>(count_, n + kPageRows - 1) : n;
    keepRows(db_->exec("SELECT " + rowColumns_ + " FROM " + sqlTable_ +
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
      size_t b = t.find_first_not_of(" \0", 0, 2);
      if (b == std::string_view::npos) return std::nullopt;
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
      return std::string(raw.substr(0, 4)) + "-" + std::string(raw.substr(4, 2)) + "-" +
             std::string(raw.substr(6, 2));
    }
    case 'L':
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

PgStore::Pending& PgStore::pendingFor(uint32_t n) {
  if (readOnly_) throw RuntimeError("Tabelle ist nur zum Lesen geöffnet: " + path_);
  if (pending_ && pending_->recNo != n) flushPending();
  if (!pending_) {
    pending_.emplace();
    pending_->recNo = n;
  }
  return *pending_;
}

void PgStore::writeRecord(uint32_t n, std::string_view record) {
  Pending& p = pendingFor(n);
  p.image = std::string(record);
  p.mark = record[0] == '*';
}

void PgStore::writeFields(uint32_t n, std::string_view record) {
  pendingFor(n).image = std::string(record);
}

void PgStore::writeDeletedFlag(uint32_t n, bool deleted) { pendingFor(n).mark = deleted; }

void PgStore::setKey(uint32_t n, const std::string& column, std::optional<std::string> key) {
  pendingFor(n).keys[column] = std::move(key);
}

void PgStore::flushPending(uint32_t thenUnlock) {
  if (!pending_) {
    if (thenUnlock != 0) releaseRecord(thenUnlock);
    return;
  }
  Pending p = std::move(*pending_);
  pending_.reset();
  dropRows();
  ++changes_;
  PgParams params{Num(p.recNo)};
  std::string names = "\"kv$recno\"", values = "$1::integer", sets;
  auto add = [&](const std::string& column, const char* type, std::optional<std::string> v) {
    params.push_back(std::move(v));
    names += ", " + column;
    values += ", $" + Num(static_cast<long>(params.size())) + "::" + type;
    sets += (sets.empty() ? "" : ", ") + column + " = EXCLUDED." + column;
  };
  if (p.mark) add("\"kv$deleted\"", "boolean", std::string(*p.mark ? "t" : "f"));
  if (p.image) {
    PgParams fieldValues;
    fieldParams(*p.image, &fieldValues);
    for (size_t i = 0; i < fields_.size(); ++i)
      add(ColumnOf(fields_[i]), SqlType(fields_[i]), std::move(fieldValues[i]));
  }
  for (auto& [column, key] : p.keys)
    add(column, "bytea", key ? std::optional<std::string>(ByteaLiteral(*key)) : std::nullopt);
  if (p.setCount) {
    // An exclusive append: the count moves with the row.
    db_->exec("WITH c AS (SELECT setval('" + sequence_ + "', $1::bigint)) INSERT INTO " +
                  sqlTable_ + " (" + names + ") SELECT " + values + " FROM c",
              params);
    if (thenUnlock != 0) releaseRecord(thenUnlock);
    return;
  }
  if (sets.empty() && !p.insert) {
    if (thenUnlock != 0) releaseRecord(thenUnlock);
    return;
  }
  // A record numbered by an append is written for the first time; any other
  // may still lack its row (its appender went away before writing it), so
  // the row is made when missing.
  std::string write = "INSERT INTO " + sqlTable_ + " (" + names + ") VALUES (" + values + ")";
  if (!p.insert) write += " ON CONFLICT (\"kv$recno\") DO UPDATE SET " + sets;
  if (thenUnlock == 0) {
    db_->exec(write, params);
    return;
  }
  // The unlock reads the write's result, so it runs only after the write has
  // succeeded; a failed write keeps the lock.
  const std::string lock = "$" + Num(static_cast<long>(params.size() + 1)) + "::integer";
  const std::string share = "$" + Num(static_cast<long>(params.size() + 2)) + "::integer";
  const std::string record = "$" + Num(static_cast<long>(params.size() + 3)) + "::integer";
  params.push_back(Num(lockId_));
  params.push_back(Num(kRecordShare));
  params.push_back(Num(thenUnlock));
  db_->exec("WITH w AS (" + write + " RETURNING 1) SELECT pg_advisory_unlock(" + lock + ", " +
                record + "), pg_advisory_unlock_shared(" + lock + ", " + share +
                ") FROM (SELECT count(*) FROM w) AS written",
            params);
}

void PgStore::releaseRecord(uint32_t n) {
  db_->exec("SELECT pg_advisory_unlock($1::integer, $3::integer),"
            " pg_advisory_unlock_shared($1::integer, $2::integer)",
            {Num(lockId_), Num(kRecordShare), Num(n)});
}

uint32_t PgStore::appendRecord(std::string_view record) {
  if (readOnly_) throw RuntimeError("Tabelle ist nur zum Lesen geöffnet: " + path_);
  if (!exclusive_) {
    // A shared table waits for the append as long as it takes.
    for (;;) {
      uint32_t n = tryAppendRecord(record);
      if (n != 0) {
        unlockRecord(n);
        return n;
      }
    }
  }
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

uint32_t PgStore::tryAppendRecord(std::string_view record) {
  if (readOnly_) throw RuntimeError("Tabelle ist nur zum Lesen geöffnet: " + path_);
  if (exclusive_) return appendRecord(record);
  flushPending();
  dropRows();
  // In one statement: the record-share lock (another user's table lock keeps
  // it from us: no append then), the next number from the table's sequence
  // (which never makes two appenders wait for each other) and the new
  // record's lock. The row follows with the record's first write; a record
  // without its row reads blank.
  const std::string sql =
      "SELECT n, pg_try_advisory_lock($1::integer, n::integer) FROM (SELECT CASE WHEN"
      " pg_try_advisory_lock_shared($1::integer, $2::integer) THEN nextval('" + sequence_ +
      "') END AS n OFFSET 0) AS c";
  const PgParams params{Num(lockId_), Num(kRecordShare)};
  Clock& clock = CurrentClock();
  const Clock::TimePoint deadline = clock.now() + kAppendLockPatience;
  for (;;) {
    PgResult r = db_->exec(sql, params);
    if (!r.isNull(0, 0)) {
      const uint32_t n = static_cast<uint32_t>(r.number(0, 0));
      count_ = std::max(count_, n);
      // The number is counted a moment before its lock is taken: a user who
      // locked the blank record in between gets it back from us after a while.
      if (r.text(0, 1) != "t") {
        db_->exec("SELECT pg_advisory_unlock_shared($1::integer, $2::integer)", params);
        if (!fileLocked_ && !lockRecordWithin(n, deadline))
          throw RuntimeError("Neuer Satz ist von einem anderen Benutzer gesperrt: " + path_,
                             "Satz " + std::to_string(n));
      }
      recordLocks_.insert(n);
      Pending& p = pendingFor(n);
      p.insert = true;
      p.image = std::string(record);
      p.mark = record[0] == '*';
      return n;
    }
    if (clock.now() >= deadline) return 0;
    clock.sleepFor(Clock::Duration(1));
  }
}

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
  if (f.type != 'M' || value.text().empty()) return;
  EncodeMemoReference(registerMemo(value.text()), out);
}

void PgStore::commit() { flushPending(); }

bool PgStore::lockRecord(uint32_t n) {
  if (fileLocked_ || recordLocks_.count(n) > 0) return true;
  flushPending();
  dropRows();
  PgResult r = db_->exec(
      "SELECT CASE WHEN pg_try_advisory_lock_shared($1::integer, $2::integer) THEN"
      " CASE WHEN pg_try_advisory_lock($1::integer, $3::integer) THEN true"
      " ELSE NOT pg_advisory_unlock_shared($1::integer, $2::integer) END"
      " ELSE false END",
      {Num(lockId_), Num(kRecordShare), Num(n)});
  if (r.text(0, 0) != "t") return false;
  recordLocks_.insert(n);
  return true;
}

void PgStore::unlockRecord(uint32_t n) {
  if (fileLocked_ || recordLocks_.count(n) == 0) return;
  if (pending_) {
    flushPending(n);
  } else {
    releaseRecord(n);
  }
  recordLocks_.erase(n);
}

bool PgStore::lockFile() {
  if (fileLocked_) return true;
  flushPending();
  dropRows();
  PgResult r = db_->exec("SELECT pg_try_advisory_lock($1::integer, $2::integer)",
                         {Num(lockId_), Num(kRecordShare)});
  fileLocked_ = r.text(0, 0) == "t";
  return fileLocked_;
}

void PgStore::unlockAll() {
  // The first record's unlock carries a pending change.
  while (!recordLocks_.empty()) {
    uint32_t n = *recordLocks_.begin();
    bool wasFile = fileLocked_;
    fileLocked_ = false;
    unlockRecord(n);
    fileLocked_ = wasFile;
  }
  flushPending();
  if (fileLocked_) {
    db_->exec("SELECT pg_advisory_unlock($1::integer, $2::integer)",
              {Num(lockId_), Num(kRecordShare)});
    fileLocked_ = false;
  }
}

std::optional<uint32_t> PgStore::packInPlace() {
  if (!exclusive_ || readOnly_)
    throw RuntimeError("Tabelle muss zum Packen allein geöffnet sein: " + path_);
  flushPending();
  dropRows();
  ++changes_;
  const std::string recno = "\"kv$recno\"";
  uint32_t kept = 0;
  db_->transaction([&] {
    db_->exec("INSERT INTO " + sqlTable_ + " (" + recno + ") SELECT n FROM generate_series(1, " +
              Num(count_) + ") AS n WHERE NOT EXISTS (SELECT 1 FROM " + sqlTable_ + " r WHERE r." +
              recno + " = n)");
    db_->exec("DELETE FROM " + sqlTable_ + " WHERE \"kv$deleted\"");
    // Through negative numbers, so that no two rows share one on the way.
    db_->exec("UPDATE " + sqlTable_ + " SET " + recno + " = -" + recno);
    db_->exec("UPDATE " + sqlTable_ + " t SET " + recno + " = m.n FROM (SELECT " + recno +
              " AS old, row_number() OVER (ORDER BY " + recno + " DESC) AS n FROM " + sqlTable_ +
              ") AS m WHERE t." + recno + " = m.old");
    kept = static_cast<uint32_t>(db_->exec("SELECT count(*) FROM " + sqlTable_).number(0, 0));
    db_->exec("SELECT setval('" + sequence_ + "', greatest($1::bigint, 1), $1::bigint > 0)",
              {Num(kept)});
  });
  count_ = kept;
  return kept;
}

std::unique_ptr<TableOrder> PgStore::openOrder(const std::string& path) {
  flushPending();
  PgResult r = db_->exec(
      "SELECT key_column, expression, key_size, key_decimals, is_unique, is_descending"
      " FROM kalvento_orders"
      " WHERE path = $1 AND table_id = $2",
      {path, Num(id_)});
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
  std::string keys;
  for (const KeyEntry& e : entries)
    keys += Num(e.recNo) + "\t\\" + ByteaLiteral(e.key) + "\n";
  db_->transaction([&] {
    db_->exec("SELECT pg_advisory_xact_lock($1, $2)", {Num(kCatalog), Num(id_)});
    PgResult old = db_->exec(
        "SELECT key_column, table_id FROM kalvento_orders WHERE path = $1", {path});
    std::string column;
    if (old.rows() > 0 && old.number(0, 1) == id_) {
      column = std::string(old.text(0, 0));
    } else {
      if (old.rows() > 0) db_->exec("DELETE FROM kalvento_orders WHERE path = $1", {path});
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
        {path, Num(id_), column, expression, Num(spec.size), Num(spec.decimals),
         std::string(unique ? "t" : "f"), std::string(descending ? "t" : "f")});
    db_->exec("UPDATE " + sqlTable_ + " SET " + QuoteIdentifier(column) + " = NULL");
    db_->exec("CREATE TEMP TABLE kv_new_keys (recno integer, k bytea) ON COMMIT DROP");
    db_->copyIn("COPY kv_new_keys FROM STDIN", keys);
    db_->exec("UPDATE " + sqlTable_ + " t SET " + QuoteIdentifier(column) +
              " = n.k FROM kv_new_keys n WHERE t.\"kv$recno\" = n.recno");
  });
}

}  // namespace kalvento::rt::db
