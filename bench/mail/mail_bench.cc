// The mail dispatcher's own time, on the virtual clock (its waits cost
// nothing) with the tests' stand-in client, which answers at once:
//  - BM_SendingRun: a sending run over N waiting jobs of which the first S
//    are sent (then the client leaves no result and the run stops); per_job
//    is the run's CPU time on this thread (the client's is another process's)
//    per job sent: listing, progress and message windows, job file, command
//    log, client start and wait, result, moves, view updates, and the run's
//    one-time work (reading the folders, building the list) shared out. Two
//    values of S at one N give the cost of one more job; client_cpu_ms adds
//    the clients' CPU time per run, which a loaded machine does not inflate
//    as it does the wall time.
//  - BM_ClientAlone: starting the stand-in client and waiting for it, the part
//    of each job that is the client's.
//  - BM_WindowLists: the outbox and failure texts of the dispatcher window for
//    N jobs in each folder, alone and shown in two text views.
// Run under QT_QPA_PLATFORM=offscreen (set here when unset).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mail/dispatcher_context.h"
#include "mail/mail_folders.h"
#include "mail/sending_run.h"
#include "runtime/clock.h"
#include "runtime/files.h"
#include "runtime/process.h"
#include "runtime/ui/desktop.h"
#include "runtime/ui/window_layer.h"
#include "runtime/ui/xbp_dialog.h"
#include "runtime/ui/xbp_mle.h"

namespace {

using namespace kalvento;
namespace fs = std::filesystem;

// A data directory with settings, the stand-in client and empty folders, and a
// window with the two views, made current as the dispatcher makes them.
class Bench {
 public:
  Bench() {
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    rt::ui::EnsureWindowLayer();
    rt::ui::FixDesktopSize(rt::ui::Size{800, 600});
    char tmpl[] = "/tmp/kalvento-mail-bench-XXXXXX";
    root_ = mkdtemp(tmpl);
    data_ = root_ + "/data/";
    fs::create_directories(data_ + "CMail/Ausgang/Failure");
    fs::copy_file(FAKE_CMAIL_PATH, data_ + "CMail/cmail.exe");
    rt::MemoWrit(data_ + "CMail/Verbindung.dat",
                 "smtp.example.org\r\nbuero\r\ngeheim\r\n587\r\nbuero@example.org\r\nantwort@"
                 "example.org\r\n");
    previous_ = fs::current_path();
    fs::current_path(root_);
    window_ =
        std::make_shared<rt::ui::XbpDialog>(nullptr, nullptr, std::nullopt, rt::ui::Size{800, 600});
    window_->create();
    ctx_.oMle1 = View(10);
    ctx_.oMle2 = View(410);
    std::string data = data_;
    ctx_.cDatver = data_;
    ctx_.readDataDirectory = [data](mail::DispatcherContext& c) { c.cDatver = data; };
  }
  ~Bench() {
    window_->destroy();
    fs::current_path(previous_);
    fs::remove_all(root_);
  }

  // N jobs in `folder` (relative to the data directory), the folder emptied first.
  void Jobs(const std::string& folder, int n) {
    for (const auto& e : fs::directory_iterator(data_ + folder)) {
      if (e.is_regular_file()) fs::remove(e.path());
    }
    for (int i = 0; i < n; ++i) {
      char name[32];
      snprintf(name, sizeof name, "%06d_%05d.ausg", 100000 + i / 10, i);
      std::ofstream(data_ + folder + name) << "empf@example.org|||Betreff|||Text";
    }
  }
  // The client's answers from now on: `accepted` times "accepted", then none.
  void Plan(int accepted) {
    for (int call = 1; fs::exists(data_ + "CMail/call-" + std::to_string(call) + ".args"); ++call) {
      fs::remove(data_ + "CMail/call-" + std::to_string(call) + ".args");
    }
    std::string plan;
    for (int i = 0; i < accepted; ++i) plan += "accepted\n";
    rt::MemoWrit(data_ + "CMail/plan.txt", plan + "none\n");
  }

  const std::string& data() const { return data_; }
  mail::DispatcherContext& ctx() { return ctx_; }

