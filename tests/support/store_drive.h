#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "tests/support/pg_test_server.h"

namespace kalvento::testing {

// Where a parameterized suite keeps its tables: DBF files in a folder, or a
// PostgreSQL database (the test server, a fresh schema per test).
enum class Store { kFiles, kDatabase };

inline auto BothStores() { return ::testing::Values(Store::kFiles, Store::kDatabase); }
inline std::string StoreName(const ::testing::TestParamInfo<Store>& info) {
  return info.param == Store::kFiles ? "Dateien" : "Datenbank";
}
// For test names and messages ("GetParam() = Datenbank").
inline void PrintTo(Store store, std::ostream* out) {
  *out << (store == Store::kFiles ? "Dateien" : "Datenbank");
}

// While it lives, drive `letter` stands for `folder` (KALVENTO_DRIVE_X) and,
// for the database store, its tables live in a fresh schema of the test
// server (KALVENTO_TABLES_X). Child processes inherit both.
class StoreDrive {
 public:
  StoreDrive(Store store, char letter, const std::string& folder) : letter_(letter) {
    ::setenv(Variable("DRIVE").c_str(), folder.c_str(), 1);
    if (store == Store::kDatabase) {
      ::setenv(Variable("TABLES").c_str(), PgTestServer::FreshUri().c_str(), 1);
    } else {
      ::unsetenv(Variable("TABLES").c_str());
    }
  }
  ~StoreDrive() {
    ::unsetenv(Variable("DRIVE").c_str());
    ::unsetenv(Variable("TABLES").c_str());
  }
  StoreDrive(const StoreDrive&) = delete;
  StoreDrive& operator=(const StoreDrive&) = delete;

  // "name" -> "X:\name", the name of a table or index on the drive.
  std::string path(const std::string& name) const {
    return std::string(1, letter_) + ":\\" + name;
  }

 private:
  std::string Variable(const char* kind) const {
    return std::string("KALVENTO_") + kind + "_" + letter_;
  }
  char letter_;
};

}  // namespace kalvento::testing
