// CFileSpec names a file or folder of the local file system by the folder that holds it and
// its name; every file the program reads or writes is reached through one. A specification
// is a plain value: copying one copies its fields, and nothing is opened by it.
//
// The holding folder is kept as its absolute, resolved path. The name is kept the way the
// program's users see it: a ':' of the name on disk reads as '/', because ':' separates the
// elements of the program's own relative paths ("Plain:Invoices"). A relative path never
// climbs out of the folder it is relative to: a ".." element is refused.
//
// File system errors are answered as the platform's 16-bit codes (platform/files.h) or
// reflected in `good`; nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/core/dates.h"
#include "foundation/core/objects.h"
#include "platform/mactypes.h"

class CFile;
enum tNodeKind : int16_t;
enum tMagicFolderID : uint8_t;  // foundation/magicfolders.h
enum tSearchMethod : uint8_t;

// The longest path, with its NUL, that a specification holds.
inline constexpr size_t kMaxPathBytes = 4096;

// The creator code given to the text files the program writes.
extern OSType gTextCreator;

class CFileSpec : public CObject {
 public:
  CFileSpec();
  void IFileSpec();

  // From a POSIX path (relative ones from the current folder), a colon-separated path
  // ("home:me:Books.quillstack"; a leading ':' makes it relative) or a "quillstack://"
  // document path, which is kept whole as the native path. Only the holding folder must
  // exist; `good` then tells that it was found. A path that cannot be resolved leaves
  // the specification naming nothing, `good` clear.
  void Specify(const char* path);
  // Copies the other's folder, name, native path, good, known type and folder flag.
  void Specify(const CFileSpec* other);
  // The specification of a file object, open or not, as a file: isFolder clear. A null
  // file leaves the specification naming nothing.
  void Specify(CFile* file);
  // An item below a folder named by a colon-separated relative path (the name's '/' and
  // ':' exchanged first); an empty name copies the folder.
  void Specify(const CFileSpec* folder, const unsigned char* name);
  // An item below a folder named by a POSIX relative path; a leading '/' is still inside
  // the folder. An empty path copies the folder.
  void Specify(const CFileSpec* folder, const char* relativePath);
  // From a reference, which here is a path; one that names nothing is logged and leaves
  // the specification unresolved.
  void SpecifyExistingFile(const char* ref);
  void SpecifyExistingFolder(const char* ref);
  // An item of a folder already resolved, by its name on disk, looking nothing up (what a
  // folder listing needs); good set. False, naming nothing, when either does not fit.
  bool SpecifyItemOfFolder(const std::string& folderPath, const std::string& leaf);

  void SetKnownFileType(OSType type);  // also sets good, and isFolder exactly for 'fold'
  void SetGood(bool flag) { good = flag; }
  bool Good() const { return good != 0; }
  // Becomes its holding folder; false when that folder cannot be read or has none.
  bool UpOneLevel();

  // Names.
  void GetName(StringPtr out) const;  // without a known extension
  void GetRealName(StringPtr out) const;
  std::string GetNameString() const;  // without a known extension
  // A name holding ':' is a relative path from the folder that holds the item.
  void SetName(ConstStringPtr newName, bool folder);
  // Renames the item on disk, then SetName; dupFNErr when the name is taken, bdNamErr for a
  // name that is empty, ".", "..", or holds ':' or a NUL.
  OSErr ChangeName(ConstStringPtr newName);

  // Types.
  OSType GetFileType() const;
  OSType GetOstensibleFileType() const;
  OSType GetFileTypeFromExtension() const;
  // The extension's type when the file kind accepts choosing by extension (then also
  // kept as the known type), else 0.
  OSType GetTypeFromFileExtension();

  // Paths. The URL and reference forms of the item are its path here. GetCFURLRef also
  // refreshes good: set when the item exists.
  std::string GetNativePathString();
  std::string GetPathString();  // the native path with '/' and ':' exchanged
  // A new handle: the colon-separated path and a NUL; only the NUL when there is none.
  Handle GetPath();
  std::string GetCFURLRef();
  static std::string PathFromFSRef(const char* ref);  // a null reference is a fatal failure
  OSErr GetObjectFSRef(std::string& ref) const;        // fnfErr when the item does not exist
  int64_t GetVolumeRef() const;                        // the holding folder's device, or -1

