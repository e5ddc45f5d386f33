/*
 * Opens shared tables: Net_use wraps one DbUseArea call per second in RetryEachSecond, and
 * DBaufmachen resolves the names, records the open mode in the flags and insists through
 * RetryOrQuit before replacing the index list.
 */
#include "tables/table_open.h"

#include "runtime/db/table_functions.h"
#include "tables/program_flags.h"
#include "tables/retry.h"
#include "tables/table_names.h"

namespace kalvento::tables {

using rt::Value;

bool Net_use(const std::string& file, bool exUse, double wait) {
  return RetryEachSecond(wait, [&] {
    if (exUse) {
      rt::db::DbUseArea(Value(), Value(), Value(file), Value(), Value(false));
    } else {
      // The shared case passes no mode argument, which leaves the open mode to the engine.
      rt::db::DbUseArea(Value(), Value(), Value(file));
    }
    return !rt::db::NetErr();
  });
}

int DBaufmachen(const std::string& dat, const std::optional<std::string>& ind,
                const std::string& schalt) {
  FlagsInUse flags;
  const std::string path = ResolveTableName(dat);
  const std::optional<std::string> index =
      ind ? std::optional<std::string>(ResolveIndexName(*ind)) : std::nullopt;
  // Only an uppercase E counts; an empty schalt or one starting with "e" opens without exclusive
  // use.
  const bool exclusive = !schalt.empty() && schalt[0] == 'E';
  flags->vara = Value(exclusive);
  flags->upfehl = 0;
  RetryOrQuit([&] { return Net_use(path, exclusive, 5); },
              "Nochmal versuchen=JA - Programmabbruch=NEIN",
              "Datei " + path + " kann nicht geöffnet werden!");
  if (index) {
    rt::db::OrdListClear();
    rt::db::OrdListAdd(Value(*index));
  }
  return static_cast<int>(flags->upfehl);
}

}  // namespace kalvento::tables
