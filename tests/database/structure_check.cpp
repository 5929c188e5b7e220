// The structural check: one pass over the blocks collects the records of every table and
// the free slots; the free lists and the index trees are then walked and compared with them.
#include "structure_check.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "database/blockfile.h"
#include "database/byteorder.h"
#include "database/filesys.h"
#include "database/packedrecord.h"
#include "database/pagecache.h"
#include "database/slotstorage.h"
#include "database/superblock.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "schema/fieldvalues.h"
#include "schema/schema.h"

namespace qs_test {

namespace {

// Checks a document by collecting facts first and comparing afterwards. The block scan fills one
// state per table and the set of index pages. Each table's records are then sorted, so that the
// index walks can look them up by address, and each walk marks the pages it reaches. The free page
// list comes last, because it is held against those marks. What is wrong is added to one shared
// list of texts, and the check goes on wherever the data still allows it.
constexpr uint32_t kInUse = 0xFFFFFFFF;
// A page item starts with a 4-byte child and a 4-byte record address; the key follows them.
constexpr uint32_t kItemKeyAt = 8;
// Items start here. Before them the page holds its item count at 0, the leftmost child at 2 and,
// in a leaf, the previous and next leaf at 6 and 10.
constexpr uint32_t kPageHeader = 14;

// A record as the indexes must show it: only its indexed fields' values are kept (in
// TableState::keys), since whole images of a large table take hundreds of megabytes.
struct Record {
  // The file position of the slot in fixed storage, or the slot number with kPackedAddressBit set
  // in packed storage.
  tPRec address;
  uint32_t slot;
  size_t keysAt;  // its indexed fields' values in TableState::keys
};

// What is known of one table. Run sets the lengths and offsets from the schema, the scan adds
// blocks, records and slots, and CheckTable then compares them with the headers and indexes.
struct TableState {
  const CheckedTable* table = nullptr;
  // The sum of all field lengths in the schema, which includes the record header, so it is also
  // the distance from one fixed slot to the next.
  uint32_t recordLength = 0;
  uint32_t blocks = 0;
  // The numbers found in the table's block headers, kept only to notice one that occurs twice.
  std::set<uint32_t> blockNumbers;
  // The indexed fields in field order, each with where its value lies in a record's kept bytes.
  std::vector<std::pair<int16_t, uint32_t>> indexed;
  uint32_t keptLength = 0;
  // Grows in scan order and is not moved by sorting; records refer to it by offset, since pointers
  // would dangle when it grows.
  std::vector<unsigned char> keys;
  // By address once the blocks are scanned; a repeated address keeps the last record found.
  std::vector<Record> records;
  std::set<tFilepos> freeSlots;     // fixed slots not in use
  std::map<uint32_t, tFilepos> packedSlots;  // slot → block position
};

// One run of the check. It keeps a reference to its input, which must outlive it, and its sets are
// not cleared, so each check needs a new object.
class Checker {
 public:
  explicit Checker(const StructureInput& in) : in(in), size(in.file->BlockSize()) {}

  std::vector<std::string> Run() {
    // A failed flush is only reported; the check then continues with what the block cache holds.
    if (OSErr error = in.cache->Flush()) Problem("the page cache cannot be flushed: " + std::to_string(error));
    total = in.file->TotalBlocks();
    for (const CheckedTable& table : in.tables) {
      TableState& state = states[table.number];
      state.table = &table;
      for (int16_t f = 0; f < table.schema->fieldCount; ++f) {
        const tFieldSchema& field = table.schema->fields[f];
        state.recordLength += field.length;
        if (field.flags & kFieldIndexed) {
          // The offset is the running total before this field is added: indexed fields of 4 and 32
          // bytes get offsets 0 and 4, and keptLength ends at 36.
          state.indexed.emplace_back(f, state.keptLength);
          state.keptLength += field.length;
        }
      }
    }
    if (in.wholeDocument && in.super->GetNumBlocks() != total)
      Problem("super block counts " + std::to_string(in.super->GetNumBlocks()) + " blocks, the file has " +
              std::to_string(total));
    ScanBlocks();
    // Sorting has to come before CheckTable, since FindRecord searches the records by bisection.
    for (auto& [number, state] : states) {
      SortRecords(state);
      CheckTable(state);
    }
    // These indexes have no records to compare with, so only their shape, order and item count are
    // checked. Their pages are marked as used too, which is why this precedes the free page list.
    for (const CheckedKey& key : in.keys) {
      std::string name = "index " + std::to_string(key.table) + "." + std::to_string(key.field);
      size_t items = WalkIndex(name, key.table, key.field, *key.schema).items.size();
      if (items != key.items)
        Problem(name + ": " + std::to_string(items) + " items, " + std::to_string(key.items) + " expected");
    }
    CheckFreePages();
    if (in.wholeDocument) {
      // If the walk of the free page list stopped early, freePages is empty, and the pages that
      // are free are then listed here as well.
      for (tPPtr page : indexPages)
        if (!usedPages.count(page) && !freePages.count(page))
          Problem("index page " + std::to_string(page) + " is in no tree and not free");
    }
    return problems;
  }

