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

}  // namespace kalvento::testing
