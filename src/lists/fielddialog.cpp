// The expression editor's window: what each mode shows and takes (the caption, the name
// and expression fields and their limits), the two lists of names and function help
// lines, the operator buttons and double clicks that insert into the expression, the
// argument keys, help on the function in front, and the check and write-back on OK.
#include "lists/fielddialog.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "app/network/services.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "foundation/text/textencoding.h"
#include "framework/bridges/qsview.h"
#include "framework/core/contextmenu.h"
#include "framework/core/machineevent.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "framework/views/panorama.h"
#include "framework/views/window.h"
#include "lists/fieldlist.h"
#include "lists/filters/filters.h"
#include "lists/namespace.h"
#include "lists/stringlistpane.h"
#include "parser/evaluator.h"
#include "platform/alert.h"

namespace {

constexpr int16_t kFunctionLines = 145;  // "Abs (number)" and the like
constexpr int16_t kScriptGlobals = 146;
// The last lines of the function list are the form printer's own functions: a separator
// and three functions that only mean something while a form prints.
constexpr int16_t kFormFunctionLines = 4;
constexpr int16_t kListLineHeight = 16;
constexpr char kSeparator[] = "(-";
// Expressions read best in a fixed-width face; native fields take only the size so far.
constexpr char kExpressionFont[] = "Monospace";
constexpr float kExpressionPoints = 12;
// The band of a form field's options and format, closed in the modes without them.
constexpr int32_t kOptionsBandTop = 228, kOptionsBandBottom = 256;

bool IsSeparatorText(const std::string& text) { return text == kSeparator; }

std::string PTitle(CForm* form, int16_t item) {
  Str255 title;
  form->GetTextString(item, title, sizeof(title) - 1);
  return PToStd(title);
}

// Characters to bytes in UTF-8 text.
size_t ByteOffset(const std::string& text, int32_t characters) {
  size_t at = 0;
  for (int32_t seen = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
      if (seen == characters) return at;
      ++seen;
    }
  }
  return text.size();
}

int32_t CharacterCount(const std::string& text, size_t bytes) {
  return int32_t(UTF8CharacterCount(std::string_view(text).substr(0, bytes)));
}

void CopyOut(const std::string& text, StringPtr out, int16_t size) {
  if (!out || size < 1) return;
  StdToP(CutOnCharacter(text, size_t(std::min<int>(size - 1, 255))), out);
}

}  // namespace

// ---- Modes ----

int16_t CFieldDialog::ExpressionLimit() const {
  return params.mode == kColumnValueMode || params.mode == kFilterMode ? kShortExpressionLimit
                                                                      : kExpressionLimit;
}

const char* CFieldDialog::Caption() const {
  switch (params.mode) {
    case kVisibilityMode: return "Object Visible If:";
    case kCopiesMode: return "Number of Copies";
    case kListSearchMode: return "Search Fn";
    case kAdvancedFindMode: return "Find Records where:";
    case kConditionMode: return "Condition";
    case kResultMode: return "Result";
    case kColumnValueMode: return "Column Value";
    case kFilterMode: return "Search Expr";
    default: return nullptr;  // the template's
  }
}

CXEditText* CFieldDialog::Expression() {
  return dynamic_cast<CXEditText*>(GetPane(kExpressionItem, 0));
}