  // Tests and changes.
  // Type 0 or '****': any item; 'fold': a folder; another: a folder or a file of that
  // type. With '****' a missing name without a known extension is looked for with any
  // extension ("Invoice" finds "Invoice.invc" and the name becomes that).
  bool TestExists(OSType type);
  bool IsInHierarchy(const CFileSpec* folder) const;  // inside the folder, at any depth
  bool IsSameObject(const CFileSpec* other) const;
  bool CreateFolder();
  static OSErr CreateDirectoryUsingCFURL(const std::string& url);
  OSErr ThrowOut();
  tDate GetModTime() const;  // local time; 0 when unreadable
  OSErr BumpDate();          // modification time to now; 0 or -1

  // Standard folders (foundation/magicfolders.h). The named item of a standard folder,
  // looked for by the method; good tells whether it was found (kSpecifyOnly: whether its
  // folder was). A name not found still names the item in the last folder tried, so
  // that the caller can create it. A NUL-terminated name longer than 255 bytes is refused.
  void SpecifyInMagicFolder(tMagicFolderID id, const unsigned char* name, tSearchMethod method);
  void SpecifyInMagicFolder(tMagicFolderID id, const char* name, tSearchMethod method);
  // Makes a new, empty file in the temporary folder and names it: "<name><suffix>",
  // then "<name> (1)<suffix>", "<name> (2)<suffix>" ... until a name is free; without a
  // name "From Quillstack (<n>).tmp" by the shared temporary-name counter. A null suffix is
  // ".tmp". The file is created exclusively (mode 0600, no link followed), so it is this
  // caller's alone; the caller writes it. good is set when the file was made, and clear
  // (naming the last candidate, or nothing) when it could not be. With sharedCounter the
  // later candidates are numbered by the shared counter instead ("<name> (<n>)<suffix>").
  void SpecifyTempFileName(const unsigned char* name, const unsigned char* suffix,
                           bool sharedCounter = false);

  // Save and open panels (foundation/panels.h). The prompt and the default name are
  // P-strings. AskSave answers true when the user confirmed a name, which the
  // specification then names with knownType the type chosen; the types 'fold' and 'cfol'
  // ask for a folder instead, and 'crap' stands for the default name's own extension.
  // Without a user interface (gNoGUI) both are refused and logged.
  bool AskSave(ConstStringPtr prompt, ConstStringPtr defaultName, OSType type);
  bool AskSave(ConstStringPtr prompt, ConstStringPtr defaultName, const OSType* types, int16_t count);
  // True when the user chose exactly one file, which the specification then names. Several
  // files chosen at once are handed over to be opened later (gAsyncDocumentOpen), and the
  // answer is false with good set.
  bool AskOpen(ConstStringPtr prompt, const OSType* types, int16_t count);

  // Fields. The folder is an absolute path; `nativePath` is the folder's path too, or a
  // whole "quillstack://" document path.
  char parentRef[kMaxPathBytes] = {};
  Str255 name = {};
  uint8_t good = 0;
  uint8_t isFolder = 0;
  OSType knownType = 0;  // 0 unknown, 'fold' a folder
  char nativePath[kMaxPathBytes] = {};
  uint8_t checkOpenedType = 0;      // the open panel checks the chosen file's type
  uint8_t preferExtensionType = 0;  // the chosen file was not of a requested type
  uint32_t listedSize = 0;          // data size as a folder walk listed it

 private:
  void Unresolve();
  void SpecifyExisting(const char* ref, const char* refusal);
  bool IsDocumentPath() const;
  // The item's path from folder and name, without touching good; empty when there is
  // no folder or the name cannot be a name on disk.
  std::string ItemPath() const;
};

// Whole files.
Handle ReadFromFileIntoHandle(CFileSpec* spec);        // null when unreadable
std::string ReadFromFileIntoString(CFileSpec* spec);   // empty when unreadable
// Replaces the file durably with a text file (type 'TEXT', creator gTextCreator).
OSErr WriteStringToFile(const std::string& text, CFileSpec* spec);

// Folder-walk callback: gives the target the full name of an item whose name without a
// known extension equals the target's name, ignoring case.
uint8_t Find_Any_Extension(void* target, CFileSpec* item, int16_t depth, tNodeKind kind);
