#pragma once

#include <cstdint>
#include <string>

namespace kalvento::rt::db::journal {

// Playback of a journal a writer that is gone left behind. The journal is
// input like any file in a shared folder: it may come from a copy of the
// folder, from a folder renamed since, or from someone who put it there.
//
// Its entries name the table's files only by what they are to the table;
// playback reaches the table file through the descriptor the table was opened
// with and the memo file and indexes by their names in the folder of the
// table's path, following no link (the memo excepted when the table itself
// was reached through a link: both then live where the links lead). A journal
// that names anything else, or an entry reaching past what its file could
// have held, is refused: a RuntimeError naming the journal, nothing written.
//
// Playback puts bytes back only when every file still holds what the dead
// writer left (its sizes, and before or after each of its writes, by the
// hashes the writer recorded). Otherwise another program has changed the
// table since: nothing is written, and the finding says what differs.
struct Place {
  std::string journalPath;  // for messages
  std::string tablePath;    // the path the table was opened by
  int tableFd = -1;         // the table's descriptor
  bool tableWritable = false;
};

enum class Outcome {
  kNothing,   // no entries
  kRestored,  // the files are as before the interrupted operation (or would be)
  kChanged,   // the files hold something the dead writer did not leave
};

struct Finding {
  Outcome outcome = Outcome::kNothing;
  std::string detail;  // kChanged: what differs
  uint64_t end = 0;     // where the entries end in the journal
};

// Reads the journal `journalFd` (its writer gone; the caller holds its locks)
// and the files it names. With `apply`, puts the original bytes back and cuts
// the files to their old sizes when the outcome is kRestored; otherwise only
// looks. `compare` false: the caller's own operation, which failed, is undone
// without asking what the files hold. Does not clear the journal.
Finding PlayBack(int journalFd, const Place& place, bool apply, bool compare = true);

// The RuntimeError of a journal that cannot be played back.
[[noreturn]] void CannotPlayBack(const std::string& journalPath, const std::string& why);

}  // namespace kalvento::rt::db::journal
