// The message text as it goes over the wire: dots at line starts doubled,
// wherever the pieces it is handed in happen to be cut, and the end mark.
#include "tools/cmail/dot_stuffing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvento::cmail {
namespace {

TEST(DotStufferTest, DoublesLineStartDotsAcrossPiecesAndEndsTheMessage) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"empty message", {}, ".\r\n"},
      {"dot first of all", {".a\r\n"}, "..a\r\n.\r\n"},
      {"dot after a line end", {"a\r\n.b\r\n"}, "a\r\n..b\r\n.\r\n"},
      {"dot alone on a line", {"a\r\n.\r\nb\r\n"}, "a\r\n..\r\nb\r\n.\r\n"},
      {"two dots at a line start", {"..\r\n"}, "...\r\n.\r\n"},
      {"dot inside a line", {"a.b\r\nc.\r\n"}, "a.b\r\nc.\r\n.\r\n"},
      {"next piece starts a line with a dot", {"a\r\n", ".b\r\n"}, "a\r\n..b\r\n.\r\n"},
      {"next piece continues a line with a dot", {"a", ".b\r\n"}, "a.b\r\n.\r\n"},
      {"cut between CR and LF", {"a\r", "\n.b"}, "a\r\n..b\r\n.\r\n"},
      {"empty pieces keep the line start", {"a\r\n", "", ".b\r\n"}, "a\r\n..b\r\n.\r\n"},
      {"no line end at the end", {"a\r\nb"}, "a\r\nb\r\n.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DotStuffer stuffer;
    std::string out;
    for (const std::string& piece : c.pieces) stuffer.Append(piece, out);
    stuffer.Finish(out);
    EXPECT_EQ(out, c.expected);
  }
}

}  // namespace
}  // namespace kalvento::cmail
