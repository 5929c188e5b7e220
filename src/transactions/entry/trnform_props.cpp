// The entry window's field properties (whether Tab stops in a field, whether its value is
// remembered, its validation list), the balloons, the window's own keys, the address panel,
// the rows of custom fields, the window's growth for scripts' items and the name icon's
// colour.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/shell/bundlestrings.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/core/machineevent.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xbutton.h"
#include "framework/forms/xedittext.h"
#include "framework/views/picture.h"
#include "framework/views/window.h"
#include "lists/grid/edlist.h"
#include "lists/grid/editlist.h"
#include "lists/panes/menutoolicon.h"
#include "lists/toolbar/toolbar.h"
#include "lists/validation/validation.h"
#include "model/transactions/transactiontypes.h"
#include "transactions/entry/trnform.h"
#include "transactions/list/transsettings.h"

namespace {

using namespace trnitem;

// The menus of the table of field properties.
enum class tPropertyMenu { kNone, kValidation, kDate, kTab, kTabRemember, kTabRememberValidation };

constexpr char kValidationMenu[] = "Custom Validation...;No Validation";
constexpr char kTabMenu[] = "Tab Into;Don't Tab Into";
constexpr char kDateMenu[] = "Tab Into;Don't Tab Into;Remember Value;Always Today";
constexpr char kOrderDateMenu[] =
    "Tab Into for orders;Don't Tab Into for orders;Remember Value for orders;Always Today for orders";
constexpr char kRememberMenu[] = "Tab Into;Don't Tab Into;Remember Value;Clear Each Time";
constexpr char kValidatedMenu[] =
    "Tab Into;Don't Tab Into;Remember Value;Clear Each Time;Custom Validation...;No Validation";

// The pop-ups whose Tab flag the "Don't Tab Into" property sets.
constexpr int16_t kPropertyPopups[] = {kPeriod, kBank, kPayMethod, kColour, kPriceLevel};

// The address panel: its height, the gap below item 70 and the disclosure icons.
constexpr int16_t kAddressPanelHeight = 55;
constexpr int16_t kClosedIcon = 3000, kTurningIcon = 3001, kOpenIcon = 3002;
// The entry-mode bit of a field that grows with its text.
constexpr uint32_t kGrowingMode = 0x400;
constexpr int16_t kCustomRowHeight = 24;
// Items held in their place when the custom-field rows open or close.
constexpr int16_t kCustomRowItems[] = {21, 22, 23, 81, 82, 83, 24, 25, 26, 125, 126, 127, 27, 28, 128, 129};
constexpr int16_t kExtraFieldsLayer[] = {kAnalysis, kSalesperson, kFlag, kAnalysisLabel, kFlagLabel, kSalespersonLabel, 84};
constexpr int32_t kFirstExpansionCommand = 316874, kLastExpansionCommand = 316877;
constexpr int16_t kExpansionHit = 995;
// Items this far or further below the window's top keep their places when it grows.
constexpr int32_t kTopBand = 51;

constexpr int16_t kLayoutToolIcon = 5051;
constexpr char kLayoutToolKey[] = "layout";
constexpr int16_t kBalloonList = 2999;
constexpr int32_t kOpenCellCommand = 3052;

bool IsUserField(int16_t item) { return item >= kUser1 && item <= 28; }

tPropertyMenu MenuOf(int16_t item, uint16_t type) {
  switch (item) {
    case kName: return tPropertyMenu::kValidation;
    case trnitem::kDate: return tPropertyMenu::kDate;
    case kPeriod:
    case kBank:
    case kDueDate:
    case kToFrom:
    case kDescription:
    case kPriceLevel:
    case kFreightDetail:
    case kFreightAmount: return tPropertyMenu::kTab;
    case kPayMethod:
    case kColour: return tPropertyMenu::kTabRemember;
    case kAnalysis:
    case kSalesperson:
    case kFlag: return tPropertyMenu::kTabRememberValidation;
    case kFreightCode: return type == kPO ? tPropertyMenu::kTab : tPropertyMenu::kTabRememberValidation;
    default: return IsUserField(item) ? tPropertyMenu::kTabRememberValidation : tPropertyMenu::kNone;
  }
}

// Holds the panes from following an inserted or removed band, and lets them go again.
class HoldPanes {
 public:
  HoldPanes(CForm* form, std::initializer_list<int16_t> items) { Hold(form, items.begin(), items.end()); }
  template <typename It>
  void Hold(CForm* form, It first, It last) {
    for (; first != last; ++first)
      // A framed field moves and grows with its frame.
      if (CPane* pane = form->GetPane(*first) ? form->GetPane(*first)->PaneToResize() : nullptr;
          pane && !pane->excludedFromSpace) {
        pane->excludedFromSpace = 1;
        held_.push_back(pane);
      }
  }
  ~HoldPanes() {
    for (CPane* pane : held_) pane->excludedFromSpace = 0;
  }

