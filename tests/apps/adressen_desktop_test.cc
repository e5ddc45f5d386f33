// The address book on a desktop with a real window manager (Xvfb and
// openbox, started by the ctest fixture "desktop"): where its window, its
// label and its icon bar land once the window manager has framed the window.
// Skipped when the fixture found no Xvfb or openbox.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <fstream>
#include <string>

#include "apps/kalvento-adressen/address_table.h"
#include "apps/kalvento-adressen/address_window.h"
#include "dialogs/dialog_settings.h"
#include "dialogs/window_scale.h"
#include "runtime/ui/desktop.h"
#include "runtime/ui/window_layer.h"
#include "runtime/ui/window_metrics.h"
#include "tests/support/temp_dir.h"

namespace kalvento::adressen {
namespace {

namespace ui = rt::ui;

// The display the fixture started, or "" when it started none.
std::string FixtureDisplay() {
  std::ifstream in(KALVENTO_DESKTOP_DIR "/display");
  std::string display;
  std::getline(in, display);
  return display;
}

TEST(AdressenDesktopTest, TheWindowIsCentredAndItsLabelAndIconBarLeaveTheTitleBarFree) {
  const std::string display = FixtureDisplay();
  if (display.empty()) GTEST_SKIP() << "no desktop (Xvfb and openbox) for this test";
  ::setenv("DISPLAY", display.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  testing::TempDir dir(true);
  ui::EnsureWindowLayer();
  dialogs::DialogSettings settings;
  settings.cSerieBM = "A";
  dialogs::DialogSettingsScope settingsScope(settings);
  const ui::Size desk = ui::AppDesktop()->currentSize();
  ASSERT_EQ(desk, (ui::Size{1024, 768}));
  dialogs::WindowScale scale{desk.width / 800, desk.height / 600};
  dialogs::WindowScaleScope scaleScope(scale);
  ASSERT_TRUE(OpenAddressTable(""));
  AddressWindow window;
  QApplication::processEvents();

  QWidget* dialog = window.dialog->widget();
  ASSERT_TRUE(ui::WindowManagerFrame()) << "openbox framed the window";
  const QRect frame = dialog->frameGeometry();
  const QRect inside = dialog->geometry();
  // The outer size as given, centred on the screen.
  EXPECT_EQ(frame.size(), QSize(600, 460));
  EXPECT_NEAR(frame.center().x(), 1024 / 2, 1);
  EXPECT_NEAR(frame.center().y(), 768 / 2, 1);
  // The title bar: the frame above the window's inside.
  const QRect titleBar(frame.left(), frame.top(), frame.width(), inside.top() - frame.top());
  ASSERT_GT(titleBar.height(), 0);
  const QRect label = window.dialog->oLabel->widget()->frameGeometry();
  const QRect bar = window.dialog->oIconBar->widget()->frameGeometry();
  EXPECT_FALSE(label.intersects(titleBar)) << "the label covers the title bar";
  EXPECT_TRUE(inside.contains(label)) << "the label sticks out";
  EXPECT_TRUE(inside.contains(bar)) << "the icon bar sticks out";
  EXPECT_FALSE(label.intersects(bar)) << "the label covers the icon bar";
  // The label's right edge 30 x nH left of the window's right edge.
  EXPECT_NEAR(frame.right() + 1 - (label.right() + 1), 30 * scale.nH, 1);
}

}  // namespace
}  // namespace kalvento::adressen
