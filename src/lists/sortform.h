// The sort dialog of record lists: the user picks up to ten of the table's fields (for
// detail lines also their transaction's), each ascending or descending, and the selection
// is sorted by all of them at once. CSortFieldList shows the chosen keys with an arrow
// icon for their direction.
#pragma once

#include <cstdint>

#include "framework/forms/form.h"
#include "lists/stringlistpane.h"

class CFieldList;
class CSelection;

// Each item is a CNameString: the field's name followed by one direction byte, numbered by
// the field as the available list numbers it.
class CSortFieldList : public CStringListPane {
 public:
  static constexpr uint8_t kAscendingByte = 1;
  static constexpr uint8_t kDescendingByte = 2;
  static constexpr int16_t kAscendingIcon = 162;
  static constexpr int16_t kDescendingIcon = 163;

  void DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) override;
};

class CSortForm : public CForm {
 public:
  static constexpr int16_t kForm = 3734;
  enum : int16_t {
    kAddItem = 1,
    kRemoveItem = 2,
    kSortItem = 3,
    kFieldsItem = 5,
    kKeysItem = 6,
    kAscendingItem = 8,
    kDescendingItem = 9,
  };
  static constexpr int32_t kMaxKeys = 10;
  // The closing command after a sort: the list shows the selection's new order.
  static constexpr int32_t kShowUnsortedCommand = 1999;

  // data: the selection to sort.
  void Before(CObject* data) override;
  void ItemHit(int16_t item) override;
  void ValidityCheck() override;
  void After() override;

  CStringListPane* FieldsPane() const { return fields; }
  CSortFieldList* KeysPane() const { return keys; }

 private:
  void AddKey();
  void RemoveKey();
  void SetDirection(uint8_t direction);
  // The radio buttons show the highlighted key's direction.
  void ShowDirection();
  // The highlighted row of a pane, from 0; -1 when none.
  static int32_t HighlightedRow(CStringListPane* pane);

  CSelection* selection = nullptr;
  CStringListPane* fields = nullptr;
  CSortFieldList* keys = nullptr;
};

// Runs the sort dialog over the selection modally; the caller hears the closing command
// (1999 after a sort). True when the selection was sorted.
bool RunSortForm(CSelection* selection, CBureaucrat* caller);
