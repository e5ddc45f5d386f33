#include "dialogs/run_win.h"

#include <memory>

#include "runtime/db/table_functions.h"
#include "runtime/methods.h"
#include "runtime/routines.h"
#include "runtime/runtime_error.h"
#include "runtime/settings.h"
#include "runtime/ui/app_event.h"
#include "runtime/ui/desktop.h"
#include "runtime/ui/focus.h"
#include "runtime/ui/screen_center.h"
#include "runtime/ui/thread_object.h"
#include "runtime/ui/xbp_crt.h"

namespace kalvento::dialogs {
namespace {

namespace db = rt::db;
namespace ui = rt::ui;
using rt::Value;

// The colours while the routine runs; the quotes around the list are part of
// the text and passed over by the colour parser.
constexpr const char* kProcedureColours = "\"GR+/B,W+/R,,,N/W\"";

// The setting the procedure window leaves at 1 after every run.
constexpr int kSettingAfterRun = 43;

std::pair<double, double> TwoNumbers(const Value& v, const char* what) {
  if (!v.isArray() || v.array().size() != 2 || !v.array()[0].isNumber() ||
      !v.array()[1].isNumber()) {
    throw rt::RuntimeError("data type error", std::string("RunWin: ") + what);
  }
  return {v.array()[0].number(), v.array()[1].number()};
}

// The window in oOwner's cargo; null when the cargo is NIL or no window.
// Objects of other classes are asked for their cargo by name.
std::shared_ptr<ui::XbpPart> OwnerWindow(const Value& oOwner) {
  Value cargo;
  if (!oOwner.isObject()) throw rt::RuntimeError("no exported method", "RunWin: cargo");
  if (auto* thread = dynamic_cast<ui::ThreadObjectData*>(oOwner.object().get())) {
    cargo = thread->cargo;
  } else if (auto* part = dynamic_cast<ui::XbpPart*>(oOwner.object().get())) {
    cargo = part->cargo;
  } else {
    cargo = rt::Send(oOwner, "cargo");
  }
  if (!cargo.isObject()) return nullptr;
  return std::dynamic_pointer_cast<ui::XbpPart>(cargo.object());
}

// Takes the procedure window down and gives back the application window and
// the focus: after the routine's return, and on the way out of a failed one.
class ProcedureWindow {
 public:
  ProcedureWindow(std::shared_ptr<ui::XbpCrt> crt, std::shared_ptr<ui::XbpPart> oldFocus)
      : crt_(std::move(crt)), oldFocus_(std::move(oldFocus)) {}
  ~ProcedureWindow() {
    if (!closed_) close();
  }
  void becomeAppWindow() { oldWin_ = ui::SetAppWindow(crt_); }
  void close() {
    closed_ = true;
    crt_->hide();
    crt_->setModalState(ui::kModalNone);
    ui::SetAppWindow(oldWin_);
    crt_->destroy();
    if (!done_) restoreFocus();
  }
  void restoreFocus() {
    done_ = true;
    if (oldFocus_) ui::SetAppFocus(oldFocus_);
  }

 private:
  std::shared_ptr<ui::XbpCrt> crt_;
  std::shared_ptr<ui::XbpPart> oldFocus_;
  std::shared_ptr<ui::XbpPart> oldWin_ = ui::SetAppWindow();
  bool closed_ = false;
  bool done_ = false;
};

}  // namespace

void RunWin(const Value& oOwner, std::string_view cProc, const Value& aWinSize,
            const Value& aWinPos, const std::string& cTitle, const rt::Args& optP) {
  auto [columns, rows] = TwoNumbers(aWinSize, "aWinSize");
  auto [x, y] = TwoNumbers(aWinPos, "aWinPos");
  std::shared_ptr<ui::XbpPart> owner = OwnerWindow(oOwner);

  std::shared_ptr<ui::XbpPart> oOldFocus = ui::SetAppFocus();
  int nOldArea = db::Select();
  double nRec = db::RecNo();
  db::DbSuspendNotifications();

  auto oDosWin =
      std::make_shared<ui::XbpCrt>(ui::AppDesktop(), owner, ui::Point{x, y}, static_cast<int>(rows),
                                   static_cast<int>(columns), cTitle, false);
  if (x == 0 && y == 0) rt::ui::ScreenCenter(*oDosWin, true);
  oDosWin->create();
  oDosWin->setModalState(ui::kModalApplication);
  ProcedureWindow window(oDosWin, oOldFocus);
  window.becomeAppWindow();
  oDosWin->show();
  ui::SetColor(kProcedureColours);
  oDosWin->close = rt::CodeBlock([](const rt::Args&) {
    ui::PostAppEvent(ui::kKeyPageDown);
    return Value();
  });
  ui::SetAppFocus(oDosWin);
  ui::SetCursor(1);

  rt::Args args(optP.begin(), optP.begin() + std::min<size_t>(optP.size(), 5));
  args.resize(5);
  rt::CallRoutine(cProc, args);

  window.close();
  rt::Set(kSettingAfterRun, Value(1));
  window.restoreFocus();
  db::DbSelectArea(Value(nOldArea));
  // An area without a table has no record to go back to.
  if (db::Used()) db::DbGoto(Value(nRec));
  db::DbResumeNotifications();
}

}  // namespace kalvento::dialogs
