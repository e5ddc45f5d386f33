#pragma once

#include <optional>
#include <string>

#include "runtime/file_move.h"
#include "runtime/folder_index.h"

namespace kalvento::mail {

// Moving job and result files between the dispatcher's folders. Nothing is
// ever replaced: a file whose name is taken in the target folder, in any case
// of its letters, stays where it is. One thread.

// Moves the file `name` of `from` into `to` under the same name. With
// `replaceExact`, a file of exactly that name in `to` is an earlier result of
// the same job and gives way (a name differing in case still blocks). Answers
// why it did not move, in German lines joined by `crlf` that name both files
// and end with "Der Sendelauf wurde angehalten.", or nullopt.
std::optional<std::string> MoveBetween(rt::FolderIndex& from, const std::string& name,
                                       rt::FolderIndex& to, const std::string& crlf,
                                       bool replaceExact = false);

// The German lines for a move that failed, naming both files.
std::string MoveProblem(const std::string& from, const std::string& to, const rt::MoveResult& r,
                        const std::string& crlf);

}  // namespace kalvento::mail
