// The table object: records of one table in fixed slots or packed images, the current
// record in the system buffer, and the table's indexes kept in step with every change.
//
// A packed block holds its images one after another from offset 12 and a zero word after
// the last; its free count is the bytes past that word. A change never fragments a block:
// a removed image's gap is closed with one move and new images go to the end. The table
// remembers where it last saw each slot's image, so reading a record checks one image
// instead of walking its block.
//
// Each change is all or nothing, so that the document, its indexes and the journal always
// agree. A write takes the old keys out and puts the new keys in (undone when a key is
// refused), then stores the record (the keys undone when the store fails), and only a
// stored change is journalled. A delete removes the record first, then its keys, then
// journals. A packed image that must move settles its new block before the old image goes.
#include "database/tablefile.h"

#include <algorithm>
#include <optional>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>

#include "database/btree.h"
#include "database/largearray.h"
#include "database/byteorder.h"
#include "database/packedrecord.h"
#include "database/pulse.h"
#include "database/recordset.h"
#include "database/slotstorage.h"
#include "database/superblock.h"
#include "database/undolog.h"
#include "foundation/core/dates.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "schema/fieldvalues.h"
#include "schema/schema.h"
#include "platform/files.h"

CTableFileJournal* gTableFileJournal = nullptr;
uint32_t gChangeTime = 0;
OSErr (*gRecordStoreFault)(int16_t table, tPRec address) = nullptr;
uint32_t gTableWriteFailures = 0;

void GetDefaultColourName(int16_t colour, StringPtr name) {
  static const char* const kNames[] = {"None", "Orange", "Red", "Magenta", "Cyan", "Blue", "Green", "Brown"};
  const char* text = colour >= 0 && colour < 8 ? kNames[colour] : kNames[0];
  name[0] = uint8_t(std::strlen(text));
  std::memcpy(name + 1, text, name[0]);
}

ColourNamer gColourNamer = [](int16_t colour, StringPtr name, int16_t) { GetDefaultColourName(colour, name); };

namespace {
// A visit of fewer members than one in this many slots looks each member up by itself.
constexpr uint64_t kSparseMemberRatio = 16;

constexpr int16_t kCopyLimit = 256;
constexpr uint32_t kPackedBlockOverhead = kBlockHdrSize + 2;  // the header and the end word

OSErr TableDamaged(const char* what, tFilepos position) {
  ConsoleOutput("[ERROR] Damaged document: %s (position %u)", what, position);
  return kBlockStructureErr;
}

// The length of the image at offset when a whole one starts there, else 0: the end word, a
// broken mark or a length that leads past the block ends a walk of the block's images.
uint16_t ImageLengthAt(const unsigned char* block, uint32_t size, uint32_t offset) {
  if (offset < kBlockHdrSize || offset + kPackedHeaderLength > size) return 0;
  uint16_t word = LoadLittleEndian16(block + offset + kPackedFormatAt);
  if (word == 0 || (word & kPackedRecordMarkMask) != kPackedRecordMark) return 0;
  uint16_t length = LoadLittleEndian16(block + offset + kPackedLengthAt);
  if (length < kPackedHeaderLength || length > size - offset) return 0;
  return length;
}

// Whether a stored value is unchanged, byte for byte. Between two stored values "@" is a
// letter, not a pattern ("X@" is no "XY"), and a change of letter case is a change.
bool SameStoredValue(const tFieldSchema& field, const unsigned char* a, const unsigned char* b) {
  if (field.type != kString) return std::memcmp(a, b, field.length) == 0;
  if (field.length == 0) return true;
  // An index holds a text's first piece, cut to leave room for its count.
  size_t room = std::min<size_t>(field.length, kCopyLimit) - 1;
  size_t na = std::min<size_t>(a[0], room), nb = std::min<size_t>(b[0], room);
  return na == nb && std::memcmp(a + 1, b + 1, na) == 0;
}

void LogMissingImage(int16_t table, uint32_t slot) {
  char line[64];
  std::snprintf(line, sizeof line, "file %d", table);
  ConsoleOutput("[ERROR] %s ", line);
  std::snprintf(line, sizeof line, "record %u not found in block", slot);
  ConsoleOutput("[ERROR] %s ", line);
}

}  // namespace

OSErr CLFile::ILFile(const tFileSchema* tableSchema, int16_t number, CBlockFile* blockFile,
                     CSuperBlock* superBlock, CPageCache* cache, bool isPacked, CStorMan** pages) {
  schema = tableSchema;
  table = number;
  file = blockFile;
  super = superBlock;
  packed = isPacked;
  fileHdr = super->GetFileHdr(table);
  if (schema->keyCount > 64 || schema->fieldCount < 4) return paramErr;
  keys.assign(size_t(schema->keyCount), nullptr);
  indexedFields.clear();
  int32_t length = 0;
  for (int16_t j = 0; j < schema->fieldCount; ++j) {
    const tFieldSchema& field = schema->fields[j];
    length += field.length;
    if (!(field.flags & kFieldIndexed)) continue;
    indexedFields.push_back(j);
    if (field.keyNumber >= keys.size() || keys[field.keyNumber] != nullptr) return paramErr;
    auto* key = new CKey;
    keys[field.keyNumber] = key;
    if (OSErr error = key->IKey(&field, table, j, super, cache, file, pages)) return error;
  }
  if (length < int32_t(kRecordHeaderSize) || length > INT16_MAX) return paramErr;
  recordLength = int16_t(length);
  layout.Take(*schema);
  sysBuf = std::make_unique<unsigned char[]>(size_t(recordLength));
  fieldAt.assign(size_t(recordLength) - kRecordHeaderSize, -1);
  shortTexts.clear();
  shortTextOf.assign(size_t(std::max<int16_t>(schema->fieldCount, 0)), -1);
  textsFit = false;
  for (int16_t j = 4; j < schema->fieldCount; ++j) {
    const tFieldSchema& field = schema->fields[j];
    if (field.offset < kRecordHeaderSize || field.offset + field.length > uint32_t(recordLength)) continue;
    std::fill_n(fieldAt.begin() + (field.offset - kRecordHeaderSize), field.length, j);
    if (field.type == kString && field.length > 0 && field.length <= kCopyLimit) {
      shortTextOf[size_t(j)] = int16_t(shortTexts.size());
      shortTexts.push_back({j, uint16_t(field.offset - kRecordHeaderSize), uint16_t(field.length)});
    }
  }
  state = 0;
  if (packed) {
    packMan = new CPackMan;
    storage = packMan;
    imageBuf.resize(kPackedHeaderLength + PackedValuesBound(*schema));
    packPlan = std::make_unique<CPackPlan>(*schema);
  } else {
    storage = new CStorMan;
  }
  tBlockHdr hdr;
  hdr.signature = packed ? kPackedDataBlockSig : kDataBlockSig;
  hdr.word = uint16_t(table);
  hdr.number = fileHdr->GetNumBlocks() - 1;
  storage->IStorMan(recordLength, 12, fileHdr, file, hdr);
  changeCount = 0;
  return noErr;
}

void CLFile::Dispose() {
  for (CKey* key : keys)
    if (key != nullptr) key->Dispose();
  keys.clear();
  if (storage != nullptr) storage->Dispose();
  storage = nullptr;
  packMan = nullptr;
  CObject::Dispose();
}

const tFieldSchema& CLFile::Field(int16_t n) const {
  if (n < 0 || n >= schema->fieldCount) QS_FAIL("bad field number");
  return schema->fields[n];
}

uint64_t CLFile::AllKeys() const {
  return keys.size() >= 64 ? ~uint64_t(0) : (uint64_t(1) << keys.size()) - 1;
}

// An indexed string must leave room for its count within the field.
bool CLFile::CutKeyString(int16_t n) {
  const tFieldSchema& field = Field(n);
  if (field.type != kString || field.length > 256 || field.length == 0) return false;
  unsigned char& count = sysBuf[field.offset];
  if (count < field.length) return false;
  Restamp();
  NoteSysBufWritten(field.offset, field.offset + 1);
  count = uint8_t(field.length - 1);
  return true;
}

// ---- Slots and images -------------------------------------------------------------------

// A fixed-slot address must be a whole slot of one of this table's DATA blocks.
OSErr CLFile::CheckSlot(tFilepos slot) {
  uint32_t size = file->BlockSize();
  uint32_t block = slot / size, offset = slot % size;
  uint32_t perBlock = (size - kBlockHdrSize) / uint32_t(recordLength);
  if (block < 2 || block >= file->TotalBlocks() || offset < kBlockHdrSize ||
      (offset - kBlockHdrSize) % uint32_t(recordLength) != 0 ||
      (offset - kBlockHdrSize) / uint32_t(recordLength) >= perBlock)
    return TableDamaged("a record address that is no slot", slot);
  tBlockHdr hdr;
  if (OSErr error = file->ReadHdr(block, &hdr)) return error;
  if (hdr.signature != kDataBlockSig || hdr.word != uint16_t(table))
    return TableDamaged("a record address in another table's block", slot);
  return noErr;
}

OSErr CLFile::LoadSlot() {
  if (OSErr error = CheckSlot(address)) return error;
  Restamp();
  textsFit = false;
  NoteSysBufWritten(0, uint32_t(recordLength));
  return file->ReadSomeCached(address, sysBuf.get(), uint32_t(recordLength));
}

unsigned char* CLFile::FindRecordInBlock(unsigned char* block, uint32_t slot) const {
  uint32_t size = file->BlockSize();
  for (uint32_t offset = kBlockHdrSize; uint16_t length = ImageLengthAt(block, size, offset); offset += length)
    if (LoadLittleEndian32(block + offset + kPackedSlotAt) == slot) return block + offset;
  return nullptr;
}

