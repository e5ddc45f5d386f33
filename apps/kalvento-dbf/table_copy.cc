// copy: a table with its memos from one store into another (DBF files into
// the database and back, or file to file), its indexes rebuilt as orders at
// the target. Every field goes across as its bytes, so what the source holds
// (a logical not yet set, a blank number, NUL padding) stays as it is where
// the target can hold it.
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "apps/kalvento-dbf/maintenance.h"
#include "apps/kalvento-dbf/user_text.h"
#include "runtime/code_page.h"
#include "runtime/db/dbf_table.h"
#include "runtime/db/store/table_place.h"
#include "runtime/db/table_functions.h"
#include "runtime/db/work_areas.h"
#include "runtime/runtime_error.h"

namespace kalvento::dbf {
namespace {

using rt::RuntimeError;
using rt::Value;
namespace db = rt::db;

struct OrderDefinition {
  std::string target;
  std::string expression;
  bool unique = false;
  bool descending = false;
};

// "C:\DATEN\ADRESSEN" and "C:\DATEN\ADRNR.NTX" -> "C:\DATEN\"; "ADRNR.NTX".
std::string FolderOf(const std::string& name) {
  size_t sep = name.find_last_of("\\/:");
  return sep == std::string::npos ? std::string() : name.substr(0, sep + 1);
}
std::string FileOf(const std::string& name) {
  size_t sep = name.find_last_of("\\/:");
  return sep == std::string::npos ? name : name.substr(sep + 1);
}

db::WorkArea& OpenIn(const std::string& table, const char* alias, bool shared) {
  db::DbSelectArea(Value(0));
  db::DbUseArea(Value(), Value(), Value(table), Value(alias), Value(shared), Value(shared));
  if (db::NetErr())
    throw RuntimeError("Tabelle wird von einem anderen Benutzer exklusiv verwendet", table);
  return db::WorkAreas::ForThread().used("copy");
}

// Texts of one code page in another; a character the target has no byte for
// is refused, naming the field and the record.
class Recoder {
 public:
  Recoder(rt::CodePage from, rt::CodePage to) : from_(from), to_(to) {}
  bool needed() const { return from_ != to_; }
  std::string operator()(std::string_view bytes, const db::FieldInfo& f, uint32_t n) const {
    if (!needed()) return std::string(bytes);
    return ToTable(rt::ToUtf8(bytes, from_), to_,
                   "Satz " + std::to_string(n) + ", Feld " + f.name);
  }

 private:
  rt::CodePage from_, to_;
};

// Writes every record of `in` into the empty table `out`: the deletion mark
// and each field's bytes (texts recoded where the code pages differ), memos
// through the target's own memo store. Every field is decoded on the way,
// so a damaged one stops the copy rather than going across.
void CopyRecords(db::TableStore& in, uint32_t count, db::TableStore& out, const Recoder& recode) {
  const std::vector<db::FieldInfo>& fields = in.fields();
  std::string rec;
  for (uint32_t n = 1; n <= count; ++n) {
    in.readRecord(n, &rec);
    std::string image = out.blankRecord();
    image[0] = rec[0] == '*' ? '*' : ' ';
    for (size_t i = 0; i < fields.size(); ++i) {
      const db::FieldInfo& f = fields[i];
      const int index = static_cast<int>(i);
      Value value = in.decodeField(index, rec, n);
      if (f.type == 'M') {
        out.encodeField(index, Value(recode(value.text(), f, n)), &image);
        continue;
      }
      std::string bytes(std::string_view(rec).substr(static_cast<size_t>(f.offset),
                                                     static_cast<size_t>(f.length)));
      if (f.type == 'C') bytes = recode(bytes, f, n);
      std::memcpy(image.data() + f.offset, bytes.data(), bytes.size());
    }
    out.appendRecord(image);
  }
  out.commit();
}

// Removes a target this copy made and could not finish.
void RemoveUnfinished(const db::TablePlace& to, bool hasMemo) {
  try {
    db::DbCloseAll();
    db::EraseTableStore(to);
    if (!to.inDatabase() && hasMemo) ::unlink(db::DbfTable::MemoPathFor(to.path).c_str());
  } catch (const RuntimeError&) {
    // The copy's own error is the one to report.
  }
}

}  // namespace

int Copy(const std::string& source, const std::string& target,
         const std::vector<std::string>& indexes, std::ostream& out) {
  const db::TablePlace to = db::LocateTable(target, ".dbf");
  if (db::TableStoreExists(to))
    throw RuntimeError("Zieltabelle existiert bereits und wird nicht ersetzt", to.path);
  db::SetDeleted(Value(false));  // deleted records go across with their mark
  db::WorkArea& in = OpenIn(source, "QUELLE", true);
  // Each index's key and flags, before a record is written.
  std::vector<OrderDefinition> orders;
  for (const std::string& index : indexes) {
    in.ordListAdd(db::LocateTable(index, ".ntx").path);
    const db::IndexOrder& o = in.order(in.ordCount());
    orders.push_back({FolderOf(target) + FileOf(index), o.file->expression(), o.file->unique(),
                      o.file->descending()});
  }
  in.ordListClear();
  const std::vector<db::FieldInfo> fields = in.table().fields();
  const rt::CodePage from = TableCodePage(in.table());
  // A file keeps the source's code page (its language byte); a database
  // holds Windows-1252 texts.
  const db::DbfTable* sourceFile = in.table().dbfFile();
  const uint8_t language = to.inDatabase() ? rt::LanguageByteOf(rt::CodePage::kWindows1252)
                           : sourceFile != nullptr ? sourceFile->header().language
                                                   : rt::LanguageByteOf(from);
  const rt::CodePage into =
      to.inDatabase() ? rt::CodePage::kWindows1252 : rt::CodePageOfLanguageByte(language);
  const uint32_t count = in.lastRec();
  db::CreateTableStore(to, fields, language);
  try {
    {
      db::TableStore::OpenResult opened = db::OpenTableStore(to, true, false);
      if (!opened.store)
        throw RuntimeError("Zieltabelle wird von einem anderen Benutzer verwendet", to.path);
      CopyRecords(in.table(), count, *opened.store, Recoder(from, into));
    }
    db::DbCloseAll();
    if (!orders.empty()) {
      db::WorkArea& built = OpenIn(target, "ZIEL", false);
      for (const OrderDefinition& o : orders)
        built.ordCreate(db::LocateTable(o.target, ".ntx").path, o.expression, o.unique,
                        o.descending);
      built.commit();
    }
    db::DbCloseAll();
  } catch (...) {
    bool hasMemo = false;
    for (const db::FieldInfo& f : fields) hasMemo = hasMemo || f.type == 'M';
    RemoveUnfinished(to, hasMemo);
    throw;
  }
  out << source << " -> " << to.path << ": " << Counted(count, "Satz", "Sätze") << " kopiert";
  if (!orders.empty()) out << ", " << Counted(orders.size(), "Index", "Indexe") << " aufgebaut";
  out << '\n';
  return 0;
}

}  // namespace kalvento::dbf
