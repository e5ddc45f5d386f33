/*
 * Splits server text into SMTP replies in two modes that keep separate state. During libcurl's
 * handshake, OnHandshakeText cuts lines, enforces the size limits and passes lines to OnReplyLine,
 * which records the last reply, a 235 login and the EHLO keywords. Afterwards, Add and Next buffer
 * the received bytes and cut them into replies, and any non-reply line breaks the connection.
 * ReplyOf joins a reply's lines into one code, one enhanced code and one text.
 */
#include "tools/cmail/smtp_replies.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/text.h"

namespace kalvento::cmail {
namespace {

constexpr const char* kLineTooLong =
    "Der Mail-Server sendet eine Antwortzeile über 2000 Zeichen; die Verbindung wird abgebrochen.";
constexpr const char* kReplyTooLong =
    "Die Antwort des Mail-Servers ist länger als 64 KiB; die Verbindung wird abgebrochen.";

bool IsReplyLine(std::string_view line) {
  // Three digits, the first from 1 to 5, then the end of the line, a blank or a hyphen: "250-SIZE"
  // and "250" pass, while "25" and "250x" do not.
  return line.size() >= 3 && line[0] >= '1' && line[0] <= '5' && line[1] >= '0' && line[1] <= '9' &&
         line[2] >= '0' && line[2] <= '9' && (line.size() == 3 || line[3] == ' ' || line[3] == '-');
}

// Valid only after IsReplyLine; a hyphen in the fourth place means more lines follow.
bool IsLastReplyLine(std::string_view line) { return line.size() == 3 || line[3] == ' '; }

// "5.1.1" and the like at the start of a reply line's text.
size_t EnhancedCodeLength(std::string_view text) {
  size_t i = 0;
  auto digits = [&](size_t most) {
    size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < most) ++i;
    return i > start;
  };
  // The form is class.subject.detail, with class 2, 4 or 5 and one to three digits in each later
  // part. "5.1.1 User unknown" gives 5; "5.1.1x" gives 0.
  if (text.empty() || (text[0] != '2' && text[0] != '4' && text[0] != '5')) return 0;
  ++i;
  if (i >= text.size() || text[i++] != '.' || !digits(3)) return 0;
  if (i >= text.size() || text[i++] != '.' || !digits(3)) return 0;
  if (i < text.size() && text[i] != ' ') return 0;
  return i;
}

SmtpReply ReplyOf(const std::vector<std::string>& lines) {
  SmtpReply reply;
  // The code is taken from the first line only.
  reply.code = std::atoi(lines.front().substr(0, 3).c_str());
  for (const std::string& line : lines) {
    std::string_view text = line.size() > 4 ? std::string_view(line).substr(4) : "";
    size_t enhanced = EnhancedCodeLength(text);
    if (enhanced > 0) {
      if (reply.enhancedCode.empty()) reply.enhancedCode = std::string(text.substr(0, enhanced));
      // The enhanced code and the blank after it are cut from every line, but only the first one
      // is kept. For example, "550-5.1.1 No" and "550 5.1.1 such user" give the text "No such
      // user".
      text.remove_prefix(std::min(text.size(), enhanced + 1));
    }
    if (!reply.text.empty()) reply.text += ' ';
    reply.text += text;
  }
  return reply;
}

}  // namespace

void SmtpReplies::OnCommandSent(std::string_view line) {
  // Only the command word is kept: the rest of an AUTH line, and the lines
  // that follow it, carry the credentials.
  std::string word = rt::Upper(line.substr(0, line.find_first_of(" \r\n")));
  for (const char* known : {"EHLO", "HELO", "STARTTLS", "AUTH", "QUIT"}) {
    if (word == known) lastCommand_ = word;
  }
}

