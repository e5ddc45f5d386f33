/*
 * Keeps the numbered settings in one process-wide map guarded by a mutex, created on first use by
 * Table(). Both Set forms check the number before locking, so a bad number throws before the table
 * is touched; the script routine "Set" picks the form by its argument count.
 */
#include "runtime/settings.h"

#include <map>
#include <mutex>
#include <string>

#include "runtime/routines.h"
#include "runtime/runtime_error.h"

namespace kalvento::rt {
namespace {

constexpr int kHighestSetting = 999;

struct SettingTable {
  std::mutex mutex;
  std::map<int, Value> values;
};

SettingTable& Table() {
  static SettingTable table;
  return table;
}

void CheckNumber(int number) {
  if (number < 1 || number > kHighestSetting)
    throw RuntimeError("argument error", "Set(" + std::to_string(number) + ")");
}

}  // namespace

Value Set(int number) {
  CheckNumber(number);
  SettingTable& t = Table();
  std::lock_guard lock(t.mutex);
  auto it = t.values.find(number);
  return it == t.values.end() ? Value() : it->second;
}

Value Set(int number, const Value& value) {
  CheckNumber(number);
  SettingTable& t = Table();
  std::lock_guard lock(t.mutex);
  // operator[] inserts a NIL Value for a number never set, so the first replacement answers NIL,
  // as the one-argument form does.
  Value& slot = t.values[number];
  Value previous = slot;
  slot = value;
  return previous;
}

void RegisterSettingRoutines() {
  RegisterRoutine("Set", [](const Args& a) {
    if (a.empty() || !a[0].isNumber()) throw RuntimeError("argument error", "Set");
    // The number is truncated toward zero: Set(2.7) reads setting 2.
    int number = static_cast<int>(a[0].number());
    return a.size() < 2 ? Set(number) : Set(number, a[1]);
  });
}

}  // namespace kalvento::rt
