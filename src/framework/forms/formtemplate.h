// Form templates: the layout every window is built from. A template is a flattened blob
// list of kind 'form' holding one header record ('fhdr' 0) and one record per item
// ('fitm' 1 to the item count); formtemplate.cpp describes the records byte by byte. The
// built-in windows' templates are compiled into the program from resources/forms by
// tools/formc; a script hands over a template of its own, which is untrusted.
//
// Reading never ends the process: a damaged template is refused (false or null, logged).
// The form builder turns a refusal of a built-in template into a fatal failure, since the
// compiler rules those out, and lets a script's form fail to open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/core/geometry.h"
#include "platform/mactypes.h"

class CBlobList;
class CPane;
class CResource;

constexpr OSType kFormTemplateKind = MakeFourCC("form");
constexpr OSType kFormHeaderType = MakeFourCC("fhdr");
constexpr OSType kFormItemType = MakeFourCC("fitm");

// Window kinds of the header.
constexpr int16_t kFormBorderless = 2;
constexpr int16_t kFormDialog = 5;
// Read as a dialog that may open as a document window.
constexpr int16_t kFormDialogOrDocument = 0x805;
constexpr int16_t kFormDocument = 8;

// Header flags.
constexpr uint16_t kFormCloseBox = 0x01;
constexpr uint16_t kFormResizable = 0x04;
constexpr uint16_t kFormToFront = 0x08;
constexpr uint16_t kFormFloating = 0x20;
constexpr uint16_t kFormSizeIsMinimum = 0x40;
constexpr uint16_t kFormNoCloseBox = 0x80;  // script dialogs only
// Set at run time by a form whose floating window belongs to its caller's window: it stays
// over that window, moves with it and never takes the keyboard.
constexpr uint16_t kFormAttached = 0x200;

// Item kinds; 13 is never read from a template (icon buttons are entered under it).
enum FormItemKind : int16_t {
  kItemDefaultButton = 1,
  kItemCancelButton = 2,
  kItemButton = 3,
  kItemCheckBox = 4,
  kItemRadioButton = 5,
  kItemPopup = 6,
  kItemStaticText = 7,
  kItemEditText = 8,
  kItemBorder = 9,
  kItemLine = 10,
  kItemList = 11,
  kItemPicture = 12,
  kItemIconButton = 13,
  kItemWebView = 14,
  kItemSlider = 15,
  kItemTabControl = 16,
};
// Whether a template may hold an item of this kind.
bool IsTemplateItemKind(int32_t kind);

// Item flags the framework reads itself; the controls read the others.
constexpr uint16_t kItemFlagBit2 = 0x04;  // popup: menu from a menu resource; embedding in a border
constexpr uint16_t kItemFlagBit3 = 0x08;  // border: a double separator line
constexpr uint16_t kItemFlagEnabled = 0x10;
constexpr uint16_t kItemFlagVisible = 0x20;
// Hides the pane unless the item's flags say visible, and enables or disables it by them.
void ApplyItemFlags(CPane* pane, uint16_t flags);

constexpr int kFormNameLimit = 32;       // bytes
constexpr int kItemNameLimit = 19;       // characters, for item and radio group names
constexpr int32_t kMaxFormItems = 9999;  // the blob list holds the header too

// The header, as read.
struct tForm {
  unsigned char name[kFormNameLimit + 1];  // P-string
  Str255 title;
  QDRect rect;  // content rectangle in global coordinates, points before scaling
  int16_t windowKind;
  uint16_t flags;
  int16_t placement;
  int16_t itemCount;
};

// One item as handed to the form's item hook and to each control's initializer.
struct tTemplate {
  int16_t kind;
  uint16_t flags;
  Str255 title;
  Str255 text;
  Str255 help;
  uint8_t hSizing;
  uint8_t vSizing;
  int16_t sizeClass;  // 3 for a font below 12 points, otherwise 0
  int16_t fontSize;
  int16_t style;
  LongRect rect;
  int16_t alignment;
  int16_t number;       // group, menu or list number
  int16_t group;        // the same again
  int16_t borderStyle;  // border style, or the option byte of pictures and web views
  int16_t borderOption;
  uint8_t formatNumber;
  uint8_t fieldType;
  uint8_t layer;
};

// The item reader. One reader reads every record of a template in turn, so tail fields
// a kind does not fill keep the values of the previous record.
class CTemplate {
 public:
  // Reads one 'fitm' record. A record that ends early reads as if padded with zeros; a
  // text running past the record's end, a kind a template may not hold, a sizing the
  // panes do not know or a name over its limit is damage: false, logged, the reader then
  // in no defined state.
  bool Unflatten(CResource* record);
  bool Unflatten(const unsigned char* bytes, size_t length, int16_t itemNumber);

  // The item for the builder, its rectangle moved by the offset when there is one.
  void ToTemplate(tTemplate* item, const LongPoint* offset = nullptr) const;

  int16_t kind = 0;
  uint16_t flags = 0;
  QDRect rect = {};
  Str255 name = {};
  Str255 help = {};
  uint8_t hSizing = 0;
  uint8_t vSizing = 0;
  uint8_t layer = 0;
  int8_t fontSize = 0;
  Str255 title = {};
  Str255 groupName = {};  // read and not used
  int16_t number = 0;     // group number (radio), menu number (popup), list number (list)
  Str255 text = {};       // popup item text, text, or tab text
  int16_t width = 0;      // popup width, before scaling
  uint8_t alignment = 0;  // a character such as 'L'
  uint8_t fieldType = 0;
  uint8_t formatNumber = 0;
  int8_t style = 0;
  uint8_t borderStyle = 0;  // a character such as 'c', or the option byte (pictures, web views)
  uint8_t borderOption = 0;
};

// Unflattens a template into a new blob list and reads its header. Null, logged, when
// the list is damaged or has no header or the header is damaged; the caller disposes of
// the list (DisposeAll) once its items are read.
CBlobList* GetFormTemplate(Handle flat, tForm* form);

// A template read whole and checked, so that nothing is built from a damaged one.
struct FormTemplate {
  tForm header;
  std::vector<CTemplate> items;  // item n at n - 1, as the reader held it after record n
};
bool ReadFormTemplate(Handle flat, FormTemplate* result);
bool ReadFormTemplate(const unsigned char* bytes, size_t length, FormTemplate* result);

// --- Compiled-in templates ---

struct BuiltInFormTemplate {
  int16_t number;
  const unsigned char* bytes;
  size_t length;
  const char* source;  // the source file's name
};
// In form-number order, ended by an entry numbered 0.
extern const BuiltInFormTemplate kBuiltInFormTemplates[];

// The entry of a table ended by number 0; null when none.
const BuiltInFormTemplate* FindFormTemplateIn(const BuiltInFormTemplate* table, int16_t number);
const BuiltInFormTemplate* FindBuiltInFormTemplate(int16_t number);
// A new handle holding the template, for the form to unflatten; null when there is none.
Handle GetFormResource(int16_t number);
