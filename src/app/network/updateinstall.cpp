// Installing the data files an update document offers. A destination is walked folder by
// folder from the support folder with openat and O_NOFOLLOW, so a link placed on the way
// cannot lead the file elsewhere; the new file is made complete beside the old one under a
// temporary name, the old one goes to the Trash, and a rename in the same folder puts the
// new one in its place. A failed install leaves the old file where it was.
#include "app/network/updateinstall.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "app/document/backup.h"
#include "app/network/services.h"
#include "app/shell/shellhelpers.h"
#include "foundation/core/alerts.h"
#include "foundation/core/error.h"
#include "foundation/files/filespec.h"
#include "foundation/net/http.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "foundation/text/value.h"
#include "foundation/files/xdatafile.h"
#include "platform/files.h"
#include "platform/urlopen.h"

namespace {

// The most text GetVersionFromAuxVerFile reads of a version file; anything longer is cut there.
constexpr size_t kMaxVersionText = 255;
constexpr int16_t kDownloadMessage = 59;  // "Downloading ^0…"
// This download result and the next make DownloadAll take the file off the list and carry on with
// its loop, where other errors end the loop at once.
constexpr int16_t kServiceDropsFile = 700;
constexpr int16_t kServiceDropsFileToo = 701;

// The program's own document kinds, whose version is their 'VERS' blob 1.
constexpr OSType kVersionedTypes[] = {
    MakeFourCC("ADF_"), MakeFourCC("ALIS"), MakeFourCC("ASST"), MakeFourCC("CREP"), MakeFourCC("HREP"),
    MakeFourCC("INVC"), MakeFourCC("JOB_"), MakeFourCC("PROD"), MakeFourCC("RCHN"), MakeFourCC("REMT"),
    MakeFourCC("REPT"), MakeFourCC("SREP"), MakeFourCC("STMT")};

bool Contains(const std::string& text, const char* part) { return strcasestr(text.c_str(), part) != nullptr; }

// The standard folders are located on the first call that finds no path yet. The result can still
// be empty, so OpenDestination tests it before opening anything.
std::string SupportFolder() {
  if (gAppSupportFolderSpec.GetNativePathString().empty()) LocateStandardFolders();
  return gAppSupportFolderSpec.GetNativePathString();
}

// Cuts the text after "~/" at each slash: "~/Manuals/guide.pdf" gives "Manuals" and "guide.pdf".
// Empty parts are kept, so "~/a//b" gives "a", "" and "b" and IsSafeLocalPath can refuse it. The
// text must have at least two characters, or substr throws. There is at least one part in the
// result, so back() can be used on it.
std::vector<std::string> PartsOf(const std::string& localPath) {
  std::vector<std::string> parts;
  size_t start = 2;  // after "~/"
  for (;;) {
    size_t slash = localPath.find('/', start);
    parts.push_back(localPath.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) return parts;
    start = slash + 1;
  }
}

// An open folder of the destination and the file's name in it.
struct Destination {
  // -1 means no folder is open, and the destructor then closes nothing.
  int folder = -1;
  std::string leaf;
  std::string path;  // the same, as text, for the log and the Trash
  // The struct owns the descriptor. Pass it by reference, because a copy would close the same
  // descriptor a second time.
  ~Destination() {
    if (folder >= 0) close(folder);
  }
  // The folder pinned: whatever happens to the path later, this names the folder opened.
  std::string PinnedFolder() const { return "/proc/self/fd/" + std::to_string(folder); }
};

// Walks the "local_path" from the support folder without following a link; folders
// missing on the way are made when asked. kBadDestinationErr when it cannot be used.
int16_t OpenDestination(const std::string& localPath, bool makeFolders, Destination* out) {
  // The text is checked before PartsOf splits it, since the walk below relies on the "~/" start
  // and on parts that name something.
  if (!IsSafeLocalPath(localPath)) {
    ConsoleOutput("[ERROR] update destination refused: \"%s\" ", localPath.c_str());
    return kBadDestinationErr;
  }
  std::string support = SupportFolder();
  if (support.empty()) return kBadDestinationErr;
  std::vector<std::string> parts = PartsOf(localPath);
  // The support folder itself may be reached through a link; O_NOFOLLOW applies to the parts below
  // it.
  int folder = open(support.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return kBadDestinationErr;
  std::string path = support;
  // Stops before the last part, which is the file's name. For "~/Manuals/guide.pdf" it opens
  // "Manuals" only, and for "~/guide.pdf" it does not run at all.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    int next = openat(folder, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A folder is made only where nothing has the name (ENOENT). A link or a plain file there
    // gives another error and is refused, not replaced. The new folder is opened with the same
    // flags, so a link put there in the meantime is refused as well.
    if (next < 0 && errno == ENOENT && makeFolders && mkdirat(folder, parts[i].c_str(), 0700) == 0)
      next = openat(folder, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The parent is closed whether or not the step worked, so one descriptor at most is held after
    // each turn and the error return below leaks none.
    close(folder);
    if (next < 0) {
      ConsoleOutput("[ERROR] update destination \"%s\": \"%s\" is not a folder of its own ", localPath.c_str(),
                    parts[i].c_str());
      return kBadDestinationErr;
    }
    folder = next;
    path += "/" + parts[i];
  }
  struct stat info;
  // A missing file passes, as on a first install. AT_SYMLINK_NOFOLLOW looks at a link itself and
  // not at its target, so a link in the file's place is refused like a folder.
  if (fstatat(folder, parts.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode)) {
    ConsoleOutput("[ERROR] update destination \"%s\" is not a plain file ", localPath.c_str());
    close(folder);
    return kBadDestinationErr;
  }
  // From here the descriptor belongs to out, which must come in with no folder open, since its old
  // value is overwritten without being closed.
  out->folder = folder;
  out->leaf = parts.back();
  out->path = path + "/" + parts.back();
  return 0;
}

// A link counts as existing even when its target is gone. An fstatat that fails for another reason
// also reads as "not there".
bool ExistsIn(int folder, const std::string& leaf) {
  struct stat info;
  return fstatat(folder, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// A free temporary name in the folder.
std::string FreeTemporaryName(int folder, const std::string& leaf) {
  for (int n = 1;; ++n) {
    // The cut at 200 bytes leaves room for the prefix and number within the usual limit of 255
    // bytes a name: a leaf of 255 bytes gives 8 + 1 + 1 + 200 = 210 bytes when n is 1.
    std::string name = ".update-" + std::to_string(n) + "-" + leaf.substr(0, 200);
    if (!ExistsIn(folder, name)) return name;
  }
}

// Writes the text as a new file of the folder (never through a link).
bool WriteNewFile(int folder, const std::string& leaf, const std::string& text) {
  // With O_EXCL the call fails if the name has been taken since FreeTemporaryName found it free,
  // so no existing file is overwritten.
  int fd = openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // A short write counts as a failure. The fsync puts the contents on the disk before Replace
  // renames the file, so that the final name does not come to stand for data still unwritten.
  bool good = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fsync(fd) == 0;
  close(fd);
  if (!good) unlinkat(folder, leaf.c_str(), 0);
  return good;
}

// The old file to the Trash; where there is none it is replaced by the rename that follows.
void TrashOld(const Destination& destination, const std::string& leaf, const std::string& path) {
  if (!ExistsIn(destination.folder, leaf)) return;
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  // A failure here is only logged, because the rename in Replace overwrites the old file in any
  // case.
  if (!g_file_trash(file, nullptr, &error)) {
    ConsoleOutput("[ERROR] %s not moved to the Trash (%s); it is replaced ", path.c_str(),
                  error ? error->message : "");
    g_clear_error(&error);
  }
  g_object_unref(file);
}

// Puts the complete temporary file of the folder in the leaf's place.
int16_t Replace(const Destination& destination, const std::string& temporary, const std::string& leaf,
                const std::string& path) {
  // This must come before the rename: afterwards the leaf would name the new file, and that one
  // would go to the Trash.
  TrashOld(destination, leaf, path);
  if (renameat(destination.folder, temporary.c_str(), destination.folder, leaf.c_str()) != 0) {
    // errno is read before unlinkat, which may change it.
    int16_t error = platform::OSErrFromErrno(errno);
    unlinkat(destination.folder, temporary.c_str(), 0);
    return error;
  }
  return 0;
}

}  // namespace

bool IsSafeLocalPath(const std::string& localPath) {
  // The least length of 3 refuses "~/" alone, which names no file, and ensures the two characters
  // PartsOf skips.
  if (localPath.size() < 3 || localPath.compare(0, 2, "~/") != 0) return false;
  for (const std::string& part : PartsOf(localPath)) {
    if (part.empty() || part == "." || part == ".." || part.size() > 255) return false;
    // A zero byte would end the name early in c_str(), so the name opened would differ from the
    // name checked here.
    if (part.find('\0') != std::string::npos) return false;
  }
  return true;
}

std::string GetVersionFromBlobFile(const std::string& path) {
  CFileSpec spec;
  spec.Specify(path.c_str());
  // Released by Dispose at the end, not by delete; a return added in between must dispose of it
  // too.
  auto* file = new CXDataFile;
  file->IDataFile();
  file->Specify(&spec);
  std::string version;
  OSType type = file->FileType();
  bool versioned = std::find(std::begin(kVersionedTypes), std::end(kVersionedTypes), type) != std::end(kVersionedTypes);
  // The type serves twice: it must be one of kVersionedTypes, and it is then the type the blob
  // list is read under. Other files give an empty version.
  if (versioned && file->ReadBlobList(type) == noErr && file->blobList != nullptr) {
    Str255 text;
    // Makes the text an empty Pascal string, so the version is empty if the lookup writes nothing.
    text[0] = 0;
    file->GetPStringObject(MakeFourCC("VERS"), 1, text);
    version = PToStd(text);
  }
  file->Dispose();
  return version;
}

std::string GetVersionFromAuxVerFile(const std::string& path) {
  int fd = open((path + ".vers.txt").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  char text[kMaxVersionText];
  ssize_t n = read(fd, text, sizeof text);
  close(fd);
  // read returns -1 on failure, which max turns into 0 and so into an empty version. The length is
  // passed along because the buffer has no terminating zero.
  std::string version(text, size_t(std::max<ssize_t>(n, 0)));
  while (!version.empty() && (version.back() == '\n' || version.back() == '\r')) version.pop_back();
  return version;
}

UpdateFile::UpdateFile(std::string name, Attributes attributes)
    : UpdateElement(std::move(name), std::move(attributes)) {
  const std::string& download = Attribute("download");
  // A missing "download" or "true" turns installing on. "optional" sets only the optional flag, so
  // such a file is dropped by InstallAcceptedFiles unless SetInstallFlag turns it on. Any other
  // value, such as "false", leaves both flags off.
  install_ = download.empty() || strcasecmp(download.c_str(), "true") == 0;
  optional_ = strcasecmp(download.c_str(), "optional") == 0;
}

UpdateFile::~UpdateFile() { Delete(); }

int64_t UpdateFile::GetSize() const {
  const std::string& size = Attribute("size");
  char* end = nullptr;
  // strtoll sets errno only on failure, so an old value must be cleared first. Text after the
  // digits is ignored: "120 KB" gives 120, while "KB", "-5" and a number too large for a long long
  // give 0.
  errno = 0;
  long long value = std::strtoll(size.c_str(), &end, 10);
  if (end == size.c_str() || errno != 0 || value < 0) return 0;
  return int64_t(value);
}

std::string UpdateFile::GetDisplayName() const { return Attribute("name").substr(0, 255); }

bool UpdateFile::IsProgram() const {
  // An application archive names its ".app" as the package.
  return !Attribute("package").empty() || AttributeIsTrue("replace_app") || AttributeIsTrue("execute");
}

std::string UpdateFile::NewVersionPage() const {
  const std::string& changelog = Attribute("changelog");
  // Only a web address is taken from the document, in upper or lower case; anything else falls
  // back to the service's page.
  if (g_ascii_strncasecmp(changelog.c_str(), "https://", 8) == 0 ||
      g_ascii_strncasecmp(changelog.c_str(), "http://", 7) == 0)
    return changelog;
  return ServiceAddress(ServiceKind::kChangeHistory);
}

int16_t UpdateFile::CheckVersion() {
  // "0" stands for "not installed" and remains on the early returns below, as does the cleared
  // flag.
  installedVersion_ = "0";
  haveThisVersion_ = false;
  if (!install_) return 0;
  // The package that replaces the application is compared with the version of the running program,
  // not with a file on the disk.
  if (!Attribute("package").empty() && AttributeIsTrue("replace_app")) {
    installedVersion_ = kVersionNumber;
  } else {
    Destination destination;
    // No folders are made here, so a check leaves the disk as it was. A refused destination or a
    // missing folder counts as not installed and gives no error.
    if (OpenDestination(Attribute("local_path"), false, &destination) != 0) return 0;
    if (!ExistsIn(destination.folder, destination.leaf)) return 0;
    std::string path = destination.PinnedFolder() + "/" + destination.leaf;
    if (Contains(destination.leaf, ".pdf")) {
      installedVersion_ = GetVersionFromAuxVerFile(path);
    } else {
      installedVersion_ = GetVersionFromBlobFile(destination.path);
    }
  }
  // An equal version counts as installed too: with "2.0" on both sides the comparison gives 0 and
  // the flag is set.
  if (CompareVersions(installedVersion_, Attribute("version")) >= 0) haveThisVersion_ = true;
  return 0;
}

int16_t UpdateFile::GetDestination(std::string* path, bool makeFolders) const {
  Destination destination;
  int16_t error = OpenDestination(Attribute("local_path"), makeFolders, &destination);
  // The folder is closed on return, so the path is plain text. Install walks the destination again
  // instead of relying on it.
  if (error == 0 && path) *path = destination.path;
  return error;
}

int16_t UpdateFile::Download(const char* url) {
  std::string address = url ? std::string(url) : UpdateFileURL(ServiceAddress(ServiceKind::kUpdate), Attribute("path_on_server"));
  // DownloadAll already skips programs; this stops any other caller before a request is made.
  if (IsProgram()) {
    ConsoleOutput("[ERROR] a program is never downloaded: %s ", GetDisplayName().c_str());
    return kDownloadRefused;
  }
  ConsoleOutput("downloading %s", address.c_str());
  // A download kept in the support folder can be moved into place by Install with a rename, which
  // works only within one file system.
  std::string support = SupportFolder();
  CFileSpec target;
  for (;;) {
    Str255 name, suffix;
    StdToP(".tmp", suffix);
    MakeTempName(name, suffix);
    target.SpecifyItemOfFolder(support, PToStd(name));
    struct stat info;
    // lstat also sees a link whose target is missing, so such a name counts as taken and another
    // is tried.
    if (lstat(target.GetNativePathString().c_str(), &info) != 0) break;
  }
  std::string path = target.GetNativePathString();
  ConsoleOutput("to %s", path.c_str());
  int16_t error = DownloadURL(address.c_str(), target, false, GetSize());
  if (error != 0) {
    ConsoleOutput("[ERROR] Error %d downloading file ", int(error));
    return error;
  }
  // An earlier download is deleted only once the new one has succeeded; after a failure it is
  // still there and downloaded_ still names it.
  Delete();
  downloaded_ = path;
  return 0;
}

int16_t UpdateFile::Install() {
  if (!install_) return 0;
  if (IsProgram()) {
    std::string page = NewVersionPage();
    std::string error;
    if (page.empty()) {
      ConsoleOutput("[ERROR] no page tells of the new version of %s ", GetDisplayName().c_str());
    } else if (!platform::LaunchURL(page, &error)) {
      ConsoleOutput("[ERROR] cannot open %s: %s ", page.c_str(), error.c_str());
    }
    // A page that is missing or cannot be opened is only logged, so InstallAcceptedFiles shows no
    // failure alert for a program.
    return 0;
  }
  Destination destination;
  if (int16_t error = OpenDestination(Attribute("local_path"), true, &destination)) return error;
  if (downloaded_.empty()) return fnfErr;
  std::string temporary = FreeTemporaryName(destination.folder, destination.leaf);

  if (Contains(Attribute("local_path"), ".pdf")) {
    // The download is moved beside the old file first: a failure here touches nothing.
    if (renameat(AT_FDCWD, downloaded_.c_str(), destination.folder, temporary.c_str()) != 0)
      return platform::OSErrFromErrno(errno);
    // The file no longer lies at that path, so Delete has nothing left to remove.
    downloaded_.clear();
    std::string versionLeaf = destination.leaf + ".vers.txt";
    std::string versionTemporary = FreeTemporaryName(destination.folder, versionLeaf);
    // The version text is written in full before the old PDF is touched, so a full disk shows
    // itself while the old pair is still in place.
    if (!WriteNewFile(destination.folder, versionTemporary, Attribute("version"))) {
      unlinkat(destination.folder, temporary.c_str(), 0);
      return ioErr;
    }
    // The PDF goes first. If it cannot be put in place, the new version text is removed and never
    // describes a PDF that was not installed.
    int16_t error = Replace(destination, temporary, destination.leaf, destination.path);
    if (error != 0) {
      unlinkat(destination.folder, versionTemporary.c_str(), 0);
      return error;
    }
    return Replace(destination, versionTemporary, versionLeaf, destination.path + ".vers.txt");
  }

  // A plug-in comes as a backup archive, unpacked whole under the temporary name.
  OSType type = 0, creator = 0;
  UnpackHeaderOnlyForFileTypeDiscovery(downloaded_, type, creator);
  // The path goes through the open descriptor, so the archive is unpacked into the folder that was
  // checked, even if its path has changed since.
  std::string unpacked = destination.PinnedFolder() + "/" + temporary;
  OSErr error = UnpackZipFile(downloaded_, unpacked, creator, type, false);
  if (error != noErr) {
    unlinkat(destination.folder, temporary.c_str(), 0);
    return error;
  }
  return Replace(destination, temporary, destination.leaf, destination.path);
}

void UpdateFile::Delete() {
  // Clearing the path makes a second call harmless, as when the destructor follows the call in
  // InstallAcceptedFiles.
  if (downloaded_.empty()) return;
  unlink(downloaded_.c_str());
  downloaded_.clear();
}

// ---- The installation phase ----

namespace {

// Its lifetime is that of the progress window: however the download loop is left, the destructor
// closes the window and sets the shared byte count back to 0.
struct DownloadProgress {
  explicit DownloadProgress(int64_t total) {
    gDownloadTotalProgress = 0;
    if (gProgressHooks.open) {
      // The hook takes 32 bits, so a total of 3000000000 bytes is passed as 2147483647.
      gProgressHooks.open(kDownloadMessage, int32_t(std::min<int64_t>(total, INT32_MAX)));
      if (gProgressHooks.setStoppable) gProgressHooks.setStoppable(true);
    }
  }
  ~DownloadProgress() {
    if (gProgressHooks.open && gProgressHooks.close) gProgressHooks.close();
    gDownloadTotalProgress = 0;
  }
};

// Fetches every file that is not a program; false when the phase must stop.
bool DownloadAll(CSAXSoftwareUpdate& reader, const std::string& address) {
  int64_t total = 0;
  bool any = false;
  for (const auto& file : reader.files) {
    if (file->IsProgram()) continue;
    total += file->GetSize();
    any = true;
  }
  // With only programs on the list no window opens, and the phase goes on so that Install can open
  // their pages.
  if (!any) return true;
  for (const auto& file : reader.files)
    if (!file->IsProgram()) {
      SetAlertParams(file->GetDisplayName());  // the window's message is made when it opens
      break;
    }
  int16_t last = 0;
  {
    // The enclosing block closes the window before CheckOSError reports a failure.
    DownloadProgress progress(total);
    // The index moves on only when a file stays. If file 1 of 0 to 2 is erased, the old file 2
    // becomes file 1 and is fetched next.
    for (size_t i = 0; i < reader.files.size();) {
      UpdateFile& file = *reader.files[i];
      if (file.IsProgram()) {
        ++i;
        continue;
      }
      SetAlertParams(file.GetDisplayName());
      std::string url = UpdateFileURL(address, file.Attribute("path_on_server"));
      last = url.empty() ? kDownloadRefused : file.Download(url.c_str());
      if (url.empty())
        ConsoleOutput("[ERROR] update file address refused: %s ", file.Attribute("path_on_server").c_str());
      if (last == kServiceDropsFile || last == kServiceDropsFileToo) {
        // The erase destroys the object that file refers to, so nothing may use it before the
        // continue.
        reader.files.erase(reader.files.begin() + long(i));
        continue;
      }
      if (last != 0) break;
      gDownloadTotalProgress += file.GetSize();
      ++i;
    }
  }
  if (last == 0) return true;
  if (last != kServiceDropsFile && last != kServiceDropsFileToo && last != kDownloadStopped) CError::CheckOSError(last);
  return false;
}

}  // namespace

void InstallAcceptedFiles(CSAXSoftwareUpdate& reader, const std::string& address, bool accepted) {
  // With the list empty DownloadAll returns true at once, and the elements below still run.
  if (!accepted) reader.files.clear();
  std::erase_if(reader.files, [](const auto& file) { return !file->GetInstallFlag(); });
  if (!DownloadAll(reader, address)) {
    reader.files.clear();  // their downloads are deleted with them
    return;
  }
  // The elements run before any file is put in place, and not at all when a download has failed.
  for (const auto& element : reader.elements) element->Install();
  for (const auto& file : reader.files) {
    int16_t error = file->Install();
    if (error != 0) {
      // Large enough for the sentence, the number and the 255 bytes of path kept; snprintf would
      // cut anything longer.
      char text[600];
      std::snprintf(text, sizeof text, "Error %d encountered when trying to install file at %s.", int(error),
                    file->Attribute("local_path").substr(0, 255).c_str());
      ConsoleOutput("[ERROR] %s ", text);
      _SimpleAlert("File could not be installed.", text, 3, nullptr, nullptr, nullptr, nullptr, 0);
    }
    // Runs after a failure as well, and the loop then goes on to the next file.
    file->Delete();
  }
}
