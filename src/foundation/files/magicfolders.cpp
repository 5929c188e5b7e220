// The standard folders over the XDG base directories, the private folders for temporary
// items, and the temporary names.
//
// Folders of the program's own (support, preferences, caches, autosave, temporary items)
// are made private (mode 0700) when missing. A temporary folder is used only when it is a
// real folder of this user, not a link, so nobody else can slip a file or a link into it;
// temporary files are made with O_EXCL | O_NOFOLLOW, never tested for first.
//
// A global folder specification names its folder as the holding folder plus the folder's
// name, and its good flag is refreshed at each use, so a folder made or removed while the
// program runs is noticed.
#include "foundation/files/magicfolders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/files/filespec.h"
#include "foundation/files/foldertraversal.h"
#include "foundation/files/leftovers.h"
#include "foundation/core/log.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "platform/files.h"

CFileSpec gAppLocation;
CFileSpec gExeLocation;
CFileSpec gResLocation;
CFileSpec gDocLocation;
CFileSpec gAppSupportFolderSpec;
CFileSpec gStandardPlugInsFolderSpec;
CFileSpec gStandardRepFolderSpec;
CFileSpec gStandardFormsFolderSpec;
CFileSpec gStandardScriptsFolderSpec;
CFileSpec gStandardImportMapsFolderSpec;
CFileSpec gStandardSkinsFolderSpec;
CFileSpec gUserPlugInsFolderSpec;
CFileSpec gUserRepFolderSpec;
CFileSpec gUserFormsFolderSpec;
CFileSpec gUserScriptsFolderSpec;
CFileSpec gUserImportMapsFolderSpec;
CFileSpec gUserSkinsFolderSpec;
CFileSpec gAdditionalSkinsFolderSpec;
CFileSpec gProductImagesFolderSpec;
CFileSpec gTransactionImagesFolderSpec;
CFileSpec gUserImagesFolderSpec;
CFileSpec gAppSupportVantrelFolderSpec;
CFileSpec gUserDocumentsFolderSpec;
std::string gCustomPluginsRelpath;
CFileSpec gInitialDir;

namespace {

constexpr OSType kAnyFileType = MakeFourCC("****");
constexpr OSType kMagicFolderType = MakeFourCC("fold");
constexpr char kAppFolderName[] = "/quillstack";
constexpr char kStandardPlugInsName[] = "/Quillstack 9 Standard Plug-Ins";
constexpr char kUserPlugInsName[] = "/Quillstack Custom Plug-Ins";
constexpr char kInvoiceFormsPath[] = "/Plain/Invoices";
constexpr unsigned char kTempPrefix[] = "\x0f" "From Quillstack";
constexpr unsigned char kTempSuffix[] = "\x04" ".tmp";
constexpr unsigned char kNoText[] = "";
constexpr mode_t kPrivate = 0700;
constexpr mode_t kShared = 0777;  // as the umask allows
constexpr int16_t kTreeSearchDepth = 5;
// Room for " (<count>)" after a temporary name's stem.
constexpr int kCountRoom = 13;
constexpr int kMaxTempAttempts = 10000;

std::atomic<int32_t> tempNameCounter{0};
bool located = false;

// --- Paths of the user's folders ---

bool IsAbsolute(const char* path) {
  return path != nullptr && path[0] == '/';
}

std::string HomePath() {
  const char* home = std::getenv("HOME");
  if (IsAbsolute(home)) return home;
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      IsAbsolute(found->pw_dir))
    return found->pw_dir;
  return {};
}

// An XDG base folder: the variable when it holds an absolute path (a relative one is
// ignored, as the XDG rules say), else its default below the home folder.
std::string XdgFolder(const char* variable, const char* underHome) {
  const char* value = std::getenv(variable);
  if (IsAbsolute(value)) return value;
  std::string home = HomePath();
  return home.empty() ? home : home + "/" + underHome;
}

// A user folder of $XDG_CONFIG_HOME/user-dirs.dirs, whose lines read KEY="$HOME/Name" or
// KEY="/absolute/path"; ~/fallback when the file names none.
std::string UserDirectory(std::string_view key, const char* fallback) {
  std::string home = HomePath();
  std::string config = XdgFolder("XDG_CONFIG_HOME", ".config");
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (!config.empty() && std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::string_view text = std::string_view(line).substr(start);
    if (!text.starts_with(key) || text.substr(key.size(), 2) != "=\"") continue;
    text.remove_prefix(key.size() + 2);
    size_t end = text.find('"');
    if (end == std::string_view::npos) continue;
    text = text.substr(0, end);
    if (text.starts_with("$HOME") && (text.size() == 5 || text[5] == '/') && !home.empty())
      return home + std::string(text.substr(5));
    if (text.starts_with('/')) return std::string(text);
  }
  return home.empty() ? home : home + "/" + fallback;
}

