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

// The result file, written beside its final name and renamed into place, so
// that a reader sees either no file or the whole of it. Opened before the mail
// is sent, so that a mail is never sent whose result could not be reported.
// Not thread-safe; one object per file.
class ResultFile {
 public:
  ResultFile() = default;
  ~ResultFile();  // removes what was written when it was not committed
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  // Creates the file beside `hostPath`; false with `error` (German) set.
  bool Open(const std::string& hostPath, std::string& error);
  // Writes `text` and puts the file in its place; false with `error` set.
  bool Commit(const std::string& text, std::string& error);

 private:
  std::string path_;
  std::string temporary_;
  int fd_ = -1;
};

}  // namespace kalvento::cmail
