// The texts the correcting commands show in their alerts and refusals, authored in their
// string list (resources/strings/161.txt): one name for each item, in the list's order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class tCorrectionText : int16_t {
  kRecordsLocked = 1,
  kContraLocked,
  kWriteOffLocked,
  kCannotCancel,  // ^0 the transaction's reference
  kCancelNotFoundTitle,
  kCancelNotFound,
  kTransferAlreadyCancelled,
  kAlreadyCancelledTitle,
  kAlreadyCancelled,
  kNoLongerRead,
  kNoDestinationBank,
  kNoFlaggedLine,
  kPaymentUnreadable,
  kPaidInvoiceGone,
  kReversalUnreadable,
  kCancelNotCompleted,
  kCancelWriteFailed,
  kContraTitle,
  kContraCurrencies,
  kContraNoBank,
  kContraNoRates,
  kContraNotPosted,
  kWriteOffTitle,
  kWriteOffNotesLost,
  kWriteOffNotPosted,
  kRefundTitle,
  kRefundNoBank,
  kRefundNotMade,  // ^0 why
  kRefundNoName,   // ^0 the name's code
  kRefundNothingChosen,
  kRefundNoRate,               // ^0 the currency
  kRefundNoOverpaymentRecord,  // ^0 the receipt's reference
  kRefundOverpaymentChanged,
  kRefundNoteGone,  // ^0 the credit note's reference
  kRefundNoteChanged,
  kRefundUnreadable,
  kRefundNotPosted,
  kRefundWriteFailed,  // ^0 the store's text
};

// The item with "^0" replaced by the parameter (the alert parameters are left alone).
std::string CorrectionText(tCorrectionText item, std::string_view p0 = {});
