// The program's stand-in for the platform's file manager. A file reference is an absolute
// path; the catalogue entry of an item is what stat tells, plus the four-character file
// type and creator kept in extended attributes where the file system has them (elsewhere
// a file simply has no type and its name's extension answers). A name that begins with a
// dot is invisible. Every call answers one of the platform's 16-bit error codes, never an
// errno, and every call refuses a path that is not absolute.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/mactypes.h"

// File-system error codes beside the common ones of mactypes.h.
enum : OSErr {
  dskFulErr = -34,   // disk or quota full
  nsvErr = -35,      // no such volume
  ioErr = -36,
  bdNamErr = -37,    // a name the file system cannot hold
  fnOpnErr = -38,    // no fork open
  posErr = -40,      // a mark before the start of the file
  tmfoErr = -42,     // too many open files
  vLckdErr = -46,    // read-only volume
  opWrErr = -49,     // already open
  paramErr = -50,
  permErr = -54,     // no permission to open or change
  wrPermErr = -61,   // no permission to write
  dirNFErr = -120,   // a folder of the path is missing or not a folder
  diffVolErr = -1303,
  fsDataTooBigErr = -1310,  // beyond what a 32-bit length or mark holds
  notAFileErr = -1302,
  kURLErr = -4960,   // a path or its holding folder cannot be made a reference
};

namespace platform {

// The code for an errno; `writing` turns a permission refusal into wrPermErr.
OSErr OSErrFromErrno(int error, bool writing = false);

// The catalogue entry of an item. A symbolic link is described by what it points to
// (a dangling one by itself), so a link to a folder reads as a folder.
struct CatalogEntry {
  bool isFolder = false;
  bool isLink = false;
  bool isRegularFile = false;  // not a folder, pipe, socket or device
  bool invisible = false;
  uint64_t dataSize = 0;
  int64_t modTime = 0;  // seconds since 1970, UTC
  OSType fileType = 0;  // 0 when none is kept
  OSType fileCreator = 0;
  uint64_t volume = 0;  // device and file number identify the item
  uint64_t fileID = 0;
};

OSErr GetCatalogEntry(const std::string& path, CatalogEntry& entry);
// The absolute path of an existing item with every link, "." and ".." resolved; a
// relative path is taken from the current folder.
OSErr ResolvePath(const std::string& path, std::string& resolved);
// noErr when the item exists, a link itself counting (not followed).
OSErr ItemExists(const std::string& path);
// Whether two paths reach the same item (links not followed).
bool SameItem(const std::string& a, const std::string& b);

// Stores the type and creator. A file system without user attributes answers noErr and
// keeps nothing.
OSErr SetTypeAndCreator(const std::string& path, OSType type, OSType creator);

// One item of a folder as a listing gives it.
struct FolderEntry {
  std::string name;
  bool isFolder = false;  // also for a link to a folder
  bool isLink = false;
  uint64_t dataSize = 0;
  OSType fileType = 0;
  OSType fileCreator = 0;
};

// The items of a folder in the order the file system gives them, without "." and "..",
// and without invisible items unless asked. An error met part way keeps what was listed.
OSErr ListFolder(const std::string& path, bool includeInvisible, std::vector<FolderEntry>& entries);
// The same items with only their names, folder and link flags, for walks over many files
// that need little of each: the kind the listing itself gives is taken, and an item is
// asked with a stat only when it is a link or the file system does not say. Sizes and
// types stay 0.
OSErr ListFolderNames(const std::string& path, bool includeInvisible, std::vector<FolderEntry>& entries);
// The file type kept with a file (what a link points to), 0 when none is kept.
OSType StoredFileType(const std::string& path);

// Removes a file, a link (never what it points to) or an empty folder.
OSErr DeleteItem(const std::string& path);
// Removes a folder and everything in it. Nothing is reached through a symbolic link: a
// link is removed, never followed, and a path that is itself a link removes nothing.
// Each item that cannot be removed is told to `failed`, and the others are still tried.
// Answers the error of opening the folder (nothing removed), else noErr.
OSErr DeleteFolderTree(const std::string& path,
                       const std::function<void(OSErr error, const std::string& path)>& failed);

// Renames without ever replacing: dupFNErr when the new name is taken.
OSErr RenameItem(const std::string& from, const std::string& to);
OSErr MakeFolder(const std::string& path);
// Sets the access and modification times to now.
OSErr TouchItem(const std::string& path);

// The whole data of a regular file into a new handle. `opened` tells whether the file
// could be opened at all; a folder, pipe or device is opened but refused (notAFileErr).
OSErr ReadWholeFile(const std::string& path, Handle* data, bool* opened);
// Writes every byte to the descriptor, going on after interruptions; false with errno set
// when a write fails.
bool WriteAll(int fd, const void* bytes, size_t length);

// Replaces the file's data durably: the bytes go to a new invisible file in the same
// folder, which is flushed and then renamed over the old one, and the folder is flushed.
// The file is never truncated in place, so a failure leaves the old data whole. A file
// replaced keeps its permissions; a new one gets `newMode` less the umask.
OSErr WriteWholeFile(const std::string& path, const void* bytes, size_t length, OSType type,
                     OSType creator, unsigned newMode = 0666);

}  // namespace platform