void CLFile::NotePlace(uint32_t slot, uint32_t blockNumber, uint32_t offset) {
  // Slot numbers come from the file: only those the table has issued get a place.
  if (slot >= imagePlaces.Reach() && slot >= fileHdr->GetNumSlots()) return;
  imagePlaces.At(slot) = {blockNumber, uint16_t(offset), placeEpoch};
}

void CLFile::SettlePlaces(const unsigned char* block) {
  if (placeShift.block == 0) return;
  const tPlaceShift settling = placeShift;
  placeShift = {};
  const uint32_t size = file->BlockSize();
  unsigned char* buffer = nullptr;
  if (block == nullptr && file->GetCacheBufferPtr(tFilepos(settling.block) * size, false, &buffer) == noErr)
    block = buffer;
  // A block that cannot be read, or is no longer this table's, keeps no place at all.
  if (block == nullptr || LoadLittleEndian16(block) != kPackedDataBlockSig ||
      LoadLittleEndian16(block + 2) != uint16_t(table)) {
    ForgetPlacesIn(settling.block);
    return;
  }
  for (uint32_t offset = settling.from; uint16_t length = ImageLengthAt(block, size, offset); offset += length)
    NotePlace(LoadLittleEndian32(block + offset + kPackedSlotAt), settling.block, offset);
}

void CLFile::ForgetPlacesIn(uint32_t number) {
  if (placeShift.block == number) placeShift = {};
  imagePlaces.ForEach([number](tImagePlace& place) {
    if (place.block == number) place = tImagePlace{0, 0, 0};
  });
}

// FindRecordInBlock through the places: the image the slot's place names when it is there,
// else a walk, which notes the place of every image it reaches.
unsigned char* CLFile::FindImage(tFilepos position, unsigned char* block, uint32_t slot) {
  uint32_t size = file->BlockSize();
  uint32_t number = position / size;
  if (const tImagePlace* noted = imagePlaces.Find(slot); noted != nullptr && noted->block == number) {
    const tImagePlace place = *noted;
    int64_t offset = place.offset;
    // Only where the image is: an offset inside another image may spell any header.
    if (placeShift.block == number && place.epoch != placeEpoch && place.offset >= placeShift.first) {
      offset += placeShift.shift;
      if (offset < int64_t(placeShift.from)) offset = 0;
    }
    if (offset < int64_t(size) && ImageLengthAt(block, size, uint32_t(offset)) != 0 &&
        LoadLittleEndian32(block + offset + kPackedSlotAt) == slot)
      return block + offset;
  }
  // The walk notes every place it passes.
  if (placeShift.block == number) placeShift = {};
  unsigned char* found = nullptr;
  walkBuf.clear();
  for (uint32_t offset = kBlockHdrSize; uint16_t length = ImageLengthAt(block, size, offset); offset += length) {
    uint32_t at = LoadLittleEndian32(block + offset + kPackedSlotAt);
    if (at == slot && found == nullptr) found = block + offset;
    walkBuf.push_back({at, offset});
  }
  // Backwards, so that a slot a damaged block holds twice keeps its first image, as a walk
  // finds it.
  for (auto it = walkBuf.rbegin(); it != walkBuf.rend(); ++it) NotePlace(it->first, number, it->second);
  return found;
}

OSErr CLFile::CheckTableBlock(tFilepos position, const unsigned char* block) {
  if (LoadLittleEndian16(block) != kPackedDataBlockSig || LoadLittleEndian16(block + 2) != uint16_t(table))
    return TableDamaged("a packed record mapped to another table's block", position);
  return noErr;
}

// 1 when the slot has no image (logged); an error when its block is none of this table's.
OSErr CLFile::LocateImage(bool dirty, unsigned char** block, unsigned char** image) {
  uint32_t slot = address & ~kPackedAddressBit;
  tFilepos position = packMan->GetBlockAddrForSlot(slot);
  *image = nullptr;
  if (position != 0) {
    if (OSErr error = file->GetCacheBufferPtr(position, dirty, block)) return error;
    if (OSErr error = CheckTableBlock(position, *block)) return error;
    *image = FindImage(position, *block, slot);
  }
  if (*image != nullptr) return noErr;
  LogMissingImage(table, slot);
  return 1;
}

OSErr CLFile::UnpackRecord(const unsigned char* image, tRec* header, void* fields) const {
  return UnpackImage(image, header, fields, nullptr, -1);
}

OSErr CLFile::ReadImageHeader(const unsigned char* image, tRec* header, uint16_t* format, uint16_t* length) const {
  *format = LoadLittleEndian16(image + kPackedFormatAt);
  *length = LoadLittleEndian16(image + kPackedLengthAt);
  if ((*format & kPackedRecordMarkMask) != kPackedRecordMark || *length < kPackedHeaderLength)
    return TableDamaged("bad magic", 0);
  header->Slot = LoadLittleEndian32(image + kPackedSlotAt);
  header->SequenceNumber = LoadLittleEndian32(image + kPackedSequenceAt);
  header->LastModifiedTime = LoadLittleEndian32(image + kPackedTimeAt);
  return noErr;
}

OSErr CLFile::UnpackImage(const unsigned char* image, tRec* header, void* fields, const int16_t* wanted,
                          int count) const {
  uint16_t format = 0, length = 0;
  if (OSErr error = ReadImageHeader(image, header, &format, &length)) return error;
  uint32_t fieldsLength = uint32_t(recordLength) - kRecordHeaderSize;
  if (count < 0)
    return UnpackRecordTaggedPStrings(format, *schema, image + kPackedHeaderLength,
                                      length - kPackedHeaderLength, fields, fieldsLength);
  return UnpackSomeTaggedPStrings(format, *schema, image + kPackedHeaderLength, length - kPackedHeaderLength,
                                  wanted, count, fields, fieldsLength);
}

// As UnpackImage reads the fields, its header aside; from the decoder's place when told one.
OSErr CLFile::DecodeFields(const unsigned char* image, CPackedFieldsDecoder& decoder,
                           unsigned char* fields, uint32_t place) const {
  uint16_t format = LoadLittleEndian16(image + kPackedFormatAt);
  uint16_t length = LoadLittleEndian16(image + kPackedLengthAt);
  if ((format & kPackedRecordMarkMask) != kPackedRecordMark || length < kPackedHeaderLength)
    return TableDamaged("bad magic", 0);
  if (place != CPackedFieldsDecoder::kPlaceUnknown)
    return decoder.DecodeAt(format, image + kPackedHeaderLength, length - kPackedHeaderLength,
                            fields, place);
  return decoder.Decode(format, image + kPackedHeaderLength, length - kPackedHeaderLength, fields);
}

// Unpacks the current image into the system buffer; 1 (nothing changed) when it is missing.
OSErr CLFile::LoadImage(bool dirty) {
  unsigned char* block = nullptr;
  unsigned char* image = nullptr;
  if (OSErr error = LocateImage(dirty, &block, &image)) return error;
  tRec header{};
  // Decoded into the spare buffer, so that a damaged image leaves the system buffer as it
  // was; the two then change places.
  // Only the spare buffer's bytes the decode that filled it may have stored are cleared:
  // a sparse record's fields lie in its first few hundred bytes.
  const uint32_t fieldsLength = uint32_t(recordLength) - kRecordHeaderSize;
  if (!spareBuf) {
    spareBuf = std::make_unique<unsigned char[]>(size_t(recordLength));
    spareStored.Clear();
  }
  uint16_t format = 0, length = 0;
  if (OSErr error = ReadImageHeader(image, &header, &format, &length)) return error;
  OSErr error = UnpackRecordOverTaggedPStrings(format, *schema, image + kPackedHeaderLength, length - kPackedHeaderLength,
                                               spareBuf.get() + kRecordHeaderSize, fieldsLength, &spareStored);
  if (error != noErr) return error;
  header.FREE = kRecordInUse;
  std::memcpy(spareBuf.get(), &header, kRecordHeaderSize);
  std::swap(sysBuf, spareBuf);
  std::swap(sysStored, spareStored);
  textsFit = true;
  Restamp();
  return noErr;
}

// Before a change of a stored record: the record in the system buffer, and for a packed
// table its image known to be there, so that nothing fails once keys have changed.
OSErr CLFile::LoadForChange(unsigned char** located) {
  if (address == 0) Abort(8601);
  if (state & kNewRecord) return noErr;
  if (packed) {
    OSErr error = noErr;
    if (state & kLoaded) {
      unsigned char *block = nullptr, *image = nullptr;
      error = LocateImage(false, &block, &image);
      if (error == noErr && located != nullptr) *located = image;
    } else {
      error = LoadImage(false);
    }
    if (error == 1) return TableDamaged("a packed record missing from its block", address);
    if (error != noErr) return error;
  } else if (!(state & kLoaded)) {
    if (OSErr error = LoadSlot()) return error;
  }
  state |= kLoaded;
  return noErr;
}

// ---- Reading ----------------------------------------------------------------------------

OSErr CLFile::Seek(tPRec where) {
  if (!packed && (state & kNewRecord)) {
    if (OSErr error = Deallocate()) return error;
  } else if (packed && where == address && where != 0) {
    return noErr;
  }
  address = where;
  state = 0;
  Restamp();
  return noErr;
}

void CLFile::ZeroBuffer(void* fields) const {
  if (packed)
    std::memset(fields, 0, size_t(recordLength) - kRecordHeaderSize);
  else
    layout.Clear(fields);
}

