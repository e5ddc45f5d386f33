// kalvento-dbf's maintenance commands: create, append, pack, reindex; pack
// killed at each of its steps.
#include "apps/kalvento-dbf/maintenance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "runtime/clock.h"
#include "runtime/db/ntx/ntx_file.h"
#include "runtime/db/table_functions.h"
#include "runtime/runtime_error.h"
#include "tests/runtime/db/db_test_util.h"
#include "tests/support/failing_sync.h"

namespace kalvento::dbf {
namespace {

using rt::Value;
using rt::db::testing::Row;
using rt::db::testing::RunChild;
using rt::db::testing::Signal;
using rt::db::testing::Structure;
using rt::db::testing::TempDir;
using rt::db::testing::WaitChild;
namespace db = rt::db;

// Result of one tool run; status stays -1 and output stays empty when Tool cannot make its pipe.
struct ToolResult {
  int status = -1;
  std::string output;  // standard output and standard error
};

// Runs kalvento-dbf with `args` (no shell) and collects what it writes.
ToolResult Tool(const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  pid_t pid = ::fork();
  // In the child both standard output and standard error go to the one pipe, so output holds the
  // two streams interleaved in the order they were written; the read end is closed here because
  // only the parent reads.
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    // The argument vector starts with the tool's own path and ends with the null pointer execv
    // needs; the pointers stay valid because args outlives the exec call.
    std::vector<char*> argv{const_cast<char*>(KALVENTO_DBF_TOOL)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(KALVENTO_DBF_TOOL, argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  ToolResult result;
  char buf[4096];
  ssize_t n;
  // Reads until end of file, which arrives only when every write end is closed: the child's on
  // exit and the parent's, which is why the parent closes its own first.
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
    result.output.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  // The wait comes after the pipe is drained, so a tool writing more than the pipe holds is never
  // stuck while the parent waits for it.
  result.status = WaitChild(pid);
  return result;
}

// t.dbf: NAME, NOTIZ (memo), N; records A to F with the notes "Notiz A" ...
// and N 10 to 60; B and E deleted. Indexes byname.ntx (NAME) and byn.ntx (N,
// unique).
class MaintenanceTest : public ::testing::Test {
 protected:
  // Builds the table afresh in this process; the kill test calls it again for each round.
  void SetUp() override {
    db::DbCreate(Value(table()),
                 Structure({Row("NAME", "C", 8), Row("NOTIZ", "M", 10), Row("N", "N", 4)}), Value(),
                 Value(false));
    // Record i gets the name 'A' + i and N 10 * (i + 1): i = 1 gives B with N 20, i = 4 gives E
    // with N 50, and these two are deleted right after their fields are set.
    for (int i = 0; i < 6; ++i) {
      std::string name(1, static_cast<char>('A' + i));
      db::DbAppend();
      db::FieldPut(1, Value(name));
      db::FieldPut(2, Value("Notiz " + name));
      db::FieldPut(3, Value(10 * (i + 1)));
      if (name == "B" || name == "E") db::DbDelete();
    }
    // Both indexes are built after every append, so they hold all six records, deleted ones too,
    // which is why reindex later reports 6 Sätze.
    db::DbCreateIndex(Value(dir_.file("byname.ntx")), Value("NAME"));
    db::DbCreateIndex(Value(dir_.file("byn.ntx")), Value("N"), Value(), Value(true));
    db::DbCloseArea();
  }

  std::string table() const { return dir_.file("t.dbf"); }
  std::vector<std::string> indexes() const {
    return {dir_.file("byname.ntx"), dir_.file("byn.ntx")};
  }

  // "A:Notiz A" ... for every record in natural order, "*" in front of deleted ones.
  std::string Records() {
    db::DbUseArea(Value(), Value(), Value(table()), Value(), Value(true));
    std::string out;
    for (db::DbGoTop(); !db::Eof(); db::DbSkip()) {
      // NAME is eight characters wide, so the text up to the first space drops the padding: "A
      // " becomes "A"; each record ends in a space, as before_ and after_ do.
      std::string name = db::FieldGet(1).text();
      out += (db::Deleted() ? "*" : "") + name.substr(0, name.find(' ')) + ":" +
             db::FieldGet(2).text() + " ";
    }
    db::DbCloseArea();
    return out;
  }

  // Only the exit status is returned: the tests read 0 as table and indexes sound and 1 as damage
  // found.
  int Check() {
    std::vector<std::string> args{"check", table()};
    for (const std::string& i : indexes()) args.push_back(i);
    ToolResult r = Tool(args);
    return r.status;
  }

  ToolResult ReindexAll() {
    std::vector<std::string> args{"reindex", table()};
    for (const std::string& i : indexes()) args.push_back(i);
    return Tool(args);
  }

  // Work files of a pack carry .kvneu or .tmp in their names, such as t.kvneu.dbf; an empty list
  // means a failed or killed pack left nothing of its own behind.
  std::vector<std::string> LeftoverFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      std::string name = entry.path().filename().string();
      if (name.find(".kvneu") != std::string::npos || name.find(".tmp") != std::string::npos)
        names.push_back(name);
    }
    return names;
  }

  TempDir dir_;
  // before_ is the fixture's six records in natural order with B and E marked; after_ is what a
  // pack must leave: the four live records with their memo text.
  const std::string before_ = "A:Notiz A *B:Notiz B C:Notiz C D:Notiz D *E:Notiz E F:Notiz F ";
  const std::string after_ = "A:Notiz A C:Notiz C D:Notiz D F:Notiz F ";
};

TEST_F(MaintenanceTest, PackRemovesDeletedRecordsKeepsMemosAndRebuildsIndexes) {
  std::vector<std::string> args{"pack", table()};
  for (const std::string& i : indexes()) args.push_back(i);
  ToolResult r = Tool(args);
  ASSERT_EQ(r.status, 0) << r.output;
  // The counts follow from the fixture: two deleted records, four live, two index files named on
  // the command line.
  EXPECT_EQ(r.output,
            table() + ": 2 gelöschte Sätze entfernt, 4 Sätze bleiben, 2 Indexe neu aufgebaut\n");
  EXPECT_EQ(Records(), after_);
  EXPECT_EQ(Check(), 0);
  EXPECT_TRUE(LeftoverFiles().empty());
  // Listing through byn.ntx shows the rebuilt unique index in N order 10, 30, 40, 60 over the
  // packed records.
  ToolResult list = Tool({"list", table(), "--index", dir_.file("byn.ntx")});
  EXPECT_EQ(list.output, "NAME,NOTIZ,N\nA,Notiz A,10\nC,Notiz C,30\nD,Notiz D,40\nF,Notiz F,60\n");
}

TEST_F(MaintenanceTest, PackAndReindexAreRefusedWhileAnotherProcessHasTheTableOpen) {
  // ready holds the tool runs back until the child has the table open; done keeps it open until
  // both refusals are seen.
  Signal ready, done;
  pid_t other = RunChild([&] {
    db::DbUseArea(Value(), Value(), Value(table()), Value(), Value(true));
    ready.send();
    done.receive();
    return 0;
  });
  ready.receive();
  // Both commands must refuse with status 2 and the in-use message while the other process holds
  // the table, and leave records and indexes unchanged.
  for (const char* command : {"pack", "reindex"}) {
    ToolResult r = Tool({command, table(), dir_.file("byname.ntx")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("Tabelle wird von einem anderen Benutzer verwendet"), std::string::npos)
        << r.output;
  }
  done.send();
  EXPECT_EQ(WaitChild(other), 0);
  EXPECT_EQ(Records(), before_);
  EXPECT_EQ(Check(), 0);
}

TEST_F(MaintenanceTest, APackThatFailsLeavesTheTableAsItWasAndNoNewFiles) {
  // An index of another table: its key names a field this table lacks.
  db::DbCreate(Value(dir_.file("other")), Structure({Row("KUNDE", "C", 5)}), Value(), Value(false));
  // other.ntx is keyed on KUNDE, a field t.dbf lacks, so the pack cannot rebuild it: the run must
  // end with status 2, name the field, and remove every work file it made.
  db::DbCreateIndex(Value(dir_.file("other.ntx")), Value("KUNDE"));
  db::DbCloseArea();
  ToolResult r = Tool({"pack", table(), dir_.file("byname.ntx"), dir_.file("other.ntx")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("KUNDE"), std::string::npos) << r.output;
  EXPECT_EQ(Records(), before_);
  EXPECT_EQ(Check(), 0);
  EXPECT_EQ(LeftoverFiles(), std::vector<std::string>());
}

TEST_F(MaintenanceTest, APackWhoseNewFilesCannotBeSyncedLeavesTheTableAsItWas) {
  // The new table's name for the memo file is the last one synced before the
  // renames.
  for (const char* file : {"t.kvneu.dbf", "t.kvneu.dbt"}) {
    SCOPED_TRACE(file);
    std::ostringstream out;
    {
      // While failing is in scope, syncs of the named file are expected to fail: Pack must throw
      // with that name in its message, and the counter must show at least one failed sync.
      kalvento::testing::FailingSync failing(file);
      try {
        // Pack is called in this process rather than through Tool so its exception reaches the
        // test.
        Pack(table(), indexes(), out);
        ADD_FAILURE() << "no error";
      } catch (const rt::RuntimeError& e) {
        EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
      }
      EXPECT_GE(failing.failures(), 1);
    }
    // Checked after failing has gone out of scope, so reading and checking do not run into the
    // injected failure.
    EXPECT_EQ(Records(), before_);
    EXPECT_EQ(Check(), 0);
    EXPECT_EQ(LeftoverFiles(), std::vector<std::string>());
  }
}

TEST_F(MaintenanceTest, AKilledPackLeavesTheOldOrTheNewTableWhole) {
  // Steps: table written, two indexes written, table replaced, two indexes replaced.
  for (int killAt = 1; killAt <= 6; ++killAt) {
    SCOPED_TRACE("killed at step " + std::to_string(killAt));
    // SetUp runs again each round because the previous round ends with a packed table.
    SetUp();  // the fixture's table afresh
    pid_t child = RunChild([&] {
      int steps = 0;
      std::ostringstream out;
      // The callback runs once per step; on call number killAt the child sends itself SIGKILL,
      // which no handler or destructor can intercept, so the pack gets no chance to clean up.
      Pack(table(), indexes(), out, [&](RebuildStep) {
        if (++steps == killAt) ::raise(SIGKILL);
      });
      return 0;
    });
    // The expected status is WaitChild's value for a child ended by SIGKILL; a child that returned
    // 0 would mean the pack took fewer than killAt steps.
    ASSERT_EQ(WaitChild(child), 128 + SIGKILL);
    // Kills at steps 1 to 3 come before the table is replaced, so the old table must be whole;
    // with killAt = 4 the table is already replaced and after_ must show.
    if (killAt <= 3) {
      EXPECT_EQ(Records(), before_);
      EXPECT_EQ(Check(), 0);
    } else {
      EXPECT_EQ(Records(), after_);
      // Here the index files may still be the old ones, built over six records, so they are
      // rebuilt before the check.
      std::vector<std::string> args{"reindex", table()};
      for (const std::string& i : indexes()) args.push_back(i);
      EXPECT_EQ(Tool(args).status, 0);
      EXPECT_EQ(Check(), 0);
    }
    // The next pack clears what the killed one left and finishes the job.
    std::ostringstream out;
    // Whatever the killed run left, a second pack must succeed, give the packed records and leave
    // no work files.
    EXPECT_EQ(Pack(table(), indexes(), out), 0);
    EXPECT_EQ(Records(), after_);
    EXPECT_EQ(Check(), 0);
    EXPECT_EQ(LeftoverFiles(), std::vector<std::string>());
  }
}

TEST_F(MaintenanceTest, ReindexCuresADamagedIndexAndKeepsTheUniqueFlag) {
  {
    // Overwrite the root page of each index.
    for (const std::string& ntx : indexes()) {
      int fd = ::open(ntx.c_str(), O_WRONLY);
      std::string junk(64, '\xFF');
      // 64 bytes of 0xFF at offset 1024 damage the tree but leave the header before it intact, so
      // reindex still finds each key.
      ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), 1024), 64);
      ::close(fd);
    }
  }
  EXPECT_EQ(Check(), 1);
  ToolResult r = ReindexAll();
  ASSERT_EQ(r.status, 0) << r.output;
  // Reindex reads the table as it stands, deleted records included, so both indexes report 6
  // Sätze; byn.ntx keeps its unique flag from the header.
  EXPECT_EQ(r.output, dir_.file("byname.ntx") + ": neu aufgebaut, Schlüssel NAME, 6 Sätze\n" +
                          dir_.file("byn.ntx") +
                          ": neu aufgebaut, Schlüssel N (eindeutig), 6 Sätze\n");
  EXPECT_EQ(Check(), 0);
  // Opened read-only just to read the unique flag from each header without writing.
  db::NtxOpenMode mode;
  mode.readOnly = true;
  EXPECT_TRUE(db::NtxFile::Open(dir_.file("byn.ntx"), mode)->unique());
  EXPECT_FALSE(db::NtxFile::Open(dir_.file("byname.ntx"), mode)->unique());
  EXPECT_EQ(Records(), before_);
}

TEST_F(MaintenanceTest, ReindexNeedsOnlyTheHeaderPageAndNamesTheCureWhenThatIsGone) {
  // byname.ntx cut after its header page; byn.ntx descending (the header's
  // flag set by another writer) and cut in the middle of its root page.
  ASSERT_EQ(::truncate(dir_.file("byname.ntx").c_str(), 1024), 0);
  {
    int fd = ::open(dir_.file("byn.ntx").c_str(), O_WRONLY);
    const char descending = 1;
    // One byte of 1 at offset 280 is the header's descending flag according to the comment above;
    // the truncation to 1500 afterwards cuts the root page.
    ASSERT_EQ(::pwrite(fd, &descending, 1, 280), 1);
    ::close(fd);
    ASSERT_EQ(::truncate(dir_.file("byn.ntx").c_str(), 1500), 0);
  }
  EXPECT_EQ(Check(), 1);
  ToolResult r = ReindexAll();
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, dir_.file("byname.ntx") + ": neu aufgebaut, Schlüssel NAME, 6 Sätze\n" +
                          dir_.file("byn.ntx") +
                          ": neu aufgebaut, Schlüssel N (eindeutig) (absteigend), 6 Sätze\n");
  EXPECT_EQ(Check(), 0);
  // The rebuilt byn.ntx runs descending: N from 60 down to 10, with the deleted records E and B
  // listed with their mark.
  EXPECT_EQ(Tool({"list", table(), "--index", dir_.file("byn.ntx"), "--deleted"}).output,
            "NAME,NOTIZ,N,DELETED\nF,Notiz F,60,\nE,Notiz E,50,*\nD,Notiz D,40,\n"
            "C,Notiz C,30,\nB,Notiz B,20,*\nA,Notiz A,10,\n");

