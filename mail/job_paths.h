#pragma once

#include <string>

namespace kalvento::mail {

// The folders under the data directory.
inline constexpr const char* kOutboxFolder = "CMail\\Ausgang\\";
inline constexpr const char* kFailureFolder = "CMail\\Ausgang\\Failure\\";
inline constexpr const char* kSentFolder = "CMail\\gesendet\\";
inline constexpr const char* kJobMask = "*.ausg";

// The paths of one job, from the data directory and the job's file name. The
// replacements (".ausg" by ".result", "Ausgang" by "gesendet\" + order
// number) and the order number (the six characters before the last "_") are
// taken on the part below the data directory, so a data directory whose name
// holds such texts changes nothing.
struct JobPaths {
  std::string cMailAusName;      // the job in the outbox
  std::string cMailResName;      // its result file in the outbox
  std::string cMailFailName;     // the job in the failure folder
  std::string cMailFailure;      // its result file in the failure folder
  std::string cAuftrag;          // the order number
  std::string cMailGesendet;     // the job in its sent folder
  std::string cMailResGesendet;  // its result file there
  std::string sentFolder;        // "CMail\gesendet\" + order number under the data directory
};

// For a job whose name WhyNotSendable accepts.
JobPaths DeriveJobPaths(const std::string& cDatver, const std::string& name);

// The name of a job's result file: the job's name with its last five
// characters (".ausg" in any case) replaced by ".result".
std::string ResultFileName(const std::string& name);

}  // namespace kalvento::mail
