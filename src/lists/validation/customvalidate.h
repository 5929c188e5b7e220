// CCustomValidate, the editor of an edit field's validation: choose one of the named lists,
// name a new list with its items, or type an expression the value must satisfy.
#pragma once

#include <cstdint>
#include <string>

#include "lists/windows/filelist.h"

class CCustomValidate : public CFileList {
 public:
  static constexpr int16_t kForm = 12346;
  static constexpr int16_t kColumnSet = 1998;
  enum : int16_t {
    kExpressionItem = 1, kCancelItem = 2, kOKItem = 3, kKindItem = 4, kListsItem = 5, kNewListButton = 6,
    kNewNameItem = 7, kNewNameLabel = 8, kNewItemsItem = 9, kNewItemsLabel = 10, kNewListNote = 11,
    kBackItem = 12, kExpressionLabel = 13, kRecheckItem = 14,
  };
  enum : int16_t { kKindList = 1, kKindExpression = 2 };
  // The re-check option, in and out.
  static unsigned char reapply;

  // The validation string is a P-string of 256 bytes, read and (when accepted) written.
  struct tRequest : CObject {
    std::string spec;
    bool showOption = false;
  };

  CCustomValidate();
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void ItemHit(int16_t item) override;
  void After() override;
  void UpdateMenus() override {}
  bool ReplaceAllowed() override { return false; }
  int16_t GetFilterTabSet() override { return 39; }

  std::string HighlightedList();
  // Highlights the list of that name (letter case ignored).
  void HighlightList(const std::string& name);

  tRequest* request = nullptr;
  uint8_t typing = 0;  // an expression or a new list is being typed
  uint8_t naming = 0;  // a new list is being named

 private:
  void ShowGroup(std::initializer_list<int16_t> items, bool on);
  void UpdateOK();
};

// The editor over the list names for the request, opened (in the modal state when asked);
// null when it did not open.
CCustomValidate* OpenValidationEditor(CCustomValidate::tRequest* request, bool modal);
