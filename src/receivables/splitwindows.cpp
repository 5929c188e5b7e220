// The rules list and the simple rule window, and how they join the program: the list
// windows' registry makes the list for Lists > Auto-splits and keeps one, and the list's
// New and Modify open the rule window by its class.
#include "receivables/splitwindows.h"

#include <cmath>
#include <memory>
#include <string>

#include "app/document/sessionstate.h"
#include "app/shell/appcommands.h"
#include "app/shell/shellhelpers.h"
#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xedittext.h"
#include "framework/views/hierlist.h"
#include "framework/views/window.h"
#include "lists/checks/codechecks.h"
#include "lists/complete/autofill.h"
#include "lists/reclist.h"
#include "lists/listwindows.h"
#include "model/business/servicerecords.h"
#include "model/ledgers/accounts.h"
#include "schema/schema.h"

// Lists the auto-allocation rules and edits them one at a time in a form. gEditSplits holds the
// one open list, and gRuleWindow names the form and class that list uses for editing. In the rule
// form, Before copies the record into the fields, ItemHit and ExitTextField keep the enabling and
// validity in step with typing, and After writes the fields back inside a session transaction. A
// rule prepared elsewhere waits in a static holder until LoadRec moves it into the next form's
// record.
CEditSplits* gEditSplits = nullptr;
tRuleWindow gRuleWindow;

namespace {

constexpr int32_t kFindAllRulesCommand = 3099;
constexpr double kWholeShare = 100;
// Percentages are compared with this slack because they are doubles: 99.99995 counts as the whole
// share, 99.99 does not.
constexpr double kShareTolerance = 0.0001;
constexpr uint8_t kRuleAccountChars = 13;
constexpr size_t kMatchTextBytes = 255;

CSplit* NewRuleRecord(CSelection* selection) {
  auto* rule = new CSplit;
  rule->IRecord(selection);
  return rule;
}

// The rule a statement line prepared, waiting for the next rule window.
std::unique_ptr<CSplit, void (*)(CSplit*)>& HandedOverRule() {
  // The holder needs its own deleter because a rule is released through Dispose, not delete. It
  // starts empty, so LoadRec finds nothing until HandOverRule has run.
  static std::unique_ptr<CSplit, void (*)(CSplit*)> rule(nullptr, [](CSplit* r) { r->Dispose(); });
  return rule;
}

}  // namespace

// ---- the rules list ----

CEditSplits::CEditSplits() {
  sidebarItem = kSidebarItem;
  stripItem = kStripItem;
}

void CEditSplits::Setup(CObject* data) {
  // The toolbar holds the record tools of its own layout, without the common ones.
  commonTools = 0;
  filters = 0;
  auto* record = dynamic_cast<CRecord*>(data);
  // The pane is made before CForm::Setup runs, and focus goes to its list only afterwards. One row
  // at a time can be selected.
  pane = new CRecList;
  pane->IRecList(this, listId, selection, kListItem, !gFormHooks.makeToolbar, false, true, record);
  if (pane->list) pane->list->SetSelectionMode(CListPane::kSelectable | CListPane::kSingleRow);
  CForm::Setup(data);
  if (pane && pane->list) pane->list->BecomeGopher();
  if (window) window->SetTitleString("Auto-Allocation Rules");
  // The rules are one view: the sidebar has no tabs.
  InstallSidebar(new CHierNavList);
  InsertToolbar();
}

void CEditSplits::PerformTabSearch(CSelection* sel) {
  // The selection is first widened to all rules, so the filter starts from the full set and not
  // from what an earlier search left.
  sel->AllRecords();
  ApplyCurrentFilter(sel);
}

void CEditSplits::DoCommand(int32_t command) {
  SetAlertParams("Allocation...");
  // The sidebar has no rows, so no tab commands come: Find All shows every rule again.
  if (command == kFindAllRulesCommand) {
    if (!selection) return;
    // The search is cancelled before the rules are gathered again; the rows are then rebuilt from
    // the new selection before the redraw.
    CancelSearch();
    PerformTabSearch(selection);
    RebuildRows(false);
    ContentsChanged();
    Redraw();
    return;
  }
  CTabbedFileList::DoCommand(command);
}

void CEditSplits::UpdateMenus() {
  CTabbedFileList::UpdateMenus();
  Str255 noun;
  StdToP("Allocation", noun);
  // The last argument is true when no row or several are highlighted, and false for exactly one.
  AdjustEditMenu(noun, HighlightedCount() != 1);
}

void CEditSplits::Dispose() {
  // Clearing the pointer lets the next OpenAutoSplitsList make a new list instead of selecting a
  // window that is gone. The test leaves it alone if it belongs to another list.
  if (gEditSplits == this) gEditSplits = nullptr;
  CTabbedFileList::Dispose();
}

