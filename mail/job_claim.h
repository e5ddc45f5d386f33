#pragma once

#include <string>

#include "runtime/files.h"

namespace kalvento::mail {

// A job taken for sending by this dispatcher, so that no other dispatcher on
// the same data directory (on this machine or another one sharing the drive)
// hands it to a mail client as well. The job file is held open with a write
// lock on one byte far past its data, a lock of the open file description as
// the tables' record locks are; the lock is seen across the shared drive and
// goes when the description is closed, also when the process is killed. After
// the lock the name is looked up again: a job that another dispatcher filed
// meanwhile is no longer there. The lock is tried once, never waited for.
// One thread.
class JobClaim {
 public:
  enum class State {
    kClaimed,    // ours until the object goes
    kGone,       // not in the outbox (any more)
    kElsewhere,  // another dispatcher holds it
    kNotPlain,   // a link, folder, FIFO or the like
    kReadOnly,   // may be read but not opened for writing, which the lock needs
    kFailed,     // could not be opened or locked; `error` says why
  };

  // Tries to claim the job file at the host path (taken as it stands).
  explicit JobClaim(const std::string& hostPath);
  ~JobClaim();
  JobClaim(const JobClaim&) = delete;
  JobClaim& operator=(const JobClaim&) = delete;

  State state() const { return state_; }
  int error() const { return error_; }
  // The held job file's descriptor, -1 unless claimed.
  int fd() const { return fd_; }
  // The claimed job file's text, at most `limit` bytes.
  rt::PlainRead read(size_t limit) const;

 private:
  State state_ = State::kFailed;
  int error_ = 0;
  int fd_ = -1;
};

// The byte whose write lock claims a job file.
inline constexpr long long kJobClaimOffset = 1000000000;

}  // namespace kalvento::mail
