// One-column list panes of texts: CStringListPane shows a string list it owns, with "(-"
// items drawn as separator lines; CStringResList shows a compiled-in string list, whose
// items beginning with '(' are separators; CDragStringListPane is a string list pane
// whose rows the user reorders by dragging one to a new place.
#pragma once

#include <cstdint>

#include "lists/typesellistpane.h"

class CForm;
class CStringList;

class CStringListPane : public CTypeSelListPane {
 public:
  // Selectable, single row, notifying while the mouse tracks.
  static constexpr uint16_t kStringListMode = kSelectable | kSingleRow | kNotifyWhileTracking;
  static const RGBColor kSeparatorLineColour;

  // The pane takes the list and disposes of it with itself. The supervisor is the form.
  virtual void IStringListPane(CView* enclosure, CForm* form, int16_t lineHeight, CStringList* list,
                               int16_t item);
  // Row r shows the string at position r + 1.
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  void DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) override;
  // The rows follow the list's count and the highlight is emptied.
  void ChangedListSize() override;
  void Dispose() override;

  CStringList* List() const { return list; }

  // The one column, as wide as the pane.
  static ColumnSet OneColumn();

 protected:
  CStringList* list = nullptr;
};

class CStringResList : public CTypeSelListPane {
 public:
  static const RGBColor kSeparatorLineColour;

  virtual void IStringResList(CView* enclosure, CForm* form, int16_t lineHeight, int16_t listNumber,
                              int16_t item);
  // Row r shows item r + 1 of the string list.
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  void DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) override;

  int16_t listNumber = 0;
};

class CDragStringListPane : public CStringListPane {
 public:
  // Told of each move, positions from 1.
  using MoveCallback = void (*)(void* context, int32_t from, int32_t to);
  void SetMoveCallback(MoveCallback callback, void* context) {
    moveCallback = callback;
    moveContext = context;
  }
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void AdjustCursor(const LongPoint& point) override;
  void Draw(const LongRect& area) override;
  // Moves the item at from to to (positions from 1), one neighbour at a time; the callback
  // hears of it even when the two are equal.
  void Swap(int32_t from, int32_t to);

 private:
  MoveCallback moveCallback = nullptr;
  void* moveContext = nullptr;
};
