// Crash reports and their upload. The upload is a multipart form post made with libcurl,
// never through a shell, so no path or address is ever parsed as a command. A report is
// sent only with the user's consent, and only to an address the operator configured:
// https, or plain http to this machine.
#include "foundation/core/crashreport.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/net/libcurl.h"

namespace {

constexpr char kUploadAddressVariable[] = "QUILLSTACK_CRASH_REPORT_URL";
constexpr size_t kMaxAnswer = 4096;  // of the service's answer kept for the log

size_t CollectAnswer(char* data, size_t size, size_t count, void* answer) {
  auto* text = static_cast<std::string*>(answer);
  size_t n = size * count;
  if (text->size() < kMaxAnswer) text->append(data, std::min(n, kMaxAnswer - text->size()));
  return n;
}

// Why the address may not receive logs, or empty when it may.
std::string RefusedAddress(const LibCurl* libcurl, const char* address) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(libcurl->url(), libcurl->url_cleanup);
  if (!url || libcurl->url_set(url.get(), CURLUPART_URL, address, 0) != CURLUE_OK)
    return "the address is not a URL";
  char* scheme = nullptr;
  char* host = nullptr;
  libcurl->url_get(url.get(), CURLUPART_SCHEME, &scheme, 0);
  libcurl->url_get(url.get(), CURLUPART_HOST, &host, 0);
  std::string refusal;
  bool local = host && (std::strcmp(host, "127.0.0.1") == 0 || strcasecmp(host, "localhost") == 0 ||
                        std::strcmp(host, "[::1]") == 0);
  if (!scheme || (strcasecmp(scheme, "https") != 0 && !(strcasecmp(scheme, "http") == 0 && local)))
    refusal = "the address must be https";
  libcurl->free(scheme);
  libcurl->free(host);
  return refusal;
}

// "Quillstack Lumo_YYYY-MM-DD-" followed by anything, in any case, not yet offered.
bool IsNewReportOfToday(const std::string& name, const std::tm& today) {
  char prefix[64];
  int length = std::snprintf(prefix, sizeof prefix, "%s_%04d-%02d-%02d-", "Quillstack Lumo",
                             today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
  if (length <= 0 || name.size() < size_t(length)) return false;
  if (strncasecmp(name.c_str(), prefix, size_t(length)) != 0) return false;
  return !strcasestr(name.c_str(), ".ignored") && !strcasestr(name.c_str(), ".reported");
}

}  // namespace

bool UploadLogFile(const char* path) {
  const char* address = std::getenv(kUploadAddressVariable);
  if (!address || !*address) {
    ConsoleOutput("crash report not uploaded: %s is not set", kUploadAddressVariable);
    return false;
  }
  const LibCurl* libcurl = LoadLibCurl();
  if (!libcurl) {
    ConsoleOutput("crash report not uploaded: %s", LibCurlError().c_str());
    return false;
  }
  if (std::string refusal = RefusedAddress(libcurl, address); !refusal.empty()) {
    ConsoleOutput("crash report not uploaded: %s", refusal.c_str());
    return false;
  }
  std::error_code error;
  if (!path || !std::filesystem::is_regular_file(path, error)) {
    ConsoleOutput("crash report not uploaded: no file \"%s\"", path ? path : "");
    return false;
  }

  CURL* curl = libcurl->easy_init();
  if (!curl) {
    ConsoleOutput("crash report not uploaded: no HTTP session");
    return false;
  }
  curl_mime* form = libcurl->mime_init(curl);
  curl_mimepart* part = libcurl->mime_addpart(form);
  libcurl->mime_name(part, "crashrpt");
  libcurl->mime_filedata(part, path);
  // No "Expect: 100-continue" round trip: the service reads the whole post anyway.
  curl_slist* headers = libcurl->slist_append(nullptr, "Expect:");
  std::string answer;
  libcurl->easy_setopt(curl, CURLOPT_URL, address);
  libcurl->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  libcurl->easy_setopt(curl, CURLOPT_MIMEPOST, form);
  libcurl->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  libcurl->easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectAnswer);
  libcurl->easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  libcurl->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Fail uploads on its way out: a dead service must not keep the process alive.
  libcurl->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  libcurl->easy_setopt(curl, CURLOPT_TIMEOUT, 300L);
  CURLcode result = libcurl->easy_perform(curl);
  libcurl->easy_cleanup(curl);
  libcurl->mime_free(form);
  libcurl->slist_free_all(headers);

  if (result != CURLE_OK) {
    ConsoleOutput("uploading log returned: %s", libcurl->easy_strerror(result));
    return false;
  }
  ConsoleOutput("uploading log returned: %s", answer.c_str());
  return !answer.empty() && answer[0] == '2';
}

bool UploadBacktrace() {
  std::string path = LogFilePath();
  return UploadLogFile(path.c_str());
}

void CheckForCrashLog() {
  if (gNoGUI) return;
  std::string folder = LogFolderPath();
  if (folder.empty()) return;
  folder += "/DiagnosticReports";

  std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code typeError;
    if (!entry->is_regular_file(typeError)) continue;
    std::string name = entry->path().filename().string();
    if (IsNewReportOfToday(name, today)) names.push_back(std::move(name));
  }
  if (names.empty()) return;
  // Directory order is arbitrary; the first by name makes the offer predictable.
  std::string report = folder + "/" + *std::min_element(names.begin(), names.end());

  bool send = YesNoAlert("Send crash report?",
                         "It looks like Quillstack crashed recently. You can help improve "
                         "Quillstack by sending the crash log to Vantrel. Send now?",
                         nullptr, "Send log", "Don't Send", 1);
  if (send) UploadLogFile(report.c_str());
  // Marked even when the upload failed: the user has answered and is not asked again.
  std::string marked = report + (send ? ".reported" : ".ignored");
  if (std::rename(report.c_str(), marked.c_str()) != 0)
    ConsoleOutput("cannot rename crash report \"%s\": %s", report.c_str(), std::strerror(errno));
}
