/*
 * Dot-stuffs a message handed over in pieces; atLineStart_ carries the line-start state from one
 * Append call to the next, and Finish uses it with empty_ to close the data.
 */
#include "tools/cmail/dot_stuffing.h"

#include <cstring>

namespace kalvento::cmail {

void DotStuffer::Append(std::string_view text, std::string& out) {
  if (text.empty()) return;
  size_t start = 0;
  // Dots are rare (base64 has none): the search is for them, each byte once.
  for (const char* dot = static_cast<const char*>(std::memchr(text.data(), '.', text.size()));
       dot != nullptr;
       dot = static_cast<const char*>(
           std::memchr(dot + 1, '.', text.size() - static_cast<size_t>(dot + 1 - text.data())))) {
    size_t at = static_cast<size_t>(dot - text.data());
    // A dot at the start of a piece counts when the previous piece ended in "\n"; before any piece
    // atLineStart_ is true, so a leading dot is doubled too.
    bool lineStart = at == 0 ? atLineStart_ : text[at - 1] == '\n';
    if (!lineStart) continue;
    out.append(text.substr(start, at - start));
    out.push_back('.');
    start = at;
  }
  out.append(text.substr(start));
  atLineStart_ = text.back() == '\n';
  empty_ = false;
}

void DotStuffer::Finish(std::string& out) {
  out.append(empty_ || atLineStart_ ? ".\r\n" : "\r\n.\r\n");
}

}  // namespace kalvento::cmail
