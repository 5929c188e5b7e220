// The plug-in folders. The folder specifications themselves live in the foundation (every
// layer looks plug-ins up through them); this file decides what they name for the document
// open now, makes the custom folders, and installs plug-in files. The standard folder is
// the installation's and is never written here.
#include "app/document/plugins.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "app/document/globals.h"
#include "app/document/prefs.h"
#include "app/shell/quillapp.h"
#include "app/shell/shellhelpers.h"
#include "foundation/core/alerts.h"
#include "foundation/core/error.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "foundation/files/xdatafile.h"
#include "framework/forms/form.h"
#include "platform/files.h"
#include "platform/memory.h"

PluginFolderHooks gPluginFolderHooks;

namespace {

constexpr OSType kFolderType = MakeFourCC("fold");
constexpr OSType kPluginCreator = MakeFourCC("QSAP");
constexpr char kStandardLocationKey[] = "StandardPlugInsLocation";
constexpr int16_t kShortenKeep = 20;
constexpr size_t kLongestName = 250;

enum PluginKind { kReports, kForms, kScripts, kImportMaps, kNavigator, kNoKind };
constexpr const char* kKindNames[] = {"Reports", "Forms", "Scripts", "Import Maps", "Navigator"};
CFileSpec* const kStandardKinds[] = {&gStandardRepFolderSpec, &gStandardFormsFolderSpec,
                                     &gStandardScriptsFolderSpec, &gStandardImportMapsFolderSpec,
                                     &gStandardSkinsFolderSpec};
CFileSpec* const kUserKinds[] = {&gUserRepFolderSpec, &gUserFormsFolderSpec, &gUserScriptsFolderSpec,
                                 &gUserImportMapsFolderSpec, &gUserSkinsFolderSpec};
struct PictureKind {
  const char* name;
  CFileSpec* spec;
  const char* failure;
};
const PictureKind kPictureKinds[] = {
    {"Products", &gProductImagesFolderSpec, "[ERROR] could not create document products pictures folder"},
    {"User", &gUserImagesFolderSpec, "[ERROR] could not create document user pictures folder"},
    {"Transactions", &gTransactionImagesFolderSpec,
     "[ERROR] could not create document transaction pictures folder"},
};

// The file AskIfSaveAsInUserPlugInsFolder last prepared; compared, never used.
const CXDataFile* gAskedFile = nullptr;

bool DocumentOpen() {
  return gDocLocation.parentRef[0] != '\0';
}

bool IsFolder(const std::string& path) {
  platform::CatalogEntry entry;
  return !path.empty() && platform::GetCatalogEntry(path, entry) == noErr && entry.isFolder;
}

std::string Joined(const std::string& folder, std::string_view name) {
  return folder.empty() ? folder : folder + "/" + std::string(name);
}

std::string PluginPathOf(const CFileSpec& spec) {
  if (spec.parentRef[0] == '\0') return {};
  CFileSpec copy;
  copy.Specify(&spec);
  return copy.GetNativePathString();
}

// A folder specification by path, good exactly when the folder exists now; an empty path
// leaves it naming nothing.
void SetFolder(CFileSpec& spec, const std::string& path) {
  spec = CFileSpec();
  if (path.empty()) return;
  spec.Specify(path.c_str());
  if (spec.parentRef[0] != '\0') spec.TestExists(kFolderType);
}

// Makes the folder when missing; logs the failure. True when it exists afterwards.
bool MakeFolder(const std::string& path, const char* failure) {
  if (IsFolder(path)) return true;
  if (!path.empty()) platform::MakeFolder(path);
  if (IsFolder(path)) return true;
  ConsoleOutput("%s", failure);
  return false;
}

// The custom folders for the folder given: its kind folders and, with a document open, its
// pictures folders, set when the folder exists and unset otherwise.
void SetCustomFolders(const std::string& custom) {
  SetFolder(gUserPlugInsFolderSpec, custom);
  bool exists = IsFolder(custom);
  for (int kind = kReports; kind < kNoKind; ++kind)
    SetFolder(*kUserKinds[kind], exists ? Joined(custom, kKindNames[kind]) : std::string());
  Str255 pictures;
  PicturesFolderName(pictures);
  std::string picturesPath = exists && DocumentOpen() ? Joined(custom, PToStd(pictures)) : std::string();
  for (const PictureKind& kind : kPictureKinds)
    SetFolder(*kind.spec, picturesPath.empty() ? picturesPath : Joined(picturesPath, kind.name));
}

// A missing place is told once a run, not at every document opened: the folders are
// looked up again each time, and the answer does not change.
void TellMissingOnce(const std::string& place, const char* format) {
  static std::set<std::string> told;
  if (told.insert(std::string(format) + place).second) ConsoleOutput(format, place.c_str());
}

// Where the installation put the standard folder: as the foundation located it (the
// variable's folder, else the executable's ../share/quillstack), else, without the
// variable, beside the executable as a build folder stages it (<exe folder>/share/quillstack).
std::string InstalledStandardFolder() {
  std::string located = PluginPathOf(gStandardPlugInsFolderSpec);
  if (IsFolder(located) || std::getenv("QUILLSTACK_PLUGINS_DIR") != nullptr) return located;
  std::string executable = PluginPathOf(gExeLocation);
  size_t slash = executable.rfind('/');
  if (slash == std::string::npos) return located;
  std::string staged = executable.substr(0, slash) + "/share/quillstack/" + kStandardPlugInsFolderName;
  return IsFolder(staged) ? staged : located;
}

// The standard folder: in the folder the preference names, else where the installation put
// it.
void SetStandardFolders() {
  std::string holder = GetEnvString(kStandardLocationKey);
  std::string standard;
  if (holder.empty()) {
    standard = InstalledStandardFolder();
  } else {
    while (holder.size() > 1 && holder.back() == '/') holder.pop_back();
    standard = Joined(holder, kStandardPlugInsFolderName);
    if (!IsFolder(standard)) TellMissingOnce(holder, "[ERROR] no std plugins at %s");
    // Only an absolute place is a place: a relative one would depend on the current folder.
    if (holder[0] != '/') standard.clear();
  }
  SetFolder(gStandardPlugInsFolderSpec, standard);
  bool exists = IsFolder(standard);
  if (!exists) TellMissingOnce(standard, "[WARNING] std plugins does not exist (%s)");
  for (int kind = kReports; kind < kNoKind; ++kind)
    SetFolder(*kStandardKinds[kind], exists ? Joined(standard, kKindNames[kind]) : std::string());
}

constexpr OSType kFormTypes[] = {MakeFourCC("INVC"), MakeFourCC("STMT"), MakeFourCC("REMT"),
                                 MakeFourCC("PROD"), MakeFourCC("JOB_"), MakeFourCC("ASST")};
constexpr OSType kReportTypes[] = {MakeFourCC("CREP"), MakeFourCC("SREP"), MakeFourCC("RCHN")};
constexpr OSType kReportForm = MakeFourCC("REPT");
constexpr OSType kAnalysis = MakeFourCC("ADF_");
constexpr OSType kImportMap = MakeFourCC("IMPO");

template <size_t N>
bool OneOfTypes(OSType type, const OSType (&types)[N]) {
  for (OSType one : types)
    if (type == one) return true;
  return false;
}

// The kind folder a plug-in file of the type installs into.
PluginKind InstallKind(OSType type) {
  if (OneOfTypes(type, kFormTypes) || type == kReportForm) return kForms;
  if (OneOfTypes(type, kReportTypes)) return kReports;
  return type == kImportMap ? kImportMaps : kNoKind;
}

// The custom kind folder the next save panel starts in, for a document of the type.
tMagicFolderID SaveFolderFor(OSType type) {
  if (OneOfTypes(type, kReportTypes) || type == kAnalysis) return kUserReportsFolder;
  if (OneOfTypes(type, kFormTypes)) return kUserFormsFolder;
  return type == kImportMap ? kUserImportMapsFolder : kTempFolder;
}

// A name of at most 250 bytes: the first 20 bytes, a '-' and the end, cut between
// characters.
std::string ShortenedInMiddle(const std::string& name) {
  if (name.size() <= kLongestName) return name;
  size_t head = kShortenKeep;
  while (head > 0 && (static_cast<unsigned char>(name[head]) & 0xC0) == 0x80) --head;
  size_t tail = name.size() - (kLongestName - kShortenKeep - 1);
  while (tail < name.size() && (static_cast<unsigned char>(name[tail]) & 0xC0) == 0x80) ++tail;
  return name.substr(0, head) + "-" + name.substr(tail);
}

std::string PluginLeafOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The custom folder and, without a document, the kind folder an installation needs.
bool MakeInstallFolder(const std::string& custom, const std::string& target) {
  if (DocumentOpen()) {
    CreateUserPlugInsHierarchy();
  } else if (MakeFolder(custom, "[ERROR] could not create user plugins folder")) {
    MakeFolder(target, "[ERROR] could not create user plugins folder");
  }
  return IsFolder(target);
}

}  // namespace

