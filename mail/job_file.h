#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalvento::mail {

// One mail as a job file gives it.
struct MailJob {
  std::string cMail_Adr;     // recipient
  std::string cMail_Betr;    // subject
  std::string cMail_Body;    // body text
  std::string cMail_Anhang;  // full path of one attachment, or empty
};

// The fields of a job text: the texts between the separators "|||" in order;
// a rest after the last separator is one more field unless it is empty; at
// most four. Fields keep every byte (no trimming, line ends included).
std::vector<std::string> SplitJobFields(std::string_view text);

// The job with the defaults for missing fields: subject "Formular für
// Sterbefall", body "Formular für Sterbefall im Anhang" (both Windows-1252),
// no attachment. An empty field that is present stays empty.
MailJob SplitJob(std::string_view text);

// Why a job cannot be handed to the client as it stands (German, one line),
// or the empty text when it can: the file is empty or has no recipient; the
// name has no "_" with six characters before the last one (no order number),
// holds a backslash, does not end in ".ausg" written in lower case, holds
// ".ausg" before its end (the result file would itself look like a job), or
// is so long that its result file's name would pass 255 bytes.
std::string WhyNotSendable(std::string_view name, std::string_view text);

// The result file a job that cannot be sent gets from the dispatcher: the
// failure status and the reason, as the client writes its results.
std::string NotSendableResult(std::string_view reason);

}  // namespace kalvento::mail
