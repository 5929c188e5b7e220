// Reading form templates, and the table of the compiled-in ones.
//
// Records, every number big-endian, texts P-strings (a length byte and that many bytes of
// UTF-8; other text is taken in the legacy encoding):
//   'fhdr' 0: name (at most 32 bytes), title, left, top, right, bottom (4 x 16-bit,
//             global coordinates, y downwards), window kind (16), flags (16),
//             placement (16), item count (16)
//   'fitm' n: kind (16), flags (16), left, top, right, bottom (4 x 16-bit, content
//             coordinates), name (at most 19 characters), help, horizontal sizing (8),
//             vertical sizing (8), layer (8), then by kind:
//     1-4     font size (s8), title
//     5       font size (s8), title, group name (at most 19 characters), group number (s16)
//     6       font size (s8), title, item text, width (s16), menu number (s16)
//     7, 8    font size (s8), alignment (char), field type (8), format number (8), text,
//             style (s8)
//     9, 10   title, border style (char), border option (8)
//     11      list number (s16)
//     12, 14  text, option (8)
//     15      nothing
//     16      font size (s8), tab text
// A record that ends early reads as if padded with zeros. A text that runs past the end
// is damage: a padded text would be garbage.
#include "framework/forms/formtemplate.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/bytes/bloblist.h"
#include "foundation/core/log.h"
#include "foundation/text/textencoding.h"
#include "platform/memory.h"

namespace {

// Reads a record's fields in order; past the end, numbers read 0 and texts empty.
class RecordReader {
 public:
  RecordReader(const unsigned char* bytes, size_t length) : bytes_(bytes), length_(length) {}

  uint32_t Unsigned(size_t width) {
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i) {
      value = value << 8 | (at_ < length_ ? bytes_[at_] : 0);
      if (at_ < length_) ++at_;
    }
    return value;
  }
  uint8_t Byte() { return uint8_t(Unsigned(1)); }
  int16_t Short() { return int16_t(uint16_t(Unsigned(2))); }

  // False when the text runs past the record's end.
  bool PString(StringPtr s) {
    s[0] = 0;
    if (at_ >= length_) return true;
    size_t n = bytes_[at_];
    if (n > length_ - at_ - 1) return false;
    std::memcpy(s, bytes_ + at_, n + 1);
    at_ += n + 1;
    CheckAndConvertUTF8StringFromFile(s, 256);
    return true;
  }

 private:
  const unsigned char* bytes_;
  size_t length_;
  size_t at_ = 0;
};

// UTF-8 characters in a P-string: every byte that does not continue a character.
int CharacterCount(ConstStringPtr s) {
  int count = 0;
  for (int i = 1; i <= s[0]; ++i) count += (s[i] & 0xC0) != 0x80;
  return count;
}

bool Refuse(const char* what, int32_t item = 0) {
  if (item > 0) {
    ConsoleOutput("[ERROR] form template refused: item %d: %s", int(item), what);
  } else {
    ConsoleOutput("[ERROR] form template refused: %s", what);
  }
  return false;
}

void CopyP(ConstStringPtr from, StringPtr to) {
  std::memcpy(to, from, size_t(from[0]) + 1);
}

// Ends a blob list and its blobs when the scope is left, unless released.
class ListGuard {
 public:
  explicit ListGuard(CBlobList* list) : list_(list) {}
  ~ListGuard() {
    if (list_) list_->DisposeAll();
  }
  ListGuard(const ListGuard&) = delete;
  ListGuard& operator=(const ListGuard&) = delete;
  CBlobList* Release() { return std::exchange(list_, nullptr); }

 private:
  CBlobList* list_;
};

}  // namespace

bool IsTemplateItemKind(int32_t kind) {
  return kind >= kItemDefaultButton && kind <= kItemTabControl && kind != kItemIconButton;
}

bool CTemplate::Unflatten(CResource* record) {
  if (!record || !record->data) return Refuse("the record is missing", record ? record->id : 0);
  return Unflatten(reinterpret_cast<const unsigned char*>(*record->data),
                   size_t(GetHandleSize(record->data)), record->id);
}

bool CTemplate::Unflatten(const unsigned char* bytes, size_t length, int16_t itemNumber) {
  RecordReader in(bytes, length);
  kind = in.Short();
  flags = uint16_t(in.Short());
  rect.left = in.Short();
  rect.top = in.Short();
  rect.right = in.Short();
  rect.bottom = in.Short();
  if (!in.PString(name) || !in.PString(help))
    return Refuse("a text runs past the record", itemNumber);
  hSizing = in.Byte();
  vSizing = in.Byte();
  layer = in.Byte();
  if (!IsTemplateItemKind(kind)) return Refuse("bad kind", itemNumber);
  // The panes know eight ways of following their enclosure.
  if (hSizing > 7 || vSizing > 7) return Refuse("bad sizing", itemNumber);
  if (CharacterCount(name) > kItemNameLimit) return Refuse("the name is too long", itemNumber);

  bool whole = true;
  switch (kind) {
    case kItemDefaultButton:
    case kItemCancelButton:
    case kItemButton:
    case kItemCheckBox:
      fontSize = int8_t(in.Byte());
      whole = in.PString(title);
      break;
    case kItemRadioButton:
      fontSize = int8_t(in.Byte());
      whole = in.PString(title) && in.PString(groupName);
      number = in.Short();
      if (whole && CharacterCount(groupName) > kItemNameLimit)
        return Refuse("the group name is too long", itemNumber);
      break;
    case kItemPopup:
      fontSize = int8_t(in.Byte());
      whole = in.PString(title) && in.PString(text);
      width = in.Short();
      number = in.Short();
      break;
    case kItemStaticText:
    case kItemEditText:
      fontSize = int8_t(in.Byte());
      alignment = in.Byte();
      fieldType = in.Byte();
      formatNumber = in.Byte();
      whole = in.PString(text);
      style = int8_t(in.Byte());
      break;
    case kItemBorder:
    case kItemLine:
      whole = in.PString(title);
      borderStyle = in.Byte();
      borderOption = in.Byte();
      break;
    case kItemList:
      number = in.Short();
      break;
    case kItemPicture:
    case kItemWebView:
      whole = in.PString(text);
      borderStyle = in.Byte();
      break;
    case kItemSlider:
      break;
    case kItemTabControl:
      fontSize = int8_t(in.Byte());
      whole = in.PString(text);
      break;
  }
  return whole || Refuse("a text runs past the record", itemNumber);
}

