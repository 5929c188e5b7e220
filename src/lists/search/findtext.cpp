// The forms designer's one-field text prompt.
#include "lists/search/findtext.h"

#include <string>

#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"

// Lends a caller's P-string to the form: RunFindText sets it before ModalForm, Before shows it,
// and After overwrites the same buffer, which must outlive the run.
void CFindText::Before(CObject* data) {
  CForm::Before(data);
  if (text != nullptr) SetTextString(kTextItem, text);
}

void CFindText::After() {
  if (text == nullptr) return;
  StdToP(GetFieldString(kTextItem), text);
}

bool RunFindText(StringPtr text) {
  auto* form = new CFindText;
  form->SetText(text);
  return ModalForm(form, CFindText::kForm, nullptr, nullptr);
}
