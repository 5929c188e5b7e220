// Where the program's own sound files lie.
#include "platform/sounds.h"

#include <sys/stat.h>

#include "platform/files.h"

namespace platform {

std::string SoundFilePath(const std::string& fileName) {
  // A bare name only: a table entry never reaches outside the sounds folder.
  if (fileName.empty() || fileName.find('/') != std::string::npos || fileName[0] == '.') return {};
  std::string executable;
  if (ResolvePath("/proc/self/exe", executable) != noErr) return {};
  std::string folder = executable.substr(0, executable.rfind('/'));
  for (const char* data : {"/../share/quillstack/sounds/", "/share/quillstack/sounds/"}) {
    std::string path;
    struct stat info {};
    if (ResolvePath(folder + data + fileName, path) == noErr && stat(path.c_str(), &info) == 0 &&
        S_ISREG(info.st_mode))
      return path;
  }
  return {};
}

}  // namespace platform
