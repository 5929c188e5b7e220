// What the effects of posting share: the two-letter types of the transactions posted, and
// a record's sequence number.
#pragma once

#include <cstdint>

#include "model/records/record.h"

namespace posting {

inline constexpr uint16_t kTypeDI = TwoLetterCode("DI");
inline constexpr uint16_t kTypeCI = TwoLetterCode("CI");
inline constexpr uint16_t kTypeCR = TwoLetterCode("CR");
inline constexpr uint16_t kTypeCP = TwoLetterCode("CP");
inline constexpr uint16_t kTypeJN = TwoLetterCode("JN");

inline bool IsSale(uint16_t type) { return type == kTypeDI || type == kTypeCR; }
inline bool IsPurchase(uint16_t type) { return type == kTypeCI || type == kTypeCP; }

// The stored record's SequenceNumber (header field 1).
inline uint32_t SequenceOf(CRecord& record) {
  uint32_t sequence = 0;
  record.GetField(1, &sequence);
  return sequence;
}

}  // namespace posting
