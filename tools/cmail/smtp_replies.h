#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/cmail/send_outcome.h"

namespace kalvento::cmail {

// What a mail server says, split into replies. Two ways in:
// - while libcurl opens the connection, it hands over the commands it sends
//   and the text it receives (OnCommandSent, OnHandshakeText); lines that are
//   no reply are libcurl's to judge and left aside here, and the last reply,
//   the login and the extensions of the last EHLO reply are kept;
// - over the open connection, the bytes received go in (Add) and come out as
//   replies (Next), where anything but a reply line breaks the connection.
// A reply line longer than kMaxReplyLine octets or a reply longer than
// kMaxReply octets is a protocol failure either way; its German text says so.
// Nothing here keeps what follows a command word (an AUTH line carries the
// credentials). Plain data; one thread.
class SmtpReplies {
 public:
  static constexpr size_t kMaxReplyLine = 2000;
  static constexpr size_t kMaxReply = 64 * 1024;

  void OnCommandSent(std::string_view line);
  void OnHandshakeText(std::string_view text);
  // The first breach of the limits while the connection was opened; empty if none.
  const std::string& handshakeError() const { return handshakeError_; }
  // The word of the last known command libcurl sent (EHLO, HELO, STARTTLS, AUTH, QUIT).
  const std::string& lastCommand() const { return lastCommand_; }
  const SmtpReply& lastReply() const { return lastReply_; }
  bool loggedIn() const { return loggedIn_; }
  // Whether the last EHLO reply offers `extension` ("DSN").
  bool Offers(std::string_view extension) const;

  enum class Read {
    kReply,   // `reply` is the next reply
    kMore,    // more must be received first
    kBroken,  // `error` says why the connection cannot go on
  };
  void Add(std::string_view bytes) { received_.append(bytes); }
  Read Next(SmtpReply& reply, std::string& error);

 private:
  void OnReplyLine(std::string line);
  Read Split(SmtpReply& reply, std::string& error);

  // While the connection is opened.
  std::string lastCommand_;
  std::string incoming_;  // received text not yet split into lines
  std::vector<std::string> handshakeLines_;
  size_t handshakeSize_ = 0;  // octets of handshakeLines_
  std::string handshakeError_;
  SmtpReply lastReply_;
  std::vector<std::string> capabilities_;
  bool loggedIn_ = false;
  // Over the open connection.
  std::string received_;  // not yet read as a reply
  size_t scanned_ = 0;    // received_ holds no line end before this
  std::vector<std::string> lines_;  // of the reply being read
  size_t size_ = 0;                 // octets of lines_
};

}  // namespace kalvento::cmail
