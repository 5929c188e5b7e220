// File specifications over the platform's file manager (platform/files.h), where a
// reference is a path. A specification keeps its holding folder resolved (links, "." and
// ".." gone), so two specifications of one folder hold the same text, and going up a
// level is a matter of cutting the path.
//
// Names: the name on disk and the name the program shows differ only in ':' and '/',
// which are exchanged. Colon-separated paths and relative paths never climb: a ".."
// element is refused with a logged error and leaves the specification naming nothing.
#include "foundation/files/filespec.h"

#include <cstring>
#include <ctime>
#include <string_view>

#include "foundation/files/contenttype.h"
#include "foundation/core/fail.h"
#include "foundation/files/file.h"
#include "foundation/files/filekinds.h"
#include "foundation/files/foldertraversal.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "platform/files.h"
#include "platform/memory.h"

OSType gTextCreator = MakeFourCC("R*ch");

namespace {

constexpr std::string_view kDocumentScheme = "quillstack://";
constexpr OSType kAnyType = MakeFourCC("****");
constexpr OSType kFolderType = MakeFourCC("fold");
constexpr size_t kMaxNameBytes = 255;
// The type look-ups read an extension of at most 10 bytes after the last dot, or the
// whole of a dotless name that short.
constexpr size_t kExtensionReach = 11;

std::string Exchanged(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '/')
      c = ':';
    else if (c == ':')
      c = '/';
  }
  return out;
}

std::string_view NameView(ConstStringPtr name) {
  return {reinterpret_cast<const char*>(name + 1), name[0]};
}

// The name on disk of a shown name; empty when the name cannot be one ("", ".", "..",
// or holding a NUL).
std::string LeafOf(ConstStringPtr name) {
  std::string_view text = NameView(name);
  if (text.empty() || text == "." || text == ".." || text.find('\0') != std::string_view::npos)
    return {};
  return Exchanged(text);
}

std::string JoinPath(const std::string& folder, const std::string& leaf) {
  return folder.ends_with('/') ? folder + leaf : folder + "/" + leaf;
}

// Folder and leaf of an absolute path without trailing '/'; the root has no leaf.
void SplitPath(const std::string& path, std::string& folder, std::string& leaf) {
  size_t slash = path.rfind('/');
  folder = slash == 0 ? "/" : path.substr(0, slash);
  leaf = path.substr(slash + 1);
}

bool HasElement(std::string_view path, char separator, std::string_view element) {
  size_t start = 0;
  for (;;) {
    size_t end = path.find(separator, start);
    if (path.substr(start, end - start) == element) return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

void RefuseClimbing(const char* path) {
  ConsoleOutput("[ERROR] refused the path %s: a path may not lead out of its folder", path);
}

// A colon-separated path as a POSIX one: "a:b:c" is /a/b/c, ":a:b" is a/b (relative to
// the current folder), a trailing ':' marks a folder; each element's '/' is a ':' on
// disk. Read in the system encoding. False for a path that climbs or names nothing.
bool ColonPathToPosix(const char* path, std::string& posix) {
  std::string text = SystemToUTF8Encoding(path, int32_t(std::strlen(path)));
  if (HasElement(text, ':', "..")) {
    RefuseClimbing(path);
    return false;
  }
  posix = text.starts_with(':') ? "" : "/";
  bool any = false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(':', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      if (any) posix += '/';
      posix += Exchanged(std::string_view(text).substr(start, end - start));
      any = true;
    }
    start = end + 1;
  }
  if (any && text.ends_with(':')) posix += '/';
  return any;
}

// The types a catalogue entry may carry under other codes.
OSType CatalogueType(OSType type) {
  if (type == MakeFourCC("BMPp")) return MakeFourCC("BMP ");
  if (type == MakeFourCC("PNGf")) return MakeFourCC("PNG ");
  if (type == MakeFourCC("????")) return 0;
  return type;
}

// Whether the name's last dot has at most 10 bytes after it, or a dotless name is that
// short: only then may its extension tell its type.
bool ExtensionWithinReach(ConstStringPtr name) {
  std::string_view text = NameView(name);
  size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return text.size() < kExtensionReach;
  return text.size() - dot <= kExtensionReach;
}

bool HasKnownExtension(ConstStringPtr name) {
  Str255 bare;
  CopyPString(name, bare);
  RemoveExtension(bare);
  return bare[0] != name[0];
}

}  // namespace

