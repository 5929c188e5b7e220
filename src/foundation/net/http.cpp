// Downloads with libcurl. Every transfer is judged on its parsed address first and the
// same parsed address is what libcurl connects to, so a text that parses one way here and
// another way there cannot slip through. The status is the one of the last response
// libcurl saw (behind a proxy, not CONNECT's). A file is written beside its target under
// a private temporary name and renamed over it only after a 200 answer.
#include "foundation/net/http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/files/filespec.h"
#include "platform/files.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/files/xdatafile.h"
#include "foundation/net/libcurl.h"

DownloadTimeouts gDownloadTimeouts;
int64_t gDownloadTotalProgress = 0;

namespace {

constexpr char kUserAgent[] = "Quillstack/CURL";

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

struct Judged {
  UrlHandle url{nullptr, nullptr};
  bool secure = false;
};

// The parsed address when it may be fetched.
bool Judge(const char* text, Judged* judged) {
  const LibCurl* libcurl = LoadLibCurl();
  if (libcurl == nullptr || text == nullptr || *text == 0) return false;
  UrlHandle url(libcurl->url(), libcurl->url_cleanup);
  if (!url || libcurl->url_set(url.get(), CURLUPART_URL, text, 0) != CURLUE_OK) return false;
  char* scheme = nullptr;
  char* host = nullptr;
  char* user = nullptr;
  char* password = nullptr;
  libcurl->url_get(url.get(), CURLUPART_SCHEME, &scheme, 0);
  libcurl->url_get(url.get(), CURLUPART_HOST, &host, 0);
  libcurl->url_get(url.get(), CURLUPART_USER, &user, 0);
  libcurl->url_get(url.get(), CURLUPART_PASSWORD, &password, 0);
  bool secure = scheme && strcasecmp(scheme, "https") == 0;
  bool good = scheme && host && *host && !user && !password &&
              (secure || (strcasecmp(scheme, "http") == 0 && IsLoopbackHost(host)));
  libcurl->free(scheme);
  libcurl->free(host);
  libcurl->free(user);
  libcurl->free(password);
  if (!good) return false;
  judged->url = std::move(url);
  judged->secure = secure;
  return true;
}

// Where a body goes: a file descriptor or a text, never past the limit.
struct Sink {
  int fd = -1;
  std::string* text = nullptr;
  int64_t limit = 0;
  int64_t received = 0;
  bool tooLarge = false;
  bool writeFailed = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t n = size * count;
  if (sink->received + int64_t(n) > sink->limit) {
    sink->tooLarge = true;
    return 0;  // libcurl ends the transfer
  }
  if (sink->text) {
    sink->text->append(data, n);
  } else {
    for (size_t done = 0; done < n;) {
      ssize_t written = write(sink->fd, data + done, n - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        sink->writeFailed = true;
        return 0;
      }
      done += size_t(written);
    }
  }
  sink->received += int64_t(n);
  return n;
}

int ReportProgress(void*, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  if (gProgressHooks.setValue)
    gProgressHooks.setValue(int32_t(std::min<int64_t>(gDownloadTotalProgress + received, INT32_MAX)));
  return gProgressHooks.stopped && gProgressHooks.stopped() ? 1 : 0;
}

struct Outcome {
  int32_t curlCode = 0;
  int32_t status = 0;
};

// One transfer of the judged address into the sink.
Outcome Perform(const Judged& judged, Sink* sink, bool withProgress) {
  Outcome outcome;
  const LibCurl* libcurl = LoadLibCurl();  // loaded: the address was judged with it
  CURL* curl = libcurl->easy_init();
  if (!curl) {
    outcome.curlCode = CURLE_FAILED_INIT;
    return outcome;
  }
  libcurl->easy_setopt(curl, CURLOPT_CURLU, judged.url.get());
  libcurl->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, judged.secure ? "https" : "http");
  libcurl->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  libcurl->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  libcurl->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  libcurl->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // This machine is never reached through a proxy.
  if (!judged.secure) libcurl->easy_setopt(curl, CURLOPT_NOPROXY, "*");
  libcurl->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, gDownloadTimeouts.connectSeconds);
  libcurl->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, gDownloadTimeouts.lowSpeedBytes);
  libcurl->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, gDownloadTimeouts.lowSpeedSeconds);
  libcurl->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(sink->limit));
  libcurl->easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  libcurl->easy_setopt(curl, CURLOPT_WRITEDATA, sink);
  if (withProgress) {
    libcurl->easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    libcurl->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    libcurl->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ReportProgress);
  }
  CURLcode code = libcurl->easy_perform(curl);
  long status = 0;
  libcurl->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  libcurl->easy_cleanup(curl);
  if (sink->tooLarge) code = CURLE_FILESIZE_EXCEEDED;
  outcome.curlCode = code;
  outcome.status = int32_t(status);
  return outcome;
}

