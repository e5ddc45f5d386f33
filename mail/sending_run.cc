#include "mail/sending_run.h"

#include <cstdio>
#include <map>
#include <optional>

#include "mail/client_command.h"
#include "mail/connection_settings.h"
#include "mail/data_directory.h"
#include "mail/dispatcher_context.h"
#include "mail/job_file.h"
#include "mail/job_paths.h"
#include "mail/mail_folders.h"
#include "mail/message_window.h"
#include "mail/progress_window.h"
#include "runtime/clock.h"
#include "runtime/directory.h"
#include "runtime/file_move.h"
#include "runtime/files.h"
#include "runtime/host_path.h"
#include "runtime/process.h"
#include "runtime/ui/focus.h"

namespace kalvento::mail {
namespace {

using Kind = SendingOutcome::Kind;

constexpr std::string_view kFailureStatus = "\"status\": \"failure\"";
constexpr std::string_view kAcceptedStatus = "\"status\": \"accepted\"";
// How often a job whose result holds neither status is sent again in one run.
constexpr int kMaxResends = 3;
constexpr const char* kCommandLog = "CL_CMail.txt";

std::string Crlf() { return Dispatcher().CRLF; }

std::string ViewText(const std::shared_ptr<rt::ui::XbpMle>& view) {
  if (!view) return {};
  rt::Value v = view->getData();
  return v.isText() ? v.text() : std::string();
}

void ShowInView(const std::shared_ptr<rt::ui::XbpMle>& view, const std::string& text) {
  if (view) view->setData(rt::Value(text));
}

// Marks the job's line in the outbox text with " - erledigt!": the first line
// that is the name itself; a name the text does not list gets a line of its own.
void MarkDone(std::string& cString1, const std::string& name) {
  for (size_t at = cString1.find(name); at != std::string::npos; at = cString1.find(name, at + 1)) {
    size_t end = at + name.size();
    bool lineStart = at == 0 || cString1[at - 1] == '\n';
    bool lineEnd = end == cString1.size() || cString1[end] == '\r' || cString1[end] == '\n';
    if (lineStart && lineEnd) {
      cString1.insert(end, " - erledigt!");
      return;
    }
  }
  cString1 += Crlf() + name + " - erledigt!";
}

std::string MoveProblem(const std::string& from, const std::string& to, const rt::MoveResult& r) {
  const std::string crlf = Crlf();
  std::string text = "Die Datei" + crlf + from + crlf;
  if (r.step == rt::MoveResult::Step::kRemoveSource) {
    text += "wurde nach" + crlf + to + crlf + "kopiert, ließ sich aber nicht löschen:";
  } else {
    text += "konnte nicht nach" + crlf + to + crlf + "verschoben werden:";
  }
  return text + crlf + rt::FileErrorText(r.error) + crlf + "Der Sendelauf wurde angehalten.";
}

// Moves the job and its result file; the problem when one could not be moved.
std::optional<std::string> MovePair(const std::string& job, const std::string& jobTo,
                                    const std::string& result, const std::string& resultTo) {
  if (rt::MoveResult r = rt::MoveFile(job, jobTo); !r) return MoveProblem(job, jobTo, r);
  if (rt::MoveResult r = rt::MoveFile(result, resultTo); !r)
    return MoveProblem(result, resultTo, r);
  return std::nullopt;
}

// One run's state: the texts of the two views and the pauses that let the
// progress window's own buttons work.
class Run {
 public:
  SendingOutcome run();

 private:
  // A pass over the first waiting job; a value ends the run.
  std::optional<SendingOutcome> pass(const std::string& name, const std::vector<std::string>& jobs);
  std::optional<SendingOutcome> sendJob(const std::string& name, const JobPaths& p,
                                        const std::string& text);
  std::optional<std::string> fileFailed(const std::string& name, const std::string& job,
                                        const std::string& result, const std::string& failedJob,
                                        const std::string& failedResult);
  // Lists the job with " - FEHLER" in the failure text, marks it in the
  // outbox text and shows both.
  void markFailed(const std::string& name);
  void pause(int hundredths) {
    rt::Sleep(hundredths);
    if (progress_) progress_->handleQueuedEvents();
  }