OSErr CLFile::Read(void* fields, int32_t* zeroFrom) {
  const size_t fieldsLength = size_t(recordLength) - kRecordHeaderSize;
  if (address == 0 || (state & kNewRecord)) {
    if (fields != nullptr) {
      ZeroBuffer(fields);
      if (zeroFrom != nullptr) *zeroFrom = packed ? 0 : int32_t(fieldsLength);
      Restamp();
      state |= kLoaded;
      if (packed) {
        Header().FREE = kRecordInUse;
        return noErr;
      }
    }
    return address == 0 ? 1 : noErr;
  }
  if (packed) {
    if (!(state & kLoaded)) {
      OSErr error = LoadImage(false);
      if (error == 1) Header().FREE = 0;
      if (error != noErr) return error;
    }
    Header().FREE = kRecordInUse;
  } else if (!(state & kLoaded)) {
    if (OSErr error = LoadSlot()) return error;
  }
  state |= kLoaded;
  if (fields != nullptr) {
    // The bytes past those ever stored in the system buffer are zero: set, not copied, and
    // only up to where the caller's bytes are already zero.
    auto* out = static_cast<unsigned char*>(fields);
    const size_t stored = std::min<size_t>(sysStored.end, fieldsLength);
    std::memcpy(out, sysBuf.get() + kRecordHeaderSize, stored);
    const size_t dirty = zeroFrom != nullptr ? std::clamp<size_t>(size_t(std::max(*zeroFrom, 0)), stored, fieldsLength)
                                             : fieldsLength;
    std::memset(out + stored, 0, dirty - stored);
    if (zeroFrom != nullptr) *zeroFrom = int32_t(stored);
  }
  return Header().FREE == kRecordInUse ? noErr : 1;
}

uint32_t CLFile::SequenceNum() {
  if (address == 0) return 0;
  if (!(state & (kLoaded | kNewRecord | kStored))) {
    if (packed) {
      unsigned char *block = nullptr, *image = nullptr;
      if (LocateImage(false, &block, &image) != noErr) return 0;
      Header().SequenceNumber = LoadLittleEndian32(image + kPackedSequenceAt);
    } else {
      if (LoadSlot() != noErr) return 0;
      state |= kLoaded;
    }
  }
  return Header().SequenceNumber;
}

uint32_t CLFile::LastModifiedDate() {
  if (address == 0) return 0;
  if (!(state & (kLoaded | kNewRecord | kStored)) && ReadFailed()) return 0;
  return Header().LastModifiedTime;
}

uint32_t CLFile::RecordNum() {
  if (address == 0) return 0xFFFFFFFF;
  if (!(state & (kLoaded | kNewRecord | kStored)) && ReadFailed()) return 0xFFFFFFFF;
  return Header().Slot;
}

void CLFile::NoteKeysReordered() {
  for (CKey* key : keys)
    if (key != nullptr) key->NoteReordered();
}

CKey* CLFile::Key(int16_t n) const {
  if (n < 0 || size_t(n) >= keys.size()) {
    char line[64];
    std::snprintf(line, sizeof line, "CLFile fileNum = %d", table);
    ConsoleOutput("[ERROR] %s ", line);
    std::snprintf(line, sizeof line, "bad key %d", n);
    QS_FAIL(line);
  }
  return keys[size_t(n)];
}

uint32_t CLFile::FileSize() const { return fileHdr->GetNumRecs(); }

uint32_t CLFile::FileExtent() {
  if (packed) return fileHdr->GetNumSlots();
  return fileHdr->GetNumBlocks() * uint32_t(storage->SlotsPerBlock());
}

uint32_t CLFile::BlockCount() const { return fileHdr->GetNumBlocks(); }

bool CLFile::HoldsRecordNumber(int64_t recordNumber) {
  if (recordNumber >= 0 && recordNumber < int64_t(FileExtent())) return true;
  ConsoleOutput("[ERROR] Damaged document: record number %lld beyond table %d", (long long)recordNumber, int(table));
  return false;
}

// ---- Keys -------------------------------------------------------------------------------

uint64_t CLFile::DeIndex(const void* fields, const tChangedFields* setFields) {
  if (schema->fieldCount < 5) return 0;
  auto* values = static_cast<const unsigned char*>(fields);
  uint64_t changed = 0;
  for (int16_t j : indexedFields) {
    if (j < 4) continue;
    const tFieldSchema& field = schema->fields[j];
    CutKeyString(j);
    // A field the write did not set has the bytes the system buffer had, which compare the
    // same even after the cut.
    if (setFields != nullptr &&
        std::find(setFields->fields, setFields->fields + setFields->count, j) == setFields->fields + setFields->count)
      continue;
    unsigned char* old = sysBuf.get() + field.offset;
    if (!SameStoredValue(field, values + field.offset - kRecordHeaderSize, old)) {
      keys[field.keyNumber]->Remove(old, address);
      changed |= uint64_t(1) << field.keyNumber;
    }
  }
  return changed;
}

// Inserts the system buffer's values of the changed keys; on a refusal those already in
// are taken out again. A packed record's key texts were cut before it was packed.
OSErr CLFile::InsertKeys(uint64_t changed) {
  uint64_t inserted = 0;
  for (int16_t j : indexedFields) {
    const tFieldSchema& field = schema->fields[j];
    if (!packed) CutKeyString(j);
    uint64_t bit = uint64_t(1) << field.keyNumber;
    if (!(changed & bit)) continue;
    if (OSErr error = keys[field.keyNumber]->Insert(sysBuf.get() + field.offset, address, Header().Slot)) {
      RemoveKeys(inserted, sysBuf.get());
      return error;
    }
    inserted |= bit;
  }
  return noErr;
}

void CLFile::RemoveKeys(uint64_t which, const unsigned char* record) {
  for (int16_t j : indexedFields) {
    const tFieldSchema& field = schema->fields[j];
    if (which & (uint64_t(1) << field.keyNumber))
      keys[field.keyNumber]->Remove(record + field.offset, address);
  }
}

// Puts the record and the keys DeIndex removed back as they were before a refused write.
void CLFile::Rollback(uint64_t removed, const std::vector<unsigned char>& old, uint16_t oldState) {
  Restamp();
  NoteSysBufWritten(0, uint32_t(recordLength));
  if (rollbackPieces.empty()) {
    std::memcpy(sysBuf.get(), old.data(), old.size());
  } else {
    size_t from = 0;
    for (const auto& [at, length] : rollbackPieces) {
      std::memcpy(sysBuf.get() + at, old.data() + from, length);
      from += length;
    }
  }
  for (int16_t j : indexedFields) {
    const tFieldSchema& field = schema->fields[j];
    if (removed & (uint64_t(1) << field.keyNumber))
      keys[field.keyNumber]->Insert(sysBuf.get() + field.offset, address, Header().Slot);
  }
  state = oldState;
}

// ---- Writing ----------------------------------------------------------------------------

// Calls visit(j) once for each field j (4 on) whose bytes differ between two sets of fields
// (record length - 16 bytes each), in the order they lie; a record is compared a word at a time.
template <class Visit>
void CLFile::ForEachChangedField(const unsigned char* a, const unsigned char* b, Visit visit) const {
  const size_t end = fieldAt.size();
  size_t at = 0;
  for (;;) {
    // Most of a record is alike: long stretches through the C library's vector compare,
    // then 64 bytes at a time with no branch inside, then a word.
    while (at + 512 <= end && std::memcmp(a + at, b + at, 512) == 0) at += 512;
    for (; at + 64 <= end; at += 64) {
      uint64_t differ = 0;
      for (size_t w = 0; w < 64; w += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + at + w, 8);
        std::memcpy(&y, b + at + w, 8);
        differ |= x ^ y;
      }
      if (differ != 0) break;
    }
    for (uint64_t x, y; at + 8 <= end; at += 8) {
      std::memcpy(&x, a + at, 8);
      std::memcpy(&y, b + at, 8);
      if (x != y) break;
    }
    while (at < end && a[at] == b[at]) ++at;
    if (at >= end) return;
    const int16_t j = fieldAt[at];
    if (j < 4) {  // a byte of no field
      ++at;
      continue;
    }
    const tFieldSchema& field = schema->fields[j];
    visit(j);
    at = field.offset - kRecordHeaderSize + field.length;
  }
}

void CLFile::NoteApplied(int16_t field) {
  if (appliedCount < kMostRepackedFields) appliedFields[appliedCount] = field;
  ++appliedCount;
}

void CLFile::ApplyFields(const void* fields, tWriteMask mask, bool whole, const tChangedFields* changed) {
  auto* values = static_cast<const unsigned char*>(fields);
  appliedCount = 0;
  if (whole) {
    std::memcpy(sysBuf.get() + kRecordHeaderSize, values, size_t(recordLength) - kRecordHeaderSize);
    textsFit = false;
    NoteSysBufWritten(0, uint32_t(recordLength));
    return;
  }
  auto apply = [&](int16_t j) {
    const tFieldSchema& field = schema->fields[j];
    bool posted = field.flags & kFieldPosted;
    if (mask == kWritePrivileged ? !posted : (mask == kWriteNormal && posted)) return;
    // The whole field: a long text's later pieces lie past the 256-byte piece.
    NoteSysBufWritten(field.offset, field.offset + field.length);
    schm_copy(field, values + field.offset - kRecordHeaderSize, sysBuf.get() + field.offset, int16_t(field.length));
    NoteApplied(j);
  };
  // Only the fields whose bytes differ are copied, and the texts too long for their field,
  // which the copy cuts: copying any other field would change nothing. A write that lists
  // the fields it set has every other one as the system buffer holds it.
  if (changed != nullptr) {
    for (int i = 0; i < changed->count; ++i) {
      const int16_t j = changed->fields[i];
      const tFieldSchema& field = schema->fields[j];
      const size_t at = field.offset - kRecordHeaderSize;
      if (std::memcmp(values + at, sysBuf.get() + field.offset, field.length) != 0) apply(j);
    }
  } else {
    ForEachChangedField(values, sysBuf.get() + kRecordHeaderSize, apply);
  }
  if (changed != nullptr && textsFit) {
    // Every field not listed holds the system buffer's text, which fits.
    for (int i = 0; i < changed->count; ++i) {
      const int16_t k = shortTextOf[size_t(changed->fields[i])];
      if (k >= 0 && values[shortTexts[size_t(k)].at] >= shortTexts[size_t(k)].length) apply(shortTexts[size_t(k)].field);
    }
    return;
  }
  for (const ShortText& text : shortTexts)
    if (values[text.at] >= text.length) apply(text.field);
}