// ---- Where the folders are -------------------------------------------------------------------

void DetermineReportsFolderLocation() {
  if (gPluginFolderHooks.forgetLastReport) gPluginFolderHooks.forgetLastReport();
  // Every specification from the environment as it is now, the document's left unset.
  LocateStandardFolders();
  gUserDocumentsFolderSpec.SpecifyInMagicFolder(kDocumentsFolder, "", kSpecifyOnly);
  CFileSpec custom;
  DeterminLocalCustomPluginsLocation(&custom);
  SetCustomFolders(PluginPathOf(custom));
  SetStandardFolders();
  gJobsGibbly = true;
}

void DeterminLocalCustomPluginsLocation(CFileSpec* folder) {
  if (DocumentOpen()) {
    SetFolder(*folder, Joined(gDocLocation.parentRef, kCustomPlugInsFolderName));
    return;
  }
  folder->SpecifyInMagicFolder(kAppSupportFolder, kCustomPlugInsFolderName, kSpecifyOnly);
  if (IsFolder(PluginPathOf(*folder))) return;
  for (tMagicFolderID older : {kDocumentsFolder, kApplicationFolder}) {
    CFileSpec earlier;
    earlier.SpecifyInMagicFolder(older, kCustomPlugInsFolderName, kSpecifyOnly);
    if (IsFolder(PluginPathOf(earlier))) {
      MigratePlugins(&earlier, folder);
      return;
    }
  }
}

