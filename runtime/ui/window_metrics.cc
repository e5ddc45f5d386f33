#include "runtime/ui/window_metrics.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>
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

// Caption and frame of the window manager's frame, once seen.
std::optional<WindowMetrics>& Learned() {
  static std::optional<WindowMetrics> learned;
  return learned;
}

// How long a shown window may take to get its frame from the window manager;
// waited for once (a desktop without window manager gives none).
constexpr int kFrameWaitMs = 1500;
bool frameWaited = false;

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

}  // namespace

WindowMetrics CurrentWindowMetrics() {
  if (Fixed()) return *Fixed();
  if (!WindowLayerRunning() || HeadlessWindowSystem()) return WindowMetrics{};
  if (Learned()) return *Learned();
  return StyleWindowMetrics();
}

bool LearnWindowFrame(QWidget* window) {
  if (Learned()) return true;
  if (Fixed() || !WindowLayerRunning() || HeadlessWindowSystem() || window == nullptr ||
      !window->isWindow() || !window->isVisible() || window->windowHandle() == nullptr) {
    return false;
  }
  QWindow* handle = window->windowHandle();
  // The window manager frames a window after it is mapped; Qt hears of the
  // frame with a later event.
  if (handle->frameMargins().isNull() && !frameWaited) {
    frameWaited = true;
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      if (!handle->frameMargins().isNull() || waited.elapsed() >= kFrameWaitMs) loop.quit();
    });
    tick.start(10);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  QMargins m = handle->frameMargins();
  if (m.isNull() || m.top() <= m.left()) return false;
  WindowMetrics learned = StyleWindowMetrics();
  // The title bar: the top edge less a border as wide as the sides.
  learned.caption = m.top() - m.left();
  learned.frameWidth = m.left();
  learned.frameHeight = m.bottom();
  learned.frameTop = m.top();
  learned.frameBottom = m.bottom();
  Learned() = learned;
  return true;
}

bool WindowManagerFrame() { return !Fixed() && Learned().has_value(); }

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
int FrameTop() {
  WindowMetrics m = CurrentWindowMetrics();
  return m.frameTop > 0 ? m.frameTop : m.caption + m.frameHeight;
}
int FrameBottom() {
  WindowMetrics m = CurrentWindowMetrics();
  return m.frameBottom > 0 ? m.frameBottom : m.frameHeight;
}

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
