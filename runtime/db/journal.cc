#include "runtime/db/journal.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "runtime/clock.h"
#include "runtime/db/file_locks.h"
#include "runtime/db/journal_format.h"
#include "runtime/db/journal_playback.h"
#include "runtime/files.h"
#include "runtime/runtime_error.h"
#include "runtime/text.h"

namespace kalvento::rt::db {
namespace {

using journal::kHeaderSize;
using journal::kOperationLock;
using journal::kRepairLock;

// A writer maps the journal's first kWindow bytes and writes the entries of
// an operation there when they fit (all but the largest batches of an
// exclusive table), and clears them there: stores into the file's pages, no
// system call. A reader maps only the page with the first entry's mark.
constexpr size_t kWindow = 16384;
constexpr size_t kPeekSize = 4096;
// How far past a range the journal reads to find the end of its file.
constexpr size_t kSizeProbe = 4096;
// A repair plays back a few pages; a big exclusive batch takes longer.
constexpr Clock::Duration kRepairPatience{5000};
constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

[[noreturn]] void CannotRepair(const std::string& path, const std::string& why) {
  throw RuntimeError("Tabelle unvollständig geschrieben: " + path,
                     "das Journal eines abgebrochenen Schreibvorgangs kann nicht zurückgespielt "
                     "werden (" + why + ")");
}

// A journal file must be a file of its own: no link, no device or pipe, no
// second name for some other file.
void RequirePlainFile(int fd, const std::string& path) {
  struct stat st;
  if (::fstat(fd, &st) != 0) throw RuntimeError("Journal der Tabelle nicht lesbar: " + path);
  if (!S_ISREG(st.st_mode)) journal::CannotPlayBack(path, "keine gewöhnliche Datei");
  if (st.st_nlink > 1) journal::CannotPlayBack(path, "die Datei hat mehrere Namen");
}

// The table file's permissions and group, so that every user who may write
// the table may use the files beside it that the engine creates.
void LikeTheTable(int fd, int tableFd) {
  struct stat st;
  if (::fstat(tableFd, &st) != 0) return;
  // The group only where this user may give it; the permissions still apply.
  if (::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
  }
  if (::fchmod(fd, st.st_mode & 0666) != 0) {
  }
}

bool HasSignature(int fd, const std::string& path) {
  char head[sizeof journal::kSignature];
  return PreadSome(fd, head, sizeof head, 0, path) == sizeof head &&
         std::memcmp(head, journal::kSignature, sizeof head) == 0;
}

// Each part of [a, b) that `spans` (start -> end, disjoint) does not cover
// goes to `gap`; then [a, b) joins `spans`.
template <class Gap>
void ForEachGap(std::map<uint64_t, uint64_t>& spans, uint64_t a, uint64_t b, Gap gap) {
  if (a >= b) return;
  uint64_t at = a;
  auto it = spans.upper_bound(a);
  if (it != spans.begin() && std::prev(it)->second > a) at = std::prev(it)->second;
  while (at < b) {
    const uint64_t next = it == spans.end() ? b : std::min(b, it->first);
    if (next > at) gap(at, next);
    if (it == spans.end() || it->first >= b) break;
    at = it->second;
    ++it;
  }
  uint64_t lo = a, hi = b;
  auto first = spans.upper_bound(a);
  if (first != spans.begin() && std::prev(first)->second >= a) --first;
  auto last = first;
  while (last != spans.end() && last->first <= b) {
    lo = std::min(lo, last->first);
    hi = std::max(hi, last->second);
    ++last;
  }
  spans.erase(first, last);
  spans[lo] = hi;
}

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool SameFolder(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(journal::FolderOf(a).c_str(), &sa) == 0 &&
         ::stat(journal::FolderOf(b).c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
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
  return journal::JournalPathFor(dbfPath);
}

std::string TableJournal::AsidePathFor(const std::string& dbfPath) {
  return journal::AsidePathFor(dbfPath);
}

TableJournal::Report TableJournal::Inspect(const std::string& dbfPath) {
  const std::string path = PathFor(dbfPath);
  int fd = ::open(path.c_str(), O_RDONLY | kOpenFlags);
  if (fd < 0) {
    if (errno == ENOENT) return Report{};
    return Report{State::kRefused, path + ": " + FileErrorText(errno)};
  }
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } close{fd};
  try {
    RequirePlainFile(fd, path);
    if (FileSize(fd, path) < kHeaderSize + 4) return Report{State::kClean, {}};
    if (!HasSignature(fd, path))
      return Report{State::kRefused, "keine Journaldatei dieses Programms"};
    unsigned char mark[4] = {};
    if (PreadSome(fd, mark, 4, kHeaderSize, path) < 4 || std::memcmp(mark, "KVJE", 4) != 0)
      return Report{State::kClean, {}};
    // A read lock shows a writer's lock without taking anything from it.
    if (!TryReadLock(fd, kOperationLock, 1)) return Report{State::kLive, {}};
    Unlock(fd, kOperationLock, 1);
    int tableFd = ::open(dbfPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (tableFd < 0) return Report{State::kAbandoned, {}};
    struct Close table{tableFd};
    journal::Place place{path, dbfPath, tableFd, false};
    journal::Finding found = journal::PlayBack(fd, place, false);
    switch (found.outcome) {
      case journal::Outcome::kNothing:
        return Report{State::kClean, {}};
      case journal::Outcome::kChanged:
        return Report{State::kChanged, found.detail};
      case journal::Outcome::kRestored:
        break;
    }
    return Report{State::kAbandoned, {}};
  } catch (const RuntimeError& e) {
    return Report{State::kRefused, e.what()};
  }
}

std::unique_ptr<TableJournal> TableJournal::Open(const std::string& dbfPath, int tableFd,
                                                 bool writable, bool create) {
  std::unique_ptr<TableJournal> j(new TableJournal);
  j->path_ = PathFor(dbfPath);
  j->tablePath_ = dbfPath;
  j->tableFd_ = tableFd;
  j->tableWritable_ = writable;
  j->fd_ = ::open(j->path_.c_str(), O_RDWR | kOpenFlags);
  if (j->fd_ < 0 && errno == ENOENT && create) {
    j->fd_ = ::open(j->path_.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0600);
    if (j->fd_ >= 0) {
      LikeTheTable(j->fd_, tableFd);
    } else if (errno == EEXIST) {
      j->fd_ = ::open(j->path_.c_str(), O_RDWR | kOpenFlags);
    }
  }
  j->writable_ = j->fd_ >= 0;
  if (j->fd_ < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
    j->fd_ = ::open(j->path_.c_str(), O_RDONLY | kOpenFlags);
  if (j->fd_ < 0) {
    if (!create && errno == ENOENT) return nullptr;
    if (errno == ELOOP) journal::CannotPlayBack(j->path_, "ein Verweis (symbolischer Link)");
    throw RuntimeError("Journal der Tabelle nicht nutzbar: " + j->path_, FileErrorText(errno));
  }
  RequirePlainFile(j->fd_, j->path_);
  if (FileSize(j->fd_, j->path_) < kHeaderSize + 4) {
    if (!j->writable_) return nullptr;
    j->fillWindow();
  }
  if (!HasSignature(j->fd_, j->path_))
    journal::CannotPlayBack(j->path_, "keine Journaldatei dieses Programms");
  // Mapped whole from the start; only bytes inside the file are touched. A
  // file system that cannot map a file for writing gets its entries written.
  void* map = MAP_FAILED;
  if (j->writable_) {
    j->mapSize_ = kWindow;
    map = ::mmap(nullptr, j->mapSize_, PROT_READ | PROT_WRITE, MAP_SHARED, j->fd_, 0);
    j->mapWritable_ = map != MAP_FAILED;
  }
  if (map == MAP_FAILED) {
    j->mapSize_ = kPeekSize;
    map = ::mmap(nullptr, j->mapSize_, PROT_READ, MAP_SHARED, j->fd_, 0);
  }
  if (map == MAP_FAILED) throw RuntimeError("Journal der Tabelle nicht lesbar: " + j->path_);
  j->map_ = static_cast<unsigned char*>(map);
  std::random_device seed;
  j->number_ = seed();
  // A journal that is refused stays as it is: played back (or refused)
  // before anything is added to it.
  j->repairIfAbandoned();
  if (j->writable_) j->fillWindow();
  return j;
}

void TableJournal::fillWindow() {
  if (FileSize(fd_, path_) >= kWindow) {
    if (mapWritable_) window_ = kWindow;
    return;
  }
  // Written under the lock, so that no user's entries are overwritten: the
  // header of a new journal, and zeros up to the end of the window, so that
  // the entries written into the mapping always land inside the file, on
  // blocks it already has.
  WaitWriteLock(fd_, kOperationLock, 1);
  try {
    const uint64_t now = FileSize(fd_, path_);
    if (now < kWindow) {
      std::string zeros(kWindow, '\0');
      if (now < kHeaderSize + 4) {
        std::memcpy(zeros.data(), journal::kSignature, sizeof journal::kSignature);
        PwriteAll(fd_, zeros.data(), zeros.size(), 0, path_);
      } else {
        PwriteAll(fd_, zeros.data(), kWindow - now, now, path_);
      }
    }
  } catch (...) {
    Unlock(fd_, kOperationLock, 1);
    throw;
  }
  Unlock(fd_, kOperationLock, 1);
  if (mapWritable_) window_ = kWindow;
}

TableJournal::~TableJournal() {
  try {
    finish();
  } catch (const RuntimeError&) {
    // Left in the journal: the next user of the table repairs it.
  }
  for (const Slot& s : slots_) WatchWrites(s.fd, nullptr);
  if (map_ != nullptr) ::munmap(map_, mapSize_);
  if (fd_ >= 0) ::close(fd_);
}

bool TableJournal::watch(int fd, Role role, const std::string& filePath) {
  if (!writable_) return false;
  std::string name;
  if (role == Role::kMemo) {
    // Played back by its name beside the table; through a link only when
    // the table too was reached through one.
    name = std::string(journal::BaseName(filePath));
    if (!SameFolder(filePath, tablePath_) || (IsLink(filePath) && !IsLink(tablePath_)))
      return false;
  } else if (role == Role::kIndex) {
    // An index elsewhere, or behind a link, keeps its own mark instead.
    name = std::string(journal::BaseName(filePath));
    if (!journal::PlainFileName(name) || !SameFolder(filePath, tablePath_) || IsLink(filePath))
      return false;
    const std::string table(journal::BaseName(tablePath_));
    if (EqualsIgnoreCase(name, table) || EqualsIgnoreCase(name, journal::BaseName(path_)))
      return false;
  }
  auto it = slotOf_.find(fd);
  Slot slot{fd, static_cast<uint8_t>(role), name, filePath};
  if (it == slotOf_.end()) {
    if (slots_.size() > 0xFFFF) return false;
    slotOf_[fd] = slots_.size();
    slots_.push_back(std::move(slot));
  } else {
    // A descriptor number used again by another file.
    slots_[it->second] = std::move(slot);
  }
  WatchWrites(fd, this);
  return true;
}

void TableJournal::removeIfClean() {
  if (writable_ && !locked_ && !hasEntries()) ::unlink(path_.c_str());
}

bool TableJournal::hasEntries() const {
  return std::memcmp(map_ + kHeaderSize, "KVJE", 4) == 0;
}

bool TableJournal::repairIfAbandoned() {
  if (locked_ || !hasEntries()) return false;
  Clock& clock = CurrentClock();
  const Clock::TimePoint deadline = clock.now() + kRepairPatience;
  for (;;) {
    if (writable_) {
      if (TryWriteLock(fd_, kOperationLock, 1)) {
        bool repaired = false;
        try {
          if (hasEntries()) {
            repairLocked();
            repaired = true;
          }
        } catch (...) {
          Unlock(fd_, kOperationLock, 1);
          throw;
        }
        Unlock(fd_, kOperationLock, 1);
        return repaired;
      }
    } else if (TryReadLock(fd_, kOperationLock, 1)) {
      Unlock(fd_, kOperationLock, 1);
      if (!hasEntries()) return false;
      CannotRepair(path_, "keine Schreibberechtigung");
    }
    // The lock is held: by a living writer, whose operation is under way as
    // in any shared table, or by a repair, whose end is worth waiting for.
    if (TryReadLock(fd_, kRepairLock, 1)) {
      Unlock(fd_, kRepairLock, 1);
      return false;
    }
    if (clock.now() >= deadline)
      throw RuntimeError("Tabelle wird gerade repariert: " + tablePath_,
                         "ein anderes Programm spielt das Journal " + path_ +
                             " zurück; bitte später noch einmal versuchen");
    clock.sleepFor(Clock::Duration(1));
    if (!hasEntries()) return false;
  }
}

void TableJournal::repairLocked(bool own) {
  // Readers that meet the journal meanwhile wait for the end of the repair.
  WaitWriteLock(fd_, kRepairLock, 1);
  try {
    journal::Place place{path_, tablePath_, tableFd_, tableWritable_};
    journal::Finding found = journal::PlayBack(fd_, place, true, !own);
    if (found.outcome == journal::Outcome::kChanged) keepAside(found.end);
    clearEntries();
  } catch (...) {
    Unlock(fd_, kRepairLock, 1);
    throw;
  }
  Unlock(fd_, kRepairLock, 1);
}

void TableJournal::keepAside(uint64_t size) {
  // A copy under another name; the journal itself stays, cleared, since other
  // users have it open and lock it.
  const std::string aside = AsidePathFor(tablePath_);
  const std::string temp = aside + ".tmp" + std::to_string(::getpid());
  ::unlink(temp.c_str());
  int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0600);
  if (out < 0) CannotRepair(path_, aside + ": " + FileErrorText(errno));
  try {
    LikeTheTable(out, tableFd_);
    std::string chunk;
    for (uint64_t at = 0; at < size; at += chunk.size()) {
      chunk.resize(static_cast<size_t>(std::min<uint64_t>(size - at, 1u << 20)));
      PreadExact(fd_, chunk.data(), chunk.size(), at, path_);
      PwriteAll(out, chunk.data(), chunk.size(), at, aside);
    }
    SyncData(out, aside);
  } catch (...) {
    ::close(out);
    ::unlink(temp.c_str());
    throw;
  }
  ::close(out);
  if (::rename(temp.c_str(), aside.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    CannotRepair(path_, aside + ": " + FileErrorText(err));
  }
}

void TableJournal::clearEntries() {
  // The playback's mark and the first entry's mark in one write.
  static const char kCleared[kHeaderSize - journal::kRestoreMarkOffset + 4] = {};
  PwriteAll(fd_, kCleared, sizeof kCleared, journal::kRestoreMarkOffset, path_);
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
  WaitWriteLock(fd_, kOperationLock, 1);
  locked_ = true;
  end_ = kHeaderSize;
  ++number_;
  pending_.clear();
  journaled_.clear();
  announced_.clear();
  for (Slot& s : slots_) s.recorded = false;
  try {
    // Under the lock, entries can only be a dead writer's.
    if (hasEntries()) repairLocked();
  } catch (...) {
    locked_ = false;
    Unlock(fd_, kOperationLock, 1);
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
    if (locked_ && end_ > kHeaderSize) repairLocked(true);
  } catch (const RuntimeError&) {
  }
  locked_ = false;
  announced_.clear();
  Unlock(fd_, kOperationLock, 1);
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
    // The first entry's mark: the operation is over.
    if (window_ > 0) {
      std::memset(map_ + kHeaderSize, 0, 4);
    } else {
      static const char kCleared[4] = {};
      PwriteAll(fd_, kCleared, sizeof kCleared, kHeaderSize, path_);
    }
    if (DurableWrites()) SyncData(fd_, path_);
  }
  locked_ = false;
  announced_.clear();
  Unlock(fd_, kOperationLock, 1);
}

void TableJournal::append(uint16_t kind, size_t slot, uint64_t offset, const void* payload,
                          size_t size) {
  journal::EntryHead head{journal::kEntryMark, number_,
                          kind,                static_cast<uint16_t>(slot),
                          static_cast<uint32_t>(size), offset,
                          0};
  head.check = journal::EntryCheck(head, payload, size);
  pending_.append(reinterpret_cast<const char*>(&head), sizeof head);
  pending_.append(static_cast<const char*>(payload), size);
}

void TableJournal::writeEntries() {
  if (pending_.empty()) return;
  // Stores into the mapping reach the file's pages at once, as a write would:
  // whoever reads the journal after this process is killed finds them there.
  // A fdatasync of the journal writes them to the disk like written bytes.
  if (end_ + pending_.size() <= window_) {
    std::memcpy(map_ + end_, pending_.data(), pending_.size());
  } else {
    PwriteAll(fd_, pending_.data(), pending_.size(), end_, path_);
  }
  end_ += pending_.size();
  pending_.clear();
  // The originals reach the disk before the change does.
  if (DurableWrites()) SyncData(fd_, path_);
}

uint64_t TableJournal::sizeBefore(Slot& slot, const WriteRange& first, std::string* read) {
  const size_t piece = std::min<size_t>(first.size, journal::kMaxPayload);
  if (first.before == nullptr && piece > 0) {
    // Read anyway for the range's before, and a little past it: a read of a
    // regular file comes back short only where the file ends, which then
    // gives its size. A write at the end of a file (a record appended or
    // filled in, a memo) needs no fstat.
    read->resize(piece + kSizeProbe);
    ssize_t got;
    do {
      got = ::pread(slot.fd, read->data(), read->size(), static_cast<off_t>(first.offset));
    } while (got < 0 && errno == EINTR);
    if (got < 0) throw RuntimeError("Lesefehler: " + slot.path, FileErrorText(errno));
    const size_t all = static_cast<size_t>(got);
    read->resize(std::min(all, piece));
    if (all < piece + kSizeProbe && (all > 0 || first.offset == 0)) return first.offset + all;
  }
  const uint64_t size = FileSize(slot.fd, slot.path);
  if (read->size() > 0 && first.offset + read->size() > size)
    read->resize(static_cast<size_t>(first.offset < size ? size - first.offset : 0));
  return size;
}

void TableJournal::beforeWrites(int fd, const WriteRange* ranges, size_t count, bool announce,
                                uint64_t fileSize) {
  if (!announce) {
    // A write announced before: journaled then.
    for (auto it = announced_.begin(); it != announced_.end(); ++it) {
      if (it->fd == fd && it->offset == ranges[0].offset && it->size == ranges[0].size &&
          it->data == ranges[0].data) {
        announced_.erase(it);
        return;
      }
    }
  }
  if (!locked_) {
    // An exclusive table's changes: one operation until finishBatch().
    if (!batch_) return;
    lockAndRepair();
  }
  auto found = slotOf_.find(fd);
  if (found == slotOf_.end() || count == 0) return;
  const size_t index = found->second;
  Slot& slot = slots_[index];
  std::string firstRead;  // the first range's bytes, when read to learn the size
  if (!slot.recorded) {
    slot.originalSize = fileSize != kSizeUnknown ? fileSize : sizeBefore(slot, ranges[0], &firstRead);
    slot.size = slot.originalSize;
    std::string payload(1, static_cast<char>(slot.role));
    payload += slot.name;
    append(journal::kFileEntry, index, slot.originalSize, payload.data(), payload.size());
    slot.recorded = true;
  }
  for (size_t r = 0; r < count; ++r) {
    const WriteRange& range = ranges[r];
    const char* data = static_cast<const char*>(range.data);
    const char* known = static_cast<const char*>(range.before);
    for (size_t done = 0; done < range.size;) {
      const size_t piece = std::min<size_t>(range.size - done, journal::kMaxPayload);
      const uint64_t at = range.offset + done;
      std::string_view before;
      const std::string_view* have = nullptr;
      if (known != nullptr) {
        // What the writer read: the whole piece, or its part inside the file.
        size_t inFile = piece;
        if (fileSize != kSizeUnknown)
          inFile = at >= fileSize ? 0 : static_cast<size_t>(std::min<uint64_t>(piece, fileSize - at));
        before = std::string_view(known + done, inFile);
        have = &before;
      } else if (r == 0 && done == 0 && !firstRead.empty()) {
        before = firstRead;
        have = &before;
      }
      journalRange(slot, index, at, piece, data + done, have);
      done += piece;
    }
    if (announce) announced_.push_back(Announced{fd, range.offset, range.size, range.data});
  }
  writeEntries();
}

void TableJournal::journalRange(Slot& slot, size_t index, uint64_t offset, size_t size,
                                const void* data, const std::string_view* known) {
  // What the range holds now: the originals where this operation has not
  // written yet, and what the playback will find if this write never happens.
  std::string read;
  std::string_view before;
  if (known != nullptr) {
    before = *known;
  } else if (offset < slot.size) {
    read.resize(static_cast<size_t>(std::min<uint64_t>(size, slot.size - offset)));
    read.resize(PreadSome(slot.fd, read.data(), read.size(), offset, slot.path));
    before = read;
  }
  const uint64_t originalEnd = std::min<uint64_t>(offset + before.size(), slot.originalSize);
  if (offset < originalEnd) {
    ForEachGap(journaled_[index], offset, originalEnd, [&](uint64_t a, uint64_t b) {
      append(journal::kOriginalEntry, index, a, before.data() + (a - offset), b - a);
    });
  }
  journal::WriteInfo info{size, before.size(), journal::Hash(before.data(), before.size()),
                          journal::Hash(data, size)};
  append(journal::kWriteEntry, index, offset, &info, sizeof info);
  slot.size = std::max<uint64_t>(slot.size, offset + size);
}

}  // namespace kalvento::rt::db
