// The products list window: its views, cells, searches and tools. The in-place count
// field is in stocktake.cpp.
#include "setup/productlist/productlist.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/shell/changenotify.h"
#include "app/shell/shellhelpers.h"
#include "app/windows/windowfactory.h"
#include "database/recordset.h"
#include "foundation/core/waitcursor.h"
#include "lists/checks/codechecks.h"
#include "database/selection.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/views/hierlist.h"
#include "framework/views/sidebarstatus.h"
#include "framework/views/window.h"
#include "lists/filters/recordmenus.h"
#include "lists/listpane.h"
#include "lists/listwindows.h"
#include "lists/panes/menutoolicon.h"
#include "lists/toolbar/toolbar.h"
#include "model/business/product.h"
#include "model/document/docglobals.h"
#include "platform/menu.h"
#include "schema/schema.h"
#include "setup/productlist/reorder.h"
#include "transactions/list/transsettings.h"
#include "transactions/transhooks.h"

// The products window shows one record list through several views, each a command that SwitchView
// turns into a new search. currentCommand holds the view and PerformTabSearch reads it to choose
// the records, so it is set before a search is run. Cell text comes from ProductSpecialText for
// computed fields and from the base list for the rest. The pane's location decides which stocktake
// quantities are shown, and a count being typed is committed before the view, the search or the
// location changes. One window exists at a time, and gProductsList points to it from Setup to
// Dispose.
CProductList* gProductsList = nullptr;
char CProductList::prodType = 'P';

namespace {

constexpr tPrivilege kOpenProductsPrivilege = 91, kNewProductPrivilege = 92, kDeleteProductPrivilege = 94;
constexpr const char* kLocationToolKey = "stock location";
// A Pascal string: the length byte 1, then the character.
const unsigned char kAllBatches[] = {1, '@'};

bool IsProductView(int32_t command) {
  // Works only while the view commands are numbered in one run between these two.
  return command >= CProductList::kItemsView && command <= CProductList::kOtherView;
}

// The type letter each view searches; 0 for every product.
char TypeOfView(int32_t command) {
  switch (command) {
    case CProductList::kItemsView: return 'P';
    case CProductList::kServicesView: return 'S';
    case CProductList::kResourcesView: return 'R';
    case CProductList::kTimeView: return 'T';
    case CProductList::kOtherView: return 'O';
    // Stocktake searches the same letter as the items view; PerformTabSearch then narrows the
    // result.
    case CProductList::kStocktakeView: return 'P';
    default: return 0;
  }
}

int16_t LayoutOfView(int32_t command) {
  if (command == CProductList::kResourceLayoutView) return CProductList::kResourceLayout;
  // Either of the two bits selects the full layout. With no document globals the flags count as 0,
  // which gives the simple one.
  const uint8_t modeFlags = gDocGlobals ? gDocGlobals->kindFlags : 0;
  return (modeFlags & (2 | 4)) ? CProductList::kLayout : CProductList::kSimpleLayout;
}

void FormatCell(int16_t index, double value, StringPtr text) { NumberFormatter().FmtFtoP(index, value, text); }

}  // namespace

int16_t ProductFilterTab(int32_t tabIndex) {
  // Maps a sidebar tab to its filter tab: 0 becomes 4, 1 becomes 0 and 5 stays 5. An index outside
  // the table, such as -1, gives 0.
  static constexpr int16_t kTabs[] = {4, 0, 1, 2, 3, 5};
  return tabIndex >= 0 && tabIndex < 6 ? kTabs[tabIndex] : 0;
}

