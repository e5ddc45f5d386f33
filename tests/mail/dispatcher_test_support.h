#pragma once

#include <sys/stat.h>

#include <QApplication>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mail/dispatcher_window.h"
#include "runtime/files.h"
#include "runtime/ui/xbp_push_button.h"
#include "tests/mail/mail_test_support.h"

namespace kalvento::mail::testing {

namespace fs = std::filesystem;
using rt::Clock;

inline constexpr const char* kDispatcherTitle = "VIRA-Mail - automatisches Mail-Programm";
inline constexpr const char* kProgressTitle = "Noch zu versendende Emails";
inline constexpr const char* kMailTitle = "Diese Mail wird jetzt gesendet:";
inline constexpr const char* kCloseTitle = "Abschluss-Meldung:";
inline constexpr const char* kSettings =
    "smtp.example.org\r\nbuero\r\ngeheim\r\n587\r\nbuero@example.org\r\nantwort@example.org\r\n";

// A window as the test saw it.
struct Shown {
  std::string title;
  double width = 0;
  double height = 0;
  std::string text;
  bool modal = false;
  bool operator==(const Shown&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << "{" << s.title << ", " << s.width << "x" << s.height << ", modal " << s.modal
             << ", \"" << s.text << "\"}";
}

// A data directory with the outbox folders, the settings file and the fake
// client as "CMail\cmail.exe"; the test's folder as the current directory;
// the dispatcher run with that data directory. Every window that the run
// shows during a pause, and every modal window, is recorded; modal windows
// are closed with their OK button; the dispatcher window is pressed "Senden"
// once and then closed.
class DispatcherTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    data_ = dir_ + "/data/";
    MakeDataDirectory(data_);
    previousCwd_ = fs::current_path();
    fs::current_path(dir_);
    clock_.setOnSleep([this](Clock::Duration d) {
      if (d == Clock::Duration(5000)) Record(FindWindow(kProgressTitle));
      if (d == Clock::Duration(10000)) {
        auto w = FindWindow(kMailTitle);
        Record(w ? w : FindWindow(kCloseTitle));
      }
      if (duringPause_) duringPause_(d);
    });
    clock_.setOutsideGivesUp([this] { return fs::exists(data_ + "CMail/hanging"); });
  }
  void TearDown() override {
    fs::current_path(previousCwd_);
    WindowTest::TearDown();
  }

  // The outbox folders, the settings file and the fake client under `folder`.
  static void MakeDataDirectory(const std::string& folder) {
    fs::create_directories(folder + "CMail/Ausgang/Failure");
    fs::copy_file(FAKE_CMAIL_PATH, folder + "CMail/cmail.exe");
    rt::MemoWrit(folder + "CMail/Verbindung.dat", kSettings);
  }

  std::string File(const std::string& relative) const { return data_ + relative; }
  bool Has(const std::string& relative) const { return fs::exists(data_ + relative); }
  void Put(const std::string& relative, const std::string& text) {
    rt::MemoWrit(data_ + relative, text);
  }
  void Job(const std::string& name, const std::string& text) { Put("CMail/Ausgang/" + name, text); }
  // The fake client's answer for each call (the last one repeats).
  void Plan(const std::string& words) { Put("CMail/plan.txt", words); }
  int Calls() const {
    int n = 0;
    while (fs::exists(data_ + "CMail/call-" + std::to_string(n + 1) + ".args")) ++n;
    return n;
  }
  std::vector<std::string> CallArgs(int call) const {
    std::string bytes = rt::MemoRead(data_ + "CMail/call-" + std::to_string(call) + ".args");
    std::vector<std::string> args;
    for (size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos;
         start = end + 1) {
      args.push_back(bytes.substr(start, end - start));
    }
    return args;
  }
  std::vector<long long> Sleeps() const {
    std::vector<long long> ms;
    for (Clock::Duration d : clock_.sleeps()) ms.push_back(d.count());
    return ms;
  }

  // Runs the dispatcher on the data directory, presses "Senden" once (when
  // `press`), and closes it once the run is over.
  void RunDispatcherOnce() {
    steps_.clear();
    press_ = true;
    StartDispatcher([this] { OnIdle(); });
  }

