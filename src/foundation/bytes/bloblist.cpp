// Blob lists, their blobs as byte streams, the flattened form and blob string lists.
//
// Flattened blob list, every number big-endian:
//   0  4  magic 'MooM' (the data files also accept 'InnI'; the list ignores it)
//   4  4  kind, chosen by the writer and checked by the reader of a file
//   8  4  format version, 0
//  12  4  count of blobs, 0 to 10,000
//  16     the blobs, each: length (4, at most 80,000,000), type (4), id (2), 0 (2), data
// A list is read whole before anything is added, so a damaged one changes nothing; the
// count written is the number of blobs written, and nothing is written that reading
// would refuse. Other writers' lists are read as they have always been read: a block
// shorter than the header holds no list, bytes after the counted blobs are ignored, and
// a blob of type 0 makes the whole list read as empty.
//
// Blob string list: the count as "%hd" text and a NUL, then the strings as P-strings.
#include "foundation/bytes/bloblist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/core/alerts.h"
#include "foundation/bytes/bigendian.h"
#include "foundation/text/encoders.h"
#include "foundation/text/textencoding.h"
#include "foundation/core/log.h"
#include "foundation/core/waitcursor.h"
#include "foundation/files/xdatafile.h"
#include "platform/cursor.h"
#include "platform/memory.h"

namespace {

// Keeps blobs by type and id, and reads or writes each blob's handle as a stream with a 16-bit
// position. The stream calls go through ReadAt and WriteAt, which move the position and pass
// errors to the owning list; Find rewinds the position and sets that owner. Flattening sizes the
// blobs in one pass and writes them in a second. Unflattening builds new blobs aside and adopts
// them once all have parsed. The string list functions work on plain handles and first parse the
// count text.
constexpr OSType kMagic = MakeFourCC("MooM");
constexpr OSType kParamsType = MakeFourCC("PARM");
constexpr Size kListHeaderBytes = 16;
constexpr Size kBlobHeaderBytes = 12;

unsigned char* Bytes(Handle h) {
  return reinterpret_cast<unsigned char*>(*h);
}

// A handle holding a copy of the bytes; null when memory fails.
Handle HandleOf(const void* bytes, Size length) {
  Handle h = nullptr;
  return PtrToHand(bytes, &h, length) == noErr ? h : nullptr;
}

OSErr Refuse(OSErr code) {
  MySysBeep();
  return code;
}

}  // namespace

// --- CResource ---

void CResource::Dispose() {
  // The blob owns its handle, so code that wants the data to outlive the blob must set data to
  // null first, as PutNewResource does.
  DisposeHandle(data);
  data = nullptr;
  CObject::Dispose();
}

CObject* CResource::Copy() {
  auto* copy = static_cast<CResource*>(CObject::Copy());
  // The owner may go before the copy does; a lookup in a list sets it again.
  copy->owner = nullptr;
  // Until HandToHand succeeds the copy holds the original's handle. Data is therefore cleared
  // before Dispose, which would otherwise free it under the original.
  if (copy->data && HandToHand(&copy->data) != noErr) {
    copy->data = nullptr;
    copy->Dispose();
    throw std::bad_alloc();
  }
  return copy;
}

// Takes over the handle without freeing the one held before, so a caller reusing a blob disposes
// of that first.
void CResource::IResource(OSType blobType, int16_t blobId, Handle blobData) {
  type = blobType;
  id = blobId;
  data = blobData;
  position = 0;
  owner = nullptr;
}

// A result of 0 means either a blob to leave out (no data, or type 0) or one that is too large;
// only the owner's error tells them apart. A blob with an empty handle still counts, as 12 bytes,
// and one with 5 bytes of data takes 17.
Size CResource::FlattenedSize() {
  if (!data || type == 0) return 0;
  Size length = GetHandleSize(data);
  if (length > kMaxBlobLength) {
    if (owner) owner->SetError(kBlobTooLargeErr);
    return 0;
  }
  return kBlobHeaderBytes + length;
}

// Does no checks of its own: out needs room for FlattenedSize bytes, and that size must not have
// been 0.
void CResource::WriteFlattened(unsigned char* out) const {
  Size length = GetHandleSize(data);
  StoreBigEndian32(out, uint32_t(length));
  StoreBigEndian32(out + 4, type);
  StoreBigEndian16(out + 8, uint16_t(id));
  StoreBigEndian16(out + 10, 0);
  if (length > 0) std::memcpy(out + kBlobHeaderBytes, *data, size_t(length));
}