bool ProductSpecialText(CProduct* product, int16_t field, ConstStringPtr location, StringPtr text) {
  // Cleared before the switch, so a field not handled here returns false with empty text and the
  // caller fills it in. The product is used without a check and must not be null.
  text[0] = 0;
  switch (field) {
    case CProduct::kDescription: {
      product->RLongDesc(text);
      return true;
    }
    case CProduct::kSellPrice:
      FormatCell(12, product->RUnitPrice('A', kPriceCharged, 1, nullptr, false), text);
      return true;
    case CProduct::kSellPriceB: case CProduct::kSellPriceC: case CProduct::kSellPriceD:
    case CProduct::kSellPriceE: case CProduct::kSellPriceF:
      // The price letter is computed from the field number, so the five fields must be numbered in
      // a row with kSellPriceB at 37: 37 + 29 = 66, which is 'B'. PseudoFieldExpr relies on the
      // same sum.
      FormatCell(12, product->RUnitPrice(char(field + 29), kPriceNet, 1, nullptr, false), text);
      return true;
    case CProduct::kCostPrice:
      FormatCell(12, product->RCostPrice(), text);
      return true;
    case CProduct::kStockValue:
      FormatCell(12, product->RStockValue(), text);
      return true;
    case CProduct::kBuyPrice:
      FormatCell(12, product->RBuyPrice(), text);
      return true;
    case CProduct::kStockOnHand:
      FormatCell(11, product->RSOHCurrent(), text);
      return true;
    case CProduct::kCount:
      FormatCell(11, product->RCount(), text);
      return true;
    case CProduct::kStockTakeStartQty:
      // Stocktake quantities are taken for one location, over all batches; an empty location is
      // the one shown as "Default".
      FormatCell(11, product->GetLocStartQty(location, kAllBatches), text);
      return true;
    case CProduct::kStockTakeNewQty:
      FormatCell(11, product->GetLocNewQty(location, kAllBatches), text);
      return true;
    default:
      return false;
  }
}

// ---- The pane ----

void CProdListPane::ProductCellText(int16_t field, StringPtr text) {
  auto* product = dynamic_cast<CProduct*>(record);
  // The plain field text is used both for a record that is not a product and for a field with no
  // special text.
  if (!product || !ProductSpecialText(product, field, location, text)) FieldText(field, text);
}

void CProdListPane::GetText(int32_t row, int16_t column, StringPtr text) {
  text[0] = 0;
  // Leaves the text empty for a column out of range or when there is no record to read.
  if (column < 0 || column >= columns || record == nullptr) return;
  const int16_t field = cols[size_t(column)].field;
  auto* product = dynamic_cast<CProduct*>(record);
  // Negative field numbers skip the product text and go to the base class, as does a field that
  // ProductSpecialText turns down.
  if (field >= 0 && product && ProductSpecialText(product, field, location, text)) return;
  CRecordList::GetText(row, column, text);
}

std::string CProdListPane::PseudoFieldExpr(int16_t field) {
  char text[300];
  if (field >= CProduct::kSellPriceB && field <= CProduct::kSellPriceF) {
    // Gives for B to F an expression with the same letter the cell uses, so field 38 yields
    // SellPriceForPriceCode("C").
    std::snprintf(text, sizeof text, "SellPriceForPriceCode(\"%c\")", char(field + 29));
    return text;
  }
  // The location is built into the expression, so an expression made before ChooseLocation still
  // names the old place.
  const std::string place = PToStd(location);
  if (field == CProduct::kStockTakeStartQty) return "StocktakeStartQtyForLocation(\"" + place + "\")";
  if (field == CProduct::kStockTakeNewQty) return "StocktakeNewQtyForLocation(\"" + place + "\")";
  return CRecordList::PseudoFieldExpr(field);
}

void CProdListPane::DoCommand(int32_t command) {
  if (command == kEnquiryCommand) return;  // the product enquiry is not there yet: dim
  CRecordList::DoCommand(command);
}

void CProdListPane::UpdateMenus() {
  CRecordList::UpdateMenus();
  if (!gBartender) return;
  // Done after the base class has updated the menus, so that nothing it enables is left enabled
  // here.
  gBartender->DisableCmd(kEnquiryCommand);
  gBartender->DisableCmd(kStocktakeCommand);
}

// ---- The window ----

CRecordList* CProdRecList::MakeRecordList() { return new CProdListPane; }

