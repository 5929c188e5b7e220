// Backup archives: writing the document and the custom plug-ins folder into one archive,
// and restoring one.
//
// The archive is a plain run of members, no header or directory. A member (little-endian,
// as RFC 1952):
//   'R' '8' ('R' 'D' for a version 6 or 7 document) | CM 8 | FLG 8 (a name only) |
//   MTIME, the file's modification date in seconds since 1904, local time | XFL 0 | OS 7 |
//   the name, NUL-terminated | raw deflate of the content | CRC-32 | ISIZE
// ISIZE is the content's length modulo 2^32, so that gzip's own tools take a member (with
// its first two bytes made 0x1F 0x8B) as sound; older archives held the data fork's
// length there, so the reader never relies on it. The content is the file in MacBinary III
// form: a 128-byte header (big-endian fields, CRC-16/XMODEM over bytes 0-123 at 124), the
// data fork padded with zeros to a multiple of 128, then the resource fork likewise (files
// here have none).
//
// Member names are untrusted. A restore writes only below the folder it restores into: a
// name's elements are checked ("", ".", "..", over-long refused), folders are walked with
// openat and O_NOFOLLOW so no link is ever followed, and each member is inflated into a
// temporary file beside its place, renamed in only when its CRC checks. Restored files are
// never executable, whatever type the archive gives them.
//
// Before anything is written the archive is read through once, its content discarded, so
// that an archive that does not match its layout (a second member for the document) or
// holds a member too large for the room below the folder is refused whole.
#include "app/document/backup.h"
#include "app/document/plugins.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "app/shell/alertchore.h"
#include "app/shell/recentmenu.h"
#include "app/document/docfile.h"
#include "app/document/document.h"
#include "app/document/documentplace.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/shell/shellhelpers.h"
#include "foundation/core/alerts.h"
#include "foundation/core/error.h"
#include "foundation/files/filekinds.h"
#include "foundation/files/filespec.h"
#include "foundation/files/foldertraversal.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "framework/forms/progress.h"
#include "platform/files.h"


namespace {

constexpr size_t kHeaderLength = 128;
constexpr size_t kWriterInput = 65536;
constexpr size_t kWriterOutput = 208000;
constexpr size_t kReaderInput = 4096;
constexpr size_t kReaderOutput = 30000;
constexpr size_t kMaxMemberName = 511;
constexpr size_t kMaxElement = 255;  // the longest name a folder holds
constexpr int32_t kProgressUnit = 20;
constexpr uint32_t kUnixTo1904 = 2082844800;
constexpr uint8_t kOSMacintosh = 7;
constexpr tPrivilege kBackupPrivilege = 41;
constexpr OSErr kUserCanceledErr = -128;
constexpr uint32_t kLastBackupOffset = 36;  // document globals, section 1

constexpr int16_t kBackingUpMessage = 54;
constexpr int16_t kBackingUpOldMessage = 77;
constexpr int16_t kRestoringMessage = 55;
constexpr int16_t kPlugInsMessage = 60;

constexpr const char kExcludeMarker[] = "_EXCLUDE_FROM_BACKUP.TXT";
constexpr OSType kTextType = MakeFourCC("TEXT");
constexpr OSType kOldDocumentTypes[] = {MakeFourCC("QSD7"), MakeFourCC("QSD6")};
// The creator a restored file gets from the type its name tells, when it has no
// MacBinary header; the cash-book edition's types get that edition's own code.
struct TypeCreator {
  OSType type;
  OSType creator;
};
constexpr TypeCreator kCreatorsByType[] = {
    {MakeFourCC("QSD3"), MakeFourCC("QSAP")}, {MakeFourCC("QSD5"), MakeFourCC("QSAP")},
    {MakeFourCC("QLD4"), MakeFourCC("QS2M")}, {MakeFourCC("QLD5"), MakeFourCC("QS2M")},
    {MakeFourCC("QCD3"), MakeFourCC("QSCB")}, {MakeFourCC("QCD5"), MakeFourCC("QSCB")},
};
constexpr OSType kPlainDocumentType = MakeFourCC("QSD3");

void PutBig16(uint8_t* at, uint16_t v) {
  at[0] = uint8_t(v >> 8);
  at[1] = uint8_t(v);
}
void PutBig32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (24 - 8 * i));
}
uint32_t GetBig32(const uint8_t* at) {
  return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | at[3];
}
void PutLittle32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}
uint32_t GetLittle32(const uint8_t* at) {
  return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

uint64_t RoundUp128(uint64_t n) {
  return (n + 127) / 128 * 128;
}

bool WriteAll(int fd, const void* bytes, size_t length) {
  const auto* next = static_cast<const uint8_t*>(bytes);
  while (length > 0) {
    ssize_t n = write(fd, next, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    next += n;
    length -= size_t(n);
  }
  return true;
}

OSErr WriteError() {
  return platform::OSErrFromErrno(errno == 0 ? EIO : errno, true);
}

// Reads up to length bytes; fewer only at the end of the file. -1 on an error.
ssize_t ReadFull(int fd, void* bytes, size_t length) {
  auto* next = static_cast<uint8_t*>(bytes);
  size_t got = 0;
  while (got < length) {
    ssize_t n = read(fd, next + got, length - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += size_t(n);
  }
  return ssize_t(got);
}

std::string LeafOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Colon form: the POSIX path with '/' and ':' exchanged.
std::string ColonForm(std::string_view path) {
  std::string out(path);
  for (char& c : out) c = c == '/' ? ':' : c == ':' ? '/' : c;
  return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (size_t i = 0; i < start.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(start[i])))
      return false;
  return true;
}

std::string PString(ConstStringPtr s) {
  return s ? std::string(reinterpret_cast<const char*>(s + 1), s[0]) : std::string();
}

void SetPString(StringPtr out, std::string_view text) {
  size_t n = std::min<size_t>(text.size(), 255);
  out[0] = uint8_t(n);
  std::memcpy(out + 1, text.data(), n);
}

// A catalogue type, else the one the name's extension tells.
OSType TypeOf(const std::string& path, OSType catalogued) {
  if (catalogued != 0) return catalogued;
  std::string leaf = LeafOf(path);
  int16_t extension = 0;
  GetFileAndExtensionOffset(leaf.c_str(), nullptr, &extension);
  return extension > 0 ? FindOSType(leaf.c_str() + extension) : 0;
}

// ---- The progress window, in units of 20 bytes -------------------------------------------

// Shown only where the window layer has put up its progress window (not without one).
class Progress {
 public:
  Progress(bool show, int16_t message, uint64_t maximum) : open_(show && gProgressHooks.open != nullptr) {
    if (open_) ProgressOpen(message, int32_t(std::min<uint64_t>(maximum / kProgressUnit, INT32_MAX)), false);
  }
  ~Progress() {
    if (open_) ProgressClose();
  }
  void MoveTo(uint64_t bytes) const {
    if (open_) ProgressUpdateCount(int32_t(std::min<uint64_t>(bytes / kProgressUnit, INT32_MAX)));
  }

 private:
  bool open_;
};

}  // namespace

// ---- Names and headers --------------------------------------------------------------------


uint16_t MacBinaryCRC16(const uint8_t* bytes, size_t count) {
  static const auto table = [] {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
      uint16_t crc = uint16_t(i << 8);
      for (int bit = 0; bit < 8; ++bit) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
      t[size_t(i)] = crc;
    }
    return t;
  }();
  uint16_t crc = 0;
  for (size_t i = 0; i < count; ++i) crc = uint16_t((crc << 8) ^ table[((crc >> 8) ^ bytes[i]) & 0xFF]);
  return crc;
}

