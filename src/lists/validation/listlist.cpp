// The Lists window and its item form.
#include "lists/validation/listlist.h"

#include <string>

#include "app/document/sessionstate.h"
#include "app/shell/shellhelpers.h"
#include "database/fssearch.h"
#include "database/session.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "framework/views/hierlist.h"
#include "framework/views/sidebarstatus.h"
#include "framework/views/window.h"
#include "lists/checks/codechecks.h"
#include "lists/listwindows.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/filters/xreclist.h"
#include "lists/validation/validation.h"
#include "model/records/record.h"
#include "platform/menu.h"
#include "schema/schema.h"

// Runs a window that shows the named lists in a sidebar tree with the chosen list's members beside
// it, and the form that adds or edits one record of either kind. The two classes share this static
// name: the window sets it from the highlighted tree row, PerformTabSearch searches by it, and the
// form reads it to tag new records. Setting it to kListOfLists before the form opens makes the
// form name a new list, and on acceptance the form leaves the new name here for NewList to pick
// up. InstallValidationLists hooks the window and the validation calls into the framework.
Str255 CListList::listID = {0};
CListList* gListsList = nullptr;

namespace {

constexpr tDBTransaction kTransListItem = 3;
constexpr tDBTransaction kTransListItemUpdate = 4;
constexpr int16_t kCustomiseListsPrivilege = 127;
constexpr int32_t kNewCommand = 3008, kPasteCommand = 20, kFindAllCommand = 3099;

std::string ShownList() { return PToStd(CListList::listID); }
void SetShownList(const std::string& name) { StdToP(name, CListList::listID); }

void NameUsedAlert() {
  SimpleAlert("List name already used", "There is already a list with that name. Please choose another name");
}

}  // namespace

// ---- the Lists window ----

CListList::CListList() {
  sidebarItem = kTreeItem;
  stripItem = kStripItem;
  listId = kColumnSet;
  filters = 0;
}

// The members pane is assigned before CForm::Setup runs, and the tree is installed before
// BuildList, which returns at once without a sidebar. The call names CForm::Setup directly, so no
// override in between is run.
void CListList::Setup(CObject* data) {
  auto* record = dynamic_cast<CRecord*>(data);
  auto* members = new CZRecList;
  members->IZRecList(this, kColumnSet, selection, kMembersItem, kPlainRecordListClass, record);
  pane = members;
  CForm::Setup(data);
  // The name is static and outlives a window, so it is emptied here; otherwise a reopened window
  // would start from the list shown last.
  SetShownList("");
  auto* tree = new CHierNavList;
  InstallSidebar(tree);
  // The strip's plus names a new list, its action button offers the list menu.
  if (strip) {
    strip->showPlus = true;
    strip->showAction = true;
  }
  InsertToolbar();
  BuildList();
  if (auto* search = dynamic_cast<CXEditText*>(GetPane(kSearchFieldItem, 0))) search->searchField = 1;
  if (window) window->SetTitleString("Lists");
  gListsList = this;
  DoCommand(kFindAllCommand);
}

// Refills the tree and puts the highlight back by name, because row numbers shift when lists come
// or go. If Green is highlighted on row 1 and a new list comes in ahead of it, the highlight moves
// to row 2.
void CListList::BuildList() {
  if (!sidebar || !sidebar->list) return;
  auto* tree = static_cast<CHierNavList*>(sidebar->list);
  // Must be read before Clear, since the name comes from a node of the old tree.
  const std::string kept = HighlightedListName();
  tree->Clear();
  for (const std::string& name : ListNames()) tree->AddNode(1, name.c_str(), 39, 0, kShowListCommand);
  sidebar->Reload();
  if (const int32_t row = RowOfList(kept); row >= 0) sidebar->HighlightLine(row);
  sidebar->Refresh();
}

// Walks the rows the sidebar has loaded, so after a change to the tree it needs Reload first. Rows
// count from 0, the compare is exact, letter case included, and the first match wins.
int32_t CListList::RowOfList(const std::string& name) {
  if (!sidebar || name.empty()) return -1;
  for (int32_t line = 0; line < sidebar->rows; ++line)
    if (CHierListNode* node = sidebar->PrepareNode(line); node && node->name == name) return line;
  return -1;
}

