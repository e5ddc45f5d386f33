/*
 * Writes the JSON result file and replaces it in whole steps. ResultJson renders a SendOutcome;
 * ResultFile puts a text at the final name by writing it durably under a fresh name beside it and
 * renaming that into place. Open must come first: it refuses a non-regular entry, installs the
 * placeholder and keeps its descriptor in fd_, which Commit rewrites in place when its own
 * temporary file or rename fails.
 */
#include "tools/cmail/result_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime/files.h"
#include "tools/cmail/text_encoding.h"

namespace kalvento::cmail {
namespace {

std::string JsonString(std::string_view bytes) {
  std::string text = ToUtf8(bytes);
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

std::string IsoTime(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char text[40];
  size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string iso(text, length);
  iso.insert(iso.size() - 2, ":");  // +0100 becomes +01:00
  return iso;
}

bool WriteFully(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // pwrite at offset `done`, not the file position, so the text always lands from byte 0 and
    // Commit can rewrite the placeholder after ftruncate without seeking; a zero count fails
    // rather than looping forever.
    ssize_t count = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    done += static_cast<size_t>(count);
  }
  return true;
}

// Writes `text` durably to a new file of a fresh name beside `path` (made
// with O_EXCL, so that nothing found there, a link least of all, is used) and
// returns its descriptor, or -1 with errno set.
int WriteBeside(const std::string& path, const std::string& text, std::string& temporary) {
  temporary = path + ".part-XXXXXX";
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  // umask can only be read by setting it, so it is set to 0 and restored at once; fchmod then
  // gives the file the mode a plain creation would, e.g. 0644 under umask 022.
  mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0644 & ~mask) != 0 || !WriteFully(fd, text) || ::fsync(fd) != 0) {
    // errno is saved because unlink and close may change it before the caller reports it.
    int reason = errno;
    ::unlink(temporary.c_str());
    ::close(fd);
    errno = reason;
    return -1;
  }
  return fd;
}

}  // namespace

// Empty texts become JSON null; reply_text is null too whenever the code is 0, where no server
// reply exists.
std::string ResultJson(const SendOutcome& outcome, std::time_t when) {
  auto optionalText = [](const std::string& text) {
    return text.empty() ? std::string("null") : JsonString(text);
  };
  std::string recipients;
  for (const std::string& recipient : outcome.recipients) {
    recipients += (recipients.empty() ? "" : ", ") + JsonString(recipient);
  }
  std::string json = "{\n";
  json += "  \"status\": " + std::string(outcome.accepted ? "\"accepted\"" : "\"failure\"") + ",\n";
  json += "  \"stage\": " + optionalText(StageName(outcome.stage)) + ",\n";
  json += "  \"reply_code\": " +
          (outcome.reply.code == 0 ? std::string("null") : std::to_string(outcome.reply.code)) +
          ",\n";
  json += "  \"enhanced_code\": " + optionalText(outcome.reply.enhancedCode) + ",\n";
  json += "  \"reply_text\": " + optionalText(outcome.reply.code == 0 ? "" : outcome.reply.text) +
          ",\n";
  json += "  \"message\": " + JsonString(outcome.message) + ",\n";
  json += "  \"message_id\": " + optionalText(outcome.messageId) + ",\n";
  json += "  \"recipients\": [" + recipients + "],\n";
  json += "  \"dsn_offered\": " + std::string(outcome.dsnOffered ? "true" : "false") + ",\n";
  json += "  \"dsn_requested\": " + std::string(outcome.dsnRequested ? "true" : "false") + ",\n";
  json += "  \"exit_status\": " + std::to_string(outcome.exitStatus) + ",\n";
  json += "  \"time\": " + JsonString(IsoTime(when)) + "\n";
  json += "}\n";
  return json;
}

ResultFile::~ResultFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ResultFile::Open(const std::string& hostPath, const std::string& placeholder,
                      std::string& error) {
  path_ = hostPath;
  struct stat info;
  // lstat does not follow a link, so a link at the name is seen and refused; a missing name fails
  // lstat and is created below.
  if (::lstat(hostPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    error = "Die Ergebnisdatei " + hostPath +
            " ist keine gewöhnliche Datei (sondern ein Ordner oder ein Verweis); die Mail wird "
            "nicht gesendet.";
    return false;
  }
  std::string temporary;
  int fd = WriteBeside(hostPath, placeholder, temporary);
  // rename swaps the name in one step, so a reader sees the old file or the complete placeholder,
  // never a partial one.
  if (fd < 0 || ::rename(temporary.c_str(), hostPath.c_str()) != 0) {
    int reason = errno;
    if (fd >= 0) {
      ::unlink(temporary.c_str());
      ::close(fd);
    }
    error = "Die Ergebnisdatei " + hostPath + " lässt sich nicht anlegen (" +
            rt::ErrnoReason(reason) + "); die Mail wird nicht gesendet.";
    return false;
  }
  fd_ = fd;
  return true;
}

bool ResultFile::Commit(const std::string& text, std::string& error) {
  std::string temporary;
  int fd = WriteBeside(path_, text, temporary);
  // The new file is already synced, so its descriptor can close; on a failed rename the temporary
  // name is removed before falling back.
  if (fd >= 0) {
    ::close(fd);
    if (::rename(temporary.c_str(), path_.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
  }
  // The name is ours since Open; the placeholder takes the result instead.
  bool written = ::ftruncate(fd_, 0) == 0 && WriteFully(fd_, text) && ::fsync(fd_) == 0;
  if (!written) {
    error = "Die Ergebnisdatei " + path_ + " lässt sich nicht schreiben (" + rt::ErrnoReason(errno) +
            ").";
  }
  return written;
}

}  // namespace kalvento::cmail
