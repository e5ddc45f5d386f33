// A writer killed at every write system call of one operation in turn: the
// next process to open the table finds it as before or as after the operation,
// checked against a reading of the files that shares no code with the engine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "runtime/db/journal.h"
#include "runtime/db/table_functions.h"
#include "tests/runtime/db/db_test_util.h"

namespace kalvento::rt::db {
namespace {

using testing::Row;
using testing::Structure;
using testing::TempDir;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

uint32_t Le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// The table as its files hold it. Fixture layout: DELETED flag, NAME C(8) at 1,
// NUM N(4) at 9, NOTE M at 13 (record length 23).
struct Snapshot {
  std::vector<std::string> records;       // whole records, flag included
  std::vector<std::string> memos;         // each record's memo text ("" = none)
  std::set<std::pair<std::string, uint32_t>> byName, byMark;  // index entries
  bool operator==(const Snapshot&) const = default;
};

// Walks an NTX tree from its header's root: every (key, record) pair.
void WalkNtx(const std::string& f, uint32_t page, int keySize,
             std::set<std::pair<std::string, uint32_t>>* out, int depth = 0) {
  ASSERT_LT(depth, 10) << "index deeper than any sound tree";
  ASSERT_LE(page + 1024u, f.size()) << "page " << page << " beyond the index";
  const int n = static_cast<int>(Le(f, page, 2));
  for (int i = 0; i <= n; ++i) {
    const uint32_t slot = page + Le(f, page + 2 + 2 * i, 2);
    const uint32_t child = Le(f, slot, 4);
    if (child != 0) WalkNtx(f, child, keySize, out, depth + 1);
    if (i < n) {
      bool fresh = out->insert({f.substr(slot + 8, keySize), Le(f, slot + 4, 4)}).second;
      EXPECT_TRUE(fresh) << "entry twice in the index";
    }
  }
}

Snapshot Read(const TempDir& dir) {
  Snapshot s;
  const std::string dbf = Slurp(dir.file("crash.dbf"));
  const uint32_t count = Le(dbf, 4, 4), header = Le(dbf, 8, 2), length = Le(dbf, 10, 2);
  EXPECT_EQ(length, 23u);
  // No record beyond the count, and every counted record whole on disk.
  EXPECT_LE(dbf.size(), header + count * length + 1) << "bytes past the counted records";
  EXPECT_GE(dbf.size(), header + count * length) << "counted records missing";
  const std::string dbt = Slurp(dir.file("crash.dbt"));
  const uint32_t nextFree = Le(dbt, 0, 4);
  std::map<uint32_t, uint32_t> used;  // memo start block -> end block
  for (uint32_t n = 0; n < count && header + (n + 1) * length <= dbf.size(); ++n) {
    std::string rec = dbf.substr(header + n * length, length);
    s.records.push_back(rec);
    std::string ref = rec.substr(13, 10);
    std::string memo;
    if (ref != std::string(10, ' ')) {
      uint32_t block = static_cast<uint32_t>(std::stoul(ref));
      size_t start = size_t{block} * 512, stop = dbt.find("\x1A\x1A", start);
      EXPECT_NE(stop, std::string::npos) << "memo of record " << n + 1 << " cut off";
      if (stop == std::string::npos) stop = dbt.size();
      memo = dbt.substr(start, stop - start);
      uint32_t endBlock = static_cast<uint32_t>((stop + 2 + 511) / 512);
      EXPECT_LE(endBlock, nextFree) << "memo of record " << n + 1 << " past the next free block";
      for (const auto& [b, e] : used) {
        EXPECT_TRUE(endBlock <= b || block >= e) << "memos overlap: record " << n + 1;
      }
      used[block] = endBlock;
    }
    s.memos.push_back(memo);
  }
  const std::string byName = Slurp(dir.file("crash_name.ntx"));
  const std::string byMark = Slurp(dir.file("crash_mark.ntx"));
  EXPECT_EQ(byName.substr(1022, 2), std::string(2, '\0'));
  WalkNtx(byName, Le(byName, 4, 4), 8, &s.byName);
  WalkNtx(byMark, Le(byMark, 4, 4), 9, &s.byMark);
  // The entries are exactly the keys of the records: NAME, and D/L + NAME.
  std::set<std::pair<std::string, uint32_t>> name, mark;
  for (uint32_t n = 0; n < s.records.size(); ++n) {
    const std::string& r = s.records[n];
    name.insert({r.substr(1, 8), n + 1});
    mark.insert({(r[0] == '*' ? "D" : "L") + r.substr(1, 8), n + 1});
  }
  EXPECT_EQ(s.byName, name) << "index NAME out of step with the table";
  EXPECT_EQ(s.byMark, mark) << "index D/L+NAME out of step with the table";
  return s;
}

void MakeFixture(const TempDir& dir) {
  DbCreate(dir.file("crash"),
           Structure({Row("NAME", "C", 8), Row("NUM", "N", 4), Row("NOTE", "M", 10)}), Value(),
           Value(true));
  for (const char* name : {"ANNA", "BERT", "CARL", "DORA", "EMIL"}) {
    DbAppend();
    FieldPut(1, Value(name));
    FieldPut(2, Value(static_cast<int>(name[0])));
    FieldPut(3, Value(std::string("Notiz zu ") + name + std::string(600, '.')));
  }
  DbGoto(Value(4));
  DbDelete();
  OrdCreate(Value(dir.file("crash_mark")), Value(), Value("IIF(DELETED(), \"D\", \"L\") + NAME"));
  OrdCreate(Value(dir.file("crash_name")), Value(), Value("NAME"));
  DbCloseAll();
}

bool IsWrite(long nr) {
  return nr == SYS_pwrite64 || nr == SYS_write || nr == SYS_pwritev || nr == SYS_ftruncate ||
         nr == SYS_rename || nr == SYS_unlink || nr == SYS_fallocate;
}

// Runs `setup` and then `operation` in a traced child. The child is killed
// at the entry of write system call number `killAt` (1-based) of the
// operation, before it happens; 0 lets it run to the end. Returns the number
// of write calls the operation made (or had made when killed), or -1 when
// this system does not let a process trace its child.
int RunKilledAt(int killAt, const std::function<void()>& setup,
                const std::function<void()>& operation,
                const std::function<bool(long)>& counted = IsWrite) {
  pid_t child = ::fork();
  if (child == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(77);
    ::raise(SIGSTOP);
    try {
      setup();
      ::syscall(SYS_getppid);  // the operation begins
      operation();
      ::syscall(SYS_getppid);  // and ends
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: %s\n", e.what());
      ::_exit(99);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFSTOPPED(status)) return -1;
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int markers = 0, writes = 0, pending = 0;
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<long>(pending)));
    pending = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      return writes;
    }
    if (WIFSIGNALED(status)) return writes;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pending = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0 ||
        info.op != PTRACE_SYSCALL_INFO_ENTRY)
      continue;
    if (info.entry.nr == SYS_getppid) ++markers;
    if (markers == 1 && counted(static_cast<long>(info.entry.nr)) && ++writes == killAt) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return writes;
    }
  }
}

