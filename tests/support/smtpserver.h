// A one-shot SMTP server on 127.0.0.1 for the tests that send mail: it takes one
// connection, answers as its script says (STARTTLS with a certificate made for the test,
// AUTH, a refused recipient, a stall), keeps what the client sent, and stops. The message
// is kept with the dots of its lines unstuffed; a large one can be counted instead of kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// A self-signed certificate for 127.0.0.1 and localhost, made at test time in its own
// temporary folder; the client trusts it only through gSmtpTestTrustFile.
class TestCertificate {
 public:
  TestCertificate();
  ~TestCertificate();
  const std::string& CertificatePath() const { return certificate_; }
  const std::string& KeyPath() const { return key_; }

 private:
  std::string folder_, certificate_, key_;
};

struct SmtpScript {
  bool offerStartTls = false;   // needs a certificate
  bool implicitTls = false;     // TLS from the first byte (smtps)
  bool offerAuth = true;        // AUTH PLAIN in the EHLO answer
  std::string refuseRecipient;  // RCPT TO holding this text gets 550
  bool stallAfterData = false;  // the message is taken, its answer never comes
  bool keepMessage = true;      // false: only its size and peak line length are counted
};

class SmtpTestServer {
 public:
  SmtpTestServer(SmtpScript script, const TestCertificate* certificate = nullptr);
  ~SmtpTestServer();
  SmtpTestServer(const SmtpTestServer&) = delete;
  SmtpTestServer& operator=(const SmtpTestServer&) = delete;

  uint16_t Port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Waits until the one conversation is over.
  void Wait();

  // Each command line the client sent, in order ("EHLO ...", "STARTTLS", "AUTH PLAIN ...").
  std::vector<std::string> commands;
  std::vector<bool> commandsUnderTls;  // beside commands: TLS was on when it came
  std::string message;                 // the DATA, dots unstuffed, lines ending CR LF
  uint64_t messageBytes = 0;
  bool finished = false;  // the client ended with QUIT

 private:
  void Serve();
  SmtpScript script_;
  const TestCertificate* certificate_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

// The parts of a MIME message: each part's headers (lower-cased names) and decoded body.
struct MimePart {
  std::string headers;
  std::string body;
};
std::string HeaderOf(const std::string& headers, const std::string& name);
std::vector<MimePart> SplitMime(const std::string& message, std::string* topHeaders);
