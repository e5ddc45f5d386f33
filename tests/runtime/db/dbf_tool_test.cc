// The kalvento-dbf tool, run as a program on tables this test writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <csignal>

#include "runtime/db/dbf_table.h"
#include "runtime/db/journal.h"
#include "runtime/db/journal_format.h"
#include "runtime/db/table_functions.h"
#include "tests/runtime/db/db_test_util.h"

namespace kalvento::rt::db {
namespace {

using testing::Row;
using testing::Structure;
using testing::TempDir;

struct Result {
  int status;
  std::string out;
};

Result Tool(const std::string& args) {
  std::string command = std::string(KALVENTO_DBF_TOOL) + " " + args + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class DbfToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DbCreate(dir_.file("t"), Structure({Row("NAME", "C", 8), Row("N", "N", 5, 1)}), Value(),
             Value(true));
    const char* names[] = {"b,c", "a\"q", "c"};
    for (int i = 0; i < 3; ++i) {
      DbAppend();
      FieldPut(1, Value(names[i]));
      FieldPut(2, Value(i - 1.5));
    }
    DbGoto(Value(3));
    DbDelete();
    DbCloseArea();
    table_ = dir_.file("t.dbf");
  }
  TempDir dir_;
  std::string table_;
};

TEST_F(DbfToolTest, ListIndexSeekAndCheck) {
  EXPECT_EQ(Tool("list " + table_).out, "NAME,N\n\"b,c\",-1.5\n\"a\"\"q\",-0.5\n");
  EXPECT_EQ(Tool("list " + table_ + " --deleted").out,
            "NAME,N,DELETED\n\"b,c\",-1.5,\n\"a\"\"q\",-0.5,\nc,0.5,*\n");
  Result made = Tool("index " + table_ + " " + dir_.file("byn") + " N");
  ASSERT_EQ(made.status, 0) << made.out;
  EXPECT_EQ(Tool("list " + table_ + " --index " + dir_.file("byn.ntx") + " --deleted").out,
            "NAME,N,DELETED\n\"b,c\",-1.5,\n\"a\"\"q\",-0.5,\nc,0.5,*\n");
  EXPECT_EQ(Tool("seek " + table_ + " " + dir_.file("byn") + " -0.5").out,
            "NAME,N\n\"a\"\"q\",-0.5\n");
  EXPECT_EQ(Tool("seek " + table_ + " " + dir_.file("byn") + " 7").status, 1);
  Result ok = Tool("check " + table_ + " " + dir_.file("byn"));
  EXPECT_EQ(ok.status, 0) << ok.out;
  Result info = Tool("info " + table_);
  EXPECT_NE(info.out.find("Sätze:        3"), std::string::npos) << info.out;
}

TEST_F(DbfToolTest, ADescendingIndexListsFromTheGreatestKeyDown) {
  ASSERT_EQ(Tool("index " + table_ + " " + dir_.file("byn") + " N").status, 0);
  {
    std::fstream f(dir_.file("byn.ntx"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(280);
    f.put(1);  // the descending flag
  }
  EXPECT_EQ(Tool("list " + table_ + " --index " + dir_.file("byn.ntx") + " --deleted").out,
            "NAME,N,DELETED\nc,0.5,*\n\"a\"\"q\",-0.5,\n\"b,c\",-1.5,\n");
  EXPECT_EQ(Tool("seek " + table_ + " " + dir_.file("byn") + " -0.5").out,
            "NAME,N\n\"a\"\"q\",-0.5\n");
}

// Damage that list and seek must not pass over: a header length one byte off
// (every record read one byte late), a record listed twice in the index, keys
// out of order on an index page.
TEST_F(DbfToolTest, ListAndSeekStopAtDamage) {
  ASSERT_EQ(Tool("index " + table_ + " " + dir_.file("byn") + " N").status, 0);
  auto patch = [](const std::string& path, long at, std::initializer_list<uint8_t> bytes) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    for (uint8_t b : bytes) f.put(static_cast<char>(b));
  };
  const std::string byn = dir_.file("byn.ntx");
  const std::string seek = "seek " + table_ + " " + byn + " -0.5";
  const std::string list = "list " + table_ + " --index " + byn;

  patch(table_, 8, {32 + 2 * 32 + 2 + 1, 0});  // header length 99 instead of 98
  for (const std::string& command : {seek, list}) {
    SCOPED_TRACE(command);
    Result r = Tool(command);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("ungültige Löschmarke"), std::string::npos) << r.out;
  }
  patch(table_, 8, {32 + 2 * 32 + 2, 0});

  // Key size 5, 66 items a page: the slots start at 136 and take 13 bytes each.
  patch(byn, 1024 + 136 + 2 * 13 + 4, {1, 0, 0, 0});  // the third entry names record 1
  Result twice = Tool(list);
  EXPECT_EQ(twice.status, 2) << twice.out;
  EXPECT_NE(twice.out.find("Indexdatei beschädigt"), std::string::npos) << twice.out;
  patch(byn, 1024 + 136 + 2 * 13 + 4, {3, 0, 0, 0});
  ASSERT_EQ(Tool(seek).status, 0);

  patch(byn, 1024 + 2, {136 + 13, 0, 136, 0});  // the first two entries swapped
  Result unsorted = Tool(seek);
  EXPECT_EQ(unsorted.status, 2) << unsorted.out;
  EXPECT_NE(unsorted.out.find("Indexdatei beschädigt"), std::string::npos) << unsorted.out;
}

TEST_F(DbfToolTest, CheckAndErrorsSayWhatIsWrong) {
  ASSERT_EQ(Tool("index " + table_ + " " + dir_.file("byname") + " NAME").status, 0);
  // Record 1 gets another name behind the index's back.
  {
    std::fstream f(table_, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(32 + 2 * 32 + 2 + 1);
    f << "zzz";
  }
  Result bad = Tool("check " + table_ + " " + dir_.file("byname"));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("Satz 1 fehlt unter seinem Schlüssel"), std::string::npos) << bad.out;
  // A record count beyond the file.
  {
    std::fstream f(table_, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4);
    f.put(9);
  }
  bad = Tool("check " + table_);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("Satzanzahl 9"), std::string::npos) << bad.out;
  Result missing = Tool("list " + dir_.file("none.dbf"));
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(std::count(missing.out.begin(), missing.out.end(), '\n'), 1) << missing.out;
  EXPECT_EQ(Tool("frobnicate").status, 2);
}

