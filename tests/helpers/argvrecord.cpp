// A program the launching tests start: it writes its arguments, each ended by a NUL, then
// the descriptors it holds open above the standard three, into the file named by
// QS_ARGV_RECORD (written beside it and renamed, so a reader sees it whole).
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* target = std::getenv("QS_ARGV_RECORD");
  if (!target) return 2;
  std::string record;
  for (int i = 1; i < argc; ++i) {
    record += argv[i];
    record += '\0';
  }
  record += "fds:";
  if (DIR* folder = opendir("/proc/self/fd")) {
    int own = dirfd(folder);
    while (dirent* entry = readdir(folder)) {
      if (entry->d_name[0] == '.') continue;
      int fd = std::atoi(entry->d_name);
      if (fd > 2 && fd != own) record += " " + std::to_string(fd);
    }
    closedir(folder);
  }
  std::string partial = std::string(target) + ".part";
  FILE* out = std::fopen(partial.c_str(), "wb");
  if (!out) return 3;
  std::fwrite(record.data(), 1, record.size(), out);
  std::fclose(out);
  return std::rename(partial.c_str(), target) == 0 ? 0 : 4;
}
