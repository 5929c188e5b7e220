// The folder walk over the platform's folder listing, and folder deletion over its
// link-safe tree removal. Each folder is listed whole and ordered before its items are
// offered, so a callback that changes the folder does not disturb the walk.
#include "foundation/files/foldertraversal.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "platform/files.h"

namespace {

uint8_t Walk(void* context, const std::string& path, int16_t depth, int16_t maxDepth,
             TraverseProc callback) {
  int16_t itemDepth = depth < std::numeric_limits<int16_t>::max() ? int16_t(depth + 1) : depth;
  std::vector<platform::FolderEntry> entries;
  if (OSErr error = platform::ListFolder(path, false, entries))
    ConsoleOutput("[ERROR] got an error traversing APFS folder %d path %s", error, path.c_str());
  for (uint32_t index : WalkOrder(entries)) {
    const platform::FolderEntry& entry = entries[index];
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
      std::string inner = path == "/" ? "/" + entry.name : path + "/" + entry.name;
      if (uint8_t ended = Walk(context, inner, itemDepth, maxDepth, callback)) return ended;
    }
  }
  return 0;
}

}  // namespace

std::vector<uint32_t> WalkOrder(const std::vector<platform::FolderEntry>& entries) {
  struct ShownName {
    Str255 text;
  };
  // Filled below, not cleared: a reports folder lists thousands of names.
  std::unique_ptr<ShownName[]> shown(new ShownName[entries.size()]);
  for (size_t i = 0; i < entries.size(); ++i) {
    StdToP(entries[i].name, shown[i].text);
    std::replace(shown[i].text + 1, shown[i].text + 1 + shown[i].text[0], ':', '/');
  }
  std::vector<uint32_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0u);
  // Indices are sorted, so no name is moved.
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    if (int16_t compared = MatchPStrings(shown[a].text, shown[b].text)) return compared < 0;
    return entries[a].name < entries[b].name;
  });
  return order;
}

uint8_t TraverseFolder(void* context, CFileSpec* folder, int16_t depth, int16_t maxDepth,
                       TraverseProc callback) {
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
