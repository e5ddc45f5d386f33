/*
 * Keeps a grid of character cells for each character-cell window and paints it through a child
 * widget. It also keeps one shared output device (colour text, cursor shape, row and column) that
 * DevPos, DevOut, SetColor and SetCursor work on. Output goes to the window CurrentCrt picks, else
 * to standard output. Colour texts become cell colour bytes with the background in the high four
 * bits and the foreground in the low four, which the painter splits again to index the palette. A
 * window becomes a candidate for output in create and stops being one in destroy.
 */
#include "runtime/ui/xbp_crt.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <cstdio>

#include "runtime/text.h"
#include "runtime/ui/focus.h"
#include "runtime/ui/text_codec.h"
#include "runtime/ui/window_layer.h"
#include "runtime/ui/window_metrics.h"

namespace kalvento::rt::ui {
namespace {

// The 16 character-mode colours.
const QColor kPalette[16] = {
    QColor(0, 0, 0),       QColor(0, 0, 170),     QColor(0, 170, 0),     QColor(0, 170, 170),
    QColor(170, 0, 0),     QColor(170, 0, 170),   QColor(170, 85, 0),    QColor(170, 170, 170),
    QColor(85, 85, 85),    QColor(85, 85, 255),   QColor(85, 255, 85),   QColor(85, 255, 255),
    QColor(255, 85, 85),   QColor(255, 85, 255),  QColor(255, 255, 85),  QColor(255, 255, 255)};

// A fixed-pitch system font at 10 points; both the constructor's size computation and the painter
// use it, so the cell grid fits the window it sized.
QFont CellFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(10);
  return font;
}

// Windows in creation order, held weakly so the list never keeps a window alive; expired entries
// are skipped by CurrentCrt and pruned by destroy.
std::vector<std::weak_ptr<XbpCrt>>& Crts() {
  static std::vector<std::weak_ptr<XbpCrt>> crts;
  return crts;
}

// The single output device. The colours start as ColourSetting's defaults 0x07, 0x70, 0x70, which
// are what the starting colour text parses to: W/N gives 7 on 0, and N/W gives 0 on 7.
struct Device {
  std::string colourText = "W/N,N/W,,,N/W";
  ColourSetting colours;
  int cursorShape = 0;
  int row = 0;
  int col = 0;
};

Device& Out() {
  static Device device;
  return device;
}

// The application window when it is a created character-cell window; otherwise the most recently
// created one still in create status, scanning from the back; null sends output to standard
// output.
std::shared_ptr<XbpCrt> CurrentCrt() {
  if (auto w = std::dynamic_pointer_cast<XbpCrt>(SetAppWindow()); w && w->status() == kStatusCreate) return w;
  for (auto it = Crts().rbegin(); it != Crts().rend(); ++it) {
    if (auto c = it->lock(); c && c->status() == kStatusCreate) return c;
  }
  return nullptr;
}

// Paints the cells of its window.
class CrtWidget : public QWidget {
 public:
  CrtWidget(QWidget* parent, XbpCrt* crt) : QWidget(parent), crt_(crt) {
    setFont(CellFont());
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  // Cells are one 'M' wide and one font height tall. Each is filled with the background from the
  // high four bits of its colour, then a non-blank character is drawn centred in the foreground
  // from the low four bits. The cursor is a two-pixel bar along the bottom of its cell.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QFontMetrics fm(font());
    const int cw = fm.horizontalAdvance('M');
    const int ch = fm.height();
    for (int r = 0; r < crt_->rows(); ++r) {
      for (int c = 0; c < crt_->cols(); ++c) {
        uint8_t colour = crt_->colourAt(r, c);
        QRect cell(c * cw, r * ch, cw, ch);
        p.fillRect(cell, kPalette[(colour >> 4) & 0x0F]);
        char16_t chr = crt_->charAt(r, c);
        if (chr != ' ') {
          p.setPen(kPalette[colour & 0x0F]);
          p.drawText(cell, Qt::AlignCenter, QString(QChar(chr)));
        }
      }
    }
    if (crt_->cursorVisible()) {
      p.fillRect(crt_->cursorCol() * cw, crt_->cursorRow() * ch + ch - 2, cw, 2, kPalette[15]);
    }
  }

