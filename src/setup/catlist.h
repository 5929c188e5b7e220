// The general codes list (command 12506): the account categories, General records of kind
// C, shown and typed without the letter; and the category window, which names one and
// lists the accounts in it. A category's new code is carried to every account holding it.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/rform.h"
#include "lists/toolbar/tabbedfilelist.h"

class CGeneral;
class CXRecList;

class CCatList : public CTabbedFileList {
 public:
  static constexpr int16_t kForm = 3721;
  static constexpr int32_t kCommand = 12506;
  static constexpr int16_t kColumnSet = 995;
  static constexpr int16_t kEntryForm = 3722;
  static constexpr int16_t kEntryClass = 7;
  static constexpr int16_t kDeleteKind = 10;
  enum : int16_t { kListItem = 1, kSidebarItem = 2, kDividerItem = 3, kStripItem = 4 };

  CCatList();
  void Setup(CObject* data) override;
  void Dispose() override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void PerformTabSearch(CSelection* sel) override;
  bool RecordBelongsInView(int32_t slot, CRecord* record) override;
};

class CCatForm : public CRForm {
 public:
  static constexpr int16_t kForm = 3722;
  static constexpr int16_t kClass = 7;
  static constexpr int16_t kAccountsColumnSet = 990;
  static constexpr int16_t kCodeChars = 7;
  static constexpr int16_t kDescriptionChars = 31;
  static constexpr int16_t kCodeUsedAlert = 6;
  static constexpr int16_t kChangePrivilege = 76;
  enum : int16_t {
    kCancelItem = 1, kCodeLabel = 2, kOKItem = 3, kDescriptionLabel = 4, kAccountsLabel = 5, kCodeItem = 7,
    kDescriptionItem = 8, kPreviousItem = 9, kNextItem = 10, kFrameItem = 11, kAccountsItem = 12,
  };

  bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) override;
  void Dispose() override;
  void Setup(CObject* data) override;
  void Before(CObject* data) override;
  void After() override;
  void ItemHit(int16_t item) override;
  void ValidityCheck() override;

  // The code as loaded (empty for a new category), without its letter.
  std::string loadedCode;
  bool codeLocked = false;

 private:
  void ShowAccounts(const std::string& code);

  CXRecList* accounts = nullptr;
  CSelection* accountSelection = nullptr;  // owned
};

// Writes the category (of kind C) with its code and description in one database
// transaction; the changed code of an existing category is carried to its accounts. False
// with why when anything was refused: nothing is then written.
bool SaveCategory(CGeneral* category, const std::string& loadedCode, const std::string& code,
                  const std::string& description, std::string* why);

extern CCatList* gCategoriesList;

// Opens the list (bringing an open one forward); null when it did not open.
CCatList* OpenCategoriesList();
