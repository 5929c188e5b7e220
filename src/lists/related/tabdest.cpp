// The tab destination table: the tab groups of the transactions, names, products and jobs
// lists, in the order the join dialog's tab pop-up shows them.
#include "lists/related/tabdest.h"

#include <iterator>

namespace {

// Both arrays must have the same N, so a name added without its command, or the reverse, does not
// compile. Only the lengths are checked; the pairing by position is up to the tables below.
template <size_t N>
constexpr tTabGroup Group(const char* const (&names)[N], const int32_t (&values)[N]) {
  return {int16_t(N), names, values, kTabGroupListed};
}
// The loop in FillTabs stops at a count of 0, so each array of groups must end with this entry or
// the loop would run past it.
constexpr tTabGroup kEndOfGroups{0, nullptr, nullptr, 0};

constexpr const char* kTransactionKinds[] = {"Payments", "Receipts", "Purchase Invoices", "Sales Invoices",
                                             "Journals"};
constexpr int32_t kTransactionKindTabs[] = {5900, 5901, 5902, 5903, 5904};
constexpr const char* kTransactionStates[] = {"Unposted", "Posted", "Payable", "Receivable", "Entered Today", "All"};
// The commands follow the order of the names, not of the numbers: "Unposted" is 5930 and "All",
// listed last, is 5920.
constexpr int32_t kTransactionStateTabs[] = {5930, 5921, 5922, 5923, 5924, 5920};

constexpr const char* kNameKinds[] = {"All",       "Suppliers",          "Cash-only Suppliers",
                                      "Creditors (Credit Suppliers)", "Customers", "Cash-only Customers",
                                      "Debtors (Credit Customers)",   "Others"};
// Paired by position with kNameKinds, so "Suppliers" sends 125201. Reordering one array means
// reordering the other.
constexpr int32_t kNameKindTabs[] = {125206, 125201, 125208, 125203, 125202, 125207, 125204, 125205};

constexpr const char* kProductKinds[] = {"Items"};
constexpr int32_t kProductKindTabs[] = {314421};

constexpr const char* kJobStates[] = {"Quoted", "Active", "Completed", "All Jobs"};
constexpr int32_t kJobStateTabs[] = {314431, 314432, 314433, 314434};

// Two groups make 12 pop-up items: 5 kinds, a separator and 6 states.
constexpr tTabGroup kTransactionGroups[] = {Group(kTransactionKinds, kTransactionKindTabs),
                                            Group(kTransactionStates, kTransactionStateTabs),
                                            kEndOfGroups};
constexpr tTabGroup kNameGroups[] = {Group(kNameKinds, kNameKindTabs), kEndOfGroups};
constexpr tTabGroup kProductGroups[] = {Group(kProductKinds, kProductKindTabs), kEndOfGroups};
constexpr tTabGroup kJobGroups[] = {Group(kJobStates, kJobStateTabs), kEndOfGroups};

}  // namespace

// Tables 5 Transaction, 10 Name, 13 Product and 15 Job.
const tTabGroup* const gTabDestTable[31] = {
    nullptr, nullptr, nullptr,     nullptr, nullptr, kTransactionGroups, nullptr, nullptr,
    nullptr, nullptr, kNameGroups, nullptr, nullptr, kProductGroups,     nullptr, kJobGroups};
