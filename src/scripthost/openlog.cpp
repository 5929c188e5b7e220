// The log handed to the desktop through GIO, as a file address built from the path.
#include "scripthost/openlog.h"

#include <gio/gio.h>

#include "foundation/core/log.h"
#include "foundation/files/filespec.h"

// Only an absolute native path gets an address. An empty or relative path gives an empty string,
// and so does one GLib cannot convert, which OpenLog takes as nothing to show.
std::string LogFileURI(const std::string& path) {
  if (path.empty() || path[0] != '/') return {};
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return {};
  // Copied first, because the string GLib returned belongs to this function and is freed on the
  // next line.
  std::string text = uri;
  g_free(uri);
  return text;
}

void OpenLog(CFileSpec* file) {
  if (file == nullptr) return;
  std::string path = file->GetNativePathString();
  std::string uri = LogFileURI(path);
  if (uri.empty()) {
    ConsoleOutput("[ERROR] %s ", ("The log cannot be shown: " + path).c_str());
    return;
  }
  GError* failure = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &failure)) {
    ConsoleOutput("[ERROR] %s ", ("The log could not be opened: " + std::string(failure ? failure->message : uri)).c_str());
  }
  // The error is freed last, since the message above reads its text; it stays null when the launch
  // succeeds.
  if (failure != nullptr) g_error_free(failure);
}

void OpenCurrentLog() {
  std::string path = LogFilePath();
  if (path.empty()) {
    ConsoleOutput("[ERROR] %s ", "There is no log file to show");
    return;
  }
  CFileSpec file;
  file.Specify(path.c_str());
  OpenLog(&file);
}
