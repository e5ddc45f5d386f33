// kalvento-dbf: inspects and checks the system's tables and indexes.
//   info TABLE|NTX                   structure, record count, header facts; an
//                                    index file's key and flags
//   list TABLE [--index NTX] [--deleted] [--raw]   records as CSV, natural or index order
//   seek TABLE NTX KEY [--raw]       the record found, or status 1
//   index TABLE NTX EXPR [--unique]  creates an index
//   check TABLE [NTX ...]            header, records and indexes verified; a journal
//                                    left by a killed writer is named and played back
//   pack TABLE [NTX ...]             deleted records removed, indexes rebuilt
//   reindex TABLE NTX ...            indexes rebuilt from their stored keys
//   create TABLE NAME:TYP:LEN[:DEZ] ...  a new empty table
//   append TABLE [--index NTX ...] FIELD=VALUE ...   one record added to a shared
//                                    table, the named indexes kept
//   copy SOURCE TARGET [NTX ...]     a table copied into another store
// Tables and indexes are host paths or drive paths (C:\LUMO\DATEN\ADRESSEN);
// a drive whose tables live in a database (KALVENTO_TABLES_C) reaches them
// there. Texts on the command line and in the output are UTF-8; a table keeps
// its code page (--raw: its bytes as they are). --help: the usage, status 0.
// Errors: one line on standard error, status 2.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "apps/kalvento-dbf/commands.h"
#include "apps/kalvento-dbf/maintenance.h"
#include "runtime/code_page.h"
#include "runtime/db/table_functions.h"
#include "runtime/runtime_error.h"

namespace {

constexpr const char* kUsage =
    "Aufruf: kalvento-dbf info TABELLE|NTX\n"
    "        kalvento-dbf list TABELLE [--index NTX] [--deleted] [--raw]\n"
    "        kalvento-dbf seek TABELLE NTX SCHLÜSSEL [--raw]\n"
    "        kalvento-dbf index TABELLE NTX AUSDRUCK [--unique]\n"
    "        kalvento-dbf check TABELLE [NTX ...]\n"
    "        kalvento-dbf pack TABELLE [NTX ...]\n"
    "        kalvento-dbf reindex TABELLE NTX ...\n"
    "        kalvento-dbf create TABELLE NAME:TYP:LÄNGE[:DEZIMALEN] ...\n"
    "        kalvento-dbf append TABELLE [--index NTX ...] FELD=WERT ...\n"
    "        kalvento-dbf copy QUELLE ZIEL [NTX ...]\n"
    "        kalvento-dbf --help\n"
    "Texte in UTF-8; --raw gibt die Bytes der Tabelle unverändert aus.\n";

int Usage(const std::string& problem) {
  std::cerr << "kalvento-dbf: " << problem << '\n' << kUsage;
  return 2;
}

int Run(const std::vector<std::string>& args) {
  using namespace kalvento::dbf;
  if (args.empty()) return Usage("Befehl fehlt");
  const std::string& command = args[0];
  if (std::find(args.begin(), args.end(), "--help") != args.end() ||
      (args.size() == 1 && command == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (command == "info" && args.size() == 2) return Info(args[1], std::cout);
  if (command == "list" && args.size() >= 2) {
    std::string index;
    bool deleted = false;
    bool raw = false;
    for (size_t i = 2; i < args.size(); ++i) {
      if (args[i] == "--deleted") {
        deleted = true;
      } else if (args[i] == "--raw") {
        raw = true;
      } else if (args[i] == "--index" && i + 1 < args.size()) {
        index = args[++i];
      } else {
        return Usage("unbekannte Angabe: " + args[i]);
      }
    }
    return List(args[1], index, deleted, raw, std::cout);
  }
  if (command == "seek" && (args.size() == 4 || (args.size() == 5 && args[4] == "--raw")))
    return Seek(args[1], args[2], args[3], args.size() == 5, std::cout, std::cerr);
  if (command == "index" && (args.size() == 4 || (args.size() == 5 && args[4] == "--unique")))
    return Index(args[1], args[2], args[3], args.size() == 5, std::cout);
  if (command == "check" && args.size() >= 2)
    return Check(args[1], std::vector<std::string>(args.begin() + 2, args.end()), std::cout,
                 std::cerr);
  const std::vector<std::string> rest(args.begin() + std::min<size_t>(2, args.size()), args.end());
  if (command == "pack" && args.size() >= 2) return Pack(args[1], rest, std::cout);
  if (command == "reindex" && args.size() >= 3) return Reindex(args[1], rest, std::cout);
  if (command == "create" && args.size() >= 3) return Create(args[1], rest, std::cout);
  if (command == "append" && args.size() >= 3) {
    // --index NTX ... names the indexes the new record goes into.
    std::vector<std::string> indexes, assignments;
    for (size_t i = 2; i < args.size(); ++i) {
      if (args[i] == "--index") {
        size_t first = i + 1;
        while (i + 1 < args.size() && args[i + 1].find('=') == std::string::npos &&
               args[i + 1].rfind("--", 0) != 0)
          indexes.push_back(args[++i]);
        if (i + 1 == first) return Usage("--index ohne Indexdatei");
      } else {
        assignments.push_back(args[i]);
      }
    }
    if (assignments.empty()) return Usage("append ohne FELD=WERT");
    return Append(args[1], indexes, assignments, std::cout, std::cerr);
  }
  if (command == "copy" && args.size() >= 3)
    return Copy(args[1], args[2], std::vector<std::string>(args.begin() + 3, args.end()),
                std::cout);
  return Usage("unbekannter Befehl oder falsche Angaben: " + command);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = 2;
  try {
    status = Run(args);
    kalvento::rt::db::DbCloseAll();
  } catch (const std::exception& e) {
    // A message may quote a table's bytes: UTF-8 for the terminal all the same.
    std::cerr << "kalvento-dbf: " << kalvento::rt::AsUtf8(e.what()) << '\n';
    return 2;
  }
  std::cout.flush();
  return status;
}
