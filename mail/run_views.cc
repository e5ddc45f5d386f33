/*
 * Keeps its own copies of the two views' texts and changes text and view together, so a mark costs
 * one replaceText. takeEdits takes a copy anew only when its view reports an edit. markFailed
 * updates the failure text and then calls markDone, so a failed job is marked in both views.
 */
#include "mail/run_views.h"

#include <algorithm>

#include "mail/mail_folders.h"
#include "runtime/code_page.h"

namespace kalvento::mail {
namespace {

std::string ViewText(const std::shared_ptr<rt::ui::XbpMle>& view) {
  // A null view or non-text data gives an empty text, so marks still work on the copies.
  if (!view) return {};
  rt::Value v = view->getData();
  return v.isText() ? v.text() : std::string();
}

// The end of the first line at or after `from` that is `line` itself, or npos.
size_t FindLine(const std::string& text, const std::string& line, size_t from) {
  // Each hit is checked as a whole line; "a.ausg" inside "xa.ausg" is skipped, and the search goes
  // on one byte later.
  for (size_t at = text.find(line, from); at != std::string::npos; at = text.find(line, at + 1)) {
    size_t end = at + line.size();
    bool lineStart = at == 0 || text[at - 1] == '\n';
    // The answer is the end before any CR, which is where " - erledigt!" is inserted.
    bool lineEnd = end == text.size() || text[end] == '\r' || text[end] == '\n';
    if (lineStart && lineEnd) return end;
  }
  return std::string::npos;
}

}  // namespace

RunViews::RunViews(std::shared_ptr<rt::ui::XbpMle> outbox,
                   std::shared_ptr<rt::ui::XbpMle> failures, std::string crlf)
    : outbox_(std::move(outbox)),
      failures_(std::move(failures)),
      crlf_(std::move(crlf)),
      outboxText_(ViewText(outbox_)),
      failureText_(ViewText(failures_)),
      failurePlaceholder_(IsPlaceholder(failureText_)) {}

void RunViews::change(const std::shared_ptr<rt::ui::XbpMle>& view, std::string& text, size_t at,
                      size_t length, const std::string& with) {
  text.replace(at, length, with);
  if (view) view->replaceText(at, length, with);
}

void RunViews::takeEdits() {
  if (outbox_ && outbox_->edited()) {
    outboxText_ = ViewText(outbox_);
    // Offsets into the old text mean nothing after an edit, so the search starts again at the top.
    searchFrom_ = 0;
  }
  if (failures_ && failures_->edited()) {
    failureText_ = ViewText(failures_);
    failurePlaceholder_ = IsPlaceholder(failureText_);
  }
}

void RunViews::markDone(const std::string& name) {
  takeEdits();
  const std::string shown = rt::AsUtf8(name);
  size_t end = FindLine(outboxText_, shown, searchFrom_);
  // A job listed before the last mark is still found by this second search from the start.
  if (end == std::string::npos) end = FindLine(outboxText_, shown, 0);
  if (end == std::string::npos) {
    // The line end goes before the new line, as the views keep no trailing line end.
    change(outbox_, outboxText_, outboxText_.size(), 0, crlf_ + shown + " - erledigt!");
    return;
  }
  change(outbox_, outboxText_, end, 0, " - erledigt!");
  // The same line cannot match again from here, so a name listed twice finds its next line.
  searchFrom_ = end;
}

void RunViews::markFailed(const std::string& name) {
  takeEdits();
  const std::string line = rt::AsUtf8(name) + " - FEHLER";
  if (failurePlaceholder_) {
    failureText_ = "Fehler im Failure-Ordner:" + crlf_ + line;
    if (failures_) failures_->setData(rt::Value(failureText_));
    // The heading holds no "leer", so only the job name can keep the text a placeholder.
    failurePlaceholder_ = failureText_.find("leer") != std::string::npos;
  } else {
    // Only the new end can have brought "leer" in.
    const size_t oldEnd = failureText_.size();
    change(failures_, failureText_, oldEnd, 0, crlf_ + line);
    // With oldEnd 10 the search starts at 7, catching a "leer" that straddles the old end; min
    // keeps the start from going below zero when oldEnd is under 3.
    failurePlaceholder_ = failureText_.find("leer", oldEnd - std::min<size_t>(oldEnd, 3)) !=
                          std::string::npos;
  }
  markDone(name);
}

}  // namespace kalvento::mail
