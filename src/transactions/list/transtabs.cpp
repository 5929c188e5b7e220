// The transactions list's tab table and the rules drawn from it.
#include "transactions/list/transtabs.h"

#include <algorithm>
#include <array>

#include "parser/intrinsics/textfns.h"

namespace {

using S = tTransTabSearch;
// Only the first two characters are read, so T("CI") packs to 0x4349, the form newType holds and
// the rules below compare with.
constexpr uint16_t T(const char* two) { return TransTypeCode(two[0], two[1]); }

// Each command stands in one row, so the lookups may stop at their first match. A row's text can
// be narrower than its newType: 5926 and 5927 both make an SO, but search for SOI and SOC. The
// array's size is fixed at 30, so it must change with the number of rows.
constexpr std::array<tTransTab, 30> kTransTabs{{
    {5900, 999, T("CP"), S::kType, "CP"},
    {5901, 955, T("CR"), S::kType, "CR"},
    {5902, 1003, T("CI"), S::kType, "CI"},
    {5903, 1004, T("DI"), S::kType, "DI"},
    {5904, 1095, T("JN"), S::kType, "JN"},
    {5930, 1494, kAnyTransType, S::kStatus, "U"},
    {5921, 1005, kAnyTransType, S::kStatus, "P"},
    {5922, 1001, T("CI"), S::kTypeStatus, "CII"},
    {5923, 1000, T("DI"), S::kTypeStatus, "DII"},
    {5924, 1494, kAnyTransType, S::kEnteredToday, ""},
    {5920, 1494, kAnyTransType, S::kAll, ""},
    {5800, 1002, kAnyTransType, S::kPeriod, ""},
    {5801, 1002, kAnyTransType, S::kPeriod, ""},
    {5802, 1002, kAnyTransType, S::kPeriod, ""},
    {5803, 1002, kAnyTransType, S::kPeriod, ""},
    {5804, 1002, kAnyTransType, S::kPeriod, ""},
    {5805, 1002, kAnyTransType, S::kPeriod, ""},
    {5806, 1002, kAnyTransType, S::kPeriod, ""},
    {5780, 1002, kAnyTransType, S::kYear, ""},
    {5781, 1002, kAnyTransType, S::kYear, ""},
    {5782, 1002, kAnyTransType, S::kYear, ""},
    {5783, 1002, kAnyTransType, S::kYear, ""},
    {5784, 1002, kAnyTransType, S::kYear, ""},
    {5785, 1002, kAnyTransType, S::kYear, ""},
    {5786, 1002, kAnyTransType, S::kYear, ""},
    {5925, 1015, T("QU"), S::kFullType, "QU"},
    {5926, 1017, T("SO"), S::kFullType, "SOI"},
    {5927, 1019, T("SO"), S::kFullType, "SOC"},
    {5928, 1016, T("PO"), S::kFullType, "POI"},
    {5929, 1016, T("PO"), S::kFullType, "POC"},
}};

struct NamedTab {
  std::string_view name;
  int32_t command;
};
// "Bought" and "Sold" name no tab; the order tabs answer to their own names.
constexpr NamedTab kTabNames[] = {
    {"Payments", 5900},       {"Receipts", 5901},         {"Purchase Invoices", 5902},
    {"Sales Invoices", 5903}, {"Journals", 5904},         {"Unposted", 5930},
    {"Posted", 5921},         {"Payable", 5922},          {"Receivable", 5923},
    {"Entered Today", 5924},  {"All", 5920},              {"Purchase Orders", 5928},
    {"Sales Orders", 5926},   {"Quotes", 5925},
};

}  // namespace

const std::vector<tTransTab>& TransTabs() {
  static const std::vector<tTransTab> tabs(kTransTabs.begin(), kTransTabs.end());
  return tabs;
}

// The pointer leads into the static vector, which is filled once and not changed, so callers may
// keep it.
const tTransTab* FindTransTab(int32_t command) {
  for (const tTransTab& tab : TransTabs())
    if (tab.command == command) return &tab;
  return nullptr;
}

int16_t GetColsIDForTab(int32_t command) {
  // The order tabs open as Payments do: their own sets come with their tab command.
  if ((command >= 5780 && command <= 5787) || (command >= 5800 && command <= 5807)) return 1002;
  // Unposted (5930) lies above the range, so it is answered here before the table is searched. The
  // order tabs 5925 to 5929 also leave here, with 999 instead of their table ids: 5926 gives 999,
  // not 1017.
  if (command < 5900 || command > 5924 || command == kPaymentsTab) return command == kUnpostedTab ? 1494 : 999;
  for (const tTransTab& tab : kTransTabs)
    if (tab.command == command) return tab.listId;
  return 999;
}

int32_t StartingTransCommand(int32_t lastCommand) {
  // A period or year command such as 5803 is below the range, so the window then opens on
  // Receipts.
  return lastCommand >= 5900 && lastCommand <= 5930 ? lastCommand : kReceiptsTab;
}

int16_t TransFilterTabSet(int16_t tabSet) {
  switch (tabSet) {
    case kByType: return 0;
    case kByStatus: return 2;
    case kByPeriod: return 3;
    default: return 0;
  }
}

