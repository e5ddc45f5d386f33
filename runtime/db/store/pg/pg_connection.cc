#include "runtime/db/store/pg/pg_connection.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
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

PgConnection::PgConnection(const std::string& uri, std::string table)
    : uri_(uri), table_(std::move(table)) {
  connect();
}

namespace {

// The seconds a whole connect may take and the number of hosts it may try,
// as the connection text says (10 s when it does not say).
struct ConnectBounds {
  int seconds = 10;
  int hosts = 1;
};

ConnectBounds BoundsOf(const std::string& uri) {
  ConnectBounds b;
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
  if (options == nullptr) {
    PQfreemem(error);
    return b;
  }
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (o->val == nullptr || *o->val == '\0') continue;
    const std::string key = o->keyword;
    if (key == "connect_timeout") {
      b.seconds = std::max(0, std::atoi(o->val));
    } else if (key == "host" || key == "hostaddr") {
      int n = 1;
      for (const char* c = o->val; *c != '\0'; ++c) n += *c == ',';
      b.hosts = std::max(b.hosts, n);
    }
  }
  PQconninfoFree(options);
  return b;
}

// The severity "FATAL" or "PANIC": the server ends the session with it.
bool EndsSession(const PGresult* r) {
  const char* severity = PQresultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED);
  return severity != nullptr &&
         (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0);
}

}  // namespace

int ConnectTimeoutPerHost(const std::string& uri) {
  const ConnectBounds bounds = BoundsOf(uri);
  return bounds.seconds == 0 ? 0 : std::max(2, bounds.seconds / bounds.hosts);
}

