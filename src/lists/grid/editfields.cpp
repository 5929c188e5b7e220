// The generic record window's grid of fields: the cells as the record's schema makes them,
// each edit going through StoreFieldValue.
#include "lists/grid/editfields.h"

#include <algorithm>
#include <cmath>

#include "foundation/text/pstring.h"
#include "framework/forms/rform.h"
#include "lists/grid/adhoctext.h"
#include "model/records/record.h"
#include "platform/alert.h"
#include "schema/schema.h"

// Shows a record as a two-column grid, a field's name beside its value, and passes typed values
// back to the record. Set-up takes the selection and record from a CRForm owner before the base
// builds the grid. The cell methods then turn a row into a field with FieldOfRow and ask the
// schema helpers about it. Edits arrive in SetText, which stores through StoreFieldValue and marks
// the form changed on success.
void CEditFields::IEditList(CView* enclosure, CBureaucrat* supervisor, CForm* owner, std::vector<tColumn> columns,
                            int16_t stretchColumn, int16_t rowHeight, int32_t rowCount, int16_t item) {
  if (auto* recordForm = dynamic_cast<CRForm*>(owner)) {
    selection = recordForm->selection;
    record = recordForm->record;
  }
  // A record's own size overrides the caller's count: 10 fields give 6 rows, and 4 or fewer give
  // none.
  if (record) rowCount = std::max<int32_t>(record->NumFields() - kFirstShownField, 0);
  CEditList::IEditList(enclosure, supervisor, owner, std::move(columns), stretchColumn, rowHeight, rowCount, item);
}

int16_t CEditFields::FieldOfRow(int32_t row) const {
  // Without a record every row yields -1, which the cell methods test before they touch record.
  if (!record || row < 0 || row >= record->NumFields() - kFirstShownField) return -1;
  return int16_t(row + kFirstShownField);
}

std::string CEditFields::GetString(int32_t row, int16_t column) {
  int16_t field = FieldOfRow(row);
  if (field < 0) return {};
  if (column == 0) return PToStd(record->FieldSchema(field).name);
  if (column == 1) return FieldValueText(*record, field);
  return {};
}

void CEditFields::GetText(int32_t row, int16_t column, StringPtr text) {
  StdToP(GetString(row, column), text);
}

void CEditFields::SetText(int32_t row, int16_t column, const std::string& text) {
  int16_t field = FieldOfRow(row);
  if (field < 0 || column != 1) return;
  // An unchanged text must end here, since the editor also reports on entering and leaving;
  // otherwise the form would be marked changed.
  if (text == FieldValueText(*record, field)) return;
  if (!StoreFieldValue(*record, field, text)) {
    platform::Beep();
    // The editor reports each change as it is typed: it shows the kept value again.
    const LongPoint& active = ActiveCell();
    // The text is put back only in an editor still open on this very cell.
    if (CAdHocText* editor = CurrentEditor(); editor && active.v == row && active.h == column)
      editor->SetFieldText(FieldValueText(*record, field));
    RefreshCell(row, column);
    return;
  }
  if (gridForm) gridForm->changed = 1;
  RefreshCell(row, column);
}

int16_t CEditFields::Type(const LongPoint& cell) {
  int16_t field = FieldOfRow(cell.v);
  // The name column and rows without a field fall back to plain text.
  if (field < 0 || cell.h != 1) return kCellText;
  return FieldCellType(record->FieldSchema(field));
}

int16_t CEditFields::Format(const LongPoint& cell) {
  int16_t field = FieldOfRow(cell.v);
  if (field < 0 || cell.h != 1) return -1;
  return FieldCellFormat(record->FieldSchema(field));
}

int16_t CEditFields::Length_(const LongPoint& cell) {
  int16_t field = FieldOfRow(cell.v);
  if (field < 0 || cell.h != 1) return 255;
  return FieldCellLength(record->FieldSchema(field));
}

void CEditFields::Range(const LongPoint&, double* low, double* high) {
  *low = -HUGE_VAL;
  *high = HUGE_VAL;
}

bool CEditFields::IsEditable(const LongPoint& cell) {
  int16_t field = FieldOfRow(cell.v);
  return field >= 0 && cell.h == 1 && FieldAccess(record->FieldSchema(field)) == tFieldAccess::kEditable;
}
