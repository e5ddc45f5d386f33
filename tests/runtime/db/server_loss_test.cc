// Database tables when the server goes away: a crash, a restart, a standby
// that takes over, a session the server ends. Each test has servers of its
// own (PgServerPair), so that stopping them touches no other test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/db/store/table_store.h"
#include "runtime/db/table_functions.h"
#include "runtime/runtime_error.h"
#include "tests/runtime/db/db_test_util.h"
#include "tests/support/pg_test_server.h"

namespace kalvento::rt::db {
namespace {

using testing::Row;
using testing::Structure;

class ServerLoss : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KALVENTO_DRIVE_T", dir_.path().c_str(), 1);
    ::setenv("KALVENTO_TABLES_T", servers_.uri().c_str(), 1);
    durable_ = DurableWrites();
    // Every reported commit is on the server's disk (and so on the standby).
    DurableWrites() = true;
  }
  void TearDown() override {
    DbCloseAll();
    DurableWrites() = durable_;
    ::unsetenv("KALVENTO_DRIVE_T");
    ::unsetenv("KALVENTO_TABLES_T");
  }
  // A table with an order on its number, open shared in the current area.
  void OpenNumbers() {
    DbCreate(Value("T:\\zahlen"), Structure({Row("N", "N", 5)}), Value(), Value(true));
    OrdCreate(Value("T:\\zahlen"), Value(), Value("STR(N, 5)"));
    DbCloseArea();
    DbUseArea(Value(), Value(), Value("T:\\zahlen"), Value(), Value(true));
    ASSERT_FALSE(NetErr());
    OrdListAdd(Value("T:\\zahlen"));
  }
  void AppendNumbers(int from, int to) {
    for (int i = from; i <= to; ++i) {
      DbAppend();
      ASSERT_FALSE(NetErr()) << i;
      FieldPut(1, Value(i));
      DbUnlock();
    }
    DbCommit();
  }
  // The numbers in the order, from its first entry: "1,2,3,...".
  static std::string Walk() {
    std::string out;
    for (DbGoTop(); !Eof(); DbSkip()) out += std::to_string(static_cast<int>(FieldGet(1).number())) + ",";
    return out;
  }
  static std::string Numbers(int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) out += std::to_string(i) + ",";
    return out;
  }

  testing::TempDir dir_;
  ::kalvento::testing::PgServerPair servers_;
  bool durable_ = false;
};

// The count is that of the records appended, also when the server crashed
// right after (nothing ahead of them, nothing missing from the order).
TEST_F(ServerLoss, AfterACrashTheCountIsTheRecordsAppended) {
  OpenNumbers();
  AppendNumbers(1, 100);
  DbCloseArea();
  servers_.crashPrimary();
  servers_.startPrimary();
  DbUseArea(Value(), Value(), Value("T:\\zahlen"), Value(), Value(true));
  OrdListAdd(Value("T:\\zahlen"));
  EXPECT_EQ(LastRec(), 100);
  EXPECT_EQ(Walk(), Numbers(1, 100));
  DbAppend();
  EXPECT_EQ(RecNo(), 101);
}

// The primary stops, the standby takes over: the program appends on at its
// next operation, against the new primary, and nothing reported saved is lost.
TEST_F(ServerLoss, AProgramFollowsTheStandbyThatTakesOver) {
  OpenNumbers();
  AppendNumbers(1, 50);
  servers_.stopPrimary();
  servers_.promoteStandby();
  AppendNumbers(51, 100);
  EXPECT_EQ(LastRec(), 100);
  EXPECT_EQ(Walk(), Numbers(1, 100));
  DbCloseArea();
  // Another program, started now, finds the same.
  DbUseArea(Value(), Value(), Value("T:\\zahlen"), Value(), Value(true));
  OrdListAdd(Value("T:\\zahlen"));
  EXPECT_EQ(LastRec(), 100);
  EXPECT_EQ(Walk(), Numbers(1, 100));
}

// A restart between operations goes unnoticed; one while a record is locked
// refuses that record's change, naming the lost connection and the server's
// own message, and the change can be saved again afterwards.
TEST_F(ServerLoss, ARestartIsUnnoticedBetweenOperationsAndRefusesALockedChange) {
  OpenNumbers();
  AppendNumbers(1, 3);
  DbGoTop();
  servers_.stopPrimary();
  servers_.startPrimary();
  DbSkip();
  EXPECT_EQ(FieldGet(1), Value(2.0));
  ASSERT_TRUE(DbRLock(Value(2)));
  FieldPut(1, Value(20));
  servers_.stopPrimary();
  servers_.startPrimary();
  try {
    DbCommit();
    ADD_FAILURE() << "kein Fehler";
  } catch (const TableUnavailable& e) {
    EXPECT_EQ(e.description(), "Verbindung zum Datenbankserver unterbrochen: T:/ZAHLEN.DBF");
    EXPECT_EQ(e.operation(),
              "die letzte Änderung ist nicht gespeichert, bitte noch einmal speichern"
              " (terminating connection due to administrator command)");
  }
  // The lock went with the session: the record is not locked any more.
  EXPECT_FALSE(DbLocked(Value(2)));
  EXPECT_TRUE(DbRLock(Value(2)));
  FieldPut(1, Value(20));
  DbUnlock();
  DbCommit();
  EXPECT_EQ(Walk(), "1,3,20,");
}

}  // namespace
}  // namespace kalvento::rt::db
