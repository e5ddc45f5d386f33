#pragma once

#include <ctime>
#include <string>

#include "tools/cmail/send_outcome.h"

namespace kalvento::cmail {

// The result file the dispatcher reads back: a JSON object whose first member
// is "status": "accepted" or "status": "failure" (one blank after the colon),
// followed by the stage that failed, the server's reply code, enhanced status
// code and text, a German message, the Message-ID, the recipients, whether the
// server offered DSN and whether it was asked for, and the time.

// The file's text for `outcome`, reached at `when`.
std::string ResultJson(const SendOutcome& outcome, std::time_t when);

// The result file. Its final name is taken before the mail is sent: a
// placeholder (a failure result) is written beside it under a fresh name and
// renamed into place, so that a mail never leaves whose result could not be
// put there. The real result then replaces it the same way; should that
// rename fail, the placeholder's content is rewritten in place. The name must
// be free or a regular file: a folder, a link or anything else there is
// refused, and no planted link is followed. Not thread-safe; one object per
// file.
class ResultFile {
 public:
  ResultFile() = default;
  ~ResultFile();
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  // Puts `placeholder` at `hostPath`; false with `error` (German) set.
  bool Open(const std::string& hostPath, const std::string& placeholder, std::string& error);
  // Puts `text` at the path in place of the placeholder; false with `error` set.
  bool Commit(const std::string& text, std::string& error);

 private:
  std::string path_;
  int fd_ = -1;  // the placeholder, at the final name
};

}  // namespace kalvento::cmail
