// Rulers and their tabs: placement, line height, per-tab settings and attributes, and the
// six-entry cache that spares the lists and reports rebuilding a built-in ruler per run.
#include "lists/reports/device/ruler.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "framework/views/canvas.h"
#include "lists/reports/device/report.h"

// Lays out report columns as a chain of tabs, each starting where the one before it ends. GetRULR
// answers from the cache when it can; otherwise it fills a new ruler from the built-in table
// through IRepTab and Append, leaves a copy in the cache and hands the caller a ruler of its own
// with a fresh serial. LineHeight is worked out on first need and then kept, with 0 standing for
// "not worked out", so SetSize and SetAttr put it back to 0. The cache, its use clock and the
// serial counter are shared by the whole process.
void CRepTab::IRepTab(int16_t width_, int16_t font_, int16_t size_, int16_t style_,
                      tFmtIndex format_, char just_, int16_t attributes_) {
  *this = CRepTab{};
  width = width_;
  font = font_;
  size = size_;
  style = style_;
  format = format_;
  just = just_;
  attributes = attributes_;
  widthAsMade = width_;
}

void CRepRuler::IRepRuler(CFontRegistry* registry) {
  *this = CRepRuler{};
  fontRegistry = registry;
}

CRepRuler::CRepRuler(int16_t number_, const std::vector<RepColumn>& columns, int16_t stretch) {
  IRepRuler(nullptr);
  number = number_;
  for (size_t i = 0; i < columns.size(); ++i) {
    CRepTab tab;
    // The minus sign is the only mark of the stretch tab: a stretch column of 120 is stored as
    // -120. A stretch of -1 matches no column.
    const int16_t width = int16_t(i) == stretch ? int16_t(-columns[i].width) : columns[i].width;
    tab.IRepTab(width, 0, CReport::fontSize, 0, columns[i].format, columns[i].just, 0);
    Append(tab);
  }
  serial = NextRulerSerial();
}

// Whatever position the caller's tab held is overwritten. Widths 100, -200 and 50 give positions
// 0, 100 and 300, because the stretch mark is taken off before adding.
void CRepRuler::Append(const CRepTab& tab) {
  CRepTab added = tab;
  added.position = tabs.empty() ? 0 : int16_t(tabs.back().position + std::abs(tabs.back().width));
  tabs.push_back(added);
}

int32_t CRepRuler::Width() const {
  return tabs.empty() ? 0 : int32_t(tabs.back().position) + tabs.back().width;
}

bool CRepRuler::Wraps() const {
  return std::any_of(tabs.begin(), tabs.end(),
                     [](const CRepTab& t) { return t.attributes & kRepWrap; });
}

int16_t CRepRuler::Stretching() const {
  // The index is tested before it is lowered, so tab 0 is still looked at and an empty ruler does
  // not wrap round below zero.
  for (size_t i = tabs.size(); i-- > 0;)
    if (tabs[i].width < 0) return int16_t(i);
  return -1;
}

// A non-zero stored height is returned at once, leaving the text offsets as they were. Otherwise
// the tallest tab counts and the rules add room: tabs 12 and 15 high, with a double rule below and
// a single one above, give 15 + 3 + 1 = 19, textTop 1 and textBottom -3.
int16_t CRepRuler::LineHeight() {
  if (lineHeight != 0) return lineHeight;
  int16_t combined = attributes;
  int16_t height = 16;
  if (!tabs.empty()) {
    // The 16 is for a ruler without tabs; starting from 0 lets tabs lower than 16 give a lower
    // line.
    height = 0;
    for (const CRepTab& tab : tabs) {
      int16_t tabHeight = 16;
      if (canvas != nullptr) {
        canvas->CanvasCreateFont(int(tab.font), float(tab.size), tab.style);
        tabHeight = canvas->GetLineHeight();
      }
      height = std::max(height, tabHeight);
      combined = int16_t(combined | tab.attributes);
    }
  }
  textTop = textBottom = 0;
  // The ruler's own box takes 2 points on each side, and rules on the tabs then add nothing more.
  if (attributes & kRepBox) {
    height += 4;
    textTop = 2;
    textBottom = -2;
  } else {
    // The ruler's own box bit is known to be off here, so a box bit in the combined attributes
    // comes from a tab. It takes 3 points below and, in the test further down, 3 above.
    if (combined & (kRepBox | kRepDoubleRuleBelow)) {
      height += 3;
      textBottom = -3;
    } else if (combined & kRepRuleBelow) {
      height += 1;
      textBottom = -1;
    }
    if (combined & (kRepBox | kRepDoubleRuleAbove)) {
      height += 3;
      textTop = 3;
    } else if (combined & kRepRuleAbove) {
      height += 1;
      textTop = 1;
    }
  }
  lineHeight = height;
  return lineHeight;
}

void CRepRuler::SetExtraLeading(int16_t n) {
  // Zero forces LineHeight to measure afresh, so leading does not pile up: with a worked-out
  // height of 16, calling this twice with 4 gives 20 both times.
  lineHeight = 0;
  if (n != 0) lineHeight = int16_t(n + LineHeight());
}