bool CResource::AppendFlattenedToHandle(Handle flat) {
  Size bytes = FlattenedSize();
  if (bytes == 0) return false;
  Size at = GetHandleSize(flat);
  SetHandleSize(flat, at + bytes);
  if (OSErr err = MemError()) {
    if (owner) owner->SetError(err);
    return false;
  }
  // The address is taken only after the resize, which may have moved the block.
  WriteFlattened(Bytes(flat) + at);
  return true;
}

// On failure both the blob and offset stay as they were. On success offset lands on the next blob:
// 5 bytes of data at offset 16 move it to 33.
OSErr CResource::UnflattenFromHandleStream(Handle flat, Size& offset) {
  Size size = GetHandleSize(flat);
  if (!flat || offset < 0 || offset > size || size - offset < kBlobHeaderBytes)
    return kBlobCountErr;
  const unsigned char* in = Bytes(flat) + offset;
  uint32_t length = LoadBigEndian32(in);
  // The length is compared unsigned, so 0xFFFFFFFF is refused rather than taken as -1.
  if (length > uint32_t(kMaxBlobLength) || Size(length) > size - offset - kBlobHeaderBytes)
    return kBlobTooLargeErr;
  OSType blobType = LoadBigEndian32(in + 4);
  if (blobType == 0) return kBlobListDamagedErr;
  // The new data is copied before the old is freed, so running out of memory costs the blob
  // nothing.
  Handle blobData = HandleOf(in + kBlobHeaderBytes, Size(length));
  if (!blobData) return memFullErr;
  DisposeHandle(data);
  IResource(blobType, int16_t(LoadBigEndian16(in + 8)), blobData);
  offset += kBlobHeaderBytes + Size(length);
  return noErr;
}

// Gives a pointer into the handle's own block, good only until the handle is resized or freed.
// Running past the end of the data gives null without an error, while passing the stream limit
// also reports one; in both cases the position stays put.
const unsigned char* CResource::ReadAt(int32_t n) {
  if (!data || n < 0 || position < 0 || position + n > GetHandleSize(data)) return nullptr;
  if (position + n > kMaxStreamPosition) {
    if (owner) owner->SetError(kBlobTooLargeErr);
    return nullptr;
  }
  const unsigned char* at = Bytes(data) + position;
  position = int16_t(position + n);
  return at;
}

void CResource::WriteAt(const void* bytes, int32_t n) {
  if (n <= 0) return;
  Size size = GetHandleSize(data);
  if (position < 0 || position > size || position + n > kMaxStreamPosition) {
    if (owner) owner->SetError(kBlobTooLargeErr);
    return;
  }
  // A blob without data gets an empty handle at its first write.
  if (!data && !(data = NewHandle(0))) {
    if (owner) owner->SetError(MemError());
    return;
  }
  SetHandleSize(data, size + n);
  if (OSErr err = MemError()) {
    if (owner) owner->SetError(err);
    return;
  }
  std::memcpy(*data + position, bytes, size_t(n));
  position = int16_t(position + n);
}

char CResource::ReadByte() {
  const unsigned char* at = ReadAt(1);
  return at ? char(at[0]) : 0;
}

// A failed read gives 0, just as a stored 0 does, and does not move the position: with one byte
// left this returns 0 and ReadByte can still fetch that byte.
int16_t CResource::ReadShort() {
  const unsigned char* at = ReadAt(2);
  return at ? int16_t(LoadBigEndian16(at)) : 0;
}

int32_t CResource::ReadLong() {
  const unsigned char* at = ReadAt(4);
  return at ? int32_t(LoadBigEndian32(at)) : 0;
}

void CResource::ReadPStringVerbatim(StringPtr s) {
  s[0] = 0;
  if (!data || position < 0 || position >= GetHandleSize(data)) return;
  // The length byte is peeked at first, then read again together with its text, so a string cut
  // off by the end of the data leaves s empty and the position unmoved.
  const unsigned char* at = ReadAt(1 + Bytes(data)[position]);
  if (at) std::memcpy(s, at, size_t(1 + at[0]));
}

void CResource::ReadPString(StringPtr s) {
  ReadPStringVerbatim(s);
  CheckAndConvertUTF8StringFromFile(s, 256);
}

void CResource::ReadColour(RGBColor* colour) {
  // Each byte is read on its own, so a short blob still gives its leading components.
  auto red = uint8_t(ReadByte());
  auto green = uint8_t(ReadByte());
  auto blue = uint8_t(ReadByte());
  *colour = MakeRGBColour(red, green, blue);
}

