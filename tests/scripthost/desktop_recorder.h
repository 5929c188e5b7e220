// A desktop of the test's own for what the program hands to the desktop: a default
// application for text and log files that records each address it is given, and a PATH
// whose "open" and "xdg-open" record that they ran. Whoever opens a file through the desktop
// reaches the recorder; whoever builds a command line runs a trap.
#pragma once

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/tempfolder.h"

namespace qs_test {

class DesktopRecorder {
 public:
  DesktopRecorder() : folder_("desktop") {
    Script("bin/recorder", "printf '%s\\n' \"$1\" >> '" + folder_.Path("opened") + "'\n");
    for (const char* trap : {"open", "xdg-open"})
      Script(std::string("trap/") + trap, "echo \"$0 $*\" >> '" + folder_.Path("trapped") + "'\n");
    folder_.MakeFile("data/applications/qs-recorder.desktop",
                     "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + folder_.Path("bin/recorder") +
                         " %u\nMimeType=text/plain;text/x-log;\nNoDisplay=true\n");
    folder_.MakeFile("config/mimeapps.list",
                     "[Default Applications]\ntext/plain=qs-recorder.desktop\ntext/x-log=qs-recorder.desktop\n");
  }

  bool Made() const { return folder_.Made(); }
  // The variables to set for a process that should use this desktop.
  std::vector<std::pair<std::string, std::string>> Environment() const {
    const char* path = std::getenv("PATH");
    return {{"XDG_DATA_HOME", folder_.Path("data")},
            {"XDG_CONFIG_HOME", folder_.Path("config")},
            {"PATH", folder_.Path("trap") + ":" + (path ? path : "/usr/bin:/bin")}};
  }
  // The addresses the default application was given, waiting up to `seconds` for one.
  std::vector<std::string> Opened(int seconds = 20) const { return Lines("opened", seconds); }
  // The trap commands that ran.
  std::vector<std::string> Trapped() const { return Lines("trapped", 0); }
  std::string Path(const std::string& relative) const { return folder_.Path(relative); }
  // The file an address the recorder was given names: GIO hands an application of "%u" a
  // local file's path, and a file address for others.
  static std::string FileOf(const std::string& address) {
    if (address.rfind("file://", 0) != 0) return address;
    gchar* path = g_filename_from_uri(address.c_str(), nullptr, nullptr);
    std::string file = path ? path : "";
    g_free(path);
    return file;
  }

 private:
  void Script(const std::string& relative, const std::string& body) {
    std::string path = folder_.MakeFile(relative, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0700);
  }
  std::vector<std::string> Lines(const std::string& relative, int seconds) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<std::string> lines;
    do {
      std::ifstream in(folder_.Path(relative));
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (!lines.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    return lines;
  }

  TempFolder folder_;
};

}  // namespace qs_test