CFileSpec::CFileSpec() {
  IFileSpec();
}

void CFileSpec::IFileSpec() {
  Unresolve();
  checkOpenedType = 1;
  preferExtensionType = 0;
  listedSize = 0;
}

void CFileSpec::Unresolve() {
  parentRef[0] = '\0';
  nativePath[0] = '\0';
  name[0] = 0;
  good = 0;
  isFolder = 0;
  knownType = 0;
}

bool CFileSpec::IsDocumentPath() const {
  return std::string_view(nativePath).starts_with(kDocumentScheme);
}

std::string CFileSpec::ItemPath() const {
  if (parentRef[0] == '\0') return {};
  if (name[0] == 0) return parentRef;
  std::string leaf = LeafOf(name);
  return leaf.empty() ? std::string() : JoinPath(parentRef, leaf);
}

// --- Making a specification ---

bool CFileSpec::SpecifyItemOfFolder(const std::string& folderPath, const std::string& leaf) {
  if (folderPath.size() >= kMaxPathBytes || leaf.size() > kMaxNameBytes || folderPath.empty()) {
    Unresolve();
    return false;
  }
  std::memcpy(parentRef, folderPath.c_str(), folderPath.size() + 1);
  std::memcpy(nativePath, folderPath.c_str(), folderPath.size() + 1);
  StdToP(Exchanged(leaf), name);
  good = 1;
  isFolder = 0;
  knownType = 0;
  return true;
}

void CFileSpec::Specify(const char* path) {
  if (path == nullptr) {
    Unresolve();
    return;
  }
  if (std::string_view(path).starts_with(kDocumentScheme)) {
    size_t length = std::strlen(path);
    if (length >= kMaxPathBytes) {
      ConsoleOutput("[ERROR] bad file name");
      Unresolve();
      return;
    }
    std::memcpy(nativePath, path, length + 1);
    return;
  }
  good = 0;
  std::string posix = path;
  if (path[0] != '/' && std::strchr(path, ':') != nullptr && !ColonPathToPosix(path, posix)) {
    Unresolve();
    return;
  }
  if (posix.empty()) {
    Unresolve();
    return;
  }
  if (posix[0] != '/') {
    std::string current;
    if (platform::ResolvePath(".", current) != noErr) {
      Unresolve();
      return;
    }
    posix = JoinPath(current, posix);
  }
  while (posix.size() > 1 && posix.ends_with('/')) posix.pop_back();

  std::string folder, leaf;
  SplitPath(posix, folder, leaf);
  if (leaf == "." || leaf == "..") {
    // The item is a folder named through its path: resolve it whole.
    std::string resolved;
    if (platform::ResolvePath(posix, resolved) != noErr) {
      Unresolve();
      return;
    }
    SplitPath(resolved, folder, leaf);
  }
  std::string resolvedFolder;
  platform::CatalogEntry entry;
  // The root has no holding folder.
  if (leaf.empty() || platform::ResolvePath(folder, resolvedFolder) != noErr ||
      platform::GetCatalogEntry(resolvedFolder, entry) != noErr || !entry.isFolder) {
    Unresolve();
    return;
  }
  if (leaf.size() > kMaxNameBytes) ConsoleOutput("[ERROR] bad file name");
  SpecifyItemOfFolder(resolvedFolder, leaf);
}

void CFileSpec::Specify(const CFileSpec* other) {
  if (other == this) return;
  if (other == nullptr) {
    Unresolve();
    return;
  }
  std::memcpy(parentRef, other->parentRef, sizeof parentRef);
  std::memcpy(nativePath, other->nativePath, sizeof nativePath);
  CopyPString(other->name, name);
  good = other->good;
  knownType = other->knownType;
  isFolder = other->isFolder;
}

void CFileSpec::Specify(CFile* file) {
  if (file == nullptr) {
    Unresolve();
    return;
  }
  CFileSpec* copy = file->GetFileSpec();
  AutoDispose disposeCopy(&copy);
  Specify(copy);
  isFolder = 0;
}

