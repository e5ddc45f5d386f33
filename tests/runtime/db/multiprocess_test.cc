// Several processes on one table: each forked child is another user.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>

#include "runtime/db/journal.h"
#include "runtime/db/ntx/ntx_file.h"
#include "runtime/db/table_functions.h"
#include "runtime/runtime_error.h"
#include "tests/runtime/db/db_test_util.h"

namespace kalvento::rt::db {
namespace {

using testing::Row;
using testing::RunChild;
using testing::Signal;
using testing::Structure;
using testing::TempDir;
using testing::WaitChild;

std::string Name(int proc, int seq) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "P%d-%06d", proc, seq);
  return buf;
}

void MakeIndexedTable(const TempDir& dir) {
  DbCreate(dir.file("multi"),
           Structure({Row("PROC", "N", 2), Row("SEQ", "N", 6), Row("NAME", "C", 20),
                      Row("HITS", "N", 6)}),
           Value(), Value(true));
  OrdCreate(Value(dir.file("multi_name")), Value(), Value("NAME"));
  DbCloseArea();
}

void OpenShared(const TempDir& dir) {
  DbUseArea(Value(), Value(), Value(dir.file("multi")), Value(), Value(true));
  if (!NetErr()) OrdListAdd(Value(dir.file("multi_name")));
}

TEST(MultiProcess, ATableHeldExclusivelyElsewhereGivesNetErr) {
  TempDir dir;
  DbCreate(dir.file("multi"), Structure({Row("A", "C", 1)}));
  Signal ready, done;
  pid_t child = RunChild([&] {
    DbUseArea(Value(), Value(), Value(dir.file("multi")), Value(), Value(false));
    if (NetErr()) return 1;
    ready.send();
    done.receive();
    return 0;
  });
  ready.receive();
  DbUseArea(Value(), Value(), Value(dir.file("multi")), Value(), Value(true));
  EXPECT_TRUE(NetErr());
  EXPECT_FALSE(Used());
  done.send();
  EXPECT_EQ(WaitChild(child), 0);
  DbUseArea(Value(), Value(), Value(dir.file("multi")), Value(), Value(true));
  EXPECT_FALSE(NetErr());
}

TEST(MultiProcess, ARecordLockHeldByAnotherProcess) {
  TempDir dir;
  DbCreate(dir.file("multi"), Structure({Row("A", "C", 5)}), Value(), Value(true));
  for (int i = 0; i < 3; ++i) DbAppend();
  DbCloseArea();
  Signal ready, done;
  pid_t child = RunChild([&] {
    DbUseArea(Value(), Value(), Value(dir.file("multi")));
    DbGoto(Value(2));
    if (!RLock()) return 1;
    FieldPut(1, Value("child"));
    DbCommit();
    ready.send();
    done.receive();
    return 0;  // ending the process releases the lock
  });
  ready.receive();
  DbUseArea(Value(), Value(), Value(dir.file("multi")));
  EXPECT_FALSE(DbRLock(Value(2)));
  EXPECT_TRUE(DbRLock(Value(1)));
  EXPECT_FALSE(FLock());
  DbAppend();  // the append lock is not a record lock
  EXPECT_FALSE(NetErr());
  EXPECT_EQ(RecNo(), 4);
  done.send();
  EXPECT_EQ(WaitChild(child), 0);
  DbGoto(Value(2));
  EXPECT_TRUE(DbRLock(Value(2)));
  EXPECT_EQ(FieldGet(1), Value("child"));
}

