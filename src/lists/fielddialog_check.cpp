// The check every expression passes before an editor accepts it: the text is parsed
// without calling anything, against the script globals, the provider's sample names and
// the caller's table. Names none of them know are collected in a table of their own, so
// the user hears which they are; a syntax error selects the faulty text in the field.
#include <string>
#include <vector>

#include "app/document/sessionstate.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/forms/xedittext.h"
#include "lists/fielddialog.h"
#include "lists/namespace.h"
#include "model/records/record.h"
#include "parser/compiler/compiler.h"
#include "parser/formularoot.h"
#include "parser/identifiers.h"
#include "parser/nametable.h"
#include "parser/parser.h"

namespace {

// A name table for the length of the check; the caller's table hangs in the chain only
// meanwhile and gets its own parent back.
class CheckTables {
 public:
  CheckTables(CNameTable* names, MNameSpace* provider) : names_(names) {
    provided_ = new CNameTable;
    provided_->INameTable(gNameTable ? gNameTable : FormulaRoot());
    if (provider) provider->AddNamesToNameTable(provided_, 0);
    if (names_) {
      savedParent_ = names_->parent;
      names_->parent = provided_;
    }
    unknown_ = new CNameTable;
    unknown_->INameTable(names_ ? names_ : provided_);
  }
  ~CheckTables() {
    if (names_) names_->parent = savedParent_;
    unknown_->DisposeAll();
    provided_->DisposeAll();
  }
  CheckTables(const CheckTables&) = delete;
  CheckTables& operator=(const CheckTables&) = delete;

  CNameTable* Chain() const { return unknown_; }
  // The names the check declared because nothing in the chain knew them.
  std::vector<std::string> UnknownNames() const {
    std::vector<std::string> found;
    for (int32_t i = 1; i <= unknown_->GetNumItems(); ++i)
      if (CIdentifier* identifier = unknown_->IdentifierAt(i)) found.push_back(PToStd(identifier->GetName()));
    return found;
  }

 private:
  CNameTable* names_;
  CNameTable* savedParent_ = nullptr;
  CNameTable* provided_ = nullptr;
  CNameTable* unknown_ = nullptr;
};

std::string Joined(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

CXEditText* FieldOf(CForm* form, int16_t item) {
  return form && item > 0 && item <= form->itemCount ? dynamic_cast<CXEditText*>(form->GetPane(item, 0)) : nullptr;
}

}  // namespace

bool SyntaxCheckEdit(const std::string& text, CNameTable* names, MNameSpace* provider, CForm* form,
                     int16_t item) {
  if (!DocumentIsOpen() || text.empty() || text[0] == '=' || text[0] == '[') return true;
  if (text[0] == '*' && HaveGodMode()) return true;

  std::vector<std::string> unknown;
  bool syntaxError = false;
  int32_t errorPosition = 0;
  std::string errorText;
  {
    CheckTables tables(names, provider);
    CParser& parser = ConversionParser();  // the program's parser once it has one
    tValue result;
    parser.CheckSyntax(text.c_str(), &result, tables.Chain());
    KillOperand(&result);
    syntaxError = parser.GetError(&errorPosition);
    if (syntaxError) errorText = ScriptErrorText(parser.error);
    parser.nameTable = nullptr;  // the check's tables go now
    unknown = tables.UnknownNames();
  }
  if (unknown.empty() && !syntaxError) return true;

  const bool strict = provider && provider->Strict();
  std::string p0, p1, p2, p3;
  if (!unknown.empty()) {
    p0 = strict ? "Error" : "Warning";
    p1 = ": ";
    p2 = "The following identifiers were not recognised:";
    p3 = Joined(unknown);
  }
  CXEditText* field = FieldOf(form, item);
  if (syntaxError) {
    if (field) {
      form->GoToField(item);
      HighlightFrom(field, text, errorPosition + 1);  // the parser counts from 0
    }
    p0 = "Error: ";
    p1 = errorText + "\r\r";
  }
  SetAlertParams(p0, p1, p2, p3);
  bool accepted = false;
  if (syntaxError || strict) {
    SimpleAlert("^0^1^2", "^3", 0);
  } else {
    accepted = SimpleAlert("^0^1^2", "^3", 2, nullptr, "OK", "Edit") == 1;
  }
  // A refused text goes back to the user at its end; a syntax error keeps its selection.
  if (!accepted && !syntaxError && field && !(field->GetMode() & kEditReadOnly)) {
    form->GoToField(item);
    const int32_t end = int32_t(field->GetTextLength());
    field->SetSelect(end, end);
  }
  return accepted;
}

void HighlightFrom(CXEditText* field, const std::string& text, int32_t position) {
  TextRange range;
  if (field && HighlightRange(text, position, &range)) field->SetSelect(range.start, range.end);
}