 private:
  void Problem(const std::string& text) { problems.push_back(text); }

  // Fills bytes with the whole of block b. On a failed read the problem is noted and false is
  // returned, and bytes must not be used.
  bool ReadBlock(uint32_t b, std::vector<unsigned char>& bytes) {
    bytes.resize(size);
    if (OSErr error = in.file->ReadSomeCached(b * size, bytes.data(), size)) {
      Problem("block " + std::to_string(b) + " cannot be read: " + std::to_string(error));
      return false;
    }
    return true;
  }

  void ScanBlocks() {
    std::vector<unsigned char> block;
    // Block 0 is the super block and is reached through in.super, so the scan starts behind it.
    for (uint32_t b = 1; b < total; ++b) {
      if (!ReadBlock(b, block)) continue;
      tBlockHdr hdr;
      LoadBlockHdr(block.data(), &hdr);
      std::string where = "block " + std::to_string(b);
      if (b == 1 && in.wholeDocument && hdr.signature != kApplBlockSig) Problem(where + " is not the application area");
      switch (hdr.signature) {
        case kIndexBlockSig:
          // Enters the file position of each page that fits completely behind the block header; a
          // shorter rest at the end is left out. Roots, child links and list links use the same
          // positions, so they can be looked up directly.
          for (uint32_t k = 0; kBlockHdrSize + (k + 1) * kPageSize <= size; ++k)
            indexPages.insert(b * size + kBlockHdrSize + k * kPageSize);
          break;
        case kDataBlockSig:
        case kPackedDataBlockSig: {
          // The header word holds the table number. It is looked up with find because indexing the
          // map would create a state that has no table pointer.
          auto it = states.find(int16_t(hdr.word));
          if (it == states.end()) {
            if (in.wholeDocument) Problem(where + " belongs to no table: " + std::to_string(hdr.word));
            break;
          }
          TableState& state = it->second;
          ++state.blocks;
          // Block numbers must differ within a table, since in fixed storage the record numbers
          // are computed from them.
          if (!state.blockNumbers.insert(hdr.number).second)
            Problem(where + " repeats its table's block number " + std::to_string(hdr.number));
          // The block has been counted for its table by now, but its contents are not read, as
          // they would be taken for the wrong layout.
          if ((hdr.signature == kPackedDataBlockSig) != in.packed) {
            Problem(where + " is of the other storage kind");
            break;
          }
          if (in.packed)
            ScanPacked(state, b, hdr, block);
          else
            ScanFixed(state, b, hdr, block);
          break;
        }
        case kBlobBlockSig:
        case kApplBlockSig:
        case kAuxApplBlockSig:
          break;
        default:
          if (in.wholeDocument) Problem(where + " has an unknown signature");
      }
    }
  }