void CLFile::Journal(bool added, const void* data, uint32_t length) {
  CTableFileJournal* journal = gTableFileJournal;
  if (journal == nullptr) return;
  journal->BeginTransaction(added ? kTransAddRecord : kTransModifyRecord,
                            added ? "Add Record" : "Modify Record");
  if (added)
    journal->AddRecord(data, length, table, address, Header().SequenceNumber);
  else
    journal->ModifyRecord(data, length, table, address, Header().SequenceNumber);
  journal->EndTransaction();
}

// A change that meets damage in the document cannot be trusted to the rest of the session.
OSErr CLFile::NoteDamage(OSErr error) {
  if (error == kBlockStructureErr || error == kBlockCheckErr) file->AlertDamage();
  return error;
}

// A change of a few fields re-encodes only those: the stored image's other values are
// copied as they stand. The fields that changed are those ApplyFields copied and the key
// texts cut since (a field copied the same as it was is packed anew alike). 0 when the
// stored image is not in the write format or cannot be found: the caller packs the record
// whole.
uint32_t CLFile::RepackChangedFields(const unsigned char* stored) {
  if (appliedCount > kMostRepackedFields) return 0;
  if (stored == nullptr) {
    unsigned char *block = nullptr, *found = nullptr;
    if (LocateImage(false, &block, &found) != noErr) return 0;
    stored = found;
  }
  if (LoadLittleEndian16(stored + kPackedFormatAt) != kPackedWriteFormat) return 0;
  // Ascending and once each: the texts cut to fit were copied after the rest.
  int16_t changed[kMostRepackedFields];
  int count = 0;
  for (int i = 0; i < appliedCount; ++i) {
    const int16_t j = appliedFields[i];
    int at = count;
    while (at > 0 && changed[at - 1] > j) --at;
    if (at > 0 && changed[at - 1] == j) continue;
    std::memmove(changed + at + 1, changed + at, sizeof(int16_t) * size_t(count - at));
    changed[at] = j;
    ++count;
  }
  const uint16_t storedLength = LoadLittleEndian16(stored + kPackedLengthAt);
  return RepackTaggedPStrings(*schema, stored + kPackedHeaderLength, storedLength - kPackedHeaderLength,
                              sysBuf.get() + kRecordHeaderSize, changed, count, imageBuf.data() + kPackedHeaderLength,
                              uint32_t(imageBuf.size() - kPackedHeaderLength));
}

OSErr CLFile::Write(const void* fields, tWriteMask mask, bool keepTime, uint32_t time, uint32_t sequence,
                    const tChangedFields* changed) {
  // Refused before anything changes: a read-only document takes no change, even in memory.
  OSErr error = file->IsReadOnly() ? OSErr(wrPermErr)
                                   : NoteDamage(WriteRecord(fields, mask, keepTime, time, sequence, changed));
  if (error != noErr) ++gTableWriteFailures;
  return error;
}

OSErr CLFile::WriteRecord(const void* fields, tWriteMask mask, bool keepTime, uint32_t time, uint32_t sequence,
                          const tChangedFields* setFields) {
  std::vector<unsigned char>& old = rollbackBuf;
  uint16_t oldState = state;
  const uint32_t counterBefore = fileHdr->GetSeqNum();
  bool allocated = false;
  if (!packed && mask == kWriteAllocate) {
    if (OSErr error = Allocate(0)) return error;
    if (!(state & kNewRecord)) QS_FAIL("kWriteAllocate without NEWREC");
    allocated = true;
  }
  // The stored image as the load found it, until anything else uses the block cache.
  unsigned char* located = nullptr;
  if (!(packed && mask == kWriteAllocate)) {
    if (OSErr error = LoadForChange(&located)) return error;
  }
  if (!packed && (int32_t(Header().SequenceNumber) < 0 || int32_t(Header().Slot) < 0)) {
    if (allocated) UndoAllocate();
    return TableDamaged(int32_t(Header().Slot) < 0 ? "bad slot_num" : "bad seq_num", address);
  }
  // The list of changed fields holds only while the record it was read from is still the
  // one loaded, untouched since.
  const bool listable = mask == kWriteNormal || mask == kWriteCombined;
  if (setFields != nullptr && (fields == nullptr || !listable || setFields->stamp == 0 ||
                               setFields->stamp != LoadedStamp() || setFields->count < 0))
    setFields = nullptr;
  for (int i = 0; setFields != nullptr && i < setFields->count; ++i)
    if (setFields->fields[i] < 4 || setFields->fields[i] >= schema->fieldCount) setFields = nullptr;
  Restamp();
  oldState = state;
  // An abortable transaction keeps a packed record's stored image as its before-image: a
  // fraction of the unpacked record, which is mostly empty text fields. A record being
  // added has none: the address left from an earlier seek (0 in a table never read) names
  // no image of it.
  bool packedBefore = false;
  if (packed && mask != kWriteAllocate && !(state & kNewRecord) && gUndoLog.Recording()) {
    unsigned char *block = nullptr, *stored = located;
    if (stored != nullptr || LocateImage(false, &block, &stored) == noErr) {
      beforeImage.assign(stored, stored + LoadLittleEndian16(stored + kPackedLengthAt));
      packedBefore = true;
    }
  }
  // What a refused write puts back. One of listed fields changes only the header, those
  // fields, the index texts it cuts and the texts too long for their field: the rest of the
  // record need not be kept.
  rollbackPieces.clear();
  if (setFields != nullptr && (packedBefore || !gUndoLog.Recording())) {
    auto keep = [&](uint32_t at, uint32_t length) { rollbackPieces.push_back({at, length}); };
    keep(0, kRecordHeaderSize);
    for (int i = 0; i < setFields->count; ++i) {
      const tFieldSchema& field = schema->fields[setFields->fields[i]];
      keep(field.offset, field.length);
    }
    for (int16_t j : indexedFields)
      if (j >= 4) keep(schema->fields[j].offset, schema->fields[j].length);
    if (!textsFit)
      for (const ShortText& text : shortTexts)
        if (sysBuf[kRecordHeaderSize + text.at] >= text.length) keep(kRecordHeaderSize + text.at, text.length);
    size_t total = 0;
    for (const auto& piece : rollbackPieces) total += piece.second;
    old.resize(total);
    unsigned char* to = old.data();
    for (const auto& [at, length] : rollbackPieces) {
      std::memcpy(to, sysBuf.get() + at, length);
      to += length;
    }
  } else {
    old.assign(sysBuf.get(), sysBuf.get() + recordLength);
  }
  bool whole = packed ? mask == kWriteAllocate : (state & kNewRecord) != 0;
  uint64_t removed = 0, changed = 0;
  if (fields != nullptr) {
    if (whole) {
      changed = AllKeys();
    } else if (mask != kWritePrivileged) {
      removed = changed = DeIndex(fields, setFields);
    }
    ApplyFields(fields, mask, whole, setFields);
    if (sequence != 0) Header().SequenceNumber = sequence;
    if (!keepTime) Header().LastModifiedTime = gChangeTime != 0 ? gChangeTime : CurrentDateTime();
    if (time != 0) Header().LastModifiedTime = time;
  }

  uint16_t imageLength = 0;
  unsigned char* image = imageBuf.data();
  if (packed) {
    for (int16_t j : indexedFields)
      if (CutKeyString(j) && j >= 4) NoteApplied(j);
    uint32_t values = fields != nullptr && !whole && !(state & kNewRecord) ? RepackChangedFields(packedBefore ? beforeImage.data() : nullptr) : 0;
    if (values == 0)
      values = PackRecordTaggedPStrings(kPackedWriteFormat, *schema, *packPlan, sysBuf.get() + kRecordHeaderSize,
                                        image + kPackedHeaderLength);
    uint32_t length = kPackedHeaderLength + values;
    if (length > file->BlockSize() - kPackedBlockOverhead) {
      Rollback(removed, old, oldState);
      return paramErr;  // no block can hold it
    }
    imageLength = uint16_t(length);
    if (mask == kWriteAllocate) {
      if (OSErr error = Allocate(imageLength)) {
        Rollback(removed, old, oldState);
        return error;
      }
      allocated = true;
      if (sequence != 0) Header().SequenceNumber = sequence;
    }
    StoreLittleEndian16(image + kPackedFormatAt, kPackedWriteFormat);
    StoreLittleEndian16(image + kPackedLengthAt, imageLength);
    StoreLittleEndian32(image + kPackedSlotAt, Header().Slot);
    StoreLittleEndian32(image + kPackedSequenceAt, Header().SequenceNumber);
    StoreLittleEndian32(image + kPackedTimeAt, Header().LastModifiedTime);
  }

  if (OSErr error = InsertKeys(changed)) {
    if (allocated) UndoAllocate();
    Rollback(removed, old, oldState);
    if (allocated) state = 0, address = 0;
    return error;
  }
  bool added = (state & kNewRecord) != 0;
  OSErr error = StoreFault();
  if (error == noErr)
    error = packed ? StoreImage(image, imageLength)
                   : file->WriteSomeCached(address, sysBuf.get(), uint32_t(recordLength));
  if (error != noErr) {
    RemoveKeys(changed, sysBuf.get());
    if (allocated) UndoAllocate();
    Rollback(removed, old, oldState);
    if (allocated) state = 0, address = 0;
    return error;
  }
  if (gUndoLog.Recording()) {
    if (added)
      gUndoLog.NoteAdd(this, address, counterBefore);
    else if (packedBefore)
      gUndoLog.NoteModify(this, address, beforeImage.data(), uint32_t(beforeImage.size()), true);
    else
      gUndoLog.NoteModify(this, address, old.data(), uint32_t(old.size()));
  }
  if (packed)
    Journal(added, image, imageLength);
  else
    Journal(added, sysBuf.get() + kRecordHeaderSize, uint32_t(recordLength) - kRecordHeaderSize);
  state = !added ? kLoaded : packed ? kStored : 0;
  if (changed != 0) ++changeCount;
  file->NoteChange();
  return noErr;
}