// The path with its links resolved; empty when it does not exist.
std::string Resolved(const std::string& path) {
  std::string resolved;
  return platform::ResolvePath(path, resolved) == noErr ? resolved : std::string();
}

std::string ProcessTempPath() {
  const char* folder = std::getenv("TMPDIR");
  return IsAbsolute(folder) ? folder : "/tmp";
}

// --- Folders on disk ---

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

bool IsFolder(const std::string& path) {
  platform::CatalogEntry entry;
  return platform::GetCatalogEntry(path, entry) == noErr && entry.isFolder;
}

// Makes the folder and the missing folders above it; noErr when it is a folder afterwards.
OSErr MakeFolders(const std::string& path, mode_t mode) {
  std::string folder = WithoutTrailingSlashes(path);
  if (!folder.starts_with('/')) return paramErr;
  if (IsFolder(folder)) return noErr;
  size_t slash = folder.rfind('/');
  if (slash > 0) {
    if (OSErr error = MakeFolders(folder.substr(0, slash), mode)) return error;
  }
  if (mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) return platform::OSErrFromErrno(errno, true);
  return IsFolder(folder) ? OSErr(noErr) : OSErr(dupFNErr);
}

// A folder for temporary items is used only when it is a folder of this user itself, not
// a link to one, writable, and, when asked, on the given device; it is made private when
// it is not.
OSErr CheckPrivateFolder(const std::string& path, const dev_t* device) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return platform::OSErrFromErrno(errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return permErr;
  if (device != nullptr && info.st_dev != *device) return diffVolErr;
  if ((info.st_mode & 077) != 0 && chmod(path.c_str(), kPrivate) != 0)
    return platform::OSErrFromErrno(errno, true);
  if (access(path.c_str(), W_OK | X_OK) != 0) return platform::OSErrFromErrno(errno, true);
  return noErr;
}

