#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cmail/mail_address.h"

namespace kalvento::cmail {

// Builds an Internet mail message: the header (Date, Message-ID, From, To,
// Reply-To, Subject, MIME-Version, optionally Disposition-Notification-To), a
// text/plain UTF-8 body in quoted-printable and, when there is one, a single
// attachment in base64 beside it in a multipart/mixed body. The message is
// 7-bit ASCII with CR LF line ends and ends with CR LF; it is not yet
// dot-stuffed for SMTP. The attachment's content is not held here: the frame
// around it is built, and its base64 lines (AppendBase64Lines) go between.
// Pure functions apart from NewMessageId's randomness; safe from any thread.

struct Attachment {
  std::string fileName;  // UTF-8, without folders
};

struct MailMessage {
  MailAddress from;
  std::vector<MailAddress> to;
  std::vector<MailAddress> replyTo;  // empty: no Reply-To
  std::string subject;               // UTF-8
  std::string body;                  // UTF-8, any line ends
  std::optional<Attachment> attachment;
  bool dispositionNotification = false;  // ask for a read receipt to the sender
  std::string messageId;                 // with its angle brackets
  std::string date;                      // as MailDate gives it
};

// The message around the attachment's base64 lines: `before` is all up to
// them, `after` all behind them. Without an attachment `before` is the whole
// message and `after` is empty.
struct MessageFrame {
  std::string before;
  std::string after;
};
MessageFrame BuildMessage(const MailMessage& message);

// The media type for a file name's extension; application/octet-stream when
// the extension is unknown.
std::string MediaTypeFor(std::string_view fileName);

// The date in the form mail headers use, in local time with its UTC offset.
std::string MailDate(std::time_t when);

// A fresh, unique identifier (32 hex digits) for the message and its envelope.
std::string NewUniqueId();

}  // namespace kalvento::cmail
