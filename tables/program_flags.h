#pragma once

#include <string>

#include "runtime/value.h"

namespace kalvento::tables {

// The program-wide flags the table routines share with their callers. `hpar`
// declares one set for the whole process, which lives until the program ends;
// until it has run, each table routine works on a set of its own for the
// extent of its call (FlagsInUse), so callers need not call `hpar`.
//
//   laufz   logical; read once by hpar (a new set starts with false)
//   upfehl  number; error flag of the table routines, 0 = no error
//   vnetz   "J" when laufz held true as hpar ran, else "N"
//   schalt  " " after hpar
//   vara    exclusive-open flag: the text ".F." after hpar, a logical once
//           DBaufmachen has stored its open mode
//
// One thread: the set is shared by the whole process without locking, as
// every routine of the system runs on the main thread.
struct ProgramFlags {
  rt::Value laufz = rt::Value(false);
  double upfehl = 0;
  std::string vnetz;
  std::string schalt;
  rt::Value vara;
};

// Declares the set (once; later calls keep laufz) and gives upfehl, vnetz,
// schalt and vara their first values.
void hpar();

// The set hpar declared; null until it has run.
ProgramFlags* DeclaredFlags();

// The set a routine writes for the extent of its call: the declared one when
// hpar has run, else a set of the routine's own that goes when it returns.
class FlagsInUse {
 public:
  FlagsInUse() : flags_(DeclaredFlags() != nullptr ? *DeclaredFlags() : own_) {}
  FlagsInUse(const FlagsInUse&) = delete;
  FlagsInUse& operator=(const FlagsInUse&) = delete;

  ProgramFlags* operator->() { return &flags_; }

 private:
  ProgramFlags own_;
  ProgramFlags& flags_;
};

}  // namespace kalvento::tables