 private:
  std::vector<CPane*> held_;
};

void GrowPane(CPane* pane, int32_t by) {
  if (pane) pane->ChangeSize(LongRect{0, 0, by, 0}, true);
}

// While a band takes room from the lists, the shown one is fitted to whole lines by
// shortening it, so that it never reaches over the items below; what that took goes back
// with the band, so opening and closing leave the lists as they were.
void LayOutLists(CEdList* details, CEdList* invoices, int16_t (&slack)[2], bool roomTaken) {
  CEdList* lists[] = {details, invoices};
  for (int n = 0; n < 2; ++n) {
    CEditList* grid = lists[n] ? lists[n]->grid : nullptr;
    CPane* outer = grid ? grid->OutermostEnclosingPane() : nullptr;
    if (!outer) continue;
    if (slack[n]) outer->ChangeSize(LongRect{0, 0, slack[n], 0}, false);
    slack[n] = 0;
    if (!roomTaken || !lists[n]->IsVisible() || grid->rowHeight <= 0) continue;
    const int32_t visible = grid->frame.bottom - grid->frame.top - grid->bottomMargin;
    const int32_t excess = ((visible % grid->rowHeight) + grid->rowHeight) % grid->rowHeight;
    if (excess) outer->ChangeSize(LongRect{0, 0, -excess, 0}, false);
    slack[n] = int16_t(excess);
  }
}

}  // namespace

// ---- field properties ----

bool CTrnForm::GetItemPropertyInfo(int16_t item, std::string* definition, std::vector<bool>* on) {
  const tPropertyMenu menu = MenuOf(item, transType);
  if (menu == tPropertyMenu::kNone) return false;
  auto validated = [&] {
    auto* field = dynamic_cast<CXEditText*>(GetPane(item));
    return field && field->validationList && HasValidation(field->validationList);
  };
  auto dontTabInto = [&] {
    tTransSettingId id;
    return DontTabIntoSetting(item, isOrder, &id) && ReadTransSetting(id) != 0;
  };
  auto remembers = [&] {
    tTransSettingId id;
    return RememberValueSetting(item, &id) && ReadTransSetting(id) != 0;
  };
  std::string text;
  std::vector<bool> states;
  switch (menu) {
    case tPropertyMenu::kValidation:
      text = kValidationMenu;
      states = {validated()};
      break;
    case tPropertyMenu::kDate:
      text = isOrder ? kOrderDateMenu : kDateMenu;
      states = {!dontTabInto(), ReadTransSetting(isOrder ? tTransSettingId::kAlwaysTodayOrderDate
                                                         : tTransSettingId::kAlwaysTodayDate) == 0};
      break;
    case tPropertyMenu::kTab:
      text = kTabMenu;
      states = {!dontTabInto()};
      break;
    case tPropertyMenu::kTabRemember:
      text = kRememberMenu;
      states = {!dontTabInto(), remembers()};
      break;
    case tPropertyMenu::kTabRememberValidation:
      text = kValidatedMenu;
      states = {!dontTabInto(), remembers(), validated()};
      break;
    case tPropertyMenu::kNone: return false;
  }
  if (definition) *definition = text;
  if (on) *on = states;
  return true;
}

void CTrnForm::ItemPropertyChanged(int16_t item, int16_t pair, bool on) {
  const tPropertyMenu menu = MenuOf(item, transType);
  if (menu == tPropertyMenu::kNone) return;
  // The validation list is the record form's own business, kept per user.
  if (pair == 2 || (menu == tPropertyMenu::kValidation && pair == 0)) {
    CRForm::ItemPropertyChanged(item, 0, on);
    return;
  }
  if (menu == tPropertyMenu::kValidation) return;
  tTransSettingId id;
  if (pair == 1) {
    if (menu == tPropertyMenu::kDate)
      WriteTransSetting(isOrder ? tTransSettingId::kAlwaysTodayOrderDate : tTransSettingId::kAlwaysTodayDate, !on);
    else if (menu != tPropertyMenu::kTab && RememberValueSetting(item, &id))
      WriteTransSetting(id, on);
    return;
  }
  if (pair != 0 || !DontTabIntoSetting(item, isOrder, &id)) return;
  WriteTransSetting(id, !on);
  // Tab follows the change at once.
  if (std::find(std::begin(kPropertyPopups), std::end(kPropertyPopups), item) != std::end(kPropertyPopups)) {
    if (CPane* popup = GetPane(item)) popup->wantsFocus = on ? kFocusText : kFocusNone;
  } else if (auto* field = dynamic_cast<CXEditText*>(GetPane(item))) {
    field->SetMode(on ? (field->GetMode() & ~kDontTabIntoMode) : (field->GetMode() | kDontTabIntoMode));
  }
}

