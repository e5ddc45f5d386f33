#include "tables/record_routines.h"

#include "runtime/db/table_functions.h"
#include "runtime/runtime_error.h"
#include "tables/program_flags.h"
#include "tables/retry.h"

namespace kalvento::tables {
namespace {

namespace db = rt::db;
using rt::Value;

constexpr const char* kLockedQuestion = "Weitermachen?";
constexpr const char* kLockedTitle = "Datensatz ist schon gesperrt";

int InsistUntil(bool (*bounded)(double)) {
  FlagsInUse flags;
  flags->upfehl = 0;
  RetryOrQuit([bounded] { return bounded(5); }, kLockedQuestion, kLockedTitle);
  flags->upfehl = 0;
  return static_cast<int>(flags->upfehl);
}

int MarkAfterOneLockAttempt(void (*mark)()) {
  FlagsInUse flags;
  flags->upfehl = 0;
  db::DbRLock(Value(db::RecNo()));
  mark();
  return static_cast<int>(flags->upfehl);
}

}  // namespace

bool REC_LOCK(double wait) {
  // At end of file there is no record to lock, now or after any wait: no
  // lock could be had, so the answer is false without trying or pausing.
  if (db::Eof()) return false;
  return RetryEachHalfSecond(wait, [] { return db::RLock(); });
}

bool ADD_REC(double wait) {
  return RetryEachHalfSecond(wait, [] {
    db::DbAppend(Value(1));
    return !db::NetErr();
  });
}

int Satzsperren() {
  // REC_LOCK gives false at end of file at once and for ever: asking the user
  // to go on would ask for ever, so that is the program's error instead.
  if (db::Eof()) throw rt::RuntimeError("Satzsperre am Dateiende", db::Alias());
  return InsistUntil(REC_LOCK);
}

int Satzappend() { return InsistUntil(ADD_REC); }

bool Satzentsperren() {
  db::DbUnlock();
  return true;
}

int Satzdelete() { return MarkAfterOneLockAttempt(db::DbDelete); }

int Satzrecall() { return MarkAfterOneLockAttempt(db::DbRecall); }

}  // namespace kalvento::tables
