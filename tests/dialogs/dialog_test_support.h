#pragma once

#include <optional>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/dialog_settings.h"
#include "dialogs/qv_dialog.h"
#include "runtime/db/table_functions.h"
#include "runtime/ui/app_event.h"
#include "runtime/ui/boxes.h"
#include "runtime/ui/desktop.h"
#include "runtime/ui/focus.h"
#include "runtime/ui/part_methods.h"
#include "runtime/ui/thread_object.h"
#include "runtime/ui/window_layer.h"
#include "runtime/ui/xbp_sle.h"
#include "tests/runtime/db/db_test_util.h"

namespace kalvento::dialogs::testing {

namespace db = rt::db;
namespace ui = rt::ui;
using rt::Value;

// Real widgets on the offscreen platform and an 800 x 600 desktop; the
// using code's settings declared (no cBfont, series "A"); a table KUNDEN with
// NAME C(20), ORT C(15) and three records, opened shared in work area 1, on
// drive T: whose tables are in store() (files unless a subclass says
// otherwise); message boxes answered and recorded.
class DialogTest : public ::testing::Test {
 protected:
  virtual ::kalvento::testing::Store store() const { return ::kalvento::testing::Store::kFiles; }

  void SetUp() override {
    drive_.emplace(store(), 'T', dir_.path());
    ui::EnsureWindowLayer();
    ui::FixDesktopSize(Size{800, 600});
    ui::ProcessPendingWindowEvents();
    ui::ClearAppEvents();
    settings_.cSerieBM = "A";
    ui::SetBoxAnswerer([this](const ui::BoxRequest& r) {
      messages.push_back(r.message);
      return ui::kAnswerOk;
    });
    table = drive_->path("KUNDEN");
    db::DbCreate(Value(table), db::testing::Structure({db::testing::Row("NAME", "C", 20),
                                                       db::testing::Row("ORT", "C", 15)}));
    db::DbSelectArea(Value(1));
    db::DbUseArea(Value(false), {}, Value(table), {}, Value(true));
    for (const char* name : {"Albers", "Brandt", "Claasen"}) {
      db::DbAppend();
      db::FieldPut(1, Value(name));
      db::FieldPut(2, Value("Kiel"));
    }
    db::DbCommit();
    db::DbUnlock();
    db::DbGoTop();
  }

  void TearDown() override {
    for (auto& d : dialogs_) d->destroy();
    ui::ThreadObject()->cargo = Value();
    ui::ClearAppEvents();
    ui::SetBoxAnswerer(nullptr);
    ui::FixDesktopSize(std::nullopt);
    ui::SetAppWindow(nullptr);
  }

  // A created dialog of 400 x 300 over the current work area.
  std::shared_ptr<QVDialog> MakeDialog() {
    auto dlg = QVDialog::New(nullptr, nullptr, Point{100, 100}, Size{400, 300});
    dlg->create();
    dialogs_.push_back(dlg);
    return dlg;
  }

  // A single-line edit in the dialog bound to field `field` of the current area.
  std::shared_ptr<ui::XbpSLE> MakeEdit(QVDialog& dlg, int field, double y = 10) {
    auto sle =
        std::make_shared<ui::XbpSLE>(dlg.drawingArea(), nullptr, Point{10, y}, Size{150, 22});
    sle->dataLink = rt::CodeBlock([field](const rt::Args& a) {
      return a.empty() ? db::FieldGet(field) : db::FieldPut(field, a[0]);
    });
    sle->create();
    sle->setData();
    return sle;
  }

  // Puts `text` into an edit as typing does (the edit then counts as changed).
  static void Type(ui::XbpSLE& sle, const std::string& text) {
    auto* edit = qobject_cast<QLineEdit*>(sle.widget());
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromUtf8(text.c_str()));
    edit->setModified(true);
  }

  // The text an edit shows (getData would also write it through the data link).
  static Value Shown(ui::XbpSLE& sle) {
    auto* edit = qobject_cast<QLineEdit*>(sle.widget());
    return edit ? Value(edit->text().toStdString()) : Value();
  }

  std::string FieldText(int field) { return db::FieldGet(field).text(); }

  db::testing::TempDir dir_;
  std::optional<::kalvento::testing::StoreDrive> drive_;
  DialogSettings settings_;
  DialogSettingsScope scope_{settings_};
  std::string table;
  std::vector<std::string> messages;
  std::vector<std::shared_ptr<QVDialog>> dialogs_;
};

// A DialogTest run on both stores (TEST_P, instantiated with BothStores()).
class BothStoresDialogTest : public DialogTest,
                             public ::testing::WithParamInterface<::kalvento::testing::Store> {
 protected:
  ::kalvento::testing::Store store() const override { return GetParam(); }
};

}  // namespace kalvento::dialogs::testing
