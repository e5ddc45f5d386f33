// What only the database store does: tables of a drive in the database with
// typed columns, texts converted exactly, names matched without regard to
// case, orders that sort as index files do across pages, and a server that
// goes away.
#include <libpq-fe.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "runtime/db/store/pg/pg_connection.h"
#include "runtime/db/store/table_store.h"
#include "runtime/db/table_functions.h"
#include "runtime/runtime_error.h"
#include "tests/runtime/db/db_test_util.h"

namespace kalvento::rt::db {
namespace {

using testing::Row;
using testing::StoreDir;
using testing::Structure;

// A connection of our own to the test database, to look at what the store wrote.
class Sql {
 public:
  Sql() : conn_(PQconnectdb(std::getenv("KALVENTO_TABLES_T"))) {}
  ~Sql() { PQfinish(conn_); }
  // The first column of each row, NULL as "<null>", rows joined by '|'.
  std::string column(const std::string& sql) {
    PGresult* r = PQexec(conn_, sql.c_str());
    std::string out;
    if (PQresultStatus(r) != PGRES_TUPLES_OK) out = PQresultErrorMessage(r);
    for (int i = 0; i < PQntuples(r); ++i) {
      if (i > 0) out += "|";
      out += PQgetisnull(r, i, 0) ? "<null>" : PQgetvalue(r, i, 0);
    }
    PQclear(r);
    return out;
  }

 private:
  PGconn* conn_;
};

class DatabaseStore : public ::testing::Test {
 protected:
  StoreDir dir_{testing::Store::kDatabase};
};

TEST_F(DatabaseStore, ATableOfTheDriveLivesInTypedColumnsNotInTheFolder) {
  DbCreate(Value("T:\\Daten\\Kunden"),
           Structure({Row("NAME", "C", 12), Row("BETRAG", "N", 8, 2), Row("SEIT", "D", 8),
                      Row("AKTIV", "L", 1), Row("NOTIZ", "M", 10)}),
           Value(), Value(true));
  DbAppend();
  FieldPut(1, Value("  Anna \xD6l  "));  // Windows-1252, as the program holds it
  FieldPut(2, Value(-12.5));
  FieldPut(3, Value(Date::FromYmd(2026, 12, 1)));
  FieldPut(4, Value(true));
  FieldPut(5, Value("Zeile 1\r\nZeile 2"));
  DbAppend();  // blank
  DbCommit();
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));

  Sql sql;
  EXPECT_EQ(sql.column("SELECT path FROM kalvento_tables"), "T:/DATEN/KUNDEN.DBF");
  const std::string table = sql.column("SELECT sql_name FROM kalvento_tables");
  EXPECT_EQ(table, "kv_1_kunden");
  EXPECT_EQ(sql.column("SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid"
                       " = 'kv_1_kunden'::regclass AND attnum > 0 ORDER BY attnum"),
            "integer|boolean|text|numeric(8,2)|date|boolean|text");
  // Leading blanks stay, trailing ones go; the text is the characters' UTF-8.
  EXPECT_EQ(sql.column("SELECT '[' || name || ']' FROM kv_1_kunden ORDER BY 1"),
            "[  Anna \xC3\x96l]|[]");
  EXPECT_EQ(sql.column("SELECT betrag::text FROM kv_1_kunden ORDER BY \"kv$recno\""),
            "-12.50|<null>");
  EXPECT_EQ(sql.column("SELECT seit::text FROM kv_1_kunden ORDER BY \"kv$recno\""),
            "2026-12-01|<null>");
  EXPECT_EQ(sql.column("SELECT aktiv::text FROM kv_1_kunden ORDER BY \"kv$recno\""), "true|<null>");
  EXPECT_EQ(sql.column("SELECT notiz FROM kv_1_kunden ORDER BY \"kv$recno\""),
            "Zeile 1\r\nZeile 2|<null>");

