// A one-field text prompt of the forms designer: shows the P-string it is given and copies
// the edited text back when accepted.
#pragma once

#include "framework/forms/form.h"
#include "platform/mactypes.h"

class CFindText : public CForm {
 public:
  static constexpr int16_t kForm = 12345;
  static constexpr int16_t kTextItem = 1;

  // data: none; the text is handed to Before through SetText first.
  void SetText(StringPtr edited) { text = edited; }
  void Before(CObject* data) override;
  void After() override;

 private:
  StringPtr text = nullptr;  // not owned; at most 255 characters
};

// Runs the prompt modally on `text`; true when accepted (the text then edited).
bool RunFindText(StringPtr text);