void CFieldDialog::Before(CObject* data) {
  if (auto* block = dynamic_cast<FieldDialogParams*>(data)) {
    params = *block;
    callerBlock = block;
  }
  CForm::Before(data);
  const int16_t mode = params.mode;

  if (const char* caption = Caption()) SetTextCString(kCaptionItem, caption);
  if (mode == kAdvancedFindMode) SetTextCString(kOKItem, "Find");
  if (mode == kReplaceMode) {
    SetTextCString(kOKItem, "Replace");
    HideItem(kCaptionItem);
  }
  if (window) {
    if (mode == kAdvancedFindMode) window->SetTitleString("Advanced Find");
    if (mode == kReplaceMode) window->SetTitleString("Replace Field Value");
  }

  // The top row: a name for the column-value and filter modes, an identifier and heading
  // for form fields and list columns, the field to set for a replacement.
  const bool named = mode == kColumnValueMode || mode == kFilterMode || mode == kListColumnMode;
  SetItemVisibility(kNameLabel, named);
  SetItemVisibility(kNameItem, named);
  if (mode == kFilterMode) SetTextCString(kNameLabel, "Filter Name:");
  if (mode == kListColumnMode) SetTextCString(kNameLabel, "Heading:");
  const bool identified = mode == kFormFieldMode || mode == kListColumnMode;
  SetItemVisibility(kIdentifierLabel, identified);
  SetItemVisibility(kIdentifierItem, identified);
  SetItemVisibility(kReplaceFieldItem, mode == kReplaceMode);
  SetItemVisibility(kReplaceToLabel, mode == kReplaceMode);
  SetItemVisibility(kScopeItem, mode == kFilterMode && params.scopeOption != kScopeHidden);
  if (mode == kFilterMode) OfferScopes();
  HideItem(kSwitchFindItem);
  const bool formatted = mode == kFormFieldMode || mode == kListColumnMode;
  SetItemVisibility(kFirstOptionItem, formatted);
  SetItemVisibility(kSecondOptionItem, mode == kFormFieldMode);
  SetItemVisibility(kFormatItem, formatted);
  if (!formatted) RemoveSpace(LongRect{kOptionsBandTop, 0, kOptionsBandBottom, 0});

  if (auto* field = dynamic_cast<CXEditText*>(GetPane(kIdentifierItem, 0))) field->SetLengthLimit(kNameLimit);
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(kNameItem, 0))) field->SetLengthLimit(kNameLimit);
  CXEditText* expression = Expression();
  if (expression) {
    expression->SetLengthLimit(ExpressionLimit());
    expression->SetFontSpec(kExpressionFont, 0, kExpressionPoints);
    expression->SetFontSize(int16_t(kExpressionPoints));  // the native field takes the size
  }
  if (params.text) SetFieldString(kExpressionItem, PToStd(params.text));
  if (named && params.name) SetFieldString(kNameItem, PToStd(params.name));

  FillNames();
  FillFunctions();
  GoToField(kExpressionItem);
  if (expression) {
    const int32_t end = int32_t(expression->GetTextLength());
    expression->SetSelect(end, end);
  }
}

// A filter's scopes: every view, the current tab, the current tab set; where the list has
// only tabs or only tab sets, the second is the one view there is.
void CFieldDialog::OfferScopes() {
  auto* popup = dynamic_cast<CPopup*>(GetPane(kScopeItem, 0));
  if (!popup) return;
  int16_t scopes = 3;
  if (params.scopeOption == kScopeHidden) {
    scopes = 1;
  } else if (params.scopeOption == kScopeCurrentView) {
    scopes = 2;
    popup->PDelAllItems();
    popup->PAppendMenu("All views;Current view only");
  }
  popup->PSetDfltItem(std::clamp<int16_t>(params.scope, 1, scopes));
}

// ---- Lists ----

CStringListPane* CFieldDialog::MakeStringList(int16_t item, CStringList* strings) {
  CScrollPane* scroll = GetScrollPane(item);
  if (!scroll) {
    strings->Dispose();
    return nullptr;
  }
  auto* list = new CStringListPane;
  list->IStringListPane(scroll, this, kListLineHeight, strings, item);
  InstallNewListPane(item, list);
  list->ChangedListSize();
  return list;
}

void CFieldDialog::FillNames() {
  auto* names = new CFieldList;
  names->IFieldList();
  if (params.provider) params.provider->AddNamesToStringList(names);
  Str255 text;
  if (names->Count() > 0) {
    StdToP(kSeparator, text);
    names->AddString(text);
  }
  const int16_t globals = GetNumberOfStringsInResource(kScriptGlobals);
  for (int16_t n = 1; n <= globals; ++n) {
    GetIndStringFromResource(text, kScriptGlobals, n);
    if (text[0] > 0) names->AddString(text);
  }
  names->SortSections();
  namesList = MakeStringList(kNamesList, names);
}

