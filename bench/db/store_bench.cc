// The two table stores side by side: DBF files (arg store=0) and a PostgreSQL
// database (store=1), on drive B:. The folder is $KALVENTO_DRIVE_B; the
// database is $KALVENTO_TABLES_B (store=1 is skipped without it). Records:
// $KALVENTO_BENCH_RECORDS (default 20000). bench/db/stores.sh starts a server
// on a local socket and runs this.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "runtime/db/structure_copy.h"
#include "runtime/db/table_functions.h"

namespace {

using kalvento::rt::Array;
using kalvento::rt::Value;
namespace db = kalvento::rt::db;

uint32_t Records() {
  const char* n = std::getenv("KALVENTO_BENCH_RECORDS");
  // Fewer records than db_bench, because the database store is also measured.
  return n ? static_cast<uint32_t>(std::strtoul(n, nullptr, 10)) : 20000;
}

// Drive B: with its tables in files, or in the database.
bool UseStore(benchmark::State& state) {
  const char* uri = std::getenv("KALVENTO_TABLES_B");
  // The variable is saved on the first call only; later calls unset it for store=0 and set it
  // again from this copy for store=1.
  static const std::string saved = uri ? uri : "";
  if (state.range(0) == 0) {
    ::unsetenv("KALVENTO_TABLES_B");
    return true;
  }
  if (saved.empty()) {
    state.SkipWithError("KALVENTO_TABLES_B is not set");
    return false;
  }
  ::setenv("KALVENTO_TABLES_B", saved.c_str(), 1);
  return true;
}

std::string Key(uint32_t i) {
  // The same keys as db_bench: ten scrambled letters, then "-" and the number.
  uint64_t h = (uint64_t{i} + 1) * 0x9E3779B97F4A7C15ull;
  char buf[24];
  for (int k = 0; k < 10; ++k) {
    buf[k] = static_cast<char>('A' + (h >> 58) % 26);
    h = h * 6364136223846793005ull + 1442695040888963407ull;
  }
  std::snprintf(buf + 10, sizeof buf - 10, "-%07u", i);
  return buf;
}

void Create(const char* name) {
  auto row = [](const char* n, const char* type, int len, int dec) {
    return Value(Array{Value(n), Value(type), Value(len), Value(dec)});
  };
  db::DbCloseAll();
  db::DbCreate(Value(std::string("B:\\") + name),
               Value(Array{row("NAME", "C", 20, 0), row("CITY", "C", 30, 0),
                           row("AMOUNT", "N", 12, 2), row("QTY", "N", 8, 0)}));
  // The table is opened shared only to build the NAME order, then closed, so every run starts from
  // an empty table with its order file.
  db::DbUseArea(Value(), Value(), Value(std::string("B:\\") + name), Value(), Value(true));
  db::OrdCreate(Value(std::string("B:\\") + name + "_N"), Value(), Value("NAME"));
  db::DbCloseAll();
}

// Appends `n` records with their order, shared, each under its lock.
void AppendShared(const char* name, uint32_t first, uint32_t n) {
  // The order is added again so each append keeps it up.
  db::DbUseArea(Value(), Value(), Value(std::string("B:\\") + name), Value(), Value(true));
  db::OrdListAdd(Value(std::string("B:\\") + name + "_N"));
  // Records first to first+n-1, so processes given separate ranges never write the same key.
  for (uint32_t i = first; i < first + n; ++i) {
    db::DbAppend();
    db::FieldPut(1, Value(Key(i)));
    db::FieldPut(2, Value("Musterstadt"));
    db::FieldPut(3, Value(i * 1.25));
    db::FieldPut(4, Value(static_cast<int>(i % 1000)));
    db::DbUnlock();
  }
  db::DbCloseAll();
}

void BM_AppendWithOrder(benchmark::State& state) {
  if (!UseStore(state)) return;
  for (auto _ : state) {
    state.PauseTiming();
    // Rebuilding the table is left out of the timing, so only the appends are measured.
    Create("APPEND");
    state.ResumeTiming();
    AppendShared("APPEND", 0, Records());
  }
  state.SetItemsProcessed(state.iterations() * Records());
}

// Four processes append at once, each a quarter of the records.
void BM_AppendFourProcesses(benchmark::State& state) {
  if (!UseStore(state)) return;
  constexpr uint32_t kProcesses = 4;
  for (auto _ : state) {
    state.PauseTiming();
    Create("FOUR");
    state.ResumeTiming();
    std::vector<pid_t> children;
    for (uint32_t p = 0; p < kProcesses; ++p) {
      // Each child appends its quarter: with 20000 records, from 0, 5000, 10000 and 15000, 5000
      // each. _exit ends the child without running the parent's atexit handlers or flushing its
      // stdio.
      pid_t pid = ::fork();
      if (pid == 0) {
        AppendShared("FOUR", p * Records() / kProcesses, Records() / kProcesses);
        ::_exit(0);
      }
      children.push_back(pid);
    }
    // The timing runs until all four children have ended.
    for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
  }
  state.SetItemsProcessed(state.iterations() * Records());
}

void BM_Seek(benchmark::State& state) {
  if (!UseStore(state)) return;
  db::DbCloseAll();
  // Reads the APPEND table that BM_AppendWithOrder left for the same store, so that benchmark must
  // run first.
  db::DbUseArea(Value(), Value(), Value("B:\\APPEND"), Value(), Value(true));
  db::OrdListAdd(Value("B:\\APPEND_N"));
  std::mt19937 rng(42);
  std::vector<Value> keys;
  for (int i = 0; i < 10000; ++i) keys.push_back(Value(Key(rng() % Records())));
  size_t k = 0, misses = 0;
  for (auto _ : state) {
    if (!db::DbSeek(keys[k])) ++misses;
    if (++k == keys.size()) k = 0;
  }
  // A miss means APPEND does not hold the records these keys were drawn for.
  if (misses > 0) state.SkipWithError("a key was not found");
  state.SetItemsProcessed(state.iterations());
  db::DbCloseAll();
}

void BM_SkipThroughOrder(benchmark::State& state) {
  if (!UseStore(state)) return;
  db::DbCloseAll();
  db::DbUseArea(Value(), Value(), Value("B:\\APPEND"), Value(), Value(true));
  db::OrdListAdd(Value("B:\\APPEND_N"));
  int64_t records = 0;
  for (auto _ : state) {
    size_t length = 0;
    // Every record in NAME order; the summed key lengths keep the reads from being optimized away.
    for (db::DbGoTop(); !db::Eof(); db::DbSkip()) {
      length += db::FieldGet(1).text().size();
      ++records;
    }
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(records);
  db::DbCloseAll();
}

}  // namespace

BENCHMARK(BM_AppendWithOrder)->ArgName("store")->Arg(0)->Arg(1)->Iterations(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AppendFourProcesses)->ArgName("store")->Arg(0)->Arg(1)->Iterations(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
// Runs for at least one second of seeks per store.
BENCHMARK(BM_Seek)->ArgName("store")->Arg(0)->Arg(1)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_SkipThroughOrder)->ArgName("store")->Arg(0)->Arg(1)->Iterations(3)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
