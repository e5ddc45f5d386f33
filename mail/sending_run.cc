#include "mail/sending_run.h"

#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <set>

#include "mail/client_command.h"
#include "mail/connection_settings.h"
#include "mail/data_directory.h"
#include "mail/dispatcher_context.h"
#include "mail/job_claim.h"
#include "mail/job_file.h"
#include "mail/job_folders.h"
#include "mail/job_moves.h"
#include "mail/job_paths.h"
#include "mail/mail_folders.h"
#include "mail/message_window.h"
#include "mail/progress_window.h"
#include "mail/result_status.h"
#include "mail/run_views.h"
#include "mail/waiting_jobs.h"
#include "runtime/clock.h"
#include "runtime/code_page.h"
#include "runtime/directory.h"
#include "runtime/files.h"
#include "runtime/host_path.h"
#include "runtime/process.h"
#include "runtime/ui/focus.h"

namespace kalvento::mail {
namespace {

using Kind = SendingOutcome::Kind;

// How often a job whose result holds neither status is sent again in one run.
constexpr int kMaxResends = 3;
constexpr const char* kCommandLog = "CL_CMail.txt";
// A job larger than this cannot be handed to the client anyway (one argument
// may hold 128 KiB).
constexpr size_t kJobLimit = 1024 * 1024;
// What the description window shows of one field: what a person reads.
constexpr size_t kShownCharacters = 4000;

std::string Crlf() { return Dispatcher().CRLF; }

// A field of the job as the description shows it: in UTF-8, at most
// kShownCharacters characters, "…" after a cut.
std::string Readable(std::string_view field) {
  std::string text = rt::AsUtf8(field);
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == kShownCharacters) {
      text.resize(i);
      return text + "\xE2\x80\xA6";
    }
  }
  return text;
}

using Status = ResultStatus;

Status ReadStatus(const std::string& hostPath) { return ReadResultStatus(hostPath); }

// One run's state: the folders, the texts of the two views, the waiting list
// and the pauses that let the progress window's own buttons work.
class Run {
 public:
  SendingOutcome run();

 private:
  // A pass over the first waiting job; a value ends the run.
  std::optional<SendingOutcome> pass(const std::string& name);
  std::optional<SendingOutcome> sendJob(const std::string& name, const JobPaths& p,
                                        const MailJob& job, std::vector<std::string> args,
                                        const JobClaim& claim);
  // A job not taken this run: named at the end, left in the outbox.
  void leave(const std::string& name, const std::string& why) {
    leftInOutbox_.insert(name);
    notes_.push_back(rt::AsUtf8(name) + " - " + why);
  }
  std::optional<SendingOutcome> fileNotSendable(const std::string& name, const std::string& why);
  // Moves job and result into the sent folder or the failure folder and marks
  // the job; the problem when one could not be moved.
  std::optional<std::string> fileSent(const std::string& name, const JobPaths& p);
  std::optional<std::string> fileFailed(const std::string& name);
  SendingOutcome stopped(std::string problem) const {
    return SendingOutcome{Kind::kStopped, std::move(problem), notes_};
  }
  void pause(int hundredths) {
    rt::Sleep(hundredths);
    if (progress_) progress_->handleQueuedEvents();
  }

  DispatcherContext& ctx_ = Dispatcher();
  ConnectionSettings settings_;
  std::optional<JobFolders> folders_;
  std::optional<RunViews> views_;
  WaitingJobs waiting_;
  std::optional<ProgressWindow> progress_;
  std::map<std::string, int> resends_;
  // Jobs that could not be read or that another dispatcher sends: left in
  // the outbox, named at the end.
  std::set<std::string> leftInOutbox_;
  // How often a listed job was not found when it was to be claimed.
  std::map<std::string, int> notFound_;
  std::vector<std::string> notes_;
};

