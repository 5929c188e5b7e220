// The super block and the application area.
//
// Block 0, SUPER; integers little-endian (the block's checksum field aside):
//    0  u16  0xABC0       2  u16  0          4  u32  0         8  u32  block checksum
//   12  u8   version 2   13  u8   block-size code: 0 4096, 1 8192, 2 16384, 3 32768
//   14  u32  AUXAPPL block position (0: none)
//   18  u32  first free index page (0: none)
//   22  u16  F file headers (at most 35)     24  u16  K key headers (at most 120)
//   26  u32  first block of the blob chain   30  u32  blocks in the file
//   34  F × 22: table u16, blocks u32, free-slot head u32, sequence counter u32,
//               records u32, slots issued u32
//   then K × 10: table u16, field u16, root page u32, height s16
//   then u32 schema checksum (adler32crc of each indexed field's length and type)
//
// The application area starts at offset 12 of block 1 (APPL) and goes on in the AUXAPPL
// block: area offset o ≤ B − 12 is at B + 12 + o, a larger one at AUXAPPL + o − (B − 12).
// Offsets B − 12 to B − 1 would fall on the overflow block's header and are never used.
//
// Everything read from block 0 is checked before it is used, so that a damaged document is
// refused with a code rather than steering a later read or write outside the file.
#include "database/superblock.h"

#include <cstring>

#include "database/byteorder.h"
#include "foundation/bytes/adler32crc.h"
#include "foundation/bytes/bigendian.h"
#include "foundation/core/fail.h"
#include "schema/schema.h"
#include "platform/files.h"

bool gForceReindex = false;
bool gIndexesFoundBad = false;

namespace {

constexpr uint8_t kFormatVersion = 2;
constexpr uint32_t kFixedPart = 34;
constexpr uint32_t kFileHdrSize = 22;
constexpr uint32_t kKeyHdrSize = 10;
constexpr uint32_t kLargestSuper =
    kFixedPart + kFileHdrSize * kMaxFileHdrs + kKeyHdrSize * kMaxKeyHdrs + 4;
static_assert(kLargestSuper <= kMinBlockSize, "the super block fits the smallest block");

uint8_t BlockSizeCode(uint32_t size) {
  return size == 8192 ? 1 : size == 16384 ? 2 : size == 32768 ? 3 : 0;
}

uint32_t SumField(uint32_t sum, const tFieldSchema& field) {
  unsigned char bytes[4];
  StoreLittleEndian16(bytes, field.length);
  StoreLittleEndian16(bytes + 2, field.type);
  return adler32crc(sum, bytes, 4);
}

// A position in a block the document can own (not blocks 0 and 1) and inside the file.
bool InDataBlock(tFilepos position, uint32_t blockSize, uint32_t totalBlocks) {
  uint32_t block = position / blockSize;
  return block >= 2 && block < totalBlocks && position % blockSize >= kBlockHdrSize;
}

void WriteApplHeader(CBlockFile* file, tFilepos at, uint16_t signature, OSErr* error) {
  if (*error != noErr) return;
  unsigned char header[kBlockHdrSize] = {};
  StoreLittleEndian16(header, signature);
  *error = file->WriteSomeCached(at, header, kBlockHdrSize);
}

}  // namespace

// --- Headers ---

void CFileHdr::IFileHdr(int16_t tableNumber) {
  table = tableNumber;
  numSlots = 0;
  Reset();
}

void CFileHdr::Reset() {
  CHdr::Reset();
  seqNum = 1;
  numRecs = 0;
  numBlocks = 0;
}

void CKeyHdr::IKeyHdr(int16_t tableNumber, int16_t fieldNumber) {
  table = tableNumber;
  field = fieldNumber;
  Reset();
}

// --- The super block ---

void CSuperBlock::ISuperBlock(CBlockFile* blockFile, const tSchema* layout) {
  file = blockFile;
  schema = layout;
  version = kFormatVersion;
  freeHead = auxAppl = 0;
  numBlocks = blobHead = checksum = 0;
  DisposeHeaders();
  file->SetSuperBlock(this);
}

void CSuperBlock::Dispose() {
  DisposeHeaders();
  if (file != nullptr && file->GetSuperBlock() == this) file->SetSuperBlock(nullptr);
  CHdr::Dispose();
}

