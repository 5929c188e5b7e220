// The file-server warning, by the file system type statfs reports for the file's volume.
#include "app/document/filelocation.h"

#include <sys/vfs.h>

#include <filesystem>

#include "app/shell/alertchore.h"
#include "foundation/core/log.h"

namespace {

// The types of remote and user-space file systems, from the kernel's magic numbers.
constexpr int64_t kRemoteTypes[] = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x65735546,  // FUSE (sshfs, rclone and the like)
    0x01021997,  // 9P
    0x00C36400,  // Ceph
    0x73757245,  // Coda
    0x5346414F,  // AFS
    0x6B414653,  // kAFS
};

}  // namespace

bool IsRemoteFileSystemType(int64_t type) {
  for (int64_t remote : kRemoteTypes)
    if (type == remote) return true;
  return false;
}

void WarnIfFileNotLocal(const std::string& path) {
  struct statfs volume {};
  if (statfs(path.c_str(), &volume) != 0) return;
  if (!IsRemoteFileSystemType(int64_t(uint32_t(volume.f_type)))) return;
  ConsoleOutput("[ERROR] File is not on local hard disk");
  std::string name = std::filesystem::path(path).filename().string();
  std::string text = "The document \"" + name +
                     "\" is on a file server. Using Quillstack documents on a file server will adversely affect "
                     "performance and reliability.";
  AsynchronousAlert(text.c_str(), "If you don't want to see this message, please move your document to a local drive.");
}
