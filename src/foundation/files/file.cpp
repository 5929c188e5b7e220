// The file object over its specification. Creation is an exclusive create, so a name that
// is taken is never truncated; the type and creator go where the platform's catalogue keeps
// them. Deletion and renaming are the specification's own.
#include "foundation/files/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/files/filekinds.h"
#include "foundation/text/pstring.h"
#include "platform/files.h"

namespace {

// The first '.' of a name may have at most this many characters after it for the text
// after the last '.' to count as an extension.
constexpr int kBaseNameReach = 10;

bool IsContinuationByte(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// UTF-8 characters in a run of bytes.
int CountCharacters(const unsigned char* bytes, int length) {
  int count = 0;
  for (int i = 0; i < length; ++i) count += !IsContinuationByte(bytes[i]);
  return count;
}

}  // namespace

void CFile::IFile() {}

void CFile::Dispose() {
  Close();
  CObject::Dispose();
}

CFileSpec* CFile::GetFileSpec() {
  auto* copy = new CFileSpec;
  copy->Specify(&fileSpec);
  return copy;
}

OSErr CFile::Open(int8_t) {
  return -1;
}

OSErr CFile::Close() {
  return -1;
}

void CFile::GetName(StringPtr out) {
  fileSpec.GetName(out);
}

std::string CFile::GetFileExtension() {
  if (fileSpec.name[0] == 0) return {};
  // Split from the whole path, where the name is in its on-disk form.
  std::string path = fileSpec.GetNativePathString();
  int16_t extension = 0;
  GetFileAndExtensionOffset(path.c_str(), nullptr, &extension);
  return extension > 0 ? path.substr(size_t(extension)) : std::string();
}

OSErr CFile::CreateNew(OSType creator, OSType fileType, bool) {
  std::string path = DiskPath();
  if (path.empty()) return fnfErr;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return platform::OSErrFromErrno(errno, true);
  close(fd);
  if (creator != 0 || fileType != 0) {
    // A file left without the type it was made for would be taken for another kind.
    if (OSErr error = platform::SetTypeAndCreator(path, fileType, creator)) {
      platform::DeleteItem(path);
      return error;
    }
  }
  fileSpec.SetGood(true);
  return noErr;
}

OSErr CFile::CreateNewReplaceExisting(OSType creator, OSType fileType, bool invisible) {
  OSErr error = CreateNew(creator, fileType, invisible);
  if (error != dupFNErr) return error;
  ThrowOut();
  return CreateNew(creator, fileType, invisible);
}

void CFile::Specify(const CFileSpec* spec) {
  fileSpec.Specify(spec);
}

std::string CFile::GetNativePathString() {
  return fileSpec.GetNativePathString();
}

bool CFile::IsSameFile(const CFileSpec* other) const {
  return fileSpec.IsSameObject(other);
}

void CFile::GetRealName(StringPtr out) const {
  fileSpec.GetRealName(out);
}

void CFile::GetBaseName(StringPtr out) const {
  Str255 name;
  GetRealName(name);
  const unsigned char* text = name + 1;
  int length = name[0];
  const void* first = std::memchr(text, '.', size_t(length));
  if (first != nullptr) {
    int firstDot = int(static_cast<const unsigned char*>(first) - text);
    if (CountCharacters(text + firstDot + 1, length - firstDot - 1) <= kBaseNameReach) {
      int lastDot = length - 1;
      while (text[lastDot] != '.') --lastDot;
      name[0] = uint8_t(lastDot);
    }
  }
  CopyPString(name, out);
}

OSErr CFile::ThrowOut() {
  Close();
  OSErr error = fileSpec.ThrowOut();
  if (error != fBsyErr) return error;
  std::string path = DiskPath();
  if (path.empty()) return error;
  return unlink(path.c_str()) == 0 ? OSErr(noErr) : platform::OSErrFromErrno(errno, true);
}

OSErr CFile::ChangeName(ConstStringPtr newName) {
  return fileSpec.ChangeName(newName);
}

std::string CFile::DiskPath() {
  if (fileSpec.name[0] == 0) return {};
  std::string path = fileSpec.GetNativePathString();
  return path.starts_with('/') ? path : std::string();
}