void SmtpReplies::OnHandshakeText(std::string_view text) {
  // What libcurl hands on is kept within the same limits as later replies;
  // the first breach is reported once libcurl is done.
  while (!text.empty() && handshakeError_.empty()) {
    size_t end = text.find('\n');
    size_t take = end == std::string_view::npos ? text.size() : end + 1;
    incoming_.append(text.substr(0, take));
    text.remove_prefix(take);
    // With no line end yet, the fragment waits in incoming_ for the next call; more than
    // kMaxReplyLine plus the CR is already too long.
    if (incoming_.back() != '\n') {
      if (incoming_.size() > kMaxReplyLine + 1) handshakeError_ = kLineTooLong;
      return;
    }
    std::string line = std::move(incoming_);
    incoming_.clear();
    line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxReplyLine) handshakeError_ = kLineTooLong;
    // Each line counts together with its CR LF, as in Split.
    handshakeSize_ += line.size() + 2;
    if (handshakeSize_ > kMaxReply) handshakeError_ = kReplyTooLong;
    // After a breach nothing more is parsed, and the loop stops.
    if (handshakeError_.empty()) OnReplyLine(std::move(line));
  }
}

void SmtpReplies::OnReplyLine(std::string line) {
  if (!IsReplyLine(line)) return;
  handshakeLines_.push_back(std::move(line));
  if (!IsLastReplyLine(handshakeLines_.back())) return;
  lastReply_ = ReplyOf(handshakeLines_);
  // Any 235 reply sets the login, whichever command it answered.
  if (lastReply_.code == 235) loggedIn_ = true;
  if (lastCommand_ == "EHLO" && lastReply_.code == 250) {
    capabilities_.clear();
    // Counting starts at 1 because the first line of an EHLO reply carries the greeting, not an
    // extension; "250-SIZE 35882577" adds "SIZE".
    for (size_t i = 1; i < handshakeLines_.size(); ++i) {
      // A line may hold the code alone ("250"), with no keyword.
      if (handshakeLines_[i].size() <= 4) continue;
      std::string_view keyword = std::string_view(handshakeLines_[i]).substr(4);
      capabilities_.push_back(rt::Upper(keyword.substr(0, keyword.find(' '))));
    }
  }
  handshakeLines_.clear();
  handshakeSize_ = 0;
}

bool SmtpReplies::Offers(std::string_view extension) const {
  for (const std::string& capability : capabilities_) {
    if (capability == rt::Upper(extension)) return true;
  }
  return false;
}

SmtpReplies::Read SmtpReplies::Next(SmtpReply& reply, std::string& error) {
  Read read = Split(reply, error);
  // A broken read throws away the partial reply; received_ is left as it is.
  if (read == Read::kBroken) {
    lines_.clear();
    size_ = 0;
  }
  return read;
}

SmtpReplies::Read SmtpReplies::Split(SmtpReply& reply, std::string& error) {
  size_t end;
  // Searching from scanned_ skips bytes already known to hold no line end, so a long line that
  // arrives in many small reads is not searched again each time.
  while ((end = received_.find('\n', scanned_)) != std::string::npos) {
    std::string line = received_.substr(0, end);
    received_.erase(0, end + 1);
    scanned_ = 0;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxReplyLine) {
      error = kLineTooLong;
      return Read::kBroken;
    }
    size_ += line.size() + 2;
    if (size_ > kMaxReply) {
      error = kReplyTooLong;
      return Read::kBroken;
    }
    if (!IsReplyLine(line)) {
      error = "Unverständliche Antwort des Mail-Servers.";
      return Read::kBroken;
    }
    lines_.push_back(std::move(line));
    if (IsLastReplyLine(lines_.back())) {
      reply = ReplyOf(lines_);
      lines_.clear();
      size_ = 0;
      return Read::kReply;
    }
  }
  scanned_ = received_.size();
  // An unfinished line over the limit plus its CR breaks the read before its line end has come.
  if (received_.size() > kMaxReplyLine + 1) {
    error = kLineTooLong;
    return Read::kBroken;
  }
  return Read::kMore;
}

}  // namespace kalvento::cmail
