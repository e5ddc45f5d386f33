/*
 * Keeps one text window alive for a whole run and toggles it, tracking whether it is shown and
 * which part held the focus before, so hide and destroy can give the focus back. OK and the close
 * box share one code block that only hides the dialog.
 */
#include "mail/progress_window.h"

#include "runtime/clock.h"
#include "runtime/ui/app_event.h"
#include "runtime/ui/focus.h"

namespace kalvento::mail {

ProgressWindow::ProgressWindow(const std::string& waitingJobs, double nV)
    : oldFocus_(rt::ui::SetAppFocus()) {
  auto text = std::make_shared<std::string>(waitingJobs);
  window_ = BuildTextWindow(text, "Noch zu versendende Emails", rt::ui::SetAppWindow(), 800, 600,
                            TextWindowLook{nV, "Arial"});
  // A weak pointer keeps the code block from holding the dialog alive; after destroy, lock fails
  // and a click does nothing.
  std::weak_ptr<rt::ui::XbpDialog> dialog = window_.dialog;
  auto hide = rt::CodeBlock([dialog](const rt::Args&) -> rt::Value {
    if (auto d = dialog.lock()) d->hide();
    return rt::Value();
  });
  window_.ok->activate = hide;
  window_.dialog->close = hide;
  window_.dialog->show();
  shown_ = true;
}

ProgressWindow::~ProgressWindow() { destroy(); }

void ProgressWindow::show() {
  // The early return keeps a repeated call from overwriting oldFocus_ with this window's own
  // focus.
  if (!window_.dialog || shown_) return;
  // The pauses a new window's list takes (before creating it, after, after
  // filling it), so that each job is paced as before.
  for (int i = 0; i < 3; ++i) rt::Sleep(1);
  oldFocus_ = rt::ui::SetAppFocus();
  window_.dialog->show();
  rt::ui::SetAppFocus(window_.view);
  shown_ = true;
}

void ProgressWindow::hide() {
  if (!window_.dialog || !shown_) return;
  window_.dialog->hide();
  if (oldFocus_) rt::ui::SetAppFocus(oldFocus_);
  // Cleared so a later destroy cannot restore a stale focus.
  oldFocus_ = nullptr;
  shown_ = false;
}

void ProgressWindow::changeList(size_t at, size_t length, const std::string& with) {
  if (window_.view) window_.view->replaceText(at, length, with);
}

void ProgressWindow::handleQueuedEvents() {
  if (!window_.dialog) return;
  const rt::ui::XbpPart* window = window_.dialog.get();
  // The raw pointer stays valid during the call because window_ still holds the dialog.
  rt::ui::HandOnEventsFor([window](const rt::ui::XbpPart& to) { return IsPartOf(&to, window); });
}

void ProgressWindow::destroy() {
  if (!window_.dialog) return;
  window_.dialog->destroy();  // takes the events still queued for it along
  // Resetting window_ turns every later method into a no-op, so the destructor's call after
  // destroy() returns at once.
  window_ = TextWindow{};
  // The focus is restored only while shown, since hide() has already given it back.
  if (shown_ && oldFocus_) rt::ui::SetAppFocus(oldFocus_);
  oldFocus_ = nullptr;
  shown_ = false;
}

}  // namespace kalvento::mail