 private:
  XbpCrt* crt_;
};

QSize CellSize() {
  // Font metrics need the application object; a character-cell window may be
  // the program's first window and be built before anything started it.
  EnsureWindowLayer();
  QFontMetrics fm(CellFont());
  return QSize(fm.horizontalAdvance('M'), fm.height());
}

// Exact, case-insensitive match of the whole letter string; unknown letters clear ok and give 0,
// so the caller can tell them from the black that N, X and an empty string give.
int ColourLetters(std::string_view s, bool& ok) {
  std::string u = Upper(s);
  static const std::pair<const char*, int> kNames[] = {{"N", 0}, {"B", 1}, {"G", 2}, {"BG", 3}, {"GB", 3},
                                                       {"R", 4}, {"RB", 5}, {"BR", 5}, {"GR", 6}, {"RG", 6},
                                                       {"W", 7}, {"X", 0}, {"", 0}};
  for (auto [name, value] : kNames) {
    if (u == name) return value;
  }
  ok = false;
  return 0;
}

// "GR+" -> 14; "*" on a background makes it bright.
std::optional<int> ParseColour(std::string_view s) {
  // Spaces are dropped, and a + or * anywhere in the text adds 8, so " + R" and "R*" both give 12.
  bool bright = false;
  std::string letters;
  for (char c : s) {
    if (c == '+' || c == '*') {
      bright = true;
    } else if (c != ' ') {
      letters.push_back(c);
    }
  }
  bool ok = true;
  int v = ColourLetters(letters, ok);
  if (!ok) return std::nullopt;
  return v + (bright ? 8 : 0);
}

}  // namespace

// A pair without a slash has an empty background, which parses as black: "W" gives 0x07. "GR+/B"
// gives foreground 14 and background 1, so (1 << 4) | 14 = 0x1E. An unknown name on either side
// fails the whole pair.
std::optional<uint8_t> ParseColourPair(std::string_view pair) {
  size_t slash = pair.find('/');
  std::string_view fg = pair.substr(0, slash);
  std::string_view bg = slash == std::string_view::npos ? std::string_view() : pair.substr(slash + 1);
  auto f = ParseColour(fg);
  auto b = ParseColour(bg);
  if (!f || !b) return std::nullopt;
  return static_cast<uint8_t>((*b << 4) | *f);
}

// Quotes and spaces are trimmed from the ends only. Pairs are counted by commas, and only
// positions 0, 1 and 4 are stored, so border and background are parsed and dropped; an empty or
// unparsable pair leaves the base colour in its slot.
ColourSetting ParseColourText(std::string_view text, ColourSetting base) {
  while (!text.empty() && (text.front() == '"' || text.front() == ' ')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '"' || text.back() == ' ')) text.remove_suffix(1);
  ColourSetting out = base;
  int index = 0;
  size_t start = 0;
  // Running while start is at most the size still visits an empty last pair after a trailing
  // comma; the break on the last piece ends the loop.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string_view pair = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (!pair.empty()) {
      if (auto c = ParseColourPair(pair)) {
        if (index == 0) out.standard = *c;
        if (index == 1) out.enhanced = *c;
        if (index == 4) out.unselected = *c;
      }
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
    ++index;
  }
  return out;
}

// Rows or columns of zero or less become 25 and 80. The outer size is the cell grid plus two frame
// widths across, and a caption plus two frame heights down: with 8 by 16 pixel cells and the
// standard metrics, 80 by 25 cells give 646 by 425.
XbpCrt::XbpCrt(std::shared_ptr<XbpPart> parent, std::shared_ptr<XbpPart> owner, std::optional<Point> pos,
               int rows, int cols, std::string crtTitle, bool visible)
    : XbpDialog(std::move(parent), std::move(owner), pos, std::nullopt, {}, visible),
      rows_(rows > 0 ? rows : 25),
      cols_(cols > 0 ? cols : 80),
      cells_(static_cast<size_t>(rows_ * cols_)) {
  title = std::move(crtTitle);
  taskList = true;
  maxButton = false;
  QSize cell = CellSize();
  size_ = Size{static_cast<double>(cols_ * cell.width() + 2 * FrameWidth()),
               static_cast<double>(rows_ * cell.height() + CaptionHeight() + 2 * FrameHeight())};
}

bool XbpCrt::isDerivedFrom(std::string_view name) const {
  return EqualsIgnoreCase(name, "XbpCrt") || XbpPart::isDerivedFrom(name);
}

