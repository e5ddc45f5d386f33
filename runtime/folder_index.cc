#include "runtime/folder_index.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/text.h"

namespace kalvento::rt {
namespace {

constexpr uint32_t kNoticeMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                 IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool IsPlainFile(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

FolderIndex::FolderIndex(std::string hostFolder) : folder_(std::move(hostFolder)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  notices_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

FolderIndex::~FolderIndex() {
  if (notices_ >= 0) ::close(notices_);
}

std::string FolderIndex::path(std::string_view name) const {
  return folder_ + (folder_ == "/" ? "" : "/") + std::string(name);
}

void FolderIndex::add(const std::string& name, std::optional<bool> plainFile) {
  if (!names_.insert(name).second) return;
  byFolded_[Upper(name)].insert(name);
  if (name[0] == '.') return;
  if (!(plainFile ? *plainFile : IsPlainFile(path(name)))) return;
  files_.insert(name);
  if (removed_.erase(name) == 0) added_.insert(name);
}

void FolderIndex::remove(const std::string& name) {
  if (names_.erase(name) == 0) return;
  auto folded = byFolded_.find(Upper(name));
  folded->second.erase(name);
  if (folded->second.empty()) byFolded_.erase(folded);
  if (files_.erase(name) == 0) return;
  if (added_.erase(name) == 0) removed_.insert(name);
}

void FolderIndex::forget() {
  for (const std::string& name : std::set<std::string>(names_)) remove(name);
}

void FolderIndex::reload() {
  // Entries that are gone go; every entry there now is (re)considered, so a
  // name whose kind changed unnoticed is taken as it is now. The listing says
  // the kind of most entries; only the others cost a look.
  std::map<std::string, std::optional<bool>> seen;
  error_ = 0;
  if (DIR* dir = ::opendir(folder_.c_str())) {
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::optional<bool> plain;
      if (entry->d_type != DT_UNKNOWN) plain = entry->d_type == DT_REG;
      seen.emplace(std::move(name), plain);
    }
    error_ = errno;
    ::closedir(dir);
  } else {
    error_ = errno;
  }
  if (error_ != 0) {
    // What cannot be read is not taken for an empty folder's answer.
    forget();
    return;
  }
  for (const std::string& name : std::set<std::string>(names_)) {
    auto now = seen.find(name);
    if (now == seen.end()) {
      remove(name);
    } else if (name[0] != '.') {
      const bool plain = now->second ? *now->second : IsPlainFile(path(name));
      if (files_.count(name) != plain) remove(name);
    }
  }
  for (const auto& [name, plain] : seen) add(name, plain);
}

void FolderIndex::takeNotices() {
  alignas(inotify_event) char buffer[65536];
  for (;;) {
    ssize_t n = ::read(notices_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // EAGAIN: nothing more for now
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->mask & IN_Q_OVERFLOW) {
        reload();
      } else if (e->wd != watch_ || watch_ < 0) {
        continue;  // left over from a watch given up
      } else if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        // The folder went (or now lives elsewhere): watch its name afresh.
        if (!(e->mask & IN_IGNORED)) ::inotify_rm_watch(notices_, watch_);
        watch_ = -1;
        forget();
      } else if (e->len > 0) {
        std::string name = e->name;
        if (e->mask & (IN_CREATE | IN_MOVED_TO)) {
          // A name taken over by a rename may have been another kind before.
          remove(name);
          add(name);
        } else {
          remove(name);
        }
      }
    }
  }
}

void FolderIndex::reread() {
  reload();
  if (watch_ >= 0) takeNotices();
}

void FolderIndex::refresh() {
  if (notices_ < 0) {
    reload();
    return;
  }
  if (watch_ >= 0) takeNotices();
  if (watch_ >= 0) {
    // A rename of a folder above gives no notice: look that the path still
    // leads to the watched folder.
    struct stat st;
    if (::stat(folder_.c_str(), &st) != 0 || st.st_dev != watchedDevice_ ||
        st.st_ino != watchedInode_) {
      ::inotify_rm_watch(notices_, watch_);
      watch_ = -1;
    }
  }
  if (watch_ < 0) {
    watch_ = ::inotify_add_watch(notices_, folder_.c_str(), kNoticeMask);
    if (watch_ < 0) {
      error_ = errno;
      forget();
      return;
    }
    struct stat st;
    if (::stat(folder_.c_str(), &st) == 0) {
      watchedDevice_ = st.st_dev;
      watchedInode_ = st.st_ino;
    }
    // Notices from now on are taken in after the reading, so nothing that
    // happens while it runs is missed.
    reload();
    takeNotices();
  }
}

FolderChanges FolderIndex::takeChanges() {
  FolderChanges changes{{added_.begin(), added_.end()}, {removed_.begin(), removed_.end()}};
  added_.clear();
  removed_.clear();
  return changes;
}

std::optional<std::string> FolderIndex::findIgnoringCase(std::string_view name) const {
  std::string exact(name);
  if (names_.count(exact)) return exact;
  auto folded = byFolded_.find(Upper(name));
  if (folded == byFolded_.end()) return std::nullopt;
  return *folded->second.begin();
}

}  // namespace kalvento::rt