void CTemplate::ToTemplate(tTemplate* item, const LongPoint* offset) const {
  item->kind = kind;
  item->flags = flags;
  // The title and the text are the record's own: a kind whose tail has none gets it empty,
  // not what the reader kept from the item before (a check box or button with no title of
  // its own would take that item's text as its title).
  const bool titled = (kind >= kItemDefaultButton && kind <= kItemPopup) || kind == kItemBorder || kind == kItemLine;
  const bool texted = kind == kItemPopup || kind == kItemStaticText || kind == kItemEditText ||
                      kind == kItemPicture || kind == kItemWebView || kind == kItemTabControl;
  CopyP(titled ? title : reinterpret_cast<ConstStringPtr>(""), item->title);
  CopyP(texted ? text : reinterpret_cast<ConstStringPtr>(""), item->text);
  CopyP(help, item->help);
  item->hSizing = hSizing;
  item->vSizing = vSizing;
  item->sizeClass = fontSize < 12 ? 3 : 0;
  item->fontSize = fontSize;
  item->style = style;
  item->rect = QDtoNativeRect(rect);
  if (offset) LongOffsetRect(item->rect, offset->h, offset->v);
  item->alignment = alignment;
  item->number = number;
  item->group = number;
  item->borderStyle = borderStyle;
  item->borderOption = borderOption;
  item->formatNumber = formatNumber;
  item->fieldType = fieldType;
  item->layer = layer;
}

CBlobList* GetFormTemplate(Handle flat, tForm* form) {
  if (!flat) {
    Refuse("there is no template");
    return nullptr;
  }
  auto* list = new CBlobList;
  list->IBlobList();
  ListGuard ending(list);
  if (list->UnflattenFromHandle(flat) != noErr) {
    Refuse("the blob list is damaged");
    return nullptr;
  }
  Handle header = list->GetObject(kFormHeaderType, 0);
  if (!header) {
    Refuse("there is no header");
    return nullptr;
  }
  RecordReader in(reinterpret_cast<const unsigned char*>(*header), size_t(GetHandleSize(header)));
  Str255 name;
  if (!in.PString(name) || !in.PString(form->title)) {
    Refuse("a text runs past the header");
    return nullptr;
  }
  if (name[0] > kFormNameLimit) {
    Refuse("the form name is too long");
    return nullptr;
  }
  CopyP(name, form->name);
  form->rect.left = in.Short();
  form->rect.top = in.Short();
  form->rect.right = in.Short();
  form->rect.bottom = in.Short();
  form->windowKind = in.Short();
  form->flags = uint16_t(in.Short());
  form->placement = in.Short();
  form->itemCount = in.Short();
  if (form->itemCount < 0) {
    Refuse("the item count is negative");
    return nullptr;
  }
  return ending.Release();
}

bool ReadFormTemplate(Handle flat, FormTemplate* result) {
  CBlobList* list = GetFormTemplate(flat, &result->header);
  if (!list) return false;
  ListGuard ending(list);
  result->items.clear();
  int16_t count = result->header.itemCount;
  // More records than the list holds cannot all be there.
  if (count > list->GetNumItems()) return Refuse("items are missing");
  result->items.reserve(size_t(count));
  CTemplate reader;
  for (int16_t n = 1; n <= count; ++n) {
    CResource* record = list->GetResource(kFormItemType, n);
    if (!record) return Refuse("missing item", n);
    if (!reader.Unflatten(record)) return false;
    result->items.push_back(reader);
  }
  return true;
}

bool ReadFormTemplate(const unsigned char* bytes, size_t length, FormTemplate* result) {
  Handle flat = nullptr;
  if (length == 0) {
    flat = NewHandle(0);
  } else if (bytes && length <= size_t(kMaxBlobLength)) {
    PtrToHand(bytes, &flat, Size(length));
  }
  if (!flat) return Refuse("the template cannot be held");
  bool read = ReadFormTemplate(flat, result);
  DisposeHandle(flat);
  return read;
}

const BuiltInFormTemplate* FindFormTemplateIn(const BuiltInFormTemplate* table, int16_t number) {
  const BuiltInFormTemplate* end = table;
  while (end->number != 0) ++end;
  const BuiltInFormTemplate* found = std::lower_bound(
      table, end, number,
      [](const BuiltInFormTemplate& entry, int16_t sought) { return entry.number < sought; });
  return found != end && found->number == number ? found : nullptr;
}

const BuiltInFormTemplate* FindBuiltInFormTemplate(int16_t number) {
  return FindFormTemplateIn(kBuiltInFormTemplates, number);
}

Handle GetFormResource(int16_t number) {
  const BuiltInFormTemplate* entry = FindBuiltInFormTemplate(number);
  Handle copy = nullptr;
  if (!entry || PtrToHand(entry->bytes, &copy, Size(entry->length)) != noErr) return nullptr;
  return copy;
}