 private:
  std::shared_ptr<rt::ui::XbpMle> View(double x) {
    auto view = std::make_shared<rt::ui::XbpMle>(window_->drawingArea(), nullptr,
                                                 rt::ui::Point{x, 40}, rt::ui::Size{380, 530});
    view->create();
    return view;
  }

  std::string root_, data_;
  fs::path previous_;
  std::shared_ptr<rt::ui::XbpDialog> window_;
  mail::DispatcherContext ctx_;
};

// CPU time (user and system) of the ended child processes so far.
double ChildrenCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_SendingRun(benchmark::State& state) {
  const int waiting = static_cast<int>(state.range(0));
  const int sent = static_cast<int>(state.range(1));
  double clientSeconds = 0;
  Bench bench;
  mail::DispatcherScope scope(bench.ctx());
  rt::VirtualClock clock;
  rt::ScopedClock virtualTime(clock);
  for (auto _ : state) {
    state.PauseTiming();
    bench.Jobs("CMail/Ausgang/", waiting);
    fs::remove_all(bench.data() + "CMail/gesendet");
    bench.Plan(sent);
    bench.ctx().oMle1->setData(rt::Value(mail::MailAusgang("")));
    bench.ctx().oMle2->setData(rt::Value(mail::SendeFehler("")));
    state.ResumeTiming();
    const double before = ChildrenCpuSeconds();
    mail::SendingOutcome outcome = mail::RunSending();
    clientSeconds += ChildrenCpuSeconds() - before;
    benchmark::DoNotOptimize(outcome);
  }
  state.counters["per_job"] =
      benchmark::Counter(static_cast<double>(sent) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // The clients' CPU time (user and system) per run, in ms: with the run's own
  // CPU time the cost of a job that does not depend on the machine's load.
  state.counters["client_cpu_ms"] = 1000 * clientSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SendingRun)
    ->Args({10, 10})
    ->Args({10000, 100})
    ->Iterations(3)
    ->ArgNames({"waiting", "sent"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendingRun)
    ->Args({100000, 100})
    ->Args({100000, 400})
    ->Iterations(1)
    ->ArgNames({"waiting", "sent"})
    ->Unit(benchmark::kMillisecond);

void BM_ClientAlone(benchmark::State& state) {
  Bench bench;
  const std::vector<std::string> args = {"-host:buero:geheim@smtp.example.org:587",
                                         "-starttls",
                                         "-to:empf@example.org",
                                         "-from:buero@example.org",
                                         "-reply-to:antwort@example.org",
                                         "-subject:Betreff",
                                         "-body:Text",
                                         "-a:",
                                         "-dsn:SFD",
                                         "-mdn",
                                         "-results:" + bench.data() + "CMail\\Ausgang\\x.result"};
  int calls = 0;
  for (auto _ : state) {
    if (++calls % 100 == 0) {
      state.PauseTiming();
      bench.Plan(1000);  // keep the recorded calls few
      state.ResumeTiming();
    }
    rt::ProgramRun run =
        rt::RunProgram(bench.data() + "CMail/cmail.exe", args, std::chrono::minutes(10));
    benchmark::DoNotOptimize(run);
  }
}
BENCHMARK(BM_ClientAlone)->Unit(benchmark::kMillisecond);

void BM_WindowLists(benchmark::State& state) {
  const int jobs = static_cast<int>(state.range(0));
  const bool shown = state.range(1) != 0;
  Bench bench;
  mail::DispatcherScope scope(bench.ctx());
  bench.Jobs("CMail/Ausgang/", jobs);
  bench.Jobs("CMail/Ausgang/Failure/", jobs);
  for (auto _ : state) {
    std::string outbox = mail::MailAusgang("");
    std::string failures = mail::SendeFehler("");
    if (shown) {
      bench.ctx().oMle1->setData(rt::Value(outbox));
      bench.ctx().oMle2->setData(rt::Value(failures));
    }
    benchmark::DoNotOptimize(outbox);
  }
}
BENCHMARK(BM_WindowLists)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->ArgNames({"jobs", "shown"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
