/*
 * Builds and runs the dispatcher's main window. alte_Ma_in_ scales a fresh context to the desktop,
 * and RunDispatcher makes it current and reads the data directory. It then opens either the
 * settings editor (Ctrl held) or the window with its two text views and three buttons. The button
 * actions read the outbox view, which stays in ctx until the loop ends.
 */
#include "mail/dispatcher_window.h"

#include "mail/connection_settings.h"
#include "mail/data_directory.h"
#include "mail/editor_window.h"
#include "mail/mail_folders.h"
#include "mail/sending_run.h"
#include "mail/text_window.h"
#include "runtime/clock.h"
#include "runtime/ui/app_event.h"
#include "runtime/ui/desktop.h"
#include "runtime/ui/focus.h"
#include "runtime/ui/key_state.h"
#include "runtime/ui/screen_center.h"
#include "runtime/ui/xbp_dialog.h"
#include "runtime/ui/xbp_push_button.h"

namespace kalvento::mail {
namespace {

using rt::ui::Point;
using rt::ui::Size;

// The dialog itself has this size unscaled, while offsets inside it go through Scaled with nH or
// nV.
constexpr double kXSize = 800;
constexpr double kYSize = 600;
constexpr const char* kFont = "12. consolas";

// Leading blanks are dropped; a view value that is not text counts as empty.
std::string LTrimmedData(const std::shared_ptr<rt::ui::XbpMle>& view) {
  rt::Value v = view->getData();
  return LTrim(v.isText() ? v.text() : std::string());
}

// A text view of the dispatcher window at x (the y, size and look are those
// of both views), bound to `text`.
std::shared_ptr<rt::ui::XbpMle> BuildView(const std::shared_ptr<rt::ui::XbpIWindow>& area, double x,
                                          const DispatcherContext& ctx,
                                          std::shared_ptr<std::string> text) {
  // Both views are 400 minus a scaled 20 wide. At nH = 1 the left view at x 10 and the right one
  // at x 410 each take 380, ending at 390 and 790.
  auto view =
      std::make_shared<rt::ui::XbpMle>(area, nullptr, Point{x, Scaled(40, ctx.nV)},
                                       Size{400 - Scaled(20, ctx.nH), kYSize - Scaled(70, ctx.nV)},
                                       rt::ui::PresParams{{rt::ui::kPPForeground, rt::Value(-47)},
                                                          {rt::ui::kPPFont, rt::Value(kFont)}});
  view->dataLink = TextLink(std::move(text));
  view->wordWrap = true;
  view->horizScroll = false;
  rt::Sleep(1);
  view->create();
  rt::Sleep(1);
  view->setData();
  rt::Sleep(1);
  return view;
}

std::shared_ptr<rt::ui::XbpPushButton> BuildButton(const std::shared_ptr<rt::ui::XbpIWindow>& area,
                                                   const char* caption, double x,
                                                   const DispatcherContext& ctx,
                                                   std::function<void()> action) {
  auto button = std::make_shared<rt::ui::XbpPushButton>(
      area, nullptr, Point{x, Scaled(10, ctx.nV)}, Size{Scaled(60, ctx.nH), Scaled(20, ctx.nV)});
  button->setCaption(rt::Value(caption));
  button->tabStop = true;
  button->activate = rt::CodeBlock([action = std::move(action)](const rt::Args&) {
    action();
    return rt::Value();
  });
  button->create();
  return button;
}

// The event loop: until the close event has been taken and handed on.
void RunEventLoop(const std::shared_ptr<std::string>& cString, const DispatcherContext& ctx) {
  int nEvent = 0;
  rt::Value mp1, mp2;
  std::shared_ptr<rt::ui::XbpPart> oXbp;
  while (nEvent != rt::ui::kEventClose) {
    nEvent = rt::ui::AppEvent(mp1, mp2, oXbp);
    if (nEvent == rt::ui::kEventKeyboard) {
      const int key = static_cast<int>(mp1.number());
      if (key == rt::ui::kKeyEsc) {
        *cString = LTrimmedData(ctx.oMle1);
        rt::ui::PostAppEvent(rt::ui::kEventClose);
      } else if (key == rt::ui::kKeyEnter) {
        // Enter activates only when the event's source is a push button; in a view it passes on as
        // an ordinary key.
        if (oXbp && oXbp->isDerivedFrom("XbpPushbutton")) {
          rt::ui::PostAppEvent(rt::ui::kEventActivate, rt::Value(), rt::Value(), oXbp);
        }
      } else if (key == rt::ui::kKeyF10) {
        rt::ui::PostAppEvent(rt::ui::kEventClose);
      }
      // Alt+W and Ctrl+W in a view reach the view like any other key.
    }
    // Each event then goes to its source part, so a key the loop acted on still reaches the view
    // or button.
    if (oXbp) oXbp->handleEvent(nEvent, mp1, mp2);
  }
}

void ShowDispatcherWindow(DispatcherContext& ctx) {
  auto oDlg = std::make_shared<rt::ui::XbpDialog>(rt::ui::AppDesktop(), rt::ui::SetAppWindow(),
                                                  std::nullopt, Size{kXSize, kYSize},
                                                  rt::ui::PresParams{}, false);
  oDlg->title = "VIRA-Mail - automatisches Mail-Programm";
  oDlg->taskList = true;
  oDlg->minButton = false;
  oDlg->maxButton = false;
  oDlg->create();
  oDlg->lockUpdate(true);  // show() ends the hold
  rt::ui::ScreenCenter(*oDlg, true);

  auto area = oDlg->drawingArea();
  // The outbox text is shared with the Senden and Ende actions, which write the view's current
  // text back into it.
  auto cString = std::make_shared<std::string>(MailAusgang(""));
  ctx.oMle1 = BuildView(area, Scaled(10, ctx.nH), ctx, cString);
  auto cMessage = std::make_shared<std::string>(SendeFehler(""));
  ctx.oMle2 = BuildView(area, 400 + Scaled(10, ctx.nH), ctx, cMessage);

  // Senden first copies the edited outbox text into cString, then hands the failure text to
  // Senden.
  BuildButton(area, "Senden", 100, ctx, [&ctx, cString, cMessage] {
    *cString = LTrimmedData(ctx.oMle1);
    Senden(*cMessage);
  });
  BuildButton(area, "Ende", 400 - Scaled(30, ctx.nH), ctx, [&ctx, cString] {
    *cString = LTrimmedData(ctx.oMle1);
    rt::ui::PostAppEvent(rt::ui::kEventClose);
  });
  // Passes the outbox text through Wiederholen and shows its answer, then reports the failure
  // folder as emptied in the right view.
  BuildButton(area, "Wiederholen", 700 - Scaled(60, ctx.nH), ctx, [&ctx] {
    std::string cString2 = LTrimmedData(ctx.oMle1);
    cString2 = Wiederholen(cString2);
    ctx.oMle1->setData(rt::Value(cString2));
    ctx.oMle2->setData(rt::Value("Failure-Ordner ist geleert."));
  });

  std::shared_ptr<rt::ui::XbpPart> oFocus = rt::ui::SetAppFocus(ctx.oMle1);
  oDlg->setModalState(rt::ui::kModalApplication);
  oDlg->show();

  RunEventLoop(cString, ctx);

  oDlg->setModalState(rt::ui::kModalNone);
  oDlg->destroy();
  // The dialog holding the views is gone, so the pointers are cleared and other routines see empty
  // views again.
  ctx.oMle1 = nullptr;
  ctx.oMle2 = nullptr;
  if (oFocus) rt::ui::SetAppFocus(oFocus);
}

}  // namespace

void RunDispatcher(DispatcherContext& ctx) {
  DispatcherScope scope(ctx);
  RefreshDataDirectory(ctx);
  // Holding Ctrl at start opens the settings file in the editor instead of the window. The data
  // directory is read first so that the path lies under the right folder.
  if (rt::ui::AppKeyState(rt::ui::kKeyCtrlKey) == rt::ui::kKeyStateDown) {
    Modaldialog_FM(SettingsPath(ctx.cDatver), "Verbindungsdaten eingeben/ändern",
                   rt::ui::SetAppWindow(), 800, 600);
    return;
  }
  ShowDispatcherWindow(ctx);
}

DispatcherContext NewDispatcherContext() {
  DispatcherContext ctx;
  rt::ui::Size desktop = rt::ui::AppDesktop()->currentSize();
  // A 1600 by 1200 desktop gives nH = 2 and nV = 2, doubling every scaled offset.
  ctx.nH = desktop.width / 800;
  ctx.nV = desktop.height / 600;
  return ctx;
}

void alte_Ma_in_() {
  DispatcherContext ctx = NewDispatcherContext();
  RunDispatcher(ctx);
}

}  // namespace kalvento::mail
