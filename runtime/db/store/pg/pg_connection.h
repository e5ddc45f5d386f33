#pragma once

#include <libpq-fe.h>
#include <sys/types.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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

// One session with the database server through libpq, on behalf of one table
// (its name is in every error). Each exec() is one statement and, outside an
// explicit transaction, one transaction. A statement with parameters is
// prepared on the server on its first use and run by name afterwards, so the
// server parses and plans each of the store's few statement texts once per
// session. Any failure (the server refused the
// statement, or went away) is a RuntimeError naming the table with the
// server's message in brackets. Not thread-safe. A child process that
// inherited the session (fork) leaves it to its parent: destroyed there, it
// only closes its copy of the socket.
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

  const std::string& table() const { return table_; }
  // Whether this process made the session (not a child that inherited it).
  bool ownedHere() const { return ::getpid() == owner_; }
  // Gives the error messages a new table name (the same session serves another).
  void setTable(std::string table) { table_ = std::move(table); }

 private:
  [[noreturn]] void fail(const std::string& serverText);
  void rollbackQuietly();
  // The server's name of the prepared statement for `sql`, preparing it
  // first; null when it cannot be prepared (*failure then holds why), or
  // when the session already keeps kMaxPrepared of them.
  const std::string* preparedName(const std::string& sql, int params, PGresult** failure);
  PGresult* run(const std::string& sql, const PgParams& params);
  void followDurableSetting();

  static constexpr size_t kMaxPrepared = 256;
  std::unordered_map<std::string, std::string> prepared_;
  std::optional<bool> durable_;  // what the session's commits wait for, once set
  PGconn* conn_ = nullptr;
  pid_t owner_ = 0;  // the process that connected
  std::string table_;
};

// An SQL identifier, quoted.
std::string QuoteIdentifier(const std::string& name);

}  // namespace kalvento::rt::db
