// The stored column settings of lists. The blobs are big-endian and laid out as other
// copies of the program read them, so they are built byte by byte here rather than through
// a blob stream. Per-list settings live only in a store that keeps blobs by id (the open
// document); the preferences keep named keys only, so without a document nothing is
// stored or applied.
#include "lists/columnsoverride.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "app/document/prefs.h"
#include "app/document/sessionstate.h"
#include "foundation/core/alerts.h"
#include "foundation/bytes/bloblist.h"
#include "foundation/text/textencoding.h"
#include "foundation/files/xdatafile.h"
#include "framework/core/clipboard.h"
#include "framework/forms/form.h"
#include "platform/memory.h"

namespace {

// Turns a list's column layout and sort order into small records kept under the list's id, and
// back again. The Write functions build the bytes, HandleOf moves them into a memory handle and
// the Store functions pass that to the store BlobStore picks; the Apply functions go the other
// way. Widths are divided by the interface scale on writing and multiplied by it on reading, so a
// layout saved at one scale fits another. Copy and paste carry the same column blob through the
// clipboard.
constexpr OSType kColsType = 'COLS';
constexpr OSType kColListType = 'COL#';
constexpr OSType kClipboardType = 'UBLO';
// A title's length is written as one byte, so 255 is the most the format can carry.
constexpr size_t kOverrideMaxText = 255;
// An edit list's stored widths count as changed beyond 30 % either way, and are all
// dropped when more than 70 % of the columns compared changed.
constexpr double kLowRatio = 0.7, kHighRatio = 1.3, kChangedShare = 0.7;

// Null stands both for no store and for the preferences, so one null test in a caller covers both
// cases.
CXDataFile* BlobStore() {
  CXDataFile* store = UserSettingsBlobStorage();
  return store != nullptr && store != gGlobalPrefs ? store : nullptr;
}

// Going through uint16_t keeps a negative value's two's complement bits: -2 goes out as FF FE.
void PutShort(std::vector<uint8_t>& out, int32_t value) {
  out.push_back(uint8_t(uint16_t(value) >> 8));
  out.push_back(uint8_t(value));
}

// Both bytes must lie inside the blob; ApplyColListWidths sees to that by bounding the count
// first.
int16_t GetShort(const uint8_t* at) { return int16_t(uint16_t(at[0] << 8 | at[1])); }

// A width at scale 1, truncated toward zero and held to 16 bits.
int16_t Unscaled(int16_t width, float scale) {
  double value = std::trunc(double(width) / double(scale));
  if (value > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (value < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return int16_t(value);
}

// A negative stored width counts as 0, so with a positive scale just the upper limit needs
// holding. Fractions are dropped both ways: 101 saved at scale 2 becomes 50 and comes back as 100.
int16_t Rescaled(int16_t stored, float scale) {
  double value = std::trunc(double(std::max<int16_t>(stored, 0)) * double(scale));
  return value > std::numeric_limits<int16_t>::max() ? std::numeric_limits<int16_t>::max() : int16_t(value);
}

// The text's first bytes, at most room of them, ending where a UTF-8 character ends.
std::string Prefix(const std::string& text, size_t room) {
  if (text.size() <= room) return text;
  uint32_t kept = uint32_t(room);
  // kept goes in as the byte limit and comes back lower when the cut falls inside a character.
  UTF8TruncatePartial(text.data(), kept);
  return text.substr(0, kept);
}

// Gives null when the allocation fails, which callers test before storing.
Handle HandleOf(const std::vector<uint8_t>& bytes) {
  Handle h = NewHandle(Size(bytes.size()));
  if (h != nullptr && !bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

}  // namespace

// A calculated column's calculation always survives: the title gives way first, then the
// closing bracket, which the reader does without.
std::string StoredTitle(const tColumns& column) {
  if (column.field != kCalculatedField || !column.calculation) return Prefix(column.title.value_or(""), kOverrideMaxText);
  const std::string& calculation = *column.calculation;
  std::string title = column.title.value_or("");
  size_t tail = calculation.size() + 3;  // " [" and "]"
  // A calculation of 252 bytes makes the tail exactly 255 and leaves the title no room; at 253 the
  // leading blank goes too, and at 254 the closing bracket.
  if (tail <= kOverrideMaxText) return Prefix(title, kOverrideMaxText - tail) + " [" + calculation + "]";
  if (calculation.size() + 2 <= kOverrideMaxText) return "[" + calculation + "]";
  return "[" + Prefix(calculation, kOverrideMaxText - 1);
}

std::vector<uint8_t> WriteColsOverride(const ColumnSet& columns, int16_t stretch, float scale) {
  std::vector<uint8_t> out;
  out.push_back(0);
  out.push_back(uint8_t(int8_t(stretch)));
  // The count is capped at the same 32767 as the loop below, so it matches the entries that
  // follow.
  PutShort(out, int16_t(std::min<size_t>(columns.size(), 32767)));
  for (size_t i = 0; i < columns.size() && i < 32767; ++i) {
    const tColumns& column = columns[i];
    PutShort(out, Unscaled(column.width, scale));
    PutShort(out, column.field);
    out.push_back(uint8_t(column.align));
    out.push_back(0);
    std::string title = StoredTitle(column);
    out.push_back(uint8_t(title.size()));
    out.insert(out.end(), title.begin(), title.end());
    // The fixed part of an entry is 7 bytes, so an even title length makes the sum odd: a title of
    // 4 bytes gives 11, and the pad makes it 12.
    if (title.size() % 2 == 0) out.push_back(0);  // entries end on even offsets
  }
  return out;
}

bool StoreColsOverride(int16_t id, const ColumnSet& columns, int16_t stretch, bool changed,
                       CBlobList* target) {
  // A given target takes the columns whatever id and changed say; those two gate just the
  // user-settings store.
  if (target == nullptr && (id < 1 || !changed)) return false;
  CXDataFile* store = target == nullptr ? BlobStore() : nullptr;
  if (target == nullptr && store == nullptr) return false;
  Handle blob = HandleOf(WriteColsOverride(columns, stretch, GetUIScale()));
  if (blob == nullptr) return false;
  if (target != nullptr)
    target->PutObject(kColsType, id, blob);
  else
    store->PutObject(kColsType, id, blob);
  return true;
}

bool ApplyColumnOverride(int16_t id, uint8_t& flags, int16_t& stretch, int16_t& count,
                         ColumnSet& columns) {
  CXDataFile* store = BlobStore();
  if (id < 0 || store == nullptr) return false;
  Handle blob = store->GetObject(kColsType, id);
  if (blob == nullptr) return false;
  // The blob reaches the loader through this global rather than as an argument. It is cleared
  // right after the call so that it can't be taken for the override of a later load.
  gStuffCOLSOverride = blob;
  bool fromBlob = LoadColsAtScale(id, GetUIScale(), flags, stretch, count, columns);
  gStuffCOLSOverride = nullptr;
  return fromBlob;
}

int16_t EncodeSortColumn(int16_t column, int16_t direction) {
  // 32767 is refused because adding 1 would leave the 16-bit range. The shift by one lets column 0
  // carry a sign and keeps 0 free for none: column 2 is 3 ascending and -3 descending.
  if (column < 0 || column >= 32767) return 0;
  return direction == kSortDescending ? int16_t(-(column + 1)) : int16_t(column + 1);
}

StoredSort DecodeSortColumn(int16_t value, int16_t columnCount) {
  StoredSort sort;
  if (value == 0) return sort;
  // Worked out in 32 bits because -32768 has no positive 16-bit counterpart; here it becomes
  // column 32767.
  int32_t column = value > 0 ? int32_t(value) - 1 : -int32_t(value) - 1;
  if (column >= columnCount) return sort;  // names no column of the set
  sort.column = int16_t(column);
  sort.direction = value > 0 ? kSortAscending : kSortDescending;
  return sort;
}

void StoreSortColumns(int16_t id, int16_t column, int16_t direction, int16_t second,
                      int16_t secondDirection) {
  CXDataFile* store = BlobStore();
  // An unsorted list returns before any write, so the sort stored earlier stays as it was.
  if (column == kUnsorted || store == nullptr) return;
  store->PutShortObject('Sort', id, EncodeSortColumn(column, direction));
  bool none = second < 0 || secondDirection == 0;
  // The second key is written even when there is none, since otherwise an earlier one would remain
  // beside the new first key.
  store->PutShortObject('Srt0', id, none ? int16_t(0) : EncodeSortColumn(second, secondDirection));
}

bool GetStoredSortColumns(int16_t id, int16_t columnCount, int16_t& column, int16_t& direction,
                          int16_t& second, int16_t& secondDirection) {
  CXDataFile* store = BlobStore();
  if (store == nullptr) return false;
  StoredSort first = DecodeSortColumn(store->GetShortObject('Sort', id, 0), columnCount);
  column = first.column;
  if (first.direction != 0) direction = first.direction;
  StoredSort next = DecodeSortColumn(store->GetShortObject('Srt0', id, 0), columnCount);
  second = next.column;
  secondDirection = next.direction;
  return true;
}

std::vector<uint8_t> WriteColListOverride(const pb_colList& list, float scale) {
  std::vector<uint8_t> out;
  PutShort(out, int16_t(list.columns.size()));
  for (const tColumn& column : list.columns) PutShort(out, Unscaled(column.width, scale));
  return out;
}

bool ApplyColListWidths(const uint8_t* bytes, size_t size, pb_colList& list, float scale) {
  if (bytes == nullptr || size < 2) return false;
  int16_t count = GetShort(bytes);
  size_t present = (size - 2) / 2;
  // A count that is negative or beyond the blob takes the whole widths present.
  size_t taken = count >= 0 && size_t(count) <= present ? size_t(count) : present;
  // The blob must describe exactly as many columns as the list has, which also keeps both loops
  // below inside the two arrays.
  if (taken != list.columns.size() || taken == 0) return false;
  auto stored = [&](size_t i) { return Rescaled(GetShort(bytes + 2 + 2 * i), scale); };
  size_t changed = 0;
  // This pass only counts, so a refusal leaves the list untouched. With a declared width of 100, a
  // stored 69 or 131 counts as changed, 75 or 125 doesn't.
  for (size_t i = 0; i < taken; ++i) {
    int16_t now = stored(i), declared = list.columns[i].width;
    if ((now == 0) != (declared == 0)) break;
    // The stretch column and widths under 4 are left out of the comparison, which also keeps the
    // division below away from a declared 0.
    if (now < 4 || declared < 4 || int(i) == list.stretch) continue;
    double ratio = double(now) / double(declared);
    if (ratio < kLowRatio || ratio > kHighRatio) ++changed;
  }
  // The share is taken of all columns, skipped ones included: of 4 columns, 3 changed refuse the
  // blob and 2 don't.
  if (double(changed) > kChangedShare * double(taken)) return false;
  for (size_t i = 0; i < taken; ++i) {
    int16_t now = stored(i);
    // Stops at the same column as the first pass; the widths set before it stay.
    if ((now == 0) != (list.columns[i].width == 0)) break;
    list.columns[i].width = now;
  }
  return true;
}

bool StoreColListOverride(int16_t id, const pb_colList& list) {
  CXDataFile* store = BlobStore();
  if (id < 0 || store == nullptr) return false;
  Handle blob = HandleOf(WriteColListOverride(list, GetUIScale()));
  if (blob == nullptr) return false;
  store->PutObject(kColListType, id, blob);
  return true;
}

bool ApplyColListOverride(int16_t id, pb_colList& list, bool optionHeld) {
  CXDataFile* store = BlobStore();
  if (optionHeld || id < 0 || store == nullptr) return false;
  Handle blob = store->GetObject(kColListType, id);
  if (blob == nullptr) return false;
  gStuffCOLListOverride = blob;
  // The raw pointer into the handle holds only while its block stays put; ApplyColListWidths
  // allocates nothing while reading it.
  bool taken = ApplyColListWidths(reinterpret_cast<const uint8_t*>(*blob), size_t(GetHandleSize(blob)),
                                  list, GetUIScale());
  gStuffCOLListOverride = nullptr;
  return taken;
}

void CopyColumnSettings(int16_t id, const ColumnSet& columns, int16_t stretch) {
  if (gClipboard == nullptr) return;
  auto* list = new CBlobList;
  list->IBlobList();
  CXDataFile* store = BlobStore();
  Handle stored = store != nullptr && id >= 0 ? store->GetObject(kColsType, id) : nullptr;
  Handle blob = stored;
  // HandToHand swaps blob for a duplicate, so the store's own handle never enters the list
  // disposed of below. Without a stored blob, or when duplicating fails, the current columns are
  // written out instead.
  if (blob == nullptr || HandToHand(&blob) != noErr) blob = HandleOf(WriteColsOverride(columns, stretch, GetUIScale()));
  if (blob != nullptr) list->PutObject(kColsType, id, blob);
  gClipboard->ClearClipboard();
  gClipboard->PutBlobList(list, kClipboardType);
  list->DisposeAll();
}

bool PasteColumnSettings(int16_t id) {
  CBlobList* list = gClipboard != nullptr ? gClipboard->GetBlobList(kClipboardType) : nullptr;
  // Items count from 1, and an item that is no CResource gives null and so ends in the alert.
  auto* first = list != nullptr && list->GetNumItems() > 0 ? dynamic_cast<CResource*>(list->NthItem(1)) : nullptr;
  CXDataFile* store = BlobStore();
  bool accepted = first != nullptr && first->type == kColsType && first->data != nullptr &&
                  CompatibleCOLSID(first->id, id) && store != nullptr;
  if (accepted) {
    // The copy is made before the clipboard's list is disposed of, and goes in under this list's
    // id, not the one it was copied from.
    Handle copy = first->data;
    accepted = HandToHand(&copy) == noErr && copy != nullptr;
    if (accepted) store->PutObject(kColsType, id, copy);
  }
  if (list != nullptr) list->DisposeAll();
  if (!accepted) SimpleAlert("Can't paste column settings", "Not a compatible column definition");
  return accepted;
}