std::string CListList::HighlightedListName() {
  const int32_t line = sidebar ? sidebar->HighlightedLine() : -1;
  CHierListNode* node = line >= 0 ? sidebar->PrepareNode(line) : nullptr;
  return node ? node->name : std::string();
}

void CListList::PerformTabSearch(CSelection* sel) {
  Str255 name;
  CopyPString(listID, name);
  sel->Search(kSearchNew, kListIDField, kRelEqual, name);
  // With no list chosen the pane stays empty: whatever the search for an empty name found is
  // dropped.
  if (name[0] == 0) sel->ClearSelection();
}

void CListList::ItemHit(int16_t item) {
  // Set before the base class handles the hit, so that a search started from there already uses
  // the new name.
  if (item == kTreeItem) SetShownList(HighlightedListName());
  if (item == kSearchFieldItem) {
    // Typing in the search field chooses the first list whose name starts with it.
    const std::string typed = GetFieldString(kSearchFieldItem);
    if (!typed.empty() && sidebar && sidebar->list) {
      const int32_t row = sidebar->list->FindNameRow(typed + "@", false, false);
      if (row > 0) {
        sidebar->HighlightLine(row - 1);
        DoCommand(kShowListCommand);
      }
    }
    return;
  }
  CTabbedFileList::ItemHit(item);
}

void CListList::DoCommand(int32_t command) {
  switch (command) {
    case kNewCommand:
      if (!Allowed(kCustomiseListsPrivilege, true)) return;
      AddRecord();
      return;
    case kListMenuCommand:
      ListMenu();
      return;
    case kNewListCommand:
      NewList();
      return;
    case kTableChanged:
      // A change to the table may have added or removed a list, so the tree is rebuilt before the
      // base class handles the command.
      BuildList();
      CTabbedFileList::DoCommand(command);
      return;
    case kShowListCommand:
      // The order matters: PerformTabSearch reads listID, so the name must be in place before the
      // find command.
      SetShownList(HighlightedListName());
      DoCommand(kFindAllCommand);
      return;
    default:
      CTabbedFileList::DoCommand(command);
  }
}

void CListList::ListMenu() {
  // Read once, before the popup, so the list offered for deletion is the one highlighted when the
  // menu opened.
  const std::string name = HighlightedListName();
  auto* menu = new platform::Menu;
  menu->Append("Delete List...", 1);
  menu->SetEnabled(1, !name.empty());
  const int16_t chosen = DoMachinePopupMenuAtPointer(menu, strip);
  KillMachineMenu(menu);
  if (chosen == 1 && !name.empty()) DeleteListAsked(name);
}

void CListList::DeleteListAsked(const std::string& name) {
  const std::string question = "Are you sure you want to delete the list '" + name + "'";
  if (!YesNoAlert(question.c_str(), "The list and all of its members will be deleted", nullptr, "Delete", "Cancel"))
    return;
  if (!DeleteList(name)) SimpleAlert("Oops, can't delete that right now", "Somebody else is using it");
  // Runs after a refused delete too. The command then takes the shown name from the rebuilt tree,
  // so listID does not go on naming a list that is gone.
  BuildList();
  DoCommand(kShowListCommand);
}

void CListList::NewList() {
  SetShownList(kListOfLists);
  CSelection* empty = CSelection::New(kListsFile, "");
  auto* form = new CListForm;
  form->selection = empty;
  form->record = MakeNativeRecord(kListsFile);
  form->record->IRecord(empty);
  const bool modeless = gModelessEntryWindows;
  const bool otf = gOTFAccount;
  // Both settings are global, so they are changed for the modal run alone and put back before the
  // disposal test, which may return early.
  gModelessEntryWindows = false;
  gOTFAccount = true;
  DetectDisposal(this);
  const bool accepted = ModalForm(form, CListForm::kForm, empty, this);
  gModelessEntryWindows = modeless;
  gOTFAccount = otf;
  // The window can be disposed while the form is up; from then on its sidebar and other members
  // must not be touched.
  if (Disposed(this)) return;
  const std::string made = ShownList();
  // Finding kListOfLists still in place means no new name was stored. It must not stay there, or
  // AddRecord would go on refusing and the next form would open in naming mode.
  if (!accepted || made == kListOfLists) {
    SetShownList(HighlightedListName());
    return;
  }
  BuildList();
  if (const int32_t row = RowOfList(made); row >= 0) sidebar->HighlightLine(row);
  // Treats the new row as if it had been clicked, so listID is set from the highlight and the base
  // class follows.
  ItemHit(kTreeItem);
}

