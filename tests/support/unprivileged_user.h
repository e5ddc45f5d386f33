#pragma once

#include <grp.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace kalvento::testing {

// While it lives, a process started as root acts as the user "nobody" (user
// and group 65534, no supplementary groups), real and effective IDs alike, so
// that file permissions apply to it as to an ordinary user; root is kept as
// the saved ID, and the process is root again when the object goes. A process
// not started as root is an ordinary user already and stays as it is.
//
// The IDs are those of the whole process, every thread's.
class UnprivilegedUser {
 public:
  static constexpr uid_t kUid = 65534;
  static constexpr gid_t kGid = 65534;

  UnprivilegedUser() : root_(::geteuid() == 0), gid_(::getgid()), egid_(::getegid()) {
    if (!root_) return;
    groups_.resize(static_cast<size_t>(::getgroups(0, nullptr)));
    groups_.resize(
        static_cast<size_t>(::getgroups(static_cast<int>(groups_.size()), groups_.data())));
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kGid, kGid, 0) != 0 ||
        ::setresuid(kUid, kUid, 0) != 0) {
      std::abort();  // a test would pass as root for the wrong reason
    }
  }
  ~UnprivilegedUser() {
    if (!root_) return;
    if (::setresuid(0, 0, 0) != 0 || ::setresgid(gid_, egid_, egid_) != 0 ||
        ::setgroups(groups_.size(), groups_.data()) != 0) {
      std::abort();
    }
  }
  UnprivilegedUser(const UnprivilegedUser&) = delete;
  UnprivilegedUser& operator=(const UnprivilegedUser&) = delete;

 private:
  bool root_;
  gid_t gid_;
  gid_t egid_;
  std::vector<gid_t> groups_;
};

}  // namespace kalvento::testing
