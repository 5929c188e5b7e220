// Check boxes, radio buttons and their radio groups.
#include "framework/forms/xcheckbox.h"

#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"

namespace {

// Writes a length byte and then the characters, so the target needs 256 bytes; text past 255 bytes
// is dropped.
void SetPText(unsigned char* out, const std::string& text) {
  size_t n = std::min<size_t>(text.size(), 255);
  out[0] = uint8_t(n);
  std::copy(text.begin(), text.begin() + long(n), out + 1);
}

}  // namespace

// ---- check boxes ----

void CXCheckBox::IXCheckBox(CView* encl, CBureaucrat* sup, const tTemplate& item,
                            int16_t itemNumber) {
  // The template is const, so title and rectangle are adjusted in a copy. A last '*' or '`' is
  // only stripped: "Paid*" shows as "Paid".
  tTemplate entry = item;
  std::string title = ItemTitle(item);
  int16_t nativeKind = kCheckBoxKind;
  if (!title.empty() && (title.back() == '*' || title.back() == '`')) {
    title.pop_back();
  } else if (!title.empty() && title.back() == '-') {
    title.pop_back();
    entry.rect.left -= 6;
    entry.rect.right += 6;
    nativeKind = kSmallCheckBoxKind;
  }
  SetPText(entry.title, title);
  SetPText(entry.text, title);
  IXButton(encl, sup, entry, itemNumber, nativeKind);
}

bool CXCheckBox::IsChecked() { return GetValue() != 0; }

void CXCheckBox::DoGoodClick(int16_t) {
  if (command && supervisor) supervisor->DoCommand(command);
}

// ---- radio groups ----

void CXRadioGroup::IXRadioGroup(CForm* form, int16_t groupNumber) {
  IBureaucrat(form);
  form_ = form;
  number = groupNumber;
}

void CXRadioGroup::ChangeStation(CXRadioButton* button) {
  if (form_ && button) form_->SetRadio(button->GetIdNumber());
}

CXRadioButton* CXRadioGroup::GetStation() {
  if (!form_) return nullptr;
  int16_t item = form_->GetStation(number);
  // Station 0 means no button is on; the cast also gives null when the item's pane is not a radio
  // button.
  return item ? dynamic_cast<CXRadioButton*>(form_->GetPane(item, 0)) : nullptr;
}

void CXRadioGroup::RemoveButton() {
  if (--buttons <= 0) Dispose();
}

CXRadioGroup* FindOrMakeRadioGroup(CForm* form, int16_t groupNumber) {
  // Only buttons already built carry a group, so the first one of a number gets a new group, whose
  // count stays 0 until IXRadioButton adds the button.
  for (const CForm::Item& item : form->items) {
    if (item.kind != kItemRadioButton || item.group != groupNumber) continue;
    if (auto* button = dynamic_cast<CXRadioButton*>(item.pane); button && button->group)
      return button->group;
  }
  auto* group = new CXRadioGroup;
  group->IXRadioGroup(form, groupNumber);
  return group;
}

// ---- radio buttons ----

void CXRadioButton::IXRadioButton(CView* encl, CXRadioGroup* newGroup, const tTemplate& item,
                                  int16_t itemNumber) {
  tTemplate entry = item;
  std::string title = ItemTitle(item);
  if (!title.empty() && title.back() == '*') title.pop_back();
  SetPText(entry.title, title);
  SetPText(entry.text, title);
  group = newGroup;
  group->AddButton();
  radioSet_ = group;  // one native set per group, wherever its buttons sit
  idNumber = itemNumber;
  IXButton(encl, group, entry, itemNumber, kRadioButtonKind);
}

void CXRadioButton::DoGoodClick(int16_t) {
  // The station changes before the command goes out, so the command's handler already finds the
  // new one.
  if (group) group->ChangeStation(this);
  if (command && supervisor) supervisor->DoCommand(command);
}

void CXRadioButton::Dispose() {
  // The group moves to a local first: nothing of the button is read after the base Dispose, and a
  // repeated Dispose cannot lower the count twice.
  CXRadioGroup* going = group;
  group = nullptr;
  CXButton::Dispose();
  if (going) going->RemoveButton();
}
