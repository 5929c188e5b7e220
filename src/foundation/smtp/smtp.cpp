// The SMTP sender. Everything the user or a document supplies (the server text, the
// addresses, the subject, the attachment's name) is judged or made safe here before
// libcurl sees it; libcurl speaks the protocol, does STARTTLS and checks certificates.
#include "foundation/smtp/smtp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>

#include "foundation/net/libcurl.h"
#include "foundation/text/encoders.h"
#include "foundation/net/http.h"
#include "foundation/core/log.h"

std::string gSmtpTestTrustFile;

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool IsPrintableAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

// RFC 5322 atext: what an unquoted local part may hold besides dots.
bool IsAtext(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating zero of the set, so a zero byte needs the test of its own.
  return std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr && c != 0;
}

}  // namespace

// Works on a trimmed copy and cuts it into scheme, host and port. The server is written only after
// the last check, so a refusal leaves it as it was.
bool JudgeSmtpServer(const std::string& given, SmtpServer* server, std::string* reason) {
  auto refuse = [&](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  std::string text = Trimmed(given);
  bool smtps = false;
  if (StartsWithNoCase(text, "smtps://")) {
    smtps = true;
    text.erase(0, 8);
  } else if (StartsWithNoCase(text, "smtp://")) {
    text.erase(0, 7);
  }
  // One closing slash is forgiven. Anything longer after the host, such as mail/x or mail:25/x,
  // keeps its slash and fails the host or port check.
  if (!text.empty() && text.back() == '/') text.pop_back();
  if (text.empty()) return refuse("no SMTP server is set");
  std::string host, port;
  if (text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string::npos) return refuse("the SMTP server is not a host name");
    host = text.substr(0, close + 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') return refuse("the SMTP server is not a host name");
      port = text.substr(close + 2);
    }
    if (host != "[::1]") {
      for (char c : host.substr(1, host.size() - 2))
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
          return refuse("the SMTP server is not a host name");
    }
  } else {
    // Splitting at the first colon also refuses an IPv6 address without brackets: ::1 leaves an
    // empty host, and fe80::1 leaves ":1" as the port. A scheme other than the two above leaves a
    // port that starts with slashes.
    size_t colon = text.find(':');
    host = text.substr(0, colon);
    if (colon != std::string::npos) port = text.substr(colon + 1);
    if (host.empty() || host.size() > 253 || host[0] == '-' || host[0] == '.')
      return refuse("the SMTP server is not a host name");
    for (char c : host)
      if (!IsHostChar(c)) return refuse("the SMTP server is not a host name");
  }
  long number = smtps ? 465 : 25;
  // The search after the host catches "mail:", a colon with no digits behind it, which would
  // otherwise silently get the default port.
  if (!port.empty() || text.find(':', host.size()) != std::string::npos) {
    // Five digits at most keep the sum below 100000, so it cannot overflow before the range test.
    if (port.empty() || port.size() > 5) return refuse("the SMTP server's port is not a number from 1 to 65535");
    number = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return refuse("the SMTP server's port is not a number from 1 to 65535");
      number = number * 10 + (c - '0');
    }
    if (number < 1 || number > 65535) return refuse("the SMTP server's port is not a number from 1 to 65535");
  }
  // Port 465 means TLS from the start even after an smtp prefix, and the scheme in the URL is
  // rewritten to match.
  server->implicitTls = smtps || number == 465;
  server->loopback = IsLoopbackHost(host.c_str());
  server->url = std::string(server->implicitTls ? "smtps://" : "smtp://") + host + ":" + std::to_string(number);
  return true;
}

// The last @ divides the address, so a second one falls into the local part and is refused there.
// The position of the @ is also the local part's length, which is why it is held to 64.
bool IsPlainMailAddress(const std::string& address) {
  size_t at = address.rfind('@');
  if (at == std::string::npos || at == 0 || at > 64 || address.size() > 254) return false;
  std::string local = address.substr(0, at), domain = address.substr(at + 1);
  if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string::npos) return false;
  for (char c : local)
    if (c != '.' && !IsAtext(c)) return false;
  if (domain.empty() || domain.size() > 253) return false;
  size_t start = 0;
  // The bound includes the size itself: for the domain "a." start becomes 2, equal to the size,
  // and the empty label after the dot is seen and refused. A single label such as localhost
  // passes.
  while (start <= domain.size()) {
    size_t dot = domain.find('.', start);
    std::string label = domain.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!IsHostChar(c) || c == '.') return false;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return true;
}

