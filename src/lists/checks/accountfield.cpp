// The account field of a dialog, completed and named as the user types.
#include "lists/checks/codechecks.h"

#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/forms/xedittext.h"
#include "lists/complete/autofill.h"
#include "model/ledgers/accounts.h"

// Completes a changed account field and writes the account's full name beside it. A "@" left after
// completion runs CheckAccount, and the name is refreshed even when the field is unchanged.
void CompleteAccountField(CForm& form, int16_t item, int16_t nameItem, int16_t length, tFilterID filterTab,
                          bool* guard) {
  auto* field = dynamic_cast<CXEditText*>(form.GetPane(item));
  if (field && field->IsChanged()) {
    AutoFillAcctOrAccDept(field, 1);
    Str255 code;
    form.GetTextString(item, code, length);
    if (Position(code, '@', 1) > 0 && !(guard && *guard)) {
      // Set while CheckAccount runs, so a nested call with the same flag skips the check.
      if (guard) *guard = true;
      CheckAccount(field, 1, 1, filterTab);
      if (guard) *guard = false;
      form.GetTextString(item, code, length);
      const int16_t at = Position(code, '@', 1);
      // Shortening the length byte cuts the text: "100@" has "@" at 4 and becomes "100".
      if (at > 0) code[0] = uint8_t(at - 1);
      form.SetTextString(item, code);
    }
  }
  Str255 code, name = {0};
  form.GetTextString(item, code, length);
  if (code[0] != 0) FullAccountName(code, name);
  form.SetTextString(nameItem, name);
}