  // Sorts the slots of a fixed block into free ones and records. A slot is in use exactly when its
  // FREE word is kInUse; otherwise that word is the link to the next free slot, which
  // CheckFreeSlots follows.
  void ScanFixed(TableState& state, uint32_t b, const tBlockHdr& hdr, const std::vector<unsigned char>& block) {
    uint32_t length = state.recordLength;
    uint32_t perBlock = (size - kBlockHdrSize) / length;
    for (uint32_t k = 0; k < perBlock; ++k) {
      tFilepos position = b * size + kBlockHdrSize + k * length;
      const unsigned char* slot = block.data() + kBlockHdrSize + k * length;
      tRec header;
      // Copied, not cast, because a slot may start at an address that is not aligned for tRec.
      std::memcpy(&header, slot, sizeof header);
      if (header.FREE != kInUse) {
        state.freeSlots.insert(position);
        continue;
      }
      // A record's number follows from its place: with 10 slots in a block, slot 3 of the table's
      // block number 2 holds record 23. A record with another number is reported but still kept
      // under the number it carries.
      if (header.Slot != hdr.number * perBlock + k)
        Problem("record at " + std::to_string(position) + " has record number " + std::to_string(header.Slot) +
                ", its place says " + std::to_string(hdr.number * perBlock + k));
      Keep(state, position, header.Slot, slot);
    }
  }

  // Goes through the images from the block header up to a zero word. Each image's length is the
  // only way to the next one, so the first image that makes no sense ends the scan of the block.
  void ScanPacked(TableState& state, uint32_t b, const tBlockHdr&, const std::vector<unsigned char>& block) {
    std::string where = "packed block " + std::to_string(b);
    uint32_t offset = kBlockHdrSize;
    uint32_t used = 0;
    for (;;) {
      if (offset + 2 > size) {
        Problem(where + " has no end word");
        return;
      }
      uint16_t word = LoadLittleEndian16(block.data() + offset);
      if (word == 0) break;
      // Only the marked bits are compared here; the whole word goes to the unpacking function
      // further down.
      if ((word & kPackedRecordMarkMask) != kPackedRecordMark) {
        Problem(where + " holds an unrecognised image at " + std::to_string(offset));
        return;
      }
      // The length is read only if a full image header fits into the block. Otherwise 0 stands in
      // for it and fails the next test.
      uint16_t length = offset + kPackedHeaderLength <= size ? LoadLittleEndian16(block.data() + offset + 2) : 0;
      // The minimum length also makes sure that the loop advances. At offset 4000 of a 4096-byte
      // block a length of 96 still passes, but the next turn then finds no room for the end word.
      if (length < kPackedHeaderLength || length % 4 != 0 || length > size - offset) {
        Problem(where + " holds an image of an impossible length at " + std::to_string(offset));
        return;
      }
      const unsigned char* image = block.data() + offset;
      uint32_t slot = LoadLittleEndian32(image + kPackedSlotAt);
      // The address is made from the slot alone, so it does not depend on the block that holds the
      // image.
      tPRec address = slot | kPackedAddressBit;
      // The map keeps the first block seen for a slot, while SortRecords keeps the last record, so
      // a repeated slot may show up in later checks too.
      if (!state.packedSlots.emplace(slot, b * size).second) Problem(where + " repeats slot " + std::to_string(slot));
      // Zeroed for each image, so that bytes the unpacking leaves untouched do not show the
      // previous record's values.
      unpacked.assign(state.recordLength, 0);
      // Rebuilds the header a fixed slot would have, so that Keep finds the fields at the same
      // offsets in both kinds of storage.
      tRec header{slot, LoadLittleEndian32(image + kPackedSequenceAt), LoadLittleEndian32(image + kPackedTimeAt), kInUse};
      std::memcpy(unpacked.data(), &header, sizeof header);
      // An image that fails to unpack is reported, but its record is still kept. Otherwise the
      // record count and each index item naming it would be reported as well.
      if (UnpackRecordTaggedPStrings(word, *state.table->schema, image + kPackedHeaderLength,
                                     length - kPackedHeaderLength, unpacked.data() + kRecordHeaderSize,
                                     state.recordLength - kRecordHeaderSize) != noErr)
        Problem(where + ": the image of slot " + std::to_string(slot) + " does not unpack");
      Keep(state, address, slot, unpacked.data());
      used += length;
      offset += length;
    }
    if (used + kBlockHdrSize + 2 > size) Problem(where + " is overfull");
    // The end word's two bytes do not count as free. With a 12-byte block header and 400 bytes
    // used, a 4096-byte block has 4096 - 12 - 2 - 400 = 3682 bytes free.
    uint32_t freeCount = size - kBlockHdrSize - 2 - used;
    // Without a file object there is no kept count to compare. The cast relies on in.packed, since
    // this function runs only for packed documents.
    if (CLFile* file = state.table->file) {
      auto* packMan = static_cast<CPackMan*>(file->Storage());
      if (packMan->GetFreeCountForBlock(b * size) != freeCount)
        Problem(where + ": free count " + std::to_string(packMan->GetFreeCountForBlock(b * size)) +
                " kept, " + std::to_string(freeCount) + " found");
    }
  }