// Creates an empty file that was not there, following no link; 0 or the errno.
int CreateExclusively(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

// --- Specifications ---

bool IsSet(const CFileSpec& spec) {
  return spec.parentRef[0] != '\0';
}

void Unset(CFileSpec& spec) {
  spec.Specify(static_cast<const char*>(nullptr));
}

std::string PathOf(const CFileSpec& spec) {
  CFileSpec copy;
  copy.Specify(&spec);
  return copy.GetNativePathString();
}

// Good exactly when the folder exists now.
bool RefreshFolder(CFileSpec& folder) {
  if (!IsSet(folder)) {
    folder.SetGood(false);
    return false;
  }
  return folder.TestExists(kMagicFolderType);
}

// A folder by its absolute path, which need not exist yet: the part that exists is
// resolved and the rest kept as written.
void SpecifyFolderPath(CFileSpec& spec, const std::string& path) {
  Unset(spec);
  if (!path.starts_with('/')) return;
  std::error_code ignored;
  std::string full = WithoutTrailingSlashes(std::filesystem::weakly_canonical(path, ignored).string());
  size_t slash = full.rfind('/');
  if (!full.starts_with('/') || slash + 1 >= full.size()) return;
  if (!spec.SpecifyItemOfFolder(slash == 0 ? "/" : full.substr(0, slash), full.substr(slash + 1))) return;
  spec.SetGood(IsFolder(full));
}

// The item of a folder found on disk; an empty name gives the folder itself.
void SpecifyInPath(CFileSpec& spec, const std::string& folder, ConstStringPtr name) {
  if (name[0] == 0) {
    spec.Specify(folder.c_str());
  } else if (spec.SpecifyItemOfFolder(folder, "")) {
    spec.SetName(name, false);
  }
}

// The item of a folder specification, which need not exist: a plain name is only put
// after the folder's path, so the item of a folder not made yet is still named; good is
// the folder's. An empty name gives the folder itself.
void SpecifyItemIn(CFileSpec& spec, const CFileSpec& folder, ConstStringPtr name) {
  if (name[0] == 0) {
    spec.Specify(&folder);
    return;
  }
  std::string path = IsSet(folder) ? PathOf(folder) : std::string();
  if (path.empty() || !spec.SpecifyItemOfFolder(path, "")) {
    Unset(spec);
    return;
  }
  spec.SetGood(folder.good);
  spec.SetName(name, false);
}

// A name for a standard folder never leads out of it: no ".." element, whichever
// separator is taken, and no leading '/'.
bool StaysInFolder(ConstStringPtr name) {
  std::string_view text(reinterpret_cast<const char*>(name + 1), name[0]);
  bool refused = text.starts_with('/');
  size_t start = 0;
  while (!refused && start <= text.size()) {
    size_t end = text.find_first_of(":/", start);
    if (end == std::string_view::npos) end = text.size();
    refused = text.substr(start, end - start) == "..";
    start = end + 1;
  }
  if (refused) {
    std::string shown(text);
    ConsoleOutput("[ERROR] refused the path %s: a path may not lead out of its folder", shown.c_str());
  }
  return !refused;
}

void LocateIfNeeded() {
  if (!located) LocateStandardFolders();
}

bool DocumentIsLocal() {
  return IsSet(gDocLocation);
}

// The temporary folder: beside the open local document when that can be, else the user's
// own; an error when neither can be had.
OSErr TemporaryFolderPath(std::string& path) {
  if (DocumentIsLocal()) {
    CFileSpec folder;
    if (FindTemporaryFolderOnVolumeOf(&gDocLocation, &folder) == noErr) {
      path = PathOf(folder);
      return noErr;
    }
  }
  return UserTemporaryFolderPath(path);
}

// The search of the plug-in folders: each folder of the chain in turn, the later ones
// being the fall-backs of the earlier.
void SearchFolders(CFileSpec& spec, const std::vector<CFileSpec*>& chain, ConstStringPtr name,
                   tSearchMethod method) {
  for (size_t i = 0; i < chain.size(); ++i) {
    CFileSpec& folder = *chain[i];
    bool fallBack = i + 1 < chain.size();
    if (!RefreshFolder(folder)) {
      if (fallBack) continue;
      if (method == kTestExistsOrStop) {
        spec.SetGood(false);
        return;
      }
    }
    SpecifyItemIn(spec, folder, name);
    if (method == kSpecifyOnly) return;
    if (spec.TestExists(kAnyFileType)) return;
    if (method == kSearchTree && folder.Good()) {
      spec.SetGood(false);
      MatchFileParams params{&spec, name};
      TraverseFolder(&params, &folder, 0, kTreeSearchDepth, MatchFileProc);
      if (spec.Good()) return;
    }
    if (!fallBack) break;
  }
  spec.SetGood(false);
}

// The folder "Plain/Invoices" of a forms folder.
void SpecifyInvoiceForms(CFileSpec& spec, const CFileSpec& forms) {
  if (IsSet(forms))
    SpecifyFolderPath(spec, PathOf(forms) + kInvoiceFormsPath);
  else
    Unset(spec);
}

}  // namespace

std::string UserTemporaryFolderName() {
  std::string cache = XdgFolder("XDG_CACHE_HOME", ".cache");
  return cache.empty() ? cache : cache + kAppFolderName + "/tmp";
}

OSErr UserTemporaryFolderPath(std::string& path) {
  std::string folder = UserTemporaryFolderName();
  if (folder.empty()) return fnfErr;
  OSErr error = MakeFolders(folder, kPrivate);
  if (error == noErr) error = CheckPrivateFolder(folder, nullptr);
  if (error == noErr) error = platform::ResolvePath(folder, path);
  return error;
}

// --- Locating the folders ---

