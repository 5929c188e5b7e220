// Show Related: from the highlighted records of a list to the records related to them,
// shown in the list window of the table they are in. The records are followed along the
// join paths of the searches, hop by hop, under a stoppable progress window.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

class CRecordList;
class CSelection;
struct tJoinDest;

// Flags of JoinList: the join conditions (bits 0x01 to 0x80), or this flag to derive them
// from the type of the first transaction of a transactions list.
constexpr int32_t kJoinByTransactionType = 256;
// The conditions that always hold.
constexpr uint16_t kJoinAlwaysHolds = 0x81;

enum class JoinOutcome {
  kShown,           // a list window highlights or shows the related records
  kCancelled,       // the dialog was cancelled, or listed no destination
  kNothingRelated,  // "No related records found."
  kStopped,         // the progress window was stopped
  kNoListWindow,    // no list window of the table could be opened
};

// Show Related for a record list. `sel`: the records to start from (taken: JoinList
// disposes of it), or null for the list's highlighted records. `destination`: the caller's
// choice (no dialog), or null to ask in the join dialog. `list` may be null when `sel` is
// given; commands then go straight to the application.
JoinOutcome JoinList(CRecordList* list, int32_t flags, CSelection* sel, const tJoinDest* destination);

// The join conditions of the starting records (kJoinAlwaysHolds and what the flags add).
uint16_t JoinConditions(CSelection* start, int32_t flags);

// The starting records carried along the destination's hops: a new selection (the
// caller's), or null when the progress window was stopped. `start` is left as it is.
CSelection* FollowJoin(CSelection* start, const tJoinDest& destination);

// Cuts an account-and-department code (P-string) at its "-" when the "-" is among the
// first 8 characters, leaving the account's code; the position of the "-" from 1, or 0
// when there is none there (the code is then unchanged).
int16_t JustAcctCode(StringPtr code);
