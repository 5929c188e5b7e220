// Import maps: how the columns of a delimited text file become the fields of one table.
// Each entry names a target field (table, field, detail group) and how it gets its value:
// from the source column at its own list position, a constant, an expression, or worked out
// by the importer. The header holds the options word, the file's layout, the target table,
// the rounding tolerance and the grouping key.
//
// A map is stored as a blob file of type 'IMPO' (every number a big-endian 16-bit value):
//   'VERS' 0: 1
//   'MHDR' 0: entry count, options, format, table, tolerance, grouping key
//   'MENT' 1..count: table, field, group, kind, text (a length byte and its bytes), update
// An older flat layout (a 16-byte header of native 16-bit values, then the entries as 8
// bytes and a length-prefixed text) is read, never written. For each table the map last used
// is kept as "Import Map (<table>)" in the import maps folder; a table without one starts
// from its built-in default map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mactypes.h"

class CXDataFile;

constexpr OSType kImportMapFileType = 'IMPO';

// Options word bits, by the names the printed map gives them; each importer reads the bits
// its own way (the payment import's are its own).
enum : uint16_t {
  kMapCheckDuplicates = 0x0001,
  kMapCreateNames = 0x0002,
  kMapNegativeCRDI = 0x0004,
  kMapNegativeCPCI = 0x0008,
  kMapUpdateExisting = 0x0010,
  kMapCreateJobs = 0x0020,
  kMapPricesInclusive = 0x0040,
  kMapAsResources = 0x0080,
  kMapSkipBadRecords = 0x0100,  // no check pass; bad records go to the rejects file
};

// Entry kinds.
enum : int16_t {
  kMapColumn = 1,
  kMapConstant = 0,
  kMapWorkItOut = -1,
  kMapPlaceholder = -2,
  kMapCalculated = -3,       // before the worked-out entries; a failure counts
  kMapCalculatedAfter = -4,  // after them; the result is not counted
};

struct CMapEntry {
  int16_t file = 0;
  int16_t field = 0;
  int16_t group = 0;
  int16_t kind = kMapColumn;
  uint8_t update = 0;  // applied when updating an existing record
  bool hasText = false;
  std::string text;    // at most 255 bytes
};

class CMapList {
 public:
  // 0; 1 for a map of another table (the header stays read) or a missing entry blob;
  // otherwise the file error. wanted -1 takes a map of any table. A file that does not read
  // whole leaves the entries read so far.
  int16_t Read(CXDataFile* file, int16_t wanted);
  OSErr Write(CXDataFile* file);
  // The highest group of the table's column, calculated or update-flagged entries.
  int16_t CountGroups(int16_t table) const;
  // The first entry of the field, of any kind; null when none.
  const CMapEntry* FindFieldEntry(int16_t table, int16_t field) const;
  int16_t IndexOf(int16_t table, int16_t field) const;  // from 1; 0 when none

  uint16_t options = 0;
  int16_t format = 2;
  int16_t file = 0;
  uint8_t tolerance = 2;
  int8_t groupingKey = 0;  // n: the entry at position n; -n: source column n
  std::vector<CMapEntry> entries;
};

// One row of a built-in default map.
struct tDefaultMapRow {
  int16_t file, field, group, kind;
  uint8_t workItOut;
  const char* text;  // null for none
};

// The table's default rows; empty for a table without a default map.
const std::vector<tDefaultMapRow>& DefaultMapRows(int16_t table);
bool HasImportMap(int16_t table);
// Whether the field of the table may be imported.
bool ImportAllowed(int16_t table, int16_t field);

// A map another part prepared, handed out once by the next LastImportMap.
extern CMapList* gUseStuffedMap;

// The map to start an import of the table with: the remembered one (unless useDefault)
// completed by ValidateMap, else the default map. A remembered map that does not read is
// logged and the default used.
CMapList LastImportMap(int16_t table, bool useDefault);
// Appends the default rows the map lacks (a placeholder does not count as present).
bool ValidateMap(CMapList* map);
// Keeps the map as the table's last map; the file's path (empty when it could not be written,
// the error shown).
std::string SetLastImportMap(const CMapList& map, int16_t table);
// The remembered map's file name for the table: "Import Map (<table>)".
std::string LastImportMapName(int16_t table);