// Writes `bytes` into a file at `offset`.
void Patch(const std::string& path, size_t offset, const std::string& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(DbfToolTest, CheckFindsStaleKeysEntriesBeyondTheTableAndDamagedFields) {
  ASSERT_EQ(Tool("index " + table_ + " " + dir_.file("uniq") + " NAME --unique").status, 0);
  ASSERT_EQ(Tool("check " + table_ + " " + dir_.file("uniq")).status, 0);
  // Records start at 32 + 2 * 32 + 2 = 98 and are 14 bytes long: flag, NAME(8), N(5).
  Patch(table_, 98 + 1, "zzz     ");    // record 1 renamed behind the unique index's back
  Patch(table_, 98 + 14 + 9, "0x1F ");  // record 2's number is no number
  Result bad = Tool("check " + table_ + " " + dir_.file("uniq"));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("uniq.ntx: Satz 1 fehlt unter seinem Schlüssel"), std::string::npos)
      << bad.out;
  EXPECT_NE(bad.out.find("t.dbf, Satz 2, Feld N: keine Zahl: \"0x1F \""), std::string::npos)
      << bad.out;

  // The table emptied (count 0) while the index still lists its three records.
  Patch(table_, 4, std::string(4, '\0'));
  bad = Tool("check " + table_ + " " + dir_.file("uniq"));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("Satz 3 hinter dem letzten Satz 0"), std::string::npos) << bad.out;
}

TEST(DbfTool, CheckNamesMemoReferencesBeyondOrCutByTheEndOfTheMemoFile) {
  TempDir dir;
  DbCreate(dir.file("m"), Structure({Row("NOTES", "M", 10)}), Value(), Value(true));
  for (const std::string& text : {std::string("erste"), std::string(1100, 'z'), std::string("x")}) {
    DbAppend();
    FieldPut(1, Value(text));
  }
  DbCloseArea();
  ASSERT_EQ(Tool("check " + dir.file("m.dbf")).status, 0);
  Patch(dir.file("m.dbf"), 32 + 32 + 2 + 1, "4294967297");   // 2^32 + 1 is no block 1
  std::filesystem::resize_file(dir.file("m.dbt"), 512 * 3);  // cuts record 2's memo
  Result bad = Tool("check " + dir.file("m.dbf"));
  EXPECT_EQ(bad.status, 1);
  for (const char* fault : {"m.dbf, Satz 1, Feld NOTES: Memoblock 4294967297 liegt außerhalb",
                            "m.dbf, Satz 2, Feld NOTES: Memo in Block 2 ohne Endemarke",
                            "m.dbf, Satz 3, Feld NOTES: Memoblock 5 liegt außerhalb"})
    EXPECT_NE(bad.out.find(fault), std::string::npos) << fault << "\n" << bad.out;
}