// The result of a transfer with progress: libcurl's code, else the status when not 200.
int16_t ResultOf(const Outcome& outcome) {
  if (outcome.curlCode == CURLE_ABORTED_BY_CALLBACK) return kDownloadStopped;
  if (outcome.curlCode != CURLE_OK) {
    ConsoleOutput("[ERROR] CURL error %d ", int(outcome.curlCode));
    return int16_t(outcome.curlCode);
  }
  if (outcome.status != 200) {
    ConsoleOutput("[ERROR] HTTP status %d ", int(outcome.status));
    return int16_t(outcome.status);
  }
  return 0;
}

// Whether libcurl is missing, logged: no transfer can be made (code 2, no handle).
bool Unavailable() {
  return LoadLibCurlForDownload() == nullptr;
}

int16_t Refused(const char* url) {
  ConsoleOutput("[ERROR] download refused: only https, or http to this machine: %s ", url ? url : "");
  return kDownloadRefused;
}

}  // namespace

bool IsLoopbackHost(const char* host) {
  if (strcasecmp(host, "localhost") == 0 || std::strcmp(host, "[::1]") == 0) return true;
  // Only a numeric 127.x.x.x: a name such as "127.example.com" is not this machine.
  in_addr numeric{};
  return inet_pton(AF_INET, host, &numeric) == 1 && (ntohl(numeric.s_addr) >> 24) == 127;
}

bool IsDownloadableURL(const std::string& url) {
  Judged judged;
  return Judge(url.c_str(), &judged);
}

int16_t DownloadURL(const char* url, const CFileSpec& file, bool, int64_t limit) {
  if (Unavailable()) return CURLE_FAILED_INIT;
  Judged judged;
  if (!Judge(url, &judged)) return Refused(url);
  CFileSpec target;
  target.Specify(&file);
  CFileSpec tempFolder;
  if (OSErr error = FindTemporaryFolderOnVolumeOf(&target, &tempFolder)) return error;
  std::string temp = tempFolder.GetNativePathString() + "/download-XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);  // O_EXCL, mode 0600
  if (fd < 0) return ioErr;

  Sink sink;
  sink.fd = fd;
  sink.limit = limit > 0 ? limit : kDownloadFileLimit;
  int16_t result = ResultOf(Perform(judged, &sink, true));
  if (result == 0 && sink.writeFailed) result = ioErr;
  if (result == 0 && fsync(fd) != 0) result = ioErr;
  close(fd);
  if (result == 0 && std::rename(temp.c_str(), target.GetNativePathString().c_str()) != 0) result = ioErr;
  if (result != 0) unlink(temp.c_str());
  return result;
}

int16_t DownloadURL(const char* url, std::string* text, bool) {
  if (Unavailable()) return CURLE_FAILED_INIT;
  Judged judged;
  if (!Judge(url, &judged)) return Refused(url);
  std::string body;
  Sink sink;
  sink.text = &body;
  sink.limit = kDownloadTextLimit;
  int16_t result = ResultOf(Perform(judged, &sink, true));
  if (result != 0) return result;
  *text = std::move(body);
  return text->empty() ? 1 : 0;
}

std::string DownloadURLThreadSafe(const char* url, int16_t* error) {
  if (Unavailable()) {
    *error = CURLE_FAILED_INIT;
    return {};
  }
  Judged judged;
  if (!Judge(url, &judged)) {
    *error = Refused(url);
    return {};
  }
  std::string body;
  Sink sink;
  sink.text = &body;
  sink.limit = kDownloadTextLimit;
  Outcome outcome = Perform(judged, &sink, false);
  if (outcome.curlCode != CURLE_OK) ConsoleOutput("[ERROR] CURL error %d ", int(outcome.curlCode));
  // A server never reached has status 0: logged, the error 0, the body empty.
  if (outcome.status != 200) {
    ConsoleOutput("[ERROR] HTTP status %d ", int(outcome.status));
    *error = int16_t(outcome.status);
  } else {
    *error = int16_t(outcome.curlCode);
  }
  if (*error != 0 || outcome.curlCode != CURLE_OK) body.clear();
  return body;
}

int16_t DownloadURLThreadSafe(const char* url, std::string* text) {
  int16_t error = 0;
  std::string body = DownloadURLThreadSafe(url, &error);
  *text = std::move(body);
  if (error != 0) return error;
  return text->empty() ? 1 : 0;
}
