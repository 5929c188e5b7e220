// CXDataFile, the file class of documents and document-like files (report, form, analysis
// and import-map documents, settings files): a data file that knows its four-character type,
// finds itself again when it was moved while closed, keeps typed objects (blobs) in a
// flattened blob list, makes the working copy of a document and puts it back, and copies and
// moves itself. The document's block file and the text files derive from it. Beside it the
// makers of temporary and autosave files and the size helpers.
//
// On this platform a file has one fork, its data. A resource fork counts as empty: its size
// is 0 and it cannot be opened. Type and creator live where the platform's catalogue keeps
// them (platform/files.h). What finds a moved file is a path-only descriptor kept from the
// last close: it follows the file through renames on its file system.
//
// A document is only ever replaced whole: a copy goes to a new file beside it, which is
// flushed and renamed over it, and the folder is flushed; a failure leaves the old one as it
// was. Every result is a 16-bit platform error code, 0 for success; nothing here throws.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/files/datafile.h"
#include "platform/mactypes.h"

class CBlobList;
class CFileSpec;
class CResource;
class CXDataFile;

// The creator code of every document-like file the program makes ('QS2M'; the application
// sets it at start) and the file type of current documents ('QSD8').
extern OSType gSignature;
extern OSType gFileType;

constexpr OSErr kCopyStoppedErr = 1;        // the user stopped a copy
constexpr OSErr kWrongBlobKindErr = -7;     // a blob file that holds another kind of list
constexpr OSErr kBlockCheckErr = -8;        // a block of a copied document failed its check
constexpr OSErr errFSForkNotFound = -1409;  // the resource fork, which files here lack

// BackupDataFile's answer when the user stopped the copy.
inline CXDataFile* const kWorkingCopyStopped = reinterpret_cast<CXDataFile*>(~uintptr_t(0));
// The progress message of a working copy being made, which the user may stop.
constexpr int16_t kWorkingCopyProgress = 30;

// The shared progress window belongs to the window layer, which fills these in. Without
// them a copy shows no progress and cannot be stopped.
struct ProgressHooks {
  void (*open)(int16_t message, int32_t steps) = nullptr;  // message of string list 136
  void (*setStoppable)(bool stoppable) = nullptr;
  void (*update)() = nullptr;   // one step
  bool (*stopped)() = nullptr;  // the user asked to stop
  void (*setValue)(int32_t value) = nullptr;  // the work reached value of the steps
  void (*close)() = nullptr;
  // The window of a long script instead: no count of steps, the message (may be empty)
  // shown, and a Stop button when stoppable. The hooks above update, ask and close it.
  void (*openForScript)(const char* message, bool stoppable) = nullptr;
};
extern ProgressHooks gProgressHooks;

// The progress message of the lists' and windows' totals ("Summing…").
inline constexpr int16_t kSummingMessage = 16;

// The progress window for the length of a piece of work, through the hooks.
class ProgressScope {
 public:
  ProgressScope(int16_t message, int32_t steps, bool stoppable);
  ~ProgressScope();
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;
  // One step done; true when the user asked to stop.
  bool Step();
};

// The points a copy or a replacement passes; a watcher told of each lets a test end the
// process at any of them and check that the file replaced is always whole.
enum class ReplaceStep : uint8_t {
  kChunkWritten,  // a chunk of a copy written; bytes tells how many so far
  kBeforeFlush,   // the new file complete, not yet flushed to disk
  kAfterFlush,
  kBeforeRename,  // about to take the old file's name
  kAfterRename,   // renamed, the folder not yet flushed
};
using ReplaceWatcher = void (*)(ReplaceStep step, uint32_t bytes);
void SetReplaceWatcher(ReplaceWatcher watcher);
// Tells the watcher of a step taken outside this file's copies (a working copy made otherwise).
void ReportReplaceStep(ReplaceStep step, uint32_t bytes);

// Told of each change a file's blob list takes through the typed-object calls below, once
// the list holds it: the blob's bytes as they now stand, or data null when it was deleted.
// The document's journal fills it so that the change survives a crash with the operation
// that made it. Unset, nothing is told.
using BlobChangeHook = void (*)(CXDataFile* file, OSType type, int16_t id, const void* data, uint32_t length);
extern BlobChangeHook gBlobChangeHook;

class CXDataFile : public CDataFile {
 public:
  ~CXDataFile() override;
  void Dispose() override;   // the blob list with its blobs, the alias, then the file
  CObject* Copy() override;  // the copy holds no blob list and no alias
  // A file missing from its place that was moved while closed is found again first.
  OSErr Open(int8_t permission) override;
  // Refreshes the file's name and folder, keeps an alias of an open file, then closes it.
  OSErr Close() override;
  void IDataFile() override;