TEST(DbfTool, ListShowsFieldsAsStored) {
  TempDir dir;
  DbCreate(dir.file("v"), Structure({Row("C", "C", 6), Row("M", "M", 10), Row("N", "N", 19)}),
           Value(), Value(true));
  DbAppend();
  FieldPut(2, Value("zwei Blanks  "));
  DbCloseArea();
  const size_t record = 32 + 3 * 32 + 2 + 1;
  Patch(dir.file("v.dbf"), record, std::string("ab\0\0\0\0", 6));    // NUL padding
  Patch(dir.file("v.dbf"), record + 6 + 10, "9999999999999999999");  // beyond a double
  EXPECT_EQ(Tool("list " + dir.file("v.dbf")).out, "C,M,N\nab,zwei Blanks  ,9999999999999999999\n");
}

// A writer killed while it held the table exclusively left records on disk
// whose index entries it still kept in memory: check names the journal it
// left, plays it back, and finds table and index in step.
TEST_F(DbfToolTest, CheckNamesAndPlaysBackAJournalLeftByAKilledWriter) {
  ASSERT_EQ(Tool("index " + table_ + " " + dir_.file("byname") + " NAME").status, 0);
  testing::Signal ready, never;
  pid_t child = testing::RunChild([&] {
    DbUseArea(Value(), Value(), Value(table_), Value(), Value(false));
    OrdListAdd(Value(dir_.file("byname")));
    for (int i = 0; i < 20000; ++i) {  // more than the table keeps in memory
      DbAppend();
      FieldPut(1, Value("x" + std::to_string(i)));
    }
    ready.send();
    never.receive();
    return 0;
  });
  ready.receive();
  ::kill(child, SIGKILL);
  EXPECT_EQ(testing::WaitChild(child), 128 + SIGKILL);

  Result checked = Tool("check " + table_ + " " + dir_.file("byname.ntx"));
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_NE(checked.out.find("Hinweis: " + dir_.file("t.dbf.kvj") +
                             ": Journal eines abgebrochenen Schreibvorgangs"),
            std::string::npos)
      << checked.out;
  EXPECT_NE(checked.out.find(table_ + ": in Ordnung, 3 Sätze"), std::string::npos) << checked.out;
  // Played back: a second check has nothing to say about it.
  checked = Tool("check " + table_ + " " + dir_.file("byname.ntx"));
  EXPECT_EQ(checked.out.find("Journal"), std::string::npos) << checked.out;
}

// A writer died inside an append after writing the new count; another DBF
// program then appended a record of its own (bytes written here as such a
// program writes them). Nothing is played back over that program's record:
// check names the table as changed after an interrupted write, with the
// cure, and reindex cures it.
TEST_F(DbfToolTest, CheckNamesATableAnotherProgramChangedAfterAKilledWrite) {
  ASSERT_EQ(Tool("index " + table_ + " " + dir_.file("byname") + " NAME").status, 0);
  pid_t child = testing::RunChild([&] {
    auto t = std::move(DbfTable::Open(table_, false, false).table);
    JournalScope operation(t->journal());
    t->tryAppendRecord(t->blankRecord());
    ::_exit(0);  // inside the operation: it stays in the journal
    return 1;
  });
  ASSERT_EQ(testing::WaitChild(child), 0);
  // Records start at 98 and are 14 bytes long; the dead writer's is record 4.
  Patch(table_, 98 + 4 * 14, std::string(" ") + "FREMD   " + "  1.0" + '\x1A');
  Patch(table_, 4, std::string("\x05\0\0\0", 4));

  Result checked = Tool("check " + table_ + " " + dir_.file("byname.ntx"));
  EXPECT_EQ(checked.status, 1) << checked.out;
  EXPECT_NE(checked.out.find("Hinweis: " + table_ + ".kvj: Journal eines abgebrochenen "
                             "Schreibvorgangs, doch die Tabelle wurde seither von einem anderen "
                             "Programm geändert"),
            std::string::npos)
      << checked.out;
  EXPECT_NE(checked.out.find(table_ + ": nach einem abgebrochenen Schreibvorgang von einem "
                             "anderen Programm geändert (Journal beiseitegelegt: " +
                             table_ + ".kvj-verworfen); die Indexe mit kalvento-dbf reindex "
                             "neu aufbauen"),
            std::string::npos)
      << checked.out;
  EXPECT_EQ(Tool("list " + table_).out,
            "NAME,N\n\"b,c\",-1.5\n\"a\"\"q\",-0.5\n,0.0\nFREMD,1.0\n");

  ASSERT_EQ(Tool("reindex " + table_ + " " + dir_.file("byname.ntx")).status, 0);
  checked = Tool("check " + table_ + " " + dir_.file("byname.ntx"));
  EXPECT_EQ(checked.status, 0) << checked.out;
}

