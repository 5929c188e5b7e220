// Rulers: the column layout of report lines. A ruler is an ordered list of column tabs, each
// with its position, width, font, number format, justification, rule and shading attributes,
// colours and insets. Built-in reports and lists take their rulers by number from a compiled-in
// table (builtinrulers.cpp); the six taken last are cached.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/text/numformat.h"
#include "platform/cursor.h"
#include "platform/mactypes.h"

class CFontRegistry;
class MCanvas;

// Attributes of tabs and of rulers.
enum : int16_t {
  kRepBox = 0x01,        // tab: box the field; ruler: box the whole line
  kRepRuleBelow = 0x04,  // single under-rule
  kRepRuleAbove = 0x08,  // single over-rule
  kRepRulesAboveAndBelow = 0x0C,
  kRepDoubleRuleBelow = 0x10,
  kRepDoubleRuleAbove = 0x20,
  kRepShade = 0x40,        // tab: fill with its background; ruler: shade every line
  kRepNumericOnly = 0x80,  // ruler: attributes given apply only to tabs with a number format
  kRepSubtotalLines = 0x88,
  kRepHeadingAttribute = 0x100,  // ruler: running header (decimal justification prints right)
  kRepWrap = 0x200,              // tab: long text wraps over several lines
  kRepNoRulesWhenEmpty = 0x400,  // tab: an empty field has no rules or box
};

inline constexpr RGBColor kRepBlack{0, 0, 0};
inline constexpr RGBColor kRepWhite{0xFFFF, 0xFFFF, 0xFFFF};
inline constexpr RGBColor kRepRed{0xFFFF, 0, 0};
// The default background of a tab (rgbVLTGREY).
inline constexpr RGBColor kRepVeryLightGrey{0xE800, 0xE800, 0xE800};

// One column of a ruler.
struct CRepTab {
  // Colours take their defaults, insets 0, the width as made the width.
  void IRepTab(int16_t width, int16_t font, int16_t size, int16_t style, tFmtIndex format,
               char just, int16_t attributes);
  bool HasFormat() const { return format >= 0; }

  int16_t position = 0;  // left edge from column 0's left; set by CRepRuler::Append
  int16_t width = 0;     // points; negative marks the stretch tab
  int16_t font = 0;      // index in the ruler's font registry; 0 the report font
  int16_t size = 10;
  int16_t style = 0;      // bit 0 bold
  tFmtIndex format = -1;  // -1 for text
  char just = 'L';        // 'L', 'R', 'C' or 'D' (decimal point)
  int16_t attributes = 0;
  RGBColor textColour = kRepBlack, ruleColour = kRepBlack, backColour = kRepVeryLightGrey;
  int16_t leftInset = 0, rightInset = 0;
  int16_t widthAsMade = 0;
};

// A plain column for a ruler made in one go: its width, number format and justification.
struct RepColumn {
  int16_t width = 0;
  tFmtIndex format = -1;
  char just = 'L';
};

class CRepRuler {
 public:
  CRepRuler() = default;
  explicit CRepRuler(CFontRegistry* registry) { IRepRuler(registry); }
  // A ruler of the number with plain columns in the report font's size; the stretch column
  // (from 0, -1 for none) gets a negative width.
  CRepRuler(int16_t number, const std::vector<RepColumn>& columns, int16_t stretch);
  // An empty ruler with line height 0 (worked out on demand).
  void IRepRuler(CFontRegistry* registry);

  // Takes the tab; it starts where the previous tab ends (widths taken as positive).
  void Append(const CRepTab& tab);
  // The last tab's position plus its width; 0 without tabs.
  int32_t Width() const;
  size_t Count() const { return tabs.size(); }
  bool HasTab(int32_t index) const { return index >= 0 && size_t(index) < tabs.size(); }
  CRepTab& Tab(size_t index) { return tabs.at(index); }
  const CRepTab& Tab(size_t index) const { return tabs.at(index); }
  const std::vector<CRepTab>& Tabs() const { return tabs; }
  std::vector<CRepTab>& Tabs() { return tabs; }
  // Whether any tab wraps long text.
  bool Wraps() const;
  std::unique_ptr<CRepRuler> Copy() const { return std::make_unique<CRepRuler>(*this); }

