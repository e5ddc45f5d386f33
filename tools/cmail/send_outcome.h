#pragma once

#include <string>
#include <vector>

namespace kalvento::cmail {

// What became of one mail, as the result file and the exit status report it.
// Plain data; no thread-safety concerns.

// The step at which a mail failed.
// kSetup: this machine's own set-up is wrong (a certificate file named that
// is not there), before any server is asked.
enum class Stage {
  kNone, kUsage, kSetup, kAttachment, kConnect, kTls, kLogin, kSender, kRecipient, kData
};

// The name the result file gives a stage ("connect", "TLS", ...); empty for kNone.
const char* StageName(Stage stage);

// Exit statuses of the client.
inline constexpr int kExitAccepted = 0;
inline constexpr int kExitUsage = 64;
inline constexpr int kExitNoAttachment = 66;
inline constexpr int kExitPermanent = 69;
inline constexpr int kExitInternal = 70;
inline constexpr int kExitNoResultFile = 73;
inline constexpr int kExitTemporary = 75;
inline constexpr int kExitConfig = 78;

struct SmtpReply {
  int code = 0;              // 0: no reply came (connection lost, timeout)
  std::string enhancedCode;  // "5.1.1" when the server gave one
  std::string text;          // the reply's lines joined by blanks, without codes
};

struct SendOutcome {
  bool accepted = false;
  Stage stage = Stage::kNone;
  SmtpReply reply;      // the server's last reply, or the one that refused the mail
  std::string message;  // German, one line
  int exitStatus = kExitAccepted;
  std::string messageId;
  std::vector<std::string> recipients;
  bool dsnOffered = false;
  bool dsnRequested = false;
};

// A failure at `stage`; temporary failures exit with 75, permanent ones with
// 69, unless the stage has an exit status of its own (usage, set-up,
// attachment).
SendOutcome Failure(Stage stage, std::string message, bool permanent, SmtpReply reply = {});

}  // namespace kalvento::cmail
