// The reports folders as trees. Both builders walk the custom folder before the standard
// one, so that a custom report shadows a standard report of the same name; the walk's
// depth is the node's level, the items directly inside a reports folder being level 1.
#include "app/windows/reportstree.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/shell/commandstrings.h"
#include "app/shell/launching.h"
#include "foundation/filespec.h"
#include "foundation/foldertraversal.h"
#include "foundation/magicfolders.h"
#include "framework/views/appimages.h"
#include "framework/views/hierlist.h"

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

uint8_t AddNodeToListCallback(void* context, CFileSpec* item, int16_t depth, tNodeKind kind) {
  auto* list = static_cast<CHierList*>(context);
  const std::string name = item->GetNameString();
  if (!name.empty() && name[0] == '~') return kind == kNodeFolder ? 1 : 0;
  if (kind == kNodeFolder) {
    list->AddNode(depth, name, kFolderIconId);
    return 0;
  }
  const OSType type = item->GetFileType();
  const int16_t icon = ReportIconId(type);
  if (icon == 0) return 0;
  list->AddNode(depth, name, icon)->docType = type;
  return 0;
}

// The walk of one sidebar section: the table's folder names and where its rows begin.
struct SectionWalk {
  CHierNavList* list = nullptr;
  const std::vector<std::string>* folders = nullptr;
  int32_t firstRow = 0;  // 1-based index of the section's first node
};
SectionWalk* gSectionWalk = nullptr;

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string LastComponent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

uint8_t AddNodeToNavListCallback(void*, CFileSpec* item, int16_t depth, tNodeKind kind) {
  SectionWalk* walk = gSectionWalk;
  if (!walk) return 1;
  const std::string parent = LastComponent(item->parentRef);
  auto named = [&](const std::string& folder) {
    return std::any_of(walk->folders->begin(), walk->folders->end(),
                       [&](const std::string& wanted) { return SameIgnoringCase(wanted, folder); });
  };
  if (!named(parent)) return 0;
  const std::string name = item->GetNameString();
  if (name.empty() || name[0] == '.') return 0;
  // A report already in this section (the custom one, walked first) is not listed twice;
  // the sidebar's tabs above may share its name.
  for (int32_t i = walk->firstRow; i <= walk->list->CountNodes(); ++i)
    if (walk->list->GetNode(i)->name == name) return 0;
  if (kind == kNodeFolder) {
    if (!named(name)) return 0;
    CHierListNode* node = walk->list->CHierList::AddNode(depth, name, kFolderIconId);
    node->selectable = false;
    return 0;
  }
  const OSType type = item->GetFileType();
  if (type != MakeFourCC("CREP") && type != MakeFourCC("ADF_")) return 0;
  CHierNavListNode* node = walk->list->AddNode(depth, name.c_str(), 0, 0, kPrintReportCommand);
  node->link = true;
  node->selectable = false;
  node->icon = AppImageSurface("ICON320");
  if (!node->icon) node->icon = AppImageSurface("DocCREP");
  return 0;
}

}  // namespace

bool BuildReportsHierList(CHierList* list, bool user, bool standard) {
  if (!list) return false;
  CFileSpec custom = gUserRepFolderSpec, builtIn = gStandardRepFolderSpec;
  const bool haveCustom = ReportFolderExists(custom), haveStandard = ReportFolderExists(builtIn);
  if (!haveCustom && !haveStandard) return false;
  if (user && haveCustom) {
    traversingUserFolder = 1;
    TraverseFolder(list, &custom, 0, kWalkDepth, AddNodeToListCallback);
    traversingUserFolder = 0;
  }
  if (standard && haveStandard) TraverseFolder(list, &builtIn, 0, kWalkDepth, AddNodeToListCallback);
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
  gSectionWalk = &walk;
  CFileSpec custom = gUserRepFolderSpec, builtIn = gStandardRepFolderSpec;
  if (ReportFolderExists(custom)) {
    traversingUserFolder = 1;
    TraverseFolder(nullptr, &custom, 0, kWalkDepth, AddNodeToNavListCallback);
    traversingUserFolder = 0;
  }
  if (ReportFolderExists(builtIn)) TraverseFolder(nullptr, &builtIn, 0, kWalkDepth, AddNodeToNavListCallback);
  gSectionWalk = nullptr;
}

void RevealFolder(CFileSpec* folder) {
  if (folder) FinderReveal(folder);
}
