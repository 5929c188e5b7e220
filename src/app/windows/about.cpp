// The About window and the system report. The report is built afresh each time its tab
// is chosen; saving writes it with line feeds to a temporary name in the chosen folder and
// renames it into place, so a failed save never leaves half a report behind.
#include "app/windows/about.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/shell/appresources.h"
#include "app/document/apprecords.h"
#include "app/document/document.h"
#include "app/shell/shellhelpers.h"
#include "database/blockfile.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/pagecache.h"
#include "foundation/core/dates.h"
#include "foundation/core/error.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/core/clipboard.h"
#include "framework/forms/webview.h"
#include "framework/views/window.h"
#include "framework/forms/xstatictext.h"
#include "platform/memory.h"

// Gathers facts about the program, the open document and its caches, words them as a report, and
// lets the user view, copy, print or save it. GatherSysStatusFacts reads the live state into a
// SysStatusFacts, and SysStatusText turns that into text without touching any globals. The window
// keeps the text last shown in report_, so copying, printing and saving deliver what the user saw;
// while it is empty they build a fresh one. Lines end in carriage returns inside the window and on
// the clipboard, and become line feeds for printing and saving.
AboutHooks gAboutHooks;
CAbout* gAbout = nullptr;

namespace {

constexpr int16_t kTabsItem = 1;
constexpr int16_t kReportItem = 3;
constexpr int16_t kPrintItem = 6;
constexpr int16_t kSaveItem = 7;
constexpr int16_t kCreditsItem = 14;
// Layers tie the form's items to its tabs: ShowTab shows the credits layer on tab 1 and the report
// layer on tab 2, and leaves items of other layers alone.
constexpr uint8_t kCreditsLayer = 1;
constexpr uint8_t kReportLayer = 2;
constexpr int32_t kPageSetup = 8, kPrint = 9, kCopy = 19;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 4095 bytes is cut off. The report is formatted piece by piece, so the limit applies
// to each piece and not to the whole.
std::string Format(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

std::string AboutDateTimeText(uint32_t seconds) {
  int16_t day, month, year, hour, minute, second;
  GetDMYHMS(tDate(seconds), day, month, year, hour, minute, second);
  return Format("%04d-%02d-%02d %02d:%02d", year, month, day, hour, minute);
}

// The empty path is ruled out before stat is asked. stat follows symbolic links, so a link to a
// folder counts as a folder.
bool AboutFolderExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string NativePath(CFileSpec& spec) { return spec.GetNativePathString(); }

// Works on its own copy, so the caller's report keeps its carriage returns.
std::string LineFeeds(std::string text) {
  for (char& c : text)
    if (c == '\r') c = '\n';
  return text;
}

}  // namespace

SysStatusFacts GatherSysStatusFacts() {
  SysStatusFacts facts;
  Str255 version;
  GetVersionNumberStr(version);
  facts.appVersion = PToStd(version);
  facts.osVersion = GetOSVersionStr();
  facts.networkSecurity = OpenSSL_version(OPENSSL_VERSION);
  facts.architecture = GetArchitectureStr();
  char self[4096];
  // readlink adds no terminating null, so the string is built from the returned length; a failure
  // gives -1 and an empty path.
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  facts.appPath = length > 0 ? std::string(self, size_t(length)) : std::string();
  // gIFS is used without further checks below, so it must be present too. Otherwise the document's
  // facts keep their defaults and the report says that no document is open.
  facts.documentOpen = DocumentIsOpenHere() && gIFS != nullptr;
  if (facts.documentOpen) {
    facts.documentPath = NativePath(gDocLocation);
    // Without a separate working copy both paths are equal, which makes SysStatusText leave out
    // the document path.
    facts.workingPath = WorkingCopyPath().empty() ? facts.documentPath : WorkingCopyPath();
    struct stat info {};
    // If the file cannot be examined the size stays 0 and the report shows 0 KiB.
    if (stat(facts.workingPath.c_str(), &info) == 0) facts.workingSize = uint64_t(info.st_size);
    facts.lastBackup = ReadAutoBackupSetting().lastBackup;
    if (facts.lastBackup) facts.lastBackupText = AboutDateTimeText(facts.lastBackup);
    if (CBlockFile* file = gIFS->BlockFile()) {
      facts.dataCacheBlocks = file->CacheLines();
      facts.blockSize = file->BlockSize();
    }
    if (CPageCache* pages = gIFS->PageCache()) {
      facts.indexCachePages = pages->NumPages();
      facts.indexHashSize = pages->HashSize();
    }
    facts.userPluginsPath = NativePath(gUserPlugInsFolderSpec);
    facts.userPluginsExist = AboutFolderExists(facts.userPluginsPath);
  }
  facts.stdPluginsPath = NativePath(gStandardPlugInsFolderSpec);
  facts.stdPluginsExist = AboutFolderExists(facts.stdPluginsPath);
  return facts;
}

std::string SysStatusText(const SysStatusFacts& f) {
  std::string text;
  text += Format("Application version: %s\r", f.appVersion.c_str());
  text += Format("System version: %s\r", f.osVersion.c_str());
  text += Format("Network security: %s\r", f.networkSecurity.c_str());
  if (f.documentOpen) {
    text += Format("\rWorking File path:\r    %s\r", f.workingPath.c_str());
    if (f.workingPath != f.documentPath) text += Format("\rDocument path:\r    %s\r", f.documentPath.c_str());
    // Sizes under 1 MiB are given in whole KiB, rounded down: 1000000 bytes gives 976 KiB, while
    // 1572864 bytes gives 1.5 MiB.
    if (f.workingSize < 1048576)
      text += Format("\rDocument size: %u KiB\r", unsigned(f.workingSize / 1024));
    else
      text += Format("\rDocument size: %1.1f MiB\r", double(f.workingSize) / 1048576.0);
    text += Format("Last backup: %s\r", f.lastBackup ? f.lastBackupText.c_str()
                                                     : "Never, for all I know. Probably you should do one now.");
    // The product is taken in 64 bits because two 32-bit factors could overflow at 4 GiB. For
    // example, 2048 blocks of 4096 bytes give 8 MiB.
    text += Format("Data cache size: %d blocks (%u MiB)\r", int(f.dataCacheBlocks),
                   unsigned(uint64_t(f.dataCacheBlocks) * f.blockSize / 1048576));
    text += Format("Index cache size: %d pages\r", int(f.indexCachePages));
    text += Format("Index cache hashtable size: %d\r", int(f.indexHashSize));
  } else {
    text += "No document open\r";
  }
  text += Format("\rarchitecture is %s\r", f.architecture.c_str());
  text += Format("\rQuillstack application path:\r    %s\r", f.appPath.c_str());
  if (f.documentOpen)
    text += Format("\rUser Plugins path:\r    %s%s\r", f.userPluginsPath.c_str(),
                   f.userPluginsExist ? "" : " [does not exist]");
  text += Format("\rStd Plugins path:\r    %s%s\r", f.stdPluginsPath.c_str(),
                 f.stdPluginsExist ? "" : " [does not exist]");
  return text;
}

std::string SysStatus() { return SysStatusText(GatherSysStatusFacts()); }

OSErr SaveSysStatus(const std::string& report, const std::string& path) {
  std::filesystem::path target(path);
  // The temporary file must be in the target's own folder, since rename cannot cross file systems.
  // A bare file name has no parent, so the current folder is used.
  std::string folder = target.parent_path().empty() ? "." : target.parent_path().string();
  std::string pattern = folder + "/.sysstatus-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  // mkstemp overwrites the X's in place and needs a writable, null-terminated buffer.
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return OSErr(errno == EACCES ? -5000 : -36);
  std::string text = LineFeeds(report);
  const char* bytes = text.data();
  size_t left = text.size();
  bool ok = true;
  // write may take fewer bytes than offered, so the loop goes on from where it stopped. An empty
  // report skips it and yields an empty file.
  while (left > 0 && ok) {
    ssize_t wrote = write(fd, bytes, left);
    ok = wrote > 0;
    if (ok) bytes += wrote, left -= size_t(wrote);
  }
  // mkstemp creates the file readable by its owner only, hence the wider mode. The data is flushed
  // before the rename so that the final name does not appear ahead of its contents.
  ok = ok && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
  // close stands first so that the descriptor is released even after an earlier failure; its own
  // failure counts as well.
  ok = close(fd) == 0 && ok;
  if (!ok || std::rename(name.data(), path.c_str()) != 0) {
    unlink(name.data());
    return -36;  // ioErr
  }
  return noErr;
}

void CAbout::Setup(CObject*) {
  if (const AppResource* credits = FindAppResource(MakeFourCC("TEXT"), 128))
    if (auto* view = dynamic_cast<CWebView*>(GetPane(kCreditsItem, 0)))
      view->LoadHTML(std::string(reinterpret_cast<const char*>(credits->bytes), credits->length), "");
  setupTicks_ = GetCurrentTicks();
  if (auto* report = dynamic_cast<CXStaticText*>(GetPane(kReportItem, 0))) report->SetFontSpec(gSystemFontName, 0, 11);
  SelectTab(kTabsItem, 1);
  ShowTab(1);
}

void CAbout::ShowTab(int16_t tab) {
  // Item numbers start at 1 while the items array starts at 0.
  for (int16_t item = 1; item <= itemCount; ++item) {
    uint8_t layer = items[size_t(item - 1)].layer;
    if (layer == kCreditsLayer) SetItemVisibility(item, tab == 1);
    if (layer == kReportLayer) SetItemVisibility(item, tab == 2);
  }
  if (tab == 2) {
    report_ = SysStatus();
    if (auto* pane = dynamic_cast<CXStaticText*>(GetPane(kReportItem, 0)))
      pane->SetTextPtr(report_.data(), report_.size());
  }
}

void CAbout::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  switch (item) {
    case kTabsItem:
      ShowTab(int16_t(SelectedTab(kTabsItem)));
      break;
    case kPrintItem:
      DoCommand(kPrint);
      break;
    case kSaveItem: {
      std::string path;
      // Either way of asking leaves the path empty when the user cancels, and nothing is written
      // then.
      if (gAboutHooks.savePath) {
        path = gAboutHooks.savePath("System Configuration");
      } else {
        CFileSpec spec;
        Str255 prompt, name;
        StdToP("Please name the file", prompt);
        StdToP("System Configuration", name);
        if (spec.AskSave(prompt, name, MakeFourCC("TEXT"))) path = spec.GetNativePathString();
      }
      if (path.empty()) break;
      OSErr error = SaveSysStatus(report_.empty() ? SysStatus() : report_, path);
      if (error != noErr) CError::CheckOSError(error);
      break;
    }
    default:
      break;
  }
}

