/*
 * Runs small modal forms on records their callers own. Before casts the data pointer to the form's
 * record type, keeps it in record_ and sets up the fields; After copies the fields back into the
 * record. The casts are unchecked, so each form must be run with its own record type; a null
 * record is tested for before use. Password and memo fields carry a length limit while typing and
 * are cut again to the same limit on reading.
 */
#include "framework/forms/smalldialogs.h"

#include "framework/forms/formtemplate.h"
#include "framework/core/machineevent.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"

std::string CAccess::prompt;
bool CAccess::addToKeychain = false;

namespace {

// Gives null when the item's pane is no CXEditText, so callers test the result before using it.
CXEditText* EditField(CForm* form, int16_t item) {
  return dynamic_cast<CXEditText*>(form->GetPane(item, kItemEditText));
}

// The field's text cut to limit characters (UTF-8 sequences kept whole).
std::string CutToCharacters(const std::string& text, size_t limit) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // The cut falls where character limit + 1 starts: with limit 2, the four bytes of "aéb" stop
    // at index 3 and give "aé".
    if (characters++ == limit) return text.substr(0, i);
  }
  return text;
}

}  // namespace

CXEditText* CAccess::Field() { return EditField(this, 2); }

void CAccess::Before(CObject* data) {
  record_ = static_cast<PasswordRecord*>(data);
  // Emptied at once, so a cancelled prompt leaves no earlier password in the record.
  if (record_) record_->password.clear();
  if (CXEditText* field = Field()) {
    field->SetPasswordHiding(true);
    field->SetLengthLimit(kPasswordLimit);
    // Room on the right for the keyring box.
    field->ChangeSize(LongRect{0, 0, 0, -160}, true);
  }
  if (!prompt.empty()) SetTextCString(7, prompt.c_str());
  ShowItem(6);
  prompt.clear();
  CForm::Before(data);
}

void CAccess::ItemHit(int16_t item) {
  if (item == 3)
    if (CXEditText* field = Field()) field->SetPasswordHiding(!IsSet(3));
  CForm::ItemHit(item);
}

void CAccess::After() {
  // The form's own reading answers empty for a password field, as it does to scripts.
  CXEditText* field = Field();
  if (record_ && field)
    record_->password = CutToCharacters(field->GetString(), size_t(kPasswordLimit));
  // Static, so the choice outlives the form and AskDocumentPassword can read it once ModalForm has
  // returned.
  addToKeychain = IsSet(6);
  CForm::After();
}

void CAccess::Dispose() {
  // The typed password leaves no copy in the field behind the form.
  if (itemCount >= 2 && KindOf(2) == kItemEditText) SetFieldString(2, std::string());
  CForm::Dispose();
}

bool AskDocumentPassword(std::string& typed, bool& remember) {
  PasswordRecord record;
  bool accepted = ModalForm(new CAccess, CAccess::kForm, &record, nullptr);
  typed = accepted ? record.password : std::string();
  // addToKeychain keeps its value from the last accepted prompt, so a cancel must not pass it on.
  remember = accepted && CAccess::addToKeychain;
  return accepted;
}

void CGotoPage::Before(CObject* data) {
  record_ = static_cast<GotoPageRecord*>(data);
  CForm::Before(data);
  if (!record_) return;
  // The page first: the bounds check the field's value at once.
  SetLong(4, record_->page);
  if (CXEditText* field = EditField(this, 4)) field->SetNumBounds(1, record_->pageCount);
  if (!record_->title.empty()) SetTextCString(1, record_->title.c_str());
}

void CGotoPage::After() {
  if (record_) record_->page = GetLong(4);
  CForm::After();
}

namespace {
// In the order of MemoRecord::lines: lines[0] is item 2, lines[1] item 5, lines[2] item 6.
constexpr int16_t kMemoItems[3] = {2, 5, 6};
constexpr int16_t kMemoOK = 4;
}  // namespace

void CGetMemo::Before(CObject* data) {
  record_ = static_cast<MemoRecord*>(data);
  for (int i = 0; i < 3; ++i) {
    if (record_) record_->lines[i].clear();
    if (CXEditText* field = EditField(this, kMemoItems[i])) field->SetLengthLimit(kLineLimit);
  }
  DisableItem(kMemoOK);
  CForm::Before(data);
}

void CGetMemo::ItemHit(int16_t item) {
  // Tested again at each hit, so emptying the first line turns OK off again.
  SetItemEnable(kMemoOK, TextLength(2) > 0);
  CForm::ItemHit(item);
}

void CGetMemo::After() {
  if (record_)
    for (int i = 0; i < 3; ++i)
      record_->lines[i] = CutToCharacters(GetFieldString(kMemoItems[i]), size_t(kLineLimit));
  CForm::After();
}

void CTextWindow::Before(CObject* data) {
  record_ = static_cast<TextRecord*>(data);
  CXEditText* field = EditField(this, 1);
  if (field) {
    field->SetLengthLimit(kTextLimit);
    // Return starts a new line, the arrows stay in the text, a leading "=" is plain text.
    field->SetMode((field->GetMode() | kEditArrows | kEditPlainReturn | kEditReturns |
                    kEditNoExpression) & ~uint32_t(kEditAutoGrow));
    if (record_) field->SetTextPtr(record_->text.data(), record_->text.size());
  }
  CForm::Before(data);
  // Comes after the text and the base class's Before, so neither can move the selection.
  if (field && record_) field->SetSelect(record_->selStart, record_->selEnd);
}

void CTextWindow::DoKeyDown(int key, CMachineEvent* event) {
  if (key == kTabChar) return;
  // Return belongs to the text here, so Enter is the key that accepts.
  if (key == kEnterChar) {
    HitDefault();
    return;
  }
  CForm::DoKeyDown(key, event);
}

void CTextWindow::ItemHit(int16_t item) {
  changed = 1;
  CForm::ItemHit(item);
}

void CTextWindow::After() {
  CXEditText* field = EditField(this, 1);
  if (field && record_) {
    field->GetSelect(record_->selStart, record_->selEnd);
    record_->text = field->GetString();
  }
  CForm::After();
}

void CHelpTextWindow::Before(CObject* data) {
  // Must run first: it sets record_, which the short field is filled from.
  CTextWindow::Before(data);
  if (CXEditText* field = EditField(this, 5)) {
    field->SetLengthLimit(kShortLimit);
    if (record_) SetFieldString(5, record_->shortText);
  }
}

void CHelpTextWindow::After() {
  if (record_) record_->shortText = CutToCharacters(GetFieldString(5), 30);
  CTextWindow::After();
}
