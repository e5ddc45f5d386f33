// The NTX writer, maintenance and cursor, against a model of the entries.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "runtime/db/ntx/ntx_file.h"
#include "runtime/runtime_error.h"
#include "tests/runtime/db/ntx/temp_files.h"

namespace kalvento::rt::db {
namespace {

std::string TempPath(const std::string& name) { return TestFile("file_" + name + ".ntx"); }

// Pads n with zeros to size - 1 digits after a leading K, so Key(42) is "K0000042". Keys sort as
// their numbers do while n has at most size - 1 digits.
std::string Key(int n, int size = 8) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "K%0*d", size - 1, n);
  return buf;
}

using Model = std::set<std::pair<std::string, uint32_t>>;

// Walks the cursor from first to end and asserts that each (key, record) pair is strictly greater
// than the one before. So equal keys must come in ascending record order, and no pair may appear
// twice.
Model Entries(NtxFile& ntx) {
  Model seen;
  std::vector<std::pair<std::string, uint32_t>> order;
  for (ntx.first(); !ntx.eof(); ntx.next()) order.emplace_back(ntx.key(), ntx.recNo());
  for (size_t i = 1; i < order.size(); ++i) EXPECT_LT(order[i - 1], order[i]);
  seen.insert(order.begin(), order.end());
  return seen;
}

void ExpectSound(NtxFile& ntx) {
  NtxCheckResult r = ntx.check(0, true);
  EXPECT_TRUE(r.ok) << (r.faults.empty() ? "" : r.faults[0]);
}

long FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

TEST(NtxFileTest, CreateBuildsBalancedTreesOfAnySize) {
  const KeySpec spec{'C', 8, 0};  // max 40 items a page
  // Sizes sit on either side of multiples of the 40-item page: 40 to 42 around one full page, 81
  // just past two, 1640 (40 × 41) and 1641 around that product, and 20000 for a deeper tree.
  for (int n : {0, 1, 2, 40, 41, 42, 81, 1640, 1641, 1700, 20000}) {
    SCOPED_TRACE(n);
    std::vector<KeyEntry> entries;
    Model model;
    std::mt19937 rng(static_cast<unsigned>(n));
    for (int i = 1; i <= n; ++i) {
      // Keys come from 5000 values, so equal keys with different record numbers are common, and
      // the model keeps every one of them.
      std::string key = Key(static_cast<int>(rng() % 5000));
      entries.push_back({key, static_cast<uint32_t>(i)});
      model.insert({key, static_cast<uint32_t>(i)});
    }
    std::string path = TempPath("create");
    auto ntx = NtxFile::Create(path, "name", spec, false, entries);
    EXPECT_EQ(ntx->keySpec().type, 'C');
    ExpectSound(*ntx);
    NtxCheckResult r = ntx->check(static_cast<uint32_t>(n));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.entries, static_cast<uint64_t>(n));
    EXPECT_EQ(Entries(*ntx), model);
  }
}

TEST(NtxFileTest, CreateSortsKeysLongerThanTheirCommonPrefix) {
  // The sort compares the first 24 bytes inline and the rest from the keys.
  for (int size : {20, 24, 25, 40}) {
    SCOPED_TRACE(size);
    std::mt19937 rng(static_cast<unsigned>(size));
    std::vector<KeyEntry> entries;
    Model model;
    for (int i = 1; i <= 3000; ++i) {
      // Every key is a run of 'P' except its last two bytes. For sizes 25 and 40, all keys agree
      // on the first 24 bytes and only the bytes after them decide the order.
      std::string key(static_cast<size_t>(size), 'P');
      key[static_cast<size_t>(size) - 1] = static_cast<char>('a' + rng() % 26);
      key[static_cast<size_t>(size) - 2] = static_cast<char>('a' + rng() % 3);
      entries.push_back({key, static_cast<uint32_t>(i)});
      model.insert({key, static_cast<uint32_t>(i)});
    }
    auto ntx = NtxFile::Create(TempPath("prefix"), "name", {'C', size, 0}, false, entries);
    EXPECT_EQ(Entries(*ntx), model);
    ExpectSound(*ntx);
    auto unique = NtxFile::Create(TempPath("prefixu"), "name", {'C', size, 0}, true, entries);
    Model firsts;
    // The model is ordered by key, then record, so the first pair met for each key carries its
    // lowest record number, which is what the unique index must keep.
    for (const auto& e : model) {
      if (firsts.empty() || firsts.rbegin()->first != e.first) firsts.insert(e);
    }
    EXPECT_EQ(Entries(*unique), firsts);
  }
}

