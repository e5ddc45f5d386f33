#include "mail/mail_folders.h"

#include "mail/dispatcher_context.h"
#include "mail/job_paths.h"
#include "runtime/directory.h"
#include "runtime/file_move.h"
#include "runtime/files.h"

namespace kalvento::mail {

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

bool IsPlaceholder(const std::string& text) {
  return text.find("leer") != std::string::npos || IsBlank(text);
}

std::string MailAusgang(std::string cMessage) {
  const DispatcherContext& ctx = Dispatcher();
  std::vector<std::string> jobs = rt::Directory(ctx.cDatver + kOutboxFolder + kJobMask);
  if (jobs.empty()) return cMessage + ctx.CRLF + "MailAusgang ist leer.";
  cMessage += ctx.CRLF + "MailAusgang" + ctx.CRLF + "Diese Mails sind zu versenden:";
  for (const std::string& name : jobs) cMessage += ctx.CRLF + name;
  return cMessage;
}

std::string SendeFehler(std::string cMessage) {
  const DispatcherContext& ctx = Dispatcher();
  std::vector<std::string> jobs = rt::Directory(ctx.cDatver + kFailureFolder + kJobMask);
  if (jobs.empty()) return cMessage + ctx.CRLF + "Failure-Ordner ist leer.";
  cMessage += ctx.CRLF + "ACHTUNG:" + ctx.CRLF + "Fehler im Failure-Ordner:";
  for (const std::string& name : jobs) cMessage += ctx.CRLF + name + " - Fehler";
  return cMessage;
}

std::string Wiederholen(std::string cString2) {
  const DispatcherContext& ctx = Dispatcher();
  const std::string failure = ctx.cDatver + kFailureFolder;
  const std::string outbox = ctx.cDatver + kOutboxFolder;
  for (const std::string& name : rt::Directory(failure + kJobMask)) {
    rt::MoveResult moved = rt::MoveFile(failure + name, outbox + name);
    if (IsPlaceholder(cString2)) {
      cString2 = "ACHTUNG" + ctx.CRLF + "neue Einträge aus dem Failure-Ordner:";
    }
    cString2 += ctx.CRLF + name;
    if (!moved) {
      cString2 += " - nicht zurückgeholt: " + rt::FileErrorText(moved.error);
    }
  }
  return cString2;
}

}  // namespace kalvento::mail
