/*
 * Exposes the dialogs to code that calls routines and classes by name. The helpers in the
 * anonymous namespace read positional arguments leniently, treating missing ones as nil.
 * RegisterWindowRoutines() binds RunWin, ConfirmBoxNeu, the QVTabPage members and the QVTabPage
 * class function to lambdas that convert those arguments and call the C++ dialogs.
 */
#include "dialogs/window_routines.h"

#include "dialogs/confirm_box_neu.h"
#include "dialogs/run_win.h"
#include "dialogs/tab_page.h"
#include "runtime/methods.h"
#include "runtime/routines.h"
#include "runtime/runtime_error.h"
#include "runtime/ui/part_methods.h"

namespace kalvento::dialogs {
namespace {

namespace ui = rt::ui;
using rt::Args;
using rt::Object;
using rt::Value;

const Value& Arg(const Args& a, size_t i) {
  static const Value kNil;
  // An index past the end yields a static nil, so a caller may pass fewer arguments than the
  // routine takes.
  return i < a.size() ? a[i] : kNil;
}

std::string TextArg(const Args& a, size_t i, const char* routine) {
  const Value& v = Arg(a, i);
  // A nil text argument becomes the empty string; any other type that is not text is a data type
  // error.
  if (v.isNil()) return std::string();
  if (!v.isText()) throw rt::RuntimeError("data type error", routine);
  return v.text();
}

int NumberArg(const Args& a, size_t i) {
  const Value& v = Arg(a, i);
  // Anything that is not a number, nil included, counts as 0. Fractions are truncated toward zero,
  // so 2.9 gives 2.
  return v.isNumber() ? static_cast<int>(v.number()) : 0;
}

QVTabPage& Page(Object& self) {
  auto* page = dynamic_cast<QVTabPage*>(&self);
  // A QVTabPage member called on an object of another class is reported as a missing method, not a
  // bad cast.
  if (page == nullptr)
    throw rt::RuntimeError("no exported method", self.className() + ":QVTabPage");
  return *page;
}

}  // namespace

void RegisterWindowRoutines() {
  ui::RegisterPartMethods();
  rt::RegisterRoutine("RunWin", [](const Args& a) {
    const Value& proc = Arg(a, 1);
    if (!proc.isText()) throw rt::RuntimeError("data type error", "RunWin: cProc");
    // Every argument from the sixth on goes to RunWin as its optional parameters; with five or
    // fewer arguments that list is empty.
    Args optP(a.size() > 5 ? a.begin() + 5 : a.end(), a.end());
    RunWin(Arg(a, 0), proc.text(), Arg(a, 2), Arg(a, 3), TextArg(a, 4, "RunWin: cTitle"), optP);
    return Value();
  });
  rt::RegisterRoutine("ConfirmBoxNeu", [](const Args& a) {
    return Value(ConfirmBoxNeu(ui::PartOfValue(Arg(a, 0)), TextArg(a, 1, "ConfirmBoxNeu"),
                               TextArg(a, 2, "ConfirmBoxNeu"), NumberArg(a, 3), NumberArg(a, 4),
                               NumberArg(a, 5)));
  });
  rt::RegisterMethods(
      "QVTabPage", {"XbpTabPage"},
      {{"Fenster", [](Object& s, const Args&) { return ui::ValueOfPart(Page(s).Fenster); }},
       {"drawingArea",
        [](Object& s, const Args&) { return ui::ValueOfPart(Page(s).drawingArea()); }}});
  rt::RegisterClassFunction("QVTabPage", [](const Args& a) {
    // The inner window's height is taken from the size: without one, reading
    // its elements fails.
    std::optional<ui::Size> size = ui::SizeOfValue(Arg(a, 3));
    if (!size) throw rt::RuntimeError("array access", "QVTabPage:init: aSize");
    auto page = QVTabPage::New(ui::PartOfValue(Arg(a, 0)), ui::PartOfValue(Arg(a, 1)),
                               ui::PointOfValue(Arg(a, 2)), *size, ui::PresParamsOfValue(Arg(a, 4)),
                               Arg(a, 5).isLogical() ? Arg(a, 5).logical() : true);
    return ui::ValueOfPart(page);
  });
}

}  // namespace kalvento::dialogs
