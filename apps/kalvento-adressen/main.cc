// kalvento-adressen [FOLDER]: an address book over ADRESSEN.DBF in FOLDER
// ("C:\LUMO\DATEN\" or a host path; default the current directory), for
// several users at once. Creates the table with a few sample addresses when
// it is missing.
#include <string>

#include "apps/app_sys.h"
#include "apps/command_line.h"
#include "apps/kalvento-adressen/address_search.h"
#include "apps/kalvento-adressen/address_table.h"
#include "apps/kalvento-adressen/address_window.h"
#include "dialogs/dialog_settings.h"
#include "dialogs/window_scale.h"
#include "runtime/db/engine_setup.h"
#include "runtime/routines.h"
#include "runtime/start_sequence.h"
#include "runtime/ui/desktop.h"

namespace {

using namespace kalvento;

std::string& TableFolder() {
  static std::string folder;
  return folder;
}

rt::Value Adressen(const rt::Args&) {
  dialogs::DialogSettings settings;  // the font follows the desktop width
  dialogs::DialogSettingsScope settingsScope(settings);
  // The label and the icon bar are laid out for 800 x 600 and scaled.
  rt::ui::Size desktop = rt::ui::AppDesktop()->currentSize();
  dialogs::WindowScale scale{desktop.width / 800, desktop.height / 600};
  dialogs::WindowScaleScope scaleScope(scale);
  if (!adressen::OpenAddressTable(TableFolder())) return rt::Value();
  adressen::AddressWindow window;
  window.run();
  return rt::Value();
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "Aufruf: kalvento-adressen [ORDNER]\n"
      "Das Adressbuch über ADRESSEN.DBF in ORDNER (C:\\LUMO\\DATEN\\ oder ein Ordner\n"
      "dieses Rechners; ohne Angabe der aktuelle Ordner).\n";
  if (auto status = apps::CheckCommandLine(argc, argv, "kalvento-adressen", kUsage, 1))
    return *status;
  if (argc > 1) TableFolder() = argv[1];
  apps::RegisterAppSys();
  rt::db::InstallTableEngine();
  adressen::RegisterAddressSearch();
  rt::RegisterRoutine("Adressen", Adressen);
  return rt::RunStartSequence("Adressen");
}
