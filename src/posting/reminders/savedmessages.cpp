// The saved message texts: Message records with Ref -1 that never fall due, offered when
// output is e-mailed. Their list runs modally with buttons for its record commands, since
// the menus are dimmed meanwhile; each text is edited in a record form of its own that
// steps through the texts chosen.
#include <string>

#include "app/document/sessionstate.h"
#include "app/shell/shellhelpers.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "framework/views/window.h"
#include "lists/reclist.h"
#include "lists/toolbar/toolbar.h"
#include "model/business/servicerecords.h"
#include "posting/reminders/messagewindows.h"
#include "schema/schema.h"

namespace {

constexpr int32_t kSavedTextRef = -1;
constexpr int16_t kToolbarMinimum = 55;
// The most characters a Str255 holds after its length byte.
constexpr size_t kTextLimit = 255;

}  // namespace

// ---- the list ----

void CEditSavedMessages::Setup(CObject* data) {
  // Prepare must have run first: the list pane is built here on its selection and listId, and data
  // is the record it returned.
  commonTools = 0;
  filters = 0;
  pane = new CRecList;
  pane->IRecList(this, listId, selection, kListItem, false, false, true, dynamic_cast<CRecord*>(data));
  if (pane->list) pane->list->SetSelectionMode(CListPane::kSelectable);
  CForm::Setup(data);
  InsertToolbar();
  if (window) window->SetTitleString("Saved Messages");
  EnableButtons();
}

void CEditSavedMessages::InsertToolbar() {
  if (!pane || !pane->list) return;
  // As high as the smallest whole number of list lines above the toolbar's minimum.
  const int16_t line = pane->list->LineHeight() > 0 ? pane->list->LineHeight() : 16;
  // The division rounds down and one line is added, so the height always exceeds the minimum:
  // lines of 16 give 55 / 16 + 1 = 4 lines, 64 high, and lines of 11 give 6 lines, 66 high.
  CForm::InsertToolbar(0, int16_t(line * (kToolbarMinimum / line + 1)));
  bar = dynamic_cast<CToolbar*>(toolbar);
  if (bar) bar->LoadToolbar(listId, false, false);
  pane->Refresh();
}

void CEditSavedMessages::PerformTabSearch(CSelection* sel) {
  // Matching -1 exactly leaves out the schedules of unsaved transactions, whose negative keys from
  // UnsavedScheduleRef start below -1,000,000.
  sel->Search(kSearchNew, CMessage::kRef, kRelEqual, kSavedTextRef);
}

// Edit needs one highlighted text but no right to write: in a read-only document the text can
// still be opened, and CMessageForm::After then stores nothing.
void CEditSavedMessages::EnableButtons() {
  const int32_t highlighted = HighlightedCount();
  const bool writable = !DocIsReadOnly() && !UserIsReadOnly();
  SetItemEnable(kNewItem, writable);
  SetItemEnable(kEditItem, highlighted == 1);
  SetItemEnable(kDuplicateItem, writable && highlighted == 1);
  SetItemEnable(kDeleteItem, writable && highlighted > 0);
}

void CEditSavedMessages::ItemHit(int16_t item) {
  switch (item) {
    case kNewItem: DoCommand(3008); break;
    case kEditItem: DoCommand(3009); break;
    case kDuplicateItem: DoCommand(3011); break;
    case kDeleteItem: DoCommand(3010); break;
    default: CFileList::ItemHit(item); break;
  }
  // Run after every item, since a click may have changed the highlight and a command the texts
  // listed.
  EnableButtons();
}

void CEditSavedMessages::UpdateMenus() {
  CFileList::UpdateMenus();
  Str255 noun;
  StdToP("Message", noun);
  AdjustEditMenu(noun, HighlightedCount() != 1);
}

// Sets what Setup and the entry form rely on, so it comes before ModalForm; the record returned is
// bound to the selection and reaches Setup as its data.
CRecord* CEditSavedMessages::Prepare() {
  selection = CSelection::New(kMessageFile, "saved texts");
  PerformTabSearch(selection);
  auto* record = new CMessage;
  record->IRecord(selection);
  listId = kListId;
  entryFormId = CMessageForm::kForm;
  entryClass = CMessageForm::kClass;
  return record;
}

void EditSavedMessages() {
  auto* list = new CEditSavedMessages;
  CRecord* record = list->Prepare();
  ModalForm(list, CEditSavedMessages::kForm, record, nullptr);
}

// ---- one text ----

bool CMessageForm::IForm(int16_t formNumber, CObject* data, CBureaucrat* from) {
  // A selection already set is kept along with its record; only a form opened without one makes
  // its own pair.
  if (!selection) {
    selection = CSelection::New(kMessageFile, "");
    auto* message = new CMessage;
    message->IRecord(selection);
    record = message;
  }
  previousItem = kPreviousItem;
  nextItem = kNextItem;
  okItem = kOKItem;
  return CRForm::IForm(formNumber, data, from);
}

void CMessageForm::Before(CObject* data) {
  LoadRec();
  // Only a new text is turned away for want of space; an existing one still opens.
  if (record->IsNew() && ShortOfSpace()) {
    cancelled = 1;
    return;
  }
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(kTextItem, kItemEditText)))
    field->SetLengthLimit(int32_t(kTextLimit));
  Str255 text;
  static_cast<CMessage*>(record)->RMessage(text);
  SetTextString(kTextItem, text);
  CRForm::Before(data);
}

void CMessageForm::After() {
  if (DocIsReadOnly() || UserIsReadOnly()) {
    ReadOnlyCoachTip();
  } else {
    auto* message = static_cast<CMessage*>(record);
    std::string text = GetFieldString(kTextItem);
    // Cut again here because Before sets the field's limit only when the pane is a CXEditText.
    if (text.size() > kTextLimit) text.resize(kTextLimit);
    Str255 stored;
    StdToP(text, stored);
    message->WMessage(stored);
    // Date and Ref are set at every save, edits included, so the text stays within
    // PerformTabSearch's list and outside the recurring pass, which takes only a Ref above 0.
    message->WNextDate(CMessage::kSavedTextDate);
    message->WReference(kSavedTextRef);
    // Asked before the write, since a stored record may no longer count as new; the answer picks
    // the transaction kind and decides the notice below.
    const bool added = record->IsNew();
    {
      // The inner block ends this transaction before the form closes down and the addition is
      // announced.
      StSessionTransaction operation(added ? kTransAddRecord : kTransModifyRecord);
      message->Write();
    }
    CForm::After();
    if (added) NotifyRecordAdded(selection->RecordNumber(), record);
    return;
  }
  CForm::After();
}

void CMessageForm::ItemHit(int16_t item) {
  // Any item but the three that leave the text counts as a change, even if the text ends up the
  // same.
  if (item != kOKItem && item != kPreviousItem && item != kNextItem) changed = 1;
  ValidityCheck();
  switch (item) {
    case kNextItem: NextRecord(); return;
    case kPreviousItem: PreviousRecord(); return;
    case kOKItem: OKRecord(); return;
    default: break;
  }
  CRForm::ItemHit(item);
}
