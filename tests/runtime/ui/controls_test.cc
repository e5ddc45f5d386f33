/*
 * Tests the window controls built on Qt widgets inside a dialog's drawing area. It covers how data
 * links and undo move values between a field and the widget, and how the system's font and caption
 * notation (a tilde marks the shortcut letter) becomes Qt fonts, texts and accessible names. It
 * also covers how buttons shrink their font to fit, how radio, three-state and check boxes change
 * on clicks, and how multi-line edits keep the stored bytes apart from the shown text. The fixture
 * makes one dialog per test and destroys it afterwards. Make builds a control there without
 * creating it, so each test can set properties before create().
 */
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>

#include "runtime/ui/presentation.h"
#include "runtime/ui/xbp_3state.h"
#include "runtime/ui/xbp_check_box.h"
#include "runtime/ui/xbp_list_box.h"
#include "runtime/ui/xbp_mle.h"
#include "runtime/ui/xbp_push_button.h"
#include "runtime/ui/xbp_radio_button.h"
#include "runtime/ui/xbp_sle.h"
#include "runtime/ui/xbp_static.h"
#include "runtime/ui/xbp_tab_page.h"
#include "tests/runtime/ui/ui_test_support.h"

namespace kalvento::rt::ui {
namespace {

using testing::UiTest;

class ControlsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    dlg = MakeDialog();
  }
  void TearDown() override {
    dlg->destroy();
    UiTest::TearDown();
  }
  // Returns the control uncreated so that dataLink, captions, sizes or blocks can be set before
  // create() builds the widget.
  template <class T>
  std::shared_ptr<T> Make(Point pos = {10, 10}, Size size = {120, 24}) {
    auto c = std::make_shared<T>(dlg->drawingArea(), nullptr, pos, size);
    return c;
  }
  std::shared_ptr<XbpDialog> dlg;
};

TEST_F(ControlsTest, ClassTestsByNameAndByClass) {
  auto mle = Make<XbpMle>();
  // Name tests ignore letter case and also accept a base class such as XbpWindow.
  EXPECT_TRUE(mle->isDerivedFrom("xbpmle"));
  EXPECT_TRUE(mle->isDerivedFrom("XbpWindow"));
  EXPECT_FALSE(mle->isDerivedFrom("XbpPushButton"));
  EXPECT_TRUE(mle->isDerivedFromClass<XbpMle>());
  EXPECT_FALSE(mle->isDerivedFromClass<XbpSLE>());
  EXPECT_TRUE(dlg->isDerivedFrom("XbpDialog"));
}

TEST_F(ControlsTest, ADataLinkLoadsAndStoresAndUndoReturnsToTheLoadedText) {
  std::string field = "Alt";
  auto sle = Make<XbpSLE>();
  // The link reads the field when called with no argument or nil, and otherwise writes the given
  // text and answers it.
  sle->dataLink = CodeBlock([&](const Args& a) {
    if (a.empty() || a[0].isNil()) return Value(field);
    field = a[0].text();
    return a[0];
  });
  sle->create();
  // Without an argument, setData loads through the data link.
  sle->setData();
  EXPECT_EQ(static_cast<QLineEdit*>(sle->widget())->text(), "Alt");
  EXPECT_FALSE(sle->changed());

  static_cast<QLineEdit*>(sle->widget())->selectAll();
  QTest::keyClicks(sle->widget(), "Neu");
  // Delivers the events queued by typing so that changed() reflects the edit.
  RunQueue();
  EXPECT_TRUE(sle->changed());
  // Typing alone leaves the field as it was; only getData writes it back through the link.
  EXPECT_EQ(field, "Alt");
  EXPECT_EQ(sle->getData(), Value("Neu"));
  EXPECT_EQ(field, "Neu");

  // Undo returns to the text last loaded by setData, not to the field's current value, and clears
  // changed().
  sle->undo();
  EXPECT_EQ(sle->getData(), Value("Alt"));
  EXPECT_FALSE(sle->changed());
}

