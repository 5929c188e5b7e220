// The general codes list and the category window. A category's code change and its record
// are written in one database transaction: an account never keeps a code no category has.
#include "setup/catlist.h"

#include <string>

#include "app/document/sessionstate.h"
#include "app/shell/shellhelpers.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xedittext.h"
#include "framework/views/hierlist.h"
#include "framework/views/sidebarstatus.h"
#include "framework/views/window.h"
#include "lists/filters/xreclist.h"
#include "lists/recordlist.h"
#include "model/ledgers/accounts.h"
#include "posting/codes/coderecords.h"
#include "posting/codes/updateledgers.h"
#include "schema/schema.h"
#include "setup/accountform.h"

// Lists the category records of the general file and edits them one at a time, showing the
// accounts that use the code. Both windows make their record through NewCategoryRecord, so it
// carries the category prefix. The list opens on an empty selection and fills it by running Find
// All at the end of Setup; this global points to the open list until it is disposed. In the
// category window Before remembers the code as loaded, After cleans and checks the entered one,
// and SaveCategory compares the two to decide whether the accounts must change as well.
CCatList* gCategoriesList = nullptr;

namespace {

// Commands of a sidebar carry bit 20; they re-run the search as Find All does.
constexpr int32_t kSidebarCommandBit = 0x100000;
constexpr int32_t kStatusCommand = 108739;
constexpr int32_t kFindAllCommand = 3099;
constexpr int32_t kDeleteCommand = 3010;

bool IsCategoryRecord(CRecord* record) {
  if (!record) return false;
  Str255 raw;
  record->GetText(CGeneral::kCode, raw);
  // The general file's records are told apart by the first letter of the stored code. Byte 0 is
  // the length, so an empty code is ruled out before byte 1 is read.
  return raw[0] >= 1 && raw[1] == uint8_t(CGeneral::kCategoryPrefix);
}

CGeneral* NewCategoryRecord(CSelection* selection) {
  auto* record = new CGeneral;
  record->IGeneral(selection, CGeneral::kCategoryPrefix);
  return record;
}

// Whether a category of that code (without its letter) exists.
bool CategoryExists(const std::string& code) {
  Str255 stored;
  // The stored code begins with the category letter, which the caller's code lacks, so it is added
  // before the search.
  StdToP(std::string(1, CGeneral::kCategoryPrefix) + code, stored);
  CSelection* found = CSelection::New(kGeneralFile, "category");
  found->Search(kSearchNew, CGeneral::kCode, kRelEqual, stored);
  const bool exists = found->RecordsInSelection() > 0;
  found->Dispose();
  return exists;
}

}  // namespace

// ---- the list ----

CCatList::CCatList() {
  sidebarItem = kSidebarItem;
  stripItem = kStripItem;
}

void CCatList::Setup(CObject* data) {
  // The record list is made and assigned to pane before the base Setup runs.
  auto* recList = new CRecList;
  recList->IRecList(this, listId, selection, kListItem, false, false, true, dynamic_cast<CRecord*>(data));
  pane = recList;
  CForm::Setup(data);
  if (pane && pane->list) pane->list->BecomeGopher();
  // Categories have no views: the sidebar stays empty.
  InstallSidebar(new CHierNavList);
  InsertToolbar();
  if (CPane* scroll = GetPane(kSidebarItem, 0); scroll && strip) {
    // Places the strip directly under the sidebar, at the sidebar's top plus its height.
    strip->Place(strip->hLocation, scroll->vLocation + scroll->height, true);
    strip->vSizing = sizeFIXEDBOTTOM;
  }
  gCategoriesList = this;
  // The first fill goes the same way as a later Find All, so the selection, rows and sorting are
  // built by one piece of code.
  DoCommand(kFindAllCommand);
}

void CCatList::PerformTabSearch(CSelection* sel) {
  Str255 pattern;
  StdToP("C@", pattern);
  sel->Search(kSearchNew, CGeneral::kCode, kRelEqual, pattern);
  // The search starts a new selection of all categories, so the current filter has to be applied
  // again after it.
  ApplyCurrentFilter(sel);
}

bool CCatList::RecordBelongsInView(int32_t slot, CRecord* record) {
  // The prefix is checked first, so another kind of record from the same file is turned away
  // whatever the base class would answer.
  return IsCategoryRecord(record) && CTabbedFileList::RecordBelongsInView(slot, record);
}

