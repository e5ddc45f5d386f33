/*
 * Wraps positioned reads and writes with EINTR retries and error messages naming the path. A
 * process-wide map, guarded by watchMutex, ties a descriptor to a WriteWatcher. PwriteAll calls
 * that watcher before each single write, and AnnounceWrites lets a caller report a batch of writes
 * together with the new file size. WriteWholeFile replaces a file through a temporary file and a
 * rename.
 */
#include "runtime/db/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "runtime/files.h"
#include "runtime/runtime_error.h"

namespace kalvento::rt::db {
namespace {

std::mutex watchMutex;
// A function-local static, so the map exists before any caller first uses it.
std::unordered_map<int, WriteWatcher*>& Watchers() {
  static std::unordered_map<int, WriteWatcher*> watchers;
  return watchers;
}

WriteWatcher* WatcherOf(int fd) {
  std::lock_guard<std::mutex> hold(watchMutex);
  auto& all = Watchers();
  // When no watcher is registered at all, this returns early.
  if (all.empty()) return nullptr;
  auto it = all.find(fd);
  return it == all.end() ? nullptr : it->second;
}

}  // namespace

void WatchWrites(int fd, WriteWatcher* watcher) {
  std::lock_guard<std::mutex> hold(watchMutex);
  if (watcher == nullptr) {
    Watchers().erase(fd);
  } else {
    Watchers()[fd] = watcher;
  }
}

void AnnounceWrites(int fd, const WriteRange* ranges, size_t count, uint64_t fileSize) {
  if (WriteWatcher* watcher = WatcherOf(fd))
    watcher->beforeWrites(fd, ranges, count, true, fileSize);
}

void CloseFile(int fd) {
  if (fd < 0) return;
  // The watcher is dropped before close because the system may hand the same descriptor number to
  // a newly opened file.
  WatchWrites(fd, nullptr);
  ::close(fd);
}


size_t PreadSome(int fd, void* buf, size_t size, uint64_t offset, const std::string& path) {
  size_t done = 0;
  char* p = static_cast<char*>(buf);
  while (done < size) {
    ssize_t n = ::pread(fd, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw RuntimeError("Lesefehler: " + path, FileErrorText(errno));
    }
    // End of file ends the loop, so the result can be shorter than `size`.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void PreadExact(int fd, void* buf, size_t size, uint64_t offset, const std::string& path) {
  if (PreadSome(fd, buf, size, offset, path) != size)
    throw RuntimeError("Datei zu kurz: " + path,
                       "Lesen bei Position " + std::to_string(offset) + " hinter dem Dateiende");
}

void PwriteAll(int fd, const void* buf, size_t size, uint64_t offset, const std::string& path) {
  if (WriteWatcher* watcher = WatcherOf(fd)) {
    const WriteRange range{offset, size, buf};
    // The watcher is told before the bytes are written, with kSizeUnknown because a single write
    // does not state the file size.
    watcher->beforeWrites(fd, &range, 1, false, kSizeUnknown);
  }
  size_t done = 0;
  const char* p = static_cast<const char*>(buf);
  while (done < size) {
    ssize_t n = ::pwrite(fd, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw RuntimeError("Schreibfehler: " + path, FileErrorText(errno));
    }
    done += static_cast<size_t>(n);
  }
}

uint64_t FileSize(int fd, const std::string& path) {
  struct stat st;
  if (::fstat(fd, &st) != 0)
    throw RuntimeError("Datei nicht lesbar: " + path, FileErrorText(errno));
  return static_cast<uint64_t>(st.st_size);
}

void SyncData(int fd, const std::string& path) {
  if (::fdatasync(fd) != 0)
    throw RuntimeError("Datei kann nicht auf den Datenträger geschrieben werden: " + path,
                       FileErrorText(errno));
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  // Written beside the target and renamed over it: a crash leaves the old file or
  // the new one, and whoever still has the old one open keeps reading it.
  std::string temp = path + ".tmp" + std::to_string(::getpid());
  // The process id in the temporary name keeps two processes writing the same target from sharing
  // one temporary file.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw RuntimeError("Datei kann nicht angelegt werden: " + path, FileErrorText(errno));
  try {
    PwriteAll(fd, bytes.data(), bytes.size(), 0, path);
    // Syncing before the rename means the renamed file already holds its data on disk.
    SyncData(fd, path);
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  ::close(fd);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    // errno is saved first because the unlink below may overwrite it.
    int err = errno;
    ::unlink(temp.c_str());
    throw RuntimeError("Datei kann nicht angelegt werden: " + path, FileErrorText(err));
  }
}

}  // namespace kalvento::rt::db