TEST(NtxFileTest, CreateRefusesBadInput) {
  std::string path = TempPath("refuse");
  // Refused here: key sizes 0 and 331, an empty or 251-character expression, a key shorter than
  // the key size, record number 0, and a path in a directory that does not exist.
  EXPECT_THROW(NtxFile::Create(path, "name", {'C', 0, 0}, false, {}), RuntimeError);
  EXPECT_THROW(NtxFile::Create(path, "name", {'C', 331, 0}, false, {}), RuntimeError);
  EXPECT_THROW(NtxFile::Create(path, "", {'C', 4, 0}, false, {}), RuntimeError);
  EXPECT_THROW(NtxFile::Create(path, std::string(251, 'x'), {'C', 4, 0}, false, {}), RuntimeError);
  EXPECT_THROW(NtxFile::Create(path, "name", {'C', 4, 0}, false, {{"abc", 1}}), RuntimeError);
  EXPECT_THROW(NtxFile::Create(path, "name", {'C', 4, 0}, false, {{"abcd", 0}}), RuntimeError);
  EXPECT_THROW(NtxFile::Create("/nonexistent-dir/x.ntx", "name", {'C', 4, 0}, false, {}), RuntimeError);
  // The largest key still makes a working file.
  auto big = NtxFile::Create(path, "name", {'C', 330, 0}, false,
                             {{std::string(330, 'b'), 2}, {std::string(330, 'a'), 1}, {std::string(330, 'c'), 3}});
  // Forty-six more 330-byte uppercase keys, with letters repeating as i % 26 cycles, go in by
  // insert on top of the ones Create wrote.
  for (int i = 4; i < 50; ++i) big->insert(std::string(330, static_cast<char>('A' + i % 26)), i);
  ExpectSound(*big);
}

TEST(NtxFileTest, UniqueIndexKeepsTheFirstRecordOfAKey) {
  std::string path = TempPath("unique");
  auto ntx = NtxFile::Create(path, "name", {'C', 4, 0}, true,
                             {{"BBBB", 5}, {"AAAA", 3}, {"BBBB", 2}, {"AAAA", 9}, {"CCCC", 1}});
  EXPECT_TRUE(ntx->unique());
  // First means the lowest record number, not the first in the input: AAAA keeps 3 over 9, and
  // BBBB keeps 2 although 5 was listed before it.
  EXPECT_EQ(Entries(*ntx), (Model{{"AAAA", 3}, {"BBBB", 2}, {"CCCC", 1}}));
  // An existing key refuses a new record even when its number is lower; only after BBBB 2 is
  // removed does BBBB 7 get in.
  EXPECT_FALSE(ntx->insert("BBBB", 1));
  EXPECT_TRUE(ntx->insert("DDDD", 4));
  EXPECT_TRUE(ntx->remove("BBBB", 2));
  EXPECT_TRUE(ntx->insert("BBBB", 7));
  EXPECT_EQ(Entries(*ntx), (Model{{"AAAA", 3}, {"BBBB", 7}, {"CCCC", 1}, {"DDDD", 4}}));
  ntx.reset();
  auto again = NtxFile::Open(path, {.readOnly = true});
  EXPECT_TRUE(again->unique());
}