  DispatcherContext& ctx_ = Dispatcher();
  ConnectionSettings settings_;
  std::string cString1_, cString2_;
  std::map<std::string, int> resends_;
  std::optional<ProgressWindow> progress_;
};

SendingOutcome Run::run() {
  RefreshDataDirectory(ctx_);
  SettingsRead read = ReadConnectionSettings(ctx_.cDatver);
  if (!read.settings) return {Kind::kStopped, read.problem + Crlf() + "Es wurde nichts gesendet."};
  settings_ = *read.settings;
  const std::string mask = ctx_.cDatver + kOutboxFolder + kJobMask;
  for (auto jobs = rt::Directory(mask); !jobs.empty(); jobs = rt::Directory(mask)) {
    if (auto end = pass(jobs.front(), jobs)) return *end;
  }
  return {Kind::kOutboxEmpty, {}};
}

std::optional<SendingOutcome> Run::pass(const std::string& name,
                                        const std::vector<std::string>& jobs) {
  cString1_ = ViewText(ctx_.oMle1);
  cString2_ = ViewText(ctx_.oMle2);
  std::string waiting;
  for (const std::string& job : jobs) waiting += job + Crlf();
  progress_.emplace(waiting, ctx_.nV);
  pause(500);

  JobPaths p = DeriveJobPaths(ctx_.cDatver, name);
  if (!rt::FileExists(p.cMailAusName)) {  // taken away meanwhile: list again
    progress_.reset();
    return std::nullopt;
  }
  std::string text = rt::MemoRead(p.cMailAusName);
  std::optional<SendingOutcome> end;
  if (std::string why = WhyNotSendable(name, text); !why.empty()) {
    // Filed as failed with a result file of our own; the client never sees it.
    std::string result = NotSendableResultPath(ctx_.cDatver, name);
    if (rt::WriteResult w = rt::MemoWrit(result, NotSendableResult(why)); !w) {
      end = SendingOutcome{Kind::kStopped, "Die Datei" + Crlf() + result + Crlf() +
                                               "ließ sich nicht schreiben:" + Crlf() +
                                               rt::FileErrorText(w.code) + Crlf() +
                                               "Der Sendelauf wurde angehalten."};
    } else if (rt::MoveResult r = rt::MoveFile(p.cMailAusName, p.cMailFailName); !r) {
      end = SendingOutcome{Kind::kStopped, MoveProblem(p.cMailAusName, p.cMailFailName, r)};
    } else {
      markFailed(name);
    }
  } else {
    end = sendJob(name, p, text);
  }
  progress_.reset();
  if (end) return end;
  pause(250);
  return std::nullopt;
}

std::optional<SendingOutcome> Run::sendJob(const std::string& name, const JobPaths& p,
                                           const std::string& text) {
  const std::string crlf = Crlf();
  if (!rt::FolderExists(p.sentFolder)) {
    if (int err = rt::MakeFolders(p.sentFolder)) {
      return SendingOutcome{Kind::kStopped, "Der Ordner" + crlf + p.sentFolder + crlf +
                                                "ließ sich nicht anlegen:" + crlf +
                                                rt::FileErrorText(err) + crlf +
                                                "Die Mail wurde nicht gesendet."};
    }
    pause(100);
  }
  MailJob job = SplitJob(text);
  std::string cSendung = p.cMailAusName + " : " + crlf + crlf + "Diese Mail geht an: " + crlf +
                         job.cMail_Adr + crlf + "Betreff: " + crlf + job.cMail_Betr + crlf +
                         "Text: " + crlf + job.cMail_Body + crlf + "Anhang: " + crlf +
                         job.cMail_Anhang;
  Modaldialog_ml(cSendung, "Diese Mail wird jetzt gesendet:", rt::ui::SetAppWindow(), 800, 600);
  if (progress_) progress_->handleQueuedEvents();

  rt::MemoWritPrivate(kCommandLog, ClientCommandLog(settings_, job, p.cMailResName));
  // A result left by an earlier attempt must not pass for this one's.
  if (rt::FileExists(p.cMailResName) && ::remove(rt::HostPath(p.cMailResName).c_str()) != 0) {
    return SendingOutcome{Kind::kStopped, "Die alte Ergebnisdatei" + crlf + p.cMailResName + crlf +
                                              "ließ sich nicht löschen." + crlf +
                                              "Die Mail wurde nicht gesendet."};
  }
  const std::string cMailProg = ctx_.cDatver + "CMail\\cmail.exe";
  rt::ProgramRun client =
      rt::RunProgram(rt::HostPath(cMailProg), ClientArguments(settings_, job, p.cMailResName),
                     std::chrono::minutes(kClientLimitMinutes));
  if (client.outcome == rt::ProgramRun::Outcome::kNotStarted) {
    return SendingOutcome{Kind::kStopped, "Das Mail-Programm" + crlf + cMailProg + crlf +
                                              "ließ sich nicht starten:" + crlf +
                                              rt::FileErrorText(client.error)};
  }
  const bool killed = client.outcome == rt::ProgramRun::Outcome::kKilled;
  pause(1000);
  if (killed || !rt::FileExists(p.cMailResName)) {
    pause(1000);
    if (killed || !rt::FileExists(p.cMailResName)) {
      std::string detail;
      if (killed) {
        detail = "Das Mail-Programm lief länger als " + std::to_string(kClientLimitMinutes) +
                 " Minuten und wurde beendet.";
      }
      return SendingOutcome{Kind::kNoResult, detail};
    }
  }

  std::string cResultat = rt::MemoRead(p.cMailResName);
  std::optional<std::string> moveProblem;
  bool failed = cResultat.find(kFailureStatus) != std::string::npos;
  if (!failed && cResultat.find(kAcceptedStatus) != std::string::npos) {
    moveProblem = MovePair(p.cMailAusName, p.cMailGesendet, p.cMailResName, p.cMailResGesendet);
    if (!moveProblem) {
      MarkDone(cString1_, name);
      ShowInView(ctx_.oMle1, cString1_);
    }
  } else if (failed || ++resends_[name] > kMaxResends) {
    moveProblem = fileFailed(name, p.cMailAusName, p.cMailResName, p.cMailFailName, p.cMailFailure);
  }
  if (moveProblem) return SendingOutcome{Kind::kStopped, *moveProblem};
  return std::nullopt;
}

std::optional<std::string> Run::fileFailed(const std::string& name, const std::string& job,
                                           const std::string& result, const std::string& failedJob,
                                           const std::string& failedResult) {
  if (auto problem = MovePair(job, failedJob, result, failedResult)) return problem;
  markFailed(name);
  return std::nullopt;
}

void Run::markFailed(const std::string& name) {
  if (IsPlaceholder(cString2_)) {
    cString2_ = "Fehler im Failure-Ordner:" + Crlf() + name + " - FEHLER";
  } else {
    cString2_ += Crlf() + name + " - FEHLER";
  }
  MarkDone(cString1_, name);
  ShowInView(ctx_.oMle1, cString1_);
  ShowInView(ctx_.oMle2, cString2_);
}

}  // namespace

SendingOutcome RunSending() { return Run().run(); }

bool Mails_Senden() { return RunSending().kind == Kind::kOutboxEmpty; }

bool Senden(std::string& cMessage) {
  SendingOutcome outcome = RunSending();
  const DispatcherContext& ctx = Dispatcher();
  const std::string& crlf = ctx.CRLF;
  auto owner = rt::ui::SetAppWindow();
  if (outcome.kind == Kind::kOutboxEmpty) {
    bool failures = !rt::Directory(ctx.cDatver + kFailureFolder + kJobMask).empty();
    if (failures) cMessage = SendeFehler(crlf + "ABER:" + crlf + "Fehler im Failure-Ordner.");
    Modaldialog_ml("alle Sendungen erledigt!" + cMessage, "Abschluss-Meldung:", owner, 400,
                   failures ? 400 : 200, failures);
    return true;
  }
  if (outcome.kind == Kind::kNoResult) {
    cMessage = crlf + "Vermutlich:" + crlf + "Keine Rückmeldung vom Mail-Server.";
    if (!outcome.problem.empty()) cMessage += crlf + outcome.problem;
  } else {
    cMessage = crlf + outcome.problem;
  }
  Modaldialog_ml("Probleme beim Senden!" + cMessage, "Abschluss-Meldung:", owner, 500, 500, true);
  return true;
}

}  // namespace kalvento::mail
