#include "runtime/ui/crt_field_input.h"

#include <initializer_list>

#include "runtime/ui/xbp_crt.h"
#include "tests/runtime/ui/ui_test_support.h"

namespace kalvento::rt::ui {
namespace {

// Window-system key codes of the keys the input knows.
constexpr int kDown = kKeyVirtual + 0x28;
constexpr int kUp = kKeyVirtual + 0x26;
constexpr int kLeft = kKeyVirtual + 0x25;
constexpr int kRight = kKeyVirtual + 0x27;
constexpr int kHome = kKeyVirtual + 0x24;
constexpr int kEnd = kKeyVirtual + 0x23;
constexpr int kDelete = kKeyVirtual + 0x2E;
constexpr int kInsert = kKeyVirtual + 0x2D;
constexpr int kF2 = kKeyVirtual + 0x71;
constexpr int kBackspace = 8;

// A 10 x 40 character-cell window as the application window, standard colour
// GR+/B, enhanced W+/R, unselected N/W.
class CrtFieldInputTest : public testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    crt_ = std::make_shared<XbpCrt>(nullptr, nullptr, Point{0, 0}, 10, 40, "Eingabe");
    crt_->create();
    previousWindow_ = SetAppWindow(crt_);
    previousColours_ = SetColor("\"GR+/B,W+/R,,,N/W\"");
  }
  void TearDown() override {
    SetKey(-1, CodeBlock());
    SetColor(previousColours_);
    SetAppWindow(previousWindow_);
    crt_->destroy();
    UiTest::TearDown();
  }

  // Queues keys as the window system would, in order.
  void Keys(std::initializer_list<int> codes) {
    for (int code : codes) PostAppEvent(kEventKeyboard, Value(code), {}, crt_);
  }
  void Type(std::string_view text) {
    for (unsigned char c : text) PostAppEvent(kEventKeyboard, Value(static_cast<int>(c)), {}, crt_);
  }
  std::u16string Cells(int row, int col, int count) const {
    std::u16string s;
    for (int i = 0; i < count; ++i) s.push_back(crt_->charAt(row, col + i));
    return s;
  }

  std::shared_ptr<XbpCrt> crt_;
  std::shared_ptr<XbpPart> previousWindow_;
  std::string previousColours_;
};

TEST_F(CrtFieldInputTest, EnterMovesThroughTheFieldsAndEndsTheInputInTheLast) {
  CrtFieldInput input;
  EXPECT_EQ(input.add(2, 5, 8), 0u);
  EXPECT_EQ(input.add(3, 5, 6, "alt"), 1u);
  // Fields show before the input runs, in the unselected colour.
  EXPECT_EQ(Cells(3, 5, 5), u"alt  ");
  EXPECT_EQ(crt_->colourAt(3, 5), 0x70);

  Type("M\xFC");  // an umlaut typed as its character code
  Type("ller\r");
  Type("neu\r");
  EXPECT_TRUE(input.read());
  EXPECT_EQ(input.lastKey(), 13);
  EXPECT_EQ(input.value(0), "M\xFCller  ");  // Windows-1252, padded to the width
  EXPECT_EQ(input.value(1), "neualt");
  EXPECT_EQ(Cells(2, 5, 8), u"Müller  ");
  EXPECT_EQ(crt_->colourAt(2, 5), 0x70);  // unselected again once the input ended
  EXPECT_EQ(PendingAppEvents(), 0u);
}

TEST_F(CrtFieldInputTest, PageDownAndPageUpKeepTheEntriesEscGivesBackTheOldValues) {
  struct Case {
    int key;
    bool kept;
    std::string first;
    std::u16string shown;
  };
  const Case cases[] = {
      {kKeyPageDown, true, "xyzyer", u"xyzyer"},
      {kKeyPageUp, true, "xyzyer", u"xyzyer"},
      {kKeyEsc, false, "Meyer ", u"Meyer "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    CrtFieldInput input;
    input.add(1, 0, 6, "Meyer");
    input.add(2, 0, 6, "Bonn");
    Keys({kDelete, kDelete});
    Type("xyz");
    Keys({c.key});
    EXPECT_EQ(input.read(), c.kept);
    EXPECT_EQ(input.value(0), c.first);
    EXPECT_EQ(input.value(1), "Bonn  ");
    EXPECT_EQ(Cells(1, 0, 6), c.shown);
  }
}

TEST_F(CrtFieldInputTest, ArrowKeysMoveBetweenAndInsideTheFields) {
  CrtFieldInput input;
  input.add(1, 0, 6, "abc");
  input.add(2, 0, 6, "xyz");
  // Up in the first field stays there; Down in the last stays there.
  Keys({kUp, kDown, kDown, kEnd, kBackspace});
  Type("Q");
  Keys({kUp, kRight, kRight, kLeft, kDelete});
  Type("Z");
  Keys({kHome});
  Type("<");
  Keys({kKeyPageDown});
  EXPECT_TRUE(input.read());
  EXPECT_EQ(input.value(0), "<aZc  ");
  EXPECT_EQ(input.value(1), "xyQ   ");
}

TEST_F(CrtFieldInputTest, AFullFieldRefusesInsertingAndInsertTogglesOverwriting) {
  CrtFieldInput input;
  input.add(1, 0, 4, "abcd");
  Type("X");  // would push the d out: refused
  Keys({kInsert});
  Type("XY");
  Keys({kEnd});
  Type("Z");  // the cursor stands behind the last cell: nothing to write
  Keys({kKeyPageDown});
  EXPECT_TRUE(input.read());
  EXPECT_EQ(input.value(0), "XYcd");
}

TEST_F(CrtFieldInputTest, TheEditedFieldShowsEnhancedWithTheCursorInIt) {
  CrtFieldInput input;
  input.add(1, 3, 4, "ab");
  input.add(2, 3, 4, "cd");
  uint8_t first = 0, second = 0;
  int cursorRow = -1, cursorCol = -1;
  // A key bound to an action lets the test look while the input runs.
  SetKey(-1, CodeBlock([&](const Args&) {
    first = crt_->colourAt(1, 3);
    second = crt_->colourAt(2, 3);
    cursorRow = crt_->cursorRow();
    cursorCol = crt_->cursorCol();
    return Value();
  }));
  Keys({kDown, kRight, kF2, kKeyPageDown});
  EXPECT_TRUE(input.read());
  EXPECT_EQ(first, 0x70);   // N/W
  EXPECT_EQ(second, 0x4F);  // W+/R
  EXPECT_EQ(cursorRow, 2);
  EXPECT_EQ(cursorCol, 4);
}

TEST_F(CrtFieldInputTest, TheCloseBoxFeedingPageDownEndsTheInputWithTheEntries) {
  crt_->close = CodeBlock([](const Args&) {
    PostAppEvent(kKeyPageDown);
    return Value();
  });
  CrtFieldInput input;
  input.add(1, 0, 6);
  Type("Bonn");
  EXPECT_FALSE(crt_->widget()->close());
  EXPECT_TRUE(input.read());
  EXPECT_EQ(input.lastKey(), 3);
  EXPECT_EQ(input.value(0), "Bonn  ");
  EXPECT_EQ(crt_->status(), kStatusCreate);
}

TEST_F(CrtFieldInputTest, NoFieldsReadsNoKey) {
  CrtFieldInput input;
  Keys({'a'});
  EXPECT_TRUE(input.read());
  EXPECT_EQ(PendingAppEvents(), 1u);
}

}  // namespace
}  // namespace kalvento::rt::ui