TEST_F(ControlsTest, ValidateRunsTheValidationBlock) {
  auto sle = Make<XbpSLE>();
  sle->create();
  // With no validateBlock set, validate succeeds.
  EXPECT_TRUE(sle->validate());
  sle->validateBlock = CodeBlock([](const Args& a) {
    // The block receives the control itself as its first argument.
    auto part = std::dynamic_pointer_cast<XbpPart>(a[0].object());
    return Value(part->getData() == Value("gut"));
  });
  sle->setData(Value("schlecht"));
  EXPECT_FALSE(sle->validate());
  sle->setData(Value("gut"));
  EXPECT_TRUE(sle->validate());
}

TEST_F(ControlsTest, AFieldsPaddingIsNotShownSoTypingAtItsEndAddsToIt) {
  // 6 letters plus 24 blanks make 30 bytes, the width of the character field.
  const std::string padded = "Albers" + std::string(24, ' ');  // C(30)
  std::string field = padded;
  auto sle = Make<XbpSLE>(Point{10, 10}, Size{250, 24});
  sle->bufferLength = 30;
  sle->dataLink = CodeBlock([&](const Args& a) {
    if (a.empty()) return Value(field);
    field = a[0].text();
    return a[0];
  });
  sle->create();
  sle->setData();
  auto* edit = static_cast<QLineEdit*>(sle->widget());
  // Trailing blanks are not shown, so the cursor can stand right after the name.
  EXPECT_EQ(edit->text(), "Albers");
  EXPECT_EQ(edit->maxLength(), 30);
  // Left alone, the field's bytes go back unchanged.
  EXPECT_FALSE(sle->changed());
  // While unchanged, getData gives back the loaded bytes with their padding rather than the shown
  // text.
  EXPECT_EQ(sle->getData(), Value(padded));

  // A click right of the name, then a key: the key lands behind the name.
  edit->setFocus();
  // The click lands right of the shown text, which puts the cursor at its end; shown padding would
  // put it among the blanks.
  QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 5, edit->height() / 2));
  QTest::keyClicks(edit, "x");
  RunQueue();
  EXPECT_EQ(edit->text(), "Albersx");
  EXPECT_TRUE(sle->changed());
  // 7 characters plus 23 blanks are padded back to bufferLength 30.
  EXPECT_EQ(sle->getData(), Value("Albersx" + std::string(23, ' ')));
  EXPECT_EQ(field, "Albersx" + std::string(23, ' '));

  // Typed back to what was loaded, it is unchanged again.
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClick(edit, Qt::Key_Backspace);
  RunQueue();
  EXPECT_EQ(edit->text(), "Albers");
  // changed() compares with the loaded text, so typing back to "Albers" counts as unchanged.
  EXPECT_FALSE(sle->changed());
  EXPECT_EQ(sle->getData(), Value(padded));
}

TEST(FontTextTest, TextsThatNameNoFontGiveNone) {
  // Empty or blank texts, a size of zero and a size too large to use all give no font.
  for (const char* text : {"", "  ", "0.Arial", "99999999999.Arial"}) {
    EXPECT_EQ(FontFromText(text), std::nullopt) << text;
  }
  // The notation is point size, a dot, then the family name.
  EXPECT_EQ(FontFromText("8.Courier")->pointSize(), 8);
}

TEST_F(ControlsTest, FontAndCaptionsComeFromTheSystemsNotation) {
  auto mle = std::make_shared<XbpMle>(dlg->drawingArea(), nullptr, Point{0, 0}, Size{100, 100},
                                      PresParams{{kPPFont, Value("10.Times New Roman")}, {kPPForeground, Value(-47)}});
  mle->create();
  EXPECT_EQ(mle->widget()->font().pointSize(), 10);
  EXPECT_EQ(mle->widget()->font().family(), "Times New Roman");

  auto button = Make<XbpPushButton>();
  // The tilde becomes Qt's & marker, and a literal & is doubled so that Qt shows it as written.
  button->setCaption(Value("~Senden & mehr"));
  button->create();
  EXPECT_EQ(static_cast<QPushButton*>(button->widget())->text(), "&Senden && mehr");
  // The marker's key is the shortcut manager's: Qt presses nothing itself.
  EXPECT_TRUE(static_cast<QPushButton*>(button->widget())->shortcut().isEmpty());

  auto progress = Make<XbpMle>();
  PartSetup setup;
  setup.presParams = PresParams{{kPPFont, Value("Arial")}};
  // create(setup) takes presParams from the PartSetup; a font text with no size sets only the
  // family.
  progress->create(setup);
  EXPECT_EQ(progress->widget()->font().family(), "Arial");

  auto label = Make<XbpStatic>();
  label->autoSize = true;
  label->setCaption(Value("~Name:"));
  label->create();
  // An autoSize label converts its caption the same way as a button does.
  EXPECT_EQ(static_cast<QLabel*>(label->widget())->text(), "&Name:");
}

