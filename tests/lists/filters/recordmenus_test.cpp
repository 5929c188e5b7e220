// Menus built from records, on the sample company with a few accounts of its own added: the
// bank accounts each predicate lists and the fallback past header and "~" accounts, the
// control accounts of a currency and theirs, the stock locations, the contact roles with
// their ticks, and the company's address line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/sample_company.h"
#include "app/shell/appresources.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/forms/xpopup.h"
#include "lists/filters/recordmenus.h"
#include "lists/search/dosearch.h"
#include "lists/stringlist.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/business/names.h"
#include "platform/menu.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

// Menu items are numbered from 1, so the loop runs up to and including PCountMItems(); an empty
// menu gives an empty vector.
std::vector<std::string> PopupItems(CPopup* popup) {
  std::vector<std::string> items;
  for (int16_t n = 1; n <= popup->PCountMItems(); ++n) items.push_back(popup->MenuItemText(n));
  return items;
}

std::vector<std::string> ListTexts(CStringList* list) {
  std::vector<std::string> texts;
  for (int32_t n = 1; n <= list->Count(); ++n) texts.push_back(list->Text(n));
  return texts;
}

// Takes a ";"-joined menu string apart for comparison with PopupItems. "1100;1130;~1120" is cut at
// offsets 4 and 9, and what follows the last ";" is pushed after the loop.
std::vector<std::string> Split(const std::string& menu) {
  std::vector<std::string> items;
  // Without this return an empty string would come back as one empty item, not as an empty menu.
  if (menu.empty()) return items;
  size_t start = 0;
  for (size_t end; (end = menu.find(';', start)) != std::string::npos; start = end + 1)
    items.push_back(menu.substr(start, end - start));
  items.push_back(menu.substr(start));
  return items;
}

class RecordMenus : public ::testing::Test {
 protected:
  // The schema, session hooks and search engine are put in place before the sample company is
  // opened. The bank filter variables are globals, so they are emptied here lest one test's choice
  // narrow the next test's menus.
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    InstallSessionHooks();
    InstallSearchEngine();
    ASSERT_TRUE(OpenSampleCompany(folder.Path("Dova Widgets.quillstack")));
    one_bank[0] = 0;
    sBank_Currency[0] = 0;
    sBank_Currency_Index = 0;
  }
  // GoogleTest runs TearDown even when an ASSERT in SetUp failed, so the document is closed only
  // if one was really opened.
  void TearDown() override {
    for (CPopup* popup : popups) delete popup;
    DisposeSearchCache();
    if (DocumentIsOpenHere()) CloseOpenDocument();
    InstallAppResources(nullptr, 0);
  }

  // The fixture owns the pop-ups until TearDown. The vector holds pointers, so a pop-up handed out
  // earlier stays valid when the vector grows.
  CPopup* NewPopup() { return popups.emplace_back(new CPopup); }

  // An account beside the sample's: System as given, Flags, Currency.
  void AddAccount(const std::string& code, const char (&system)[3], int16_t flags, const std::string& currency = "",
                  const std::string& description = "Added") {
    CSelection* sel = CSelection::New(kAccountFile, "");
    auto* account = static_cast<CAccount*>(MakeNativeRecord(kAccountFile));
    account->IRecord(sel);
    account->New();
    account->SetText(CAccount::kCode, std::string_view(code));
    account->SetText(CAccount::kDescription, std::string_view(description));
    account->SetText(CAccount::kCurrency, std::string_view(currency));
    // The parameter's type, a reference to char[3], admits only a two-letter literal with its
    // terminating zero; any other length fails to compile.
    account->SetTwoLetter(CAccount::kSystem, TwoLetterCode(system));
    account->SetShort(CAccount::kFlags, flags);
    account->Write();
    account->Dispose();
  }
  // Sets an existing account's Flags.
  void SetAccountFlags(const std::string& code, int16_t flags) {
    CSelection* sel = CSelection::New(kAccountFile, "");
    CRecord* account = MakeNativeRecord(kAccountFile);
    account->IRecord(sel);
    Str255 p;
    StdToP(code, p);
    sel->SearchRaw(kSearchNew, CAccount::kCode, kRelEqual, p, nullptr);
    // The code must match exactly one account, since index 0 of the selection is then read and
    // overwritten.
    ASSERT_EQ(sel->RecordsInSelection(), 1) << code;
    ASSERT_TRUE(account->ReadAtIndex(0));
    account->SetShort(CAccount::kFlags, flags);
    account->Write();
    account->Dispose();
  }
  // Items of every list share one file: field 4 holds the name of the list and field 5 the item's
  // text.
  void AddListItem(const std::string& list, const std::string& item) {
    CSelection* sel = CSelection::New(kListsFile, "");
    CRecord* record = MakeNativeRecord(kListsFile);
    record->IRecord(sel);
    record->New();
    record->SetText(4, std::string_view(list));
    record->SetText(5, std::string_view(item));
    record->Write();
    record->Dispose();
  }
  void SetCompany(const char* name, const char* addr1, const char* addr2, const char* phone) {
    gGlobals.SetText(7, gtext::kName, name);
    gGlobals.SetText(7, gtext::kAddr1, addr1);
    gGlobals.SetText(7, gtext::kAddr2, addr2);
    gGlobals.SetText(7, gtext::kPhone, phone);
  }

  TempFolder folder{"recordmenus"};
  std::vector<CPopup*> popups;
};

