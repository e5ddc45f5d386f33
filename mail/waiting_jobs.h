#pragma once

#include <set>
#include <string>
#include <vector>

#include "runtime/folder_index.h"

namespace kalvento::mail {

// The jobs waiting in the outbox and their list as the progress window shows
// it: each name (in UTF-8) followed by CR LF, sorted by name. Kept current
// from the outbox's changes, each change one small edit of the text, so a
// pass over 100,000 waiting jobs does not build the list anew. One thread.
class WaitingJobs {
 public:
  // One change of the text: the bytes [at, at + length) become `with`.
  struct Edit {
    size_t at = 0;
    size_t length = 0;
    std::string with;
  };

  // Takes in what changed in the outbox (names not matching "*.ausg" are no
  // jobs) and answers the edits, in order, that turn the old text into the new.
  std::vector<Edit> apply(const rt::FolderChanges& changes);

  const std::set<std::string>& names() const { return names_; }
  const std::string& text() const { return text_; }

 private:
  size_t lineOf(const std::string& name) const;

  std::set<std::string> names_;
  std::string text_;
};

}  // namespace kalvento::mail
