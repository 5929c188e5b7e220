// Column appendages: columns a form's helper scripts add to a built-in grid, each a field
// name and a specification "title|width|alignment|access". The texts come from document
// scripts, so every length is cut at a UTF-8 boundary and every width bounded. The script
// host reads its own column definitions with the same one-column reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lists/columns.h"

inline constexpr size_t kAppendageNameBytes = 32;
inline constexpr size_t kAppendageSpecBytes = 63;
inline constexpr size_t kAppendageTitleBytes = 31;
inline constexpr int16_t kDefaultColumnWidth = 80;
// A 16-bit width scaled up would wrap: the points a script may ask for.
inline constexpr int16_t kAppendageMaxWidth = 2000;
// Marks a column that an appendage added.
inline constexpr uint8_t kColumnUserAppended = 0x10;

// The longest prefix of text of at most limit bytes that ends on a character boundary.
std::string CutAtUtf8Boundary(std::string_view text, size_t limit);

struct tColumnAppendage {
  std::string name;  // a field name, or a tag "x_Name" for a table's tagged values
  std::string spec;
};
// The appendage as kept: name and specification cut to their limits.
tColumnAppendage MakeColumnAppendage(std::string_view name, std::string_view spec);

// Reads one column specification into column: its title (up to the first "|", tab or line
// feed, at most 31 bytes), width in points at scale 1 (80 when absent or not a number;
// kept within 0 to 2000), one alignment letter of "LCRD" for all three ('L' when absent)
// and the access ("r" read-only, else editable). titleLength is the byte length of the
// title part of the text. True when the width part ends in "*" (a stretch column).
bool ParseOneCol(const char* spec, tColumn* column, int& titleLength);

// An appendage accepted on a grid of a table: its column (width scaled, flags with
// kColumnUserAppended) and the field it shows.
struct tAppendedColumn {
  tColumn column;
  int16_t field = 0;
};
// The column of an appendage for a grid of the table that already shows shownFields; none
// when the appendage names no usable field, with the reason logged as an error.
std::optional<tAppendedColumn> ResolveColumnAppendage(const tColumnAppendage& appendage, int16_t table,
                                                      const std::vector<int16_t>& shownFields, float scale);
