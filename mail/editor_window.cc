/*
 * Shows a text file in a modal editor window and runs its event loop. Modaldialog_FM reads the
 * file first and refuses one that exists but fails to read. It then builds the window with
 * BuildTextWindow around a shared working text. Esc copies the view into that text, and Ctrl+W or
 * Alt+W in a multiline view writes it to the file. The loop ends on the close event and answers
 * the working text without leading blanks.
 */
#include "mail/editor_window.h"

#include "mail/file_messages.h"
#include "mail/text_window.h"
#include "runtime/files.h"
#include "runtime/text.h"
#include "runtime/ui/app_event.h"
#include "runtime/ui/focus.h"
#include "runtime/ui/xbp_dialog.h"

namespace kalvento::mail {
namespace {

using namespace rt::ui;

// The title suffix of the editor window for settings files.
constexpr const char* kEditorTitleSuffix =
    "  -  STRG-W zum Speichern dieses Textes  -  Esc-Taste zum Beenden";

// A parameter that is not a number counts as key 0.
int KeyOf(const rt::Value& mp1) { return mp1.isNumber() ? static_cast<int>(mp1.number()) : 0; }

}  // namespace

std::string Modaldialog_FM(const std::string& cString, const std::string& cTitle,
                           std::shared_ptr<XbpPart> oDlg1, int nXsize, int nYsize) {
  std::shared_ptr<XbpPart> oldFocus = SetAppFocus();
  const std::string path = cString;
  std::string title = cTitle;
  // Any path containing .DAT in any case gets the key hint, for example a file named
  // verbindung.dat.
  if (rt::Upper(path).find(".DAT") != std::string::npos) title += kEditorTitleSuffix;

  // A file that is there but cannot be read is no empty text: saving would
  // write over its real contents.
  rt::ReadResult read = rt::ReadFile(path);
  if (read.failed()) {
    ReportUnreadableFile(path, read);
    // Focus is restored on this early return too, as on the normal exit.
    if (oldFocus) SetAppFocus(oldFocus);
    return {};
  }
  auto working = std::make_shared<std::string>(std::move(read.text));
  TextWindow w = BuildTextWindow(working, title, std::move(oDlg1), nXsize, nYsize);

  w.dialog->setModalState(kModalApplication);
  w.dialog->show();
  rt::Value mp1, mp2;
  std::shared_ptr<XbpPart> source;
  int event = 0;
  while (event != kEventClose) {
    event = AppEvent(mp1, mp2, source);
    if (event == kEventKeyboard) {
      switch (int key = KeyOf(mp1)) {
        case kKeyEsc: {
          rt::Value text = w.view->getData();
          *working = LTrim(text.isText() ? text.text() : std::string());
          PostAppEvent(kEventClose);
          break;
        }
        case kKeyEnter:
          if (source && source->isDerivedFrom("XbpPushButton")) PostAppEvent(kEventActivate, {}, {}, source);
          break;
        case kKeyF10:
          PostAppEvent(kEventClose);
          break;
        default:
          if ((key == kKeyCtrlW || key == kKeyAltW) && source && source->isDerivedFrom("XbpMle")) {
            rt::Value text = source->getData();
            *working = text.isText() ? text.text() : std::string();
            rt::WriteResult written = rt::MemoWrit(path, *working);
            if (!written) ReportFailedSave(path, written);
            // The view is enabled again after the save so that editing can go on in the open
            // window.
            source->enable();
          }
          break;
      }
    }
    if (source) source->handleEvent(event, mp1, mp2);
  }
  w.dialog->setModalState(kModalNone);

  w.dialog->destroy();
  if (oldFocus) SetAppFocus(oldFocus);
  return LTrim(*working);
}

}  // namespace kalvento::mail
