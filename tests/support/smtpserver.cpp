// The tests' SMTP server and its certificate (see smtpserver.h).
#include "support/smtpserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "foundation/text/encoders.h"
#include "support/loopbackserver.h"

// Runs one scripted SMTP conversation on a background thread and gives tests the means to check
// what the client sent. The certificate object writes its PEM files first; the server keeps only a
// pointer to it, so it must outlive the conversation. The server's constructor opens the listener
// and starts Serve, which reads commands through Wire, answers by the script and fills the public
// result fields. Those fields have no lock, so read them only after Wait has joined the thread.
// HeaderOf and SplitMime then take the kept message apart.
TestCertificate::TestCertificate() {
  char folder[] = "/tmp/qs-smtp-cert-XXXXXX";
  if (!mkdtemp(folder)) return;
  folder_ = folder;
  certificate_ = folder_ + "/cert.pem";
  key_ = folder_ + "/key.pem";
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  // The version field counts from zero, so 2 means X.509 v3, which the extensions below need.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from an hour ago, so a small clock difference cannot make it not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer equals subject, and the key below signs its own certificate: self-signed.
  X509_set_issuer_name(cert, name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1, DNS:localhost"},
                            std::pair{NID_basic_constraints, "critical, CA:TRUE"}}) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
  }
  // The signature covers all fields and extensions, so it has to come after them.
  X509_sign(cert, key, EVP_sha256());
  if (FILE* out = std::fopen(certificate_.c_str(), "w")) {
    PEM_write_X509(out, cert);
    std::fclose(out);
  }
  if (FILE* out = std::fopen(key_.c_str(), "w")) {
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
}

