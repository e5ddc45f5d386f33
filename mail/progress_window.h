#pragma once

#include <memory>
#include <string>

#include "mail/text_window.h"

namespace kalvento::mail {

// The window the sending run shows while it works on a job: "Noch zu
// versendende Emails", 800 × 600, not modal, centred, with the waiting jobs in
// a text view ("Arial") and an OK button laid out with the dispatcher's
// vertical scale `nV`. OK and the close box only hide this window; the run
// goes on. One window serves a whole run: shown for each job, hidden between
// jobs, its list changed line by line. Shown on construction; destroyed (the
// focus given back) by destroy() or the destructor. One thread.
class ProgressWindow {
 public:
  ProgressWindow(const std::string& waitingJobs, double nV);
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  // Shows it again with the input focus in its list, after hide().
  void show();
  // Hides it and gives the focus back to where it was before show().
  void hide();
  // Changes the list: the bytes [at, at + length) become `with`.
  void changeList(size_t at, size_t length, const std::string& with);

  // Hands the events queued for this window (the OK button, the close box) to
  // it; the run calls it after each of its pauses.
  void handleQueuedEvents();
  void destroy();

  const TextWindow& window() const { return window_; }

 private:
  TextWindow window_;
  std::shared_ptr<rt::ui::XbpPart> oldFocus_;
  bool shown_ = false;
};

}  // namespace kalvento::mail