  void SetLineHeight(int16_t height) { lineHeight = height; }
  // The stored height, or the tallest of the tabs' fonts on the canvas with room for the
  // ruler's and the tabs' box and rules; the text offsets follow.
  int16_t LineHeight();
  // n points more than the worked-out height; 0 works it out again.
  void SetExtraLeading(int16_t n);
  int16_t TextTop() const { return textTop; }
  int16_t TextBottom() const { return textBottom; }

  // For every tab.
  void SetFont(int16_t font);
  void SetSize(int16_t size);
  void SetStyle(int16_t style);
  void SetColour(RGBColor text, RGBColor rule, RGBColor back);
  // For one tab (from 0); an index the ruler lacks is logged and ignored.
  void SetFieldFont(int16_t index, int16_t font);
  void SetFieldSize(int16_t index, int16_t size);
  void SetFieldStyle(int16_t index, int16_t style);
  void SetFieldFormat(int16_t index, tFmtIndex format);
  void SetFieldJust(int16_t index, char just);
  void SetFieldColour(int16_t index, RGBColor text, RGBColor rule, RGBColor back);
  // The tabs after it move by the change; a negative width is taken as 0.
  void SetFieldWidth(int16_t index, int16_t width);
  // set: the bits are gained; clear: lost; neither: the attributes become the bits. The tabs
  // follow (without the box bit), numeric tabs only with kRepNumericOnly.
  void SetAttr(int16_t bits, uint8_t set = 0, uint8_t clear = 0);
  void SetFieldAttr(int16_t index, int16_t bits, uint8_t set = 0, uint8_t clear = 0);
  int16_t Attr() const { return attributes; }

  // The recorder's view: the built-in number, the first tab's style and text colour.
  int16_t Id() const { return number; }
  int16_t Style() const { return tabs.empty() ? 0 : tabs.front().style; }
  RGBColor TextColour() const { return tabs.empty() ? kRepBlack : tabs.front().textColour; }
  // The index of the stretch tab (the last with a negative width); -1 when none.
  int16_t Stretching() const;

  int16_t number = 0;  // the built-in ruler's number; 0 for others
  int16_t lineHeight = 0;
  int16_t attributes = 0;
  CFontRegistry* fontRegistry = nullptr;  // not owned
  int32_t serial = 0;
  int16_t textTop = 0, textBottom = 0;
  MCanvas* canvas = nullptr;  // of the device that uses the ruler; not owned

 private:
  bool BadTab(int16_t index, const char* setter) const;
  std::vector<CRepTab> tabs;
};

// A built-in ruler by number, owned by the caller; heading (may be null) receives its column
// headings joined by tabs and ended by a line feed, "^0" to "^3" replaced by the current
// parameter texts. A number the table lacks gives a ruler without tabs and an empty heading.
std::unique_ptr<CRepRuler> GetRULR(int16_t number, StringPtr heading = nullptr);
// Keeps a copy of the ruler and heading in the six-entry cache unless the number is cached.
void PlaceInRulerCache(const CRepRuler& ruler, int16_t number, ConstStringPtr heading);
// The cache's ruler of the number with its unreplaced heading; null when not cached.
const CRepRuler* CachedRuler(int16_t number, StringPtr heading = nullptr);
void ClearRulerCache();
// The next ruler serial number (process-wide).
int32_t NextRulerSerial();

// One column of the built-in ruler table.
struct BuiltInColumn {
  const char* heading;
  int16_t width;
  int8_t format;  // -1 for text
  char just;
  uint8_t attribute;  // 2: wrap
};
struct BuiltInRuler {
  int16_t number;
  uint8_t stretch;  // from 0; 255 for none
  std::vector<BuiltInColumn> columns;
};
// The 56 built-in rulers in table order.
const std::vector<BuiltInRuler>& BuiltInRulers();