bool MigratePlugins(const CFileSpec* from, const CFileSpec* to) {
  std::string source = PluginPathOf(*from), destination = PluginPathOf(*to);
  OSErr error = paramErr;
  if (!source.empty() && !destination.empty()) error = platform::RenameItem(source, destination);
  if (error == noErr) return true;
  constexpr char kTip[] = "Could not migrate Custom Plugins folder.";
  ConsoleOutput("[ERROR] %s (%d)", kTip, int(error));
  if (gFormHooks.displayCoachTipAsync) gFormHooks.displayCoachTipAsync(kTip, 0);
  return false;
}

std::string CustomPluginsFolder() {
  CFileSpec custom;
  DeterminLocalCustomPluginsLocation(&custom);
  return PluginPathOf(custom);
}

void PicturesFolderName(StringPtr out) {
  Str255 name;
  gGlobals.Text(7, gtext::kName, name);
  psprintf(out, "Pictures for %#s", name);
  CleanName(out);
}

// ---- Making the custom folders -----------------------------------------------------------------

bool CreateUserPlugInsHierarchy() {
  if (!DocumentOpen()) return false;
  std::string custom = CustomPluginsFolder();
  MakeFolder(custom, "[ERROR] could not create user plugins folder");
  MakeFolder(Joined(custom, kKindNames[kReports]), "[ERROR] could not create user reports folder");
  MakeFolder(Joined(custom, kKindNames[kForms]), "[ERROR] could not create user forms folder");
  MakeFolder(Joined(custom, kKindNames[kScripts]), "[ERROR] could not create user scripts folder");
  Str255 pictures;
  PicturesFolderName(pictures);
  std::string picturesPath = Joined(custom, PToStd(pictures));
  if (MakeFolder(picturesPath, "[ERROR] could not create document pictures folder"))
    for (const PictureKind& kind : kPictureKinds) MakeFolder(Joined(picturesPath, kind.name), kind.failure);
  bool made = MakeFolder(Joined(custom, kKindNames[kImportMaps]), "[ERROR] could not create user import maps folder");
  SetCustomFolders(custom);
  return made;
}