// One operation of the engine per case, or a short run of them: `first`, when
// given, is the first operation of the run, whose end is a state the next user
// may find too (an append: the blank record with its entries).
struct Case {
  const char* name;
  bool exclusive;
  std::function<void()> operation;
  std::function<void()> first = nullptr;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void Open(const TempDir& dir, bool exclusive) {
  DbUseArea(Value(), Value(), Value(dir.file("crash")), Value(), Value(!exclusive));
  OrdListAdd(Value(dir.file("crash_name")));
  OrdListAdd(Value(dir.file("crash_mark")));
}

class KilledAtEveryWrite : public ::testing::TestWithParam<Case> {};

TEST_P(KilledAtEveryWrite, LeavesTheTableAsBeforeOrAsAfter) {
  const Case& c = GetParam();
  TempDir dir;
  MakeFixture(dir);
  const Snapshot before = Read(dir);
  const std::string pristine = dir.file("pristine");
  std::filesystem::create_directory(pristine);
  for (const char* f : {"crash.dbf", "crash.dbt", "crash_name.ntx", "crash_mark.ntx"})
    std::filesystem::copy_file(dir.file(f), pristine + "/" + f);
  auto restore = [&] {
    for (const char* f : {"crash.dbf", "crash.dbt", "crash_name.ntx", "crash_mark.ntx"})
      std::filesystem::copy_file(pristine + "/" + f, dir.file(f),
                                 std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(dir.file("crash.dbf.kvj"));
  };
  auto setup = [&] { Open(dir, c.exclusive); };

  const int writes = RunKilledAt(0, setup, c.operation);
  if (writes < 0) GTEST_SKIP() << "this system does not let a process trace its child";
  ASSERT_GT(writes, 1);
  const Snapshot after = Read(dir);
  ASSERT_NE(after, before);
  Snapshot between = before;
  if (c.first) {
    restore();
    RunKilledAt(0, setup, c.first);
    between = Read(dir);
  }

  for (int k = 1; k <= writes; ++k) {
    SCOPED_TRACE(std::string(c.name) + ", killed at write " + std::to_string(k) + " of " +
                 std::to_string(writes));
    restore();
    RunKilledAt(k, setup, c.operation);
    // The next user: a shared open repairs what the killed writer left.
    Open(dir, false);
    DbCloseAll();
    EXPECT_EQ(TableJournal::Inspect(dir.file("crash.dbf")).state, TableJournal::State::kClean);
    const Snapshot seen = Read(dir);
    EXPECT_TRUE(seen == before || seen == after || seen == between)
        << "a state between before and after";
  }
}

void ExclusiveBatch() {
  for (const char* name : {"GUSTAV", "HANNA", "ANTON"}) {
    DbAppend();
    FieldPut(1, Value(name));
    FieldPut(3, Value(std::string("Text ") + name));
  }
  DbGoto(Value(1));
  FieldPut(1, Value("ABEL"));
  DbGoto(Value(5));
  DbDelete();
  DbCommit();
}

// The repair of an exclusive batch killed after its last change, itself killed
// at every write it makes: the next open finishes it, and the table is as
// before the batch.
TEST(Crash, RepairKilledAtEveryWriteIsFinishedByTheNextOpen) {
  TempDir dir;
  MakeFixture(dir);
  const Snapshot before = Read(dir);
  const char* files[] = {"crash.dbf", "crash.dbt", "crash_name.ntx", "crash_mark.ntx",
                         "crash.dbf.kvj"};
  auto keep = [&](const std::string& folder) {
    std::filesystem::create_directory(folder);
    for (const char* f : files) {
      if (std::filesystem::exists(dir.file(f)))
        std::filesystem::copy_file(dir.file(f), folder + "/" + f,
                                   std::filesystem::copy_options::overwrite_existing);
    }
  };
  auto bringBack = [&](const std::string& folder) {
    for (const char* f : files) {
      std::filesystem::remove(dir.file(f));
      if (std::filesystem::exists(folder + "/" + f))
        std::filesystem::copy_file(folder + "/" + f, dir.file(f));
    }
  };
  keep(dir.file("pristine"));
  const int writes = RunKilledAt(0, [&] { Open(dir, true); }, ExclusiveBatch);
  if (writes < 0) GTEST_SKIP() << "this system does not let a process trace its child";
  bringBack(dir.file("pristine"));
  RunKilledAt(writes, [&] { Open(dir, true); }, ExclusiveBatch);
  ASSERT_EQ(TableJournal::Inspect(dir.file("crash.dbf")).state, TableJournal::State::kAbandoned);
  keep(dir.file("torn"));

  auto repair = [&] {
    Open(dir, false);
    DbCloseAll();
  };
  const int repairWrites = RunKilledAt(0, [] {}, repair);
  ASSERT_GT(repairWrites, 2);
  for (int k = 1; k <= repairWrites; ++k) {
    SCOPED_TRACE("repair killed at write " + std::to_string(k) + " of " +
                 std::to_string(repairWrites));
    bringBack(dir.file("torn"));
    RunKilledAt(k, [] {}, repair);
    repair();
    EXPECT_FALSE(std::filesystem::exists(dir.file("crash.dbf.kvj-verworfen")));
    EXPECT_TRUE(Read(dir) == before) << "not as before the batch";
    std::filesystem::remove(dir.file("crash.dbf.kvj-verworfen"));
  }
}

// Durable writes: the originals reach the disk before the change, the change
// before the journal is cleared, and the cleared journal before the operation
// ends. Without, nothing waits for the disk.
TEST(Crash, DurableWritesSyncEachOperation) {
  TempDir dir;
  MakeFixture(dir);
  auto isSync = [](long nr) { return nr == SYS_fdatasync || nr == SYS_fsync; };
  auto setup = [&] { Open(dir, false); };
  auto fieldWrite = [](const char* name) {
    return [name] {
      DbGoto(Value(2));
      RLock();
      FieldPut(1, Value(name));
      DbUnlock();
    };
  };
  const bool was = SetDurable(Value(false));
  int syncs = RunKilledAt(0, setup, fieldWrite("ZENO"), isSync);
  if (syncs < 0) GTEST_SKIP() << "this system does not let a process trace its child";
  EXPECT_EQ(syncs, 0);
  SetDurable(Value(true));
  // At least: the journal before the first change, the table and both
  // indexes (the key moves in each), the cleared journal.
  EXPECT_GE(RunKilledAt(0, setup, fieldWrite("YVES"), isSync), 5);
  SetDurable(Value(was));
}

INSTANTIATE_TEST_SUITE_P(
    Crash, KilledAtEveryWrite,
    ::testing::Values(
        Case{"SharedAppend", false,
             [] {
               DbAppend();
               FieldPut(1, Value("FRIDA"));
               FieldPut(2, Value(6));
               FieldPut(3, Value("neu"));
               DbUnlock();
             },
             [] { DbAppend(); }},
        Case{"SharedFieldWriteMovesKeys", false,
             [] {
               DbGoto(Value(2));
               RLock();
               FieldPut(1, Value("ZENO"));
               FieldPut(2, Value(99));
               DbUnlock();
             }},
        Case{"SharedDelete", false,
             [] {
               DbGoto(Value(3));
               RLock();
               DbDelete();
               DbUnlock();
             }},
        Case{"SharedRecall", false,
             [] {
               DbGoto(Value(4));
               RLock();
               DbRecall();
               DbUnlock();
             }},
        Case{"SharedMemoWrite", false,
             [] {
               DbGoto(Value(1));
               RLock();
               FieldPut(3, Value(std::string("länger ") + std::string(1500, '-')));
               DbUnlock();
             }},
        Case{"ExclusiveBatch", true, ExclusiveBatch}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kalvento::rt::db