// The bytes are not NUL-terminated, and the pointer has the same short life as ReadAt's.
const char* CResource::GetData(int32_t n) {
  return reinterpret_cast<const char*>(ReadAt(n));
}

void CResource::WriteByte(char value) {
  WriteAt(&value, 1);
}

void CResource::WriteShort(int16_t value) {
  unsigned char bytes[2];
  StoreBigEndian16(bytes, uint16_t(value));
  WriteAt(bytes, 2);
}

void CResource::WriteLong(int32_t value) {
  unsigned char bytes[4];
  StoreBigEndian32(bytes, uint32_t(value));
  WriteAt(bytes, 4);
}

// An empty string still writes its length byte, which ReadPString relies on.
void CResource::WritePString(ConstStringPtr s) {
  WriteAt(s, 1 + s[0]);
}

void CResource::WriteColour(const RGBColor* colour) {
  // Only the high byte of each 16-bit component is kept: 0x80FF is stored as 0x80.
  const unsigned char bytes[3] = {uint8_t(colour->red >> 8), uint8_t(colour->green >> 8),
                                  uint8_t(colour->blue >> 8)};
  WriteAt(bytes, 3);
}

void CResource::PutData(const void* bytes, int32_t n) {
  WriteAt(bytes, n);
}

// --- CBlobList ---

void CBlobList::IBlobList() {
  IList();
  changed = false;
  loaded = false;
  error = noErr;
}

// Every look-up rewinds the blob it finds, so asking for a blob again while reading its stream
// starts that stream over.
CResource* CBlobList::Find(OSType type, int16_t id) {
  for (int32_t i = numItems - 1; i >= 0; --i) {
    auto* blob = static_cast<CResource*>(items[i]);
    if (blob->type == type && blob->id == id) {
      blob->position = 0;
      blob->owner = this;
      return blob;
    }
  }
  return nullptr;
}

// The blob leaves the list without being disposed of; the caller must dispose of it or adopt it
// again.
CResource* CBlobList::Take(OSType type, int16_t id) {
  CResource* blob = Find(type, id);
  if (blob) Remove(blob);
  return blob;
}

// Does not look for a blob of the same name; callers take that one out first, which keeps each
// type and id single.
void CBlobList::Adopt(CResource* blob) {
  blob->owner = this;
  Append(blob);
}

// The handle still belongs to the blob, so the caller must not dispose of it.
Handle CBlobList::GetObject(OSType type, int16_t id) {
  CResource* blob = Find(type, id);
  return blob ? blob->data : nullptr;
}

CResource* CBlobList::GetResource(OSType type, int16_t id) {
  return Find(type, id);
}

// An existing blob keeps its place in the list and only its data is swapped, so pointers to the
// blob stay good. A null handle leaves an existing blob without data and adds nothing where there
// was none.
void CBlobList::PutObject(OSType type, int16_t id, Handle blobData) {
  changed = true;
  if (CResource* blob = Find(type, id)) {
    // A caller may put back the very handle that GetObject gave it; disposing of it would free the
    // data being stored.
    if (blob->data != blobData) DisposeHandle(blob->data);
    blob->data = blobData;
    return;
  }
  PutNewResource(blobData, type, id);
}

CResource* CBlobList::PutNewResource(Handle blobData, OSType type, int16_t id) {
  if (CResource* old = Take(type, id)) {
    if (old->data == blobData) old->data = nullptr;  // the handle lives on in the new blob
    old->Dispose();
  }
  // Without data the call only removes the old blob.
  if (!blobData) return nullptr;
  auto* blob = new CResource;
  blob->IResource(type, id, blobData);
  Adopt(blob);
  return blob;
}

CResource* CBlobList::PutNewResource(OSType type, int16_t id) {
  // Allocated before the old blob is touched, so a failure leaves that one in the list.
  Handle empty = NewHandle(0);
  return empty ? PutNewResource(empty, type, id) : nullptr;
}

CResource* CBlobList::PutNewResource(CResource* blob, OSType type, int16_t id) {
  if (!blob) return nullptr;
  Handle empty = NewHandle(0);
  if (!empty) return nullptr;
  Remove(blob);  // it may already be here, under this name or another
  // The order matters: were blob still listed under this name, Take would find it and Dispose
  // would destroy the object about to be adopted.
  if (CResource* old = Take(type, id)) old->Dispose();
  DisposeHandle(blob->data);
  blob->IResource(type, id, empty);
  Adopt(blob);
  return blob;
}

