// The build tools' one way of writing what they generate.
#include "common/wholefile.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool WriteWholeFile(const std::string& path, const std::string& text) {
  std::string temporary = path + ".XXXXXX";
  int fd = mkstemp(temporary.data());  // O_EXCL, private
  if (fd < 0) return false;
  bool written = true;
  for (size_t at = 0; written && at < text.size();) {
    ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) at += size_t(n);
  }
  // The generated source is read by the compiler, so it is readable as any source is.
  written = fchmod(fd, 0644) == 0 && written;
  written = close(fd) == 0 && written;
  if (written && rename(temporary.c_str(), path.c_str()) == 0) return true;
  int saved = errno;
  unlink(temporary.c_str());
  errno = saved;
  return false;
}