  // Whether the bytes at offset of the file being copied are sound. A plain file has
  // nothing to check; the document's block file checks its blocks.
  virtual bool CheckBufferCRCs(uint32_t offset, void* bytes, uint32_t count);
  // Reads the file's blob list, whose kind must be the one given: kWrongBlobKindErr for
  // another kind, kBlobVersionErr (after the alert) for a newer format, the blob list's
  // error for a damaged one; the list is then held empty and loaded, and WriteBlobList
  // refuses to write it over the file until InstantiateBlobList starts anew. A file that
  // is no blob file gives an empty loaded list.
  virtual OSErr ReadBlobList(OSType kind);
  // Replaces the file's data by the held list flattened with that kind (0 with no list).
  virtual OSErr WriteBlobList(OSType kind);

  // Typed objects, each named by a type and an id. Without a loaded list the list is read
  // first (with FileType as its kind) and then stays held; a failed read stores nothing,
  // answers the default, and holds no list.
  virtual void PutCharObject(OSType type, int16_t id, char value);  // held list only
  virtual void PutShortObject(OSType type, int16_t id, int16_t value);
  virtual void PutLongObject(OSType type, int16_t id, int32_t value);
  virtual void PutPStringObject(OSType type, int16_t id, ConstStringPtr s);  // held list only
  // An absent blob gives 0 when the list is loaded, the default when it cannot be read.
  virtual char GetCharObject(OSType type, int16_t id, char defaultValue);
  // Big-endian; the default when the blob is absent or too short.
  virtual int16_t GetShortObject(OSType type, int16_t id, int16_t defaultValue);
  virtual int32_t GetLongObject(OSType type, int16_t id, int32_t defaultValue);
  // Held list only; s holds 256 bytes.
  virtual void GetPStringObject(OSType type, int16_t id, StringPtr s);
  virtual void PutStringObject(OSType type, int16_t id, const std::string& text);  // held list only
  virtual std::string GetStringObject(OSType type, int16_t id);

  // Takes the specification; one that prefers its extension's type gives fileType that type.
  void Specify(const CFileSpec* spec);
  bool Exists();  // the item is in the catalogue
  // Always errFSForkNotFound: there are no resource forks. An open data fork stays open.
  OSErr ResOpenRF(int8_t permission);
  OSErr Flush() { return noErr; }
  // Takes the open file's current folder and name from the open file itself, so that a file
  // renamed while open is named right. False when it is not open, and logged when it was
  // deleted.
  bool RefreshOpenFileInfo();
  // fileType when set, else the catalogue's type, else the type of the name's extension.
  OSType FileType();
  // Either code 0 keeps the file's; both 0 clear both. A file given gFileType also gets its
  // extension.
  void SetFileType(OSType type, OSType creator);
  // The space the file takes on disk; a size beyond 32 bits answers the most 32 bits hold.
  uint32_t GetTotalLength();
  // Whether the file begins with a blob list's magic; a file found not to is not read again.
  bool IsBlobFile();

  // Makes the working copy of this document, closed, in the temporary folder of the
  // document's volume, every block checked on the way. Null with the error, or
  // kWorkingCopyStopped (the error then kCopyStoppedErr) when the user stopped the copy; no
  // file is left behind either way. Progress message 30 plus the given number.
  CXDataFile* BackupDataFile(int16_t* error, int16_t progressMessage);
  // BackupDataFile in two halves, for a caller that reads the document for its checks while
  // the kernel copies it: the working copy made and its copy begun on a thread of its own
  // (null with the error when the copy could not be begun), then waited for. Finish answers
  // as BackupDataFile does, the copy closed; asked to stop, it stops the copy and leaves no
  // file whatever the copy reached (kWorkingCopyStopped, kCopyStoppedErr). The copy shows no
  // progress: the reader shows kWorkingCopyProgress, stoppable, and stops the copy through
  // Finish. The document must not be written by anyone in between. A document already open
  // (held for writing, say) stays open through both halves; the copy reads a descriptor of
  // its own, so the document may even be closed meanwhile.
  class WorkingCopyInProgress;
  WorkingCopyInProgress* StartWorkingCopy(int16_t* error);
  CXDataFile* FinishWorkingCopy(WorkingCopyInProgress* copy, bool stop, int16_t* error);
  // Where the copy in progress goes.
  static const std::string& WorkingCopyPath(const WorkingCopyInProgress* copy);
  // A second name for this document's file where BackupDataFile puts working copies: taken
  // just before the document is replaced, it keeps what the document was, for a working copy
  // that is then brought level with the replacement rather than copied whole. The path, or
  // empty with the error (a file system without links, or the temporary folder on another).
  std::string LinkAsWorkingCopy(OSErr* error);
  // Copies this open file's data over the open destination (null: only reads it through,
  // for the checks) in 64 KiB chunks, 128 KiB for files above 500,000 bytes. Between two
  // plain data files, where nothing checks or changes the bytes on the way, they go file to
  // file instead: a clone where the file system can share them, else the kernel's copy. A
  // failed block check answers kBlockCheckErr (in support mode the copy goes on, and holding
  // Shift makes it answer 0), a stop kCopyStoppedErr. Progress message 0 shows none; 31
  // cannot be stopped. A derived file may read itself through its own way.
  virtual OSErr CopyFork(CXDataFile* destination, int16_t progressMessage, bool checkBlocks);
  // Puts the file in the destination's place, replacing whatever is there whole or not at
  // all. A closed file on the same file system is renamed; otherwise it is copied beside
  // the destination, which is then replaced, and the file deleted.
  OSErr MoveFile(CFileSpec* destination);