void LocateStandardFolders() {
  located = true;
  std::string executable, shared;
  if (platform::ResolvePath("/proc/self/exe", executable) == noErr) {
    gExeLocation.Specify(executable.c_str());
    shared = executable.substr(0, executable.rfind('/')) + "/../share" + kAppFolderName;
  } else {
    Unset(gExeLocation);
  }
  // The application is its executable: there is no bundle around it.
  gAppLocation.Specify(&gExeLocation);
  SpecifyFolderPath(gResLocation, shared);

  std::string data = XdgFolder("XDG_DATA_HOME", ".local/share");
  std::string support = data.empty() ? data : data + kAppFolderName;
  if (support.empty() || MakeFolders(support, kPrivate) != noErr)
    ConsoleOutput("[ERROR] FSFindFolder failed for kApplicationSupportFolderType");
  SpecifyFolderPath(gAppSupportFolderSpec, support);

  const char* plugins = std::getenv("QUILLSTACK_PLUGINS_DIR");
  std::string standardHolder = IsAbsolute(plugins) ? std::string(plugins) : shared;
  struct Kind {
    const char* name;
    CFileSpec* standard;
    CFileSpec* user;
  };
  const Kind kinds[] = {
      {"/Reports", &gStandardRepFolderSpec, &gUserRepFolderSpec},
      {"/Forms", &gStandardFormsFolderSpec, &gUserFormsFolderSpec},
      {"/Scripts", &gStandardScriptsFolderSpec, &gUserScriptsFolderSpec},
      {"/Import Maps", &gStandardImportMapsFolderSpec, &gUserImportMapsFolderSpec},
      {"/Navigator", &gStandardSkinsFolderSpec, &gUserSkinsFolderSpec},
  };
  std::string standard = standardHolder.empty() ? standardHolder : standardHolder + kStandardPlugInsName;
  std::string user = support.empty() ? support : support + kUserPlugInsName;
  SpecifyFolderPath(gStandardPlugInsFolderSpec, standard);
  SpecifyFolderPath(gUserPlugInsFolderSpec, user);
  for (const Kind& kind : kinds) {
    SpecifyFolderPath(*kind.standard, standard.empty() ? standard : standard + kind.name);
    SpecifyFolderPath(*kind.user, user.empty() ? user : user + kind.name);
  }
  for (CFileSpec* documentFolder : {&gAdditionalSkinsFolderSpec, &gProductImagesFolderSpec,
                                    &gTransactionImagesFolderSpec, &gUserImagesFolderSpec})
    Unset(*documentFolder);
}

OSErr FindTemporaryFolderOnVolumeOf(const CFileSpec* item, CFileSpec* folder) {
  if (folder == nullptr) return paramErr;
  Unset(*folder);
  if (item == nullptr || !IsSet(*item)) return paramErr;
  std::string holder = item->parentRef;
  struct stat info;
  if (stat(holder.c_str(), &info) != 0) return platform::OSErrFromErrno(errno);
  if (access(holder.c_str(), W_OK | X_OK) != 0) return platform::OSErrFromErrno(errno, true);
  std::string path = WithoutTrailingSlashes(holder) + "/" + kTemporaryFolderLeaf;
  if (mkdir(path.c_str(), kPrivate) != 0 && errno != EEXIST) return platform::OSErrFromErrno(errno, true);
  if (OSErr error = CheckPrivateFolder(path, &info.st_dev)) return error;
  folder->Specify(path.c_str());
  return folder->Good() ? OSErr(noErr) : OSErr(fnfErr);
}

// --- Items of the standard folders ---

void CFileSpec::SpecifyInMagicFolder(tMagicFolderID id, const char* itemName, tSearchMethod method) {
  size_t length = itemName != nullptr ? std::strlen(itemName) : 0;
  if (length > 255) {
    ConsoleOutput("[ERROR] bad file name");
    Unset(*this);
    return;
  }
  Str255 name;
  StdToP(std::string_view(itemName != nullptr ? itemName : "", length), name);
  SpecifyInMagicFolder(id, name, method);
}

