#pragma once

#include <libpq-fe.h>
#include <sys/types.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/runtime_error.h"

namespace kalvento::rt::db {

// A statement's result; rows and columns as text (SQL NULL is isNull).
class PgResult {
 public:
  explicit PgResult(PGresult* result) : result_(result, &PQclear) {}
  int rows() const { return PQntuples(result_.get()); }
  bool isNull(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
  std::string_view text(int row, int column) const {
    return {PQgetvalue(result_.get(), row, column),
            static_cast<size_t>(PQgetlength(result_.get(), row, column))};
  }
  long number(int row, int column) const;

 private:
  std::unique_ptr<PGresult, void (*)(PGresult*)> result_;
};

using PgParams = std::vector<std::optional<std::string>>;

// A failure of a statement: the server's message, its SQLSTATE, and whether
// the session is gone with it (the server went away or ended the session).
class PgError : public RuntimeError {
 public:
  PgError(std::string description, std::string operation, std::string server, std::string state,
          bool sessionLost)
      : RuntimeError(std::move(description), std::move(operation)),
        server_(std::move(server)),
        state_(std::move(state)),
        lost_(sessionLost) {}
  // The server's message (or libpq's, when the server said nothing).
  const std::string& server() const { return server_; }
  const std::string& state() const { return state_; }
  bool sessionLost() const { return lost_; }
  // A lock wait that lock_timeout ended (or a NOWAIT lock not granted).
  bool lockNotAvailable() const { return state_ == "55P03"; }
  // The failure is that of a statement sent earlier (PgConnection::send).
  bool ofSent() const { return ofSent_; }
  void setOfSent() { ofSent_ = true; }

 private:
  std::string server_;
  std::string state_;
  bool lost_;
  bool ofSent_ = false;
};

// One session with the database server through libpq, on behalf of one table
// (its name is in every error). Each exec() is one statement and, outside an
// explicit transaction, one transaction. A statement with parameters is
// prepared on the server on its first use and run by name afterwards, so the
// server parses and plans each of the store's few statement texts once per
// session. Any failure (the server refused the statement, or went away) is a
// PgError naming the table with the server's own message in brackets.
//
// A wait for a lock held in SQL (another program's LOCK TABLE or open
// UPDATE) ends after lock_timeout, 3 s unless the connection text sets it,
// as the PgError "55P03". Connecting, all hosts of the connection text
// together, ends after connect_timeout (10 s unless the text sets it).
//
// send() hands a statement to the server without waiting for its answer; the
// next exec() goes out behind it and reads both answers, so that the two
// cost one round trip. Not thread-safe. A child process that inherited the
// session (fork) leaves it to its parent: destroyed there, it only closes
// its copy of the socket.
class PgConnection {
 public:
  // A connection that cannot be made is the RuntimeError "Tabelle kann nicht
  // geöffnet werden".
  PgConnection(const std::string& uri, std::string table);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  PgResult exec(const std::string& sql, const PgParams& params = {});
  // As exec, but a failure with SQLSTATE `state` comes back as nullopt.
  std::optional<PgResult> execUnless(const char* state, const std::string& sql,
                                     const PgParams& params = {});
  // Sends a statement with parameters without waiting for its answer. Its
  // failure is raised by the next exec() or drain(), `what` (e.g. "Satz 5")
  // before the server's message; first, while the session lasts, the
  // statement `otherwise` runs (with `otherParams`) to undo what the failed
  // one left behind.
  void send(const std::string& sql, const PgParams& params, std::string what,
            std::string otherwise = {}, PgParams otherParams = {});
  // Waits for the answers of the statements sent; raises the first failure.
  void drain();
  // COPY ... FROM STDIN with `data` in COPY's text format.
  void copyIn(const std::string& sql, const std::string& data);
  // Runs `body` inside BEGIN ... COMMIT; ROLLBACK when it throws.
  template <class F>
  void transaction(F body) {
    exec("BEGIN");
    try {
      body();
    } catch (...) {
      rollbackQuietly();
      throw;
    }
    exec("COMMIT");
  }

  // Whether the session has ended (found at the last statement, or now:
  // the server's goodbye waiting on the socket). Reads without waiting.
  bool lost();
  // The server's message that ended the session, if it sent one.
  const std::string& goodbye() const { return goodbye_; }
  // A new session in place of an ended one (the hosts of the connection text
  // are tried again, so a standby that took over is found); statements are
  // prepared again on first use. The RuntimeError of the constructor when
  // no server answers.
  void reconnect();

  const std::string& table() const { return table_; }
  // Whether this process made the session (not a child that inherited it).
  bool ownedHere() const { return ::getpid() == owner_; }
  // Gives the error messages a new table name (the same session serves another).
  void setTable(std::string table) { table_ = std::move(table); }

 private:
  void connect();
  [[noreturn]] void fail(const std::string& serverText, const std::string& state,
                         const std::string& what = {});
  // Raises the failure a result reports (nothing for success).
  void check(PGresult* raw, const char* unless, const std::string& what);
  void rollbackQuietly();
  // The server's name of the prepared statement for `sql`, preparing it
  // first; null when it cannot be prepared (*failure then holds why), or
  // when the session already keeps kMaxPrepared of them.
  const std::string* preparedName(const std::string& sql, int params, PGresult** failure);
  PGresult* run(const std::string& sql, const PgParams& params);
  // Queues a statement in pipeline mode, preparing it on the way if needed.
  bool queue(const std::string& sql, const PgParams& params);
  // Reads the answer to one statement of the pipeline (up to its sync).
  PGresult* nextAnswer();
  void followDurableSetting();

  static constexpr size_t kMaxPrepared = 256;
  std::unordered_map<std::string, std::string> prepared_;
  std::optional<bool> durable_;  // what the session's commits wait for, once set
  struct Sent {
    std::string what;
    std::string otherwise;
    PgParams params;
    bool failed = false;
  };
  std::vector<Sent> sent_;  // what was sent and not yet answered
  // Reads the answers of the statements sent; the first failure, after the
  // undo statements of the failed ones have run.
  std::optional<PgError> answersOfSent(size_t count);
  // Leaves pipeline mode; runs the undo statements of the failed.
  void finishPipeline();
  PGconn* conn_ = nullptr;
  pid_t owner_ = 0;  // the process that connected
  std::string uri_;
  std::string table_;
  std::string goodbye_;
};

// The connect_timeout for each host that keeps a whole connect, all hosts of
// `uri` tried in turn, within the connection text's connect_timeout (10 s
// when it sets none; 0, waiting for ever, stays 0): the time shared among
// the hosts, at least 2 s each (libpq's least).
int ConnectTimeoutPerHost(const std::string& uri);

// An SQL identifier, quoted.
std::string QuoteIdentifier(const std::string& name);

}  // namespace kalvento::rt::db
