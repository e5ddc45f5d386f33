#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "runtime/db/ntx/ntx_file.h"
#include "runtime/db/ntx/ntx_format.h"
#include "runtime/db/ntx/ntx_lock.h"

namespace kalvento::rt::db {

// Numbers met in a walk (pages, records): a bit each. Clearing costs what
// was met, up to a whole clear of the bits after a long walk.
class MetSet {
 public:
  // False if `i` was met already.
  bool insert(uint32_t i) {
    const size_t word = i / 64;
    if (word >= bits_.size()) [[unlikely]]
      bits_.resize(word + 1 + bits_.size() / 2, 0);
    const uint64_t mask = uint64_t{1} << (i % 64);
    if ((bits_[word] & mask) != 0) return false;
    if (bits_[word] == 0) {
      if (words_.size() < kListedWords)
        words_.push_back(static_cast<uint32_t>(word));
      else
        all_ = true;
    }
    bits_[word] |= mask;
    return true;
  }
  void clear() {
    if (all_) {
      std::fill(bits_.begin(), bits_.end(), 0);
    } else {
      for (uint32_t w : words_) bits_[w] = 0;
    }
    words_.clear();
    all_ = false;
  }

 private:
  static constexpr size_t kListedWords = 4096;
  std::vector<uint64_t> bits_;
  std::vector<uint32_t> words_;  // the words with a bit set, unless all_
  bool all_ = false;
};

// The state behind NtxFile: the open file, the cached pages, the tree
// operations and the cursor. Internal to the NTX library.
class NtxFile::Impl {
 public:
  struct Page {
    std::array<uint8_t, ntx::kPageSize> bytes{};
    bool validated = false;
    bool dirty = false;
    // For the table's journal: the page as the file holds it, kept from its
    // first change in memory until it is written.
    std::unique_ptr<std::array<uint8_t, ntx::kPageSize>> disk;
  };
  // One level of a path from the root: the page and, on the last level, the
  // item; on the levels above, the child that was descended into.
  struct Frame {
    uint32_t page;
    int idx;
  };
  using Path = std::vector<Frame>;
  // A page decoded for editing: n items, n + 1 children.
  struct Node {
    int n = 0;
    std::vector<uint32_t> child;
    std::vector<uint32_t> rec;
    std::string keys;
    void insertItem(int i, std::string_view key, uint32_t recNo, uint32_t rightChild, int keySize);
    void eraseItem(int i, int childIndex, int keySize);
  };

  ~Impl();

  [[noreturn]] void fault(const std::string& what) const;

  // File and cache.
  void openFile(const std::string& hostPath, NtxOpenMode mode);
  const uint8_t* page(uint32_t offset);     // loaded and validated
  uint8_t* rawPage(uint32_t offset);        // loaded, not validated
  uint8_t* pageForChange(uint32_t offset);  // validated, marked to be written
  Node decode(uint32_t offset);
  void encode(const Node& node, uint32_t offset);
  uint32_t allocPage();
  void freePage(uint32_t offset);
  void dropCache();
  // Before the first change of a page in memory: its bytes as on disk, for
  // the journal (journaled files only).
  void keepDiskBytes(Page& pg, uint32_t offset);
  void writePending();
  void validatePage(Page& p, uint32_t offset);
  bool pageOffsetOk(uint32_t offset) const;

  // Page reading.
  int count(const uint8_t* p) const { return ntx::Get16(p); }
  const uint8_t* item(const uint8_t* p, int k) const { return p + ntx::Get16(p + 2 + 2 * k); }
  uint32_t child(const uint8_t* p, int k) const { return ntx::Get32(item(p, k)); }
  uint32_t recAt(const uint8_t* p, int k) const { return ntx::Get32(item(p, k) + 4); }
  const char* keyAt(const uint8_t* p, int k) const {
    return reinterpret_cast<const char*>(item(p, k) + 8);
  }
  bool isLeaf(const uint8_t* p) const { return child(p, count(p)) == 0; }

  // Searching and walking. descend() leaves the path at a leaf with idx = the
  // position of the first entry not less than the target (with `upper`: the
  // first entry greater than it); settleForward() then moves the path onto that
  // entry (false: past the last entry).
  void descend(std::string_view key, bool useRec, uint32_t recNo, Path* path, bool upper = false);
  bool settleForward(Path* path);
  bool settleBackward(Path* path);
  // `walk`: the step belongs to the cursor's walk, whose pages are counted.
  bool stepForward(Path* path, bool walk = false);
  bool stepBackward(Path* path, bool walk = false);
  bool pathToFirst(Path* path);
  bool pathToLast(Path* path);
  bool findExact(std::string_view key, uint32_t recNo, Path* path);
  // The same in the order the file is read in: ascending, or from the
  // greatest key down when the header's descending flag is set.
  bool toStart(Path* path) { return header_.descending ? pathToLast(path) : pathToFirst(path); }
  bool toEnd(Path* path) { return header_.descending ? pathToFirst(path) : pathToLast(path); }
  bool stepOn(Path* path, bool walk) {
    return header_.descending ? stepBackward(path, walk) : stepForward(path, walk);
  }
  bool stepBack(Path* path, bool walk) {
    return header_.descending ? stepForward(path, walk) : stepBackward(path, walk);
  }
  // After descend(): onto the entry that comes next in reading order.
  bool settleOn(Path* path);
  bool entryEquals(const Path& path, std::string_view key, uint32_t recNo);

