/*
 * Checks and opens the attachment before the mail is sent, then hands out its bytes in pieces.
 * Open records the path for messages, opens without blocking, refuses anything but a regular file
 * up to kMaxAttachmentBytes and notes its size in left_. ReadNext then reads exactly that many
 * bytes in all, so the size found at Open is the size sent.
 */
#include "tools/cmail/attachment_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/files.h"
#include "runtime/host_path.h"
#include "tools/cmail/text_encoding.h"

namespace kalvento::cmail {
namespace {

std::string ReasonOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "Datei nicht gefunden";
    case EACCES:
    case EPERM:
      return "keine Leseberechtigung";
    default:
      return rt::ErrnoReason(error);
  }
}

}  // namespace

AttachmentFile::~AttachmentFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<SendOutcome> AttachmentFile::Open(const std::string& path) {
  shownPath_ = ToUtf8(path);
  size_t slash = path.find_last_of("/\\");
  fileName_ = ToUtf8(slash == std::string::npos ? path : path.substr(slash + 1));
  // shownPath_ is set first so every refusal can name the path; after a refusal the open
  // descriptor stays in fd_ and the destructor closes it.
  auto refuse = [&](const std::string& why) {
    return Failure(Stage::kAttachment,
                   "Der Anhang \"" + shownPath_ + "\" " + why + "; die Mail wird nicht gesendet.",
                   true);
  };
  // Without O_NONBLOCK, opening a FIFO waits for a writer, before any deadline runs.
  fd_ = ::open(rt::HostPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) return refuse("lässt sich nicht lesen (" + ReasonOf(errno) + ")");
  struct stat info;
  if (::fstat(fd_, &info) != 0) return refuse("lässt sich nicht lesen (" + ReasonOf(errno) + ")");
  if (!S_ISREG(info.st_mode)) {
    return refuse("ist keine gewöhnliche Datei (sondern ein Ordner, ein Gerät oder eine Pipe)");
  }
  left_ = static_cast<std::uint64_t>(info.st_size);
  if (left_ > kMaxAttachmentBytes) {
    return refuse("ist größer als 100 MB (" + std::to_string(left_) + " Bytes)");
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  return std::nullopt;
}

bool AttachmentFile::ReadNext(size_t most, std::string& out, std::string& error) {
  // With left_ at zero the loop is skipped and out comes back empty, which marks the end; 1000
  // bytes read with most 400 come as 400, 400, 200, then empty.
  out.resize(static_cast<size_t>(std::min<std::uint64_t>(most, left_)));
  size_t done = 0;
  while (done < out.size()) {
    ssize_t count = ::read(fd_, out.data() + done, out.size() - done);
    if (count < 0 && errno == EINTR) continue;
    // A read of zero before the count is reached means the file shrank since Open; bytes added
    // after Open are never read.
    if (count <= 0) {
      error = "Der Anhang \"" + shownPath_ + "\" ließ sich nicht zu Ende lesen (" +
              (count < 0 ? ReasonOf(errno) : std::string("er wurde beim Senden gekürzt")) +
              "); die Mail wurde nicht gesendet.";
      return false;
    }
    done += static_cast<size_t>(count);
  }
  left_ -= out.size();
  return true;
}

}  // namespace kalvento::cmail