CProductList::CProductList() {
  sidebarItem = kSidebarItem;
  stripItem = kStripItem;
}

// Null while there is no pane or its list is of another kind, so callers test the result.
CProdListPane* CProductList::Pane() { return pane ? dynamic_cast<CProdListPane*>(pane->list) : nullptr; }

void CProductList::Setup(CObject* data) {
  auto* record = dynamic_cast<CRecord*>(data);
  colourField = CProduct::kColour;
  // The pane is built before CForm::Setup, and the lines that follow can count on it.
  auto* recList = new CProdRecList;
  recList->IRecList(this, listId, selection, kListItem, false, false, true, record);
  pane = recList;
  CForm::Setup(data);
  InstallSidebar(new CHierNavList);
  if (sidebar && sidebar->list) {
    static_cast<CHierNavList*>(sidebar->list)->AddNode(1, "Items", 0, 0, kItemsView);
    sidebar->Reload();
  }
  if (sidebar) {
    sidebar->HighlightLine(0);
    currentTab = 0;
  }
  // Set directly, without SwitchView, so that opening the window writes no tab setting and runs no
  // search until everything is in place.
  currentCommand = kItemsView;
  InsertToolbar();
  if (CPane* scroll = GetPane(kSidebarItem, 0); scroll && strip) {
    // Puts the strip directly under the sidebar, at the sidebar's top plus its height, and keeps
    // it fixed to the bottom on resizing.
    strip->Place(strip->hLocation, scroll->vLocation + scroll->height, true);
    strip->vSizing = sizeFIXEDBOTTOM;
  }
  // OpenProductsList finds the new window through this pointer once IFileList has returned.
  gProductsList = this;
  if (CProdListPane* list = Pane()) list->stocktakeField = CProduct::kStockTakeNewQty;
  if (gDocGlobals && gDocGlobals->stockLocationTracking && bar &&
      bar->AddToolIcon(kLocationIcon, 0, "Location")) {
    if (auto* tool = dynamic_cast<CMenuToolIcon*>(bar->GetToolByIconId(kLocationIcon))) {
      // The menu starts empty because AboutToPopToolMenu fills it each time it is opened. The key
      // given with the delegate is how the two tool menu methods recognise it.
      tool->SetMenu({}, "Default");
      tool->SetDelegate(this, kLocationToolKey);
    }
  }
  SetStocktakeLocationHeader();
  // Runs the first search last, when the view, the toolbar and the column title are set.
  DoCommand(kFindAllCommand);
  if (pane && pane->list) pane->list->BecomeGopher();
}

void CProductList::Dispose() {
  // Drops an open count field without entering it; Close has committed it already when the window
  // went that way. This comes before the base class disposes of the list.
  if (CProdListPane* list = Pane()) list->KillStockEdit();
  // Cleared only if it still points to this window, so that a newer one is not forgotten.
  if (gProductsList == this) gProductsList = nullptr;
  CTabbedFileList::Dispose();
}

bool CProductList::Close(bool quitting) {
  // A count typed and not yet entered is kept, as leaving the field would keep it.
  if (CProdListPane* list = Pane()) list->CommitStockEdit();
  return CTabbedFileList::Close(quitting);
}

int16_t CProductList::GetFilterTab() { return ProductFilterTab(currentTab); }

void CProductList::PerformTabSearch(CSelection* sel) {
  const char type = TypeOfView(currentCommand);
  if (type == 0) {
    sel->AllRecords();
  } else {
    Str255 letter;
    // The search takes a Pascal string, so the single letter is converted first.
    StdToP(std::string(1, type), letter);
    sel->Search(kSearchNew, CProduct::kType, kRelEqual, letter);
    if (currentCommand == kStocktakeView) sel->Search(kSearchNarrow, CProduct::kHash, kRelGreaterEqual, int32_t(8));
  }
  // The filter comes last, because the new search above replaces whatever the selection held.
  ApplyCurrentFilter(sel);
}

