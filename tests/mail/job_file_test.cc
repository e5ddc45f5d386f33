/*
 * Checks how a job file's text and name are read. SplitJob cuts the text at "|||" into recipient,
 * subject, body and attachment. WhyNotSendable gives the first reason a job cannot go out as it
 * stands. NotSendableResult builds the failure result the dispatcher writes itself. DeriveJobPaths
 * places a job's files below the data directory. Each test walks a table of cases, so a new rule
 * is one more row.
 */
#include "mail/job_file.h"

#include <gtest/gtest.h>

#include "mail/job_paths.h"

namespace kalvento::mail {
namespace {

// The subject and body that SplitJob fills in when the job text leaves them out; the cases compare
// against these exact bytes.
const std::string kSubject = "Formular f\xFCr Sterbefall";
const std::string kBody = "Formular f\xFCr Sterbefall im Anhang";

TEST(JobFileTest, FieldsAndTheirDefaults) {
  struct Case {
    std::string text;
    std::vector<std::string> job;  // recipient, subject, body, attachment
  };
  const Case cases[] = {
      {"a@b.de", {"a@b.de", kSubject, kBody, ""}},
      {"a@b.de|||Betreff", {"a@b.de", "Betreff", kBody, ""}},
      {"a@b.de||||||Text", {"a@b.de", "", "Text", ""}},
      {"a@b.de|||Betreff|||", {"a@b.de", "Betreff", kBody, ""}},
      {"a@b.de|||B|||T|||C:\\A\\x.pdf|||more|||", {"a@b.de", "B", "T", "C:\\A\\x.pdf"}},
      {" a@b.de |||  B\r\n|||T\r\nzwei|||\xE4.pdf\r\n",
       {" a@b.de ", "  B\r\n", "T\r\nzwei", "\xE4.pdf\r\n"}},
      {"a@b.de||||B", {"a@b.de", "|B", kBody, ""}},
  };
  for (const Case& c : cases) {
    MailJob job = SplitJob(c.text);
    EXPECT_EQ(
        (std::vector<std::string>{job.cMail_Adr, job.cMail_Betr, job.cMail_Body, job.cMail_Anhang}),
        c.job)
        << c.text;
  }
}

TEST(JobFileTest, WhatCannotBeSentAsItStands) {
  struct Case {
    const char* name;
    const char* text;
    const char* why;  // empty: can be sent
  };
  // The job number is the six characters before the last "_", and they need not be digits: in
  // "AB-12x_2024_7.ausg" it is "x_2024". "12345_1" has only five such characters and "1234567" has
  // no "_", so both names are refused.
  const Case cases[] = {
      {"123456_1.ausg", "a@b.de", ""},
      {"AB-12x_2024_7.ausg", "a@b.de", ""},
      {"123456_1.ausg", "", "Die Auftragsdatei ist leer."},
      {"123456_1.ausg", "|||Betreff", "Die Auftragsdatei nennt keinen Empfänger."},
      {"12345_1.ausg", "a@b.de",
       "Der Name hat keine Auftragsnummer (sechs Zeichen vor dem letzten „_“)."},
      {"1234567.ausg", "a@b.de",
       "Der Name hat keine Auftragsnummer (sechs Zeichen vor dem letzten „_“)."},
      {"123456_1.AUSG", "a@b.de", "Die Endung ist nicht „.ausg“ in Kleinbuchstaben."},
      {"123456_1.Ausg", "a@b.de", "Die Endung ist nicht „.ausg“ in Kleinbuchstaben."},
      {"x.ausgabe_123456_1.ausg", "a@b.de", "Der Name enthält „.ausg“ vor der Endung."},
      {"ab\\123456_1.ausg", "a@b.de", "Der Name enthält einen umgekehrten Schrägstrich."},
  };
  for (const Case& c : cases) EXPECT_EQ(WhyNotSendable(c.name, c.text), c.why) << c.name;
}

// Quotes and backslashes in the reason are escaped and lines end in CRLF, so the result reads as
// JSON with status "failure".
TEST(JobFileTest, TheDispatchersOwnResultFileReadsAsAFailure) {
  EXPECT_EQ(NotSendableResult("Der Name enthält \"x\\y\"."),
            "{\r\n  \"status\": \"failure\",\r\n  \"reason\": \"Der Name enthält "
            "\\\"x\\\\y\\\".\"\r\n}\r\n");
}

TEST(JobPathsTest, DerivedBelowTheDataDirectory) {
  struct Case {
    std::string cDatver;
    std::string name;
    JobPaths p;
  };
  // Every path is cDatver plus fixed folders. The job number, cut out as in WhyNotSendable, names
  // the job's folder below "gesendet", so "A_B_CDEFGH_7" goes to "CDEFGH".
  const Case cases[] = {
      {"C:\\LUMO\\",
       "123456_0001.ausg",
       {"C:\\LUMO\\CMail\\Ausgang\\123456_0001.ausg",
        "C:\\LUMO\\CMail\\Ausgang\\123456_0001.result",
        "C:\\LUMO\\CMail\\Ausgang\\Failure\\123456_0001.ausg",
        "C:\\LUMO\\CMail\\Ausgang\\Failure\\123456_0001.result", "123456",
        "C:\\LUMO\\CMail\\gesendet\\123456\\123456_0001.ausg",
        "C:\\LUMO\\CMail\\gesendet\\123456\\123456_0001.result",
        "C:\\LUMO\\CMail\\gesendet\\123456"}},
      // A data directory holding "Ausgang", ".ausg" and "_" changes nothing below it.
      {"D:\\Ausgang_x.ausg\\",
       "A_B_CDEFGH_7.ausg",
       {"D:\\Ausgang_x.ausg\\CMail\\Ausgang\\A_B_CDEFGH_7.ausg",
        "D:\\Ausgang_x.ausg\\CMail\\Ausgang\\A_B_CDEFGH_7.result",
        "D:\\Ausgang_x.ausg\\CMail\\Ausgang\\Failure\\A_B_CDEFGH_7.ausg",
        "D:\\Ausgang_x.ausg\\CMail\\Ausgang\\Failure\\A_B_CDEFGH_7.result", "CDEFGH",
        "D:\\Ausgang_x.ausg\\CMail\\gesendet\\CDEFGH\\A_B_CDEFGH_7.ausg",
        "D:\\Ausgang_x.ausg\\CMail\\gesendet\\CDEFGH\\A_B_CDEFGH_7.result",
        "D:\\Ausgang_x.ausg\\CMail\\gesendet\\CDEFGH"}},
  };
  for (const Case& c : cases) {
    JobPaths p = DeriveJobPaths(c.cDatver, c.name);
    EXPECT_EQ(p.cMailAusName, c.p.cMailAusName);
    EXPECT_EQ(p.cMailResName, c.p.cMailResName);
    EXPECT_EQ(p.cMailFailName, c.p.cMailFailName);
    EXPECT_EQ(p.cMailFailure, c.p.cMailFailure);
    EXPECT_EQ(p.cAuftrag, c.p.cAuftrag);
    EXPECT_EQ(p.cMailGesendet, c.p.cMailGesendet);
    EXPECT_EQ(p.cMailResGesendet, c.p.cMailResGesendet);
    EXPECT_EQ(p.sentFolder, c.p.sentFolder);
  }
  // The extension is replaced whatever its case.
  EXPECT_EQ(ResultFileName("123456_1.AUSG"), "123456_1.result");
}

}  // namespace
}  // namespace kalvento::mail