// Files the blob under a new name with its data kept, where the PutNewResource that takes a blob
// empties it.
void CBlobList::PutResource(CResource* blob, OSType type, int16_t id) {
  if (!blob) return;
  Remove(blob);
  if (CResource* old = Take(type, id)) old->Dispose();
  blob->type = type;
  blob->id = id;
  Adopt(blob);
}

bool CBlobList::DeleteObject(OSType type, int16_t id) {
  changed = true;
  CResource* old = Take(type, id);
  if (!old) return false;
  old->Dispose();
  return true;
}

void CBlobList::StripType(OSType type) {
  // Runs backwards so that taking an item out does not make the loop skip its neighbour.
  for (int32_t i = numItems - 1; i >= 0; --i) {
    auto* blob = static_cast<CResource*>(items[i]);
    if (blob->type != type) continue;
    Remove(blob);
    blob->Dispose();
    changed = true;
  }
}

void CBlobList::PutCharObject(OSType type, int16_t id, char value) {
  if (Handle h = HandleOf(&value, 1)) PutObject(type, id, h);
}

void CBlobList::PutShortObject(OSType type, int16_t id, int16_t value) {
  unsigned char bytes[2];
  StoreBigEndian16(bytes, uint16_t(value));
  // Unlike PutCharObject, this replaces the whole blob, so a pointer to the old one is dead
  // afterwards.
  if (Handle h = HandleOf(bytes, 2)) PutNewResource(h, type, id);
}

void CBlobList::PutPStringObject(OSType type, int16_t id, ConstStringPtr s) {
  static const unsigned char kEmpty[1] = {0};
  if (!s) s = kEmpty;
  if (Handle h = HandleOf(s, 1 + s[0])) PutObject(type, id, h);
}

void CBlobList::PutObjectPtr(const void* bytes, int32_t length, OSType type, int16_t id) {
  // Null bytes are accepted only with length 0, and a refused call leaves the old object in place.
  if (length < 0 || (!bytes && length > 0)) return;
  if (Handle h = HandleOf(bytes, length)) PutObject(type, id, h);
}

char CBlobList::GetCharObject(OSType type, int16_t id) {
  CResource* blob = Find(type, id);
  return blob && GetHandleSize(blob->data) >= 1 ? (*blob->data)[0] : 0;
}

int16_t CBlobList::GetShortObject(OSType type, int16_t id) {
  CResource* blob = Find(type, id);
  return blob && GetHandleSize(blob->data) >= 2 ? int16_t(LoadBigEndian16(*blob->data)) : 0;
}

void CBlobList::GetPStringObject(OSType type, int16_t id, StringPtr s) {
  s[0] = 0;
  CResource* blob = Find(type, id);
  Size size = blob ? GetHandleSize(blob->data) : 0;
  if (size <= 0) return;
  // 256 is a full P-string, the length byte and 255 characters. A 3-byte blob whose first byte is
  // 10 comes out with length 2.
  Size n = std::min<Size>(size, 256);
  std::memcpy(s, *blob->data, size_t(n));
  // A length byte that claims more than the blob holds is cut to what is there.
  if (s[0] > n - 1) s[0] = uint8_t(n - 1);
}

// On entry length is the room in bytes, on return the object's size, even when it did not fit: 100
// bytes with room for 40 give false and length 100, so the caller can try again. When there is no
// object, length is left alone.
bool CBlobList::GetObjectPtr(void* bytes, int32_t* length, OSType type, int16_t id) {
  CResource* blob = Find(type, id);
  if (!blob || !blob->data) return false;
  Size size = GetHandleSize(blob->data);
  int32_t room = *length;
  *length = int32_t(std::min<Size>(size, INT32_MAX));
  if (size > room) return false;
  if (size > 0) std::memcpy(bytes, *blob->data, size_t(size));
  return true;
}