// Four processes append and update at once; afterwards every record is there
// once, no update is lost, and the index is sorted and finds every record.
TEST(MultiProcess, FourProcessesAppendAndUpdateUnderLocks) {
  TempDir dir;
  MakeIndexedTable(dir);
  constexpr int kProcs = 4;
  constexpr int kPerProc = 400;
  Signal go;
  std::vector<pid_t> children;
  for (int p = 1; p <= kProcs; ++p) {
    children.push_back(RunChild([&, p] {
      OpenShared(dir);
      if (NetErr()) return 2;
      go.receive();
      std::mt19937 rng(p);
      long hits = 0;
      for (int i = 0; i < kPerProc; ++i) {
        DbAppend();
        while (NetErr()) DbAppend();
        FieldPut(1, Value(p));
        FieldPut(2, Value(i));
        FieldPut(3, Value(Name(p, i)));
        FieldPut(4, Value(0));
        DbUnlock();
        if (i % 4 == 3) {
          // Update someone's record: one more hit, and a changed key.
          DbGoto(Value(static_cast<double>(rng() % static_cast<uint32_t>(LastRec()) + 1)));
          if (RLock()) {
            FieldPut(4, Value(FieldGet(4).number() + 1));
            std::string name = FieldGet(3).text();
            name[12] = name[12] == ' ' ? 'u' : static_cast<char>(name[12] + 1);
            FieldPut(3, Value(name));
            DbUnlock();
            ++hits;
          }
        }
      }
      DbCloseAll();
      std::ofstream(dir.file("hits" + std::to_string(p))) << hits;
      return 0;
    }));
  }
  for (int p = 0; p < kProcs; ++p) go.send();
  for (pid_t c : children) EXPECT_EQ(WaitChild(c), 0);

  long reported = 0;
  for (int p = 1; p <= kProcs; ++p) {
    long h = 0;
    std::ifstream(dir.file("hits" + std::to_string(p))) >> h;
    reported += h;
  }
  DbUseArea(Value(), Value(), Value(dir.file("multi")), Value(), Value(false));
  ASSERT_EQ(LastRec(), kProcs * kPerProc);
  std::map<std::pair<int, int>, int> seen;
  long hits = 0;
  std::vector<std::string> names;
  for (DbGoTop(); !Eof(); DbSkip()) {
    ++seen[{static_cast<int>(FieldGet(1).number()), static_cast<int>(FieldGet(2).number())}];
    hits += static_cast<long>(FieldGet(4).number());
    names.push_back(FieldGet(3).text());
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kProcs * kPerProc));
  for (const auto& [key, n] : seen) EXPECT_EQ(n, 1) << key.first << "/" << key.second;
  EXPECT_EQ(hits, reported);

  OrdListAdd(Value(dir.file("multi_name")));
  std::string previous;
  int inOrder = 0;
  for (DbGoTop(); !Eof(); DbSkip()) {
    std::string key = FieldGet(3).text();
    EXPECT_LE(previous, key);
    previous = key;
    ++inOrder;
  }
  EXPECT_EQ(inOrder, kProcs * kPerProc);
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(DbSeek(Value(names[i]))) << names[i];
  }
  DbCloseAll();
  auto ntx = NtxFile::Open(dir.file("multi_name.ntx"), NtxOpenMode{});
  NtxCheckResult check = ntx->check(kProcs * kPerProc);
  EXPECT_TRUE(check.ok) << (check.faults.empty() ? "" : check.faults[0]);
}

// A process killed in the middle of appends and updates leaves a table that
// opens, whose count names only whole records, and an index without entries for
// records that are not there; in shared use and in exclusive use (where appends
// and index pages are written in batches, the index after the records).
class KilledWriter : public ::testing::TestWithParam<bool> {};