void GetBackupNameOn(ConstStringPtr documentName, StringPtr out, bool nameFirst, tDate today) {
  Str255 current;
  if (documentName == nullptr) {
    GetCurrentDocumentName(current, true);
    documentName = current;
  }
  std::string name = PString(documentName);
  std::string text = nameFirst ? name + " backup" : "Backup of " + name;
  if (size_t bracket = text.find('['); bracket != std::string::npos) {
    text.resize(bracket);
    while (!text.empty() && text.back() == ' ') text.pop_back();
  }
  char date[32];
  std::snprintf(date, sizeof date, " [%02d%02d%02d]", YearOf(today) % 100, MonthOf(today), DayOf(today));
  text += date;
  text += ".qsgz";
  // Shortened in the middle as ShortenFileNameInMiddle does, before it would be cut at 255.
  constexpr size_t kLongest = 250;
  constexpr size_t kKeep = 13;
  if (text.size() > kLongest) text = text.substr(0, kKeep - 1) + "-" + text.substr(text.size() - (kLongest - kKeep));
  SetPString(out, text);
}

void GetBackupName(ConstStringPtr documentName, StringPtr out, bool nameFirst) {
  GetBackupNameOn(documentName, out, nameFirst, CurrentDate());
}

bool ConstructMacBinaryHeader(const std::string& path, uint8_t header[128], uint32_t* dataLength,
                              uint32_t* resourceLength) {
  platform::CatalogEntry entry;
  if (platform::GetCatalogEntry(path, entry) != noErr || entry.isFolder) return false;
  if (entry.dataSize > UINT32_MAX) return false;
  struct statx birth {};
  int64_t created = entry.modTime;
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &birth) == 0 && (birth.stx_mask & STATX_BTIME))
    created = birth.stx_btime.tv_sec;
  std::memset(header, 0, kHeaderLength);
  std::string name = LeafOf(path);
  size_t nameLength = std::min<size_t>(name.size(), 63);
  header[1] = uint8_t(nameLength);
  std::memcpy(header + 2, name.data(), nameLength);
  PutBig32(header + 65, TypeOf(path, entry.fileType));
  PutBig32(header + 69, entry.fileCreator);
  // Finder flags, icon position and extended flags are 0: the platform keeps none.
  PutBig32(header + 83, uint32_t(entry.dataSize));
  PutBig32(header + 87, 0);  // no resource forks here
  PutBig32(header + 91, uint32_t(created + kUnixTo1904));
  PutBig32(header + 95, uint32_t(entry.modTime + kUnixTo1904));
  std::memcpy(header + 102, "mBIN", 4);
  header[122] = 130;
  header[123] = 129;
  PutBig16(header + 124, MacBinaryCRC16(header, 124));
  if (dataLength) *dataLength = uint32_t(entry.dataSize);
  if (resourceLength) *resourceLength = 0;
  return true;
}

// ---- Writing ------------------------------------------------------------------------------

namespace {

// The writer's buffers, made once and kept: a backup of many small files would otherwise
// spend its time clearing new ones. Backups run on the main thread only.
std::vector<uint8_t>& WriterBuffer(size_t which) {
  static std::vector<uint8_t> buffers[2];
  if (buffers[which].empty()) buffers[which].resize(which == 0 ? kWriterInput : kWriterOutput);
  return buffers[which];
}

// One raw deflate stream into the archive, with the CRC-32 of what it was fed.
class MemberDeflater {
 public:
  explicit MemberDeflater(int archiveFd) : fd_(archiveFd), out_(WriterBuffer(1)) {
    ok_ = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    if (!ok_) error_ = memFullErr;
  }
  ~MemberDeflater() {
    if (ok_) deflateEnd(&stream_);
  }
  OSErr Error() const { return error_; }
  uint32_t Crc() const { return crc_; }
  uint64_t Fed() const { return fed_; }

  bool Feed(const uint8_t* bytes, size_t length) {
    crc_ = uint32_t(crc32(crc_, bytes, uInt(length)));
    fed_ += length;
    stream_.next_in = const_cast<Bytef*>(bytes);
    stream_.avail_in = uInt(length);
    while (error_ == noErr && stream_.avail_in > 0) Run(Z_NO_FLUSH);
    return error_ == noErr;
  }
  bool Finish() {
    int status = Z_OK;
    while (error_ == noErr && status != Z_STREAM_END) status = Run(Z_FINISH);
    return error_ == noErr;
  }

 private:
  int Run(int flush) {
    stream_.next_out = out_.data();
    stream_.avail_out = uInt(out_.size());
    int status = deflate(&stream_, flush);
    if (status < 0 && status != Z_BUF_ERROR) {
      error_ = OSErr(status);
      return status;
    }
    size_t made = out_.size() - stream_.avail_out;
    if (made > 0 && !WriteAll(fd_, out_.data(), made)) error_ = WriteError();
    return status;
  }

  int fd_;
  z_stream stream_{};
  bool ok_ = false;
  OSErr error_ = noErr;
  uint32_t crc_ = 0;
  uint64_t fed_ = 0;
  std::vector<uint8_t>& out_;
};

const Progress* gWriterProgress = nullptr;

}  // namespace

