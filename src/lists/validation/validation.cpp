// Validation strings and their checks, and the named lists of the Lists table.
#include "lists/validation/validation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/document/sessionstate.h"
#include "app/shell/changenotify.h"
#include "database/fssearch.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "framework/forms/form.h"
#include "framework/forms/rform.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/xedittext.h"
#include "lists/complete/autocomplete.h"
#include "lists/complete/autofill.h"
#include "lists/validation/listchoice.h"
#include "model/records/record.h"
#include "parser/formularoot.h"
#include "parser/identifiers.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/values.h"
#include "schema/schema.h"


namespace {

// A field's validation is two settings blobs under one key: the spec string under this type and
// its re-check option under kOptionBlob. The spec's prefix picks the check, "List:" for membership
// of a named list and "Expr:" for a formula.
constexpr OSType kSpecBlob = MakeFourCC("vali");
constexpr OSType kOptionBlob = MakeFourCC("reva");
constexpr tDBTransaction kTransNewList = 3;
constexpr tDBTransaction kTransDeleteList = 34;
constexpr int32_t kShowFieldCommand = 316877;
constexpr const char* kDefaultExprTip = "Input does not conform to required format";
constexpr const char* kRequiredTip = "A value is required for this field";

// Null while no session is open, so callers must test the result.
CXDataFile* Settings() { return gIFS ? UserSettingsBlobStorage() : nullptr; }

// Compares byte by byte, ignoring letter case, so "list:Colours" has the prefix "List:". The casts
// matter because tolower is undefined for negative char values.
bool HasPrefix(std::string_view spec, std::string_view prefix) {
  if (spec.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(spec[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && HasPrefix(a, b);
}

std::string FieldText(CXEditText* field, size_t size) {
  Str255 text;
  field->GetPString(text, size);
  return PToStd(text);
}

void SetFieldText(CXEditText* field, const std::string& text) {
  field->SetTextPtr(text.data(), text.size());
}

// Null when the field's supervisor is not a form.
CForm* FormOf(CXEditText* field) { return dynamic_cast<CForm*>(field->supervisor); }

void CoachTip(CXEditText* field, const std::string& text) {
  field->coachTip = text;
  DisplayCoachTip(field, text);
}

// The members of the list whose Item matches the pattern ("@" a wildcard, case ignored).
CSelection* MembersMatching(const std::string& list, const std::string& pattern) {
  CSelection* found = CSelection::New(kListsFile, "");
  Str255 name, item;
  StdToP(list, name);
  found->Search(kSearchNew, kListIDField, kRelEqual, name);
  StdToP(pattern, item);
  // Narrows the list's own records; a new search here would find matching items of other lists
  // too.
  found->Search(kSearchNarrow, kListItemField, kRelEqual, item);
  return found;
}

CSelection* AllMembers(const std::string& list) {
  CSelection* found = CSelection::New(kListsFile, "");
  Str255 name;
  StdToP(list, name);
  found->Search(kSearchNew, kListIDField, kRelEqual, name);
  return found;
}

// Moves the selection's current record to the end and leaves the selection for the caller to
// dispose. The member order is the selection's order.
std::vector<ListMember> ReadMembers(CSelection* selection) {
  std::vector<ListMember> members;
  CRecord* record = MakeNativeRecord(kListsFile);
  record->IRecord(selection);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    record->Read();
    // An unreadable record is skipped; continue still runs NextRecord, so the loop goes on.
    if (record->ReadError()) continue;
    Str255 item, comment;
    record->GetText(kListItemField, item);
    record->GetText(kListCommentField, comment);
    members.push_back({selection->RecordNumber(), PToStd(item), PToStd(comment)});
  }
  record->Dispose();
  return members;
}

// A member the saved value stands for: equal ignoring case, or, for a text cut at the
// field's limit, one that starts with what was kept. The search's own "@" rules let a
// typed "@" match every member.
bool QuietMemberMatches(const std::string& member, const std::string& text, size_t kept) {
  // With text "Greenhouse" and kept 7, a member matches when it starts with "Greenho", ignoring
  // case.
  if (kept < text.size()) return member.size() >= kept && HasPrefix(member, text.substr(0, kept));
  return EqualIgnoringCase(member, text);
}

// The quiet form just answers yes or no. The other form may also rewrite the field: one match is
// filled in, and several or none open the choice list, whose result decides.
bool ValidateAgainstList(CXEditText* field, bool quiet, const std::string& list) {
  std::string text = FieldText(field, 32);
  std::string pattern = text;
  size_t kept = text.size();
  const int32_t limit = field->GetLengthLimit();
  // Text longer than the field's limit cannot be compared whole, so its start is searched with a
  // wildcard. With a limit of 8, "Greenhouse" keeps 7 characters and the pattern is "Greenho@".
  if (limit > 0 && size_t(limit) < text.size()) {
    kept = size_t(limit) - 1;
    pattern = text.substr(0, kept) + "@";
  }
  CSelection* candidates = MembersMatching(list, pattern);
  std::vector<ListMember> found = ReadMembers(candidates);
  if (quiet) {
    candidates->Dispose();
    // Tested again in code because the search reads a typed "@" as a wildcard: "Gr@" finds Green,
    // but it is not a member itself.
    const bool member = std::any_of(found.begin(), found.end(), [&](const ListMember& m) {
      return QuietMemberMatches(m.item, text, kept);
    });
    if (!member) field->SetChanged(true);
    return member;
  }
  if (found.size() == 1) {
    candidates->Dispose();
    // Puts the member's stored spelling in the field, so typing "red" or "re@" becomes "Red" when
    // that is the one match.
    SetFieldText(field, found[0].item);
    field->SetChanged(true);
    return true;
  }
  // With no match the user gets the whole list to choose from and not an empty one.
  if (found.empty()) {
    candidates->Dispose();
    candidates = AllMembers(list);
  }
  std::string typed = pattern;
  // The choice list takes plain typed text, so the wildcard at the end is dropped: "Gre@" is
  // passed as "Gre".
  if (!typed.empty() && typed.back() == '@') typed.pop_back();
  std::string chosen;
  const bool picked = ChooseListMember(field, candidates, typed, &chosen);
  // Can go now, since ChooseListMember works on its own copy.
  candidates->Dispose();
  if (picked) SetFieldText(field, chosen);
  field->SetChanged(true);
  return picked;
}

// Evaluates the expression with the field's text bound to the name _value. A result of zero fails
// the field; another number, NaN, or an expression that cannot be evaluated lets it pass.
bool ValidateExpression(CXEditText* field, const std::string& expression) {
  const std::string text = FieldText(field, 256);
  auto* names = new CNameTable;
  names->INameTable(FormulaRoot());
  Str255 value;
  StdToP(text, value);
  // The name is a P-string: \x06 is the length of "_value". The value goes in as text, so the
  // formula has to convert it where it needs a number.
  names->Insert(MakeVariable(reinterpret_cast<ConstStringPtr>("\x06_value"), VTEXT, tVariablePayload(value)));
  auto* parser = new CParser;
  parser->IParser();
  tValue result;
  bool parsed;
  {
    // A validation is document data: it may not change the document or the world.
    ScopedSetting<bool> safe(gSuppressUnsafeFuncs, true);
    parsed = parser->Parse(expression.c_str(), &result, names);
  }
  std::string message;
  // When parsing stops at a semicolon, the rest is the message for the user. In "_value>0;Must be
  // positive" the semicolon is at index 8, so the message starts at index 9.
  if (parsed && parser->tokenStart >= 0 && size_t(parser->tokenStart) < expression.size() &&
      expression[size_t(parser->tokenStart)] == ';')
    message = expression.substr(size_t(parser->tokenStart) + 1);
  bool valid = true;
  if (!parsed || result.kind == VERROR) {
    // Not a number: a faulty or refused expression lets the value pass.
    ConsoleOutput("Validation expression refused or failed: %s", expression.c_str());
  } else {
    // Results of other kinds are turned into a number first; a result that cannot be turned into
    // one is logged and the value passes.
    parser->ForceNumeric(&result);
    if (result.kind == VERROR)
      ConsoleOutput("Validation expression gave no number: %s", expression.c_str());
    else
      valid = std::isnan(result.number) || result.number != 0;
  }
  KillOperand(&result);
  parser->Dispose();
  names->DisposeAll();
  field->SetChanged(true);
  if (valid) {
    // A value that passes takes down the tip left by an earlier failure.
    KillToolTip(false);
    field->coachTip.clear();
  } else {
    CoachTip(field, message.empty() ? kDefaultExprTip : message);
  }
  return valid;
}

std::string StockLocationsSpec() { return std::string("List:") + STOCK_LOCATIONS_LIST_NAME; }

// The one place that tells the stock location key from the others: its spec is built in code with
// option 0, while other keys are read from the settings.
std::string SpecOfField(CXEditText* field, int16_t* option) {
  if (field->validationList == kStockLocationKey) {
    if (option) *option = 0;
    return StockLocationsSpec();
  }
  return ValidationString(field->validationList, option);
}

}  // namespace

// ---- names ----

std::string CleanListName(std::string_view name) {
  std::string text(name);
  // "@" goes because searches on these names treat it as a wildcard, and control characters go
  // because a name is one line. Each becomes a space, so "Red@Blue" turns into "Red Blue".
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32 || c == '@') c = ' ';
  auto trim = [](std::string& s) {
    // Text of nothing but spaces has no first character to keep and becomes empty.
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return s.clear();
    s = s.substr(first, s.find_last_not_of(' ') - first + 1);
  };
  trim(text);
  if (text.size() > kListNameChars) {
    // The limit counts bytes. If the cut falls on the second byte of a two-byte letter, it moves
    // back one and the whole letter is dropped. Trimming again removes a space the cut may have
    // left at the end.
    size_t cut = kListNameChars;
    // Never inside a UTF-8 character: back up over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    trim(text);
  }
  return text;
}

// Cleans in place. The result is never longer than the input, so it fits the caller's buffer.
void CleanListName(unsigned char* name) { StdToP(CleanListName(PToStd(name)), name); }

// ---- the stored strings ----

std::string ValidationString(int16_t key, int16_t* option) {
  // Set first, so the early returns leave the caller with a defined option of 0.
  if (option) *option = 0;
  if (key == 0) return {};
  CXDataFile* settings = Settings();
  if (!settings) return {};
  std::string spec = settings->GetStringObject(kSpecBlob, key);
  // Callers copy the spec into a P-string, which holds 255 bytes at most.
  if (spec.size() > 255) spec.resize(255);
  if (option) *option = settings->GetShortObject(kOptionBlob, key, 0);
  return spec;
}

void LoadValidationDefinition(int16_t key, unsigned char* spec, int16_t* option) {
  // The stock location spec does not come from the settings, so this key is answered before they
  // are read. The caller's buffer must hold a full P-string.
  if (key == kStockLocationKey) {
    StdToP(StockLocationsSpec(), spec);
    if (option) *option = 0;
    return;
  }
  StdToP(ValidationString(key, option), spec);
}

void StoreValidationDefinition(int16_t key, const std::string& spec, int16_t option) {
  CXDataFile* settings = Settings();
  if (!settings || key == 0) return;
  // Settings blobs reach the file with the document's next save, both together.
  settings->PutStringObject(kSpecBlob, key, spec.substr(0, 255));
  // Clearing a spec leaves the old option in place; it has no effect while the spec is empty,
  // because an empty spec passes each check.
  if (!spec.empty()) settings->PutShortObject(kOptionBlob, key, option);
}

bool HasValidation(int16_t key) {
  if (key == 0) return false;
  return key == kStockLocationKey || !ValidationString(key).empty();
}

// ---- checks ----

bool ValidateFieldWithValidationString(CXEditText* field, unsigned char quiet, unsigned char* spec) {
  if (!field || !spec) return true;
  const std::string text = PToStd(spec);
  if (HasPrefix(text, "List:")) return ValidateAgainstList(field, quiet != 0, text.substr(5));
  if (HasPrefix(text, "Expr:")) return ValidateExpression(field, text.substr(5));
  // A spec with neither prefix, an empty one included, accepts what was typed.
  return true;
}

bool CustomValidate(CXEditText* field, unsigned char quiet) {
  if (!field || field->validationList == 0) return true;
  Str255 spec;
  StdToP(SpecOfField(field, nullptr), spec);
  return ValidateFieldWithValidationString(field, quiet, spec);
}

bool CheckValidation(CXEditText* field, tDoingWhat doing) {
  if (!field || field->validationList == 0) return true;
  int16_t option = 0;
  const std::string spec = SpecOfField(field, &option);
  // On modifying, a value is checked again just when the option was set, so old values do not
  // block an edit. Stock locations are not checked again then.
  if (doing == kDoingModify && (field->validationList == kStockLocationKey || option == 0 || spec.empty()))
    return true;
  Str255 pspec;
  StdToP(spec, pspec);
  // Quiet, so a failing list check does not open the choice list; the user is taken to the field
  // below.
  if (ValidateFieldWithValidationString(field, 1, pspec)) return true;
  // The field is asked to show itself before the form moves to it.
  field->DoCommand(kShowFieldCommand);
  if (CForm* form = FormOf(field)) {
    const int16_t item = form->FindItemID(field);
    if (item > 0) form->GoToField(item);
  }
  CoachTip(field, kRequiredTip);
  return false;
}

// ---- the named lists ----

std::vector<std::string> ListNames() {
  std::vector<std::string> names;
  // Without a session there are no records to search, and the answer is an empty set of names.
  if (!gIFS) return names;
  CSelection* lists = AllMembers(kListOfLists);
  for (ListMember& member : ReadMembers(lists)) names.push_back(std::move(member.item));
  lists->Dispose();
  return names;
}

// Compares in code against the full set of names, ignoring case, so "colours" counts as taken when
// "Colours" exists.
bool ListExists(const std::string& name) {
  const std::vector<std::string> names = ListNames();
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return EqualIgnoringCase(n, name); });
}

