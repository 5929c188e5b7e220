// Popups filled from the model: payment methods, colours with their images, tax codes and
// currencies from a real document, and period popups of two open forms following a
// period that opens.
#include "framework/forms/popupfillers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "framework/views/appimages.h"
#include "framework/controls_fixture.h"
#include "model/records/enumfields.h"
#include "model/document/docsettings.h"
#include "model/document_fixture.h"
#include "model/document/documentservices.h"
#include "model/ledgers/offledger.h"
#include "model/ledgers/periodmenus.h"
#include "model/ledgers/periodops.h"
#include "model/ledgers/periods.h"
#include "model/recorddocument.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "support/pstr.h"

namespace qs_test {
namespace popupfillers_test {
namespace {

// Fills popups through the functions that forms use and reads the result back as plain lists of
// item titles. Fillers makes popups on one test form, and Document supplies a stored document for
// the lists that come from records. The functions take their data from globals such as
// gDocGlobals, gDocSettings, gPeriods and gTaxTab, so a test sets those up before filling and
// clears or unbinds them afterwards. Titles stay in the menu once made, which is why some tests
// read them after the data is gone. Menu items count from 1, the vectors compared with them from
// 0.
std::vector<std::string> Texts(CPopup& popup) {
  std::vector<std::string> texts;
  for (int16_t n = 1; n <= popup.PCountMItems(); ++n) texts.push_back(popup.MenuItemText(n));
  return texts;
}

// A real document beside the form tests' fixture.
class Document : public DocumentFixture {
 public:
  using DocumentFixture::SetUp;
  using DocumentFixture::TearDown;
  using DocumentFixture::Reopen;
  // The test framework leaves this function pure virtual. An empty body lets a test create a
  // Document as a local object, and the test must then call SetUp and TearDown itself.
  void TestBody() override {}
  CFileSys* File() { return fs; }
  // Returns a reference, so that what a test assigns lands in the fixture's own globals and not in
  // a copy.
  tDocGlobals& Globals() { return globals; }
};

class Fillers : public ControlsTest {
 protected:
  // Opens the form on first use and puts later popups on the same one. Semicolons in the
  // definition separate items, so "None;(-" starts the menu with two, and an empty definition
  // leaves it for the function under test to fill.
  CPopup& NewPopup(const std::string& definition) {
    if (!form) form = OpenControls();
    tTemplate entry{};
    entry.kind = kItemPopup;
    entry.rect = {20, 20, 40, 200};
    entry.flags = kItemFlagEnabled | kItemFlagVisible;
    StdToP(definition, entry.text);
    auto* popup = new CPopup;
    popup->IPopup(form->window, form, entry, 1);
    return *popup;
  }
  // The form stays null in a test that never calls NewPopup. It has to be disposed of before the
  // base class takes down what it runs on.
  void TearDown() override {
    if (form) form->Dispose();
    ControlsTest::TearDown();
  }
  RecordingForm* form = nullptr;
};

TEST_F(Fillers, CustomPaymentMethodsReadTheirDefaultsWhenUnnamed) {
  tDocGlobals globals;
  // Index 1 is the second custom method, so the name replaces "Method 6" and the other four keep
  // their default names.
  StdToP("Voucher", globals.payMethodNames[1]);
  gDocGlobals = &globals;
  CPopup& popup = NewPopup("None;(-");
  AppendCustomPaymeths(popup);
  // The global points at a local variable and is cleared as soon as the popup is filled.
  gDocGlobals = nullptr;
  EXPECT_EQ(Texts(popup), (std::vector<std::string>{"None", "(-", "Method 5", "Voucher", "Method 7",
                                                     "Method 8", "Method 9"}));
}

TEST_F(Fillers, AColourPopupNamesAndPicturesColoursOneToSeven) {
  tDocGlobals globals;
  StdToP("Ruby", globals.colourNames[3][1]);  // Product colour 2
  gDocGlobals = &globals;
  // This popup already has seven placeholder items, which get new titles in place. The accounts
  // popup has only its first two items, so there the colours are added. Colour 2 is item 4 in
  // both: "Ruby" for products, which have a name of their own for it, and still "Red" for
  // accounts.
  CPopup& products = NewPopup("None;(-;1;2;3;4;5;6;7");
  products.PSetDfltItem(5);
  SetPopupColours(products, 13);
  CPopup& accounts = NewPopup("None;(-");
  SetPopupColours(accounts, 0);
  gDocGlobals = nullptr;
  EXPECT_EQ(Texts(products), (std::vector<std::string>{"None", "(-", "Orange", "Ruby", "Magenta",
                                                        "Cyan", "Blue", "Green", "Brown"}));
  EXPECT_EQ(Texts(accounts)[3], "Red");
  // Item 5 was chosen before the colours were set, so filling the popup has moved the choice back
  // to the first item.
  EXPECT_EQ(products.PGetDfltItem(), 1);
  const auto& looks = products.NativeControlView()->ItemLooks();
  ASSERT_EQ(looks.size(), 9u);
  EXPECT_EQ(looks[0].image, nullptr);
  // Colours begin at item 3, after "None" and the divider. Item 3 therefore goes with
  // colour_icons[0] and with looks[2], since the native view's list counts from 0.
  for (int16_t item = 3; item <= 9; ++item) {
    EXPECT_EQ(products.PGetMenuHandle()->Item(item)->image, colour_icons[item - 3]);
    const AppImage* image = FindAppImage(colour_icons[item - 3]);
    ASSERT_TRUE(image) << colour_icons[item - 3];
    EXPECT_EQ(looks[size_t(item - 1)].image, image->data);
  }
}

TEST_F(Fillers, CurrenciesComeFromTheDocumentByNameAfterTheBase) {
  Document doc;
  doc.SetUp();
  // The codes are stored out of alphabetical order, so the sorted lists expected below cannot come
  // from the order of writing.
  for (const char* code : {"USD", "AUD", "EUR"}) {
    CSelection* selection = CSelection::New(kOffLedgerFile, "");
    auto* record = new COffLedger;
    record->IRecord(selection);
    record->SetText(COffLedger::kKind, std::string_view("CUR"));
    record->SetText(COffLedger::kName, std::string_view(code));
    selection->CreateAndWrite(record->ImageBuffer());
    record->Dispose();
    selection->Dispose();
  }
  doc.Reopen();
  StdToP("NZD", doc.Globals().baseCurrency);

  CPopup& single = NewPopup("");
  BuildCurrencyPopup(single, true);
  EXPECT_FALSE(single.IsVisible());  // filled, but hidden
  EXPECT_EQ(Texts(single), (std::vector<std::string>{"NZD", "(-", "AUD", "EUR", "USD"}));

  doc.Globals().multiCurrencyEnabled = true;
  CPopup& multi = NewPopup("");
  BuildCurrencyPopup(multi, true);
  EXPECT_TRUE(multi.IsVisible());
  SetCurrencyPopup(multi, P("EUR"));
  // With the base currency and the divider as items 1 and 2, AUD is item 3 and EUR item 4.
  EXPECT_EQ(multi.PGetDfltItem(), 4);
  Str255 code;
  GetCurrencyPopup(multi, code);
  EXPECT_EQ(PToStd(code), "EUR");
  // Lower case still finds the base currency at item 1. Reading it back gives an empty code, not
  // "NZD", and because the variable held "EUR" before, this also shows that it is written.
  SetCurrencyPopup(multi, P("nzd"));
  EXPECT_EQ(multi.PGetDfltItem(), 1);
  GetCurrencyPopup(multi, code);
  EXPECT_EQ(PToStd(code), "");
  CPopup& foreign = NewPopup("");
  BuildCurrencyPopup(foreign, false);
  EXPECT_EQ(Texts(foreign), (std::vector<std::string>{"AUD", "EUR", "USD"}));
  doc.TearDown();
}

TEST_F(Fillers, TaxMenusListTheCodesWithOrWithoutTheirNames) {
  Document doc;
  doc.SetUp();
  for (auto [code, name] : {std::pair{"E", "Exempt"}, std::pair{"G", "Goods; services"}}) {
    CSelection* selection = CSelection::New(kTaxRateFile, "");
    auto* rate = new CTaxRate;
    rate->IRecord(selection);
    rate->WCode(P(code));
    rate->WName(P(name));
    selection->CreateAndWrite(rate->ImageBuffer());
    rate->Dispose();
    selection->Dispose();
  }
  doc.Reopen();
  // Fills gTaxTab, from which the tax menus are made, so it must come after the rates are stored
  // and before MakeTaxMenu is called.
  BindDocumentServices(doc.File());
  ASSERT_TRUE(gTaxTab);
  CPopup& codes = NewPopup("");
  // A null separator lists the codes alone; a string is put between code and name.
  MakeTaxMenu(codes, nullptr);
  CPopup& named = NewPopup("");
  MakeTaxMenu(named, P(" - "));
  UnbindDocumentServices();
  doc.TearDown();
  EXPECT_EQ(Texts(codes), (std::vector<std::string>{"E", "G"}));
  // A name holding ";" stays one item: items are titled after they are made.
  EXPECT_EQ(Texts(named), (std::vector<std::string>{"E - Exempt", "G - Goods; services"}));
}

// Two forms show the open periods; a period opens through the periods' own operation.
TEST_F(Fillers, PeriodPopupsOfEveryFormFollowAPeriodThatOpens) {
  tDocSettings settings{};
  gDocSettings = &settings;
  tPerData block{};
  // The periods work on this local block, so the values assigned below reach them without another
  // call. They must be detached from it before the test returns.
  gPeriods.IPeriods(&block);
  block.PeriodsPerYear = 12;
  block.CurrentPeriod = 110;
  block.OpenCount = 3;
  block.ClosedCount = 1;
  block.AutoLock = 1;  // opening a period locks one more: the list starts one later
  for (int16_t n = 1; n <= 12; ++n) gPeriods.SetPerName(n, P("P" + std::to_string(n)));
  for (tPeriod p = 101; p <= 110; p = gPeriods.Offset(p, 1)) {
    int16_t slot = gPeriods.PerToBalIndex(p);
    block.OpenedDates[slot] = MakeDate(1, 1, 2023);
    block.EndDates[slot] = MakeDate(0, int16_t(4 + CPeriods::PMonthOf(p)), 2023);
  }
  RecordDocument doc;
  // Opening a period reaches the forms through this hook, so the popups could not follow if it
  // were not set.
  ASSERT_EQ(gRefreshWindows, RefreshFormPeriodPopups);

  RecordingForm* first = OpenControls();
  RecordingForm* second = OpenControls();
  std::vector<CPopup*> popups;
  for (CForm* each : {static_cast<CForm*>(first), static_cast<CForm*>(second)}) {
    auto* popup = Item<CPopup>(each, 13);
    popup->PDelAllItems();
    AppendUnlockedPerNames(*popup, false, false);
    popups.push_back(popup);
  }
  // Three periods are open and the current one is 110, so the list runs from 108 to 110.
  ASSERT_EQ(Texts(*popups[0]), (std::vector<std::string>{"P8", "P9", "P10"}));
  popups[0]->PSetDfltItem(2);  // P9
  popups[1]->PSetDfltItem(3);  // P10

  // The current period becomes 111 and the oldest open one is locked, so the list moves along by
  // one and keeps its length. P9 goes from item 2 to item 1 and P10 from item 3 to item 2; a popup
  // that kept its item number would now show a different period.
  ASSERT_TRUE(OpenPeriod(kOpenAsk));
  for (CPopup* popup : popups) {
    EXPECT_EQ(Texts(*popup), (std::vector<std::string>{"P9", "P10", "P11"}));
    EXPECT_EQ(popup->NativeControlView()->Items(), (std::vector<std::string>{"P9", "P10", "P11"}));
  }
  // Each still shows its period, at the period's new item.
  EXPECT_EQ(popups[0]->PGetDfltItem(), 1);
  EXPECT_EQ(popups[0]->MenuItemText(1), "P9");
  EXPECT_EQ(popups[1]->PGetDfltItem(), 2);
  EXPECT_EQ(popups[1]->MenuItemText(2), "P10");
  // The native view keeps its own value, which must agree with the popup's after the items have
  // been replaced.
  EXPECT_EQ(popups[1]->NativeControlView()->Value(), popups[1]->PGetDfltItem());
  // The periods with balances carry their year's icon, drawn by us and compiled in.
  CPopup& safe = NewPopup("");
  AppendSafePerNames(safe, 92);
  const auto& looks = safe.NativeControlView()->ItemLooks();
  ASSERT_FALSE(looks.empty());
  for (size_t i = 0; i < looks.size(); ++i) {
    const std::string& name = safe.PGetMenuHandle()->Item(int16_t(i + 1))->image;
    EXPECT_TRUE(name == "TY" || name == "LY" || name == "Y" || name == "EOTY" ||
                name == "EOLY" || name == "EOY")
        << name;
    EXPECT_NE(looks[i].image, nullptr) << name;
  }
  first->Dispose();
  second->Dispose();
  // The block and the settings are locals of this test, so the globals that point at them are
  // cleared before it ends.
  gPeriods.IPeriods(nullptr);
  gDocSettings = nullptr;
  gDocGlobals = nullptr;
}

}  // namespace
}  // namespace popupfillers_test
}  // namespace qs_test