  // Runs the dispatcher on the data directory; each step runs once the
  // dispatcher's loop (or a modal window's) waits for input, the next at the
  // next such moment. The steps close the dispatcher.
  using Step = std::function<void(const std::shared_ptr<rt::ui::XbpDialog>& open)>;
  void OpenDispatcher(std::vector<Step> steps) {
    steps_.assign(steps.begin(), steps.end());
    StartDispatcher([this] {
      if (steps_.empty()) return;
      Step step = std::move(steps_.front());
      steps_.pop_front();
      step(OpenWindow());
      idle_.start(0);
    });
  }

  static std::shared_ptr<rt::ui::XbpPart> Button(const std::shared_ptr<rt::ui::XbpDialog>& w,
                                                 const std::string& caption) {
    for (auto& c : w->drawingArea()->childList()) {
      if (c->isDerivedFrom("XbpPushButton") && c->caption().text() == caption) return c;
    }
    return nullptr;
  }
  static std::string Text(const std::shared_ptr<rt::ui::XbpPart>& view) {
    rt::Value v = view->getData();
    return v.isText() ? v.text() : std::string();
  }

  // The window of that title now on screen. (While the clock is virtual the
  // window system does not run, so the input focus may still lie in the
  // window shown before.)
  static std::shared_ptr<rt::ui::XbpDialog> FindWindow(const std::string& title) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto w = std::dynamic_pointer_cast<rt::ui::XbpDialog>(rt::ui::PartOfWidget(widget));
      if (w && w->getTitle() == title && w->status() == rt::ui::kStatusCreate && w->IsVisible())
        return w;
    }
    return nullptr;
  }
  static std::shared_ptr<rt::ui::XbpPart> View(const std::shared_ptr<rt::ui::XbpDialog>& w) {
    for (auto& c : w->drawingArea()->childList()) {
      if (c->isDerivedFrom("XbpMle")) return c;
    }
    return nullptr;
  }
  // The window as the test sees it.
  void Record(const std::shared_ptr<rt::ui::XbpDialog>& w) {
    if (!w) return;
    shown_.push_back(Shown{w->getTitle(), w->currentSize().width, w->currentSize().height,
                           Text(View(w)), w->getModalState() == rt::ui::kModalApplication});
  }

  std::string data_;
  DispatcherContext ctx_;
  std::vector<Shown> shown_;
  std::string outboxBefore_, failureBefore_, outboxAfter_, failureAfter_;
  std::function<void(Clock::Duration)> duringPause_;
  // Called with each modal window of the run before its OK is pressed.
  std::function<void(const std::shared_ptr<rt::ui::XbpDialog>&)> onModal_;
  // The data directory comes from the table mwstdat, not from data_.
  bool fromTable_ = false;

 private:
  void StartDispatcher(std::function<void()> onIdle) {
    ctx_ = NewDispatcherContext();
    std::string data = data_;
    if (!fromTable_) ctx_.readDataDirectory = [data](DispatcherContext& c) { c.cDatver = data; };
    idle_.setSingleShot(true);
    QObject::disconnect(&idle_, nullptr, nullptr, nullptr);
    QObject::connect(&idle_, &QTimer::timeout, std::move(onIdle));
    idle_.start(0);
    RunDispatcher(ctx_);
    idle_.stop();
  }

  void OnIdle() {
    auto w = FindWindow(kCloseTitle);
    if (!w) w = FindWindow(kDispatcherTitle);
    if (w && w->getTitle() == kDispatcherTitle) {
      if (press_) {
        press_ = false;
        outboxBefore_ = Text(ctx_.oMle1);
        failureBefore_ = Text(ctx_.oMle2);
        rt::ui::PostAppEvent(rt::ui::kEventActivate, {}, {}, Button(w, "Senden"));
      } else {
        outboxAfter_ = Text(ctx_.oMle1);
        failureAfter_ = Text(ctx_.oMle2);
        rt::ui::PostAppEvent(rt::ui::kEventClose, {}, {}, w);
        return;
      }
    } else if (w) {
      Record(w);
      if (onModal_) onModal_(w);
      rt::ui::PostAppEvent(rt::ui::kEventActivate, {}, {}, Button(w, "OK"));
    }
    idle_.start(0);
  }

  fs::path previousCwd_;
  bool press_ = true;
  QTimer idle_;
  std::deque<Step> steps_;
};

}  // namespace kalvento::mail::testing
