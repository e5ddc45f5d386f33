#include "runtime/file_move.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/host_path.h"

namespace kalvento::rt {
namespace {

using Step = MoveResult::Step;

MoveResult Fail(Step step, int err) { return MoveResult{err, step}; }

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The whole file, or an errno.
int ReadAll(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return 0;
}

// Renames within one file system, failing with EEXIST when `dst` is there.
// File systems that cannot refuse in the rename itself get a hard link and
// the removal of the old name; those without hard links a look and a rename.
int RenameNoReplace(const std::string& src, const std::string& dst) {
  if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(src.c_str(), dst.c_str()) == 0) return ::unlink(src.c_str()) == 0 ? 0 : errno;
  if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  struct stat st;
  if (::lstat(dst.c_str(), &st) == 0) return EEXIST;
  return ::rename(src.c_str(), dst.c_str()) == 0 ? 0 : errno;
}

// Copies across file systems: into a temporary file beside the target, checked
// against the source, then put into place without replacing.
MoveResult CopyThenRemove(const std::string& src, const std::string& dst, mode_t mode) {
  std::string bytes;
  if (int err = ReadAll(src, bytes)) return Fail(Step::kSource, err);
  std::string tmp = FolderOf(dst) + "/.kalvento-move-XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return Fail(Step::kTarget, errno);
  int err = 0;
  if (::fchmod(fd, mode & 07777) != 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return Fail(Step::kTarget, err);
  }
  std::string back;
  if (int readErr = ReadAll(tmp, back); readErr != 0 || back != bytes) {
    ::unlink(tmp.c_str());
    return Fail(Step::kVerify, readErr != 0 ? readErr : EIO);
  }
  if ((err = RenameNoReplace(tmp, dst)) != 0) {
    ::unlink(tmp.c_str());
    return Fail(Step::kTarget, err);
  }
  if (::unlink(src.c_str()) != 0) return Fail(Step::kRemoveSource, errno);
  return MoveResult{};
}

}  // namespace

MoveResult MoveFile(std::string_view from, std::string_view to) {
  return MoveHostFile(HostPath(from), HostPath(to));
}

MoveResult MoveHostFile(const std::string& src, const std::string& dst) {
  struct stat st;
  if (::lstat(src.c_str(), &st) != 0) return Fail(Step::kSource, errno);
  if (!S_ISREG(st.st_mode)) return Fail(Step::kSource, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  int err = RenameNoReplace(src, dst);
  if (err == 0) return MoveResult{};
  if (err != EXDEV) return Fail(Step::kTarget, err);
  return CopyThenRemove(src, dst, st.st_mode);
}

}  // namespace kalvento::rt