Handle CBlobList::FlattenToHandle(OSType kind) {
  error = noErr;
  // Sized once up front: growing blob by blob would copy the list over and over.
  Size total = kListHeaderBytes;
  uint32_t count = 0;
  for (int32_t i = 0; i < numItems; ++i) {
    auto* blob = static_cast<CResource*>(items[i]);
    // FlattenedSize reports through the owner, which a copied blob lacks. Without this an
    // oversized blob would return 0 and be dropped from the output unnoticed.
    blob->owner = this;
    Size bytes = blob->FlattenedSize();
    if (error != noErr) return nullptr;
    if (bytes > 0) {
      total += bytes;
      ++count;
    }
  }
  if (count > uint32_t(kMaxBlobCount)) {
    error = kBlobCountErr;
    return nullptr;
  }
  Handle flat = NewHandle(total);
  if (!flat) {
    error = MemError();
    return nullptr;
  }
  StoreBigEndian32(Bytes(flat), kMagic);
  StoreBigEndian32(Bytes(flat) + 4, kind);
  StoreBigEndian32(Bytes(flat) + 8, 0);
  StoreBigEndian32(Bytes(flat) + 12, count);
  Size at = kListHeaderBytes;
  for (int32_t i = 0; i < numItems; ++i) {
    auto* blob = static_cast<CResource*>(items[i]);
    // This pass must skip exactly the blobs the first pass skipped, or the writing would run past
    // total. Blobs of 5 and 0 bytes give 16 + 17 + 12 = 45.
    if (Size bytes = blob->FlattenedSize()) {
      blob->WriteFlattened(Bytes(flat) + at);
      at += bytes;
    }
  }
  return flat;
}

OSErr CBlobList::UnflattenFromHandle(Handle flat) {
  if (!flat) return nilHandleErr;
  Size size = GetHandleSize(flat);
  if (size < kListHeaderBytes) return noErr;
  uint32_t count = LoadBigEndian32(Bytes(flat) + 12);
  if (count > uint32_t(kMaxBlobCount)) return Refuse(kBlobCountErr);
  // The data files answer this one with the newer-version alert instead of a beep.
  if (LoadBigEndian32(Bytes(flat) + 8) != 0) return kBlobVersionErr;

  std::vector<CResource*> blobs;
  auto discard = [&blobs] {
    for (CResource* blob : blobs) blob->Dispose();
  };
  Size offset = kListHeaderBytes;
  for (uint32_t i = 0; i < count; ++i) {
    // With under 12 bytes left the type is not read; UnflattenFromHandleStream then refuses the
    // blob with kBlobCountErr.
    bool header = size - offset >= kBlobHeaderBytes;
    OSType type = header ? LoadBigEndian32(Bytes(flat) + offset + 4) : 0;
    if (header && type == 0) {
      // Drops the blobs read so far; whatever the list held before the call stays.
      discard();
      loaded = true;
      MySysBeep();
      return noErr;
    }
    CResource* blob = type == kParamsType ? new CParamsResource : new CResource;
    if (OSErr err = blob->UnflattenFromHandleStream(flat, offset)) {
      blob->Dispose();
      discard();
      // Damage beeps, but lack of memory is returned silently.
      return err == memFullErr ? err : Refuse(err);
    }
    blobs.push_back(blob);
  }

  for (CResource* blob : blobs) {
    // A read blob replaces one of the same type and id, whether the list held it before or it came
    // earlier in the same data, so three counted blobs may leave only two.
    if (CResource* old = Take(blob->type, blob->id)) old->Dispose();
    Adopt(blob);
  }
  loaded = true;
  return noErr;
}

BlobDumpText::BlobDumpText(const CResource& blob) {
  OSTypeToCStr(blob.type, type);
  std::snprintf(id, sizeof id, "%d", blob.id);
  if (blob.data) data = HexEncode(*blob.data, int32_t(GetHandleSize(blob.data)));
}

// Text needs room for 5 bytes. The high byte comes first, so the code reads in the order it is
// spelled.
char* OSTypeToCStr(OSType code, char* text) {
  StoreBigEndian32(text, code);
  text[4] = '\0';
  return text;
}

void AlertBadVersionNumber(CXDataFile* file) {
  constexpr int16_t kCriticalKind = 2;
  constexpr int16_t kNewerFormatMessage = 62;
  ConsoleOutput("[ERROR] Wrong file version number");
  Str255 name;
  name[0] = 0;
  if (file != nullptr) file->GetName(name);
  ParamText(name, nullptr, nullptr, nullptr);
  StdAlert(kCriticalKind, kNewerFormatMessage);
}

// --- Blob string lists ---