// The dialog takes keyboard focus itself while the cell widget refuses it, so typed keys reach the
// dialog. The cell widget is named so that repaint can find it, and it is sized to the drawing
// area as it is at this point.
XbpPart& XbpCrt::create() {
  if (status() == kStatusCreate) return *this;
  XbpDialog::create();
  widget_->setFocusPolicy(Qt::StrongFocus);
  auto* cells = new CrtWidget(drawingArea()->widget(), this);
  cells->setObjectName("cells");
  cells->setGeometry(drawingArea()->widget()->rect());
  cells->show();
  Crts().push_back(std::static_pointer_cast<XbpCrt>(shared_from_this()));
  return *this;
}

// Removes this window and any expired entries before the dialog goes, so CurrentCrt can no longer
// pick it.
XbpPart& XbpCrt::destroy() {
  std::erase_if(Crts(), [this](const std::weak_ptr<XbpCrt>& c) {
    auto p = c.lock();
    return !p || p.get() == this;
  });
  return XbpDialog::destroy();
}

// Each UTF-16 unit of the decoded text fills one cell. Cells left of column 0 are skipped but
// still counted, so write(0, -2, "abcd", c) puts c and d in columns 0 and 1. A row outside the
// grid writes nothing.
void XbpCrt::write(int row, int col, std::string_view text, uint8_t colour) {
  if (row < 0 || row >= rows_) return;
  QString s = DecodeForDisplay(text);
  for (QChar ch : s) {
    if (col >= cols_) break;
    if (col >= 0) cells_[static_cast<size_t>(row * cols_ + col)] = Cell{ch.unicode(), colour};
    ++col;
  }
  repaint();
}

void XbpCrt::clear(uint8_t colour) {
  for (Cell& c : cells_) c = Cell{' ', colour};
  repaint();
}

char16_t XbpCrt::charAt(int row, int col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return ' ';
  return cells_[static_cast<size_t>(row * cols_ + col)].ch;
}

uint8_t XbpCrt::colourAt(int row, int col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return 0x07;
  return cells_[static_cast<size_t>(row * cols_ + col)].colour;
}

void XbpCrt::setCursorPos(int row, int col) {
  cursorRow_ = row;
  cursorCol_ = col;
  repaint();
}

void XbpCrt::setCursorVisible(bool visible) {
  cursorVisible_ = visible;
  repaint();
}

// Only schedules a repaint of the cell widget; before create there is no widget, and nothing
// happens.
void XbpCrt::repaint() {
  if (widget_) {
    if (auto* cells = widget_->findChild<QWidget*>("cells")) cells->update();
  }
}

std::string SetColor() { return Out().colourText; }

// The text is kept as given and returned by the next call. The parsed colours build on the
// previous ones, so an empty pair keeps what an earlier call set.
std::string SetColor(std::string_view colourText) {
  std::string previous = Out().colourText;
  Out().colourText = std::string(colourText);
  Out().colours = ParseColourText(colourText, Out().colours);
  return previous;
}

int SetCursor() { return Out().cursorShape; }

// Only zero against non-zero matters to the window; the shape number itself is just stored and
// returned.
int SetCursor(int shape) {
  int previous = Out().cursorShape;
  Out().cursorShape = shape;
  if (auto crt = CurrentCrt()) crt->setCursorVisible(shape != 0);
  return previous;
}

// The position is kept even with no window, so output to standard output still tracks it.
void DevPos(int row, int col) {
  Out().row = row;
  Out().col = col;
  if (auto crt = CurrentCrt()) crt->setCursorPos(row, col);
}

// In a window the column advances by the decoded length, even past the right edge where write has
// cut the text; on standard output it advances by the byte count.
void DevOut(std::string_view text) {
  if (auto crt = CurrentCrt()) {
    crt->write(Out().row, Out().col, text, Out().colours.standard);
    Out().col += static_cast<int>(DecodeForDisplay(text).size());
    crt->setCursorPos(Out().row, Out().col);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  Out().col += static_cast<int>(text.size());
}

int Row() { return Out().row; }
int Col() { return Out().col; }

std::shared_ptr<XbpCrt> OutputCrt() { return CurrentCrt(); }
ColourSetting OutputColours() { return Out().colours; }

}  // namespace kalvento::rt::ui
