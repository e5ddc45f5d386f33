/*
 * Binds each table routine to its name in the runtime registry through a lambda that checks and
 * converts the positional arguments, calls the C++ routine and wraps its result in a Value. The
 * argument helpers read past the end as NIL, so a missing argument fails the same kind check as a
 * wrong one.
 */
#include "tables/routines_by_name.h"

#include <optional>
#include <string>

#include "runtime/routines.h"
#include "runtime/runtime_error.h"
#include "tables/console_routines.h"
#include "tables/program_flags.h"
#include "tables/record_routines.h"
#include "tables/table_open.h"

namespace kalvento::tables {
namespace {

using rt::Args;
using rt::Value;

// One shared static NIL is returned for absent trailing arguments; being a reference to a static,
// it stays valid after the call.
const Value& Arg(const Args& args, size_t i) {
  static const Value nil;
  return i < args.size() ? args[i] : nil;
}

// Numbers the argument from 1 in the message, e.g. i = 2 with "eine Zahl" gives "Parameter 3 muss
// eine Zahl sein".
[[noreturn]] void WrongKind(const char* routine, size_t i, const char* expected) {
  throw rt::RuntimeError("data type error", std::string(routine) + ": Parameter " +
                                                std::to_string(i + 1) + " muss " + expected +
                                                " sein");
}

const std::string& Text(const Args& args, size_t i, const char* routine) {
  if (!Arg(args, i).isText()) WrongKind(routine, i, "ein Text");
  return Arg(args, i).text();
}

double Number(const Args& args, size_t i, const char* routine) {
  if (!Arg(args, i).isNumber()) WrongKind(routine, i, "eine Zahl");
  return Arg(args, i).number();
}

bool Logical(const Args& args, size_t i, const char* routine) {
  if (!Arg(args, i).isLogical()) WrongKind(routine, i, "ein logischer Wert");
  return Arg(args, i).logical();
}

}  // namespace

void RegisterTableLayerRoutines() {
  rt::RegisterRoutine("hpar", [](const Args&) {
    hpar();
    return Value();
  });
  rt::RegisterRoutine("Net_use", [](const Args& a) {
    return Value(Net_use(Text(a, 0, "Net_use"), Logical(a, 1, "Net_use"), Number(a, 2, "Net_use")));
  });
  rt::RegisterRoutine("DBaufmachen", [](const Args& a) {
    std::optional<std::string> index;
    // Only an absent or NIL second argument means no index; any other value that is not text is
    // still a type error.
    if (!Arg(a, 1).isNil()) index = Text(a, 1, "DBaufmachen");
    return Value(DBaufmachen(Text(a, 0, "DBaufmachen"), index, Text(a, 2, "DBaufmachen")));
  });
  rt::RegisterRoutine("Sage", [](const Args& a) {
    // Both numbers are truncated towards zero by the cast, so 3.7 becomes 3.
    Sage(static_cast<int>(Number(a, 0, "Sage")), static_cast<int>(Number(a, 1, "Sage")),
         Text(a, 2, "Sage"));
    return Value();
  });
  rt::RegisterRoutine("__SETFUNCTION", [](const Args& a) {
    rt::CodeBlock previous =
        SETFUNCTION(static_cast<int>(Number(a, 0, "__SETFUNCTION")), Text(a, 1, "__SETFUNCTION"));
    // An empty previous block becomes NIL rather than a Value holding an empty block.
    return previous ? Value(previous) : Value();
  });
  rt::RegisterRoutine("REC_LOCK",
                      [](const Args& a) { return Value(REC_LOCK(Number(a, 0, "REC_LOCK"))); });
  rt::RegisterRoutine("ADD_REC",
                      [](const Args& a) { return Value(ADD_REC(Number(a, 0, "ADD_REC"))); });
  rt::RegisterRoutine("Satzsperren", [](const Args&) { return Value(Satzsperren()); });
  rt::RegisterRoutine("Satzappend", [](const Args&) { return Value(Satzappend()); });
  rt::RegisterRoutine("Satzentsperren", [](const Args&) { return Value(Satzentsperren()); });
  rt::RegisterRoutine("Satzdelete", [](const Args&) { return Value(Satzdelete()); });
  rt::RegisterRoutine("Satzrecall", [](const Args&) { return Value(Satzrecall()); });
}

}  // namespace kalvento::tables