std::vector<ListMember> ListMembers(const std::string& name) {
  if (!gIFS) return {};
  CSelection* members = AllMembers(name);
  std::vector<ListMember> found = ReadMembers(members);
  members->Dispose();
  return found;
}

// Expects a name already run through CleanListName. kListOfLists is reserved, because members
// stored under it would show up as lists.
tListRefusal CheckNewListName(const std::string& name) {
  if (name.empty()) return tListRefusal::kEmptyName;
  if (EqualIgnoringCase(name, kListOfLists) || ListExists(name)) return tListRefusal::kNameUsed;
  return tListRefusal::kNone;
}

std::vector<std::string> SplitListItems(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The test is <= so that the text after the last break counts as a line, even an empty one.
  // "a\r\nb" gives "a", "" and "b", since each break character ends a line; CreateList drops the
  // empty ones.
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool CreateList(const std::string& rawName, const std::vector<std::string>& items) {
  const std::string name = CleanListName(rawName);
  if (!gIFS || CheckNewListName(name) != tListRefusal::kNone) return false;
  CSelection* lists = CSelection::New(kListsFile, "");
  CRecord* record = MakeNativeRecord(kListsFile);
  record->IRecord(lists);
  {
    // One transaction covers the list's own record and its members.
    StSessionTransaction operation(kTransNewList);
    record->New();
    // A list is itself a record tagged kListOfLists with its name as the item; its members carry
    // that name as their tag.
    record->SetText(kListIDField, std::string_view(kListOfLists));
    record->SetText(kListItemField, std::string_view(name));
    record->Write();
    for (const std::string& line : items) {
      const std::string item = CleanListName(line);
      // Blank lines, or lines with nothing left after cleaning, are skipped. Repeated items are
      // not, so "Red" twice writes two members.
      if (item.empty()) continue;
      record->New();
      record->SetText(kListIDField, std::string_view(name));
      record->SetText(kListItemField, std::string_view(item));
      record->Write();
    }
  }
  record->Dispose();
  lists->Dispose();
  // Sent after the transaction block has closed, so listeners hear of the change once the writing
  // is over.
  NotifyFilesChanged({kListsFile});
  return true;
}

// Returns false when no list record matches or it cannot be deleted, and then no change is
// announced.
bool DeleteList(const std::string& name) {
  if (!gIFS || name.empty()) return false;
  CSelection* list = MembersMatching(kListOfLists, name);
  bool deleted = false;
  {
    StSessionTransaction operation(kTransDeleteList);
    // The list record first: when another user holds it nothing goes.
    if (!list->Empty() && list->TryDeleteSelection()) {
      CSelection* members = AllMembers(name);
      members->TryDeleteSelection();
      members->Dispose();
      deleted = true;
    }
  }
  list->Dispose();
  if (deleted) NotifyFilesChanged({kListsFile});
  return deleted;
}

// ---- completion ----

void AutoFillCustom(CXEditText* field) {
  if (!field || field->validationList == 0) return;
  Str255 spec;
  StdToP(SpecOfField(field, nullptr), spec);
  AutoFillCustomValidationString(field, spec);
}

void AutoFillCustomValidationString(CXEditText* field, unsigned char* spec) {
  if (!field || !spec) return;
  const std::string text = FieldText(field, 30);
  const std::string specText = PToStd(spec);
  // A trailing "@" means the user typed a wildcard search, so no completion is offered and an open
  // floater is closed.
  if (!text.empty() && text.back() == '@') {
    KillAutoCompletionFloater();
    return;
  }
  // An expression has no members to suggest.
  if (!HasPrefix(specText, "List:")) return;
  // A list's members are the Lists records tagged with its name.
  CSelection* lists = CSelection::New(kListsFile, "");
  // Turns "List:Colours" into "l=Colours", dropping the five characters of the prefix.
  AutoFill(field, lists, 0, "l=" + specText.substr(5));
  lists->Dispose();
}

void AutoFillCustomValidationString(CXEditText* field, std::string list) {
  if (!field) return;
  Str255 text;
  field->GetPString(text, 30);
  // In a P-string the byte at the length's own index is the last character: for length 3 it is
  // text[3]. The empty test must come first, as with length 0 that index would read the length
  // byte itself.
  if (text[0] == 0 || text[text[0]] == '@' || field->exiting || !field->freshEntry) {
    KillAutoCompletionFloater();
    return;
  }
  InstantiateAutoCompletionFloater(field, std::move(list));
  // Looked up again after the call, as there may be no matcher to update.
  if (CAutoComplete* matcher = TheAutoComplete()) matcher->UpdateMatches(text);
}