OSErr CompressToGZIPMember(const std::string& sourcePath, int archiveFd, const char* memberName,
                           uint64_t& byteCount) {
  int source = open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
  if (source < 0) return platform::OSErrFromErrno(errno);
  uint64_t readSoFar = 0;
  OSErr error = noErr;
  {
    platform::CatalogEntry entry;
    uint8_t header[kHeaderLength];
    uint32_t dataLength = 0;
    if (!ConstructMacBinaryHeader(sourcePath, header, &dataLength, nullptr)) {
      close(source);
      return kNoMacBinaryHeaderErr;
    }
    OSType type = GetBig32(header + 65);
    platform::GetCatalogEntry(sourcePath, entry);
    std::string name = memberName ? std::string(memberName) : (LeafOf(sourcePath) + ".bin").substr(0, 255);
    std::vector<uint8_t> start = {'R', '8', 8, 8, 0, 0, 0, 0, 0, kOSMacintosh};
    for (OSType old : kOldDocumentTypes)
      if (type == old) start[1] = 'D';
    PutLittle32(start.data() + 4, TimeToDate32(entry.modTime));
    start.insert(start.end(), name.begin(), name.end());
    start.push_back(0);
    if (!WriteAll(archiveFd, start.data(), start.size())) {
      close(source);
      return WriteError();
    }

    MemberDeflater deflater(archiveFd);
    std::vector<uint8_t>& block = WriterBuffer(0);
    bool fed = deflater.Error() == noErr && deflater.Feed(header, kHeaderLength);
    uint64_t remaining = dataLength;
    while (fed && remaining > 0) {
      size_t want = size_t(std::min<uint64_t>(remaining, kWriterInput));
      ssize_t got = ReadFull(source, block.data(), want);
      if (got < 0 || size_t(got) != want) {
        error = got < 0 ? platform::OSErrFromErrno(errno) : OSErr(eofErr);  // changed under us
        break;
      }
      readSoFar += want;
      remaining -= want;
      // The tail is fed padded with zeros to a multiple of 128.
      size_t feed = want == kWriterInput ? want : size_t(RoundUp128(want));
      std::fill(block.begin() + ptrdiff_t(want), block.begin() + ptrdiff_t(feed), 0);
      fed = deflater.Feed(block.data(), feed);
      if (gWriterProgress) gWriterProgress->MoveTo(byteCount + readSoFar);
    }
    if (error == noErr && fed) fed = deflater.Finish();
    if (error == noErr && !fed) error = deflater.Error();
    if (error == noErr) {
      uint8_t trailer[8];
      PutLittle32(trailer, deflater.Crc());
      PutLittle32(trailer + 4, uint32_t(deflater.Fed()));
      if (!WriteAll(archiveFd, trailer, sizeof trailer)) error = WriteError();
    }
  }
  close(source);
  byteCount += readSoFar;
  if (error != noErr) ConsoleOutput("[ERROR] gzip error %d", int(error));
  return error;
}

namespace {

// The state of one backup, read by the folder walk's callbacks.
struct BackupRun {
  int archiveFd = -1;
  std::string plugInsParent;  // the folder that holds the plug-ins folder
  std::string prefix;
  std::string filter;
  std::string picturesFolder;  // the one pictures folder taken, empty for none
  uint64_t byteCount = 0;
  uint64_t totalSize = 0;
  OSErr plugInError = noErr;
};

// ':' + the path below the plug-ins folder's parent, in colon form.
std::string GetRelativePath(const BackupRun& run, const std::string& path) {
  if (path.size() <= run.plugInsParent.size() || path.compare(0, run.plugInsParent.size(), run.plugInsParent) != 0)
    return {};
  return ColonForm(std::string_view(path).substr(run.plugInsParent.size()));
}

bool FolderHasExcludeMarker(const std::string& folder) {
  std::string marker = folder + "/" + kExcludeMarker;
  platform::CatalogEntry entry;
  if (platform::GetCatalogEntry(marker, entry) != noErr || entry.isFolder || entry.isLink) return false;
  return TypeOf(marker, entry.fileType) == kTextType;
}

// Whether the walk leaves a folder out: pictures folders at the top but the document's
// own, and any folder that asks to be left out.
bool SkipFolder(const BackupRun& run, const std::string& path, int16_t depth) {
  std::string name = LeafOf(path);
  if (depth == 1 && StartsWithNoCase(name, "Pictures") &&
      (run.picturesFolder.empty() || !strcmp_nocase(name.c_str(), run.picturesFolder.c_str())))
    return true;
  return FolderHasExcludeMarker(path);
}

bool SkipFile(const CFileSpec* item, const std::string& path) {
  if (strcmp_nocase(LeafOf(path).c_str(), ".DS_Store")) return true;
  OSType type = TypeOf(path, item->knownType);
  return type == kBackupType || type == kBackupWithPlugInsType;
}

uint8_t AddFileSizes(void* context, CFileSpec* item, int16_t depth, tNodeKind kind) {
  auto* run = static_cast<BackupRun*>(context);
  std::string path = item->GetNativePathString();
  if (kind == kNodeFolder) return SkipFolder(*run, path, depth) ? 1 : 0;
  run->totalSize += item->listedSize;
  return 0;
}

uint8_t BackUpPlugInFile(void* context, CFileSpec* item, int16_t depth, tNodeKind kind) {
  auto* run = static_cast<BackupRun*>(context);
  if (run->plugInError == dskFulErr) return kind == kNodeFolder ? 1 : 0;
  std::string path = item->GetNativePathString();
  if (kind == kNodeFolder) return SkipFolder(*run, path, depth) ? 1 : 0;
  if (SkipFile(item, path)) return 0;
  platform::CatalogEntry entry;
  if (platform::GetCatalogEntry(path, entry) == noErr && entry.isLink) {
    ConsoleOutput("[ERROR] link not backed up: %s", path.c_str());  // never follow out of the folder
    return 0;
  }
  std::string relative = GetRelativePath(*run, path);
  if (!run->filter.empty() && (":" + relative + ":").find(run->filter + ":") == std::string::npos) return 0;
  std::string member = run->prefix;
  if (!member.empty() && member.back() != ':' && !relative.starts_with(':')) member += ':';
  member += relative;
  OSErr error = CompressToGZIPMember(path, run->archiveFd, member.c_str(), run->byteCount);
  if (error == noErr) return 0;
  ConsoleOutput("[ERROR] Failed to add file: %s", member.c_str());
  if (error != permErr) run->plugInError = error;
  return 1;
}

// The archive under a private name beside its place; renamed in by Commit.
class PendingArchive {
 public:
  explicit PendingArchive(const std::string& destination) : destination_(destination) {
    temp_ = FolderOf(destination) + "/.qs-backup-XXXXXX";
    fd_ = mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) error_ = platform::OSErrFromErrno(errno, true);
  }
  ~PendingArchive() {
    if (fd_ >= 0) close(fd_);
    if (error_ == noErr && !committed_) unlink(temp_.c_str());
  }
  int Fd() const { return fd_; }
  OSErr Error() const { return error_; }

  OSErr Commit() {
    if (fsync(fd_) != 0) return WriteError();
    platform::SetTypeAndCreator("/proc/self/fd/" + std::to_string(fd_), kBackupType, kBackupCreator);
    int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return WriteError();
    if (std::rename(temp_.c_str(), destination_.c_str()) != 0) return WriteError();
    committed_ = true;
    return FlushFolderOf(destination_);
  }

