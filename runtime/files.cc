/*
 * Reads and writes whole files on DOS paths (through HostPath) and on host paths, and turns errno
 * values into German messages. Reads loop over read or pread, retrying on EINTR; ReadOpenPlainFile
 * stops at a limit and says whether more was there. MemoWrit and MemoWritPrivate write a temporary
 * file in the target's folder and rename it over the name, so the name holds the old or the new
 * contents, never a partial write. MemoWrit follows links and keeps an existing file's mode and
 * owner; MemoWritPrivate replaces the name with a 0600 file. CreateNewFile only creates.
 */
#include "runtime/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/host_path.h"

namespace kalvento::rt {
namespace {

WriteResult Failed(int err) { return WriteResult{false, FileErrorText(err), err}; }

// write may take only part of the text, so it loops; EINTR retries, any other error returns false
// with errno left for the caller.
bool WriteAll(int fd, std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path names once symbolic links in its last part are followed
// (a link to a link included); the path itself when it is no link. A link
// whose target is not there gives that target, so a write creates it.
std::string FollowLinks(std::string path) {
  // After 40 hops the path reached is returned as it is, even if it is still a link.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    // A link's st_size is its target's length; 0 falls back to 4096. The extra byte lets a reply
    // that fills the buffer be seen as cut off, and then the path itself is returned.
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<size_t>(n) >= target.size()) return path;
    target.resize(static_cast<size_t>(n));
    // A relative target counts from the link's folder: "/d/memo.txt" pointing to "../x" gives
    // "/d/../x".
    path = target.starts_with('/') ? target : FolderOf(path) + "/" + target;
  }
  return path;
}

}  // namespace

ReadResult ReadFile(std::string_view path) {
  std::string host = HostPath(path);
  ReadResult result;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file, or a path through a non-folder, is reported as missing with no error code
    // and empty text.
    if (errno == ENOENT || errno == ENOTDIR) {
      result.missing = true;
    } else {
      result.code = errno;
      result.error = FileErrorText(errno);
    }
    return result;
  }
  struct stat st;
  // The size is only a hint for plain files; other kinds read until end of data without a reserve.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    result.text.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.code = errno;
      result.error = FileErrorText(errno);
      // Text read before the error is dropped, so text is empty whenever code is set.
      result.text.clear();
      break;
    }
    if (n == 0) break;
    result.text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return result;
}

// Missing, unreadable and empty files all give an empty string here.
std::string MemoRead(std::string_view path) { return ReadFile(path).text; }

namespace {

PlainRead OpenAndRead(const std::string& hostPath, size_t limit, int noFollow) {
  PlainRead result;
  // O_NONBLOCK keeps the open from waiting on a FIFO, O_NOCTTY keeps a terminal from becoming the
  // controlling one; noFollow is O_NOFOLLOW or 0.
  int fd = ::open(hostPath.c_str(), O_RDONLY | noFollow | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      result.missing = true;
    } else if (errno == ELOOP || errno == ENXIO || errno == EISDIR) {
      // ELOOP is what O_NOFOLLOW gives for a final symbolic link; these codes count as notPlain,
      // not as an error.
      result.notPlain = true;
    } else {
      result.code = errno;
    }
    return result;
  }
  result = ReadOpenPlainFile(fd, limit);
  ::close(fd);
  return result;
}

}  // namespace

// Sizes the buffer from fstat, capped at limit, and fills it with pread from offset 0, so the
// descriptor's position is neither used nor moved. With limit 100 and a 250-byte file: 100 bytes
// are read, the one-byte probe at offset 100 succeeds, and truncated is true.
PlainRead ReadOpenPlainFile(int fd, size_t limit) {
  PlainRead result;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result.notPlain = true;
    return result;
  }
  result.text.resize(std::min<size_t>(limit, static_cast<size_t>(st.st_size)));
  size_t have = 0;
  for (;;) {
    if (have == result.text.size()) {
      if (have >= limit) {
        char extra;
        ssize_t more;
        while ((more = ::pread(fd, &extra, 1, static_cast<off_t>(have))) < 0 && errno == EINTR) {
        }
        result.truncated = more > 0;
        break;
      }
      result.text.resize(std::min(limit, have + 65536));  // grew since the look
    }
    ssize_t n =
        ::pread(fd, result.text.data() + have, result.text.size() - have, static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.code = errno;
      break;
    }
    // A file that shrank since fstat ends the loop early; text is cut to what was read.
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  result.text.resize(have);
  if (result.code != 0) result.text.clear();
  return result;
}

PlainRead ReadPlainFile(const std::string& hostPath, size_t limit) {
  // A symbolic link as the last part of the path is refused as notPlain.
  return OpenAndRead(hostPath, limit, O_NOFOLLOW);
}

PlainRead ReadPlainFileThroughLinks(const std::string& hostPath, size_t limit) {
  return OpenAndRead(hostPath, limit, 0);
}

