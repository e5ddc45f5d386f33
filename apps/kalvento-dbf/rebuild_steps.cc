/*
 * Helpers that pack and reindex share: a close that selects the given work area, closes it and
 * swallows the runtime's errors so the caller's own failure is the one that propagates, and the
 * two German summary lines, whose nouns Counted puts in singular or plural.
 */
#include "apps/kalvento-dbf/rebuild_steps.h"

#include "apps/kalvento-dbf/user_text.h"
#include "runtime/db/table_functions.h"
#include "runtime/runtime_error.h"

namespace kalvento::dbf {

void CloseAreaQuietly(int area) {
  try {
    rt::db::DbSelectArea(rt::Value(area));
    rt::db::DbCloseArea();
  } catch (const rt::RuntimeError&) {
  }
}

void ReportRebuilt(std::ostream& out, const std::string& path, const std::string& expression,
                   bool unique, bool descending, long records) {
  out << path << ": neu aufgebaut, Schlüssel " << expression << (unique ? " (eindeutig)" : "")
      << (descending ? " (absteigend)" : "") << ", "
      << Counted(static_cast<uint64_t>(records), "Satz", "Sätze") << '\n';
}

void ReportPacked(std::ostream& out, const std::string& path, uint64_t removed, uint64_t kept,
                  size_t indexes) {
  out << path << ": " << Counted(removed, "gelöschter Satz", "gelöschte Sätze") << " entfernt, "
      << Counted(kept, "Satz bleibt", "Sätze bleiben") << ", "
      << Counted(indexes, "Index", "Indexe") << " neu aufgebaut\n";
}

}  // namespace kalvento::dbf
