#include "tools/cmail/send_mail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "runtime/host_path.h"
#include "tools/cmail/mail_encodings.h"
#include "tools/cmail/mime_message.h"
#include "tools/cmail/smtp_connection.h"
#include "tools/cmail/text_encoding.h"

namespace kalvento::cmail {
namespace {

bool IsPositive(const SmtpReply& reply) { return reply.code >= 200 && reply.code < 300; }

// A refusal by the server, or a lost connection (temporary).
SendOutcome Refused(Stage stage, const std::string& what, const SmtpReply& reply) {
  if (reply.code == 0) return Failure(stage, reply.text, false, reply);
  return Failure(stage, what, reply.code >= 500, reply);
}

// Reads the attachment whole; a failure names the path as given and the reason.
std::optional<SendOutcome> ReadAttachment(const std::string& path, Attachment& out) {
  int error = 0;
  int fd = ::open(rt::HostPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
  } else {
    struct stat info;
    if (::fstat(fd, &info) != 0) {
      error = errno;
    } else if (!S_ISREG(info.st_mode)) {
      error = EISDIR;
    } else {
      out.bytes.resize(static_cast<size_t>(info.st_size));
      size_t done = 0;
      while (done < out.bytes.size()) {
        ssize_t count = ::read(fd, out.bytes.data() + done, out.bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
          error = count < 0 ? errno : EIO;
          break;
        }
        done += static_cast<size_t>(count);
      }
    }
    ::close(fd);
  }
  if (error != 0) {
    return Failure(Stage::kAttachment,
                   "Der Anhang \"" + ToUtf8(path) + "\" lässt sich nicht lesen (" +
                       std::strerror(error) + "); die Mail wird nicht gesendet.",
                   true);
  }
  size_t slash = path.find_last_of("/\\");
  out.fileName = ToUtf8(slash == std::string::npos ? path : path.substr(slash + 1));
  return std::nullopt;
}

std::optional<SendOutcome> PrepareMessage(const MailArguments& arguments, MailMessage& message) {
  std::string error;
  auto to = ParseAddressList(ToUtf8(arguments.to), error);
  if (!to) return Failure(Stage::kUsage, "-to: " + error, true);
  auto from = ParseAddressList(ToUtf8(arguments.from), error);
  if (!from) return Failure(Stage::kUsage, "-from: " + error, true);
  if (from->size() != 1)
    return Failure(Stage::kUsage, "-from: nennt mehr als einen Absender.", true);
  if (!arguments.replyTo.empty()) {
    auto replyTo = ParseAddressList(ToUtf8(arguments.replyTo), error);
    if (!replyTo) return Failure(Stage::kUsage, "-reply-to: " + error, true);
    message.replyTo = std::move(*replyTo);
  }
  message.to = std::move(*to);
  message.from = from->front();
  if (!arguments.attachment.empty()) {
    Attachment attachment;
    if (auto failure = ReadAttachment(arguments.attachment, attachment)) return failure;
    message.attachment = std::move(attachment);
  }
  message.subject = ToUtf8(arguments.subject);
  message.body = ToUtf8(arguments.body);
  message.dispositionNotification = true;
  message.date = MailDate(std::time(nullptr));
  return std::nullopt;
}

std::string NotifyList(const MailArguments& arguments) {
  std::string list;
  for (auto [wanted, word] :
       {std::pair{arguments.notifySuccess, "SUCCESS"},
        std::pair{arguments.notifyFailure, "FAILURE"}, std::pair{arguments.notifyDelay, "DELAY"}}) {
    if (!wanted) continue;
    if (!list.empty()) list += ',';
    list += word;
  }
  return list;
}

// MAIL, RCPT and DATA over an open connection.
SendOutcome Exchange(SmtpConnection& connection, const MailArguments& arguments,
                     const MailMessage& message, const std::string& envelopeId, bool dsn) {
  std::string mail = "MAIL FROM:<" + message.from.address + ">";
  if (dsn) mail += " RET=HDRS ENVID=" + Xtext(envelopeId);
  SmtpReply reply = connection.Command(mail);
  if (!IsPositive(reply)) {
    return Refused(Stage::kSender, "Der Mail-Server lehnt den Absender ab.", reply);
  }
  for (const MailAddress& recipient : message.to) {
    std::string rcpt = "RCPT TO:<" + recipient.address + ">";
    if (dsn)
      rcpt += " NOTIFY=" + NotifyList(arguments) + " ORCPT=rfc822;" + Xtext(recipient.address);
    reply = connection.Command(rcpt);
    if (!IsPositive(reply)) {
      return Refused(Stage::kRecipient,
                     "Der Mail-Server lehnt den Empfänger " + recipient.address + " ab.", reply);
    }
  }
  reply = connection.Command("DATA");
  if (reply.code != 354) {
    return Refused(Stage::kData, "Der Mail-Server nimmt keine Mail an.", reply);
  }
  reply = connection.SendMessage(BuildMessage(message));
  if (!IsPositive(reply)) {
    return Refused(Stage::kData, "Der Mail-Server hat die Mail abgelehnt.", reply);
  }
  SendOutcome accepted;
  accepted.accepted = true;
  accepted.reply = reply;
  accepted.message = "Der Mail-Server hat die Mail angenommen.";
  return accepted;
}

SendOutcome Transmit(const MailArguments& arguments, const MailMessage& message,
                     const std::string& envelopeId, std::chrono::seconds limit) {
  SmtpConnection connection(std::chrono::steady_clock::now() + limit);
  if (auto failure =
          connection.Open({arguments.host, arguments.port, arguments.user, arguments.password})) {
    return *failure;
  }
  bool dsn = connection.Offers("DSN");
  SendOutcome outcome = Exchange(connection, arguments, message, envelopeId, dsn);
  outcome.dsnOffered = dsn;
  outcome.dsnRequested = dsn;
  return outcome;
}

}  // namespace

SendOutcome SendMail(const MailArguments& arguments, std::chrono::seconds limit) {
  MailMessage message;
  if (auto failure = PrepareMessage(arguments, message)) return *failure;
  std::string id = NewUniqueId();
  message.messageId = "<" + id + "@" + DomainOf(message.from) + ">";
  SendOutcome outcome = Transmit(arguments, message, id, limit);
  outcome.messageId = message.messageId;
  for (const MailAddress& recipient : message.to) outcome.recipients.push_back(recipient.address);
  return outcome;
}

}  // namespace kalvento::cmail