SendingOutcome Run::run() {
  RefreshDataDirectory(ctx_);
  SettingsRead read = ReadConnectionSettings(ctx_.cDatver);
  if (!read.settings) return stopped(read.problem + Crlf() + "Es wurde nichts gesendet.");
  settings_ = *read.settings;
  folders_.emplace(ctx_.cDatver);
  views_.emplace(ctx_.oMle1, ctx_.oMle2, Crlf());
  rt::FolderIndex& outbox = folders_->outbox();
  bool reread = false;
  for (;;) {
    if (reread) {
      outbox.reread();
    } else {
      outbox.refresh();
    }
    if (int err = outbox.error()) {
      return stopped("Der Ausgang" + Crlf() + rt::AsUtf8(outbox.folder()) + Crlf() +
                     "ließ sich nicht lesen:" + Crlf() + rt::FileErrorText(err) + Crlf() +
                     "Der Sendelauf wurde angehalten.");
    }
    for (const WaitingJobs::Edit& e : waiting_.apply(outbox.takeChanges())) {
      if (progress_) progress_->changeList(e.at, e.length, e.with);
    }
    const std::string* next = nullptr;
    for (const std::string& name : waiting_.names()) {
      if (!leftInOutbox_.count(name)) {
        next = &name;
        break;
      }
    }
    if (next == nullptr) {
      // Jobs that another machine put into a shared outbox give no notice
      // here: the folder is read once more before the run ends.
      if (reread) break;
      reread = true;
      continue;
    }
    reread = false;
    if (auto end = pass(*next)) return *end;
  }
  return SendingOutcome{Kind::kOutboxEmpty, {}, notes_};
}

std::optional<SendingOutcome> Run::pass(const std::string& name) {
  // The name as listed, in the outbox's own folder: never mapped again.
  JobClaim claim(folders_->outbox().path(name));
  switch (claim.state()) {
    case JobClaim::State::kClaimed:
      break;
    case JobClaim::State::kGone:
      // Filed by another dispatcher or taken away: changes from another
      // machine give no notice, so the folder is read anew.
      if (++notFound_[name] > 3) leftInOutbox_.insert(name);
      folders_->outbox().reread();
      return std::nullopt;
    case JobClaim::State::kElsewhere:
      leave(name, "Diese Mail wird gerade an einem anderen Arbeitsplatz gesendet.");
      return std::nullopt;
    case JobClaim::State::kNotPlain:
      leave(name,
            "Die Auftragsdatei ließ sich nicht lesen: Sie ist keine gewöhnliche Datei. "
            "Sie bleibt im Ausgang.");
      return std::nullopt;
    case JobClaim::State::kReadOnly:
      leave(name,
            "Die Auftragsdatei ist schreibgeschützt; so lässt sie sich nicht für diesen "
            "Arbeitsplatz sperren. Sie bleibt im Ausgang.");
      return std::nullopt;
    case JobClaim::State::kFailed:
      leave(name, "Die Auftragsdatei ließ sich nicht lesen: " + rt::FileErrorText(claim.error()) +
                      " Sie bleibt im Ausgang.");
      return std::nullopt;
  }

  if (progress_) {
    progress_->show();
  } else {
    progress_.emplace(waiting_.text(), ctx_.nV);
  }
  pause(500);

  rt::PlainRead read = claim.read(kJobLimit + 1);
  std::optional<SendingOutcome> end;
  if (!read.ok()) {
    leave(name, "Die Auftragsdatei ließ sich nicht lesen: " + rt::FileErrorText(read.code) +
                    " Sie bleibt im Ausgang.");
  } else if (read.text.size() > kJobLimit) {
    end = fileNotSendable(name, "Die Auftragsdatei ist größer als 1 MiB; so lange Mails nimmt "
                                "das Mail-Programm nicht an.");
  } else if (std::string why = WhyNotSendable(name, read.text); !why.empty()) {
    end = fileNotSendable(name, why);
  } else {
    JobPaths p = DeriveJobPaths(ctx_.cDatver, name);
    MailJob job = SplitJob(read.text);
    std::vector<std::string> args = ClientArguments(settings_, job, p.cMailResName);
    if (!rt::FitsCommandLine(folders_->client(), args)) {
      end = fileNotSendable(name, "Die Mail ist zu lang für die Befehlszeile des Mail-Programms.");
    } else {
      end = sendJob(name, p, job, std::move(args), claim);
    }
  }
  progress_->hide();
  if (end) return end;
  pause(250);
  return std::nullopt;
}

