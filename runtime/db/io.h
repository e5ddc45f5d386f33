#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalvento::rt::db {

// The engine's one file layer: every write of a table, memo or index file goes
// through PwriteAll, so that a table's journal (journal.h) sees it first.
//
// Positioned reads and writes that retry short transfers and EINTR. Failures are
// RuntimeErrors naming `path`. Thread-safe; one descriptor is written by one
// thread at a time.
void PreadExact(int fd, void* buf, size_t size, uint64_t offset, const std::string& path);
// Reads up to `size` bytes; fewer only at the end of the file.
size_t PreadSome(int fd, void* buf, size_t size, uint64_t offset, const std::string& path);
void PwriteAll(int fd, const void* buf, size_t size, uint64_t offset, const std::string& path);
uint64_t FileSize(int fd, const std::string& path);
// Syncs the file's data to disk. A failure (a full disk or an I/O error of a
// network drive often shows first here) is a RuntimeError naming `path`.
void SyncData(int fd, const std::string& path);

// A range of a file about to be written, with the bytes that will be written
// and, where the writer knows them, the bytes the range holds now (`before`;
// null: not known). A writer hands them over only when it has read them under
// the lock that keeps every other writer off the range, so that they are what
// the file holds. They cover the whole range, or, when the announcement gives
// the file's size, the part of the range inside the file.
struct WriteRange {
  uint64_t offset;
  size_t size;
  const void* data;
  const void* before = nullptr;
};
// The file's size is not given.
inline constexpr uint64_t kSizeUnknown = ~uint64_t{0};

// Told before each write to a watched descriptor, with the ranges about to be
// written: one write's (`announce` false), or several announced together
// (each then still comes as a write of its own, with the same range and the
// same data pointer), with the file's size before them when the writer knows
// it (else kSizeUnknown); may write elsewhere (not to a watched descriptor)
// first.
class WriteWatcher {
 public:
  virtual void beforeWrites(int fd, const WriteRange* ranges, size_t count, bool announce,
                            uint64_t fileSize) = 0;

 protected:
  ~WriteWatcher() = default;
};
// Writes to `fd` are shown to `watcher` from now on (null: no longer).
void WatchWrites(int fd, WriteWatcher* watcher);
// Shows the watcher of `fd` (if any) the writes that follow at once, so that
// it can prepare for all of them together. `fileSize`: the file's size now,
// when the writer knows it for certain (under its lock).
void AnnounceWrites(int fd, const WriteRange* ranges, size_t count,
                    uint64_t fileSize = kSizeUnknown);
// Stops watching `fd` and closes it.
void CloseFile(int fd);
// Writes a new file (replacing any of that name only once it is synced).
void WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace kalvento::rt::db