TestCertificate::~TestCertificate() {
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

SmtpTestServer::SmtpTestServer(SmtpScript script, const TestCertificate* certificate)
    : script_(std::move(script)), certificate_(certificate) {
  port_ = ListenOnLoopback(listener_);
  // Without a port no thread starts; Wait then has nothing to join.
  if (port_ == 0) return;
  thread_ = std::thread([this] { Serve(); });
}

SmtpTestServer::~SmtpTestServer() { Wait(); }

// Joins before closing, because Serve still polls and accepts on the listener. A second call does
// nothing, so a test may call it and the destructor can call it again.
void SmtpTestServer::Wait() {
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
}

namespace {

// One connection, plain or under TLS once started.
struct Wire {
  int fd = -1;
  SSL* ssl = nullptr;
  // Bytes received but not yet returned as lines; one read may bring several commands or half of
  // one.
  std::string buffered;

  bool Ready(int milliseconds) {
    // Bytes that OpenSSL has already decrypted are no longer in the socket, so poll would not
    // report them.
    if (ssl && SSL_pending(ssl) > 0) return true;
    pollfd waiting{fd, POLLIN, 0};
    return poll(&waiting, 1, milliseconds) == 1;
  }
  // A line without its CR LF; false when the client went or was silent for 10 s.
  bool ReadLine(std::string* line) {
    for (;;) {
      size_t end = buffered.find("\r\n");
      if (end != std::string::npos) {
        *line = buffered.substr(0, end);
        // "NOOP\r\nQU" gives the line "NOOP" and leaves "QU" for the next read to complete.
        buffered.erase(0, end + 2);
        return true;
      }
      if (!Ready(10000)) return false;
      char chunk[16384];
      int n = ssl ? SSL_read(ssl, chunk, sizeof chunk) : int(read(fd, chunk, sizeof chunk));
      if (n <= 0) return false;
      buffered.append(chunk, size_t(n));
    }
  }
  void Write(const std::string& text) {
    if (ssl) {
      SSL_write(ssl, text.data(), int(text.size()));
      return;
    }
    size_t done = 0;
    while (done < text.size()) {
      // send may take only part of the text, hence the loop; MSG_NOSIGNAL turns a vanished client
      // into an error instead of a SIGPIPE that would end the test program.
      ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += size_t(n);
    }
  }
};

}  // namespace

void SmtpTestServer::Serve() {
  pollfd waiting{listener_, POLLIN, 0};
  // A client that never connects holds up Wait for 15 s at most.
  if (poll(&waiting, 1, 15000) != 1) return;
  Wire wire;
  wire.fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (wire.fd < 0) return;
  SSL_CTX* context = nullptr;
  // Shared by implicit TLS and STARTTLS. Once wire.ssl is set, Wire reads and writes through it.
  auto startTls = [&]() {
    context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(context, certificate_->CertificatePath().c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(context, certificate_->KeyPath().c_str(), SSL_FILETYPE_PEM);
    wire.ssl = SSL_new(context);
    SSL_set_fd(wire.ssl, wire.fd);
    return SSL_accept(wire.ssl) == 1;
  };
  bool ok = true;
  if (script_.implicitTls) ok = startTls();
  if (ok) wire.Write("220 loopback ESMTP ready\r\n");
  std::string line;
  while (ok && wire.ReadLine(&line)) {
    commands.push_back(line);
    // Recorded before the command is acted on, so STARTTLS itself counts as sent in the clear.
    commandsUnderTls.push_back(wire.ssl != nullptr);
    std::string verb = line.substr(0, line.find(' '));
    for (char& c : verb) c = char(toupper(static_cast<unsigned char>(c)));
    if (verb == "EHLO") {
      // A hyphen after the code announces another line; the closing 250 8BITMIME has a space
      // instead.
      std::string answer = "250-loopback\r\n";
      if (script_.offerStartTls && !wire.ssl) answer += "250-STARTTLS\r\n";
      if (script_.offerAuth) answer += "250-AUTH PLAIN\r\n";
      wire.Write(answer + "250 8BITMIME\r\n");
    } else if (verb == "HELO") {
      wire.Write("250 loopback\r\n");
    } else if (verb == "STARTTLS" && script_.offerStartTls && !wire.ssl) {
      wire.Write("220 go ahead\r\n");
      // Anything sent in the clear behind STARTTLS is dropped, not read as if it had come under
      // TLS.
      wire.buffered.clear();
      ok = startTls();
    } else if (verb == "AUTH") {
      // Without an initial response the credentials come on a line of their own.
      if (line.find(' ', 5) == std::string::npos) {
        // The search from 5 skips the blank after AUTH: "AUTH PLAIN" has no further one and lands
        // here, "AUTH PLAIN abc" does not.
        wire.Write("334 \r\n");
        std::string credentials;
        if (!wire.ReadLine(&credentials)) break;
        // Joined to the AUTH entry, so both forms look alike in commands. Any credentials are
        // accepted.
        commands.back() += " " + credentials;
      }
      wire.Write("235 accepted\r\n");
    } else if (verb == "MAIL") {
      wire.Write("250 sender ok\r\n");
    } else if (verb == "RCPT") {
      // The empty check matters: find of an empty text succeeds at 0 and would refuse everyone.
      bool refused = !script_.refuseRecipient.empty() && line.find(script_.refuseRecipient) != std::string::npos;
      wire.Write(refused ? "550 no such mailbox here\r\n" : "250 recipient ok\r\n");
    } else if (verb == "DATA") {
      wire.Write("354 end with a dot\r\n");
      std::string data;
      while (wire.ReadLine(&data) && data != ".") {
        // The client doubles a leading dot: "..x" becomes ".x". A lone "." has already ended the
        // loop.
        if (!data.empty() && data[0] == '.') data.erase(0, 1);
        // The 2 is the CR LF that ReadLine removed: "abc" counts 5.
        messageBytes += data.size() + 2;
        if (script_.keepMessage) message += data + "\r\n";
      }
      if (script_.stallAfterData) {
        // Silent until the client gives up.
        while (wire.ReadLine(&data)) {}
        break;
      }
      wire.Write("250 queued\r\n");
    } else if (verb == "QUIT") {
      finished = true;
      wire.Write("221 bye\r\n");
      break;
    } else if (verb == "RSET" || verb == "NOOP") {
      wire.Write("250 ok\r\n");
    } else {
      wire.Write("502 not here\r\n");
    }
  }
  if (wire.ssl) {
    SSL_shutdown(wire.ssl);
    SSL_free(wire.ssl);
  }
  if (context) SSL_CTX_free(context);
  // SSL_free leaves a descriptor given by SSL_set_fd open, so it is closed here in either mode.
  close(wire.fd);
}

std::string HeaderOf(const std::string& headers, const std::string& name) {
  // Unfolded: a line starting with a blank continues the one before.
  std::string unfolded;
  for (size_t i = 0; i < headers.size(); ++i) {
    if (headers.compare(i, 2, "\r\n") == 0 && i + 2 < headers.size() &&
        (headers[i + 2] == ' ' || headers[i + 2] == '\t')) {
      // Skips the CR, and the loop's own step skips the LF; the blank stays, so "A: b\r\n c"
      // becomes "A: b c".
      i += 1;
      continue;
    }
    unfolded += headers[i];
  }
  // The colon keeps "Subject" from matching "Subject-Old". Case is ignored and the first match
  // wins; a missing header and an empty one both give an empty string.
  std::string wanted = name + ":";
  size_t start = 0;
  while (start < unfolded.size()) {
    size_t end = unfolded.find("\r\n", start);
    if (end == std::string::npos) end = unfolded.size();
    if (strncasecmp(unfolded.c_str() + start, wanted.c_str(), wanted.size()) == 0) {
      std::string value = unfolded.substr(start + wanted.size(), end - start - wanted.size());
      size_t first = value.find_first_not_of(' ');
      return first == std::string::npos ? std::string() : value.substr(first);
    }
    start = end + 2;
  }
  return {};
}

std::vector<MimePart> SplitMime(const std::string& message, std::string* topHeaders) {
  std::vector<MimePart> parts;
  size_t headEnd = message.find("\r\n\r\n");
  if (headEnd == std::string::npos) return parts;
  *topHeaders = message.substr(0, headEnd + 2);
  std::string type = HeaderOf(*topHeaders, "Content-Type");
  size_t at = type.find("boundary=\"");
  if (at == std::string::npos) return parts;
  // Only a quoted boundary is recognised; 10 is the length of boundary=" and the value "b1" gives
  // the delimiter "--b1".
  std::string boundary = "--" + type.substr(at + 10, type.find('"', at + 10) - at - 10);
  size_t position = message.find(boundary + "\r\n", headEnd);
  while (position != std::string::npos) {
    size_t start = position + boundary.size() + 2;
    // The CR LF before a delimiter belongs to the delimiter, so it is left out of the part.
    size_t next = message.find("\r\n" + boundary, start);
    if (next == std::string::npos) break;
    std::string whole = message.substr(start, next - start);
    size_t split = whole.find("\r\n\r\n");
    MimePart part;
    part.headers = whole.substr(0, split + 2);
    std::string encoded = split == std::string::npos ? std::string() : whole.substr(split + 4);
    std::string compact;
    for (char c : encoded)
      if (c != '\r' && c != '\n') compact += c;
    // Every part is decoded as Base64 whatever its headers say, with the line breaks taken out
    // first.
    part.body = Base64DecodeBytes(compact.c_str(), int32_t(compact.size()));
    parts.push_back(std::move(part));
    // "--" right after the delimiter marks the last one; otherwise next + 2 steps over the CR LF
    // to the delimiter that opens the next part.
    position = message.compare(next + 2 + boundary.size(), 2, "--") == 0 ? std::string::npos : next + 2;
  }
  return parts;
}
