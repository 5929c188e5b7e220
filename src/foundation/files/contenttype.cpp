// Reads a file's head for the content recogniser; see contenttype.h.
#include "foundation/files/contenttype.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

tContentTypeHooks gContentTypeHooks;

OSType TypeFromContent(const std::string& path) {
  if (!gContentTypeHooks.typeOfHead || path.empty()) return 0;
  // Non-blocking, so that a named pipe met in a listing does not wait for a writer.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat info;
  uint8_t head[kContentHeadLength];
  ssize_t got = 0;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    size_t have = 0;
    while (have < sizeof head) {
      ssize_t step = read(fd, head + have, sizeof head - have);
      if (step < 0 && errno == EINTR) continue;
      if (step <= 0) break;
      have += size_t(step);
    }
    got = ssize_t(have);
  }
  close(fd);
  return got > 0 ? gContentTypeHooks.typeOfHead(head, size_t(got)) : 0;
}
