#include "apps/kalvento-adressen/address_table.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "runtime/db/structure_copy.h"
#include "runtime/db/table_functions.h"
#include "runtime/host_path.h"
#include "runtime/ui/boxes.h"

namespace kalvento::adressen {
namespace {

namespace db = rt::db;
namespace fs = std::filesystem;
using rt::Array;
using rt::Value;

Value FieldDef(const char* name, const char* type, int length, int decimals = 0) {
  return Value(Array{Value(name), Value(type), Value(length), Value(decimals)});
}

struct Sample {
  const char* nr;
  const char* name;
  const char* vorname;
  const char* strasse;
  const char* plz;
  const char* ort;
  bool aktiv;
  const char* notiz;
};

// Windows-1252 texts, as the edits write them back.
const Sample kSamples[] = {
    {"100001", "Albers", "Hanna",
     "Hafenstra\xDF"
     "e 4",
     "24103", "Kiel", true, "Ruft meist vormittags an."},
    {"100002", "Brandt", "J\xFCrgen", "Lindenallee 17", "20259", "Hamburg", true, ""},
    {"100003", "Claasen", "Maria", "Am Markt 1", "26122", "Oldenburg", false,
     "Liefert nur gegen Vorkasse."},
    {"100004", "D\xF6ring", "Peter",
     "Bahnhofstra\xDF"
     "e 9",
     "28195", "Bremen", true, ""},
    {"100005", "Ehlers", "Susanne", "Deichweg 2", "25813", "Husum", true,
     "Neue Anschrift seit M\xE4rz."},
};

// Writes the table, its memo file and both indexes into `folder`.
void CreateTableIn(const std::string& folder) {
  const std::string table = folder + "/ADRESSEN.DBF";
  db::DbCreate(Value(table), Value(Array{FieldDef("ADRNR", "C", 6), FieldDef("NAME", "C", 30),
                                         FieldDef("VORNAME", "C", 20), FieldDef("STRASSE", "C", 30),
                                         FieldDef("PLZ", "C", 5), FieldDef("ORT", "C", 25),
                                         FieldDef("AKTIV", "L", 1), FieldDef("NOTIZ", "M", 10)}));
  db::DbUseArea(Value(true), {}, Value(table), Value("ADRNEU"), Value(false));
  for (const Sample& s : kSamples) {
    db::DbAppend();
    db::FieldPut(kAdrNr, Value(s.nr));
    db::FieldPut(kName, Value(s.name));
    db::FieldPut(kVorname, Value(s.vorname));
    db::FieldPut(kStrasse, Value(s.strasse));
    db::FieldPut(kPlz, Value(s.plz));
    db::FieldPut(kOrt, Value(s.ort));
    db::FieldPut(kAktiv, Value(s.aktiv));
    db::FieldPut(kNotiz, Value(s.notiz));
  }
  db::DbCommit();
  db::OrdCreate(Value(folder + "/ADRNR.NTX"), {}, Value("ADRNR"), {}, Value(true));
  db::OrdCreate(Value(folder + "/ADRNAME.NTX"), {}, Value("UPPER(NAME)"));
  db::DbCloseArea();
}

void CreateWhenMissing() {
  if (fs::exists(rt::HostPath("ADRESSEN.DBF"))) return;
  const std::string folder = "adressen-neu-" + std::to_string(::getpid());
  fs::create_directory(folder);
  CreateTableIn(folder);
  // The table file comes last: whoever finds it finds the rest.
  std::error_code ec;
  for (const char* name : {"ADRESSEN.DBT", "ADRNR.NTX", "ADRNAME.NTX", "ADRESSEN.DBF"}) {
    if (fs::exists(rt::HostPath("ADRESSEN.DBF"))) break;  // another program was faster
    fs::rename(rt::HostPath(folder + "/" + name), name, ec);
  }
  fs::remove_all(folder, ec);
}

}  // namespace

bool OpenAddressTable() {
  CreateWhenMissing();
  db::SetDeleted(Value(true));
  db::DbUseArea(Value(true), {}, Value("ADRESSEN.DBF"), Value("ADRESSEN"), Value(true));
  if (db::NetErr()) {
    rt::ui::MsgBox("Die Adressdatei wird gerade von einem anderen Programm allein benutzt.",
                   "Adressen");
    return false;
  }
  db::OrdListAdd(Value("ADRNR.NTX"));
  db::OrdListAdd(Value("ADRNAME.NTX"));
  db::OrdSetFocus(Value(kOrderName));
  db::DbGoTop();
  return true;
}

}  // namespace kalvento::adressen
