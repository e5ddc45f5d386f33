#pragma once

#include <memory>
#include <string>

#include "runtime/ui/xbp_mle.h"

namespace kalvento::mail {

// The dispatcher's two text views as a sending run marks its jobs in them:
// each mark works on the text the view shows at that moment, which is taken
// anew only when the user has edited it (else it is the text of the last
// mark), and changes only its own line, so a run over a long list does not
// show the lists anew for every job. Names are shown in UTF-8, as the rest of the views' texts. One
// thread.
class RunViews {
 public:
  RunViews(std::shared_ptr<rt::ui::XbpMle> outbox, std::shared_ptr<rt::ui::XbpMle> failures,
           std::string crlf);

  // Marks the job in the outbox text: its line (the first line that is the
  // name itself) gets " - erledigt!"; a name the text does not list gets a
  // line of its own at the end.
  void markDone(const std::string& name);

  // markDone, and the failure text lists the job with " - FEHLER": appended,
  // or replacing the whole text when it is a placeholder ("leer" in it, or
  // blank) by "Fehler im Failure-Ordner:" and that line.
  void markFailed(const std::string& name);

 private:
  // The texts the user changed since the last mark, taken from their views.
  void takeEdits();
  // The view and its text change alike.
  static void change(const std::shared_ptr<rt::ui::XbpMle>& view, std::string& text, size_t at,
                     size_t length, const std::string& with);

  std::shared_ptr<rt::ui::XbpMle> outbox_, failures_;
  std::string crlf_;
  std::string outboxText_, failureText_;
  bool failurePlaceholder_ = false;
  // Jobs are usually marked in the order the outbox text lists them: the
  // search for the next name starts behind the last mark.
  size_t searchFrom_ = 0;
};

}  // namespace kalvento::mail
