// The fixed tables of the searches: every join path from each table to its related
// tables, in the order relational search tries them and Show Related offers them, and the
// fields search-as-you-type tries first. Field numbers are those of the current schema
// (the search tests check each one against its field's name).
#include "lists/search/searchtables.h"

#include <array>

namespace {

// Tables.
constexpr uint8_t tAccount = 0, tDepartment = 3, tLink = 4, tTransaction = 5, tDetail = 6, tName = 10,
                  tPayments = 11, tProduct = 13, tJob = 15, tBuild = 17, tJobSheet = 18;
// Fields, by table.
constexpr int8_t fSequenceNumber = 1;
// The value 4 names a different field in nearly every table here, so a constant taken from the
// wrong table still compiles and quietly joins on the wrong field. Each prefix must match the
// table its hop side refers to.
constexpr int8_t fAccountCode = 4, fAccountGroup = 6;
constexpr int8_t fDepartmentCode = 4;
constexpr int8_t fLinkDept = 4, fLinkGroup = 5;
constexpr int8_t fTransNameCode = 11, fTransBankJNSeq = 33, fTransOriginatingOrderSeq = 59;
// A detail line holds its transaction's sequence number in fDetailParentSeq, so paths between a
// transaction and a product, job, account or department pass through the detail table.
constexpr int8_t fDetailParentSeq = 4, fDetailAccount = 6, fDetailDept = 7, fDetailStockCode = 16,
                 fDetailJobCode = 20;
// The receivable and payable fields hold account codes: they are matched against fAccountCode, not
// against a sequence number.
constexpr int8_t fNameCode = 4, fNameRecAccount = 35, fNamePayAccount = 36;
constexpr int8_t fPaymentsInvoiceID = 4, fPaymentsCashTrans = 5;
constexpr int8_t fProductCode = 4, fProductSupplier = 6, fProductSalesAcct = 13, fProductCOGAcct = 14,
                 fProductStockAcct = 15;
constexpr int8_t fJobCode = 4, fJobClient = 6, fJobWIPAccount = 15;
constexpr int8_t fBuildProductSeq = 4, fBuildPartCode = 7;
// A job sheet record can name two transactions by sequence number, one in each of the last two
// fields, which is why transactions have two separate hops to this table.
constexpr int8_t fJobSheetJob = 4, fJobSheetResource = 6, fJobSheetCostCentre = 8, fJobSheetAccount = 9,
                 fJobSheetDestTransSeq = 15, fJobSheetSourceTransSeq = 16;

// Hops, named from-to.
constexpr tJoinJump kAccountTransaction[] = {{fAccountCode, tDetail, fDetailAccount},
                                             {fDetailParentSeq, tTransaction, fSequenceNumber}};
constexpr tJoinJump kAccountJobSheet[] = {{fAccountCode, tJobSheet, fJobSheetAccount}};
// The first hop's source field belongs to the starting table, and each later one's to the table
// the hop before it reached. Here an account's group selects link records with that group, and
// their department codes then select departments, so one account can reach several departments.
constexpr tJoinJump kAccountDepartment[] = {{fAccountGroup, tLink, fLinkGroup}, {fLinkDept, tDepartment, fDepartmentCode}};
constexpr tJoinJump kAccountJob[] = {{fAccountCode, tJob, fJobWIPAccount}};
// A hop compares a single pair of fields, so the three account fields of a product need three
// paths. A product is reached through this one only if its sales account matches, whatever its
// other two accounts are.
constexpr tJoinJump kAccountProductSales[] = {{fAccountCode, tProduct, fProductSalesAcct}};
constexpr tJoinJump kAccountProductCOG[] = {{fAccountCode, tProduct, fProductCOGAcct}};
constexpr tJoinJump kAccountProductStock[] = {{fAccountCode, tProduct, fProductStockAcct}};
constexpr tJoinJump kAccountDebtor[] = {{fAccountCode, tName, fNameRecAccount}};
constexpr tJoinJump kAccountCreditor[] = {{fAccountCode, tName, fNamePayAccount}};

constexpr tJoinJump kDepartmentTransaction[] = {{fDepartmentCode, tDetail, fDetailDept},
                                                {fDetailParentSeq, tTransaction, fSequenceNumber}};
constexpr tJoinJump kDepartmentJobSheet[] = {{fDepartmentCode, tJobSheet, fJobSheetCostCentre}};
// The same link records as in kAccountDepartment, walked the other way: department code to link,
// then the link's group to every account in that group.
constexpr tJoinJump kDepartmentAccount[] = {{fDepartmentCode, tLink, fLinkDept}, {fLinkGroup, tAccount, fAccountGroup}};

constexpr tJoinJump kTransactionName[] = {{fTransNameCode, tName, fNameCode}};
constexpr tJoinJump kTransactionProduct[] = {{fSequenceNumber, tDetail, fDetailParentSeq},
                                             {fDetailStockCode, tProduct, fProductCode}};
constexpr tJoinJump kTransactionJob[] = {{fSequenceNumber, tDetail, fDetailParentSeq}, {fDetailJobCode, tJob, fJobCode}};
constexpr tJoinJump kTransactionJobBill[] = {{fSequenceNumber, tJobSheet, fJobSheetDestTransSeq}};
constexpr tJoinJump kTransactionJobPurchase[] = {{fSequenceNumber, tJobSheet, fJobSheetSourceTransSeq}};
// A payments record ties a cash transaction to an invoice, both by sequence number. Starting from
// transaction 500, a record with cash transaction 500 and invoice 420 leads to transaction 420.
constexpr tJoinJump kTransactionInvoices[] = {{fSequenceNumber, tPayments, fPaymentsCashTrans},
                                              {fPaymentsInvoiceID, tTransaction, fSequenceNumber}};
// The reverse of kTransactionInvoices: the starting transaction is matched as the invoice, and the
// cash side gives the result. With the same record, 420 leads to 500.
constexpr tJoinJump kTransactionPayments[] = {{fSequenceNumber, tPayments, fPaymentsInvoiceID},
                                              {fPaymentsCashTrans, tTransaction, fSequenceNumber}};
// Finds the transactions that carry the current one's sequence number in their bank journal field,
// so one journal can lead to many. kTransactionBankingJournals goes back from such a transaction
// to the journal.
constexpr tJoinJump kTransactionBanked[] = {{fSequenceNumber, tTransaction, fTransBankJNSeq}};
constexpr tJoinJump kTransactionBankingJournals[] = {{fTransBankJNSeq, tTransaction, fSequenceNumber}};
constexpr tJoinJump kTransactionAccount[] = {{fSequenceNumber, tDetail, fDetailParentSeq},
                                             {fDetailAccount, tAccount, fAccountCode}};
constexpr tJoinJump kTransactionDepartment[] = {{fSequenceNumber, tDetail, fDetailParentSeq},
                                                {fDetailDept, tDepartment, fDepartmentCode}};
// Goes from a transaction to the one its originating order field names; the next path swaps the
// two fields to find every transaction that names the current one.
constexpr tJoinJump kTransactionOrder[] = {{fTransOriginatingOrderSeq, tTransaction, fSequenceNumber}};
constexpr tJoinJump kTransactionOrderInvoices[] = {{fSequenceNumber, tTransaction, fTransOriginatingOrderSeq}};
constexpr tJoinJump kTransactionDetail[] = {{fSequenceNumber, tDetail, fDetailParentSeq}};

constexpr tJoinJump kDetailTransaction[] = {{fDetailParentSeq, tTransaction, fSequenceNumber}};
constexpr tJoinJump kDetailJob[] = {{fDetailJobCode, tJob, fJobCode}};
constexpr tJoinJump kDetailProduct[] = {{fDetailStockCode, tProduct, fProductCode}};
// Both ends are the sequence number of the same table, so a detail line leads back to the line
// with its own number rather than to another table.
constexpr tJoinJump kDetailDetail[] = {{fSequenceNumber, tDetail, fSequenceNumber}};
constexpr tJoinJump kDetailAccount[] = {{fDetailAccount, tAccount, fAccountCode}};

constexpr tJoinJump kNameTransaction[] = {{fNameCode, tTransaction, fTransNameCode}};
constexpr tJoinJump kNameJob[] = {{fNameCode, tJob, fJobClient}};
constexpr tJoinJump kNameProduct[] = {{fNameCode, tProduct, fProductSupplier}};

constexpr tJoinJump kProductTransaction[] = {{fProductCode, tDetail, fDetailStockCode},
                                             {fDetailParentSeq, tTransaction, fSequenceNumber}};
constexpr tJoinJump kProductDetail[] = {{fProductCode, tDetail, fDetailStockCode}};
constexpr tJoinJump kProductSupplier[] = {{fProductSupplier, tName, fNameCode}};
constexpr tJoinJump kProductJobSheet[] = {{fProductCode, tJobSheet, fJobSheetResource}};
constexpr tJoinJump kProductSalesAccount[] = {{fProductSalesAcct, tAccount, fAccountCode}};
constexpr tJoinJump kProductCOGAccount[] = {{fProductCOGAcct, tAccount, fAccountCode}};
constexpr tJoinJump kProductStockAccount[] = {{fProductStockAcct, tAccount, fAccountCode}};
// The build table names the built product by sequence number but the part by code, so the two hops
// use different product fields. The path enters by the built product and leaves by the part;
// kProductBuiltFrom does the opposite.
constexpr tJoinJump kProductComponents[] = {{fSequenceNumber, tBuild, fBuildProductSeq}, {fBuildPartCode, tProduct, fProductCode}};
constexpr tJoinJump kProductBuiltFrom[] = {{fProductCode, tBuild, fBuildPartCode},
                                           {fBuildProductSeq, tProduct, fSequenceNumber}};

constexpr tJoinJump kJobJobSheet[] = {{fJobCode, tJobSheet, fJobSheetJob}};
// Two detail lines of one transaction with the same job code give the same parent number, so the
// second hop can meet one transaction more than once.
constexpr tJoinJump kJobTransaction[] = {{fJobCode, tDetail, fDetailJobCode}, {fDetailParentSeq, tTransaction, fSequenceNumber}};
constexpr tJoinJump kJobWIPAccount[] = {{fJobWIPAccount, tAccount, fAccountCode}};

// Takes the hop count from the array's own size, so the two cannot disagree. Only a pointer to the
// hops is kept, so the array must outlive the entry, as the namespace-scope arrays above do.
template <size_t N>
constexpr tJoinDest Dest(const char* label, const tJoinJump (&hops)[N], uint16_t mask, int32_t command, int32_t tab,
                         bool offered) {
  return {label, int16_t(N), mask, hops, command, tab, offered};
}
// Ends each list. No real entry can be mistaken for it, since an array passed to Dest has at least
// one hop. A list without it would be read past its end.
constexpr tJoinDest kEnd{nullptr, 0, 0, nullptr, 0, 0, false};

// In all these lists the command goes with the table of the last hop: 2007 for transactions, 12503
// accounts, 12504 departments, 12514 names, 12515 job sheets, 12517 details, 12520 products and
// 12521 jobs. The tab can differ between rows with the same command. Rows ending in the same table
// need labels to tell them apart, as the three product rows do.
constexpr tJoinDest kAccountDests[] = {
    Dest(nullptr, kAccountTransaction, 0, 2007, 5920, true),
    Dest("Job Sheet", kAccountJobSheet, 0, 12515, 87695, false),
    Dest(nullptr, kAccountDepartment, 0, 12504, 0, false),
    Dest("Job [Work-In-Progress]", kAccountJob, 0x80, 12521, 314434, false),
    Dest("Product [Sales]", kAccountProductSales, 0x80, 12520, 314421, true),
    Dest("Product [Cost of Goods]", kAccountProductCOG, 0x80, 12520, 314421, true),
    Dest("Product [Stock]", kAccountProductStock, 0x80, 12520, 314421, false),
    Dest("Debtor [Receivable Control]", kAccountDebtor, 0x80, 12514, 125204, true),
    Dest("Creditor [Payable Control]", kAccountCreditor, 0x80, 12514, 125203, true),
    kEnd};
constexpr tJoinDest kDepartmentDests[] = {
    Dest(nullptr, kDepartmentTransaction, 0, 2007, 5920, false),
    Dest("Job Sheet", kDepartmentJobSheet, 0, 12515, 87695, false),
    Dest(nullptr, kDepartmentAccount, 0, 12503, 0, false),
    kEnd};
// Receipts and payments share one hop array, as do sales and purchase invoices; such pairs differ
// only in label, mask and tab. The masks here are single bits, and 0x01 is shared by the two job
// sheet rows.
constexpr tJoinDest kTransactionDests[] = {
    Dest(nullptr, kTransactionName, 0, 12514, 125206, true),
    Dest(nullptr, kTransactionProduct, 0, 12520, 314421, true),
    Dest(nullptr, kTransactionJob, 0, 12521, 314434, true),
    Dest("Job Sheet from Job Bill", kTransactionJobBill, 0x01, 12515, 87696, false),
    Dest("Job Sheet from Purchase", kTransactionJobPurchase, 0x01, 12515, 87698, false),
    Dest("Invoices for Receipt", kTransactionInvoices, 0x08, 2007, 5903, true),
    Dest("Invoices for Payment", kTransactionInvoices, 0x10, 2007, 5902, true),
    Dest("Payments for Sales Invoice", kTransactionPayments, 0x20, 2007, 5901, true),
    Dest("Payments for Purchase Invoice", kTransactionPayments, 0x40, 2007, 5900, true),
    Dest("Banked Receipts", kTransactionBanked, 0x02, 2007, 5901, true),
    Dest("Banking Journals", kTransactionBankingJournals, 0x04, 2007, 5904, true),
    Dest(nullptr, kTransactionAccount, 0, 12503, 0, true),
    Dest(nullptr, kTransactionDepartment, 0, 12504, 0, false),
    Dest("Originating Order", kTransactionOrder, 0, 2007, 5920, false),
    Dest("Invoices for Order", kTransactionOrderInvoices, 0, 2007, 5920, false),
    Dest("Detail Line Items", kTransactionDetail, 0, 12517, 87699, false),
    kEnd};
// With no labels given, each row is shown under the name of its last hop's table.
constexpr tJoinDest kDetailDests[] = {
    Dest(nullptr, kDetailTransaction, 0, 2007, 5920, true),
    Dest(nullptr, kDetailJob, 0, 12521, 314434, true),
    Dest(nullptr, kDetailProduct, 0, 12520, 314421, true),
    Dest(nullptr, kDetailDetail, 0, 12517, 87699, false),
    Dest(nullptr, kDetailAccount, 0, 12503, 0, true),
    kEnd};
constexpr tJoinDest kNameDests[] = {
    Dest(nullptr, kNameTransaction, 0, 2007, 5920, true),
    Dest(nullptr, kNameJob, 0, 12521, 314434, true),
    Dest("Products they Supply", kNameProduct, 0, 12520, 314421, true),
    kEnd};
// Three rows end in the account table and two in the product table, so a null label would make
// them read alike.
constexpr tJoinDest kProductDests[] = {
    Dest(nullptr, kProductTransaction, 0, 2007, 5920, true),
    Dest("Detail Line Items", kProductDetail, 0, 12517, 87698, false),
    Dest("Usual Supplier", kProductSupplier, 0, 12514, 125201, false),
    Dest("Job Sheet", kProductJobSheet, 0, 12515, 87695, false),
    Dest("Sales Account", kProductSalesAccount, 0, 12503, 0, true),
    Dest("Cost of Goods Account", kProductCOGAccount, 0, 12503, 0, true),
    Dest("Stock Account", kProductStockAccount, 0, 12503, 0, false),
    Dest("Components of these", kProductComponents, 0, 12520, 314421, false),
    Dest("Products Built from these", kProductBuiltFrom, 0, 12520, 314421, false),
    kEnd};
constexpr tJoinDest kJobDests[] = {
    Dest("Job Sheet", kJobJobSheet, 0x01, 12515, 87695, false),
    Dest(nullptr, kJobTransaction, 0, 2007, 5920, true),
    Dest("Work-In-Progress Account", kJobWIPAccount, 0, 12503, 0, false),
    kEnd};

// These are field names, not the numbers used by the hops, listed in the order they are tried.
constexpr const char* kAccountFields[] = {"Code", "Category", "Group"};
constexpr const char* kTransactionFields[] = {"OurRef", "TransDate", "Period", "NameCode", "Type"};
constexpr const char* kDetailFields[] = {"Account", "StockCode", "JobCode"};
constexpr const char* kCodeField[] = {"Code"};
constexpr const char* kInventoryFields[] = {"Identifier"};
constexpr const char* kBuildFields[] = {"PartCode"};
constexpr const char* kJobSheetFields[] = {"Job", "Resource", "EnteredBy"};

// The result borrows the array instead of copying it, so only arrays with static lifetime may be
// passed.
template <size_t N>
constexpr QuickSearchFields Fields(const char* const (&names)[N]) {
  return {names, int16_t(N)};
}

}  // namespace