// A journal someone put beside the table, naming a file elsewhere: list
// refuses the table and writes nothing; check says what to do.
TEST_F(DbfToolTest, PlantedJournalIsRefused) {
  const std::string victim = dir_.file("victim.txt");
  {
    std::ofstream(victim) << "bleibt\n";
  }
  std::string planted(512, '\0');
  planted.replace(0, 15, "KALVENTO-UNDO-2");
  std::string name = std::string(1, '\x02') + "../" +
                     std::filesystem::path(dir_.path()).filename().string() + "/victim.txt";
  journal::EntryHead head{journal::kEntryMark, 1, journal::kFileEntry, 0,
                          static_cast<uint32_t>(name.size()), 0, 0};
  head.check = journal::EntryCheck(head, name.data(), name.size());
  planted.append(reinterpret_cast<const char*>(&head), sizeof head);
  planted += name;
  {
    std::ofstream(table_ + ".kvj", std::ios::binary) << planted;
  }
  Result listed = Tool("list " + table_);
  EXPECT_NE(listed.status, 0);
  EXPECT_NE(listed.out.find("Journal der Tabelle zurückgewiesen: " + table_ + ".kvj"),
            std::string::npos)
      << listed.out;
  Result checked = Tool("check " + table_);
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.out.find("nennt eine Datei außerhalb des Ordners der Tabelle: ../"),
            std::string::npos)
      << checked.out;
  EXPECT_NE(checked.out.find("Wenn niemand die Tabelle benutzt: die Datei prüfen, löschen und "
                             "check wiederholen"),
            std::string::npos)
      << checked.out;
  std::ifstream in(victim);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "bleibt");
}

// A drive path for the shell.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

TEST(DbfToolCopy, ATableCopiedIntoTheDatabaseAndBackListsByteForByteTheSame) {
  testing::StoreDir db(testing::Store::kDatabase);  // drive T: keeps its tables there
  TempDir files, back;
  DbCreate(files.file("kunden"),
           Structure({Row("NAME", "C", 12), Row("BETRAG", "N", 9, 2), Row("SEIT", "D", 8),
                      Row("AKTIV", "L", 1), Row("NOTIZ", "M", 10)}),
           Value(), Value(true));
  const char* names[] = {"  M\xFCller ", "Brandt", "", "\x80 Euro"};
  for (int i = 0; i < 4; ++i) {
    DbAppend();
    FieldPut(1, Value(names[i]));
    if (i != 2) {
      FieldPut(2, Value(i * 1000.25 - 1500));
      FieldPut(3, Value(Date::FromYmd(2020 + i, 2, 28)));
      FieldPut(4, Value(i % 2 == 0));
      FieldPut(5, Value(std::string("Zeile\r\n") + names[i]));
    }
  }
  DbGoto(Value(2));
  DbDelete();
  OrdCreate(Value(files.file("name")), Value(), Value("UPPER(NAME)"));
  DbCloseArea();
  const std::string original = files.file("kunden.dbf");

  Result in = Tool("copy " + original + " " + Quoted("T:\\DATEN\\KUNDEN") + " " +
                   files.file("name.ntx"));
  ASSERT_EQ(in.status, 0) << in.out;
  EXPECT_EQ(in.out, original + " -> T:/DATEN/KUNDEN.DBF: 4 Sätze kopiert, 1 Index aufgebaut\n");
  EXPECT_FALSE(std::filesystem::exists(db.hostFile("DATEN")));  // nothing in the drive's folder
  const std::string listed = Tool("list " + original + " --deleted").out;
  EXPECT_EQ(Tool("list " + Quoted("T:\\DATEN\\KUNDEN") + " --deleted").out, listed);
  EXPECT_EQ(Tool("list " + Quoted("t:\\daten\\kunden") + " --index " +
                 Quoted("T:\\DATEN\\NAME.NTX"))
                .out,
            Tool("list " + original + " --index " + files.file("name.ntx")).out);
  Result again = Tool("copy " + original + " " + Quoted("T:\\DATEN\\KUNDEN"));
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.out.find("existiert bereits"), std::string::npos) << again.out;

  Result out = Tool("copy " + Quoted("T:\\DATEN\\KUNDEN") + " " + back.file("kunden") + " " +
                    Quoted("T:\\DATEN\\NAME.NTX"));
  ASSERT_EQ(out.status, 0) << out.out;
  EXPECT_EQ(Tool("list " + back.file("kunden") + " --deleted").out, listed);
  EXPECT_EQ(Tool("list " + back.file("kunden") + " --index " + back.file("NAME.NTX")).out,
            Tool("list " + original + " --index " + files.file("name.ntx")).out);
  Result check = Tool("check " + Quoted("T:\\DATEN\\KUNDEN") + " " +
                      Quoted("T:\\DATEN\\NAME.NTX"));
  EXPECT_EQ(check.status, 0) << check.out;
}