void CAbout::DoCommand(int32_t command) {
  std::string text = report_.empty() ? SysStatus() : report_;
  if (command == kCopy) {
    Handle handle = nullptr;
    if (PtrToHand(text.data(), &handle, Size(text.size())) == noErr && handle) {
      PutTextToClipboard(handle);
      DisposeHandle(handle);
    }
    return;
  }
  if (command == kPrint) {
    // Print ends here even without a hook and is not passed on to the base form.
    if (gAboutHooks.printText) gAboutHooks.printText("System Configuration", LineFeeds(text));
    return;
  }
  CForm::DoCommand(command);
}

void CAbout::UpdateMenus() {
  CForm::UpdateMenus();
  // Enabled after the base form has set up its menus, and only while the report tab is selected.
  if (SelectedTab(kTabsItem) == 2 && gBartender)
    for (int32_t command : {kPageSetup, kPrint, kCopy}) gBartender->EnableCmd(command);
}

uint32_t gTheSwitch = 0;

void CAbout::Dispose() {
  // Cleared before the base disposal so that OpenAboutWindow makes a new window instead of
  // selecting one that is going away.
  if (gAbout == this) gAbout = nullptr;
  CForm::Dispose();
}

CAbout* OpenAboutWindow() {
  if (!gAbout) {
    auto* form = new CAbout;
    if (!form->IForm(CAbout::kForm, nullptr, nullptr)) return nullptr;
    // Recorded only once the form is made, so a failed attempt leaves gAbout null and the next
    // call tries again.
    gAbout = form;
  }
  if (gAbout->window) gAbout->window->Select();
  return gAbout;
}
