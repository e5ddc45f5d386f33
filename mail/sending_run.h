#pragma once

#include <string>
#include <vector>

namespace kalvento::mail {

// The sending run: every job of the outbox, one at a time, handed to the mail
// client "CMail\cmail.exe" under the data directory and filed as sent or
// failed. Reads and sets the current DispatcherContext; runs on the thread of
// the dispatcher's event loop, inside a button's action.

// How a run ended.
struct SendingOutcome {
  enum class Kind {
    kOutboxEmpty,  // every job dealt with
    kNoResult,     // a client left no result file (or ran past its limit)
    kStopped,      // stopped before or between jobs; `problem` says why
  };
  Kind kind = Kind::kOutboxEmpty;
  // German lines joined by CR LF: why the run stopped, or a detail to the
  // missing result.
  std::string problem;
  // German lines about single jobs the closing message names: a job that
  // could not be read (it stays in the outbox), one filed without a result.
  std::vector<std::string> notes;
};

SendingOutcome RunSending();

// RunSending: true when the outbox is empty at the end.
bool Mails_Senden();

// Runs the sending run and shows its closing message ("Abschluss-Meldung:"):
// 400 × 200 for ten seconds when all went well; 400 × 400 until closed when
// the failure folder holds jobs or single jobs are named ("HINWEIS:"); 500 × 500 until closed when the run had
// problems. Replaces `cMessage` (the failure view's text) in the last two
// cases. Always true.
bool Senden(std::string& cMessage);

// The longest time the mail client may run before it is killed.
inline constexpr int kClientLimitMinutes = 10;

}  // namespace kalvento::mail
