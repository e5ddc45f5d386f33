#include "runtime/db/journal.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "runtime/db/file_locks.h"
#include "runtime/runtime_error.h"

namespace kalvento::rt::db {
namespace {

constexpr uint64_t kHeaderSize = 512;
constexpr char kSignature[16] = "KALVENTO-UNDO-1";
constexpr uint32_t kEntryMark = 0x454A564B;  // "KVJE"
constexpr uint32_t kFileEntry = 1;
constexpr uint32_t kBytesEntry = 2;
constexpr int64_t kJournalLock = 1000000000;
constexpr size_t kMapSize = 4096;
// A journal bigger than this is no journal of ours: not read.
constexpr uint64_t kMaxJournal = uint64_t{1} << 34;

struct EntryHead {
  uint32_t mark;
  uint32_t number;
  uint32_t kind;
  uint32_t slot;
  uint64_t offset;
  uint32_t length;
  uint32_t checksum;
};
static_assert(sizeof(EntryHead) == 32);

uint32_t Checksum(EntryHead head, const char* bytes, size_t size) {
  head.checksum = 0;
  uint32_t h = 2166136261u;
  auto mix = [&h](const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  };
  mix(reinterpret_cast<const unsigned char*>(&head), sizeof head);
  mix(reinterpret_cast<const unsigned char*>(bytes), size);
  return h;
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

// A read of the journal that fails is no entry.
bool ReadAt(int fd, void* buf, size_t size, uint64_t offset) {
  try {
    return PreadSome(fd, buf, size, offset, "") == size;
  } catch (const RuntimeError&) {
    return false;
  }
}

[[noreturn]] void CannotRepair(const std::string& path, const std::string& why) {
  throw RuntimeError("Tabelle unvollständig geschrieben: " + path,
                     "das Journal eines abgebrochenen Schreibvorgangs kann nicht zurückgespielt "
                     "werden (" + why + ")");
}

}  // namespace

bool& DurableWrites() {
  static bool durable = [] {
    const char* v = std::getenv("KALVENTO_DURABLE");
    return v != nullptr && std::strcmp(v, "1") == 0;
  }();
  return durable;
}

std::string TableJournal::PathFor(const std::string& dbfPath) {
  size_t slash = dbfPath.rfind('/');
  size_t dot = dbfPath.rfind('.');
  bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  std::string stem = hasExt ? dbfPath.substr(0, dot) : dbfPath;
  bool upper = hasExt && dot + 1 < dbfPath.size() && dbfPath[dot + 1] >= 'A' &&
               dbfPath[dot + 1] <= 'Z';
  return stem + (upper ? ".KVJ" : ".kvj");
}

TableJournal::State TableJournal::Inspect(const std::string& dbfPath) {
  std::string path = PathFor(dbfPath);
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return State::kNone;
  unsigned char mark[4] = {};
  bool entries = ReadAt(fd, mark, 4, kHeaderSize) && std::memcmp(mark, "KVJE", 4) == 0;
  State state = State::kClean;
  if (entries) {
    // A read lock shows a writer's lock without taking anything from it.
    if (TryReadLock(fd, kJournalLock, 1)) {
      Unlock(fd, kJournalLock, 1);
      state = State::kAbandoned;
    } else {
      state = State::kLive;
    }
  }
  ::close(fd);
  return state;
}

std::unique_ptr<TableJournal> TableJournal::Open(const std::string& dbfPath, bool create) {
  std::unique_ptr<TableJournal> j(new TableJournal);
  j->path_ = PathFor(dbfPath);
  j->fd_ = ::open(j->path_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0),
                  0666);
  j->writable_ = j->fd_ >= 0;
  if (j->fd_ < 0 && !create) j->fd_ = ::open(j->path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (j->fd_ < 0) {
    if (!create && errno == ENOENT) return nullptr;
    throw RuntimeError("Journal der Tabelle nicht nutzbar: " + j->path_, std::strerror(errno));
  }
  if (FileSize(j->fd_, j->path_) < kHeaderSize + 4) {
    if (!j->writable_) return nullptr;
    // Written once, under the lock, so that no user's entries are overwritten.
    WaitWriteLock(j->fd_, kJournalLock, 1);
    try {
      if (FileSize(j->fd_, j->path_) < kHeaderSize + 4) {
        std::string head(kHeaderSize + sizeof(EntryHead), '\0');
        std::memcpy(head.data(), kSignature, sizeof kSignature);
        PwriteAll(j->fd_, head.data(), head.size(), 0, j->path_);
      }
    } catch (...) {
      Unlock(j->fd_, kJournalLock, 1);
      throw;
    }
    Unlock(j->fd_, kJournalLock, 1);
  }
  void* map = ::mmap(nullptr, kMapSize, PROT_READ, MAP_SHARED, j->fd_, 0);
  if (map == MAP_FAILED) throw RuntimeError("Journal der Tabelle nicht lesbar: " + j->path_);
  j->map_ = static_cast<const unsigned char*>(map);
  std::random_device seed;
  j->number_ = seed();
  j->repairIfAbandoned();
  return j;
}

TableJournal::~TableJournal() {
  try {
    finish();
  } catch (const RuntimeError&) {
    // Left in the journal: the next user of the table repairs it.
  }
  for (const Slot& s : slots_) WatchWrites(s.fd, nullptr);
  if (map_ != nullptr) ::munmap(const_cast<unsigned char*>(map_), kMapSize);
  if (fd_ >= 0) ::close(fd_);
}

void TableJournal::watch(int fd, const std::string& filePath) {
  if (!writable_) return;
  auto it = slotOf_.find(fd);
  if (it == slotOf_.end()) {
    slotOf_[fd] = slots_.size();
    slots_.push_back(Slot{fd, Absolute(filePath)});
  } else {
    // A descriptor number used again by another file.
    slots_[it->second] = Slot{fd, Absolute(filePath)};
  }
  WatchWrites(fd, this);
}

void TableJournal::removeIfClean() {
  if (writable_ && !locked_ && !hasEntries()) ::unlink(path_.c_str());
}

bool TableJournal::hasEntries() const {
  return std::memcmp(map_ + kHeaderSize, "KVJE", 4) == 0;
}

bool TableJournal::repairIfAbandoned() {
  if (locked_ || !hasEntries()) return false;
  if (!writable_) {
    if (!TryReadLock(fd_, kJournalLock, 1)) return false;  // a living writer
    Unlock(fd_, kJournalLock, 1);
    CannotRepair(path_, "keine Schreibberechtigung");
  }
  if (!TryWriteLock(fd_, kJournalLock, 1)) return false;  // a living writer
  bool repaired = false;
  try {
    if (hasEntries()) {
      repairLocked();
      repaired = true;
    }
  } catch (...) {
    Unlock(fd_, kJournalLock, 1);
    throw;
  }
  Unlock(fd_, kJournalLock, 1);
  return repaired;
}

void TableJournal::repairLocked() {
  const uint64_t size = std::min(FileSize(fd_, path_), kMaxJournal);
  struct Change {
    uint32_t slot;
    uint64_t offset;
    std::string bytes;
  };
  std::map<uint32_t, std::pair<std::string, uint64_t>> files;  // slot -> path, size
  std::vector<Change> changes;
  uint64_t at = kHeaderSize;
  uint32_t number = 0;
  while (at + sizeof(EntryHead) <= size) {
    EntryHead head;
    if (!ReadAt(fd_, &head, sizeof head, at) || head.mark != kEntryMark) break;
    if (at == kHeaderSize) number = head.number;
    if (head.number != number || at + sizeof head + head.length > size) break;
    std::string bytes(head.length, '\0');
    if (!ReadAt(fd_, bytes.data(), bytes.size(), at + sizeof head)) break;
    if (Checksum(head, bytes.data(), bytes.size()) != head.checksum) break;  // torn
    if (head.kind == kFileEntry) {
      files[head.slot] = {bytes, head.offset};
    } else if (head.kind == kBytesEntry && files.count(head.slot) > 0) {
      changes.push_back(Change{head.slot, head.offset, std::move(bytes)});
    }
    at += sizeof head + head.length;
  }
  std::map<uint32_t, int> fds;
  auto release = [&] {
    for (auto& [slot, fd] : fds) ::close(fd);
  };
  try {
    for (auto& [slot, file] : files) {
      int fd = ::open(file.first.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0) {
        if (errno == ENOENT) continue;  // replaced as a whole since: nothing to undo
        CannotRepair(path_, file.first + ": " + std::strerror(errno));
      }
      fds[slot] = fd;
    }
    // Latest first: a range written twice gets its oldest bytes last.
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
      auto fd = fds.find(it->slot);
      if (fd != fds.end())
        PwriteAll(fd->second, it->bytes.data(), it->bytes.size(), it->offset,
                  files[it->slot].first);
    }
    for (auto& [slot, fd] : fds) {
      const auto& [filePath, originalSize] = files[slot];
      if (FileSize(fd, filePath) > originalSize &&
          ::ftruncate(fd, static_cast<off_t>(originalSize)) != 0)
        CannotRepair(path_, filePath + ": " + std::strerror(errno));
      SyncData(fd, filePath);
    }
  } catch (...) {
    release();
    throw;
  }
  release();
  static const char kCleared[4] = {};
  PwriteAll(fd_, kCleared, sizeof kCleared, kHeaderSize, path_);
  SyncData(fd_, path_);
}

void TableJournal::begin() {
  if (!writable_) return;
  if (depth_++ > 0 || batch_) return;
  try {
    lockAndRepair();
  } catch (...) {
    depth_ = 0;
    throw;
  }
}

void TableJournal::lockAndRepair() {
  WaitWriteLock(fd_, kJournalLock, 1);
  locked_ = true;
  end_ = kHeaderSize;
  ++number_;
  pending_.clear();
  journaled_.clear();
  for (Slot& s : slots_) s.recorded = false;
  try {
    // Under the lock, entries can only be a dead writer's.
    if (hasEntries()) repairLocked();
  } catch (...) {
    locked_ = false;
    Unlock(fd_, kJournalLock, 1);
    throw;
  }
}

void TableJournal::end(bool failed) {
  if (!writable_ || depth_ == 0) return;
  if (--depth_ > 0 || batch_) return;
  if (!failed) {
    finish();
    return;
  }
  // Nothing of a failed operation may stay: back to the bytes it began with.
  // Should that fail too, the journal stays for the next user to repair.
  try {
    if (locked_ && end_ > kHeaderSize) repairLocked();
  } catch (const RuntimeError&) {
  }
  locked_ = false;
  Unlock(fd_, kJournalLock, 1);
}

void TableJournal::finishBatch() {
  if (depth_ == 0) finish();
}

void TableJournal::finish() {
  if (!locked_) return;
  if (end_ > kHeaderSize) {
    if (DurableWrites()) {
      for (const Slot& s : slots_) {
        if (s.recorded) SyncData(s.fd, s.path);
      }
    }
    static const char kCleared[4] = {};
    PwriteAll(fd_, kCleared, sizeof kCleared, kHeaderSize, path_);
    if (DurableWrites()) SyncData(fd_, path_);
  }
  locked_ = false;
  Unlock(fd_, kJournalLock, 1);
}

void TableJournal::append(uint32_t kind, uint32_t slot, uint64_t offset, const std::string& bytes) {
  EntryHead head{kEntryMark, number_, kind, slot, offset, static_cast<uint32_t>(bytes.size()), 0};
  head.checksum = Checksum(head, bytes.data(), bytes.size());
  pending_.append(reinterpret_cast<const char*>(&head), sizeof head);
  pending_ += bytes;
}

void TableJournal::writeEntries() {
  if (pending_.empty()) return;
  PwriteAll(fd_, pending_.data(), pending_.size(), end_, path_);
  end_ += pending_.size();
  pending_.clear();
  // The originals reach the disk before the change does.
  if (DurableWrites()) SyncData(fd_, path_);
}

void TableJournal::beforeWrites(int fd, const WriteRange* ranges, size_t count) {
  if (!locked_) {
    // An exclusive table's changes: one operation until finishBatch().
    if (!batch_) return;
    lockAndRepair();
  }
  auto found = slotOf_.find(fd);
  if (found == slotOf_.end()) return;
  Slot& slot = slots_[found->second];
  if (!slot.recorded) {
    slot.originalSize = FileSize(fd, slot.path);
    append(kFileEntry, static_cast<uint32_t>(found->second), slot.originalSize, slot.path);
    slot.recorded = true;
  }
  for (size_t r = 0; r < count; ++r) {
    const uint64_t offset = ranges[r].offset;
    // Bytes past the original end go with the cut back to that size.
    const uint64_t end = std::min<uint64_t>(offset + ranges[r].size, slot.originalSize);
    if (offset >= end) continue;
    const auto key = std::make_pair(found->second, offset);
    auto it = journaled_.upper_bound(key);
    bool covered = false;
    if (it != journaled_.begin()) {
      --it;
      covered = it->first.first == found->second && it->first.second + it->second >= end;
    }
    if (!covered) {
      std::string original(end - offset, '\0');
      PreadExact(fd, original.data(), original.size(), offset, slot.path);
      append(kBytesEntry, static_cast<uint32_t>(found->second), offset, original);
      journaled_[key] = std::max(journaled_[key], end - offset);
    }
  }
  writeEntries();
}

}  // namespace kalvento::rt::db
