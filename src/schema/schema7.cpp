// The previous schema, gSchema7, with which documents of the older format are read for
// conversion. It is written as its differences from the current schema: each table that
// changed is the current table's first fields with some of them changed, and five tables
// are string-space tables instead. The differences are applied at compile time, and a
// difference that does not fit the current table (a field named wrongly, a gap, a field
// out of order) stops the build.
#include <array>
#include <initializer_list>

#include "schema/schema8fields.h"

using namespace schema_data;

namespace {

// A difference of one field from the current field of the same number.
struct FieldChange {
  uint16_t field;
  tFieldSchema to;  // the name, and the members that change
  bool newType;     // type and length
  bool newFlags;
  bool whole;  // a field of its own: another name, or no current counterpart
};

// Type and length differ (and flags, when given); the name is the current field's.
constexpr FieldChange Retype(uint16_t field, ConstStringPtr name, tType type, uint16_t length) {
  return {field, {name, type, length, 0, 0}, true, false, false};
}
constexpr FieldChange Retype(uint16_t field, ConstStringPtr name, tType type, uint16_t length,
                             uint16_t flags) {
  return {field, {name, type, length, flags, 0}, true, true, false};
}
// Only the flags differ.
constexpr FieldChange Reflag(uint16_t field, ConstStringPtr name, uint16_t flags) {
  return {field, {name, kLong, 0, flags, 0}, false, true, false};
}
// A field given whole.
constexpr FieldChange Whole(uint16_t field, ConstStringPtr name, tType type, uint16_t length,
                            uint16_t flags, uint8_t group) {
  return {field, {name, type, length, flags, group}, false, false, true};
}

// constexpr, not consteval: clang 14 rejects a consteval call made inside a consteval
// template's instantiation. Only Previous, which is consteval, calls it.
constexpr bool SamePString(ConstStringPtr a, ConstStringPtr b) {
  for (int i = 0; i <= a[0]; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The previous table of N fields: the current fields 0 to N - 1 with the changes applied.
template <std::size_t N, std::size_t M>
consteval std::array<tFieldSchema, N> Previous(const tFieldSchema (&current)[M],
                                               std::initializer_list<FieldChange> changes) {
  std::array<tFieldSchema, N> fields{};
  std::array<bool, N> given{};
  for (std::size_t i = 0; i < N && i < M; ++i) {
    fields[i] = current[i];
    given[i] = true;
  }
  int previous = -1;
  for (const FieldChange& change : changes) {
    if (change.field >= N || change.field <= previous) throw "change out of order or range";
    previous = change.field;
    bool sameName = change.field < M && SamePString(current[change.field].name, change.to.name);
    tFieldSchema& field = fields[change.field];
    if (change.whole) {
      if (sameName) throw "a field keeping its name is changed in part";
      field = change.to;
      given[change.field] = true;
      continue;
    }
    if (!sameName) throw "a field changed in part must keep its current name";
    if (change.newType) {
      field.type = change.to.type;
      field.length = change.to.length;
    }
    if (change.newFlags) field.flags = change.to.flags;
  }
  for (bool isGiven : given)
    if (!isGiven) throw "a field beyond the current table must be given whole";
  return fields;
}

// clang-format off

// Tables 12, 14, 16, 20 and 21: the string-space tables of Transaction, Product, Name,
// JobSheet and Job, each piece of a long text being one record of its parent's table.
constexpr tFieldSchema kStringSpaceFields[] = {
    /* 0 */ {"Slot"_p,             kLong,   4,  0x0023, 0},
    /* 1 */ {"SequenceNumber"_p,   kLong,   4,  0x0024, 0},
    /* 2 */ {"LastModifiedTime"_p, kTime,   4,  0x0024, 0},
    /* 3 */ {"FREE"_p,             kLong,   4,  0x0020, 0},
    /* 4 */ {"PAR"_p,              kLong,   4,  0x0029, 0},  // the parent's sequence number
    /* 5 */ {"ORDER"_p,            kShort,  2,  0x0020, 0},  // the piece's order
    /* 6 */ {""_p,                 kBinary, 38, 0x0000, 0},  // the piece
};
constinit auto stringSpaceFields = std::to_array(kStringSpaceFields);

// Unchanged tables.
constinit auto generalFields = std::to_array(kGeneralFields);
constinit auto linkFields = std::to_array(kLinkFields);
constinit auto logFields = std::to_array(kLogFields);
constinit auto paymentsFields = std::to_array(kPaymentsFields);
constinit auto autoSplitFields = std::to_array(kAutoSplitFields);
constinit auto userFields = std::to_array(kUserFields);

// 0 Account
constinit auto accountFields = Previous<30>(kAccountFields, {
    Retype(8, "Description"_p, kString, 40),
    Retype(10, "TaxCode"_p, kString, 4),
    Reflag(20, "SecurityLevel"_p, 0x0020),
    Retype(26, "Comments"_p, kString, 200, 0x0000),
    Whole(29, "#"_p, kString, 26, 0x0020, 9),  // in place of current 29-36
});

// 1 Ledger
constinit auto ledgerFields = Previous<200>(kLedgerFields, {
    Whole(199, "#"_p, kString, 22, 0x0020, 0),  // in place of current 199-201
});

// 3 Department
constinit auto departmentFields = Previous<11>(kDepartmentFields, {
    Reflag(6, "Classification"_p, 0x0041),
    Whole(10, "#"_p, kLong, 4, 0x0020, 9),  // in place of current 10-12
});

// 5 Transaction
constinit auto transactionFields = Previous<64>(kTransactionFields, {
    Reflag(0, "Slot"_p, 0x0023),
    Retype(10, "TheirRef"_p, kString, 22, 0x8400),
    Retype(13, "Description"_p, kString, 26, 0x8480),
    Retype(17, "ToFrom"_p, kString, 26, 0x8480),
    Reflag(28, "Printed"_p, 0x0000),
    Reflag(36, "SecurityLevel"_p, 0x0020),
    Retype(37, "User1"_p, kString, 12, 0x82C0),
    Retype(38, "User2"_p, kString, 12, 0x82C0),
    Retype(39, "User3"_p, kString, 12, 0x82C0),
    Retype(43, "MailingAddress"_p, kString, 2, 0x8480),
    Retype(44, "DeliveryAddress"_p, kString, 2, 0x8480),
    Retype(45, "FreightCode"_p, kString, 16),
    Retype(47, "FreightDetails"_p, kString, 2, 0x82A0),
    Retype(48, "SpecialBank"_p, kString, 2, 0x8080),
    Retype(49, "SpecialBranch"_p, kString, 2, 0x8080),
    Retype(50, "SpecialAccount"_p, kString, 2, 0x8080),
    Reflag(61, "PromptPaymentTerms"_p, 0x0000),
    Reflag(62, "PromptPaymentDisc"_p, 0x0000),
    Whole(63, "#"_p, kShort, 2, 0x0020, 0),  // in place of current 63-74
});

// 6 Detail
constinit auto detailFields = Previous<37>(kDetailFields, {
    Retype(9, "Detail.TaxCode"_p, kString, 4),
    Retype(14, "Detail.Description"_p, kString, 34),
    Retype(16, "Detail.StockCode"_p, kString, 16),
    Retype(21, "Detail.SaleUnit"_p, kString, 4),
    Retype(28, "Detail.SerialNumber"_p, kString, 2, 0x8020),
    Reflag(31, "Detail.SecurityLevel"_p, 0x0020),
    Retype(33, "Detail.StockLocation"_p, kString, 4, 0x0020),
    Whole(36, "#"_p, kString, 2, 0x0020, 0),  // in place of current 36-44
});

// 8 TaxRate
constinit auto taxRateFields = Previous<26>(kTaxRateFields, {
    Retype(4, "TaxCode"_p, kString, 4),
    Retype(17, "RateName"_p, kString, 30),
    Retype(24, "Combination"_p, kString, 16),
    Whole(25, "#"_p, kLong, 4, 0x0020, 0),  // in place of current 25-27
});

// 9 Message
constinit auto messageFields = Previous<27>(kMessageFields, {
    Reflag(5, "EndDate"_p, 0x0004),
    Reflag(6, "NextDate"_p, 0x0005),
    Reflag(24, "Message"_p, 0x0010),
    Whole(26, "#"_p, kString, 4, 0x0020, 0),  // in place of current 26-28
});

// 10 Name
constinit auto nameFields = Previous<92>(kNameFields, {  // without current 92-103
    Retype(5, "Name"_p, kString, 30, 0x0280),
    Retype(6, "Contact"_p, kString, 26),
    Retype(7, "Position"_p, kString, 30),
    Retype(8, "Address1"_p, kString, 22, 0x0280),
    Retype(9, "Address2"_p, kString, 22, 0x0280),
    Retype(10, "Address3"_p, kString, 22, 0x0280),
    Retype(11, "Address4"_p, kString, 22, 0x0280),
    Retype(12, "Delivery1"_p, kString, 22, 0x0280),
    Retype(13, "Delivery2"_p, kString, 22, 0x0280),
    Retype(14, "Delivery3"_p, kString, 22, 0x0280),
    Retype(15, "Delivery4"_p, kString, 22, 0x0280),
    Retype(18, "Category1"_p, kString, 8),
    Retype(19, "Category2"_p, kString, 8),
    Retype(20, "Category3"_p, kString, 8),
    Retype(21, "Category4"_p, kString, 8),
    Retype(28, "DebtorTerms"_p, kByte, 1),
    Retype(29, "CreditorTerms"_p, kByte, 1),
    Retype(31, "AccountName"_p, kString, 22, 0x0280),
    Retype(40, "Comment"_p, kString, 24, 0x0380),
    Retype(44, "TaxCode"_p, kString, 4),
    Retype(47, "State"_p, kString, 4),
    Whole(53, "Email"_p, kString, 30, 0x0280, 5),  // in place of current 53
    Retype(54, "Mobile"_p, kString, 14, 0x0280),
    Retype(55, "AfterHours"_p, kString, 12, 0x0280),
    Retype(56, "Contact2"_p, kString, 12, 0x0280),
    Retype(57, "Position2"_p, kString, 12, 0x0280),
    Retype(58, "DDI2"_p, kString, 12, 0x0280),
    Retype(59, "eMail2"_p, kString, 22, 0x0280),
    Retype(60, "Mobile2"_p, kString, 14, 0x0280),
    Retype(61, "AfterHours2"_p, kString, 12, 0x0280),
    Retype(62, "WebURL"_p, kString, 10, 0x0280),
    Reflag(69, "UserNum"_p, 0x0200),
    Retype(70, "UserText"_p, kString, 8, 0x0200),
    Retype(78, "CreditCardName"_p, kString, 20, 0x0280),
    Retype(79, "TaxNumber"_p, kString, 20, 0x0280),
    Retype(80, "Custom1"_p, kString, 16, 0x02C0),
    Retype(81, "Custom2"_p, kString, 16, 0x02C0),
    Retype(85, "DeliveryState"_p, kString, 4),
    Retype(86, "AddressCountry"_p, kString, 16, 0x02C0),
    Retype(87, "DeliveryCountry"_p, kString, 16, 0x02C0),
    Retype(89, "ABUID"_p, kString, 2, 0x0080),
    Retype(90, "BankParticulars"_p, kString, 2, 0x02A0),
});

// 13 Product
constinit auto productFields = Previous<73>(kProductFields, {
    Retype(4, "Code"_p, kString, 16),
    Retype(5, "SuppliersCode"_p, kString, 20),
    Retype(7, "Description"_p, kString, 38, 0x0290),
    Retype(8, "Comment"_p, kString, 30),
    Retype(9, "Category1"_p, kString, 8),
    Retype(10, "Category2"_p, kString, 8),
    Retype(11, "Category3"_p, kString, 8),
    Retype(12, "Category4"_p, kString, 8),
    Reflag(16, "UserNum"_p, 0x0200),
    Retype(17, "SellUnit"_p, kString, 4),
    Retype(21, "BuyUnit"_p, kString, 4),
    Retype(27, "UserText"_p, kString, 8, 0x0200),
    Reflag(59, "StockTakeNewQty"_p, 0x4000),
    Retype(63, "Custom1"_p, kString, 16, 0x02C0),
    Retype(64, "Custom2"_p, kString, 16, 0x02C0),
    Retype(67, "BuyTaxCode"_p, kString, 4),
    Retype(68, "SellTaxCode"_p, kString, 4),
    Whole(72, "#"_p, kString, 76, 0x0020, 0),  // in place of current 72-76
});

// 15 Job
constinit auto jobFields = Previous<40>(kJobFields, {
    Retype(5, "Description"_p, kString, 40, 0x0280),
    Retype(7, "Comment"_p, kString, 40, 0x0380),
    Reflag(8, "StartDate"_p, 0x0064),
    Retype(16, "Category1"_p, kString, 8),
    Retype(17, "Category2"_p, kString, 8),
    Retype(18, "Category3"_p, kString, 8),
    Retype(19, "Category4"_p, kString, 8),
    Retype(20, "OrderNum"_p, kString, 12, 0x02E0),
    Retype(21, "Contact"_p, kString, 20, 0x02A0),
    Reflag(23, "EndDate"_p, 0x0064),
    Reflag(31, "UserNum"_p, 0x0200),
    Retype(32, "UserText"_p, kString, 8, 0x0200),
    Reflag(34, "TargetDate"_p, 0x0064),
    Retype(35, "Custom1"_p, kString, 10, 0x02C0),
    Retype(36, "Custom2"_p, kString, 10, 0x02C0),
    Whole(39, "#"_p, kString, 6, 0x0020, 0),  // in place of current 39-43
});

// 17 Build
constinit auto buildFields = Previous<9>(kBuildFields, {  // without current 9
    Retype(7, "Build.PartCode"_p, kString, 16),
});

// 18 JobSheet
constinit auto jobSheetFields = Previous<29>(kJobSheetFields, {
    Retype(6, "Resource"_p, kString, 16),
    Reflag(8, "CostCentre"_p, 0x0044),
    Retype(11, "Units"_p, kString, 4),
    Retype(14, "Memo"_p, kString, 40, 0x0380),
    Reflag(15, "DestTransSeq"_p, 0x0000),
    Retype(24, "ActivityCode"_p, kString, 10),
    Retype(25, "Comments"_p, kString, 40, 0x0380),
    Whole(28, "#"_p, kString, 6, 0x0020, 0),  // in place of current 28-33
});

// 19 BankRecs
constinit auto bankRecsFields = Previous<11>(kBankRecsFields, {
    Retype(4, "Account"_p, kString, 8),
});

// 23 Memo
constinit auto memoFields = Previous<10>(kMemoFields, {
    Retype(9, "Memo.Text"_p, kString, 80),
});

// 25 OffLedger
constinit auto offLedgerFields = Previous<155>(kOffLedgerFields, {
    Whole(154, "#"_p, kString, 100, 0x0020, 0),  // in place of current 154-156
});

// 26 Filter
constinit auto filterFields = Previous<13>(kFilterFields, {
    Whole(12, "#"_p, kString, 22, 0x0020, 0),  // beyond the current table
});

// 27 Stickies
constinit auto stickiesFields = Previous<11>(kStickiesFields, {
    Retype(8, "Message"_p, kString, 158),
});

// 28 Lists
constinit auto listsFields = Previous<7>(kListsFields, {});  // without current 7-9

// 29 Login
constinit auto loginFields = Previous<14>(kLoginFields, {
    Whole(7, ""_p, kString, 158, 0x0020, 0),  // in place of current 7
    Whole(9, "email"_p, kString, 32, 0x0000, 0),  // in place of current 9
    Retype(11, "Category"_p, kString, 8),
    Whole(12, ""_p, kString, 14, 0x0020, 0),  // 12 and 13 in place of current 12-16
    Whole(13, "#"_p, kString, 4, 0x0020, 0),
});

// 30 User2
constinit auto user2Fields = Previous<15>(kUser2Fields, {  // without current 15-23
    Retype(12, "Text1"_p, kString, 20, 0x0200),
    Retype(13, "Text2"_p, kString, 20, 0x0200),
    Retype(14, "Text"_p, kString, 152, 0x0200),
});

constinit tFileSchema tables[] = {
    /*  0 */ Table("Account"_p,     accountFields,     7),
    /*  1 */ Table("Ledger"_p,      ledgerFields,      7),
    /*  2 */ Table("General"_p,     generalFields,     2),
    /*  3 */ Table("Department"_p,  departmentFields,  3),
    /*  4 */ Table("Link"_p,        linkFields,        3),
    /*  5 */ Table("Transaction"_p, transactionFields, 9),
    /*  6 */ Table("Detail"_p,      detailFields,      6, kTransactionFile),
    /*  7 */ Table("Log"_p,         logFields,         1),
    /*  8 */ Table("TaxRate"_p,     taxRateFields,     1),
    /*  9 */ Table("Message"_p,     messageFields,     2),
    /* 10 */ Table("Name"_p,        nameFields,        5),
    /* 11 */ Table("Payments"_p,    paymentsFields,    3),
    /* 12 */ Table("sstrans"_p,     stringSpaceFields, 2, kTransactionFile),
    /* 13 */ Table("Product"_p,     productFields,     5),
    /* 14 */ Table("ssprod"_p,      stringSpaceFields, 2, kProductFile),
    /* 15 */ Table("Job"_p,         jobFields,         3),
    /* 16 */ Table("ssname"_p,      stringSpaceFields, 2, kNameFile),
    /* 17 */ Table("Build"_p,       buildFields,       2, kProductFile),
    /* 18 */ Table("JobSheet"_p,    jobSheetFields,    6),
    /* 19 */ Table("BankRecs"_p,    bankRecsFields,    2),
    /* 20 */ Table("ssjobsheet"_p,  stringSpaceFields, 2, kJobSheetFile),
    /* 21 */ Table("ssjob"_p,       stringSpaceFields, 2, kJobFile),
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

tSchema gSchema7 = {static_cast<int16_t>(std::size(tables)), 98, tables};