void CFileSpec::SpecifyInMagicFolder(tMagicFolderID id, const unsigned char* itemName, tSearchMethod method) {
  ConstStringPtr name = itemName != nullptr ? itemName : kNoText;
  if (!StaysInFolder(name)) {
    Unset(*this);
    return;
  }
  LocateIfNeeded();
  std::string path;
  CFileSpec userInvoices, standardInvoices, madeFolder;
  std::vector<CFileSpec*> chain;
  switch (id) {
    case kTempFolder:
      if (OSErr error = TemporaryFolderPath(path)) {
        char message[128];
        my_snprintf(message, sizeof message,
                    "Error getting temp directory for volume (%d), using NSTemporaryDirectory()", error);
        ConsoleOutput("[ERROR] %s ", message);
        path = ProcessTempPath();
      }
      SpecifyInPath(*this, path, name);
      good = 1;
      return;
    case kPreferencesFolder:
      path = XdgFolder("XDG_CONFIG_HOME", ".config");
      if (path.empty() || MakeFolders(path + kAppFolderName, kPrivate) != noErr) return;
      path = Resolved(path + kAppFolderName);
      if (path.empty()) return;
      SpecifyInPath(*this, path, name);
      good = 1;
      return;
    case kDocumentFolder:
      if (DocumentIsLocal()) {
        Specify(&gDocLocation);
        SetName(name, false);
        return;
      }
      [[fallthrough]];
    case kApplicationFolder:
      Specify(&gAppLocation);
      SetName(name, false);
      return;
    case kDocumentsFolder:
    case kDesktopFolder: {
      good = 0;
      bool documents = id == kDocumentsFolder;
      path = documents ? UserDirectory("XDG_DOCUMENTS_DIR", "Documents")
                       : UserDirectory("XDG_DESKTOP_DIR", "Desktop");
      if (!path.empty() && MakeFolders(path, kShared) == noErr) path = Resolved(path);
      if (path.empty() || !IsFolder(path)) {
        ConsoleOutput(documents ? "[ERROR] no user documents folder" : "[ERROR] no user desktop folder");
        return;
      }
      SpecifyInPath(*this, path, name);
      good = 1;
      return;
    }
    case kHomeFolder:
      path = HomePath();
      if (!path.empty()) path = Resolved(path);
      if (path.empty() || !IsFolder(path)) return;
      SpecifyInPath(*this, path, name);
      return;
    case kUserSupportFolder:
    case kUserSupportFolderToo:
      path = XdgFolder("XDG_DATA_HOME", ".local/share");
      if (!path.empty() && MakeFolders(path, kPrivate) == noErr) path = Resolved(path);
      if (path.empty() || !IsFolder(path)) {
        ConsoleOutput("[ERROR] FSFindFolder failed for kApplicationSupportFolderType");
        good = 0;
        return;
      }
      SpecifyInPath(*this, path, name);
      return;
    case kResourcesFolder:
      RefreshFolder(gResLocation);
      SpecifyItemIn(*this, gResLocation, name);
      return;
    case kAppSupportFolder:
      RefreshFolder(gAppSupportFolderSpec);
      SpecifyItemIn(*this, gAppSupportFolderSpec, name);
      return;
    case kAutosaveFolder:
    case kCacheFolder:
      if (id == kAutosaveFolder) {
        path = IsSet(gAppSupportFolderSpec) ? PathOf(gAppSupportFolderSpec) + "/Autosave" : std::string();
      } else {
        path = XdgFolder("XDG_CACHE_HOME", ".cache");
        if (!path.empty()) path += kAppFolderName;
      }
      if (!path.empty()) MakeFolders(path, kPrivate);
      SpecifyFolderPath(madeFolder, path);
      SpecifyItemIn(*this, madeFolder, name);
      return;
    case kStdReportsFolder: chain = {&gStandardRepFolderSpec}; break;
    case kStdFormsFolder: chain = {&gStandardFormsFolderSpec}; break;
    case kUserReportsFolder: chain = {&gUserRepFolderSpec}; break;
    case kUserFormsFolder: chain = {&gUserFormsFolderSpec}; break;
    case kStdPlugInsFolder: chain = {&gStandardPlugInsFolderSpec}; break;
    case kUserPlugInsFolder: chain = {&gUserPlugInsFolderSpec}; break;
    case kReportsFolder: chain = {&gUserRepFolderSpec, &gStandardRepFolderSpec}; break;
    case kFormsFolder: chain = {&gUserFormsFolderSpec, &gStandardFormsFolderSpec}; break;
    case kScriptsFolder: chain = {&gUserScriptsFolderSpec, &gStandardScriptsFolderSpec}; break;
    case kUserScriptsFolder: chain = {&gUserScriptsFolderSpec}; break;
    case kStdScriptsFolder: chain = {&gStandardScriptsFolderSpec}; break;
    case kImportMapsFolder: chain = {&gUserImportMapsFolderSpec, &gStandardImportMapsFolderSpec}; break;
    case kUserImportMapsFolder: chain = {&gUserImportMapsFolderSpec}; break;
    case kStdImportMapsFolder: chain = {&gStandardImportMapsFolderSpec}; break;
    case kSkinsFolder:
      if (RefreshFolder(gAdditionalSkinsFolderSpec))
        chain = {&gAdditionalSkinsFolderSpec, &gStandardSkinsFolderSpec};
      else if (RefreshFolder(gUserSkinsFolderSpec))
        chain = {&gUserSkinsFolderSpec};
      else
        chain = {&gStandardSkinsFolderSpec};
      break;
    case kStdSkinsFolder: chain = {&gStandardSkinsFolderSpec}; break;
    case kProductImagesFolder: chain = {&gProductImagesFolderSpec}; break;
    case kTransactionImagesFolder: chain = {&gTransactionImagesFolderSpec}; break;
    case kInvoiceFormsFolder:
      SpecifyInvoiceForms(userInvoices, gUserFormsFolderSpec);
      SpecifyInvoiceForms(standardInvoices, gStandardFormsFolderSpec);
      chain = {&userInvoices, &standardInvoices};
      break;
    case kUserImagesFolder: chain = {&gUserImagesFolderSpec}; break;
    default:
      good = 0;
      return;
  }
  SearchFolders(*this, chain, name, method);
}

