// CContactEditList, the grid of dated memos on a name's contacts and memos tab: one row per
// Memo record of the window's memo list (its date, text and recall date). The names window
// owns the list, reads it and writes it; the grid only edits the records in it.
#pragma once

#include <cstdint>
#include <string>

#include "lists/grid/editclist.h"

class CList;

class CContactEditList : public CEditCList {
 public:
  enum : int16_t { kDateColumn = 0, kTextColumn = 1, kRecallColumn = 2 };
  // The grid's column list (Date, Memo, Recall).
  static constexpr int16_t kColumnList = 217;
  static constexpr int32_t kMostMemos = 10000;

  void Dispose() override;
  void UpdateMenus() override;
  void Show() override;
  void Hide() override;
  void AddContextualCommands(CContextMenu* menu) override;
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  bool ExitTextField(const LongPoint& cell) override;
  void ItemHit(const LongPoint& cell) override;
  void SetText(int32_t row, int16_t column, const std::string& text) override;
  int16_t Type(const LongPoint& cell) override;
  int16_t Format(const LongPoint& cell) override;
  int16_t Length_(const LongPoint& cell) override;
  void GoToCell(const LongPoint& cell, uint8_t flag = 0) override;
  void GoToNextCell() override;
  CStructure* MakeItem() override;
  // The window's memo list (not owned; null for none).
  void SetList(CList* list) override;

  // Set whenever a memo's cell was left, so that the window knows to write the memos.
  uint8_t* memosChanged = nullptr;

 private:
  // The Memo field a column shows; fails for a column outside the grid.
  static int16_t FieldOf(int16_t column, const char* operation);
};
