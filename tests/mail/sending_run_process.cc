// One sending run in a process of its own, as the dispatcher of a second
// workstation runs it:
//   sending_run_process DATA_FOLDER
// runs the run on DATA_FOLDER (a host path ending in "/") with headless
// windows and a virtual clock (its waits cost nothing; the mail client runs in
// real time), and prints how it ended: "outbox empty", "no result" or
// "stopped" on the first line, then the problem's and the notes' lines.
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>

#include "mail/dispatcher_context.h"
#include "mail/mail_folders.h"
#include "mail/sending_run.h"
#include "runtime/clock.h"
#include "runtime/ui/desktop.h"
#include "runtime/ui/window_layer.h"
#include "runtime/ui/xbp_dialog.h"
#include "runtime/ui/xbp_mle.h"

int main(int argc, char** argv) {
  using namespace kalvento;
  if (argc != 2) return 2;
  const std::string data = argv[1];
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  rt::ui::EnsureWindowLayer();
  rt::ui::FixDesktopSize(rt::ui::Size{800, 600});
  auto window =
      std::make_shared<rt::ui::XbpDialog>(nullptr, nullptr, std::nullopt, rt::ui::Size{800, 600});
  window->create();
  auto view = [&](double x) {
    auto v = std::make_shared<rt::ui::XbpMle>(window->drawingArea(), nullptr, rt::ui::Point{x, 40},
                                              rt::ui::Size{380, 530});
    v->create();
    return v;
  };
  mail::DispatcherContext ctx;
  ctx.cDatver = data;
  ctx.readDataDirectory = [data](mail::DispatcherContext& c) { c.cDatver = data; };
  ctx.oMle1 = view(10);
  ctx.oMle2 = view(410);
  mail::DispatcherScope scope(ctx);
  ctx.oMle1->setData(rt::Value(mail::MailAusgang("")));
  ctx.oMle2->setData(rt::Value(mail::SendeFehler("")));
  rt::VirtualClock clock;
  rt::ScopedClock virtualTime(clock);

  mail::SendingOutcome outcome = mail::RunSending();
  using Kind = mail::SendingOutcome::Kind;
  std::string out = outcome.kind == Kind::kOutboxEmpty ? "outbox empty"
                    : outcome.kind == Kind::kNoResult  ? "no result"
                                                       : "stopped";
  if (!outcome.problem.empty()) out += "\r\n" + outcome.problem;
  for (const std::string& note : outcome.notes) out += "\r\n" + note;
  std::printf("%s\n", out.c_str());
  window->destroy();
  return 0;
}
