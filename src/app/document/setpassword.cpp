// The password form: two hidden entries that must agree, and the question before an empty
// pair removes the document's password.
#include "app/document/setpassword.h"

#include "foundation/core/alerts.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xedittext.h"
#include "platform/keychain.h"

namespace {

constexpr int16_t kNewItem = 2;
constexpr int16_t kRepeatItem = 4;
constexpr int16_t kShowItem = 5;
constexpr int16_t kOKItem = 7;

CXEditText* Entry(CForm* form, int16_t item) {
  return dynamic_cast<CXEditText*>(form->GetPane(item, kItemEditText));
}

// The form's own reading answers empty for a hidden field, as it does to scripts.
std::string Typed(CForm* form, int16_t item) {
  CXEditText* field = Entry(form, item);
  return field ? field->GetString() : std::string();
}

}  // namespace

NewPasswordRecord::~NewPasswordRecord() {
  platform::WipeSecret(password);
}

void CSetPwd::Before(CObject* data) {
  record_ = static_cast<NewPasswordRecord*>(data);
  if (record_) platform::WipeSecret(record_->password);
  for (int16_t item : {kNewItem, kRepeatItem})
    if (CXEditText* field = Entry(this, item)) {
      field->SetPasswordHiding(true);
      field->SetLengthLimit(kPasswordLimit);
    }
  CForm::Before(data);
  SetItemEnable(kOKItem, EntriesAgree());
}

bool CSetPwd::EntriesAgree() {
  std::string first = Typed(this, kNewItem);
  std::string second = Typed(this, kRepeatItem);
  bool same = first == second;
  platform::WipeSecret(first);
  platform::WipeSecret(second);
  return same;
}

void CSetPwd::ValidityCheck() {
  valid = EntriesAgree() ? 1 : 0;
}

void CSetPwd::ItemHit(int16_t item) {
  if (item == kShowItem)
    for (int16_t entry : {kNewItem, kRepeatItem})
      if (CXEditText* field = Entry(this, entry))
        field->SetPasswordHiding(!IsSet(kShowItem));
  CForm::ItemHit(item);
  SetItemEnable(kOKItem, EntriesAgree());
}

void CSetPwd::After() {
  std::string typed = Typed(this, kNewItem);
  if (typed.empty() && record_ && record_->hadPassword &&
      SimpleAlert("This will remove the password. Do you want to do that?", "", 2, nullptr,
                  "Remove", "Cancel") != 1) {
    valid = 0;  // the form stays open
    return;
  }
  if (record_) record_->password = typed;
  platform::WipeSecret(typed);
  CForm::After();
}

void CSetPwd::Dispose() {
  // No copy of the passwords stays in the fields behind the form.
  for (int16_t item : {kNewItem, kRepeatItem})
    if (itemCount >= item && KindOf(item) == kItemEditText) SetFieldString(item, std::string());
  CForm::Dispose();
}
