// The plug-in folders: where the standard plug-ins (reports, forms, scripts, import maps and
// navigator panels that come with the program) and the custom ones lie, the custom folders
// of the open document with its pictures folder, keeping changed standard documents out of
// the standard folder, installing a plug-in file the user opens, and finding a report
// document with its help text.
//
// The standard plug-ins folder is "Quillstack 9 Standard Plug-Ins" in the installed data
// folder (QUILLSTACK_PLUGINS_DIR, else the executable's ../share/quillstack, else its
// share/quillstack as a build folder stages it), or in the folder the preference
// "StandardPlugInsLocation" names. A missing one is told once a run. It belongs to the installation and
// is only read. The custom plug-ins folder "Quillstack Custom Plug-Ins" lies beside the
// open document, so a document and its plug-ins travel together; without a document it is
// the one in the support folder ($XDG_DATA_HOME/quillstack).
#pragma once

#include <string>

#include "platform/mactypes.h"

class CFileSpec;
class CXDataFile;

inline constexpr char kStandardPlugInsFolderName[] = "Quillstack 9 Standard Plug-Ins";
inline constexpr char kCustomPlugInsFolderName[] = "Quillstack Custom Plug-Ins";

// Services of the report layer, which fills them in; without them the reports menu keeps
// what it showed.
struct PluginFolderHooks {
  void (*forgetLastReport)() = nullptr;    // the reports menu's last report printed
  void (*rebuildReportsMenu)() = nullptr;  // after a report was installed
};
extern PluginFolderHooks gPluginFolderHooks;

// Sets every plug-in folder specification (foundation/magicfolders.h) for the document
// open now, or for none. Creates nothing.
void DetermineReportsFolderLocation();
// Makes the custom plug-ins folder of the open document with its kind folders and its
// pictures folder; false without a document or when "Import Maps" could not be made. Each
// folder that cannot be made is logged.
bool CreateUserPlugInsHierarchy();
// The custom plug-ins folder into folder: beside the open document, else in the support
// folder, where a folder of that name found in the user's Documents or beside the program
// is moved first.
void DeterminLocalCustomPluginsLocation(CFileSpec* folder);
// Moves a custom plug-ins folder in one rename; on failure both places stay as they were
// and the user is told by a coach tip. True when moved.
bool MigratePlugins(const CFileSpec* from, const CFileSpec* to);
// Renames the open document's pictures folder for the document's new name and keeps the
// name; nothing is renamed when the old folder does not exist. False, nothing changed, when
// a folder of the new name is there already (another document's) or the rename failed.
bool RenamePicturesFolder(ConstStringPtr newName);

// The custom plug-ins folder's path as DeterminLocalCustomPluginsLocation decides it (it
// need not exist); empty when there is none. The backup archives take it from here.
std::string CustomPluginsFolder();
// "Pictures for <name>" of the name the open document keeps for its pictures folder,
// cleaned for a file name (P-string).
void PicturesFolderName(StringPtr out);

// Whether the file lies inside the standard plug-ins folder (its "Navigator" folder aside).
bool IsAStandardPlugInDoc(CXDataFile* file);
// Prepares saving a standard plug-in document into the custom folder instead: the custom
// folders made, the file named "My <name>" and the next save panel pointed at the custom
// folder of its kind. True when the caller should go on with Save As.
bool AskIfSaveAsInUserPlugInsFolder(CXDataFile* file);
// Whether the file is the one AskIfSaveAsInUserPlugInsFolder last prepared.
bool AskedFor(CXDataFile* file);

// Whether InstallPlugin takes a file of the type: a form, report, report chain or import map.
bool IsPluginFileType(OSType type);
// Offers to copy an opened plug-in file into the custom folder of its kind, asking before
// replacing a file there. Errors are shown; nothing is half-written.
void InstallPlugin(CFileSpec* file);

// The open road's rows for plug-in files, by the file's type (its extension's when the
// catalogue gives none): a report, report chain or import map is offered for installation;
// a form document opens in the forms designer when there is one. True when the file was
// taken here; the open document stays open either way.
bool OpenPluginFile(const std::string& path);

// A report document by its name or its path below a reports folder (":Sales:Summary", the
// names without their extensions): in the custom reports folder (user), the standard one
// (standard), or the custom one first and then the standard one (both). A new file object
// the caller disposes of; null when there is none, or when the path names a folder.
CXDataFile* FindReportDocument(const std::string& path, bool user, bool standard);
// The document's help text ('TEXT' 5000) as UTF-8; empty when it has none or is no blob
// file.
std::string LoadHelpText(CXDataFile* document);

// The text of an application preference by its long name; empty when absent.
std::string GetEnvString(const char* key);
