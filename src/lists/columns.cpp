// The column loaders: a set or list declaration, compiled in or pushed by a script, made
// into the run-time columns a pane or grid owns, at the user-interface scale. A set may
// instead come from the user's stored 'COLS' override; its bytes come from documents and
// the clipboard, so every count and length in it is checked and nothing read from it ends
// the program. The compiled-in tables are checked by the build, so a fault in them is one
// of the program's own.
#include "lists/columns.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>

#include "foundation/core/alerts.h"
#include "foundation/core/country.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/text/textencoding.h"
#include "framework/forms/form.h"
#include "platform/memory.h"

Handle gStuffCOLSOverride = nullptr;
Handle gStuffCOLListOverride = nullptr;

namespace {

constexpr size_t kMaxText = 255;
// Declared set widths are shown this much wider than the scale alone makes them.
constexpr double kSetWidthFactor = 1.15;

// A pushed declaration with copies of its columns and texts, so that the script's own
// memory may go once it has pushed.
template <class Declaration, class Column>
struct Pushed {
  Declaration declaration{};
  std::vector<Column> columns;
  std::deque<std::string> texts;
};
using PushedSet = Pushed<_tColsDecl, _tColsColumnDecl>;
using PushedList = Pushed<_tColDecl, _tColColumnDecl>;
std::unique_ptr<PushedSet> gPushedSet;
std::unique_ptr<PushedList> gPushedList;

const char* Keep(std::deque<std::string>& texts, const char* text) {
  if (text == nullptr) return nullptr;
  return texts.emplace_back(text).c_str();
}

// The declaration with its columns and each column's two texts copied.
template <class Declaration, class Column>
std::unique_ptr<Pushed<Declaration, Column>> CopyPushed(const Declaration& declaration,
                                                        const char* Column::*first,
                                                        const char* Column::*second) {
  auto pushed = std::make_unique<Pushed<Declaration, Column>>();
  pushed->declaration = declaration;
  for (int16_t i = 0; i < declaration.count; ++i) {
    Column column = declaration.columns[i];
    column.*first = Keep(pushed->texts, column.*first);
    column.*second = Keep(pushed->texts, column.*second);
    pushed->columns.push_back(column);
  }
  pushed->declaration.columns = pushed->columns.data();
  return pushed;
}

// Truncated toward zero and held to 16 bits.
int16_t Scaled(double width, double factor) {
  double value = std::trunc(width * factor);
  if (value > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (value < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return int16_t(value);
}

// At most 255 bytes, cut where a UTF-8 character starts.
std::string Cut(const char* text) {
  size_t length = strnlen(text, kMaxText + 1);
  if (length <= kMaxText) return std::string(text, length);
  uint32_t kept = kMaxText;
  UTF8TruncatePartial(text, kept);
  return std::string(text, kept);
}

// A declared title as shown: placeholders and tax names filled in outside New Zealand and
// Australia.
std::string ShownTitle(const char* declared) {
  std::string title = Cut(declared);
  if (gCountryCode < 2) return title;
  Str255 text;
  text[0] = uint8_t(title.size());
  std::memcpy(text + 1, title.data(), title.size());
  InsertParams(text);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

const _tColsDecl* FindSet(int16_t id) {
  if (id < 0 && gPushedSet != nullptr && gPushedSet->declaration.id == uint16_t(id))
    return &gPushedSet->declaration;
  // An id the table lacks gets the end entry: an empty set.
  const _tColsDecl* entry = COLS_Resources;
  while (entry->id != 0 && entry->id != uint16_t(id)) ++entry;
  return entry;
}

// A stretch column that names no column is none.
int16_t UsableStretch(int16_t stretch, size_t count) {
  return stretch >= 0 && size_t(stretch) < count ? stretch : int16_t(-1);
}

// Reads a stored 'COLS' blob. False when it holds no whole column entry and is not a valid
// empty set: the declaration then stands. A count that is negative or beyond the blob takes
// the whole entries present.
bool ReadColsOverride(const uint8_t* bytes, size_t size, float scale, int16_t& stretch,
                      ColumnSet& columns) {
  if (bytes == nullptr || size < 4) return false;
  int8_t storedStretch = int8_t(bytes[1]);
  int16_t count = int16_t(uint16_t(bytes[2] << 8 | bytes[3]));
  size_t at = 4;
  ColumnSet read;
  while ((count < 0 || read.size() < size_t(count)) && at + 7 <= size) {
    const uint8_t* entry = bytes + at;
    size_t length = entry[6];
    if (at + 7 + length > size) break;  // the title runs past the end: not a whole entry
    tColumns column;
    column.width = Scaled(std::max<int16_t>(0, int16_t(uint16_t(entry[0] << 8 | entry[1]))), scale);
    column.field = int16_t(uint16_t(entry[2] << 8 | entry[3]));
    column.align = char(entry[4]);
    Str255 title;
    title[0] = uint8_t(length);
    std::memcpy(title + 1, entry + 7, length);
    CheckAndConvertUTF8StringFromFile(title, 256);
    std::string text(reinterpret_cast<const char*>(title + 1), title[0]);
    at += 7 + length;
    if (text.empty()) {
      ++at;  // an empty title's padding byte
    } else {
      size_t open = text.find('[');
      if (column.field == kCalculatedField && open != std::string::npos) {
        std::string calculation = text.substr(open + 1);
        if (!calculation.empty() && calculation.back() == ']') calculation.pop_back();
        column.calculation = calculation;
        text.erase(open);
        while (!text.empty() && text.back() == ' ') text.pop_back();
      }
      column.title = text;
      if (length % 2 == 0) ++at;  // entries end on even offsets
    }
    read.push_back(std::move(column));
  }
  bool damaged = count < 0 || read.size() < size_t(count);
  if (damaged && read.empty()) return false;
  stretch = UsableStretch(storedStretch, read.size());
  columns = std::move(read);
  return true;
}

}  // namespace

bool LoadColsAtScale(int16_t id, float scale, uint8_t& flags, int16_t& stretch, int16_t& count,
                     ColumnSet& columns) {
  if (gStuffCOLSOverride != nullptr) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(*gStuffCOLSOverride);
    if (ReadColsOverride(bytes, size_t(GetHandleSize(gStuffCOLSOverride)), scale, stretch, columns)) {
      count = int16_t(columns.size());
      return true;
    }
  }
  const _tColsDecl* set = FindSet(id);
  flags = set->flags;
  count = set->count;
  stretch = UsableStretch(set->stretch, size_t(set->count));
  columns.assign(size_t(set->count), tColumns());
  const double factor = double(scale) * kSetWidthFactor;
  for (int16_t i = 0; i < set->count; ++i) {
    const _tColsColumnDecl& declared = set->columns[i];
    tColumns& column = columns[size_t(i)];
    column.width = Scaled(declared.width, factor);
    column.field = declared.field;
    column.align = declared.align;
    if (declared.field == kCalculatedField && declared.calculation != nullptr)
      column.calculation = Cut(declared.calculation);
    if (declared.title != nullptr) column.title = ShownTitle(declared.title);
  }
  return false;
}

void LoadCols(int16_t id, uint8_t& flags, int16_t& stretch, int16_t& count, ColumnSet& columns) {
  LoadColsAtScale(id, GetUIScale(), flags, stretch, count, columns);
}

bool CompatibleCOLSID(int16_t a, int16_t b) { return FindSet(a)->table == FindSet(b)->table; }

void DisposeCols(ColumnSet& columns) { ColumnSet().swap(columns); }

void CopyCols(ColumnSet& columns) { columns = ColumnSet(columns); }

void LoadColListAtScale(int16_t id, float scale, pb_colList& list) {
  const _tColDecl* declaration = nullptr;
  if (id < 0) {
    if (gPushedList == nullptr || gPushedList->declaration.id != uint16_t(id)) {
      // A script's list without a usable push: an empty grid rather than the end.
      ConsoleOutput("[ERROR] no column list pushed for %d", int(id));
      list = pb_colList();
      return;
    }
    declaration = &gPushedList->declaration;
  } else {
    declaration = COL_Resources;
    while (declaration->id != 0 && declaration->id != uint16_t(id)) ++declaration;
    if (declaration->id == 0) QS_FAIL("col decl not found");
  }
  // Compared signed: -1 with no columns is allowed.
  if (declaration->stretch >= declaration->count) QS_FAIL("");
  list.count = declaration->count;
  list.flags = declaration->flags;
  list.stretch = declaration->stretch;
  list.headerHeight = Scaled(declaration->headerHeight, scale);
  list.lineHeight = Scaled(declaration->lineHeight, scale);
  list.footerHeight = Scaled(declaration->footerHeight, scale);
  list.columns.assign(size_t(declaration->count), tColumn());
  for (int16_t i = 0; i < declaration->count; ++i) {
    const _tColColumnDecl& declared = declaration->columns[i];
    tColumn& column = list.columns[size_t(i)];
    column.width = Scaled(declared.width, scale);
    column.headAlign = declared.headAlign;
    column.cellAlign = declared.cellAlign;
    column.footAlign = declared.footAlign;
    column.flags = declared.flags;
    column.work = 0;
    if (declared.title != nullptr && declared.title[0] != '\0') column.title = ShownTitle(declared.title);
    if (declared.footer != nullptr && declared.footer[0] != '\0') column.footer = Cut(declared.footer);
  }
}

void LoadColList(int16_t id, pb_colList& list) { LoadColListAtScale(id, GetUIScale(), list); }

void DisposeColList(pb_colList& list) { std::vector<tColumn>().swap(list.columns); }

bool Push_Columns_Defn(const _tColsDecl& declaration) {
  if (declaration.count < 0 || (declaration.count > 0 && declaration.columns == nullptr)) {
    ConsoleOutput("[ERROR] column set %d refused: %d columns declared", int(int16_t(declaration.id)),
                  int(declaration.count));
    return false;
  }
  gPushedSet = CopyPushed(declaration, &_tColsColumnDecl::title, &_tColsColumnDecl::calculation);
  gPushedSet->declaration.label = Keep(gPushedSet->texts, declaration.label);
  return true;
}

bool Push_Column_Defn(const _tColDecl& declaration) {
  if (declaration.count < 0 || (declaration.count > 0 && declaration.columns == nullptr) ||
      declaration.stretch >= declaration.count) {
    ConsoleOutput("[ERROR] column list %d refused: %d columns, stretch column %d",
                  int(int16_t(declaration.id)), int(declaration.count), int(declaration.stretch));
    return false;
  }
  gPushedList = CopyPushed(declaration, &_tColColumnDecl::title, &_tColColumnDecl::footer);
  return true;
}