void CSuperBlock::DisposeHeaders() {
  for (uint16_t i = 0; i < numFiles; ++i) fileHdrs[i]->Dispose();
  for (uint16_t i = 0; i < numKeys; ++i) keyHdrs[i]->Dispose();
  numFiles = numKeys = 0;
}

CFileHdr* CSuperBlock::FindFileHdr(int16_t table) const {
  for (uint16_t i = 0; i < numFiles; ++i)
    if (fileHdrs[i]->table == table) return fileHdrs[i];
  return nullptr;
}

CKeyHdr* CSuperBlock::FindKeyHdr(int16_t table, int16_t field) const {
  for (uint16_t i = 0; i < numKeys; ++i)
    if (keyHdrs[i]->table == table && keyHdrs[i]->field == field) return keyHdrs[i];
  return nullptr;
}

CFileHdr* CSuperBlock::AppendFileHdr(int16_t table) {
  auto* hdr = new CFileHdr;
  hdr->IFileHdr(table);
  fileHdrs[numFiles++] = hdr;
  return hdr;
}

CKeyHdr* CSuperBlock::AppendKeyHdr(int16_t table, int16_t field) {
  auto* hdr = new CKeyHdr;
  hdr->IKeyHdr(table, field);
  keyHdrs[numKeys++] = hdr;
  return hdr;
}

CFileHdr* CSuperBlock::GetFileHdr(int16_t table) {
  if (CFileHdr* hdr = FindFileHdr(table)) return hdr;
  if (numFiles > schema->tableCount || numFiles >= kMaxFileHdrs) QS_FAIL("panic: too many fHdrs");
  return AppendFileHdr(table);
}

CKeyHdr* CSuperBlock::GetKeyHdr(int16_t table, int16_t field) {
  if (CKeyHdr* hdr = FindKeyHdr(table, field)) return hdr;
  if (numKeys >= kMaxKeyHdrs) QS_FAIL("panic: too many kHdrs");
  return AppendKeyHdr(table, field);
}

uint16_t CSuperBlock::DropUnindexedKeyHdrs() {
  uint16_t kept = 0;
  for (uint16_t i = 0; i < numKeys; ++i) {
    CKeyHdr* hdr = keyHdrs[i];
    bool indexed = hdr->table >= 0 && hdr->table < schema->tableCount && hdr->field >= 0 &&
                   hdr->field < schema->tables[hdr->table].fieldCount &&
                   (schema->tables[hdr->table].fields[hdr->field].flags & kFieldIndexed);
    if (indexed)
      keyHdrs[kept++] = hdr;
    else
      hdr->Dispose();
  }
  uint16_t dropped = uint16_t(numKeys - kept);
  for (uint16_t i = kept; i < numKeys; ++i) keyHdrs[i] = nullptr;
  numKeys = kept;
  return dropped;
}

bool CSuperBlock::CompleteHeaders() {
  checksum = 0;
  for (int16_t t = 0; t < schema->tableCount; ++t) {
    if (FindFileHdr(t) == nullptr) {
      if (numFiles > schema->tableCount || numFiles >= kMaxFileHdrs) return false;
      AppendFileHdr(t);
    }
    const tFileSchema& table = schema->tables[t];
    for (int16_t f = 0; f < table.fieldCount; ++f) {
      if (!(table.fields[f].flags & kFieldIndexed)) continue;
      if (FindKeyHdr(t, f) == nullptr) {
        if (numKeys >= kMaxKeyHdrs) return false;
        AppendKeyHdr(t, f);
      }
      checksum = SumField(checksum, table.fields[f]);
    }
  }
  return true;
}

OSErr CSuperBlock::MakeDocument() {
  tBlockHdr hdr;
  hdr.signature = kSuperBlockSig;
  uint32_t block = 0;
  if (OSErr error = file->Alloc(hdr, &block)) return error;
  if (OSErr error = WriteHeaders()) return error;
  hdr.signature = kApplBlockSig;
  return file->Alloc(hdr, &block);
}

