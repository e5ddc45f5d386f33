#pragma once

#include <string>

#include "mail/dispatcher_context.h"

namespace kalvento::mail {

// Sets ctx.cDatver from the table mwstdat: selects work area 9, opens the
// table shared through DBaufmachen (which asks the user to retry or ends the
// program when it cannot), takes the field "datver" of the first record
// without trailing blanks when the table has that field (else cDatver without
// trailing blanks), and closes the area. A runtime error of the opening (no
// such table) goes on with DataDirectoryHint as a further line. One thread.
void ReadDataDirectory(DispatcherContext& ctx);

// Where the data directory is looked for and how a new one is made, in German.
std::string DataDirectoryHint();

// ctx.readDataDirectory when set, else ReadDataDirectory.
void RefreshDataDirectory(DispatcherContext& ctx);

}  // namespace kalvento::mail
