/*
 * Lists the outbox and the failure folder into a view's text, and moves failed jobs back into the
 * outbox. Each routine takes the data directory and the line end from the shared dispatcher
 * context. MailAusgang and SendeFehler only append listings. Wiederholen keeps a folder index of
 * the outbox: for each failure job it checks for a job of the same name before moving, and it
 * appends one line per job.
 */
#include "mail/mail_folders.h"

#include "mail/dispatcher_context.h"
#include "mail/job_paths.h"
#include "runtime/code_page.h"
#include "runtime/directory.h"
#include "runtime/file_move.h"
#include "runtime/files.h"
#include "runtime/folder_index.h"
#include "runtime/host_path.h"

namespace kalvento::mail {

bool IsBlank(const std::string& text) {
  // find_first_not_of gives npos both for an empty text and for one made only of spaces, tabs, CR
  // and LF.
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

bool IsPlaceholder(const std::string& text) {
  // The search is case-sensitive, so a capitalised "Leer" does not count, while any word holding
  // "leer" does.
  return text.find("leer") != std::string::npos || IsBlank(text);
}

std::string MailAusgang(std::string cMessage) {
  const DispatcherContext& ctx = Dispatcher();
  std::vector<std::string> jobs = rt::Directory(ctx.cDatver + kOutboxFolder + kJobMask);
  // An empty listing returns early, so the heading never appears without at least one name under
  // it.
  if (jobs.empty()) return cMessage + ctx.CRLF + "MailAusgang ist leer.";
  cMessage += ctx.CRLF + "MailAusgang" + ctx.CRLF + "Diese Mails sind zu versenden:";
  for (const std::string& name : jobs) cMessage += ctx.CRLF + rt::AsUtf8(name);
  return cMessage;
}

std::string SendeFehler(std::string cMessage) {
  const DispatcherContext& ctx = Dispatcher();
  std::vector<std::string> jobs = rt::Directory(ctx.cDatver + kFailureFolder + kJobMask);
  if (jobs.empty()) return cMessage + ctx.CRLF + "Failure-Ordner ist leer.";
  cMessage += ctx.CRLF + "ACHTUNG:" + ctx.CRLF + "Fehler im Failure-Ordner:";
  for (const std::string& name : jobs) cMessage += ctx.CRLF + rt::AsUtf8(name) + " - Fehler";
  return cMessage;
}

std::string Wiederholen(std::string cString2) {
  const DispatcherContext& ctx = Dispatcher();
  const std::string failure = rt::HostPath(ctx.cDatver + kFailureFolder);
  rt::FolderIndex outbox(rt::HostPath(ctx.cDatver + kOutboxFolder));
  for (const std::string& name : rt::Directory(ctx.cDatver + kFailureFolder + kJobMask)) {
    // The name as listed, in the folders' own host paths: never mapped again.
    outbox.refresh();
    std::string problem;
    // Refreshing before each lookup lets a job moved in earlier, or added meanwhile, block a job
    // of the same name in any case; nothing is moved then, and problem names the job already
    // there.
    if (std::optional<std::string> there = outbox.findIgnoringCase(name)) {
      problem = "im Ausgang liegt schon " + rt::AsUtf8(*there) + ".";
    } else if (rt::MoveResult moved = rt::MoveHostFile(failure + "/" + name, outbox.path(name));
               !moved) {
      problem = rt::FileErrorText(moved.error);
    }
    // With an empty failure folder the loop never runs, so cString2 comes back unchanged,
    // placeholder included.
    if (IsPlaceholder(cString2)) {
      cString2 = "ACHTUNG" + ctx.CRLF + "neue Einträge aus dem Failure-Ordner:";
    }
    cString2 += ctx.CRLF + rt::AsUtf8(name);
    if (!problem.empty()) cString2 += " - nicht zurückgeholt: " + problem;
  }
  return cString2;
}

}  // namespace kalvento::mail
