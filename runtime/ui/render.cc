/*
 * Saves a PNG of a part's widget. For a top-level dialog with a title bar, it paints a frame, a
 * dark title bar with the bold title, and a one-pixel outline around the grabbed contents.
 */
#include "runtime/ui/render.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "runtime/ui/text_codec.h"
#include "runtime/ui/window_metrics.h"
#include "runtime/ui/xbp_dialog.h"

namespace kalvento::rt::ui {

bool RenderToPng(XbpPart& window, const std::string& path) {
  QWidget* w = window.widget();
  if (w == nullptr) return false;
  // Pending events are handled first, so the grab shows the latest layout and painting.
  QCoreApplication::processEvents();
  QPixmap content = w->grab();
  auto* dialog = dynamic_cast<XbpDialog*>(&window);
  // A window without title bar is shown frameless, as it is drawn.
  if (dialog == nullptr || !w->isWindow() || !dialog->titleBar) {
    return content.save(QString::fromStdString(path), "PNG");
  }

  const int caption = CaptionHeight();
  // The frame is added on both sides, plus the caption. For example, 300x200 contents with a frame
  // of 4 and a caption of 20 give a 308x228 image.
  QImage image(content.width() + 2 * FrameWidth(), content.height() + caption + 2 * FrameHeight(),
               QImage::Format_RGB32);
  image.fill(QColor(212, 208, 200));
  QPainter p(&image);
  QRect bar(FrameWidth(), FrameHeight(), content.width(), caption);
  p.fillRect(bar, QColor(10, 36, 106));
  p.setPen(Qt::white);
  QFont f = QApplication::font();
  f.setBold(true);
  f.setPixelSize(caption - 6);
  p.setFont(f);
  p.drawText(bar.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
             DecodeForDisplay(dialog->getTitle()));
  // The contents sit below the bar, offset by the frame.
  p.drawPixmap(FrameWidth(), FrameHeight() + caption, content);
  p.setPen(QColor(64, 64, 64));
  p.drawRect(image.rect().adjusted(0, 0, -1, -1));
  p.end();
  return image.save(QString::fromStdString(path), "PNG");
}

}  // namespace kalvento::rt::ui
