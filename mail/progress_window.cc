#include "mail/progress_window.h"

#include "runtime/ui/app_event.h"
#include "runtime/ui/focus.h"

namespace kalvento::mail {

ProgressWindow::ProgressWindow(const std::string& waitingJobs, double nV)
    : oldFocus_(rt::ui::SetAppFocus()) {
  auto text = std::make_shared<std::string>(waitingJobs);
  window_ = BuildTextWindow(text, "Noch zu versendende Emails", rt::ui::SetAppWindow(), 800, 600,
                            TextWindowLook{nV, "Arial"});
  std::weak_ptr<rt::ui::XbpDialog> dialog = window_.dialog;
  auto hide = rt::CodeBlock([dialog](const rt::Args&) -> rt::Value {
    if (auto d = dialog.lock()) d->hide();
    return rt::Value();
  });
  window_.ok->activate = hide;
  window_.dialog->close = hide;
  window_.dialog->show();
}

ProgressWindow::~ProgressWindow() { destroy(); }

void ProgressWindow::handleQueuedEvents() {
  if (!window_.dialog) return;
  const rt::ui::XbpPart* window = window_.dialog.get();
  rt::ui::HandOnEventsFor([window](const rt::ui::XbpPart& to) { return IsPartOf(&to, window); });
}

void ProgressWindow::destroy() {
  if (!window_.dialog) return;
  window_.dialog->destroy();  // takes the events still queued for it along
  window_ = TextWindow{};
  if (oldFocus_) rt::ui::SetAppFocus(oldFocus_);
  oldFocus_ = nullptr;
}

}  // namespace kalvento::mail