void CFieldDialog::FillFunctions() {
  auto* functions = new CStringList;
  functions->IStringList();
  int16_t count = GetNumberOfStringsInResource(kFunctionLines);
  const int16_t mode = params.mode;
  if (mode != kFormFieldMode && mode != kVisibilityMode && mode != kCopiesMode)
    count = int16_t(std::max(0, count - kFormFunctionLines));
  Str255 text;
  for (int16_t n = 1; n <= count; ++n) {
    GetIndStringFromResource(text, kFunctionLines, n);
    if (text[0] > 0) functions->AddString(text);  // lines not written yet stay out
  }
  functionsList = MakeStringList(kFunctionsList, functions);
}

void CFieldDialog::DoubleClickInList(CStringListPane* list, bool function) {
  const int32_t row = list ? list->GetSelect(1) : -1;
  if (row < 0 || !list->List()) return;
  const std::string line = list->List()->Text(row + 1);
  InsertText(line);
  if (function && !IsSeparatorText(line)) SelectFirstArg();
}

// ---- Insertion ----

void CFieldDialog::InsertText(const std::string& text) {
  if (text.empty() || IsSeparatorText(text)) {
    platform::Beep();
    return;
  }
  CXEditText* field = Expression();
  if (!field) return;
  if (gEditText != field) GoToField(kExpressionItem);
  const size_t before = field->GetTextLength();
  Str255 inserted;
  StdToP(CutOnCharacter(text, 255), inserted);
  field->InsString(inserted);
  if (field->GetTextLength() == before) return;  // refused: over the limit, beeped
  const char first = text[0];
  if (first == '"' || first == '\'' || first == '(') {
    int32_t start = 0, end = 0;
    field->GetSelect(start, end);
    if (end > 0) field->SetSelect(end - 1, end - 1);
  }
  field->InitiateTimeout();
  changed = 1;
}

void CFieldDialog::SelectFirstArg() { SelectArgument(false); }

void CFieldDialog::SelectNextArg() { SelectArgument(true); }

void CFieldDialog::SelectArgument(bool next) {
  CXEditText* field = Expression();
  if (!field) return;
  int32_t start = 0, end = 0;
  field->GetSelect(start, end);
  const std::string text = field->GetString();
  TextRange range;
  const bool found = next ? NextArgumentRange(text, int32_t(ByteOffset(text, end)), &range)
                          : FirstArgumentRange(text, int32_t(ByteOffset(text, start)), &range);
  if (found)
    field->SetSelect(CharacterCount(text, size_t(range.start)), CharacterCount(text, size_t(range.end)));
}

void CFieldDialog::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  // The click count stays as the last click left it: a list's later notice (a row chosen
  // by typing) is not the same double click again.
  const bool doubleClick = gClicks >= 2;
  if (item == kNamesList || item == kFunctionsList) gClicks = 0;
  if (item >= kFirstOperatorItem && item <= kLastOperatorItem) {
    const std::string title = PTitle(this, item);
    if (item == kParenthesesItem)
      InsertText("()");
    else if (item == kTextQuotesItem || item == kDateQuotesItem || (!title.empty() && title[0] == ' '))
      InsertText(title);
    else
      InsertText(" " + title + " ");
    return;
  }
  if (doubleClick && (item == kNamesList || item == kFunctionsList))
    DoubleClickInList(item == kNamesList ? namesList : functionsList, item == kFunctionsList);
}

// ---- Keys, commands, help ----

void CFieldDialog::DoKeyDown(int key, CMachineEvent* event) {
  const bool command = event && event->ModifierKeyWasDown(cmdKey);
  if (command && (key == kRightArrowChar || key == kDownArrowChar) && Expression() &&
      gEditText == Expression()) {
    SelectNextArg();
    return;
  }
  CForm::DoKeyDown(key, event);
}

