// Sorting the record list pane: a column chosen in the heading (or restored from the
// stored sort) sorts the selection by its field, by the key order for the list's pseudo
// columns, or by the value of a calculated column through its expression. A field the
// table lacks, a credential and the list's own pseudo fields cannot be sorted.
#include <cstring>
#include <string>

#include "database/selection.h"
#include "foundation/core/log.h"
#include "framework/forms/tooltip.h"
#include "lists/columnsoverride.h"
#include "lists/reclist.h"
#include "lists/selectionorder.h"
#include "lists/sortbox.h"
#include "parser/intrinsics/queryfns.h"
#include "parser/intrinsics/registry.h"
#include "parser/parser.h"
#include "parser/values.h"
#include "platform/events.h"
#include "schema/schema.h"

namespace {

bool OptionHeld() {
  return (platform::CurrentEventModifierFlags() & platform::kOptionKeyFlag) != 0;
}

// Whether the selection can sort by the field: one of its table's own, not a credential.
bool SortableField(const CSelection& selection, int16_t field) {
  if (field < 0 || field >= selection.NumFields()) return false;
  const tFieldSchema* schema = selection.FieldSchema(field);
  return schema && !(schema->flags & kFieldSecret);
}

// The value a calculated column holds frees itself.
struct OwnedValue {
  tValue value;
  ~OwnedValue() { KillOperand(&value); }
};

}  // namespace

int16_t CRecList::FieldToColumn(int16_t field) {
  for (int16_t column = int16_t(ColumnCount() - 1); column >= 0; --column)
    if (list->Columns()[size_t(column)].field == field) return column;
  return -1;
}

int16_t CRecList::ColumnToField(int16_t column) {
  if (column < 0 || column >= ColumnCount()) return kUnsorted;
  return list->Columns()[size_t(column)].field;
}

void CRecList::DoDefaultSort() {
  if (sortBox) sortBox->SetAscending(sortDirection != kSortDescending);
  SelectColumn(sortColumn);
}

int16_t CRecList::SelectColumn(int16_t column) {
  if (!selection || !list) return -1;
  const int16_t wasColumn = sortColumn, wasSecond = secondColumn, wasSecondDirection = secondDirection;
  if (column != sortColumn) {
    if (OptionHeld()) {
      secondColumn = sortColumn;
      secondDirection = sortDirection;
      if (secondColumn >= ColumnCount()) secondColumn = 0;
      if (secondColumn < 0) {
        secondColumn = -1;
        secondDirection = 0;
      }
    } else {
      secondColumn = -1;
      secondDirection = 0;
    }
  }
  int16_t secondField = -1;
  if (secondColumn >= 0 && secondDirection != 0) {
    const int16_t field = ColumnToField(secondColumn);
    if (SortableField(*selection, field)) secondField = field;
  }

  if (sortBox) sortBox->SetAscending(sortDirection != kSortDescending);
  const int16_t chosen = column < ColumnCount() ? column : int16_t(0);
  const int16_t field = chosen < 0 ? kNoField : ColumnToField(chosen);
  if (heading) heading->ChangeSelColumn(chosen);
  sortColumn = chosen;

  const auto direction = tDirection(sortDirection);
  // A field the table lacks (a stored or pasted set may name any) or a credential sorts
  // no better than a pseudo field.
  const bool pseudo = chosen != kUnsorted && field != kCalculatedField && field != kNoField &&
                      !SortableField(*selection, field);
  if (pseudo && chosen != 0) {
    // The rows keep their order, so the heading goes on marking the column they are
    // sorted by, and that column is the one stored.
    sortColumn = wasColumn;
    secondColumn = wasSecond;
    secondDirection = wasSecondDirection;
    if (heading) {
      heading->ChangeSelColumn(wasColumn);
      heading->Refresh();
    }
    DisplayCoachTip(list, "Sorry, you can't sort by that column.");
    return -1;
  }
  if (chosen != kUnsorted) {
    if (field == kCalculatedField) {
      if (!initialSort) SortByCalculatedColumn(chosen);
    } else if (pseudo) {
      selection->SortByKey(0, direction);
    } else if (field >= 0) {
      const int16_t fields[2] = {field, secondField};
      const tDirection directions[2] = {direction, tDirection(secondDirection)};
      selection->VSortByField(secondField >= 0 ? 2 : 1, fields, directions);
    }
    list->Refresh();
  }

  if (pseudo) {  // column 0: the selection's own order
    SelectColumn(kUnsorted);
    return -1;
  }

  if (supervisor) supervisor->DoCommand(kSortChanged);
  list->ClearRowCache();
  DoCommand(SelectionNotice());
  return field;
}

bool CRecList::SortOrder(tSelectionOrder& order) {
  const auto direction = tDirection(sortDirection);
  if (!selection || !list || sortColumn < 0 || sortColumn >= ColumnCount() ||
      (direction != kAscending && direction != kDescending))
    return false;
  const int16_t field = ColumnToField(sortColumn);
  if (field == kCalculatedField || !SortableField(*selection, field)) return false;
  order = {};
  order.count = 1;
  order.fields[0] = field;
  order.directions[0] = direction;
  // The second column counts as SelectColumn counts it.
  if (secondColumn >= 0 && secondDirection != 0) {
    const int16_t second = ColumnToField(secondColumn);
    if (SortableField(*selection, second)) {
      order.count = 2;
      order.fields[1] = second;
      order.directions[1] = tDirection(secondDirection);
    }
  }
  return true;
}

void CRecList::SortByCalculatedColumn(int16_t column) {
  if (!list || !selection || list->rows == 0 || column < 0 || column >= ColumnCount()) return;
  const std::optional<std::string>& calculation = list->Columns()[size_t(column)].calculation;
  if (!calculation || calculation->empty()) return;

  // Calculations come from stored settings, pastes and scripts: never with side effects.
  ScopedSetting<bool> safe(gSuppressUnsafeFuncs, true);
  list->PrepareLine(0);
  OwnedValue sample;
  {
    ScopedSetting<uint8_t> unwatched(list->noThrottling, uint8_t(1));
    ScopedSetting<bool> noShortCut(gShortCircuitSumSelection, false);
    list->CalculateColumnValue(column, &sample.value, nullptr);
  }
  static const unsigned char kKeyName[] = "\004_key";
  tFieldSchema key;
  key.name = kKeyName;
  switch (sample.value.kind) {
    case VTEXT:
      key.type = kString;
      key.length = 32;
      break;
    case VNUMBER:
      key.type = kDouble;
      key.length = 8;
      break;
    case VDATE:
      key.type = kDate;
      key.length = 8;
      break;
    default:
      return;
  }

  list->InstantiateNameTableOnce();
  CParser parser;
  parser.IParser();
  tValue tree;  // its nodes belong to the parser
  if (!parser.BuildParseTree(calculation->c_str(), &tree, list->NameTable())) {
    ConsoleOutput("[ERROR] error in column calc - not sorting");
    return;
  }
  parser.OptimiseParseTree(&tree);
  std::string canonical;
  parser.CatParseTree(&tree, canonical);
  selection->SortGeneral(list->Record(), nullptr, &key, tDirection(sortDirection), canonical.c_str());
}