void CRepRuler::SetFont(int16_t font) {
  for (CRepTab& tab : tabs) tab.font = font;
}
void CRepRuler::SetSize(int16_t size) {
  for (CRepTab& tab : tabs) tab.size = size;
  // The kept height was measured with the old size. Zeroing it also drops a height given by
  // SetLineHeight or SetExtraLeading.
  lineHeight = 0;
}
void CRepRuler::SetStyle(int16_t style) {
  for (CRepTab& tab : tabs) tab.style = style;
}
void CRepRuler::SetColour(RGBColor text, RGBColor rule, RGBColor back) {
  for (CRepTab& tab : tabs) {
    tab.textColour = text;
    tab.ruleColour = rule;
    tab.backColour = back;
  }
}

// Indexes reach the per-tab setters from report documents: one the ruler lacks is logged and
// ignored rather than trusted.
bool CRepRuler::BadTab(int16_t index, const char* setter) const {
  // HasTab also refuses negative indexes, which the setters' casts to size_t would turn into huge
  // ones.
  if (HasTab(index)) return false;
  ConsoleOutput("[ERROR] %s bad tab", setter);
  return true;
}

void CRepRuler::SetFieldFont(int16_t index, int16_t font) {
  if (!BadTab(index, "SetFieldFont")) tabs[size_t(index)].font = font;
}
void CRepRuler::SetFieldSize(int16_t index, int16_t size) {
  if (!BadTab(index, "SetFieldSize")) tabs[size_t(index)].size = size;
}
void CRepRuler::SetFieldStyle(int16_t index, int16_t style) {
  if (!BadTab(index, "SetFieldStyle")) tabs[size_t(index)].style = style;
}
void CRepRuler::SetFieldFormat(int16_t index, tFmtIndex format) {
  if (!BadTab(index, "SetFieldFormat")) tabs[size_t(index)].format = format;
}
void CRepRuler::SetFieldJust(int16_t index, char just) {
  if (!BadTab(index, "SetFieldJust")) tabs[size_t(index)].just = just;
}
void CRepRuler::SetFieldColour(int16_t index, RGBColor text, RGBColor rule, RGBColor back) {
  if (BadTab(index, "SetFieldColour")) return;
  CRepTab& tab = tabs[size_t(index)];
  tab.textColour = text;
  tab.ruleColour = rule;
  tab.backColour = back;
}

void CRepRuler::SetFieldWidth(int16_t index, int16_t width) {
  if (BadTab(index, "SetFieldWidth")) return;
  width = std::max<int16_t>(width, 0);
  CRepTab& tab = tabs[size_t(index)];
  // Measured from the unsigned width, as Append placed the tabs: going from -120 to 150 moves the
  // later tabs by 30. The new width is stored without a minus, so the tab stops being the stretch
  // tab; widthAsMade stays.
  const int change = width - std::abs(tab.width);
  tab.width = width;
  for (size_t i = size_t(index) + 1; i < tabs.size(); ++i)
    tabs[i].position = int16_t(tabs[i].position + change);
}

namespace {

// A non-zero set wins over clear. With neither, the bits replace the attributes but wrapping
// survives: 0x204 replaced by 0x08 becomes 0x208.
void ApplyTabAttr(CRepTab& tab, int16_t bits, uint8_t set, uint8_t clear) {
  // With kRepNumericOnly a text tab gains and loses nothing in the set and clear modes; a
  // replacement strips it of everything but wrapping.
  if ((bits & kRepNumericOnly) && !tab.HasFormat()) {
    if (!set && !clear) tab.attributes &= kRepWrap;
    return;
  }
  if (set)
    tab.attributes = int16_t(tab.attributes | bits);
  else if (clear)
    tab.attributes = int16_t(tab.attributes & ~bits);
  else
    tab.attributes = int16_t(bits | (tab.attributes & kRepWrap));
}

}  // namespace

void CRepRuler::SetAttr(int16_t bits, uint8_t set, uint8_t clear) {
  if (set)
    attributes = int16_t(attributes | bits);
  else if (clear)
    attributes = int16_t(attributes & ~bits);
  else
    attributes = bits;
  lineHeight = 0;
  // The ruler's box goes round the whole line; passed on, the bit would box each field as well.
  for (CRepTab& tab : tabs) ApplyTabAttr(tab, int16_t(bits & ~kRepBox), set, clear);
}

void CRepRuler::SetFieldAttr(int16_t index, int16_t bits, uint8_t set, uint8_t clear) {
  if (!BadTab(index, "SetFieldAttr")) ApplyTabAttr(tabs[size_t(index)], bits, set, clear);
}

// ---- built-in rulers and their cache