std::optional<SendingOutcome> Run::sendJob(const std::string& name, const JobPaths& p,
                                           const MailJob& job, std::vector<std::string> args,
                                           const JobClaim& claim) {
  const std::string crlf = Crlf();
  if (!rt::FolderExists(p.sentFolder)) {
    if (int err = rt::MakeFolders(p.sentFolder)) {
      return stopped("Der Ordner" + crlf + rt::AsUtf8(rt::HostPath(p.sentFolder)) + crlf +
                     "ließ sich nicht anlegen:" + crlf + rt::FileErrorText(err) + crlf +
                     "Die Mail wurde nicht gesendet.");
    }
    pause(100);
  }
  const std::string resultName = ResultFileName(name);
  const std::string result = folders_->outbox().path(resultName);
  // An accepted result beside the job: an earlier run sent it and stopped
  // before it could file it. It is not sent twice.
  if (ReadStatus(result) == Status::kAccepted) {
    if (auto problem = fileSent(name, p)) return stopped(*problem);
    return std::nullopt;
  }

  std::string cSendung = rt::AsUtf8(p.cMailAusName) + " : " + crlf + crlf +
                         "Diese Mail geht an: " + crlf + Readable(job.cMail_Adr) + crlf +
                         "Betreff: " + crlf + Readable(job.cMail_Betr) + crlf + "Text: " + crlf +
                         Readable(job.cMail_Body) + crlf + "Anhang: " + crlf +
                         Readable(job.cMail_Anhang);
  Modaldialog_ml(cSendung, "Diese Mail wird jetzt gesendet:", rt::ui::SetAppWindow(), 800, 600);
  if (progress_) progress_->handleQueuedEvents();

  rt::MemoWritPrivate(kCommandLog, ClientCommandLog(settings_, job, p.cMailResName));
  // A result left by an earlier attempt that was not accepted must not pass
  // for this one's.
  if (::unlink(result.c_str()) != 0 && errno != ENOENT) {
    return stopped("Die alte Ergebnisdatei" + crlf + rt::AsUtf8(result) + crlf +
                   "ließ sich nicht löschen." + crlf + "Die Mail wurde nicht gesendet.");
  }
  // The client holds the claim too: should this dispatcher be killed, the job
  // stays taken until the client has ended, and is then free for the next run.
  rt::ProgramRun client = rt::RunProgram(folders_->client(), args,
                                         std::chrono::minutes(kClientLimitMinutes), {claim.fd()});
  if (client.outcome == rt::ProgramRun::Outcome::kNotStarted) {
    if (client.error == E2BIG) {
      return fileNotSendable(name, "Die Mail ist zu lang für die Befehlszeile des Mail-Programms.");
    }
    return stopped("Das Mail-Programm" + crlf + rt::AsUtf8(folders_->client()) + crlf +
                   "ließ sich nicht starten:" + crlf + rt::FileErrorText(client.error));
  }
  const bool killed = client.outcome == rt::ProgramRun::Outcome::kKilled;
  pause(1000);
  Status status = killed ? Status::kNone : ReadStatus(result);
  if (status == Status::kNone) {
    pause(1000);
    if (!killed) status = ReadStatus(result);
    if (status == Status::kNone) {
      std::string detail;
      if (killed) {
        detail = "Das Mail-Programm lief länger als " + std::to_string(kClientLimitMinutes) +
                 " Minuten und wurde beendet.";
      }
      return SendingOutcome{Kind::kNoResult, detail, notes_};
    }
  }

  std::optional<std::string> moveProblem;
  if (status == Status::kAccepted) {
    moveProblem = fileSent(name, p);
  } else if (status == Status::kFailure || ++resends_[name] > kMaxResends) {
    moveProblem = fileFailed(name);
  }
  if (moveProblem) return stopped(*moveProblem);
  return std::nullopt;
}

std::optional<std::string> Run::fileSent(const std::string& name, const JobPaths& p) {
  const std::string crlf = Crlf();
  rt::FolderIndex& outbox = folders_->outbox();
  rt::FolderIndex& sent = folders_->sent(p.sentFolder);
  if (auto problem = MoveBetween(outbox, name, sent, crlf)) return problem;
  if (auto problem = MoveBetween(outbox, ResultFileName(name), sent, crlf)) return problem;
  views_->markDone(name);
  return std::nullopt;
}

