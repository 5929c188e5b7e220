// Blob lists: ordered lists of typed, numbered blobs of bytes, the storage of every
// document kind that is not the database, of the settings storages and of the
// clipboard's private flavours. A blob is a CResource, which is also a big-endian byte
// stream that document kinds read and write their records through. A list is stored as
// one flattened block, the 'MooM' form described in bloblist.cpp. Also the blob string
// list, a list of P-strings kept in one blob.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/objects.h"
#include "platform/mactypes.h"

class CBlobList;
class CXDataFile;  // foundation/xdatafile.h
struct RGBColor;  // platform/cursor.h

// Why a flattened list was refused (the list is then left exactly as it was), or why a
// stream could not read or write.
constexpr OSErr kBlobTooLargeErr = 997;      // longer than the data, the limit or the stream
constexpr OSErr kBlobCountErr = 998;         // more blobs than the limit or the data holds
constexpr OSErr kBlobVersionErr = 999;       // a format version this program cannot read
constexpr OSErr kBlobListDamagedErr = 1003;  // any other inconsistency

constexpr int32_t kMaxBlobCount = 10000;
constexpr int32_t kMaxBlobLength = 80000000;
// The stream position is 16 bits: a blob is a stream only within its first 32,767 bytes.
constexpr int32_t kMaxStreamPosition = 32767;

// One blob. Stream reads past the end of the data answer zeros or empty strings and do
// not move the position; writes and reads that the 16-bit position cannot reach, and
// writes that cannot get the memory, are reported to the owning list (SetError).
class CResource : public CObject {
 public:
  void Dispose() override;   // frees the data too
  CObject* Copy() override;  // the copy has its own data and no owner until found in a list

  void IResource(OSType type, int16_t id, Handle data);
  CBlobList* GetOwningBlobList() const { return owner; }

  // Appends the blob's header and data to a flattened list; a blob without data or
  // without a type is not written (false). Failures go to the owner's error.
  bool AppendFlattenedToHandle(Handle flat);
  // Fills the blob from the flattened blob at offset and moves the offset past it. On
  // an error (kBlobCountErr, kBlobTooLargeErr, kBlobListDamagedErr, memFullErr) nothing
  // is taken and the offset stays.
  OSErr UnflattenFromHandleStream(Handle flat, Size& offset);

  char ReadByte();
  int16_t ReadShort();
  int32_t ReadLong();
  // The P-string made valid UTF-8; destinations hold 256 bytes.
  void ReadPString(StringPtr s);
  void ReadPStringVerbatim(StringPtr s);
  // Each byte widened to 16 bits by repeating it; a missing byte reads as 0.
  void ReadColour(RGBColor* colour);
  // The next n bytes, the position moving past them; null (not moving) when they are
  // not all there.
  const char* GetData(int32_t n);

  // Writers grow the data by what they write and store it at the position.
  void WriteByte(char value);
  void WriteShort(int16_t value);
  void WriteLong(int32_t value);
  void WritePString(ConstStringPtr s);
  void WriteColour(const RGBColor* colour);  // the high byte of each component
  void PutData(const void* bytes, int32_t n);

  OSType type = 0;
  Handle data = nullptr;  // owned
  int16_t id = 0;
  int16_t position = 0;  // stream offset into the data
  CBlobList* owner = nullptr;

 private:
  friend class CBlobList;

  // The bytes the blob takes in a flattened list; 0 when it is not written.
  Size FlattenedSize();
  void WriteFlattened(unsigned char* out) const;  // FlattenedSize bytes
  // The n bytes at the position when they are all there; reports a read the 16-bit
  // position cannot reach.
  const unsigned char* ReadAt(int32_t n);
  void WriteAt(const void* bytes, int32_t n);
};

// The blob of stored report run parameters ('PARM'); the report engine reads and writes
// it and owns its further word.
class CParamsResource : public CResource {
 public:
  int32_t extra = 0;
};

// The blobs in order, positions from 1; no two share a type and id. Lookups search from
// the last blob. End a list with DisposeAll, which disposes of its blobs too.
class CBlobList : public CXList {
 public:
  void IBlobList();

  Handle GetObject(OSType type, int16_t id);  // the data, owned by the blob
  CResource* GetResource(OSType type, int16_t id);

  // Replaces the data of an existing blob in place, else appends a blob; the list takes
  // the handle.
  void PutObject(OSType type, int16_t id, Handle data);
  // These remove a blob of the same type and id and append at the end. A null handle
  // adds nothing and answers null.
  CResource* PutNewResource(Handle data, OSType type, int16_t id);
  CResource* PutNewResource(OSType type, int16_t id);  // empty, to be written
  CResource* PutNewResource(CResource* blob, OSType type, int16_t id);
  void PutResource(CResource* blob, OSType type, int16_t id);  // keeps the blob's data
  bool DeleteObject(OSType type, int16_t id);
  void StripType(OSType type);