namespace {

// An entry without a ruler is free; its number and lastUse then mean nothing.
struct RulerCacheEntry {
  std::unique_ptr<CRepRuler> ruler;
  Str255 heading{};  // placeholders unreplaced
  int16_t number = 0;
  uint32_t lastUse = 0;
};

std::array<RulerCacheEntry, 6>& RulerCache() {
  // Made at the first call, so the cache is ready even for code that runs during static
  // initialisation.
  static std::array<RulerCacheEntry, 6> cache;
  return cache;
}
// A counter of uses, not a time: the entry with the lowest stamp is the one used longest ago.
uint32_t gRulerUseClock = 0;
int32_t gRulerSerial = 0;

RulerCacheEntry* FindCachedRuler(int16_t number) {
  for (RulerCacheEntry& entry : RulerCache())
    if (entry.ruler && entry.number == number) return &entry;
  return nullptr;
}

// The placeholders are replaced in the caller's copy only, so each later request gets the
// parameter texts of that moment. The buffer must take up to 256 bytes, length byte included.
void CopyRulerHeadingOut(ConstStringPtr heading, StringPtr out) {
  if (out == nullptr) return;
  std::memcpy(out, heading, size_t(heading[0]) + 1);
  InsertParams(out);
}

void AppendToHeading(StringPtr text, const char* bytes, size_t length) {
  // A P-string holds 255 bytes at most, so the excess is cut: with 250 in place, 10 more bytes add
  // only 5.
  length = std::min<size_t>(length, size_t(255 - text[0]));
  std::memcpy(text + 1 + text[0], bytes, length);
  text[0] = uint8_t(text[0] + length);
}

}  // namespace

int32_t NextRulerSerial() {
  return ++gRulerSerial;
}

std::unique_ptr<CRepRuler> GetRULR(int16_t number, StringPtr heading) {
  if (RulerCacheEntry* entry = FindCachedRuler(number)) {
    entry->lastUse = ++gRulerUseClock;
    CopyRulerHeadingOut(entry->heading, heading);
    std::unique_ptr<CRepRuler> copy = entry->ruler->Copy();
    // Copy carries over the cached ruler's serial, so the caller's ruler needs a new one to be
    // told apart.
    copy->serial = NextRulerSerial();
    return copy;
  }
  auto ruler = std::make_unique<CRepRuler>(nullptr);
  ruler->number = number;
  Str255 built{};
  for (const BuiltInRuler& entry : BuiltInRulers()) {
    if (entry.number != number) continue;
    for (size_t i = 0; i < entry.columns.size(); ++i) {
      const BuiltInColumn& column = entry.columns[i];
      CRepTab tab;
      tab.IRepTab(i == entry.stretch ? int16_t(-column.width) : column.width, 0, CReport::fontSize,
                  0, column.format, column.just, column.attribute == 2 ? kRepWrap : 0);
      ruler->Append(tab);
      // Tabs go between headings only: "Date" and "Amount" become "Date", a tab, "Amount" and the
      // closing line feed.
      if (i > 0) AppendToHeading(built, "\t", 1);
      AppendToHeading(built, column.heading, std::strlen(column.heading));
    }
    AppendToHeading(built, "\n", 1);
    break;
  }
  // Done before the parameters are inserted, so that the cache keeps the raw heading. A number the
  // table lacks is cached too, as a ruler without tabs.
  PlaceInRulerCache(*ruler, number, built);
  CopyRulerHeadingOut(built, heading);
  ruler->serial = NextRulerSerial();
  return ruler;
}

void PlaceInRulerCache(const CRepRuler& ruler, int16_t number, ConstStringPtr heading) {
  if (FindCachedRuler(number) != nullptr) return;
  auto& cache = RulerCache();
  RulerCacheEntry* oldest = &cache[0];
  for (RulerCacheEntry& entry : cache) {
    // A free entry is taken at once; only a full cache gives up its least recently used ruler.
    if (!entry.ruler) {
      oldest = &entry;
      break;
    }
    if (entry.lastUse < oldest->lastUse) oldest = &entry;
  }
  oldest->ruler = ruler.Copy();
  oldest->number = number;
  // A reused entry still holds the previous ruler's heading, which must not survive when none is
  // given.
  oldest->heading[0] = 0;
  if (heading != nullptr) std::memcpy(oldest->heading, heading, size_t(heading[0]) + 1);
  oldest->lastUse = ++gRulerUseClock;
}

// The ruler stays the cache's: the pointer lasts until the entry is reused or the cache cleared.
// Looking here does not count as a use, so it does not keep the entry from being replaced.
const CRepRuler* CachedRuler(int16_t number, StringPtr heading) {
  RulerCacheEntry* entry = FindCachedRuler(number);
  if (entry == nullptr) return nullptr;
  if (heading != nullptr) std::memcpy(heading, entry->heading, size_t(entry->heading[0]) + 1);
  return entry->ruler.get();
}

void ClearRulerCache() {
  // Frees the cached rulers, which ends pointers got from CachedRuler. The use clock and the
  // serials run on.
  for (RulerCacheEntry& entry : RulerCache()) entry = RulerCacheEntry{};
}
