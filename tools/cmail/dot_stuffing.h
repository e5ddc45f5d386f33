#pragma once

#include <string>
#include <string_view>

namespace kalvento::cmail {

// The SMTP form of a message's text, made piece by piece: a dot that starts a
// line gets a second one, also when the line starts in a later piece, and the
// end mark follows the last piece. Each byte is looked at once, whatever the
// size of the message. Not thread-safe; one object per message.
class DotStuffer {
 public:
  // Appends `text` to `out`, dot-stuffed.
  void Append(std::string_view text, std::string& out);
  // Appends the end mark: a line end when the text did not end with one,
  // then a dot alone on its line.
  void Finish(std::string& out);

 private:
  bool atLineStart_ = true;
  bool empty_ = true;
};

}  // namespace kalvento::cmail