void CCatList::DoCommand(int32_t command) {
  SetAlertParams("Category...");
  // Any command with the sidebar bit set is handled as Find All, whatever its other bits are.
  if (command == kFindAllCommand || (command & kSidebarCommandBit)) {
    if (!selection) return;
    CancelSearch();
    // The order matters: the selection is renewed first, the rows are rebuilt from it, and only
    // then is the list sorted and drawn.
    PerformTabSearch(selection);
    RebuildRows(false);
    if (pane) pane->Resort();
    ContentsChanged();
    ScrollHome();
    Redraw();
    if (pane && pane->list) pane->list->DoCommand(kStatusCommand);
    return;
  }
  if (command == kDeleteCommand) {
    DeleteHighlight(kDeleteKind);
    return;
  }
  CTabbedFileList::DoCommand(command);
}

void CCatList::UpdateMenus() {
  CTabbedFileList::UpdateMenus();
  const int32_t highlighted = pane && pane->list ? pane->list->Highlight().PopCount() : 0;
  Str255 noun;
  StdToP("Category", noun);
  AdjustEditMenu(noun, highlighted != 1);
}

void CCatList::Dispose() {
  // Without this, OpenCategoriesList would go on returning a list that is gone. The test keeps one
  // list from clearing the pointer to another.
  if (gCategoriesList == this) gCategoriesList = nullptr;
  CTabbedFileList::Dispose();
}

CCatList* OpenCategoriesList() {
  // A second request brings the open list to the front instead of making another.
  if (gCategoriesList) {
    if (gCategoriesList->window) gCategoriesList->window->Select();
    return gCategoriesList;
  }
  CSelection* categories = CSelection::New(kGeneralFile, "categories");
  categories->ClearSelection();
  auto* made = new CCatList;
  if (!made->IFileList(CCatList::kForm, CCatList::kColumnSet, categories, CCatList::kEntryForm, CCatList::kEntryClass,
                       NewCategoryRecord(categories)))
    return nullptr;
  if (made->window) made->window->Select();
  return made;
}

// ---- the category window ----

bool SaveCategory(CGeneral* category, const std::string& loadedCode, const std::string& code,
                  const std::string& description, std::string* why) {
  // Read before the record is written, since the write may end its being new and the choice of
  // transaction and the test after Write both depend on it.
  const bool added = category->IsNew();
  Str255 text;
  StdToP(code, text);
  category->WCode(text);
  StdToP(description.substr(0, size_t(CCatForm::kDescriptionChars)), text);
  category->WDescription(text);
  // The record and the code carried to the accounts go together or not at all.
  return RunAbortable(added ? kTransAddRecord : kTransModifyRecord, [&](std::string& refusal) {
    category->Write();
    // A new category has no accounts to carry along, and an unchanged code leaves them right.
    // Changing only the description therefore writes just the category.
    if (added || code == loadedCode) return true;
    Str255 from, to;
    StdToP(loadedCode, from);
    StdToP(code, to);
    // If the ledgers refuse, the false result takes back the category written above as well. The
    // record in memory still holds the new values, so the caller has to read it again.
    return UpdateLedgers(chgCategoryCode, from, to, &refusal);
  }, why);
}

bool CCatForm::IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) {
  // A selection the opener has already supplied is kept; only a missing one is created.
  if (!selection) selection = CSelection::New(kGeneralFile, "category");
  // Whatever record the opener made, the window works with the category letter.
  if (record) record->Dispose();
  record = NewCategoryRecord(selection);
  previousItem = kPreviousItem;
  nextItem = kNextItem;
  okItem = kOKItem;
  return CRForm::IForm(formNumber, data, caller);
}

void CCatForm::Setup(CObject* data) {
  accountSelection = CSelection::New(kAccountFile, "category accounts");
  // The embedded list starts empty and gets its rows from ShowAccounts, once Before knows the
  // category's code.
  accountSelection->ClearSelection();
  auto* account = new CAccount;
  account->IRecord(accountSelection);
  accounts = new CXRecList;
  accounts->IXRecList(this, kAccountsColumnSet, accountSelection, kAccountsItem, kPlainRecordListClass, account);
  CRForm::Setup(data);
  if (auto* code = dynamic_cast<CXEditText*>(GetPane(kCodeItem, kItemEditText))) {
    code->SetMode(kEditNoAt | kEditNoMinus | kEditSpaceToUnderscore | kEditNoLeadingSpace);
    code->SetLengthLimit(kCodeChars);
  }
  if (auto* description = dynamic_cast<CXEditText*>(GetPane(kDescriptionItem, kItemEditText)))
    description->SetLengthLimit(kDescriptionChars);
}

