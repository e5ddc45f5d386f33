/*
 * Sends one mail from its arguments. SendMail checks the certificate set-up, parses the addresses
 * and opens the attachment into a MailMessage; Transmit opens the connection, Exchange issues
 * MAIL, RCPT and DATA, and SendContent sends the frame with the attachment's base64 pieces. Each
 * step returns a SendOutcome and the first failure goes back up unchanged. Reach records progress
 * through the optional `reached` pointer so that Guarded, which turns an escaping exception into
 * an internal failure, can name the stage reached.
 */
#include "tools/cmail/send_mail.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <optional>

#include "runtime/clock.h"
#include "runtime/files.h"
#include "tools/cmail/attachment_file.h"
#include "tools/cmail/mail_encodings.h"
#include "tools/cmail/mime_message.h"
#include "tools/cmail/smtp_connection.h"
#include "tools/cmail/text_encoding.h"

namespace kalvento::cmail {
namespace {

bool IsPositive(const SmtpReply& reply) { return reply.code >= 200 && reply.code < 300; }

// A refusal by the server, or a lost connection (temporary).
SendOutcome Refused(Stage stage, const std::string& what, const SmtpReply& reply) {
  // Code 0 means no reply came; its text then holds the connection's reason and becomes the
  // message, with false as third argument. Otherwise a 5xx reply passes true and a 4xx reply
  // false.
  if (reply.code == 0) return Failure(stage, reply.text, false, reply);
  return Failure(stage, what, reply.code >= 500, reply);
}

// Pieces of the attachment of 1,150 base64 lines (57 bytes each): about
// 64 KiB read, 88 KiB sent.
constexpr size_t kAttachmentPiece = 57 * 1150;

// Follows the stage a mail has got to, for a failure that comes unexpected.
void Reach(Stage* reached, Stage stage) {
  if (reached != nullptr) *reached = stage;
}

std::optional<SendOutcome> PrepareMessage(const MailArguments& arguments, MailMessage& message,
                                          AttachmentFile& file) {
  std::string error;
  // All addresses are parsed before the attachment is opened, so a bad address is reported without
  // touching the file.
  auto to = ParseAddressList(ToUtf8(arguments.to), error);
  if (!to) return Failure(Stage::kUsage, "-to: " + error, true);
  auto from = ParseAddressList(ToUtf8(arguments.from), error);
  if (!from) return Failure(Stage::kUsage, "-from: " + error, true);
  // Exactly one sender is needed; an empty list fails here too.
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
    // On success the file stays open in `file` for SendContent to read later.
    if (auto failure = file.Open(arguments.attachment)) return failure;
    message.attachment = Attachment{file.fileName()};
  }
  message.subject = ToUtf8(arguments.subject);
  message.body = ToUtf8(arguments.body);
  message.dispositionNotification = true;
  message.date = MailDate(std::time(nullptr));
  return std::nullopt;
}

std::string NotifyList(const MailArguments& arguments) {
  std::string list;
  // Kept in this order: success and delay wanted give "SUCCESS,DELAY", and nothing wanted gives
  // "", which Transmit takes as no DSN at all.
  for (auto [wanted, word] :
       {std::pair{arguments.notifySuccess, "SUCCESS"},
        std::pair{arguments.notifyFailure, "FAILURE"}, std::pair{arguments.notifyDelay, "DELAY"}}) {
    if (!wanted) continue;
    if (!list.empty()) list += ',';
    list += word;
  }
  return list;
}

// The message after DATA's 354: the frame, the attachment's base64 lines
// between, and the end mark. A failure to read the attachment ends the
// connection before the end mark, so the server drops what it got.
SendOutcome SendContent(SmtpConnection& connection, const MailMessage& message,
                        AttachmentFile& file) {
  MessageFrame frame = BuildMessage(message);
  if (!connection.SendData(frame.before))
    return Failure(Stage::kData, connection.LostReason(), false);
  if (message.attachment) {
    std::string bytes;
    std::string lines;
    std::string error;
    // Each piece is a multiple of 57 bytes, so a full piece encodes to whole 76-character lines.
    // The loop ends after the read that returns no bytes, whose empty encoding sends nothing.
    do {
      if (!file.ReadNext(kAttachmentPiece, bytes, error)) {
        connection.Abandon();
        // A failed read is reported under the attachment stage with true as third argument.
        return Failure(Stage::kAttachment, error, true);
      }
      lines.clear();
      AppendBase64Lines(lines, bytes);
      if (!connection.SendData(lines)) {
        return Failure(Stage::kData, connection.LostReason(), false);
      }
    } while (!bytes.empty());
    if (!connection.SendData(frame.after)) {
      return Failure(Stage::kData, connection.LostReason(), false);
    }
  }
  SmtpReply reply = connection.FinishData();
  if (!IsPositive(reply)) {
    return Refused(Stage::kData, "Der Mail-Server hat die Mail abgelehnt.", reply);
  }
  SendOutcome accepted;
  accepted.accepted = true;
  accepted.reply = reply;
  accepted.message = "Der Mail-Server hat die Mail angenommen.";
  return accepted;
}

// MAIL, RCPT and DATA over an open connection.
SendOutcome Exchange(SmtpConnection& connection, const MailArguments& arguments,
                     const MailMessage& message, AttachmentFile& file,
                     const std::string& envelopeId, bool dsn, Stage* reached) {
  Reach(reached, Stage::kSender);
  std::string mail = "MAIL FROM:<" + message.from.address + ">";
  // RET=HDRS asks that reports carry only the headers; ENVID is the same id SendMail put into the
  // Message-ID, in xtext form.
  if (dsn) mail += " RET=HDRS ENVID=" + Xtext(envelopeId);
  SmtpReply reply = connection.Command(mail);
  if (!IsPositive(reply)) {
    return Refused(Stage::kSender, "Der Mail-Server lehnt den Absender ab.", reply);
  }
  Reach(reached, Stage::kRecipient);
  // The first refused recipient ends the exchange before DATA, so the message content reaches
  // nobody rather than part of the list.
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
  Reach(reached, Stage::kData);
  reply = connection.Command("DATA");
  // DATA must answer exactly 354; any other code, a 2xx included, counts as a refusal.
  if (reply.code != 354) {
    return Refused(Stage::kData, "Der Mail-Server nimmt keine Mail an.", reply);
  }
  return SendContent(connection, message, file);
}

SendOutcome Transmit(const MailArguments& arguments, const MailMessage& message,
                     AttachmentFile& file, const std::string& envelopeId,
                     std::chrono::seconds limit, Stage* reached) {
  Reach(reached, Stage::kConnect);
  // One deadline, fixed here as now plus `limit`, is handed to the connection for its whole life.
  SmtpConnection connection(rt::CurrentClock().now() + limit);
  if (auto failure =
          connection.Open({arguments.host, arguments.port, arguments.user, arguments.password})) {
    return *failure;
  }
  // Notifications are asked for where the server offers them and the
  // command line wants some (-dsn: may be left out).
  const bool offered = connection.Offers("DSN");
  const bool dsn = offered && !NotifyList(arguments).empty();
  SendOutcome outcome = Exchange(connection, arguments, message, file, envelopeId, dsn, reached);
  // Set after Exchange so that failures report them too; Quit is sent whatever the outcome.
  outcome.dsnOffered = offered;
  outcome.dsnRequested = dsn;
  connection.Quit();
  return outcome;
}

// SSL_CERT_FILE names the certificates this client trusts: a file that is
// not there or cannot be read is this machine's set-up, not the server's
// fault, and no connection could verify a server with it.
std::optional<SendOutcome> CertificateSetupFault() {
  const char* file = std::getenv("SSL_CERT_FILE");
  // Unset: nothing to check here.
  if (file == nullptr) return std::nullopt;
  struct stat st {};
  int error = 0;
  if (::stat(file, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (::access(file, R_OK) != 0) {
    error = errno;
  }
  if (error == 0) return std::nullopt;
  return Failure(Stage::kSetup,
                 "Die Zertifikatsdatei aus SSL_CERT_FILE (" + std::string(file) +
                     ") lässt sich nicht lesen: " + rt::ErrnoText(error) +
                     " Die Einrichtung dieses Rechners ist zu prüfen.",
                 true);
}

}  // namespace

SendOutcome SendMail(const MailArguments& arguments, std::chrono::seconds limit, Stage* reached) {
  Reach(reached, Stage::kSetup);
  // Checked before the message is prepared or any connection is made.
  if (auto failure = CertificateSetupFault()) return *failure;
  MailMessage message;
  AttachmentFile file;
  Reach(reached, Stage::kAttachment);
  if (auto failure = PrepareMessage(arguments, message, file)) return *failure;
  std::string id = NewUniqueId();
  message.messageId = "<" + id + "@" + DomainOf(message.from) + ">";
  SendOutcome outcome = Transmit(arguments, message, file, id, limit, reached);
  // Message-ID and recipients are filled only on this path; failures before Transmit return
  // without them.
  outcome.messageId = message.messageId;
  for (const MailAddress& recipient : message.to) outcome.recipients.push_back(recipient.address);
  return outcome;
}

SendOutcome Guarded(const Stage& reached, const std::function<SendOutcome()>& send) {
  std::string what;
  // `reached` is a reference read only after an exception, so it holds the stage SendMail last
  // recorded; the outcome then has false as third argument and exit status kExitInternal.
  try {
    return send();
  } catch (const std::exception& error) {
    what = error.what();
  } catch (...) {
    what = "unbekannte Ausnahme";
  }
  SendOutcome outcome = Failure(reached, "Interner Fehler im Mail-Programm (" + what + ").", false);
  outcome.exitStatus = kExitInternal;
  return outcome;
}

}  // namespace kalvento::cmail