  // Without a whole header page the key is unknown: the message says how to
  // build the index anew, and nothing is changed.
  ASSERT_EQ(::truncate(dir_.file("byname.ntx").c_str(), 600), 0);
  // At 600 bytes the header page is incomplete: reindex must give up with status 2, name the file,
  // suggest the index command with AUSDRUCK for the key, and leave the file at its cut size.
  r = ReindexAll();
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("Indexkopf nicht lesbar: " + dir_.file("byname.ntx")), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("kalvento-dbf index " + table() + " " + dir_.file("byname.ntx") +
                          " AUSDRUCK"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(std::filesystem::file_size(dir_.file("byname.ntx")), 600u);
  EXPECT_EQ(Records(), before_);
}

TEST_F(MaintenanceTest, CheckNamesAnIndexWhoseKeyNamesNoFieldOfTheTable) {
  // A sound tree of six entries whose key expression the table cannot give:
  // one name missing outright, one inside a function call.
  for (const char* key : {"NOSUCH", "UPPER(NAME + KUNDE)"}) {
    SCOPED_TRACE(key);
    std::vector<db::KeyEntry> entries;
    // Keys are eight copies of one letter, n = 1 giving "BBBBBBBB" up to n = 6 giving "GGGGGGGG",
    // each pointing at record n, so the tree itself is sound.
    for (uint32_t n = 1; n <= 6; ++n) entries.push_back({std::string(8, 'A' + n), n});
    // Created non-unique with a character key eight wide, the same shape as NAME, so only the key
    // expression is at fault.
    db::NtxFile::Create(dir_.file("fremd.ntx"), key, db::KeySpec{'C', 8, 0}, false, entries);
    ToolResult r = Tool({"check", table(), dir_.file("byname.ntx"), dir_.file("fremd.ntx")});
    EXPECT_EQ(r.status, 1);
    // In UPPER(NAME + KUNDE) the field NAME exists, so KUNDE is the one the message must name.
    const std::string unknown = std::string(key) == "NOSUCH" ? "NOSUCH" : "KUNDE";
    EXPECT_NE(r.output.find(dir_.file("fremd.ntx") + ": Schlüssel " + key + ": Feld " + unknown +
                            " gibt es in der Tabelle nicht"),
              std::string::npos)
        << r.output;
    // The unusable index gets no entry count, while byname.ntx is still checked and counted: one
    // bad index does not stop the check of the others.
    EXPECT_EQ(r.output.find("fremd.ntx: 6 Einträge"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("byname.ntx: 6 Einträge"), std::string::npos) << r.output;
  }
}

class SetupCommandsTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(SetupCommandsTest, CreateAndAppendSetUpATable) {
  std::string mwst = dir_.file("mwstdat.dbf");
  // A field is NAME:TYPE:LENGTH with an optional fourth part for decimals; the message counts the
  // fields created.
  EXPECT_EQ(Tool({"create", mwst, "DATVER:C:60"}).output, mwst + ": angelegt mit 1 Feld\n");
  // The field name matches regardless of case, and the value is everything after the first '=',
  // colon and backslashes included.
  ToolResult r = Tool({"append", mwst, "datver=C:\\LUMO\\"});
  EXPECT_EQ(r.output, mwst + ": Satz 1 angehängt\n");
  EXPECT_EQ(Tool({"list", mwst}).output, "DATVER\nC:\\LUMO\\\n");

  std::string all = dir_.file("alle");
  // Field specifications may share one argument, separated by commas, or come as separate
  // arguments; alle gets the .dbf extension, as the later listing shows.
  ASSERT_EQ(Tool({"create", all, "NAME:C:6,BETRAG:N:7:2", "TAG:D", "OK:L", "TEXT:M"}).status, 0);
  // Values are read by type: -3,5 with a decimal comma becomes -3.50, dates come as 2026-12-12 or
  // 20270101, and J or n give T or F.
  r = Tool({"append", all, "NAME=Anna", "BETRAG=-3,5", "TAG=2026-12-12", "OK=J", "TEXT=Zeile"});
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_EQ(Tool({"append", all, "TAG=20270101", "OK=n"}).status, 0);
  EXPECT_EQ(Tool({"list", all + ".dbf"}).output,
            "NAME,BETRAG,TAG,OK,TEXT\nAnna,-3.50,2026-12-12,T,Zeile\n,0.00,2027-01-01,F,\n");
}

TEST_F(SetupCommandsTest, BadInputIsRefusedAndChangesNothing) {
  std::string t = dir_.file("t.dbf");
  ASSERT_EQ(Tool({"create", t, "NAME:C:4,N:N:4:1,TAG:D,OK:L"}).status, 0);
  ASSERT_EQ(Tool({"append", t, "NAME=Eins"}).status, 0);
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"create", t, "X:C:3"}, "Tabelle existiert bereits"},
      {{"create", dir_.file("neu"), "NAME:C"}, "Feldangabe unverständlich"},
      {{"create", dir_.file("neu"), "NAME:Q:3"}, "ungültige Felddefinition"},
      {{"create", dir_.file("neu"), "NAME:C:4,NAME:N:3"}, "Feldname doppelt"},
      {{"append", t, "FEHLT=1"}, "Feld gibt es nicht"},
      {{"append", t, "NAME"}, "Zuweisung unverständlich"},
      {{"append", t, "NAME=Zwei", "N=zwei"}, "keine Zahl"},
      {{"append", t, "NAME=Zwei", "N=12345"}, "passt nicht"},
      {{"append", t, "NAME=Zweier"}, "Text zu lang"},
      {{"append", t, "TAG=2026-13-01"}, "kein Datum"},
      {{"append", t, "OK=vielleicht"}, "kein logischer Wert"},
      {{"append", dir_.file("fehlt"), "NAME=x"}, "fehlt.dbf"},
  };
  // Each bad call must fail with status 2 and its own message; for instance N=12345 does not fit
  // N:N:4:1, and Zweier is longer than NAME's four characters.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    ToolResult r = Tool(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
  // Only the one good record remains, with N shown as 0.0, an empty date and F, and no refused
  // create left neu.dbf behind.
  EXPECT_EQ(Tool({"list", t}).output, "NAME,N,TAG,OK\nEins,0.0,,F\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("neu.dbf")));
}

