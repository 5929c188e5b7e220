// Walking a folder tree item by item, and deleting a folder with everything in it. This is
// how the program lists its reports, forms, scripts and plug-ins and finds a file by name
// in its folders.
//
// A walk offers the items of each folder sorted by name: ASCII letters compared without
// case, ties (names differing only in case) in byte order. Invisible items (names
// beginning with a dot) are left out, and a symbolic link to a folder is offered but never
// entered, so a walk stays inside its tree.
#pragma once

#include <cstdint>
#include <vector>

class CFileSpec;
namespace platform {
struct FolderEntry;
}

enum tNodeKind : int16_t {
  kNodeFile = 0,
  kNodeFolder = 1,
};

// Offered one item of a walk. The item names the item in its folder; a file also carries
// its catalogue type as knownType (0 when it has none) and its data size as listedSize.
// The item lives only during the call: a callback that keeps it copies it. For a folder, a
// non-zero answer keeps the walk out of it; for a file, a non-zero answer ends the walk.
using TraverseProc = uint8_t (*)(void* context, CFileSpec* item, int16_t depth, tNodeKind kind);

// Offers the folder's items with depth + 1. While that depth is at most maxDepth, folders
// are offered too, and each one answered 0 is walked in its turn; deeper than maxDepth only
// files are offered. So maxDepth 0 offers only the folder's own files, and 1 also its
// folders and the files inside them. A file's non-zero answer ends the whole walk, which
// answers it; otherwise the answer is 0, and 1 for a folder that is not good.
uint8_t TraverseFolder(void* context, CFileSpec* folder, int16_t depth, int16_t maxDepth,
                       TraverseProc callback);

// The order a walk offers a folder's listed items in, as indices into the listing: the
// names as a user sees them (':' reads '/') compared without case, ties in byte order.
std::vector<uint32_t> WalkOrder(const std::vector<platform::FolderEntry>& entries);

// Deletes the folder with everything in it, invisible items too. A symbolic link inside is
// removed, never followed, and a folder that is itself a link is left alone. An item that
// cannot be deleted is logged and the others are still deleted. True, except false when
// memory runs out.
bool DeleteFolder(CFileSpec* folder);
