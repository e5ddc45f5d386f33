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

}  // namespace
}  // namespace kalvento::rt