// ---- balloons ----

void CTrnForm::ShowItemBalloon(int16_t item) {
  switch (item) {
    case kPOProcess: ShowItemStrBalloon(item, kBalloonList, 10); return;
    case kSOProcess: ShowItemStrBalloon(item, kBalloonList, 9); return;
    case kQUProcess: ShowItemStrBalloon(item, kBalloonList, 8); return;
    default: CRForm::ShowItemBalloon(item);
  }
}

std::string CTrnForm::LoadHelpText(int16_t list, int16_t item) {
  if (list == kForm) {
    Str255 text;
    GetBundleString(text, list, item);
    if (text[0]) return PToStd(text);
  }
  return CRForm::LoadHelpText(list, item);
}

// ---- keys ----

void CTrnForm::DoKeyDown(int key, CMachineEvent* event) {
  const bool command = event && event->ModifierKeyWasDown(cmdKey);
  const bool control = event && event->ModifierKeyWasDown(controlKey);
  if (key == kDownArrowChar && command) {
    // Opens what the keyboard is in, as the field's own open button does.
    const int16_t active = FindActiveItemID();
    switch (active) {
      case kName: ItemHit(kNameIcon); return;
      case kFreightCode: ItemHit(90); return;
      case kJournalAccount: ItemHit(kOpenAccount); return;
      case kJournalProduct: ItemHit(kOpenProduct); return;
      case kPayMethod:
        ItemHit(kBankDetails);
        GoToField(kPayMethod);
        return;
      case kDescription: DoCommand(kOpenCellCommand); return;
      default:
        if (payingInvoices) ItemHit(60);
        return;
    }
  }
  if (key == kTabChar && command) {
    // The field being edited is left first; one that will not be left keeps the keyboard.
    const int16_t active = FindActiveItemID();
    if (active >= 1 && active <= itemCount && KindOf(active) == kItemEditText) {
      MFormField* field = EditText(active);
      if (field && !field->ExitField()) return;
      if (!ExitTextField(active)) return;
    }
    CEdList* list = payingInvoices && invoiceEdList ? invoiceEdList : detailEdList;
    if (list && list->grid) list->grid->GoToNextCell();
    return;
  }
  if (key == kEscapeChar && !command && !control && Trans() && Trans()->IsPosted()) {
    // A posted transaction is only shown: Escape closes it, asking first about a changed
    // due date or note as a close does.
    Close(false);
    return;
  }
  if (control && key >= '1' && key <= '8') {
    // The type tool's items by number; its sixth item is passed by.
    CMenuToolIcon* tool = TypeTool();
    if (!tool || !tool->enabled) return;
    const int16_t item = int16_t(key <= '5' ? key - '0' : key - '0' + 1);
    if (item > int16_t(tool->itemCommands.size())) return;
    tool->PSetDfltItem(item);
    DoCommand(tool->itemCommands[size_t(item - 1)]);
    return;
  }
  CRForm::DoKeyDown(key, event);
}

void CTrnForm::PreferenceChanged(bool marginPreference) {
  if (!marginPreference) return;
  if (TransOption(tTransSettingId::kShowMargins)) SumColumns();
  ItemHit(47);
}

// ---- the address panel ----

