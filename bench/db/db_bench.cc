// Table engine speed on 1,000,000 records of 100 bytes with one NTX on a C(20)
// key. The table is generated into $KALVENTO_BENCH_DIR (default
// /tmp/kalvento-bench) by the first benchmark; the others work on it in order.
// Record count: $KALVENTO_BENCH_RECORDS (default 1000000).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "runtime/db/expr/str_format.h"
#include "runtime/db/structure_copy.h"
#include "runtime/db/table_functions.h"

namespace {

using kalvento::rt::Array;
using kalvento::rt::Date;
using kalvento::rt::Value;
namespace db = kalvento::rt::db;

// The folder for every table, index and export file below; the variable overrides the default.
std::string Dir() {
  const char* d = std::getenv("KALVENTO_BENCH_DIR");
  return d ? d : "/tmp/kalvento-bench";
}

uint32_t Records() {
  const char* n = std::getenv("KALVENTO_BENCH_RECORDS");
  // The variable is read as a decimal number; the same count must hold for every benchmark,
  // because the seeks pick keys from 0 to this count minus one.
  return n ? static_cast<uint32_t>(std::strtoul(n, nullptr, 10)) : 1000000;
}

std::string File(const std::string& name) { return Dir() + "/" + name; }

// The key of record i: distinct, name-like (ten letters, then the number), in
// an order unrelated to i.
std::string Key(uint32_t i, uint32_t n) {
  // i+1 is scrambled by one multiply, then each of the ten letters comes from the top six bits of
  // h modulo 26 while h steps as h*a+c. The letters only spread the keys out; uniqueness comes
  // from the number appended after them.
  uint64_t h = (uint64_t{i} + 1) * 0x9E3779B97F4A7C15ull;
  char buf[24];
  for (int k = 0; k < 10; ++k) {
    buf[k] = static_cast<char>('A' + (h >> 58) % 26);
    h = h * 6364136223846793005ull + 1442695040888963407ull;
  }
  // A dash and at least seven digits: record 42 ends in "-0000042", 18 characters that fit both
  // buf and the C(20) field.
  std::snprintf(buf + 10, sizeof buf - 10, "-%07u", i);
  (void)n;
  return buf;
}

Value Structure() {
  // One structure row in the form DbCreate takes: name, type, length, decimals.
  auto row = [](const char* name, const char* type, int len, int dec) {
    return Value(Array{Value(name), Value(type), Value(len), Value(dec)});
  };
  // 1 + 20 + 30 + 12 + 8 + 8 + 1 + 20 = 100 bytes a record.
  return Value(Array{row("NAME", "C", 20, 0), row("CITY", "C", 30, 0), row("AMOUNT", "N", 12, 2),
                     row("QTY", "N", 8, 0), row("BORN", "D", 8, 0), row("ACTIVE", "L", 1, 0),
                     row("NOTE", "C", 20, 0)});
}

void FillRecord(uint32_t i, uint32_t n) {
  // Fields are put by position, in the order Structure lists them.
  db::FieldPut(1, Value(Key(i, n)));
  db::FieldPut(2, Value("Musterstadt"));
  // Amounts repeat every 100000 records: record 3 holds 3.75, and the largest, 124998.75, fits
  // N(12,2).
  db::FieldPut(3, Value((i % 100000) * 1.25));
  db::FieldPut(4, Value(static_cast<int>(i % 1000)));
  // Days stop at 28, so every month is valid: record 13 is 14 February 1963.
  db::FieldPut(5, Value(Date::FromYmd(1950 + static_cast<int>(i % 60), 1 + static_cast<int>(i % 12),
                                      1 + static_cast<int>(i % 28))));
  db::FieldPut(6, Value(i % 2 == 0));
  db::FieldPut(7, Value("Bemerkung"));
}

void Append(benchmark::State& state, bool shared, const std::string& name, uint32_t n) {
  for (auto _ : state) {
    // Creating the table, opening it and building the empty index stay out of the timing; because
    // the order is open, each timed append also updates it.
    state.PauseTiming();
    std::filesystem::create_directories(Dir());
    db::DbCloseAll();
    db::DbCreate(Value(File(name)), Structure());
    db::DbUseArea(Value(), Value(), Value(File(name)), Value(), Value(shared));
    db::OrdCreate(Value(File(name + "_name")), Value(), Value("NAME"));
    state.ResumeTiming();
    for (uint32_t i = 0; i < n; ++i) {
      db::DbAppend();
      FillRecord(i, n);
      // Shared mode releases the record lock after each record, so its cost is counted per record.
      if (shared) db::DbUnlock();
    }
    // The commit is timed, so writing the data out counts; the close is not.
    db::DbCommit();
    state.PauseTiming();
    db::DbCloseAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_AppendExclusiveWithIndex(benchmark::State& state) {
  // This table and its "bench_name" index are what the later benchmarks open, so it must run
  // first.
  Append(state, false, "bench", Records());
}
BENCHMARK(BM_AppendExclusiveWithIndex)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AppendSharedWithLocks(benchmark::State& state) {
  // A fifth of the records, in a table of its own, because locking every record is slower.
  Append(state, true, "shared", Records() / 5);
}
BENCHMARK(BM_AppendSharedWithLocks)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IndexCreate(benchmark::State& state) {
  db::DbCloseAll();
  db::DbUseArea(Value(), Value(), Value(File("bench")), Value(), Value(false));
  for (auto _ : state) {
    // Builds "bench_created", which the seek with created=1 and the index-order scan read later;
    // clearing the order list outside the timing lets each iteration start without an open order.
    db::OrdCreate(Value(File("bench_created")), Value(), Value("NAME"));
    state.PauseTiming();
    db::OrdListClear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(db::LastRec()));
  db::DbCloseAll();
}
BENCHMARK(BM_IndexCreate)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SeekRandomExisting(benchmark::State& state) {
  db::DbCloseAll();
  // Argument 0 chooses a shared or exclusive open, argument 1 chooses between the index the
  // appends kept up and the one OrdCreate built.
  db::DbUseArea(Value(), Value(), Value(File("bench")), Value(), Value(state.range(0) == 1));
  // The index kept up by the appends (pages about half full), or the one built
  // by OrdCreate on the whole table.
  db::OrdListAdd(Value(File(state.range(1) == 0 ? "bench_name" : "bench_created")));
  const uint32_t n = Records();
  std::mt19937 rng(42);
  std::vector<Value> keys;
  // 100000 keys with a fixed seed are made before the timing, so Key itself is not measured and
  // every run seeks the same keys.
  for (int i = 0; i < 100000; ++i) keys.push_back(Value(Key(rng() % n, n)));
  size_t k = 0, misses = 0;
  for (auto _ : state) {
    if (!db::DbSeek(keys[k])) ++misses;
    // The keys are used again in a cycle for as many iterations as the minimum time needs.
    if (++k == keys.size()) k = 0;
  }
  // A miss means the table does not hold the records these keys were drawn for.
  if (misses > 0) state.SkipWithError("a key was not found");
  state.SetItemsProcessed(state.iterations());
  db::DbCloseAll();
}
// The four combinations of shared and created.
BENCHMARK(BM_SeekRandomExisting)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"shared", "created"})
    ->MinTime(2.0)
    ->UseRealTime();

// Every record in index order, shared, reading the key field.
void BM_IndexOrderScan(benchmark::State& state) {
  db::DbCloseAll();
  db::DbUseArea(Value(), Value(), Value(File("bench")), Value(), Value(true));
  db::OrdListAdd(Value(File("bench_created")));
  int64_t records = 0;
  for (auto _ : state) {
    size_t length = 0;
    for (db::DbGoTop(); !db::Eof(); db::DbSkip()) {
      // The summed lengths go to DoNotOptimize, so the reads cannot be optimized away.
      length += db::FieldGet(1).text().size();
      ++records;
    }
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(records);
  db::DbCloseAll();
}
BENCHMARK(BM_IndexOrderScan)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullScanEveryField(benchmark::State& state) {
  db::DbCloseAll();
  db::DbUseArea(Value(), Value(), Value(File("bench")), Value(), Value(false));
  int64_t records = 0;
  for (auto _ : state) {
    double sum = 0;
    for (db::DbGoTop(); !db::Eof(); db::DbSkip()) {
      for (int f = 1; f <= 7; ++f) {
        Value v = db::FieldGet(f);
        // Only fields that come back as numbers add to the sum; all seven are still read.
        if (v.isNumber()) sum += v.number();
      }
      ++records;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(records);
  db::DbCloseAll();
}
BENCHMARK(BM_FullScanEveryField)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportWholeTable(benchmark::State& state) {
  db::DbCloseAll();
  db::DbUseArea(Value(), Value(), Value(File("bench")), Value(), Value(true));
  // Each of the three iterations writes the same export file again.
  for (auto _ : state) db::_DbExport(Value(File("export")));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(db::LastRec()));
  db::DbCloseAll();
}
BENCHMARK(BM_ExportWholeTable)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The number formatter alone (fields, keys and STR go through it), on the
// values a table of amounts and counts holds: whole numbers into N(8,0) and
// amounts with cents into N(12,2). Independent of the table above:
//   db_bench --benchmark_filter=FormatNumber
void BM_FormatNumber(benchmark::State& state) {
  std::mt19937_64 random(7);
  std::vector<double> counts, amounts;
  for (int i = 0; i < 1024; ++i) {
    // Counts up to 9999999 fit N(8,0); amounts run from -400000.00 to 599999.99, so negative
    // numbers and cents are formatted too.
    counts.push_back(static_cast<double>(random() % 10000000));
    amounts.push_back(static_cast<double>(random() % 100000000) / 100.0 - 400000.0);
  }
  size_t width = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < counts.size(); ++i) {
      width += db::FormatNumber(counts[i], 8, 0).size();
      width += db::FormatNumber(amounts[i], 12, 2).size();
    }
  }
  benchmark::DoNotOptimize(width);
  // Each pair of values makes two calls.
  state.SetItemsProcessed(state.iterations() * 2 * static_cast<int64_t>(counts.size()));
}
// No fixed iteration count: the library runs it as long as it needs.
BENCHMARK(BM_FormatNumber);

}  // namespace

BENCHMARK_MAIN();