TEST_P(KilledWriter, LeavesAConsistentTable) {
  const bool exclusive = GetParam();
  TempDir dir;
  MakeIndexedTable(dir);
  Signal progress;
  pid_t child = RunChild([&] {
    DbUseArea(Value(), Value(), Value(dir.file("multi")), Value(), Value(!exclusive));
    OrdListAdd(Value(dir.file("multi_name")));
    for (int i = 0;; ++i) {
      DbAppend();
      FieldPut(2, Value(i));
      FieldPut(3, Value(Name(1, i)));
      DbUnlock();
      if (i % 7 == 6) {
        DbGoto(Value(static_cast<double>(i / 2 + 1)));
        if (RLock()) {
          FieldPut(3, Value(Name(2, i)));
          DbUnlock();
        }
      }
      if (exclusive && i % 50 == 49) DbCommit();
      if (i % 100 == 99) progress.send();
    }
    return 0;
  });
  for (int i = 0; i < 5; ++i) progress.receive();
  ::kill(child, SIGKILL);
  EXPECT_EQ(WaitChild(child), 128 + SIGKILL);

  DbUseArea(Value(), Value(), Value(dir.file("multi")), Value(), Value(false));
  ASSERT_TRUE(Used());
  const double count = LastRec();
  EXPECT_GE(count, exclusive ? 450 : 500);
  uint64_t size = std::filesystem::file_size(dir.file("multi.dbf"));
  EXPECT_GE(size, 32 + 4 * 32 + 2 + static_cast<uint64_t>(count) * (1 + 2 + 6 + 20 + 6));
  for (DbGoTop(); !Eof(); DbSkip()) ASSERT_EQ(FieldGet(1), Value(0.0));

  // The index as the next user meets it: every record under its key, and
  // nothing else.
  OrdListAdd(Value(dir.file("multi_name")));
  int missing = 0;
  for (uint32_t n = 1; n <= count; ++n) {
    DbGoto(Value(static_cast<double>(n)));
    if (!DbSeek(FieldGet(3)) || RecNo() != n) ++missing;
  }
  EXPECT_EQ(missing, 0);
  DbCloseAll();
  auto ntx = NtxFile::Open(dir.file("multi_name.ntx"), NtxOpenMode{});
  NtxCheckResult check = ntx->check(static_cast<uint32_t>(count));
  EXPECT_TRUE(check.ok) << (check.faults.empty() ? "" : check.faults[0]);
}

// A writer killed while it holds the table exclusively has written records of
// its appends (more than it keeps in memory) whose index entries were still in
// memory. The next user, whether it opens the table shared or exclusively,
// finds the table as at the writer's last commit, the index whole with it,
// and nothing to rebuild.
class KilledExclusiveWriter : public ::testing::TestWithParam<bool> {};

TEST_P(KilledExclusiveWriter, LeavesTheTableAsAtItsLastCommit) {
  const bool nextShared = GetParam();
  TempDir dir;
  MakeIndexedTable(dir);
  Signal ready, never;
  pid_t child = RunChild([&] {
    DbUseArea(Value(), Value(), Value(dir.file("multi")), Value(), Value(false));
    OrdListAdd(Value(dir.file("multi_name")));
    for (int i = 0; i < 13000; ++i) {
      DbAppend();
      FieldPut(3, Value(Name(1, i)));
      if (i == 2999) DbCommit();
    }
    ready.send();
    never.receive();
    return 0;
  });
  ready.receive();
  ::kill(child, SIGKILL);
  EXPECT_EQ(WaitChild(child), 128 + SIGKILL);
  EXPECT_GT(std::filesystem::file_size(dir.file("multi.dbf")), 10000u * 35);
  EXPECT_EQ(TableJournal::Inspect(dir.file("multi.dbf")).state, TableJournal::State::kAbandoned);

  DbUseArea(Value(), Value(), Value(dir.file("multi")), Value(), Value(nextShared));
  ASSERT_FALSE(NetErr());
  EXPECT_EQ(TableJournal::Inspect(dir.file("multi.dbf")).state, TableJournal::State::kClean);
  EXPECT_EQ(LastRec(), 3000);
  OrdListAdd(Value(dir.file("multi_name")));
  for (uint32_t n : {1u, 1500u, 3000u}) {
    EXPECT_TRUE(DbSeek(Value(Name(1, static_cast<int>(n) - 1)))) << n;
    EXPECT_EQ(RecNo(), n);
  }
  EXPECT_FALSE(DbSeek(Value(Name(1, 3000))));
  uint32_t entries = 0;
  for (DbGoTop(); !Eof(); DbSkip()) ++entries;
  EXPECT_EQ(entries, 3000u);
  DbCloseAll();
  auto ntx = NtxFile::Open(dir.file("multi_name.ntx"), NtxOpenMode{});
  EXPECT_FALSE(ntx->interrupted());
  NtxCheckResult check = ntx->check(3000);
  EXPECT_TRUE(check.ok) << (check.faults.empty() ? "" : check.faults[0]);
}