 private:
  std::string destination_;
  std::string temp_;
  int fd_ = -1;
  bool committed_ = false;
  OSErr error_ = noErr;
};

bool FolderExists(const std::string& path) {
  platform::CatalogEntry entry;
  return !path.empty() && platform::GetCatalogEntry(path, entry) == noErr && entry.isFolder;
}

std::string SpecPath(CFileSpec& spec) {
  std::string path = spec.GetNativePathString();
  return path.empty() ? std::string(spec.parentRef) + "/" + PString(spec.name) : path;
}

}  // namespace

bool AskBackupDestination(ConstStringPtr documentName, bool& includePlugins, std::string& path) {
  Str255 name;
  GetBackupName(documentName, name, false);
  bool havePlugIns = FolderExists(CustomPluginsFolder());
  OSType types[2] = {kBackupType, kBackupWithPlugInsType};
  if (havePlugIns && includePlugins) std::swap(types[0], types[1]);
  CFileSpec chosen;
  Str255 prompt;
  SetPString(prompt, "Please name the file and choose a format");
  if (!chosen.AskSave(prompt, name, types, havePlugIns ? 2 : 1)) return false;
  includePlugins = chosen.knownType == kBackupWithPlugInsType;
  path = SpecPath(chosen);
  return true;
}

bool MakeZipBackup(const CFileSpec* destination, ConstStringPtr documentName, bool includeDocument,
                   bool includePlugins, const char* prefix, const char* filter, bool includePictures,
                   const std::string& documentFile) {
  std::string source = documentFile;
  if (source.empty() && includeDocument && DocumentIsOpenHere())
    source = GetReadableDocumentFile()->GetNativePathString();
  if (includeDocument && source.empty()) return false;
  OSType sourceType = 0;
  if (!source.empty()) {
    platform::CatalogEntry entry;
    if (platform::GetCatalogEntry(source, entry) == noErr) sourceType = TypeOf(source, entry.fileType);
  }
  BackupRun run;
  run.filter = filter ? filter : "";

  std::string archivePath;
  if (destination == nullptr) {
    if (!AskBackupDestination(documentName, includePlugins, archivePath)) return false;
  } else {
    CFileSpec copy;
    copy.Specify(destination);
    archivePath = SpecPath(copy);
  }
  run.prefix = prefix ? prefix : "";

  // An archive never takes the place of a document open here or in another instance; the
  // place stays held until the archive is renamed into it.
  DocumentPlaceClaim place(archivePath);
  if (place.Held()) {
    place.Refusal("the backup");
    return false;
  }
  OSErr error = noErr;
  {
    PendingArchive archive(archivePath);
    if ((error = archive.Error()) != noErr) {
      ConsoleOutput("[ERROR] gzip error %d", int(error));
    } else {
      run.archiveFd = archive.Fd();
      uint64_t maximum = 0;
      if (includeDocument) {
        platform::CatalogEntry entry;
        if (platform::GetCatalogEntry(source, entry) == noErr) maximum = entry.dataSize;
      }
      if (includePictures) {
        Str255 pictures;
        PicturesFolderName(pictures);
        run.picturesFolder = PString(pictures);
      }
      std::string plugIns = includePlugins ? CustomPluginsFolder() : std::string();
      CFileSpec plugInsSpec;
      bool walkPlugIns = includePlugins && FolderExists(plugIns);
      if (walkPlugIns) {
        plugInsSpec.Specify(plugIns.c_str());
        run.plugInsParent = FolderOf(plugInsSpec.GetNativePathString());
        if (!gNoGUI) {
          TraverseFolder(&run, &plugInsSpec, 0, kBackupMaxDepth, AddFileSizes);
          maximum += run.totalSize;
        }
      }
      bool oldDocument = includeDocument && sourceType == kOldDocumentTypes[0];
      Progress progress(!gNoGUI, oldDocument ? kBackingUpOldMessage : kBackingUpMessage, maximum);
      gWriterProgress = &progress;
      if (includeDocument) error = CompressToGZIPMember(source, run.archiveFd, nullptr, run.byteCount);
      if (error == noErr && walkPlugIns) {
        if (CProgress* window = CurrentProgress()) window->ChMessage(kPlugInsMessage);
        TraverseFolder(&run, &plugInsSpec, 0, kBackupMaxDepth, BackUpPlugInFile);
        if (run.plugInError != noErr) error = run.plugInError;
      }
      gWriterProgress = nullptr;
      if (error == noErr) error = archive.Commit();
      if (error != noErr) ConsoleOutput("[ERROR] error %d creating gzip archive", int(error));
    }
  }
  CError::CheckOSError(error);
  if (error != noErr) return false;
  if (includeDocument && DocumentIsOpenHere() && documentFile.empty())
    gGlobals.SetLong(1, kLastBackupOffset, int32_t(CurrentDateTime()));
  ConsoleOutput("backup written: %s", archivePath.c_str());
  return true;
}

// ---- Reading ------------------------------------------------------------------------------

OSErr RestoredSizeRefusal(uint64_t size, uint64_t available) {
  if (size > kMaxRestoredFile) return fsDataTooBigErr;
  return size > available ? OSErr(dskFulErr) : OSErr(noErr);
}

namespace {

// The archive read through a buffer that inflate takes its input from directly, so the
// bytes after a member's stream are the next member's.
class ArchiveReader {
 public:
  explicit ArchiveReader(int fd) : fd_(fd), buffer_(kReaderInput) {}
  OSErr Error() const { return error_; }
  uint64_t Position() const { return consumed_; }

  // The bytes buffered, reading more when none are; false at the end or on an error.
  bool Fill() {
    if (next_ < length_) return true;
    ssize_t got = ReadFull(fd_, buffer_.data(), buffer_.size());
    if (got < 0) error_ = platform::OSErrFromErrno(errno);
    next_ = 0;
    length_ = got > 0 ? size_t(got) : 0;
    return length_ > 0;
  }
  bool AtEnd() { return !Fill(); }
  int Byte() {
    if (!Fill()) return -1;
    ++consumed_;
    return buffer_[next_++];
  }
  bool Bytes(uint8_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      int b = Byte();
      if (b < 0) return false;
      out[i] = uint8_t(b);
    }
    return true;
  }
  const uint8_t* Data() const { return buffer_.data() + next_; }
  size_t Available() const { return length_ - next_; }
  void Consume(size_t count) {
    next_ += count;
    consumed_ += count;
  }

 private:
  int fd_;
  std::vector<uint8_t> buffer_;
  size_t next_ = 0;
  size_t length_ = 0;
  uint64_t consumed_ = 0;
  OSErr error_ = noErr;
};