// First splits the text at the separators, then judges each part. Good addresses are appended to
// what the vector already holds, and those before a bad part stay in it when the result is false.
bool ParseMailAddresses(const std::string& text, std::vector<MailAddress>* addresses, std::string* bad) {
  std::vector<std::string> parts;
  std::string part;
  bool quoted = false, angled = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // An escaped character is copied with its backslash, so an escaped quote does not end the
    // quoted name and let a comma inside it split the part. The backslash goes when the name is
    // unquoted below.
    if (quoted && c == '\\' && i + 1 < text.size()) {
      part += c;
      part += text[++i];
      continue;
    }
    if (c == '"' && !angled) quoted = !quoted;
    else if (c == '<' && !quoted) angled = true;
    else if (c == '>' && !quoted) angled = false;
    if ((c == ',' || c == ';') && !quoted && !angled) {
      parts.push_back(part);
      part.clear();
      continue;
    }
    part += c;
  }
  parts.push_back(part);
  for (const std::string& raw : parts) {
    std::string one = Trimmed(OneLineHeaderText(raw));
    if (one.empty()) continue;
    MailAddress address;
    size_t open = one.find('<');
    if (open != std::string::npos) {
      size_t close = one.find('>', open);
      if (close == std::string::npos || close + 1 != one.size()) {
        if (bad) *bad = one;
        return false;
      }
      address.address = one.substr(open + 1, close - open - 1);
      std::string name = Trimmed(one.substr(0, open));
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        std::string unquoted;
        for (size_t i = 1; i + 1 < name.size(); ++i) {
          // The bound stops a backslash just before the closing quote from skipping onto that
          // quote; such a backslash is kept as itself.
          if (name[i] == '\\' && i + 2 < name.size()) ++i;
          unquoted += name[i];
        }
        name = unquoted;
      }
      address.name = name;
    } else {
      address.address = one;
    }
    // Only the address is judged; the display name may hold anything here and is quoted or encoded
    // by FormatAddress.
    if (!IsPlainMailAddress(address.address)) {
      if (bad) *bad = one;
      return false;
    }
    addresses->push_back(std::move(address));
  }
  return true;
}

std::string OneLineHeaderText(const std::string& text) {
  std::string line = text;
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  return line;
}

std::string EncodeHeaderWords(const std::string& given) {
  std::string text = OneLineHeaderText(given);
  if (IsPrintableAscii(text)) return text;
  // 45 bytes make 60 base64 characters: with "=?UTF-8?B?" and "?=" a word stays within 75.
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    // When byte 45 belongs to a character that starts at 44, end moves back to 44 and the next
    // word starts there. A run of nothing but continuation bytes still leaves one byte for the
    // word, so the loop advances.
    size_t end = std::min(text.size(), start + 45);
    // Never split a UTF-8 sequence between two words.
    while (end < text.size() && end > start + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    // The blank after CR LF continues the header line. Readers drop the space between neighbouring
    // encoded words, so the text joins up without a gap.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64EncodeBytes(text.data() + start, int32_t(end - start)) + "?=";
    start = end;
  }
  return out;
}

namespace {

// The address goes in unchanged, so it must have passed IsPlainMailAddress, as the ones from
// ParseMailAddresses have.
std::string FormatAddress(const MailAddress& address) {
  if (address.name.empty()) return address.address;
  std::string name = OneLineHeaderText(address.name);
  if (!IsPrintableAscii(name)) return EncodeHeaderWords(name) + " <" + address.address + ">";
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\" <" + address.address + ">";
}

std::string DateHeader() {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // Minutes east of UTC. The sign is printed separately and the digits come from the absolute
  // value: -12600 seconds make -210 minutes and "-0330".
  long offset = local.tm_gmtoff / 60;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday], local.tm_mday,
                kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
  return text;
}

