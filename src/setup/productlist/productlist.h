// The products list (command 12520): the items beside a sidebar, with selling prices by
// price code, stock and stocktake quantities as columns. While the document is in
// stocktake mode, counts are typed straight into the Counted column, row after row; each
// count is stored at once. Reordering writes a purchase order per usual supplier for the
// highlighted products whose stock has fallen below their reorder level.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/toolbar/tabbedfilelist.h"
#include "platform/mactypes.h"

class CXEditText;
namespace platform {
class Menu;
}

class CProdListPane : public CRecordList {
 public:
  static constexpr int16_t kClass = 16;
  static constexpr int32_t kEnquiryCommand = 12530, kShowRelatedCommand = 3098, kStocktakeCommand = 2041;
  // Keys that leave the count field.
  enum : int { kEnterKey = 3, kReturnKey = 13, kKey7 = 7, kEscapeKey = 27, kUpKey = 30, kDownKey = 31 };

  // CRecordList
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  std::string PseudoFieldExpr(int16_t field) override;
  bool CanonicalExportSelection(CSelection*, std::string&) override { return false; }
  void DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) override;
  void DoDoubleClick(CMachineEvent* event) override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void Scroll(int32_t hSteps, int32_t vSteps, bool redraw, bool updateNow) override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void Deactivate() override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  bool BecomeGopher() override;
  void Dispose() override;

  // The cell's text for the product as it stands in the record (the row prepared).
  void ProductCellText(int16_t field, StringPtr text);
  // Whether counts may be typed in place: stocktake mode and the privilege.
  static bool StocktakeEditing();

  // Opens the count field over the cell (row absolute); a tracked product opens its
  // window instead. False when nothing was opened.
  bool StartStockEdit(int32_t row, int16_t column);
  // Stores the open field's count on the product it was opened for, then closes it.
  void CommitStockEdit();
  // Closes the open field, storing nothing.
  void KillStockEdit();
  // A key that leaves the open field: Escape discards; the others store and move (up, or
  // with Shift, to the previous row; else to the next). True when taken.
  bool StockEditKey(int key, bool shift);
  bool StockEditOpen() const { return stockField != nullptr; }
  // The count the open field holds; tests type into it.
  CXEditText* StockField() const { return stockField; }

  int16_t stocktakeField = 59;
  Str255 location = {};  // empty: the default location

 private:
  CXEditText* stockField = nullptr;
  LongPoint lastClick{};
  int32_t editRow = -1;
  int16_t editColumn = -1;
  uint32_t editSequence = 0;  // the product the field counts, whatever row it now holds
  int32_t editSlot = -1;      // and the slot it was read from
  int16_t fieldItem = 0;
};

class CProdRecList : public CRecList {
 public:
  CRecordList* MakeRecordList() override;
};

class CProductList : public CTabbedFileList {
 public:
  static constexpr int16_t kForm = 31442;
  static constexpr int32_t kCommand = 12520;
  static constexpr int16_t kEntryForm = 17528, kEntryClass = 9;
  static constexpr int16_t kLayout = 954, kSimpleLayout = 974, kResourceLayout = 965;
  static constexpr int16_t kDeleteKind = 28;  // "Product", the noun ConfirmDelete uses
  static constexpr int16_t kLocationIcon = 15012;
  enum : int16_t { kListItem = 1, kSidebarItem = 2, kDividerItem = 3, kStripItem = 4 };
  enum : int32_t {
    kItemsView = 314421, kServicesView = 314422, kResourcesView = 314423, kTimeView = 314424,
    kResourceLayoutView = 314425, kStocktakeView = 314426, kOtherView = 314427,
    kRefreshCommand = 90100, kFindAllCommand = 3099, kNewCommand = 3008, kModifyCommand = 3009,
    kDeleteCommand = 3010, kDuplicateCommand = 3011, kExportCommand = 1001, kLabelsCommand = 2016,
    kReorderCommand = 2033,
  };

  // The type letter of the current view.
  static char prodType;

  CProductList();
  void Setup(CObject* data) override;
  void Dispose() override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void PerformTabSearch(CSelection* sel) override;
  int16_t GetFilterTab() override;
  void NotifyListAboutToSearch() override;
  void SelectTabByCmd(int32_t command) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  bool Close(bool quitting) override;
  void AboutToPopToolMenu(const char* key, platform::Menu* menu) override;
  bool DoToolMenu(const char* key, platform::Menu* menu, int16_t item) override;

  // The Counted column's heading names the location while locations are tracked.
  void SetStocktakeLocationHeader();
  // The location tool's menu: "Default", a separator, the document's locations; choosing
  // item 1 (from 1) means the default location.
  std::vector<std::string> LocationMenu();
  void ChooseLocation(int16_t item);

  CProdListPane* Pane();

 private:
  void SwitchView(int32_t command);
};

extern CProductList* gProductsList;

// Maps the selected tab index to the filter tab: 0..5 through {4, 0, 1, 2, 3, 5}, else 0.
int16_t ProductFilterTab(int32_t tabIndex);
// The cell text of a price, stock or count field of the product, "" for a field of no
// special text (the list's own text is used).
bool ProductSpecialText(class CProduct* product, int16_t field, ConstStringPtr location, StringPtr text);
// Stores a counted quantity on the product of that sequence number at the location, in one
// privileged update; false, nothing written, when the product is gone or refused it. The
// slot the product was seen in, when known (-1: not), finds it without a search.
bool StoreStocktakeCount(uint32_t sequence, double quantity, ConstStringPtr location, int32_t slot = -1);

// Opens the list (bringing an open one forward) on the view of the command; null when it
// did not open.
CProductList* OpenProductsList(int32_t view = 0);

// Registers the list with the list windows, its pane class and the transactions list's
// reorder.
void InstallProductList();
