/*
 * Checks the conversion between stored bytes and the text shown for editing. DecodeForDisplay
 * reads bytes as UTF-8 when they are valid UTF-8, and otherwise as Windows-1252 with one character
 * per byte. EncodeEdited turns edited text back into bytes. It takes the encoding, any byte order
 * mark and the line ends from the original bytes it is given. The last test runs the same round
 * trip through an XbpMle widget, where unedited bytes must come back unchanged.
 */
#include "runtime/ui/text_codec.h"

#include <QPlainTextEdit>
#include <QTest>

#include "runtime/ui/xbp_mle.h"
#include "tests/runtime/ui/ui_test_support.h"

namespace kalvento::rt::ui {
namespace {

using testing::UiTest;

TEST(TextCodecTest, BytesShowAsUtf8WhenValidElseAsWindows1252) {
  EXPECT_EQ(DecodeForDisplay("B\xc3\xbcro"), QString::fromUtf8("Büro"));
  // These bytes are not valid UTF-8, so the whole text falls back to Windows-1252, and the 0x80
  // byte becomes a character rather than a replacement mark.
  EXPECT_EQ(DecodeForDisplay("B\xfcro \x80"), QString::fromUtf8("Büro €"));
}

TEST(TextCodecTest, EditedTextKeepsTheEncodingAndLineEndsOfItsOrigin) {
  // The original's single-byte encoding and its CR LF are reused. The added last line has no end
  // because the shown text ends without one.
  EXPECT_EQ(EncodeEdited(QString::fromUtf8("Büro\nZwei"), "B\xfcro\r\n"), "B\xfcro\r\nZwei");
  EXPECT_EQ(EncodeEdited(QString::fromUtf8("Büro\nZwei"), "B\xc3\xbcro\n"), "B\xc3\xbcro\nZwei");
  // An empty original has no line ends to copy, so CR LF is used.
  EXPECT_EQ(EncodeEdited(QString::fromUtf8("a\nb"), ""), "a\r\nb");
  // A character Windows-1252 has no place for keeps the text in UTF-8.
  EXPECT_EQ(EncodeEdited(QString::fromUtf8("Ω"), "x"), "\xce\xa9");
}

TEST(TextCodecTest, EveryByteIsOneCharacterAndBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const QString shown = DecodeForDisplay(all);
  EXPECT_EQ(shown.size(), 256);
  EXPECT_EQ(shown[0x80], QChar(0x20AC));
  // 0x81 has no character in Windows-1252, so it maps to the character of the same code, which
  // lets it survive the way back.
  EXPECT_EQ(shown[0x81], QChar(0x81));
  // Appending one character and encoding against the same bytes shows that all 256 byte values map
  // back unchanged.
  EXPECT_EQ(EncodeEdited(shown + "!", all), all + "!");
}

TEST(TextCodecTest, EditedLinesKeepTheLineEndsOfTheLinesTheyWere) {
  struct Case {
    const char* name;
    std::string original;
    const char* shown;
    std::string expected;
  };
  // Each case gives the original bytes, the edited text with plain LF and the bytes expected.
  // Lines matched to an original line keep that line's end, and added lines take the end the
  // original used most. Where the original had no end at all, added lines get CR LF.
  const Case cases[] = {
      {"a line put in front", "a\rb\nc\r\n", "neu\na\nb\nc\n", "neu\r\na\rb\nc\r\n"},
      {"a line taken out", "a\r\nb\nc\r", "a\nc\n", "a\r\nc\r"},
      {"a line changed in place", "a\nb\r\nc\n", "a\nB\nc\n", "a\nB\r\nc\n"},
      {"two lines joined", "a\rb\nc", "ab\nc", "ab\nc"},
      {"a line split", "a\rbc\nd", "a\nb\nc\nd", "a\rb\nc\nd"},
      {"lines added after a last line without end", "a\nb\nc", "a\nb\nc\nd\ne", "a\nb\nc\nd\ne"},
      {"the most used end for new lines", "a\rb\rc\n", "a\nb\nc\nd\n", "a\rb\rc\nd\r"},
      {"CR LF for a text that had none", "eins", "eins\nzwei", "eins\r\nzwei"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeEdited(QString::fromUtf8(c.shown), c.original), c.expected) << c.name;
  }
}

// The original here holds a byte that only Windows-1252 explains. The plain ASCII original in the
// earlier test left the encoding open.
TEST(TextCodecTest, ASingleByteTextStaysSingleByte) {
  // A character without a place in the code page becomes "?" rather than
  // turning the untouched umlauts into UTF-8.
  EXPECT_EQ(EncodeEdited(QString::fromUtf8("B\u00fcro \u03a9"), "B\xfcro"), "B\xfcro ?");
  // A text with a byte order mark keeps it.
  EXPECT_EQ(EncodeEdited(QString::fromUtf8("\u00e4"), "\xef\xbb\xbf\xc3\xbc"),
            "\xef\xbb\xbf\xc3\xa4");
}

class MleBytesTest : public UiTest {};

// setData and getData must hand the bytes through untouched, tab and empty CR LF lines included,
// and one keystroke at the end may only add its own byte.
TEST_F(MleBytesTest, AnUneditedTextComesBackByteForByte) {
  auto dlg = MakeDialog();
  auto mle = std::make_shared<XbpMle>(dlg->drawingArea(), nullptr, Point{0, 0}, Size{200, 100});
  mle->create();
  const std::string bytes = "Gr\xfc\xdf""e\r\n\r\n\tEnde\r\n";  // Windows-1252, tab, CR LF
  mle->setData(Value(bytes));
  EXPECT_EQ(mle->getData(), Value(bytes));

  // Ctrl+End puts the cursor after the last CR LF, so the typed character lands at the very end.
  QTest::keyClick(mle->widget(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(mle->widget(), "!");
  // Lets the queued key events take effect before the data is read back.
  RunQueue();
  EXPECT_EQ(mle->getData(), Value(bytes + "!"));
  dlg->destroy();
}

}  // namespace
}  // namespace kalvento::rt::ui
