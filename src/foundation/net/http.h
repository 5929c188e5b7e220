// Downloads over HTTP with libcurl for the update and news checks, the installation of
// update files and the manual's requests. Only https is fetched, and plain http only from
// this machine (a test server), judged on the parsed address before anything connects.
// Certificates are verified, redirects are not followed, a transfer that stalls is ended,
// and every body has a size limit. The variants with progress report to the shared
// progress window through the progress hooks and can be stopped there; the background
// variant touches no global state and may run on any thread.
//
// A result is 0, libcurl's code (1 to 99; 2 when no handle could be made or libcurl is
// missing), an HTTP status other than 200 (404, 301 ...), kDownloadStopped when the user
// stopped it, or 1 from the text variants for an empty body.
#pragma once

#include <cstdint>
#include <string>

class CFileSpec;

inline constexpr int16_t kDownloadStopped = -128;
inline constexpr int16_t kDownloadTooLarge = 63;      // libcurl's "maximum file size exceeded"
inline constexpr int16_t kDownloadRefused = 1;        // an address that may not be fetched
inline constexpr int64_t kDownloadTextLimit = 1 << 20;          // bytes of a text variant
inline constexpr int64_t kDownloadFileLimit = int64_t(256) << 20;  // a file without a limit given

// The waits of every transfer. Tests shorten them; the program keeps these.
struct DownloadTimeouts {
  long connectSeconds = 25;
  // Slower than lowSpeedBytes a second for lowSpeedSeconds ends the transfer (code 28):
  // a stalled server must not hold a background fetch for ever.
  long lowSpeedBytes = 1;
  long lowSpeedSeconds = 60;
};
extern DownloadTimeouts gDownloadTimeouts;

// Bytes of earlier files of an update run, added to the progress of the transfer under
// way; 0 outside one.
extern int64_t gDownloadTotalProgress;

// 127.x.x.x (numeric only), localhost or [::1]: this machine.
bool IsLoopbackHost(const char* host);

// Whether the address may be fetched: an https URL with a host, or http to 127.x.x.x,
// localhost or [::1]; no user name or password in it.
bool IsDownloadableURL(const std::string& url);

// Fetches into the file, with progress. The body goes to a private temporary file beside
// the target, which takes the target's place only after a 200 answer; on any failure the
// target is as it was. limit is the largest body taken (0: kDownloadFileLimit).
int16_t DownloadURL(const char* url, const CFileSpec& file, bool unused = false, int64_t limit = 0);
// Fetches into the text, with progress; the text is left as it was on failure, and 1 is
// the result for an empty body. At most kDownloadTextLimit bytes.
int16_t DownloadURL(const char* url, std::string* text, bool unused = false);

// For background tasks: no progress, no user interface, no global state. The body
// (at most kDownloadTextLimit bytes), empty on failure with the error set.
std::string DownloadURLThreadSafe(const char* url, int16_t* error);
// As above into the text; its error, else 1 for an empty body, else 0.
int16_t DownloadURLThreadSafe(const char* url, std::string* text);
