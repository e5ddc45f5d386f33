#pragma once

#include <string>

namespace kalvento::testing {

// A PostgreSQL server for the tests of one build tree, from the host's
// PostgreSQL programs (initdb, pg_ctl): its data and its Unix socket live in a
// folder under /tmp named after the build tree, nothing listens on TCP, and it
// runs as the user "nobody" when the tests run as root (the server refuses
// root). The ctest fixture "postgresql" starts it before the suites that need
// it and stops it after them (the program pg_test_server); a test run outside
// ctest starts it on first use and stops it when the process ends.
// Start and stop serialise through a lock file, so parallel test processes
// share one server. Thread-safe as far as the tests need it (one thread).
class PgTestServer {
 public:
  // Starts the server unless it is running; true if this call started it.
  // Aborts the test program with a message when the server cannot start.
  static bool Start();
  static void Stop();
  // A libpq connection URI into a fresh, empty schema of its own.
  static std::string FreshUri();
  // The server's folder (data, socket, log).
  static std::string Folder();
};

// Two servers of one test, each with its own folder under /tmp (data, Unix
// socket, log), nothing on TCP, run as "nobody" when the test runs as root:
// a primary and a standby made from it by pg_basebackup that streams from
// it. Stopped and removed with the object. Aborts the test program with a
// message when a server cannot start.
class PgServerPair {
 public:
  PgServerPair();
  ~PgServerPair();
  PgServerPair(const PgServerPair&) = delete;
  PgServerPair& operator=(const PgServerPair&) = delete;

  // A connection text naming both servers, for the one that takes writes.
  std::string uri() const;
  // A connection text for the primary, or the standby, alone.
  std::string primaryUri() const;
  std::string standbyUri() const;
  // Stops the primary at once, as a crash would (no checkpoint); or as an
  // administrator does (the standby gets everything first).
  void crashPrimary();
  void stopPrimary();
  void startPrimary();
  // The standby takes over: it accepts writes from now on.
  void promoteStandby();

 private:
  std::string dir_;
};

}  // namespace kalvento::testing
