// What a caller hands a choice list: the records to offer and how, and what comes back.
// The caller owns the selection and the record; on return the selection holds the chosen
// record(s), or nothing when the user cancelled or asked for a new record.
#pragma once

#include <cstdint>

#include "foundation/core/objects.h"
#include "platform/mactypes.h"

class CRecord;
class CSelection;

// A list window's saved-filter tab; kNoToolbarTab: a choice list without toolbar or filter.
using tFilterID = uint8_t;
inline constexpr tFilterID kNoToolbarTab = 45;

struct tChoiceRequest : public CObject {
  CSelection* selection = nullptr;
  CRecord* record = nullptr;
  int16_t columnSet = 0;
  uint8_t singleChoice = 1;
  // The typed text without its trailing "@"; the list highlights the first row matching it.
  ConstStringPtr typed = nullptr;
  uint8_t allowNew = 0;
  uint8_t newRequested = 0;  // out: the user chose New
  tFilterID filterTab = 0;
};
