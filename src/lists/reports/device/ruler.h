// Rulers: the columns a report line is laid out on (widths, number formats, justification)
// with the style, attribute and colours of the lines written through them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/cursor.h"

// One column of a ruler.
struct RepTab {
  int16_t width = 0;          // points
  int16_t format = -1;        // the device's number format index; -1 for text
  char just = 'L';            // L, R, C or D (decimal)
};

// Ruler attributes.
enum : int16_t {
  kRepRuleBelow = 4,
  kRepRuleAbove = 8,
  kRepRulesAboveAndBelow = 12,
  kRepSubtotalLines = 0x88,
  kRepHeadingAttribute = 0x100,
};

inline constexpr RGBColor kRepBlack{0, 0, 0};
inline constexpr RGBColor kRepWhite{0xFFFF, 0xFFFF, 0xFFFF};
inline constexpr RGBColor kRepRed{0xFFFF, 0, 0};

class CRepRuler {
 public:
  CRepRuler() = default;
  CRepRuler(int16_t id, std::vector<RepTab> tabs, int16_t stretching)
      : id(id), tabs(std::move(tabs)), stretching(stretching) {}

  int16_t Id() const { return id; }
  void SetStyle(int16_t s) { style = s; }
  int16_t Style() const { return style; }
  void SetAttr(int16_t a) { attribute = a; }
  int16_t Attr() const { return attribute; }
  void SetFieldWidth(int16_t column, int16_t width);
  void SetFieldFormat(int16_t column, int16_t format);
  void SetFieldJust(int16_t column, char just);
  void SetColour(RGBColor textColour, RGBColor rulesColour, RGBColor shadingColour) {
    text = textColour;
    rules = rulesColour;
    shading = shadingColour;
  }
  RGBColor TextColour() const { return text; }
  // Sum of the column widths.
  int32_t Width() const;
  int16_t Stretching() const { return stretching; }
  const std::vector<RepTab>& Tabs() const { return tabs; }
  std::unique_ptr<CRepRuler> Copy() const { return std::make_unique<CRepRuler>(*this); }

 private:
  int16_t id = 0;
  std::vector<RepTab> tabs;
  int16_t stretching = -1;  // the column that takes the spare width
  int16_t style = 0;
  int16_t attribute = 0;
  RGBColor text = kRepBlack, rules = kRepBlack, shading = kRepWhite;
};

// A built-in ruler by number (143 to 145 tax return, 151 and 167 ledger movements); an
// empty ruler of that number for any other.
std::unique_ptr<CRepRuler> GetRULR(int16_t id);
