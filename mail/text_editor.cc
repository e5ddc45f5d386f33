/*
 * Loads the file's text, hands it to MemoEdit and writes back whatever comes out; an unreadable
 * file is reported and never written.
 */
#include "mail/text_editor.h"

#include "mail/file_messages.h"
#include "runtime/files.h"
#include "runtime/ui/memo_edit.h"

namespace kalvento::mail {

bool TextEditor(const std::string& cFilename) {
  rt::ReadResult read = rt::ReadFile(cFilename);
  if (read.failed()) {
    ReportUnreadableFile(cFilename, read);
    return false;
  }
  std::string edited = rt::ui::MemoEdit(read.text);
  return rt::MemoWrit(cFilename, edited).ok;
}

}  // namespace kalvento::mail