// Random inserts and removes against a model, with the structure checked as
// it goes; equal keys are frequent so that runs of them span pages.
TEST(NtxFileTest, RandomChangesMatchTheModel) {
  std::string path = TempPath("random");
  auto ntx = NtxFile::Create(path, "name", {'C', 8, 0}, false, {});
  Model model;
  std::mt19937 rng(20261211);
  uint32_t lastRec = 0;
  for (int op = 0; op < 6000; ++op) {
    // Adds run at 70 percent over the first 3000 operations and 35 percent after, so the index
    // grows, then shrinks; an empty model always adds.
    bool add = model.empty() || rng() % 100 < (op < 3000 ? 70 : 35);
    // One add in twenty re-inserts a pair already present, and insert must report false.
    if (add && !model.empty() && rng() % 20 == 0) {
      // An entry that is there already is not added twice.
      auto it = model.begin();
      std::advance(it, rng() % model.size());
      ASSERT_FALSE(ntx->insert(it->first, it->second)) << op;
    } else if (add) {
      std::string key = Key(static_cast<int>(rng() % 300));
      // Record numbers only grow, so each new pair differs from every earlier one, while keys
      // drawn from 300 values make long runs of one key.
      uint32_t rec = ++lastRec;
      model.insert({key, rec});
      ASSERT_TRUE(ntx->insert(key, rec)) << op;
    } else {
      auto it = model.begin();
      std::advance(it, rng() % model.size());
      ASSERT_TRUE(ntx->remove(it->first, it->second)) << op;
      EXPECT_FALSE(ntx->remove(it->first, it->second)) << op;
      model.erase(it);
    }
    if (op % 500 == 0) {
      ExpectSound(*ntx);
      ASSERT_EQ(Entries(*ntx), model) << op;
    }
  }
  ExpectSound(*ntx);
  EXPECT_EQ(Entries(*ntx), model);
  ntx->flush();
  ntx.reset();
  auto reopened = NtxFile::Open(path, {});
  EXPECT_EQ(Entries(*reopened), model);
  ExpectSound(*reopened);
  // Remove everything: the tree shrinks back to one empty leaf.
  for (const auto& [key, rec] : model) ASSERT_TRUE(reopened->remove(key, rec));
  reopened->first();
  EXPECT_TRUE(reopened->eof());
  ExpectSound(*reopened);
}

TEST(NtxFileTest, FreedPagesAreReused) {
  std::string path = TempPath("reuse");
  std::vector<KeyEntry> entries;
  for (int i = 1; i <= 5000; ++i) entries.push_back({Key(i), static_cast<uint32_t>(i)});
  auto ntx = NtxFile::Create(path, "name", {'C', 8, 0}, false, entries);
  for (int i = 1; i <= 4000; ++i) ASSERT_TRUE(ntx->remove(Key(i), i));
  ntx->flush();
  long size = FileSize(path);
  // About 100 pages were freed; 600 entries in ascending order fill about 30.
  for (int i = 1; i <= 600; ++i) ASSERT_TRUE(ntx->insert(Key(i), i));
  ntx->flush();
  // The unchanged size shows the 600 entries went into freed pages rather than into pages appended
  // to the file.
  EXPECT_EQ(FileSize(path), size);
  ExpectSound(*ntx);
}

TEST(NtxFileTest, CursorMovesAndSeeks) {
  std::string path = TempPath("cursor");
  auto ntx = NtxFile::Create(path, "name", {'C', 4, 0}, false,
                             {{"ABBA", 1}, {"ABBA", 4}, {"ABC ", 2}, {"BOB ", 3}});
  // The second argument decides where a failed seek leaves the cursor: with false, at end of file
  // with record 0; with true, on the next greater key.
  EXPECT_TRUE(ntx->seek("ABBA", false));
  EXPECT_EQ(ntx->recNo(), 1u);  // the first of equal keys
  // A shorter search key matches by prefix, so "AB" finds the first ABBA and "ABC" finds "ABC ".
  EXPECT_TRUE(ntx->seek("AB", false));
  EXPECT_EQ(ntx->recNo(), 1u);
  EXPECT_TRUE(ntx->seek("ABC", false));
  EXPECT_EQ(ntx->recNo(), 2u);
  EXPECT_TRUE(ntx->seek("ABC ", false));
  EXPECT_FALSE(ntx->seek("ABCD", false));
  EXPECT_TRUE(ntx->eof());
  EXPECT_EQ(ntx->recNo(), 0u);
  // "ABCD" sorts after "ABC " and before "BOB ", so the soft seek lands on record 3.
  EXPECT_FALSE(ntx->seek("ABCD", true));
  EXPECT_EQ(ntx->recNo(), 3u);
  EXPECT_TRUE(ntx->seek("", false));  // the empty key matches the first entry
  EXPECT_EQ(ntx->recNo(), 1u);
  EXPECT_TRUE(ntx->seek("BOB xyz", false));  // longer than the key: cut
  ntx->next();
  EXPECT_TRUE(ntx->eof());
  ntx->next();
  EXPECT_TRUE(ntx->eof());
  // next at end of file stays there; prev from end of file returns to the last entry.
  ntx->prev();  // from end of file to the last entry
  EXPECT_EQ(ntx->recNo(), 3u);
  ntx->first();
  // prev before the first entry sets bof but keeps the cursor on that entry, so the following next
  // moves to the second one, ABBA with record 4.
  ntx->prev();
  EXPECT_TRUE(ntx->bof());
  EXPECT_EQ(ntx->recNo(), 1u);
  ntx->next();
  EXPECT_FALSE(ntx->bof());
  EXPECT_EQ(ntx->recNo(), 4u);

  auto empty = NtxFile::Create(TempPath("empty"), "name", {'C', 4, 0}, false, {});
  empty->first();
  EXPECT_TRUE(empty->eof());
  EXPECT_TRUE(empty->bof());
  empty->last();
  EXPECT_TRUE(empty->eof());
  EXPECT_FALSE(empty->seek("A", true));
}