std::optional<std::string> Run::fileFailed(const std::string& name) {
  const std::string crlf = Crlf();
  rt::FolderIndex& outbox = folders_->outbox();
  rt::FolderIndex& failure = folders_->failure();
  // A result of exactly this name in the failure folder without its job is
  // the earlier failure's of this same job ("Wiederholen" leaves it there):
  // the new one takes its place.
  failure.refresh();
  const bool earlierResult = !failure.findIgnoringCase(name);
  if (auto problem = MoveBetween(outbox, name, failure, crlf)) return problem;
  if (auto problem = MoveBetween(outbox, ResultFileName(name), failure, crlf, earlierResult)) {
    return problem;
  }
  views_->markFailed(name);
  return std::nullopt;
}

std::optional<SendingOutcome> Run::fileNotSendable(const std::string& name,
                                                   const std::string& why) {
  const std::string crlf = Crlf();
  rt::FolderIndex& outbox = folders_->outbox();
  rt::FolderIndex& failure = folders_->failure();
  failure.refresh();
  const std::string resultName = ResultFileName(name);
  const bool withResult = resultName.size() <= 255;
  if (auto there = failure.findIgnoringCase(name)) {
    return stopped(MoveProblem(outbox.path(name), failure.path(*there),
                               rt::MoveResult{EEXIST, rt::MoveResult::Step::kTarget}, crlf));
  }
  // The result file is the dispatcher's own, in the failure folder, written
  // before the job goes there: the client never sees the job.
  std::string resultPath;
  if (withResult) {
    auto there = failure.findIgnoringCase(resultName);
    if (there && *there != resultName) {
      return stopped("Die Datei" + crlf + rt::AsUtf8(failure.path(resultName)) + crlf +
                     "ließ sich nicht schreiben:" + crlf + rt::FileErrorText(EEXIST) + crlf +
                     rt::AsUtf8(failure.path(*there)) + crlf + "Der Sendelauf wurde angehalten.");
    }
    resultPath = failure.path(resultName);
    if (there) ::unlink(resultPath.c_str());  // the earlier result of this job
    if (rt::WriteResult w = rt::CreateNewFile(resultPath, NotSendableResult(why)); !w) {
      return stopped("Die Datei" + crlf + rt::AsUtf8(resultPath) + crlf +
                     "ließ sich nicht schreiben:" + crlf + rt::FileErrorText(w.code) + crlf +
                     "Der Sendelauf wurde angehalten.");
    }
  }
  if (auto problem = MoveBetween(outbox, name, failure, crlf)) {
    if (withResult) ::unlink(resultPath.c_str());
    return stopped(*problem);
  }
  if (!withResult) notes_.push_back(rt::AsUtf8(name) + " - " + why);
  views_->markFailed(name);
  return std::nullopt;
}

}  // namespace

SendingOutcome RunSending() { return Run().run(); }

bool Mails_Senden() { return RunSending().kind == Kind::kOutboxEmpty; }

bool Senden(std::string& cMessage) {
  SendingOutcome outcome = RunSending();
  const DispatcherContext& ctx = Dispatcher();
  const std::string& crlf = ctx.CRLF;
  std::string notes;
  if (!outcome.notes.empty()) {
    notes = crlf + "HINWEIS:";
    for (const std::string& note : outcome.notes) notes += crlf + note;
  }
  auto owner = rt::ui::SetAppWindow();
  if (outcome.kind == Kind::kOutboxEmpty) {
    bool failures = !rt::Directory(ctx.cDatver + kFailureFolder + kJobMask).empty();
    if (failures) cMessage = SendeFehler(crlf + "ABER:" + crlf + "Fehler im Failure-Ordner.");
    const bool attention = failures || !notes.empty();
    Modaldialog_ml("alle Sendungen erledigt!" + cMessage + notes, "Abschluss-Meldung:", owner, 400,
                   attention ? 400 : 200, attention);
    return true;
  }
  if (outcome.kind == Kind::kNoResult) {
    cMessage = crlf + "Vermutlich:" + crlf + "Keine Rückmeldung vom Mail-Server.";
    if (!outcome.problem.empty()) cMessage += crlf + outcome.problem;
  } else {
    cMessage = crlf + outcome.problem;
  }
  Modaldialog_ml("Probleme beim Senden!" + cMessage + notes, "Abschluss-Meldung:", owner, 500, 500,
                 true);
  return true;
}

}  // namespace kalvento::mail
