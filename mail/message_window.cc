/*
 * Shows a text in a dialog built by BuildTextWindow, either modally until a close event or for a
 * fixed pause. It then destroys the dialog, gives the focus back and answers the edited text,
 * left-trimmed.
 */
#include "mail/message_window.h"

#include "mail/text_window.h"
#include "runtime/clock.h"
#include "runtime/ui/app_event.h"
#include "runtime/ui/focus.h"
#include "runtime/ui/xbp_dialog.h"

namespace kalvento::mail {

using namespace rt::ui;

std::string Modaldialog_ml(const std::string& cString, const std::string& cTitle,
                           std::shared_ptr<XbpPart> oDlg1, int nXsize, int nYsize, bool lModal) {
  // The focus at entry is kept so it can be restored after destroy.
  std::shared_ptr<XbpPart> oldFocus = SetAppFocus();
  // The text is shared so the window's view can write edits into it; *working is read only after
  // destroy.
  auto working = std::make_shared<std::string>(cString);
  TextWindow w = BuildTextWindow(working, cTitle, std::move(oDlg1), nXsize, nYsize);

  if (lModal) {
    w.dialog->setModalState(kModalApplication);
    w.dialog->show();
    rt::Value mp1, mp2;
    std::shared_ptr<XbpPart> source;
    int event = 0;
    // Events for any part are dispatched, not only this dialog's; only kEventClose ends the loop.
    while (event != kEventClose) {
      event = AppEvent(mp1, mp2, source);
      if (source) source->handleEvent(event, mp1, mp2);
    }
    w.dialog->setModalState(kModalNone);
  } else {
    w.dialog->show();
    rt::Sleep(kMessageWindowPause);
  }

  w.dialog->destroy();
  if (oldFocus) SetAppFocus(oldFocus);
  return LTrim(*working);
}

}  // namespace kalvento::mail
