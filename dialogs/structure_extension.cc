// QVDialog::StrukturErweiterung: adds fields to a table of the data directory
// by rebuilding it from its structure, keeping its records.
#include "dialogs/qv_dialog.h"
#include "runtime/db/structure_copy.h"
#include "runtime/db/table_functions.h"
#include "runtime/runtime_error.h"
#include "tables/data_directory.h"

namespace kalvento::dialogs {
namespace {

namespace db = rt::db;

// The structure table, in the current directory.
constexpr const char* kStruct = "Struct";

void PutField(const char* name, const rt::Value& value) {
  int pos = db::FieldPos(name);
  if (pos == 0) throw rt::RuntimeError("Feld fehlt", std::string(kStruct) + "->" + name);
  db::FieldPut(pos, value);
}

}  // namespace

QVDialog& QVDialog::StrukturErweiterung(const std::string& cDatei,
                                        const std::vector<NewField>& aNeuFeld, int nA) {
  int nOldArea = db::Select();
  const std::string cDatver = tables::DataDirectoryScope::Current().cDatver;
  const std::string table = cDatver + cDatei;
  const std::string backup = table + "k";
  // The working copy lives in the data directory, where it is read back.
  const std::string workingCopy = cDatver + "temp";

  db::DbSelectArea(rt::Value(nA));
  db::DbUseArea({}, {}, rt::Value(table));
  if (db::NetErr())
    throw rt::RuntimeError("Tabelle wird von einem anderen Benutzer benutzt", table);
  db::_DbExport(rt::Value(backup), {}, rt::Value(false));

  // From here on the table may be changed: a failure names the backup, which
  // holds every record as it was.
  try {
    db::_DbExport(rt::Value(workingCopy), {}, rt::Value(false));
    db::DbCopyExtStruct(rt::Value(kStruct));
    db::DbUseArea({}, {}, rt::Value(kStruct));
    for (const NewField& f : aNeuFeld) {
      db::DbAppend();
      PutField("Field_Name", rt::Value(f.name));
      PutField("Field_Type", rt::Value(f.type));
      PutField("Field_Len", rt::Value(f.length));
      PutField("Field_Dec", rt::Value(f.decimals));
    }
    db::DbCloseArea();
    db::DbCreateFrom(rt::Value(table), {}, rt::Value(kStruct));
    db::DbUseArea({}, {}, rt::Value(table));
    db::DbImport(rt::Value(workingCopy));
    db::DbCloseArea();
  } catch (const rt::RuntimeError& e) {
    throw rt::RuntimeError("Strukturerweiterung von " + table +
                               " fehlgeschlagen: " + e.description() + " (" + e.operation() +
                               "). Die alten Daten stehen unverändert in " + backup + ".dbf",
                           "StrukturErweiterung");
  }
  db::FErase(rt::Value(std::string(kStruct) + ".dbf"));
  db::DbSelectArea(rt::Value(nOldArea));
  return *this;
}

}  // namespace kalvento::dialogs
