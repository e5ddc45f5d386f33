#pragma once

#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cmail/dot_stuffing.h"
#include "tools/cmail/send_outcome.h"
#include "tools/cmail/smtp_replies.h"

namespace kalvento::cmail {

struct ServerAddress {
  std::string host;
  int port = 0;
  std::string user;  // empty: no login
  std::string password;
};

// One connection to a mail server, for one mail. libcurl connects, says EHLO,
// demands TLS (STARTTLS, or TLS from the first byte on port 465, never a
// fallback to plain text), verifies the server's certificate (a private CA is
// trusted through SSL_CERT_FILE, or else CURL_CA_BUNDLE,
// besides SSL_CERT_DIR) and logs in
// with PLAIN or LOGIN; the mail's own commands then go over that connection,
// so that they can carry parameters libcurl does not know. Connecting may take
// 30 s; every step ends at the deadline given, read on the runtime's current
// clock, also while a server keeps sending. A reply line longer than
// kMaxReplyLine octets or a reply longer than kMaxReply octets is a protocol
// failure that ends the connection. Nothing the object reports holds the
// password. Not thread-safe: one thread uses one object.
class SmtpConnection {
 public:
  static constexpr size_t kMaxReplyLine = SmtpReplies::kMaxReplyLine;
  static constexpr size_t kMaxReply = SmtpReplies::kMaxReply;

  explicit SmtpConnection(std::chrono::steady_clock::time_point deadline);
  ~SmtpConnection();  // closes the connection without a word
  SmtpConnection(const SmtpConnection&) = delete;
  SmtpConnection& operator=(const SmtpConnection&) = delete;

  // Nothing when the connection is open, logged in and ready for a mail;
  // else the failure (stage connect, TLS or login).
  std::optional<SendOutcome> Open(const ServerAddress& server);

  // Whether the server's last EHLO reply offers `extension` ("DSN").
  bool Offers(std::string_view extension) const { return replies_.Offers(extension); }

  // Sends one command line (without its line end) and reads the reply. A reply
  // with code 0 means that none came; its text says why.
  SmtpReply Command(std::string_view line);

  // After a 354 reply to DATA: sends the next piece of the message (CR LF
  // line ends), dot-stuffed. False when the connection is lost; LostReason()
  // says why.
  bool SendData(std::string_view piece);
  // Ends the message with its end mark and reads the reply.
  SmtpReply FinishData();
  const std::string& LostReason() const { return lostReason_; }

  // Gives the connection up without a word: a message under way is never
  // ended, so the server drops it.
  void Abandon() { usable_ = false; }

  // Ends the session politely: QUIT, and its reply awaited for at most 10 s.
  // Nothing when the connection is lost or out of step.
  void Quit();

 private:
  static int OnDebug(CURL* curl, curl_infotype type, char* data, size_t size, void* self);
  SendOutcome OpenFailure(CURLcode code, const ServerAddress& server) const;
  bool SendAll(std::string_view data);
  SmtpReply ReadReply();
  SmtpReply Lost(std::string reason);
  bool WaitFor(short events);

  CURL* curl_ = nullptr;
  std::chrono::steady_clock::time_point deadline_;
  curl_socket_t socket_ = CURL_SOCKET_BAD;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  SmtpReplies replies_;
  std::string lostReason_;  // why the connection failed, once it has
  bool usable_ = false;     // open, and replies in step with commands
  DotStuffer stuffer_;
  std::string stuffed_;  // the piece being sent, dot-stuffed
};

}  // namespace kalvento::cmail