  // A record found in the blocks, its whole image at image.
  static void Keep(TableState& state, tPRec address, uint32_t slot, const unsigned char* image) {
    // The offset has to be taken before the values are appended, so that it points at the first of
    // them.
    state.records.push_back({address, slot, state.keys.size()});
    for (auto [f, at] : state.indexed) {
      const tFieldSchema& field = state.table->schema->fields[f];
      // The field offset counts from the start of the image, record header included.
      state.keys.insert(state.keys.end(), image + field.offset, image + field.offset + field.length);
    }
  }

  // Orders the records by address and leaves one for each address, closing the gaps in place.
  static void SortRecords(TableState& state) {
    std::vector<Record>& records = state.records;
    // The sort must be stable: records with equal addresses stay in scan order, which lets the
    // loop below pick the last one found.
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.address < b.address; });
    size_t kept = 0;
    // A record is kept only if the next one has another address. Addresses 5, 5, 9 leave the
    // second 5 and the 9. Writing in place works because kept does not run ahead of i.
    for (size_t i = 0; i < records.size(); ++i)
      if (i + 1 == records.size() || records[i + 1].address != records[i].address) records[kept++] = records[i];
    records.resize(kept);
  }

  // Returns null if there is no record at the address. The pointer leads into state.records, and
  // CheckIndex turns it back into an index there.
  static const Record* FindRecord(const TableState& state, tPRec address) {
    auto it = std::lower_bound(state.records.begin(), state.records.end(), address,
                               [](const Record& record, tPRec a) { return record.address < a; });
    return it == state.records.end() || it->address != address ? nullptr : &*it;
  }

  // Compares the header's counts with the scan, then the slots, then each indexed field's tree.
  // The records must be sorted already.
  void CheckTable(TableState& state) {
    const CheckedTable& table = *state.table;
    std::string name = "table " + std::to_string(table.number);
    CFileHdr* hdr = in.super->GetFileHdr(table.number);
    if (hdr->GetNumRecs() != state.records.size())
      Problem(name + ": header counts " + std::to_string(hdr->GetNumRecs()) + " records, the blocks hold " +
              std::to_string(state.records.size()));
    if (hdr->GetNumBlocks() != state.blocks)
      Problem(name + ": header counts " + std::to_string(hdr->GetNumBlocks()) + " blocks, the file has " +
              std::to_string(state.blocks));
    if (in.packed)
      CheckSlotMap(state, hdr);
    else
      CheckFreeSlots(state, hdr);
    for (int16_t f = 0; f < table.schema->fieldCount; ++f)
      if (table.schema->fields[f].flags & kFieldIndexed) CheckIndex(state, f);
  }

