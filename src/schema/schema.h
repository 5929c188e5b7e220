// The schema: the compiled-in description of a document's 31 tables, their fields and
// indexes. The database engine lays out records, keys and the super block after it; every
// layer above finds tables and fields here, by number or by name. Two versions are
// compiled in: the current one, with which documents are opened, and the previous one,
// with which a document of the older format is read for conversion.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

// Field types; the numbers are stored in documents and the schema's XML form names them
// (`FieldTypeName`).
enum tType : uint16_t {
  kLong = 1,       // signed 32-bit (unsigned with kFieldUnsigned)
  kDate = 2,       // unsigned 32-bit tDate; 0 is no date
  kTime = 3,       // unsigned 32-bit date and time of day
  kCharLong = 4,   // four characters, the first in the most significant byte
  kShort = 5,      // signed 16-bit (unsigned with kFieldUnsigned)
  kCharShort = 6,  // two characters, the first in the high byte
  kDecimal = 7,    // money: 48-bit count of hundredths, signed high 16 then unsigned low 32
  kDouble = 8,
  kBoolean = 9,  // 16-bit; nonzero is true
  kFloat = 10,
  kChar = 11,
  kString = 12,  // P-string; 257 bytes or more: a large string of 256-byte pieces
  kByte = 13,    // signed 8-bit (unsigned with kFieldUnsigned)
  kBinary = 14,  // raw bytes
};

// "long", "date", ..., "binary"; null for a number that is no field type.
const char* FieldTypeName(uint16_t type);

// Field flag bits. 0x0040 and 0x8000 are carried as data only.
enum : uint16_t {
  kFieldIndexed = 0x0001,           // has a B-tree key of its own
  kFieldPrimary = 0x0002,           // its key admits no duplicate
  kFieldUnsigned = 0x0004,          // integers compare and print as unsigned
  kFieldParentLink = 0x0008,        // holds the parent record's sequence number
  kFieldMayCut = 0x0010,            // an over-long imported text is cut without an error
  kFieldHidden = 0x0020,            // internal: never offered, imported or exported
  kFieldStringSpace = 0x0080,       // previous schema: continued in the string-space table
  kFieldMultiLine = 0x0100,         // text may hold line breaks
  kFieldUserData = 0x0200,          // the user may Replace it and list it
  kFieldCheckedUserData = 0x0400,   // Replace after the record class's mutability test
  kFieldSecret = 0x0800,            // a credential: formulas read it as empty, searches never match it
  kFieldReplaceNotListed = 0x1000,  // replaceable, but not in the Replace dialog's list
  kFieldTaggedText = 0x2000,        // holds the record's tagged values
  kFieldPosted = 0x4000,            // maintained by posting only
};

inline constexpr uint16_t kDefaultFormat = 0xFFFE;  // the type's own number format
inline constexpr uint8_t kNotIndexed = 255;         // key number of a field without a key
inline constexpr uint16_t kNoParent = 0xFFFF;       // parent of a table without one

// Table numbers of the current schema.
enum : int16_t {
  kAccountFile = 0,
  kLedgerFile = 1,
  kGeneralFile = 2,
  kDepartmentFile = 3,
  kLinkFile = 4,
  kTransactionFile = 5,
  kDetailFile = 6,
  kLogFile = 7,
  kTaxRateFile = 8,
  kMessageFile = 9,
  kNameFile = 10,
  kPaymentsFile = 11,
  kContactsFile = 12,
  kProductFile = 13,
  kInventoryFile = 14,
  kJobFile = 15,
  kAssetLogFile = 16,
  kBuildFile = 17,
  kJobSheetFile = 18,
  kBankRecsFile = 19,
  kAssetFile = 20,
  kAssetCatFile = 21,
  kAutoSplitFile = 22,
  kMemoFile = 23,
  kUserFile = 24,
  kOffLedgerFile = 25,
  kFilterFile = 26,
  kStickiesFile = 27,
  kListsFile = 28,
  kLoginFile = 29,
  kUser2File = 30,
};

// One field. keyNumber and offset are filled in by ischema; the rest is compiled in.
struct tFieldSchema {
  uint8_t group = 0;
  uint16_t format = kDefaultFormat;  // tFmtIndex used when printed
  uint8_t keyNumber = 0;             // position among the table's indexed fields
  uint16_t offset = 0;               // byte offset in the record image
  tType type = kLong;
  uint16_t length = 0;  // bytes in the record image; a string's count byte included
  uint16_t flags = 0;
  ConstStringPtr name = nullptr;  // P-string

  constexpr tFieldSchema() = default;
  constexpr tFieldSchema(ConstStringPtr name, tType type, uint16_t length, uint16_t flags,
                         uint8_t group, uint16_t format = kDefaultFormat)
      : group(group), format(format), type(type), length(length), flags(flags), name(name) {}
};

// Whether the field holds a credential: only the code that checks one may read it.
inline bool IsSecretField(const tFieldSchema& field) { return (field.flags & kFieldSecret) != 0; }

// One table. linkField is filled in by ischema.
struct tFileSchema {
  int16_t fieldCount;
  int16_t keyCount;      // fields with kFieldIndexed
  tFieldSchema* fields;  // fieldCount of them, in field-number order
  uint16_t parent;       // parent table of a child-record table, or kNoParent
  uint16_t linkField;    // field holding the parent's sequence number; 1 when none
  ConstStringPtr name;   // P-string
};

// One schema version.
struct tSchema {
  int16_t tableCount;
  int16_t keyTotal;  // indexed fields of all tables together
  tFileSchema* tables;
};

extern tSchema gSchema8;  // current
extern tSchema gSchema7;  // previous

// Fills in key numbers, offsets and link fields; idempotent. Call once for gSchema8 at
// start-up and for gSchema7 before converting an older document.
void ischema(tSchema& schema);

// The checksum of the schema's index layout that the super block stores: the chained
// adler32crc, from 0, of every indexed field's length and then type, each two bytes
// little-endian, in table and field order.
uint32_t SchemaChecksum(const tSchema& schema);

// Table and field numbers of the current schema by name, letter case ignored; -1 when
// none. A field of Transaction may also be named "Transaction.<name>".
int16_t FindFileNum(ConstStringPtr name);
int16_t FindFieldNum(int16_t table, ConstStringPtr name);

// The characters a text field of the current schema holds: its length less the count byte,
// 255 for each piece of a large string; 0 for a field that is no text or numbers no field.
int16_t FieldTextLimit(int16_t table, int16_t field);

// Whether the field of the current schema is a credential (IsSecretField); false for
// numbers that name no field.
bool IsSecretField(int16_t table, int16_t field);

// The process-wide switch by which string fields compare as patterns with "?" as well as
// "@" wildcards; off at start-up.
void GrepModeEnable(bool on);
bool GrepModeEnabled();

// Child tables read and written with their parent as a set: the main one (-1 when none),
// and the n-th, walked from n = 0 until -1.
int16_t GetMainSubfileForFile(int16_t table);
int16_t GetNextSubfileForFile(int16_t table, int16_t n);

// The previous schema's string-space table of a table; 0 when it has none.
int16_t GetStringSpaceFile(int16_t table);

// The number of the table's Colour field (the colour labels of its records); 0 when none.
int16_t FileHasColourField(int16_t table);
