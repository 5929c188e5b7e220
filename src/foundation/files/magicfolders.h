// The program's standard folders and its temporary names. Files of the program's own live
// in a fixed set of folders, numbered by tMagicFolderID, that CFileSpec::SpecifyInMagicFolder
// turns into specifications; the plug-in folders come in a user and a standard version, and
// a look-up in a user folder falls back to the standard one of the same kind.
//
// On this platform the folders follow the XDG base directories: the application's support
// folder is $XDG_DATA_HOME/quillstack, its preferences $XDG_CONFIG_HOME/quillstack, its
// caches $XDG_CACHE_HOME/quillstack, and the user's Documents and Desktop are those of
// $XDG_CONFIG_HOME/user-dirs.dirs (~/Documents and ~/Desktop when it names none). The
// standard plug-ins lie in the folder named by QUILLSTACK_PLUGINS_DIR, by default the
// executable's ../share/quillstack; the user's plug-ins lie in the support folder.
//
// A name given for a standard folder is a relative path (':' separates its elements, '/' is
// a character of a name) and never leads out of its folder: a ".." element, or a name that
// begins with '/', is refused with a logged error and leaves the specification naming
// nothing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mactypes.h"

class CFileSpec;
enum tNodeKind : int16_t;

enum tMagicFolderID : uint8_t {
  kTempFolder = 0,  // temporary items of the open document's volume, else the user's
  kStdReportsFolder = 1,
  kStdFormsFolder = 2,
  kUserReportsFolder = 3,
  kUserFormsFolder = 4,
  kPreferencesFolder = 5,
  kApplicationFolder = 6,  // the folder that holds the application
  kDocumentFolder = 7,     // the open document's folder, else as kApplicationFolder
  kStdPlugInsFolder = 8,
  kUserPlugInsFolder = 9,
  kReportsFolder = 10,  // user reports, falling back to the standard ones
  kFormsFolder = 11,
  kScriptsFolder = 12,
  kUserScriptsFolder = 13,
  kStdScriptsFolder = 14,
  kImportMapsFolder = 15,
  kUserImportMapsFolder = 16,
  kStdImportMapsFolder = 17,
  kSkinsFolder = 18,
  kStdSkinsFolder = 19,
  kDocumentsFolder = 20,  // the user's Documents
  kHomeFolder = 21,
  kResourcesFolder = 22,
  kUserSupportFolder = 23,  // the user's data folder ($XDG_DATA_HOME)
  kProductImagesFolder = 25,
  kTransactionImagesFolder = 26,
  kInvoiceFormsFolder = 27,  // "Plain/Invoices" of the forms folders
  kUserImagesFolder = 28,
  kAutosaveFolder = 29,
  kAppSupportFolder = 30,  // the application's own support folder
  kDesktopFolder = 31,
  kUserSupportFolderToo = 32,  // the same as kUserSupportFolder
  kCacheFolder = 33,
};

enum tSearchMethod : uint8_t {
  kSpecifyOnly = 0,       // build the specification, look nothing up
  kTestExists = 1,        // the item must exist; a user folder falls back to the standard one
  kTestExistsOrStop = 2,  // as 1, but a missing last folder ends at once, good clear
  kSearchTree = 3,        // as 1, then look for the item anywhere in the folder's tree
};

// Folder specifications of the process. LocateStandardFolders fills the application's
// (the first use of a standard folder runs it when nobody has); the application shell sets
// gDocLocation while a local document is open (it names nothing otherwise) and may move
// the plug-in folders. A folder that names nothing is unset.
extern CFileSpec gAppLocation;  // the application itself
extern CFileSpec gExeLocation;  // its executable
extern CFileSpec gResLocation;  // its resources folder
extern CFileSpec gDocLocation;  // the open local document's file
extern CFileSpec gAppSupportFolderSpec;
extern CFileSpec gStandardPlugInsFolderSpec;
extern CFileSpec gStandardRepFolderSpec;
extern CFileSpec gStandardFormsFolderSpec;
extern CFileSpec gStandardScriptsFolderSpec;
extern CFileSpec gStandardImportMapsFolderSpec;
extern CFileSpec gStandardSkinsFolderSpec;
extern CFileSpec gUserPlugInsFolderSpec;
extern CFileSpec gUserRepFolderSpec;
extern CFileSpec gUserFormsFolderSpec;
extern CFileSpec gUserScriptsFolderSpec;
extern CFileSpec gUserImportMapsFolderSpec;
extern CFileSpec gUserSkinsFolderSpec;
extern CFileSpec gAdditionalSkinsFolderSpec;
extern CFileSpec gProductImagesFolderSpec;
extern CFileSpec gTransactionImagesFolderSpec;
extern CFileSpec gUserImagesFolderSpec;
// The maker's support folder, the user's Documents, and the custom plug-ins folder's path
// relative to the support folder: set by start-up and the plug-in folders, empty until then.
extern CFileSpec gAppSupportVantrelFolderSpec;
extern CFileSpec gUserDocumentsFolderSpec;
extern std::string gCustomPluginsRelpath;

// The folder the next save or open panel starts in; names nothing when clear.
extern CFileSpec gInitialDir;

// Locates the application, its resources, its support folder (made when missing) and the
// standard and user plug-in folders with their "Reports", "Forms", "Scripts",
// "Import Maps" and "Navigator" (skins) folders, from the environment as it is now. The
// additional skins and the picture folders belong to the open document and are left unset.
void LocateStandardFolders();

// Clears gInitialDir, then points it at the folder of the kind the next panel is about:
// the user reports (kUserReportsFolder, kReportsFolder), forms (kUserFormsFolder,
// kFormsFolder) and import maps (kImportMapsFolder, kUserImportMapsFolder) folders when
// they exist, the application's folder, or the user's Documents.
void GotoNamedFolder(tMagicFolderID id);

// The private folder for temporary items on the same file system as the item's folder, so
// that a temporary copy replaces the item by a rename: ".quillstack-temp" beside it, made
// when missing (mode 0700). Refused (an error code, the folder naming nothing) when the
// item's folder is not writable or the temporary folder would be on another file system
// or is not the user's own.
OSErr FindTemporaryFolderOnVolumeOf(const CFileSpec* item, CFileSpec* folder);

// The user's own private folder for temporary items ($XDG_CACHE_HOME/quillstack/tmp), made
// when missing: where they go when the document's folder has none.
OSErr UserTemporaryFolderPath(std::string& path);
// Its path, whether it exists or not; empty when there is no home folder.
std::string UserTemporaryFolderName();

// Temporary names. One counter of the process, shared with SpecifyTempFileName, numbers
// them; it only grows. These only make names: a caller that creates the file creates it
// exclusively (O_CREAT | O_EXCL) and asks for a new name when the name is taken.
// "<prefix> (<n>)<suffix>" into out; a null suffix is none.
void MakePrefixedTempName(ConstStringPtr prefix, StringPtr out, ConstStringPtr suffix);
// "From Quillstack (<n>)<suffix>".
void MakeTempName(StringPtr out, ConstStringPtr suffix);

// Folder-walk callback that finds an item by name in a folder's tree: an item whose name,
// or whose name without a known extension, equals the wanted name (ASCII case ignored) is
// copied into the target, and the answer is 1.
struct MatchFileParams {
  CFileSpec* target;
  ConstStringPtr wanted;
};
uint8_t MatchFileProc(void* params, CFileSpec* item, int16_t depth, tNodeKind kind);
