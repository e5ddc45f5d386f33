// File name parameters of an attachment: which form each name takes and that
// no header line grows past 78 characters, whatever the name is made of.
#include "tools/cmail/mail_encodings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvento::cmail {
namespace {

// Splits at each CRLF and keeps the piece after the last one, even when it is empty. ";\r\n
// filename=…" gives {";", " filename=…"}.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

// A name stays in quoted form while the escaped text is short enough. 30 quotes escape to 60
// characters and stay quoted; 31 escape to 62 and switch to the percent-encoded form, split into
// numbered pieces of 17 + 14 = 31 %22 each. Non-ASCII names always take that form.
TEST(MimeParameterTest, QuotedWhileTheEscapedNameFitsElseExtended) {
  struct Case {
    const char* name;
    std::string fileName;
    std::string expected;
  };
  const std::string q30(30, '"');
  const std::string q31(31, '"');
  const std::vector<Case> cases = {
      {"plain", "Bericht 3.pdf", ";\r\n filename=\"Bericht 3.pdf\""},
      {"quote and backslash escaped", "a\"b\\c", ";\r\n filename=\"a\\\"b\\\\c\""},
      {"30 quotes are 60 with escapes", q30,
       ";\r\n filename=\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\""
       "\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\\\"\""},
      {"31 quotes are 62 with escapes", q31,
       ";\r\n filename*0*=UTF-8''%22%22%22%22%22%22%22%22%22%22%22%22%22%22%22%22%22"
       ";\r\n filename*1*=%22%22%22%22%22%22%22%22%22%22%22%22%22%22"},
      {"umlaut", "Übersicht.pdf", ";\r\n filename*0*=UTF-8''%C3%9Cbersicht.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MimeParameter("filename", c.fileName), c.expected);
  }
}

// These names stress the escaping: 200 quotes, 60 backslashes and 100 bytes of \xff, which are not
// valid UTF-8. Each line the parameter produces, the pieces of the extended form included, must
// stay within 78 characters.
TEST(MimeParameterTest, NoLineLongerThan78) {
  const std::vector<std::string> names = {
      std::string(60, '"'), std::string(60, '\\'), std::string(60, 'a'), std::string(61, 'a'),
      std::string(200, '"'), "\"" + std::string(59, 'x'), std::string(100, '\xff'),
  };
  for (const std::string& fileName : names) {
    for (const std::string& line : LinesOf(MimeParameter("filename", fileName))) {
      EXPECT_LE(line.size(), 78u) << line;
    }
  }
}

}  // namespace
}  // namespace kalvento::cmail