  // Another spelling of the same path is the same table; the blanks come back.
  DbUseArea(Value(), Value(), Value("t:\\daten\\..\\DATEN\\kunden.dbf"));
  ASSERT_FALSE(NetErr());
  EXPECT_EQ(LastRec(), 2);
  EXPECT_EQ(FieldGet(1), Value("  Anna \xD6l   "));  // blank-padded to 12
  EXPECT_EQ(FieldGet(2), Value(-12.5));
  EXPECT_EQ(FieldGet(3), Value(Date::FromYmd(2026, 12, 1)));
  EXPECT_EQ(FieldGet(5), Value("Zeile 1\r\nZeile 2"));
  DbSkip();
  EXPECT_EQ(FieldGet(1), Value(std::string(12, ' ')));
  EXPECT_TRUE(FieldGet(3).date().empty());
  EXPECT_EQ(FieldGet(4), Value(false));
}

TEST_F(DatabaseStore, EveryByteButNulComesBackAsItWentIn) {
  DbCreate(Value("T:\\bytes"), Structure({Row("T", "C", 255), Row("M", "M", 10)}), Value(),
           Value(true));
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  DbAppend();
  FieldPut(1, Value(all));
  FieldPut(2, Value(all));
  DbAppend();
  FieldPut(1, Value(std::string("a\0b", 3)));
  EXPECT_THROW(DbCommit(), RuntimeError);
  DbCloseArea();
  DbUseArea(Value(), Value(), Value("T:\\bytes"));
  EXPECT_EQ(LastRec(), 2);
  EXPECT_EQ(FieldGet(1), Value(all));
  EXPECT_EQ(FieldGet(2), Value(all));
  DbSkip();
  EXPECT_EQ(FieldGet(1), Value(std::string(255, ' ')));  // the refused write left it blank
}

// FErase of a table in the database drops it with its orders, but not while
// someone uses it: a file would be unlinked under its user, a table is kept.
TEST_F(DatabaseStore, FEraseDropsATableWithItsOrdersOnlyWhenNobodyUsesIt) {
  DbCreate(Value("T:\\weg"), Structure({Row("NAME", "C", 8)}), Value(), Value(true));
  DbAppend();
  FieldPut(1, Value("bleibt"));
  OrdCreate(Value("T:\\wegname"), Value(), Value("NAME"));
  Sql sql;
  EXPECT_EQ(FErase(Value("T:\\weg.dbf")), -1);
  EXPECT_EQ(sql.column("SELECT count(*) FROM kv_1_weg"), "1");
  DbCloseArea();
  EXPECT_EQ(FErase(Value("t:\\WEG.DBF")), 0);
  EXPECT_EQ(sql.column("SELECT to_regclass('kv_1_weg')"), "<null>");
  EXPECT_EQ(sql.column("SELECT count(*) FROM kalvento_tables"), "0");
  EXPECT_EQ(sql.column("SELECT count(*) FROM kalvento_orders"), "0");
  EXPECT_THROW(DbUseArea(Value(), Value(), Value("T:\\weg")), RuntimeError);
  EXPECT_EQ(FErase(Value("T:\\weg.dbf")), -1);
}