void CFileSpec::Specify(const CFileSpec* folder, const unsigned char* itemName) {
  if (itemName == nullptr || itemName[0] == 0) {
    Specify(folder);
    return;
  }
  std::string_view text = NameView(itemName);
  std::string relative = Exchanged(text);
  if (text.find('\0') != std::string_view::npos) {
    ConsoleOutput("[ERROR] bad file name");
    Unresolve();
    return;
  }
  Specify(folder, relative.c_str());
}

void CFileSpec::Specify(const CFileSpec* folder, const char* relativePath) {
  if (relativePath == nullptr || relativePath[0] == '\0') {
    Specify(folder);
    return;
  }
  if (HasElement(relativePath, '/', "..")) {
    RefuseClimbing(relativePath);
    Unresolve();
    return;
  }
  std::string base;
  if (folder != nullptr) base = folder->IsDocumentPath() ? folder->nativePath : folder->ItemPath();
  // Without a folder the path would be taken from the root: it names nothing instead.
  if (base.empty()) {
    Unresolve();
    return;
  }
  if (!base.ends_with('/') && relativePath[0] != '/') base += '/';
  base += relativePath;
  Specify(base.c_str());
}

void CFileSpec::SpecifyExisting(const char* ref, const char* refusal) {
  good = 0;
  knownType = 0;
  if (ref == nullptr || platform::ItemExists(ref) != noErr) {
    ConsoleOutput("[ERROR] %s", refusal);
    Unresolve();
    return;
  }
  Specify(ref);
}

void CFileSpec::SpecifyExistingFile(const char* ref) {
  SpecifyExisting(ref, "SpecifyExistingFile bad FSRef");
}

void CFileSpec::SpecifyExistingFolder(const char* ref) {
  SpecifyExisting(ref, "SpecifyExistingFolder bad FSRef");
}

void CFileSpec::SetKnownFileType(OSType type) {
  knownType = type;
  good = 1;
  isFolder = type == kFolderType;
}

bool CFileSpec::UpOneLevel() {
  std::string folder = parentRef;
  platform::CatalogEntry entry;
  if (folder.empty() || folder == "/" || platform::GetCatalogEntry(folder, entry) != noErr) return false;
  std::string holder, leaf;
  SplitPath(folder, holder, leaf);
  if (leaf.size() > kMaxNameBytes) QS_FAIL("UpOneLevel");
  uint8_t keepGood = good, keepFolder = isFolder;
  OSType keepType = knownType;
  SpecifyItemOfFolder(holder, leaf);
  good = keepGood;
  isFolder = keepFolder;
  knownType = keepType;
  return true;
}

// --- Names ---

void CFileSpec::GetName(StringPtr out) const {
  CopyPString(name, out);
  RemoveExtension(out);
}

void CFileSpec::GetRealName(StringPtr out) const {
  CopyPString(name, out);
}

std::string CFileSpec::GetNameString() const {
  Str255 bare;
  GetName(bare);
  return PToStd(bare);
}

void CFileSpec::SetName(ConstStringPtr newName, bool folder) {
  static const unsigned char kEmpty[1] = {0};
  if (newName == nullptr) newName = kEmpty;
  std::string_view text = NameView(newName);
  if (text.find(':') != std::string_view::npos) {
    CFileSpec holder;  // the folder that holds the item: its path with no name
    holder.Specify(this);
    holder.name[0] = 0;
    Specify(&holder, newName);
  } else if (!text.empty() && LeafOf(newName).empty()) {
    std::string shown(text);
    RefuseClimbing(shown.c_str());
    Unresolve();
  } else {
    CopyPString(newName, name);
  }
  isFolder = folder;
}

OSErr CFileSpec::ChangeName(ConstStringPtr newName) {
  if (newName == nullptr) return bdNamErr;
  std::string leaf = LeafOf(newName);
  // A ':' would make the new name a path.
  if (leaf.empty() || NameView(newName).find(':') != std::string_view::npos) {
    ConsoleOutput("[ERROR] bad file name");
    return bdNamErr;
  }
  std::string from = name[0] != 0 ? ItemPath() : std::string();
  if (from.empty()) return fnfErr;
  OSErr error = platform::RenameItem(from, JoinPath(parentRef, leaf));
  if (error == noErr) SetName(newName, isFolder);
  return error;
}

