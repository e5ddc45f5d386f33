// The table journal met as input: journals planted by someone else, copied
// or moved with their folder, tables reached through links, tables another
// program changed after a writer died, users of one group, a reader that
// arrives while a repair is under way.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/clock.h"
#include "runtime/db/dbf_table.h"
#include "runtime/db/file_locks.h"
#include "runtime/db/journal.h"
#include "runtime/db/journal_format.h"
#include "runtime/db/ntx/ntx_file.h"
#include "runtime/db/table_functions.h"
#include "runtime/runtime_error.h"
#include "tests/runtime/db/db_test_util.h"

namespace kalvento::rt::db {
namespace {

namespace fs = std::filesystem;
using testing::Row;
using testing::Structure;
using testing::TempDir;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

uint32_t CountOf(const std::string& dbfPath) {
  const std::string b = Slurp(dbfPath);
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[4 + i]);
  return v;
}

// T.dbf with three records and T_NAME.ntx on NAME, in `folder`.
void MakeTable(const std::string& folder) {
  fs::create_directories(folder);
  DbCreate(Value(folder + "/T"), Structure({Row("NAME", "C", 8)}), Value(), Value(true));
  for (const char* name : {"ANNA", "BERT", "CARL"}) {
    DbAppend();
    FieldPut(1, Value(name));
  }
  OrdCreate(Value(folder + "/T_NAME"), Value(), Value("NAME"));
  DbCloseAll();
}

// A writer that dies inside a shared append, after it has written the
// record and the new count, before the index gets the new entry.
void DieAfterTheCount(const std::string& table) {
  pid_t child = testing::RunChild([&] {
    auto t = std::move(DbfTable::Open(table, false, false).table);
    JournalScope operation(t->journal());
    t->tryAppendRecord(t->blankRecord());
    ::_exit(0);  // no destructor runs: the operation stays in the journal
    return 1;
  });
  ASSERT_EQ(testing::WaitChild(child), 0);
  ASSERT_EQ(TableJournal::Inspect(table).state, TableJournal::State::kAbandoned);
}

// The number of records, and of entries in the index (which `check` compares).
std::pair<double, int> CountsThroughTheEngine(const std::string& folder) {
  DbUseArea(Value(), Value(), Value(folder + "/T"), Value(), Value(true));
  OrdListAdd(Value(folder + "/T_NAME"));
  const double records = LastRec();
  int entries = 0;
  for (DbGoTop(); !Eof(); DbSkip()) ++entries;
  DbCloseAll();
  return {records, entries};
}

void AppendThroughTheEngine(const std::string& folder, const char* name) {
  DbUseArea(Value(), Value(), Value(folder + "/T"), Value(), Value(true));
  OrdListAdd(Value(folder + "/T_NAME"));
  DbAppend();
  FieldPut(1, Value(name));
  DbCloseAll();
}

std::map<std::string, std::string> FilesOf(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) files[e.path().string()] = Slurp(e.path().string());
  }
  return files;
}

// The files that differ between two looks at a folder, journals left out.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> changed;
  auto journal = [](const std::string& name) { return name.find(".kvj") != std::string::npos; };
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    if (!journal(name) && (it == after.end() || it->second != bytes)) changed.push_back(name);
  }
  for (const auto& [name, bytes] : after) {
    if (!journal(name) && before.count(name) == 0) changed.push_back(name);
  }
  return changed;
}

// --- Planted journals -----------------------------------------------------

// One entry as a journal holds it (operation 7).
std::string Entry(uint16_t kind, uint16_t file, uint64_t offset, const std::string& payload,
                  uint32_t claimedLength = 0) {
  journal::EntryHead head{journal::kEntryMark, 7, kind, file,
                          static_cast<uint32_t>(payload.size()), offset, 0};
  head.check = journal::EntryCheck(head, payload.data(), payload.size());
  if (claimedLength != 0) head.length = claimedLength;
  return std::string(reinterpret_cast<const char*>(&head), sizeof head) + payload;
}

std::string FileEntry(uint16_t file, journal::Role role, const std::string& name,
                      uint64_t size) {
  return Entry(journal::kFileEntry, file, size, std::string(1, static_cast<char>(role)) + name);
}

// A write of `now` at `offset` that left what the file holds now: the write
// entry a dead writer would have left, so that only the name or the bounds
// can stop its playback.
std::string WriteEntry(uint16_t file, uint64_t offset, const std::string& now) {
  journal::WriteInfo info{now.size(), 0, journal::Hash("", 0),
                          journal::Hash(now.data(), now.size())};
  return Entry(journal::kWriteEntry, file, offset,
               std::string(reinterpret_cast<const char*>(&info), sizeof info));
}