void CProductList::NotifyListAboutToSearch() {
  // Enters the typed count while its row is still in the list, before the search can change the
  // rows.
  if (CProdListPane* list = Pane()) list->CommitStockEdit();
}

void CProductList::SelectTabByCmd(int32_t command) {
  // Views without a sidebar row run as commands of the window.
  if (IsProductView(command) && RowOfCommand(command) < 0) {
    DoCommand(command);
    return;
  }
  CTabbedFileList::SelectTabByCmd(command);
}

void CProductList::SwitchView(int32_t command) {
  // The count is committed first, while the row it belongs to is still shown.
  if (CProdListPane* list = Pane()) list->CommitStockEdit();
  CancelSearch();
  if (command == kItemsView || command == kResourceLayoutView) {
    prodType = 'P';
    CProduct::defaultNewType = 'P';
  }
  // The tab is remembered only for a view that has a row to highlight; for others the stored
  // setting stays as it was.
  if (HighlightViewRow(command)) WriteTransSetting(tTransSettingId::kProductsListTab, currentTab);
  // Must precede RunView, whose search picks its type letter from currentCommand.
  currentCommand = command;
  BuildFilterPopup();
  RunView(false);
}

void CProductList::DoCommand(int32_t command) {
  // Views are taken out before the switch, so its cases deal only with the other commands.
  if (IsProductView(command)) {
    SwitchView(command);
    return;
  }
  switch (command) {
    case kFindAllCommand:
      RunView(false);
      return;
    case kRefreshCommand:
      if (bar) bar->SetIconEnabling();
      CTabbedFileList::DoCommand(command);
      return;
    case kNewCommand:
    case kDuplicateCommand:
      // The search is cancelled before the privilege is asked for, so it ends even when the user
      // is refused.
      CancelSearch();
      if (!Allowed(kNewProductPrivilege, true)) return;
      // Empties the name by its length byte before the record is added, so no earlier value is
      // left there.
      gNewestProd[0] = 0;
      if (command == kNewCommand) AddRecord();
      else DuplicateRec();
      return;
    case kDeleteCommand:
      CancelSearch();
      if (!Allowed(kDeleteProductPrivilege, true)) return;
      DeleteHighlight(kDeleteKind);
      return;
    case kExportCommand:
    case kLabelsCommand:
      // The product export and label printing are not there yet: dim.
      return;
    default:
      break;
  }
  CTabbedFileList::DoCommand(command);
}

void CProductList::UpdateMenus() {
  CTabbedFileList::UpdateMenus();
  const int32_t highlighted = pane && pane->list ? pane->list->Highlight().PopCount() : 0;
  Str255 noun;
  StdToP("Item", noun);
  // True for none or several highlighted rows, false for exactly one.
  AdjustEditMenu(noun, highlighted != 1);
  if (!gBartender) return;
  gBartender->DisableCmd(kExportCommand);
  gBartender->DisableCmd(kLabelsCommand);
}

void CProductList::DoKeyDown(int key, CMachineEvent* event) {
  CProdListPane* list = Pane();
  // An open count field sees the key first. One it does not take goes on to the window as usual.
  if (list && list->StockEditOpen() && list->StockEditKey(key, CListPane::KeyHeld(event, shiftKey))) return;
  CTabbedFileList::DoKeyDown(key, event);
}

void CProductList::SetStocktakeLocationHeader() {
  CProdListPane* list = Pane();
  if (!list || !gDocGlobals || !gDocGlobals->stockLocationTracking) return;
  for (tColumns& column : list->MutableColumns()) {
    // The column is found by its field, not its position, and only the first match is retitled. A
    // chosen location "Shed" gives "Counted @ Shed", an empty one "Counted @ Default".
    if (column.field != CProduct::kStockTakeNewQty) continue;
    const std::string place = list->location[0] ? PToStd(list->location) : std::string("Default");
    column.title = "Counted @ " + place;
    if (pane) pane->Refresh();
    return;
  }
}