// An abort putting changes back meets no injected fault.
OSErr CLFile::StoreFault() const {
  return gRecordStoreFault != nullptr && !gUndoLog.Undoing() ? gRecordStoreFault(table, address) : OSErr(noErr);
}

OSErr CLFile::UndoAdd(tPRec where, uint32_t sequenceCounter) {
  if (OSErr error = Seek(where)) return error;
  if (OSErr error = Deallocate()) return error;
  fileHdr->SetSeqNum(sequenceCounter);
  // A slot newly issued for it is given back too.
  if (packed) packMan->GiveBackSlot(where & ~kPackedAddressBit);
  return noErr;
}

OSErr CLFile::UndoModify(tPRec where, const unsigned char* record, bool packedImage) {
  if (OSErr error = Seek(where)) return error;
  if (packedImage) {
    tRec header{};
    std::vector<unsigned char> fields(size_t(recordLength) - kRecordHeaderSize);
    if (OSErr error = UnpackRecord(record, &header, fields.data())) return error;
    return Write(fields.data(), kWriteCombined, true, header.LastModifiedTime, 0);
  }
  tRec header;
  std::memcpy(&header, record, sizeof header);
  return Write(record + kRecordHeaderSize, kWriteCombined, true, header.LastModifiedTime, 0);
}

OSErr CLFile::UndoDelete(tPRec where, const unsigned char* record, uint32_t sequenceCounter) {
  tRec header;
  std::memcpy(&header, record, sizeof header);
  if (OSErr error = Seek(0)) return error;
  if (packed) packMan->PreferSlot(where & ~kPackedAddressBit);
  OSErr error = Write(record + kRecordHeaderSize, kWriteAllocate, true, header.LastModifiedTime,
                      header.SequenceNumber);
  if (packed) packMan->PreferSlot(UINT32_MAX);
  fileHdr->SetSeqNum(sequenceCounter);
  if (error != noErr) return error;
  // The journal's later entries find the record by its address.
  if (address != where) return TableDamaged("a record put back by an abort at another address", where);
  return noErr;
}

// Takes the current record's image out of its block, closing the gap; the free count grows.
OSErr CLFile::RemoveImage(tFilepos position, unsigned char* block, uint16_t* freeCount) {
  uint32_t size = file->BlockSize();
  uint32_t slot = address & ~kPackedAddressBit;
  unsigned char* image = FindImage(position, block, slot);
  if (image == nullptr) {
    LogMissingImage(table, slot);
    return TableDamaged("a packed record missing from its block", address);
  }
  uint32_t at = uint32_t(image - block);
  uint32_t length = LoadLittleEndian16(image + kPackedLengthAt);
  uint32_t end = size - 2 - *freeCount;  // the end word
  if (at + length > end) return TableDamaged("a packed block's free count disagrees with its records", at);
  ShiftPlaces(position / size, block, at, length, 0);
  std::memmove(block + at, block + at + length, end + 2 - (at + length));
  *freeCount = uint16_t(*freeCount + length);
  StoreLittleEndian16(block + size - 2 - *freeCount, 0);
  NotePlace(slot, 0, 0);
  return noErr;
}

// Before the image at `at` changes from oldLength to length bytes, moving every image after
// it: their places are noted once the run through the block has passed them. Behind an
// earlier change of the run, the images between the two, which stay where they are, are
// noted now.
void CLFile::ShiftPlaces(uint32_t number, const unsigned char* block, uint32_t at, uint32_t oldLength,
                         uint32_t length) {
  int32_t shift = 0;
  uint32_t first = at;
  if (placeShift.block == number && at >= placeShift.from) {
    const uint32_t size = file->BlockSize();
    for (uint32_t offset = placeShift.from; offset < at;) {
      uint16_t passed = ImageLengthAt(block, size, offset);
      if (passed == 0) break;
      NotePlace(LoadLittleEndian32(block + offset + kPackedSlotAt), number, offset);
      offset += passed;
    }
    shift = placeShift.shift;
    first = placeShift.first;
  } else {
    if (placeShift.block == number) {
      SettlePlaces(block);
    } else if (placeShift.block != 0) {
      // Settled by the caller before it had this block's buffer; reading another block now
      // could take that buffer away.
      ForgetPlacesIn(placeShift.block);
    }
    // A new run: the places noted so far are exact, and tell themselves from the run's.
    if (++placeEpoch == 0) {
      imagePlaces.ForEach([](tImagePlace& place) { place = tImagePlace{0, 0, 0}; });
      placeEpoch = 1;
    }
  }
  if (length != 0) NotePlace(LoadLittleEndian32(block + at + kPackedSlotAt), number, at);
  placeShift = {number, first, at + length, shift + int32_t(length) - int32_t(oldLength)};
}

// The current record's image replaced where it lies in its block, which has the room: only
// the images after it move, by the change of length, and a rewrite of the same length
// moves none. A run of changes through a block moves each image far less than taking it
// out and putting it back at the block's end would.
OSErr CLFile::RewriteImage(tFilepos position, unsigned char* block, unsigned char* old, const unsigned char* image,
                           uint16_t length, uint16_t freeCount) {
  const uint32_t size = file->BlockSize();
  const uint32_t at = uint32_t(old - block);
  const uint32_t oldLength = LoadLittleEndian16(old + kPackedLengthAt);
  const uint32_t end = size - 2 - freeCount;  // the end word
  if (at + oldLength > end) return TableDamaged("a packed block's free count disagrees with its records", at);
  if (length != oldLength) {
    ShiftPlaces(position / size, block, at, oldLength, length);
    std::memmove(block + at + length, block + at + oldLength, end + 2 - (at + oldLength));
    freeCount = uint16_t(freeCount + oldLength - length);
    StoreLittleEndian16(block + size - 2 - freeCount, 0);
    packMan->SetFreeCountForBlock(position, freeCount);
  }
  std::memcpy(block + at, image, length);
  return noErr;
}

OSErr CLFile::StoreImage(const unsigned char* image, uint16_t length) {
  uint32_t size = file->BlockSize();
  uint32_t slot = address & ~kPackedAddressBit;
  tFilepos position = packMan->GetBlockAddrForSlot(slot);
  // Another block's moved images are noted before this block's buffer is had: settling may
  // read that block back into the cache. A new image only joins the end of its block and
  // moves none, so a run of rewrites through another block (an invoice rewritten, then its
  // credit note added, then the next invoice) goes on past it.
  const bool isNew = (state & kNewRecord) != 0;
  if (!isNew && placeShift.block != 0 && placeShift.block != position / size) SettlePlaces();
  unsigned char* block = nullptr;
  if (OSErr error = file->GetCacheBufferPtr(position, true, &block)) return error;
  uint16_t freeCount = packMan->GetFreeCountForBlock(position);
  if (freeCount > size - kPackedBlockOverhead) return TableDamaged("a packed block's free count is impossible", position);
  if (!isNew) {
    unsigned char* old = FindImage(position, block, slot);
    if (old == nullptr) {
      LogMissingImage(table, slot);
      return TableDamaged("a packed record missing from its block", address);
    }
    // An image its block still has room for is rewritten where it lies.
    if (uint32_t(freeCount) + LoadLittleEndian16(old + kPackedLengthAt) >= length)
      return RewriteImage(position, block, old, image, length, freeCount);
    // A grown image that no longer fits gets its block (and that block its cache line)
    // before the old image goes: a block that cannot be had leaves the record where it was.
    tFilepos target = position;
    if (OSErr error = packMan->GetBlockWithFreeBytes(length, &target)) return error;
    if (OSErr error = file->GetCacheBufferPtr(target, true, &block)) return error;
    if (OSErr error = file->GetCacheBufferPtr(position, true, &block)) return error;
    if (OSErr error = RemoveImage(position, block, &freeCount)) return error;
    packMan->SetFreeCountForBlock(position, freeCount);
    position = target;
    freeCount = packMan->GetFreeCountForBlock(position);
    if (OSErr error = file->GetCacheBufferPtr(position, true, &block)) return error;
  }
  if (freeCount < length || freeCount > size - kPackedBlockOverhead)
    return TableDamaged("a packed block without the room it was chosen for", position);
  if (placeShift.block == position / size) SettlePlaces(block);
  std::memcpy(block + size - 2 - freeCount, image, length);
  NotePlace(LoadLittleEndian32(image + kPackedSlotAt), position / size, size - 2 - freeCount);
  freeCount = uint16_t(freeCount - length);
  StoreLittleEndian16(block + size - 2 - freeCount, 0);
  packMan->SetFreeCountForBlock(position, freeCount);
  state &= uint16_t(~kNewRecord);
  return packMan->SetBlockAddrForSlot(slot, position);
}