std::string Journal(const std::string& entries) {
  std::string head(journal::kHeaderSize, '\0');
  std::memcpy(head.data(), journal::kSignature, sizeof journal::kSignature);
  return head + entries;
}

struct Planted {
  const char* name;
  // Builds the journal's entries; `victim` is a file outside the table's
  // folder, `relative` the way to it from there.
  std::function<std::string(const std::string& victim, const std::string& relative)> entries;
  bool refused;  // an error naming the journal; else the entries are ignored
};

void PrintTo(const Planted& p, std::ostream* os) { *os << p.name; }

class PlantedJournal : public ::testing::TestWithParam<Planted> {};

TEST_P(PlantedJournal, WritesNothingAnywhere) {
  const Planted& c = GetParam();
  TempDir dir;
  const std::string folder = dir.file("table");
  MakeTable(folder);
  fs::create_directories(dir.file("elsewhere"));
  const std::string victim = dir.file("elsewhere/victim.txt");
  Spit(victim, "Inhalt, der bleiben muss\n");
  const std::string table = folder + "/T.dbf";
  Spit(TableJournal::PathFor(table), Journal(c.entries(victim, "../elsewhere/victim.txt")));
  const auto before = FilesOf(dir.path());

  if (c.refused) {
    try {
      DbfTable::Open(table, false, false);
      ADD_FAILURE() << "opened";
    } catch (const RuntimeError& e) {
      EXPECT_NE(std::string(e.what()).find("Journal der Tabelle zurückgewiesen: " + folder +
                                           "/T.dbf.kvj"),
                std::string::npos)
          << e.what();
    }
    EXPECT_EQ(TableJournal::Inspect(table).state, TableJournal::State::kRefused);
    EXPECT_EQ(FilesOf(dir.path()), before);
  } else {
    DbfTable::Open(table, false, false);
    EXPECT_EQ(Changed(before, FilesOf(dir.path())), std::vector<std::string>());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Journal, PlantedJournal,
    ::testing::Values(
        Planted{"OutsidePath",
                [](const std::string&, const std::string& relative) {
                  return FileEntry(0, journal::kIndexFile, relative, 100) +
                         Entry(journal::kOriginalEntry, 0, 0, "PWN") +
                         WriteEntry(0, 0, "Inh");
                },
                true},
        Planted{"DotDot",
                [](const std::string&, const std::string&) {
                  return FileEntry(0, journal::kIndexFile, "..", 0);
                },
                true},
        Planted{"AbsolutePath",
                [](const std::string& victim, const std::string&) {
                  return FileEntry(0, journal::kIndexFile, victim, 0);
                },
                true},
        Planted{"MemoOfAnotherName",
                [](const std::string&, const std::string&) {
                  return FileEntry(0, journal::kMemoFile, "victim.txt", 0);
                },
                true},
        Planted{"TableByName",
                [](const std::string& victim, const std::string&) {
                  return FileEntry(0, journal::kTableFile, victim, 0);
                },
                true},
        Planted{"BytesPastTheFile",
                [](const std::string&, const std::string&) {
                  return FileEntry(0, journal::kTableFile, "", 10) +
                         Entry(journal::kOriginalEntry, 0, uint64_t{1} << 40, "PWN");
                },
                true},
        Planted{"WritePastAnyFile",
                [](const std::string&, const std::string&) {
                  return FileEntry(0, journal::kTableFile, "", 10) +
                         WriteEntry(0, (uint64_t{1} << 48) - 1, "PWN");
                },
                true},
        Planted{"OversizedEntry",
                [](const std::string&, const std::string&) {
                  return FileEntry(0, journal::kTableFile, "", 0) +
                         Entry(journal::kOriginalEntry, 0, 0, "PWN", 0xFFFFFFF0u) +
                         std::string(64, 'x');
                },
                false},
        Planted{"BadChecksum",
                [](const std::string&, const std::string&) {
                  std::string e = FileEntry(0, journal::kTableFile, "", 0);
                  e[30] ^= 1;
                  return e;
                },
                false},
        Planted{"TruncatedEntry",
                [](const std::string&, const std::string&) {
                  std::string e = FileEntry(0, journal::kTableFile, "", 0) +
                                  Entry(journal::kOriginalEntry, 0, 0, "PWNED");
                  e.resize(e.size() - 2);
                  return e;
                },
                false}),
    [](const ::testing::TestParamInfo<Planted>& info) { return std::string(info.param.name); });

// A journal claiming an entry of almost 1 GB in a file that long (sparse):
// the open neither reads nor allocates it.
TEST(Journal, HugeClaimedEntryIsNotRead) {
  TempDir dir;
  MakeTable(dir.path());
  const std::string table = dir.file("T.dbf");
  const std::string path = TableJournal::PathFor(table);
  Spit(path, Journal(FileEntry(0, journal::kTableFile, "", 0) +
                     Entry(journal::kOriginalEntry, 0, 0, "PWN", (1u << 30) - 4096)));
  fs::resize_file(path, uint64_t{1} << 30);
  const std::string dbf = Slurp(table);
  DbfTable::Open(table, false, false);
  EXPECT_EQ(Slurp(table), dbf);
  // A journal whose file entry alone says the table was empty: kept aside,
  // its header and that entry.
  EXPECT_EQ(fs::file_size(dir.file("T.dbf.kvj-verworfen")), 512u + 33);
}

// Every table file has a journal of its own, its extension included.
TEST(Journal, NamePerTableFile) {
  EXPECT_EQ(TableJournal::PathFor("/d/X.dbf"), "/d/X.dbf.kvj");
  EXPECT_EQ(TableJournal::PathFor("/d/X.dat"), "/d/X.dat.kvj");
  EXPECT_EQ(TableJournal::PathFor("/d/X.DBF"), "/d/X.DBF.KVJ");
  EXPECT_EQ(TableJournal::PathFor("/d.x/X"), "/d.x/X.kvj");
}

// --- Journals that moved with their folder ---------------------------------

TEST(Journal, CopyOfAFolderIsRepairedAndLeavesTheOriginalAlone) {
  TempDir dir;
  const std::string original = dir.file("orig"), copy = dir.file("copy");
  MakeTable(original);
  DieAfterTheCount(original + "/T.dbf");
  fs::copy(original, copy, fs::copy_options::recursive);
  // Work goes on in the original: repaired first, then two appends.
  AppendThroughTheEngine(original, "DORA");
  AppendThroughTheEngine(original, "EMIL");
  const auto originalFiles = FilesOf(original);

  EXPECT_EQ(CountsThroughTheEngine(copy), std::make_pair(3.0, 3));
  EXPECT_EQ(FilesOf(original), originalFiles);
  EXPECT_EQ(CountsThroughTheEngine(original), std::make_pair(5.0, 5));
}

TEST(Journal, RenamedFolderIsRepaired) {
  TempDir dir;
  MakeTable(dir.file("before"));
  DieAfterTheCount(dir.file("before/T.dbf"));
  fs::rename(dir.file("before"), dir.file("after"));
  EXPECT_EQ(CountsThroughTheEngine(dir.file("after")), std::make_pair(3.0, 3));
  EXPECT_EQ(TableJournal::Inspect(dir.file("after/T.dbf")).state, TableJournal::State::kClean);
}

TEST(Journal, TableReachedThroughALinkIsRepaired) {
  TempDir dir;
  MakeTable(dir.file("data"));
  fs::create_symlink("data/T.dbf", dir.file("T.dbf"));
  fs::rename(dir.file("data/T_NAME.ntx"), dir.file("T_NAME.ntx"));
  DieAfterTheCount(dir.file("T.dbf"));
  EXPECT_EQ(CountsThroughTheEngine(dir.path()), std::make_pair(3.0, 3));
  EXPECT_EQ(CountOf(dir.file("data/T.dbf")), 3u);
}

// A writer that dies right after one write of a shared operation, near the
// start, in the middle and at the end of a table of 300 records, or after an
// append: the next open puts the table back byte for byte. (The journal
// learns a file's size from where the read of a range's old bytes stops, or
// from the file when that read ends far from its end.)
TEST(Journal, AWriteAnywhereInTheTableIsUndone) {
  struct Case {
    const char* name;
    uint32_t record;  // 0: an append
  };
  for (const Case& c : {Case{"first", 1}, Case{"middle", 150}, Case{"last", 300},
                        Case{"append", 0}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string table = dir.file("T.dbf");
    DbCreate(Value(dir.file("T")), Structure({Row("NAME", "C", 40)}), Value(), Value(true));
    for (int i = 1; i <= 300; ++i) {
      DbAppend();
      FieldPut(1, Value("SATZ " + std::to_string(i)));
    }
    DbCloseAll();
    const std::string before = Slurp(table);
    pid_t child = testing::RunChild([&] {
      auto t = std::move(DbfTable::Open(table, false, false).table);
      JournalScope operation(t->journal());
      std::string record = t->blankRecord();
      t->encodeField(0, Value("GEAENDERT"), &record);
      if (c.record == 0) {
        t->tryAppendRecord(record);
      } else {
        t->writeRecord(c.record, record);
      }
      ::_exit(0);  // no destructor runs: the operation stays in the journal
      return 1;
    });
    ASSERT_EQ(testing::WaitChild(child), 0);
    ASSERT_NE(Slurp(table), before);
    ASSERT_EQ(TableJournal::Inspect(table).state, TableJournal::State::kAbandoned);
    DbfTable::Open(table, false, false);
    EXPECT_EQ(Slurp(table), before);
    EXPECT_FALSE(fs::exists(dir.file("T.dbf.kvj-verworfen")));
  }
}

// --- Another program after the kill ----------------------------------------

// Another DBF program finds the dead writer's blank record and appends one
// of its own (written here byte by byte, as such a program does).
TEST(Journal, AnotherProgramsAppendIsNotUndone) {
  TempDir dir;
  MakeTable(dir.path());
  const std::string table = dir.file("T.dbf");
  DieAfterTheCount(table);
  std::string dbf = Slurp(table);
  ASSERT_EQ(CountOf(table), 4u);
  const size_t recordLength = 9, headerLength = dbf.size() - 1 - 4 * recordLength;
  dbf.resize(headerLength + 4 * recordLength);
  dbf += " FREMD   ";
  dbf += '\x1A';
  dbf[4] = 5;
  Spit(table, dbf);

  EXPECT_EQ(TableJournal::Inspect(table).state, TableJournal::State::kChanged);
  DbUseArea(Value(), Value(), Value(table), Value(), Value(true));
  EXPECT_EQ(LastRec(), 5);
  DbGoto(Value(5));
  EXPECT_EQ(FieldGet(1), Value("FREMD   "));
  DbCloseAll();
  EXPECT_EQ(Slurp(table), dbf);
  EXPECT_EQ(TableJournal::Inspect(table).state, TableJournal::State::kClean);
  EXPECT_TRUE(fs::exists(dir.file("T.dbf.kvj-verworfen")));
}

// --- A repair under way -----------------------------------------------------

// Holds the journal's locks as a process playing it back does.
class RepairUnderWay {
 public:
  explicit RepairUnderWay(const std::string& table)
      : fd_(::open(TableJournal::PathFor(table).c_str(), O_RDWR | O_CLOEXEC)) {
    EXPECT_TRUE(TryWriteLock(fd_, journal::kOperationLock, 1));
    EXPECT_TRUE(TryWriteLock(fd_, journal::kRepairLock, 1));
  }
  ~RepairUnderWay() { end(); }
  void end() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

TEST(Journal, ReaderWaitsForARepairUnderWay) {
  TempDir dir;
  MakeTable(dir.path());
  DieAfterTheCount(dir.file("T.dbf"));
  VirtualClock clock;
  ScopedClock scoped(clock);
  RepairUnderWay repair(dir.file("T.dbf"));
  clock.setOnSleep([&](Clock::Duration) {
    if (clock.elapsed() >= Clock::Duration(30)) repair.end();
  });
  DbUseArea(Value(), Value(), Value(dir.file("T")), Value(), Value(true));
  EXPECT_EQ(LastRec(), 3);
  EXPECT_EQ(clock.elapsed(), Clock::Duration(30));
  DbCloseAll();
}

TEST(Journal, ReaderGivesUpOnARepairThatDoesNotEnd) {
  TempDir dir;
  MakeTable(dir.path());
  DieAfterTheCount(dir.file("T.dbf"));
  VirtualClock clock;
  ScopedClock scoped(clock);
  RepairUnderWay repair(dir.file("T.dbf"));
  try {
    DbfTable::Open(dir.file("T.dbf"), false, true);
    ADD_FAILURE() << "opened";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.description(), "Tabelle wird gerade repariert: " + dir.file("T.dbf"));
  }
  EXPECT_EQ(clock.elapsed(), Clock::Duration(5000));
}

// --- Users of one group -----------------------------------------------------

// Two users (uid 40001 and 40002) of group 40000 append to one table in
// turn, each in a process of its own with umask 022.
TEST(Journal, UsersOfOneGroupShareTheTable) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching users needs root";
  TempDir dir;
  const std::string folder = dir.file("shared");
  MakeTable(folder);
  fs::remove(TableJournal::PathFor(folder + "/T.dbf"));
  const gid_t group = 40000;
  ASSERT_EQ(::chown(folder.c_str(), 0, group), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  for (const char* f : {"T.dbf", "T_NAME.ntx"}) {
    const std::string path = folder + "/" + f;
    ASSERT_EQ(::chown(path.c_str(), 40001, group), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  }
  for (uid_t user : {40001u, 40002u, 40001u}) {
    pid_t child = testing::RunChild([&] {
      if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
          ::setresuid(user, user, user) != 0)
        return 2;
      ::umask(022);
      AppendThroughTheEngine(folder, "NEU");
      return 0;
    });
    EXPECT_EQ(testing::WaitChild(child), 0) << "user " << user;
  }
  struct stat st;
  ASSERT_EQ(::stat(TableJournal::PathFor(folder + "/T.dbf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  EXPECT_EQ(st.st_gid, group);
  EXPECT_EQ(CountsThroughTheEngine(folder), std::make_pair(6.0, 6));
}

}  // namespace
}  // namespace kalvento::rt::db
