// Mail sent by SMTP to one-shot servers on this machine: the message read back part by part,
// the server text judged before anything connects, TLS before any password, a refused
// recipient, a stalled server, the user's Stop, and texts that try to add headers.
#include "foundation/smtp/smtp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text/encoders.h"
#include "foundation/net/http.h"
#include "foundation/core/log.h"
#include "support/smtpserver.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace smtp_test {
namespace {

class Smtp : public testing::Test {
 protected:
  // Both settings are globals shared by all tests, so a short timeout or a trusted test
  // certificate would carry over into the next test. TearDown also runs when an ASSERT has ended
  // the test early.
  void TearDown() override {
    gDownloadTimeouts = {};
    gSmtpTestTrustFile.clear();
  }
  // Builds the smallest mail that can be sent, with no user or password, so no login is asked for.
  // Tests then change only the fields they are about.
  SmtpMail MailTo(const SmtpTestServer& server, const std::string& recipients = "ann@example.com") {
    SmtpMail mail;
    mail.server = server.Address();
    mail.from = "office@example.com";
    mail.recipients = recipients;
    mail.subject = "Statement";
    mail.text = "Hello";
    return mail;
  }
  TempFolder folder_{"smtp"};
};

// Asks whether a command starts with the verb; rfind with position 0 looks nowhere else in the
// text. Call it after Wait(), when the conversation is over.
bool Sent(const SmtpTestServer& server, const std::string& verb) {
  for (const std::string& command : server.commands)
    if (command.rfind(verb, 0) == 0) return true;
  return false;
}

TEST(SmtpServerText, IsJudgedBeforeAnythingConnects) {
  struct Case {
    const char* text;
    bool good;
    const char* url;
    bool implicitTls, loopback;
  } cases[] = {
      {"mail.example.com", true, "smtp://mail.example.com:25", false, false},
      {"mail.example.com:587", true, "smtp://mail.example.com:587", false, false},
      {"mail.example.com:465", true, "smtps://mail.example.com:465", true, false},
      {"smtps://mail.example.com", true, "smtps://mail.example.com:465", true, false},
      {"SMTP://mail.example.com:2525/", true, "smtp://mail.example.com:2525", false, false},
      {" 127.0.0.1:2525 ", true, "smtp://127.0.0.1:2525", false, true},
      {"localhost", true, "smtp://localhost:25", false, true},
      {"[::1]:25", true, "smtp://[::1]:25", false, true},
      {"127.example.com", true, "smtp://127.example.com:25", false, false},
      {"", false, "", false, false},
      {"http://mail.example.com", false, "", false, false},
      {"user@mail.example.com", false, "", false, false},
      {"mail.example.com:0", false, "", false, false},
      {"mail.example.com:65536", false, "", false, false},
      {"mail.example.com:", false, "", false, false},
      {"mail.example.com:25x", false, "", false, false},
      {"mail.example.com/evil", false, "", false, false},
      {"mail.example.com\r\nRCPT", false, "", false, false},
      {"-bad.example.com", false, "", false, false},
  };
  for (const Case& c : cases) {
    SmtpServer server;
    std::string reason;
    EXPECT_EQ(JudgeSmtpServer(c.text, &server, &reason), c.good) << c.text;
    // For a refused text only the reason counts, so the empty url in those rows is never compared.
    if (!c.good) {
      EXPECT_FALSE(reason.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(server.url, c.url) << c.text;
    EXPECT_EQ(server.implicitTls, c.implicitTls) << c.text;
    EXPECT_EQ(server.loopback, c.loopback) << c.text;
  }
}

TEST(MailAddresses, SplitAtCommasAndSemicolonsEachStrict) {
  std::vector<MailAddress> got;
  std::string bad;
  // The comma inside the quotes belongs to the name and doesn't split, and the last semicolon
  // doesn't add an empty entry, so three addresses come out.
  ASSERT_TRUE(ParseMailAddresses("ann@example.com, Bob Brown <bob@example.com>;\"Smith, Jo\" <jo@example.org>;", &got, &bad));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].address, "ann@example.com");
  EXPECT_EQ(got[1].name, "Bob Brown");
  EXPECT_EQ(got[1].address, "bob@example.com");
  EXPECT_EQ(got[2].name, "Smith, Jo");
  EXPECT_EQ(got[2].address, "jo@example.org");

  // Each bad text is put behind a good address, so one bad entry has to fail the whole list.
  for (const char* text : {"ann", "ann@", "@example.com", "ann@@example.com", "ann@exa mple.com", "a..b@example.com",
                           ".a@example.com", "ann@-example.com", "ann@example..com", "Ann <ann@example.com> extra",
                           "Ann <ann@example.com", "ann@example.com\r\nBcc: x@evil.com", "jos\xC3\xA9@example.com",
                           "<ann@example.com>>"}) {
    got.clear();
    // Emptied each time, so that a text left from the round before can't pass for this one's.
    bad.clear();
    EXPECT_FALSE(ParseMailAddresses(std::string("ok@example.com, ") + text, &got, &bad)) << text;
    EXPECT_FALSE(bad.empty()) << text;
  }
}

TEST(MailHeaders, LineBreaksBecomeBlanksAndOthersAreEncodedWords) {
  // The carriage return and the line feed become one blank each, hence the two blanks in the
  // result.
  EXPECT_EQ(OneLineHeaderText("Invoice\r\nBcc: evil@example.com"), "Invoice  Bcc: evil@example.com");
  EXPECT_EQ(EncodeHeaderWords("Plain subject"), "Plain subject");
  std::string encoded = EncodeHeaderWords(std::string(40, 'x') + "\xE2\x82\xAC" + "\nBcc: x");
  EXPECT_EQ(encoded.rfind("=?UTF-8?B?", 0), 0u);
  for (size_t at = encoded.find('\n'); at != std::string::npos; at = encoded.find('\n', at + 1))
    EXPECT_EQ(encoded.substr(at - 1, 3), "\r\n ");  // only folding breaks the line
  // Takes the header apart at its folds, each three bytes long, and measures the pieces: RFC 2047
  // allows an encoded word at most 75 characters.
  for (size_t start = 0; start < encoded.size();) {
    size_t end = encoded.find("\r\n ", start);
    std::string word = encoded.substr(start, end == std::string::npos ? std::string::npos : end - start);
    EXPECT_LE(word.size(), 75u);
    start = end == std::string::npos ? encoded.size() : end + 3;
  }
}

TEST_F(Smtp, TheMessageReadsBackWholeOverPlainLoopback) {
  SmtpTestServer server({.offerAuth = false});
  std::string bytes;
  // Seven shares no factor with 256, so the low byte runs through all 256 values, NUL and line
  // breaks among them.
  for (int i = 0; i < 5000; ++i) bytes += char(i * 7);
  bytes += "\r\n.\r\n.after a dot\r\n";  // would end DATA early were it not encoded
  std::string path = folder_.MakeFile("report.bin", bytes);
  SmtpMail mail = MailTo(server, "Ann Lee <ann@example.com>; \"O'Neil, Bo\" <bo@example.com>");
  // Adds the sender as a third recipient, which shows below as a RCPT command but not in any
  // header.
  mail.copySender = true;
  mail.subject = "Relev\xC3\xA9 de compte\r\nBcc: evil@example.com";
  // Mixes a lone CR, a lone LF and a CRLF, and each must arrive as one CRLF.
  mail.text = "Line one\rLine two\nLine three\r\nEnd";
  mail.attachmentPath = path;
  mail.attachmentName = "Relev\xC3\xA9 \"mars\".pdf";
  std::string reason;
  ASSERT_EQ(SendSmtpMail(mail, &reason), 0) << reason;
  // The server's fields are read only after this, when its side of the conversation has ended.
  server.Wait();
  EXPECT_TRUE(server.finished);

  std::vector<std::string> rcpts;
  for (const std::string& command : server.commands)
    if (command.rfind("RCPT TO:", 0) == 0) rcpts.push_back(command.substr(8));
  EXPECT_EQ(rcpts, (std::vector<std::string>{"<ann@example.com>", "<bo@example.com>", "<office@example.com>"}));

  std::string headers;
  // Part 0 is the text and part 1 the attachment; the headers of the message itself come back
  // separately.
  std::vector<MimePart> parts = SplitMime(server.message, &headers);
  ASSERT_EQ(parts.size(), 2u) << server.message.substr(0, 2000);
  EXPECT_EQ(HeaderOf(headers, "From"), "office@example.com");
  EXPECT_EQ(HeaderOf(headers, "Reply-To"), "office@example.com");
  EXPECT_EQ(HeaderOf(headers, "To"), "\"Ann Lee\" <ann@example.com>, \"O'Neil, Bo\" <bo@example.com>");
  EXPECT_EQ(HeaderOf(headers, "Bcc"), "");  // the blind copy is in the envelope only
  std::string subject = HeaderOf(headers, "Subject");
  ASSERT_EQ(subject.rfind("=?UTF-8?B?", 0), 0u);
  std::string decoded;
  // A long subject may be spread over several encoded words, so each one is decoded and the bytes
  // are joined. The opening "=?UTF-8?B?" is 10 characters long, which is where the 10 in the
  // offsets comes from.
  for (size_t at = subject.find("=?UTF-8?B?"); at != std::string::npos; at = subject.find("=?UTF-8?B?", at + 1)) {
    size_t end = subject.find("?=", at + 10);
    decoded += Base64DecodeBytes(subject.c_str() + at + 10, int32_t(end - at - 10));
  }
  EXPECT_EQ(decoded, "Relev\xC3\xA9 de compte  Bcc: evil@example.com");

  EXPECT_NE(HeaderOf(parts[0].headers, "Content-Type").find("text/plain; charset=UTF-8"), std::string::npos);
  EXPECT_EQ(parts[0].body, "Line one\r\nLine two\r\nLine three\r\nEnd");
  EXPECT_EQ(parts[1].body, bytes);
  std::string disposition = HeaderOf(parts[1].headers, "Content-Disposition");
  // The name travels percent-encoded as UTF-8: é is %C3%A9, a blank %20 and a quotation mark %22.
  EXPECT_NE(disposition.find("filename*=UTF-8''Relev%C3%A9%20%22mars%22.pdf"), std::string::npos) << disposition;
  // The type follows the name given for the attachment, which ends in .pdf, and not the file on
  // disk, which is report.bin.
  EXPECT_NE(HeaderOf(parts[1].headers, "Content-Type").find("application/pdf"), std::string::npos);
}

// Puts line breaks into the recipient's name, the subject and the attachment's name. Each must
// stay inside its own header, with the breaks in subject and recipient name turned into blanks.
TEST_F(Smtp, SubjectsAndNamesCannotAddHeaders) {
  SmtpTestServer server({.offerAuth = false});
  SmtpMail mail = MailTo(server, "Ann\r\nBcc: evil@example.com <ann@example.com>");
  mail.subject = "Invoice\r\nBcc: evil@example.com";
  mail.attachmentPath = folder_.MakeFile("a.txt", "x");
  // The quotation mark would end the quoted file name, and the empty line would end the part's
  // headers and start its body.
  mail.attachmentName = "a.txt\"\r\nX-Evil: 1\r\n\r\nbody";
  std::string reason;
  ASSERT_EQ(SendSmtpMail(mail, &reason), 0) << reason;
  server.Wait();
  std::string headers;
  std::vector<MimePart> parts = SplitMime(server.message, &headers);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(HeaderOf(headers, "Bcc"), "");
  EXPECT_EQ(HeaderOf(headers, "Subject"), "Invoice  Bcc: evil@example.com");
  EXPECT_EQ(HeaderOf(headers, "To"), "\"Ann  Bcc: evil@example.com\" <ann@example.com>");
  EXPECT_EQ(HeaderOf(parts[1].headers, "X-Evil"), "");
  EXPECT_EQ(parts[1].body, "x");
  // The envelope is checked as well: the address hidden in the texts must not turn up in any
  // command.
  for (const std::string& command : server.commands) EXPECT_EQ(command.find("evil"), std::string::npos) << command;
}

TEST_F(Smtp, StartTlsComesBeforeTheLogin) {
  TestCertificate certificate;
  // Makes the test's own certificate trusted. It has to be set before sending, and TearDown clears
  // it.
  gSmtpTestTrustFile = certificate.CertificatePath();
  SmtpTestServer server({.offerStartTls = true}, &certificate);
  SmtpMail mail = MailTo(server);
  mail.user = "office";
  mail.password = "s3cret";
  std::string reason;
  ASSERT_EQ(SendSmtpMail(mail, &reason), 0) << reason;
  server.Wait();
  // Positions are stored plus one, so 0 means the command was never seen. Since tls must be above
  // 0 and auth above tls, the checks below also prove that a login took place.
  size_t tls = 0, auth = 0;
  for (size_t i = 0; i < server.commands.size(); ++i) {
    if (server.commands[i] == "STARTTLS") tls = i + 1;
    if (server.commands[i].rfind("AUTH", 0) == 0) {
      auth = i + 1;
      EXPECT_TRUE(server.commandsUnderTls[i]);
    }
  }
  EXPECT_GT(tls, 0u);
  EXPECT_GT(auth, tls);
  EXPECT_TRUE(server.finished);
}

TEST_F(Smtp, ImplicitTlsWorksAndAnUntrustedCertificateIsRefused) {
  TestCertificate certificate;
  {
    gSmtpTestTrustFile = certificate.CertificatePath();
    SmtpTestServer server({.implicitTls = true}, &certificate);
    SmtpMail mail = MailTo(server);
    // The scheme asks for TLS from the first byte, without relying on the port number to say so.
    mail.server = "smtps://" + server.Address();
    std::string reason;
    EXPECT_EQ(SendSmtpMail(mail, &reason), 0) << reason;
    server.Wait();
    EXPECT_TRUE(server.finished);
  }
  {
    gSmtpTestTrustFile.clear();  // the system's trust only: the test's certificate is no one's
    SmtpTestServer server({.offerStartTls = true}, &certificate);
    SmtpMail mail = MailTo(server);
    mail.user = "office";
    mail.password = "s3cret";
    std::string reason;
    // Any failure will do here; what counts is that it comes before the password and the sender
    // are given away.
    EXPECT_NE(SendSmtpMail(mail, &reason), 0);
    server.Wait();
    EXPECT_FALSE(Sent(server, "AUTH"));
    EXPECT_FALSE(Sent(server, "MAIL"));
  }
}

TEST_F(Smtp, NoPasswordGoesToAServerWithoutStartTls) {
  // With default options the server offers no STARTTLS. The mail has a password, so sending must
  // fail rather than go on in plain text, even on loopback.
  SmtpTestServer server({});
  SmtpMail mail = MailTo(server);
  mail.user = "office";
  mail.password = "s3cret";
  std::string reason;
  EXPECT_EQ(SendSmtpMail(mail, &reason), 64);  // libcurl: TLS was required but not offered
  EXPECT_NE(reason.find("does not offer TLS"), std::string::npos) << reason;
  server.Wait();
  EXPECT_FALSE(Sent(server, "AUTH"));
  EXPECT_FALSE(Sent(server, "MAIL"));
}

TEST_F(Smtp, ARefusedRecipientFailsTheSendBeforeAnyData) {
  // The first recipient is accepted and the second refused. The whole mail must then fail, with
  // the server's 550 in the reason, and not go to the first one alone.
  SmtpTestServer server({.refuseRecipient = "nobody@"});
  std::string reason;
  EXPECT_NE(SendSmtpMail(MailTo(server, "ann@example.com, nobody@example.com"), &reason), 0);
  EXPECT_NE(reason.find("550"), std::string::npos) << reason;
  server.Wait();
  EXPECT_FALSE(Sent(server, "DATA"));
}

TEST_F(Smtp, AStalledServerIsLeftAfterTheTimeout) {
  // One second instead of the usual limit keeps the test short; TearDown puts the default back.
  gDownloadTimeouts.lowSpeedSeconds = 1;
  SmtpTestServer server({.stallAfterData = true});
  std::string reason;
  EXPECT_EQ(SendSmtpMail(MailTo(server), &reason), 28) << reason;  // libcurl: timed out
  server.Wait();
}

TEST_F(Smtp, StopEndsTheSend) {
  SmtpTestServer server({.keepMessage = false});
  // Four MiB (4 << 20 bytes) keep the transfer going long enough for the callback to be asked a
  // third time.
  std::string path = folder_.MakeFile("big.bin", std::string(4 << 20, 'x'));
  SmtpMail mail = MailTo(server);
  mail.attachmentPath = path;
  int asked = 0;
  // Answers no twice and then yes, so the stop comes while sending is under way. It holds a
  // reference to asked, which must outlive the call.
  mail.stopped = [&asked] { return ++asked > 2; };
  std::string reason;
  EXPECT_EQ(SendSmtpMail(mail, &reason), kSmtpStopped);
  server.Wait();
  EXPECT_FALSE(server.finished);
}

TEST_F(Smtp, BadTextsAreRefusedByNameAndTheStandardHandlerLogsTheOutcome) {
  struct Case {
    const char* server;
    const char* from;
    const char* recipients;
    const char* attachment;
    const char* named;
  } cases[] = {
      {"127.0.0.1:1", "office@example.com", "ann@example.com, ann.example.com", "", "ann.example.com"},
      {"127.0.0.1:1", "office@example.com", "", "", "no recipients"},
      {"127.0.0.1:1", "office@example.com\r\nX: y", "ann@example.com", "", "sender"},
      {"127.0.0.1:1", "office@example.com", "ann@example.com", "/no/such/file.pdf", "/no/such/file.pdf"},
      {"", "office@example.com", "ann@example.com", "", "no SMTP server"},
  };
  for (const Case& c : cases) {
    SmtpMail mail;
    mail.server = c.server;
    mail.from = c.from;
    mail.recipients = c.recipients;
    mail.attachmentPath = c.attachment;
    std::string reason;
    EXPECT_EQ(SendSmtpMail(mail, &reason), kSmtpRefused) << c.recipients;
    EXPECT_NE(reason.find(c.named), std::string::npos) << reason;
    // Without this, the message found below could be one that an earlier call had logged.
    // StandardSendSMTPMail's outcome is read from the log here, for failure and for success alike.
    ClearLastError();
    StandardSendSMTPMail(mail);
    EXPECT_NE(GetLastErrorFromLog().find(c.named), std::string::npos) << GetLastErrorFromLog();
  }
  SmtpTestServer server({});
  ClearLastError();
  StandardSendSMTPMail(MailTo(server));
  EXPECT_NE(GetLastErrorFromLog().find("Email was sent successfully"), std::string::npos) << GetLastErrorFromLog();
}

}  // namespace
}  // namespace smtp_test
}  // namespace qs_test