struct MemberHeader {
  bool gzip = false;  // standard identification: MTIME is a Unix time
  uint32_t mtime = 0;
  uint8_t os = 0;
  std::string name;
};

OSErr ReadMemberHeader(ArchiveReader& in, MemberHeader& header) {
  uint8_t fixed[10];
  if (!in.Bytes(fixed, sizeof fixed)) return in.Error() != noErr ? in.Error() : OSErr(eofErr);
  bool ours = fixed[0] == 'R' && (fixed[1] == '8' || fixed[1] == 'D');
  header.gzip = fixed[0] == 0x1F && fixed[1] == 0x8B;
  if ((!ours && !header.gzip) || fixed[2] != 8 || fixed[3] != 8) return kBadMemberHeaderErr;
  header.mtime = GetLittle32(fixed + 4);
  header.os = fixed[9];
  header.name.clear();
  for (;;) {
    int b = in.Byte();
    if (b < 0) return in.Error() != noErr ? in.Error() : OSErr(eofErr);
    if (b == 0) break;
    if (header.name.size() >= kMaxMemberName) return kBadMemberHeaderErr;
    header.name.push_back(char(b));
  }
  return noErr;
}

bool ValidMacBinary(const uint8_t* h) {
  return std::memcmp(h + 102, "mBIN", 4) == 0 && h[1] >= 1 && h[1] <= 63;
}

// The type a member's name tells (".bin" cut first), and the creator that goes with it.
OSType TypeFromMemberName(std::string name, OSType& creator) {
  size_t colon = name.rfind(':');
  if (colon != std::string::npos) name.erase(0, colon + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && name.compare(dot + 1, std::string::npos, "bin") == 0) name.resize(dot);
  dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? name : name.substr(dot + 1);
  OSType type = extension.empty() ? 0 : FindOSType(extension.c_str());
  creator = 0;
  for (const TypeCreator& row : kCreatorsByType)
    if (row.type == type) creator = row.creator;
  return type;
}

// The member's own name with a stored ".bin" cut.
std::string StoredLeaf(const std::string& name) {
  size_t colon = name.rfind(':');
  std::string leaf = colon == std::string::npos ? name : name.substr(colon + 1);
  size_t dot = leaf.rfind('.');
  if (dot != std::string::npos && leaf.compare(dot + 1, std::string::npos, "bin") == 0) leaf.resize(dot);
  return leaf;
}

// A name element as it goes on disk ('/' of the colon form is ':'); empty when refused.
std::string DiskElement(std::string_view element, bool folder) {
  if (element.empty() || element.size() > kMaxElement || element == "." || element == "..") return {};
  std::string out(element);
  for (char& c : out)
    if (c == '/' || (folder && c == '\\')) c = ':';
  return out;
}