// An appender killed after its append (before it wrote the record) leaves a
// blank record that stands in every order under its blank key, as an append
// to a file does: the count, the orders, check and reindex all agree.
TEST_F(DatabaseStore, AnAppenderKilledAfterItsAppendLeavesABlankRecordInEveryOrder) {
  DbCreate(Value("T:\\luecke"), Structure({Row("NAME", "C", 8), Row("N", "N", 4)}), Value(),
           Value(true));
  OrdCreate(Value("T:\\luecke"), Value(), Value("NAME"));
  DbAppend();
  FieldPut(1, Value("Anna"));
  FieldPut(2, Value(7));
  DbCloseArea();
  const pid_t child = testing::RunChild([] {
    DbUseArea(Value(), Value(), Value("T:\\luecke"), Value(), Value(true));
    OrdListAdd(Value("T:\\luecke"));
    DbAppend();
    if (NetErr() || RecNo() != 2) return 1;
    FieldPut(1, Value("Berta"));  // never written: the process ends first
    ::_exit(0);
  });
  ASSERT_EQ(testing::WaitChild(child), 0);

  DbUseArea(Value(), Value(), Value("T:\\luecke"), Value(), Value(true));
  OrdListAdd(Value("T:\\luecke"));
  ASSERT_FALSE(NetErr());
  EXPECT_EQ(LastRec(), 2);
  std::string walk;
  for (DbGoTop(); !Eof(); DbSkip()) walk += std::to_string(static_cast<int>(RecNo())) + ",";
  EXPECT_EQ(walk, "2,1,");  // the blank key sorts first
  EXPECT_TRUE(DbSeek(Value("        ")));
  EXPECT_EQ(RecNo(), 2);
  EXPECT_EQ(FieldGet(2), Value(0.0));
  ASSERT_TRUE(DbRLock(Value(2)));
  FieldPut(1, Value("Berta"));
  DbUnlock();
  EXPECT_TRUE(DbSeek(Value("Berta")));
  EXPECT_EQ(RecNo(), 2);
  DbAppend();
  ASSERT_FALSE(NetErr());
  EXPECT_EQ(RecNo(), 3);
}

// A lock held in SQL by another program (LOCK TABLE, an open UPDATE) is
// waited for only as long as the session's lock_timeout: then it counts as
// a lock held by another user, and a change it kept from the table can be
// made again once it is gone.
TEST_F(DatabaseStore, ALockHeldInSqlEndsTheWaitAsAnotherUsersLock) {
  ::setenv("KALVENTO_TABLES_T", (std::string(std::getenv("KALVENTO_TABLES_T")) +
                                 "%20-clock_timeout%3D200").c_str(), 1);
  DbCreate(Value("T:\\gesperrt"), Structure({Row("NAME", "C", 8)}), Value(), Value(true));
  for (const char* name : {"Anna", "Berta"}) {
    DbAppend();
    FieldPut(1, Value(name));
  }
  DbCloseArea();
  DbUseArea(Value(), Value(), Value("T:\\gesperrt"), Value(), Value(true));
  Sql other;
  other.column("BEGIN; LOCK TABLE kv_1_gesperrt");
  EXPECT_FALSE(DbRLock(Value(1)));
  DbAppend();
  EXPECT_TRUE(NetErr());
  DbGoto(Value(2));
  try {
    FieldGet(1);
    ADD_FAILURE() << "no error";
  } catch (const TableUnavailable& e) {
    EXPECT_EQ(e.description(), "Datensatz ist zur Zeit gesperrt: T:/GESPERRT.DBF");
  }
  DbSelectArea(Value(0));
  DbUseArea(Value(), Value(), Value("T:\\gesperrt"), Value("ZWEI"), Value(true));
  EXPECT_TRUE(NetErr());
  DbSelectArea(Value(1));
  other.column("COMMIT");

  ASSERT_TRUE(DbRLock(Value(1)));
  other.column("BEGIN; UPDATE kv_1_gesperrt SET name = 'X' WHERE \"kv$recno\" = 1");
  DbGoto(Value(1));
  FieldPut(1, Value("Carla"));
  EXPECT_THROW(DbCommit(), TableUnavailable);
  other.column("ROLLBACK");
  FieldPut(1, Value("Carla"));
  DbCommit();
  DbUnlock();
  EXPECT_EQ(Sql().column("SELECT name FROM kv_1_gesperrt ORDER BY \"kv$recno\""), "Carla|Berta");
}

