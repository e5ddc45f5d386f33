/*
 * Finds the dispatcher's data directory. ReadDataDirectory opens the table mwstdat in work area 9,
 * copies its field datver into ctx.cDatver and closes the area again. RefreshDataDirectory lets a
 * context's own readDataDirectory take the place of that step. DataDirectoryHint supplies the
 * German text added to an opening error.
 */
#include "mail/data_directory.h"

#include "runtime/db/table_functions.h"
#include "runtime/host_path.h"
#include "runtime/runtime_error.h"
#include "tables/table_open.h"

namespace kalvento::mail {
namespace {

// Only spaces are removed; tabs and other blanks stay.
std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::string DataDirectoryHint() {
  return "Der Mail-Versand sucht sein Datenverzeichnis in der Tabelle C:\\LUMO\\MWSTDAT (Feld "
         "DATVER). Das Laufwerk C: ist der Ordner " +
         rt::DriveFolder('C') +
         " (einzustellen mit der Umgebungsvariablen KALVENTO_DRIVE_C). Ein neues "
         "Datenverzeichnis legt das Skript scripts/mail-data-dir.sh an.";
}

void ReadDataDirectory(DispatcherContext& ctx) {
  rt::db::DbSelectArea(rt::Value("9"));
  try {
    tables::DBaufmachen("mwstdat", std::nullopt, "S");
  } catch (const rt::RuntimeError& e) {
    // The error as it is, and where a new user has to look.
    throw rt::RuntimeError(e.description() + "\n" + DataDirectoryHint(), e.operation());
  }
  if (rt::db::IsFieldVar("datver")) {
    rt::Value field = rt::db::FieldGet(rt::db::FieldPos("datver"));
    // A field value that is not text leaves cDatver empty rather than keeping the default.
    ctx.cDatver = TrimRight(field.isText() ? field.text() : std::string());
  } else {
    ctx.cDatver = TrimRight(ctx.cDatver);
  }
  rt::db::DbCloseArea();
}

void RefreshDataDirectory(DispatcherContext& ctx) {
  if (ctx.readDataDirectory) {
    ctx.readDataDirectory(ctx);
  } else {
    ReadDataDirectory(ctx);
  }
}

}  // namespace kalvento::mail