int16_t TransFilterTab(int16_t tabSet, int16_t tab) {
  // Indexed by the sidebar's status tab. Unposted and All trade ends, the rest keep their numbers:
  // tab 0 gives 5, tab 5 gives 0, tab 2 stays 2.
  constexpr int16_t kStatusTabs[] = {5, 1, 2, 3, 4, 0};
  if (tabSet == kByType) return tab >= 0 && tab < 5 ? tab : 0;
  if (tabSet == kByStatus && tab >= 0 && tab <= 5) return kStatusTabs[tab];
  return 0;
}

int32_t TransTabCommandForName(std::string_view name) {
  // "Transactions by Status/Posted" is looked up as "Posted". The match is exact, including case.
  if (const size_t slash = name.find('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  for (const NamedTab& tab : kTabNames)
    if (tab.name == name) return tab.command;
  return 0;
}

// One year of periods gives no rows, three give 2, and ten are held to 7, the number of year
// commands in the table.
int16_t TransYearRowCount(int16_t years) { return std::clamp<int16_t>(int16_t(years - 1), 0, kMostYearRows); }

uint16_t NewTransTypeFor(uint16_t tabType, uint16_t defaultType) {
  if (tabType != kAnyTransType) return tabType;
  for (const char* type : {"CI", "CP", "CR", "DI", "DO", "JN", "PO", "QU"})
    if (defaultType == T(type)) return defaultType;
  return T("CR");
}

std::string TransTypeText(uint16_t type) {
  if (type == 0) return "??";
  // The braces make a string of the two characters; parentheses would take the first as a repeat
  // count.
  return std::string{char(type >> 8), char(type & 0xFF)};
}

std::string TransTypeWord(int16_t tabSet, uint16_t tabType, int32_t command) {
  // Payable and Receivable are tested by command first, because they sit in the By Status folder
  // and the folder test below would call them "Transaction".
  if (command == kPayableTab) return "Purchase Invoice";
  if (command == kReceivableTab) return "Sales Invoice";
  if (tabSet != kByType) return "Transaction";
  if (tabType == T("CI")) return "Purchase Invoice";
  if (tabType == T("CR")) return "Receipt";
  if (tabType == T("DI")) return "Sales Invoice";
  if (tabType == T("JN")) return "Journal";
  return "Payment";
}

// A tab of -1 with command 0 marks a row that opens no tab; Recent is such a row although it
// stands at level 2.
const std::vector<tTransSidebarRow>& TransFixedSidebarRows() {
  static const std::vector<tTransSidebarRow> rows = {
      {1, "Transactions by Type", kByType, -1, 0},
      {2, "Payments", kByType, 0, 5900},
      {2, "Receipts", kByType, 1, 5901},
      {2, "Purchase Invoices", kByType, 2, 5902},
      {2, "Sales Invoices", kByType, 3, 5903},
      {2, "Journals", kByType, 4, 5904},
      {1, "Transactions by Status", kByStatus, -1, 0},
      {2, "Unposted", kByStatus, 0, 5930},
      {2, "Posted", kByStatus, 1, 5921},
      {2, "Payable", kByStatus, 2, 5922},
      {2, "Receivable", kByStatus, 3, 5923},
      {2, "Entered Today", kByStatus, 4, 5924},
      {2, "All", kByStatus, 5, 5920},
      {1, "Transactions by Period", kByPeriod, -1, 0},
      {2, "Recent", kByPeriod, -1, 0},
  };
  return rows;
}

// Each folder has its own bit, so several states fit in one mask. A null name gives 0.
uint32_t TransFolderBit(const char* folderName) {
  const std::string_view name = folderName ? folderName : "";
  if (name == "Transactions by Type") return 1;
  if (name == "Transactions by Status") return 2;
  if (name == "Transactions by Period") return 8;
  if (name == "Recent") return 16;
  return 0;
}

int16_t CheckTransferPayments(const std::vector<tTransferPayment>& payments) {
  for (const tTransferPayment& payment : payments) {
    // These are prefix tests, so a longer code such as "CPI" passes. The first failing payment
    // decides, and its type and status are tested before its code and bank: one lacking a code and
    // on another account gives 199. An empty list gives 0.
    if (payment.type.rfind("CP", 0) != 0 || payment.status.rfind("P", 0) != 0) return 200;
    if (payment.nameCode.empty()) return 199;
    if (payment.bankAccount != payments.front().bankAccount) return 75;
  }
  return 0;
}

std::string TransferVerb(int32_t count) { return count == 1 ? " has" : "s have"; }

std::string JoinOrderReferences(const std::vector<std::string>& references) {
  constexpr size_t kLimit = 255;
  std::string joined;
  for (const std::string& reference : references) {
    if (reference.empty()) continue;
    // The separator counts towards the limit: after 250 bytes a reference of 3 just fits (255),
    // while one of 4 makes 256 and ends the list. Later, shorter references are not tried, so the
    // result keeps the order without gaps.
    const size_t grown = joined.size() + (joined.empty() ? 0 : 2) + reference.size();
    if (grown > kLimit) break;
    if (!joined.empty()) joined += ", ";
    joined += reference;
  }
  return joined;
}

std::string TransferCountWords(int32_t count) {
  char words[256];
  NumToEnglish(count, 0, words, sizeof words, false, false, nullptr);
  return words;
}
