#include "runtime/code_page.h"

#include <gtest/gtest.h>

namespace kalvento::rt {
namespace {

TEST(CodePageTest, Cp850LettersBecomeTheirWindows1252Bytes) {
  struct Case {
    std::string cp850;
    std::string ansi;
  };
  const Case cases[] = {
      {"Formular f\x81r Sterbefall", "Formular f\xFCr Sterbefall"},
      {"\x84\x94\x81\x8E\x99\x9A\xE1", "\xE4\xF6\xFC\xC4\xD6\xDC\xDF"},  // umlauts, sharp s
      {"\x82\x85\x87\xA4\xF8", "\xE9\xE0\xE7\xF1\xB0"},                  // accents, degree
      {"\xC4\xB3\xDB", "???"},                                           // box drawing has no place
      {"plain ASCII |||", "plain ASCII |||"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ConvToAnsiCP(c.cp850), c.ansi) << c.cp850;
}

TEST(CodePageTest, TextsAreTakenIntoUtf8AsTheyAreOrFromWindows1252) {
  struct Case {
    std::string text;
    bool utf8;
    std::string asUtf8;
  };
  const Case cases[] = {
      {"Eintr\xC3\xA4ge", true, "Eintr\xC3\xA4ge"},
      {"Eintr\xE4ge", false, "Eintr\xC3\xA4ge"},
      {"\x80 \x81 \x9F", false, "\xE2\x82\xAC \xC2\x81 \xC5\xB8"},  // euro, unassigned, Y diaeresis
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},           // four bytes
      {"\xC0\xAF", false, "\xC3\x80\xC2\xAF"},                    // overlong slash
      {"\xED\xA0\x80", false, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // a surrogate
      {"\xF4\x90\x80\x80", false, "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
      {"\xC3", false, "\xC3\x83"},  // cut short
      {"plain", true, "plain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsUtf8(c.text), c.utf8) << c.text;
    EXPECT_EQ(AsUtf8(c.text), c.asUtf8) << c.text;
  }
}

// Back from UTF-8: every byte that AnsiToUtf8 made a character of comes back;
// what no byte stands for, or what is not UTF-8, is refused.
TEST(CodePageTest, Utf8TextsGoBackToTheirWindows1252BytesOrAreRefused) {
  std::string everyByte;
  for (int b = 1; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(everyByte)), everyByte);

  struct Case {
    std::string utf8;
    std::optional<std::string> ansi;
  };
  const Case cases[] = {
      {"Stra\xC3\x9F" "e", "Stra\xDF" "e"},
      {"\xE2\x82\xAC 5", "\x80 5"},             // the euro sign
      {"\xC2\x81", "\x81"},                      // a control 1252 leaves unassigned
      {"\xC2\x80", std::nullopt},                 // U+0080: no byte stands for it
      {"\xC4\x80", std::nullopt},                 // U+0100
      {"\xF0\x9F\x98\x80", std::nullopt},         // beyond the basic plane
      {"\xC3", std::nullopt},                      // cut short
      {"\xC0\xAF", std::nullopt},                 // overlong
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
}

// A table's code page comes from its language byte; a text goes into it from
// UTF-8 and comes back unchanged, and a character it has no byte for is named.
TEST(CodePageTest, TablesCodePagesByLanguageByteThereAndBack) {
  struct ByteCase {
    uint8_t language;
    CodePage page;
  };
  const ByteCase bytes[] = {
      {0x03, CodePage::kWindows1252}, {0x57, CodePage::kWindows1252},
      {0x00, CodePage::kWindows1252}, {0xC8, CodePage::kWindows1252},  // not known here
      {0x01, CodePage::kCp437},       {0x0F, CodePage::kCp437},
      {0x02, CodePage::kCp850},       {0x10, CodePage::kCp850},
  };
  for (const ByteCase& c : bytes) EXPECT_EQ(CodePageOfLanguageByte(c.language), c.page) << +c.language;
  EXPECT_EQ(LanguageByteOf(CodePage::kWindows1252), 0x03);
  EXPECT_EQ(LanguageByteOf(CodePage::kCp437), 0x01);
  EXPECT_EQ(LanguageByteOf(CodePage::kCp850), 0x02);

  struct TextCase {
    CodePage page;
    std::string utf8;
    std::optional<std::string> stored;
    std::string refused;
  };
  const TextCase texts[] = {
      {CodePage::kWindows1252, "J\xC3\xBCrgen Stra\xC3\x9F" "e", "J\xFCrgen Stra\xDF" "e", ""},
      {CodePage::kCp437, "J\xC3\xBCrgen Stra\xC3\x9F" "e", "J\x81rgen Stra\xE1" "e", ""},
      {CodePage::kCp850, "J\xC3\xBCrgen Stra\xC3\x9F" "e", "J\x81rgen Stra\xE1" "e", ""},
      {CodePage::kCp437, "\xE2\x94\x82 \xCE\xB1", "\xB3 \xE0", ""},     // box line, alpha
      {CodePage::kCp850, "\xC3\x98 \xC2\xA9", "\x9D \xB8", ""},         // O slash, copyright
      {CodePage::kWindows1252, "\xE2\x82\xAC 5", "\x80 5", ""},        // the euro sign
      {CodePage::kCp850, "5 \xE2\x82\xAC", std::nullopt, "\xE2\x82\xAC"},  // no euro in 850
      {CodePage::kCp437, "\xC3\x98", std::nullopt, "\xC3\x98"},         // no O slash in 437
      {CodePage::kWindows1252, "\xCE\xB1", std::nullopt, "\xCE\xB1"},   // no alpha in 1252
      {CodePage::kCp437, "M\xFCller", std::nullopt, ""},                // not UTF-8
  };
  for (const TextCase& c : texts) {
    SCOPED_TRACE(CodePageName(c.page) + std::string(" ") + c.utf8);
    std::string refused = "left over";
    EXPECT_EQ(FromUtf8(c.utf8, c.page, &refused), c.stored);
    EXPECT_EQ(refused, c.refused);
    if (c.stored) {
      EXPECT_EQ(ToUtf8(*c.stored, c.page), c.utf8);
    }
  }

  std::string everyByte;
  for (int b = 1; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
  for (CodePage page : {CodePage::kWindows1252, CodePage::kCp437, CodePage::kCp850})
    EXPECT_EQ(FromUtf8(ToUtf8(everyByte, page), page), everyByte) << CodePageName(page);
}

}  // namespace
}  // namespace kalvento::rt
