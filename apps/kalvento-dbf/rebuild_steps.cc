#include "apps/kalvento-dbf/rebuild_steps.h"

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
      << (descending ? " (absteigend)" : "") << ", " << records << " Sätze\n";
}

}  // namespace kalvento::dbf
