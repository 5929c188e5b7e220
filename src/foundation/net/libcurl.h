// libcurl, loaded on the first transfer or address parsed with it (mail, HTTP, crash
// reports), not at the start of every process. Its global set-up runs with the load.
#pragma once

#include <curl/curl.h>

#include <string>

// The functions the program calls, named without their "curl_" prefix.
// clang-format off
#define QS_LIBCURL_FUNCTIONS(X)                                                          \
  X(global_init) X(easy_init) X(easy_setopt) X(easy_perform) X(easy_getinfo)             \
  X(easy_cleanup) X(easy_strerror) X(url) X(url_set) X(url_get) X(url_cleanup) X(free)   \
  X(slist_append) X(slist_free_all) X(mime_init) X(mime_addpart) X(mime_name)            \
  X(mime_filedata) X(mime_free)
// clang-format on

struct LibCurl {
#define QS_LIBCURL_POINTER(name) decltype(&::curl_##name) name;
  QS_LIBCURL_FUNCTIONS(QS_LIBCURL_POINTER)
#undef QS_LIBCURL_POINTER
};

// The table, libcurl loaded and set up the first time from any thread; nullptr when it
// cannot be loaded, with the reason in LibCurlError().
const LibCurl* LoadLibCurl();
// "libcurl.so.4 could not be loaded: ..." after a failed LoadLibCurl.
const std::string& LibCurlError();
// LoadLibCurl for a download: a missing libcurl is logged as "download impossible".
const LibCurl* LoadLibCurlForDownload();
