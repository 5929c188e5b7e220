// A fresh folder under the test's HOME for tests that work on real files, removed with
// everything in it when the test ends.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace qs_test {

class TempFolder {
 public:
  explicit TempFolder(const std::string& stem = "files") {
    std::string pattern = std::string(std::getenv("HOME")) + "/" + stem + "-XXXXXX";
    if (mkdtemp(pattern.data())) root_ = std::filesystem::canonical(pattern).string();
  }
  ~TempFolder() {
    std::error_code ignored;
    if (root_.empty()) return;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool Made() const { return !root_.empty(); }
  const std::string& Root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  std::string MakeFile(const std::string& relative, const std::string& text = "data") const {
    std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
    std::ofstream(Path(relative), std::ios::binary) << text;
    return Path(relative);
  }
  std::string MakeFolder(const std::string& relative) const {
    std::filesystem::create_directories(Path(relative));
    return Path(relative);
  }

 private:
  std::string root_;
};

// A file's bytes, empty when it cannot be read.
inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A file set an hour back, so that a rewrite within the same second still shows: whether it
// is still as it was, bytes and modification time.
class BackdatedFile {
 public:
  explicit BackdatedFile(std::string path) : path_(std::move(path)) {
    struct stat now {};
    if (stat(path_.c_str(), &now) != 0) return;
    const timespec past[2] = {{now.st_atime - 3600, 0}, {now.st_mtime - 3600, 0}};
    if (utimensat(AT_FDCWD, path_.c_str(), past, 0) != 0) return;
    mtime_ = past[1].tv_sec;
    bytes_ = ReadWholeFile(path_);
  }
  bool Backdated() const { return mtime_ != 0; }
  bool TimeAsItWas() const {
    struct stat now {};
    return stat(path_.c_str(), &now) == 0 && now.st_mtime == mtime_;
  }
  bool BytesAsTheyWere() const { return ReadWholeFile(path_) == bytes_; }

 private:
  std::string path_;
  std::string bytes_;
  time_t mtime_ = 0;
};

}  // namespace qs_test
