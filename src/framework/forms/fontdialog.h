// The font dialog: a modal form on a font parameter block its caller owns, offering the
// installed fonts, the usual sizes, the styles and (when asked) the leading. For a multiple
// selection it shows what differs as "mixed" and reports which attributes the user set.
// Fonts are numbered by the report engine's font registry when the caller has one, else by
// font family numbers; both come through hooks the report engine fills.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/objects.h"
#include "framework/forms/form.h"

class CFontRegistry;  // the report engine's font table
class CPopup;

// The font parameter block.
struct tFontPB : CObject {
  std::string name;      // at most 255 bytes
  int16_t number = 0;    // a registry index, or a font family number
  int16_t reserved = 0;
  int16_t size = 12;     // 1 to 255
  uint8_t style = 0;     // 1 bold, 2 italic, 4 underline
  uint8_t styleSpare = 0;  // cleared by the dialog
  uint8_t mixed = 0;     // a multiple selection whose attributes may differ
  uint8_t noStyles = 0;  // the style boxes are disabled
  uint8_t showLeading = 0;
  int16_t leading = 0;   // -10 to 100
  // Which attributes of a multiple selection have been set (non-zero: set), and the style
  // bits set on and off.
  int16_t fontSet = 0, sizeSet = 0, leadingSet = 0;
  int16_t styleOn = 0, styleOff = 0;
};

// Shared with the dialog's callers: what the user set for a multiple selection.
extern int16_t gPartFontMask, gPartSizeMask, gPartLeadingMask;
extern int16_t gPartStyleOnMask, gPartStyleOffMask;

// The report engine's font numbering. None: family numbers of the dialog's own (the classic
// numbers for the classic families, the system font for 0 and 1, a number made from the name
// for every other font) and no registry.
struct FontNumberHooks {
  // A null registry is the process-wide one of the user interface.
  std::string (*registryFontName)(CFontRegistry* registry, int16_t index) = nullptr;
  int16_t (*registryFontIndex)(CFontRegistry* registry, const std::string& name) = nullptr;
  std::string (*familyName)(int16_t number) = nullptr;    // empty when unknown
  int16_t (*familyNumber)(const std::string& name) = nullptr;
};
extern FontNumberHooks gFontNumberHooks;
std::string FindFontNameFromFamilyNumber(int16_t number);
int16_t FindFontFamilyNumberFromName(const std::string& name);
// The dialog's own numbering, which the hooks build on: the name of a number (empty when no
// font has it) and the number of any name.
std::string OwnFamilyName(int16_t number);
int16_t OwnFamilyNumber(const std::string& name);

// Runs the dialog on the block; true when accepted, the block then holding the choice.
bool DoFontDialog(CFontRegistry* registry, tFontPB* block);

// The form (15400): 1 fonts, 2 sizes, 3 Plain, 4 Bold, 5 Italic, 6 Underline, 7 OK,
// 8 Cancel, 9 and 10 the leading's label and field.
class CMacFontForm : public CForm {
 public:
  static constexpr int16_t kForm = 15400;
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void ItemHit(int16_t item) override;
  void After() override;

 private:
  CPopup* Popup(int16_t item);
  // Selects the item titled text; with mixed (and the attribute not set) appends and selects
  // "mixed" instead. Answers the "mixed" item, 0 when none.
  int16_t SelectOrMixed(int16_t item, const std::string& text, bool mixed);
  tFontPB* block_ = nullptr;
  int16_t fontMixed_ = 0;
  int16_t sizeMixed_ = 0;
};