// Names with letters of Windows-1252 go to the catalog as their characters.
TEST_F(DatabaseStore, TableAndIndexNamesWithWindows1252LettersAreStored) {
  DbCreate(Value("T:\\DATEN\\GR\xDCN\x80"), Structure({Row("NAME", "C", 8)}), Value(),
           Value(true));
  DbAppend();
  FieldPut(1, Value("gr\xFCn"));
  OrdCreate(Value("T:\\DATEN\\\xC4RGER"), Value(), Value("NAME"));
  DbCloseArea();
  EXPECT_EQ(Sql().column("SELECT path FROM kalvento_tables"), "T:/DATEN/GR\xC3\x9CN\xE2\x82\xAC.DBF");
  EXPECT_EQ(Sql().column("SELECT path FROM kalvento_orders"), "T:/DATEN/\xC3\x84RGER.NTX");
  DbUseArea(Value(), Value(), Value("T:\\DATEN\\GR\xDCN\x80.DBF"), Value(), Value(true));
  ASSERT_FALSE(NetErr());
  OrdListAdd(Value("T:\\DATEN\\\xC4RGER"));
  EXPECT_TRUE(DbSeek(Value("gr\xFCn")));
  EXPECT_EQ(FieldGet(1), Value("gr\xFCn    "));
}

