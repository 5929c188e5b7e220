// The transactions list's tab table and the rules the window draws from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transactions/list/transtabs.h"

namespace {

struct TabCase {
  int32_t command;
  int16_t listId;
  const char* newType;
  tTransTabSearch search;
};

TEST(TransListTabs, EachTabCommandHasItsListIdTypeAndSearch) {
  using S = tTransTabSearch;
  const TabCase cases[] = {
      {5900, 999, "CP", S::kType},         {5901, 955, "CR", S::kType},       {5902, 1003, "CI", S::kType},
      {5903, 1004, "DI", S::kType},        {5904, 1095, "JN", S::kType},      {5930, 1494, "??", S::kStatus},
      {5921, 1005, "??", S::kStatus},      {5922, 1001, "CI", S::kTypeStatus}, {5923, 1000, "DI", S::kTypeStatus},
      {5924, 1494, "??", S::kEnteredToday}, {5920, 1494, "??", S::kAll},       {5800, 1002, "??", S::kPeriod},
      {5806, 1002, "??", S::kPeriod},      {5780, 1002, "??", S::kYear},      {5786, 1002, "??", S::kYear},
      {5925, 1015, "QU", S::kFullType},    {5926, 1017, "SO", S::kFullType},  {5927, 1019, "SO", S::kFullType},
      {5928, 1016, "PO", S::kFullType},    {5929, 1016, "PO", S::kFullType},
  };
  for (const TabCase& c : cases) {
    const tTransTab* tab = FindTransTab(c.command);
    ASSERT_NE(tab, nullptr) << c.command;
    EXPECT_EQ(tab->listId, c.listId) << c.command;
    EXPECT_EQ(TransTypeText(tab->newType), c.newType) << c.command;
    EXPECT_EQ(tab->search, c.search) << c.command;
  }
  // These lie just outside the runs of tabs: 5806 and 5786 are found above, while the command
  // after each is not.
  EXPECT_EQ(FindTransTab(5807), nullptr);
  EXPECT_EQ(FindTransTab(5787), nullptr);
  EXPECT_EQ(FindTransTab(5899), nullptr);
}

TEST(TransListTabs, ColumnSetsForOpeningTheWindow) {
  // The column set is not simply the table's listId. 5787 and 5807 have no tab yet still get 1002,
  // and 999 starts at 5788 and 5808. Quotes and sales orders, 5925 and 5926, get 999 although
  // their tabs list 1015 and 1017.
  const std::pair<int32_t, int16_t> cases[] = {
      {5780, 1002}, {5787, 1002}, {5800, 1002}, {5807, 1002}, {5901, 955},  {5902, 1003}, {5903, 1004},
      {5904, 1095}, {5920, 1494}, {5924, 1494}, {5930, 1494}, {5921, 1005}, {5922, 1001}, {5923, 1000},
      {5900, 999},  {5926, 999},  {5925, 999},  {0, 999},     {5788, 999},  {5808, 999},
  };
  for (const auto& [command, listId] : cases) EXPECT_EQ(GetColsIDForTab(command), listId) << command;
}

TEST(TransListTabs, TheWindowStartsOnTheLastTabOfTypeOrStatusElseOnReceipts) {
  EXPECT_EQ(StartingTransCommand(5900), 5900);
  EXPECT_EQ(StartingTransCommand(5930), 5930);
  EXPECT_EQ(StartingTransCommand(5924), 5924);
  EXPECT_EQ(StartingTransCommand(5806), 5901);  // a period tab
  EXPECT_EQ(StartingTransCommand(5780), 5901);
  EXPECT_EQ(StartingTransCommand(0), 5901);
  EXPECT_EQ(StartingTransCommand(5931), 5901);
}

TEST(TransListTabs, SavedFiltersSeeTheViewAsTabSetAndTab) {
  EXPECT_EQ(TransFilterTabSet(0), 0);
  EXPECT_EQ(TransFilterTabSet(1), 2);
  EXPECT_EQ(TransFilterTabSet(2), 3);
  EXPECT_EQ(TransFilterTabSet(7), 0);
  for (int16_t tab = 0; tab < 5; ++tab) EXPECT_EQ(TransFilterTab(0, tab), tab);
  EXPECT_EQ(TransFilterTab(0, 5), 0);
  // The index is the tab and the value is what a saved filter sees: tab 0 gives 5 and tab 5 gives
  // 0, while 1 to 4 stay as they are.
  const int16_t byStatus[] = {5, 1, 2, 3, 4, 0};
  for (int16_t tab = 0; tab <= 5; ++tab) EXPECT_EQ(TransFilterTab(1, tab), byStatus[tab]) << tab;
  EXPECT_EQ(TransFilterTab(1, 6), 0);
  EXPECT_EQ(TransFilterTab(2, 3), 0);
  EXPECT_EQ(TransFilterTab(9, 1), 0);
}

TEST(TransListTabs, ScriptTabNamesReachTheirTabs) {
  // The match is exact to the letter case, so "receipts" gives 0. One leading folder is dropped,
  // as in "Transactions by Type/Receipts", but two are not, and 0 means that the name has no tab.
  const std::pair<const char*, int32_t> cases[] = {
      {"Payments", 5900},       {"Receipts", 5901},       {"Purchase Invoices", 5902}, {"Sales Invoices", 5903},
      {"Journals", 5904},       {"Unposted", 5930},       {"Posted", 5921},            {"Payable", 5922},
      {"Receivable", 5923},     {"Entered Today", 5924},  {"All", 5920},               {"Purchase Orders", 5928},
      {"Sales Orders", 5926},   {"Quotes", 5925},         {"Bought", 0},               {"Sold", 0},
      {"Transactions by Type/Receipts", 5901},            {"x/y/Posted", 0},           {"receipts", 0},
      {"", 0},
  };
  for (const auto& [name, command] : cases) EXPECT_EQ(TransTabCommandForName(name), command) << name;
}

TEST(TransListTabs, YearRowsAreTheYearsLessOneAtMostSeven) {
  // The result is held between 0 and 7: no years gives 0 and not -1, 8 gives 7, and 51 is cut to
  // 7, which fits the year commands 5780 to 5786.
  EXPECT_EQ(TransYearRowCount(0), 0);
  EXPECT_EQ(TransYearRowCount(1), 0);
  EXPECT_EQ(TransYearRowCount(2), 1);
  EXPECT_EQ(TransYearRowCount(8), 7);
  EXPECT_EQ(TransYearRowCount(51), 7);
}

TEST(TransListTabs, ANewTransactionFromAnAnyTypeTabTakesTheDefaultOrAReceipt) {
  const uint16_t any = kAnyTransType;
  auto code = [](const char* two) { return TransTypeCode(two[0], two[1]); };
  // A tab with its own type wins over the default. On an any-type tab the default is used when it
  // is among the eight types looped over below; SO is not, nor 0, nor the any type itself, and
  // these give CR.
  EXPECT_EQ(NewTransTypeFor(code("CP"), code("SO")), code("CP"));
  EXPECT_EQ(NewTransTypeFor(any, code("SO")), code("CR"));
  EXPECT_EQ(NewTransTypeFor(any, 0), code("CR"));
  EXPECT_EQ(NewTransTypeFor(any, any), code("CR"));
  for (const char* kept : {"CI", "CP", "CR", "DI", "DO", "JN", "PO", "QU"})
    EXPECT_EQ(NewTransTypeFor(any, code(kept)), code(kept)) << kept;
}

TEST(TransListTabs, MenusNameTheTypeOfTheTab) {
  auto code = [](const char* two) { return TransTypeCode(two[0], two[1]); };
  EXPECT_EQ(TransTypeWord(0, code("CI"), 5902), "Purchase Invoice");
  EXPECT_EQ(TransTypeWord(0, code("CR"), 5901), "Receipt");
  EXPECT_EQ(TransTypeWord(0, code("DI"), 5903), "Sales Invoice");
  EXPECT_EQ(TransTypeWord(0, code("JN"), 5904), "Journal");
  EXPECT_EQ(TransTypeWord(0, code("CP"), 5900), "Payment");
  EXPECT_EQ(TransTypeWord(1, kAnyTransType, 5920), "Transaction");
  EXPECT_EQ(TransTypeWord(1, code("CI"), 5922), "Purchase Invoice");
  EXPECT_EQ(TransTypeWord(1, code("DI"), 5923), "Sales Invoice");
}

TEST(TransListTabs, FoldersKeepTheirBits) {
  // These bits go into the saved folder setting, where a set bit marks a closed folder, so a
  // changed value would make old settings close the wrong one. Period is 8, not 4, and an unknown
  // name gives 0, which touches no bit.
  EXPECT_EQ(TransFolderBit("Transactions by Type"), 1u);
  EXPECT_EQ(TransFolderBit("Transactions by Status"), 2u);
  EXPECT_EQ(TransFolderBit("Transactions by Period"), 8u);
  EXPECT_EQ(TransFolderBit("Recent"), 16u);
  EXPECT_EQ(TransFolderBit("Reports"), 0u);
}

TEST(TransListBankTransfer, PaymentsAreCheckedOneByOne) {
  const tTransferPayment good{"CP", "P", "BOLT", "1100"};
  struct Case {
    std::vector<tTransferPayment> payments;
    int16_t message;
  };
  // Message 0 lets the payments through. "CPC" passes, so the type need not be exactly "CP". A
  // wrong type or the status "U" gives 200, an empty third field 199, and a fourth field that
  // differs from the other payment's gives 75.
  const Case cases[] = {
      {{good, {"CPC", "P", "LAND", "1100"}}, 0},
      {{good, {"CP", "U", "LAND", "1100"}}, 200},
      {{good, {"CI", "P", "LAND", "1100"}}, 200},
      {{good, {"CP", "P", "", "1100"}}, 199},
      {{good, {"CP", "P", "LAND", "1110"}}, 75},
      // The first fault met is the one told.
      {{{"CP", "P", "", "1100"}, {"DI", "P", "X", "1100"}}, 199},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckTransferPayments(c.payments), c.message);
  EXPECT_EQ(TransferCountWords(1), "one");
  EXPECT_EQ(TransferCountWords(3), "three");
  // The verb carries the noun's ending and is joined straight on to it: "payment" becomes "payment
  // has" for 1 and "payments have" for 2.
  EXPECT_EQ(TransferVerb(1), " has");
  EXPECT_EQ(TransferVerb(2), "s have");
}

TEST(TransListReorder, ReferencesJoinUpTo255BytesOnWholeReferences) {
  EXPECT_EQ(JoinOrderReferences({"SO1", "", "SO2"}), "SO1, SO2");
  EXPECT_EQ(JoinOrderReferences({}), "");
  std::vector<std::string> many(40, "SO-12345");  // 8 bytes each, 10 with the separator
  const std::string joined = JoinOrderReferences(many);
  EXPECT_LE(joined.size(), 255u);
  // 25 references take 25 * 8 + 24 * 2 = 248 bytes. A 26th would make 258, over the 255 a Pascal
  // string can hold, so it is left out whole instead of being cut.
  EXPECT_EQ(joined.size(), 25u * 10 - 2);  // 25 whole references
  EXPECT_EQ(joined.substr(joined.size() - 8), "SO-12345");
}

}  // namespace
