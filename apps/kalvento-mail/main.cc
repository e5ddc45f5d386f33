// kalvento-mail: the mail dispatcher. Reads its data directory from the table
// C:\LUMO\MWSTDAT (field datver), shows the outbox and the failed jobs, and on
// "Senden" hands every waiting job to the mail client CMail\cmail.exe of the
// data directory. With the Ctrl key held at start it opens the connection
// settings CMail\Verbindung.dat for editing instead. It takes no arguments
// but --help.
// Runtime errors are shown in a box and logged to kalvento-error.log.
#include "apps/app_sys.h"
#include "apps/command_line.h"
#include "mail/mail_routines.h"
#include "runtime/db/engine_setup.h"
#include "runtime/start_sequence.h"
#include "runtime/ui/window_layer.h"
#include "tables/routines_by_name.h"

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "Aufruf: kalvento-mail\n"
      "Zeigt den Postausgang des Datenverzeichnisses (aus C:\\LUMO\\MWSTDAT) und sendet\n"
      "die Aufträge mit CMail\\cmail.exe. Mit gedrückter Strg-Taste beim Start:\n"
      "die Verbindungsdaten CMail\\Verbindung.dat bearbeiten.\n";
  if (auto status = kalvento::apps::CheckCommandLine(argc, argv, "kalvento-mail", kUsage, 0))
    return *status;
  kalvento::apps::RegisterAppSys();
  kalvento::rt::db::InstallTableEngine();
  kalvento::rt::ui::EnsureWindowLayer();
  kalvento::tables::RegisterTableLayerRoutines();
  kalvento::mail::RegisterMailRoutines();
  return kalvento::rt::RunStartSequence("alte_Ma_in_");
}
