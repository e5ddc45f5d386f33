// pg_test_server start|stop: the ctest fixture around the suites that use
// the test database server.
#include <cstdio>
#include <string>

#include "tests/support/pg_test_server.h"

int main(int argc, char** argv) {
  const std::string what = argc == 2 ? argv[1] : "";
  if (what == "start") {
    kalvento::testing::PgTestServer::Start();
    return 0;
  }
  if (what == "stop") {
    kalvento::testing::PgTestServer::Stop();
    return 0;
  }
  std::fprintf(stderr, "Aufruf: pg_test_server start|stop\n");
  return 2;
}
