// The makers of the text items: static texts (kind 7: a label, the size marker, or a
// clickable address) and edit fields (kind 8).
#include <cstring>
#include <string>

#include "foundation/core/alerts.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/urltext.h"
#include "framework/forms/xborder.h"
#include "framework/forms/xedittext.h"

namespace {

CPane* MakeStaticText(CForm* form, int16_t item, const tTemplate& source, CView* enclosure) {
  // Copied because the text is rewritten below and the caller's template must stay as it is.
  tTemplate entry = source;
  static const unsigned char kMarker[] = {2, 0xCE, 0xA9};  // "Ω"
  // Three bytes are compared, the length 2 and the two bytes of the sign, so only a text that is
  // exactly this sign matches.
  if (std::memcmp(entry.text, kMarker, sizeof kMarker) == 0) {
    sizrec.top = entry.rect.bottom;
    sizrec.left = entry.rect.right;
    entry.text[0] = 1;
    entry.text[1] = '~';
    auto* marker = new CXStaticText;
    marker->IXStaticText(enclosure, form, entry, item);
    return marker;
  }
  InsertParams(entry.text);
  // Tested after InsertParams, so it sees the text with parameters filled in. For a length of 5
  // the last character is at index 5; lowering the length to 4 drops the '@'.
  if (entry.text[0] > 0 && entry.text[entry.text[0]] == '@') {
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

// A multi-line field sits in a one-point frame of its own, inset 2 across and 4 down.
CPane* MakeFramedField(CForm* form, int16_t item, const tTemplate& entry, CView* enclosure) {
  tTemplate frameEntry = entry;
  frameEntry.kind = kItemBorder;
  frameEntry.flags = entry.flags & (kItemFlagEnabled | kItemFlagVisible);
  frameEntry.rect.bottom += 1;
  frameEntry.borderStyle = CXBorder::kStyleSearchField;
  frameEntry.borderOption = 24;
  frameEntry.title[0] = 0;
  auto* frame = new CXBorder;
  frame->IXBorder(enclosure, form, frameEntry);
  frame->SetWidth(1);
  tTemplate fieldEntry = entry;
  fieldEntry.hSizing = fieldEntry.vSizing = sizeELASTIC;
  int32_t width = entry.rect.right - entry.rect.left - 4;
  int32_t height = entry.rect.bottom - entry.rect.top - 8;
  // The rectangle is in the frame's own coordinates. An entry 200 wide and 60 high gives a field
  // from 2 to 198 across and 4 to 56 down; the entry must be more than 4 wide and 8 high.
  fieldEntry.rect = LongRect{4, 2, 4 + height, 2 + width};
  auto* field = new CXEditText;
  // Set before the initializer so that it can see the field is framed.
  field->framed = 1;
  field->IXEditText(frame, form, fieldEntry, item);
  return field;
}

bool Contains(const tTemplate& entry, const char* word) {
  std::string text(reinterpret_cast<const char*>(entry.text + 1), entry.text[0]);
  return text.find(word) != std::string::npos;
}

CPane* MakeEditField(CForm* form, int16_t item, const tTemplate& entry, CView* enclosure) {
  CXEditText* field = nullptr;
  if (Contains(entry, "AHLT") || Contains(entry, "SBAR")) {
    // The cast holds because MakeFramedField returns a CXEditText on every path.
    field = static_cast<CXEditText*>(MakeFramedField(form, item, entry, enclosure));
  } else {
    field = new CXEditText;
    field->IXEditText(enclosure, form, entry, item);
  }
  // The other mode bits are kept.
  if (form && form->readOnly) field->SetMode(field->GetMode() | kEditReadOnly);
  return field;
}

}  // namespace

void InstallTextMakers() {
  gFormItemMakers[kItemStaticText] = MakeStaticText;
  gFormItemMakers[kItemEditText] = MakeEditField;
}