// The cases are the table numbers defined above, except 14, which has no constant. A table not
// listed gets a null pointer with count 0, so a caller must go by the count before reading names.
QuickSearchFields QuickSearchFieldsOf(int16_t table) {
  switch (table) {
    case 0: return Fields(kAccountFields);
    case 5: return Fields(kTransactionFields);
    case 6: return Fields(kDetailFields);
    case 10: return Fields(kCodeField);
    case 13: return Fields(kCodeField);
    case 14: return Fields(kInventoryFields);
    case 15: return Fields(kCodeField);
    case 17: return Fields(kBuildFields);
    case 18: return Fields(kJobSheetFields);
    default: return {nullptr, 0};
  }
}

// Indexed by table number, so the position of each entry matters: kNameDests must stay at 10 and
// kJobDests at 15. Entries 16 to 30 are not written out and are therefore null, and a null entry
// means the table has no list at all, not an empty one.
const tJoinDest* const gJoinTable[31] = {
    kAccountDests, nullptr, nullptr, kDepartmentDests, nullptr, kTransactionDests, kDetailDests, nullptr,
    nullptr,       nullptr, kNameDests, nullptr,       nullptr, kProductDests,     nullptr,      kJobDests,
};
// Bound by position: entry 1 must remain the product row, so a row inserted before it in
// kTransactionDests would silently redirect this reference.
const tJoinDest& transactionToProductJoinDest = kTransactionDests[1];
