// Sending mail by SMTP with libcurl: the program's own mail handler, used when the user
// switched SMTP on. The server preference is judged before anything connects: port 465 is
// TLS from the start, any other port must switch to TLS with STARTTLS, certificates and
// host names are checked, and only a server on this machine may be spoken to in the clear,
// never with a user name or password. The message is MIME: the text as UTF-8, the file as a
// base64 part read in small pieces while it goes out, so a large file is never held whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int16_t kSmtpStopped = -128;  // the user stopped the send
inline constexpr int16_t kSmtpRefused = -50;   // the server, an address or the file was refused
                                               // before anything connected

// Where and how to connect, judged from the preference text.
struct SmtpServer {
  std::string url;          // smtp://host:port or smtps://host:port
  bool implicitTls = false;  // port 465 or smtps://
  bool loopback = false;     // 127.x.x.x, localhost or [::1]
};

// host[:port], optionally after "smtp://" or "smtps://"; without a port 25 (465 for smtps).
// A server elsewhere than this machine, or any server when credentials are given, must
// use TLS. False with the reason for a text that names no server plainly.
bool JudgeSmtpServer(const std::string& text, SmtpServer* server, std::string* reason);

struct MailAddress {
  std::string name;     // the display name, may be empty
  std::string address;  // local@domain
};

// Whether the text is one plain address: local@domain, ASCII, no blanks or controls.
bool IsPlainMailAddress(const std::string& address);
// The recipients text split at "," and ";" (outside quotes and angle brackets), each part
// bare or "Name <address>"; empty parts are skipped. False with the bad part in `bad`.
bool ParseMailAddresses(const std::string& text, std::vector<MailAddress>* addresses, std::string* bad);

// CR and LF become blanks: a header text can never start a header of its own.
std::string OneLineHeaderText(const std::string& text);
// A header's text: as it is when printable ASCII, else RFC 2047 encoded words (UTF-8, B),
// folded so that no line passes 76 characters.
std::string EncodeHeaderWords(const std::string& text);

struct SmtpMail {
  std::string server;  // the preference text
  std::string user;    // empty: no login
  std::string password;
  std::string from;        // the sender and reply-to address
  std::string recipients;   // as ParseMailAddresses reads it
  bool copySender = false;  // a blind copy to the sender (the user's "send me a copy")
  std::string subject;
  std::string text;            // the message; line ends become CR LF
  std::string attachmentPath;  // empty: no attachment
  std::string attachmentName;  // the name the receiver sees; empty: the file's own
  // Asked while the message goes out; true stops it (kSmtpStopped).
  std::function<bool()> stopped;
};

// The whole message as it goes to the server, the attachment read through `read`
// (bytes into the buffer, 0 at its end, -1 on failure); for tests and the sender.
class MimeStream {
 public:
  MimeStream(const SmtpMail& mail, const std::vector<MailAddress>& to, int attachmentFd);
  // Up to size bytes of the message; 0 at its end, -1 when the file could not be read.
  long Read(char* buffer, size_t size);

 private:
  bool Refill();
  std::string pending_;
  size_t offset_ = 0;
  int fd_ = -1;
  int stage_ = 0;
  std::string tail_;
  std::string boundary_;
};

// Sends the mail: 0, or the error (libcurl's code, kSmtpStopped, kSmtpRefused) with the
// reason in `reason`. The password is never logged.
int16_t SendSmtpMail(const SmtpMail& mail, std::string* reason);

// The program's standard handler: sends and logs "Email was sent successfully" or the
// reason as an error, so that the caller reads the outcome from the last logged error.
void StandardSendSMTPMail(const SmtpMail& mail);

// Certificates trusted besides the system's, for tests that run a server with a
// certificate of their own; the program never sets it.
extern std::string gSmtpTestTrustFile;
