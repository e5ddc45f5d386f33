// fdatasync for test binaries: fails on request for chosen files (see
// failing_sync.h), otherwise the system call itself.
#include "tests/support/failing_sync.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

namespace kalvento::testing {
namespace {

// This state is shared by the guard object and the replacement fdatasync. Outside an object's
// life, armed is false and every call reaches the kernel.
struct Failing {
  bool armed = false;
  std::string part;
  int error = 0;
  int failures = 0;
};

Failing& State() {
  static Failing state;
  return state;
}

// Reads the file's path from the /proc/self/fd link. An unreadable link gives an empty path, which
// only an empty part matches.
std::string PathOf(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  ssize_t n = ::readlink(link, target, sizeof target);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

}  // namespace

FailingSync::FailingSync(std::string part, int error) {
  State() = Failing{true, std::move(part), error, 0};
}

FailingSync::~FailingSync() { State().armed = false; }

int FailingSync::failures() const { return State().failures; }

}  // namespace kalvento::testing

extern "C" int fdatasync(int fd) {
  auto& state = kalvento::testing::State();
  if (state.armed && kalvento::testing::PathOf(fd).find(state.part) != std::string::npos) {
    ++state.failures;
    errno = state.error;
    return -1;
  }
  // Calls the kernel directly, because calling fdatasync here would enter this function again.
  return static_cast<int>(::syscall(SYS_fdatasync, fd));
}
