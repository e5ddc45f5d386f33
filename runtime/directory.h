#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalvento::rt {

// Folder listing and creation on DOS paths (through HostPath). Safe from any
// thread; the file system may change between calls.

// The names (without folder) of the plain files in the folder of `dosMask`
// whose names match its last part: "*" stands for any run of characters, "?"
// for one, and letters match without regard to case, as on a DOS file system.
// Folders, hidden files (a name beginning with ".") and anything that is not a
// plain file are left out. Sorted by name, byte by byte, so the order is the
// same on every file system. A missing or unreadable folder lists as empty.
std::vector<std::string> Directory(std::string_view dosMask);

// Does `name` match the DOS wildcard `mask` as Directory matches it?
bool MatchesMask(std::string_view name, std::string_view mask);

// True if the path names a folder.
bool FolderExists(std::string_view dosPath);

// Creates the folder with every missing folder above it. Answers 0, or the
// errno of the step that failed.
int MakeFolders(std::string_view dosPath);

}  // namespace kalvento::rt
