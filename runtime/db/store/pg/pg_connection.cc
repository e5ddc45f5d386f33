#include "runtime/db/store/pg/pg_connection.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "runtime/db/journal.h"
#include "runtime/runtime_error.h"

namespace kalvento::rt::db {
namespace {

std::string Trimmed(const char* text) {
  std::string s = text != nullptr ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

struct ParamValues {
  std::vector<const char*> values;
  explicit ParamValues(const PgParams& params) {
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
  }
};

}  // namespace

long PgResult::number(int row, int column) const {
  return std::strtol(PQgetvalue(result_.get(), row, column), nullptr, 10);
}

PgConnection::PgConnection(const std::string& uri, std::string table) : table_(std::move(table)) {
  owner_ = ::getpid();
  // A server that does not answer, or goes silent over the network, is an
  // error after a while instead of a program that hangs. The connection text
  // comes last, so that its own settings win over these.
  const char* keywords[] = {"connect_timeout", "keepalives_idle", "keepalives_interval",
                            "keepalives_count", "dbname", nullptr};
  const char* values[] = {"10", "30", "10", "3", uri.c_str(), nullptr};
  conn_ = PQconnectdbParams(keywords, values, 1);
  if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
    std::string why = conn_ != nullptr ? Trimmed(PQerrorMessage(conn_)) : "kein Speicher";
    if (conn_ != nullptr) PQfinish(conn_);
    conn_ = nullptr;
    throw RuntimeError("Tabelle kann nicht geöffnet werden: " + table_,
                       "Datenbankserver nicht erreichbar (" + why + ")");
  }
  // Texts travel as UTF-8 whatever the database or the host's locale say.
  PQsetClientEncoding(conn_, "UTF8");
  // Notices ("already exists, skipping") are no business of the user's.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  followDurableSetting();
}

PgConnection::~PgConnection() {
  if (conn_ == nullptr) return;
  if (::getpid() != owner_) {
    // Saying goodbye on the parent's session would end it for the parent.
    ::close(PQsocket(conn_));
    return;
  }
  PQfinish(conn_);
}

void PgConnection::fail(const std::string& serverText) {
  throw RuntimeError("Datenbankfehler bei Tabelle " + table_ + " (" + serverText + ")");
}

PgResult PgConnection::exec(const std::string& sql, const PgParams& params) {
  std::optional<PgResult> r = execUnless(nullptr, sql, params);
  return std::move(*r);
}

const std::string* PgConnection::preparedName(const std::string& sql, int params,
                                              PGresult** failure) {
  auto known = prepared_.find(sql);
  if (known != prepared_.end()) return &known->second;
  if (prepared_.size() >= kMaxPrepared) return nullptr;
  std::string name = "kv" + std::to_string(prepared_.size() + 1);
  PGresult* r = PQprepare(conn_, name.c_str(), sql.c_str(), params, nullptr);
  if (r == nullptr || PQresultStatus(r) != PGRES_COMMAND_OK) {
    *failure = r;
    return nullptr;
  }
  PQclear(r);
  return &prepared_.emplace(sql, std::move(name)).first->second;
}

// As with files, a commit is whole or not there at all, but waits for the
// server's disk only while durable writes are asked for (KALVENTO_DURABLE=1,
// SetDurable). Changed between transactions only: a SET inside one that
// fails would be undone with it.
void PgConnection::followDurableSetting() {
  if (durable_ && *durable_ == DurableWrites()) return;
  if (PQtransactionStatus(conn_) != PQTRANS_IDLE) return;
  const bool durable = DurableWrites();
  PGresult* r = PQexec(conn_, durable ? "SET synchronous_commit = on"
                                      : "SET synchronous_commit = off");
  const bool ok = r != nullptr && PQresultStatus(r) == PGRES_COMMAND_OK;
  std::string why = ok ? std::string() : Trimmed(PQerrorMessage(conn_));
  PQclear(r);
  if (!ok) fail(why);
  durable_ = durable;
}

PGresult* PgConnection::run(const std::string& sql, const PgParams& params) {
  followDurableSetting();
  ParamValues p(params);
  const int n = static_cast<int>(params.size());
  if (n == 0) return PQexecParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
  PGresult* failure = nullptr;
  const std::string* name = preparedName(sql, n, &failure);
  if (failure != nullptr) return failure;
  if (name == nullptr)
    return PQexecParams(conn_, sql.c_str(), n, nullptr, p.values.data(), nullptr, nullptr, 0);
  PGresult* r = PQexecPrepared(conn_, name->c_str(), n, p.values.data(), nullptr, nullptr, 0);
  // A table dropped and made anew under the statement changes the type of its
  // rows, which a prepared statement refuses; outside a transaction it is
  // simply prepared anew.
  const char* code = r != nullptr ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  if (code != nullptr && std::strcmp(code, "0A000") == 0 &&
      PQtransactionStatus(conn_) == PQTRANS_IDLE) {
    PQclear(r);
    PQclear(PQexec(conn_, ("DEALLOCATE " + *name).c_str()));
    prepared_.erase(sql);
    return PQexecParams(conn_, sql.c_str(), n, nullptr, p.values.data(), nullptr, nullptr, 0);
  }
  return r;
}

std::optional<PgResult> PgConnection::execUnless(const char* state, const std::string& sql,
                                                 const PgParams& params) {
  PGresult* raw = run(sql, params);
  PgResult r(raw);
  ExecStatusType status = raw != nullptr ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return r;
  const char* code = raw != nullptr ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
  if (state != nullptr && code != nullptr && std::strcmp(code, state) == 0) return std::nullopt;
  std::string why = raw != nullptr ? Trimmed(PQresultErrorMessage(raw)) : std::string();
  if (why.empty()) why = Trimmed(PQerrorMessage(conn_));
  if (why.rfind("ERROR:  ", 0) == 0) why.erase(0, 8);
  fail(why);
}

void PgConnection::rollbackQuietly() {
  PGresult* r = PQexec(conn_, "ROLLBACK");
  PQclear(r);
}

void PgConnection::copyIn(const std::string& sql, const std::string& data) {
  PGresult* start = PQexec(conn_, sql.c_str());
  ExecStatusType status = PQresultStatus(start);
  std::string why = Trimmed(PQresultErrorMessage(start));
  PQclear(start);
  if (status != PGRES_COPY_IN) fail(why.empty() ? Trimmed(PQerrorMessage(conn_)) : why);
  if (PQputCopyData(conn_, data.data(), static_cast<int>(data.size())) != 1 ||
      PQputCopyEnd(conn_, nullptr) != 1)
    fail(Trimmed(PQerrorMessage(conn_)));
  bool failed = false;
  std::string message;
  while (PGresult* r = PQgetResult(conn_)) {
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
      failed = true;
      message = Trimmed(PQresultErrorMessage(r));
    }
    PQclear(r);
  }
  if (failed) fail(message);
}

std::string QuoteIdentifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  return out + "\"";
}

}  // namespace kalvento::rt::db
