// The modal choice lists that code checks open when a typed code is missing, ambiguous or
// left empty by Tab: CChooseRecs runs a list window over the caller's selection and narrows
// it to the highlighted rows on accept (empties it on cancel); CEscapeList is the plain one
// of every table (form 13223, shared with the log window); CEscapeAccDeptList offers the
// departments of the highlighted account's group beneath the accounts (form 13224).
// CFocusRecordList is a record list that is a Tab stop with a focus border; CAccEscPane
// pales header accounts and marks accounts with a department group.
#pragma once

#include <cstdint>

#include "lists/choice/choicerequest.h"
#include "lists/recordlist.h"
#include "lists/windows/filelist.h"

class CXRecList;

class CChooseRecs : public CFileList {
 public:
  static constexpr int16_t kAcceptItem = 5;
  static constexpr int16_t kNewItem = 2;
  static constexpr int32_t kNewCommand = 3008;
  static constexpr int32_t kModifyCommand = 3009;
  static constexpr int32_t kDeleteCommand = 3010;
  static constexpr int32_t kDuplicateCommand = 3011;
  static constexpr int32_t kFindCommand = 3030;
  static constexpr int32_t kFindAllCommand = 3099;

  // request: a tChoiceRequest, kept for the window's life.
  bool IForm(int16_t formID, CObject* request, CBureaucrat* supervisor) override;
  void Setup(CObject* request) override;
  void Before(CObject* data) override;
  void After() override;
  void ValidityCheck() override;
  void CancelForm() override;
  void Dispose() override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  int16_t GetFilterTab() override { return filterTab; }
  void PerformTabSearch(CSelection* sel) override;

  tChoiceRequest* Request() const { return request; }

 protected:
  // The starting set again (find and filter start from it), filtered, sorted, home.
  void Refresh();
  void SaveStartingSet();
  // The toolbar, and the default saved filter applied at once when it is not the first.
  void ToolbarAndDefaultFilter();

  tChoiceRequest* request = nullptr;
  CSelection* startingSet = nullptr;  // owned
  int16_t filterTab = 0;
  uint8_t toolbarWanted = 0;
};

class CEscapeList : public CChooseRecs {
 public:
  static constexpr int16_t kForm = 13223;

  void Setup(CObject* request) override;
  void Before(CObject* data) override;
  void ItemHit(int16_t item) override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void ValidityCheck() override {}

 protected:
  void EnableAccept();
};

class CEscapeAccDeptList : public CChooseRecs {
 public:
  static constexpr int16_t kForm = 13224;
  static constexpr int16_t kDeptItem = 6;
  static constexpr int16_t kDeptColumnSet = 958;

  void Setup(CObject* request) override;
  void Before(CObject* data) override;
  void After() override;
  void ItemHit(int16_t item) override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void ValidityCheck() override {}
  void Dispose() override;
  void CancelSearch() override;

  CXRecList* accounts = nullptr;
  CXRecList* departments = nullptr;

 private:
  void ShowDepartmentsOfHighlight();
  void EnableAccept(bool accountClicked);

  CSelection* deptSelection = nullptr;  // owned by the departments list's record
  uint8_t deptRequired = 0;
};

class CFocusRecordList : public CRecordList {
 public:
  void IListPane(CView* enclosure, CBureaucrat* supervisor, CForm* form, ColumnSet columns,
                 int16_t columnCount, int16_t stretch, int16_t lineHeight, int32_t rows,
                 int16_t item) override;
};

class CAccEscPane : public CFocusRecordList {
 public:
  void DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) override;
  std::string BuildSelectString() override;

  // The department must be chosen: gPopDepartment was empty when the list opened.
  uint8_t deptRequired = 0;
};

// The pale text colour of a header account: each component c becomes 255 - (255 - c) / 3.
RGBColor PaleHeaderColour(RGBColor colour);

// Registers the choice panes' classes (15, 25) with the window factory.
void InstallChoiceLists();
