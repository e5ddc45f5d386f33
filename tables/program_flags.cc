/*
 * Holds the process-wide flag set in a static optional that hpar creates once and resets;
 * DeclaredFlags is null before that.
 */
#include "tables/program_flags.h"

#include <optional>

namespace kalvento::tables {
namespace {

std::optional<ProgramFlags>& Declared() {
  static std::optional<ProgramFlags> flags;
  return flags;
}

}  // namespace

void hpar() {
  if (!Declared()) Declared().emplace();
  ProgramFlags& f = *Declared();
  f.upfehl = 0;
  // A laufz that is not logical counts as false here.
  f.vnetz = f.laufz.isLogical() && f.laufz.logical() ? "J" : "N";
  f.schalt = " ";
  f.vara = rt::Value(".F.");
}

ProgramFlags* DeclaredFlags() { return Declared() ? &*Declared() : nullptr; }

}  // namespace kalvento::tables