// A picture of a created control, as the window system draws it.
QImage Picture(XbpPart& part) { return part.widget()->grab().toImage(); }

// The rectangle holding every pixel in which two pictures of one size differ.
QRect Difference(const QImage& a, const QImage& b) {
  // Starts empty and stays empty when the pictures match; each differing pixel widens the box by
  // its 1x1 rectangle.
  QRect box;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

TEST_F(ControlsTest, ALabelUnderlinesItsShortcutLetterAndShowsAnAmpersandAsItIs) {
  auto marked = Make<XbpStatic>(Point{10, 10}, Size{150, 22});
  marked->setCaption(Value("Na~me"));
  marked->create();
  auto plain = Make<XbpStatic>(Point{10, 40}, Size{150, 22});
  plain->setCaption(Value("Name"));
  plain->create();
  // The only difference from the unmarked caption: a line under the "m".
  QRect line = Difference(Picture(*marked), Picture(*plain));
  QFontMetrics fm(marked->widget()->font());
  ASSERT_FALSE(line.isEmpty());
  // The underline must start where "m" starts, at the width of "Na", and end at the width of
  // "Nam".
  EXPECT_NEAR(line.left(), fm.horizontalAdvance("Na"), 1);
  EXPECT_NEAR(line.right() + 1, fm.horizontalAdvance("Nam"), 1);
  EXPECT_LE(line.height(), 2);
  // The line lies at or below the baseline of vertically centred text: (22 - height) / 2 + ascent.
  EXPECT_GE(line.top(), (22 - fm.height()) / 2 + fm.ascent());

  // "&" is a letter like any other: shown, nothing underlined.
  auto ampersand = Make<XbpStatic>(Point{10, 70}, Size{150, 22});
  ampersand->setCaption(Value("Soll & Haben"));
  ampersand->create();
  // A plain-text QLabel shows "&" literally; identical pixels prove the control draws it the same
  // way with no underline.
  QLabel reference("Soll & Haben", ampersand->widget()->parentWidget());
  reference.setTextFormat(Qt::PlainText);
  reference.setGeometry(ampersand->widget()->geometry());
  EXPECT_TRUE(Difference(Picture(*ampersand), reference.grab().toImage()).isEmpty());
}

TEST_F(ControlsTest, AssistiveTechnologyReadsEachCaptionAsShownWithoutItsMarker) {
  struct Case {
    std::shared_ptr<XbpPart> control;
    const char* caption;
    const char* name;
  };
  const Case cases[] = {
      {Make<XbpStatic>(), "Na~me", "Name"},
      {Make<XbpStatic>(), "St~ra\xDF" "e", "Stra\u00DFe"},
      {Make<XbpStatic>(), "Soll & Haben", "Soll & Haben"},
      {Make<XbpPushButton>(), "~Weiter >", "Weiter >"},
      {Make<XbpCheckBox>(), "K~unde ist aktiv", "Kunde ist aktiv"},
      {Make<XbpRadioButton>(), "~Ja", "Ja"},
  };
  for (const Case& c : cases) {
    c.control->setCaption(Value(c.caption));
    c.control->create();
    // The accessible name drops the marker, while the widget's own text holds Qt's &.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c.control->widget());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(c.name)) << c.caption;
  }
  // A caption changed later is read as the new one.
  cases[0].control->setCaption(Value("~Vorname"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(cases[0].control->widget())->text(QAccessible::Name),
            QString("Vorname"));
}

TEST_F(ControlsTest, AButtonsCaptionFitsItWholeAndIsDrawnSmallerOnlyWhenItMust) {
  struct Case {
    double width;
    const char* caption;
    bool smaller;
  };
  const Case cases[] = {
      {60, "Wiederholen", true}, {60, "Ende", false}, {200, "Wiederholen", false}, {40, "~Weiter >", true}};
  for (const Case& c : cases) {
    auto button = Make<XbpPushButton>(Point{10, 10}, Size{c.width, 20});
    button->setCaption(Value(c.caption));
    button->create();
    auto* b = static_cast<QPushButton*>(button->widget());
    // The frame is taken on both sides of the caption.
    const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    const int drawn = QFontMetrics(b->font()).size(Qt::TextShowMnemonic, b->text()).width();
    EXPECT_LE(drawn, c.width - 2 * frame) << c.caption << " on " << c.width;
    // Only captions too wide for their button shrink: "Wiederholen" at 60 and "~Weiter >" at 40
    // do, while "Ende" at 60 and "Wiederholen" at 200 keep the dialog's font size.
    EXPECT_EQ(QFontInfo(b->font()).pixelSize() < QFontInfo(dlg->widget()->font()).pixelSize(), c.smaller)
        << c.caption << " on " << c.width;
    // Wider again, it gets the font back.
    button->setSize(Size{300, 20});
    EXPECT_EQ(QFontInfo(b->font()).pixelSize(), QFontInfo(dlg->widget()->font()).pixelSize());
    button->destroy();
  }
}

TEST_F(ControlsTest, AClickedRadioButtonClearsItsSiblingsAndSetDataTouchesOnlyItself) {
  auto a = Make<XbpRadioButton>(Point{10, 10});
  auto b = Make<XbpRadioButton>(Point{10, 40});
  a->create();
  b->create();
  a->setData(Value(true));
  // The point lies on the button's indicator at its left.
  QTest::mouseClick(b->widget(), Qt::LeftButton, {}, QPoint(6, 12));
  EXPECT_EQ(a->getData(), Value(false));
  EXPECT_EQ(b->getData(), Value(true));
  // setData sets only this button; siblings are cleared only by a click.
  b->setData(Value(false));
  EXPECT_EQ(b->getData(), Value(false));
  EXPECT_EQ(a->getData(), Value(false));
  // Empties the event queue the click filled before the test ends.
  RunQueue();
}

TEST_F(ControlsTest, ThreeStateAndCheckBoxesAdvanceOnClick) {
  auto three = Make<Xbp3State>();
  three->create();
  std::vector<Value> seen;
  for (int i = 0; i < 3; ++i) {
    QTest::mouseClick(three->widget(), Qt::LeftButton, {}, QPoint(6, 12));
    seen.push_back(three->getData());
  }
  // Each click moves on by one, so three clicks give 1, 2 and then 0 again.
  EXPECT_EQ(seen, (std::vector<Value>{Value(1), Value(2), Value(0)}));

  auto check = Make<XbpCheckBox>(Point{10, 50});
  check->create();
  QTest::mouseClick(check->widget(), Qt::LeftButton, {}, QPoint(6, 12));
  EXPECT_EQ(check->getData(), Value(true));
  // Drops the events the clicks queued so they are not left for later tests.
  ClearAppEvents();
}

TEST_F(ControlsTest, TabPagesComeForwardOnTheirActivateEvent) {
  auto p1 = Make<XbpTabPage>(Point{0, 0}, Size{300, 200});
  auto p2 = Make<XbpTabPage>(Point{0, 0}, Size{300, 200});
  p1->setCaption(Value("~Adresse"));
  p2->setCaption(Value("~Konto"));
  p1->create();
  p2->create();
  int activated = 0;
  p1->activate = CodeBlock([&](const Args&) {
    ++activated;
    return Value();
  });
  // The activate event reaches p1 only through the queue, so RunQueue must run before the checks.
  PostAppEvent(kEventTabActivate, {}, {}, p1);
  RunQueue();
  EXPECT_EQ(activated, 1);
  EXPECT_FALSE(p1->minimized());
  // Bringing p1 forward minimizes the other page.
  EXPECT_TRUE(p2->minimized());
}

TEST_F(ControlsTest, AListBoxAnswersItsSelection) {
  auto list = Make<XbpListBox>(Point{0, 0}, Size{200, 100});
  list->addItem("eins");
  list->addItem("zwei");
  list->create();
  // The selection is an array of item numbers counted from 1, so 2 selects "zwei", as getItem(1)
  // giving "eins" shows.
  list->setData(Value(Array{Value(2)}));
  EXPECT_EQ(list->getData().array(), (Array{Value(2)}));
  EXPECT_EQ(list->getItem(1), "eins");
}

TEST_F(ControlsTest, DisabledAndHiddenStatesAreReported) {
  auto b = Make<XbpPushButton>();
  // A control reports not visible until create() has built its widget.
  EXPECT_FALSE(b->IsVisible());
  b->create();
  EXPECT_TRUE(b->IsVisible());
  EXPECT_TRUE(b->IsEnabled());
  b->disable();
  EXPECT_FALSE(b->IsEnabled());
  // disable() changes both the reported state and the Qt widget.
  EXPECT_FALSE(b->widget()->isEnabled());
  b->hide();
  EXPECT_FALSE(b->IsVisible());
}

TEST_F(ControlsTest, TheKeyStateOfCtrlCanBeFixed) {
  // Fixing the state overrides the real key, and nullopt removes the override so the real state,
  // up here, shows again.
  FixKeyState(kKeyCtrlKey, kKeyStateDown);
  EXPECT_EQ(AppKeyState(kKeyCtrlKey), kKeyStateDown);
  FixKeyState(kKeyCtrlKey, std::nullopt);
  EXPECT_EQ(AppKeyState(kKeyCtrlKey), kKeyStateUp);
}

}  // namespace
}  // namespace kalvento::rt::ui

