#include "runtime/ui/text_codec.h"

#include <QStringDecoder>
#include <algorithm>
#include <optional>
#include <vector>

namespace kalvento::rt::ui {
namespace {

// Windows-1252 code points for the bytes 0x80 to 0x9F; 0 where the byte is unused.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr std::string_view kUtf8Bom = "\xef\xbb\xbf";

bool IsValidUtf8(std::string_view bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString s = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return !decoder.hasError();
}

bool IsAscii(std::string_view bytes) {
  for (unsigned char c : bytes) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Every byte is one character and back: Windows-1252, with the five bytes it
// leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) standing for the control
// characters of the same number, so that any byte sequence survives.
QString DecodeSingleByte(std::string_view bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  for (unsigned char c : bytes) {
    if (c >= 0x80 && c <= 0x9F && kCp1252High[c - 0x80] != 0) {
      out.append(QChar(kCp1252High[c - 0x80]));
    } else {
      out.append(QChar(static_cast<char16_t>(c)));
    }
  }
  return out;
}

// The byte for a character of the single-byte code page; nullopt when it has none.
std::optional<char> SingleByteOf(char16_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
  if (u <= 0x9F && kCp1252High[u - 0x80] == 0) return static_cast<char>(u);  // unassigned
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] == u) return static_cast<char>(0x80 + i);
  }
  return std::nullopt;
}

// The text in the single-byte code page; a character without a place there
// becomes "?" when `substitute`, else the answer is nullopt.
std::optional<std::string> EncodeSingleByte(const QString& text, bool substitute) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  for (QChar ch : text) {
    std::optional<char> b = SingleByteOf(ch.unicode());
    if (!b && !substitute) return std::nullopt;
    out.push_back(b.value_or('?'));
  }
  return out;
}

std::string ToUtf8(const QString& text) {
  QByteArray u = text.toUtf8();
  return std::string(u.constData(), static_cast<size_t>(u.size()));
}

// A line of a text and the line end that follows it ("\r\n", "\n", "\r", or
// nothing for the last line).
struct Line {
  QString text;
  QString end;
};

std::vector<Line> SplitLines(const QString& text) {
  std::vector<Line> lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    qsizetype endLength = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    lines.push_back(Line{text.mid(start, i - start), text.mid(i, endLength)});
    i += endLength - 1;
    start = i + 1;
  }
  lines.push_back(Line{text.mid(start), QString()});
  return lines;
}

// The line end a text uses most; CR LF for a text without one. A tie goes to
// CR LF, then LF.
QString DominantLineEnd(const std::vector<Line>& lines) {
  const QString kinds[] = {"\r\n", "\n", "\r"};
  QString best = kinds[0];
  qsizetype bestCount = 0;
  for (const QString& kind : kinds) {
    qsizetype count =
        std::count_if(lines.begin(), lines.end(), [&](const Line& l) { return l.end == kind; });
    if (count > bestCount) best = kind, bestCount = count;
  }
  return best;
}

// The edited text (lines split by "\n") with the line ends of the original:
// lines that stand unchanged at the start and at the end keep theirs; changed
// lines in between take those of the original lines they replace, counted
// from the end of the change (a line split by Enter keeps its end after the
// second half, two lines joined keep the end of the second); lines beyond
// those get the original's most used line end.
QString WithOriginalLineEnds(const QString& shown, const QString& original) {
  const std::vector<Line> from = SplitLines(original);
  std::vector<Line> to = SplitLines(shown);
  const QString dominant = DominantLineEnd(from);
  const size_t n = from.size();
  const size_t m = to.size();
  size_t head = 0;
  while (head < n && head < m && from[head].text == to[head].text) ++head;
  size_t tail = 0;
  while (tail < n - head && tail < m - head && from[n - 1 - tail].text == to[m - 1 - tail].text)
    ++tail;
  QString out;
  for (size_t i = 0; i < m; ++i) {
    QString end;
    if (i < head) {
      end = from[i].end;
    } else if (i >= m - tail) {
      end = from[n - (m - i)].end;
    } else if (i + n >= m + head) {
      end = from[i + n - m].end;
    }
    if (i + 1 == m) {
      end.clear();
    } else if (end.isEmpty()) {
      end = dominant;
    }
    out += to[i].text;
    out += end;
  }
  return out;
}

}  // namespace

QString DecodeForDisplay(std::string_view bytes) {
  if (IsValidUtf8(bytes)) {
    if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  }
  return DecodeSingleByte(bytes);
}

std::string EncodeEdited(const QString& shown, std::string_view original) {
  const QString text = WithOriginalLineEnds(shown, DecodeForDisplay(original));
  if (IsAscii(original)) {
    // Nothing tells the code page: Windows-1252 while it holds every character.
    if (auto single = EncodeSingleByte(text, false)) return *single;
    return ToUtf8(text);
  }
  if (IsValidUtf8(original)) {
    return (original.starts_with(kUtf8Bom) ? std::string(kUtf8Bom) : std::string()) + ToUtf8(text);
  }
  return *EncodeSingleByte(text, true);
}

QString CaptionForDisplay(std::string_view caption) {
  QString text = DecodeForDisplay(caption);
  text.replace("&", "&&");
  int marker = text.indexOf('~');
  if (marker >= 0) text.replace(marker, 1, "&");
  return text;
}

QString CaptionForReading(std::string_view caption) {
  QString text = DecodeForDisplay(caption);
  int marker = text.indexOf('~');
  if (marker >= 0) text.remove(marker, 1);
  return text;
}

}  // namespace kalvento::rt::ui
