/*
 * Lists and creates folders for DOS paths. Directory splits a mask at its last slash or backslash,
 * maps the folder part through HostPath, reads that folder and keeps the plain, non-hidden entries
 * that MatchesMask accepts, then sorts them. MatchesMask folds only ASCII a–z to upper case.
 * FolderExists and MakeFolders map the path once and then work on the host path.
 */
#include "runtime/directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "runtime/host_path.h"

namespace kalvento::rt {
namespace {

char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

}  // namespace

// Worked example, name "ab.txt" against mask "*.t?t": the star is remembered at mask 0, "." then
// fails against 'a' and 'b', so each time the match restarts one name character later, until "."
// meets "." and ".t?t" consumes the rest.
bool MatchesMask(std::string_view name, std::string_view mask) {
  // Greedy matching with one back-track point for the last "*".
  size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || Fold(mask[m]) == Fold(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // Mask stars left over once the name is used up match the empty rest, so "abc" matches "abc**";
  // any other leftover mask character fails.
  return m == mask.size();
}

std::vector<std::string> Directory(std::string_view dosMask) {
  size_t cut = dosMask.find_last_of("\\/");
  std::string_view mask = cut == std::string_view::npos ? dosMask : dosMask.substr(cut + 1);
  // A mask without a separator lists the current folder "." without HostPath; otherwise the folder
  // part goes to HostPath with its trailing separator.
  std::string folder = cut == std::string_view::npos ? "." : HostPath(dosMask.substr(0, cut + 1));
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.empty() || name[0] == '.' || !MatchesMask(name, mask)) continue;
    if (entry->d_type != DT_REG) {
      // Only a file system that does not say the entry's type costs a look.
      if (entry->d_type != DT_UNKNOWN) continue;
      struct stat st;
      // The path for lstat gets exactly one slash between folder and name; lstat rather than stat
      // leaves out a symbolic link even when it points at a plain file.
      std::string full = folder + (folder.back() == '/' ? "" : "/") + std::string(name);
      if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    }
    names.emplace_back(name);
  }
  ::closedir(dir);
  // std::string ordering compares bytes, so "B.TXT" sorts before "a.txt".
  std::sort(names.begin(), names.end());
  return names;
}

bool FolderExists(std::string_view dosPath) {
  struct stat st;
  return ::stat(HostPath(dosPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int MakeFolders(std::string_view dosPath) {
  std::string host = HostPath(dosPath);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  // Create each level in turn; one that exists (made by someone else meanwhile
  // included) is fine as long as it is a folder.
  for (size_t pos = host.find('/', 1);; pos = host.find('/', pos + 1)) {
    std::string level = host.substr(0, pos);
    if (!level.empty() && ::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    if (pos == std::string::npos) break;
  }
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return errno;
  // A level that EEXIST let through may be a file; a deeper level then fails in mkdir, and the
  // last one is caught here as ENOTDIR.
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace kalvento::rt