// ---- New and deleted records ------------------------------------------------------------

OSErr CLFile::Allocate(uint16_t size) {
  if (file->IsReadOnly()) return wrPermErr;
  tFilepos position = 0;
  uint32_t slot = 0;
  if (packed) {
    if (OSErr error = packMan->Alloc(&position, &slot, size)) return error;
    address = slot | kPackedAddressBit;
  } else {
    if (OSErr error = storage->Alloc(&position, &slot)) return error;
    address = position;
  }
  Restamp();
  Header().Slot = slot;
  Header().SequenceNumber = fileHdr->IncrSeqNum();
  Header().FREE = kRecordInUse;
  fileHdr->IncrNumRecs();
  state = kNewRecord;
  ++changeCount;
  return noErr;
}

// Gives back a record allocated for a write that was then refused, with its sequence
// number: nothing journalled it, so a replay would not take one either.
void CLFile::UndoAllocate() {
  if (packed)
    packMan->DeallocAndGiveBack(address);
  else
    storage->Dealloc(address);
  fileHdr->DecrNumRecs();
  if (fileHdr->GetSeqNum() == Header().SequenceNumber) fileHdr->SetSeqNum(Header().SequenceNumber - 1);
}

OSErr CLFile::Deallocate() {
  if (address == 0) return noErr;
  OSErr error = file->IsReadOnly() ? OSErr(wrPermErr) : NoteDamage(DeallocateRecord());
  if (error != noErr) ++gTableWriteFailures;
  return error;
}

OSErr CLFile::DeallocateRecord() {
  if (!(state & (kLoaded | kNewRecord))) {
    if (OSErr error = LoadForChange()) return error;
  }
  bool isNew = (state & kNewRecord) != 0;
  // A free slot is already on the free list: threading it again would loop the list.
  if (!packed && !isNew && Header().FREE != kRecordInUse) return TableDamaged("deleting a free slot", address);
  if (isNew) {
    UndoAllocate();
  } else {
    // The record goes first: a removal that fails leaves its keys and the journal alone.
    if (OSErr error = StoreFault()) return error;
    if (!packed) {
      if (OSErr error = storage->Dealloc(address)) return error;
    } else {
      tFilepos position = packMan->GetBlockAddrForSlot(address & ~kPackedAddressBit);
      if (placeShift.block != 0 && placeShift.block != position / file->BlockSize()) SettlePlaces();
      unsigned char* block = nullptr;
      if (OSErr error = file->GetCacheBufferPtr(position, true, &block)) return error;
      uint16_t freeCount = packMan->GetFreeCountForBlock(position);
      if (freeCount > file->BlockSize() - kPackedBlockOverhead)
        return TableDamaged("a packed block's free count is impossible", position);
      if (OSErr error = RemoveImage(position, block, &freeCount)) return error;
      packMan->SetFreeCountForBlock(position, freeCount);
      packMan->Dealloc(address);
    }
    fileHdr->DecrNumRecs();
    RemoveKeys(AllKeys(), sysBuf.get());
    ++deleteCount;
    if (gUndoLog.Recording())
      gUndoLog.NoteDelete(this, address, sysBuf.get(), uint32_t(recordLength), fileHdr->GetSeqNum());
    if (CTableFileJournal* journal = gTableFileJournal) {
      journal->BeginTransaction(kTransDeleteRecord, "Delete Record(s)");
      journal->DeleteRecord(table, address, Header().SequenceNumber);
      journal->EndTransaction();
    }
  }
  state = 0;
  address = 0;
  Restamp();
  ++changeCount;
  file->NoteChange();
  return noErr;
}

// ---- Fields -----------------------------------------------------------------------------

StringPtr CLFile::Fetch(const void* fields, int16_t n, StringPtr text) const {
  const tFieldSchema& field = Field(n);
  if (n >= 4)
    schm_print(field, text, static_cast<const unsigned char*>(fields) + field.offset - kRecordHeaderSize);
  else
    schm_print_safe(field, text, sysBuf.get() + field.offset);
  return text;
}

void CLFile::BFetch(const void* fields, int16_t n, void* out, int16_t limit) const {
  const tFieldSchema& field = Field(n);
  const unsigned char* from = n >= 4 ? static_cast<const unsigned char*>(fields) + field.offset - kRecordHeaderSize
                                     : sysBuf.get() + field.offset;
  schm_copy(field, from, out, limit);
}

void CLFile::BStash(void* fields, int16_t n, const void* in, int16_t limit) const {
  const tFieldSchema& field = Field(n);
  if (n < 4) QS_FAIL("BStash of a header field");
  schm_copy(field, in, static_cast<unsigned char*>(fields) + field.offset - kRecordHeaderSize, limit);
}

bool CLFile::Stash(void* fields, int16_t n, ConstStringPtr text) const {
  const tFieldSchema& field = Field(n);
  if (n < 4) QS_FAIL("Stash of a header field");
  return schm_scan(field, text, static_cast<unsigned char*>(fields) + field.offset - kRecordHeaderSize);
}

void CLFile::FetchField(int16_t n, void* out, int16_t limit) const {
  const tFieldSchema& field = Field(n);
  size_t count = limit < 0 ? 0 : std::min<size_t>(field.length, size_t(limit));
  std::memcpy(out, sysBuf.get() + field.offset, count);
}

unsigned char* CLFile::SysBufFieldPtr(int16_t n) const { return sysBuf.get() + Field(n).offset; }

// ---- One field and renumbering ----------------------------------------------------------

OSErr CLFile::UnpackOneField(const unsigned char* image, tRec* header, void* fields, int16_t n) const {
  if (n < 4 || n >= schema->fieldCount) return paramErr;
  return UnpackImage(image, header, fields, &n, 1);
}

const unsigned char* CLFile::ReadAndFetchOneField(int16_t n) {
  static const unsigned char kNothing[32768] = {};
  const tFieldSchema& field = Field(n);
  if (!packed) return Read(nullptr) == noErr ? SysBufFieldPtr(n) : kNothing;
  if (!(state & kLoaded)) {
    if (address == 0) return kNothing;
    unsigned char *block = nullptr, *image = nullptr;
    if (LocateImage(false, &block, &image) != noErr) return kNothing;
    if (n >= 4) {
      // Decoded aside (the buffer kept between calls), so that damage leaves the system buffer.
      tRec header{};
      unpackBuf.resize(size_t(recordLength) - kRecordHeaderSize);
      if (UnpackOneField(image, &header, unpackBuf.data(), n) != noErr) return kNothing;
      Restamp();
      NoteSysBufWritten(field.offset, field.offset + field.length);
      std::memcpy(sysBuf.get() + field.offset, unpackBuf.data() + field.offset - kRecordHeaderSize, field.length);
      Header().Slot = header.Slot;
      Header().SequenceNumber = header.SequenceNumber;
      Header().LastModifiedTime = header.LastModifiedTime;
    } else {
      Header().Slot = LoadLittleEndian32(image + kPackedSlotAt);
      Header().SequenceNumber = LoadLittleEndian32(image + kPackedSequenceAt);
      Header().LastModifiedTime = LoadLittleEndian32(image + kPackedTimeAt);
    }
  }
  Header().FREE = kRecordInUse;
  return SysBufFieldPtr(n);
}

bool tStoredIntegerTest::KindOf(const tFieldSchema& field, Kind* kind) {
  bool isUnsigned = (field.flags & kFieldUnsigned) != 0;
  switch (field.type) {
    case kLong: *kind = isUnsigned ? Kind::kUnsignedLong : Kind::kLong; return true;
    case kShort: *kind = isUnsigned ? Kind::kUnsignedShort : Kind::kShort; return true;
    case kByte: *kind = isUnsigned ? Kind::kUnsignedByte : Kind::kByte; return true;
    case kDecimal: *kind = Kind::kMoney; return true;
    default: return false;
  }
}

// Each member read is a chain of memory misses (its entry of the slot map, its block's
// cache line and recency links, the block's head, its image's place and the image): each
// link is asked for some members ahead of the read, once the link before it has come, so
// that the misses of several members overlap.
void CLFile::PrefetchMembers(const std::vector<uint32_t>& members, size_t k) {
  constexpr size_t kAhead = 6;
  size_t n = members.size();
  if (k + 4 * kAhead < n) packMan->PrefetchSlot(members[k + 4 * kAhead]);
  if (k + 3 * kAhead < n) {
    uint32_t slot = members[k + 3 * kAhead];
    if (const tImagePlace* noted = imagePlaces.Find(slot)) __builtin_prefetch(noted);
    if (tFilepos position = packMan->GetBlockAddrForSlot(slot)) file->PrefetchBucket(position);
  }
  if (k + 2 * kAhead < n) {
    if (tFilepos position = packMan->GetBlockAddrForSlot(members[k + 2 * kAhead])) file->PrefetchChain(position);
  }
  if (k + kAhead < n) {
    uint32_t slot = members[k + kAhead];
    tFilepos position = packMan->GetBlockAddrForSlot(slot);
    const unsigned char* block = position != 0 ? file->PrefetchCached(position) : nullptr;
    const tImagePlace* noted = block != nullptr ? imagePlaces.Find(slot) : nullptr;
    if (noted != nullptr && noted->block == position / file->BlockSize() && noted->offset < file->BlockSize())
      __builtin_prefetch(block + noted->offset);
  }
}