int MakeTempIn(int dirFd, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t random = 0;
    if (getrandom(&random, sizeof random, 0) != ssize_t(sizeof random)) random ^= uint64_t(attempt) * 2654435761u;
    char text[40];
    std::snprintf(text, sizeof text, ".qs-restore-%012llx", static_cast<unsigned long long>(random & 0xFFFFFFFFFFFFull));
    int fd = openat(dirFd, text, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      name = text;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Where one member's bytes go.
struct MemberOutput {
  enum Kind { kDiscard, kNewFile, kTargetFile } kind = kDiscard;
  int dirFd = -1;  // owned
  int fd = -1;     // the temporary file
  std::string tempName;
  std::string finalName;
  uint64_t dataLength = 0;
  uint64_t room = UINT64_MAX;  // free bytes where the file goes

  ~MemberOutput() { Abandon(); }
  void Abandon() {
    if (fd >= 0) close(fd);
    fd = -1;
    if (!tempName.empty() && dirFd >= 0) unlinkat(dirFd, tempName.c_str(), 0);
    tempName.clear();
    if (dirFd >= 0) close(dirFd);
    dirFd = -1;
  }
  // Refuses a file of this size before any of it is written.
  OSErr Claim(uint64_t size) const { return RestoredSizeRefusal(size, room); }
  OSErr Write(const uint8_t* bytes, size_t count) {
    if (OSErr refusal = Claim(dataLength + count)) return refusal;
    dataLength += count;
    if (fd < 0) return noErr;
    return WriteAll(fd, bytes, count) ? OSErr(noErr) : WriteError();
  }
};

// Routes a member's content: a MacBinary header, the data fork cut to its length, the
// resource fork passed over; content of another kind goes to the data fork unchanged.
class ContentRouter {
 public:
  explicit ContentRouter(uint8_t os) : os_(os) {}
  bool MacBinary() const { return macBinary_; }
  const uint8_t* Header() const { return header_; }

  OSErr WriteSomeFromMacBinary(const uint8_t* bytes, size_t count, MemberOutput& out) {
    while (!decided_ && count > 0) {
      header_[position_++] = *bytes++;
      --count;
      if (position_ == kHeaderLength) {
        Decide(false);
        if (macBinary_)
          if (OSErr refusal = out.Claim(dataLength_)) return refusal;
      }
    }
    if (!decided_) return noErr;
    if (!macBinary_) {
      if (!flushed_) {
        flushed_ = true;
        if (OSErr error = out.Write(header_, kHeaderLength)) return error;
      }
      return out.Write(bytes, count);
    }
    // Data fork bytes lie from 128 to 128 + D; the padding and what follows go nowhere.
    uint64_t dataEnd = kHeaderLength + uint64_t(dataLength_);
    if (position_ < dataEnd) {
      size_t take = size_t(std::min<uint64_t>(count, dataEnd - position_));
      if (OSErr error = out.Write(bytes, take)) return error;
    }
    position_ += count;
    return noErr;
  }
  // At the stream's end: a short content is MacBinary when OS says so, with no data.
  OSErr End(MemberOutput& out) {
    if (decided_) return noErr;
    Decide(true);
    return macBinary_ ? OSErr(noErr) : out.Write(header_, size_t(position_));
  }
  bool SkippedResourceFork() const { return macBinary_ && GetBig32(header_ + 87) != 0; }
  // Whether the content held the whole data fork its header promised.
  bool DataForkWhole() const { return !macBinary_ || position_ >= kHeaderLength + uint64_t(dataLength_); }

 private:
  void Decide(bool shortContent) {
    decided_ = true;
    macBinary_ = shortContent ? os_ == kOSMacintosh : ValidMacBinary(header_);
    if (macBinary_ && !shortContent) dataLength_ = GetBig32(header_ + 83);
  }

  uint8_t os_;
  bool decided_ = false;
  bool macBinary_ = false;
  bool flushed_ = false;  // the first bytes, held to decide, written out
  uint8_t header_[kHeaderLength] = {};
  uint64_t position_ = 0;
  uint32_t dataLength_ = 0;
};

// The state of one restore.
struct Restore {
  int rootFd = -1;  // the restore folder
  bool hasTarget = false;
  std::string targetName;  // the target file's name in the restore folder
  bool rename = false;
  // What the target file keeps when its member carries no header and its name no type.
  OSType targetType = 0;
  OSType targetCreator = 0;
  // The archive's own permission bits: what it restores is never more open than it was.
  mode_t archiveMode = 0600;
  bool targetWritten = false;
  int failed = 0;
  std::unique_ptr<Progress> progress;
  std::vector<uint8_t> inflated = std::vector<uint8_t>(kReaderOutput);
  RestoreReport report;
};

// The folder of a member's folder part below the restore folder, made where missing; -1
// when an element is refused or a link or file is in the way.
int CreateNewDirs(Restore& restore, const std::vector<std::string_view>& elements) {
  int dirFd = dup(restore.rootFd);
  for (std::string_view element : elements) {
    std::string disk = DiskElement(element, true);
    if (disk.empty() || dirFd < 0) {
      if (dirFd >= 0) close(dirFd);
      return -1;
    }
    int next = openat(dirFd, disk.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && mkdirat(dirFd, disk.c_str(), 0777) == 0)
      next = openat(dirFd, disk.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOTDIR) ConsoleOutput("[ERROR] could not replace existing file with folder");
    close(dirFd);
    dirFd = next;
  }
  return dirFd;
}

// The bytes a file below the folder may take: the free space, within the file-size limit.
uint64_t RoomBelow(int dirFd) {
  uint64_t room = UINT64_MAX;
  struct statvfs volume {};
  if (fstatvfs(dirFd, &volume) == 0) room = uint64_t(volume.f_bavail) * volume.f_frsize;
  rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    room = std::min<uint64_t>(room, limit.rlim_cur);
  return room;
}

// Whether a member's data go to the target file: no folder part, and not the one plain
// name restored beside it.
bool GoesToTarget(const std::string& name) {
  return !name.starts_with('/') && name.find(':', 1) == std::string::npos && name != ":folder.conf";
}

// Whether a name in the folder may take a restored file: free, or a plain file.
bool Replaceable(int dirFd, const std::string& name) {
  struct stat st {};
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

void RefuseMember(Restore& restore, const std::string& name, const char* why) {
  ConsoleOutput("[ERROR] Problem restoring %s: %s", name.c_str(), why);
  ++restore.failed;
}

// Chooses where a member goes. noErr also for a member refused (counted, discarded).
OSErr ChooseOutput(Restore& restore, const MemberHeader& header, MemberOutput& out) {
  const std::string& name = header.name;
  if (name.starts_with('/')) {
    RefuseMember(restore, name, "an absolute name");
    return noErr;
  }
  if (GoesToTarget(name)) {
    if (!restore.hasTarget) return noErr;  // restoring into a folder passes these over
    if (restore.targetWritten) {
      ConsoleOutput("[ERROR] %s: a second document in the archive", name.c_str());
      return kBadMemberHeaderErr;
    }
    out.kind = MemberOutput::kTargetFile;
    out.dirFd = dup(restore.rootFd);
    out.finalName = restore.targetName;
  } else {
    std::string_view path(name);
    if (path.starts_with(':')) path.remove_prefix(1);
    std::vector<std::string_view> elements;
    for (size_t start = 0;;) {
      size_t colon = path.find(':', start);
      elements.push_back(path.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
      if (colon == std::string_view::npos) break;
      start = colon + 1;
    }
    std::string leaf = DiskElement(elements.back(), false);
    elements.pop_back();
    if (leaf.empty()) {
      RefuseMember(restore, name, "a name outside the folder");
      return noErr;
    }
    out.dirFd = CreateNewDirs(restore, elements);
    if (out.dirFd < 0) {
      RefuseMember(restore, name, "a name outside the folder, or a link or file in the way");
      return noErr;
    }
    if (!Replaceable(out.dirFd, leaf)) {
      RefuseMember(restore, name, "a link or folder in the way");
      close(out.dirFd);
      out.dirFd = -1;
      return noErr;
    }
    out.kind = MemberOutput::kNewFile;
    out.finalName = leaf;
  }
  out.room = RoomBelow(out.dirFd);
  out.fd = MakeTempIn(out.dirFd, out.tempName);
  if (out.fd < 0) {
    OSErr error = platform::OSErrFromErrno(errno, true);
    ConsoleOutput("[ERROR] could not make temp file");
    ConsoleOutput("[ERROR] gzip error %d", int(error));
    return error;
  }
  return noErr;
}

void SetFileAttributesFromMacBinary(MemberOutput& out, const ContentRouter& content, const MemberHeader& header,
                   bool targetFirst, OSType targetType, OSType targetCreator, mode_t archiveMode) {
  OSType creator = 0;
  OSType type = TypeFromMemberName(header.name, creator);
  if (targetFirst) creator = targetCreator;
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  if (content.MacBinary() && ValidMacBinary(content.Header())) {
    type = GetBig32(content.Header() + 65);
    creator = GetBig32(content.Header() + 69);
    times[1].tv_sec = time_t(int64_t(GetBig32(content.Header() + 95)) - kUnixTo1904);
    times[1].tv_nsec = 0;
    // The creation date cannot be set on this platform.
  } else {
    if (header.mtime != 0) {
      times[1].tv_sec = header.gzip ? time_t(header.mtime) : time_t(Date32ToTime(header.mtime));
      times[1].tv_nsec = 0;
    }
    if (type == 0 && targetFirst) type = targetType;
  }
  // Never executable nor writable by others, whatever the archive says: an application
  // member must not plant a program among the plug-ins. Company data restored from a private
  // archive stays private.
  fchmod(out.fd, (mode_t(0666) & ~CurrentUmask()) & ~mode_t(S_IWOTH) & (archiveMode | S_IRUSR | S_IWUSR));
  if (type != 0 || creator != 0)
    platform::SetTypeAndCreator("/proc/self/fd/" + std::to_string(out.fd), type, creator);
  if (times[1].tv_nsec != UTIME_OMIT) futimens(out.fd, times);
}

// Puts a whole member in its place.
OSErr CommitMember(Restore& restore, MemberOutput& out, const std::string& memberName) {
  if (out.kind == MemberOutput::kDiscard || out.fd < 0) return noErr;
  // The document is flushed before it takes its place; a plug-in is restored again as easily.
  bool document = out.kind != MemberOutput::kNewFile;
  if (document && fsync(out.fd) != 0) return WriteError();
  if (out.dataLength == 0) {
    out.Abandon();  // an empty file is not restored
    return noErr;
  }
  std::string finalName = out.finalName;
  if (out.kind == MemberOutput::kTargetFile && restore.rename) {
    std::string stored = DiskElement(StoredLeaf(memberName), false);
    struct stat st {};
    if (!stored.empty() && fstatat(out.dirFd, stored.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
      finalName = stored;
  }
  if (!Replaceable(out.dirFd, finalName)) {
    RefuseMember(restore, memberName, "a link or folder in the way");
    out.Abandon();
    return noErr;
  }
  // Held until the rename: no instance opens the file there meanwhile.
  DocumentPlaceClaim place(out.dirFd, finalName);
  if (place.Held()) {
    out.Abandon();
    if (out.kind == MemberOutput::kTargetFile) return place.Refusal("the restore");
    RefuseMember(restore, memberName, "it is open in another instance");
    return noErr;
  }
  close(out.fd);
  out.fd = -1;
  if (renameat(out.dirFd, out.tempName.c_str(), out.dirFd, finalName.c_str()) != 0) return WriteError();
  out.tempName.clear();
  if (document) fsync(out.dirFd);
  if (out.kind == MemberOutput::kTargetFile) {
    restore.targetWritten = true;
    restore.targetName = finalName;
  }
  return noErr;
}

// Inflates one member (header already read) into its output and checks its trailer.
OSErr InflateMember(Restore& restore, ArchiveReader& in, MemberOutput& out,
                    ContentRouter& content) {
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) return memFullErr;
  std::vector<uint8_t>& buffer = restore.inflated;
  uint32_t crc = 0;
  OSErr error = noErr;
  int status = Z_OK;
  while (error == noErr && status != Z_STREAM_END) {
    if (!in.Fill()) {
      error = in.Error() != noErr ? in.Error() : OSErr(eofErr);
      break;
    }
    stream.next_in = const_cast<Bytef*>(in.Data());
    stream.avail_in = uInt(in.Available());
    size_t offered = in.Available();
    while (error == noErr && status != Z_STREAM_END && (stream.avail_in > 0 || stream.avail_out == 0)) {
      stream.next_out = buffer.data();
      stream.avail_out = uInt(buffer.size());
      status = inflate(&stream, Z_NO_FLUSH);
      if (status == Z_BUF_ERROR) {  // wants more input
        status = Z_OK;
        break;
      }
      if (status != Z_OK && status != Z_STREAM_END) {
        error = OSErr(status == Z_NEED_DICT ? Z_DATA_ERROR : status);
        ConsoleOutput("[ERROR] gzip error %d", int(error));
        break;
      }
      size_t made = buffer.size() - stream.avail_out;
      crc = uint32_t(crc32(crc, buffer.data(), uInt(made)));
      if (made > 0) error = content.WriteSomeFromMacBinary(buffer.data(), made, out);
      if (made == 0 && stream.avail_in == 0) break;
    }
    in.Consume(offered - stream.avail_in);
    if (restore.progress) restore.progress->MoveTo(in.Position());
  }
  inflateEnd(&stream);
  if (error == noErr) error = content.End(out);
  if (error != noErr) return error;
  uint8_t trailer[8];
  if (!in.Bytes(trailer, sizeof trailer)) return in.Error() != noErr ? in.Error() : OSErr(eofErr);
  if (GetLittle32(trailer) != crc) return kMemberCRCErr;
  // Sound compression, but less data than the header promised: a truncated file.
  if (!content.DataForkWhole()) return kBadMemberHeaderErr;
  return noErr;
}

// Reads the whole archive without writing, before the restore: a second member for the
// target file, or a member too large for the room below the folder, refuses the archive.
// Damage ends the check quietly; the restore meets it too and keeps what came before it.
OSErr CheckArchiveBeforeRestore(Restore& restore, ArchiveReader& in) {
  const uint64_t room = RoomBelow(restore.rootFd);
  int targetMembers = 0;
  while (!in.AtEnd()) {
    MemberHeader header;
    if (ReadMemberHeader(in, header) != noErr) return noErr;
    if (restore.hasTarget && GoesToTarget(header.name) && ++targetMembers > 1) {
      ConsoleOutput("[ERROR] %s: a second document in the archive", header.name.c_str());
      return kBadMemberHeaderErr;
    }
    MemberOutput out;  // discards and counts
    out.room = room;
    ContentRouter content(header.os);
    OSErr error = InflateMember(restore, in, out, content);
    if (error == dskFulErr || error == fsDataTooBigErr) {
      ConsoleOutput("[ERROR] %s is larger than the room to restore it", header.name.c_str());
      return error;
    }
    if (error != noErr) return noErr;
  }
  return noErr;
}

OSErr DecompressFromGZIPMember(Restore& restore, ArchiveReader& in) {
  OSErr error = noErr;
  while (!in.AtEnd()) {
    MemberHeader header;
    if ((error = ReadMemberHeader(in, header)) != noErr) {
      if (error != eofErr) ConsoleOutput("[ERROR] gzip error %d", int(error));
      break;
    }
    MemberOutput out;
    if ((error = ChooseOutput(restore, header, out)) != noErr) break;
    ContentRouter content(header.os);
    if ((error = InflateMember(restore, in, out, content)) != noErr) break;
    if (content.SkippedResourceFork()) ConsoleOutput("resource fork of %s not restored", header.name.c_str());
    if (out.fd >= 0)
      SetFileAttributesFromMacBinary(out, content, header, out.kind == MemberOutput::kTargetFile, restore.targetType,
                    restore.targetCreator, restore.archiveMode);
    if ((error = CommitMember(restore, out, header.name)) != noErr) break;
    ++restore.report.membersRead;
  }
  if (error == noErr && in.Error() != noErr) error = in.Error();
  return error;
}

// Opens the archive and runs the restore, then tells the user of members left out.
OSErr RunRestore(Restore& restore, const std::string& archive) {
  int fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (restore.rootFd >= 0) close(restore.rootFd);
    return platform::OSErrFromErrno(errno);
  }
  struct stat st {};
  fstat(fd, &st);
  restore.archiveMode = st.st_mode & 0666;
  OSErr error = noErr;
  {
    ArchiveReader check(fd);
    error = CheckArchiveBeforeRestore(restore, check);
  }
  if (error != noErr || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    close(restore.rootFd);
    restore.rootFd = -1;
    return error != noErr ? error : OSErr(ioErr);
  }
  restore.progress = std::make_unique<Progress>(!gNoGUI, kRestoringMessage, uint64_t(st.st_size));
  ArchiveReader in(fd);
  error = DecompressFromGZIPMember(restore, in);
  restore.progress.reset();
  close(fd);
  close(restore.rootFd);
  restore.rootFd = -1;
  restore.report.membersFailed = restore.failed;
  if (error != noErr && restore.report.membersRead > 0) {
    // The document, always first, is kept; the user hears of the rest.
    ConsoleOutput("[ERROR] Error restoring archive %d", int(error));
    restore.report.laterError = error;
    ++restore.failed;
    error = noErr;
  }
  if (restore.failed > 0)
    AsynchronousAlert("Some Plugins could not be restored",
                      "Some files of the backup could not be restored. The log names each one.");
  return error;
}

}  // namespace

OSErr RestoreArchiveIntoFolder(const std::string& archive, const std::string& folder, RestoreReport* report) {
  Restore restore;
  restore.rootFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (restore.rootFd < 0) return platform::OSErrFromErrno(errno);
  OSErr error = RunRestore(restore, archive);
  if (report) *report = restore.report;
  return error;
}

OSErr UnpackZipFile(const std::string& archive, std::string& destination, OSType creator, OSType type,
                    bool rename, RestoreReport* report) {
  Restore restore;
  std::string folder = FolderOf(destination);
  restore.rootFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (restore.rootFd < 0) return platform::OSErrFromErrno(errno);
  restore.hasTarget = true;
  restore.targetName = LeafOf(destination);
  restore.rename = rename;
  restore.targetType = type != 0 ? type : kPlainDocumentType;
  restore.targetCreator = creator;
  OSErr error = RunRestore(restore, archive);
  if (error == noErr && !restore.targetWritten) error = fnfErr;  // no document in it
  if (error == noErr) {
    destination = folder + "/" + restore.targetName;
    restore.report.writtenPath = destination;
  }
  if (report) *report = restore.report;
  return error;
}

void UnpackHeaderOnlyForFileTypeDiscovery(const std::string& archive, OSType& type, OSType& creator) {
  type = creator = 0;
  int fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  ArchiveReader in(fd);
  MemberHeader header;
  if (ReadMemberHeader(in, header) == noErr) {
    type = TypeFromMemberName(header.name, creator);
    if (type == 0) {
      // The start of the content may be a MacBinary header that tells.
      z_stream stream{};
      uint8_t first[kHeaderLength];
      if (in.Fill() && inflateInit2(&stream, -15) == Z_OK) {
        stream.next_in = const_cast<Bytef*>(in.Data());
        stream.avail_in = uInt(in.Available());
        stream.next_out = first;
        stream.avail_out = sizeof first;
        int status = inflate(&stream, Z_NO_FLUSH);
        if ((status == Z_OK || status == Z_STREAM_END) && stream.avail_out == 0 && ValidMacBinary(first)) {
          type = GetBig32(first + 65);
          creator = GetBig32(first + 69);
        }
        inflateEnd(&stream);
      }
    }
  }
  close(fd);
}

bool BeginsLikeBackupArchive(const uint8_t* head, size_t length) {
  return length >= 4 && head[2] == 8 &&
         ((head[0] == 'R' && (head[1] == '8' || head[1] == 'D')) || (head[0] == 0x1F && head[1] == 0x8B));
}

bool LooksLikeBackupArchive(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  uint8_t start[4] = {};
  bool looks = ReadFull(fd, start, sizeof start) == ssize_t(sizeof start) && BeginsLikeBackupArchive(start, sizeof start);
  close(fd);
  return looks;
}

OSErr UnzipBackup(const std::string& archive, const std::string* destinationFolder,
                  const std::function<bool()>& closeOpen) {
  if (destinationFolder == nullptr &&
      SimpleAlert("Restore a backup file?",
                  "You are opening a backup file. Click Restore to extract the backup from the archive. You will "
                  "be asked where to save the restored data.",
                  3, nullptr, "Restore", "Cancel") != 1)
    return kUserCanceledErr;
  std::string suggested = LeafOf(archive);
  if (size_t dot = suggested.find('.'); dot != std::string::npos) suggested.resize(dot);
  while (!suggested.empty() && suggested.back() == ' ') suggested.pop_back();
  OSType type = 0;
  OSType creator = 0;
  UnpackHeaderOnlyForFileTypeDiscovery(archive, type, creator);
  if (type == 0) type = gFileType;

  std::string destination;
  if (destinationFolder != nullptr) {
    destination = *destinationFolder + "/" + suggested + ".restore";
  } else {
    CFileSpec chosen;
    Str255 prompt;
    Str255 name;
    SetPString(prompt, "Restore document as");
    SetPString(name, suggested);
    if (!chosen.AskSave(prompt, name, type)) return fnfErr;
    destination = SpecPath(chosen);
  }
  OSErr error = UnpackZipFile(archive, destination, kBackupCreator, type, destinationFolder != nullptr);
  if (error == kDocumentInUseErr) return error;  // the user has been told which file
  if (!CError::CheckOSError(error)) return error;
  ConsoleOutput("restored backup to %s", destination.c_str());
  if (type != gFileType) return noErr;
  // The document open gives way to the restored one only now that it is on disk; while it
  // stays open the restored one is at hand in Open Recent.
  if (DocumentIsOpenHere() && (!closeOpen || !closeOpen() || DocumentIsOpenHere())) {
    if (!gNoGUI) RecordRecentFile(destination);
    return noErr;
  }
  if ((error = OpenDocumentFile(destination)) != noErr) return error;
  gGlobals.SetLong(1, kLastBackupOffset, int32_t(CurrentDateTime()));
  SimpleAlert("Opened a backup",
              "Do not enter new data into this document unless you really intended to start over using backed up data.",
              1);
  return noErr;
}

void OfferBackupAtClose() {
  // Without windows nobody can answer the question.
  if (gNoGUI || !DocumentIsOpenHere() || DocumentIsReadOnly() || !DoAutoBackup() ||
      !Allowed(kBackupPrivilege, false))
    return;
  tDate last = tDate(gGlobals.Long(1, kLastBackupOffset));
  const char* text = "This document has never been backed up. See the on-line help for advice on backups.";
  if (last != 0) {
    Str255 date;
    ShortDate(last, date);
    SetAlertParams({}, PToStd(date));
    text = "Your last backup was on ^1";
  }
  if (SimpleAlert("Make a backup of this document now?", text, 3, "Backup", "Back up", "Don't back up") != 1)
    return;
  Str255 name;
  GetCurrentDocumentName(name, true);
  bool plugIns = true;
  std::string path;
  if (!AskBackupDestination(name, plugIns, path)) return;
  // The archive holds the document as saved now; the date of the backup goes in with the close.
  if (SaveOpenDocument() != noErr) return;
  CFileSpec destination;
  destination.Specify(path.c_str());
  MakeZipBackup(&destination, name, true, plugIns, nullptr, nullptr, true, std::string());
}