void CCatForm::ShowAccounts(const std::string& code) {
  if (!accountSelection) return;
  // An empty code means a new category. Clearing the selection avoids a search that could match
  // accounts without a category.
  if (code.empty()) {
    accountSelection->ClearSelection();
  } else {
    Str255 text;
    StdToP(code, text);
    accountSelection->Search(kSearchNew, CAccount::kCategory, kRelEqual, text);
  }
  if (accounts) {
    accounts->Resort();
    if (accounts->list) {
      accounts->list->ChangedListSize();
      accounts->list->Refresh();
    }
  }
}

void CCatForm::Before(CObject* data) {
  LoadRec();
  // Worked out afresh for each record loaded, so a lock from the record shown before does not
  // carry over.
  codeLocked = false;
  Str255 text;
  if (mode == kExistingMode) {
    static_cast<CGeneral*>(record)->RCode(text);
    loadedCode = PToStd(text);
    // The code of an existing category can change only if single-user mode is granted and no other
    // open record uses it. The second test is not made when the first already fails.
    if (!TryEnterSingleUserMode(false, true) || CodeUsedInOpenRecord(kGeneralFile, text, this)) codeLocked = true;
  } else {
    loadedCode.clear();
    static_cast<CGeneral*>(record)->WCode(reinterpret_cast<ConstStringPtr>("\0"));
  }
  // Without the privilege the whole record is read-only, and After then returns without saving.
  // The other locks hold only the code, so the description can still be changed.
  if (!Allowed(kChangePrivilege, false)) {
    codeLocked = true;
    readOnly = 1;
  }
  // This preference holds existing codes only; a new category must still be given one.
  if (gLockPrimaryKeyCodes && mode == kExistingMode) codeLocked = true;
  SetItemEnable(kCodeItem, !codeLocked);
  SetFieldString(kCodeItem, loadedCode);
  static_cast<CGeneral*>(record)->RDescription(text);
  SetTextString(kDescriptionItem, text);
  ShowAccounts(loadedCode);
  // Comes after the code field is filled, as it reads that field to set valid and the buttons.
  ValidityCheck();
  CRForm::Before(data);
}

void CCatForm::ValidityCheck() {
  valid = !GetFieldString(kCodeItem).empty();
  ButtonHighlighting(kPreviousItem, kNextItem, kOKItem);
}

void CCatForm::ItemHit(int16_t item) {
  if (item != kOKItem && item != kPreviousItem && item != kNextItem) changed = 1;
  switch (item) {
    // The three buttons return at once, so they neither mark the record as changed nor reach the
    // base ItemHit.
    case kOKItem: OKRecord(); return;
    case kNextItem: NextRecord(); return;
    case kPreviousItem: PreviousRecord(); return;
    case kCodeItem: ValidityCheck(); break;
    default: break;
  }
  CRForm::ItemHit(item);
}

void CCatForm::After() {
  if (readOnly) return;
  // A paste or a script's value is not stopped as typing is: the code is cleaned here.
  Str255 cleaned;
  StdToP(GetFieldString(kCodeItem).substr(0, size_t(kCodeChars)), cleaned);
  CleanAccountCode(cleaned);
  const std::string code = PToStd(cleaned);
  // An unchanged code is not looked up, as the search would find this very category. For a new one
  // loadedCode is empty, so any code entered is checked.
  if (code != loadedCode && CategoryExists(code)) {
    SetAlertParams(code);
    StdAlert(3, kCodeUsedAlert);
    GoToField(kCodeItem);
    valid = 0;
    return;
  }
  const bool added = record->IsNew();
  std::string why;
  if (!SaveCategory(static_cast<CGeneral*>(record), loadedCode, code, GetFieldString(kDescriptionItem), &why)) {
    // SaveCategory has already put the new values into the record, and reading it again brings
    // back the stored ones. A new record has nothing stored to read.
    if (!added) record->Read();
    SimpleAlert("The category could not be saved", why.c_str());
    valid = 0;
    return;
  }
  // The field shows the code as cleaned and saved. Updating loadedCode as well keeps a further
  // save from taking the same code for a change.
  SetFieldString(kCodeItem, code);
  loadedCode = code;
  CForm::After();
  if (added) NotifyRecordAdded(selection->RecordNumber(), record);
  SendClosingMessage();
}

void CCatForm::Dispose() {
  // The embedded list goes with the form; its selection is the form's.
  CSelection* shown = accountSelection;
  accountSelection = nullptr;
  accounts = nullptr;
  CRForm::Dispose();
  if (shown) shown->Dispose();
}
