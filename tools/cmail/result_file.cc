#include "tools/cmail/result_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
    ssize_t count = ::write(fd, text.data() + done, text.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    done += static_cast<size_t>(count);
  }
  return true;
}

}  // namespace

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
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool ResultFile::Open(const std::string& hostPath, std::string& error) {
  path_ = hostPath;
  std::string temporary = hostPath + ".part-" + std::to_string(::getpid());
  fd_ = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error = "Die Ergebnisdatei " + hostPath + " lässt sich nicht anlegen (" + std::strerror(errno) +
            "); die Mail wird nicht gesendet.";
    return false;
  }
  temporary_ = temporary;
  return true;
}

bool ResultFile::Commit(const std::string& text, std::string& error) {
  bool written = WriteFully(fd_, text) && ::fsync(fd_) == 0;
  int reason = errno;
  written = ::close(fd_) == 0 && written;
  fd_ = -1;
  if (written && ::rename(temporary_.c_str(), path_.c_str()) == 0) {
    temporary_.clear();
    return true;
  }
  error = "Die Ergebnisdatei " + path_ + " lässt sich nicht schreiben (" +
          std::strerror(written ? errno : reason) + ").";
  return false;
}

}  // namespace kalvento::cmail
