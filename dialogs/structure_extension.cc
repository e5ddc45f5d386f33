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

// One run's way out, on success and on failure alike: the rebuild's work
// area is left empty and the caller's area current again. After a failure
// the working files this run began to write are removed as well; the backup
// stays, it is what a failure after it leaves the records in.
class RebuildScope {
 public:
  RebuildScope(int area, std::string workingCopy)
      : callerArea_(db::Select()), area_(area), workingCopy_(std::move(workingCopy)) {}
  RebuildScope(const RebuildScope&) = delete;
  RebuildScope& operator=(const RebuildScope&) = delete;

  void writingWorkingCopy() { workingCopyWritten_ = true; }
  void writingStruct() { structWritten_ = true; }
  // The normal end: errors of these steps are the caller's to see.
  void finish() {
    db::FErase(rt::Value(std::string(kStruct) + ".dbf"));
    db::DbSelectArea(rt::Value(callerArea_));
    finished_ = true;
  }
  ~RebuildScope() {
    if (finished_) return;
    // On the way out of a failure, whose error is the one to see.
    try {
      db::DbSelectArea(rt::Value(area_));
      if (db::Used()) db::DbCloseArea();
    } catch (const rt::RuntimeError&) {
    }
    if (workingCopyWritten_) {
      db::FErase(rt::Value(workingCopy_ + ".dbf"));
      db::FErase(rt::Value(workingCopy_ + ".dbt"));
    }
    if (structWritten_) db::FErase(rt::Value(std::string(kStruct) + ".dbf"));
    try {
      db::DbSelectArea(rt::Value(callerArea_));
    } catch (const rt::RuntimeError&) {
    }
  }

 private:
  int callerArea_;
  int area_;
  std::string workingCopy_;
  bool workingCopyWritten_ = false;
  bool structWritten_ = false;
  bool finished_ = false;
};

}  // namespace

QVDialog& QVDialog::StrukturErweiterung(const std::string& cDatei,
                                        const std::vector<NewField>& aNeuFeld, int nA) {
  const std::string cDatver = tables::DataDirectoryScope::Current().cDatver;
  const std::string table = cDatver + cDatei;
  const std::string backup = table + "k";
  // The working copy lives in the data directory, where it is read back.
  const std::string workingCopy = cDatver + "temp";
  RebuildScope scope(nA, workingCopy);

  db::DbSelectArea(rt::Value(nA));
  // The table is replaced, so it must be this run's alone: refused before
  // anything is written while another user or work area has it open.
  db::DbUseArea({}, {}, rt::Value(table), {}, rt::Value(false));
  if (db::NetErr())
    throw rt::RuntimeError("Tabelle wird von einem anderen Benutzer verwendet: " + table,
                           "StrukturErweiterung braucht sie für sich allein");
  db::_DbExport(rt::Value(backup), {}, rt::Value(false));

  // From here on the table may be changed: a failure names the backup, which
  // holds every record as it was.
  try {
    scope.writingWorkingCopy();
    db::_DbExport(rt::Value(workingCopy), {}, rt::Value(false));
    scope.writingStruct();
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
    throw rt::RuntimeError("Strukturerweiterung von " + table + " fehlgeschlagen: " + e.what() +
                               ". Die alten Daten stehen unverändert in " + backup + ".dbf",
                           "StrukturErweiterung");
  }
  scope.finish();
  return *this;
}

}  // namespace kalvento::dialogs