TEST_F(SetupCommandsTest, AppendWaitsForAnotherUsersFileLockThenGivesUp) {
  std::string t = dir_.file("t.dbf");
  std::ostringstream out;
  // Create and Append run in this process so the virtual clock below applies to them.
  ASSERT_EQ(Create(t, {"NAME:C:4"}, out), 0);
  Signal ready, done;
  pid_t other = RunChild([&] {
    db::DbUseArea(Value(), Value(), Value(t), Value(), Value(true));
    // The child returns 1 if it cannot take the file lock, so the later WaitChild check also
    // confirms the lock was held.
    if (!db::FLock()) return 1;
    ready.send();
    done.receive();
    return 0;
  });
  ready.receive();
  // With the virtual clock in place, the append's waits are recorded instead of slept.
  rt::VirtualClock clock;
  rt::ScopedClock virtualTime(clock);
  EXPECT_THROW(Append(t, {}, {"NAME=eins"}, out, out), rt::RuntimeError);
  long pauses = 0;
  // Counts the recorded sleeps of 500; ten of them before the throw is the wait the append gives
  // another user's lock.
  for (auto d : clock.sleeps()) pauses += d.count() == 500 ? 1 : 0;
  EXPECT_EQ(pauses, 10);
  done.send();
  EXPECT_EQ(WaitChild(other), 0);
  // Once the lock is released the append succeeds, and LastRec 1 shows the refused append added no
  // record.
  EXPECT_EQ(Append(t, {}, {"NAME=zwei"}, out, out), 0);
  db::DbUseArea(Value(), Value(), Value(t), Value(), Value(true));
  EXPECT_EQ(db::LastRec(), 1);
  db::DbGoto(Value(1));
  EXPECT_EQ(db::FieldGet(1), Value("zwei"));
}

}  // namespace
}  // namespace kalvento::dbf