void CTrnForm::ShowAddressPanel(bool show, bool turning) {
  CPane* expand = GetPane(kExpand);
  if (!expand || show == expanded) return;
  auto* disclosure = dynamic_cast<CXOButton*>(expand);
  const unsigned char noTitle[1] = {0};
  auto setIcon = [&](int16_t icon) {
    if (disclosure) disclosure->SetPushButtonIcon(icon, noTitle);
  };
  // The middle picture is seen for one redraw.
  if (turning) {
    setIcon(kTurningIcon);
    if (window) window->Update();
  }
  setIcon(show ? kOpenIcon : kClosedIcon);
  const LongRect band{expand->vLocation + expand->height + 3, 0,
                      expand->vLocation + expand->height + 3 + kAddressPanelHeight, 0};
  if (show) {
    {
      HoldPanes hold(this, {kMailing, kDelivery, kOwnMailing, kOwnDelivery, 111});
      InsertSpace(band);
    }
    LayOutLists(detailEdList, invoiceEdList, listSlack, true);
    HideItem(kToFrom);
    HideItem(kToFromLabel);
    ShowItem(kOwnMailing);
    ShowItem(kOwnDelivery);
    for (int16_t item : {kMailing, kDelivery}) {
      if (auto* field = dynamic_cast<CXEditText*>(GetPane(item))) field->SetMode(field->GetMode() & ~kGrowingMode);
      GrowPane(GetPane(item), kAddressPanelHeight);
      ShowItem(item);
    }
    ShowItem(111);
    expanded = true;
    return;
  }
  ShowItem(kToFrom);
  ShowItem(kToFromLabel);
  for (int16_t item : {int16_t(kMailing), int16_t(kDelivery), int16_t(kOwnDelivery), int16_t(kOwnMailing), int16_t(111)}) HideItem(item);
  for (int16_t item : {kMailing, kDelivery}) GrowPane(GetPane(item), -kAddressPanelHeight);
  {
    HoldPanes hold(this, {kMailing, kDelivery, kOwnMailing, kOwnDelivery, 111});
    RemoveSpace(band);
  }
  LayOutLists(detailEdList, invoiceEdList, listSlack, extraRowLevel > 0);
  expanded = false;
}

// ---- the rows of custom fields ----

void CTrnForm::LayOutCustomRows() {
  for (int16_t item : kExtraFieldsLayer) SetItemVisibility(item, extraLayerShown);
  if (expandLevel == extraRowLevel) return;
  const int32_t delta = (expandLevel - extraRowLevel) * kCustomRowHeight;
  CPane* gross = GetPane(kGross);
  if (!gross) return;
  const int32_t top = gross->vLocation - 3;
  const LongRect band{top, 0, top + std::abs(delta), 0};
  {
    HoldPanes hold(this, {});
    hold.Hold(this, std::begin(kCustomRowItems), std::end(kCustomRowItems));
    if (delta > 0)
      InsertSpace(band);
    else
      RemoveSpace(band);
    LayOutLists(detailEdList, invoiceEdList, listSlack, expanded || expandLevel > 0);
    for (int16_t item : {21, 22, 23, 81, 82, 83}) SetItemVisibility(item, expandLevel > 0);
    for (int16_t item : {24, 25, 26, 27, 28, 125, 126, 127, 128, 129}) SetItemVisibility(item, expandLevel == 2);
    extraRowLevel = int8_t(expandLevel);
    HideItem(kPriceLevel);
  }
}

bool CTrnForm::DoExpansionCommand(int32_t command) {
  if (command < kFirstExpansionCommand || command > kLastExpansionCommand) return false;
  const int32_t level = command - kFirstExpansionCommand;
  expandLevel = int16_t(std::max(0, level - 1));
  extraLayerShown = level > 0;
  ItemHit(kExpansionHit);
  return true;
}

void CTrnForm::DelegateLayoutTool() {
  auto* bar = dynamic_cast<CToolbar*>(toolbar);
  if (auto* tool = bar ? dynamic_cast<CMenuToolIcon*>(bar->GetToolByIconId(kLayoutToolIcon)) : nullptr)
    tool->SetDelegate(this, kLayoutToolKey);
}

void CTrnForm::AboutToPopToolMenu(const char* key, platform::Menu* menu) {
  if (!menu || !key || std::strcmp(key, kLayoutToolKey) != 0) {
    CRForm::AboutToPopToolMenu(key, menu);
    return;
  }
  CheckMachineMenuItem(menu, int16_t((extraLayerShown ? 1 : 0) + extraRowLevel + 1), 1);
}

// ---- growth for scripts' items ----

void CTrnForm::ExpandWindow(int32_t width) {
  // The top band follows the new width; everything lower keeps its place and size.
  ResizeWindowHolding(width, kTopBand);
}

bool CTrnForm::OwnsList(const CPane* list) const {
  if (list && payingInvoices && invoiceCount > 0 && invoiceEdList && list == invoiceEdList->grid) return true;
  return CRForm::OwnsList(list);
}

// ---- the name icon ----

void CTrnForm::ShowNameColour(int16_t colour) {
  auto* icon = dynamic_cast<CPicture*>(GetPane(kNameIcon));
  if (!icon) return;
  const std::string name = "ICON" + std::to_string(1135 + 100 * (colour & 7));
  if (name == icon->placeholder && !icon->HavePic()) return;
  icon->ForgetPic();
  std::snprintf(icon->placeholder, sizeof icon->placeholder, "%s", name.c_str());
  icon->Refresh();
}
