// The folder walk over the platform's folder listing, and folder deletion over its
// link-safe tree removal. Each folder is listed whole and sorted before its items are
// offered, so a callback that changes the folder does not disturb the walk.
#include "foundation/foldertraversal.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "foundation/filespec.h"
#include "foundation/log.h"
#include "foundation/pstring.h"
#include "platform/files.h"

namespace {

// Walks a folder tree depth first, handing each item to a callback. TraverseFolder resolves the
// starting path once, then Walk calls itself for each subfolder it enters. The callback's answer
// steers it: nonzero for a file ends the whole walk and becomes its result, nonzero for a folder
// only skips that folder's contents.
struct ListedItem {
  Str255 shownName;  // sort key: the name as a specification shows it
  platform::FolderEntry entry;
};

bool NameOrder(const ListedItem& a, const ListedItem& b) {
  if (int16_t order = MatchPStrings(a.shownName, b.shownName)) return order < 0;
  return a.entry.name < b.entry.name;
}

std::vector<ListedItem> SortedItems(const std::string& path) {
  std::vector<platform::FolderEntry> entries;
  if (OSErr error = platform::ListFolder(path, false, entries))
    ConsoleOutput("[ERROR] got an error traversing APFS folder %d path %s", error, path.c_str());
  std::vector<ListedItem> items(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    StdToP(entries[i].name, items[i].shownName);
    // Only the sort key changes: "a:b" on disk sorts as "a/b", while entry.name keeps the form
    // paths need.
    std::replace(items[i].shownName + 1, items[i].shownName + 1 + items[i].shownName[0], ':', '/');
    items[i].entry = std::move(entries[i]);
  }
  std::sort(items.begin(), items.end(), NameOrder);
  return items;
}

uint8_t Walk(void* context, const std::string& path, int16_t depth, int16_t maxDepth,
             TraverseProc callback) {
  // Stops at 32767, since a wrap to a negative depth would pass the maxDepth test.
  int16_t itemDepth = depth < std::numeric_limits<int16_t>::max() ? int16_t(depth + 1) : depth;
  for (const ListedItem& listed : SortedItems(path)) {
    const platform::FolderEntry& entry = listed.entry;
    // Limits folders, not files: from depth 0 with maxDepth 1, a subfolder is offered at 1 and its
    // files at 2, but its own subfolders are skipped.
    if (entry.isFolder && itemDepth > maxDepth) continue;
    uint8_t answer;
    {
      CFileSpec* item = new CFileSpec;
      AutoDispose end(&item);
      if (!item->SpecifyItemOfFolder(path, entry.name)) continue;
      if (entry.isFolder) {
        item->isFolder = 1;
      } else {
        item->knownType = entry.fileType;
        // A size past 32 bits reads as the largest, never as a small one.
        item->listedSize = uint32_t(std::min<uint64_t>(entry.dataSize, UINT32_MAX));
      }
      answer = callback(context, item, itemDepth, entry.isFolder ? kNodeFolder : kNodeFile);
    }
    if (!entry.isFolder) {
      if (answer != 0) return answer;
    } else if (answer == 0 && !entry.isLink) {
      // A linked folder is offered but not entered, which keeps the walk out of cycles.
      std::string inner = path == "/" ? "/" + entry.name : path + "/" + entry.name;
      if (uint8_t ended = Walk(context, inner, itemDepth, maxDepth, callback)) return ended;
    }
  }
  return 0;
}

}  // namespace

uint8_t TraverseFolder(void* context, CFileSpec* folder, int16_t depth, int16_t maxDepth,
                       TraverseProc callback) {
  // Bad arguments answer 1, but a path that is not absolute or cannot be resolved answers 0, as a
  // completed walk does.
  if (folder == nullptr || !folder->Good() || callback == nullptr) return 1;
  std::string path = folder->GetNativePathString();
  std::string resolved;
  OSErr error = path.starts_with('/') ? platform::ResolvePath(path, resolved) : OSErr(paramErr);
  if (error != noErr) {
    ConsoleOutput("[ERROR] got an error traversing APFS folder %d path %s", error, path.c_str());
    return 0;
  }
  return Walk(context, resolved, depth, maxDepth, callback);
}

// Answers false only when memory runs out; an ungood folder or a failed deletion is logged and
// still answers true.
bool DeleteFolder(CFileSpec* folder) {
  if (folder == nullptr || !folder->Good()) {
    ConsoleOutput("[ERROR] Ungood spec");
    return true;
  }
  try {
    platform::DeleteFolderTree(folder->GetNativePathString(), [](OSErr error, const std::string& path) {
      ConsoleOutput("[ERROR] got error %d deleting %s", error, path.c_str());
    });
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}
