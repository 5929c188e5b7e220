// What works on a schema as a whole: completing it (key numbers, offsets, link fields),
// its index-layout checksum, finding tables and fields by name, and the fixed facts about
// tables that callers ask by number (child tables, string-space tables, colour fields).
// The tables themselves are data, in schema8fields.h, schema8.cpp and schema7.cpp.
#include "schema/schema.h"

#include <iterator>

#include "foundation/text/pstring.h"
#include "foundation/bytes/adler32crc.h"

namespace {

bool gGrepMode = false;

void CompleteTable(tFileSchema& table) {
  table.linkField = 0;
  uint16_t offset = 0;
  uint8_t keys = 0;
  for (int16_t j = 0; table.fields != nullptr && j < table.fieldCount; ++j) {
    tFieldSchema& field = table.fields[j];
    field.offset = offset;
    offset = uint16_t(offset + field.length);
    // A parent link in field 0 counts as none: the link then defaults to the sequence
    // number like every table without one.
    if (field.flags & kFieldParentLink) table.linkField = uint16_t(j);
    if (field.flags & kFieldIndexed) {
      field.keyNumber = keys++;
    } else {
      field.keyNumber = kNotIndexed;
    }
  }
  if (table.linkField == 0) table.linkField = 1;
}

}  // namespace

const char* FieldTypeName(uint16_t type) {
  static const char* const kNames[] = {nullptr, "long",       "date",    "time",   "char_long",
                                       "short", "char_short", "decimal", "double", "boolean",
                                       "float", "char",       "string",  "byte",   "binary"};
  return type < std::size(kNames) ? kNames[type] : nullptr;
}

void ischema(tSchema& schema) {
  for (int16_t t = 0; schema.tables != nullptr && t < schema.tableCount; ++t)
    CompleteTable(schema.tables[t]);
}

uint32_t SchemaChecksum(const tSchema& schema) {
  uint32_t checksum = 0;
  for (int16_t t = 0; schema.tables != nullptr && t < schema.tableCount; ++t) {
    const tFileSchema& table = schema.tables[t];
    for (int16_t j = 0; table.fields != nullptr && j < table.fieldCount; ++j) {
      const tFieldSchema& field = table.fields[j];
      if (!(field.flags & kFieldIndexed)) continue;
      const unsigned char length[2] = {uint8_t(field.length), uint8_t(field.length >> 8)};
      const unsigned char type[2] = {uint8_t(field.type), uint8_t(field.type >> 8)};
      checksum = adler32crc(checksum, length, 2);
      checksum = adler32crc(checksum, type, 2);
    }
  }
  return checksum;
}

int16_t FindFileNum(ConstStringPtr name) {
  if (name == nullptr) return -1;
  for (int16_t t = 0; t < gSchema8.tableCount; ++t)
    if (MatchPStrings(gSchema8.tables[t].name, name) == 0) return t;
  return -1;
}

int16_t FindFieldNum(int16_t table, ConstStringPtr name) {
  if (uint16_t(table) >= uint16_t(gSchema8.tableCount) || name == nullptr || name[0] == 0)
    return -1;
  Str63 bare;
  if (table == kTransactionFile && CompPCStrings(name, "Transaction.@") == 0) {
    CopyPStringLL(name, bare, sizeof bare);
    PStringRemoveLeading(bare, 12);
    // "Transaction." alone names no field (not the unnamed field 22).
    if (bare[0] == 0) return -1;
    name = bare;
  }
  const tFileSchema& file = gSchema8.tables[table];
  for (int16_t j = 0; j < file.fieldCount; ++j)
    if (MatchPStrings(file.fields[j].name, name) == 0) return j;
  return -1;
}

bool IsSecretField(int16_t table, int16_t field) {
  if (uint16_t(table) >= uint16_t(gSchema8.tableCount)) return false;
  const tFileSchema& file = gSchema8.tables[table];
  return field >= 0 && field < file.fieldCount && IsSecretField(file.fields[field]);
}

int16_t FieldTextLimit(int16_t table, int16_t field) {
  if (uint16_t(table) >= uint16_t(gSchema8.tableCount)) return 0;
  const tFileSchema& file = gSchema8.tables[table];
  if (field < 0 || field >= file.fieldCount || file.fields[field].type != kString) return 0;
  const uint16_t length = file.fields[field].length;
  // A large string keeps a count byte in each of its 256-byte pieces.
  return int16_t(length > 256 ? length / 256 * 255 : length - 1);
}

void GrepModeEnable(bool on) {
  gGrepMode = on;
}

bool GrepModeEnabled() {
  return gGrepMode;
}

int16_t GetMainSubfileForFile(int16_t table) {
  switch (table) {
    case kTransactionFile:
      return kDetailFile;
    case kProductFile:
      return kBuildFile;
    case kNameFile:
      return kMemoFile;
    default:
      return -1;
  }
}

int16_t GetNextSubfileForFile(int16_t table, int16_t n) {
  if (n == 0) return GetMainSubfileForFile(table);
  if (n == 1 && table == kProductFile) return kInventoryFile;
  return -1;
}

int16_t GetStringSpaceFile(int16_t table) {
  // Table numbers of the previous schema.
  switch (table) {
    case kTransactionFile:
      return 12;  // sstrans
    case kNameFile:
      return 16;  // ssname
    case kProductFile:
      return 14;  // ssprod
    case kJobFile:
      return 21;  // ssjob
    case kJobSheetFile:
      return 20;  // ssjobsheet
    default:
      return 0;
  }
}

int16_t FileHasColourField(int16_t table) {
  switch (table) {
    case kAccountFile:
      return 18;
    case kTransactionFile:
      return 32;
    case kNameFile:
      return 42;
    case kProductFile:
      return 35;
    case kJobFile:
      return 14;
    case kJobSheetFile:
      return 19;
    case kAssetFile:
      return 30;
    default:
      return 0;
  }
}
