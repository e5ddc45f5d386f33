// A commit whose data does not reach the disk says so: the failed sync of the
// table or of its memo file is a runtime error naming that file.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <set>

#include "runtime/db/table_functions.h"
#include "runtime/runtime_error.h"
#include "tests/runtime/db/db_test_util.h"
#include "tests/support/failing_sync.h"

namespace kalvento::rt::db {
namespace {

using kalvento::testing::FailingSync;
using testing::Row;
using testing::Structure;
using testing::TempDir;

TEST(CommitSync, AFailedSyncOfTheTableOrItsMemoFileIsAnErrorNamingTheFile) {
  for (const char* file : {"kunden.dbf", "kunden.dbt"}) {
    SCOPED_TRACE(file);
    TempDir dir;
    DbCreate(Value(dir.file("kunden")), Structure({Row("NAME", "C", 10), Row("NOTIZ", "M", 10)}),
             Value(), Value(true));
    DbAppend();
    FieldPut(1, Value("Anna"));
    FieldPut(2, Value("eine Notiz"));
    FailingSync failing(file);
    try {
      DbCommit();
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.description(),
                "Datei kann nicht auf den Datenträger geschrieben werden: " + dir.file(file));
      EXPECT_EQ(e.operation(),
                "Der Datenträger meldet einen Lese- oder Schreibfehler. (Input/output error)");
    }
    EXPECT_GE(failing.failures(), 1);
  }
}

TEST(CommitSync, ATableIsNotReplacedByOneWhoseSyncFailed) {
  TempDir dir;
  DbCreate(Value(dir.file("t")), Structure({Row("NAME", "C", 10), Row("NOTIZ", "M", 10)}), Value(),
           Value(true));
  DbAppend();
  FieldPut(1, Value("bleibt"));
  FieldPut(2, Value("die Notiz bleibt auch"));
  DbCloseArea();
  {
    FailingSync failing("/t.dbf.tmp");
    EXPECT_THROW(DbCreate(Value(dir.file("t")), Structure({Row("NEU", "M", 10)})), RuntimeError);
    EXPECT_EQ(failing.failures(), 1);
  }
  DbUseArea(Value(), Value(), Value(dir.file("t")));
  EXPECT_EQ(FieldGet(1).text(), "bleibt    ");
  EXPECT_EQ(FieldGet(2).text(), "die Notiz bleibt auch");
  // Nothing left of the failed create: the table, its memos, its journal.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"t.dbf", "t.dbt", "t.dbf.kvj"}));
}

}  // namespace
}  // namespace kalvento::rt::db