// --- Types ---

OSType CFileSpec::GetFileTypeFromExtension() const {
  if (name[0] == 0) return 0;
  std::string text(NameView(name));
  int16_t extension = 0;
  GetFileAndExtensionOffset(text.c_str(), nullptr, &extension);
  return FindOSType(text.c_str() + extension);
}

OSType CFileSpec::GetTypeFromFileExtension() {
  OSType type = GetFileTypeFromExtension();
  if (type == 0 || (FindTypeFlags(type) & kFileKindMultiple) == 0) return 0;
  knownType = type;
  return type;
}

OSType CFileSpec::GetFileType() const {
  if (knownType != 0) return knownType;
  std::string path = ItemPath();
  platform::CatalogEntry entry;
  if (!path.empty() && platform::GetCatalogEntry(path, entry) == noErr) {
    if (OSType type = CatalogueType(entry.fileType)) return type;
    // A file that lost its type may still say what it is before its name guesses.
    if (!entry.isFolder)
      if (OSType type = TypeFromContent(path)) return type;
  }
  return ExtensionWithinReach(name) ? GetFileTypeFromExtension() : 0;
}

OSType CFileSpec::GetOstensibleFileType() const {
  if (!preferExtensionType) {
    OSType type = GetFileType();
    if (type != 0 && FindTypeFilter(type, nullptr, nullptr, nullptr) >= 0) return type;
  }
  return GetFileTypeFromExtension();
}

// --- Paths ---

std::string CFileSpec::GetCFURLRef() {
  std::string path = ItemPath();
  good = !path.empty() && name[0] != 0 && platform::ItemExists(path) == noErr;
  return path;
}

std::string CFileSpec::GetNativePathString() {
  if (IsDocumentPath()) return nativePath;
  return GetCFURLRef();
}

std::string CFileSpec::GetPathString() {
  return Exchanged(GetNativePathString());
}

Handle CFileSpec::GetPath() {
  std::string path = GetNativePathString();
  // The colon form has no leading separator: "/home/me/a:b" reads "home:me:a/b".
  if (path.starts_with('/')) path = Exchanged(std::string_view(path).substr(1));
  Handle h = NewHandle(Size(path.size() + 1));
  if (h != nullptr) std::memcpy(*h, path.c_str(), path.size() + 1);
  return h;
}

std::string CFileSpec::PathFromFSRef(const char* ref) {
  if (ref == nullptr || ref[0] == '\0') QS_FAIL("bad fsref for PathFromSFRef");
  return ref;
}

OSErr CFileSpec::GetObjectFSRef(std::string& ref) const {
  ref.clear();
  std::string path = name[0] != 0 ? ItemPath() : std::string();
  if (path.empty()) return fnfErr;
  if (OSErr error = platform::ItemExists(path)) return error;
  ref = path;
  return noErr;
}

int64_t CFileSpec::GetVolumeRef() const {
  platform::CatalogEntry entry;
  if (platform::GetCatalogEntry(parentRef, entry) != noErr) return -1;
  return int64_t(entry.volume);
}

// --- Tests and changes ---

bool CFileSpec::TestExists(OSType type) {
  if (name[0] == 0) {
    good = 0;
    return false;
  }
  std::string path = ItemPath();
  platform::CatalogEntry entry;
  OSErr error = path.empty() ? OSErr(bdNamErr) : platform::GetCatalogEntry(path, entry);
  if (error == noErr) {
    bool found;
    if (type == 0 || type == kAnyType) {
      found = true;
    } else if (type == kFolderType) {
      good = entry.isFolder;
      return entry.isFolder;
    } else {
      found = entry.isFolder || entry.fileType == type ||
              (ExtensionWithinReach(name) && GetFileTypeFromExtension() == type);
    }
    if (found) good = 1;
    return found;
  }
  if (type == kAnyType && error == fnfErr) {
    if (HasKnownExtension(name)) {
      good = 0;
      return false;
    }
    Str255 before;
    CopyPString(name, before);
    CFileSpec folder;  // the holding folder: its path with no name
    folder.Specify(this);
    folder.name[0] = 0;
    folder.good = 1;
    TraverseFolder(this, &folder, 0, 1, Find_Any_Extension);
    bool renamed = NameView(before) != NameView(name);
    good = renamed;
    return renamed;
  }
  good = 0;
  return false;
}

