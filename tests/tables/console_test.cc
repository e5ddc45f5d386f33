// The function-key binding and the positioned output of the table library.
#include "tables/console_routines.h"

#include <gtest/gtest.h>

#include "runtime/ui/app_event.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/window_layer.h"
#include "runtime/ui/xbp_crt.h"

namespace kalvento::tables {
namespace {

namespace ui = rt::ui;

class SetFunctionTest : public ::testing::Test {
 protected:
  // Clears application events and typeahead before each test, so no key from an earlier test is
  // read.
  void SetUp() override {
    ui::ClearAppEvents();
    ui::ClearTypeahead();
  }
  void TearDown() override {
    // Unbinds every key code these tests bind: F1, F2, F3, F4, F5 and F10.
    for (int code : {28, -1, -2, -3, -4, -9}) ui::SetKey(code, rt::CodeBlock());
    ui::ClearAppEvents();
    ui::ClearTypeahead();
  }

  // The window system's code of F1 ... F10 (virtual-key codes 0x70 ...).
  static void Press(int fKey) { ui::PostAppEvent(ui::kKeyVirtual + 0x6F + fKey); }

  // Drains the keyboard buffer until Inkey answers 0, taking one character per key code.
  static std::string KeysRead() {
    std::string text;
    while (int key = ui::Inkey()) text.push_back(static_cast<char>(key));
    return text;
  }
};

TEST_F(SetFunctionTest, BindsTheFunctionKeysCode) {
  const struct {
    int fKey;
    int code;
  } cases[] = {{1, 28}, {2, -1}, {5, -4}, {10, -9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fKey);
    EXPECT_EQ(FunctionKeyCode(c.fKey), c.code);
    ASSERT_FALSE(ui::SetKey(c.code));
    EXPECT_FALSE(SETFUNCTION(c.fKey, "x"));
    EXPECT_TRUE(ui::SetKey(c.code));
  }
}

TEST_F(SetFunctionTest, PressingTheKeyFeedsItsOwnText) {
  rt::CodeBlock before = SETFUNCTION(3, "abc");
  EXPECT_FALSE(before);
  // The block now bound to F3 (code -2), kept to compare with what binding F3 again answers.
  rt::CodeBlock f3 = ui::SetKey(-2);
  SETFUNCTION(4, "xyz");
  Press(3);
  EXPECT_EQ(KeysRead(), "abc");
  Press(4);
  // The keys are read in the order they were posted, each one feeding its whole text.
  Press(3);
  EXPECT_EQ(KeysRead(), "xyzabc");
  // Binding again answers the action bound before.
  EXPECT_TRUE(SETFUNCTION(3, "neu") == f3);
  Press(3);
  EXPECT_EQ(KeysRead(), "neu");
}

TEST(Sage, WritesAtRowAndColumnOfTheOutputDevice) {
  ::testing::internal::CaptureStdout();
  // Without a window, Sage writes only the text to standard output, without the position.
  Sage(3, 7, "ohne Fenster");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ohne Fenster");

  ui::EnsureWindowLayer();
  auto crt = std::make_shared<ui::XbpCrt>(nullptr, nullptr, std::nullopt, 10, 40);
  crt->create();
  Sage(2, 5, "Hallo");
  // The text starts exactly at the given row and column, so "Hallo" covers columns 5 to 9. The
  // cursor is left just after it, at column 10.
  EXPECT_EQ(crt->charAt(2, 4), u' ');
  EXPECT_EQ(crt->charAt(2, 5), u'H');
  EXPECT_EQ(crt->charAt(2, 9), u'o');
  EXPECT_EQ(ui::Row(), 2);
  EXPECT_EQ(ui::Col(), 10);
  crt->destroy();
}

}  // namespace
}  // namespace kalvento::tables