INSTANTIATE_TEST_SUITE_P(MultiProcess, KilledExclusiveWriter, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "NextOpenShared" : "NextOpenExclusive";
                         });

// Runs `body` in a child process that stops at every fcntl call (every lock
// and unlock) it makes; `atLockCall` runs in this process at each such stop,
// while the child waits. Returns the child's exit status, or -1 when this
// system does not let a process trace its child.
int TraceLockCalls(const std::function<int()>& body, const std::function<void()>& atLockCall) {
  pid_t child = ::fork();
  if (child == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(77);
    ::raise(SIGSTOP);
    int status = 99;
    try {
      status = body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: %s\n", e.what());
    }
    ::_exit(status);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFSTOPPED(status)) return WIFEXITED(status) && WEXITSTATUS(status) == 77 ? -1 : 128;
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int pending = 0;
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<long>(pending)));
    pending = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pending = WSTOPSIG(status);  // a signal of the child's own: deliver it
      continue;
    }
    __ptrace_syscall_info info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) > 0 &&
        info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr == SYS_fcntl) {
      atLockCall();
    }
  }
}

// Deleting and recalling a record whose key holds its deletion mark moves its
// index entry. Another user looking at the index whenever the index lock is
// free (at every lock call of the deleting process) finds the record under
// exactly one of its two keys, never under neither.
TEST(MultiProcess, DeleteAndRecallMoveTheKeyUnderOneIndexLock) {
  TempDir dir;
  DbCreate(dir.file("marks"), Structure({Row("NAME", "C", 4)}), Value(), Value(true));
  for (const char* name : {"AAAA", "BBBB", "CCCC"}) {
    DbAppend();
    FieldPut(1, Value(name));
  }
  OrdCreate(Value(dir.file("marks_del")), Value(), Value("IIF(DELETED(), \"D\", \"L\") + NAME"));
  DbCloseAll();

  auto probe = NtxFile::Open(dir.file("marks_del.ntx"), {.readOnly = true, .shared = true});
  int live = 0, deleted = 0, lookedAt = 0;
  int status = TraceLockCalls(
      [&] {
        DbUseArea(Value(), Value(), Value(dir.file("marks")), Value(), Value(true));
        OrdListAdd(Value(dir.file("marks_del")));
        DbGoto(Value(2));
        if (!RLock()) return 1;
        DbDelete();
        DbRecall();
        DbCloseAll();
        return 0;
      },
      [&] {
        if (!probe->tryLock()) return;  // the child holds it: nothing to see
        int found = 0;
        if (probe->gotoEntry("LBBBB", 2)) ++live, ++found;
        if (probe->gotoEntry("DBBBB", 2)) ++deleted, ++found;
        probe->unlock();
        ++lookedAt;
        EXPECT_EQ(found, 1) << "at look " << lookedAt;
      });
  if (status == -1) GTEST_SKIP() << "this system does not let a process trace its child";
  EXPECT_EQ(status, 0);
  EXPECT_GT(live, 0);
  EXPECT_GT(deleted, 0);  // a look fell between the delete and the recall
}

INSTANTIATE_TEST_SUITE_P(MultiProcess, KilledWriter, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Exclusive" : "Shared";
                         });

}  // namespace
}  // namespace kalvento::rt::db
