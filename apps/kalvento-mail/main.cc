// kalvento-mail: the mail dispatcher. Reads its data directory from the table
// C:\LUMO\MWSTDAT (field datver), shows the outbox and the failed jobs, and on
// "Senden" hands every waiting job to the mail client CMail\cmail.exe of the
// data directory. With the Ctrl key held at start it opens the connection
// settings CMail\Verbindung.dat for editing instead. It reads no arguments.
// Runtime errors are shown in a box and logged to kalvento-error.log.
#include "apps/app_sys.h"
#include "mail/mail_routines.h"
#include "runtime/db/engine_setup.h"
#include "runtime/start_sequence.h"
#include "runtime/ui/window_layer.h"
#include "tables/routines_by_name.h"

int main() {
  kalvento::apps::RegisterAppSys();
  kalvento::rt::db::InstallTableEngine();
  kalvento::rt::ui::EnsureWindowLayer();
  kalvento::tables::RegisterTableLayerRoutines();
  kalvento::mail::RegisterMailRoutines();
  return kalvento::rt::RunStartSequence("alte_Ma_in_");
}
