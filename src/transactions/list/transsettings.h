// The transactions subsystem's settings, as one table: where each is kept and how wide it
// is. The list window keeps its last tab command in the document globals and its
// folders' closed states per user; transaction entry keeps its options, field properties
// and remembered values in the document globals. Options nobody else has a place for sit
// in bytes no other part of the program uses, stored so that 0, a new document's value,
// means what a new user expects (an "inverse" option is on at 0).
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

enum class tTransSettingPlace : uint8_t {
  kDocumentGlobals,  // section and offset of the document globals
  kUserSettings,     // a 32-bit value under a code of the user's settings
};

struct tTransSetting {
  const char* name;
  tTransSettingPlace place;
  int16_t section;  // globals
  uint32_t offset;  // globals
  OSType code;      // user settings
  uint8_t width = 4;     // bytes: 1, 2 or 4, or a text's field with its length byte
  bool text = false;     // a P-string of section 6
  bool inverse = false;  // an option stored as 0 when on
  // The place is one the document's Preferences or another part of the program also
  // reads or writes for this same setting.
  bool shared = false;
};

// Families of settings (one a transaction type or a field) are consecutive: the first
// names the family, TransSettingOf counts from it.
enum class tTransSettingId : uint16_t {
  kLastListCommand,
  kListFolderBits,
  // Field properties: "Don't Tab Into", "Remember Value", "Always Today".
  kDontTabIntoDate,        // transactions; the next for orders and quotes
  kDontTabIntoOrderDate,
  kDontTabIntoPeriod,
  kDontTabIntoBank,
  kDontTabIntoDueDate,
  kDontTabIntoToFrom,
  kDontTabIntoDescription,
  kDontTabIntoPriceLevel,
  kDontTabIntoFreightDetail,
  kDontTabIntoFreightAmount,
  kDontTabIntoPayMethod,
  kDontTabIntoColour,
  kDontTabIntoAnalysis,
  kDontTabIntoSalesperson,
  kDontTabIntoUser1,  // to User8
  kDontTabIntoFlag = kDontTabIntoUser1 + 8,
  kDontTabIntoFreightCode,
  kRememberPayMethod,
  kRememberColour,
  kRememberAnalysis,
  kRememberSalesperson,
  kRememberUser1,  // to User8
  kRememberFlag = kRememberUser1 + 8,
  kRememberFreightCode,
  kAlwaysTodayDate,
  kAlwaysTodayOrderDate,
  // Options.
  kShowMargins,
  kDropTaxColumns,
  kTaxColumnOnItems,
  kSplitTax,
  kTaxCodeSetting,        // 2: the names' tax codes replace the lines'
  kPromptDiscountBasis,   // 1, 2: on net amounts; 2: tax on the discounted amount
  kJobCodesOnLines,
  kJobRuleByAccount,
  kRepriceOnQuantity,     // inverse
  kAskReplaceDescription, // inverse
  kWarnShortfalls,        // inverse
  kKeepGrossOnTaxChange,
  kAvailNetOfOrders,
  kShowAvailableStock,
  kCompletionHistory,     // inverse
  kAskDuplicateReference,
  kDuplicateKeepsReference,
  kEditReferenceDI,       // inverse; DI, CR, CP, CI, QU, SO
  kPaymentsToName = kEditReferenceDI + 6,
  kReceiptsFromName,
  kDontAskShipQuantities,
  kTotalOnLoading,
  kCreditControl,
  kOverdueDays,           // 16-bit
  kTotalFollowsLinesDI,   // inverse; DI, CR, CI, CP
  kDuplicateRefCheckCI = kTotalFollowsLinesDI + 4,  // inverse; CI, CP, CR, DI, PO, QU and SO
  kSeriesFollowsRefDI = kDuplicateRefCheckCI + 6,   // inverse; DI, CR, CP, CI, QU, SO
  kDuplicateSkipsSeries = kSeriesFollowsRefDI + 6,
  kRememberPost,
  kRememberPrint,
  kColourCI,              // CI, CP, CR, DI, JN, PO, QU, SO
  kItemLayoutCI = kColourCI + 8,  // CI, CP, CR, DI
  kWindowLayoutCI = kItemLayoutCI + 4,  // CI, CP, CR, DI, JN, PO, QU, SO
  kExpandedCI = kWindowLayoutCI + 8,    // CI, CP, CR, DI, PO, QU, SO
  kJournalKind = kExpandedCI + 7,
  kFindByFormula,
  kNoTax,
  // The places the document's own settings give.
  kExtendedJobCosting,
  kTaxSuppressed,
  kMultiCurrency,
  kStockLocationTracking,
  kSerialTracking,
  kDetailDateColumn,
  kPaddingDI,
  kPaddingCR,
  kPaddingQU,
  kDefaultAging,
  kDocType,
  kPreferredBank,
  kBankForReceipts,
  kDefaultAnalysis,
  kDefaultFlag,
  kDefaultDept,
  kDefaultUser1,  // to User8
  kDefaultFreightCode = kDefaultUser1 + 8,
  kSODepositProduct,
  kPODepositProduct,
  kPriceNameA,  // to F
  kSalespersonName = kPriceNameA + 6,
  kUser1Name,   // to User8
  kAnalysisName = kUser1Name + 8,
  kFlagName,
  kStockLocation,
  kBaseCurrency,
  kQifIncomeDefault,
  kQifExpenseDefault,
  kDIWriteOff,
  kCIWriteOff,
  kDIDiscountWriteOff,
  kCIDiscountWriteOff,
  // Setup's windows: the accounts of the next new product, the colours and pricing basis
  // of the next new job and product, and the remembered tabs of the jobs and products lists.
  kDefaultProductSales,
  kDefaultProductCOGS,
  kNewJobColour,
  kNewJobsFlagged,
  kNewProductColour,
  kJobsListTab,
  kProductsListTab,
  kTaxFinaliseJournal,  // the finalise of a tax cycle makes its journal
  kCount
};

constexpr tTransSettingId TransSettingOf(tTransSettingId first, int index) {
  return tTransSettingId(uint16_t(first) + uint16_t(index));
}

const tTransSetting& TransSetting(tTransSettingId id);
// The whole table, in id order.
const tTransSetting* TransSettings(int* count);
// The value, 0 while nowhere to read it from; a text reads 0.
int32_t ReadTransSetting(tTransSettingId id);
void WriteTransSetting(tTransSettingId id, int32_t value);
// An option as its name says (inverse ones read true at 0).
bool TransOption(tTransSettingId id);
void SetTransOption(tTransSettingId id, bool on);
// A text setting as a P-string, cut to its field; empty for other settings.
void ReadTransText(tTransSettingId id, StringPtr out);
void WriteTransText(tTransSettingId id, ConstStringPtr text);

// The family member of a transaction type for the per-type families above; the first
// member's id for a type the family does not have.
tTransSettingId TransSettingForType(tTransSettingId first, uint16_t type);

// Field properties of the entry window's items; false when the item has none.
bool DontTabIntoSetting(int16_t item, bool forOrders, tTransSettingId* id);
bool RememberValueSetting(int16_t item, tTransSettingId* id);
