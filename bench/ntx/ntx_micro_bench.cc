// Micro-benchmarks of the NTX file alone (no table): building an index of
// 1,000,000 C(20) keys, random seeks, whole walks in key order, random inserts
// exclusive and shared.
// Run: build/bench/ntx/ntx_micro_bench (files go to $TMPDIR or /tmp).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "runtime/db/ntx/ntx_file.h"

namespace kalvento::rt::db {
namespace {

constexpr int kRecords = 1000000;
// Character keys of 20 bytes. This matches RandomKey's 20-character keys and the "K" plus 19
// digits of the prefix benchmark.
const KeySpec kSpec{'C', 20, 0};

// The process id keeps the files of runs that happen at the same time apart.
std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/ntx_bench_" + std::to_string(::getpid()) +
         "_" + name;
}

// Keys as a name field would hold them: a random word, blank-padded.
std::string RandomKey(std::mt19937& rng) {
  std::string key(20, ' ');
  // A word of 6 to 17 letters (rng() % 12 gives 0..11). For example, length 9 leaves 11 trailing
  // blanks.
  int len = 6 + static_cast<int>(rng() % 12);
  for (int i = 0; i < len; ++i) key[i] = static_cast<char>('A' + rng() % 26);
  return key;
}

// Record numbers run 1..n in order. A fixed seed gives the same keys on every run, and keys may
// repeat.
std::vector<KeyEntry> Entries(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<KeyEntry> entries;
  entries.reserve(n);
  for (int i = 1; i <= n; ++i) entries.push_back({RandomKey(rng), static_cast<uint32_t>(i)});
  return entries;
}

void BM_Create(benchmark::State& state) {
  std::vector<KeyEntry> entries = Entries(kRecords, 1);
  std::string path = TempPath("create.ntx");
  for (auto _ : state) {
    // Create takes its entries by move, so each iteration gets a fresh copy of the unsorted input.
    // The copy falls inside the timed loop.
    auto copy = entries;
    auto ntx = NtxFile::Create(path, "name", kSpec, false, std::move(copy));
    benchmark::DoNotOptimize(ntx);
  }
  // Items are keys indexed, so the rate reads as keys per second.
  state.SetItemsProcessed(state.iterations() * kRecords);
  ::unlink(path.c_str());
}
BENCHMARK(BM_Create)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keys that share a long prefix: zero-padded numbers in random order.
void BM_CreateCommonPrefix(benchmark::State& state) {
  std::vector<KeyEntry> entries;
  entries.reserve(kRecords);
  char buf[32];
  for (int i = 1; i <= kRecords; ++i) {
    // For i=42 this gives "K" followed by 17 zeros and "42". Up to 1,000,000 has at most 7 digits,
    // so every key starts with "K" and 12 zeros.
    std::snprintf(buf, sizeof buf, "K%019d", i);
    entries.push_back({buf, static_cast<uint32_t>(i)});
  }
  // A fixed-seed shuffle, so the builder never gets the keys already in order.
  std::shuffle(entries.begin(), entries.end(), std::mt19937(6));
  std::string path = TempPath("prefix.ntx");
  for (auto _ : state) {
    auto copy = entries;
    auto ntx = NtxFile::Create(path, "name", kSpec, false, std::move(copy));
    benchmark::DoNotOptimize(ntx);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  ::unlink(path.c_str());
}
BENCHMARK(BM_CreateCommonPrefix)->Unit(benchmark::kMillisecond)->Iterations(3);

void Seek(benchmark::State& state, bool shared) {
  std::vector<KeyEntry> entries = Entries(kRecords, 2);
  std::vector<std::string> probes;
  std::mt19937 rng(3);
  // Every probe is taken from the indexed keys, so a miss counts as an error. The 100,000 probes
  // are reused in a cycle.
  for (int i = 0; i < 100000; ++i) probes.push_back(entries[rng() % entries.size()].key);
  std::string path = TempPath("seek.ntx");
  // The created object is dropped; the file is opened again with the shared or exclusive mode
  // under test.
  NtxFile::Create(path, "name", kSpec, false, entries);
  auto ntx = NtxFile::Open(path, {.readOnly = false, .shared = shared});
  size_t i = 0;
  for (auto _ : state) {
    bool found = ntx->seek(probes[i++ % probes.size()], false);
    if (!found) state.SkipWithError("key not found");
  }
  state.SetItemsProcessed(state.iterations());
  ::unlink(path.c_str());
}
void BM_SeekExclusive(benchmark::State& state) { Seek(state, false); }
void BM_SeekShared(benchmark::State& state) { Seek(state, true); }
BENCHMARK(BM_SeekExclusive);
BENCHMARK(BM_SeekShared);

// A walk over every entry in key order, as a listing in index order makes it.
void Walk(benchmark::State& state, bool shared) {
  std::string path = TempPath("walk.ntx");
  NtxFile::Create(path, "name", kSpec, false, Entries(kRecords, 7));
  auto ntx = NtxFile::Open(path, {.readOnly = false, .shared = shared});
  for (auto _ : state) {
    uint64_t sum = 0;
    // Summing the record numbers gives the walk a result, so it cannot be left out.
    for (ntx->first(); !ntx->eof(); ntx->next()) sum += ntx->recNo();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  ::unlink(path.c_str());
}
void BM_WalkExclusive(benchmark::State& state) { Walk(state, false); }
void BM_WalkShared(benchmark::State& state) { Walk(state, true); }
BENCHMARK(BM_WalkExclusive)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WalkShared)->Unit(benchmark::kMillisecond)->Iterations(5);

void Insert(benchmark::State& state, bool shared) {
  std::string path = TempPath("insert.ntx");
  // Half the records are built first. The timed inserts then take record numbers from 500,001
  // upward.
  NtxFile::Create(path, "name", kSpec, false, Entries(kRecords / 2, 4));
  auto ntx = NtxFile::Open(path, {.readOnly = false, .shared = shared});
  std::mt19937 rng(5);
  uint32_t rec = kRecords / 2;
  for (auto _ : state) ntx->insert(RandomKey(rng), ++rec);
  // Runs after the timed loop has ended, so the final write-out is not counted.
  ntx->flush();
  state.SetItemsProcessed(state.iterations());
  ::unlink(path.c_str());
}
void BM_InsertExclusive(benchmark::State& state) { Insert(state, false); }
void BM_InsertShared(benchmark::State& state) { Insert(state, true); }
// Fixed counts. The exclusive run grows the index from 500,000 to 1,000,000 entries, the shared
// one to 550,000.
BENCHMARK(BM_InsertExclusive)->Iterations(500000);
BENCHMARK(BM_InsertShared)->Iterations(50000);

}  // namespace
}  // namespace kalvento::rt::db
