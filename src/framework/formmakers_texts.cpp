// The makers of the text items: static texts (kind 7: a label, the size marker, or a
// clickable address) and edit fields (kind 8).
#include <cstring>

#include "foundation/alerts.h"
#include "framework/formmakers.h"
#include "framework/formtemplate.h"
#include "framework/urltext.h"
#include "framework/xedittext.h"

namespace {

CPane* MakeStaticText(CForm* form, int16_t item, const tTemplate& source, CView* enclosure) {
  tTemplate entry = source;
  // The length byte is compared along with the two bytes of the character, so a longer text that
  // merely begins with it stays a label.
  static const unsigned char kMarker[] = {2, 0xCE, 0xA9};  // "Ω"
  if (std::memcmp(entry.text, kMarker, sizeof kMarker) == 0) {
    // Hands the marker's bottom right corner to CForm::IForm through sizrec, which is read once
    // all items are built.
    sizrec.top = entry.rect.bottom;
    sizrec.left = entry.rect.right;
    entry.text[0] = 1;
    entry.text[1] = '~';
    auto* marker = new CXStaticText;
    marker->IXStaticText(enclosure, form, entry, item);
    return marker;
  }
  // Placeholders are filled before the test for '@', so a filled-in value can also make the item a
  // link.
  InsertParams(entry.text);
  if (entry.text[0] > 0 && entry.text[entry.text[0]] == '@') {
    // Shortening the length byte drops the trailing '@': "Help@" of length 5 shows as "Help" of
    // length 4.
    entry.text[0]--;
    auto* link = new CURLText;
    link->IURL(enclosure, form, entry, item);
    return link;
  }
  auto* text = new CXStaticText;
  text->IXStaticText(enclosure, form, entry, item);
  text->SetScales(1, 1);
  return text;
}

CPane* MakeEditField(CForm* form, int16_t item, const tTemplate& entry, CView* enclosure) {
  auto* field = new CXEditText;
  field->IXEditText(enclosure, form, entry, item);
  if (form && form->readOnly) field->SetMode(field->GetMode() | kEditReadOnly);
  return field;
}

}  // namespace

void InstallTextMakers() {
  gFormItemMakers[kItemStaticText] = MakeStaticText;
  gFormItemMakers[kItemEditText] = MakeEditField;
}
