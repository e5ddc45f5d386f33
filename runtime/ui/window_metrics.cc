#include "runtime/ui/window_metrics.h"

#include <QApplication>
#include <QMenuBar>
#include <QStyle>

#include "runtime/ui/desktop.h"
#include "runtime/ui/window_layer.h"

namespace kalvento::rt::ui {
namespace {

std::optional<WindowMetrics>& Fixed() {
  static std::optional<WindowMetrics> fixed;
  return fixed;
}

// The height of a one-line menu bar under `style`; measured once per style.
int MenuBarHeight(QStyle* style) {
  static QStyle* measuredFor = nullptr;
  static int height = 0;
  if (style != measuredFor) {
    QMenuBar bar;
    bar.addMenu(QStringLiteral("Datei"));
    height = bar.sizeHint().height();
    measuredFor = style;
  }
  return height;
}

// Platforms that draw no window frames.
bool HeadlessPlatform() {
  QString name = QGuiApplication::platformName();
  return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

}  // namespace

WindowMetrics CurrentWindowMetrics() {
  if (Fixed()) return *Fixed();
  if (!WindowLayerRunning() || HeadlessPlatform()) return WindowMetrics{};
  return StyleWindowMetrics();
}

WindowMetrics StyleWindowMetrics() {
  WindowMetrics m;
  QStyle* style = QApplication::style();
  m.caption = style->pixelMetric(QStyle::PM_TitleBarHeight);
  m.menu = MenuBarHeight(style);
  m.frameWidth = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
  m.frameHeight = m.frameWidth;
  return m;
}

void FixWindowMetrics(std::optional<WindowMetrics> metrics) { Fixed() = metrics; }

int CaptionHeight() { return CurrentWindowMetrics().caption; }
int MenuHeight() { return CurrentWindowMetrics().menu; }
int FrameWidth() { return CurrentWindowMetrics().frameWidth; }
int FrameHeight() { return CurrentWindowMetrics().frameHeight; }

int SystemMetric(int index) {
  switch (index) {
    case 0:
      return static_cast<int>(AppDesktop()->currentSize().width);
    case 1:
      return static_cast<int>(AppDesktop()->currentSize().height);
    case 4:
      return CaptionHeight();
    case 7:
      return FrameWidth();
    case 8:
      return FrameHeight();
    case 15:
      return MenuHeight();
    default:
      return 0;
  }
}

}  // namespace kalvento::rt::ui
