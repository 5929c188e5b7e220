// The two-letter codes of the kinds of transaction, as stored in a transaction's Type and
// as the reference-number series know them.
#pragma once

#include <cstdint>

#include "model/records/record.h"

inline constexpr uint16_t kAP = TwoLetterCode("AP");
inline constexpr uint16_t kBK = TwoLetterCode("BK");
inline constexpr uint16_t kCI = TwoLetterCode("CI");
inline constexpr uint16_t kCP = TwoLetterCode("CP");
inline constexpr uint16_t kCQ = TwoLetterCode("CQ");
inline constexpr uint16_t kCR = TwoLetterCode("CR");
inline constexpr uint16_t kDI = TwoLetterCode("DI");
inline constexpr uint16_t kJB = TwoLetterCode("JB");
inline constexpr uint16_t kJN = TwoLetterCode("JN");
inline constexpr uint16_t kPO = TwoLetterCode("PO");
inline constexpr uint16_t kQU = TwoLetterCode("QU");
inline constexpr uint16_t kSO = TwoLetterCode("SO");
inline constexpr uint16_t kRT = TwoLetterCode("RT");

// Orders and quotes: entered like transactions but never posted, so never in a ledger.
inline constexpr bool IsOrderOrQuote(uint16_t type) { return type == kPO || type == kSO || type == kQU; }
