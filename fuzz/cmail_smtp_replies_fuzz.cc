// Fuzzes the mail server's replies as the mail client reads them. The input,
// after a first byte that picks a piece size, is a scripted session: its
// parts (split at NUL bytes) answer in turn the greeting, EHLO, STARTTLS,
// EHLO and AUTH while the connection is opened, then MAIL, RCPT, DATA, the
// message's end and QUIT over the open connection. Replies must be sound and
// within the limits, and the same however the text is cut into pieces on its
// way (once whole, once in small pieces).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/cmail/smtp_replies.h"

using kalvento::cmail::SmtpReplies;
using kalvento::cmail::SmtpReply;
using kalvento::fuzz::Require;

namespace {

void CheckReply(const SmtpReply& reply) {
  Require(reply.code >= 100 && reply.code <= 599, "a reply code from 100 to 599");
  // A CR inside a line is the server's text (shown escaped wherever it goes);
  // a line feed always ends a line.
  Require(reply.text.find('\n') == std::string::npos, "a reply text of one line");
  Require(reply.text.size() <= SmtpReplies::kMaxReply, "a reply within 64 KiB");
  const std::string& e = reply.enhancedCode;
  if (e.empty()) return;
  Require(e.size() >= 5 && (e[0] == '2' || e[0] == '4' || e[0] == '5') && e[1] == '.',
          "an enhanced code's class");
  Require(e.find_first_not_of("0123456789.") == std::string::npos, "an enhanced code of digits");
}

std::string Describe(const SmtpReply& reply) {
  return std::to_string(reply.code) + "|" + reply.enhancedCode + "|" + reply.text;
}

// What the client makes of the session, delivered in pieces of `piece` bytes.
std::vector<std::string> Session(const std::vector<std::string_view>& parts, size_t piece) {
  static const char* const kHandshake[] = {nullptr, "EHLO kalvento\r\n", "STARTTLS\r\n",
                                           "EHLO kalvento\r\n", "AUTH PLAIN AGFubmEAZ2VoZWlt\r\n"};
  std::vector<std::string> seen;
  SmtpReplies replies;
  size_t part = 0;
  for (; part < parts.size() && part < 5; ++part) {
    if (kHandshake[part] != nullptr) replies.OnCommandSent(kHandshake[part]);
    for (size_t at = 0; at < parts[part].size(); at += piece) {
      replies.OnHandshakeText(parts[part].substr(at, piece));
    }
    if (!replies.handshakeError().empty()) {
      seen.push_back("handshake broken: " + replies.handshakeError());
      return seen;
    }
    if (replies.lastReply().code != 0) CheckReply(replies.lastReply());
    seen.push_back("handshake " + Describe(replies.lastReply()));
  }
  Require(replies.Offers("dsn") == replies.Offers("DSN"), "extensions regardless of case");
  seen.push_back(std::string(replies.loggedIn() ? "logged in" : "not logged in") +
                 (replies.Offers("DSN") ? ", DSN" : "") +
                 (replies.Offers("8BITMIME") ? ", 8BITMIME" : ""));
  for (; part < parts.size(); ++part) {
    for (size_t at = 0; at < parts[part].size(); at += piece) {
      replies.Add(parts[part].substr(at, piece));
      while (true) {
        SmtpReply reply;
        std::string error;
        SmtpReplies::Read read = replies.Next(reply, error);
        if (read == SmtpReplies::Read::kMore) break;
        if (read == SmtpReplies::Read::kBroken) {
          Require(!error.empty(), "a broken connection says why");
          seen.push_back("broken: " + error);
          return seen;
        }
        CheckReply(reply);
        seen.push_back(Describe(reply));
      }
    }
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 256 * 1024) return 0;
  const std::string_view script(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string_view> parts;
  for (size_t start = 0; start < script.size();) {
    size_t end = script.find('\0', start);
    if (end == std::string_view::npos) end = script.size();
    parts.push_back(script.substr(start, end - start));
    start = end + 1;
  }
  const size_t piece = 1 + data[0] % 16;
  Require(Session(parts, script.size() + 1) == Session(parts, piece),
          "the same replies however the text is cut");
  return 0;
}