  // What walks and seeks check on their way (damage a sound tree never shows);
  // each is the damaged-index error. checkRootReach: the tree below the root
  // can hold every page of the file that is not on the free list. checkChild:
  // a page below a branch holds keys, all within `low` ... `high` (the keys
  // beside its pointer; null where there is none). enter(): a page below a
  // branch, not empty and, with `walk`, met for the first time in this walk.
  // walkStart/walkMeet: a walk of the cursor meets the keys in reading order
  // and each record once; it starts afresh after a jump, a change of the tree
  // or a change of direction.
  void checkRootReach();  // sets rootChecked_ when it passes
  void checkChild(uint32_t offset, const uint8_t* p, const char* low, const char* high);
  const uint8_t* enter(uint32_t offset, bool walk);
  void walkStart(int direction, bool withCurrentEntry);
  // Item `i` of page `p`, met by a walk step, against the cursor's entry.
  void walkMeet(const uint8_t* p, int i);

  // Changes.
  void insertAt(Path path, std::string_view key, uint32_t recNo);
  bool insertInLeaf(const Frame& at, std::string_view key, uint32_t recNo);
  bool removeFromLeaf(const Frame& at, bool isRoot);
  void removeAt(Path path);
  void fixUnderflow(Path& path);
  void changed();

  // Cursor.
  // The entry under the path becomes the cursor's; `walk`: met by a walk step.
  void loadCursor(bool walk = false);
  void setEof();
  bool refreshCursor();

  // Locking (shared mode).
  bool lockBegin(bool wait = true);
  void lockEnd(bool failed);
  void checkKey(std::string_view key) const;
  void checkWritable() const;

  // The writing mark (see NtxFile::interrupted). beginChange: before a change
  // of an exclusive open, the mark in the file (synced), once. endOwnMark:
  // after every change is written and synced, the mark cleared.
  void writeMark(bool set);
  void beginChange();
  void endOwnMark();
  [[noreturn]] void refuseInterrupted() const;
  // Before a descent: not interrupted, and the root checked (checkRootReach).
  void checkUsable() {
    if (interrupted_) refuseInterrupted();
    if (!rootChecked_) checkRootReach();
  }

  std::string path_;
  int fd_ = -1;
  NtxOpenMode mode_;
  ntx::NtxHeader header_;
  KeySpec spec_;
  uint64_t fileSize_ = 0;  // with the pages allocated in memory
  // What the file holds, as last read or written under the index lock (or
  // with the file to ourselves): its size and the header's bytes 2-11
  // (version, root, free list), handed to the journal with each write.
  uint64_t diskSize_ = 0;
  std::array<uint8_t, 10> diskHead_{};
  bool headerDirty_ = false;
  bool broken_ = false;
  std::vector<std::unique_ptr<Page>> pages_;
  std::vector<uint32_t> dirty_;
  uint64_t generation_ = 0;
  std::optional<ntx::OfdLock> lock_;
  int lockDepth_ = 0;
  bool mutating_ = false;

  bool journaled_ = false;    // a table's journal undoes a change cut short
  bool interrupted_ = false;  // the file holds a writing mark not ours
  bool ownMark_ = false;      // this exclusive open has set the mark
  bool rootChecked_ = false;  // checkRootReach passed (done by the first descent)
  int walkDirection_ = 0;     // 0: no walk under way; else +1 (next) or -1 (prev)
  uint64_t walkGeneration_ = 0;
  MetSet walkPages_;                             // page numbers (offset / page size)
  MetSet walkRecords_;                           // record numbers below kWalkRecordBits
  std::unordered_set<uint32_t> walkFarRecords_;  // record numbers too large for the bits

  Path cursor_;
  uint64_t cursorGeneration_ = 0;
  uint32_t curPage_ = 0;  // the page of the cursor's entry
  std::string curKey_;
  uint32_t curRec_ = 0;
  bool eof_ = true;
  bool bof_ = true;
};

// Takes the index lock for one operation (shared mode) and, when the operation
// fails, throws away what it changed in memory.
class NtxOperation {
 public:
  explicit NtxOperation(NtxFile::Impl& impl)
      : impl_(impl), exceptions_(std::uncaught_exceptions()) {
    impl_.lockBegin();
  }
  ~NtxOperation() noexcept(false) { impl_.lockEnd(std::uncaught_exceptions() > exceptions_); }
  NtxOperation(const NtxOperation&) = delete;
  NtxOperation& operator=(const NtxOperation&) = delete;

 private:
  NtxFile::Impl& impl_;
  int exceptions_;
};

}  // namespace kalvento::rt::db