  // Compares the slot map with the places where the scan found the images, in both directions: no
  // image may have a slot beyond the issued ones, and each issued slot must map to its image's
  // block or to 0.
  void CheckSlotMap(TableState& state, CFileHdr* hdr) {
    std::string name = "table " + std::to_string(state.table->number);
    uint32_t issued = hdr->GetNumSlots();
    for (auto& [slot, block] : state.packedSlots)
      if (slot >= issued) Problem(name + ": slot " + std::to_string(slot) + " was never issued");
    CLFile* file = state.table->file;
    // The map is kept by the file object, so without one only the slot numbers can be checked.
    if (file == nullptr) return;
    auto* packMan = static_cast<CPackMan*>(file->Storage());
    uint32_t mapped = 0;
    for (uint32_t s = 0; s < issued; ++s) {
      tFilepos block = packMan->GetBlockAddrForSlot(s);
      auto it = state.packedSlots.find(s);
      // 0 can stand for a slot without an image, because the scan starts at block 1 and so no
      // image has block position 0.
      tFilepos expected = it == state.packedSlots.end() ? 0 : it->second;
      if (block != 0) ++mapped;
      if (block != expected)
        Problem(name + ": slot " + std::to_string(s) + " is mapped to " + std::to_string(block) + ", its image is at " +
                std::to_string(expected));
    }
    // Issued slots that map to no block are the free ones: 10 issued and 7 mapped must give a
    // count of 3.
    if (packMan->NumFreeSlots() != int32_t(issued - mapped))
      Problem(name + ": " + std::to_string(packMan->NumFreeSlots()) + " free slots counted, " +
              std::to_string(issued - mapped) + " found");
  }

  // Follows the free list from the header's head to a link of 0. It stops at the first position
  // that is wrong, as the links behind it mean nothing.
  void CheckFreeSlots(TableState& state, CFileHdr* hdr) {
    std::string name = "table " + std::to_string(state.table->number);
    std::set<tFilepos> seen;
    for (tFilepos at = hdr->GetFreeHead(); at != 0;) {
      // Tested before the link is read, so that links are taken only from slots the scan found to
      // be free.
      if (!state.freeSlots.count(at)) {
        Problem(name + ": the free list reaches " + std::to_string(at) + ", which is no free slot of the table");
        return;
      }
      if (!seen.insert(at).second) {
        Problem(name + ": the free list runs in a circle at " + std::to_string(at));
        return;
      }
      unsigned char link[4];
      // FREE is the fourth 4-byte word of the record header, hence offset 12.
      if (in.file->ReadSomeCached(at + 12, link, 4) != noErr) return;
      at = LoadLittleEndian32(link);
    }
    // Every position in seen is also in freeSlots, so the subtraction cannot go below zero: 5 free
    // slots with 3 on the list leave 2 to report.
    if (seen.size() != state.freeSlots.size())
      Problem(name + ": " + std::to_string(state.freeSlots.size() - seen.size()) + " free slots are not on the free list");
  }

  // Item order: the key, then the record address as a signed number.
  static int Compare(const tFieldSchema& field, const unsigned char* a, tPRec addressA, const unsigned char* b,
                     tPRec addressB) {
    int c;
    // Strings are compared only as far as an index key can hold them. In a field of 32 bytes room
    // is 31, so a text of 40 characters is compared by its first 31, with its count byte set to
    // 31. Shorter texts are used where they lie.
    if (field.type == kString) {
      Str255 cutA, cutB;
      int room = std::min<int>(field.length, 256) - 1;
      auto cut = [room](const unsigned char* text, unsigned char* buffer) -> const unsigned char* {
        if (text[0] <= room) return text;
        buffer[0] = uint8_t(room);
        std::memcpy(buffer + 1, text + 1, size_t(room));
        return buffer;
      };
      c = MatchPStrings(cut(a, cutA), cut(b, cutB));
    } else {
      c = schm_cmp(field, a, b, 256);
    }
    // The address decides between equal keys, so items of different records do not compare equal.
    // As signed numbers, 0x80000001 comes before 1. Callers that want the keys alone pass 0 for
    // both addresses.
    if (c == 0 && addressA != addressB) c = int32_t(addressA) > int32_t(addressB) ? 1 : -1;
    return c;
  }

  // Every item of the index in leaf order, with the tree's shape, order and leaf chain
  // checked on the way.
  // An item of a page being walked; its key lies in the page's bytes.
  struct Item {
    // In an inner page the page holding the items from this one up to the next; in a leaf the
    // record number.
    uint32_t child;
    tPRec address;
    // Valid only while the bytes of the page it was read from exist.
    const unsigned char* key;
  };
  // The items of an index's leaves in order, their keys one after another in keys.
  struct LeafItems {
    struct Leaf {
      uint32_t child;
      tPRec address;
      // An offset, not a pointer, because keys moves in memory as the walk adds to it.
      size_t keyAt;
    };
    std::vector<Leaf> items;
    std::vector<unsigned char> keys;
    const unsigned char* Key(size_t i) const { return keys.data() + items[i].keyAt; }
  };