  void PutCharObject(OSType type, int16_t id, char value);
  void PutShortObject(OSType type, int16_t id, int16_t value);  // leaves changed alone
  void PutPStringObject(OSType type, int16_t id, ConstStringPtr s);
  void PutObjectPtr(const void* bytes, int32_t length, OSType type, int16_t id);
  char GetCharObject(OSType type, int16_t id);
  int16_t GetShortObject(OSType type, int16_t id);
  void GetPStringObject(OSType type, int16_t id, StringPtr s);  // s holds 256 bytes
  // On entry *length is the room at bytes; on exit the blob's length. False, copying
  // nothing, when the blob is absent, has no data or does not fit.
  bool GetObjectPtr(void* bytes, int32_t* length, OSType type, int16_t id);

  // The flattened list with the given kind; null, with the error set, when memory fails
  // or the list could not be read back (too many blobs, a blob too long).
  Handle FlattenToHandle(OSType kind);
  // Adds the blobs of a flattened list, replacing blobs of the same type and id, and
  // marks the list loaded. A damaged list is refused whole (kBlob... errors above). A
  // handle shorter than the header adds nothing and leaves the list unloaded; bytes after
  // the counted blobs are ignored; a blob of type 0 makes the list read as empty (loaded,
  // nothing added).
  OSErr UnflattenFromHandle(Handle flat);
  void SetError(OSErr code) { error = code; }

  // Writes each blob as <blob><type/><id/><data/></blob> (data in lower-case hex) through
  // an XML writer offering Begin (name), Write (name, text) and End (name).
  template <class Writer>
  void DumpBlobs(Writer* writer);

  bool changed = false;
  bool loaded = false;
  OSErr error = noErr;

 private:
  CResource* Find(OSType type, int16_t id);  // from the last blob; positions it at 0
  CResource* Take(OSType type, int16_t id);  // found and removed, not disposed of
  void Adopt(CResource* blob);               // appended and owned
};

// The texts DumpBlobs writes for a blob.
struct BlobDumpText {
  explicit BlobDumpText(const CResource& blob);
  char type[5];
  char id[8];
  std::string data;
};

template <class Writer>
void CBlobList::DumpBlobs(Writer* writer) {
  for (int32_t i = 1; i <= GetNumItems(); ++i) {
    BlobDumpText text(*static_cast<CResource*>(NthItem(i)));
    writer->Begin("blob");
    writer->Write("type", text.type);
    writer->Write("id", text.id);
    writer->Write("data", text.data.c_str());
    writer->End("blob");
  }
}

// The four characters of a code, first character first, NUL-terminated (5 bytes).
char* OSTypeToCStr(OSType code, char* text);

// Tells the user that the file's blob list is of a newer format than this program reads
// (kBlobVersionErr), with the file's name as "^0".
void AlertBadVersionNumber(CXDataFile* file);

// --- Blob string lists ---
// The count as decimal text ended by a NUL, then the strings as P-strings. The string
// list class belongs to the list layer, so the conversions take any list offering
// AddString (P-string), GetString (position from 1, P-string out) and GetNumItems.

// Calls visit with each string in order up to the count, stopping at the first empty
// string or where the data ends. A null or damaged handle visits nothing.
using BlobStringVisitor = void (*)(StringPtr s, void* context);
void VisitBlobStringList(Handle blob, BlobStringVisitor visit, void* context);
// A new blob string list of count strings (at most 32,767), string n from 1 given by
// fetch; null when memory fails.
using BlobStringSource = void (*)(int16_t n, StringPtr s, void* context);
Handle NewBlobStringList(int32_t count, BlobStringSource fetch, void* context);

// The n-th string from 1; empty when there is none.
void ExtractStrFromBlobStringList(Handle blob, StringPtr s, int16_t n);
// Counts one more string and appends it; the count text may grow by a character.
// memFullErr, kBlobCountErr when 32,767 strings are there already, or
// kBlobListDamagedErr for a handle that is not a blob string list.
OSErr AppendStrToBlobStringList(Handle blob, ConstStringPtr s);

template <class StringList>
void BlobStringListToStringList(Handle blob, StringList* list) {
  VisitBlobStringList(
      blob, [](StringPtr s, void* to) { static_cast<StringList*>(to)->AddString(s); }, list);
}

template <class StringList>
void StringListToBlobStringList(StringList* list, Handle* blob) {
  *blob = NewBlobStringList(
      list->GetNumItems(),
      [](int16_t n, StringPtr s, void* from) { static_cast<StringList*>(from)->GetString(n, s); },
      list);
}
