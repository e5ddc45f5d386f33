/*
 * Keeps a sorted name set and the matching CR LF list text in step; apply turns each folder change
 * into one text edit, found by searching the text.
 */
#include "mail/waiting_jobs.h"

#include "mail/job_paths.h"
#include "runtime/code_page.h"
#include "runtime/directory.h"

namespace kalvento::mail {
namespace {

std::string Line(const std::string& name) { return rt::AsUtf8(name) + "\r\n"; }

}  // namespace

size_t WaitingJobs::lineOf(const std::string& name) const {
  const std::string line = Line(name);
  if (text_.starts_with(line)) return 0;
  // Searching with the preceding CR LF skips lines that merely end in the name: in a.ausg CR LF
  // b.ausg CR LF, the line of b.ausg is found at 6 and starts at 8.
  return text_.find("\r\n" + line) + 2;
}

std::vector<WaitingJobs::Edit> WaitingJobs::apply(const rt::FolderChanges& changes) {
  std::vector<Edit> edits;
  auto change = [&](size_t at, size_t length, std::string with) {
    text_.replace(at, length, with);
    edits.push_back(Edit{at, length, std::move(with)});
  };
  // Removals run before additions; unknown removals, non-job names and names already listed are
  // skipped, so no edit is made for them.
  for (const std::string& name : changes.removed) {
    if (names_.count(name) == 0) continue;
    change(lineOf(name), Line(name).size(), "");
    names_.erase(name);
  }
  for (const std::string& name : changes.added) {
    if (!rt::MatchesMask(name, kJobMask) || !names_.insert(name).second) continue;
    // The new line goes before the line of the next greater name, or at the end; each edit's
    // position refers to the text as the edits before it left it.
    auto next = names_.upper_bound(name);
    change(next == names_.end() ? text_.size() : lineOf(*next), 0, Line(name));
  }
  return edits;
}

}  // namespace kalvento::mail