  // Walks the tree once, then checks the collected leaves for their chain and the items for their
  // order. The items are returned so that the caller can count them or match them with records.
  LeafItems WalkIndex(const std::string& name, int16_t table, int16_t f, const tFieldSchema& field) {
    CKeyHdr* hdr = in.super->GetKeyHdr(table, f);
    uint32_t itemSize = field.length + kItemKeyAt;
    uint32_t capacity = (kPageSize - kPageHeader - 4) / itemSize;
    LeafItems leafItems;
    std::vector<tPPtr> leaves;
    // A root of 0 means an empty index, whose height must be 0 as well; no items are returned
    // then.
    if (hdr->GetRoot() == 0) {
      if (hdr->GetHeight() != 0) Problem(name + ": empty with height " + std::to_string(hdr->GetHeight()));
    } else {
      // The root is level 1 and has no bounds, so a tree of height 1 is a single leaf.
      Walk(name, field, capacity, itemSize, hdr->GetRoot(), 1, hdr->GetHeight(), nullptr, nullptr, leafItems, leaves);
    }
    // The leaf chain, both ways, is the leaves in tree order.
    for (size_t i = 0; i < leaves.size(); ++i) {
      unsigned char links[8];
      in.file->ReadSomeCached(leaves[i] + 6, links, 8);
      tPPtr previous = LoadLittleEndian32(links), next = LoadLittleEndian32(links + 4);
      // For leaves A, B, C the links of B must be A and C, while A has 0 before it and C has 0
      // behind it.
      if (previous != (i == 0 ? 0 : leaves[i - 1]) || next != (i + 1 == leaves.size() ? 0 : leaves[i + 1]))
        Problem(name + ": the leaf chain is broken at page " + std::to_string(leaves[i]));
    }
    const std::vector<LeafItems::Leaf>& items = leafItems.items;
    // Each item must be greater than the one before it; an equal one, with the same key and
    // address, is also out of order.
    for (size_t i = 1; i < items.size(); ++i)
      if (Compare(field, leafItems.Key(i - 1), items[i - 1].address, leafItems.Key(i), items[i].address) >= 0)
        Problem(name + ": items " + std::to_string(i - 1) + " and " + std::to_string(i) + " are out of order");
    if ((field.flags & kFieldPrimary) && f >= 4) {
      // With both addresses 0 only the keys count. In an ordered index equal keys are neighbours,
      // so comparing neighbours is enough.
      for (size_t i = 1; i < items.size(); ++i)
        if (Compare(field, leafItems.Key(i - 1), 0, leafItems.Key(i), 0) == 0)
          Problem(name + ": a unique index holds a value twice at item " + std::to_string(i));
    }
    return leafItems;
  }

  // Takes a page into usedPages and reads it. False tells Walk to leave out the subtree.
  bool ReadPage(tPPtr page, std::vector<unsigned char>& bytes, const std::string& name) {
    if (!indexPages.count(page)) {
      Problem(name + ": page " + std::to_string(page) + " is not a page of an index block");
      return false;
    }
    // The set is shared by all indexes, so this notices a page that belongs to two trees as well
    // as a link back up the same tree, which would otherwise be followed again.
    if (!usedPages.insert(page).second) {
      Problem(name + ": page " + std::to_string(page) + " is reached twice");
      return false;
    }
    bytes.resize(kPageSize);
    return in.file->ReadSomeCached(page, bytes.data(), kPageSize) == noErr;
  }

