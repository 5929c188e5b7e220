/*
 * Gives callers a table of libcurl functions, looked up by name in the shared library. Both
 * loaders go through the one library object, and global_init finishes before either returns the
 * table.
 */
#include "foundation/net/libcurl.h"

#include <iterator>
#include <mutex>

#include "foundation/core/log.h"
#include "platform/sharedlibrary.h"

namespace {

// Built from the list that also declares LibCurl's members, so both have the same order.
constexpr const char* kNames[] = {
#define QS_LIBCURL_NAME(name) "curl_" #name,
    QS_LIBCURL_FUNCTIONS(QS_LIBCURL_NAME)
#undef QS_LIBCURL_NAME
};

platform::LazyLibrary<LibCurl, std::size(kNames)> library("libcurl.so.4", kNames);

}  // namespace

const LibCurl* LoadLibCurl() {
  const LibCurl* curl = library.Get();
  // Thread-safe in this libcurl (7.84 and later); once, after the load.
  static std::once_flag ready;
  if (curl) std::call_once(ready, [curl] { curl->global_init(CURL_GLOBAL_DEFAULT); });
  return curl;
}

const std::string& LibCurlError() {
  return library.Error();
}

const LibCurl* LoadLibCurlForDownload() {
  const LibCurl* curl = LoadLibCurl();
  if (!curl) ConsoleOutput("[ERROR] download impossible: %s ", LibCurlError().c_str());
  return curl;
}