// Whether a walk of these members looks each one up by itself rather than passing over
// all the table's slots.
static bool WalkByMember(const CSet* only, uint32_t extent) {
  return only != nullptr && uint64_t(only->PopCount()) * kSparseMemberRatio < extent;
}

template <class Visit>
bool CLFile::WalkImages(uint32_t from, const CSet* only, uint32_t* records, uint32_t* next, Visit visit) {
  uint32_t extent = fileHdr->GetNumSlots();
  // Consecutive records mostly share a block: it is found once for them, and its images,
  // which mostly lie in slot order, are met by a cursor that walks it once; an image out of
  // that order is found as a read finds it.
  uint32_t size = file->BlockSize();
  tFilepos blockPosition = 0;
  unsigned char* block = nullptr;
  uint64_t stamp = 0;  // of the block's cache line
  OSErr blockError = noErr;
  uint32_t cursor = 0;  // the offset of the next image of the block not yet met
  const uint32_t* run = nullptr;  // the slot map from this slot on, runLeft entries of it
  uint32_t runLeft = 0;
  // A few members are found one by one in the slot map rather than passed over among all
  // the table's slots; the map is then not counted through.
  bool byMember = WalkByMember(only, extent);
  std::vector<uint32_t> members;
  if (byMember) {
    members.reserve(size_t(only->PopCount()));
    for (int32_t m = only->NextMember(int32_t(std::min<uint32_t>(from, extent))); m >= 0 && uint32_t(m) < extent;
         m = only->NextMember(m + 1))
      members.push_back(uint32_t(m));
  }
  if (next != nullptr) *next = extent;
  for (size_t k = 0;; ++k) {
    // A scan of a large table is one long step for its caller: the engine's pulse may run
    // between two records. The callback may read or write the table, so the block, the run
    // of the slot map and the extent are found again after it; a record count it changed
    // makes the slot-map check fail, and the caller then finds the records through key 0.
    if (gEnginePulse != nullptr && EnginePulseDue(1)) {
      EnginePulseNow();
      block = nullptr;
      blockPosition = 0;
      blockError = noErr;
      runLeft = 0;
      extent = fileHdr->GetNumSlots();
      if (next != nullptr) *next = extent;
    }
    uint32_t slot = 0;
    tFilepos position = 0;
    if (byMember) {
      if (k >= members.size()) break;
      PrefetchMembers(members, k);
      slot = members[k];
      position = packMan->GetBlockAddrForSlot(slot);
      if (position == 0) continue;
    } else {
      if (uint64_t(from) + k >= extent) break;
      slot = from + uint32_t(k);
      if (runLeft == 0) run = packMan->BlockAddrsFrom(slot, &runLeft);
      if (runLeft > 0) {
        position = *run++;
        --runLeft;
      }
      if (position == 0) continue;
      if (records != nullptr) ++*records;
      if (only != nullptr && !only->Test(int32_t(slot))) continue;
    }
    if (position != blockPosition || block == nullptr) {
      blockPosition = position;
      blockError = file->GetCacheBufferPtr(position, false, &block);
      if (blockError == noErr) blockError = CheckTableBlock(position, block);
      if (blockError != noErr) block = nullptr, blockPosition = 0;  // tried again, as a read would
      stamp = block != nullptr ? file->LineStamp(position) : 0;
      cursor = kBlockHdrSize;
      // The cache mostly holds a table's blocks one after another, as they were read: the
      // next one is asked for now, so that it is at hand when this one is done (a hint,
      // which cannot fault however wrong).
      if (block != nullptr) __builtin_prefetch(block + size);
    }
    OSErr error = blockError;
    const unsigned char* image = nullptr;
    if (block != nullptr && byMember) {
      // Far apart in the block: found through the places images were last seen at.
      image = FindImage(position, block, slot);
    } else if (block != nullptr) {
      // Slots come in rising order, so an image the cursor passes for a lower slot is no
      // later slot's, and the image it stops at is the first of its slot in the block.
      uint16_t length = 0;
      uint32_t at = 0;
      while ((length = ImageLengthAt(block, size, cursor)) != 0 &&
             (at = LoadLittleEndian32(block + cursor + kPackedSlotAt)) < slot)
        cursor += length;
      if (length != 0 && at == slot) {
        image = block + cursor;
        cursor += length;
      } else {
        image = FindImage(position, block, slot);
      }
    }
    if (error == noErr && image == nullptr) {
      LogMissingImage(table, slot);
      error = 1;
    }
    if (!visit(slot, error == noErr ? image : nullptr, error, block, stamp)) {
      if (next != nullptr) *next = slot + 1;
      return true;
    }
  }
  return false;
}

void CLFile::DropOldestNotes() {
  int held = 0;
  tWalkNotes* oldest = nullptr;
  for (tWalkNotes& noted : walkNotes) {
    if (noted.bySlot == nullptr) continue;
    ++held;
    if (oldest == nullptr || noted.used < oldest->used) oldest = &noted;
  }
  if (held >= kMostNotedFields) oldest->Release();
}

void CLFile::tWalkNotes::Release() {
  FreeRunMemory(bySlot, room);
  bySlot = nullptr;
  count = room = 0;
}

bool CLFile::PrepareNotes(tWalkNotes& noted, size_t slots) {
  // A base well before the latest stamp (the lines now cached are named) with room for
  // billions after it; once the stamps reach the last quarter of what the base can name
  // the notes are made anew.
  constexpr uint64_t kBehind = uint64_t(1) << 31, kRenew = uint64_t(3) << 30;
  const uint64_t latest = CBlockFile::LatestLineStamp();
  if (noted.bySlot != nullptr && latest - noted.base >= kRenew) noted.Release();
  if (noted.bySlot == nullptr) noted.base = latest > kBehind ? latest - kBehind : 0;
  if (noted.count >= slots) return true;
  // Grown with room to spare, the new notes clear.
  size_t room = 0;
  void* grown = nullptr;
  try {
    grown = AllocateRunMemory((slots + slots / 8) * sizeof(tValueNote), &room);
  } catch (const std::bad_alloc&) {
    return false;  // walked without notes
  }
  const size_t kept = noted.count * sizeof(tValueNote);
  if (kept > 0) std::memcpy(grown, noted.bySlot, kept);
  // Memory from the system comes zeroed; a small block from the heap does not.
  if (room < kRunMemoryZeroedFrom) std::memset(static_cast<unsigned char*>(grown) + kept, 0, room - kept);
  noted.Release();
  noted.bySlot = static_cast<tValueNote*>(grown);
  noted.room = room;
  noted.count = room / sizeof(tValueNote);
  return true;
}

bool CLFile::ReadFieldsOfAll(const int16_t* wanted, int count, const CSet* only, void* fields,
                             FieldsVisitor visit, void* reference, const tStoredIntegerTest* test,
                             uint32_t from) {
  if (!packed) return false;
  for (int i = 0; i < count; ++i)
    if (wanted[i] < 4 || wanted[i] >= schema->fieldCount) return false;
  uint32_t records = 0;
  auto* out = static_cast<unsigned char*>(fields);
  auto clear = [&] {
    for (int i = 0; i < count; ++i) {
      const tFieldSchema& field = schema->fields[wanted[i]];
      std::memset(out + field.offset - kRecordHeaderSize, 0, field.length);
    }
  };
  std::optional<CPackedFieldsDecoder> own;
  CPackedFieldsDecoder* kept = nullptr;
  tWalkNotes* notes = nullptr;
  if (count == 1 && walkDepth == 0) {
    if (size_t(wanted[0]) >= walkDecoders.size()) {
      walkDecoders.resize(size_t(wanted[0]) + 1);
      walkNotes.resize(size_t(wanted[0]) + 1);
    }
    auto& slot = walkDecoders[size_t(wanted[0])];
    if (slot == nullptr)
      slot = std::make_unique<CPackedFieldsDecoder>(*schema, wanted, 1, uint32_t(recordLength) - kRecordHeaderSize);
    kept = slot.get();
    // Only a walk through most of the table notes: a narrowing to a few members would spend
    // more on the notes than they save.
    if (!WalkByMember(only, fileHdr->GetNumSlots())) {
      tWalkNotes& noted = walkNotes[size_t(wanted[0])];
      if (noted.bySlot == nullptr) DropOldestNotes();
      if (PrepareNotes(noted, fileHdr->GetNumSlots())) notes = &noted;
      noted.used = ++walks;
    }
  } else {
    kept = &own.emplace(*schema, wanted, count, uint32_t(recordLength) - kRecordHeaderSize);
  }
  CPackedFieldsDecoder& decoder = *kept;
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(++d) {}
    ~Depth() { --depth; }
  } depth(walkDepth);
  // The value from where the last walk found it while the block is as it was; else walked
  // whole, and noted when the decoder saw the values whole.
  auto decode = [&](uint32_t slot, const unsigned char* image, const unsigned char* block,
                    uint64_t stamp) {
    const uint64_t since = notes != nullptr ? stamp - notes->base : 0;
    // A stamp at or below the base, or too far above it, is not one the notes can name.
    if (notes == nullptr || slot >= notes->count || since - 1 >= UINT32_MAX)
      return DecodeFields(image, decoder, out);
    tValueNote& note = notes->bySlot[slot];
    const auto at = uint32_t(image - block);
    if (note.stamp == uint32_t(since) && note.image == at)
      return DecodeFields(image, decoder, out, note.value);
    OSErr error = DecodeFields(image, decoder, out);
    const uint32_t place = decoder.SeenPlace();
    note = {};
    if (error == noErr && place != CPackedFieldsDecoder::kPlaceUnknown && at <= UINT16_MAX &&
        place <= UINT16_MAX)
      note = {uint32_t(since), uint16_t(at), uint16_t(place)};
    return error;
  };
  auto each = [&](uint32_t slot, const unsigned char* image, OSErr error,
                  const unsigned char* block, uint64_t stamp) {
    if (error == noErr) error = decode(slot, image, block, stamp);
    if (error != noErr) clear();
    else if (test != nullptr && !test->Passes(out)) return true;
    visitedImage = error == noErr ? image : nullptr;
    visitedFields = out;
    visitedDecoder = &decoder;
    return visit(slot, error, reference);
  };
  bool ended = WalkImages(from, only, &records, nullptr, each);
  visitedImage = nullptr;
  visitedFields = nullptr;
  visitedDecoder = nullptr;
  return ended || WalkByMember(only, fileHdr->GetNumSlots()) || from > 0 || records == FileSize();
}