  // Matches the leaf items with the table's records. Each item must name an existing record and
  // carry its number and value, and the count of distinct records reached shows whether any are
  // missing.
  void CheckIndex(TableState& state, int16_t f) {
    const tFieldSchema& field = state.table->schema->fields[f];
    std::string name = "index " + std::to_string(state.table->number) + "." + std::to_string(f);
    LeafItems leafItems = WalkIndex(name, state.table->number, f, field);
    // The place of this field's value among each record's kept bytes. It is always found, since
    // CheckTable calls this only for indexed fields.
    uint32_t keptAt = 0;
    for (auto [kept, at] : state.indexed)
      if (kept == f) keptAt = at;
    // Each record exactly once, under its own value and record number.
    std::vector<bool> indexedRecords(state.records.size());
    size_t indexed = 0;
    for (size_t i = 0; i < leafItems.items.size(); ++i) {
      const LeafItems::Leaf& item = leafItems.items[i];
      const unsigned char* key = leafItems.Key(i);
      const Record* record = FindRecord(state, item.address);
      if (record == nullptr) {
        Problem(name + ": an item names record " + std::to_string(item.address) + ", which does not exist");
        continue;
      }
      const size_t n = size_t(record - state.records.data());
      // A second item for a record is not counted, so it cannot hide another record that is
      // missing, but its number and value are still compared.
      if (indexedRecords[n]) {
        Problem(name + ": record " + std::to_string(item.address) + " is indexed twice");
      } else {
        indexedRecords[n] = true;
        ++indexed;
      }
      if (item.child != record->slot)
        Problem(name + ": record " + std::to_string(item.address) + " indexed with record number " +
                std::to_string(item.child) + ", not " + std::to_string(record->slot));
      const unsigned char* value = state.keys.data() + record->keysAt + keptAt;
      // A string key must match the cut value and also carry the cut length: a value of 40
      // characters in a 32-byte field needs a key with count 31. Bytes behind the text are not
      // compared. Other types must match byte for byte.
      bool equal = field.type == kString
                       ? Compare(field, key, 0, value, 0) == 0 && key[0] == std::min<int>(value[0], field.length - 1)
                       : std::memcmp(key, value, field.length) == 0;
      if (!equal) Problem(name + ": record " + std::to_string(item.address) + " is indexed under another value");
    }
    if (indexed != state.records.size())
      Problem(name + ": " + std::to_string(state.records.size() - std::min(state.records.size(), indexed)) +
              " records are missing from the index");
  }

  // The subtree at page, whose items must all lie in [low, high) when those are given.
  void Walk(const std::string& name, const tFieldSchema& field, uint32_t capacity, uint32_t itemSize, tPPtr page,
            int level, int height, const Item* low, const Item* high, LeafItems& leafItems,
            std::vector<tPPtr>& leaves) {
    // Has to live until the subtrees are done, because the items and the bounds handed down point
    // into it.
    std::vector<unsigned char> bytes;
    // Levels start at 1 and the walk ends at the height, so this is reached when the header gives
    // a root but a height below 1.
    if (level > height) {
      Problem(name + ": deeper than its height");
      return;
    }
    if (!ReadPage(page, bytes, name)) return;
    uint32_t count = bytes[0];
    // Checked before any item is read, so that the items stay within the page.
    if (count > capacity) {
      Problem(name + ": page " + std::to_string(page) + " holds more than it can");
      return;
    }
    if (count == 0) Problem(name + ": page " + std::to_string(page) + " is empty");
    std::vector<Item> items;
    for (uint32_t i = 0; i < count; ++i) {
      const unsigned char* at = bytes.data() + kPageHeader + i * itemSize;
      items.push_back({LoadLittleEndian32(at), LoadLittleEndian32(at + 4), at + kItemKeyAt});
    }
    // The lower bound belongs to the subtree and the upper one does not: an item equal to a
    // separator lies to its right.
    auto inRange = [&](const Item& item) {
      if (low && Compare(field, item.key, item.address, low->key, low->address) < 0) return false;
      if (high && Compare(field, item.key, item.address, high->key, high->address) >= 0) return false;
      return true;
    };
    for (const Item& item : items)
      if (!inRange(item)) Problem(name + ": page " + std::to_string(page) + " holds an item outside its separators");
    // The height alone decides what is a leaf, so all leaves must lie at the same depth. A leaf
    // has no leftmost child.
    if (level == height) {
      if (LoadLittleEndian32(bytes.data() + 2) != 0) Problem(name + ": leaf " + std::to_string(page) + " has a child");
      leaves.push_back(page);
      for (const Item& item : items) {
        // The key's offset is noted before its bytes are appended. The keys are copied because the
        // page's bytes vanish when this call returns.
        leafItems.items.push_back({item.child, item.address, leafItems.keys.size()});
        leafItems.keys.insert(leafItems.keys.end(), item.key, item.key + (itemSize - kItemKeyAt));
      }
      return;
    }
    // A page of n items has n + 1 children. The leftmost, linked from the page header, lies below
    // the first item; an inner page without items passes its own upper bound on.
    Walk(name, field, capacity, itemSize, LoadLittleEndian32(bytes.data() + 2), level + 1, height, low,
         count > 0 ? &items[0] : high, leafItems, leaves);
    // With separators 10 and 20 the children cover [low, 10), [10, 20) and [20, high). Visiting
    // them from left to right collects the leaves in key order.
    for (uint32_t i = 0; i < count; ++i)
      Walk(name, field, capacity, itemSize, items[i].child, level + 1, height, &items[i],
           i + 1 < count ? &items[i + 1] : high, leafItems, leaves);
  }