void CFieldDialog::DoCommand(int32_t command) {
  if (command != kHelpCommand) {
    CForm::DoCommand(command);
    return;
  }
  // The command reaches the dialog only while it is the front window.
  Str255 keywords;
  keywords[0] = 0;
  GetHelpKeywords(keywords);
  std::string keyword = PToStd(keywords);
  keyword = keyword.substr(0, keyword.find_first_of(" ("));
  std::transform(keyword.begin(), keyword.end(), keyword.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  ShowManualPage("quillstack_calculations_" + keyword + ".html");
}

void CFieldDialog::GetHelpKeywords(StringPtr out) {
  if (functionsList && GetGopher() == functionsList) {
    const int32_t row = functionsList->GetSelect(1);
    if (row >= 0 && functionsList->List()) {
      StdToP(functionsList->List()->Text(row + 1), out);
      return;
    }
  }
  CForm::GetHelpKeywords(out);
}

// ---- Accepting ----

bool CFieldDialog::CheckIdentifier() {
  const std::string identifier = GetFieldString(kIdentifierItem);
  if (identifier.empty()) return true;
  if (std::isdigit(static_cast<unsigned char>(identifier[0]))) {
    StdAlert(3, 192);
    GoToField(kIdentifierItem);
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(kIdentifierItem, 0))) field->SetSelect(0, 1);
    return false;
  }
  for (unsigned char c : identifier) {
    if (!(c < 0x80 && (std::isalnum(c) || c == '_'))) {
      StdAlert(3, 193);
      GoToField(kIdentifierItem);
      return false;
    }
  }
  return true;
}

void CFieldDialog::After() {
  const int16_t mode = params.mode;
  if (mode == kFilterMode && GetFieldString(kNameItem).empty()) {
    SimpleAlert("A name is required for the filter",
                "Please provide a name for your filter in the Filter Name field", 2);
    GoToField(kNameItem);
    valid = 0;
    return;
  }
  // The filter pop-up is one text of items: a name it cannot carry would break it.
  if (mode == kFilterMode && !FilterNameFitsMenu(GetFieldString(kNameItem))) {
    SimpleAlert("This name can't be used for a filter",
                "A filter's name may not hold \";\", start with \"(\" or be one of the filter menu's own "
                "items (No Filter, Find by Field..., Find by Formula..., Edit Filters...).",
                2);
    GoToField(kNameItem);
    valid = 0;
    return;
  }
  if (!CheckIdentifier()) {
    valid = 0;
    return;
  }
  const std::string expression = GetFieldString(kExpressionItem);
  if (!SyntaxCheckEdit(expression, params.names, params.provider, this, kExpressionItem)) {
    valid = 0;
    return;
  }
  switch (mode) {
    case kColumnValueMode:
    case kFilterMode:
      CopyOut(expression, params.text, std::min<int16_t>(params.textSize, kShortExpressionLimit + 1));
      CopyOut(GetFieldString(kNameItem), params.name, std::min<int16_t>(params.nameSize, kNameLimit + 1));
      if (mode == kFilterMode && callerBlock) {
        callerBlock->scope = params.scopeOption == kScopeHidden ? 1 : SelectedMenuItem(kScopeItem);
        if (callerBlock->scope < 1) callerBlock->scope = 1;
      }
      break;
    case kFormFieldMode:
    case kListColumnMode:
      break;  // their targets are the designer's items
    default:
      CopyOut(expression, params.text, params.textSize);
      break;
  }
  CForm::After();
}

void CFieldDialog::Dispose() {
  if (params.provider) params.provider->ExpressionDialogClosed();
  params.provider = nullptr;
  namesList = functionsList = nullptr;  // the form disposes of its panes
  CForm::Dispose();
}

// ---- Entry point ----

bool EditColumnValue(MNameSpace* provider, CNameTable* names, unsigned char name[32],
                     unsigned char text[224]) {
  FieldDialogParams block;
  block.mode = CFieldDialog::kColumnValueMode;
  block.provider = provider;
  block.names = names;
  block.text = text;
  block.textSize = 224;
  block.name = name;
  block.nameSize = 32;
  return ModalForm(new CFieldDialog, CFieldDialog::kForm, &block, nullptr);
}
