// Search-as-you-type: the incremental search a list window advances from its idle time
// while the user types into its search field. Each step adds to the found set what one
// phase finds: the table's quick-search fields, the same fields of its child tables,
// then the full text of its records and of their child records, in time slices.
#pragma once

#include <cstdint>

#include "model/document/perdata.h"
#include "platform/mactypes.h"

class CSelection;

// One incremental search; the list window makes it when the user types and frees it
// when the search ends.
struct FindState {
  FindState() = default;
  // `base` (owned from now on) is a copy of what the list showed: nothing outside it is
  // ever found. `text` is cut to 31 characters.
  FindState(CSelection* base, ConstStringPtr text);
  ~FindState();
  FindState(const FindState&) = delete;
  FindState& operator=(const FindState&) = delete;

  int16_t phase = 0;     // 0 to 4 while searching, 5 once finished
  int32_t position = 0;  // where the current full-text phase goes on
  Str31 text = {};
  CSelection* base = nullptr;
  bool foundInChild = false;  // a child table's record matched: redraw in full
  float percent = 0;
  int32_t totalWork = 0;  // the base's records, doubled when the table has a main child table
  int32_t workDone = 0;
};

// Runs one step of the search into `sel` (empty when the search began); true while more
// steps are to come.
bool FindProgressive(CSelection* sel, FindState* state);

// The most recent period, not after the current one, whose short name within the year is
// `name` (letter case ignored); 0 when no period of the year has that name.
tPeriod PeriodFromName(ConstStringPtr name);