// The positions and counts of block 0 that later reads and writes would follow.
OSErr CSuperBlock::RefuseLayout(uint32_t totalBlocks) const {
  uint32_t size = file->BlockSize();
  if (auxAppl != 0 && (auxAppl % size != 0 || !InDataBlock(auxAppl + kBlockHdrSize, size, totalBlocks)))
    return kTooFewBlocksErr;
  if (freeHead != 0) {
    uint32_t within = freeHead % size;
    if (!InDataBlock(freeHead, size, totalBlocks) || (within - kBlockHdrSize) % kIndexPageSize != 0 ||
        within - kBlockHdrSize + kIndexPageSize > size - kBlockHdrSize)
      return kTooFewBlocksErr;
  }
  if (blobHead != 0 && (blobHead < 2 || blobHead >= totalBlocks)) return kTooFewBlocksErr;
  for (uint16_t i = 0; i < numFiles; ++i) {
    const CFileHdr* hdr = fileHdrs[i];
    if (hdr->freeHead != 0 && !InDataBlock(hdr->freeHead, size, totalBlocks)) return kTooFewBlocksErr;
    if (hdr->numSlots > MostSlotNumbers(totalBlocks, size)) return kTooFewBlocksErr;
  }
  return noErr;
}

OSErr CSuperBlock::ReadHeaders() {
  uint32_t length = 0;
  if (OSErr error = file->GetLength(&length)) return error;
  checksum = 0;
  DisposeHeaders();
  if (length == 0) return MakeDocument();

  unsigned char raw[kFixedPart];
  OSErr error = file->SetMark(0, fsFromStart);
  if (error == noErr) error = file->ReadSome(raw, kFixedPart);
  if (error == eofErr) return kNotADocumentErr;
  if (error != noErr) return error;
  if (LoadLittleEndian16(raw) != kSuperBlockSig && LoadBigEndian16(raw) != kSuperBlockSig)
    return raw[0] == 'R' && raw[1] == 'D' ? kBackupArchiveErr : kNotADocumentErr;
  static const uint32_t kSizes[] = {4096, 8192, 16384, 32768};
  if (raw[13] < 4) file->SetBlockSize(kSizes[raw[13]]);

  unsigned char block[kLargestSuper];
  // Through the cache, which turns a legacy big-endian block little-endian.
  if (OSErr error = file->ReadSomeCached(0, block, kFixedPart)) return error;
  if (LoadLittleEndian16(block) != kSuperBlockSig) return kNotADocumentErr;
  version = int8_t(block[12]);
  auxAppl = LoadLittleEndian32(block + 14);
  freeHead = LoadLittleEndian32(block + 18);
  uint16_t files = LoadLittleEndian16(block + 22);
  uint16_t keys = LoadLittleEndian16(block + 24);
  blobHead = LoadLittleEndian32(block + 26);
  numBlocks = LoadLittleEndian32(block + 30);

  uint32_t totalBlocks = length / file->BlockSize();
  if (totalBlocks < numBlocks) return kTooFewBlocksErr;
  if (files > kMaxFileHdrs || keys > kMaxKeyHdrs) return kTooManyHeadersErr;
  if (version > kFormatVersion) return kNewerFormatErr;

  uint32_t end = kFixedPart + kFileHdrSize * files + kKeyHdrSize * keys;
  if (OSErr error = file->ReadSomeCached(0, block, end + 4)) return error;
  for (uint16_t i = 0; i < files; ++i) {
    const unsigned char* at = block + kFixedPart + kFileHdrSize * i;
    CFileHdr* hdr = AppendFileHdr(int16_t(LoadLittleEndian16(at)));
    hdr->numBlocks = LoadLittleEndian32(at + 2);
    hdr->freeHead = LoadLittleEndian32(at + 6);
    hdr->seqNum = LoadLittleEndian32(at + 10);
    hdr->numRecs = LoadLittleEndian32(at + 14);
    hdr->numSlots = LoadLittleEndian32(at + 18);
  }
  for (uint16_t i = 0; i < keys; ++i) {
    const unsigned char* at = block + kFixedPart + kFileHdrSize * files + kKeyHdrSize * i;
    CKeyHdr* hdr = AppendKeyHdr(int16_t(LoadLittleEndian16(at)), int16_t(LoadLittleEndian16(at + 2)));
    hdr->root = LoadLittleEndian32(at + 4);
    hdr->height = int16_t(LoadLittleEndian16(at + 8));
  }
  error = RefuseLayout(totalBlocks);
  if (error == noErr && !CompleteHeaders()) error = kTooManyHeadersErr;
  if (error != noErr) {
    DisposeHeaders();
    return error;
  }
  if (keys != schema->keyTotal) gForceReindex = true;
  // A version 1 super block carries no checksum worth comparing.
  if (version == kFormatVersion && LoadLittleEndian32(block + end) != checksum) gForceReindex = true;
  return noErr;
}