CEditSplits* OpenAutoSplitsList() {
  if (gEditSplits) {
    if (gEditSplits->window) gEditSplits->window->Select();
    return gEditSplits;
  }
  CSelection* rules = CSelection::New(kAutoSplitFile, "rules");
  rules->AllRecords();
  auto* made = new CEditSplits;
  if (!made->IFileList(CEditSplits::kForm, CEditSplits::kListId, rules, gRuleWindow.form, gRuleWindow.classId,
                       NewRuleRecord(rules)))
    return nullptr;
  // Set only once IFileList has succeeded, so after a failed opening the pointer stays null and
  // the next call tries again.
  gEditSplits = made;
  if (made->window) made->window->Select();
  return made;
}

// ---- one rule ----

void CSplitForm::HandOverRule(const CSplit& prepared) {
  auto* copy = new CSplit;
  // The copy belongs to no selection: it only carries field values until a form takes them.
  copy->IRecord(nullptr);
  for (int16_t field = CSplit::kMatchFunction; field <= CSplit::kPriority; ++field) {
    unsigned char bytes[256];
    const_cast<CSplit&>(prepared).GetField(field, bytes);
    copy->SetField(field, bytes);
  }
  // Replacing the held rule disposes of one that no window has taken yet, so the latest hand-over
  // wins.
  HandedOverRule().reset(copy);
}

CSplit* CSplitForm::Rule() const { return static_cast<CSplit*>(record); }

bool CSplitForm::IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) {
  // A form opened without a selection gets its own, with a new record, before the base class sets
  // the form up.
  if (!selection) {
    selection = CSelection::New(kAutoSplitFile, "");
    record = NewRuleRecord(selection);
  }
  previousItem = kPreviousItem;
  nextItem = kNextItem;
  okItem = kOKItem;
  return CRForm::IForm(formNumber, data, caller);
}

void CSplitForm::LoadRec() {
  CRForm::LoadRec();
  auto& prepared = HandedOverRule();
  // Without a record the prepared rule is kept for a later load. Otherwise its fields go over
  // those the base class has just loaded.
  if (!prepared || !record) return;
  for (int16_t field = CSplit::kMatchFunction; field <= CSplit::kPriority; ++field) {
    unsigned char bytes[256];
    prepared->GetField(field, bytes);
    record->SetField(field, bytes);
  }
  prepared.reset();
  // The copied values exist only in memory, so the record is marked as changed.
  changed = 1;
}

void CSplitForm::Before(CObject* data) {
  LoadRec();
  CSplit* rule = Rule();
  SetFloat(kPercentItem, rule->RSplitPercent());
  Str255 text;
  rule->RSplitMatch(text);
  SetTextString(kMatchItem, text);
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(kMatchItem, kItemEditText)))
    field->SetLengthLimit(int32_t(kMatchTextBytes));
  const int16_t accounts[] = {kAccount1Item, kAccount2Item};
  for (int n = 1; n <= 2; ++n) {
    rule->RSplitAcct(n, text);
    // Shortening the length byte cuts the code in place: a 15-character code is shown as its first
    // 13.
    if (text[0] > kRuleAccountChars) text[0] = kRuleAccountChars;
    SetTextString(accounts[n - 1], text);
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(accounts[n - 1], kItemEditText)))
      field->SetLengthLimit(kRuleAccountChars);
  }
  // The names are looked up from the text in the account fields, so those must be filled first.
  // EnableFields likewise reads the skip box and percentage set above.
  ShowAccountName(kAccount1Item, kAccount1Name);
  ShowAccountName(kAccount2Item, kAccount2Name);
  SetCheck(kSkipItem, rule->TestFlags(CSplit::kSkip));
  SelectMenuItem(kModeItem, rule->TestFlags(CSplit::kContains) ? kContains : kBeginsWith);
  EnableFields();
  CRForm::Before(data);
  ValidityCheck();
}

void CSplitForm::ShowAccountName(int16_t field, int16_t nameItem) {
  Str255 code, name;
  // The name starts empty, so clearing the account code also clears the name beside it.
  name[0] = 0;
  GetTextString(field, code, kRuleAccountChars);
  if (code[0] != 0) FullAccountName(code, name);
  SetTextString(nameItem, name);
}

void CSplitForm::EnableFields() {
  const bool skip = IsSet(kSkipItem);
  const double share = GetFloat(kPercentItem);
  SetItemEnable(kPercentItem, !skip);
  // An account that gets no share is disabled: at 0 % the first, at 100 % the second, at 60 %
  // neither. Skipping disables both and the percentage.
  SetItemEnable(kAccount1Item, !skip && std::fabs(share) > kShareTolerance);
  SetItemEnable(kAccount2Item, !skip && std::fabs(share - kWholeShare) > kShareTolerance);
}