std::vector<std::string> CProductList::LocationMenu() {
  platform::Menu menu;
  menu.Append("Default");
  menu.AppendSeparator();
  BuildLocationMenu(&menu);
  std::vector<std::string> items;
  // Item 1 is "Default", item 2 the separator, given as "(-", and the locations start at item 3.
  // Keeping the separator in the result keeps the positions equal to the menu's.
  for (int16_t n = 1; n <= menu.Count(); ++n) items.push_back(menu.Item(n)->separator ? "(-" : menu.Item(n)->text);
  return items;
}

void CProductList::ChooseLocation(int16_t item) {
  CProdListPane* list = Pane();
  if (!list) return;
  // Comes before the location changes, so the count goes in under the place it was typed for.
  list->CommitStockEdit();
  // The list is built anew, so the item number fits only if the locations are the same as when the
  // menu was shown. Item 3 is items[2].
  const std::vector<std::string> items = LocationMenu();
  if (item <= 1 || item > int16_t(items.size())) list->location[0] = 0;
  else StdToP(items[size_t(item - 1)], list->location);
  // The cached rows hold quantities of the old location and have to go before the redraw.
  list->ClearRowCache();
  list->Refresh();
  SetStocktakeLocationHeader();
}

void CProductList::AboutToPopToolMenu(const char* key, platform::Menu* menu) {
  if (!key || !menu || std::string(key) != kLocationToolKey) {
    CTabbedFileList::AboutToPopToolMenu(key, menu);
    return;
  }
  while (menu->Count() > 0) menu->Remove(1);
  for (const std::string& item : LocationMenu()) {
    if (item == "(-") menu->AppendSeparator();
    else menu->Append(item);
  }
  CProdListPane* list = Pane();
  // The tick falls back to "Default" when no location is chosen or the chosen one is not in the
  // list.
  int16_t current = 1;
  if (list && list->location[0]) {
    const std::vector<std::string> items = LocationMenu();
    // Starts past "Default" and the separator. Index 2 is menu item 3, hence the n + 1.
    for (size_t n = 2; n < items.size(); ++n)
      if (items[n] == PToStd(list->location)) current = int16_t(n + 1);
  }
  CheckMachineMenuItem(menu, current, 1);
}

bool CProductList::DoToolMenu(const char* key, platform::Menu* menu, int16_t item) {
  if (!key || std::string(key) != kLocationToolKey) return CTabbedFileList::DoToolMenu(key, menu, item);
  ChooseLocation(item);
  return true;
}

CProductList* OpenProductsList(int32_t view) {
  if (!gProductsList) {
    CSelection* products = CSelection::New(kProductFile, "products");
    products->AllRecords();
    auto* record = new CProduct;
    record->IRecord(products);
    auto* made = new CProductList;
    // The layout is settled before IFileList, which receives it and leads to Setup reading listId.
    made->listId = LayoutOfView(CProductList::kItemsView);
    if (!made->IFileList(CProductList::kForm, made->listId, products, CProductList::kEntryForm,
                         CProductList::kEntryClass, record))
      return nullptr;
  }
  if (gProductsList && gProductsList->window) gProductsList->window->Select();
  // View 0 only brings the window forward, and a view already shown is not searched again.
  if (gProductsList && view != 0 && view != gProductsList->currentCommand) gProductsList->SelectTabByCmd(view);
  return gProductsList;
}

void InstallProductList() {
  RegisterClassMaker(CProdListPane::kClass, [] { return static_cast<CObject*>(new CProdListPane); });
  RegisterListWindow(CProductList::kCommand, tListWindow::kProducts, [](int32_t) -> ListWindow* {
    // The privilege is asked for before anything is made; a refusal returns null and no window.
    if (!Allowed(kOpenProductsPrivilege, true)) return nullptr;
    return OpenProductsList();
  });
  // Lets the transactions list reach the reorder tool through a hook, without calling this module
  // by name.
  gTransListHooks.reorder = [](CSelection* orders, const std::string& references, int32_t sequence) {
    ReorderFromOrders(orders, references, sequence);
  };
}