TEST(NtxFileTest, CursorKeepsItsPlaceWhileTheTreeChanges) {
  std::string path = TempPath("place");
  std::vector<KeyEntry> entries;
  // Even keys 0 to 1998 carry record number key + 1; the odd keys inserted after the seek fall
  // between them.
  for (int i = 0; i < 2000; i += 2) entries.push_back({Key(i), static_cast<uint32_t>(i + 1)});
  auto ntx = NtxFile::Create(path, "name", {'C', 8, 0}, false, entries);
  ASSERT_TRUE(ntx->seek(Key(1000), false));
  // Many inserts around it split pages under the cursor.
  for (int i = 1; i < 2000; i += 2) ntx->insert(Key(i), static_cast<uint32_t>(i + 1));
  EXPECT_EQ(ntx->key(), Key(1000));
  ntx->next();
  EXPECT_EQ(ntx->key(), Key(1001));
  ntx->prev();
  ntx->prev();
  EXPECT_EQ(ntx->key(), Key(999));
  // Its own entry removed: next goes to the successor, prev to the predecessor.
  ASSERT_TRUE(ntx->remove(Key(999), 1000));
  ntx->next();
  EXPECT_EQ(ntx->key(), Key(1000));
  ASSERT_TRUE(ntx->remove(Key(1000), 1001));
  for (int i = 1001; i < 1400; ++i) ASSERT_TRUE(ntx->remove(Key(i), static_cast<uint32_t>(i + 1)));
  // With 1000 to 1399 removed beneath the cursor, prev lands on 998, the nearest key still below
  // the cursor's place.
  ntx->prev();
  EXPECT_EQ(ntx->key(), Key(998));
  ExpectSound(*ntx);
}

TEST(NtxFileTest, MisuseIsARuntimeError) {
  std::string path = TempPath("misuse");
  NtxFile::Create(path, "name", {'C', 4, 0}, false, {{"AAAA", 1}});
  auto ro = NtxFile::Open(path, {.readOnly = true});
  EXPECT_THROW(ro->insert("BBBB", 2), RuntimeError);
  EXPECT_THROW(ro->remove("AAAA", 1), RuntimeError);
  auto rw = NtxFile::Open(path, {});
  // Keys shorter or longer than the 4-byte key size throw, while inserting a pair already present
  // or removing an absent one only returns false.
  EXPECT_THROW(rw->insert("BBB", 2), RuntimeError);
  EXPECT_THROW(rw->insert("BBBBB", 2), RuntimeError);
  EXPECT_FALSE(rw->insert("AAAA", 1));
  EXPECT_FALSE(rw->remove("AAAA", 2));
  EXPECT_THROW(NtxFile::Open(TempPath("missing"), {}), RuntimeError);
}

