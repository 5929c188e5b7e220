// Transaction image files: found by sequence number and extension in the transactions'
// pictures folder.
#include "foundation/files/imagefiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>

#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace {

constexpr const char* kTransactionExtensions[] = {"jpg", "pdf",  "png", "jpeg", "bmp",
                                                  "psd", "tiff", "tif", "gif"};

// The extension as the finder looks for it (lower case), or empty when it is not one.
std::string KnownExtension(const std::string& extension) {
  std::string lower;
  for (char c : extension) lower += char(std::tolower(static_cast<unsigned char>(c)));
  for (const char* known : kTransactionExtensions)
    if (lower == known) return lower;
  return {};
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void (*gImageStoreCrashPoint)(const char* where) = nullptr;

OSErr CreateTransactionImageFileForSeq(int32_t sequence, const void* bytes, size_t length,
                                       const char* extension) {
  if (!gTransactionImagesFolderSpec.Good()) return dirNFErr;
  const std::string kept = KnownExtension(extension ? extension : "");
  if (sequence <= 0 || kept.empty()) return paramErr;
  const std::string folder = gTransactionImagesFolderSpec.GetNativePathString();
  const std::string name = std::to_string(sequence) + "." + kept;
  // A name of our own in the same folder, so that the rename never crosses a volume.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = folder + "/.store-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + "-" + name;
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return platform::OSErrFromErrno(errno, true);
  }
  if (fd < 0) return dupFNErr;
  const bool written = platform::WriteAll(fd, bytes, length) && ::fsync(fd) == 0;
  const int writeError = errno;
  if (::close(fd) != 0 || !written) {
    ::unlink(temp.c_str());
    return platform::OSErrFromErrno(written ? EIO : writeError, true);
  }
  if (gImageStoreCrashPoint) gImageStoreCrashPoint("rename");
  if (std::rename(temp.c_str(), (folder + "/" + name).c_str()) != 0) {
    const int renameError = errno;
    ::unlink(temp.c_str());
    return platform::OSErrFromErrno(renameError, true);
  }
  SyncFolder(folder);
  for (const char* other : kTransactionExtensions)
    if (kept != other) ::unlink((folder + "/" + std::to_string(sequence) + "." + other).c_str());
  return noErr;
}

OSErr CopyTransactionImageFileForSeq(int32_t sequence, CFileSpec* source) {
  if (!source || !source->Good()) return fnfErr;
  const std::string path = source->GetNativePathString();
  const size_t dot = path.find_last_of("./");
  const std::string extension = dot != std::string::npos && path[dot] == '.' ? path.substr(dot + 1) : "jpg";
  Handle data = nullptr;
  bool opened = false;
  const OSErr error = platform::ReadWholeFile(path, &data, &opened);
  if (error != noErr) return error;
  const OSErr stored = CreateTransactionImageFileForSeq(sequence, data ? *data : nullptr,
                                                        size_t(GetHandleSize(data)), extension.c_str());
  DisposeHandle(data);
  return stored;
}

bool FindTransactionImageFileForSeq(int32_t sequence, CFileSpec* file) {
  file->SetGood(false);
  if (!gTransactionImagesFolderSpec.Good()) return false;
  for (const char* extension : kTransactionExtensions) {
    const std::string name = std::to_string(sequence) + "." + extension;
    file->Specify(&gTransactionImagesFolderSpec, name.c_str());
    if (file->TestExists(0)) return true;
  }
  file->SetGood(false);
  return false;
}

Handle LoadTransactionImageForSeq(int32_t sequence) {
  CFileSpec file;
  if (!FindTransactionImageFileForSeq(sequence, &file)) return nullptr;
  return ReadFromFileIntoHandle(&file);
}

void RemoveTransactionImageFileForSeq(int32_t sequence) {
  CFileSpec file;
  while (FindTransactionImageFileForSeq(sequence, &file)) {
    if (file.ThrowOut() != noErr) return;
  }
}
