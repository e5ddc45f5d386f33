// A data dialog with 30 bound single-line edits over a table of 100,000
// records (30 character fields), headless: the time to skip one record
// (nothing to write, 30 controls loaded) and to save one changed control
// (lock, write, commit, unlock). The table is generated into
// $KALVENTO_BENCH_DIR (default /tmp/kalvento-dialog-bench) when missing.
#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/dialog_settings.h"
#include "dialogs/qv_dialog.h"
#include "runtime/db/structure_copy.h"
#include "runtime/db/table_functions.h"
#include "runtime/ui/window_layer.h"
#include "runtime/ui/xbp_sle.h"

namespace {

namespace db = kalvento::rt::db;
namespace ui = kalvento::rt::ui;
using kalvento::dialogs::QVDialog;
using kalvento::rt::Array;
using kalvento::rt::Value;

// The number of fields, and so the number of bound controls.
constexpr int kFields = 30;
constexpr int kRecords = 100000;

// Answers the table's name without extension; MakeTable adds ".dbf" to test for it. The directory
// is made first so that DbCreate has somewhere to write.
std::string Table() {
  const char* d = std::getenv("KALVENTO_BENCH_DIR");
  std::string dir = d ? d : "/tmp/kalvento-dialog-bench";
  std::filesystem::create_directories(dir);
  return dir + "/DIALOG";
}

void MakeTable(const std::string& table) {
  // An existing table is used as it stands; only a missing one is generated.
  if (std::filesystem::exists(table + ".dbf")) return;
  Array structure;
  for (int f = 1; f <= kFields; ++f) {
    // Field Fn, character type, width 10, no decimals. The longest value written, "R100000F30", is
    // exactly 10 characters.
    structure.push_back(
        Value(Array{Value("F" + std::to_string(f)), Value("C"), Value(10), Value(0)}));
  }
  // The appends below write into the current work area. Closing it afterwards lets TheBench open
  // the table again, shared, in area 1.
  db::DbCreate(Value(table), Value(structure), {}, Value(false));
  for (int r = 1; r <= kRecords; ++r) {
    db::DbAppend();
    for (int f = 1; f <= kFields; ++f)
      db::FieldPut(f, Value("R" + std::to_string(r) + "F" + std::to_string(f)));
  }
  db::DbCloseArea();
}

// The dialog and its controls, over the table opened shared in area 1.
struct Bench {
  std::shared_ptr<QVDialog> dlg;
  // The controls in field order, so edits[4] is bound to F5.
  std::vector<std::shared_ptr<ui::XbpSLE>> edits;
};

Bench& TheBench() {
  // Built once, on the first call. Both benchmarks share one dialog, one table and one record
  // position, and each calls this before its timed loop so the set-up is not timed.
  static Bench bench = [] {
    Bench b;
    std::string table = Table();
    MakeTable(table);
    // QVDialog::create records the current area and registers itself as its client only when the
    // area is in use. The table must therefore be open in area 1 before create.
    db::DbSelectArea(Value(1));
    db::DbUseArea(Value(false), {}, Value(table), {}, Value(true));
    // create takes its append mode from Eof, so the record pointer is put on the first record
    // first.
    db::DbGoTop();
    b.dlg = QVDialog::New(nullptr, nullptr, ui::Point{0, 0}, ui::Size{800, 600});
    b.dlg->create();
    for (int f = 1; f <= kFields; ++f) {
      auto sle = std::make_shared<ui::XbpSLE>(
          b.dlg->drawingArea(), nullptr,
          ui::Point{10.0 + 260 * ((f - 1) / 15), 10.0 + 30 * ((f - 1) % 15)}, ui::Size{120, 22});
      // Called with no arguments it reads field f; with one argument it writes that value. f is
      // captured by value, so each control keeps its own field.
      sle->dataLink = kalvento::rt::CodeBlock([f](const kalvento::rt::Args& a) {
        return a.empty() ? db::FieldGet(f) : db::FieldPut(f, a[0]);
      });
      sle->create();
      b.dlg->addEditControl(sle);
      b.edits.push_back(sle);
    }
    b.dlg->readData();
    return b;
  }();
  return bench;
}

void BM_SkipOneRecord(benchmark::State& state) {
  TheBench();
  for (auto _ : state) {
    db::DbSkip();
    // After 100,000 skips the table is at its end. It goes back to the top outside the timed part.
    if (db::Eof()) {
      state.PauseTiming();
      db::DbGoTop();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_SkipOneRecord);

void BM_SaveOneChangedControl(benchmark::State& state) {
  Bench& b = TheBench();
  auto* edit = qobject_cast<QLineEdit*>(b.edits[4]->widget());
  long n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new text each time ("S1", "S2", ...) so every save writes a changed value.
    edit->setText(QString("S%1").arg(++n));  // the user's edit
    // Marked as changed as a keyboard edit would mark it. Done untimed, so only writeData is
    // measured.
    edit->setModified(true);
    state.ResumeTiming();
    if (!b.dlg->writeData()) state.SkipWithError("not saved");
  }
}
BENCHMARK(BM_SaveOneChangedControl);

}  // namespace

int main(int argc, char** argv) {
  // An existing platform setting is kept.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ui::EnsureWindowLayer();
  kalvento::dialogs::DialogSettings settings;
  // The scope must cover the benchmark runs, because the dialog is built inside them and
  // QVDialog::init reads the current DialogSettings.
  kalvento::dialogs::DialogSettingsScope scope(settings);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Destroyed before DbCloseAll, so the dialog still finds its area in use and deregisters from
  // it.
  TheBench().dlg->destroy();
  db::DbCloseAll();
  return 0;
}