TEST(NtxFileTest, VersionCountsChanges) {
  std::string path = TempPath("version");
  auto ntx = NtxFile::Create(path, "name", {'C', 4, 0}, false, {});
  // A new file starts at version 1. Ten inserts and one effective remove make 11 changes, hence
  // 12, and the value is read back after reopening.
  EXPECT_EQ(ntx->version(), 1);
  for (int i = 0; i < 10; ++i) ntx->insert(Key(i, 4), i + 1);
  ntx->remove(Key(3, 4), 4);
  ntx->remove(Key(3, 4), 4);  // nothing removed, nothing counted
  EXPECT_EQ(ntx->version(), 12);
  ntx.reset();
  EXPECT_EQ(NtxFile::Open(path, {.readOnly = true})->version(), 12);
}

// The last four bytes of the header page.
std::string WritingMark(const std::string& path) {
  std::string mark(4, '?');
  FILE* f = std::fopen(path.c_str(), "rb");
  // Offset 1020 plus four bytes ends the 1024-byte header page.
  std::fseek(f, 1020, SEEK_SET);
  EXPECT_EQ(std::fread(mark.data(), 1, 4, f), 4u);
  std::fclose(f);
  return mark;
}

void ExpectRefused(const std::function<void()>& use) {
  try {
    use();
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    // Only an error whose message contains this phrase passes, so a different error from the same
    // call still fails the test.
    EXPECT_NE(std::string(e.what()).find("bitte neu aufbauen"), std::string::npos) << e.what();
  }
}

// An exclusive open marks the file while it holds changes the file lacks;
// another open that finds the mark (its writer gone) reads the header and
// refuses the tree.
TEST(NtxFileTest, AFileMarkedAsBeingWrittenIsRefused) {
  const std::string none(4, '\0');
  std::string path = TempPath("mark");
  NtxFile::Create(path, "name", {'C', 4, 0}, false, {{"AAAA", 1}});
  EXPECT_EQ(WritingMark(path), none);
  {
    auto writer = NtxFile::Open(path, {});
    EXPECT_TRUE(writer->seek("AAAA", false));
    EXPECT_EQ(WritingMark(path), none);  // reading marks nothing
    EXPECT_TRUE(writer->insert("BBBB", 2));
    EXPECT_EQ(WritingMark(path), "KVSW");

    auto other = NtxFile::Open(path, {.readOnly = true});
    EXPECT_TRUE(other->interrupted());
    EXPECT_EQ(other->expression(), "name");
    ExpectRefused([&] { other->seek("AAAA", false); });
    ExpectRefused([&] { other->first(); });
    ExpectRefused([&] { other->requireComplete(); });
    // The read-only open can still read the header, such as the expression, but every use of the
    // tree is refused and the check fails.
    NtxCheckResult r = other->check();
    EXPECT_FALSE(r.ok);
    ASSERT_FALSE(r.faults.empty());
    EXPECT_NE(r.faults[0].find("unvollständig geschrieben"), std::string::npos) << r.faults[0];

    // A flush writes the pending changes and clears the mark; the next insert sets it again.
    writer->flush();
    EXPECT_EQ(WritingMark(path), none);
    EXPECT_TRUE(writer->insert("CCCC", 3));
    EXPECT_EQ(WritingMark(path), "KVSW");
  }  // closing writes the rest and clears the mark
  EXPECT_EQ(WritingMark(path), none);
  auto after = NtxFile::Open(path, {.shared = true});
  EXPECT_FALSE(after->interrupted());
  EXPECT_TRUE(after->seek("CCCC", false));

  // A sharing writer killed in the middle of a change leaves the mark: the
  // open that meets it under the index lock refuses from then on.
  {
    FILE* f = std::fopen(path.c_str(), "r+b");
    std::fseek(f, 1020, SEEK_SET);
    std::fwrite("KVSW", 1, 4, f);
    std::fclose(f);
  }
  // after was opened while the file was clean, yet it meets the hand-written mark on its next use,
  // not only at open.
  ExpectRefused([&] { after->seek("AAAA", false); });
  EXPECT_TRUE(after->interrupted());
}

}  // namespace
}  // namespace kalvento::rt::db
