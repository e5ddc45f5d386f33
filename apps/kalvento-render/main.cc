// kalvento-render: draws the editor window and the message windows as PNG
// files, so a person can see what the program shows without a screen.
//
//   kalvento-render <folder> [width height]
//
// writes editor.png (the connection settings editor on a sample file),
// message.png (the mail shown while it is sent) and closing.png (the closing
// message) into <folder>, for a desktop of the given size (default 1024 x 768).
// It runs under Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <unistd.h>

#include <QTemporaryDir>
#include <QTimer>
#include <QtGlobal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "apps/command_line.h"
#include "mail/editor_window.h"
#include "mail/message_window.h"
#include "runtime/clock.h"
#include "runtime/files.h"
#include "runtime/ui/app_event.h"
#include "runtime/ui/desktop.h"
#include "runtime/ui/focus.h"
#include "runtime/ui/render.h"
#include "runtime/ui/window_layer.h"
#include "runtime/ui/xbp_dialog.h"

namespace {

using namespace kalvento;

// The dialog the focused control sits in.
std::shared_ptr<rt::ui::XbpPart> FocusedWindow() {
  auto part = rt::ui::SetAppFocus();
  while (part && !part->isDerivedFrom("XbpDialog")) part = part->setParent();
  return part;
}

bool RenderFocusedWindow(const std::string& path) {
  auto window = FocusedWindow();
  bool ok = window && rt::ui::RenderToPng(*window, path);
  std::printf("%s %s\n", ok ? "geschrieben:" : "FEHLER beim Schreiben:", path.c_str());
  return ok;
}

// A size given on the command line: a whole number of pixels, within what a
// desktop can be.
std::optional<double> ParseSize(const char* text) {
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || value < 320 || value > 10000) return std::nullopt;
  return static_cast<double>(value);
}

// The output folder, made when it is missing; false (and the reason on
// standard error) when it cannot be made or written.
bool PrepareFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!error && !std::filesystem::is_directory(folder, error)) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (error) {
    std::fprintf(stderr, "FEHLER: Ordner %s kann nicht angelegt werden: %s\n", folder.c_str(),
                 rt::FileErrorText(error.value()).c_str());
    return false;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    std::fprintf(stderr, "FEHLER: In den Ordner %s kann nicht geschrieben werden: %s\n",
                 folder.c_str(), rt::FileErrorText(errno).c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "Aufruf: kalvento-render ORDNER [BREITE HÖHE]\n"
      "Zeichnet den Editor, das Mail-Fenster und die Abschlussmeldung als\n"
      "editor.png, message.png und closing.png in ORDNER (Bildschirm 1024 x 768,\n"
      "wenn nicht angegeben).\n";
  if (auto status = apps::CheckCommandLine(argc, argv, "kalvento-render", kUsage, 3))
    return *status;
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "kalvento-render: ORDNER oder ORDNER BREITE HÖHE erwartet\n%s", kUsage);
    return 2;
  }
  const std::string folder = argv[1];
  std::optional<double> width = 1024.0, height = 768.0;
  if (argc == 4) {
    width = ParseSize(argv[2]);
    height = ParseSize(argv[3]);
    if (!width || !height) {
      std::fprintf(stderr,
                   "FEHLER: Breite und Höhe sind ganze Zahlen von 320 bis 10000 (Pixel), "
                   "nicht \"%s\" \"%s\"\n",
                   argv[2], argv[3]);
      return 2;
    }
  }
  if (!PrepareFolder(folder)) return 1;
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  rt::ui::EnsureWindowLayer();
  rt::ui::FixDesktopSize(rt::ui::Size{*width, *height});
  bool ok = true;

  // The windows' pauses pass at once; the message window is drawn during its
  // ten seconds.
  rt::VirtualClock clock;
  rt::ScopedClock scoped(clock);

  // The sample settings file lives in a folder of its own that goes at the
  // end: the output folder gets the pictures only.
  QTemporaryDir scratch;
  if (!scratch.isValid()) {
    std::fprintf(stderr, "FEHLER: kein Platz für die Beispieldatei: %s\n",
                 scratch.errorString().toLocal8Bit().constData());
    return 1;
  }
  const std::string settings = scratch.filePath("Verbindung.dat").toStdString();
  rt::MemoWrit(settings, "smtp.example.de\r\n587\r\nversand@example.de\r\ngeheim\r\n"
                         "versand@example.de\r\nBüro Muster\r\n");
  QTimer::singleShot(0, [&] {
    ok = RenderFocusedWindow(folder + "/editor.png") && ok;
    rt::ui::PostAppEvent(rt::ui::kEventKeyboard, rt::Value(rt::ui::kKeyF10));
  });
  mail::Modaldialog_FM(settings, "Verbindungsdaten eingeben/ändern", rt::ui::SetAppWindow(), 800, 600);

  clock.setOnSleep([&](rt::Clock::Duration d) {
    if (d.count() == 10LL * mail::kMessageWindowPause) ok = RenderFocusedWindow(folder + "/message.png") && ok;
  });
  mail::Modaldialog_ml("Empfänger: kunde@example.de\r\nBetreff: Formular für Sterbefall\r\n"
                       "Text: Formular für Sterbefall im Anhang\r\nAnhang: C:\\LUMO\\Formular.pdf",
                       "Diese Mail wird jetzt gesendet:", rt::ui::SetAppWindow(), 800, 600);
  clock.setOnSleep(nullptr);

  QTimer::singleShot(0, [&] {
    ok = RenderFocusedWindow(folder + "/closing.png") && ok;
    rt::ui::PostAppEvent(rt::ui::kEventClose);
  });
  mail::Modaldialog_ml("alle Sendungen erledigt!\r\nABER:\r\nFehler im Failure-Ordner.\r\n"
                       "Auftrag-4711.ausg",
                       "Abschluss-Meldung:", rt::ui::SetAppWindow(), 400, 400, true);
  return ok ? 0 : 1;
}
