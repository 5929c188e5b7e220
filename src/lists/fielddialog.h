// CFieldDialog, the expression editor (form 3112) that every place writing a formula
// shares: the find, replace and filter windows of the lists, the calculated columns of
// the list view options and the forms designer. It offers the names of its provider and
// the script globals, the function help lines and operator buttons that insert into the
// expression, and checks the text (SyntaxCheckEdit) before the caller gets it. Also here:
// the text rules behind its selection helpers, and the composition of a calculated
// column's title.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/form.h"
#include "platform/mactypes.h"

class CFieldList;
class CNameTable;
class CStringList;
class CStringListPane;
class CXEditText;
class MNameSpace;

// What the editor edits. The mode says which target applies; the others stay null.
struct FieldDialogParams : public CObject {
  int16_t mode = 0;
  MNameSpace* provider = nullptr;  // not owned; may be null
  CNameTable* names = nullptr;     // extra names to check against; not owned; may be null
  // Modes 0 and 1: the form field item or the list column, read and written by the modes
  // that edit them.
  CObject* item = nullptr;
  // The text edited (P-string of textSize bytes with its length byte); modes 9 and 10 also
  // a name (nameSize bytes).
  StringPtr text = nullptr;
  int16_t textSize = 0;
  StringPtr name = nullptr;
  int16_t nameSize = 0;
  // Mode 10: the filter's scope (1 every view, 2 the current tab, 3 the current tab set),
  // chosen in the scope pop-up and written back here on OK, and how the pop-up is offered
  // (kScopeHidden, kScopeCurrentView: 1 and 2 titled "Current view only", else all three).
  int16_t scope = 0;
  int16_t scopeOption = 0;
};
inline constexpr int16_t kScopeHidden = 1;
inline constexpr int16_t kScopeCurrentView = 2;

class CFieldDialog : public CForm {
 public:
  static constexpr int16_t kForm = 3112;
  // Modes.
  enum : int16_t {
    kFormFieldMode = 0,
    kListColumnMode = 1,
    kVisibilityMode = 2,
    kCopiesMode = 3,
    kListSearchMode = 4,
    kAdvancedFindMode = 5,
    kReplaceMode = 6,
    kConditionMode = 7,
    kResultMode = 8,
    kColumnValueMode = 9,
    kFilterMode = 10,
  };
  // Items.
  enum : int16_t {
    kCancelItem = 1,
    kCaptionItem = 2,
    kIdentifierLabel = 3,
    kNameLabel = 4,
    kFirstOptionItem = 5,
    kSecondOptionItem = 6,
    kNamesLabel = 7,
    kFunctionsLabel = 8,
    kIdentifierItem = 9,
    kOKItem = 10,
    kExpressionItem = 11,
    kNameItem = 12,
    kReplaceFieldItem = 13,
    kFormatItem = 14,
    kFirstOperatorItem = 15,
    kParenthesesItem = 19,
    kTextQuotesItem = 24,
    kDateQuotesItem = 29,
    kLastOperatorItem = 30,
    kNamesList = 31,
    kFunctionsList = 32,
    kReplaceToLabel = 33,
    kTopRuleItem = 34,
    kHintItem = 35,
    kScopeItem = 37,
    kSwitchFindItem = 38,
  };
  static constexpr int16_t kNameLimit = 31;          // identifiers, names and headings
  static constexpr int16_t kExpressionLimit = 254;   // most modes
  static constexpr int16_t kShortExpressionLimit = 223;  // modes 9 and 10

  // The block is taken from the data when it is one, else the one a derived dialog set.
  void Before(CObject* data) override;
  void After() override;
  void ItemHit(int16_t item) override;
  void DoCommand(int32_t command) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void GetHelpKeywords(StringPtr out) override;
  void Dispose() override;

  // Inserts the text at the expression's selection as a button or a double click does:
  // a separator beeps; a text opening with a quote or "(" leaves the caret inside it.
  void InsertText(const std::string& text);
  // Selects the argument of the call the caret is in: back to its "(", forward to the
  // next ")" or ",".
  void SelectFirstArg();
  // Selects the next argument after the selection: past the next space, up to ")" or ",".
  void SelectNextArg();

  CXEditText* Expression();

  FieldDialogParams params;
  // The caller's block, which mode 10 writes the chosen scope back to; null when none.
  FieldDialogParams* callerBlock = nullptr;
  CStringListPane* namesList = nullptr;
  CStringListPane* functionsList = nullptr;

 protected:
  // The expression field's most characters in the mode.
  int16_t ExpressionLimit() const;
  // The caption of the mode, above the expression.
  const char* Caption() const;
  void FillNames();
  void FillFunctions();

 private:
  CStringListPane* MakeStringList(int16_t item, CStringList* strings);
  void DoubleClickInList(CStringListPane* list, bool function);
  // The first argument from the caret, or the next one after the selection.
  void SelectArgument(bool next);
  bool CheckIdentifier();
  void OfferScopes();
};

// Runs the editor modally over a calculated column: its title (a P-string of at most 31
// bytes) and calculation (at most 223). True, both written, when the user accepts.
bool EditColumnValue(MNameSpace* provider, CNameTable* names, unsigned char name[32],
                     unsigned char text[224]);

// Whether the expression text may be used: true for an empty text, for computed ("=")
// and relational ("[") searches, for a pasted log ("*") in the debug mode and without an
// open document. Otherwise it is checked against the provider's names and the table;
// unknown names are a warning the user may accept (an error when the provider is
// strict), a syntax error refuses and selects the faulty text in the field when one is
// given.
bool SyntaxCheckEdit(const std::string& text, CNameTable* names, MNameSpace* provider,
                     CForm* form = nullptr, int16_t item = 0);

// Selects in the field the token of the text starting at the position (from 1): a word
// of letters, digits and "." or one punctuation character; nothing for non-ASCII text.
void HighlightFrom(CXEditText* field, const std::string& text, int32_t position);

// --- The text rules, on characters counted from 0 (the texts are ASCII where they
// matter) ---

struct TextRange {
  int32_t start = 0;
  int32_t end = 0;
  bool operator==(const TextRange&) const = default;
};
// The token HighlightFrom selects; false for non-ASCII text or a position outside it.
bool HighlightRange(const std::string& text, int32_t position, TextRange* range);
// The argument SelectFirstArg selects with the caret there; false without a "(" before it.
bool FirstArgumentRange(const std::string& text, int32_t caret, TextRange* range);
// The argument SelectNextArg selects after a selection ending there; false without a
// space after it.
bool NextArgumentRange(const std::string& text, int32_t selectionEnd, TextRange* range);

// A calculated column's title: "title [calculation]" within 255 bytes, the title cut on
// a whole character to make room, never the calculation. Empty when the calculation alone
// does not fit.
std::string ComposeCalculatedTitle(const std::string& title, const std::string& calculation);
