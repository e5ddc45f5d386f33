#pragma once

#include <string>

#include "runtime/files.h"

namespace kalvento::mail {

// The German message boxes of the editor windows for files they cannot read
// or write: the path, then what went wrong. Both wait for the user's OK.

// A file that is there but cannot be read; the editor does not open it, so
// that nothing is ever written over it.
void ReportUnreadableFile(const std::string& path, const rt::ReadResult& read);

// A save that failed; the file is as it was.
void ReportFailedSave(const std::string& path, const rt::WriteResult& written);

}  // namespace kalvento::mail
