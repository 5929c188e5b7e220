// The tabs Show Related offers for the list window of each table: groups of tab names with
// the tab commands the list window answers, as the join dialog's tab pop-up lists them.
#pragma once

#include <cstdint>

// One group of tabs of a table's list window; a group of 0 tabs ends a table's list.
struct tTabGroup {
  int16_t count;
  const char* const* names;
  const int32_t* values;  // the list window's tab commands
  uint16_t mask;          // listed when kTabGroupListed is set
};
constexpr uint16_t kTabGroupListed = 0x04;

// The groups of each table (31 tables); null for a table without tabs.
extern const tTabGroup* const gTabDestTable[31];
