// The reports folders as trees. Both builders walk the custom folder before the standard
// one, so that a custom report shadows a standard report of the same name; the walk's
// depth is the node's level, the items directly inside a reports folder being level 1.
//
// The walk offers items as the folder walk does (sorted by name, invisible items left out,
// a link to a folder offered but never entered) but reads only the folders' listings: a
// report's kind comes from its name where the name gives a report kind, and only a file
// whose name does not is asked for the type stored with it. A reports folder holds
// thousands of files, and asking each for its attributes cost ten times the listing.
#include "app/windows/reportstree.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/commandstrings.h"
#include "app/shell/launching.h"
#include "foundation/files/filespec.h"
#include "foundation/files/foldertraversal.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "framework/views/appimages.h"
#include "framework/views/hierlist.h"
#include "platform/files.h"

namespace {

constexpr int16_t kFolderIconId = 325;
constexpr int32_t kPrintReportCommand = 12610;
constexpr int16_t kWalkDepth = 3;

bool ReportFolderExists(CFileSpec& folder) {
  const std::string path = folder.GetNativePathString();
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int16_t ReportIconId(OSType type) {
  struct Kind {
    OSType type;
    int16_t icon;
  };
  static const Kind kKinds[] = {{MakeFourCC("CREP"), 320}, {MakeFourCC("RCHN"), 321}, {MakeFourCC("HREP"), 322},
                                {MakeFourCC("ADF_"), 323}, {MakeFourCC("REPT"), 324}, {MakeFourCC("ALIS"), 324}};
  for (const Kind& kind : kKinds)
    if (kind.type == type) return kind.icon;
  return 0;
}

// One item met by a walk of a reports folder; lives only during the visit.
struct ReportItem {
  CFileSpec* spec = nullptr;  // names it, with the name a user sees
  const std::string* folderPath = nullptr;
  const std::string* folderName = nullptr;  // the holding folder's own name on disk
  const std::string* leaf = nullptr;        // its name on disk
  bool folder = false;

  // The report kind, 0 for a file that is no report. A name that says a report kind is
  // believed; any other file is a report only by the type stored with it (its content
  // can tell a document or a backup, never a report).
  OSType Kind() const {
    if (folder) return 0;
    const OSType named = spec->GetFileTypeFromExtension();
    if (ReportIconId(named) != 0) return named;
    const OSType stored = platform::StoredFileType(*folderPath + "/" + *leaf);
    return ReportIconId(stored) != 0 ? stored : 0;
  }
};

// For a folder, whether the walk goes into it; a file's answer is not used.
using ReportVisit = std::function<bool(const ReportItem& item, int16_t depth)>;

void WalkReports(const std::string& path, const std::string& name, int16_t depth, CFileSpec& spec,
                 const ReportVisit& visit) {
  std::vector<platform::FolderEntry> entries;
  if (OSErr error = platform::ListFolderNames(path, false, entries))
    ConsoleOutput("[ERROR] got an error traversing APFS folder %d path %s", error, path.c_str());
  const int16_t itemDepth = int16_t(depth + 1);
  for (uint32_t index : WalkOrder(entries)) {
    const platform::FolderEntry& entry = entries[index];
    if (entry.isFolder && itemDepth > kWalkDepth) continue;
    if (!spec.SpecifyItemOfFolder(path, entry.name)) continue;
    spec.isFolder = entry.isFolder;
    const bool enter = visit({&spec, &path, &name, &entry.name, entry.isFolder}, itemDepth);
    if (entry.isFolder && enter && !entry.isLink)
      WalkReports(path == "/" ? "/" + entry.name : path + "/" + entry.name, entry.name, itemDepth, spec, visit);
  }
}

// Walks a reports folder from its resolved path; a folder that cannot be resolved is logged.
void WalkReportsFolder(CFileSpec& folder, const ReportVisit& visit) {
  const std::string path = folder.GetNativePathString();
  std::string resolved;
  const OSErr error = path.starts_with('/') ? platform::ResolvePath(path, resolved) : OSErr(paramErr);
  if (error != noErr) {
    ConsoleOutput("[ERROR] got an error traversing APFS folder %d path %s", error, path.c_str());
    return;
  }
  const size_t slash = resolved.find_last_of('/');
  const std::string name = resolved.substr(slash + 1);
  CFileSpec item;
  WalkReports(resolved, name, 0, item, visit);
}

bool AddNodeToList(CHierList* list, const ReportItem& item, int16_t depth) {
  const std::string name = item.spec->GetNameString();
  if (!name.empty() && name[0] == '~') return false;
  if (item.folder) {
    list->AddNode(depth, name, kFolderIconId);
    return true;
  }
  const OSType type = item.Kind();
  if (type != 0) list->AddNode(depth, name, ReportIconId(type))->docType = type;
  return false;
}

// The walk of one sidebar section: the table's folder names and where its rows begin.
struct SectionWalk {
  CHierNavList* list = nullptr;
  const std::vector<std::string>* folders = nullptr;
  int32_t firstRow = 0;  // 1-based index of the section's first node
};

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool AddNodeToNavList(const SectionWalk& walk, const ReportItem& item, int16_t depth) {
  auto named = [&](const std::string& folder) {
    return std::any_of(walk.folders->begin(), walk.folders->end(),
                       [&](const std::string& wanted) { return SameIgnoringCase(wanted, folder); });
  };
  if (!named(*item.folderName)) return true;
  const std::string name = item.spec->GetNameString();
  if (name.empty() || name[0] == '.') return true;
  // A report already in this section (the custom one, walked first) is not listed twice;
  // the sidebar's tabs above may share its name.
  for (int32_t i = walk.firstRow; i <= walk.list->CountNodes(); ++i)
    if (walk.list->GetNode(i)->name == name) return true;
  if (item.folder) {
    if (!named(name)) return true;
    CHierListNode* node = walk.list->CHierList::AddNode(depth, name, kFolderIconId);
    node->selectable = false;
    return true;
  }
  const OSType type = item.Kind();
  if (type != MakeFourCC("CREP") && type != MakeFourCC("ADF_")) return true;
  CHierNavListNode* node = walk.list->AddNode(depth, name.c_str(), 0, 0, kPrintReportCommand);
  node->link = true;
  node->selectable = false;
  node->icon = AppImageSurface("ICON320");
  if (!node->icon) node->icon = AppImageSurface("DocCREP");
  return true;
}

}  // namespace

bool BuildReportsHierList(CHierList* list, bool user, bool standard) {
  if (!list) return false;
  CFileSpec custom = gUserRepFolderSpec, builtIn = gStandardRepFolderSpec;
  const bool haveCustom = ReportFolderExists(custom), haveStandard = ReportFolderExists(builtIn);
  if (!haveCustom && !haveStandard) return false;
  const ReportVisit add = [list](const ReportItem& item, int16_t depth) { return AddNodeToList(list, item, depth); };
  if (user && haveCustom) {
    traversingUserFolder = 1;
    WalkReportsFolder(custom, add);
    traversingUserFolder = 0;
  }
  if (standard && haveStandard) WalkReportsFolder(builtIn, add);
  return true;
}

void AddReportsForFileList(int16_t table, CHierNavList* list) {
  // Rows that print a report are offered only where a report engine prints them.
  if (!list || !gNavHooks.printNamedReport) return;
  struct TableFolders {
    int16_t table;
    std::vector<std::string> folders;
  };
  static const TableFolders kFolders[] = {
      {0, {"~Account"}},
      {5, {"~Transaction"}},
      {10, {"~Name", "Customer Sales", "Supplier Purchases", "Receivables & Payables"}},
      {13, {"~Product", "Item Sales"}},
      {15, {"~Job"}},
      {25, {"Foreign Currency"}},
  };
  const TableFolders* found = nullptr;
  for (const TableFolders& entry : kFolders)
    if (entry.table == table) found = &entry;
  if (!found) return;
  CHierListNode* heading = list->AddNode(1, REPORT_HEADING, 0, 0, 0);
  heading->selectable = false;
  SectionWalk walk;
  walk.list = list;
  walk.folders = &found->folders;
  walk.firstRow = list->CountNodes() + 1;
  const ReportVisit add = [&walk](const ReportItem& item, int16_t depth) { return AddNodeToNavList(walk, item, depth); };
  CFileSpec custom = gUserRepFolderSpec, builtIn = gStandardRepFolderSpec;
  if (ReportFolderExists(custom)) {
    traversingUserFolder = 1;
    WalkReportsFolder(custom, add);
    traversingUserFolder = 0;
  }
  if (ReportFolderExists(builtIn)) WalkReportsFolder(builtIn, add);
}

void RevealFolder(CFileSpec* folder) {
  if (folder) FinderReveal(folder);
}
