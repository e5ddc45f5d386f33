#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kalvento::rt {

// What changed among a folder's plain files since the last look.
struct FolderChanges {
  std::vector<std::string> added;
  std::vector<std::string> removed;
};

// The entries of one host folder, read once and then kept current from the
// system's change notices (inotify), so that looking at a folder of 100,000
// files after a few changes costs only those changes. Where notices cannot be
// had (the system refuses them, or they overflowed) the folder is read anew.
// A folder that is not there has no entries until it appears. The path is
// taken as it is: no DOS mapping, no matching of case. One thread per object.
class FolderIndex {
 public:
  explicit FolderIndex(std::string hostFolder);
  ~FolderIndex();
  FolderIndex(const FolderIndex&) = delete;
  FolderIndex& operator=(const FolderIndex&) = delete;

  const std::string& folder() const { return folder_; }
  // The host path of an entry: the folder, "/", the name as it stands.
  std::string path(std::string_view name) const;

  // Takes in what happened in the folder since the last call (the first call
  // reads it whole). A folder that now is another one than the one watched
  // (moved away and replaced by a copy, as a restore does) is read anew.
  void refresh();
  // Reads the folder whole, whatever the notices said: changes made from
  // another machine on a shared drive give no notice here.
  void reread();
  // Why the folder could not be read at the last refresh (the system's error
  // number: not there, no permission, a loop of links), or 0.
  int error() const { return error_; }
  // How the plain files (below) changed since the last call, as far as
  // refresh has taken it in; the first answer lists them all as added.
  FolderChanges takeChanges();

  // As of the last refresh: the plain files whose names do not begin with
  // ".", sorted byte by byte.
  const std::set<std::string>& files() const { return files_; }
  // As of the last refresh: an entry of any kind whose name equals `name`
  // without regard to the case of ASCII letters, preferring the exact name.
  std::optional<std::string> findIgnoringCase(std::string_view name) const;

 private:
  void reload();
  void forget();
  void takeNotices();
  // `plainFile` when already known, else a look decides.
  void add(const std::string& name, std::optional<bool> plainFile = std::nullopt);
  void remove(const std::string& name);

  std::string folder_;
  int notices_ = -1;  // the inotify descriptor, or -1
  int watch_ = -1;    // the folder's watch, or -1 while it is not there
  // The folder the watch is on, to see that the path still leads there.
  dev_t watchedDevice_ = 0;
  ino_t watchedInode_ = 0;
  int error_ = 0;
  std::set<std::string> names_;                            // every entry
  std::set<std::string> files_;                            // plain, not hidden
  std::map<std::string, std::set<std::string>> byFolded_;  // upper-cased name -> entries
  std::set<std::string> added_, removed_;                  // files changed, not yet taken
};

}  // namespace kalvento::rt
