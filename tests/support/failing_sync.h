#pragma once

#include <cerrno>
#include <string>

namespace kalvento::testing {

// While an object lives, fdatasync fails with `error` (EIO: what a network
// drive or a full disk reports) for every file whose path contains `part`;
// other files are synced as usual. Works in a test binary that links
// failing_sync.cc, whose fdatasync takes the place of the C library's for the
// whole program. One object at a time; not thread-safe.
class FailingSync {
 public:
  explicit FailingSync(std::string part, int error = EIO);
  ~FailingSync();
  FailingSync(const FailingSync&) = delete;
  FailingSync& operator=(const FailingSync&) = delete;

  // How many syncs failed so far.
  int failures() const;
};

}  // namespace kalvento::testing
