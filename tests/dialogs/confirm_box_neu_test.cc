/*
 * Checks that ConfirmBoxNeu passes its owner, message, title, buttons, style and start button
 * unchanged to the installed box answerer and returns that answer, and that the owner is the
 * application window only while the box is open, with the earlier window back afterwards.
 */
#include "dialogs/confirm_box_neu.h"

#include <gtest/gtest.h>

#include "runtime/ui/boxes.h"
#include "runtime/ui/desktop.h"
#include "runtime/ui/focus.h"
#include "runtime/ui/window_layer.h"
#include "runtime/ui/xbp_dialog.h"

namespace kalvento::dialogs {
namespace {

namespace ui = rt::ui;

class ConfirmBoxNeuTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::EnsureWindowLayer(); }
  // The answerer and the application window are process-wide, so both are reset after each test.
  void TearDown() override {
    ui::SetBoxAnswerer(nullptr);
    ui::SetAppWindow(nullptr);
  }
};

TEST_F(ConfirmBoxNeuTest, TheOwnerIsTheApplicationWindowWhileTheBoxIsOpenAndAfterwardsNoMore) {
  auto main = std::make_shared<ui::XbpDialog>();
  auto owner = std::make_shared<ui::XbpDialog>();
  ui::SetAppWindow(main);
  for (int answer : {ui::kAnswerYes, ui::kAnswerNo, ui::kAnswerCancel}) {
    SCOPED_TRACE(answer);
    ui::BoxRequest seen;
    std::shared_ptr<ui::XbpPart> appWindowDuring;
    ui::SetBoxAnswerer([&](const ui::BoxRequest& r) {
      seen = r;
      // Called without an argument, SetAppWindow returns the current application window, so this
      // records it while the box is open.
      appWindowDuring = ui::SetAppWindow();
      return answer;
    });
    EXPECT_EQ(ConfirmBoxNeu(owner, "Datensatz löschen?", "Frage", 4, 32, 2), answer);
    EXPECT_EQ(seen.owner, owner);
    EXPECT_EQ(seen.message, "Datensatz löschen?");
    EXPECT_EQ(seen.title, "Frage");
    EXPECT_EQ(seen.buttons, 4);
    EXPECT_EQ(seen.style, 32);
    EXPECT_EQ(seen.startButton, 2);
    EXPECT_EQ(appWindowDuring, owner);
    // After each box the earlier application window, main, must be back.
    EXPECT_EQ(ui::SetAppWindow(), main);
  }
}

}  // namespace
}  // namespace kalvento::dialogs