bool RenamePicturesFolder(ConstStringPtr newName) {
  std::string custom = CustomPluginsFolder();
  Str255 oldName, renamed;
  PicturesFolderName(oldName);
  std::string oldPath = Joined(custom, PToStd(oldName));
  psprintf(renamed, "Pictures for %#s", newName);
  CleanName(renamed);
  const bool sameFolder = PToStd(oldName) == PToStd(renamed);
  // A folder of the new name is another document's: this one's images must not resolve into it.
  if (!sameFolder && !custom.empty() && IsFolder(Joined(custom, PToStd(renamed)))) return false;
  if (!IsFolder(oldPath)) return true;
  if (!sameFolder) {
    if (OSErr error = platform::RenameItem(oldPath, Joined(custom, PToStd(renamed)))) {
      ConsoleOutput("[ERROR] error renaming pictures folder %d", int(error));
      return false;
    }
  }
  gGlobals.SetText(7, gtext::kName, newName);
  DetermineReportsFolderLocation();
  return true;
}

// ---- Standard documents saved elsewhere ------------------------------------------------------

bool IsAStandardPlugInDoc(CXDataFile* file) {
  if (file == nullptr || !gStandardPlugInsFolderSpec.TestExists(kFolderType)) return false;
  CFileSpec* spec = file->GetFileSpec();
  bool inside = spec->IsInHierarchy(&gStandardPlugInsFolderSpec) &&
                !(gStandardSkinsFolderSpec.parentRef[0] != '\0' && spec->IsInHierarchy(&gStandardSkinsFolderSpec));
  spec->Dispose();
  return inside;
}

bool AskIfSaveAsInUserPlugInsFolder(CXDataFile* file) {
  if (!DocumentOpen()) return false;
  if (file == nullptr && gUserPlugInsFolderSpec.parentRef[0] != '\0') {
    CreateUserPlugInsHierarchy();
    return true;
  }
  gAskedFile = file;
  Str255 advice;
  psprintf(advice, "%sDo you want to save your changes in the Quillstack Custom Plug-Ins folder?",
           file != nullptr ? "This is a standard plug-in document. Changes should not be saved into Standard "
                             "Plugins because they are overwritten by software updates. "
                           : "");
  SetAlertParams(PToStd(advice));
  if (!CreateUserPlugInsHierarchy()) return false;
  if (file == nullptr) return true;

  CFileSpec* spec = file->GetFileSpec();
  Str255 current;
  spec->GetRealName(current);
  std::string name = PToStd(current);
  if (name.size() < 3 || strncmp_nowild(name.c_str(), "My ", 3, 3) != 0) {
    name = ShortenedInMiddle("My " + name);
    Str255 mine;
    StdToP(name, mine);
    spec->SetName(mine, false);
    file->Specify(spec);
  }
  spec->Dispose();
  tMagicFolderID folder = SaveFolderFor(file->FileType());
  if (folder != kTempFolder) GotoNamedFolder(folder);
  return true;
}

bool AskedFor(CXDataFile* file) {
  return file != nullptr && file == gAskedFile;
}

// ---- Installing a plug-in file -------------------------------------------------------------------

bool IsPluginFileType(OSType type) {
  return InstallKind(type) != kNoKind;
}

