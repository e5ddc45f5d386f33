#pragma once

#include <optional>

class QWidget;

namespace kalvento::rt::ui {

// The frame a dialog window has around its drawing area, in pixels: how much
// of a dialog's outer size goes to title bar and frame, and the numbers that
// SystemMetric answers. On a window system they come from the application's
// Qt style (StyleWindowMetrics):
//   caption      QStyle::PM_TitleBarHeight, the style's title-bar height;
//   menu         the height Qt gives a one-line QMenuBar (its size hint, from
//                the style's menu-bar margins and the menu font);
//   frameWidth,  QStyle::PM_MdiSubWindowFrameWidth, the frame the style draws
//   frameHeight  around a window of its own (Qt does not tell the frame a
//                window manager draws before a window is shown).
// Once a window with a title bar has been shown and the window manager has
// framed it (LearnWindowFrame), caption and frame are that frame's: its left
// edge the frame width, its bottom edge the frame height, its top edge less
// the bottom one the caption.
// Before the window layer runs, and on a platform without window frames (the
// headless "offscreen" and "minimal" platforms), the standard numbers below
// stand, so that layouts computed there are the same on every machine. Tests
// may fix other numbers. The window layer's thread only.
inline constexpr int kCaptionHeight = 19;  // title bar
inline constexpr int kMenuHeight = 19;     // menu bar
inline constexpr int kFrameWidth = 3;      // dialog frame, left and right
inline constexpr int kFrameHeight = 3;     // dialog frame, top and bottom

struct WindowMetrics {
  int caption = kCaptionHeight;
  int menu = kMenuHeight;
  int frameWidth = kFrameWidth;
  int frameHeight = kFrameHeight;
  // The frame's top and bottom edges where they differ from caption plus
  // frame height and from the frame height (a window manager's frame may have
  // a grip along its bottom edge); 0 when they do not.
  int frameTop = 0;
  int frameBottom = 0;
  friend bool operator==(const WindowMetrics&, const WindowMetrics&) = default;
};

WindowMetrics CurrentWindowMetrics();
// What the application's style tells (needs the window layer running).
WindowMetrics StyleWindowMetrics();
// Fixes the metrics (std::nullopt: the style's again).
void FixWindowMetrics(std::optional<WindowMetrics> metrics);

// Waits (briefly, on a window system only) until the window manager has
// framed the shown top-level window `window`, and takes caption and frame
// from that frame when none was taken yet. True when a window manager's frame
// is known now.
bool LearnWindowFrame(QWidget* window);
// True once the metrics come from a window manager's frame.
bool WindowManagerFrame();

int CaptionHeight();
int MenuHeight();
int FrameWidth();
int FrameHeight();
// The frame's top edge (title bar included) and bottom edge.
int FrameTop();
int FrameBottom();

// Window-system metrics by the index numbers of GetSystemMetrics: 0 and 1 the
// desktop's width and height, 4 the caption height, 7 and 8 the dialog
// frame's width and height, 15 the menu-bar height; 0 for other indexes.
int SystemMetric(int index);

}  // namespace kalvento::rt::ui