// This is the top bit of the 16-bit Flags, which is the sign bit of an int16_t; hence the cast,
// and a value of -32768.
constexpr int16_t kHeader = int16_t(0x8000);

TEST_F(RecordMenus, EachPredicateListsItsBankAccountsAndFallsBackPastHiddenOnes) {
  // The added accounts differ in flags, currency, "~" prefix or system, so that each predicate has
  // something to leave out. 1060 is no "BK" account and must appear in none of the lists.
  AddAccount("1015", "BK", 2, "", "Undeposited Funds");
  AddAccount("1020", "BK", 1, "USD", "US Dollar Account");
  AddAccount("~1030", "BK", 0, "", "Old Account");
  AddAccount("1040", "BK", kHeader, "", "Banks");
  AddAccount("~1050", "BK", 0, "EUR", "Old Euro Account");
  AddAccount("1060", "CA", 0, "", "Petty Cash");

  // The predicates take no arguments from the test: oneBank and currency reach them through the
  // globals one_bank and sBank_Currency. Both are set for every case, so an empty string here also
  // clears what the case before left behind.
  struct Case {
    const char* name;
    tBankPredicate predicate;
    const char* oneBank;
    const char* currency;
    std::vector<std::string> codes;
  } cases[] = {
      {"no predicate: no currency of its own", nullptr, "", "", {"1000", "1015"}},
      {"real banks", RealBank_Proc, "", "", {"1000"}},
      {"unbanked", UnBanked_Proc, "", "", {"1015"}},
      {"all currencies", AllCurrencies_Proc, "", "", {"1000", "1010", "1020"}},
      {"all currencies and unbanked", AllCurrenciesAndUnbanked_Proc, "", "", {"1000", "1010", "1015", "1020"}},
      {"reconciled", Reconcile_Proc, "", "", {"1000", "1015"}},
      {"a currency, letter case ignored", Currency_Proc, "", "usd", {"1010", "1020"}},
      {"a currency's real banks", Currency_RealBank_Proc, "", "USD", {"1010", "1020"}},
      {"one bank", OneBank_Proc, "1015", "", {"1015"}},
      {"one bank: \"~\" is not narrowed", OneBank_Proc, "~1030", "", {"~1030"}},
      // Nothing left after the narrowing: sought again among all bank accounts.
      {"one bank, a header account", OneBank_Proc, "1040", "", {"1040"}},
      {"only a \"~\" account in the currency", Currency_Proc, "", "EUR", {"~1050"}},
      {"nothing at all", Currency_Proc, "", "GBP", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StdToP(c.oneBank, one_bank);
    StdToP(c.currency, sBank_Currency);
    CPopup* popup = NewPopup();
    // The call fills the pop-up and returns the account codes in the same order, so the two counts
    // must agree. For "GBP" even the second search finds nothing, and both are empty. The caller
    // disposes of the list.
    CStringList* codes = MakeBankMenuList(popup, c.predicate);
    EXPECT_EQ(ListTexts(codes), c.codes);
    EXPECT_EQ(popup->PCountMItems(), int16_t(c.codes.size()));
    codes->Dispose();
  }
}

TEST_F(RecordMenus, BankItemsShowTheBalanceTheDefaultBankAndTheCurrencysItem) {
  AddAccount("1020", "BK", 0, "USD", "US Dollar Account");
  // Code 1005 sorts between 1000 and 1010, which makes the default bank item 2; a menu that simply
  // selected its first item would fail. The description carries characters that have a meaning in
  // menu strings.
  AddAccount("1005", "BK", 0, "", "Savings; (old)");
  gGlobals.SetText(6, gtext::kPreferredBank, "1005");
  // AllCurrencies_Proc does not narrow by this currency; here it only decides which position is
  // recorded in sBank_Currency_Index.
  StdToP("USD", sBank_Currency);
  CPopup* popup = NewPopup();
  CStringList* codes = MakeBankMenuList(popup, AllCurrencies_Proc);
  EXPECT_EQ(ListTexts(codes), (std::vector<std::string>{"1000", "1005", "1010", "1020"}));
  codes->Dispose();
  const auto items = PopupItems(popup);
  // An ASSERT, because the lines below index items 0 to 3.
  ASSERT_EQ(items.size(), 4u);
  // The sample's bank balance this period; a description's ";" and "(" stay text.
  Str255 none = {0}, balance;
  EXPECT_EQ(items[0], "1000: Cheque Account: " + PToStd(FormatCurrency(8984.70, none, 3, balance)));
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // balance after it open.
  EXPECT_EQ(items[1].rfind("1005: Savings; (old): ", 0), 0u) << items[1];
  // In a Mac menu string "(" disables an item and ";" begins another. The item being enabled, and
  // the count being four, show that both were taken literally.
  EXPECT_TRUE(popup->PGetMenuHandle()->Item(2)->enabled);
  // The sample's own US dollar bank is the currency's first.
  EXPECT_EQ(items[2].rfind("1010: ", 0), 0u) << items[2];
  EXPECT_EQ(items[3].rfind("1020: US Dollar Account: ", 0), 0u) << items[3];
  EXPECT_EQ(popup->PGetDfltItem(), 2);  // the default bank
  // 1010 stands third among 1000, 1005, 1010 and 1020, and 1020 in the same currency does not
  // replace it.
  EXPECT_EQ(sBank_Currency_Index, 3);

  // A default bank the menu does not list selects the first item.
  StdToP("USD", sBank_Currency);
  CPopup* foreign = NewPopup();
  codes = MakeBankMenuList(foreign, Currency_Proc);
  EXPECT_EQ(ListTexts(codes), (std::vector<std::string>{"1010", "1020"}));
  EXPECT_EQ(foreign->PGetDfltItem(), 1);
  codes->Dispose();
}

// The expected menu is a string of codes joined by ";", and an empty string means that no account
// qualifies.
TEST_F(RecordMenus, ControlAccountsOfACurrencyAndTheirFallback) {
  struct Case {
    const char* name;
    const char* currency;
    bool receivables;
    const char* menu;
  };
  const Case sample[] = {
      {"local receivables", "", true, "1100"},
      {"foreign receivables", "USD", true, "1110"},
      {"local payables", "", false, "2000"},
      {"no payables in that currency", "USD", false, ""},
  };
  // The trace is set inside the lambda, so a failure names its case whichever of the two tables it
  // came from.
  auto check = [](const Case& c) {
    SCOPED_TRACE(c.name);
    Str255 currency;
    StdToP(c.currency, currency);
    EXPECT_EQ(Serverside_ARAP_Menu(currency, c.receivables ? TwoLetterCode("AR") : TwoLetterCode("AP")), c.menu);
  };
  for (const Case& c : sample) check(c);

  // Every local receivables account a header or hidden: all of them are offered, the
  // foreign one (still usable) not among them; hidden payables beside a usable one stay out.
  SetAccountFlags("1100", kHeader);
  AddAccount("~1120", "AR", 0);
  AddAccount("1130", "AR", kHeader);
  AddAccount("~2010", "AP", 0);
  AddAccount("2020", "AP", 0);
  // "~1120" was added before 1130 yet comes last: the menu is ordered by code, and "~" sorts after
  // the digits. 2000 and 2020 are usable, so payables need no fallback and "~2010" stays out.
  const Case fallback[] = {
      {"local receivables, all hidden", "", true, "1100;1130;~1120"},
      {"foreign receivables", "USD", true, "1110"},
      {"local payables", "", false, "2000;2020"},
  };
  for (const Case& c : fallback) check(c);

  CPopup* receivables = NewPopup();
  CPopup* payables = NewPopup();
  Str255 local = {0};
  // One call fills both pop-ups, and an empty currency stands for the local one. The items must be
  // the same codes, in the same order, as the strings checked above.
  Build_ARAP_Menus(local, receivables, payables);
  EXPECT_EQ(PopupItems(receivables), Split("1100;1130;~1120"));
  EXPECT_EQ(PopupItems(payables), Split("2000;2020"));
}

TEST_F(RecordMenus, StockLocationsAreTheListsNonEmptyItemsInOrder) {
  // The items are added out of alphabetical order and with an empty one among them, so sorting and
  // skipping both show in the result. The "Colours" and "Lists" entries lie in the same file and
  // must not leak into the menu.
  for (const char* item : {"Shelf B", "Annex", "", "Yard"}) AddListItem("Stock Locations", item);
  AddListItem("Colours", "Blue");
  AddListItem("Lists", "Colours");
  platform::Menu menu;
  // An item already in the menu must stay first: locations are appended after it.
  menu.Append("Current");
  BuildLocationMenu(&menu);
  std::vector<std::string> items;
  for (int16_t n = 1; n <= menu.Count(); ++n) items.push_back(menu.Item(n)->text);
  EXPECT_EQ(items, (std::vector<std::string>{"Current", "Annex", "Shelf B", "Yard"}));
}

// A role's position in the ";" list is its bit in the mask: Payables is bit 0, Receivables bit 1,
// CEO bit 2. So 0b101 gives "Payables, CEO".
TEST_F(RecordMenus, ContactRolesNameTheMaskAndTickItsItems) {
  gGlobals.SetText(6, gtext::kContactRoles, "Payables;Receivables;CEO;;");
  gGlobals.SectionsToModel();

  struct Case {
    int16_t mask;
    const char* names;
  } cases[] = {
      {0, ""},
      {0b101, "Payables, CEO"},
      {0b10, "Receivables"},
      {0b111, "Payables, Receivables, CEO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    Str255 names;
    GetContactRoleName(c.mask, names);
    EXPECT_EQ(PToStd(names), c.names);

    CPopup* popup = NewPopup();
    BuildCheckedContactRolesPopup(popup, c.mask);
    // The trailing ";" make no items.
    EXPECT_EQ(PopupItems(popup),
              (std::vector<std::string>{c.mask ? c.names : "None Specified", "(-", "Payables", "Receivables", "CEO"}));
    EXPECT_TRUE(popup->PGetMenuHandle()->Item(2)->separator);
    // Item 1 is the summary and item 2 the separator, so roles start at item 3 and item n answers
    // to bit n - 3. Mask 0b10 ticks item 4 alone.
    for (int16_t item = 3; item <= 5; ++item)
      EXPECT_EQ(popup->PGetMenuHandle()->Item(item)->checked, (c.mask & (1 << (item - 3))) != 0) << item;
    // Built again over the same pop-up: only item 1 and the ticks change.
    BuildCheckedContactRolesPopup(popup, 0b100);
    // Appending again would have given ten items. Mask 0b100 leaves only bit 2, so item 5 is
    // ticked and item 1 reads "CEO".
    EXPECT_EQ(popup->PCountMItems(), 5);
    EXPECT_EQ(popup->MenuItemText(1), "CEO");
    EXPECT_TRUE(popup->PGetMenuHandle()->Item(5)->checked);
    EXPECT_FALSE(popup->PGetMenuHandle()->Item(3)->checked);
  }

  CPopup* plain = NewPopup();
  // The plain version has neither summary nor separator, so its roles begin at item 1.
  BuildContactRolesPopup(plain);
  EXPECT_EQ(PopupItems(plain), (std::vector<std::string>{"Payables", "Receivables", "CEO"}));
}

TEST_F(RecordMenus, TheCompanysAddressOnOneLine) {
  Str255 comma, line;
  StdToP(", ", comma);
  AddressString(line, comma);
  EXPECT_EQ(PToStd(line), "Dova Widgets, 14 Harbour Lane, Port Dova. Ph. 555 0142");

  // An empty address line is dropped together with its separator. The phone follows after ". Ph. "
  // instead of the separator, and only if something precedes it: a phone alone gives an empty
  // line. An empty name still leaves the separator before the first address.
  struct Case {
    const char *name, *addr1, *addr2, *phone, *separator, *line;
  } cases[] = {
      {"Dova", "1 Lane", "Town", "", ", ", "Dova, 1 Lane, Town"},
      {"Dova", "", "Town", "555", " - ", "Dova - Town. Ph. 555"},
      {"Dova", "1 Lane", "", "", "\r", "Dova\r1 Lane"},
      {"", "", "", "555", ", ", ""},
      {"", "1 Lane", "", "555", ", ", ", 1 Lane. Ph. 555"},
  };
  for (const Case& c : cases) {
    SetCompany(c.name, c.addr1, c.addr2, c.phone);
    Str255 separator;
    StdToP(c.separator, separator);
    AddressString(line, separator);
    EXPECT_EQ(PToStd(line), c.line) << c.name << "|" << c.addr1 << "|" << c.addr2;
  }

  // The longest company details and separator fill a P-string and stop there.
  const std::string name(79, 'N'), address(39, 'A'), phone(21, '5');
  SetCompany(name.c_str(), address.c_str(), address.c_str(), phone.c_str());
  Str255 separator;
  StdToP(std::string(60, '-'), separator);
  AddressString(line, separator);
  // The first byte is the length, at most 255. The parts would need more: 79 + 60 + 39 + 60 + 39
  // is already 277 before the phone, so the cut falls within the second address.
  EXPECT_EQ(line[0], 255);
  EXPECT_EQ(PToStd(line).substr(0, 79 + 60), name + std::string(60, '-'));
}

TEST_F(RecordMenus, SelectionsBecomeMenusAndListsAndSetsPickTheirStrings) {
  CSelection* sel = CSelection::New(kAccountFile, "");
  CRecord* account = MakeNativeRecord(kAccountFile);
  account->IRecord(sel);
  sel->Search(kSearchNew, CAccount::kSystem, kRelEqual, int(TwoLetterCode("AR")));
  // The menu and list builders below take the records in the order of the selection, so sorting by
  // code is what puts 1100 before 1110.
  sel->SortByKey(sel->KeyNumber(CAccount::kCode), kAscending);

  CPopup* popup = NewPopup();
  popup->PAppendMenu("First");
  SelectionToMenu(account, CAccount::kDescription, popup);
  EXPECT_EQ(PopupItems(popup),
            (std::vector<std::string>{"First", "Accounts Receivable", "Accounts Receivable US$"}));
  EXPECT_EQ(SelectionToMenuString(account, CAccount::kCode), "1100;1110");

  CStringList* list = SelectionToList(account, CAccount::kCode);
  // The descriptions go after the codes already in the list, giving four strings that the set
  // below refers to by position.
  AppendSelToList(list, account, CAccount::kDescription);
  EXPECT_EQ(ListTexts(list),
            (std::vector<std::string>{"1100", "1110", "Accounts Receivable", "Accounts Receivable US$"}));
  account->Dispose();

  // Positions of the used strings, letter case ignored; a string not in the list is none.
  CStringList* used = new CStringList;
  used->IStringList();
  for (const char* text : {"accounts receivable", "1110", "9999"}) {
    Str255 p;
    StdToP(text, p);
    used->AddString(p);
  }
  CSet* set = new CSet;
  set->ISet(list->Count());
  // Position 0 is selected beforehand and "1100" is not a used string, so a final count of two
  // proves that old selections are cleared.
  set->Select(0);
  SelectUsedStrings(list, used, set);
  EXPECT_EQ(set->PopCount(), 2);
  // Set positions count from 0, whereas list positions count from 1: 1 is "1110" and 2 is
  // "Accounts Receivable". The "US$" description at 3 is not selected, so whole strings are
  // compared, not beginnings.
  EXPECT_TRUE(set->Test(1));
  EXPECT_TRUE(set->Test(2));
  // The list itself is cut down to the selected strings, which keep their order in the list and
  // not that of the used strings.
  UseSelectedStrings(list, set);
  EXPECT_EQ(ListTexts(list), (std::vector<std::string>{"1110", "Accounts Receivable"}));
  set->Dispose();
  used->Dispose();
  list->Dispose();
}

}  // namespace
}  // namespace qs_test
