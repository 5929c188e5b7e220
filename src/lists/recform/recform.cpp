// The generic record window. Its grid changes the record's image only through the field
// rows' rules; saving writes the record in one journalled operation, so a session killed
// during OK or Next leaves the record as it was or as saved.
#include "lists/recform/recform.h"

#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/views/window.h"
#include "lists/grid/editfields.h"
#include "lists/grid/edlist.h"
#include "lists/grid/gridembed.h"
#include "model/records/record.h"
#include "schema/schema.h"

namespace {

constexpr int16_t kFieldsColumnList = 131;
constexpr tDBTransaction kTransNewRecord = 3;
constexpr tDBTransaction kTransUpdateRecord = 4;

}  // namespace

bool CRecForm::IForm(int16_t number, CObject* data, CBureaucrat* theCaller) {
  fields = nullptr;
  selection = dynamic_cast<CSelection*>(data);
  // A creator that set a record of its own class gets it back as the generic one.
  if (record) record->Dispose();
  record = nullptr;
  if (selection) {
    record = new CGenericRecord(selection->FileNum());
    record->IRecord(selection);
  }
  previousItem = kPreviousItem;
  nextItem = kNextItem;
  okItem = kOKItem;
  if (!CRForm::IForm(number, data, theCaller)) return false;
  // A cell is entered only in a window on the screen, which the first Before precedes.
  EnterFirstValue();
  return true;
}

void CRecForm::EnterFirstValue() {
  if (!fields || fields->ActiveCell().v >= 0) return;
  fields->GoToCell(LongPoint{0, 1});
  // The cell's editor takes the keyboard again when the window comes back to the front.
  gopher = GetGopher();
}

void CRecForm::Setup(CObject* data) {
  CRForm::Setup(data);
  if (window && selection) {
    int16_t table = selection->FileNum();
    if (table >= 0 && table < gSchema8.tableCount && gSchema8.tables[table].name)
      window->SetTitleString(PToStd(gSchema8.tables[table].name).c_str());
  }
}

CPane* CRecForm::MakeListPane(int16_t item, int16_t flags) {
  if (item == kFieldsItem) return new CEditFields;
  return CRForm::MakeListPane(item, flags);
}

void CRecForm::Before(CObject* data) {
  if (!fields && record) {
    if (CEdList* list = EmbedEditGrid(this, kFieldsItem, kFieldsColumnList)) {
      fields = dynamic_cast<CEditFields*>(list->grid);
      listPane = list->grid;
    }
  }
  LoadRec();
  const bool none = !selection || selection->RecordsInSelection() == 0;
  if (none) {
    SetFieldString(kModifiedItem, "");
    for (int16_t item : {kSlotItem, kSequenceItem, kNumberItem}) SetLong(item, 0);
  } else {
    Str255 date;
    date[0] = 0;
    if (tDate modified = selection->LastModifiedDate()) ShortDate(modified, date);
    SetFieldString(kModifiedItem, PToStd(date));
    SetLong(kSlotItem, selection->RecordNumber());
    SetLong(kSequenceItem, int32_t(selection->SequenceNumber()));
  }
  SetItemVisibility(kNumberLabelItem, none);
  SetItemVisibility(kNumberItem, none);
  CRForm::Before(data);
  if (fields) {
    fields->Refresh();
    fields->GoToCell(LongPoint{0, 1});
    gopher = GetGopher();
  }
}

void CRecForm::ItemHit(int16_t item) {
  CRForm::ItemHit(item);
  switch (item) {
    case kPreviousItem: PreviousRecord(); break;
    case kNextItem: NextRecord(); break;
    case kOKItem: OKRecord(); break;
    // The grid tells of every cell entered; only a value it stored changes the record.
    case kFieldsItem: break;
    default: changed = 1; break;
  }
}

void CRecForm::After() {
  if (record) {
    const bool added = record->IsNew();
    {
      StSessionTransaction operation(added ? kTransNewRecord : kTransUpdateRecord);
      record->Write();
    }
    if (added && selection) NotifyRecordAdded(selection->RecordNumber(), record);
  }
  changed = 0;
  CForm::After();
  SendClosingMessage();
}

void InstallRecordForms() {
  RegisterClassMaker(CRecForm::kClass, [] { return static_cast<CObject*>(new CRecForm); });
}
