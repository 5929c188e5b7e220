// Image files of products, user keys and transactions: names, finders, loaders, removers,
// and the one store that every copy and save goes through.
#include "foundation/files/imagefiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "foundation/files/filekinds.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/files/xdatafile.h"
#include "platform/files.h"
#include "platform/memory.h"

ImageFileHooks gImageFileHooks;
void (*gImageStoreCrashPoint)(const char* where) = nullptr;

namespace {

constexpr const char* kKeyedExtensions[] = {"png", "jpg", "jpeg", "tiff", "tif", "gif", "pdf", "bmp"};
constexpr const char* kTransactionExtensions[] = {"jpg", "pdf",  "png", "jpeg", "bmp",
                                                  "psd", "tiff", "tif", "gif"};
constexpr size_t kMostFileNameBytes = 255;

using Extensions = std::span<const char* const>;

// Where a kind of image lives and which extensions name it.
struct ImageShelf {
  CFileSpec* folder;
  Extensions extensions;
};

ImageShelf ShelfOfKind(const std::string& kind) {
  return {kind == "product" ? &gProductImagesFolderSpec : &gUserImagesFolderSpec, kKeyedExtensions};
}
ImageShelf TransactionShelf() { return {&gTransactionImagesFolderSpec, kTransactionExtensions}; }

void CrashPoint(const char* where) {
  if (gImageStoreCrashPoint) gImageStoreCrashPoint(where);
}

std::string Lower(const std::string& text) {
  std::string lower;
  for (char c : text) lower += char(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool Listed(Extensions extensions, const std::string& extension) {
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

std::string KeyText(const unsigned char* key) {
  return key ? std::string(reinterpret_cast<const char*>(key + 1), key[0]) : std::string();
}

// The file names of a record, one per extension; empty for a key that names no file.
using NameOf = std::string (*)(const void* record, const char* extension);

std::string KeyedName(const void* record, const char* extension) {
  return KeyedImageFileName(static_cast<const unsigned char*>(record), extension);
}
std::string SequenceName(const void* record, const char* extension) {
  return std::to_string(*static_cast<const int32_t*>(record)) + "." + extension;
}

bool FindImage(const ImageShelf& shelf, NameOf nameOf, const void* record, CFileSpec* file) {
  file->SetGood(false);
  if (!shelf.folder->Good()) return false;
  for (const char* extension : shelf.extensions) {
    const std::string name = nameOf(record, extension);
    if (name.empty()) break;
    file->Specify(shelf.folder, name.c_str());
    if (file->TestExists(0)) return true;
  }
  file->SetGood(false);
  return false;
}

Handle LoadImage(const ImageShelf& shelf, NameOf nameOf, const void* record) {
  CFileSpec file;
  if (!FindImage(shelf, nameOf, record, &file)) return nullptr;
  struct stat status {};
  if (::stat(file.GetNativePathString().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
  if (uint64_t(status.st_size) > kMostImageBytes) {
    ConsoleOutput("[ERROR] picture file too large to load");
    return nullptr;
  }
  return ReadFromFileIntoHandle(&file);
}

void RemoveImages(const ImageShelf& shelf, NameOf nameOf, const void* record) {
  CFileSpec file;
  while (FindImage(shelf, nameOf, record, &file))
    if (file.ThrowOut() != noErr) return;
}

// A store killed part way leaves its own file ".store-<pid>-<n>.tmp"; it goes once that
// process is gone.
void SweepDeadStores(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.rfind(".store-", 0) != 0 || name.size() < 12 || name.compare(name.size() - 4, 4, ".tmp") != 0)
      continue;
    const long pid = std::strtol(name.c_str() + 7, nullptr, 10);
    if (pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
      ::unlink((folder + "/" + name).c_str());
  }
  ::closedir(dir);
}

bool FolderReady(CFileSpec* folder) {
  if (!folder->Good() && gImageFileHooks.makePictureFolders) gImageFileHooks.makePictureFolders();
  return folder->Good();
}

// The data optimised unless it is a PDF; the result replaces the data's bytes.
void Optimise(Handle data) {
  if (gImageFileHooks.optimiseGraphic && GetTypeForImageData(data) != "pdf") gImageFileHooks.optimiseGraphic(data);
  CrashPoint("optimised");
}

// Writes the bytes as the record's image, readable by its owner alone as company data is: a
// file of our own in the folder, flushed and
// renamed into place; then the record's files of other extensions go. The extension is
// the bytes' kind when the folder's finder looks for it, else `fallback`.
OSErr StoreImage(const ImageShelf& shelf, NameOf nameOf, const void* record, Handle data,
                 const std::string& fallback) {
  if (!FolderReady(shelf.folder)) return dirNFErr;
  std::string kept = GetTypeForImageData(data);
  if (!Listed(shelf.extensions, kept)) kept = fallback;
  if (!Listed(shelf.extensions, kept)) return paramErr;
  const std::string name = nameOf(record, kept.c_str());
  if (name.empty()) return bdNamErr;
  const std::string folder = shelf.folder->GetNativePathString();
  SweepDeadStores(folder);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = folder + "/.store-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) return platform::OSErrFromErrno(errno, true);
  }
  if (fd < 0) return dupFNErr;
  const size_t length = data ? size_t(std::max<Size>(GetHandleSize(data), 0)) : 0;
  const bool written = platform::WriteAll(fd, data ? *data : nullptr, length) && ::fsync(fd) == 0;
  const int writeError = errno;
  if (::close(fd) != 0 || !written) {
    ::unlink(temp.c_str());
    const OSErr error = platform::OSErrFromErrno(written ? EIO : writeError, true);
    ConsoleOutput("[ERROR] %s ", ("Error writing image file " + std::to_string(error)).c_str());
    return error;
  }
  CrashPoint("written");
  CrashPoint("rename");
  // rename replaces a link of that name itself, never what it points at.
  if (std::rename(temp.c_str(), (folder + "/" + name).c_str()) != 0) {
    const int renameError = errno;
    ::unlink(temp.c_str());
    return platform::OSErrFromErrno(renameError, true);
  }
  FlushFolder(folder);  // the rename and the removals last only once the folder is flushed
  for (const char* other : shelf.extensions) {
    if (kept == other) continue;
    if (::unlink((folder + "/" + nameOf(record, other)).c_str()) == 0) CrashPoint("removed");
  }
  FlushFolder(folder);
  return noErr;
}

// A copy of an image file in: accepted by the type its name gives, read whole, optimised
// and stored. Nothing of the old image goes before the new one is in place.
OSErr CopyImage(const ImageShelf& shelf, NameOf nameOf, const void* record, CFileSpec& source) {
  static constexpr OSType kAccepted[] = {MakeFourCC("BMP "), MakeFourCC("GIF "), MakeFourCC("JPEG"),
                                         MakeFourCC("PDF "), MakeFourCC("PNG "), MakeFourCC("TIFF")};
  const OSType type = source.GetOstensibleFileType();
  if (std::find(std::begin(kAccepted), std::end(kAccepted), type) == std::end(kAccepted)) {
    ConsoleOutput("[ERROR] unsupported image type");
    return paramErr;
  }
  if (!source.Good()) return fnfErr;
  const std::string path = source.GetNativePathString();
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    ConsoleOutput("[ERROR] failed to open picture file");
    return fnfErr;
  }
  if (!S_ISREG(status.st_mode) || uint64_t(status.st_size) > kMostImageBytes) {
    ConsoleOutput("[ERROR] failed to read picture file");
    return ioErr;
  }
  Handle data = nullptr;
  bool opened = false;
  const OSErr error = platform::ReadWholeFile(path, &data, &opened);
  if (error != noErr) {
    ConsoleOutput(opened ? "[ERROR] failed to read picture file" : "[ERROR] failed to open picture file");
    DisposeHandle(data);
    return error;
  }
  CrashPoint("read");
  if (type != MakeFourCC("PDF ")) Optimise(data);
  const OSErr stored = StoreImage(shelf, nameOf, record, data, Lower(FindTypeExtension(type)));
  DisposeHandle(data);
  return stored;
}

}  // namespace

std::string GetTypeForImageBytes(const void* bytes, size_t length) {
  if (!bytes || length < 4) return {};
  const auto* b = static_cast<const unsigned char*>(bytes);
  if (std::memcmp(b, "%PDF", 4) == 0) return "pdf";
  if (b[0] == 0xFF && b[1] == 0xD8) return "jpg";
  if (b[0] == 0x89 && std::memcmp(b + 1, "PNG", 3) == 0) return "png";
  if (std::memcmp(b, "GIF", 3) == 0) return "gif";
  if (std::memcmp(b, "8BPS", 4) == 0) return "psd";
  if (std::memcmp(b, "BM", 2) == 0) return "bmp";
  if (std::memcmp(b, "II", 2) == 0 || std::memcmp(b, "MM", 2) == 0) return "tif";
  return {};
}

std::string GetTypeForImageData(Handle data) {
  if (!data) return {};
  return GetTypeForImageBytes(*data, size_t(std::max<Size>(GetHandleSize(data), 0)));
}

std::string KeyedImageFileName(const unsigned char* key, const char* extension) {
  const std::string plain = KeyText(key) + "." + extension;
  std::string name;
  for (char c : plain) {
    if (c == '\0' || std::strchr("*<>:/\\|", c)) {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "@%02x", unsigned(static_cast<unsigned char>(c)));
      name += escaped;
    } else {
      name += c;
    }
  }
  if (name.size() > kMostFileNameBytes) {
    ConsoleOutput("[ERROR] image key too long for a file name");
    return {};
  }
  return name;
}

bool FindProductImageFileForCode(const unsigned char* code, CFileSpec* file) {
  return FindImage(ShelfOfKind("product"), KeyedName, code, file);
}
bool FindUserImageFileForKey(const unsigned char* key, CFileSpec* file) {
  return FindImage(ShelfOfKind("user"), KeyedName, key, file);
}
Handle LoadProductImageForCode(const unsigned char* code) { return LoadImage(ShelfOfKind("product"), KeyedName, code); }
Handle LoadUserImageForKey(const unsigned char* key) { return LoadImage(ShelfOfKind("user"), KeyedName, key); }
void RemoveProductImageFileForCode(const unsigned char* code) { RemoveKeyedImageFile(code, "product"); }
void RemoveUserImageFileForKey(const unsigned char* key) { RemoveKeyedImageFile(key, "user"); }
void RemoveKeyedImageFile(const unsigned char* key, const std::string& kind) {
  RemoveImages(ShelfOfKind(kind), KeyedName, key);
}

OSErr CopyKeyedImageFile(const unsigned char* key, CFileSpec& source, const std::string& kind) {
  return CopyImage(ShelfOfKind(kind), KeyedName, key, source);
}
OSErr CopyProductImageFileForCode(const unsigned char* code, CFileSpec& source) {
  return CopyKeyedImageFile(code, source, "product");
}
OSErr CopyUserImageFileForKey(const unsigned char* key, CFileSpec& source) {
  return CopyKeyedImageFile(key, source, "user");
}

bool FindTransactionImageFileForSeq(int32_t sequence, CFileSpec* file) {
  return FindImage(TransactionShelf(), SequenceName, &sequence, file);
}
Handle LoadTransactionImageForSeq(int32_t sequence) { return LoadImage(TransactionShelf(), SequenceName, &sequence); }
void RemoveTransactionImageFileForSeq(int32_t sequence) { RemoveImages(TransactionShelf(), SequenceName, &sequence); }

OSErr CreateTransactionImageFileForSeq(int32_t sequence, const void* bytes, size_t length,
                                       const char* extension) {
  if (sequence <= 0 || length > kMostImageBytes) return paramErr;
  Handle data = nullptr;
  if (PtrToHand(bytes, &data, Size(length)) != noErr || !data) return memFullErr;
  Optimise(data);
  const OSErr stored = StoreImage(TransactionShelf(), SequenceName, &sequence, data, Lower(extension ? extension : ""));
  DisposeHandle(data);
  return stored;
}

OSErr CreateTransactionImageFileForSeq(int32_t sequence, Handle data) {
  const Size length = data ? GetHandleSize(data) : 0;
  if (length < 6) {
    if (FolderReady(&gTransactionImagesFolderSpec)) RemoveTransactionImageFileForSeq(sequence);
    return noErr;
  }
  return CreateTransactionImageFileForSeq(sequence, *data, size_t(length), "jpg");
}

OSErr CopyTransactionImageFileForSeq(int32_t sequence, CFileSpec* source) {
  if (!source) return fnfErr;
  if (sequence <= 0) return paramErr;
  return CopyImage(TransactionShelf(), SequenceName, &sequence, *source);
}