void CListList::AddRecord() {
  // A member needs a list to belong to, so no form opens with no list chosen or while one is being
  // named.
  if (!selection || listID[0] == 0 || ShownList() == kListOfLists) return;
  // The form gets its own emptied copy; clearing the window's selection instead would blank the
  // members pane.
  auto* empty = static_cast<CSelection*>(selection->Copy());
  empty->ClearSelection();
  // Reset first, so that a slot of 1 or more after DoForm was set during this call and not left by
  // an earlier one.
  gLastSlot = -1;
  DoForm(new CListForm, CListForm::kForm, empty);
  if (gLastSlot >= 1) SelectBySlot(gLastSlot);
}

void CListList::ModifyHighlight() {
  if (!selection || !pane || !pane->list || pane->list->Highlight().PopCount() == 0) return;
  auto* chosen = static_cast<CSelection*>(selection->Copy());
  CSet* rows = pane->list->Highlight().Copy();
  // Narrows the copy to the highlighted rows: with two of ten rows highlighted, the form's
  // Previous and Next have just those two to move between.
  chosen->UseSubset(rows);
  rows->Dispose();
  chosen->FirstRecord();
  DoForm(new CListForm, CListForm::kForm, chosen);
}

void CListList::AddRecordToSelection(int32_t slot) {
  CTabbedFileList::AddRecordToSelection(slot);
  // While kListOfLists is shown, an added record is a new list name, so the tree has to take it
  // in.
  if (ShownList() == kListOfLists) BuildList();
}

void CListList::UpdateMenus() {
  CFileList::UpdateMenus();
  if (!gBartender) return;
  const int32_t highlighted = pane && pane->list ? pane->list->Highlight().PopCount() : 0;
  Str255 noun;
  StdToP("\tList Item", noun);
  AdjustEditMenu(noun, highlighted != 1);
  gBartender->DisableCmd(kPasteCommand);
  // The same two conditions under which AddRecord returns without opening a form; keep them in
  // step.
  if (listID[0] == 0 || ShownList() == kListOfLists) gBartender->DisableCmd(kNewCommand);
}

void CListList::Dispose() {
  // Cleared so that OpenListsWindow does not hand out a disposed window; the test leaves the
  // pointer alone when it belongs to another one.
  if (gListsList == this) gListsList = nullptr;
  CTabbedFileList::Dispose();
}

CListList* OpenListsWindow() {
  // One window serves at a time, because listID is shared: a second one would change the list the
  // first is showing.
  if (gListsList) {
    if (gListsList->window) gListsList->window->Select();
    return gListsList;
  }
  CSelection* members = CSelection::New(kListsFile, "lists");
  members->ClearSelection();
  CRecord* record = MakeNativeRecord(kListsFile);
  record->IRecord(members);
  auto* window = new CListList;
  if (!window->IFileList(CListList::kForm, CListList::kColumnSet, members, CListForm::kForm, -1, record))
    return nullptr;
  if (window->window) window->window->Select();
  return window;
}

// ---- the item form ----

bool CListForm::IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) {
  // Covers a caller that set no selection. NewList fills in selection and record itself, and those
  // are kept.
  if (!selection) {
    selection = CSelection::New(kListsFile, "");
    record = MakeNativeRecord(kListsFile);
    record->IRecord(selection);
  }
  previousItem = kPreviousItem;
  nextItem = kNextItem;
  okItem = kOKItem;
  return CRForm::IForm(formNumber, data, caller);
}

// The mode is read from listID on each call and not stored in the form, so changing listID while
// the form is open changes what the form does.
bool CListForm::NamingList() const { return CListList::listID[0] && PToStd(CListList::listID) == kListOfLists; }

