/*
 * Derives every path of one outbox job from the data directory and the job's file name: the order
 * number, the result name beside the job, their failure and sent counterparts, and the sent folder
 * named by the order number.
 */
#include "mail/job_paths.h"

namespace kalvento::mail {
namespace {

std::string ReplaceFirst(std::string text, const std::string& what, const std::string& by) {
  size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), by);
  return text;
}

}  // namespace

JobPaths DeriveJobPaths(const std::string& cDatver, const std::string& name) {
  const std::string outbox = std::string(kOutboxFolder) + name;
  const std::string failure = std::string(kFailureFolder) + name;
  JobPaths p;
  size_t underscore = outbox.rfind('_');
  if (underscore != std::string::npos && underscore >= 6) {
    // For the name 123456_1.ausg the six characters before the last underscore, 123456, become
    // cAuftrag; otherwise it stays empty.
    p.cAuftrag = outbox.substr(underscore - 6, 6);
  }
  const std::string sent = ReplaceFirst(outbox, "Ausgang", "gesendet\\" + p.cAuftrag);
  p.cMailAusName = cDatver + outbox;
  p.cMailResName = cDatver + ReplaceFirst(outbox, ".ausg", ".result");
  p.cMailFailName = cDatver + failure;
  p.cMailFailure = cDatver + ReplaceFirst(failure, ".ausg", ".result");
  p.cMailGesendet = cDatver + sent;
  p.cMailResGesendet = cDatver + ReplaceFirst(sent, ".ausg", ".result");
  p.sentFolder = cDatver + kSentFolder + p.cAuftrag;
  return p;
}

std::string ResultFileName(const std::string& name) {
  // Cuts the last five bytes, the ".ausg", so job.ausg gives job.result; a shorter name just gets
  // ".result" added.
  return (name.size() >= 5 ? name.substr(0, name.size() - 5) : name) + ".result";
}

}  // namespace kalvento::mail
