/*
 * Turns a DOS-style path into a host path by walking its names left to right, each looked up in
 * the folder built so far: MatchEntry keeps a name that exists as written and otherwise takes the
 * first entry of that folder equal to it without regard to case. DriveFolder supplies the start
 * for a drive letter from the environment. No state is kept, so each call looks at the file system
 * afresh.
 */
#include "runtime/host_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>

#include "runtime/text.h"

namespace kalvento::rt {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `name` without regard to case, or `name`.
std::string MatchEntry(const std::string& folder, const std::string& name) {
  std::string exact = folder.empty() ? name : (folder == "/" ? "/" + name : folder + "/" + name);
  // lstat, so a link with the exact name counts as there even when it leads nowhere, and the
  // folder is not listed.
  if (name == "." || name == ".." || Exists(exact)) return name;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  // A folder that cannot be opened (missing, no permission) keeps the name as written.
  if (dir == nullptr) return name;
  std::string found = name;
  // The first match in listing order wins when several entries differ only in case.
  while (dirent* entry = ::readdir(dir)) {
    if (EqualsIgnoreCase(entry->d_name, name)) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace

std::string DriveFolder(char letter) {
  // The variable takes the upper-case letter, the default folder the lower-case one: 'c' and 'C'
  // both give KALVENTO_DRIVE_C, else $HOME/.kalvento/drive_c.
  char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  std::string var = std::string("KALVENTO_DRIVE_") + upper;
  if (const char* set = std::getenv(var.c_str()); set != nullptr && *set != '\0') return set;
  const char* home = std::getenv("HOME");
  std::string base = home != nullptr && *home != '\0' ? home : "/tmp";
  return base + "/.kalvento/drive_" +
         static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
}

std::string HostPath(std::string_view dosPath) {
  std::string path(dosPath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  std::string folder;
  size_t pos = 0;
  // "C:\LUMO\MWSTDAT" becomes the drive folder with pos past "C:/", leaving LUMO and MWSTDAT to
  // match.
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    folder = DriveFolder(path[0]);
    pos = 2;
    while (pos < path.size() && path[pos] == '/') ++pos;
  } else if (!path.empty() && path[0] == '/') {
    folder = "/";
    pos = 1;
  }
  // Taken before the loop, which drops empty names, so "a//b" maps as "a/b".
  bool trailingSlash = !path.empty() && path.back() == '/';
  while (pos < path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    if (end > pos) {
      std::string name = MatchEntry(folder, path.substr(pos, end - pos));
      // A relative path: its first name becomes the folder, looked up in the current directory.
      if (folder.empty()) {
        folder = name;
      } else if (folder == "/") {
        folder += name;
      } else {
        folder += "/" + name;
      }
    }
    pos = end + 1;
  }
  if (trailingSlash && !folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string HostPathKeepingName(std::string_view dosPath) {
  const size_t cut = dosPath.find_last_of("\\/");
  const std::string_view name = cut == std::string_view::npos ? dosPath : dosPath.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return HostPath(dosPath);
  if (cut == std::string_view::npos) {
    // "C:name" names a file in the drive's folder.
    if (dosPath.size() >= 2 && dosPath[1] == ':' &&
        std::isalpha(static_cast<unsigned char>(dosPath[0]))) {
      // The name is not case-matched: "C:Roula.html" gives the drive folder plus "/Roula.html".
      return DriveFolder(dosPath[0]) + "/" + std::string(dosPath.substr(2));
    }
    return std::string(dosPath);
  }
  std::string folder = HostPath(dosPath.substr(0, cut + 1));
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder + std::string(name);
}

}  // namespace kalvento::rt