void GotoNamedFolder(tMagicFolderID id) {
  gInitialDir.IFileSpec();
  LocateIfNeeded();
  CFileSpec* folder;
  switch (id) {
    case kUserReportsFolder:
    case kReportsFolder: folder = &gUserRepFolderSpec; break;
    case kUserFormsFolder:
    case kFormsFolder: folder = &gUserFormsFolderSpec; break;
    case kImportMapsFolder:
    case kUserImportMapsFolder: folder = &gUserImportMapsFolderSpec; break;
    case kApplicationFolder:
    case kDocumentsFolder:
      gInitialDir.SpecifyInMagicFolder(id, "", kSpecifyOnly);
      return;
    default: return;
  }
  if (RefreshFolder(*folder)) gInitialDir.Specify(folder);
}

// --- Temporary names ---

void MakePrefixedTempName(ConstStringPtr prefix, StringPtr out, ConstStringPtr suffix) {
  Str255 made;  // out may be the prefix or the suffix
  psprintf(made, "%#s (%d)%#s", prefix != nullptr ? prefix : kNoText, int(++tempNameCounter),
           suffix != nullptr ? suffix : kNoText);
  CopyPString(made, out);
}

void MakeTempName(StringPtr out, ConstStringPtr suffix) {
  MakePrefixedTempName(kTempPrefix, out, suffix);
}

void CFileSpec::SpecifyTempFileName(const unsigned char* baseName, const unsigned char* suffix,
                                    bool sharedCounter) {
  if (suffix == nullptr) suffix = kTempSuffix;
  bool named = baseName != nullptr && baseName[0] != 0;
  Str255 stem = {};
  if (named) {
    // Cut the name, never the count or the suffix, so every candidate differs.
    int room = 255 - suffix[0] - kCountRoom;
    if (room < 1) {
      ConsoleOutput("[ERROR] bad file name");
      Unset(*this);
      return;
    }
    CopyPString(baseName, stem);
    if (stem[0] > room) {
      stem[0] = uint8_t(room);
      UTF8TruncatePartialPstr(stem);
    }
  }
  for (int attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
    Str255 candidate;
    if (!named)
      MakeTempName(candidate, kTempSuffix);
    else if (attempt == 0)
      StdToP(PToStd(stem) + PToStd(suffix), candidate);
    else if (sharedCounter)
      MakePrefixedTempName(stem, candidate, suffix);
    else
      StdToP(PToStd(stem) + " (" + std::to_string(attempt) + ")" + PToStd(suffix), candidate);
    SpecifyInMagicFolder(kTempFolder, candidate, kSpecifyOnly);
    std::string path = ItemPath();
    if (path.empty() || name[0] == 0) {
      good = 0;
      return;
    }
    int error = CreateExclusively(path);
    good = error == 0;
    if (error == 0) return;
    if (error != EEXIST) {
      ConsoleOutput("[ERROR] could not create the temporary file %s (%d)", path.c_str(),
                    platform::OSErrFromErrno(error, true));
      return;
    }
  }
  ConsoleOutput("[ERROR] no free temporary file name after %d tries", kMaxTempAttempts);
}

// --- Folder-walk callback ---

uint8_t MatchFileProc(void* params, CFileSpec* item, int16_t, tNodeKind) {
  auto* match = static_cast<MatchFileParams*>(params);
  if (match == nullptr || match->target == nullptr || match->wanted == nullptr || item == nullptr) return 0;
  Str255 bare;
  item->GetName(bare);
  if (MatchPStrings(item->name, match->wanted) != 0 && MatchPStrings(bare, match->wanted) != 0) return 0;
  match->target->Specify(item);
  return 1;
}