  // Follows the free page list to a link of 0. Each page must lie in an index block, be in no tree
  // and occur once. The index walks must be finished, since usedPages is complete only then.
  void CheckFreePages() {
    std::set<tPPtr> seen;
    for (tPPtr at = in.super->GetFreeHead(); at != 0;) {
      if (!indexPages.count(at)) {
        Problem("the free page list reaches " + std::to_string(at) + ", which is no index page");
        return;
      }
      if (usedPages.count(at)) {
        Problem("the free page list holds page " + std::to_string(at) + ", which is in a tree");
        return;
      }
      if (!seen.insert(at).second) {
        Problem("the free page list runs in a circle");
        return;
      }
      unsigned char bytes[10];
      if (in.file->ReadSomeCached(at, bytes, 10) != noErr) return;
      // A free page has the link to the next one at 0 and kInUse at 6, where a leaf has its link
      // to the previous leaf.
      if (LoadLittleEndian32(bytes + 6) != kInUse) Problem("free page " + std::to_string(at) + " lacks its mark");
      at = LoadLittleEndian32(bytes);
    }
    // Set only when the whole list has been followed; after an early return it stays empty.
    freePages = seen;
  }

  const StructureInput& in;
  uint32_t size;
  uint32_t total = 0;
  std::map<int16_t, TableState> states;
  std::vector<unsigned char> unpacked;  // the packed image being scanned, unpacked
  // File positions of all pages in index blocks, filled by the scan and only read afterwards.
  std::set<tPPtr> indexPages;
  // Pages reached by the index walks, over all trees together.
  std::set<tPPtr> usedPages;
  std::set<tPPtr> freePages;
  std::vector<std::string> problems;
};

}  // namespace

std::vector<std::string> CheckStructure(const StructureInput& input) { return Checker(input).Run(); }

std::vector<std::string> CheckStructure(CFileSys& fs) {
  StructureInput input;
  input.file = fs.BlockFile();
  input.super = fs.SuperBlock();
  input.cache = fs.PageCache();
  input.packed = fs.IsPacked();
  // The keys stay empty and wholeDocument stays true, so every table is checked with its records
  // and every block must be accounted for.
  for (int16_t t = 0; t < fs.NumTables(); ++t) input.tables.push_back({t, &fs.Schema()->tables[t], fs.File(t)});
  return CheckStructure(input);
}

// No problems give an empty string, which is what EXPECT_SOUND_STRUCTURE compares with. Of 15
// problems the first 12 are shown, followed by "... and 3 more".
std::string Describe(const std::vector<std::string>& problems) {
  std::ostringstream text;
  size_t shown = std::min<size_t>(problems.size(), 12);
  for (size_t i = 0; i < shown; ++i) text << problems[i] << "\n";
  if (problems.size() > shown) text << "... and " << problems.size() - shown << " more\n";
  return text.str();
}

}  // namespace qs_test