void CListForm::Before(CObject* data) {
  LoadRec();
  // This tag decides what the new record is: kListOfLists makes it a list name, another name makes
  // it a member of that list.
  if (record && record->IsNew()) record->SetText(kListIDField, CListList::listID);
  if (NamingList()) {
    SetTextCString(kHeading, "Please name the new list...");
    SetTextCString(kItemLabel, "List Name:");
    for (int16_t item : {kCommentLabel, kCommentField, kPreviousItem, kNextItem}) HideItem(item);
  } else {
    std::string heading = "Item in list \"" + PToStd(CListList::listID) + "\"";
    SetTextCString(kHeading, heading.c_str());
  }
  Str255 text;
  if (auto* item = dynamic_cast<CXEditText*>(GetPane(kItemField, kItemEditText))) {
    item->SetMode(128);
    item->SetLengthLimit(int32_t(kListNameChars));
  }
  if (auto* comment = dynamic_cast<CXEditText*>(GetPane(kCommentField, kItemEditText)))
    comment->SetLengthLimit(int32_t(kListCommentChars));
  record->GetText(kListItemField, text);
  SetTextString(kItemField, text);
  record->GetText(kListCommentField, text);
  SetTextString(kCommentField, text);
  ValidityCheck();
  CRForm::Before(data);
}

void CListForm::ValidityCheck() {
  // A blank text blocks OK just while naming a list; a member may be left blank.
  valid = !NamingList() || !GetFieldString(kItemField).empty();
  if (NamingList())
    SetItemEnable(kOKItem, valid);
  else
    ButtonHighlighting(kPreviousItem, kNextItem, kOKItem);
}

void CListForm::ItemHit(int16_t item) {
  if (item != kOKItem && item != kPreviousItem && item != kNextItem) changed = 1;
  switch (item) {
    // OK, Previous and Next return here without reaching CRForm::ItemHit, and they do not mark the
    // form as changed.
    case kOKItem: OKRecord(); return;
    case kItemField: ValidityCheck(); break;
    case kPreviousItem: PreviousRecord(); return;
    case kNextItem: NextRecord(); return;
    default: break;
  }
  CRForm::ItemHit(item);
}

void CListForm::After() {
  if (UserIsReadOnly()) {
    if (gFormHooks.displayCoachTipAsync) gFormHooks.displayCoachTipAsync("Read only mode: no changes made", 0);
    // Clearing valid is how After reports that it did not accept the form; nothing has been
    // written at this point.
    valid = 0;
    return;
  }
  // Taken before Write, because the transaction kind and the steps after it depend on whether the
  // record was new on entry.
  const bool added = record->IsNew();
  const std::string name = CleanListName(GetFieldString(kItemField));
  if (added && NamingList() && CheckNewListName(name) != tListRefusal::kNone) {
    NameUsedAlert();
    valid = 0;
    return;
  }
  record->SetText(kListItemField, std::string_view(NamingList() ? name : CleanListName(GetFieldString(kItemField))));
  if (!NamingList()) {
    std::string comment = GetFieldString(kCommentField);
    record->SetText(kListCommentField, std::string_view(comment));
  }
  {
    // The inner block closes the transaction before the form's closing work and the notification
    // run.
    StSessionTransaction operation(added ? kTransListItem : kTransListItemUpdate);
    record->Write();
  }
  CForm::After();
  if (added) NotifyRecordAdded(selection->RecordNumber(), record);
  // Has to follow the other NamingList tests: once the new name replaces kListOfLists, NamingList
  // answers false.
  if (added && NamingList()) StdToP(name, CListList::listID);
  SendClosingMessage();
}

// ---- installation ----

void InstallValidationLists() {
  RegisterListWindow(CListList::kCommand, kListsFile, [](int32_t) -> ListWindow* { return OpenListsWindow(); });
  gRecordFormHooks.hasValidation = HasValidation;
  // Adapts the string and flags of the hook to the editor's P-string and one-byte option. A
  // nonzero flag, say 4, goes in as 1. When the editor refuses, spec and flags keep their old
  // values.
  gRecordFormHooks.editValidationSpec = [](std::string& spec, int16_t& flags) {
    Str255 text;
    StdToP(spec, text);
    unsigned char option = flags != 0;
    if (!EditValidationSpec(text, 1, option)) return false;
    spec = PToStd(text);
    flags = option;
    return true;
  };
  gRecordFormHooks.storeValidation = StoreValidationDefinition;
}