uint32_t CLFile::VisitImages(uint32_t from, const CSet* only, ImageVisitor visit, void* reference) {
  uint32_t next = from;
  if (!packed) return next;
  WalkImages(from, only, nullptr, &next,
             [&](uint32_t slot, const unsigned char* image, OSErr, const unsigned char*, uint64_t) {
               return image == nullptr || visit(slot, image, reference);
             });
  return next;
}

OSErr CLFile::ReadVisitedField(int16_t n) {
  const tFieldSchema& field = Field(n);
  if (visitedFields == nullptr || n < 4) return paramErr;
  unsigned char* out = visitedFields;
  OSErr error = 1;
  // From where the visit's decode saw the value, else from the whole image again.
  if (visitedImage != nullptr && visitedDecoder != nullptr && visitedDecoder->DecodeSeen(n, out, &error)) {
    if (error != noErr) std::memset(out + field.offset - kRecordHeaderSize, 0, field.length);
    return error;
  }
  if (size_t(n) >= fieldDecoders.size()) fieldDecoders.resize(size_t(n) + 1);
  if (fieldDecoders[size_t(n)] == nullptr)
    fieldDecoders[size_t(n)] =
        std::make_unique<CPackedFieldsDecoder>(*schema, &n, 1, uint32_t(recordLength) - kRecordHeaderSize);
  if (visitedImage != nullptr) error = DecodeFields(visitedImage, *fieldDecoders[size_t(n)], out);
  if (error != noErr) std::memset(out + field.offset - kRecordHeaderSize, 0, field.length);
  return error;
}

uint32_t CLFile::VisitedSequenceNumber() const {
  return visitedImage != nullptr ? LoadLittleEndian32(visitedImage + kPackedSequenceAt) : 0;
}

OSErr CLFile::RewriteSlotHeaders(uint32_t block, uint32_t ordinal) {
  if (packed) QS_FAIL("RewriteSlotHeaders of a packed table");
  int16_t perBlock = storage->SlotsPerBlock();
  OSErr result = noErr;
  for (int16_t s = 0; s < perBlock; ++s) {
    if (OSErr error = Seek(storage->GetSlotAddr(block, uint16_t(s)))) return error;
    OSErr error = Read(nullptr);
    if (error != noErr && error != 1) return error;
    Restamp();
    Header().Slot = ordinal * uint32_t(perBlock) + uint32_t(s);
    result = Write(nullptr, kWriteNormal, false, 0, 0);
  }
  return result;
}

// ---- Full re-index ----------------------------------------------------------------------

// Enters the loaded record into every index, its key strings cut to fit first.
OSErr CLFile::IndexLoadedRecord(bool* cut) {
  *cut = false;
  uint32_t sequence = Header().SequenceNumber;
  if (sequence >= fileHdr->GetSeqNum()) fileHdr->SetSeqNum(sequence + 1);
  for (int16_t j = 0; j < schema->fieldCount; ++j) {
    const tFieldSchema& field = schema->fields[j];
    if (!(field.flags & kFieldIndexed)) continue;
    if (CutKeyString(j)) *cut = true;
    if (OSErr error = keys[field.keyNumber]->Insert(sysBuf.get() + field.offset, address, Header().Slot))
      return error;
  }
  return noErr;
}

OSErr CLFile::ReBuildBlock(uint32_t block) {
  uint32_t size = file->BlockSize();
  tBlockHdr hdr;
  if (OSErr error = file->ReadHdr(block, &hdr)) return error;
  if (packed || hdr.signature != kDataBlockSig || hdr.word != uint16_t(table))
    return TableDamaged("re-indexing a block that is not the table's", block * size);
  fileHdr->IncrNumBlocks();
  int16_t perBlock = storage->SlotsPerBlock();
  for (int16_t s = 0; s < perBlock; ++s) {
    if (OSErr error = Seek(storage->GetSlotAddr(block, uint16_t(s)))) return error;
    OSErr error = Read(nullptr);
    if (error == 1) continue;  // a free slot
    if (error != noErr) return error;
    fileHdr->IncrNumRecs();
    bool cut = false;
    if (OSErr error = IndexLoadedRecord(&cut)) return error;
    if (cut) {
      if (OSErr error = Write(nullptr, kWriteNormal, false, 0, 0)) return error;
    }
  }
  ++changeCount;
  return noErr;
}

OSErr CLFile::ReBuildPackedBlock(uint32_t block) {
  uint32_t size = file->BlockSize();
  tFilepos position = block * size;
  unsigned char* cached = nullptr;
  if (OSErr error = file->GetCacheBufferPtr(position, false, &cached)) return error;
  if (!packed || LoadLittleEndian16(cached) != kPackedDataBlockSig || LoadLittleEndian16(cached + 2) != uint16_t(table))
    return TableDamaged("re-indexing a block that is not the table's", position);
  // Inserting keys goes through the block cache, which may reuse the block's line.
  std::vector<unsigned char> copy(cached, cached + size);
  fileHdr->IncrNumBlocks();
  uint32_t offset = kBlockHdrSize;
  while (offset + kPackedHeaderLength <= size) {
    const unsigned char* image = copy.data() + offset;
    uint16_t word = LoadLittleEndian16(image + kPackedFormatAt);
    if (word == 0 || (word & kPackedRecordMarkMask) != kPackedRecordMark) break;
    uint16_t length = LoadLittleEndian16(image + kPackedLengthAt);
    if (length < kPackedHeaderLength || length > size - offset)
      return TableDamaged("a packed record of an impossible length", position + offset);
    uint32_t slot = LoadLittleEndian32(image + kPackedSlotAt);
    offset += length;
    if (slot & kPackedAddressBit) return TableDamaged("a packed record's slot number is impossible", position);
    if (packMan->GetBlockAddrForSlot(slot) != position)
      return TableDamaged("a packed record's slot is mapped to another block", position);
    fileHdr->IncrNumRecs();
    Seek(0);
    Seek(slot | kPackedAddressBit);
    OSErr error = Read(nullptr);
    if (error == 1) return TableDamaged("a packed record missing from its block", position);
    if (error != noErr) return error;
    bool cut = false;
    if (OSErr error = IndexLoadedRecord(&cut)) return error;
    // The stored image holds a key longer than its field allows.
    if (cut) return TableDamaged("reindexing wanted to write record!", position);
  }
  ++changeCount;
  return noErr;
}

std::string CLFile::ReadFullText() {
  std::string text;
  if (!packed || address == 0) return text;
  unsigned char *block = nullptr, *found = nullptr;
  if (LocateImage(false, &block, &found) != noErr) return text;
  uint16_t length = LoadLittleEndian16(found + kPackedLengthAt);
  uint32_t room = file->BlockSize() - uint32_t(found - block);
  if (length > room) return text;
  // Naming a colour may read other tables, and with them the cache this block lies in.
  std::vector<unsigned char> image(found, found + length);
  AppendFullText(image.data(), text);
  return text;
}

void CLFile::AppendFullText(const unsigned char* image, std::string& text) const {
  uint16_t format = LoadLittleEndian16(image + kPackedFormatAt);
  uint16_t length = LoadLittleEndian16(image + kPackedLengthAt);
  if ((format & kPackedRecordMarkMask) != kPackedRecordMark || length < kPackedHeaderLength) return;
  bool savedIsoDates = schm_scan_use_iso_dates;
  schm_scan_use_iso_dates = true;
  int16_t colourField = FileHasColourField(table);
  CTaggedValueWalker walker(format, image + kPackedHeaderLength, length - kPackedHeaderLength);
  tTaggedValue value;
  int previous = -1;
  while (walker.Next(value)) {
    if (value.field != previous) text += ' ';
    previous = value.field;
    if (value.field >= schema->fieldCount) continue;
    const tFieldSchema& field = schema->fields[value.field];
    if (field.flags & (kFieldHidden | kFieldSecret)) continue;
    if ((format & kPackedBinaryDates) && (field.type == kDate || field.type == kTime) && value.text[0] == 4) {
      Str255 shown;
      uint32_t date = LoadLittleEndian32(value.text + 1);
      schm_print_safe(field, shown, &date);
      text.append(reinterpret_cast<const char*>(shown + 1), shown[0]);
    } else if (field.type == kShort && colourField != 0 && value.field == colourField) {
      Str255 shown;
      int colour = 0;
      const char* digits = reinterpret_cast<const char*>(value.text + 1);
      std::from_chars(digits, digits + value.text[0], colour);
      gColourNamer(int16_t(colour), shown, table);
      text.append(reinterpret_cast<const char*>(shown + 1), shown[0]);
    } else {
      text.append(reinterpret_cast<const char*>(value.text + 1), value.text[0]);
    }
  }
  schm_scan_use_iso_dates = savedIsoDates;
}
