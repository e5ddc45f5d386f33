/*
 * Shows the German error boxes of the editor windows: each gives the path, the runtime's text for
 * the error code, and a fixed title for its case.
 */
#include "mail/file_messages.h"

#include "runtime/ui/boxes.h"

namespace kalvento::mail {

void ReportUnreadableFile(const std::string& path, const rt::ReadResult& read) {
  rt::ui::MsgBox("Die Datei kann nicht gelesen werden und wird darum nicht bearbeitet:\n" + path +
                     "\n" + rt::FileErrorText(read.code),
                 "Datei nicht lesbar");
}

void ReportFailedSave(const std::string& path, const rt::WriteResult& written) {
  rt::ui::MsgBox(
      "Der Text konnte nicht gespeichert werden:\n" + path + "\n" + rt::FileErrorText(written.code),
      "Speichern fehlgeschlagen");
}

}  // namespace kalvento::mail