  // Blob list.
  virtual void InstantiateBlobList();         // an empty, loaded list
  Handle GetObject(OSType type, int16_t id);  // owned by the blob; null when absent
  CResource* GetResource(OSType type, int16_t id);
  CResource* PutNewResource(OSType type, int16_t id);
  // The list takes the handle. Without a held list the file's list is read, changed, written
  // back and dropped in one step (and the handle freed when the read fails).
  void PutObject(OSType type, int16_t id, Handle data);
  bool DeleteObject(OSType type, int16_t id);  // as PutObject without a held list
  // Forgets where the file was at its last close, so a later Open does not follow it.
  void DropAlias();
  void PutObjectPtr(const void* bytes, int32_t length, OSType type, int16_t id);  // held list only

  uint8_t notBlobFile = 0;        // found not to begin with a blob list
  CBlobList* blobList = nullptr;  // owned; null when none is held
  OSType fileType = 0;            // 0: the catalogue tells

 protected:
  // The object a working copy is made as; the block file makes block files.
  virtual CXDataFile* NewWorkingCopyObject();
  // Where working copies of this document go, and a copy's name there for an attempt.
  CFileSpec WorkingCopyFolder();
  void NameWorkingCopy(CFileSpec& spec, uint32_t stamp, int attempt);

 private:
  bool Loaded() const;
  // Tells gBlobChangeHook of the blob as the held list now has it.
  void NoteBlobChange(OSType type, int16_t id);
  bool ReadFirst();  // a loaded list, reading it when needed; no list held after a failure
  void NewEmptyList();
  // Closes without refreshing or keeping an alias, then deletes the file.
  void Discard();
  OSErr ReplaceWith(const void* bytes, size_t length);
  // A copy in progress (optional) is asked between chunks whether to stop.
  OSErr CopyForkByKernel(CXDataFile* destination, uint32_t length, uint32_t chunk, int16_t progressMessage,
                         const WorkingCopyInProgress* copy = nullptr);
  // The working copy made and opened beside this file, itself opened to be read unless it
  // is open already; null with the error, nothing left behind. The end of a copy into it: both closed, and the copy kept
  // (answered) when result is noErr, else deleted.
  CXDataFile* OpenNewWorkingCopy(int16_t* error, bool sourceOpen = false);
  CXDataFile* EndWorkingCopy(CXDataFile* working, OSErr result, int16_t* error, bool closeSource = true);

  int savedAlias = -1;          // path-only descriptor of the file at its last close; -1 none
  OSErr listReadError = noErr;  // why the held list is not the file's
};

// A new name or a rename in a folder lasts a power loss only once the folder is flushed:
// flushes the folder, or the folder holding the file at path.
OSErr FlushFolder(const std::string& folder);
OSErr FlushFolderOf(const std::string& path);
// Closes the document and puts the working copy in its place; the flag is not used.
OSErr CopyTempToOrigAndDelete(CXDataFile* document, CXDataFile* working, uint8_t flag = 0);
// A new temporary file of the type, private to this user and open for reading and writing,
// in the temporary folder; null when none can be made. The caller disposes of it.
CXDataFile* MakeTempFile(const char* tag, OSType type);
// A new, empty autosave file of the type, closed, in the autosave folder; never an existing
// file. Null when none can be made.
CXDataFile* MakeAutoSaveFile(ConstStringPtr name, OSType type);
// The space the item takes on disk, as GetTotalLength.
uint32_t GetLengthForFile(CFileSpec* spec);
