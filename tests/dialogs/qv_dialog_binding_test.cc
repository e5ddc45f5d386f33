// QVDialog's binding: notifications driving readData and writeData, append
// mode, saving under a record lock with validation, and Enter through the
// key controls.
#include <QPlainTextEdit>

#include "runtime/db/work_areas.h"
#include "runtime/methods.h"
#include "runtime/ui/xbp_mle.h"
#include "shortcuts/sc_manager.h"
#include "tests/dialogs/dialog_test_support.h"

namespace kalvento::dialogs::testing {
namespace {

using db::testing::RunChild;
using db::testing::Signal;
using db::testing::WaitChild;

// Suspension depth of work area 1's notifications on this thread, which notify is expected to
// reset.
int Depth() { return db::WorkAreas::ForThread().area(1)->notifications().depth(); }

// A validation that accepts only texts starting with an upper-case letter and
// counts its calls.
rt::CodeBlock CapitalOnly(int* calls) {
  // Judges the text the edit shows, not the field, so a typed but unsaved value is what gets
  // checked. "klein" fails, "Husum" passes, and an empty text fails.
  return rt::CodeBlock([calls](const rt::Args& a) {
    ++*calls;
    auto* edit = qobject_cast<QLineEdit*>(ui::PartOfValue(a[0])->widget());
    std::string text = edit->text().toStdString();
    return Value(!text.empty() && text[0] >= 'A' && text[0] <= 'Z');
  });
}

// Each binding test on either store.
class BindingTest : public testing::BothStoresDialogTest {};

// Each case starts on record 1 with "Neu" typed and notifications suspended twice. For a work-area
// notification, kind 8 saves the edit, kinds 9 to 11 reload it and call newTitle, and kinds 12 and
// 2 leave it alone, as does any keyboard event.
TEST_P(BindingTest, NotifyActsOnlyOnWorkAreaNotificationsOfTheMovingKinds) {
  auto dlg = MakeDialog();
  auto name = MakeEdit(*dlg, 1);
  dlg->addEditControl(name);
  int titles = 0;
  dlg->newTitle = rt::CodeBlock([&titles](const rt::Args&) {
    ++titles;
    return Value();
  });
  struct Case {
    int event, kind;
    bool loads, saves;
  };
  const Case cases[] = {
      {db::kDbNotifyEvent, 8, false, true},   {db::kDbNotifyEvent, 9, true, false},
      {db::kDbNotifyEvent, 10, true, false},  {db::kDbNotifyEvent, 11, true, false},
      {db::kDbNotifyEvent, 12, false, false}, {db::kDbNotifyEvent, 2, false, false},
      {ui::kEventKeyboard, 8, false, false},  {ui::kEventKeyboard, 10, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.event) + "/" + std::to_string(c.kind));
    db::DbGoto(Value(1));
    Type(*name, "Neu");
    titles = 0;
    db::DbSuspendNotifications();
    db::DbSuspendNotifications();  // depth 2, which notify resets
    dlg->notify(c.event, c.kind, Value());
    EXPECT_EQ(name->changed(), !c.loads);  // a save keeps the edit shown
    EXPECT_EQ(titles, c.loads ? 1 : 0);
    // Field 1 is C(20), so a save pads "Neu" to twenty characters.
    EXPECT_EQ(FieldText(1), c.saves ? "Neu                 " : "Albers              ");
    // notify resets the suspension for every work-area notification.
    EXPECT_EQ(Depth(), c.event == db::kDbNotifyEvent ? 0 : 2);
    // Clears the depth of 2 that a keyboard case leaves, then restores "Albers" under a record
    // lock so that the next case starts alike.
    db::DbResetNotifications();
    db::DbGoto(Value(1));
    db::RLock();
    db::FieldPut(1, Value("Albers"));
    db::DbCommit();
    db::DbUnlock();
  }
}

// DbSkip from record 1 to 2 triggers the dialog. The changed NAME edit is written into record 1
// under a lock, then record 2 is loaded and newTitle runs once, seeing record 2.
TEST_P(BindingTest, MovingThePointerSavesTheChangedControlsAndLoadsTheNextRecord) {
  auto dlg = MakeDialog();
  auto name = MakeEdit(*dlg, 1);
  auto ort = MakeEdit(*dlg, 2, 40);
  dlg->addEditControl(name);
  dlg->addEditControl(ort);
  std::vector<std::string> titles;
  dlg->newTitle = rt::CodeBlock([&titles](const rt::Args& a) {
    titles.push_back(std::to_string(static_cast<int>(db::RecNo())));
    return Value();
  });
  Type(*name, "Albers-Meyer");
  db::DbSkip();
  EXPECT_EQ(Shown(*name), Value("Brandt"));
  EXPECT_FALSE(name->changed());
  EXPECT_EQ(titles, (std::vector<std::string>{"2"}));
  db::DbGoto(Value(1));
  EXPECT_EQ(FieldText(1), "Albers-Meyer        ");
  EXPECT_EQ(FieldText(2), "Kiel           ");  // unchanged, not written
  EXPECT_FALSE(db::DbLocked());                // the save's lock is released
  EXPECT_TRUE(messages.empty());
}

// Record 4 lies past the three records, so moving there turns append mode on and enables the
// append controls. Moving away turns it off and disables them, and with append mode already off a
// move leaves their state as it is.
TEST_P(BindingTest, AppendControlsAreEnabledOnlyWhileAtEndOfFile) {
  auto dlg = MakeDialog();
  auto nr = MakeEdit(*dlg, 1);
  dlg->addAppendControl(nr);
  EXPECT_FALSE(dlg->appendMode());
  nr->disable();
  db::DbGoto(Value(4));  // end of file
  EXPECT_TRUE(dlg->appendMode());
  EXPECT_TRUE(nr->IsEnabled());
  nr->disable();  // a second load at end of file leaves the controls alone
  dlg->readData();
  EXPECT_FALSE(nr->IsEnabled());
  nr->enable();
  db::DbGoto(Value(2));
  EXPECT_FALSE(dlg->appendMode());
  EXPECT_FALSE(nr->IsEnabled());
  nr->enable();  // away from end of file with append mode off: left alone
  db::DbGoto(Value(3));
  EXPECT_TRUE(nr->IsEnabled());
}

// A child process opens the table under the alias ANDERER and locks record 1. writeData returning
// true without a message shows that no lock is tried when nothing changed.
TEST_P(BindingTest, WriteDataAtEndOfFileOrWithNothingChangedTouchesNothing) {
  auto dlg = MakeDialog();
  auto name = MakeEdit(*dlg, 1);
  dlg->addEditControl(name);

  // Another user holds record 1: a save with nothing changed does not try the lock.
  Signal ready, done;
  pid_t child = RunChild([&] {
    db::DbSelectArea(Value(9));
    db::DbUseArea(Value(false), {}, Value(table), Value("ANDERER"), Value(true));
    db::DbGoto(Value(1));
    if (!db::RLock()) return 1;
    ready.send();
    done.receive();
    return 0;
  });
  ready.receive();
  EXPECT_TRUE(dlg->writeData());
  EXPECT_TRUE(messages.empty());
  done.send();
  EXPECT_EQ(WaitChild(child), 0);

  // The move to end of file is hidden from the dialog. writeData still refuses there, appends
  // nothing and leaves the edit marked changed.
  db::DbSuspendNotifications();
  db::DbGoto(Value(4));
  db::DbResumeNotifications();
  Type(*name, "Neu");
  EXPECT_FALSE(dlg->writeData());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(db::LastRec(), 3);
  EXPECT_TRUE(name->changed());
}

// While the child holds record 1's lock, writeData answers false, shows the lock message, selects
// the caller's area 3 again and keeps the typed text. Once the child closes its area, the same
// save goes through.
TEST_P(BindingTest, WriteDataOnARecordLockedByAnotherProcessShowsTheMessageAndWritesNothing) {
  auto dlg = MakeDialog();
  auto name = MakeEdit(*dlg, 1);
  dlg->addEditControl(name);
  db::DbSelectArea(Value(3));  // the caller works in another area
  Signal ready, done;
  pid_t child = RunChild([&] {
    db::DbSelectArea(Value(9));
    db::DbUseArea(Value(false), {}, Value(table), Value("ANDERER"), Value(true));
    db::DbGoto(Value(1));
    if (!db::RLock()) return 1;
    ready.send();
    done.receive();
    db::DbCloseArea();  // its locks go with it
    return 0;
  });
  ready.receive();
  Type(*name, "Zacharias");
  EXPECT_FALSE(dlg->writeData());
  done.send();
  EXPECT_EQ(WaitChild(child), 0);
  EXPECT_EQ(messages, (std::vector<std::string>{"Datensatz ist zur Zeit gesperrt"}));
  EXPECT_EQ(db::Select(), 3);
  EXPECT_EQ(Shown(*name), Value("Zacharias"));  // the edit stays
  db::DbSelectArea(Value(1));
  EXPECT_EQ(FieldText(1), "Albers              ");

  // The lock is free now: the same edit is saved.
  Type(*name, "Zacharias");
  EXPECT_TRUE(dlg->writeData());
  EXPECT_EQ(FieldText(1), "Zacharias           ");
}

// Uses DialogTest's file store only. Another area of this process deletes record 1 under the alias
// ANDERER after the dialog loaded it. The later save is refused with a message, no lock is left
// and the field keeps "Albers".
TEST_F(DialogTest, WriteDataOnARecordDeletedElsewhereSinceItWasLoadedWritesNothingAndSaysSo) {
  auto dlg = MakeDialog();
  auto name = MakeEdit(*dlg, 1);
  dlg->addEditControl(name);
  // Another user deletes record 1 after the dialog showed it.
  db::DbSelectArea(Value(9));
  db::DbUseArea(Value(false), {}, Value(table), Value("ANDERER"), Value(true));
  db::DbGoto(Value(1));
  db::DbDelete();
  db::DbCloseArea();
  db::DbSelectArea(Value(3));  // the caller works in another area

  Type(*name, "Zacharias");
  EXPECT_FALSE(dlg->writeData());
  EXPECT_EQ(messages,
            (std::vector<std::string>{"Der Datensatz wurde inzwischen an einem anderen Platz gelöscht."}));
  EXPECT_EQ(db::Select(), 3);
  EXPECT_EQ(Shown(*name), Value("Zacharias"));  // the edit stays
  EXPECT_TRUE(name->changed());
  db::DbSelectArea(Value(1));
  EXPECT_FALSE(db::DbLocked());
  EXPECT_TRUE(db::Deleted());
  EXPECT_EQ(FieldText(1), "Albers              ");

  // A record this user deleted himself is his to edit.
  db::DbGoto(Value(2));
  // readData loads record 2 before the deletion, so the save below goes to record 2, which
  // FieldText(1) then reads in area 1.
  dlg->readData();
  db::RLock();
  db::DbDelete();
  db::DbUnlock();
  messages.clear();
  Type(*name, "Zacharias");
  EXPECT_TRUE(dlg->writeData());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(FieldText(1), "Zacharias           ");
}

// NAME fails CapitalOnly, so writeData reloads it from the field and still returns true after
// saving ORT. A second save validates only the control changed since, leaving nameChecks at 1 and
// raising ortChecks to 2.
TEST_P(BindingTest, WriteDataUndoesAControlThatFailsValidationAndWritesTheOthers) {
  auto dlg = MakeDialog();
  auto name = MakeEdit(*dlg, 1);
  auto ort = MakeEdit(*dlg, 2, 40);
  int nameChecks = 0, ortChecks = 0;
  name->validateBlock = CapitalOnly(&nameChecks);
  ort->validateBlock = CapitalOnly(&ortChecks);
  dlg->addEditControl(name);
  dlg->addEditControl(ort);
  Type(*name, "klein");
  Type(*ort, "Husum");
  EXPECT_TRUE(dlg->writeData());
  EXPECT_EQ(Shown(*name), Value("Albers"));  // undone
  EXPECT_EQ(FieldText(1), "Albers              ");
  EXPECT_EQ(FieldText(2), "Husum          ");
  EXPECT_EQ(nameChecks, 1);
  EXPECT_EQ(ortChecks, 1);

  // Unchanged controls are not validated by a save.
  Type(*ort, "Flensburg");
  dlg->writeData();
  EXPECT_EQ(nameChecks, 1);
  EXPECT_EQ(ortChecks, 2);
}

TEST_P(BindingTest, ASaveInAppendModeLeavesItAndTellsTheRecordMenu) {
  // A record menu made by the using code: an object answering by name.
  struct Menu : rt::Object {
    std::string className() const override { return "TestRecordMenu"; }
    std::vector<std::string> calls;
  };
  auto menu = std::make_shared<Menu>();
  // The methods are registered under the class name so the dialog can call them on contextMenu by
  // name.
  rt::RegisterMethods("TestRecordMenu", {},
                      {{"disableBottom",
                        [](rt::Object& s, const rt::Args&) {
                          static_cast<Menu&>(s).calls.push_back("disableBottom");
                          return Value();
                        }},
                       {"enableEof", [](rt::Object& s, const rt::Args&) {
                          static_cast<Menu&>(s).calls.push_back("enableEof");
                          return Value();
                        }}});
  auto dlg = MakeDialog();
  dlg->contextMenu = Value(std::static_pointer_cast<rt::Object>(menu));
  auto name = MakeEdit(*dlg, 1);
  auto extra = MakeEdit(*dlg, 2, 40);
  dlg->addEditControl(name);
  dlg->addAppendControl(extra);
  db::DbGoto(Value(4));
  ASSERT_TRUE(dlg->appendMode());
  // The using code appends with notifications held back: the dialog is still
  // in append mode on the new record.
  db::DbSuspendNotifications();
  db::DbAppend();
  db::DbResumeNotifications();
  Type(*name, "Dierks");
  EXPECT_TRUE(dlg->writeData());
  EXPECT_FALSE(dlg->appendMode());
  EXPECT_FALSE(extra->IsEnabled());
  // The menu is told in this order, disableBottom then enableEof.
  EXPECT_EQ(menu->calls, (std::vector<std::string>{"disableBottom", "enableEof"}));
  EXPECT_EQ(FieldText(1), "Dierks              ");
}

// All three edits show field 1, "Albers", which passes. Once the middle one shows "klein", the
// second run checks edits 0 and 1 and never reaches edit 2, and unlike writeData it undoes
// nothing.
TEST_P(BindingTest, ValidateAllStopsAtTheFirstFailingControl) {
  auto dlg = MakeDialog();
  EXPECT_TRUE(dlg->validateAll());  // no edit controls
  int checks[3] = {0, 0, 0};
  std::shared_ptr<ui::XbpSLE> edits[3];
  for (int i = 0; i < 3; ++i) {
    edits[i] = MakeEdit(*dlg, 1, 10 + 30 * i);
    edits[i]->validateBlock = CapitalOnly(&checks[i]);
    dlg->addEditControl(edits[i]);
  }
  EXPECT_TRUE(dlg->validateAll());
  Type(*edits[1], "klein");
  EXPECT_FALSE(dlg->validateAll());
  EXPECT_EQ(checks[0], 2);
  EXPECT_EQ(checks[1], 2);
  EXPECT_EQ(checks[2], 1);                      // not reached the second time
  EXPECT_EQ(Shown(*edits[1]), Value("klein"));  // nothing undone
}

// addEditControl also makes the edit a key control with the dialog's keyboard block, and a
// repeated add is ignored. addKeyControl keeps a keyboard callback already set, addAppendControl
// does not add to the edit list, and a null control raises a runtime error.
TEST_P(BindingTest, ControlListsHoldEachControlOnceAndKeepAnExistingKeyCallback) {
  auto dlg = MakeDialog();
  auto a = MakeEdit(*dlg, 1);
  dlg->addEditControl(a);
  dlg->addEditControl(a);
  EXPECT_EQ(dlg->editControls().size(), 1u);
  EXPECT_EQ(dlg->keyControls().size(), 1u);
  EXPECT_EQ(a->keyboard, dlg->keyboardBlock());

  auto b = MakeEdit(*dlg, 2, 40);
  dlg->addKeyControl(b);
  rt::CodeBlock own([](const rt::Args&) { return Value(); });
  b->keyboard = own;
  dlg->addKeyControl(b);
  dlg->addAppendControl(b);
  EXPECT_EQ(b->keyboard, own);
  EXPECT_EQ(dlg->keyControls().size(), 2u);
  EXPECT_EQ(dlg->appendControls().size(), 1u);
  EXPECT_TRUE(dlg->editControls().size() == 1u);
  EXPECT_THROW(dlg->addEditControl(nullptr), rt::RuntimeError);
}

// All four edits are key controls. Enter moves to the next enabled one, wrapping from the last to
// the first, and stays put when the start is the only enabled one; "x" moves nothing.
TEST_P(BindingTest, EnterMovesTheFocusToTheNextEnabledKeyControl) {
  auto dlg = MakeDialog();
  std::shared_ptr<ui::XbpSLE> k[4];
  for (int i = 0; i < 4; ++i) {
    k[i] = MakeEdit(*dlg, 1, 10 + 30 * i);
    dlg->addKeyControl(k[i]);
  }
  struct Case {
    int from;
    std::vector<int> disabled;
    int key;
    int to;
  };
  const Case cases[] = {
      {0, {}, 13, 1},        {3, {}, 13, 0},  {1, {2, 3}, 13, 0},
      {1, {0, 2, 3}, 13, 1}, {3, {0}, 13, 1}, {0, {}, 'x', 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.key));
    for (auto& e : k) e->enable();
    for (int d : c.disabled) k[d]->disable();
    ui::SetAppFocus(k[c.from]);
    // The arguments are the key, nil and the control the key came from.
    dlg->keyboardBlock()({Value(c.key), Value(), ui::ValueOfPart(k[c.from])});
    EXPECT_EQ(ui::SetAppFocus(), k[c.to]);
  }
}

