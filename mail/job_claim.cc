#include "mail/job_claim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kalvento::mail {

JobClaim::JobClaim(const std::string& hostPath) {
  // Open for writing: a write lock needs it. The job is never written. Not
  // following a link, not waiting on a FIFO.
  fd_ = ::open(hostPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    if (error_ == ENOENT || error_ == ENOTDIR) {
      state_ = State::kGone;
    } else if (error_ == ELOOP || error_ == ENXIO || error_ == EISDIR) {
      state_ = State::kNotPlain;
    } else if (error_ == EACCES || error_ == EROFS || error_ == EPERM) {
      int readable = ::open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (readable >= 0) {
        state_ = State::kReadOnly;
        ::close(readable);
      }
    }
    return;
  }
  struct stat held;
  if (::fstat(fd_, &held) != 0 || !S_ISREG(held.st_mode)) {
    state_ = State::kNotPlain;
    ::close(fd_);
    fd_ = -1;
    return;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kJobClaimOffset;
  lock.l_len = 1;
  int rc;
  while ((rc = ::fcntl(fd_, F_OFD_SETLK, &lock)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    error_ = errno;
    state_ = error_ == EAGAIN || error_ == EACCES ? State::kElsewhere : State::kFailed;
    ::close(fd_);
    fd_ = -1;
    return;
  }
  // Locked: is this file still the job of that name? A dispatcher that held
  // it before has filed it (the name is gone), or a new job took the name.
  struct stat now;
  if (::lstat(hostPath.c_str(), &now) != 0 || now.st_dev != held.st_dev ||
      now.st_ino != held.st_ino) {
    state_ = State::kGone;
    ::close(fd_);
    fd_ = -1;
    return;
  }
  state_ = State::kClaimed;
}

JobClaim::~JobClaim() {
  if (fd_ >= 0) ::close(fd_);
}

rt::PlainRead JobClaim::read(size_t limit) const {
  if (fd_ < 0) {
    rt::PlainRead missing;
    missing.missing = true;
    return missing;
  }
  return rt::ReadOpenPlainFile(fd_, limit);
}

}  // namespace kalvento::mail