OSErr CSuperBlock::WriteHeaders() {
  unsigned char block[kLargestSuper] = {};
  StoreLittleEndian16(block, kSuperBlockSig);
  block[12] = kFormatVersion;
  block[13] = BlockSizeCode(file->BlockSize());
  StoreLittleEndian32(block + 14, auxAppl);
  StoreLittleEndian32(block + 18, freeHead);
  StoreLittleEndian16(block + 22, numFiles);
  StoreLittleEndian16(block + 24, numKeys);
  StoreLittleEndian32(block + 26, blobHead);
  StoreLittleEndian32(block + 30, numBlocks);
  unsigned char* at = block + kFixedPart;
  for (uint16_t i = 0; i < numFiles; ++i, at += kFileHdrSize) {
    const CFileHdr* hdr = fileHdrs[i];
    StoreLittleEndian16(at, uint16_t(hdr->table));
    StoreLittleEndian32(at + 2, hdr->numBlocks);
    StoreLittleEndian32(at + 6, hdr->freeHead);
    StoreLittleEndian32(at + 10, hdr->seqNum);
    StoreLittleEndian32(at + 14, hdr->numRecs);
    StoreLittleEndian32(at + 18, hdr->numSlots);
  }
  for (uint16_t i = 0; i < numKeys; ++i, at += kKeyHdrSize) {
    const CKeyHdr* hdr = keyHdrs[i];
    StoreLittleEndian16(at, uint16_t(hdr->table));
    StoreLittleEndian16(at + 2, uint16_t(hdr->field));
    StoreLittleEndian32(at + 4, hdr->root);
    StoreLittleEndian16(at + 8, uint16_t(hdr->height));
  }
  // Headers made now are written by the next call; the checksum covers the whole schema.
  if (!CompleteHeaders()) QS_FAIL("panic: too many fHdrs");
  StoreLittleEndian32(at, checksum);
  at += 4;
  return file->WriteSomeCached(0, block, uint32_t(at - block));
}

// --- The application area ---

OSErr CSuperBlock::ApplPosition(uint32_t offset, uint32_t length, tFilepos* position) const {
  uint32_t size = file->BlockSize();
  uint64_t end = uint64_t(offset) + length;
  if (end <= size - kBlockHdrSize) {
    *position = size + kBlockHdrSize + offset;
    return noErr;
  }
  if (offset >= size && end <= 2 * uint64_t(size) - kBlockHdrSize) {
    *position = auxAppl == 0 ? 0 : auxAppl + (offset - (size - kBlockHdrSize));
    return noErr;
  }
  return paramErr;
}

OSErr CSuperBlock::ReadAppl(void* bytes, uint32_t offset, uint32_t length) {
  tFilepos position = 0;
  if (OSErr error = ApplPosition(offset, length, &position)) return error;
  if (position == 0) {
    std::memset(bytes, 0, length);
    return noErr;
  }
  return file->ReadSomeCached(position, bytes, length);
}

OSErr CSuperBlock::WriteAppl(const void* bytes, uint32_t offset, uint32_t length) {
  tFilepos position = 0;
  if (OSErr error = ApplPosition(offset, length, &position)) return error;
  uint32_t size = file->BlockSize();
  OSErr error = noErr;
  WriteApplHeader(file, size, kApplBlockSig, &error);
  if (error == noErr && uint64_t(offset) + length > size - kBlockHdrSize) {
    if (auxAppl == 0) {
      tBlockHdr hdr;
      hdr.signature = kAuxApplBlockSig;
      uint32_t block = 0;
      error = file->Alloc(hdr, &block);
      if (error == noErr) auxAppl = block * size;
    } else {
      WriteApplHeader(file, auxAppl, kAuxApplBlockSig, &error);
    }
    if (error == noErr) error = ApplPosition(offset, length, &position);
  }
  if (error == noErr) error = file->WriteSomeCached(position, bytes, length);
  return error;
}
