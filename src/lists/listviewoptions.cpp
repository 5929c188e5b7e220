// The list view options dialog and its columns pane, and the rules they keep: headings split
// into title and calculation, alignment by field type, the stretch row through drags and
// removals, which columns may go. The dialog edits a copy of the list's columns; only an
// accepted dialog hands its columns back.
#include "lists/listviewoptions.h"

#include <cstdio>

#include "foundation/textencoding.h"
#include "lists/columnsoverride.h"
#include "schema/schema.h"

namespace {

constexpr size_t kMaxHeading = 255;
constexpr int16_t kFirstFieldShownAsNothing = 301;
constexpr int16_t kLastPseudoOfDetail = -3;  // Detail lists show Transaction field n as -n from 4

// The first bytes of text that fit room, ending where a UTF-8 character ends.
std::string Fitted(const std::string& text, size_t room) {
  if (text.size() <= room) return text;
  uint32_t kept = uint32_t(room);
  UTF8TruncatePartial(text.data(), kept);
  return text.substr(0, kept);
}

// The schema name of a field of the current schema; "bad field # n" for one the table lacks.
std::string FieldName(int16_t table, int16_t field) {
  if (table >= 0 && table < gSchema8.tableCount && field >= 0 &&
      field < gSchema8.tables[table].fieldCount) {
    ConstStringPtr name = gSchema8.tables[table].fields[field].name;
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
  }
  char text[32];
  std::snprintf(text, sizeof text, "bad field # %d", int(field));
  return text;
}

bool TransactionFieldOfDetail(int16_t field, int16_t table) {
  return table == kDetailFile && field < kLastPseudoOfDetail && field != kCalculatedField;
}

}  // namespace

void ParseHeading(const std::string& text, std::string& title, std::string& calculation) {
  title.clear();
  calculation.clear();
  size_t open = text.find('[');
  if (open == std::string::npos) return;
  calculation = text.substr(open + 1);
  if (!calculation.empty() && calculation.back() == ']') calculation.pop_back();
  title = text.substr(0, open);
  while (!title.empty() && title.back() == ' ') title.pop_back();
}

std::string CalculatedHeading(const std::string& title, const std::string& calculation) {
  tColumns column;
  column.field = kCalculatedField;
  column.title = title;
  column.calculation = calculation;
  return StoredTitle(column);
}

char AlignmentForFieldType(int type) {
  static constexpr char kByType[] = {'R', 'L', 'L', 'C', 'R', 'C', 'D', 'D', 'C', 'D', 'C', 'L', 'C'};
  return type >= 1 && type <= int(sizeof kByType) ? kByType[type - 1] : 'L';
}

int16_t AlignmentMenuItem(char align) {
  switch (align) {
    case 'C': return 2;
    case 'R': return 3;
    case 'D': return 4;
    default: return 1;
  }
}

char AlignmentOfMenuItem(int16_t item) {
  static constexpr char kLetters[] = {'L', 'C', 'R', 'D'};
  return item >= 1 && item <= 4 ? kLetters[item - 1] : 'L';
}

int16_t StretchRowAfterMove(int16_t stretch, int16_t from, int16_t to) {
  const int16_t moved = int16_t(from - 1);
  if (from <= stretch && stretch < to) return int16_t(stretch - 1);
  if (moved == stretch) return int16_t(to - 1);
  if (moved > stretch && to - 1 <= stretch) return int16_t(stretch + 1);
  return stretch;
}

bool ColumnRemovable(int16_t field, bool stretchRow, int16_t table) {
  if (stretchRow) return false;
  return field == kCalculatedField || field >= 0 || TransactionFieldOfDetail(field, table);
}

bool ViewColumnIsPseudo(int16_t field, int16_t table) {
  return field < 0 && field != kCalculatedField && !TransactionFieldOfDetail(field, table);
}

ViewColumnEntry EntryForColumn(const tColumns& column) {
  ViewColumnEntry entry;
  entry.text = column.field == kCalculatedField && column.calculation
                   ? StoredTitle(column)
                   : Fitted(column.title.value_or(""), kMaxHeading);
  entry.align = column.align;
  entry.field = column.field;
  entry.width = column.width;
  return entry;
}

tColumns ColumnForEntry(const ViewColumnEntry& entry) {
  tColumns column;
  column.width = entry.width;
  column.field = entry.field;
  column.align = entry.align;
  std::string title, calculation;
  if (entry.field == kCalculatedField && entry.text.find('[') != std::string::npos) {
    ParseHeading(entry.text, title, calculation);
    column.title = title;
    column.calculation = calculation;
  } else if (!entry.text.empty()) {
    column.title = entry.text;  // an empty one is stored and read back as none
  }
  return column;
}

std::string ViewColumnText(const ViewColumnEntry& entry, int16_t table) {
  if (entry.field >= kFirstFieldShownAsNothing) return {};
  if (entry.field == kCalculatedField) return entry.text;
  std::string name;
  if (TransactionFieldOfDetail(entry.field, table))
    name = FieldName(kTransactionFile, int16_t(-entry.field));
  else if (entry.field < 0)
    name = "\t<special>";
  else
    name = FieldName(table, entry.field);
  if (entry.text.empty()) return Fitted("[" + name + "]", kMaxHeading);
  return Fitted(entry.text + " [" + name + "]", kMaxHeading);
}