// A connect bounded as a whole: the hosts of a connection text share its time.
TEST(DatabaseConnect, TheHostsOfAConnectionTextShareItsConnectTimeout) {
  const struct {
    const char* uri;
    int perHost;
  } cases[] = {
      {"postgresql:///kalvento?host=/run/postgresql", 10},
      {"postgresql://kalvento@db1,db2/kalvento?target_session_attrs=read-write", 5},
      {"postgresql://db1,db2,db3/kalvento?connect_timeout=30", 10},
      {"postgresql:///kalvento?host=/a,/b,/c,/d&connect_timeout=4", 2},
      {"postgresql://db1,db2/kalvento?connect_timeout=0", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ConnectTimeoutPerHost(c.uri), c.perHost) << c.uri;
}

#ifdef KALVENTO_DBF_TOOL
// kalvento-dbf check recomputes every key of a database order: a key changed
// behind the engine's back is named with its record.
TEST_F(DatabaseStore, CheckNamesARecordWhoseStoredKeyIsNotItsKey) {
  DbCreate(Value("T:\\pruef"), Structure({Row("NAME", "C", 8)}), Value(), Value(true));
  for (const char* name : {"Anna", "Berta", "Carl"}) {
    DbAppend();
    FieldPut(1, Value(name));
  }
  OrdCreate(Value("T:\\pruef"), Value(), Value("NAME"));
  DbCloseArea();
  const std::string check = std::string(KALVENTO_DBF_TOOL) + " check 'T:\\PRUEF' 'T:\\PRUEF.NTX' 2>&1";
  auto run = [&] {
    FILE* pipe = ::popen(check.c_str(), "r");
    std::string out;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    ::pclose(pipe);
    return out;
  };
  EXPECT_EQ(run(), "T:/PRUEF.NTX: 3 Einträge, Schlüssel NAME\nT:/PRUEF.DBF: in Ordnung, 3 Sätze\n");

  Sql sql;
  const std::string table = sql.column("SELECT sql_name FROM kalvento_tables");
  const std::string column = sql.column("SELECT key_column FROM kalvento_orders");
  sql.column("UPDATE " + table + " SET \"" + column + "\" = 'Zora    '::bytea WHERE \"kv$recno\" = 2");
  const std::string out = run();
  EXPECT_NE(out.find("T:/PRUEF.NTX: Satz 2 fehlt unter seinem Schlüssel"), std::string::npos) << out;
  EXPECT_NE(out.find("T:/PRUEF.DBF: 1 Fehler gefunden"), std::string::npos) << out;
}
#endif

TEST_F(DatabaseStore, OrdersSortAsIndexFilesAcrossPagesBothWays) {
  DbCreate(Value("T:\\zahlen"), Structure({Row("N", "N", 6, 1)}), Value(), Value(true));
  // 600 records, keys -29.9 ... 29.9 in a shuffled order, each twice.
  for (int i = 0; i < 600; ++i) {
    DbAppend();
    FieldPut(1, Value(((i * 7919) % 300 - 150) / 5.0));
  }
  OrdCreate(Value("T:\\zahlen"), Value(), Value("N"));
  int count = 0;
  double previous = -1e9;
  uint32_t previousRec = 0;
  for (DbGoTop(); !Eof(); DbSkip()) {
    double n = FieldGet(1).number();
    ASSERT_TRUE(n > previous || (n == previous && RecNo() > previousRec)) << count;
    previous = n;
    previousRec = static_cast<uint32_t>(RecNo());
    ++count;
  }
  EXPECT_EQ(count, 600);
  count = 0;
  for (DbGoBottom(); !Bof(); DbSkip(Value(-1))) ++count;
  EXPECT_EQ(count, 600);
  EXPECT_TRUE(DbSeek(Value(-0.2)));
  EXPECT_EQ(FieldGet(1), Value(-0.2));
  EXPECT_FALSE(DbSeek(Value(-0.25)));
  EXPECT_TRUE(Eof());
  EXPECT_FALSE(DbSeek(Value(-0.25), Value(true)));
  EXPECT_EQ(FieldGet(1), Value(-0.2));

  OrdCreate(Value("T:\\einmal"), Value(), Value("N"), Value(), Value(true));
  count = 0;
  for (DbGoTop(); !Eof(); DbSkip()) ++count;
  EXPECT_EQ(count, 300);  // one record of each key: the first
}

// The server ends the session (pg_terminate_backend): between operations
// the next one makes it again unnoticed; while a record was locked and
// changed, the change is refused naming the lost connection and the
// server's own message, and saving again works.
TEST_F(DatabaseStore, ASessionTheServerEndsIsMadeAgainAndALockedChangeIsRefused) {
  DbCreate(Value("T:\\weg"), Structure({Row("A", "C", 5)}), Value(), Value(true));
  DbAppend();
  FieldPut(1, Value("eins"));
  DbAppend();
  FieldPut(1, Value("drei"));
  DbCommit();
  DbCloseArea();
  DbUseArea(Value(), Value(), Value("T:\\weg"), Value(), Value(true));
  auto endSession = [] {
    Sql().column("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid <> "
                 "pg_backend_pid() AND application_name = current_setting('application_name')");
  };
  endSession();
  DbSkip();
  EXPECT_EQ(FieldGet(1), Value("drei "));
  DbGoTop();
  ASSERT_TRUE(RLock());
  FieldPut(1, Value("zwei"));
  endSession();
  try {
    DbCommit();
    ADD_FAILURE() << "no error";
  } catch (const TableUnavailable& e) {
    EXPECT_EQ(e.description(), "Verbindung zum Datenbankserver unterbrochen: T:/WEG.DBF");
    // The text in brackets is the client library's: the server's own message
    // when it was read before the connection broke, else the broken connection.
    const std::string lost =
        "die letzte \xC3\x84nderung ist nicht gespeichert, bitte noch einmal speichern";
    EXPECT_THAT(e.operation(),
                ::testing::AnyOf(lost + " (terminating connection due to administrator command)",
                                 lost + " (server closed the connection unexpectedly\n"
                                        "\tThis probably means the server terminated abnormally\n"
                                        "\tbefore or while processing the request.)"));
  }
  EXPECT_EQ(Sql().column("SELECT a FROM kv_1_weg ORDER BY 1"), "drei|eins");
  EXPECT_FALSE(DbLocked());
  ASSERT_TRUE(RLock());
  FieldPut(1, Value("zwei"));
  DbCommit();
  EXPECT_EQ(Sql().column("SELECT a FROM kv_1_weg ORDER BY 1"), "drei|zwei");
}

}  // namespace
}  // namespace kalvento::rt::db