bool CFileSpec::IsInHierarchy(const CFileSpec* folder) const {
  if (folder == nullptr) return false;
  CFileSpec step;
  step.Specify(this);
  std::string mine, theirs;
  while (step.UpOneLevel()) {
    if (step.good && folder->good && step.GetObjectFSRef(mine) == noErr &&
        folder->GetObjectFSRef(theirs) == noErr && platform::SameItem(mine, theirs))
      return true;
  }
  return false;
}

bool CFileSpec::IsSameObject(const CFileSpec* other) const {
  std::string mine, theirs;
  return other != nullptr && good && other->good && GetObjectFSRef(mine) == noErr &&
         other->GetObjectFSRef(theirs) == noErr && platform::SameItem(mine, theirs);
}

bool CFileSpec::CreateFolder() {
  good = 0;
  std::string url = GetCFURLRef();
  if (CreateDirectoryUsingCFURL(url) != noErr) return false;
  good = 1;
  return true;
}

OSErr CFileSpec::CreateDirectoryUsingCFURL(const std::string& url) {
  std::string path = url;
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  if (!path.starts_with('/') || path == "/") return kURLErr;
  std::string folder, leaf;
  SplitPath(path, folder, leaf);
  platform::CatalogEntry entry;
  if (platform::GetCatalogEntry(folder, entry) != noErr || !entry.isFolder) return kURLErr;
  return platform::MakeFolder(path);
}

OSErr CFileSpec::ThrowOut() {
  std::string ref;
  if (OSErr error = GetObjectFSRef(ref)) return error;
  return platform::DeleteItem(ref);
}

tDate CFileSpec::GetModTime() const {
  std::string path = ItemPath();
  platform::CatalogEntry entry;
  if (path.empty() || platform::GetCatalogEntry(path, entry) != noErr) return 0;
  // The zone's offset at the moment of the change, daylight saving included.
  tzset();
  std::time_t when = std::time_t(entry.modTime);
  std::tm local{};
  long offset = localtime_r(&when, &local) != nullptr ? local.tm_gmtoff : 0;
  return TimeToDate32(entry.modTime + offset);
}

OSErr CFileSpec::BumpDate() {
  std::string path = ItemPath();
  return !path.empty() && platform::TouchItem(path) == noErr ? 0 : -1;
}

// --- Whole files ---

Handle ReadFromFileIntoHandle(CFileSpec* spec) {
  if (spec == nullptr) return nullptr;
  std::string path = spec->GetNativePathString();
  Handle data = nullptr;
  bool opened = false;
  OSErr error = platform::ReadWholeFile(path, &data, &opened);
  if (error != noErr && opened) ConsoleOutput("[ERROR] error reading file %s (%d)", path.c_str(), error);
  return data;
}

std::string ReadFromFileIntoString(CFileSpec* spec) {
  Handle data = ReadFromFileIntoHandle(spec);
  if (data == nullptr) return {};
  std::string text(*data, size_t(GetHandleSize(data)));
  DisposeHandle(data);
  return text;
}

OSErr WriteStringToFile(const std::string& text, CFileSpec* spec) {
  if (spec == nullptr) return paramErr;
  std::string path = spec->GetNativePathString();
  if (path.empty()) return fnfErr;
  // A document path is no local file.
  if (!path.starts_with('/')) return paramErr;
  return platform::WriteWholeFile(path, text.data(), text.size(), MakeFourCC("TEXT"), gTextCreator);
}

// --- Folder-walk callback ---

uint8_t Find_Any_Extension(void* target, CFileSpec* item, int16_t, tNodeKind kind) {
  auto* spec = static_cast<CFileSpec*>(target);
  Str255 bare;
  item->GetName(bare);
  if (MatchPStrings(bare, spec->name) != 0) return kind == kNodeFolder;
  CopyPString(item->name, spec->name);
  return 1;
}