// pack and reindex of a table in the database: the deleted records go, the
// others are numbered anew and keep their place in every order.
TEST(DbfToolDatabase, PackAndReindexWorkWhereTheTableLives) {
  testing::StoreDir db(testing::Store::kDatabase);
  DbCreate(Value("T:\\KUNDEN"), Structure({Row("NAME", "C", 8), Row("N", "N", 4)}), Value(),
           Value(false));
  for (const char* name : {"Emil", "Berta", "Dora", "Anna", "Carl"}) {
    DbAppend();
    FieldPut(1, Value(name));
    FieldPut(2, Value(static_cast<double>(RecNo())));
  }
  OrdCreate(Value("T:\\NAME"), Value(), Value("NAME"));
  OrdCreate(Value("T:\\NR"), Value(), Value("N"), Value(), Value(true));
  for (int n : {2, 5}) {
    DbGoto(Value(n));
    DbDelete();
  }
  DbCloseArea();

  Result packed = Tool("pack " + Quoted("T:\\KUNDEN") + " " + Quoted("T:\\NAME"));
  ASSERT_EQ(packed.status, 0) << packed.out;
  EXPECT_EQ(packed.out,
            "T:/KUNDEN.DBF: 2 gelöschte Sätze entfernt, 3 Sätze bleiben, 1 Index neu aufgebaut\n");
  EXPECT_EQ(Tool("list " + Quoted("T:\\KUNDEN") + " --deleted").out,
            "NAME,N,DELETED\nEmil,1,\nDora,3,\nAnna,4,\n");
  EXPECT_EQ(Tool("list " + Quoted("T:\\KUNDEN") + " --index " + Quoted("T:\\NAME")).out,
            "NAME,N\nAnna,4\nDora,3\nEmil,1\n");
  // The order not named moved with its records all the same.
  EXPECT_EQ(Tool("list " + Quoted("T:\\KUNDEN") + " --index " + Quoted("T:\\NR")).out,
            "NAME,N\nEmil,1\nDora,3\nAnna,4\n");

  Result reindexed =
      Tool("reindex " + Quoted("T:\\KUNDEN") + " " + Quoted("T:\\NAME") + " " + Quoted("T:\\NR"));
  ASSERT_EQ(reindexed.status, 0) << reindexed.out;
  EXPECT_EQ(reindexed.out,
            "T:/NAME.NTX: neu aufgebaut, Schlüssel NAME, 3 Sätze\n"
            "T:/NR.NTX: neu aufgebaut, Schlüssel N (eindeutig), 3 Sätze\n");
  Result checked = Tool("check " + Quoted("T:\\KUNDEN") + " " + Quoted("T:\\NAME") + " " +
                        Quoted("T:\\NR"));
  EXPECT_EQ(checked.status, 0) << checked.out;

  DbUseArea(Value(), Value(), Value("T:\\KUNDEN"));
  DbAppend();
  ASSERT_FALSE(NetErr());
  EXPECT_EQ(RecNo(), 4);  // the count followed the pack
}

}  // namespace
}  // namespace kalvento::rt::db