WriteResult MemoWrit(std::string_view path, std::string_view text) {
  const std::string host = FollowLinks(HostPath(path));
  mode_t mode = 0666;
  struct stat st;
  const bool exists = ::stat(host.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) return Failed(EISDIR);
    // An existing file this process cannot write is refused before anything is made, although the
    // rename would only need the folder writable.
    if (::access(host.c_str(), W_OK) != 0) return Failed(errno);
    mode = st.st_mode & 07777;
  } else {
    // The umask can only be read by setting it, so it is put back at once; a new file gets 0666
    // minus the umask, as open would give it.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }

  // The temporary file sits in the target's folder so the rename stays on one file system;
  // mkostemp fills in the X's in place.
  std::string tmp = FolderOf(host) + "/.kalvento-write-XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return Failed(errno);
  int err = 0;
  if (exists && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
    // Only root may give a file away; the group may still be one of ours.
    [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  }
  // The mode after the owner: a change of owner clears the set-ID bits.
  if (::fchmod(fd, mode) != 0 || !WriteAll(fd, text) || ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  // host is the followed target, so the rename replaces the file a link points to and the link
  // keeps pointing at the new contents.
  if (err == 0 && ::rename(tmp.c_str(), host.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return Failed(err);
  }
  // Make the rename itself durable.
  int dirFd = ::open(FolderOf(host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened or synced is not reported; the file's data is already synced.
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return WriteResult{true, {}, 0};
}

std::string ErrnoText(int code) {
  const char* german;
  // Every sentence, the default one included, ends in a period, which ErrnoReason strips.
  switch (code) {
    case EACCES:
    case EPERM:
      german = "Keine Berechtigung.";
      break;
    case ENOENT:
      german = "Die Datei oder ihr Ordner fehlt.";
      break;
    case ENOTDIR:
      german = "Ein Teil des Weges ist eine Datei, kein Ordner.";
      break;
    case EISDIR:
      german = "Ein Ordner dieses Namens steht im Weg.";
      break;
    case EEXIST:
      german = "Am Ziel gibt es schon eine Datei dieses Namens.";
      break;
    case ELOOP:
      german = "Symbolische Verweise auf dem Weg bilden eine Schleife.";
      break;
    case EROFS:
      german = "Der Datenträger ist schreibgeschützt.";
      break;
    case ENOSPC:
    case EDQUOT:
      german = "Auf dem Datenträger ist kein Platz mehr.";
      break;
    case EIO:
      german = "Der Datenträger meldet einen Lese- oder Schreibfehler.";
      break;
    case EBUSY:
    case ETXTBSY:
      german = "Die Datei ist in Gebrauch.";
      break;
    case ENAMETOOLONG:
      german = "Der Name ist zu lang.";
      break;
    case EMFILE:
    case ENFILE:
      german = "Zu viele offene Dateien.";
      break;
    case EXDEV:
      german = "Das Ziel liegt auf einem anderen Datenträger.";
      break;
    case ENOTEMPTY:
      german = "Der Ordner ist nicht leer.";
      break;
    case EFBIG:
      german = "Die Datei wird zu groß.";
      break;
    case EAGAIN:
      german = "Die Datei ist von einem anderen Programm gesperrt.";
      break;
    default:
      return "Das Dateisystem meldet einen Fehler (Nummer " + std::to_string(code) + ").";
  }
  return german;
}

std::string FileErrorText(int code) {
  // The German sentence comes first, then the C library's text for the same code in parentheses.
  return ErrnoText(code) + " (" + std::strerror(code) + ")";
}

std::string ErrnoReason(int code) {
  std::string text = ErrnoText(code);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

WriteResult MemoWritPrivate(std::string_view path, std::string_view text) {
  // A new file beside the name (mkostemp makes it 0600) takes the name's
  // place: whatever the name was, a link included, is replaced, never written
  // through.
  const std::string host = HostPath(path);
  std::string tmp = FolderOf(host) + "/.kalvento-write-XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return Failed(errno);
  int err = 0;
  // Unlike MemoWrit, no owner or mode is taken from an existing file, and nothing is synced before
  // the rename.
  if (::fchmod(fd, 0600) != 0 || !WriteAll(fd, text)) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), host.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return Failed(err);
  }
  return WriteResult{true, {}, 0};
}

WriteResult CreateNewFile(const std::string& hostPath, std::string_view text) {
  // O_CREAT with O_EXCL fails with EEXIST when anything has the name, a dangling link included;
  // the umask narrows 0666.
  int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return Failed(errno);
  int err = WriteAll(fd, text) ? 0 : errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(hostPath.c_str());
    return Failed(err);
  }
  return WriteResult{true, {}, 0};
}

bool FileExists(std::string_view path) {
  struct stat st;
  // stat follows links, so a dangling link counts as absent, while a folder or any other entry
  // counts as existing.
  return ::stat(HostPath(path).c_str(), &st) == 0;
}

}  // namespace kalvento::rt
