// kalvento: writes the roulette report files Roula.html and Roulb.html into the
// current directory and ends. It reads no file or setting and takes no
// argument but --help, which shows the usage and writes nothing.
#include "apps/app_sys.h"
#include "apps/command_line.h"
#include "report/main_routine.h"
#include "runtime/start_sequence.h"

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "Aufruf: kalvento\n"
      "Schreibt die Nachbarntabelle Roula.html und die Abstandstabelle Roulb.html\n"
      "in den aktuellen Ordner (vorhandene Dateien werden ersetzt).\n";
  if (auto status = kalvento::apps::CheckCommandLine(argc, argv, "kalvento", kUsage, 0))
    return *status;
  kalvento::apps::RegisterAppSys();
  kalvento::report::RegisterReportRoutines();
  return kalvento::rt::RunStartSequence("Main");
}
