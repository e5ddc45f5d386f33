#pragma once

#include <string>
#include <string_view>

namespace kalvento::rt {

// Whole-file reading and writing. Paths are in the system's DOS form and go
// through HostPath. The routines keep no state and may be called from any
// thread.

// The outcome of a whole-file read. A missing file (no such file, or a folder
// on its path that is not there) is the empty text and no failure; a file that
// is there but cannot be read (no permission, a folder, a read error) is a
// failure with its reason.
struct ReadResult {
  std::string text;      // the file's bytes; empty when missing or failed
  bool missing = false;  // there is no such file
  int code = 0;          // the system's error number of a failed read, else 0
  std::string error;     // `code` said in German (FileErrorText)
  bool failed() const { return code != 0; }
};
ReadResult ReadFile(std::string_view path);

// The whole file as bytes; a missing or unreadable file reads as the empty
// text. Callers that must not take an unreadable file for an empty one use
// ReadFile.
std::string MemoRead(std::string_view path);

// The outcome of a write: `code` is the system's error number and `error` its
// text when `ok` is false.
struct WriteResult {
  bool ok = false;
  std::string error;
  int code = 0;
  explicit operator bool() const { return ok; }
};

// Replaces the file's whole content with `text`, or creates it. The text goes
// to a temporary file in the file's folder, is flushed to disk and renamed
// over the file, so a crash leaves either the old file or the new one, never
// half of one. A path that is a symbolic link writes the file the link points
// to (the link stays), in that file's folder. A file that exists keeps its
// permission bits, and its owner and group as far as this process may set
// them; one that may not be written is refused.
WriteResult MemoWrit(std::string_view path, std::string_view text);

// An errno value said in German, one sentence: "Keine Berechtigung.". The
// one table of such texts for every program of the system.
std::string ErrnoText(int code);

// A file error said in German for the user, the system's own text following
// in brackets: "Keine Berechtigung. (Permission denied)".
std::string FileErrorText(int code);

// The German text of an errno value without its closing full stop, for a
// reason in brackets inside a sentence: "(Keine Berechtigung)".
std::string ErrnoReason(int code);

// Writes a file that holds a secret: only its owner may read or write it
// (mode 0600), from its first byte on. The text goes to a new file beside the
// name, which then replaces whatever has the name: a symbolic link there is
// replaced, never written through. Not flushed to disk (meant for logs): a
// crash may leave the old text or none.
WriteResult MemoWritPrivate(std::string_view path, std::string_view text);

// The outcome of ReadPlainFile.
struct PlainRead {
  std::string text;        // at most the limit's bytes
  bool missing = false;    // there is no such file
  bool notPlain = false;   // a link, folder, FIFO, device or the like: not opened for reading
  bool truncated = false;  // the file holds more than the limit
  int code = 0;            // the system's error number of a failed open or read, else 0
  bool ok() const { return !missing && !notPlain && code == 0; }
};

// Reads a file from another program without letting it hang or flood this
// one: the host path is taken as it stands (no mapping), a link at its name
// is not followed, the open does not wait (a FIFO or device is refused, not
// read), and at most `limit` bytes are read.
PlainRead ReadPlainFile(const std::string& hostPath, size_t limit);

// ReadPlainFile for a file the user may have put in place as a symbolic link
// (a setting kept elsewhere): links are followed, but what they lead to must
// be a plain file, opened without waiting.
PlainRead ReadPlainFileThroughLinks(const std::string& hostPath, size_t limit);

// ReadPlainFile on a file this process holds open: from its first byte, at
// most `limit` bytes; the descriptor's offset is not used and stays open.
PlainRead ReadOpenPlainFile(int fd, size_t limit);

// Creates a new file at the host path (no mapping) holding `text`, and never
// replaces: a name that is taken, a link included, fails with EEXIST. A write
// that fails removes what it created.
WriteResult CreateNewFile(const std::string& hostPath, std::string_view text);

// True if a file or folder of that name exists.
bool FileExists(std::string_view path);

}  // namespace kalvento::rt
