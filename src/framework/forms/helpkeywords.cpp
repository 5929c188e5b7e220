// What a form asks the help system for: a name of the expression language the user has
// selected in the field being edited (a function or variable looked up as it is typed), or
// else the window's title.
#include <string>

#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "framework/forms/form.h"
#include "framework/views/window.h"
#include "framework/forms/xedittext.h"
#include "parser/compiler/compiler.h"
#include "parser/formularoot.h"
#include "parser/nametable.h"

namespace {

constexpr size_t kLongestKeyword = 29;  // characters

}  // namespace

void CForm::GetHelpKeywords(StringPtr out) {
  auto* field = dynamic_cast<CXEditText*>(gEditText);
  // Only this form's field, and never what is selected in a password.
  if (field && FindItemID(field) >= 1 && !field->IsPassword()) {
    std::string selected = field->SelectedText();
    if (!selected.empty() && UTF8CharacterCount(selected) <= kLongestKeyword) {
      if (selected.back() == ' ') selected.pop_back();
      Str255 name;
      StdToP(selected, name);
      // The script tables when scripts are set up, else the built-ins formulas see.
      CNameTable* names = gNameTable ? gNameTable : FormulaRoot();
      if (!selected.empty() && names->Lookup(name)) {
        StdToP(selected, out);
        return;
      }
    }
  }
  if (window) window->GetTitle(out);
}