// A multi-line edit keeps Enter even as a key control, and an edit never added as a key control is
// not moved on.
TEST_P(BindingTest, EnterStaysInMultiLineEditsAndInControlsThatAreNoKeyControls) {
  auto dlg = MakeDialog();
  auto first = MakeEdit(*dlg, 1);
  auto mle =
      std::make_shared<ui::XbpMle>(dlg->drawingArea(), nullptr, Point{10, 50}, Size{150, 60});
  mle->create();
  auto stranger = MakeEdit(*dlg, 2, 150);
  dlg->addKeyControl(first);
  dlg->addKeyControl(mle);
  for (const auto& from :
       {std::static_pointer_cast<XbpPart>(mle), std::static_pointer_cast<XbpPart>(stranger)}) {
    ui::SetAppFocus(from);
    dlg->keyHandler(13, from);
    EXPECT_EQ(ui::SetAppFocus(), from);
  }
}

TEST_P(BindingTest, AShortcutTakesTheKeyBeforeTheEnterHandling) {
  auto dlg = MakeDialog();
  auto first = MakeEdit(*dlg, 1);
  auto second = MakeEdit(*dlg, 2, 40);
  auto target = MakeEdit(*dlg, 2, 70);
  dlg->addKeyControl(first);
  dlg->addKeyControl(second);
  int fired = 0;
  // A shortcut on key 13 gets the target control as its first argument and runs before Enter's
  // move. It runs even when the key comes from a control that is no key control.
  dlg->AddShortCut(13, target, rt::CodeBlock([&fired](const rt::Args& a) {
                     ++fired;
                     ui::SetAppFocus(ui::PartOfValue(a[0]));
                     return Value();
                   }));
  ui::SetAppFocus(first);
  dlg->keyHandler(13, first);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(ui::SetAppFocus(), target);
  // Also for a control that is no key control.
  dlg->keyHandler(13, target);
  EXPECT_EQ(fired, 2);
}

// Runs every BindingTest on both stores, named by StoreName.
INSTANTIATE_TEST_SUITE_P(Stores, BindingTest, ::kalvento::testing::BothStores(),
                         ::kalvento::testing::StoreName);

}  // namespace
}  // namespace kalvento::dialogs::testing