void InstallPlugin(CFileSpec* file) {
  if (file == nullptr) return;
  OSType type = file->GetOstensibleFileType();
  PluginKind kind = InstallKind(type);
  if (kind == kNoKind) return;
  std::string custom = CustomPluginsFolder();
  std::string target = Joined(custom, kKindNames[kind]);
  if (target.empty()) {
    CError::CheckOSError(dirNFErr);
    return;
  }
  CFileSpec targetFolder;
  SetFolder(targetFolder, target);
  if (IsFolder(target) && file->IsInHierarchy(&targetFolder)) return;
  if (SimpleAlert("Install this file?", "The file will be copied to the Quillstack Custom Plugins folder", 3,
                  nullptr, "Install", "Don't Install") != 1)
    return;
  if (!IsFolder(target) && !MakeInstallFolder(custom, target)) {
    CError::CheckOSError(dirNFErr);
    return;
  }
  std::string source = file->GetNativePathString();
  Handle data = nullptr;
  bool opened = false;
  if (!CError::CheckOSError(platform::ReadWholeFile(source, &data, &opened))) return;
  std::string destination = Joined(target, PluginLeafOf(source));
  // Any item of the name is asked about, whatever its type: none is replaced unasked.
  if (platform::ItemExists(destination) == noErr &&
      SimpleAlert("Replace existing file?", "There is already a file with the same name. Do you want to replace it?",
                  3, nullptr, "Replace", "Cancel") != 1) {
    DisposeHandle(data);
    return;
  }
  // Written beside its place and renamed over it: an old copy stays whole until then.
  OSErr error = platform::WriteWholeFile(destination, data != nullptr ? *data : nullptr,
                                         size_t(GetHandleSize(data)), type, kPluginCreator);
  DisposeHandle(data);
  if (!CError::CheckOSError(error)) return;
  ConsoleOutput("installed plug-in %s", destination.c_str());
  if (kind == kReports && gPluginFolderHooks.rebuildReportsMenu) gPluginFolderHooks.rebuildReportsMenu();
}

bool OpenPluginFile(const std::string& path) {
  CFileSpec spec;
  spec.Specify(path.c_str());
  if (!spec.TestExists(0)) return false;
  OSType type = spec.GetOstensibleFileType();
  if (OneOfTypes(type, kReportTypes) || type == kImportMap) {
    InstallPlugin(&spec);
    return true;
  }
  if ((OneOfTypes(type, kFormTypes) || type == kReportForm) && gShellHelperHooks.openFormDesigner) {
    OpenForm(type, &spec);
    return true;
  }
  return false;
}

// ---- Report documents ----------------------------------------------------------------------------

CXDataFile* FindReportDocument(const std::string& path, bool user, bool standard) {
  if (path.empty() || path.size() > 255 || (!user && !standard)) return nullptr;
  const tMagicFolderID folder = user && standard ? kReportsFolder : user ? kUserReportsFolder : kStdReportsFolder;
  CFileSpec spec;
  spec.SpecifyInMagicFolder(folder, path.c_str(), kTestExists);
  if (!spec.Good()) return nullptr;
  platform::CatalogEntry entry;
  const std::string found = spec.GetNativePathString();
  if (found.empty() || platform::GetCatalogEntry(found, entry) != noErr || entry.isFolder) return nullptr;
  auto* document = new CXDataFile;
  document->IDataFile();
  document->Specify(&spec);
  return document;
}

std::string LoadHelpText(CXDataFile* document) {
  if (document == nullptr || !document->IsBlobFile()) return {};
  std::string text = document->GetStringObject(MakeFourCC("TEXT"), 5000);
  // Documents made before text was kept as UTF-8 hold Mac OS Roman.
  if (!IsValidUTF8(text.data(), int32_t(text.size()))) text = MacRomanToUTF8Encoding(text.data(), int32_t(text.size()));
  return text;
}

// ---- Preferences ---------------------------------------------------------------------------------

std::string GetEnvString(const char* key) {
  return ReadPreferenceText(key);
}