namespace kalvento::rt::ui {
namespace {

// Each step shows a new text in the same edit; the document must hold exactly
// what a fresh edit showing that text would hold.
TEST_F(ControlsTest, AMultiLineEditShowsEachNewTextWhole) {
  struct Step {
    std::string bytes;
    // bytes is what getData must give back; shown is the Qt document text.
    QString shown;
  };
  // CR LF and a lone CR are both shown as a line break, while getData returns the bytes exactly as
  // they were set.
  const std::vector<Step> steps = {
      {"a\r\nb\r\nc", "a\nb\nc"},
      {"a\r\nb - erledigt!\r\nc", "a\nb - erledigt!\nc"},    // a line grows
      {"a\r\nb - erledigt!\r\nc\r\nd", "a\nb - erledigt!\nc\nd"},  // a line is added
      {"b\rc", "b\nc"},                                      // lines go, a lone CR
      {"x\xF0\x9F\x98\x80y", QString::fromUtf8("x\xF0\x9F\x98\x80y")},
      {"x\xF0\x9F\x98\x81y", QString::fromUtf8("x\xF0\x9F\x98\x81y")},  // one half of a pair differs
      {"M\xFC" "ller", QString::fromUtf8("M\xC3\xBCller")},   // Windows-1252 now
      {"", ""},
      {"neu", "neu"},
  };
  auto mle = Make<XbpMle>();
  mle->create();
  auto* edit = static_cast<QPlainTextEdit*>(mle->widget());
  for (const Step& step : steps) {
    mle->setData(Value(step.bytes));
    EXPECT_EQ(edit->toPlainText(), step.shown) << step.bytes;
    EXPECT_EQ(mle->getData(), Value(step.bytes)) << step.bytes;
    // Each new text puts the cursor back at the start.
    EXPECT_EQ(edit->textCursor().position(), 0) << step.bytes;
  }
  // After the user typed, a new text still replaces the whole document.
  QTest::keyClicks(edit, "abc");
  // Text the user typed does not survive setData; the whole document is replaced.
  mle->setData(Value("neu\r\nzwei"));
  EXPECT_EQ(edit->toPlainText(), "neu\nzwei");
  EXPECT_EQ(mle->getData(), Value("neu\r\nzwei"));
}

// Each edit replaces a part of the shown text; the document must hold what
// showing the whole changed text would, whether the part was found quickly or
// the text shown anew (a cut inside a CR LF, a text that is no UTF-8).
TEST_F(ControlsTest, AMultiLineEditReplacesAPartOfItsText) {
  struct Edit {
    // at and length count bytes of the stored text, not characters shown.
    size_t at, length;
    std::string with;
    std::string bytes;  // the text after the edit
    QString shown;
  };
  // Worked steps: at 4 the text goes after "a\r\nb"; at 1000, past the end, it is appended;
  // inserting at 15 and then at 14 cuts into a CR LF and leaves a lone CR. A lone byte that is no
  // UTF-8 makes the whole text shown byte by byte in the single-byte encoding, multi-byte letters
  // included, until the byte is replaced again.
  const std::vector<Edit> edits = {
      {0, 0, "a\r\nb\r\nc", "a\r\nb\r\nc",
       QString::fromUtf8("a\nb\nc")},
      {4, 0, " - erledigt!", "a\r\nb - erledigt!\r\nc",
       QString::fromUtf8("a\nb - erledigt!\nc")},
      {18, 1, "c \xC3\xA4 \xF0\x9F\x98\x80 d", "a\r\nb - erledigt!\r\nc \xC3\xA4 \xF0\x9F\x98\x80 d",
       QString::fromUtf8("a\nb - erledigt!\nc \xC3\xA4 \xF0\x9F\x98\x80 d")},
      {27, 0, " !", "a\r\nb - erledigt!\r\nc \xC3\xA4 \xF0\x9F\x98\x80 ! d",
       QString::fromUtf8("a\nb - erledigt!\nc \xC3\xA4 \xF0\x9F\x98\x80 ! d")},
      {0, 3, "", "b - erledigt!\r\nc \xC3\xA4 \xF0\x9F\x98\x80 ! d",
       QString::fromUtf8("b - erledigt!\nc \xC3\xA4 \xF0\x9F\x98\x80 ! d")},
      {1000, 0, "\r\nx\ry", "b - erledigt!\r\nc \xC3\xA4 \xF0\x9F\x98\x80 ! d\r\nx\ry",
       QString::fromUtf8("b - erledigt!\nc \xC3\xA4 \xF0\x9F\x98\x80 ! d\nx\ny")},
      {15, 0, "\n", "b - erledigt!\r\n\nc \xC3\xA4 \xF0\x9F\x98\x80 ! d\r\nx\ry",
       QString::fromUtf8("b - erledigt!\n\nc \xC3\xA4 \xF0\x9F\x98\x80 ! d\nx\ny")},
      {14, 0, "-", "b - erledigt!\r-\n\nc \xC3\xA4 \xF0\x9F\x98\x80 ! d\r\nx\ry",
       QString::fromUtf8("b - erledigt!\n-\n\nc \xC3\xA4 \xF0\x9F\x98\x80 ! d\nx\ny")},
      {0, 1, "\xE4", "\xE4 - erledigt!\r-\n\nc \xC3\xA4 \xF0\x9F\x98\x80 ! d\r\nx\ry",
       QString::fromUtf8("\xC3\xA4 - erledigt!\n-\n\nc \xC3\x83\xC2\xA4 \xC3\xB0\xC5\xB8\xCB\x9C\xE2\x82\xAC ! d\nx\ny")},
      {0, 1, "a", "a - erledigt!\r-\n\nc \xC3\xA4 \xF0\x9F\x98\x80 ! d\r\nx\ry",
       QString::fromUtf8("a - erledigt!\n-\n\nc \xC3\xA4 \xF0\x9F\x98\x80 ! d\nx\ny")},
  };
  auto mle = Make<XbpMle>();
  mle->create();
  auto* edit = static_cast<QPlainTextEdit*>(mle->widget());
  for (const Edit& e : edits) {
    // The edit replaces a part of the stored text; getData and the shown text must both match the
    // whole changed text.
    mle->replaceText(e.at, e.length, e.with);
    EXPECT_EQ(mle->getData(), Value(e.bytes)) << e.bytes;
    EXPECT_EQ(edit->toPlainText(), e.shown) << e.bytes;
    // As with setData, each replacement puts the cursor at the start.
    EXPECT_EQ(edit->textCursor().position(), 0) << e.bytes;
  }
}

}  // namespace
}  // namespace kalvento::rt::ui