namespace {

// Where a blob string list's count text ends and its strings begin.
struct BlobStrings {
  int32_t count = 0;
  Size textLength = 0;  // the count text, without its NUL
  Size first = 0;       // the first string
  Size size = 0;
};

// False when the handle does not start with a count text that "%hd" could have written.
bool ReadBlobStrings(Handle blob, BlobStrings& list) {
  if (!blob) return false;
  list.size = GetHandleSize(blob);
  const char* text = *blob;
  const void* nul = std::memchr(text, 0, size_t(list.size));
  if (!nul) return false;
  list.textLength = static_cast<const char*>(nul) - text;
  list.first = list.textLength + 1;
  Size at = text[0] == '-' ? 1 : 0;
  // Refuses an empty text and a lone minus sign. At most five digits keep value below 100,000, so
  // it cannot overflow before the range check at the end.
  if (at == list.textLength || list.textLength - at > 5) return false;
  int32_t value = 0;
  for (; at < list.textLength; ++at) {
    if (text[at] < '0' || text[at] > '9') return false;
    value = value * 10 + (text[at] - '0');
  }
  list.count = text[0] == '-' ? -value : value;
  return list.count >= INT16_MIN && list.count <= INT16_MAX;
}

// The string at offset when it lies wholly within the data; moves offset past it.
bool NextBlobString(Handle blob, const BlobStrings& list, Size& offset, StringPtr s) {
  if (offset >= list.size) return false;
  const unsigned char* at = Bytes(blob) + offset;
  // A length byte of 4 at offset 10 needs a size of at least 15.
  if (offset + 1 + at[0] > list.size) return false;
  std::memcpy(s, at, size_t(1 + at[0]));
  offset += 1 + at[0];
  return true;
}

std::string CountText(int32_t count) {
  // The longest text, -32768, takes 7 bytes with its NUL.
  char text[8];
  int length = std::snprintf(text, sizeof text, "%hd", short(count));
  // The extra 1 takes the NUL into the string, so a count of 12 gives three bytes.
  return std::string(text, size_t(length) + 1);
}

}  // namespace

void VisitBlobStringList(Handle blob, BlobStringVisitor visit, void* context) {
  BlobStrings list;
  if (!ReadBlobStrings(blob, list)) return;
  Size offset = list.first;
  Str255 s;
  // Stops early at an empty or cut-off string. Only an offset is kept between calls, so the block
  // may move while visit runs, but it must not shrink. The buffer is reused, so visit must copy
  // what it wants to keep.
  for (int32_t n = 1; n <= list.count; ++n) {
    if (!NextBlobString(blob, list, offset, s) || s[0] == 0) return;
    visit(s, context);
  }
}

Handle NewBlobStringList(int32_t count, BlobStringSource fetch, void* context) {
  // A negative count gives an empty list, which is the text 0 and its NUL.
  count = std::clamp<int32_t>(count, 0, INT16_MAX);
  std::string bytes = CountText(count);
  Str255 s;
  for (int32_t n = 1; n <= count; ++n) {
    // Cleared each time, so a fetch that writes nothing adds an empty string rather than repeating
    // the previous one.
    s[0] = 0;
    fetch(int16_t(n), s, context);
    bytes.append(reinterpret_cast<const char*>(s), size_t(1 + s[0]));
  }
  return HandleOf(bytes.data(), Size(bytes.size()));
}

void ExtractStrFromBlobStringList(Handle blob, StringPtr s, int16_t n) {
  s[0] = 0;
  BlobStrings list;
  if (!ReadBlobStrings(blob, list) || n < 1 || n > list.count) return;
  Size offset = list.first;
  // The strings pass through a separate buffer, so s stays empty, not holding an earlier string,
  // when the data ends before string n. Empty strings are counted here, though they end
  // VisitBlobStringList.
  Str255 text;
  for (int16_t i = 1; i <= n; ++i)
    if (!NextBlobString(blob, list, offset, text)) return;
  std::memcpy(s, text, size_t(1 + text[0]));
}

OSErr AppendStrToBlobStringList(Handle blob, ConstStringPtr s) {
  BlobStrings list;
  if (!ReadBlobStrings(blob, list)) return kBlobListDamagedErr;
  if (list.count >= INT16_MAX) return kBlobCountErr;
  // The list is rebuilt whole because the count text can grow: going from 9 to 10 strings moves
  // every string up by one byte.
  std::string bytes = CountText(list.count + 1);
  bytes.append(*blob + list.first, size_t(list.size - list.first));
  bytes.append(reinterpret_cast<const char*>(s), size_t(1 + s[0]));
  // The new contents are complete before the handle is resized, so the block may move, and s may
  // even point into it.
  SetHandleSize(blob, Size(bytes.size()));
  if (OSErr err = MemError()) return err;
  std::memcpy(*blob, bytes.data(), bytes.size());
  return noErr;
}