std::string RandomHex(int bytes) {
  std::random_device device;
  std::string out;
  for (int i = 0; i < bytes; ++i) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", unsigned(device() & 0xFF));
    out += digits;
  }
  return out;
}

// Only the part after the last dot counts, in upper or lower case: "a.b.PDF" is application/pdf.
// No dot or an unknown extension gives the general binary type.
std::string ContentTypeOfName(const std::string& name) {
  size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  static const struct {
    const char* extension;
    const char* type;
  } kTypes[] = {{"pdf", "application/pdf"}, {"txt", "text/plain"},       {"csv", "text/csv"},
                {"html", "text/html"},      {"htm", "text/html"},        {"xml", "application/xml"},
                {"png", "image/png"},       {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
                {"zip", "application/zip"}};
  for (const auto& known : kTypes)
    if (extension == known.extension) return known.type;
  return "application/octet-stream";
}

// The attachment's name parameters: a quoted name when plain ASCII, else RFC 2231's
// UTF-8 form beside an ASCII stand-in for readers that know only the plain one.
std::string NameParameter(const char* key, const std::string& name) {
  std::string fallback;
  // Works by byte, so one two-byte letter becomes two underscores. Quotes and backslashes are
  // replaced too, as they would end or alter the quoted value.
  for (unsigned char c : name) fallback += (c < 0x20 || c > 0x7e || c == '"' || c == '\\') ? '_' : char(c);
  std::string plain = std::string(key) + "=\"" + fallback + "\"";
  if (IsPrintableAscii(name)) return plain;
  return plain + ";\r\n " + key + "*=UTF-8''" + URLEncode(name, '%');
}

std::string CrlfText(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Leaf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// That is 3648 bytes, also a multiple of 3, so a full chunk encodes without padding in the middle
// of the part. Refill depends on it.
constexpr size_t kBase64Chunk = 57 * 64;  // whole 76-character lines of base64

}  // namespace

// Builds all the text before the attachment's bytes in pending_; Read hands that out and calls
// Refill for the rest. stage_ is 1 while the file is still to be read, 2 when only the closing
// boundary is left and 3 once that is in pending_. The descriptor is borrowed: the caller keeps it
// open while reading and closes it.
MimeStream::MimeStream(const SmtpMail& mail, const std::vector<MailAddress>& to, int attachmentFd)
    : fd_(attachmentFd) {
  // Both parts go out as base64, whose alphabet has no underscore, so the boundary cannot occur
  // inside them.
  boundary_ = "=_quillstack_" + RandomHex(12);
  std::string from = OneLineHeaderText(mail.from);
  size_t at = from.rfind('@');
  std::string head = "Date: " + DateHeader() + "\r\n";
  head += "From: " + from + "\r\n";
  head += "Reply-To: " + from + "\r\n";
  std::string list;
  for (const MailAddress& address : to) list += (list.empty() ? "" : ",\r\n ") + FormatAddress(address);
  if (!list.empty()) head += "To: " + list + "\r\n";
  head += "Subject: " + EncodeHeaderWords(mail.subject) + "\r\n";
  head += "Message-ID: <" + RandomHex(16) + "@" + (at == std::string::npos ? "quillstack" : from.substr(at + 1)) + ">\r\n";
  head += "MIME-Version: 1.0\r\n";
  head += "Content-Type: multipart/mixed; boundary=\"" + boundary_ + "\"\r\n\r\n";
  head += "--" + boundary_ + "\r\n";
  head += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  std::string body = CrlfText(mail.text);
  head += Base64EncodeBytesWithBreaks(body.data(), int32_t(body.size()));
  // A boundary has to start on a line of its own; an empty body already stands after the header's
  // blank line.
  if (!body.empty() && head.back() != '\n') head += "\r\n";
  if (fd_ >= 0) {
    std::string name = OneLineHeaderText(mail.attachmentName.empty() ? Leaf(mail.attachmentPath) : mail.attachmentName);
    head += "--" + boundary_ + "\r\n";
    head += "Content-Type: " + ContentTypeOfName(name) + "; " + NameParameter("name", name) + "\r\n";
    head += "Content-Disposition: attachment; " + NameParameter("filename", name) + "\r\n";
    head += "Content-Transfer-Encoding: base64\r\n\r\n";
  }
  pending_ = std::move(head);
  tail_ = "--" + boundary_ + "--\r\n";
  stage_ = fd_ >= 0 ? 1 : 2;
}

bool MimeStream::Refill() {
  pending_.clear();
  offset_ = 0;
  if (stage_ == 1) {
    std::string bytes(kBase64Chunk, '\0');
    size_t got = 0;
    // read may return fewer bytes than asked for. The chunk is filled up first, since a short one
    // in mid-file would put base64 padding between lines.
    while (got < bytes.size()) {
      ssize_t n = read(fd_, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      got += size_t(n);
    }
    if (got > 0) {
      pending_ = Base64EncodeBytesWithBreaks(bytes.data(), int32_t(got));
      if (pending_.back() != '\n') pending_ += "\r\n";
    }
    // A chunk that is not full means the file has ended. A file of 3648 bytes fills the first
    // chunk, then reads 0, leaves pending_ empty and falls through to the closing boundary in the
    // same call.
    if (got < bytes.size()) stage_ = 2;
    if (!pending_.empty()) return true;
  }
  if (stage_ == 2) {
    pending_ = tail_;
    stage_ = 3;
  }
  return true;
}

// Gives at most what is left in pending_, so a short count does not mean the end; only 0 does.
long MimeStream::Read(char* buffer, size_t size) {
  if (offset_ >= pending_.size()) {
    if (stage_ == 3) return 0;
    if (!Refill()) return -1;
    if (pending_.empty()) return 0;
  }
  size_t n = std::min(size, pending_.size() - offset_);
  std::memcpy(buffer, pending_.data() + offset_, n);
  offset_ += n;
  return long(n);
}

namespace {

// Shared by both callbacks and kept on SendSmtpMail's stack for the length of the transfer.
// readFailed is needed because a failed read and a user's stop end with the same libcurl code.
struct Transfer {
  MimeStream* stream = nullptr;
  const std::function<bool()>* stopped = nullptr;
  bool readFailed = false;
};

size_t ReadMessage(char* buffer, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  long n = transfer->stream->Read(buffer, size * count);
  if (n < 0) {
    transfer->readFailed = true;
    return CURL_READFUNC_ABORT;
  }
  return size_t(n);
}

int AskStopped(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  return (*transfer->stopped && (*transfer->stopped)()) ? 1 : 0;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { LoadLibCurl()->slist_free_all(list); }
};

}  // namespace

// The order matters: the server, the sender and the recipients are judged before the file is
// opened, so those refusals have nothing to close. After the opening each way out closes fd.
int16_t SendSmtpMail(const SmtpMail& mail, std::string* reason) {
  auto refuse = [&](const std::string& why) {
    if (reason) *reason = why;
    return kSmtpRefused;
  };
  SmtpServer server;
  std::string why;
  if (!JudgeSmtpServer(mail.server, &server, &why)) return refuse(why);
  bool login = !mail.user.empty();
  // In the clear only on this machine, and never with a password.
  bool tlsRequired = server.implicitTls || !server.loopback || login;
  std::string from = Trimmed(mail.from);
  if (!IsPlainMailAddress(from)) return refuse("the sender's address \"" + OneLineHeaderText(from) + "\" is not a mail address");
  std::vector<MailAddress> to;
  std::string bad;
  if (!ParseMailAddresses(mail.recipients, &to, &bad)) return refuse("\"" + bad + "\" is not a mail address");
  if (to.empty()) return refuse("the message has no recipients");

  const LibCurl* libcurl = LoadLibCurl();
  if (!libcurl) return refuse("mail cannot be sent: " + LibCurlError());

  int fd = -1;
  if (!mail.attachmentPath.empty()) {
    fd = open(mail.attachmentPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return refuse("the attachment " + mail.attachmentPath + " could not be read: " + std::strerror(errno));
  }
  MimeStream stream(mail, to, fd);
  Transfer transfer{&stream, &mail.stopped};

  std::unique_ptr<curl_slist, SlistDeleter> rcpt;
  // slist_append returns the head of the list, which for a list already begun is the pointer held
  // here. It is let go before reset, which would otherwise free the list just extended.
  auto add = [&](const std::string& address) {
    curl_slist* grown = libcurl->slist_append(rcpt.get(), ("<" + address + ">").c_str());
    if (grown) {
      (void)rcpt.release();
      rcpt.reset(grown);
    }
  };
  for (const MailAddress& address : to) add(address.address);
  // Named only to the server: the stream was given the recipients alone, so the sender's copy does
  // not show in the To header.
  if (mail.copySender) add(from);

  CURL* curl = libcurl->easy_init();
  if (!curl) {
    if (fd >= 0) close(fd);
    return refuse("the mail could not be prepared");
  }
  char errors[CURL_ERROR_SIZE] = {0};
  std::string mailFrom = "<" + from + ">";
  libcurl->easy_setopt(curl, CURLOPT_URL, server.url.c_str());
  libcurl->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, server.implicitTls ? "smtps" : "smtp");
  // CURLUSESSL_ALL ends the transfer when the server offers no TLS. CURLUSESSL_TRY would go on in
  // the clear, and is chosen only for this machine without a login.
  libcurl->easy_setopt(curl, CURLOPT_USE_SSL, long(tlsRequired ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  libcurl->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  libcurl->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!gSmtpTestTrustFile.empty())
    libcurl->easy_setopt(curl, CURLOPT_CAINFO, gSmtpTestTrustFile.c_str());
  // The star matches every host, so a proxy set in the environment is not used to reach this
  // machine.
  if (server.loopback) libcurl->easy_setopt(curl, CURLOPT_NOPROXY, "*");
  if (login) {
    libcurl->easy_setopt(curl, CURLOPT_USERNAME, mail.user.c_str());
    libcurl->easy_setopt(curl, CURLOPT_PASSWORD, mail.password.c_str());
  }
  libcurl->easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.c_str());
  libcurl->easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt.get());
  libcurl->easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  libcurl->easy_setopt(curl, CURLOPT_READFUNCTION, ReadMessage);
  libcurl->easy_setopt(curl, CURLOPT_READDATA, &transfer);
  libcurl->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  libcurl->easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
  libcurl->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, gDownloadTimeouts.connectSeconds);
  libcurl->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, gDownloadTimeouts.lowSpeedBytes);
  libcurl->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, gDownloadTimeouts.lowSpeedSeconds);
  // A server that leaves a command unanswered as long is stalled too.
  libcurl->easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, gDownloadTimeouts.lowSpeedSeconds);
  // AskStopped is called only when the progress reports are switched on.
  libcurl->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  libcurl->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, AskStopped);
  libcurl->easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  CURLcode code = libcurl->easy_perform(curl);
  libcurl->easy_cleanup(curl);
  if (fd >= 0) close(fd);
  if (code == CURLE_OK) return 0;
  if (code == CURLE_ABORTED_BY_CALLBACK && !transfer.readFailed) {
    if (reason) *reason = "the sending was stopped";
    return kSmtpStopped;
  }
  if (reason) {
    if (transfer.readFailed) *reason = "the attachment could not be read";
    else if (code == CURLE_USE_SSL_FAILED) *reason = "the server " + server.url + " does not offer TLS";
    else *reason = errors[0] ? errors : libcurl->easy_strerror(code);
  }
  // The codes are small and positive, so they cannot be mistaken for kSmtpStopped or kSmtpRefused.
  return int16_t(code);
}

void StandardSendSMTPMail(const SmtpMail& mail) {
  std::string reason;
  int16_t result = SendSmtpMail(mail, &reason);
  if (result == 0)
    ConsoleOutput("[INFO] Email was sent successfully to %s", OneLineHeaderText(mail.recipients).c_str());
  else
    ConsoleOutput("[ERROR] Email was not sent (%d): %s", int(result), reason.c_str());
}
