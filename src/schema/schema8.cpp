// The current schema, gSchema8: the live, completable copy of the rows of schema8fields.h
// and the list of its tables with their key counts and parents. Constant-initialized, so it
// is whole before any code runs; ischema fills in the computed members at start-up.
#include <array>

#include "schema/schema8fields.h"

using namespace schema_data;

namespace {

// Builds the writable field arrays that the table rows point into, then publishes the rows through
// gSchema8. std::to_array copies each constant row set, so start-up can write into these copies
// while the k-arrays stay as they are. Table takes its array by reference, reads the field count
// from the array's type and stores the address of its first element. The arrays therefore have to
// be declared before the table list and live as long as the program, which namespace scope gives
// them.
constinit auto accountFields = std::to_array(kAccountFields);
constinit auto ledgerFields = std::to_array(kLedgerFields);
constinit auto generalFields = std::to_array(kGeneralFields);
constinit auto departmentFields = std::to_array(kDepartmentFields);
constinit auto linkFields = std::to_array(kLinkFields);
constinit auto transactionFields = std::to_array(kTransactionFields);
// A child table's row names its parent as the last argument of Table: details hang under
// transactions, contacts and memos under names, asset logs under assets, builds under products. A
// row without that argument gets kNoParent.
constinit auto detailFields = std::to_array(kDetailFields);
constinit auto logFields = std::to_array(kLogFields);
constinit auto taxRateFields = std::to_array(kTaxRateFields);
constinit auto messageFields = std::to_array(kMessageFields);
constinit auto nameFields = std::to_array(kNameFields);
constinit auto paymentsFields = std::to_array(kPaymentsFields);
constinit auto contactsFields = std::to_array(kContactsFields);
constinit auto productFields = std::to_array(kProductFields);
constinit auto inventoryFields = std::to_array(kInventoryFields);
constinit auto jobFields = std::to_array(kJobFields);
constinit auto assetLogFields = std::to_array(kAssetLogFields);
// Adding or dropping a field row changes the table's field count by itself, since the count is the
// array's size. The key count is typed by hand in the table list, 2 for this one, and has to be
// kept in step with the rows.
constinit auto buildFields = std::to_array(kBuildFields);
constinit auto jobSheetFields = std::to_array(kJobSheetFields);
constinit auto bankRecsFields = std::to_array(kBankRecsFields);
constinit auto assetFields = std::to_array(kAssetFields);
constinit auto assetCatFields = std::to_array(kAssetCatFields);
constinit auto autoSplitFields = std::to_array(kAutoSplitFields);
constinit auto memoFields = std::to_array(kMemoFields);
constinit auto userFields = std::to_array(kUserFields);
constinit auto offLedgerFields = std::to_array(kOffLedgerFields);
constinit auto filterFields = std::to_array(kFilterFields);
constinit auto stickiesFields = std::to_array(kStickiesFields);
constinit auto listsFields = std::to_array(kListsFields);
constinit auto loginFields = std::to_array(kLoginFields);
constinit auto user2Fields = std::to_array(kUser2Fields);

// clang-format off
constinit tFileSchema tables[] = {
    /*  0 */ Table("Account"_p,     accountFields,     8),
    /*  1 */ Table("Ledger"_p,      ledgerFields,      7),
    /*  2 */ Table("General"_p,     generalFields,     2),
    /*  3 */ Table("Department"_p,  departmentFields,  2),
    /*  4 */ Table("Link"_p,        linkFields,        3),
    /*  5 */ Table("Transaction"_p, transactionFields, 10),
    /*  6 */ Table("Detail"_p,      detailFields,      7, kTransactionFile),
    /*  7 */ Table("Log"_p,         logFields,         1),
    /*  8 */ Table("TaxRate"_p,     taxRateFields,     1),
    /*  9 */ Table("Message"_p,     messageFields,     2),
    /* 10 */ Table("Name"_p,        nameFields,        5),
    /* 11 */ Table("Payments"_p,    paymentsFields,    3),
    /* 12 */ Table("Contacts"_p,    contactsFields,    2, kNameFile),
    /* 13 */ Table("Product"_p,     productFields,     5),
    /* 14 */ Table("Inventory"_p,   inventoryFields,   2),
    /* 15 */ Table("Job"_p,         jobFields,         3),
    /* 16 */ Table("AssetLog"_p,    assetLogFields,    1, kAssetFile),
    /* 17 */ Table("Build"_p,       buildFields,       2, kProductFile),
    /* 18 */ Table("JobSheet"_p,    jobSheetFields,    6),
    /* 19 */ Table("BankRecs"_p,    bankRecsFields,    2),
    /* 20 */ Table("Asset"_p,       assetFields,       2),
    /* 21 */ Table("AssetCat"_p,    assetCatFields,    2),
    /* 22 */ Table("AutoSplit"_p,   autoSplitFields,   1),
    /* 23 */ Table("Memo"_p,        memoFields,        3, kNameFile),
    /* 24 */ Table("User"_p,        userFields,        2),
    /* 25 */ Table("OffLedger"_p,   offLedgerFields,   3),
    /* 26 */ Table("Filter"_p,      filterFields,      1),
    /* 27 */ Table("Stickies"_p,    stickiesFields,    3),
    /* 28 */ Table("Lists"_p,       listsFields,       3),
    /* 29 */ Table("Login"_p,       loginFields,       2),
    /* 30 */ Table("User2"_p,       user2Fields,       3),
};
// clang-format on

}  // namespace

// The table count comes from the array, 31 for the rows numbered 0 to 30, so a new row is counted
// without an edit here. The numbers beside the rows are their positions: a row put in the middle
// would move those after it, while one added at the end leaves them alone.
tSchema gSchema8 = {static_cast<int16_t>(std::size(tables)), 99, tables};
