#pragma once

#include <functional>
#include <memory>
#include <string>

#include "runtime/context.h"
#include "runtime/ui/xbp_mle.h"
#include "tables/data_directory.h"

namespace kalvento::mail {

// The values the dispatcher shares with every routine below it: made current
// by alte_Ma_in_ (through DispatcherScope, and as the table layer's data
// directory through tables::DataDirectoryScope, so both see one cDatver) for
// the extent of its call and read by the folder routines and the sending run.
// One thread.
//
// cDatver, inherited: the data directory, ending with a backslash; file and
// folder names are appended to it directly. "C:\LUMO\" until the table
// mwstdat says otherwise.
struct DispatcherContext : tables::DataDirectory {
  static constexpr const char* kName = "cDatver";

  DispatcherContext() : tables::DataDirectory{"C:\\LUMO\\"} {}

  std::string CRLF = "\r\n";
  // Desktop width / 800 and height / 600.
  double nH = 1;
  double nV = 1;
  // The outbox (left) and failure (right) text views; empty until the window
  // is built.
  std::shared_ptr<rt::ui::XbpMle> oMle1;
  std::shared_ptr<rt::ui::XbpMle> oMle2;
  // Sets cDatver from the table mwstdat; alte_Ma_in_ and every sending run
  // call it. Empty means ReadDataDirectory (data_directory.h).
  std::function<void(DispatcherContext&)> readDataDirectory;
};

// Makes a context current, for the extent of the scope, to both its kinds of
// readers: the dispatcher's routines and the table layer.
class DispatcherScope {
 public:
  explicit DispatcherScope(DispatcherContext& ctx) : mail_(ctx), tables_(ctx) {}

 private:
  rt::ContextScope<DispatcherContext> mail_;
  tables::DataDirectoryScope tables_;
};

// The current dispatcher context; the runtime error "undeclared variable" when
// no caller made one current.
inline DispatcherContext& Dispatcher() { return rt::ContextScope<DispatcherContext>::Current(); }

}  // namespace kalvento::mail