void PgConnection::connect() {
  owner_ = ::getpid();
  // A server that does not answer, or goes silent over the network, is an
  // error after a while instead of a program that hangs. libpq waits
  // connect_timeout for each host in turn: the whole connect is bounded by
  // sharing the time out among the hosts (at least 2 s each, libpq's least).
  // The connection text comes before it, so that its own other settings win
  // over the keepalive values here.
  const std::string perHost = std::to_string(ConnectTimeoutPerHost(uri_));
  const char* keywords[] = {"keepalives_idle", "keepalives_interval", "keepalives_count",
                            "dbname", "connect_timeout", nullptr};
  const char* values[] = {"30", "10", "3", uri_.c_str(), perHost.c_str(), nullptr};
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
  // Notices ("already exists, skipping") are no business of the user's; the
  // one that ends the session is kept, to be shown as the reason.
  PQsetNoticeReceiver(
      conn_,
      [](void* self, const PGresult* r) {
        if (!EndsSession(r)) return;
        const char* text = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
        if (text != nullptr) static_cast<PgConnection*>(self)->goodbye_ = text;
      },
      this);
  try {
    // A lock held in SQL by another program is waited for a while, not for
    // ever: then the store treats it as a lock held by another user.
    PGresult* r = PQexec(conn_,
                         "SELECT set_config('lock_timeout', '2s', false)"
                         " WHERE current_setting('lock_timeout') = '0'");
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    if (!ok) fail(Trimmed(PQerrorMessage(conn_)), "");
    followDurableSetting();
  } catch (...) {
    PQfinish(conn_);
    conn_ = nullptr;
    throw;
  }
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

void PgConnection::reconnect() {
  if (conn_ != nullptr) {
    if (ownedHere()) {
      PQfinish(conn_);
    } else {
      ::close(PQsocket(conn_));
    }
    conn_ = nullptr;
  }
  prepared_.clear();
  durable_.reset();
  sent_.clear();
  goodbye_.clear();
  connect();
}

bool PgConnection::lost() {
  if (conn_ == nullptr || PQstatus(conn_) == CONNECTION_BAD) return true;
  // Between statements nothing is due from the server but its goodbye (a
  // FATAL notice, then the end of the socket). Looking does not wait.
  if (!sent_.empty() || PQtransactionStatus(conn_) != PQTRANS_IDLE) return false;
  for (int reads = 0; reads < 4 && PQstatus(conn_) != CONNECTION_BAD; ++reads) {
    pollfd socket{PQsocket(conn_), POLLIN, 0};
    if (::poll(&socket, 1, 0) <= 0) break;
    PQconsumeInput(conn_);
    PQisBusy(conn_);  // parses what came: the goodbye reaches the notice receiver
  }
  return PQstatus(conn_) == CONNECTION_BAD;
}

void PgConnection::fail(const std::string& serverText, const std::string& state,
                        const std::string& what) {
  const bool gone = conn_ == nullptr || PQstatus(conn_) == CONNECTION_BAD;
  const std::string text = what.empty() ? serverText : what + ": " + serverText;
  // A lock held in SQL by another program outlasted lock_timeout: for the
  // user a record held by another user.
  if (state == "55P03")
    throw PgError("Datensatz ist zur Zeit gesperrt: " + table_, text, serverText, state, gone);
  throw PgError("Datenbankfehler bei Tabelle " + table_ + " (" + text + ")", "", serverText, state,
                gone);
}

void PgConnection::check(PGresult* raw, const char* unless, const std::string& what) {
  ExecStatusType status = raw != nullptr ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
  const char* code = raw != nullptr ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
  if (unless != nullptr && code != nullptr && std::strcmp(code, unless) == 0) return;
  std::string why;
  if (raw != nullptr && EndsSession(raw)) {
    // The server's own words, not libpq's guess that it "terminated abnormally".
    const char* text = PQresultErrorField(raw, PG_DIAG_MESSAGE_PRIMARY);
    if (text != nullptr) why = text;
  }
  if (why.empty() && (conn_ == nullptr || PQstatus(conn_) == CONNECTION_BAD) && !goodbye_.empty())
    why = goodbye_;
  if (why.empty() && raw != nullptr) why = Trimmed(PQresultErrorMessage(raw));
  if (why.empty() && conn_ != nullptr) why = Trimmed(PQerrorMessage(conn_));
  if (why.rfind("ERROR:  ", 0) == 0) why.erase(0, 8);
  fail(why, code != nullptr ? code : "", what);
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
  if (!ok) fail(why, "");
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

bool PgConnection::queue(const std::string& sql, const PgParams& params) {
  auto known = prepared_.find(sql);
  if (known == prepared_.end() || !durable_ || *durable_ != DurableWrites()) return false;
  if (PQpipelineStatus(conn_) == PQ_PIPELINE_OFF && PQenterPipelineMode(conn_) != 1) return false;
  ParamValues p(params);
  return PQsendQueryPrepared(conn_, known->second.c_str(), static_cast<int>(params.size()),
                             p.values.data(), nullptr, nullptr, 0) == 1 &&
         PQpipelineSync(conn_) == 1;
}

PGresult* PgConnection::nextAnswer() {
  PGresult* answer = nullptr;
  int nulls = 0;
  for (;;) {
    PGresult* r = PQgetResult(conn_);
    if (r == nullptr) {
      // One NULL ends a statement's results; a second, or a session that
      // ended, means no sync is coming.
      if (++nulls == 2 || PQstatus(conn_) == CONNECTION_BAD) break;
      continue;
    }
    nulls = 0;
    if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
      PQclear(r);
      break;
    }
    if (answer == nullptr || PQresultStatus(r) == PGRES_FATAL_ERROR) {
      PQclear(answer);
      answer = r;
    } else {
      PQclear(r);
    }
  }
  return answer;
}

void PgConnection::send(const std::string& sql, const PgParams& params, std::string what,
                        std::string otherwise, PgParams otherParams) {
  // Answers pile up on the socket until read: a few only.
  if (sent_.size() >= 16) drain();
  if (prepared_.count(sql) == 0 || !durable_ || *durable_ != DurableWrites()) {
    // First use in this session: prepared (and run) the ordinary way.
    drain();
    PGresult* raw = run(sql, params);
    PgResult r(raw);
    const bool ok = PQresultStatus(raw) == PGRES_COMMAND_OK ||
                    PQresultStatus(raw) == PGRES_TUPLES_OK;
    if (!ok && !otherwise.empty() && PQstatus(conn_) != CONNECTION_BAD)
      PQclear(run(otherwise, otherParams));
    check(raw, nullptr, what);
    return;
  }
  if (!queue(sql, params)) {
    std::string why = Trimmed(PQerrorMessage(conn_));
    fail(why, "", what);
  }
  sent_.push_back(Sent{std::move(what), std::move(otherwise), std::move(otherParams)});
}

std::optional<PgError> PgConnection::answersOfSent(size_t count) {
  std::optional<PgError> first;
  for (size_t i = 0; i < count; ++i) {
    PGresult* raw = nextAnswer();
    PgResult r(raw);
    try {
      check(raw, nullptr, sent_[i].what);
    } catch (const PgError& e) {
      if (!first) {
        first = e;
        first->setOfSent();
      }
      sent_[i].failed = true;
    }
  }
  return first;
}

void PgConnection::drain() {
  if (sent_.empty()) return;
  std::optional<PgError> first = answersOfSent(sent_.size());
  finishPipeline();
  if (first) throw *first;
}

void PgConnection::finishPipeline() {
  std::vector<Sent> sent = std::move(sent_);
  sent_.clear();
  if (PQstatus(conn_) == CONNECTION_BAD) return;
  PQexitPipelineMode(conn_);
  for (const Sent& s : sent) {
    if (s.failed && !s.otherwise.empty()) PQclear(run(s.otherwise, s.params));
  }
}

std::optional<PgResult> PgConnection::execUnless(const char* state, const std::string& sql,
                                                 const PgParams& params) {
  if (!sent_.empty()) {
    if (!params.empty() && queue(sql, params)) {
      // Behind the statements sent: their answers first, then this one's.
      std::optional<PgError> first = answersOfSent(sent_.size());
      PGresult* mine = nextAnswer();
      finishPipeline();
      PgResult r(mine);
      if (first) throw *first;
      const char* code = mine != nullptr ? PQresultErrorField(mine, PG_DIAG_SQLSTATE) : nullptr;
      if (state != nullptr && code != nullptr && std::strcmp(code, state) == 0) return std::nullopt;
      check(mine, nullptr, "");
      return r;
    }
    drain();
  }
  PGresult* raw = run(sql, params);
  PgResult r(raw);
  const char* code = raw != nullptr ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
  if (state != nullptr && code != nullptr && std::strcmp(code, state) == 0) return std::nullopt;
  check(raw, nullptr, "");
  return r;
}

void PgConnection::rollbackQuietly() {
  try {
    drain();
  } catch (const PgError&) {
  }
  PGresult* r = PQexec(conn_, "ROLLBACK");
  PQclear(r);
}

void PgConnection::copyIn(const std::string& sql, const std::string& data) {
  drain();
  PGresult* start = PQexec(conn_, sql.c_str());
  ExecStatusType status = PQresultStatus(start);
  std::string why = Trimmed(PQresultErrorMessage(start));
  PQclear(start);
  if (status != PGRES_COPY_IN) fail(why.empty() ? Trimmed(PQerrorMessage(conn_)) : why, "");
  if (PQputCopyData(conn_, data.data(), static_cast<int>(data.size())) != 1 ||
      PQputCopyEnd(conn_, nullptr) != 1)
    fail(Trimmed(PQerrorMessage(conn_)), "");
  bool failed = false;
  std::string message;
  while (PGresult* r = PQgetResult(conn_)) {
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
      failed = true;
      message = Trimmed(PQresultErrorMessage(r));
    }
    PQclear(r);
  }
  if (failed) fail(message, "");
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
