// Strings and string lists: the texts live in handles, as the dialogs that keep such lists
// hand them on; the list owns its strings.
#include "lists/stringlist.h"

#include <algorithm>
#include <cstring>

#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "platform/memory.h"
#include "schema/fieldvalues.h"

// ---- CString ----

void CString::IString() { text_ = nullptr; }

void CString::SetString(ConstStringPtr text) {
  // The old handle goes before the new text is read, so the text passed in must not lie in this
  // string's own handle. Null or empty text leaves no handle, which GetString reads as the empty
  // string.
  DisposeHandle(text_);
  text_ = nullptr;
  if (text && text[0] > 0) text_ = NewString(text);
}

void CString::GetString(StringPtr out) const {
  out[0] = 0;
  if (!text_ || !*text_) return;
  // The handle holds a length byte and that many bytes; a short block is read as far as it goes.
  const Size size = GetHandleSize(text_);
  if (size < 1) return;
  // A 4-byte block whose length byte says 10 yields min(10, 3), so 3 bytes are copied.
  const uint8_t length = uint8_t(std::min<Size>(uint8_t((*text_)[0]), size - 1));
  out[0] = length;
  std::memcpy(out + 1, *text_ + 1, length);
}

std::string CString::Text() const {
  Str255 text;
  GetString(text);
  return PToStd(text);
}

CObject* CString::Copy() {
  auto* copy = static_cast<CString*>(CObject::Copy());
  // Gives the copy a duplicate handle, since two strings sharing one would both dispose of it. If
  // the duplication fails, the copy is left empty.
  if (copy->text_ && HandToHand(&copy->text_) != 0) copy->text_ = nullptr;
  return copy;
}

void CString::Dispose() {
  DisposeHandle(text_);
  text_ = nullptr;
  CObject::Dispose();
}

// ---- CStringList ----

void CStringList::AddString(ConstStringPtr text) {
  auto* string = new CString;
  string->IString();
  string->SetString(text);
  Append(string);
}

CString* CStringList::StringAt(int32_t n) const { return static_cast<CString*>(NthItem(n)); }

void CStringList::GetString(int32_t n, StringPtr out) const {
  out[0] = 0;
  if (CString* string = StringAt(n)) string->GetString(out);
}

std::string CStringList::Text(int32_t n) const {
  Str255 text;
  GetString(n, text);
  return PToStd(text);
}

void CStringList::PutString(int32_t n, ConstStringPtr text) {
  // A position outside the list appends: putting item 10 into a list of three makes it item 4.
  if (CString* string = StringAt(n))
    string->SetString(text);
  else
    AddString(text);
}

int32_t CStringList::FindString(ConstStringPtr text) const {
  Str255 item;
  for (int32_t n = numItems; n >= 1; --n) {
    GetString(n, item);
    if (MatchPStrings(item, text) == 0) return n;
  }
  return -1;
}

void CStringList::DeleteString(int32_t n) {
  CString* string = StringAt(n);
  if (!string) return;
  // Taken out before it is disposed of, so the list does not keep a pointer to a dead string.
  Remove(string);
  string->Dispose();
}

void CStringList::Sort(const Comparison& compare) {
  // The items are swapped in place during the sort, so the comparison must read them by position
  // at each call and not remember what stood there.
  quicksort(
      numItems, [&](int32_t a, int32_t b) { return compare(*this, a, b); },
      [&](int32_t a, int32_t b) { std::swap(items[a], items[b]); });
}

std::string CStringList::GetDelimString(char c) const {
  std::string joined;
  for (int32_t n = 1; n <= numItems; ++n) {
    std::string item = Text(n);
    // With c as ';' the items "a;b" and "c" give "a b;c", so the separators left are those between
    // items.
    std::replace(item.begin(), item.end(), c, ' ');
    if (n > 1) joined += ';';
    joined += item;
  }
  return joined;
}

void CStringList::Dispose() {
  DisposeItems();
  CXList::Dispose();
}
