#pragma once

#include <string>

#include "runtime/context.h"

namespace kalvento::tables {

// The data directory `cDatver` as the table routines (and every other reader
// below the dispatcher) see it by name: the routine that owns the value keeps a
// DataDirectory in its own context record and makes it current for the extent
// of its call with a DataDirectoryScope; routines it calls read and write it
// through DataDirectoryScope::Current(). Reading it while no caller made one
// current is the runtime error "undeclared variable: cDatver".
//
//   tables::DataDirectory dir{"C:\\LUMO\\"};
//   tables::DataDirectoryScope visible(dir);   // for the extent of the call
//   ... DBaufmachen("kunden", std::nullopt, "S") opens "C:\LUMO\kunden" ...
//
// The text is a DOS path prefix as stored in the table mwstdat (normally with
// a closing backslash); names are appended to it without a separator.
// One thread: the current record is per thread (see rt::ContextScope).
struct DataDirectory {
  static constexpr const char* kName = "cDatver";
  std::string cDatver;
};

using DataDirectoryScope = rt::ContextScope<DataDirectory>;

}  // namespace kalvento::tables