void CSplitForm::ValidityCheck() {
  // Uses the same tolerance as EnableFields, so at 100 % the second account is both disabled and
  // not required; at 60 % leaving it empty makes the rule invalid.
  const bool whole = std::fabs(GetFloat(kPercentItem) - kWholeShare) <= kShareTolerance;
  valid = !GetFieldString(kMatchItem).empty() && !GetFieldString(kAccount1Item).empty() &&
          (whole || !GetFieldString(kAccount2Item).empty());
  ButtonHighlighting(kPreviousItem, kNextItem, kOKItem);
}

void CSplitForm::ItemHit(int16_t item) {
  // OK, Previous and Next are not edits, so they leave the changed mark as it was. They also
  // return before the field refresh below.
  if (item != kOKItem && item != kPreviousItem && item != kNextItem) changed = 1;
  switch (item) {
    case kOKItem: OKRecord(); return;
    case kPreviousItem: PreviousRecord(); return;
    case kNextItem: NextRecord(); return;
    case kAccount1Item:
    case kAccount2Item:
      if (auto* field = dynamic_cast<CXEditText*>(GetPane(item, kItemEditText)); field && field->IsChanged())
        AutoFillAcctOrAccDept(field, 1);
      break;
    default: break;
  }
  EnableFields();
  ValidityCheck();
  CRForm::ItemHit(item);
}

bool CSplitForm::ExitTextField(int16_t item) {
  if (item == kAccount1Item || item == kAccount2Item) {
    const int16_t nameItem = item == kAccount1Item ? kAccount1Name : kAccount2Name;
    auto* field = dynamic_cast<CXEditText*>(GetPane(item, kItemEditText));
    Str255 name;
    name[0] = 0;
    // An empty account is accepted without a check. A code that fails shows whatever name the
    // check returned and gives false, without reaching the base class.
    if (field && !GetFieldString(item).empty() &&
        !CheckTypeAccount(field, kAnyOrBankAccountType, name, 0, 0, nullptr, nullptr)) {
      SetTextString(nameItem, name);
      return false;
    }
    ShowAccountName(item, nameItem);
    ValidityCheck();
  }
  return CRForm::ExitTextField(item);
}

void CSplitForm::After() {
  // A read-only document or user leaves here, before any field reaches the record.
  if (DocIsReadOnly() || UserIsReadOnly()) {
    ReadOnlyCoachTip();
    CForm::After();
    return;
  }
  CSplit* rule = Rule();
  rule->WSplitPercent(GetFloat(kPercentItem));
  std::string match = GetFieldString(kMatchItem);
  // A P-string counts its length in one byte, so the text is cut to 255 before conversion.
  if (match.size() > kMatchTextBytes) match.resize(kMatchTextBytes);
  Str255 text;
  StdToP(match, text);
  rule->WSplitMatch(text);
  GetTextString(kAccount1Item, text, kRuleAccountChars);
  rule->WSplitAcct1(text);
  GetTextString(kAccount2Item, text, kRuleAccountChars);
  rule->WSplitAcct2(text);
  // Both flags are passed whether on or off, with 0 for off, so unticking the box or choosing the
  // other mode is stored too.
  rule->SetFlags(CSplit::kSkip, IsSet(kSkipItem) ? CSplit::kSkip : 0);
  rule->SetFlags(CSplit::kContains, SelectedMenuItem(kModeItem) == kContains ? CSplit::kContains : 0);
  // Read before Write, because it chooses the kind of transaction and is needed again after the
  // record has been stored.
  const bool added = record->IsNew();
  {
    // The inner block ends the transaction object's life before the form closes its own work and
    // the new record is announced.
    StSessionTransaction operation(added ? kTransAddRecord : kTransModifyRecord);
    rule->Write();
  }
  CForm::After();
  if (added) NotifyRecordAdded(selection->RecordNumber(), record);
}

// ---- joining the program ----

void InstallSplitWindows() {
  RegisterClassMaker(CSplitForm::kClass, [] { return static_cast<CObject*>(new CSplitForm); });
  // The registry takes a command once; the subsystem's hooks may be installed again (the
  // tests install them for each document).
  static bool registered = false;
  if (registered) return;
  registered = true;
  // The maker ignores its argument and returns the list already open, if there is one.
  RegisterListWindow(CEditSplits::kCommand, kAutoSplitFile, [](int32_t) -> ListWindow* { return OpenAutoSplitsList(); });
}
